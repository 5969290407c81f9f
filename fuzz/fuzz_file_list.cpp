// File lists (and chain files, which the same reader takes): arbitrary bytes
// read as lines under both fallback encodings. Byte-order marks, halves of
// UTF-16 units, lone surrogates and overlong lines read as UTF-16 must give
// valid UTF-8 lines; valid lines survive a round trip through UTF-16.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"
#include "platform/paths.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_files;
  if (size > 1 << 17) return 0;
  const std::string list = put("list.txt", data, size);
  for (const plat::TextEncoding enc : {plat::TextEncoding::Utf8, plat::TextEncoding::Utf16LE}) {
    const auto lines = plat::read_lines(list, enc);
    if (!lines) std::abort();
    plat::TextEncoding found = enc;
    plat::read_text_file(list, enc, &found);
    // Read as UTF-8 a line keeps its bytes (a Linux name may hold any); read
    // as UTF-16 it must come out as valid UTF-8.
    const bool utf16 = found != plat::TextEncoding::Utf8 && found != plat::TextEncoding::Utf8Bom;
    bool all_valid = true;
    for (const std::string& line : *lines) {
      const bool valid = valid_utf8(line);
      if (utf16 && !valid) std::abort();
      all_valid = all_valid && valid;
      if (valid && plat::to_utf8(plat::to_utf16(line)) != line) std::abort();
      if (line.find_first_of("\r\n") != std::string::npos) std::abort();
      // What the engine takes of an entry.
      plat::trim(line);
      plat::extract_file_name(line);
      plat::extract_file_path(line);
    }
    // Lines written back as the front end writes lists read back the same.
    const std::string again = folder() + "/again.txt";
    if (all_valid && plat::write_lines(again, *lines, plat::TextEncoding::Utf16LEBom)) {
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
