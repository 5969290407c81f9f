// Decodes arbitrary bytes as one DICOM RLE segment; the first two bytes give
// the count of bytes asked for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/dicom/dicom.h"
#include "imaging/container/ixfilebuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::int64_t count = (data[0] << 8) | data[1];
  std::vector<std::uint8_t> out(static_cast<size_t>(count));
  TIXMemStream s(data + 2, static_cast<std::int64_t>(size - 2));
  IXDICOMDecodeRLE(&s, out.data(), count);
  IXDICOMDecodeRLEMemory(data + 2, static_cast<std::int64_t>(size - 2), out.data(), count);
  return 0;
}
