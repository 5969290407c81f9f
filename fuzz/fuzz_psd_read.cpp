// Reads arbitrary bytes as a Photoshop document: the merged image through the
// image library, then the layers.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/psd/psd.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/ixview.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TImageIO io;
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftPSD);
  }
  TIXMemStream s(data, static_cast<std::int64_t>(size));
  TIXBitmap b;
  TIOParamBlock p(nullptr);
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  TIXPSDLayers layers;
  IXPSDRead(&s, &b, p, pr, true, &layers);
  return 0;
}
