// Loads arbitrary bytes as a GIF through the image library: the first frame,
// a later frame composed over the ones before it, one frame as stored, and a
// frame inserted into the data block by block.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "imaging/codecs/gif/gif.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The frames compose on the logical screen, which a larger frame enlarges:
  // the screen and each frame the passes read (up to the fourth) count.
  std::int64_t w = 0, h = 0;
  for (int frame = 0; frame < 4; ++frame) {
    TImageIO io;
    io.Params().SetGIF_ImageIndex(frame);
    io.ParamsFromBuffer(data, static_cast<std::int64_t>(size), ftGIF);
    const TIOParamBlock& p = io.Params();
    if (io.Aborting()) break;
    w = std::max<std::int64_t>({w, p.Width(), p.GIF_WinWidth()});
    h = std::max<std::int64_t>({h, p.Height(), p.GIF_WinHeight()});
  }
  if (w * h > fuzz_image::kMostPixels) return 0;
  for (int pass = 0; pass < 3; ++pass) {
    TImageIO io;
    io.SetNativePixelFormat(pass == 1);
    io.Params().SetGIF_ImageIndex(pass == 1 ? 3 : 0);
    io.Params().SetGIF_RAWLoad(pass == 2);
    io.LoadFromBuffer(data, static_cast<std::int64_t>(size), ftGIF);
    if (io.Aborting() && pass == 0) break;
  }
  TMemoryStream s;
  if (size > 0) s.Write(data, static_cast<std::int32_t>(size));
  s.SetPosition(0);
  TIXBitmap frame(3, 2, ix24RGB);
  frame.Fill(0x336699);
  TIOParamBlock params;
  params.SetGIF_ImageIndex(1);
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  IXGIFInsertFrame(&s, &frame, params, progress);
  return 0;
}
