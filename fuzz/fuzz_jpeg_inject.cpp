// Copies arbitrary bytes as a JPEG datastream while replacing its IPTC block and
// its EXIF block.
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixiptc.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream in;
  in.Write(data, std::int32_t(size));
  TIXIPTCInfoList iptc;
  iptc.AddStringItem(2, 5, "fuzz");
  TIOParamBlock params;
  params.SetEXIF_HasEXIFData(true);
  params.SetEXIF_Artist("fuzz");
  TProgressRec progress;
  for (int pass = 0; pass < 2; ++pass) {
    in.Seek(0, soBeginning);
    TMemoryStream out;
    if (pass == 0) IXJpegInjectIPTC(&in, &out, &iptc, progress);
    else IXJpegInjectEXIF(&in, &out, params, progress);
  }
  return 0;
}
