// Loads arbitrary bytes as an HD Photo file through the image library: the
// container checks and EXIF reading run here, the frame decode in the helper
// program, whose crashes must come back as plain failures.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImageIO io;
  io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftHDP);
  io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftHDP);
  return 0;
}
