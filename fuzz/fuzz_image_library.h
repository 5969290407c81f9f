// Included by the targets that load through the image library: its formats are
// registered once, before the first input (libFuzzer and the replayer both call
// this hook).
#pragma once
#include "imaging/io/ioregistry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IXIOUnitInitialize();
  return 0;
}
