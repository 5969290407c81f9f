// Kodak compression 65000: nibble lengths, coded and raw blocks, in the
// filter-pattern form and (odd variants) the YCbCr form.
#include "fuzz/fuzz_raw_coded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool ycc = size > 7 && (data[7] & 1);
  rawfuzz::run(data, size, ycc ? rawloader::kodak_ycc : rawloader::kodak_blockdiff, 1024,
               [ycc](TIXRawDecoder& D, const rawfuzz::THead&) {
                 if (!ycc) return;
                 D.Filters = 0;
                 D.Height = (D.Height + 1) & ~1;
                 D.Width = (D.Width + 1) & ~1;
               });
  return 0;
}
