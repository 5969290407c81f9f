// Arbitrary bytes as a WMF or EMF drawing: sized, rendered with alpha and merged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/io/iometafile.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMetafile meta;
  try {
    meta.LoadFromBytes(std::vector<std::uint8_t>(data, data + size));
  } catch (const std::exception&) {
    return 0;
  }
  // Rendering at a small size keeps each input quick (the import draws it
  // twice, for the alpha); the records still play in full.
  TImageIO io;
  io.ImportMetaFile(meta, 32, 24, true);
  TIXBitmap target;
  if (target.Allocate(20, 15, ix24RGB)) {
    meta.SetWidth(25);
    meta.SetHeight(10);
    meta.SetTransparent(true);
    meta.Draw(&target, -5, 3);
  }
  return 0;
}
