// The whole-image forms of the profile transform, apart from the row transform so
// that profile users that never touch a bitmap do not pull the bitmap code in.
#include <memory>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixicc.h"

bool TIXICC::Apply(TIXBitmap* SourceBitmap, TIXColorSpace SourceFormat, TIXBitmap* DestinationBitmap,
                   TIXColorSpace DestinationFormat, TIXICC* DestinationProfile, std::int32_t Intent,
                   std::int32_t Flags) {
  const int w = SourceBitmap->Width(), h = SourceBitmap->Height();
  DestinationBitmap->Allocate(w, h, DestinationBitmap->PixelFormat());
  bool ok = false;
  for (int row = 0; row < h; ++row) {
    ok = Transform(DestinationProfile, SourceFormat, DestinationFormat, Intent, Flags, SourceBitmap->GetScanLine(row),
                   DestinationBitmap->GetScanLine(row), w);
    if (!ok) break;
  }
  return ok;
}

bool TIXICC::Apply2(TIXBitmap* Bitmap, TIXColorSpace SourceFormat, TIXColorSpace DestinationFormat,
                    TIXICC* DestinationProfile, std::int32_t Intent, std::int32_t Flags) {
  const int w = Bitmap->Width(), h = Bitmap->Height();
  bool ok = false;
  for (int row = 0; row < h; ++row) {
    std::uint8_t* line = Bitmap->GetScanLine(row);
    ok = Transform(DestinationProfile, SourceFormat, DestinationFormat, Intent, Flags, line, line, w);
    if (!ok) break;
  }
  return ok;
}

bool TIXICC::ConvertBitmap(TIXBitmap* Bitmap, TIXPixelFormat DestPixelFormat, TIXICC* DestProfile) {
  auto layout = [](TIXPixelFormat pf, TIXColorSpace& cs) {
    switch (pf) {
      case ix8g: cs = ixcmsGray8; return true;
      case ix24RGB: cs = ixcmsBGR; return true;
      case ixCMYK: cs = ixcmsCMYK; return true;
      case ix48RGB: cs = ixcmsRGB48; return true;
      case ixCIELab: cs = ixcmsCIELab; return true;
      default: return false;
    }
  };
  TIXColorSpace inCS, outCS;
  if (!layout(Bitmap->PixelFormat(), inCS) || !layout(DestPixelFormat, outCS)) return false;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  auto dest = std::make_unique<TIXBitmap>(w, h, DestPixelFormat);
  for (int row = 0; row < h; ++row) {
    // A profile pair that yields no transform would leave a blank image behind:
    // keep the pixels instead.
    if (!Transform(DestProfile, inCS, outCS, 0, 0, Bitmap->GetScanLine(row), dest->GetScanLine(row), w) &&
        row == 0)
      return false;
  }
  FreeTransform();
  Bitmap->AssignImage(dest.get());
  return true;
}
