/*
 * Stores a selection as a plane of 1-bit or 8-bit values, with a bounding box in fX1..fY2 and a
 * flag, fFull, for a complete selection. AllocateBits sets only the geometry; EnsureBits creates
 * the zeroed plane when pixels are first needed. Shapes are painted row by row and widen the box
 * as they go, while SyncRect and SyncFull work out box and flag from the pixels. Copying, moving
 * and outlining look only inside the box, so it must enclose what is selected. Outline and outer
 * shading read a stretched copy of the mask, which is kept between calls.
 */
#include "imaging/container/ixmask.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixbitrows.h"
#include "imaging/container/ixdefs.h"

namespace {

// The leftmost pixel is the highest bit of its byte: x = 10 is tested with 0x20 in byte 1.
inline bool BitAt(const std::uint8_t* Row, std::int64_t x) { return (Row[x >> 3] & (0x80 >> (x & 7))) != 0; }

inline void PutBit(std::uint8_t* Row, std::int64_t x, bool Value) {
  const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
  if (Value)
    Row[x >> 3] |= bit;
  else
    Row[x >> 3] &= std::uint8_t(~bit);
}

/// Sets or clears bits x1..x2 of a 1-bit row, whole bytes with one fill.
void FillBits(std::uint8_t* Row, std::int64_t x1, std::int64_t x2, bool Value) {
  while (x1 <= x2 && (x1 & 7) != 0) PutBit(Row, x1++, Value);
  while (x2 >= x1 && ((x2 + 1) & 7) != 0) PutBit(Row, x2--, Value);
  // What remains starts and ends on byte borders. For bits 5..18 the loops above set 5..7 and
  // 16..18 singly, and this fills byte 1.
  if (x1 <= x2) std::memset(Row + (x1 >> 3), Value ? 0xFF : 0, std::size_t((x2 - x1 + 1) >> 3));
}

/// d moved toward s by the weight m / 256, floor rounding (so 255 stops one step
/// short of a larger s).
inline std::uint8_t BlendByte(int d, int s, int m) { return std::uint8_t(d + (((s - d) * m) >> 8)); }

// Takes 64-bit values so that a coordinate plus an offset can be formed without overflow and
// narrowed afterwards. If lo exceeds hi, lo wins.
inline std::int32_t Clamp32(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return std::int32_t(std::max(lo, std::min(hi, v)));
}

/// How the pixels of one image pair move through a mask: single bits; bytes that an
/// 8-bit mask blends; palette indices (which cannot be blended, so a partly
/// selected pixel takes the source index from half selection up); and pixels that
/// only a 1-bit mask copies.
enum class TMaskedPixels { None, Bit, Blend, Palette, CopyOnly };

struct TMaskedRowCopy {
  TMaskedPixels Kind = TMaskedPixels::None;
  int Bytes = 0;  // per pixel, for everything but Bit
};

TMaskedRowCopy MaskedCopyOf(TIXPixelFormat pf) {
  switch (pf) {
    case ix1g:
      return {TMaskedPixels::Bit, 0};
    case ix8g:
      return {TMaskedPixels::Blend, 1};
    case ix24RGB:
      return {TMaskedPixels::Blend, 3};
    case ix8p:
      return {TMaskedPixels::Palette, 1};
    case ix16g:
    case ix32f:
    case ixCMYK:
    case ix48RGB:
    case ixCIELab:
      return {TMaskedPixels::CopyOnly, IXPixelFormatBitCount[pf] / 8};
    default:
      return {};  // ix32RGB and ixnull are not copied through a mask
  }
}

/// Copies mask columns x1..x2 of one row from s to d (source column x - sox,
/// destination column x - dox). The pixel kind is chosen once per row: these rows
/// are whole images wide when an operation writes its result back.
void CopyMaskedRow(const TMaskedRowCopy& K, int MaskBits, const std::uint8_t* m, std::uint8_t* d, const std::uint8_t* s,
                   std::int32_t x1, std::int32_t x2, std::int32_t sox, std::int32_t dox) {
  const std::int64_t n = K.Bytes;
  // A set bit reads as 255, so both mask depths share the same test for zero.
  auto value = [&](std::int32_t x) { return MaskBits == 1 ? (BitAt(m, x) ? 255 : 0) : int(m[x]); };
  // x counts mask columns; the offsets turn it into source and destination columns, widened to 64
  // bits so that the later multiplication by the pixel size cannot overflow.
  auto each = [&](auto&& copy) {
    for (std::int32_t x = x1; x <= x2; ++x)
      if (const int mv = value(x)) copy(std::int64_t(x) - sox, std::int64_t(x) - dox, mv);
  };
  const bool whole = MaskBits == 1;
  switch (K.Kind) {
    case TMaskedPixels::Bit:
      each([&](std::int64_t sx, std::int64_t dx, int) { PutBit(d, dx, BitAt(s, sx)); });
      break;
    case TMaskedPixels::Blend:
      if (whole)
        each([&](std::int64_t sx, std::int64_t dx, int) { std::memcpy(d + dx * n, s + sx * n, std::size_t(n)); });
      else
        each([&](std::int64_t sx, std::int64_t dx, int mv) {
          // Each byte of the pixel is blended by itself: from 10 toward 210 with mask value 128 it
          // becomes 110.
          for (std::int64_t i = 0; i < n; ++i) d[dx * n + i] = BlendByte(d[dx * n + i], s[sx * n + i], mv);
        });
      break;
    case TMaskedPixels::Palette:
      each([&](std::int64_t sx, std::int64_t dx, int mv) {
        if (whole || mv >= 128) d[dx] = s[sx];
      });
      break;
    case TMaskedPixels::CopyOnly:
      if (whole)
        each([&](std::int64_t sx, std::int64_t dx, int) { std::memcpy(d + dx * n, s + sx * n, std::size_t(n)); });
      break;
    case TMaskedPixels::None:
      break;
  }
}

/// Colour bytes of pixel x of a 24- or 32-bit platform bitmap row, nullptr for other formats.
std::uint8_t* ColourPixel(TBitmap* B, std::uint8_t* Row, std::int32_t x) {
  // The first three bytes are blue, green and red, the order DrawOutline writes. In the four-byte
  // formats callers leave the last byte alone.
  switch (B->PixelFormat()) {
    case pf24bit:
      return Row + std::size_t(x) * 3;
    case pf32bit:
    case pfDevice:
      return Row + std::size_t(x) * 4;
    default:
      return nullptr;
  }
}

}  // namespace

TIXMask::TIXMask() = default;
TIXMask::~TIXMask() = default;

// ---- geometry ---------------------------------------------------------------------------

void TIXMask::AllocateBits(std::int32_t Width, std::int32_t Height, std::int32_t BitsPerPixel) {
  // Old pixels and the stretched copy go first, since both depend on the size and depth about to
  // change.
  FreeBits();
  fWidth = std::max(0, Width);
  fHeight = std::max(0, Height);
  fBitsperpixel = BitsPerPixel;
  fRowlen = IXCalcRowLen(fWidth, fBitsperpixel, 32);
  EmptyBox();
  fFull = false;
}

void TIXMask::FreeBits() {
  FreeTmpBmp();
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<std::uint8_t>().swap(fBits);
  fWidth = fHeight = fBitsperpixel = 0;
  fRowlen = 0;
}

void TIXMask::FreeTmpBmp() {
  std::vector<std::uint8_t>().swap(fTmpBmp);
  std::vector<std::uint8_t*>().swap(fTmpBmpScanline);
  fTmpBmpWidth = fTmpBmpHeight = 0;
}

// Zeros mean that a new plane has nothing selected. A mask without area keeps an empty plane,
// which is why callers still test fBits after this call.
void TIXMask::EnsureBits() {
  if (fBits.empty() && fRowlen > 0 && fHeight > 0) fBits.assign(std::size_t(fRowlen) * std::size_t(fHeight), 0);
}

// The low corner starts at a value for min to replace and the high corner at 0 for max to raise,
// so WidenBox(5, 7) on an empty box gives 5, 7, 5, 7.
void TIXMask::EmptyBox() {
  fX1 = fY1 = kEmptyBox;
  fX2 = fY2 = 0;
}

// A box that lies wholly outside the mask comes out reversed, with fX2 < fX1 or fY2 < fY1, not as
// the empty box.
void TIXMask::ClampBox() {
  fX1 = std::max(fX1, 0);
  fY1 = std::max(fY1, 0);
  fX2 = std::min(fX2, fWidth - 1);
  fY2 = std::min(fY2, fHeight - 1);
}

void TIXMask::WidenBox(std::int32_t x, std::int32_t y) {
  fX1 = std::min(fX1, x);
  fY1 = std::min(fY1, y);
  fX2 = std::max(fX2, x);
  fY2 = std::max(fY2, y);
}

// In an 8-bit mask any value other than 0 counts as selected, however faint.
bool TIXMask::IsSelected(const std::uint8_t* Row, std::int32_t x) const {
  return fBitsperpixel == 1 ? BitAt(Row, x) : Row[x] != 0;
}

void TIXMask::Resize(std::int32_t NewWidth, std::int32_t NewHeight) {
  NewWidth = std::max(0, NewWidth);
  NewHeight = std::max(0, NewHeight);
  const std::int64_t newRowlen = IXCalcRowLen(NewWidth, fBitsperpixel, 32);
  if (!fBits.empty()) {
    // The new plane starts as zeros, so an area gained by growing is unselected.
    std::vector<std::uint8_t> plane(std::size_t(newRowlen) * std::size_t(NewHeight), 0);
    const std::int32_t rows = std::min(fHeight, NewHeight);
    // Only the pixels both widths share: bytes past the old width (row padding, or
    // pixels cut off by an earlier shrink) would come back as selected pixels.
    const std::int64_t keep = std::min(fWidth, NewWidth);
    const std::size_t n = std::size_t(std::min({fRowlen, newRowlen, IXCalcRowLen(int(keep), fBitsperpixel, 8)}));
    for (std::int32_t y = 0; y < rows; ++y) {
      // Rows are stored from the bottom up, so both heights enter the address. Row y stays row y,
      // and a change of height adds or removes rows at the bottom edge.
      std::uint8_t* d = plane.data() + std::size_t(NewHeight - 1 - y) * std::size_t(newRowlen);
      std::memcpy(d, GetScanLine(y), n);
      // Clears the bits that share the last copied byte but lie past the common width. With keep =
      // 10 the mask is 0xC0, which leaves pixels 8 and 9.
      if (fBitsperpixel == 1 && (keep & 7) != 0) d[keep >> 3] &= std::uint8_t(0xFF00 >> (keep & 7));
    }
    fBits.swap(plane);
  }
  fWidth = NewWidth;
  fHeight = NewHeight;
  fRowlen = newRowlen;
  // Any box that is not empty is brought inside, a one-column box too.
  if (!IsEmpty()) {
    fX1 = std::min(fX1, NewWidth - 1);
    fX2 = std::min(fX2, NewWidth - 1);
    fY1 = std::min(fY1, NewHeight - 1);
    fY2 = std::min(fY2, NewHeight - 1);
  }
}

void TIXMask::Assign(TIXMask* Source) {
  if (!Source || Source == this) return;
  AllocateBits(Source->fWidth, Source->fHeight, Source->fBitsperpixel);
  // A source whose plane was never created leaves this plane uncreated too. Box and flag follow
  // afterwards because AllocateBits has just reset them.
  if (!Source->fBits.empty()) fBits = Source->fBits;
  fX1 = Source->fX1;
  fY1 = Source->fY1;
  fX2 = Source->fX2;
  fY2 = Source->fY2;
  fFull = Source->fFull;
}

std::unique_ptr<TIXMask> TIXMask::CreateResampledMask(std::int32_t NewWidth, std::int32_t NewHeight) {
  EnsureBits();
  auto mask = std::make_unique<TIXMask>();
  mask->AllocateBits(NewWidth, NewHeight, fBitsperpixel);
  if (NewWidth < 1 || NewHeight < 1 || fWidth < 1 || fHeight < 1) return mask;
  // Source pixels per new pixel. From width 100 to 40 the factor is 2.5, so new column 3 reads
  // source column 7.
  const double sx = double(fWidth) / NewWidth, sy = double(fHeight) / NewHeight;
  if (fBitsperpixel == 1 || fBitsperpixel == 8) {
    std::vector<std::int32_t> cols(static_cast<std::size_t>(NewWidth));
    // The columns are the same for each row, so they are worked out once. The min guards the right
    // edge against rounding.
    for (std::int32_t j = 0; j < NewWidth; ++j) cols[std::size_t(j)] = std::min(fWidth - 1, std::int32_t(j * sx));
    for (std::int32_t r = 0; r < NewHeight; ++r) {
      const std::uint8_t* s = GetScanLine(std::min(fHeight - 1, std::int32_t(r * sy)));
      std::uint8_t* d = mask->GetScanLine(r);
      for (std::int32_t j = 0; j < NewWidth; ++j) {
        if (fBitsperpixel == 1)
          PutBit(d, j, BitAt(s, cols[std::size_t(j)]));
        else
          d[j] = s[cols[std::size_t(j)]];
      }
    }
  }
  if (!IsEmpty()) {
    mask->fX1 = std::int32_t(fX1 / sx);
    mask->fY1 = std::int32_t(fY1 / sy);
    mask->fX2 = std::int32_t(fX2 / sx);
    mask->fY2 = std::int32_t(fY2 / sy);
  }
  mask->fFull = fFull;
  return mask;
}

// ---- pixels and shapes ----------------------------------------------------------------------

std::uint8_t* TIXMask::Bits() {
  EnsureBits();
  return fBits.empty() ? nullptr : fBits.data();
}

// Row 0 is the top row and lies last in memory. Row is not checked, and the result is nullptr only
// for a mask without area.
std::uint8_t* TIXMask::GetScanLine(std::int32_t Row) {
  EnsureBits();
  if (fBits.empty()) return nullptr;
  return fBits.data() + std::size_t(fHeight - 1 - Row) * std::size_t(fRowlen);
}

// Writes the same byte over the whole plane, row padding included. The box is not touched, so
// Empty resets it separately.
void TIXMask::Fill(std::int32_t Alpha) {
  EnsureBits();
  if (!fBits.empty()) std::memset(fBits.data(), Alpha & 0xFF, fBits.size());
  fFull = Alpha == 255;
}

void TIXMask::Empty() {
  if (!fBits.empty()) Fill(0);
  EmptyBox();
}

// The box only grows here. After pixels are cleared it may be larger than the selection until
// SyncRect runs, and fFull is never raised here, only dropped; SyncFull finds out whether the last
// gap was closed.
void TIXMask::SetPixel(std::int32_t x, std::int32_t y, std::int32_t Alpha) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
  EnsureBits();
  if (Alpha != 0) WidenBox(x, y);
  std::uint8_t* row = GetScanLine(y);
  if (fBitsperpixel == 1) {
    if (fFull && Alpha == 0) fFull = false;
    PutBit(row, x, Alpha != 0);
  } else if (fBitsperpixel == 8) {
    if (fFull && Alpha != 255) fFull = false;
    row[x] = std::uint8_t(Alpha);
  }
}

std::int32_t TIXMask::GetPixel(std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
  const std::uint8_t* row = GetScanLine(y);
  // The bit is returned in place, so a selected pixel gives 128 at x = 0 and 1 at x = 7. Callers
  // may test only for zero.
  if (fBitsperpixel == 1) return row[x >> 3] & (0x80 >> (x & 7));
  if (fBitsperpixel == 8) return row[x];
  return 0;
}

// A plane that was never created has nothing selected, so the answer needs no allocation.
bool TIXMask::IsPointInside(std::int32_t x, std::int32_t y) { return !fBits.empty() && GetPixel(x, y) != 0; }

// Paints x1..x2, both included, and returns the number of pixels painted, which FillPolygon adds
// up. It leaves the box alone, so the callers have to widen it.
std::int64_t TIXMask::SetHorizLine(std::int32_t Alpha, std::int64_t x1, std::int64_t x2, std::int64_t y) {
  EnsureBits();
  if (fBits.empty() || (fBitsperpixel != 1 && fBitsperpixel != 8)) return 0;
  x1 = std::max<std::int64_t>(x1, 0);
  x2 = std::min<std::int64_t>(x2, fWidth - 1);
  if (x2 < x1) return 0;
  // A row above or below the mask lands on its first or last row.
  y = std::max<std::int64_t>(0, std::min<std::int64_t>(y, fHeight - 1));
  // Full selection is 255 at 8 bits but 1 at 1 bit. In a 1-bit mask only Alpha 1 sets pixels here
  // and other values clear them.
  const bool whole = fBitsperpixel == 8 ? Alpha == 255 : Alpha == 1;
  if (fFull && !whole) fFull = false;
  std::uint8_t* row = GetScanLine(std::int32_t(y));
  if (fBitsperpixel == 1)
    FillBits(row, x1, x2, Alpha == 1);
  else
    std::memset(row + x1, Alpha & 0xFF, std::size_t(x2 - x1 + 1));
  return x2 - x1 + 1;
}

void TIXMask::SetRectangle(const TRect& Rect, std::int32_t Alpha) {
  EnsureBits();
  if (Rect.Top <= Rect.Bottom && fHeight > 0) {
    // Rows outside the mask all land on its edge rows, where the span is the same,
    // so painting the clamped range once gives the same plane.
    const std::int32_t top = Clamp32(Rect.Top, 0, fHeight - 1), bottom = Clamp32(Rect.Bottom, 0, fHeight - 1);
    for (std::int32_t y = top; y <= bottom; ++y) SetHorizLine(Alpha, Rect.Left, Rect.Right, y);
  }
  // All four edges belong to the rectangle, and the box takes them over cut to the mask: with a
  // width of 100, Left -5 and Right 120 give 0 and 99.
  if (Rect.Left < fX1) fX1 = std::max(0, Rect.Left);
  if (fX2 < Rect.Right) fX2 = std::min(fWidth - 1, Rect.Right);
  if (Rect.Top < fY1) fY1 = std::max(0, Rect.Top);
  if (fY2 < Rect.Bottom) fY2 = std::min(fHeight - 1, Rect.Bottom);
}

void TIXMask::SetRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t Alpha) {
  SetRectangle(Rect(x1, y1, x2, y2), Alpha);
}

void TIXMask::SetEllipse(std::int32_t CenterX, std::int32_t CenterY, std::int32_t Width, std::int32_t Height,
                         std::int32_t Alpha) {
  // 64-bit terms: 2b²a passes 32 bits from a circle about 2050 pixels across.
  const std::int64_t a = Width / 2, b = Height / 2, cx = CenterX, cy = CenterY;
  const std::int64_t a2 = a * a, b2 = b * b;
  fX1 = Clamp32(std::min<std::int64_t>(cx - a, fX1), 0, INT32_MAX);
  fX2 = Clamp32(std::max<std::int64_t>(cx + a, fX2), INT32_MIN, fWidth - 1);
  fY1 = Clamp32(std::min<std::int64_t>(cy - b, fY1), 0, INT32_MAX);
  fY2 = Clamp32(std::max<std::int64_t>(cy + b, fY2), INT32_MIN, fHeight - 1);
  // The walk covers one quarter; each step paints a full span and its mirror image across the
  // centre row.
  auto spans = [&](std::int64_t x, std::int64_t y) {
    SetHorizLine(Alpha, cx - x, cx + x, cy + y);
    SetHorizLine(Alpha, cx - x, cx + x, cy - y);
  };
  // With both half-axes 0 neither region ever steps; the ellipse is its centre.
  if (a == 0 && b == 0) {
    spans(0, 0);
    return;
  }
  // One region of the midpoint walk: u counts up every step, v (from v0) steps
  // down when the error says so. The steep part walks rows (u = y, v = x, from a),
  // the flat part columns (u = x, v = y, from b).
  auto region = [&](std::int64_t U2, std::int64_t V2, std::int64_t v0, bool steep) {
    // stopU and stopV follow 2·U2·u and 2·V2·v, and the loop ends where they cross, which is where
    // the slope of the curve passes 1. For a = b = 2 the steep run paints rows 0 and ±1 with
    // half-width 2: stopV is 16 against stopU 0 and then 8, after which v drops to 1 and stopV 8
    // is below stopU 16.
    std::int64_t u = 0, v = v0, uchange = U2, vchange = V2 * (1 - 2 * v0), error = 0, stopU = 0, stopV = 2 * V2 * v0;
    while (stopV >= stopU) {
      if (steep)
        spans(v, u);
      else
        spans(u, v);
      ++u;
      stopU += 2 * U2;
      error += uchange;
      uchange += 2 * U2;
      // True when taking v one step down brings the point nearer to the curve, that is, when the
      // error after the step is smaller in size than before it.
      if (2 * error + vchange > 0) {
        --v;
        stopV -= 2 * V2;
        error += vchange;
        vchange += 2 * V2;
      }
    }
  };
  // The two runs meet at the point of slope 1 and together close the outline. For a = b = 2 the
  // flat run adds rows ±2 with half-widths 0 and then 1, so the five rows are 3, 5, 5, 5 and 3
  // pixels wide.
  region(a2, b2, a, true);
  region(b2, a2, b, false);
}

void TIXMask::DrawPolygon(std::int32_t Alpha, const std::vector<TPoint>& SelPoly, std::int32_t SelPolyCount) {
  EnsureBits();
  const std::int32_t n =
      std::min<std::int32_t>(SelPolyCount, std::int32_t(std::min<std::size_t>(SelPoly.size(), INT32_MAX)));
  if (n <= 0) return;
  std::int32_t start = 0;
  // The extra pass with i == n closes the last run as a separator would, so the list needs no
  // separator at its end.
  for (std::int32_t i = 0; i <= n; ++i) {
    if (i < n && SelPoly[std::size_t(i)].X != kPolygonSeparator) continue;
    // A run without points (two separators in a row, a trailing one) is no polygon
    // and must not cancel what the other runs selected.
    if (i > start) FillPolygon(Alpha, SelPoly.data() + start, i - start);
    start = i + 1;
  }
  // SetHorizLine can only drop fFull, so a polygon that completes the selection is noticed here.
  SyncFull();
}

// Scan-line fill by the even-odd rule: for each row the crossed edges are kept sorted by column,
// and the pixels between the first and second, third and fourth and so on are painted. The result
// is the number of pixels painted, and 0 also empties the box.
std::int64_t TIXMask::FillPolygon(std::int32_t Alpha, const TPoint* Points, std::int32_t Count) {
  std::int64_t ylow = INT32_MAX, yhigh = 0;
  for (std::int32_t i = 0; i < Count; ++i) {
    const TPoint& p = Points[i];
    if (Alpha != 0) {
      // The right and bottom edges of a polygon are not part of it.
      if (p.X < fX1) fX1 = p.X;
      if (fX2 < p.X) fX2 = p.X - 1;
      if (p.Y < fY1) fY1 = p.Y;
      if (fY2 < p.Y) fY2 = p.Y - 1;
    }
    ylow = std::min<std::int64_t>(ylow, p.Y);
    yhigh = std::max<std::int64_t>(yhigh, p.Y);
  }
  ClampBox();

  // x is the edge's column on the current row, dx and dy are its whole extent, and error holds the
  // part of a pixel not yet stepped, in units of 1 / (2·dy).
  struct TEdge {
    std::int64_t y0, x, dx, ymax, dy, error;
  };
  // The edge table, sorted by first row; within a row the later edge comes first.
  std::vector<TEdge> edges;
  // Edges are pushed in reverse so that the stable sort leaves the later one first within a row.
  // The modulo closes the outline from the last point to the first.
  for (std::int32_t i = Count - 1; i >= 0; --i) {
    TPoint p0 = Points[i], p1 = Points[(i + 1) % Count];
    // A horizontal edge crosses no row; the spans beside it are bounded by its neighbours.
    if (p0.Y == p1.Y) continue;
    if (p1.Y < p0.Y) std::swap(p0, p1);
    edges.push_back({p0.Y, p0.X, std::int64_t(p1.X) - p0.X, p1.Y, std::int64_t(p1.Y) - p0.Y, 0});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.y0 < b.y0; });

  // Among edges at one x the smaller slope dx / dy goes first (dy > 0 on both).
  auto before = [](const TEdge& p, const TEdge& e) {
    // Cross-multiplied to compare the slopes exactly. Differences of 32-bit coordinates can need
    // 33 bits, so the product may not fit into 64.
    return p.x < e.x || (p.x == e.x && __int128(p.dx) * e.dy <= __int128(e.dx) * p.dy);
  };
  std::vector<TEdge> active;
  std::size_t next = 0;
  std::int64_t total = 0;
  for (std::int64_t y = ylow; y <= yhigh; ++y) {
    // An edge is dropped on its last row before that row is painted. This leaves the bottom row
    // out, and where one edge ends and the next begins the corner is crossed only once.
    std::erase_if(active, [y](const TEdge& e) { return e.ymax == y; });
    for (TEdge& e : active) {
      if (e.dx == 0) continue;
      // Each row moves x by the whole quotient and collects the remainder, with one more step once
      // the remainder passes half a pixel. For dx = 3 and dy = 2, x moves by 1 with error 2, then
      // by 2 with error back at 0, so it lands exactly on the end point.
      const std::int64_t q = e.dx / e.dy;
      e.x += q;
      e.error += 2 * e.dx - 2 * q * e.dy;
      if (e.error > e.dy || e.error < -e.dy) {
        if (e.dx > 0) {
          e.x += 1;
          e.error -= 2 * e.dy;
        } else {
          e.x -= 1;
          e.error += 2 * e.dy;
        }
      }
    }
    // Crossing edges of a self-intersecting outline swap places here.
    std::stable_sort(active.begin(), active.end(), [](const TEdge& a, const TEdge& b) { return a.x < b.x; });
    for (; next < edges.size() && edges[next].y0 == y; ++next) {
      const TEdge& e = edges[next];
      // A new edge goes to its sorted place, since the pairing below relies on the order of the
      // whole list.
      auto at = std::find_if(active.begin(), active.end(), [&](const TEdge& p) { return !before(p, e); });
      active.insert(at, e);
    }
    // The right column is left out, as the bottom row is: a square from (0, 0) to (4, 4) paints
    // columns and rows 0..3, 16 pixels. Polygons that share an edge therefore do not overlap.
    for (std::size_t i = 0; i + 1 < active.size(); i += 2) {
      const std::int64_t left = active[i].x, right = active[i + 1].x;
      if (right - 1 >= left) total += SetHorizLine(Alpha, left, right - 1, y);
    }
  }
  // Nothing drawn (fewer than three points, no area): the selection is cancelled.
  if (total == 0) EmptyBox();
  return total;
}

void TIXMask::SyncRect() {
  EnsureBits();
  EmptyBox();
  if (fBits.empty() || (fBitsperpixel != 1 && fBitsperpixel != 8)) return;
  // The scan goes byte by byte. A 1-bit row of 12 pixels has two bytes, of which lastMask keeps
  // 0xF0 in the second; at width 16 it keeps the full 0xFF.
  const std::int32_t nbytes = fBitsperpixel == 1 ? (fWidth + 7) / 8 : fWidth;
  // The padding bits after the last pixel of a 1-bit row do not count.
  const std::uint8_t lastMask =
      fBitsperpixel == 1 ? std::uint8_t(0xFF00 >> (fWidth - 8 * (nbytes - 1))) : std::uint8_t(0xFF);
  for (std::int32_t y = 0; y < fHeight; ++y) {
    const std::uint8_t* row = GetScanLine(y);
    auto byteAt = [&](std::int32_t i) { return i == nbytes - 1 ? std::uint8_t(row[i] & lastMask) : row[i]; };
    std::int32_t first = 0;
    while (first < nbytes && byteAt(first) == 0) ++first;
    if (first == nbytes) continue;
    // The backward search needs no lower limit, because the byte at first is known not to be zero.
    std::int32_t last = nbytes - 1;
    while (byteAt(last) == 0) --last;
    std::int32_t x1 = first, x2 = last;
    if (fBitsperpixel == 1) {
      // Turns the bytes into exact pixels. If byte 1 is 0x18 and is the only one set, three
      // leading zeros give x1 = 11 and three trailing zeros give x2 = 12.
      x1 = 8 * first + std::countl_zero(byteAt(first));
      x2 = 8 * last + 7 - std::countr_zero(byteAt(last));
    }
    WidenBox(x1, y);
    WidenBox(x2, y);
  }
}

// Stops at the first row with a gap. In an 8-bit mask a partly selected pixel is a gap too, as
// only 255 counts as full.
void TIXMask::SyncFull() {
  EnsureBits();
  for (std::int32_t y = 0; y < fHeight; ++y) {
    const std::uint8_t* row = GetScanLine(y);
    bool full = true;
    if (fBitsperpixel == 8) {
      full = std::all_of(row, row + fWidth, [](std::uint8_t b) { return b == 255; });
    } else if (fBitsperpixel == 1) {
      const std::int32_t whole = fWidth / 8, rest = fWidth % 8;
      full = std::all_of(row, row + whole, [](std::uint8_t b) { return b == 255; });
      // Only the pixels inside the width are compared, so the state of the padding bits does not
      // matter: with 3 pixels left over the mask is 0xE0.
      const std::uint8_t restMask = std::uint8_t(0xFF00 >> rest);
      if (full && rest != 0) full = (row[whole] & restMask) == restMask;
    }
    if (!full) {
      fFull = false;
      return;
    }
  }
  fFull = true;
}

// ---- selection operations -----------------------------------------------------------------------

void TIXMask::Negative(std::int32_t MaxVal) {
  // An empty selection stays empty; it does not turn into a complete one.
  if (IsEmpty()) return;
  EnsureBits();
  fFull = false;
  EmptyBox();
  if (fBits.empty() || (fBitsperpixel != 1 && fBitsperpixel != 8)) return;
  for (std::int32_t y = 0; y < fHeight; ++y) {
    std::uint8_t* row = GetScanLine(y);
    std::int32_t first = -1, last = -1;
    for (std::int32_t x = 0; x < fWidth; ++x) {
      // Selection is treated as yes or no, so at 8 bits a faint 40 becomes 0 and only a 0 becomes
      // MaxVal. The old state has to be read before the pixel is overwritten.
      const bool selected = IsSelected(row, x);
      if (fBitsperpixel == 1)
        PutBit(row, x, !selected && MaxVal != 0);
      else
        row[x] = selected ? 0 : std::uint8_t(MaxVal);
      if (!selected && MaxVal != 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first >= 0) {
      WidenBox(first, y);
      WidenBox(last, y);
    }
  }
}

void TIXMask::Intersect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  EnsureBits();
  if (!IsEmpty() && !fBits.empty() && (fBitsperpixel == 1 || fBitsperpixel == 8)) {
    // Nothing is selected outside the box, so only pixels inside it need clearing.
    const std::int32_t bx1 = std::max(fX1, 0), bx2 = std::min(fX2, fWidth - 1);
    for (std::int32_t y = std::max(fY1, 0); y <= std::min(fY2, fHeight - 1); ++y) {
      std::uint8_t* row = GetScanLine(y);
      const bool rowOut = y < y1 || y > y2;
      for (std::int32_t x = bx1; x <= bx2; ++x) {
        if (!rowOut && x >= x1 && x <= x2) continue;
        if (fBitsperpixel == 1)
          PutBit(row, x, false);
        else
          row[x] = 0;
      }
    }
  }
  // Clearing can remove any part of the selection, so the box is found anew from the pixels
  // instead of being cut to the rectangle.
  SyncRect();
  SyncFull();
}

// Narrows the selection by an 8-bit image laid at (ox, oy). Mask pixels that the image does not
// cover keep their value, and a source in another pixel format changes nothing.
void TIXMask::CombineWithAlpha(TIXBitmap* SourceAlpha, std::int32_t ox, std::int32_t oy, bool SynchronizeBoundingRect) {
  EnsureBits();
  if (!SourceAlpha || (SourceAlpha->PixelFormat() != ix8g && SourceAlpha->PixelFormat() != ix8p)) return;
  if (!fBits.empty() && (fBitsperpixel == 1 || fBitsperpixel == 8)) {
    // Only the part of the alpha image that lies over the mask is used.
    const std::int64_t i1 = std::max<std::int64_t>(0, -std::int64_t(ox));
    // Image column i lies over mask column ox + i. With a mask of width 10 and ox = 4, columns
    // 0..5 are used; with ox = -3 the loop starts at column 3.
    const std::int64_t i2 = std::min<std::int64_t>(SourceAlpha->Width() - 1, std::int64_t(fWidth) - 1 - ox);
    const std::int64_t j1 = std::max<std::int64_t>(0, -std::int64_t(oy));
    const std::int64_t j2 = std::min<std::int64_t>(SourceAlpha->Height() - 1, std::int64_t(fHeight) - 1 - oy);
    for (std::int64_t j = j1; j <= j2; ++j) {
      const std::uint8_t* a = SourceAlpha->GetScanLine(int(j));
      std::uint8_t* m = GetScanLine(std::int32_t(oy + j));
      for (std::int64_t i = i1; i <= i2; ++i) {
        const std::int64_t x = ox + i;
        if (fBitsperpixel == 1) {
          if (a[i] == 0) PutBit(m, x, false);
        } else {
          // The smaller value wins, so the image can weaken a selection but never strengthen it. A
          // 1-bit mask has no in-between values and loses only the pixels where the image is 0.
          m[x] = std::min(a[i], m[x]);
        }
      }
    }
  }
  // Without this the old box stays, which still encloses the selection because pixels were only
  // reduced.
  if (SynchronizeBoundingRect) SyncRect();
  SyncFull();
}

void TIXMask::TranslateBitmap(std::int32_t& ox, std::int32_t& oy, bool CutSel) {
  EnsureBits();
  // The box may be empty although pixels are set, for instance after bits were written directly,
  // so it is searched for once before giving up.
  if (IsEmpty()) SyncRect();
  if (IsEmpty() || fBits.empty() || (fBitsperpixel != 1 && fBitsperpixel != 8)) return;
  ClampBox();  // pixels outside the mask cannot move
  // With CutSel the offset stands and the selection loses what would leave the mask: a box
  // starting at column 5 and moved by -8 is cut to start at 8, which lands on column 0. Without it
  // the offset shrinks and the selection stays whole.
  if (CutSel) {
    // Cut the box so that box plus offset lies inside the mask.
    if (std::int64_t(fX1) + ox < 0) fX1 = Clamp32(-std::int64_t(ox), INT32_MIN, INT32_MAX);
    if (std::int64_t(fY1) + oy < 0) fY1 = Clamp32(-std::int64_t(oy), INT32_MIN, INT32_MAX);
    if (std::int64_t(fX2) + ox >= fWidth) fX2 = Clamp32(std::int64_t(fWidth) - 1 - ox, INT32_MIN, INT32_MAX);
    if (std::int64_t(fY2) + oy >= fHeight) fY2 = Clamp32(std::int64_t(fHeight) - 1 - oy, INT32_MIN, INT32_MAX);
  } else {
    // Reduce the offset instead; the right (bottom) clamp wins.
    if (std::int64_t(ox) + fX1 < 0) ox = -fX1;
    // With fX2 = 90 in a mask 100 wide, an offset of 20 is reduced to 9. The offsets are
    // references, so the caller sees the move that was really made.
    if (std::int64_t(ox) + fX2 >= fWidth) ox = fWidth - 1 - fX2;
    if (std::int64_t(oy) + fY1 < 0) oy = -fY1;
    if (std::int64_t(oy) + fY2 >= fHeight) oy = fHeight - 1 - fY2;
  }
  if (ox == 0 && oy == 0) return;
  // Everything was cut away: nothing stays selected.
  if (fX2 < fX1 || fY2 < fY1) {
    Empty();
    return;
  }
  const std::int32_t bw = fX2 - fX1 + 1, bh = fY2 - fY1 + 1;
  if (fBitsperpixel == 1) {
    // Old and new place may overlap, so the box is first lifted into a buffer that starts at bit
    // 0, then the plane is cleared and the rows are put back at their new bit position.
    const std::int64_t trl = IXCalcRowLen(bw, 1, 32);
    std::vector<std::uint8_t> saved(std::size_t(trl) * std::size_t(bh), 0);
    for (std::int32_t j = 0; j < bh; ++j)
      IXCopyBits(saved.data() + std::size_t(j) * std::size_t(trl), GetScanLine(fY1 + j), 0, fX1, bw, int(fRowlen));
    std::fill(fBits.begin(), fBits.end(), 0);
    for (std::int32_t j = 0; j < bh; ++j)
      IXCopyBits(GetScanLine(fY1 + oy + j), saved.data() + std::size_t(j) * std::size_t(trl), fX1 + ox, 0, bw,
                 int(trl));
  } else {
    // The copy serves as the source because old and new place may overlap. Clearing the plane also
    // drops the pixels that were cut off above.
    const std::vector<std::uint8_t> saved = fBits;
    std::fill(fBits.begin(), fBits.end(), 0);
    for (std::int32_t y = fY1; y <= fY2; ++y) {
      const std::int64_t ty = std::int64_t(y) + oy;
      if (ty < 0 || ty >= fHeight) continue;
      const std::uint8_t* s = saved.data() + std::size_t(fHeight - 1 - y) * std::size_t(fRowlen);
      std::uint8_t* d = GetScanLine(std::int32_t(ty));
      for (std::int32_t x = fX1; x <= fX2; ++x) {
        const std::int64_t tx = std::int64_t(x) + ox;
        if (tx >= 0 && tx < fWidth) d[tx] = s[x];
      }
    }
  }
  fX1 = Clamp32(std::int64_t(fX1) + ox, 0, fWidth - 1);
  fX2 = Clamp32(std::int64_t(fX2) + ox, 0, fWidth - 1);
  fY1 = Clamp32(std::int64_t(fY1) + oy, 0, fHeight - 1);
  fY2 = Clamp32(std::int64_t(fY2) + oy, 0, fHeight - 1);
}

// ---- copying images through the mask ---------------------------------------------------------------

bool TIXMask::GetCopyRegion(std::int32_t SrcWidth, std::int32_t SrcHeight, std::int32_t DstWidth,
                            std::int32_t DstHeight, bool dstonlymask, bool srconlymask, TCopyRegion& R) const {
  // R is complete only when the result is true; on false the callers must not use it.
  if (IsEmpty() || fBits.empty() || (fBitsperpixel != 1 && fBitsperpixel != 8)) return false;
  // An image flagged as only the mask's box has its column 0 at mask column fX1, while otherwise
  // image and mask share their origin. With fX1 = 20 and a source 50 wide, sox is 20 and the last
  // usable mask column is 69.
  R.sox = srconlymask ? fX1 : 0;
  R.soy = srconlymask ? fY1 : 0;
  R.dox = dstonlymask ? fX1 : 0;
  R.doy = dstonlymask ? fY1 : 0;
  // The box, cut to the mask and to both images: a box larger than an image would
  // otherwise read or write past its rows.
  const std::int64_t x1 = std::max({std::int64_t(fX1), std::int64_t(0), std::int64_t(R.sox), std::int64_t(R.dox)});
  // The offsets serve as lower bounds as well, so that subtracting them never gives a negative row
  // or column.
  const std::int64_t y1 = std::max({std::int64_t(fY1), std::int64_t(0), std::int64_t(R.soy), std::int64_t(R.doy)});
  const std::int64_t x2 = std::min({std::int64_t(fX2), std::int64_t(fWidth) - 1, std::int64_t(SrcWidth) - 1 + R.sox,
                                    std::int64_t(DstWidth) - 1 + R.dox});
  const std::int64_t y2 = std::min({std::int64_t(fY2), std::int64_t(fHeight) - 1, std::int64_t(SrcHeight) - 1 + R.soy,
                                    std::int64_t(DstHeight) - 1 + R.doy});
  if (x2 < x1 || y2 < y1) return false;
  R.x1 = std::int32_t(x1);
  R.y1 = std::int32_t(y1);
  R.x2 = std::int32_t(x2);
  R.y2 = std::int32_t(y2);
  return true;
}

void TIXMask::CopyIXBitmap(TIXBitmap* Dest, TIXBitmap* Source, bool dstonlymask, bool srconlymask,
                           bool UseAlphaChannel) {
  EnsureBits();
  if (!Dest || !Source) return;
  TCopyRegion R;
  const TIXPixelFormat pf = Source->PixelFormat();
  const TMaskedRowCopy K = MaskedCopyOf(pf);
  // Pixels are copied only between images of the same format, without conversion. If this test
  // fails, the alpha channel below is still handled when asked for.
  if (K.Kind != TMaskedPixels::None && pf == Dest->PixelFormat() &&
      GetCopyRegion(Source->Width(), Source->Height(), Dest->Width(), Dest->Height(), dstonlymask, srconlymask, R)) {
    for (std::int32_t y = R.y1; y <= R.y2; ++y) {
      const std::uint8_t* s = Source->GetScanLine(y - R.soy);
      CopyMaskedRow(K, fBitsperpixel, GetScanLine(y), Dest->GetScanLine(y - R.doy), s, R.x1, R.x2, R.sox, R.dox);
    }
  }
  if (UseAlphaChannel) CopyIXBitmapAlpha(Dest, Source, dstonlymask, srconlymask);
}

void TIXMask::CopyIXBitmapAlpha(TIXBitmap* Dest, TIXBitmap* Source, bool dstonlymask, bool srconlymask) {
  EnsureBits();
  if (!Dest || !Source || (fBitsperpixel != 1 && fBitsperpixel != 8)) return;
  TIXBitmap* da = Dest->GetAlphaChannel();
  if (!da) return;
  // A source without an alpha channel counts as 255 everywhere, and its own size then limits the
  // region.
  TIXBitmap* sa = Source->HasAlphaChannel() ? Source->AlphaChannelOpt() : nullptr;
  TCopyRegion R;
  const int sw = sa ? sa->Width() : Source->Width(), sh = sa ? sa->Height() : Source->Height();
  if (GetCopyRegion(sw, sh, da->Width(), da->Height(), dstonlymask, srconlymask, R)) {
    for (std::int32_t y = R.y1; y <= R.y2; ++y) {
      const std::uint8_t* s = sa ? sa->GetScanLine(y - R.soy) : nullptr;
      std::uint8_t* d = da->GetScanLine(y - R.doy);
      const std::uint8_t* m = GetScanLine(y);
      for (std::int32_t x = R.x1; x <= R.x2; ++x) {
        const std::uint8_t a = s ? s[x - R.sox] : 255;
        std::uint8_t& out = d[x - R.dox];
        // Unlike the colour copy, this overwrites unselected pixels of the region too, with 0. At
        // 8 bits a source alpha of 200 under a mask value of 90 gives 90.
        if (fBitsperpixel == 1)
          out = BitAt(m, x) ? a : 0;
        else
          out = m[x] != 0 ? std::min(a, m[x]) : 0;
      }
    }
  }
  // The channel may now hold values below 255, so it must not go on being reported as full.
  da->SetFull(false);
}

void TIXMask::CopyBitmap(TBitmap* Dest, TBitmap* Source, bool dstonlymask, bool srconlymask) {
  EnsureBits();
  // Only 24-bit and 1-bit bitmaps of matching format are copied; for others Dest stays untouched.
  if (!Dest || !Source || Source->PixelFormat() != Dest->PixelFormat()) return;
  TMaskedRowCopy K;
  if (Source->PixelFormat() == pf24bit)
    K = {TMaskedPixels::Blend, 3};
  else if (Source->PixelFormat() == pf1bit)
    K = {TMaskedPixels::Bit, 0};
  else
    return;
  TCopyRegion R;
  if (!GetCopyRegion(Source->Width(), Source->Height(), Dest->Width(), Dest->Height(), dstonlymask, srconlymask, R))
    return;
  for (std::int32_t y = R.y1; y <= R.y2; ++y)
    CopyMaskedRow(K, fBitsperpixel, GetScanLine(y), Dest->ScanLine(y - R.doy), Source->ScanLine(y - R.soy), R.x1, R.x2,
                  R.sox, R.dox);
}

// ---- showing the selection ----------------------------------------------------------------------------

bool TIXMask::IXStretchMaskRegion(std::int32_t dxDst, std::int32_t dyDst, std::int32_t xMask, std::int32_t yMask,
                                  std::int32_t dxMask, std::int32_t dyMask) {
  if (dxDst < 1 || dyDst < 1 || dxMask < 1 || dyMask < 1 || (fBitsperpixel != 1 && fBitsperpixel != 8) || fBits.empty())
    return false;
  const std::int64_t trl = IXCalcRowLen(dxDst, fBitsperpixel, 32);
  // The buffer is reused when the size matches. Comparing the size is enough, because
  // AllocateBits, where the depth is set, frees the copy. Like the mask it is stored bottom-up,
  // and the scan line table hides that.
  if (fTmpBmp.empty() || dxDst != fTmpBmpWidth || dyDst != fTmpBmpHeight) {
    FreeTmpBmp();
    fTmpBmp.assign(std::size_t(trl) * std::size_t(dyDst), 0);
    fTmpBmpScanline.resize(std::size_t(dyDst));
    for (std::int32_t i = 0; i < dyDst; ++i)
      fTmpBmpScanline[std::size_t(i)] = fTmpBmp.data() + std::size_t(dyDst - 1 - i) * std::size_t(trl);
    fTmpBmpWidth = dxDst;
    fTmpBmpHeight = dyDst;
  } else {
    std::fill(fTmpBmp.begin(), fTmpBmp.end(), 0);
  }
  const std::int64_t xstep = TmpStep(dxMask, dxDst), ystep = TmpStep(dyMask, dyDst);
  // Only the rows and columns that can show the box are filled.
  const std::int64_t r1 = std::max<std::int64_t>(0, std::int64_t(double(fY1 - std::int64_t(yMask)) * dyDst / dyMask));
  // The + 1 takes in the whole stretched extent of the last box row. Rows and columns outside the
  // limits stay 0, which reads as unselected.
  const std::int64_t r2 =
      std::min<std::int64_t>(dyDst - 1, std::int64_t(double(fY2 - std::int64_t(yMask) + 1) * dyDst / dyMask));
  const std::int64_t c1 = std::max<std::int64_t>(0, std::int64_t(double(fX1 - std::int64_t(xMask)) * dxDst / dxMask));
  const std::int64_t c2 =
      std::min<std::int64_t>(dxDst - 1, std::int64_t(double(fX2 - std::int64_t(xMask) + 1) * dxDst / dxMask));
  for (std::int64_t r = r1; r <= r2; ++r) {
    const std::int64_t my = std::min<std::int64_t>(fHeight - 1, yMask + ((r * ystep) >> 14));
    if (my < 0) continue;
    const std::uint8_t* m = GetScanLine(std::int32_t(my));
    std::uint8_t* t = fTmpBmpScanline[std::size_t(r)];
    for (std::int64_t c = c1; c <= c2; ++c) {
      const std::int64_t mx = xMask + ((c * xstep) >> 14);
      // Cells that show a place outside the mask keep their 0.
      if (mx < 0 || mx >= fWidth) continue;
      if (fBitsperpixel == 1)
        PutBit(t, c, BitAt(m, mx));
      else
        t[c] = m[mx];
    }
  }
  return true;
}

// Mask pixels per destination pixel, times 16384, so a shift by 14 undoes the scaling. For 100
// mask pixels shown on 200 the step is 8192, and destination column 5 reads mask column 2 (40960
// >> 14).
std::int64_t TIXMask::TmpStep(std::int32_t dMask, std::int32_t dDst) {
  // At least 1: the steps divide the visited ranges.
  return std::max<std::int64_t>(1, std::int64_t(double(dMask) / dDst * 16384));
}

// Reads the stretched copy, so it may be used only after IXStretchMaskRegion has returned true,
// and with c and r inside the size given there.
bool TIXMask::TmpSelected(std::int32_t c, std::int32_t r) const {
  const std::uint8_t* t = fTmpBmpScanline[std::size_t(r)];
  return fBitsperpixel == 1 ? BitAt(t, c) : t[c] != 0;
}

void TIXMask::InvertCanvas(TBitmap* Dest, std::int32_t xDst, std::int32_t yDst, std::int32_t dxDst, std::int32_t dyDst,
                           std::int32_t xMask, std::int32_t yMask, std::int32_t dxMask, std::int32_t dyMask) {
  // Inverting is a yes-or-no operation, so only 1-bit masks are shown this way.
  if (!Dest || fBitsperpixel != 1 || IsEmpty()) return;
  EnsureBits();
  if (fBits.empty() || dxDst < 1 || dyDst < 1 || dxMask < 1 || dyMask < 1) return;
  const TPixelFormat pf = Dest->PixelFormat();
  if (pf != pf1bit && pf != pf24bit && pf != pf32bit && pf != pfDevice) return;
  // Nearest-pixel stretch of the mask rectangle; XOR with white where selected.
  for (std::int32_t r = 0; r < dyDst; ++r) {
    const std::int64_t ty = std::int64_t(yDst) + r;
    // Widened before the multiplication and divided last, which avoids overflow and collected
    // rounding: 3 mask rows shown on 6 put destination row 4 on mask row 2.
    const std::int64_t my = yMask + std::int64_t(r) * dyMask / dyDst;
    if (ty < 0 || ty >= Dest->Height() || my < 0 || my >= fHeight) continue;
    const std::uint8_t* m = GetScanLine(std::int32_t(my));
    std::uint8_t* d = Dest->ScanLine(std::int32_t(ty));
    for (std::int32_t c = 0; c < dxDst; ++c) {
      const std::int64_t tx = std::int64_t(xDst) + c;
      const std::int64_t mx = xMask + std::int64_t(c) * dxMask / dxDst;
      if (tx < 0 || tx >= Dest->Width() || mx < 0 || mx >= fWidth || !BitAt(m, mx)) continue;
      if (pf == pf1bit) {
        // XOR undoes itself, so a second call with the same arguments restores the picture.
        d[tx >> 3] ^= std::uint8_t(0x80 >> (tx & 7));
      } else {
        std::uint8_t* p = ColourPixel(Dest, d, std::int32_t(tx));
        for (int i = 0; i < 3; ++i) p[i] ^= 0xFF;
      }
    }
  }
}

void TIXMask::DrawOutline(TBitmap* Dest, std::int32_t xDst, std::int32_t yDst, std::int32_t dxDst, std::int32_t dyDst,
                          std::int32_t xMask, std::int32_t yMask, std::int32_t dxMask, std::int32_t dyMask,
                          std::int32_t AniCounter, TColor Color1, TColor Color2, TRect* actualRect) {
  if (!Dest || dxDst < 1 || dyDst < 1 || IsEmpty()) return;
  EnsureBits();
  const TRGB c1 = IXColorToRGB(Color1), c2 = IXColorToRGB(Color2);
  if (!IXStretchMaskRegion(dxDst, dyDst, xMask, yMask, dxMask, dyMask)) return;
  const std::int64_t xstep = TmpStep(dxMask, dxDst), ystep = TmpStep(dyMask, dyDst);
  // Turns the box back into rows of the stretched copy: a box starting 10 rows below yMask at a
  // step of 8192 starts at row 20. The last row and column get one extra, because the division
  // rounds down.
  const std::int64_t rfirst = std::max<std::int64_t>((std::int64_t(fY1 - std::int64_t(yMask)) * 16384) / ystep, 0);
  const std::int64_t rlast =
      std::min<std::int64_t>((std::int64_t(fY2 - std::int64_t(yMask) + 1) * 16384) / ystep + 1, dyDst - 1);
  const std::int64_t cfirst = std::max<std::int64_t>((std::int64_t(fX1 - std::int64_t(xMask)) * 16384) / xstep, 0);
  const std::int64_t clast =
      std::min<std::int64_t>((std::int64_t(fX2 - std::int64_t(xMask) + 1) * 16384) / xstep + 1, dxDst - 1);
  // Reported in coordinates of Dest, one pixel in from the scanned range on each side, and not cut
  // to the bitmap.
  if (actualRect)
    *actualRect = Rect(int(xDst + cfirst + 1), int(yDst + rfirst + 1), int(xDst + clast - 1), int(yDst + rlast - 1));
  // Looks at the pixel and its eight neighbours. Neighbours beyond the copy are skipped, so its
  // edge alone does not count as unselected.
  auto unselectedAround = [&](std::int64_t c, std::int64_t r) {
    for (std::int64_t j = std::max<std::int64_t>(r - 1, 0); j <= std::min<std::int64_t>(r + 1, dyDst - 1); ++j)
      for (std::int64_t i = std::max<std::int64_t>(c - 1, 0); i <= std::min<std::int64_t>(c + 1, dxDst - 1); ++i)
        if (!TmpSelected(std::int32_t(i), std::int32_t(j))) return true;
    return false;
  };
  for (std::int64_t r = rfirst; r <= rlast; ++r) {
    for (std::int64_t c = cfirst; c <= clast; ++c) {
      if (!TmpSelected(std::int32_t(c), std::int32_t(r))) continue;
      // At the edge of the shown part the neighbours outside are unknown, so the box decides: a
      // line is drawn there if the selection ends at that edge, or, on the right and bottom, if
      // the whole mask is in view. Inside, a selected pixel with an unselected neighbour is
      // border.
      bool border;
      if (c == 0)
        border = xMask <= fX1;  // the selection does not go on left of the shown part
      else if (c == clast)
        border = xMask + ((c * xstep) >> 14) >= fX2 || dxMask == fWidth;
      else if (r == 0)
        border = yMask <= fY1;
      else if (r == rlast)
        border = yMask + ((r * ystep) >> 14) >= fY2 || dyMask == fHeight;
      else
        border = unselectedAround(c, r);
      if (!border) continue;
      // The dash pattern uses these coordinates of Dest: sums of 0..3 modulo 8 take Color2 and
      // 4..7 take Color1, so raising AniCounter by 1 moves the dashes by one pixel.
      const std::int64_t x = xDst + c, y = yDst + r;
      if (x < 0 || y < 0 || x >= Dest->Width() || y >= Dest->Height()) continue;
      std::uint8_t* p = ColourPixel(Dest, Dest->ScanLine(int(y)), int(x));
      // The format is the same for each pixel, so one refusal ends the drawing.
      if (!p) return;
      // Dashes of four pixels that travel as AniCounter grows.
      const TRGB& col = (x + y + AniCounter) % 8 < 4 ? c2 : c1;
      p[0] = col.b;
      p[1] = col.g;
      p[2] = col.r;
    }
  }
}

void TIXMask::DrawOuter(TBitmap* Dest, std::int32_t xDst, std::int32_t yDst, std::int32_t dxDst, std::int32_t dyDst,
                        std::int32_t xMask, std::int32_t yMask, std::int32_t dxMask, std::int32_t dyMask,
                        std::int32_t AlphaBlend, TColor Color) {
  // The drawing below steps three bytes per pixel, so other formats are turned away.
  if (!Dest || Dest->PixelFormat() != pf24bit || dxDst < 1 || dyDst < 1 || IsEmpty()) return;
  EnsureBits();
  // A destination rectangle starting above or left of the bitmap loses the mask
  // rows or columns that it would show there.
  auto clip = [](std::int32_t& dst, std::int32_t& mask, std::int32_t& dMask, std::int32_t& dDst) {
    if (dst >= 0) return;
    // Has to be worked out before the sizes change. For dst = -10, dMask = 50 and dDst = 100 the
    // cut is 5, after which mask has risen by 5, dMask is 45, dDst is 90 and dst is 0.
    const std::int32_t cut = std::int32_t(std::nearbyint(-double(dst) * dMask / dDst));
    mask += cut;
    dMask -= cut;
    dDst += dst;
    dst = 0;
  };
  clip(yDst, yMask, dyMask, dyDst);
  clip(xDst, xMask, dxMask, dxDst);
  // Clipping may leave no width or height; the call then returns false, and the step calculation
  // below is not reached with a zero size.
  if (!IXStretchMaskRegion(dxDst, dyDst, xMask, yMask, dxMask, dyMask)) return;
  const std::int64_t xstep = TmpStep(dxMask, dxDst), ystep = TmpStep(dyMask, dyDst);
  // Limits the shading to the area of the mask itself: with yMask = -4 at scale 1 the first four
  // rows show nothing of the mask and stay as they are.
  const std::int64_t r1 = std::max<std::int64_t>((-std::int64_t(yMask) * 16384) / ystep, 0);
  const std::int64_t r2 = std::min<std::int64_t>(
      {((std::int64_t(fHeight) - yMask) * 16384) / ystep + 1, dyDst - 1, std::int64_t(Dest->Height()) - 1});
  const std::int64_t c1 = std::max<std::int64_t>((-std::int64_t(xMask) * 16384) / xstep, 0);
  const std::int64_t c2 = std::min<std::int64_t>(
      {((std::int64_t(fWidth) - xMask) * 16384) / xstep + 1, dxDst - 1, std::int64_t(Dest->Width()) - 1});
  const TRGB col = IXColorToRGB(Color);
  // The weight of Color: 255 covers the picture completely and 0 leaves it unchanged. The value -1
  // is no weight but asks for the pattern below.
  const double g = AlphaBlend / 255.0;
  for (std::int64_t r = r1; r <= r2; ++r) {
    const std::int64_t y = yDst + r;
    if (y >= Dest->Height()) break;
    std::uint8_t* row = Dest->ScanLine(int(y));
    for (std::int64_t c = c1; c <= c2; ++c) {
      const std::int64_t x = xDst + c;
      if (x >= Dest->Width()) break;
      if (TmpSelected(std::int32_t(c), std::int32_t(r))) continue;
      std::uint8_t* p = row + x * 3;
      if (AlphaBlend == -1) {
        if ((r + c) % 2 == 0) p[0] = p[1] = p[2] = 97;  // checkerboard
      } else {
        p[0] = std::uint8_t(IXClampByte(int(g * col.b + (1 - g) * p[0])));
        p[1] = std::uint8_t(IXClampByte(int(g * col.g + (1 - g) * p[1])));
        p[2] = std::uint8_t(IXClampByte(int(g * col.r + (1 - g) * p[2])));
      }
    }
  }
}

// ---- exchange with images -------------------------------------------------------------

void TIXBitmap::CopyFromTIXMask(TIXMask* Source) {
  // No mask is taken as everything selected, so the image is filled with 255 at its present size.
  if (!Source) {
    Fill(255);
    return;
  }
  const int bits = Source->BitsPerPixel();
  if (bits != 1 && bits != 8) return;
  if (!Allocate(Source->Width(), Source->Height(), bits == 1 ? ix1g : ix8g)) return;
  // Image and mask rows may be padded differently, so only the shorter length is copied, row by
  // row.
  const std::size_t n = std::size_t(std::min<std::int64_t>(RowLen(), Source->Rowlen()));
  for (int y = 0; y < Height(); ++y) std::memcpy(GetScanLine(y), Source->GetScanLine(y), n);
  SetFull(Source->Full());
}

// Grey images are taken over as they are and 24-bit ones through their grey value; with other
// formats Dest keeps its old content. AllocateBits empties the box and nothing here widens it, so
// it has to come from SyncRect.
void TIXBitmap::CopyToTIXMask(TIXMask* Dest) {
  if (!Dest) return;
  const TIXPixelFormat pf = PixelFormat();
  if (pf == ix1g || pf == ix8g) {
    Dest->AllocateBits(Width(), Height(), pf == ix1g ? 1 : 8);
    const std::size_t n = std::size_t(std::min<std::int64_t>(RowLen(), Dest->Rowlen()));
    for (int y = 0; y < Height(); ++y) std::memcpy(Dest->GetScanLine(y), GetScanLine(y), n);
    Dest->SetFull(Full());
  } else if (pf == ix24RGB) {
    Dest->AllocateBits(Width(), Height(), 8);
    for (int y = 0; y < Height(); ++y) {
      const auto* px = reinterpret_cast<const TRGB*>(GetScanLine(y));
      std::uint8_t* m = Dest->GetScanLine(y);
      for (int x = 0; x < Width(); ++x) m[x] = std::uint8_t(IXRGBToGray(px[x]) >> 2);
    }
  }
}
