// Arbitrary bytes as the annotation block of TIFF tag 32932: parsed, written
// back, rebuilt, mapped to vector objects and drawn.
#include <cstddef>
#include <cstdint>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixannot.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIXImagingAnnot a;
  a.LoadFromStandardBuffer(data, size);
  (void)a.SaveToStandardBuffer();
  a.SetUserChanged(true);
  const std::vector<std::uint8_t> rebuilt = a.SaveToStandardBuffer();
  TIXImagingAnnot b;
  b.LoadFromStandardBuffer(rebuilt.data(), rebuilt.size());
  TImageVect v;
  b.CopyToTImageVect(&v);
  // Drawing is bounded to a small target whatever the marks' bounds say.
  for (TIXVectObject& o : v.Objects())
    if (o.Text.size() > 64) o.Text.resize(64);
  TIXBitmap target;
  if (target.Allocate(32, 24, ix24RGB)) v.DrawTo(&target, false);
  TIXImagingAnnot c;
  c.CopyFromTImageVect(&v);
  return 0;
}
