// Reads arbitrary bytes as a layers file into a layer container.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_image_library.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/io/ixview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIXMemStream s(data, static_cast<std::int64_t>(size));
  IXLYRProbe(&s);
  TImageView view;
  view.SetLegacyBitmap(false);
  view.LayersLoadFromStream(&s);
  // What was read must flatten too.
  view.LayersMergeAll();
  return 0;
}
