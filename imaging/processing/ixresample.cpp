// Resampling entry points: size completion, the dispatchers by format and
// filter, the one-pixel case, nearest neighbour and resampling in place.
#include "imaging/processing/ixresample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixresample_kernel.h"

namespace {
int ClampSide(std::int64_t v) { return int(std::clamp<std::int64_t>(v, 1, INT_MAX)); }
}  // namespace

// Completes a requested size in place: -1 derives a side from the other one by the source's
// proportions, 0 takes the source's side, and other negative values count by their magnitude.
void IXCalcResampleSize(int& Width, int& Height, int SrcWidth, int SrcHeight, bool KeepAspect) {
  // Fitting to the aspect ratio needs two explicit sides; a derived or defaulted one switches it
  // off.
  if (Width <= 0 || Height <= 0) KeepAspect = false;
  // With both sides negative there is nothing to derive from, so the values go back unchanged and
  // still negative.
  if (Width < 0 && Height < 0) return;
  SrcWidth = std::max(SrcWidth, 1);
  SrcHeight = std::max(SrcHeight, 1);
  // 64-bit products: a wide panorama times a tall request does not fit 32 bits.
  const int requestedHeight = Height;
  // A 400 by 300 source with Width -1 and Height 150 gets Width 400 * 150 / 300 = 200.
  if (Width == -1) Width = ClampSide(std::int64_t(SrcWidth) * requestedHeight / SrcHeight);
  else if (Width == 0) Width = SrcWidth;
  else Width = ClampSide(std::llabs(Width));
  // This reads the Width completed above, so the two steps can't be swapped.
  if (Height == -1) Height = ClampSide(std::int64_t(SrcHeight) * Width / SrcWidth);
  else if (Height == 0) Height = SrcHeight;
  else Height = ClampSide(std::llabs(Height));
  if (KeepAspect) {
    // The side that has to shrink more sets the scale, so the result stays inside the requested
    // box: 400 by 200 into 100 by 100 compares 4 with 2, takes f = 0.25 and yields 100 by 50.
    const double f = double(SrcWidth) / Width > double(SrcHeight) / Height ? double(Width) / SrcWidth
                                                                           : double(Height) / SrcHeight;
    // A side that would round to 0 keeps one pixel.
    Width = ClampSide(std::int64_t(std::nearbyint(SrcWidth * f)));
    Height = ClampSide(std::int64_t(std::nearbyint(SrcHeight * f)));
  }
}

// Dest's current width and height are the requested size, so the caller must size it first. Colour
// is resampled before alpha, each by its own path.
void IXResample(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter, const TIXProgressEvent& OnProgress,
                void* Sender) {
  if (!Source || !Dest) return;
  // Equal sizes are a plain assignment whatever the filter, so a projection filter reduces nothing
  // here.
  if (Source->Width() == Dest->Width() && Source->Height() == Dest->Height()) {
    Dest->Assign(Source);
    return;
  }
  if (Filter == rfNone) {
    IXStretchNearest(Source, Dest, Sender, OnProgress);
  } else if (Source->PixelFormat() == ix1g) {
    // Only the projections keep a 1-bit result; the other filters produce gray levels, which need
    // 24 bits. Dest is reallocated at its own size when its format differs.
    const TIXPixelFormat pf = (Filter == rfProjectBW || Filter == rfProjectWB) ? ix1g : ix24RGB;
    if (Dest->PixelFormat() != pf) Dest->Allocate(Dest->Width(), Dest->Height(), pf);
    IXResample1Bit(Source, Dest, Filter);
  } else {
    ResampleBitmap(Source, Dest, Source->AlphaChannelOpt(), Filter, OnProgress, Sender);
  }
  if (TIXBitmap* sa = Source->AlphaChannelOpt()) {
    TIXBitmap* da = Dest->AlphaChannel();
    if (!da) return;
    if (Filter == rfNone) IXStretchNearest(sa, da);
    else IXResampleGray8(sa, da, Filter);
    // The resampling calls only handle the alpha's pixels here, so its Full state is carried over
    // separately.
    da->SetFull(sa->Full());
  }
}

void IXResampleInPlace(TIXBitmap* Bitmap, TResampleFilter Filter, int NewWidth, int NewHeight, void* Sender,
                       const TIXProgressEvent& OnProgress) {
  // Sizes of 0 or below are refused, so the -1 and 0 shorthands must be resolved with
  // IXCalcResampleSize beforehand.
  if (!Bitmap || Bitmap->IsEmpty() || NewWidth <= 0 || NewHeight <= 0) return;
  // The copy keeps the original pixels readable, since Resize changes the very bitmap that then
  // serves as the destination.
  TIXBitmap copy(Bitmap);
  Bitmap->Resize(NewWidth, NewHeight, 0, 255, ixhLeft, ixvTop);
  IXResample(&copy, Bitmap, Filter, OnProgress, Sender);
}

void ResampleBitmap(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, TResampleFilter Filter,
                    const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Source || !Dest || Source->Width() <= 0 || Source->Height() <= 0 || Dest->IsEmpty()) return;
  // One pixel has no neighbours to interpolate between, so it is spread over Dest before a filter
  // is considered.
  if (Source->Width() == 1 && Source->Height() == 1) {
    IXResampleSinglePixel(Source, Dest);
    return;
  }
  const TIXPixelFormat sf = Source->PixelFormat(), df = Dest->PixelFormat();
  // The area paths work only between equal formats of 8 or 16 bits per channel; of the two, only
  // the 8-bit one receives the source's alpha.
  if (Filter == rfBilinear || Filter == rfBicubic) {
    if ((sf == ix24RGB || sf == ix8g) && df == sf) {
      IXAreaResample8(Source, Dest, SourceAlpha, Filter == rfBicubic, OnProgress, Sender);
      return;
    }
    if ((sf == ix48RGB || sf == ix16g) && df == sf) {
      IXAreaResample16(Source, Dest, Filter == rfBicubic, OnProgress, Sender);
      return;
    }
    // No area path fits this pair of formats, so the configured default filter steps in. If that
    // is an area filter too, fast linear replaces it, because nothing below handles one.
    Filter = IXGetGlobalSettings()->DefaultResampleFilter();
    if (Filter == rfBilinear || Filter == rfBicubic) Filter = rfFastLinear;
  }
  // Area filters on a gray pair have already returned above. ResampleChannel sends only those back
  // to this function, so the two can't call each other endlessly.
  if (sf == ix8g && df == ix8g) {
    IXResampleGray8(Source, Dest, Filter);
    return;
  }
  if (sf == ix16g && df == ix16g) {
    IXResampleGray16(Source, Dest, Filter);
    return;
  }
  TIXBitmap temp;
  TIXBitmap* work = Source;
  // What follows reads 24-bit pixels, so other formats go through a temporary copy and Source
  // stays as it is. The format is checked again afterwards, and a conversion that did not reach
  // ix24RGB ends the call with Dest undrawn.
  if (sf != ix24RGB) {
    if (!temp.Allocate(Source->Width(), Source->Height(), ix24RGB)) return;
    temp.CopyAndConvertFormat(Source);
    if (temp.PixelFormat() != ix24RGB) return;
    work = &temp;
  }
  // Projection must branch off before Dest is turned into ix24RGB below, as its result is 1-bit.
  if (Filter == rfProjectBW || Filter == rfProjectWB) {
    IXProject24To1Bit(work, Dest, Filter == rfProjectWB, OnProgress, Sender);
    return;
  }
  if (Dest->PixelFormat() != ix24RGB && !Dest->Allocate(Dest->Width(), Dest->Height(), ix24RGB)) return;
  if (Filter == rfFastLinear) IXResampleFastLinear24(work, Dest, Sender, OnProgress);
  else if (IXIsKernelFilter(Filter)) IXKernelResample24(work, Dest, Filter, OnProgress, Sender);
  else IXStretchNearest(work, Dest, Sender, OnProgress);
}

namespace {
// The single-channel dispatch: area paths through ResampleBitmap, the fast filters
// (the projections too: a gray image or an alpha channel is interpolated, never
// projected) through the fast linear path, the kernels through the kernel resampler.
void ResampleChannel(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter,
                     void (*FastLinear)(TIXBitmap*, TIXBitmap*, void*, const TIXProgressEvent&)) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty()) return;
  switch (Filter) {
    case rfBilinear:
    case rfBicubic: ResampleBitmap(Source, Dest, Source->AlphaChannelOpt(), Filter, nullptr, nullptr); return;
    case rfFastLinear:
    case rfProjectBW:
    case rfProjectWB: FastLinear(Source, Dest, nullptr, nullptr); return;
    default: break;
  }
  // This comes after the switch, so only the kernel filters, rfNone and other unlisted values get
  // here.
  if (Source->Width() == 1 && Source->Height() == 1) IXResampleSinglePixel(Source, Dest);
  else if (IXIsKernelFilter(Filter)) IXKernelResample1Channel(Source, Dest, Filter);
  else IXStretchNearest(Source, Dest);
}
}  // namespace

void IXResampleGray8(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter) {
  ResampleChannel(Source, Dest, Filter, IXResampleFastLinear8);
}

void IXResampleGray16(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter) {
  ResampleChannel(Source, Dest, Filter, IXResampleFastLinear16);
}

void IXResample1Bit(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || Source->PixelFormat() != ix1g) return;
  // The linear and area filters share one path for 1-bit sources, which have only two levels to
  // average into gray.
  switch (Filter) {
    case rfFastLinear:
    case rfBilinear:
    case rfBicubic: IXResample1BitToGray24(Source, Dest, nullptr, nullptr); return;
    case rfProjectBW: IXProject1Bit(Source, Dest, false, nullptr, nullptr); return;
    case rfProjectWB: IXProject1Bit(Source, Dest, true, nullptr, nullptr); return;
    default: break;
  }
  // A kernel result needs a 24-bit Dest. With a 1-bit Dest the same filter falls back to nearest
  // neighbour, and what remains is averaged to gray.
  if (Source->Width() == 1 && Source->Height() == 1) IXResampleSinglePixel(Source, Dest);
  else if (IXIsKernelFilter(Filter) && Dest->PixelFormat() == ix24RGB) IXKernelResample1Channel(Source, Dest, Filter);
  else if (Dest->PixelFormat() == ix1g) IXStretchNearest(Source, Dest);
  else IXResample1BitToGray24(Source, Dest, nullptr, nullptr);
}

void IXResampleSinglePixel(TIXBitmap* Source, TIXBitmap* Dest) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty()) return;
  // The same format is replicated exactly (a palette index keeps its palette, a
  // 16-bit or real sample its precision); another format takes the colour.
  if (Source->PixelFormat() == Dest->PixelFormat()) {
    IXStretchNearest(Source, Dest);
    return;
  }
  Dest->Fill(double(IXRGBToColor(Source->GetPixels(0, 0))));
}

void IXStretchNearest(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress) {
  // Pixels are moved as raw bytes without conversion, so differing formats leave Dest untouched.
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || Source->PixelFormat() != Dest->PixelFormat()) return;
  const int sw = Source->Width(), sh = Source->Height(), dw = Dest->Width(), dh = Dest->Height();
  const TIXPixelFormat pf = Source->PixelFormat();
  // Indices are copied as they are and would name other colours without the source's palette.
  if (pf == ix8p) Source->CopyPaletteTo(Dest);
  // This is 0 for ix1g, which is why that format is tested first in the loop and handled bit by
  // bit.
  const int bpp = Source->BitCount() / 8;
  const double rx = double(sw) / dw, ry = double(sh) / dh;
  std::vector<int> cols(static_cast<std::size_t>(dw));
  // Source columns are worked out once for all rows. Widening 4 to 8 gives 0,0,1,1,2,2,3,3 and
  // narrowing 4 to 2 gives 0,2; the minimum keeps rounding from stepping past the last column.
  for (int i = 0; i < dw; ++i) cols[std::size_t(i)] = std::min(int(rx * i), sw - 1);
  TIXAccessScope sa(Source, ixdRead), da(Dest, ixdWrite);
  TIXProgressSender progress(OnProgress, Sender);
  std::vector<std::uint8_t> row(std::size_t(Source->RowLen()));
  int lastRow = -1;
  for (int j = 0; j < dh; ++j) {
    const int sy = std::min(int(ry * j), sh - 1);
    // A row read once serves every destination row it repeats into.
    if (sy != lastRow) {
      std::memcpy(row.data(), Source->GetScanLine(sy), row.size());
      lastRow = sy;
    }
    std::uint8_t* d = Dest->GetScanLine(j);
    const std::uint8_t* s = row.data();
    if (pf == ix1g) {
      // The loop below only sets bits, so the row has to start out cleared.
      std::memset(d, 0, std::size_t(Dest->RowLen()));
      for (int i = 0; i < dw; ++i)
        if (IXGetBit(s, cols[std::size_t(i)])) d[i >> 3] |= std::uint8_t(0x80 >> (i & 7));
    } else if (bpp == 3) {
      for (int i = 0; i < dw; ++i) std::memcpy(d + std::size_t(i) * 3, s + std::size_t(cols[std::size_t(i)]) * 3, 3);
    } else if (bpp == 1) {
      for (int i = 0; i < dw; ++i) d[i] = s[cols[std::size_t(i)]];
    } else {
      for (int i = 0; i < dw; ++i)
        std::memcpy(d + std::size_t(i) * std::size_t(bpp), s + std::size_t(cols[std::size_t(i)]) * std::size_t(bpp),
                    std::size_t(bpp));
    }
    // The added half keeps the value under 100 even on the last row: with 200 rows it ends at 99.
    progress.Send(int(j * 100 / (dh + 0.5)));
  }
}

// Only pixels with alpha exactly 0 are recoloured; partly transparent ones keep their colour, and
// the alpha itself is not changed.
void IXFillTransparentPixels(TIXBitmap* Bitmap, TRGB Color) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB) return;
  TIXBitmap* a = Bitmap->AlphaChannel();
  if (!a) return;
  for (int y = 0; y < Bitmap->Height(); ++y) {
    auto* p = reinterpret_cast<TRGB*>(Bitmap->GetRow(y));
    const std::uint8_t* m = a->GetScanLine(y);
    for (int x = 0; x < Bitmap->Width(); ++x)
      if (m[x] == 0) p[x] = Color;
    // Each GetRow is paired with a FreeRow for the same row, after its last write.
    Bitmap->FreeRow(y);
  }
}
