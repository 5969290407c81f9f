// Loads arbitrary bytes as an HD Photo file through the image library: the
// container checks, the frame decode and the EXIF reading. The programs decode
// in a helper program; here forked copies of this process decode from memory,
// as starting a program per input would take nearly all the time (libjxr is not
// instrumented, so nothing of the search is lost in the copies).
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/hdphoto.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

// libjxr prints a line for every directory entry it does not know, and a
// fuzzed directory holds hundreds: the sanitizer's check of each printf call
// would cost more than the decode (libjxr's output goes nowhere).
extern "C" const char* __asan_default_options() { return "check_printf=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IXHDPSetDecodeInForkedCopy(true);
  LibraryInitialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Frames over 256 x 256 decode through the same code as small ones, only
  // slower; what the reader does with any size is its own tests' concern. The
  // frame header tells the size without a decode.
  {
    TMemoryStream s;
    if (size > 0) s.Write(data, static_cast<std::int32_t>(size));
    s.SetPosition(0);
    TIXWICReader reader;
    int w = 0, h = 0;
    if (reader.Open(&s, ftHDP) && reader.FrameSize(0, w, h) && std::int64_t(w) * h > (std::int64_t(1) << 16)) return 0;
  }
  TImageIO io;
  io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftHDP);
  if (io.Aborting()) return 0;
  io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftHDP);
  return 0;
}
