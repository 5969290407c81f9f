// Loads arbitrary bytes as PBM/PGM/PPM through the image library, as colour
// and keeping 16-bit samples.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int pass = 0; pass < 2; ++pass) {
    TImageIO io;
    io.SetNativePixelFormat(pass == 1);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftPXM);
    if (io.Aborting()) break;
  }
  return 0;
}
