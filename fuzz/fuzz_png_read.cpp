// Loads arbitrary bytes as a PNG through the image library, in the converting
// and in the native layout.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const bool native : {false, true}) {
    TImageIO io;
    io.SetNativePixelFormat(native);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftPNG);
  }
  return 0;
}
