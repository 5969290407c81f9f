// Average colour of an image.
#include "imaging/container/ixcoloradjust.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixcolorconv.h"

// Averages the image in two integer steps: each row's channel sums are divided by the width, then
// the row averages are summed and divided by the height. Both divisions drop the fraction, so a
// row holding 1 and 2 counts as 1. A null or empty image, or a standard exception on the way,
// gives the middle gray 128 in all three channels.
void IXAverageRGB(TIXBitmap* Bitmap, int& R, int& G, int& B) {
  R = G = B = 128;
  if (!Bitmap || Bitmap->IsEmpty()) return;
  try {
    const int w = Bitmap->Width(), h = Bitmap->Height();
    const TIXPixelFormat pf = Bitmap->PixelFormat();
    std::int64_t tr = 0, tg = 0, tb = 0;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* p = Bitmap->GetScanLine(y);
      std::int64_t sr = 0, sg = 0, sb = 0;
      auto add = [&](int r, int g, int b) {
        sr += r;
        sg += g;
        sb += b;
      };
      for (int x = 0; x < w; ++x) {
        switch (pf) {
          case ix1g: {
            const int v = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            add(v, v, v);
            break;
          }
          case ix8p: {
            const TRGB c = Bitmap->GetPalette(p[x]);
            add(c.r, c.g, c.b);
            break;
          }
          case ix8g: add(p[x], p[x], p[x]); break;
          case ix16g: add(p[x * 2 + 1], p[x * 2 + 1], p[x * 2 + 1]); break;
          // Blue is the first byte of a pixel and red the third, hence the falling offsets. The
          // 32-bit case does the same and ignores the fourth byte.
          case ix24RGB: add(p[x * 3 + 2], p[x * 3 + 1], p[x * 3]); break;
          case ix32RGB: add(p[x * 4 + 2], p[x * 4 + 1], p[x * 4]); break;
          case ix32f: {
            float f;
            std::memcpy(&f, p + std::size_t(x) * 4, 4);
            // A plain cast of NaN or a huge sample to int would be undefined; here NaN counts as
            // 0.
            const int v = IXTruncClamp<int>(double(f) * 255);
            add(v, v, v);
            break;
          }
          case ixCMYK: {
            TCMYK c;
            std::memcpy(&c, p + std::size_t(x) * 4, 4);
            TRGB rgb;
            IXConvertCMYKToRGB(c, rgb);
            add(rgb.r, rgb.g, rgb.b);
            break;
          }
          case ix48RGB: {
            TRGB48 c;
            std::memcpy(&c, p + std::size_t(x) * 6, 6);
            // Scales 16 bits to 8, so 65535 gives 255 and 32768 gives 127. The largest product,
            // 65535 * 255, fits an int.
            add(c.r * 255 / 65535, c.g * 255 / 65535, c.b * 255 / 65535);
            break;
          }
          case ixCIELab: {
            TCIELab c;
            std::memcpy(&c, p + std::size_t(x) * 3, 3);
            const TRGB rgb = IXCIELabToRGB(c);
            add(rgb.r, rgb.g, rgb.b);
            break;
          }
          default: break;
        }
      }
      tr += sr / w;
      tg += sg / w;
      tb += sb / w;
    }
    R = int(tr / h);
    G = int(tg / h);
    B = int(tb / h);
  } catch (const std::exception&) {
    R = G = B = 128;
  }
}
