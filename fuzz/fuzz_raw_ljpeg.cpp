// Lossless JPEG of Canon and Kodak files: markers, tables and the coded frame,
// at ordinary widths and in the three slices of a 5108-wide sensor.
#include <algorithm>

#include "fuzz/fuzz_raw_coded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rawfuzz::run(data, size, rawloader::jpeg_lossless, 4096, [](TIXRawDecoder& D, const rawfuzz::THead& h) {
    if (h.Variant & 1) D.Make = "KODAK";
    if (h.Variant & 2) {
      D.RawWidth = 5108;
      D.Width = std::min(D.Width * 4, 5108 - D.LeftMargin);
    }
    // At most 16,384 active pixels (a few rows of the wide sensor): the frame
    // decodes the same way into fewer rows, and the picture it fills is made
    // and freed once per input.
    D.Height = std::max(1, std::min(D.Height, 16384 / std::max(1, D.Width)));
  });
  return 0;
}
