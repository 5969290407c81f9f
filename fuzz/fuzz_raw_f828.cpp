// The DSC-F828 dump: the bytes behind the head are laid at the dump's key
// positions (its first 45 bytes) and as its rows, the rest of the file zero.
#include <vector>

#include "fuzz/fuzz_raw_coded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9 + 45) return 0;
  std::vector<std::uint8_t> file(9 + 862144, 0);
  std::copy(data, data + 9, file.begin());
  file[9 + 200896] = data[9];
  std::copy(data + 10, data + 14, file.begin() + 9 + 200896 + 4 * data[9] - 1);
  std::copy(data + 14, data + 54, file.begin() + 9 + 164600);
  file.insert(file.end(), data + 54, data + size);
  rawfuzz::run(file.data(), file.size(), rawloader::sony_f828, 3360, [](TIXRawDecoder& D, const rawfuzz::THead&) {
    D.RawWidth = 3360;
    D.Height = std::min(D.Height, 8);
    D.Width = std::min(D.Width, 3343);
  });
  return 0;
}
