// Decodes arbitrary bytes as an X11 pixmap and as an X11 bitmap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/xbm.h"
#include "imaging/codecs/xpm.h"
#include "imaging/container/ixbitmap.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A large claim in a large text is only slower, not different.
  static const bool capped = (IXSetPixelBudget(fuzz_image::kMostPixels), true);
  (void)capped;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  {
    TIXBitmap b;
    IXXPMDecode(text, b, why);
  }
  TIXBitmap b;
  IXXBMDecode(text, b, why);
  return 0;
}
