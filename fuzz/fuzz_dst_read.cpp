// Draws arbitrary bytes as a DST embroidery design, at a zoom taken from the
// first byte, both passes as the reader runs them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/formats/read_dst.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixvcl.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IXSetPixelBudget(std::int64_t(1) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int zoom = 10 + data[0] % 250;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  tv::DstExtents e;
  TBitmap first;
  if (!tv::dst_draw(bytes, zoom, 0, 0, e, first)) return 0;
  TBitmap second;
  tv::dst_draw(bytes, zoom, 1 - e.x_min, 1 - e.y_min, e, second);
  return 0;
}
