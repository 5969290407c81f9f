// Loads arbitrary bytes as a PNG through the image library, in the converting
// and in the native layout.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    IXIOUnitInitialize();
    return true;
  }();
  (void)initialised;
  for (const bool native : {false, true}) {
    TImageIO io;
    io.SetNativePixelFormat(native);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftPNG);
  }
  return 0;
}
