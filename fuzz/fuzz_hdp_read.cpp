// Loads arbitrary bytes as an HD Photo file through the image library: the
// container checks, the frame decode and the EXIF reading. The programs decode
// in a helper program; here a forked copy of this process decodes from memory,
// as starting a program per input would take nearly all the time (libjxr is not
// instrumented, so nothing of the search is lost in the copy).
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/hdphoto.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IXHDPSetDecodeInForkedCopy(true);
  LibraryInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TImageIO io;
  io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftHDP);
  // Frames over 256 x 256 decode through the same code as small ones, only
  // slower; what the reader does with any size is its own tests' concern.
  if (io.Aborting() || std::int64_t(io.Params().Width()) * io.Params().Height() > (std::int64_t(1) << 16)) return 0;
  io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftHDP);
  return 0;
}
