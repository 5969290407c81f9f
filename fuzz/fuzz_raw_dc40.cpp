// Kodak DC40 and DC50 groups of rows: multipliers, tree tokens and runs.
#include "fuzz/fuzz_raw_coded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rawfuzz::run(data, size, rawloader::kodak_dc40, 768, [](TIXRawDecoder& D, const rawfuzz::THead& h) {
    D.Model = h.Variant & 1 ? "DC50" : "DC40";
    D.Filters = 0x61616161;
    D.Width = std::max(4, D.Width / 4 * 4);
    D.Height = std::max(4, D.Height / 4 * 4);
  });
  return 0;
}
