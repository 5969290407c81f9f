// Decodes arbitrary bytes as fax rows of every scheme, and encodes each decoded
// row again: byte 0 picks the scheme and fill order, bytes 1-2 the width.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/ccitt.h"
#include "imaging/container/ixvcl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int scheme = data[0] & 3, fillOrder = (data[0] & 4) ? 2 : 1;
  const int width = 1 + ((data[1] | data[2] << 8) % 3000);
  const std::uint8_t* in = data + 3;
  const std::int64_t len = std::int64_t(size - 3);
  const std::size_t rowBytes = std::size_t((width + 7) / 8), encBytes = std::size_t(((width + 31) / 32) * 4);
  std::vector<std::uint8_t> row(rowBytes), ref(rowBytes, 0xFF), enc(encBytes, 0), refEnc;
  TMemoryStream out;
  bool abort = false;
  int bits = 0;
  std::uint8_t pending = 0;
  std::int64_t pos = 0;
  for (int r = 0; r < 256 && pos < 8 * len; ++r) {
    const std::int64_t before = pos;
    switch (scheme) {
      case 0: pos += 8 * IXCCITTDecodeRowMH(row.data(), in + pos / 8, len - pos / 8, fillOrder, width); break;
      case 1: pos = IXCCITTDecodeRow1D(row.data(), in, len, fillOrder, pos, width); break;
      default:
        pos = IXCCITTDecodeRow2D(row.data(), in, len, scheme == 2, fillOrder, pos, ref.data(), width);
        break;
    }
    for (std::size_t i = 0; i < rowBytes; ++i) enc[i] = std::uint8_t(~row[i]);
    IXCCITTEncodeRowG4(enc.data(), width, &out, fillOrder, abort, refEnc, bits, pending);
    if (pos <= before) break;  // no progress: the decoders skip at least a bit per row otherwise
  }
  IXCCITTEncodeRowG4(nullptr, width, &out, fillOrder, abort, refEnc, bits, pending);
  return 0;
}
