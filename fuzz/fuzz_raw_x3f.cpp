// Foveon X3 files through the library: header and text area, the code table
// and its tree, the coded layers and the whole noise and colour treatment.
// One decode an input, 8 or 16 bits picked by the length of the input (the
// mutator changes lengths often enough to take every file through both).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_image_library.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (2 << 20)) return 0;
  {
    TImageIO io;
    try {
      io.ParamsFromBuffer(data, std::int64_t(size), ftRAW);
    } catch (const std::exception&) {
    }
    // The treatment makes seven passes over every pixel, each far dearer than a
    // plain reader's: a sixteenth of the usual share.
    const TIOParamBlock& p = io.Params();
    if (std::int64_t(p.Width()) * p.Height() > fuzz_image::kMostPixels / 16) return 0;
  }
  const bool half = size % 2 == 1;
  TImageIO io;
  io.Params().SetRAW_HalfSize(half);
  io.Params().IsNativePixelFormat = half;
  try {
    io.LoadFromBuffer(data, std::int64_t(size), ftRAW);
  } catch (const std::exception&) {
    // Only the reader's named exceptions (memory, table overflow) may leave it.
  }
  return 0;
}
