// Loads arbitrary bytes as a DICOM file through the image library.
#include <cstddef>
#include <cstdint>

#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImageIO io;
  // The header tells the frame size without a decode; a run-length frame may
  // claim 64 pixels a byte.
  io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftDICOM);
  if (fuzz_image::too_large(io.Params())) return 0;
  io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftDICOM);
  return 0;
}
