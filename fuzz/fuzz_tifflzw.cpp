// Decodes arbitrary bytes as TIFF LZW rows, then compresses the same bytes and
// checks that they decode back unchanged: byte 0 picks the fill order, bytes
// 1-2 the row length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/codecs/tiff/tifflzw.h"
#include "imaging/container/ixvcl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int fillOrder = (data[0] & 1) ? 2 : 1;
  const int line = 1 + ((data[1] | data[2] << 8) % 2048);
  std::vector<std::uint8_t> comp(data + 3, data + size);
  comp.resize(comp.size() + 4, 0);
  void* id = nullptr;
  for (int r = 0; r < 512; ++r)
    if (!IXTIFFLZWDecompress(comp.data(), int(size - 3), line, &id, fillOrder)) break;
  IXTIFFLZWDecompress(nullptr, 0, line, &id, fillOrder);

  // Round trip of the input, one row of `line` bytes at a time.
  const std::uint8_t* raw = data + 3;
  const int rows = int((size - 3) / std::size_t(line));
  if (rows == 0) return 0;
  TMemoryStream out;
  void* enc = nullptr;
  for (int r = 0; r < rows; ++r) IXTIFFLZWCompress(raw + std::size_t(r) * line, line, &out, &enc);
  IXTIFFLZWCompress(nullptr, 0, &out, &enc);
  std::vector<std::uint8_t> packed(static_cast<const std::uint8_t*>(out.Memory()),
                                   static_cast<const std::uint8_t*>(out.Memory()) + out.Size());
  const int packedSize = int(packed.size());
  packed.resize(packed.size() + 4, 0);
  void* dec = nullptr;
  for (int r = 0; r < rows; ++r) {
    const std::uint8_t* got = IXTIFFLZWDecompress(packed.data(), packedSize, line, &dec, 1);
    if (!got || std::memcmp(got, raw + std::size_t(r) * line, std::size_t(line)) != 0) std::abort();
  }
  IXTIFFLZWDecompress(nullptr, 0, line, &dec, 1);
  return 0;
}
