// Included by the targets that load through the image library: the library starts
// once, before the first input (libFuzzer and the replayer both call
// this hook).
#pragma once
#include "imaging/container/ixlibrary.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LibraryInitialize();
  return 0;
}
