// Transitions between two pictures: prepared once at a common size, then
// rendered at any progress (a cross-fade, or a pan and zoom over the start picture).
#include <algorithm>
#include <cmath>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixtransition.h"
#include "imaging/processing/ixresample.h"

namespace {

/// Source as ix24RGB fitted into Width x Height (centred, proportions kept) on Background.
void FitPicture(TBitmap* Source, TIXBitmap& Dest, int Width, int Height, bool StretchSmall, TColor Background,
                TResampleFilter Filter) {
  // Works on a copy, so the conversion to ix24RGB below does not touch the caller's picture.
  TIXBitmap pic;
  pic.CopyFromTBitmap(Source);
  if (pic.PixelFormat() != ix24RGB) pic.SetPixelFormat(ix24RGB);
  // A picture that already has the wanted size is taken as it is: no background shows and nothing
  // is resampled.
  if (pic.Width() == Width && pic.Height() == Height) {
    Dest.Assign(&pic);
    return;
  }
  Dest.Allocate(Width, Height, ix24RGB);
  // Filled before the picture is placed, so the margins, and the whole area when the picture or
  // its fitted rectangle is empty, show the background.
  Dest.Fill(double(Background));
  if (pic.IsEmpty()) return;
  TRect r;
  IXGetFitRect(pic.Width(), pic.Height(), Width, Height, 0, 0, StretchSmall, true, true, true, 0, false, r);
  if (r.Width() <= 0 || r.Height() <= 0) return;
  if (r.Width() != pic.Width() || r.Height() != pic.Height()) {
    TIXBitmap sized(r.Width(), r.Height(), ix24RGB);
    IXResample(&pic, &sized, Filter);
    // CreateTransitionBitmap later reads three bytes per pixel, so everything that goes into Dest
    // has to be ix24RGB.
    if (sized.PixelFormat() != ix24RGB) sized.SetPixelFormat(ix24RGB);
    sized.CopyRectTo(&Dest, 0, 0, r.Left, r.Top, r.Width(), r.Height());
  } else {
    pic.CopyRectTo(&Dest, 0, 0, r.Left, r.Top, r.Width(), r.Height());
  }
}

/// R narrowed about its centre to the proportions Width : Height; empty stays empty.
TRect KeepProportions(TRect R, int Width, int Height) {
  // Guards the divisions below; an empty rectangle also has to stay empty, because
  // CreateTransitionBitmap takes that to mean the whole picture.
  if (R.Width() <= 0 || R.Height() <= 0 || Width <= 0 || Height <= 0) return R;
  const double want = double(Width) / Height;
  // Too wide: the height stays and the width shrinks. With 300 x 300 wanted, a 400 x 200 rectangle
  // has ratio 2 against 1, so w becomes 200 and Left moves right by 100.
  if (double(R.Width()) / R.Height() > want) {
    const int w = std::max(1, int(std::lround(R.Height() * want)));
    R.Left += (R.Width() - w) / 2;
    R.Right = R.Left + w;
  } else {
    // Too tall or already right: the width stays. With a wanted ratio of 2, a 200 x 400 rectangle
    // gets h = 100 and Top moves down by 150.
    const int h = std::max(1, int(std::lround(R.Width() / want)));
    R.Top += (R.Height() - h) / 2;
    R.Bottom = R.Top + h;
  }
  return R;
}

}  // namespace

void TImageProc::PrepareTransitionBitmaps(TBitmap* StartBitmap, TBitmap* EndBitmap, TIXTransitionType Effect,
                                          int iWidth, int iHeight, TColor BackgroundColor,
                                          TResampleFilter ResamplingFilter) {
  // The two empty rectangles stand for the whole picture, so a pan and zoom prepared this way does
  // not move.
  PrepareTransitionBitmapsEx(StartBitmap, EndBitmap, Effect, TRect{}, TRect{}, true, iWidth, iHeight, false,
                             BackgroundColor, ResamplingFilter, ixttLinear);
}

void TImageProc::PrepareTransitionBitmapsEx(TBitmap* StartBitmap, TBitmap* EndBitmap, TIXTransitionType Effect,
                                            const TRect& StartRect, const TRect& EndRect,
                                            bool RectMaintainAspectRatio, int iWidth, int iHeight, bool bStretchSmall,
                                            TColor BackgroundColor, TResampleFilter ResamplingFilter,
                                            TIXTransitionTiming Timing) {
  // Returning here, or for a zero size below, leaves a transition prepared earlier in place. A pan
  // and zoom uses the start picture only, so its EndBitmap may be null.
  if (!StartBitmap || (!EndBitmap && Effect != ixttPanZoom)) return;
  const bool pan = Effect == ixttPanZoom;
  // A negative size asks for the pictures' own: the larger of the two in each direction, or the
  // start picture's for a pan. Zero is not replaced and ends the call.
  if (iWidth < 0) iWidth = pan ? StartBitmap->Width() : std::max(StartBitmap->Width(), EndBitmap->Width());
  if (iHeight < 0) iHeight = pan ? StartBitmap->Height() : std::max(StartBitmap->Height(), EndBitmap->Height());
  if (iWidth <= 0 || iHeight <= 0) return;
  if (!fTransition) fTransition = std::make_unique<TTransition>();
  TTransition& t = *fTransition;
  const TColor bg = BackgroundColor == kIXUseBackground ? Background() : BackgroundColor;
  t.Effect = Effect;
  t.Timing = Timing;
  t.Width = iWidth;
  t.Height = iHeight;
  t.Filter = ResamplingFilter;
  t.StartRect = StartRect;
  t.EndRect = EndRect;
  if (pan) {
    // Kept at its own size, so a zoom takes its pixels from the original rather than from the
    // fitted copy.
    t.Full.CopyFromTBitmap(StartBitmap);
    if (t.Full.PixelFormat() != ix24RGB) t.Full.SetPixelFormat(ix24RGB);
    if (RectMaintainAspectRatio) {
      // The proportions kept are those of the picture, not those of the iWidth x iHeight output.
      t.StartRect = KeepProportions(StartRect, t.Full.Width(), t.Full.Height());
      t.EndRect = KeepProportions(EndRect, t.Full.Width(), t.Full.Height());
    }
  }
  FitPicture(StartBitmap, t.Start, iWidth, iHeight, bStretchSmall, bg, ResamplingFilter);
  if (!pan) FitPicture(EndBitmap, t.End, iWidth, iHeight, bStretchSmall, bg, ResamplingFilter);
}

// Reads the prepared state without changing it, so one preparation serves many calls, with the
// progress values in any order.
void TImageProc::CreateTransitionBitmap(float TransitionProgress, TBitmap* DestBitmap) {
  if (!fTransition) throw EIXBitmapError("Transition has not been prepared!");
  if (!DestBitmap) return;
  TTransition& t = *fTransition;
  // Linear timing: the progress itself, kept to 0 .. 1 (NaN counts as the start).
  const double p = std::isnan(TransitionProgress) ? 0.0 : std::clamp(double(TransitionProgress), 0.0, 1.0);
  TIXBitmap out(t.Width, t.Height, ix24RGB);
  if (t.Effect == ixttPanZoom) {
    // The rectangle moves linearly from the start to the end one over the whole picture.
    const TRect whole{0, 0, t.Full.Width(), t.Full.Height()};
    const TRect a = t.StartRect.Width() > 0 && t.StartRect.Height() > 0 ? t.StartRect : whole;
    const TRect b = t.EndRect.Width() > 0 && t.EndRect.Height() > 0 ? t.EndRect : whole;
    // For an 800 x 600 picture going from the whole to (100, 100, 300, 250), p = 0.5 gives (50,
    // 50, 550, 425).
    auto mix = [p](int u, int v) { return int(std::lround(u + (v - u) * p)); };
    TRect r{mix(a.Left, b.Left), mix(a.Top, b.Top), mix(a.Right, b.Right), mix(a.Bottom, b.Bottom)};
    // The order matters: Left and Top first leave room for one pixel, then Right and Bottom are
    // held beyond them, so the cut-out is at least 1 x 1 and inside the picture.
    r.Left = std::clamp(r.Left, 0, whole.Right - 1);
    r.Top = std::clamp(r.Top, 0, whole.Bottom - 1);
    r.Right = std::clamp(r.Right, r.Left + 1, whole.Right);
    r.Bottom = std::clamp(r.Bottom, r.Top + 1, whole.Bottom);
    TIXBitmap part(r.Width(), r.Height(), ix24RGB);
    t.Full.CopyRectTo(&part, r.Left, r.Top, 0, 0, r.Width(), r.Height());
    IXResample(&part, &out, t.Filter);
    if (out.PixelFormat() != ix24RGB) out.SetPixelFormat(ix24RGB);
  } else {
    // The weight in 256ths, so that p = 0 gives exactly the start picture and p = 1 exactly the
    // end one.
    const int w = int(std::lround(p * 256));
    for (int y = 0; y < t.Height; ++y) {
      const std::uint8_t* s = t.Start.GetScanLine(y);
      const std::uint8_t* e = t.End.GetScanLine(y);
      std::uint8_t* d = out.GetScanLine(y);
      // The channels are treated alike, so the loop runs over bytes; 128 rounds the shift. With w
      // = 128, 100 and 200 give 38528 >> 8 = 150. The largest sum, 65408, still yields 255.
      for (int i = 0; i < 3 * t.Width; ++i) d[i] = std::uint8_t((s[i] * (256 - w) + e[i] * w + 128) >> 8);
    }
  }
  out.CopyToTBitmap(DestBitmap);
}
