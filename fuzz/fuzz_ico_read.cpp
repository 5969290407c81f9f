// Loads arbitrary bytes as an icon and as a cursor through the image library,
// in colour and keeping palettes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int pass = 0; pass < 4; ++pass) {
    TImageIO io;
    io.SetNativePixelFormat(pass & 1);
    try {
      io.LoadFromBuffer(data, static_cast<std::int64_t>(size), pass < 2 ? ftICO : ftCUR);
    } catch (const std::runtime_error&) {
      // "Unsupported pixel format": the one exception the reader raises.
    }
  }
  return 0;
}
