// Loads arbitrary bytes as a JPEG through the image library: once as files are
// read for conversion, and, where that reads differently (a colour space kept
// native, an orientation to turn by), once more in the native pixel format at
// half size, turned upright. The parameters-only read runs through the same
// marker and metadata code; the preview exports' target takes it.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The frame header's size, read without decoding anything.
  {
    TMemoryStream s;
    if (size > 0) s.Write(data, static_cast<std::int32_t>(size));
    s.SetPosition(0);
    std::int32_t w = 0, h = 0;
    if (IXJpegFrameSize(&s, w, h) && std::int64_t(w) * h > fuzz_image::kMostPixels) return 0;
  }
  bool again = false;
  {
    TImageIO io;
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftJPEG);
    const TIOJPEGColorspace cs = io.Params().JPEG_ColorSpace();
    again = io.Params().EXIF_Orientation() > 1 || (cs != ioJPEG_YCbCr && cs != ioJPEG_RGB);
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
