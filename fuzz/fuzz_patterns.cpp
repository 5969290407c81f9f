// Reads arbitrary bytes as a pattern collection ("8BPT"); the first byte
// also drives a PackBits run with a small output limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/formats/read_patterns.h"
#include "fuzz/fuzz_image_library.h"
#include "imaging/container/ixbitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  int pixels = 0;
  tv::decode_8bpt(bytes, [&](TIXBitmap& page) { pixels += page.Width(); });
  if (size > 0) {
    std::string out;
    tv::unpack_bits(std::string_view(bytes).substr(1), out, data[0]);
  }
  return 0;
}
