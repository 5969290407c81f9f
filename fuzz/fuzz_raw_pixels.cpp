// Reads arbitrary bytes as the raw pixel formats the engine decodes itself:
// a scanner file of 12-bit grey samples and a 32-bit ARGB file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/formats/read_rawpixels.h"
#include "fuzz/fuzz_image_library.h"
#include "imaging/container/ixbitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    TIXBitmap scan;
    tv::decode_scn(bytes, scan);
  }
  TIXBitmap argb;
  tv::decode_argb32(bytes, argb);
  return 0;
}
