// The DSC-F828 dump: the bytes behind the head are laid at the dump's key
// positions (its first 45 bytes) and as its rows, the rest of the file zero.
// The dump is 862 kB: one buffer serves every input, its key positions put back
// to zero afterwards.
#include <algorithm>
#include <vector>

#include "fuzz/fuzz_raw_coded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::size_t kDump = 9 + 862144, kKey = 9 + 200896, kTable = 9 + 164600;
  if (size < 9 + 45 || size > (2u << 20)) return 0;
  static std::vector<std::uint8_t> file(kDump, 0);
  const std::size_t at = kKey + 4 * std::size_t(data[9]) - 1;
  std::copy(data, data + 9, file.begin());
  file[kKey] = data[9];
  std::copy(data + 10, data + 14, file.begin() + std::ptrdiff_t(at));
  std::copy(data + 14, data + 54, file.begin() + kTable);
  file.insert(file.end(), data + 54, data + size);
  rawfuzz::run(file.data(), file.size(), rawloader::sony_f828, 3360, [](TIXRawDecoder& D, const rawfuzz::THead&) {
    D.RawWidth = 3360;
    D.Height = std::min(D.Height, 8);
    D.Width = std::min(D.Width, 3343);
  });
  file.resize(kDump);
  std::fill(file.begin(), file.begin() + 9, 0);
  file[kKey] = 0;
  std::fill(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at) + 4, 0);
  std::fill(file.begin() + kTable, file.begin() + kTable + 40, 0);
  return 0;
}
