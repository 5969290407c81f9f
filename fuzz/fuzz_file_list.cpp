// File lists (and chain files, which the same reader takes): arbitrary bytes
// read as lines under every fallback encoding. Byte-order marks, halves of
// UTF-16 units, lone surrogates and overlong lines must give valid UTF-8 lines
// that survive a round trip through UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_engine_files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || (n > 0 && i + n >= s.size())) return false;
    unsigned cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_engine;
  if (size > 1 << 17) return 0;
  const std::string list = put("list.txt", data, size);
  for (const plat::TextEncoding enc : {plat::TextEncoding::Utf8, plat::TextEncoding::Utf16LE}) {
    const auto lines = plat::read_lines(list, enc);
    if (!lines) std::abort();
    for (const std::string& line : *lines) {
      if (!valid_utf8(line)) std::abort();
      if (plat::to_utf8(plat::to_utf16(line)) != line) std::abort();
      if (line.find_first_of("\r\n") != std::string::npos) std::abort();
      // What the engine takes of an entry.
      plat::trim(line);
      plat::extract_file_name(line);
      plat::extract_file_path(line);
    }
    // Lines written back as the front end writes lists read back the same.
    const std::string again = folder() + "/again.txt";
    if (plat::write_lines(again, *lines, plat::TextEncoding::Utf16LEBom)) {
      const auto back = plat::read_lines(again, enc);
      if (!back) std::abort();
      std::vector<std::string> want = *lines;
      while (!want.empty() && want.back().empty()) want.pop_back();
      std::vector<std::string> got = *back;
      while (!got.empty() && got.back().empty()) got.pop_back();
      if (got != want) std::abort();
    }
  }
  clear();
  return 0;
}
