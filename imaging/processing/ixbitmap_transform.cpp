// TIXBitmap: rotation by any angle and resampling, the image's geometric
// operations that run the processing kernels.
#include <cmath>
#include <memory>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixrotate.h"

void TIXBitmap::Rotate(double Angle, bool AntiAlias, TIXAntialiasMode AntialiasMode, TColor BackgroundColor) {
  RotateEx(Angle, AntiAlias, AntialiasMode, BackgroundColor, nullptr, nullptr);
}

void TIXBitmap::RotateEx(double Angle, bool AntiAlias, TIXAntialiasMode AntialiasMode, TColor BackgroundColor,
                         const TIXProgressEvent& OnProgress, void* Sender) {
  // The alpha channel is copied out before the image turns, rotated separately by the same angle
  // and put back at the end.
  std::unique_ptr<TIXBitmap> alpha;
  if (fAlphaChannel) {
    alpha = std::make_unique<TIXBitmap>();
    alpha->fIsAlpha = true;
    alpha->Assign(fAlphaChannel.get());
  }
  const TIXPixelFormat pf = PixelFormat();
  if (AntiAlias && (pf == ix24RGB || pf == ix1g)) {
    // True for multiples of 90 such as 0, 90 or -180, false for 45 or 90.5. Such turns need no
    // interpolation and take the shear path.
    const bool whole = Angle == std::trunc(Angle) && std::fmod(Angle, 90.0) == 0;
    if (pf == ix24RGB && AntialiasMode != ixrFast && !whole) {
      // Alpha uses the image's mode and angle so that both stay aligned; its background is 0,
      // whatever colour the image gets.
      if (alpha) IXRotateInterpolated8(alpha.get(), 0, AntialiasMode, Angle);
      IXRotateInterpolated24(this, BackgroundColor, AntialiasMode, Angle, OnProgress, Sender);
    } else {
      if (alpha) {
        if (pf == ix1g) IXRotateNearest8(alpha.get(), 0, Angle);
        else IXRotateShear8(alpha.get(), AntiAlias, 0, Angle);
      }
      IXRotateShear24(this, AntiAlias, IXColorToRGB(BackgroundColor), Angle, OnProgress, Sender);
    }
  } else {
    if (alpha) IXRotateAnyFormat(alpha.get(), 0, Angle);
    IXRotateAnyFormat(this, BackgroundColor, Angle, OnProgress, Sender);
  }
  if (alpha) {
    // Assigned only after the image itself has been rotated, so the channel matches its final
    // geometry.
    GetAlphaChannel()->Assign(alpha.get());
  }
}

void TIXBitmap::Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool bMaintainAspectRatio) {
  if (IsEmpty() || (NewWidth == Width() && NewHeight == Height())) return;
  // The size calculation may adjust NewWidth and NewHeight, so it must come before the resampling
  // that uses them.
  IXCalcResampleSize(NewWidth, NewHeight, Width(), Height(), bMaintainAspectRatio);
  IXResampleInPlace(this, FilterType, NewWidth, NewHeight, nullptr, nullptr);
}
