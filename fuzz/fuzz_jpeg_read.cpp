// Loads arbitrary bytes as a JPEG through the image library: once as the front
// door reads files, and, where that reads differently (a colour space kept
// native, an orientation to turn by), once more in the native pixel format at
// half size, turned upright.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool again = false;
  {
    TImageIO io;
    io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftJPEG);
    if (fuzz_image::too_large(io.Params())) return 0;
    const TIOJPEGColorspace cs = io.Params().JPEG_ColorSpace();
    again = io.Params().EXIF_Orientation() > 1 || (cs != ioJPEG_YCbCr && cs != ioJPEG_RGB);
  }
  {
    TImageIO io;
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftJPEG);
  }
  if (again) {
    TImageIO io;
    io.Params().IsNativePixelFormat = true;
    io.Params().SetJPEG_Scale(ioJPEG_HALF);
    io.Params().SetJPEG_EnableAdjustOrientation(true);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftJPEG);
  }
  return 0;
}
