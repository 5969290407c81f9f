// Included by the targets that load through the image library: the library starts
// once, before the first input (libFuzzer and the replayer both call
// this hook).
#pragma once
#include <cstdint>

#include "imaging/container/ixlibrary.h"
#include "imaging/io/ioparams.h"
#include "fuzz/fuzz_no_programs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LibraryInitialize();
  return 0;
}

namespace fuzz_image {

/// The most pixels a target decodes: a larger picture runs through the same code
/// as a small one, only slower (what a reader does with a large claim is its own
/// tests' concern).
constexpr std::int64_t kMostPixels = std::int64_t(1) << 16;

/// True when the parameters read first claim more than that.
inline bool too_large(const TIOParamBlock& P) { return std::int64_t(P.Width()) * P.Height() > kMostPixels; }

}  // namespace fuzz_image
