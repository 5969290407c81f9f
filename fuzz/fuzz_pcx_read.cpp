// Loads arbitrary bytes as a PCX image and as a DCX page file through the
// image library.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int pass = 0; pass < 3; ++pass) {
    TImageIO io;
    io.Params().SetDCX_ImageIndex(pass == 2 ? 1 : 0);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), pass == 0 ? ftPCX : ftDCX);
  }
  return 0;
}
