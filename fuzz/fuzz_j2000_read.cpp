// Loads arbitrary bytes as a JP2 file and as a JPEG 2000 code stream through the
// image library, the parameters alone first, then the pixels.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int type : {ftJP2, ftJ2K}) {
    TImageIO io;
    io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), type);
    // A claimed picture this small input cannot hold is not decoded at all.
    if (std::int64_t(io.Params().Width()) * io.Params().Height() > (std::int64_t(1) << 24)) continue;
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), type);
  }
  return 0;
}
