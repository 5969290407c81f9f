// Loads arbitrary bytes as a BMP through the image library: once as plain
// colour, once keeping palettes and the alpha of 32-bit files.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int pass = 0; pass < 2; ++pass) {
    TImageIO io;
    io.SetNativePixelFormat(pass == 1);
    io.Params().SetBMP_HandleTransparency(pass == 1);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftBMP);
    if (io.Aborting()) break;
  }
  return 0;
}
