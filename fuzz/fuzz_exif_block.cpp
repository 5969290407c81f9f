// Reads arbitrary bytes as the metadata blocks an image file carries: an APP1
// EXIF payload, a camera RAW stream's EXIF directories, an IPTC-IIM buffer and
// an ICC profile header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/container/ixicc.h"
#include "imaging/container/ixiptc.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), data, data + size);
  TIOParamBlock p;
  IXLoadEXIFFromBuffer(app1.data(), std::int32_t(app1.size()), &p);

  TMemoryStream s;
  s.Write(data, std::int32_t(size));
  s.Seek(0, soBeginning);
  TIOParamBlock raw;
  IXLoadRAWEXIF(&s, &raw);

  TIXIPTCInfoList iptc;
  iptc.LoadFromStandardBuffer(data, std::int32_t(size));
  TIXICC icc;
  icc.LoadFromBuffer(data, std::int32_t(size));
  return 0;
}
