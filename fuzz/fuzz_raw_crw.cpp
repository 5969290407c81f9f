// Canon CRW blocks: the table number and the low-bit block from the file.
#include "fuzz/fuzz_raw_coded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rawfuzz::run(data, size, rawloader::canon_compressed, 2672, [](TIXRawDecoder& D, const rawfuzz::THead& h) {
    D.RawWidth = std::max(8, D.RawWidth / 8 * 8);
    D.RawHeight = std::max(8, D.RawHeight / 8 * 8);
    crw_select_tables(D, std::uint32_t(h.Variant));
  });
  return 0;
}
