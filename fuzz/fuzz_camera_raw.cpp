// Loads arbitrary bytes as a camera RAW file through the image library: the
// parameters only, then one decode picked by the length of the input (a full
// decode with the camera's balance, half size in 16 bits with the automatic
// balance, or the thumbnail mode with colour matching and four colours), and
// the content test. One decode an input keeps it quick; the mutator changes
// lengths often enough to take every file through all three.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_image_library.h"
#include "imaging/codecs/raw/raw.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4 << 20)) return 0;
  const int decode = int(size % 3) + 1;
  for (int pass : {0, decode}) {
    TImageIO io;
    TIOParamBlock& p = io.Params();
    p.SetRAW_UseCameraWB(pass == 1);
    p.SetRAW_HalfSize(pass == 2);
    p.IsNativePixelFormat = pass == 2;
    p.SetRAW_UseAutoWB(pass == 2);
    p.SetRAW_GetExifThumbnail(pass == 3);
    p.SetRAW_AutoAdjustColors(pass == 3);
    p.SetRAW_FourColorRGB(pass == 3);
    try {
      if (pass == 0) {
        TMemoryStream s;
        if (size) s.WriteBuffer(data, std::int32_t(size));
        s.SetPosition(0);
        io.ParamsFromStreamFormat(&s, ftRAW);
        // A sensor's decode does far more a pixel than most readers: a quarter
        // of the usual share.
        if (std::int64_t(p.Width()) * p.Height() > fuzz_image::kMostPixels / 4) break;
      } else {
        io.LoadFromBuffer(data, std::int64_t(size), ftRAW);
      }
    } catch (const std::exception&) {
      // Only the reader's named exceptions (memory) may leave it.
    }
  }
  TMemoryStream s;
  if (size) s.WriteBuffer(data, std::int32_t(size));
  s.SetPosition(0);
  try {
    IXRAWProbe(&s);
  } catch (const EStreamError&) {
  }
  return 0;
}
