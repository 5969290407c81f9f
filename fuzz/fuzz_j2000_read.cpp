// Loads arbitrary bytes as a JP2 file and as a JPEG 2000 code stream through the
// image library, the parameters alone first, then the pixels.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int type : {ftJP2, ftJ2K}) {
    TImageIO io;
    io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), type);
    // Two decodes an input: each gets a quarter of the usual share of pixels.
    if (std::int64_t(io.Params().Width()) * io.Params().Height() > fuzz_image::kMostPixels / 4) continue;
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), type);
  }
  return 0;
}
