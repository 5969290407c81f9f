// TIXBitmap: the row renderers that draw one image into 24-bit destination rows
// through the row tables (display adjustments, opacity, alpha, the blend
// operations) and BlendPixel. Clipping, scaling and the filtered branches are the
// processing floor's (ixbitmap_draw.cpp).
#include "imaging/container/ixrenderrows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixdib.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"

namespace {

// Samples of float images may be NaN or huge: every conversion to an integer goes
// through these.
inline int TruncI(double v) { return IXTruncClamp<int>(v); }
// Nearest integer, halves to the even neighbour (the default rounding mode).
inline int RoundI(double v) { return IXRoundClamp<int>(v); }
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- display adjustments ----------------------------------------------------------------

// The black and white stretch, contrast and channel offsets of a source image, as
// the renderers apply them.
struct TDisplayAdjust {
  bool OffsetContrast = false;
  // Held in 64 bits, so that a sample difference times the factor is computed without 32-bit
  // overflow in Contrast8.
  std::int64_t A = 65536;  // contrast factor in 16.16
  double f = 1;
  int Off[3] = {0, 0, 0};
  bool Stretch = false;
  // The truncated bounds serve integer samples in StretchI. Float samples use Black and White
  // instead, because truncation would turn a range such as 0 to 0.5 into 0 to 0.
  int b = 0, w = 0;
  double Black = 0, White = 0, d = 0;

  explicit TDisplayAdjust(TIXBitmap* Img) {
    OffsetContrast = Img->EnableChannelOffset() || Img->Contrast() != 0;
    f = IXContrastFactor(Img->Contrast());
    A = std::int64_t(std::trunc(f * 65536));
    for (int i = 0; i < 3; ++i) Off[i] = Img->GetChannelOffset(i);
    Black = Img->BlackValue();
    White = Img->WhiteValue();
    d = White - Black;
    // Equal black and white values mean no stretch. This flag also guards the divisions by d, so
    // code must test it before calling StretchI or StretchRGB.
    Stretch = d != 0;
    b = TruncI(Black);
    w = TruncI(White);
  }
  // Offset index: 0 red, 1 green, 2 blue.
  std::uint8_t Contrast8(int Sample, int Ch) const {
    // Scales about mid grey 128, so 128 stays put whatever the factor when the offset is 0. With f
    // = 1.5, A is 98304: sample 200 gives 72 * 1.5 + 128 = 236 and sample 100 gives -42 + 128 =
    // 86. The clamp catches results pushed outside a byte by a large factor or offset.
    return std::uint8_t(IXClampByte(int((Sample + Off[Ch] - 128) * A / 65536 + 128)));
  }
  std::uint8_t Contrast16(int Sample, int Ch) const {
    // The same adjustment about 32768, reduced to a byte only at the end so the low bits of the
    // sample still count. With f = 1.5 and no offset, 40000 becomes 10848 + 32768 = 43616, and
    // 43616 / 256 gives 170.
    const double v = std::trunc((Sample + Off[Ch] - 32768) * f + 32768);
    return std::uint8_t(IXClampByte(int(std::floor(v / 256))));
  }
  void ContrastRGB(TRGB& v) const {
    v.r = Contrast8(v.r, 0);
    v.g = Contrast8(v.g, 1);
    v.b = Contrast8(v.b, 2);
  }
  // The stretch of an integer sample onto 0..Scale.
  int StretchI(int Sample, int Scale) const {
    // The bounds are ordered for the clamp because black may be larger than white, which inverts
    // the image: numerator and d are then both negative. With black 200 and white 50, sample 200
    // maps to 0, sample 50 to Scale, and sample 125 to -75 / -150 * 255 = 127 after truncation.
    return TruncI((std::clamp(Sample, std::min(b, w), std::max(b, w)) - b) / d * Scale);
  }
  void StretchRGB(TRGB& v) const {
    v.r = std::uint8_t(StretchI(v.r, 255));
    v.g = std::uint8_t(StretchI(v.g, 255));
    v.b = std::uint8_t(StretchI(v.b, 255));
  }
};

// ---- the row kernel -------------------------------------------------------------------------

// Which per-pixel steps a renderer applies on top of its source values.
struct TKernelSteps {
  bool Contrast = false;  // channel offsets and contrast on the 8-bit value
  bool Stretch = false;   // black and white stretch on the 8-bit value
  bool Operation = false; // BlendPixel with the render operation
  bool RowReuse = false;  // SolidBackground copies a destination row fed by the same source row
};

// W of every alpha byte: Trunc(Opacity x min(a, Transparency)).
struct TWeights {
  int W[256];
  TWeights(double Opacity, int Transparency) {
    // Tabulated once per call so that the pixel loops need no floating point for the weight.
    // Opacity 0.5 and Transparency 200 turn alpha 100 into 50 and alpha 255 into 100. Entry 255
    // doubles as the constant weight of a source drawn without alpha.
    for (int a = 0; a < 256; ++a) W[a] = TruncI(Opacity * std::min(a, Transparency));
  }
};

// d moves toward v by W / 256, floor rounding; W = 255 stops one level short above d.
inline std::uint8_t Merge(int d, int v, int W) { return std::uint8_t(d + (((v - d) * W) >> 8)); }
// The weight is common to the three channels. At W = 128 a channel of 100 moves toward 200 by
// 12800 >> 8 = 50 and becomes 150; W = 0 leaves the pixel as it was.
inline void MergeRGB(TRGB& d, const TRGB& v, int W) {
  d.r = Merge(d.r, v.r, W);
  d.g = Merge(d.g, v.g, W);
  d.b = Merge(d.b, v.b, W);
}

// A lookup table is indexed from yDst, not from the first clipped row, so its entry 0 belongs to
// yDst even if y1 lies further down. Without a table the mapping is a plain shift: yDst = 10, ySrc
// = 5 and y = 12 give source row 7.
inline int SourceRow(const TIXRenderRowArgs& A, int y) { return A.YLUT ? A.YLUT[y - A.yDst] : y - A.yDst + A.ySrc; }
inline int SourceCol(const TIXRenderRowArgs& A, int x) { return A.XLUT ? A.XLUT[x - A.xDst] : x - A.xDst + A.xSrc; }

// Visits the destination rows and columns of A. Fetch supplies the value v of a
// destination pixel: Row(sy) prepares source row sy, Pixel(x, sx) returns v.
template <bool Weighted, class TFetch>
void RenderKernel(TIXBitmap* Src, const TIXRenderRowArgs& A, TFetch& Fetch, const TKernelSteps& Steps,
                  const TDisplayAdjust& Adj) {
  // Lets pixels that need no adjustment skip the three separate tests in the inner loop.
  const bool anyStep = Steps.Contrast || Steps.Stretch || Steps.Operation;
  const TWeights wt(A.Opacity, A.Transparency);
  // A plain draw gets no alpha channel at all. A null pointer here makes the weighted draw fall
  // back to constW for all its pixels.
  TIXBitmap* alpha = (Weighted && A.UseAlpha) ? Src->AlphaChannel() : nullptr;
  const int constW = wt.W[255];
  // INT_MIN stands for no previous row, so the first row is not taken for a repeat and row y1 - 1,
  // which is outside the range, is not read.
  int prevSy = INT_MIN;
  for (int y = A.y1; y <= A.y2; ++y) {
    const int sy = SourceRow(A, y);
    std::uint8_t* drow = A.Scanlines[y];
    // When a row is enlarged vertically, several destination rows share one source row; over a
    // uniform backdrop they come out alike, so the finished row above is copied. Source rows 0, 0,
    // 1, 1 are rendered twice and copied twice. The copy spans DestRowLen bytes from column 0, not
    // just x1 to x2.
    if (Steps.RowReuse && A.SolidBackground && sy == prevSy) {
      std::memcpy(drow, A.Scanlines[y - 1], std::size_t(A.DestRowLen));
      continue;
    }
    prevSy = sy;
    // A source row that cannot be supplied leaves its destination row untouched, and the remaining
    // rows are still drawn.
    if (!Fetch.Row(sy)) continue;
    // Alpha is addressed with the source's own row and column, so the channel must have the
    // dimensions of the image it belongs to.
    const std::uint8_t* arow = alpha ? alpha->GetScanLine(sy) : nullptr;
    // Destination rows are packed three-byte pixels indexed by the absolute column x, so
    // Scanlines[y] has to point at column 0 and not at x1.
    auto* d = reinterpret_cast<TRGB*>(drow);
    for (int x = A.x1; x <= A.x2; ++x) {
      const int sx = SourceCol(A, x);
      TRGB v = Fetch.Pixel(x, sx);
      if (anyStep) {
        // The order matters: contrast works on the source value, the stretch on the contrasted
        // value, the operation on the stretched one, and the weight is applied last to the outcome
        // of all of them.
        if (Steps.Contrast) Adj.ContrastRGB(v);
        if (Steps.Stretch) Adj.StretchRGB(v);
        if (Steps.Operation) {
          // BlendPixel writes its result over its second argument, so it works on a copy. The
          // destination pixel keeps its old value, which MergeRGB still needs as the starting
          // point of the weighted step.
          TRGB t = d[x];
          BlendPixel(&v, &t, A.RenderOperation, y);
          v = t;
        }
      }
      if constexpr (Weighted) MergeRGB(d[x], v, arow ? wt.W[arow[sx]] : constW);
      else d[x] = v;
    }
  }
}

template <class TFetch>
void RunKernel(TIXBitmap* Src, const TIXRenderRowArgs& A, bool Weighted, TFetch& Fetch, const TKernelSteps& Steps,
               const TDisplayAdjust& Adj) {
  // Turns the run-time flag into a template argument, so the weighting is decided once per call
  // instead of once per pixel.
  if (Weighted) RenderKernel<true>(Src, A, Fetch, Steps, Adj);
  else RenderKernel<false>(Src, A, Fetch, Steps, Adj);
}

// ---- source values per pixel format -----------------------------------------------------------

struct TFetchRGB24 {
  TIXBitmap* S;
  const TRGB* r = nullptr;
  // The row pointer is kept for Pixel, which may be called only after Row has returned true for
  // the same source row. The other fetchers that read scanlines follow the same contract.
  bool Row(int sy) { return (r = reinterpret_cast<const TRGB*>(S->GetScanLine(sy))) != nullptr; }
  TRGB Pixel(int, int sx) const { return r[sx]; }
};

struct TFetchRGB32 {
  TIXBitmap* S;
  const TRGBA* r = nullptr;
  bool Row(int sy) { return (r = reinterpret_cast<const TRGBA*>(S->GetScanLine(sy))) != nullptr; }
  // The fourth byte of the source pixel is dropped. Transparency comes from the separate alpha
  // channel, which the kernel reads.
  TRGB Pixel(int, int sx) const { return TRGB{r[sx].b, r[sx].g, r[sx].r}; }
};

struct TFetch1g {
  TIXBitmap* S;
  const std::uint8_t* r = nullptr;
  bool Row(int sy) { return (r = S->GetScanLine(sy)) != nullptr; }
  TRGB Pixel(int, int sx) const {
    // Pixels are packed eight to a byte with the leftmost in the top bit: column 10 is byte 1,
    // mask 0x80 >> 2 = 0x20. A set bit is white.
    const std::uint8_t v = (r[sx >> 3] & (0x80 >> (sx & 7))) ? 255 : 0;
    return TRGB{v, v, v};
  }
};

struct TFetch8g {
  TIXBitmap* S;
  const TDisplayAdjust& Adj;
  const std::uint8_t* r = nullptr;
  bool Row(int sy) { return (r = S->GetScanLine(sy)) != nullptr; }
  TRGB Pixel(int, int sx) const {
    // The stretch happens here rather than in the kernel, so it applies to both the plain and the
    // weighted draw of this format.
    const auto v = std::uint8_t(Adj.Stretch ? Adj.StretchI(r[sx], 255) : r[sx]);
    return TRGB{v, v, v};
  }
};

struct TFetch8p {
  TIXBitmap* S;
  const TRGB* pal;
  int n;
  const std::uint8_t* r = nullptr;
  bool Row(int sy) { return (r = S->GetScanLine(sy)) != nullptr; }
  // The palette may hold fewer than 256 entries; an index at or beyond n yields black instead of a
  // read past its end.
  TRGB Pixel(int, int sx) const { return r[sx] < n ? pal[r[sx]] : TRGB{0, 0, 0}; }
};

struct TFetch16g {
  TIXBitmap* S;
  const TDisplayAdjust& Adj;
  const std::uint8_t* r = nullptr;
  bool Row(int sy) { return (r = S->GetScanLine(sy)) != nullptr; }
  TRGB Pixel(int, int sx) const {
    std::uint16_t w;
    // Copied bytewise because the row is a byte pointer, and reading it through another type would
    // break the aliasing and alignment rules.
    std::memcpy(&w, r + std::size_t(sx) * 2, 2);
    // Black and white are in 16-bit units here. With black 1000 and white 5000, sample 2000 gives
    // 1000 / 4000 * 255 = 63.75, stored as 63.
    const auto v = std::uint8_t(Adj.Stretch ? Adj.StretchI(w, 255) : IXWordTo8(w));
    return TRGB{v, v, v};
  }
};

struct TFetch32f {
  TIXBitmap* S;
  const TDisplayAdjust& Adj;
  const std::uint8_t* r = nullptr;
  bool Row(int sy) { return (r = S->GetScanLine(sy)) != nullptr; }
  TRGB Pixel(int, int sx) const {
    float f;
    std::memcpy(&f, r + std::size_t(sx) * 4, 4);
    std::uint8_t v;
    // The stretch uses the untruncated bounds: black 0 and white 0.5 turn 0.25 into 127.5, stored
    // as 127. Without a stretch the low byte of the scaled value is kept rather than clamped, so
    // 1.5 becomes 382 and then 126.
    if (Adj.Stretch)
      v = std::uint8_t(TruncI((std::clamp(double(f), std::min(Adj.Black, Adj.White), std::max(Adj.Black, Adj.White)) -
                               Adj.Black) / Adj.d * 255));
    else
      v = std::uint8_t(IXTruncOr<std::int64_t>(double(f) * 255, 0) & 0xFF);  // as the format conversion
    return TRGB{v, v, v};
  }
};

// The selected pixels of a row are gathered and converted together.
struct TFetchCMYK {
  TIXBitmap* S;
  // Held by reference, so the row arguments must outlive the fetcher; the buffers are sized from
  // their column range.
  const TIXRenderRowArgs& A;
  std::vector<TCMYK> in;
  // Must stay declared after the input buffer, because members are initialised in declaration
  // order and this one takes its size from the other.
  std::vector<TRGB> out;
  TFetchCMYK(TIXBitmap* s, const TIXRenderRowArgs& a)
      : S(s), A(a), in(std::size_t(std::max(0, a.x2 - a.x1 + 1))), out(in.size()) {}
  bool Row(int sy) {
    const auto* r = reinterpret_cast<const TCMYK*>(S->GetScanLine(sy));
    if (!r) return false;
    // The column mapping is applied while gathering, so the buffers are in destination order from
    // x1. That is why Pixel uses x and ignores the source column.
    for (int x = A.x1; x <= A.x2; ++x) in[std::size_t(x - A.x1)] = r[SourceCol(A, x)];
    IXConvertCMYKRowToRGB(in.data(), out.data(), int(in.size()));
    return true;
  }
  TRGB Pixel(int x, int) const { return out[std::size_t(x - A.x1)]; }
};

struct TFetchLab {
  TIXBitmap* S;
  const TCIELab* r = nullptr;
  bool Row(int sy) { return (r = reinterpret_cast<const TCIELab*>(S->GetScanLine(sy))) != nullptr; }
  TRGB Pixel(int, int sx) const { return IXCIELabToRGB(r[sx]); }
};

// 16-bit samples: the plain renderer stretches the words first, both apply the
// 16-bit contrast and offsets when they are set, else the high bytes are taken.
struct TFetch48 {
  TIXBitmap* S;
  const TDisplayAdjust& Adj;
  // Chosen by the caller rather than read from Adj, since the weighted renderer leaves the stretch
  // out even when the image has one.
  bool Stretch, Contrast;
  const TRGB48* r = nullptr;
  bool Row(int sy) { return (r = reinterpret_cast<const TRGB48*>(S->GetScanLine(sy))) != nullptr; }
  TRGB Pixel(int, int sx) const {
    // Kept in red, green, blue order to match the offset indexes of Contrast16, while the pixel
    // built below starts with blue.
    int c[3] = {r[sx].r, r[sx].g, r[sx].b};
    if (Stretch)
      for (int& v : c) v = Adj.StretchI(v, 65535);
    if (Contrast || Stretch) {
      // The 16-bit contrast with factor 1 and no offset is the high byte.
      return TRGB{Adj.Contrast16(c[2], 2), Adj.Contrast16(c[1], 1), Adj.Contrast16(c[0], 0)};
    }
    return TRGB{IXWordTo8(std::uint32_t(c[2])), IXWordTo8(std::uint32_t(c[1])), IXWordTo8(std::uint32_t(c[0]))};
  }
};

struct TFetchVirtual {
  TIXBitmap* S;
  int sy = 0;
  bool Row(int y) {
    sy = y;
    return true;
  }
  TRGB Pixel(int, int sx) const {
    // Starts as black, so a callback that leaves the value alone produces a black pixel.
    TRGB v{0, 0, 0};
    S->OnRenderVirtualPixel()(S, sx, sy, v);
    return v;
  }
};

bool OperationSet(const TIXRenderRowArgs& A) { return A.RenderOperation != ixlNormal; }

// The ix24RGB and ix32RGB renderers share their steps: contrast and offsets, the
// operation, and for the plain one the black and white stretch.
TKernelSteps RGBSteps(const TIXRenderRowArgs& A, const TDisplayAdjust& Adj, bool Weighted) {
  TKernelSteps s;
  // The weighted renderers ignore the black and white stretch, so a stretch by itself does not
  // count as an adjustment there and the fast weighted path stays available.
  const bool adjusted = Adj.OffsetContrast || OperationSet(A) || (!Weighted && Adj.Stretch);
  s.Contrast = adjusted && Adj.OffsetContrast;
  s.Stretch = adjusted && !Weighted && Adj.Stretch;
  s.Operation = adjusted && OperationSet(A);
  return s;
}

void RenderVirtualRows(TIXBitmap* S, const TIXRenderRowArgs& A, bool Weighted) {
  if (TIXVirtualBitmapRenderer* p = S->VirtualBitmapProvider()) {
    p->Render(S, const_cast<std::uint8_t**>(A.Scanlines), A.x1, A.y1, A.x2, A.y2,
              A.XLUT ? A.XLUT + (A.x1 - A.xDst) : nullptr, A.YLUT ? A.YLUT + (A.y1 - A.yDst) : nullptr,
              Weighted ? A.Transparency : 255, A.RenderOperation, Weighted ? A.Opacity : 1.0);
  }
  if (!S->OnRenderVirtualPixel()) return;
  const TDisplayAdjust adj(S);
  TKernelSteps steps;
  steps.Contrast = adj.OffsetContrast;
  // Contrast turns the operation step on as well; under ixlNormal BlendPixel hands back the source
  // value, so the step changes nothing then.
  steps.Operation = adj.OffsetContrast || OperationSet(A);
  TFetchVirtual f{S};
  RunKernel(S, A, Weighted, f, steps, adj);
}

void RenderRGB24Rows(TIXBitmap* S, const TIXRenderRowArgs& A, bool Weighted) {
  const TDisplayAdjust adj(S);
  TKernelSteps steps = RGBSteps(A, adj, Weighted);
  const bool adjusted = steps.Contrast || steps.Stretch || steps.Operation;
  // Also read by the general kernel below. A plain draw of a stretched image renders each row
  // afresh instead of copying the one above.
  steps.RowReuse = Weighted || S->BlackValue() == S->WhiteValue();
  // Requires a unit step in both directions, because the source position is then a constant shift
  // and the lookup tables can be ignored. The pixels are copied unchanged, so no adjustment may be
  // pending.
  if (!Weighted && !adjusted && A.yStep == kIXRenderUnitStep && A.xStep == kIXRenderUnitStep) {
    // Unscaled: one block copy per row.
    const auto n = std::size_t(A.x2 - A.x1 + 1) * 3;
    // Source column of the first clipped column: xDst = 10, xSrc = 0 and x1 = 12 start reading at
    // column 2.
    const int sx = A.x1 - A.xDst + A.xSrc;
    for (int y = A.y1; y <= A.y2; ++y) {
      const std::uint8_t* s = S->GetScanLine(y - A.yDst + A.ySrc);
      if (s) std::memcpy(A.Scanlines[y] + std::size_t(A.x1) * 3, s + std::size_t(sx) * 3, n);
    }
    return;
  }
  if (Weighted && !adjusted && A.xStep == kIXRenderUnitStep && A.XLUT) {
    // The common compositing case (an image with alpha over another at 1:1): the
    // columns are contiguous, so the inner loop runs over plain pointers.
    const TWeights wt(A.Opacity, A.Transparency);
    TIXBitmap* alpha = A.UseAlpha ? S->AlphaChannel() : nullptr;
    // One table entry is enough, since the horizontal unit step makes the following columns
    // consecutive. Rows still go through SourceRow, so the image may be scaled vertically here.
    const int sx0 = A.XLUT[A.x1 - A.xDst];
    const int n = A.x2 - A.x1 + 1;
    int prevSy = INT_MIN;
    for (int y = A.y1; y <= A.y2; ++y) {
      const int sy = SourceRow(A, y);
      std::uint8_t* drow = A.Scanlines[y];
      // RowReuse needs no test, as it is set for weighted draws of this format.
      if (A.SolidBackground && sy == prevSy) {
        std::memcpy(drow, A.Scanlines[y - 1], std::size_t(A.DestRowLen));
        continue;
      }
      prevSy = sy;
      const std::uint8_t* s = S->GetScanLine(sy);
      if (!s) continue;
      // From here both pointers stand at the first visible column, so the loops below count from
      // 0.
      s += std::size_t(sx0) * 3;
      std::uint8_t* d = drow + std::size_t(A.x1) * 3;
      if (alpha) {
        const std::uint8_t* a = alpha->GetScanLine(sy) + sx0;
        for (int i = 0; i < n; ++i) {
          // One alpha byte covers the three colour bytes of its pixel, hence the index i beside 3
          // * i.
          const int W = wt.W[a[i]];
          d[3 * i] = Merge(d[3 * i], s[3 * i], W);
          d[3 * i + 1] = Merge(d[3 * i + 1], s[3 * i + 1], W);
          d[3 * i + 2] = Merge(d[3 * i + 2], s[3 * i + 2], W);
        }
      } else {
        const int W = wt.W[255];
        // With one weight for the whole row the channels need not be told apart, so the row is
        // treated as 3 * n plain bytes.
        for (int i = 0; i < 3 * n; ++i) d[i] = Merge(d[i], s[i], W);
      }
    }
    return;
  }
  TFetchRGB24 f{S};
  RunKernel(S, A, Weighted, f, steps, adj);
}

void RenderRGB32Rows(TIXBitmap* S, const TIXRenderRowArgs& A, bool Weighted) {
  const TDisplayAdjust adj(S);
  TKernelSteps steps = RGBSteps(A, adj, Weighted);
  steps.Stretch = false;  // 32-bit sources take no black and white stretch
  steps.RowReuse = true;
  TFetchRGB32 f{S};
  RunKernel(S, A, Weighted, f, steps, adj);
}

// Renderers of the formats that take neither contrast nor an operation.
template <class TFetch>
void RenderValueRows(TIXBitmap* S, const TIXRenderRowArgs& A, bool Weighted, TFetch& f, bool RowReuse) {
  // Needed only to satisfy the kernel's signature: no step that reads it is switched on. Formats
  // with a stretch have it applied in their fetcher.
  const TDisplayAdjust adj(S);
  TKernelSteps steps;
  steps.RowReuse = RowReuse;
  RunKernel(S, A, Weighted, f, steps, adj);
}

void RenderRGB48Rows(TIXBitmap* S, const TIXRenderRowArgs& A, bool Weighted) {
  const TDisplayAdjust adj(S);
  const bool stretch = !Weighted && adj.Stretch;
  TKernelSteps steps;
  // Contrast and stretch are left out of the kernel steps because TFetch48 has already applied
  // them at 16 bits; setting them here would apply them twice.
  steps.Operation = adj.OffsetContrast || OperationSet(A) || stretch;
  TFetch48 f{S, adj, stretch, adj.OffsetContrast};
  RunKernel(S, A, Weighted, f, steps, adj);
}


}  // namespace

// ---- BlendPixel ------------------------------------------------------------------------------------

namespace {
inline std::uint8_t BlendChannel(int s, int d, TIXRenderOperation Op) {
  // Arguments are ints from 0 to 255, so sums and products do not wrap before the final narrowing.
  // Several modes come in pairs that swap source and destination, such as overlay with hard light
  // and reflect with glow.
  switch (Op) {
    case ixlNormal: return std::uint8_t(s);
    case ixlAdd: return std::uint8_t(Clamp255(d + s));
    case ixlSub: return std::uint8_t(std::abs(d - s));
    case ixlDiv: return std::uint8_t(d / std::max(s, 1));
    // Dividing by 256 instead of 255 makes white times white 254, not 255.
    case ixlMul: return std::uint8_t((d * s) >> 8);
    case ixlOR: return std::uint8_t(d | s);
    case ixlAND: return std::uint8_t(d & s);
    case ixlXOR: return std::uint8_t(d ^ s);
    case ixlMAX: return std::uint8_t(std::max(d, s));
    case ixlMIN: return std::uint8_t(std::min(d, s));
    case ixlAverage: return std::uint8_t((d + s) >> 1);
    // For two values of 128, 127 * 127 / 255 is 63.25, and 255 - 63.25 truncates to 191.
    case ixlScreen: return std::uint8_t(TruncI(255 - (255 - d) * (255 - s) / 255.0));
    case ixlNegation: return std::uint8_t(255 - std::abs(255 - s - d));
    case ixlExclusion: return std::uint8_t(s + d - ((s * d) >> 7));
    // The destination picks the branch: d = 100 and s = 200 give 20000 >> 7 = 156, while d = 200
    // and s = 100 give 255 - (8525 >> 7) = 189. Hard light lets the source pick instead.
    case ixlOverlay: return std::uint8_t(d < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7));
    case ixlHardLight: return std::uint8_t(s < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7));
    case ixlSoftLight: {
      const double a = s / 255.0, b = d / 255.0;
      // A black source squares the destination and a white one takes its square root, so d = 128
      // becomes 64 or 180. At a = 0.5 the upper formula returns b unchanged.
      const double r = a < 0.5 ? b * b * (1 - 2 * a) + 2 * a * b : std::sqrt(b) * (2 * a - 1) + 2 * b * (1 - a);
      return std::uint8_t(TruncI(r * 255));
    }
    case ixlXFader: {
      const int c = (d * s) >> 8, e = ((255 - d) * (255 - s)) >> 8;
      return std::uint8_t(c + (((255 - e - c) * d) >> 8));
    }
    // The test for 255 comes first because the divisor would be zero. With s = 128 and d = 100 the
    // quotient is 25600 / 127 = 201.
    case ixlColorEdge: return std::uint8_t(s == 255 ? 255 : std::min((d << 8) / (255 - s), 255));
    case ixlColorBurn: return std::uint8_t(s == 0 ? 0 : std::max(255 - ((255 - d) << 8) / s, 0));
    case ixlInverseColorDodge: return std::uint8_t(d == 255 ? 255 : std::min((s << 8) / (255 - d), 255));
    case ixlInverseColorBurn: return std::uint8_t(d == 0 ? 0 : std::max(255 - ((255 - s) << 8) / d, 0));
    case ixlSoftDodge:
      // Once this branch is passed, s + d is at least 256, so d is at least 1 and the division in
      // the next line cannot be by zero. The soft burn case relies on the same bound for s.
      if (s + d < 256) return std::uint8_t(s == 255 ? 255 : std::min((d << 7) / (255 - s), 255));
      return std::uint8_t(std::max(255 - ((255 - s) << 7) / d, 0));
    case ixlSoftBurn:
      if (s + d < 256) return std::uint8_t(d == 255 ? 255 : std::min((s << 7) / (255 - d), 255));
      return std::uint8_t(std::max(255 - ((255 - d) << 7) / s, 0));
    case ixlReflect: return std::uint8_t(s == 255 ? 255 : std::min(d * d / (255 - s), 255));
    case ixlGlow: return std::uint8_t(d == 255 ? 255 : std::min(s * s / (255 - d), 255));
    case ixlFreeze: return std::uint8_t(s == 0 ? 0 : std::max(255 - (255 - d) * (255 - d) / s, 0));
    case ixlEat: return std::uint8_t(d == 0 ? 0 : std::max(255 - (255 - s) * (255 - s) / d, 0));
    case ixlSubtractive: return std::uint8_t(Clamp255(d + s - 256));
    case ixlInterpolation:
      return std::uint8_t(std::min(IXInterpolationTable[std::size_t(s)] + IXInterpolationTable[std::size_t(d)], 255));
    case ixlStamp: return std::uint8_t(Clamp255(2 * s + d - 256));
    // Operations without a formula here keep the destination value.
    default: return std::uint8_t(d);
  }
}

// One row of the Dubois anaglyph matrix: destination weights, then source weights.
std::uint8_t Dubois(const TRGB& d, const TRGB& s, const double (&k)[6]) {
  // Some weights are negative and a row can sum to more than 1, so the clamp is needed. A white
  // destination over a black source gives red 1.132965 * 255, about 289, stored as 255.
  return std::uint8_t(
      Clamp255(RoundI(k[0] * d.r + k[1] * d.g + k[2] * d.b + k[3] * s.r + k[4] * s.g + k[5] * s.b)));
}
}  // namespace

// The result replaces *Dst, which is also the second operand. Row matters to the two interlaced
// stereo operations alone; they test its parity, so callers must pass the destination row number.
void BlendPixel(const TRGB* Src, TRGB* Dst, TIXRenderOperation Operation, int Row) {
  const TRGB s = *Src;
  TRGB& d = *Dst;
  switch (Operation) {
    case ixlRed: d.r = s.r; return;
    case ixlGreen: d.g = s.g; return;
    case ixlBlue: d.b = s.b; return;
    case ixlHue:
    case ixlSaturation:
    case ixlColor:
    case ixlLuminosity: {
      // Both pixels are split into hue, saturation and lightness before d is overwritten, then
      // recombined with the named components from the source and the rest from the destination.
      double sh, ss, sl, dh, ds, dl;
      IXRGBToHSL(s, sh, ss, sl);
      IXRGBToHSL(d, dh, ds, dl);
      switch (Operation) {
        case ixlHue: IXHSLToRGB(d, sh, ds, dl); break;
        case ixlSaturation: IXHSLToRGB(d, dh, ss, dl); break;
        case ixlColor: IXHSLToRGB(d, sh, ss, dl); break;
        default: IXHSLToRGB(d, dh, ds, sl); break;
      }
      return;
    }
    case ixlStereoBW: {
      const TIXImageGlobalSettings* g = IXGetGlobalSettings();
      const int cr = g->RedToGrayCoef(), cg = g->GreenToGrayCoef(), cb = g->BlueToGrayCoef();
      const auto gs = std::uint8_t(IXGrayOf(s.r, s.g, s.b, cr, cg, cb));
      const auto gd = std::uint8_t(IXGrayOf(d.r, d.g, d.b, cr, cg, cb));
      // The source grey fills blue and green, and the destination grey fills red, giving the two
      // views of a red and cyan stereo picture.
      d = TRGB{gs, gs, gd};
      return;
    }
    case ixlStereoColor:
      d.g = s.g;
      d.b = s.b;
      return;
    case ixlStereoColorDubois: {
      static constexpr double kR[6] = {0.4561, 0.500484, 0.176381, -0.0434706, -0.0879388, -0.00155529};
      static constexpr double kG[6] = {-0.0400822, -0.0378246, -0.0157589, 0.378476, 0.73364, -0.0184503};
      static constexpr double kB[6] = {-0.0152161, -0.0205971, -0.00546856, -0.0721527, -0.112961, 1.2264};
      const TRGB o = d;
      // Rows are listed blue, green, red to follow the member order of TRGB; each one mixes all
      // six input channels.
      d = TRGB{Dubois(o, s, kB), Dubois(o, s, kG), Dubois(o, s, kR)};
      return;
    }
    case ixlStereoEven:
      if ((Row & 1) == 0) d = s;
      return;
    case ixlStereoOdd:
      if ((Row & 1) != 0) d = s;
      return;
    case ixlLuminosity2: {
      int ys, cbs, crs, yd, cbd, crd;
      IXRGBToYCbCr(s, ys, cbs, crs);
      IXRGBToYCbCr(d, yd, cbd, crd);
      // Brightness comes from the source while both colour differences stay those of the
      // destination.
      IXYCbCrToRGB(d, ys, cbd, crd);
      return;
    }
    default:
      // Values past the last known operation leave the destination pixel unchanged.
      if (Operation >= IXRenderOperationCount) return;
      d.r = BlendChannel(s.r, d.r, Operation);
      d.g = BlendChannel(s.g, d.g, Operation);
      d.b = BlendChannel(s.b, d.b, Operation);
  }
}

// ---- the row renderers --------------------------------------------------------------------------

void TIXBitmap::Render_ix24RGB(const TIXRenderRowArgs& A) {
  // The test comes first because RenderRGB24Rows reads scanlines, whereas the virtual route takes
  // its pixels from a provider or callback. Of the format renderers, the two for ix24RGB make this
  // check.
  if (IsVirtual()) Render_Virtual(A);
  else RenderRGB24Rows(this, A, false);
}
void TIXBitmap::RenderBlend_ix24RGB(const TIXRenderRowArgs& A) {
  if (IsVirtual()) RenderBlend_Virtual(A);
  else RenderRGB24Rows(this, A, true);
}
void TIXBitmap::Render_ix32RGB(const TIXRenderRowArgs& A) { RenderRGB32Rows(this, A, false); }
void TIXBitmap::RenderBlend_ix32RGB(const TIXRenderRowArgs& A) { RenderRGB32Rows(this, A, true); }
void TIXBitmap::Render_ix1g(const TIXRenderRowArgs& A) {
  TFetch1g f{this};
  RenderValueRows(this, A, false, f, true);
}
void TIXBitmap::RenderBlend_ix1g(const TIXRenderRowArgs& A) {
  TFetch1g f{this};
  RenderValueRows(this, A, true, f, true);
}
void TIXBitmap::Render_ix8g(const TIXRenderRowArgs& A) {
  // Declared before the fetcher, which keeps a reference to it for the whole draw.
  const TDisplayAdjust adj(this);
  TFetch8g f{this, adj};
  RenderValueRows(this, A, false, f, false);
}
void TIXBitmap::RenderBlend_ix8g(const TIXRenderRowArgs& A) {
  const TDisplayAdjust adj(this);
  TFetch8g f{this, adj};
  RenderValueRows(this, A, true, f, false);
}
void TIXBitmap::Render_ix8p(const TIXRenderRowArgs& A) {
  // Without a palette the indexes have no colour, so nothing is drawn.
  if (!GetPaletteBuffer()) return;
  TFetch8p f{this, GetPaletteBuffer(), GetPaletteLength()};
  RenderValueRows(this, A, false, f, false);
}
void TIXBitmap::RenderBlend_ix8p(const TIXRenderRowArgs& A) {
  if (!GetPaletteBuffer()) return;
  TFetch8p f{this, GetPaletteBuffer(), GetPaletteLength()};
  RenderValueRows(this, A, true, f, false);
}
void TIXBitmap::Render_ix16g(const TIXRenderRowArgs& A) {
  const TDisplayAdjust adj(this);
  TFetch16g f{this, adj};
  RenderValueRows(this, A, false, f, false);
}
void TIXBitmap::RenderBlend_ix16g(const TIXRenderRowArgs& A) {
  const TDisplayAdjust adj(this);
  TFetch16g f{this, adj};
  RenderValueRows(this, A, true, f, false);
}
void TIXBitmap::Render_ix32f(const TIXRenderRowArgs& A) {
  const TDisplayAdjust adj(this);
  TFetch32f f{this, adj};
  RenderValueRows(this, A, false, f, false);
}
void TIXBitmap::RenderBlend_ix32f(const TIXRenderRowArgs& A) {
  const TDisplayAdjust adj(this);
  TFetch32f f{this, adj};
  RenderValueRows(this, A, true, f, false);
}
void TIXBitmap::Render_ixCMYK(const TIXRenderRowArgs& A) {
  // Built anew for each call, as its buffers fit the column range of these particular arguments.
  TFetchCMYK f(this, A);
  RenderValueRows(this, A, false, f, false);
}
void TIXBitmap::RenderBlend_ixCMYK(const TIXRenderRowArgs& A) {
  TFetchCMYK f(this, A);
  RenderValueRows(this, A, true, f, false);
}
void TIXBitmap::Render_ixCIELab(const TIXRenderRowArgs& A) {
  TFetchLab f{this};
  RenderValueRows(this, A, false, f, false);
}
void TIXBitmap::RenderBlend_ixCIELab(const TIXRenderRowArgs& A) {
  TFetchLab f{this};
  RenderValueRows(this, A, true, f, false);
}
void TIXBitmap::Render_ix48RGB(const TIXRenderRowArgs& A) { RenderRGB48Rows(this, A, false); }
void TIXBitmap::RenderBlend_ix48RGB(const TIXRenderRowArgs& A) { RenderRGB48Rows(this, A, true); }
void TIXBitmap::Render_Virtual(const TIXRenderRowArgs& A) { RenderVirtualRows(this, A, false); }
void TIXBitmap::RenderBlend_Virtual(const TIXRenderRowArgs& A) { RenderVirtualRows(this, A, true); }

// ---- the row dispatcher ----------------------------------------------------------------------

void IXRenderRows(TIXBitmap* S, const TIXRenderRowArgs& A, bool Plain) {
  // Plain replaces the destination pixels and ignores opacity, transparency and alpha; the other
  // route merges by weight. The render operation is honoured on both routes, but by the RGB and
  // virtual renderers alone: the grey, palette, float, CMYK and Lab ones do not apply it.
  switch (S->PixelFormat()) {
    case ix24RGB: Plain ? S->Render_ix24RGB(A) : S->RenderBlend_ix24RGB(A); break;
    case ix32RGB: Plain ? S->Render_ix32RGB(A) : S->RenderBlend_ix32RGB(A); break;
    case ix1g: Plain ? S->Render_ix1g(A) : S->RenderBlend_ix1g(A); break;
    case ix8g: Plain ? S->Render_ix8g(A) : S->RenderBlend_ix8g(A); break;
    case ix8p: Plain ? S->Render_ix8p(A) : S->RenderBlend_ix8p(A); break;
    case ix16g: Plain ? S->Render_ix16g(A) : S->RenderBlend_ix16g(A); break;
    case ix32f: Plain ? S->Render_ix32f(A) : S->RenderBlend_ix32f(A); break;
    case ixCMYK: Plain ? S->Render_ixCMYK(A) : S->RenderBlend_ixCMYK(A); break;
    case ixCIELab: Plain ? S->Render_ixCIELab(A) : S->RenderBlend_ixCIELab(A); break;
    case ix48RGB: Plain ? S->Render_ix48RGB(A) : S->RenderBlend_ix48RGB(A); break;
    default: break;  // ixnull draws nothing
  }
}
