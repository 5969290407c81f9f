// Reads arbitrary bytes as raw pixel data: the first four bytes choose the
// pixel format, the layout and the sample form, the rest is the data.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "imaging/codecs/bmpraw.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const TIXPixelFormat kFormats[] = {ix1g, ix8p, ix8g, ix16g, ix24RGB, ix32f, ixCMYK, ix48RGB, ix32RGB};
  TIXBitmap bitmap(1 + data[0] % 13, 1 + data[1] % 7, kFormats[data[2] % 9]);
  TIOParamBlock params;
  params.SetBMPRAW_Planes(data[3] & 1 ? plPlanar : plInterleaved);
  params.SetBMPRAW_ChannelOrder(data[3] & 2 ? coBGR : coRGB);
  params.SetBMPRAW_DataFormat(TIOBMPRAWDataFormat((data[3] >> 2) % 3));
  params.SetBMPRAW_RowAlign(8 * ((data[3] >> 4) % 5));
  TIXMemStream s(data + 4, static_cast<std::int64_t>(size - 4));
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  try {
    IXBMPRAWRead(&s, &bitmap, params, progress);
  } catch (const std::runtime_error&) {
    // "Format unsupported": hexadecimal text of floating-point samples.
  }
  return 0;
}
