// Reads arbitrary bytes as a layers file into a layer container.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_image_library.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/processing/ixview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIXMemStream s(data, static_cast<std::int64_t>(size));
  IXLYRProbe(&s);
  TImageView view;
  view.SetLegacyBitmap(false);
  view.LayersLoadFromStream(&s);
  // What was read must flatten too, within a size that keeps runs fast (the
  // positions alone may ask for a picture of any size).
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
  for (int i = 0; i < view.LayersCount(); ++i) {
    TIXLayer* l = view.Layers(i);
    left = std::min<std::int64_t>(left, l->PosX);
    top = std::min<std::int64_t>(top, l->PosY);
    right = std::max<std::int64_t>(right, std::int64_t(l->PosX) + l->Width());
    bottom = std::max<std::int64_t>(bottom, std::int64_t(l->PosY) + l->Height());
  }
  if (right - left <= 1024 && bottom - top <= 1024) view.LayersMergeAll();
  return 0;
}
