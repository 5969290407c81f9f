// Loads arbitrary bytes as a TIFF through the image library, every page.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int page = 0; page < 3; ++page) {
    TImageIO io;
    io.Params().SetTIFF_ImageIndex(page);
    io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftTIFF);
    if (fuzz_image::too_large(io.Params())) break;
    io.Params().SetTIFF_ImageIndex(page);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftTIFF);
    if (io.Aborting()) break;
  }
  return 0;
}
