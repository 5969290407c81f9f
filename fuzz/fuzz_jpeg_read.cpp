// Loads arbitrary bytes as a JPEG through the image library: once as the front
// door reads files, once in the native pixel format at half size, turned upright.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TImageIO io;
    io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftJPEG);
    if (fuzz_image::too_large(io.Params())) return 0;
  }
  {
    TImageIO io;
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftJPEG);
  }
  {
    TImageIO io;
    io.Params().IsNativePixelFormat = true;
    io.Params().SetJPEG_Scale(ioJPEG_HALF);
    io.Params().SetJPEG_EnableAdjustOrientation(true);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftJPEG);
  }
  return 0;
}
