// Operations of the processing object: resampling and colour depth.
#include <cstdio>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixproc.h"
#include "imaging/processing/ixresample.h"

namespace {
// Format must hold exactly one int conversion. Text beyond 63 characters is cut off by snprintf,
// which still ends the string.
std::string Caption(const char* Format, int a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, Format, a);
  return buf;
}
std::string Caption(const char* Format, int a, int b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, Format, a, b);
  return buf;
}
}  // namespace

// ---- resampling -------------------------------------------------------------------------------

void TImageProc::Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool bMaintainAspectRatio) {
  if (!PrepareBitmap(0) || fIXBitmap->IsEmpty()) return;
  // An unchanged size leaves before the undo step, so a call that does nothing adds nothing to the
  // undo history.
  if (NewWidth == fIXBitmap->Width() && NewHeight == fIXBitmap->Height()) return;
  // The undo step has to be saved while fIXBitmap still holds the old pixels. The caption shows
  // the size as requested, before the aspect ratio is applied.
  if (fAutoUndo) SaveUndoCaptioned(Caption("Resample %d, %d", NewWidth, NewHeight), ixuImage);
  TIXBitmap target;
  // The result is built in a separate bitmap, so the image keeps its pixels when the resampling
  // gives nothing.
  ResampleTo(&target, NewWidth, NewHeight, FilterType, bMaintainAspectRatio);
  if (target.IsEmpty()) return;  // a size that cannot be completed (both sides negative) or allocated
  fIXBitmap->Assign(&target);
  Update();
  NotifyWorkFinished();
}

void TImageProc::ResampleTo(TIXBitmap* Target, int TargetWidth, int TargetHeight, TResampleFilter FilterType,
                            bool bMaintainAspectRatio) {
  if (!Target || !PrepareBitmap(0) || fIXBitmap->Width() == 0 || fIXBitmap->Height() == 0) return;
  // The size is checked only after this call, because a negative side may still be completed from
  // the other one and the source's proportions.
  IXCalcResampleSize(TargetWidth, TargetHeight, fIXBitmap->Width(), fIXBitmap->Height(), bMaintainAspectRatio);
  if (TargetWidth < 1 || TargetHeight < 1) return;
  // The image itself as the target is read from a copy, so that allocating the
  // target does not take the pixels it is made from.
  TIXBitmap copy;
  TIXBitmap* source = fIXBitmap;
  if (Target == fIXBitmap) {
    copy.Assign(fIXBitmap);
    source = &copy;
  }
  // The target takes the pixel format of the source, whatever format it had before.
  if (!Target->Allocate(TargetWidth, TargetHeight, source->PixelFormat())) return;
  IXResample(source, Target, FilterType, fOnProgress, this);
  NotifyWorkFinished();
}

// ---- colour depth -------------------------------------------------------------------------

void TImageProc::ConvertToGray() {
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  // A successful begin must be matched by EndImageProcessing with the same bmp and mask. When it
  // fails, nothing has been converted and no notification is sent.
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, "ConvertToGray", bmp, mask)) return;
  TProgressRec progress = ProgressRec();
  IXConvertToGray(bmp, x1, y1, x2, y2, &progress);
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}

// Shared by ConvertTo and ConvertToPalette. Fewer than 3 colours give a black-and-white image, 3
// to 1024 a reduced palette, and more than 1024 leave the pixels as they are. DitherMethod matters
// only in the black-and-white case. The Caption parameter hides the helper function of that name
// here.
void TImageProc::ReduceTo(int NumColors, TRGB* Palette, TIXDitherMethod DitherMethod, const std::string& Caption) {
  if (!WholeImage(IXPixelFormats({ix24RGB}), Caption)) return;
  TProgressRec progress = ProgressRec();
  if (NumColors < 3) {
    if (DitherMethod == ixThreshold) IXConvertToBWThreshold(fIXBitmap, -1, &progress);
    else IXConvertToBWOrdered(fIXBitmap, &progress);
    // A caller that passes a palette needs room for two entries here, even when NumColors is 1.
    // Black comes first, then white.
    if (Palette) {
      Palette[0] = IXMakeRGB(0, 0, 0);
      Palette[1] = IXMakeRGB(255, 255, 255);
    }
  } else if (NumColors <= 1024) {
    IXReduceColors(fIXBitmap, NumColors, Palette, &progress);
  }
  WholeImageDone();
}

void TImageProc::ConvertTo(int NumColors, TIXDitherMethod DitherMethod) {
  // No palette is wanted, so null is passed on. For 16 colours the caption reads "ConvertTo 16".
  ReduceTo(NumColors, nullptr, DitherMethod, Caption("ConvertTo %d", NumColors));
}

void TImageProc::ConvertToPalette(int NumColors, TRGB* Palette, TIXDitherMethod DitherMethod) {
  // Zero colours does nothing here, whereas ConvertTo(0) goes on to the black-and-white branch of
  // ReduceTo.
  if (NumColors == 0) return;
  ReduceTo(NumColors, Palette, DitherMethod, "ConvertToPalette");
}

void TImageProc::ConvertToBWOrdered() {
  if (!WholeImage(IXPixelFormats({ix24RGB}), "ConvertToBWOrdered")) return;
  TProgressRec progress = ProgressRec();
  IXConvertToBWOrdered(fIXBitmap, &progress);
  WholeImageDone();
}

void TImageProc::ConvertToBWThreshold(int Threshold) {
  if (!WholeImage(IXPixelFormats({ix24RGB}), Caption("ConvertToBWThreshold %d", Threshold))) return;
  TProgressRec progress = ProgressRec();
  IXConvertToBWThreshold(fIXBitmap, Threshold, &progress);
  WholeImageDone();
}

void TImageProc::ConvertToBW_FloydSteinberg() {
  if (!WholeImage(IXPixelFormats({ix24RGB}), "ConvertToBW_FloydSteinberg")) return;
  TProgressRec progress = ProgressRec();
  IXConvertToBWFloydSteinberg(fIXBitmap, &progress);
  WholeImageDone();
}

void TImageProc::ConvertToBWLocalThreshold(int WinSize, TIXThreshMode Mode, int Offset) {
  if (!WholeImage(IXPixelFormats({ix24RGB}), "ConvertToBWLocalThreshold")) return;
  TProgressRec progress = ProgressRec();
  // The image is both source and destination of this conversion.
  IXConvertToBWLocalThreshold(fIXBitmap, fIXBitmap, WinSize, &progress, Offset, Mode);
  WholeImageDone();
}

void TImageProc::ConvertTo24Bit() {
  // Only a black-and-white image is expanded; the frame would convert any other
  // format to 1 bit first.
  if (!fIXBitmap || fIXBitmap->PixelFormat() != ix1g) return;
  // When fBitmap is attached it has to be 1-bit as well, otherwise the image is left alone.
  if (fBitmap && fBitmap->PixelFormat() != pf1bit) return;
  if (!WholeImage(IXPixelFormats({ix1g}), "ConvertTo24Bit")) return;
  // The 1-bit pixels are read from this copy, because fIXBitmap is the destination of the
  // conversion and cannot also serve as its source.
  TIXBitmap copy(fIXBitmap);
  TProgressRec progress = ProgressRec();
  IXConvert1To24(&copy, fIXBitmap, &progress);
  WholeImageDone();
}

void TImageProc::CalcImagePalette(TRGB* Palette, int MaxCol) {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB}))) return;
  IXCalcImagePalette(fIXBitmap, Palette, MaxCol);
  NotifyWorkFinished();
}

// ---- unit start-up ----------------------------------------------------------------------------

void IXProcInitialize() { IXBuildExpandTable(); }

// The expansion table lasts for the process; nothing of the start-up is freed.
void IXProcFinalize() {}
