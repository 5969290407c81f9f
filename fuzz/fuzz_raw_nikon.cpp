// Nikon compressed rows: the curve block at the start, the coded rows behind it
// (their offset from the head's variant).
#include "fuzz/fuzz_raw_coded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rawfuzz::run(data, size, rawloader::nikon_compressed, 4096, [](TIXRawDecoder& D, const rawfuzz::THead& h) {
    D.CurveOffset = 0;
    D.DataOffset = std::int64_t(h.Variant) * 4;
  });
  return 0;
}
