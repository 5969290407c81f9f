// Foveon X3 files through the library: header and text area, the code table
// and its tree, the coded layers and the whole noise and colour treatment.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_image_library.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (2 << 20)) return 0;
  {
    TImageIO io;
    try {
      io.ParamsFromBuffer(data, std::int64_t(size), ftRAW);
    } catch (const std::exception&) {
    }
    if (fuzz_image::too_large(io.Params())) return 0;
  }
  for (bool half : {false, true}) {
    TImageIO io;
    io.Params().SetRAW_HalfSize(half);
    io.Params().IsNativePixelFormat = half;
    try {
      io.LoadFromBuffer(data, std::int64_t(size), ftRAW);
    } catch (const std::exception&) {
      // Only the reader's named exceptions (memory, table overflow) may leave it.
    }
  }
  return 0;
}
