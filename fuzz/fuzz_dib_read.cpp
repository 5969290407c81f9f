// Reads arbitrary bytes as a packed DIB: once with the pixels after the header
// and table, once with the bytes after the 40-byte header handed over as the
// caller's own pixels (the way video frames and YUV layouts arrive), and
// gamma-corrects a copy in place.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdib.h"
#include "imaging/processing/ixproc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> dib(data, size);
  TIXBitmap b;
  IXCopyDIBToBitmap(dib, &b);
  if (size > 40) {
    TIXDibbitmap s;
    IXDrawDIBToDibbitmap(dib, &s, dib.subspan(40));
  }
  TIXPackedDIB copy(data, data + size);
  IXGammaCorrectDIB(copy, 2.2);
  return 0;
}
