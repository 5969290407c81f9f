// Decodes arbitrary bytes as a lossless JPEG frame of the size its own frame
// header gives (kept small), as the DICOM reader hands one over.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/dicom/dicom.h"
#include "imaging/container/ixfilebuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int w = 1, h = 1, n = 1;
  for (size_t i = 0; i + 9 < size; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC3) {
      h = (data[i + 5] << 8) | data[i + 6];
      w = (data[i + 7] << 8) | data[i + 8];
      n = data[i + 9];
      break;
    }
  if (w < 1 || h < 1 || n < 1 || n > 4 || std::int64_t(w) * h * n > (1 << 20)) return 0;
  std::vector<std::uint16_t> out16(size_t(w) * size_t(h) * size_t(n));
  std::vector<std::uint8_t> out8(out16.size());
  TIXMemStream s(data, static_cast<std::int64_t>(size));
  IXDICOMDecodeLosslessJPEG(&s, out16.data(), nullptr, std::int64_t(size), nullptr, nullptr, w, h, n);
  s.SetPosition(0);
  IXDICOMDecodeLosslessJPEG(&s, nullptr, out8.data(), std::int64_t(size), nullptr, nullptr, w, h, n);
  return 0;
}
