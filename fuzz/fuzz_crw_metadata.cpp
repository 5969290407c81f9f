// Walks arbitrary bytes as the heaps of a CRW file: its metadata with the
// smallest JPEG, and the largest JPEG as an image.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_image_library.h"
#include "imaging/codecs/raw/raw.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/ioparams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  TMemoryStream s;
  if (size) s.WriteBuffer(data, std::int32_t(size));
  try {
    TIOParamBlock p;
    crw_read_metadata(&s, p);
  } catch (const std::exception&) {
  }
  try {
    TIXBitmap b;
    IXCRWExtractJpeg(&b, &s);
  } catch (const std::exception&) {
  }
  return 0;
}
