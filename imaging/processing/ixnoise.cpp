// Cleaning and marking operations: isolated pixels, k-fill noise removal, fills,
// transparent colour ranges, red eyes, deinterlacing, and the separation of
// objects by tracing their outlines.
#include "imaging/processing/ixnoise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcoloradjust.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"

namespace {

// Pixels are packed from the highest bit down, so x = 10 is byte 1, mask 0x20. Neither helper
// checks x or the row, so callers have to clip first.
bool Bit(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void PutBit(std::uint8_t* row, int x, bool v) {
  const auto m = std::uint8_t(0x80 >> (x & 7));
  row[x >> 3] = std::uint8_t(v ? row[x >> 3] | m : row[x >> 3] & ~m);
}

/// Freeman directions '0' .. '7' with rows counted downward.
constexpr int kDX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
/// The order in which the tracer tries the directions: the four edges first.
constexpr int kTryOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};

// ---- k-fill ----

/// The 3 x 3 ring in the order top-left, top, top-right, right, bottom-right,
/// bottom, bottom-left, left: corners at the even positions.
constexpr int kRingDX[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
// Walking the ring in order lets neighbouring pattern bits stand for neighbouring pixels;
// BuildKFillTables relies on this when it takes i - 1 and i + 1 modulo 8 as the pixels beside a
// corner.
constexpr int kRingDY[8] = {-1, -1, -1, 0, 1, 1, 1, 0};

using TKTable = std::array<bool, 256>;

/// The two decision tables over all ring patterns (bit i = ring position i).
void BuildKFillTables(TKTable& Light, TKTable& Dark) {
  for (int p = 0; p < 256; ++p) {
    // Masking the index with 7 closes the ring: for corner 0 the test of 2 * k + 7 reads position
    // 7, and for corner 6 it wraps from 13 to 5.
    auto set = [p](int i) { return (p >> (i & 7)) & 1; };
    // c counts the separate groups of set pixels around the ring and r the set corners. A pattern
    // with c above 1 is refused in both tables, because changing the centre could then join or cut
    // two groups.
    int c = 0, r = 0;
    for (int k = 0; k < 4; ++k)  // clear-to-set transitions around the edges 1, 3, 5, 7
      if (!set(2 * k + 1) && set(2 * ((k + 1) % 4) + 1)) ++c;
    for (int k = 0; k < 4; ++k)
      if (set(2 * k)) {
        ++r;
        if (!set(2 * k + 7) && !set(2 * k + 1)) ++c;  // a corner alone between clear edges
      }
    const int n = __builtin_popcount(unsigned(p));
    // The centre may turn light when more than five neighbours are set, or exactly five with two
    // of them corners. Positions 1 to 5 set give n = 5, r = 2 (corners 2 and 4) and c = 1 (the
    // step from edge 7 to edge 1), so that pattern qualifies.
    Light[std::size_t(p)] = c <= 1 && (n > 5 || (n == 5 && r == 2));
    // The centre may turn dark when no neighbour is set, which removes a lone light pixel, or when
    // exactly three are set, two of them corners. The full top row, positions 0 to 2, gives n = 3,
    // r = 2, c = 1 and qualifies, so a one-pixel bump on a straight edge is flattened.
    Dark[std::size_t(p)] = c <= 1 && ((8 - n) == 8 || ((8 - n) == 5 && r == 2));
  }
}

/// k-fill over a 1-bit bitmap, the outermost rows and columns kept.
void KFill(TIXBitmap* b, int Iterations) {
  const int w = b->Width(), h = b->Height();
  if (w < 3 || h < 3) return;
  // One byte per pixel instead of one bit, so that a changed pixel can carry the level of the pass
  // that changed it. The outermost pixels are not loaded and stay 0, hence they count as clear in
  // the patterns of their neighbours, whatever their bits in the bitmap are.
  std::vector<std::uint8_t> v(std::size_t(w) * std::size_t(h), 0);
  auto at = [&](int x, int y) -> std::uint8_t& { return v[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
  for (int y = 1; y < h - 1; ++y) {
    const std::uint8_t* row = b->GetScanLine(y);
    for (int x = 1; x < w - 1; ++x) at(x, y) = Bit(row, x) ? 255 : 0;
  }
  TKTable light, dark;
  BuildKFillTables(light, dark);
  // Original pixels are 0 or 255; dark passes write darkLevel and light passes lightLevel. The two
  // levels move towards each other as passes go by, so a value tells dark from light and also
  // whether it was written at the current level.
  int darkLevel = 1, lightLevel = 254;
  // Light runs per row, recorded by the first pass; later passes visit only their surroundings.
  std::vector<std::vector<std::pair<int, int>>> runs(static_cast<std::size_t>(h));

  auto pattern = [&](int x, int y, auto&& isSet) {
    int p = 0;
    for (int i = 0; i < 8; ++i)
      if (isSet(at(x + kRingDX[i], y + kRingDY[i]))) p |= 1 << i;
    return p;
  };
  auto visit = [&](int x, int y, bool darkPass) {
    std::uint8_t& c = at(x, y);
    if (darkPass) {
      if (c <= darkLevel) return 0;
      // A pixel darkened earlier in this pass holds exactly darkLevel and still counts as set
      // here. In the first pass a pixel changed from 255 to 1 therefore looks unchanged to its
      // neighbours, and the outcome does not depend on the scan order.
      if (!dark[std::size_t(pattern(x, y, [&](int n) { return n >= darkLevel; }))]) return 0;
      c = std::uint8_t(darkLevel);
    } else {
      if (c >= lightLevel) return 0;
      // The mirror case: a pixel just raised to lightLevel is not above it, so its neighbours
      // still see it as clear during this pass.
      if (!light[std::size_t(pattern(x, y, [&](int n) { return n > lightLevel; }))]) return 0;
      c = std::uint8_t(lightLevel);
    }
    return 1;
  };

  std::int64_t changes = 0;
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) {
      changes += visit(x, y, true);
      if (at(x, y) <= darkLevel) continue;
      auto& r = runs[std::size_t(y)];
      // Light pixels up to four columns apart share a run: 3 and 7 become 3 .. 7, while 3 and 8
      // stay separate. Separate runs are thus at least five apart and do not overlap when the
      // later passes widen them by one pixel on both sides.
      if (!r.empty() && x - r.back().second <= 4) r.back().second = x;
      else r.push_back({x, x});
    }
  // The first light pass needs a level of its own below 254; the original 255 values stay above it
  // and count as set.
  --lightLevel;
  std::int64_t before = changes, last = changes;
  bool darkPass = false;
  // Levels that met would let dark and light values mix.
  for (int pass = 1; pass < Iterations && darkLevel + 1 < lightLevel; ++pass) {
    last = 0;
    // One extra column on both sides is enough for the pixels beside a run: no pattern in the
    // light table qualifies without a set left or right neighbour. The limits 1 and w - 2 keep the
    // 3 x 3 ring inside v.
    for (int y = 1; y < h - 1; ++y)
      for (const auto& r : runs[std::size_t(y)])
        for (int x = std::max(1, r.first - 1); x <= std::min(w - 2, r.second + 1); ++x) last += visit(x, y, darkPass);
    if (darkPass) --lightLevel;
    else ++darkLevel;
    if (last == 0 && before == 0) break;
    if (before != 0) darkPass = !darkPass;
    before = last;
  }
  for (int y = 1; y < h - 1; ++y) {
    std::uint8_t* row = b->GetScanLine(y);
    for (int x = 1; x < w - 1; ++x) {
      const int c = at(x, y);
      PutBit(row, x, c > darkLevel);  // at or below the dark level black, the rest white
    }
  }
}

// ---- outline tracing ----

/// The grid of the tracer: 1 background, 0 region, 2 boundary, 3 traced.
class TTraceGrid {
 public:
  // Starts as all background. There is no bounds check on access; the tracer depends on the margin
  // that IXMaskToPolygons leaves around the region.
  TTraceGrid(int w, int h) : W(w), H(h), fCells(std::size_t(w) * std::size_t(h), 1) {}
  std::uint8_t& operator()(int x, int y) { return fCells[std::size_t(y) * std::size_t(W) + std::size_t(x)]; }
  const int W, H;

 private:
  std::vector<std::uint8_t> fCells;
};

}  // namespace

// ---- chain codes ----

void TIXChainCode::add(char c) {
  // Grows one byte early to keep room for the terminating 0: with 512 bytes the buffer doubles
  // when 511 codes are stored, before the next one goes to index 511 and the 0 to index 512.
  if (fLength >= length() - 1) fCode.resize(fCode.size() * 2, 0);
  fCode[std::size_t(fLength++)] = c;
  fCode[std::size_t(fLength)] = 0;
}

TIXChainCode TIXChainCode::postProcess() const {
  TIXChainCode out(SCALE);
  const int S = std::max(1, SCALE), n = fLength;
  // True when k codes from i on are equal; a run that would pass the end of the chain does not
  // count.
  auto equalRun = [&](int i, int k) {
    if (n - i < k) return false;
    for (int j = 1; j < k; ++j)
      if (fCode[std::size_t(i + j)] != fCode[std::size_t(i)]) return false;
    return true;
  };
  for (int i = 0; i < n;) {
    // A straight side of n pixels has n * S cells but only n * S - 1 steps between them. At S = 3
    // a side of two pixels yields five equal codes: three become one step, the other two are
    // dropped, and one step remains between the two pixels. At S = 1 this branch takes every code,
    // so the S - 1 branch, which would then advance by 0, is not reached.
    if (equalRun(i, S)) {
      out.add(fCode[std::size_t(i)]);
      i += S;
    } else if (equalRun(i, S - 1)) {
      i += S - 1;
    } else {
      out.add(fCode[std::size_t(i++)]);
    }
  }
  return out;
}

std::vector<TPoint> IXMaskToPolygons(TIXMask* Mask, int x1, int y1, int x2, int y2, int Scale) {
  std::vector<TPoint> polys;
  const int S = std::max(1, Scale);
  // A missing mask or an empty rectangle still gives a well-formed list: one separator and no
  // polygon.
  if (!Mask || x2 < x1 || y2 < y1) {
    polys.push_back(kIXPolySeparator);
    return polys;
  }
  // The margin of two background cells on all sides lets the neighbour tests below run without
  // bounds checks. Magnifying keeps close outlines apart: at S = 3 a strip one pixel wide between
  // two holes has a boundary cell for either side and one cell between them, whereas at S = 1 both
  // outlines share the same cells.
  TTraceGrid g(S * (x2 - x1 + 1) + 4, S * (y2 - y1 + 1) + 4);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      if (Mask->GetPixel(x, y) == 0) continue;
      for (int j = 0; j < S; ++j)
        for (int i = 0; i < S; ++i) g(S * (x - x1) + 2 + i, S * (y - y1) + 2 + j) = 0;
    }
  // Marking in place is sound because only cells equal to 1 are looked for among the neighbours,
  // and this loop creates none and removes none. Only the four edge neighbours count, so a cell
  // that touches background just at a corner stays 0.
  for (int y = 1; y < g.H - 1; ++y)
    for (int x = 1; x < g.W - 1; ++x)
      if (g(x, y) == 0 && (g(x + 1, y) == 1 || g(x - 1, y) == 1 || g(x, y + 1) == 1 || g(x, y - 1) == 1)) g(x, y) = 2;

  // Cells only go from 2 to 3 while tracing, so rows above the last start cannot hold a new start
  // and the search resumes at that row.
  int startRow = 0;
  for (;;) {
    int sx = -1, sy = -1;
    for (int y = startRow; y < g.H && sx < 0; ++y)
      for (int x = 1; x < g.W; ++x)
        if (g(x, y) == 2) {
          sx = x;
          sy = y;
          break;
        }
    if (sx < 0) break;
    startRow = sy;
    g(sx, sy) = 3;
    TIXChainCode chain(S);
    int cx = sx, cy = sy, dir = 1;
    auto moveTo = [&](int d) {
      cx += kDX[d];
      cy += kDY[d];
      g(cx, cy) = 3;
      chain.add(char('0' + d));
    };
    // A round first carries on one cell in the last direction if it can, then takes the first open
    // direction in kTryOrder. Each step turns a 2 into a 3, so the walk ends once no untraced
    // boundary cell is adjacent.
    for (;;) {
      if (g(cx + kDX[dir], cy + kDY[dir]) == 2) moveTo(dir);
      int next = -1;
      for (int d : kTryOrder)
        if (g(cx + kDX[d], cy + kDY[d]) == 2) {
          next = d;
          break;
        }
      if (next < 0) break;
      moveTo(next);
      dir = next;
    }
    // Adds the step that closes the outline, if the walk ended next to its start. An outline of
    // one cell gets no code at all and later yields a separator without points.
    for (int d : kTryOrder)
      if (cx + kDX[d] == sx && cy + kDY[d] == sy) {
        chain.add(char('0' + d));
        break;
      }
    const TIXChainCode codes = chain.postProcess();
    polys.push_back(kIXPolySeparator);
    // Undoes the margin and the magnification: with S = 3 and x1 = 10, pixel column 12 starts at
    // cell 8, and (8 - 2) / 3 + 10 is 12 again.
    TPoint p{(sx - 2) / S + x1, (sy - 2) / S + y1};
    const char* c = codes.code();
    const int n = codes.alength();
    for (int i = 0; i < n; ++i) {
      // A point is written where the direction changes, and also at the first and last code. A 3 x
      // 3 square at scale 1 has the codes 00664422 and gives (0, 0), (2, 0), (2, 2), (0, 2) and
      // (0, 1), five points in all.
      if (i == 0 || i == n - 1 || c[i] != c[i - 1]) polys.push_back(p);
      p.X += kDX[c[i] - '0'];
      p.Y += kDY[c[i] - '0'];
    }
  }
  polys.push_back(kIXPolySeparator);
  return polys;
}

// ---- operations of the processing object ----

void TImageProc::RemoveIsolatedPixels(int NoiseColor, int PixelsCount) {
  if (PixelsCount == 0) return;
  IXRunFramed(*this, IXPixelFormats({ix1g}), IXCaption("RemoveIsolatedPixels %d, %d", NoiseColor, PixelsCount),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                // The frame's right and bottom ends are exclusive, unlike those of
                // IXMaskToPolygons.
                x2 = std::min(x2, bmp->Width());
                y2 = std::min(y2, bmp->Height());
                const int cols = x2 - x1, rows = y2 - y1;
                if (cols <= 0 || rows <= 0) return;
                const bool noise = NoiseColor != 0;
                const std::size_t stride = std::size_t(cols + 2);
                // Each noise pixel adds one to the nine cells around and including itself; the
                // border of one cell takes the overflow at the edges of the frame. Noise pixels
                // outside the frame are not counted.
                std::vector<std::uint8_t> count(stride * std::size_t(rows + 2), 0);
                for (int y = 0; y < rows; ++y) {
                  const std::uint8_t* row = bmp->GetScanLine(y1 + y);
                  for (int x = 0; x < cols; ++x) {
                    if (Bit(row, x1 + x) != noise) continue;
                    for (int j = 0; j < 3; ++j)
                      for (int i = 0; i < 3; ++i) ++count[std::size_t(y + j) * stride + std::size_t(x + i)];
                  }
                }
                for (int y = 0; y < rows; ++y) {
                  std::uint8_t* row = bmp->GetScanLine(y1 + y);
                  for (int x = 0; x < cols; ++x) {
                    const int c = count[std::size_t(y + 1) * stride + std::size_t(x + 1)];
                    // The count includes the pixel itself, so PixelsCount = 1 clears only noise
                    // pixels without a noise neighbour, and 9 or more clears them all. Counting is
                    // finished before the first write, so cleared pixels do not influence later
                    // ones.
                    if (c >= 1 && c <= PixelsCount) PutBit(row, x1 + x, !noise);
                  }
                }
              });
}

void TImageProc::RemoveNoise(int Iterations, bool InvertImage) {
  if (Iterations == 0) {
    PrepareBitmap(IXPixelFormats({ix1g}));
    return;
  }
  IXRunFramed(*this, IXPixelFormats({ix1g}), "RemoveNoise", [&](TIXBitmap* bmp, auto...) {
    // KFill is not symmetric, since its first pass only darkens. Inverting around it makes that
    // pass work on the pixels that were black; the second inversion brings the original polarity
    // back.
    if (InvertImage) IXInvertBitmapBits(bmp);
    KFill(bmp, Iterations);
    if (InvertImage) IXInvertBitmapBits(bmp);
  });
}

void TImageProc::Fill(TRGB FillColor) {
  IXRunFramed(*this, 0, IXCaption("Fill (%d, %d, %d)", int(FillColor.r), int(FillColor.g), int(FillColor.b)),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                x2 = std::min(x2, bmp->Width());
                y2 = std::min(y2, bmp->Height());
                if (x2 <= x1 || y2 <= y1) return;
                const TIXPixelFormat pf = bmp->PixelFormat();
                if (pf != ix1g && pf != ix8g && pf != ix24RGB) {
                  // FillRect gets inclusive corners here, hence the - 1 on the exclusive ends.
                  bmp->FillRect(x1, y1, x2 - 1, y2 - 1, double(IXRGBToColor(FillColor)));
                  return;
                }
                const auto gray = std::uint8_t(TIXGrayCoefs()(FillColor));
                TIXProgressSender progress(fOnProgress, this);
                for (int y = y1; y < y2; ++y) {
                  std::uint8_t* row = bmp->GetScanLine(y);
                  // In a 1-bit image the red component alone decides: (0, 255, 0) clears the bits,
                  // (1, 0, 0) sets them.
                  if (pf == ix1g)
                    for (int x = x1; x < x2; ++x) PutBit(row, x, FillColor.r != 0);
                  else if (pf == ix8g) std::memset(row + x1, gray, std::size_t(x2 - x1));
                  else std::fill(reinterpret_cast<TRGB*>(row) + x1, reinterpret_cast<TRGB*>(row) + x2, FillColor);
                  progress.Send(IXRowProgress(y - y1, y2 - y1, false));
                }
              });
}

void TImageProc::Fill(TColor FillColor) { Fill(IXColorToRGB(FillColor)); }

void TImageProc::SetTransparentColors(TRGB MinColor, TRGB MaxColor, int Alpha) {
  IXRunFramed(*this, IXPixelFormats({ix1g, ix24RGB}), "SetTransparentColors",
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                TIXBitmap* alpha = bmp->GetAlphaChannel();
                if (!alpha) return;
                x2 = std::min(x2, bmp->Width());
                y2 = std::min(y2, bmp->Height());
                // For 1-bit images only MinColor.r matters, choosing whether set or clear pixels
                // match; MaxColor is not looked at. For ix24RGB both ends of the range are
                // included, component by component.
                const bool rgb = bmp->PixelFormat() == ix24RGB, white = MinColor.r != 0;
                auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
                TIXProgressSender progress(fOnProgress, this);
                for (int y = y1; y < y2; ++y) {
                  const std::uint8_t* row = bmp->GetScanLine(y);
                  std::uint8_t* a = alpha->GetScanLine(y);
                  for (int x = x1; x < x2; ++x) {
                    bool match;
                    if (rgb) {
                      const TRGB c = reinterpret_cast<const TRGB*>(row)[x];
                      match = inRange(c.r, MinColor.r, MaxColor.r) && inRange(c.g, MinColor.g, MaxColor.g) &&
                              inRange(c.b, MinColor.b, MaxColor.b);
                    } else {
                      match = Bit(row, x) == white;
                    }
                    if (match) a[x] = std::uint8_t(Alpha);
                  }
                  progress.Send(IXRowProgress(y - y1, y2 - y1, false));
                }
                alpha->SyncFull();
              });
}

void TImageProc::RemoveRedEyes() {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "RemoveRedEyes",
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                x2 = std::min(x2, bmp->Width());
                y2 = std::min(y2, bmp->Height());
                TIXProgressSender progress(fOnProgress, this);
                for (int y = y1; y < y2; ++y) {
                  auto* p = reinterpret_cast<TRGB*>(bmp->GetScanLine(y));
                  for (int x = x1; x < x2; ++x) {
                    const double r = p[x].r, g = p[x].g, b = p[x].b;
                    // Blue above green raises the weight and blue below it lowers it, within 0.5
                    // .. 1.5. Green below 2 is treated as 1, which avoids a division by zero.
                    const double k = std::clamp(g >= 2 ? std::sqrt(b / g) : std::sqrt(b), 0.5, 1.5);
                    const double redness = r / std::max(g + b, 1.0) * k;
                    if (redness <= 0.7) continue;
                    // At redness 0.7 m is 1 and the colour stays as it is, so the correction sets
                    // in without a visible step. For (200, 50, 50) redness is 2, m is 0.025 and o
                    // about 0.0006, giving (0, 38, 25): red vanishes, green keeps about three
                    // quarters and blue about half.
                    const double m = std::max(1.775 - (redness * 0.75 + 0.25), 0.0), o = m * m;
                    p[x].r = std::uint8_t(std::min(255, IXRound(r * o)));
                    p[x].b = std::uint8_t(std::min(255, IXRound(b * (1 - (1 - o) / 2))));
                    p[x].g = std::uint8_t(std::min(255, IXRound(g * (1 - (1 - o) / 4))));
                  }
                  progress.Send(IXRowProgress(y - y1, y2 - y1, false));
                }
              });
}

void TImageProc::Deinterlace(TIXDeinterlaceMode mode) {
  if (!WholeImage(IXPixelFormats({ix24RGB}), "Deinterlace")) return;
  TIXBitmap* b = fIXBitmap;
  const int w = b->Width(), h = b->Height();
  if (mode == ixdDiscard) {
    std::vector<std::uint8_t> above(std::size_t(b->RowLen()));  // a file-backed image maps one row at a time
    // Pairs are counted from the bottom, so the height decides which rows survive: with 4 rows, 2
    // and 0 are copied over 3 and 1; with 5 rows, 3 and 1 over 4 and 2, and row 0 stays alone.
    for (int y = h - 1; y >= 1; y -= 2) {
      std::memcpy(above.data(), b->GetScanLine(y - 1), above.size());
      std::memcpy(b->GetScanLine(y), above.data(), above.size());
    }
  } else {
    // Interlaced fields show as a large mean difference between the rows of a pair.
    const TIXGrayCoefs gray;
    double sum = 0;
    // Gray values of the upper row are stored before the next row is fetched, because the pointer
    // to the first may no longer hold once the second is mapped.
    std::vector<int> first(static_cast<std::size_t>(w));
    for (int y = 0; y < h - 2; y += 2) {
      const auto* a = reinterpret_cast<const TRGB*>(b->GetScanLine(y));
      for (int x = 0; x < w; ++x) first[std::size_t(x)] = gray(a[x]);
      const auto* c = reinterpret_cast<const TRGB*>(b->GetScanLine(y + 1));
      for (int x = 0; x < w; ++x) sum += std::abs(first[std::size_t(x)] - gray(c[x]));
    }
    // The sum covers about half the rows but is divided by all pixels, so the limit of 5 means a
    // mean difference of a little over 10 within a pair. At 100 rows 49 pairs are compared, which
    // puts it near 10.2.
    if (sum / (double(w) * h) > 5) Deinterlace(ixdDiscard);
  }
  WholeImageDone();
}

std::optional<std::vector<TRect>> TImageProc::SeparateObjects(int Quality, bool MergeCommonAreas) {
  return SeparateObjectsBy(Quality, MergeCommonAreas, nullptr, nullptr);
}

std::optional<std::vector<TRect>> TImageProc::SeparateObjects(int Quality, bool MergeCommonAreas,
                                                              TRGB BackgroundColorBegin, TRGB BackgroundColorEnd) {
  return SeparateObjectsBy(Quality, MergeCommonAreas, &BackgroundColorBegin, &BackgroundColorEnd);
}

std::optional<std::vector<TRect>> TImageProc::SeparateObjectsBy(int Quality, bool MergeCommonAreas, const TRGB* BgBegin,
                                                                const TRGB* BgEnd) {
  int x1, y1, x2, y2;
  TIXBitmap* bmp = nullptr;
  TIXMask* sel = nullptr;
  // No value means that the analysis could not begin; an image without objects gives an empty
  // vector instead.
  if (!BeginImageAnalysis(0, x1, y1, x2, y2, bmp, sel)) return std::nullopt;
  const int W = bmp->Width(), H = bmp->Height();
  TIXMask mask;
  // Object pixels become 0 in a field of 255, so what gets traced is the background, with the
  // objects as holes in it. The extra pixel on each side closes the background around objects that
  // touch the image edge, and shifts mask coordinates by one.
  mask.AllocateBits(W + 2, H + 2, 8);
  mask.Fill(255);
  const TIXGrayCoefs gray;
  const TIXPixelFormat pf = bmp->PixelFormat();
  int threshold = 200;
  if (pf == ix24RGB && !BgBegin) {
    int r, g, b;
    IXAverageRGB(bmp, r, g, b);
    threshold = gray(r, g, b);
  }
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* row = bmp->GetScanLine(y);
    for (int x = 0; x < W; ++x) {
      bool dark;
      if (pf == ix1g) {
        dark = !Bit(row, x);
      } else if (pf == ix24RGB && BgBegin) {
        const TRGB c = reinterpret_cast<const TRGB*>(row)[x];
        dark = c.r >= BgBegin->r && c.r <= BgEnd->r && c.g >= BgBegin->g && c.g <= BgEnd->g && c.b >= BgBegin->b &&
               c.b <= BgEnd->b;
      } else {
        dark = gray(pf == ix24RGB ? reinterpret_cast<const TRGB*>(row)[x] : bmp->GetPixels(x, y)) < threshold;
      }
      if (dark) mask.SetPixel(x + 1, y + 1, 0);
    }
  }
  const std::vector<TPoint> polys = IXMaskToPolygons(&mask, 0, 0, W + 1, H + 1, Quality);
  EndImageAnalysis(bmp);

  auto overlaps = [](const TRect& a, const TRect& b) {
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
  };
  auto inside = [](const TRect& inner, const TRect& outer) {
    return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
           inner.Bottom <= outer.Bottom;
  };
  // With MergeCommonAreas overlapping boxes join; without, only boxes inside another.
  auto joins = [&](const TRect& box, const TRect& other) {
    // Without merging the order of the arguments matters: the first box must be the outer one. A
    // new box can absorb an earlier one inside it on insertion, whereas a new box inside an
    // earlier one is added and left to the pairwise loop below.
    return MergeCommonAreas ? overlaps(box, other) : inside(other, box);
  };
  auto unite = [](TRect& a, const TRect& b) {
    a = {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
  };
  std::vector<TRect> rects;
  for (std::size_t i = 0; i < polys.size();) {
    std::size_t j = i + 1;
    while (j < polys.size() && polys[j].X != kIXPolySeparator.X) ++j;
    // i stands on a separator and j on the next one or the end, so j - i - 1 is the number of
    // points; outlines of three or fewer are ignored.
    if (j - i - 1 > 3) {
      TRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      for (std::size_t k = i + 1; k < j; ++k)
        unite(box, TRect{polys[k].X, polys[k].Y, polys[k].X, polys[k].Y});
      // A box as large as the whole mask is the outer rim of the background, not an object.
      if (!(box.Left == 0 && box.Top == 0 && box.Right == W + 1 && box.Bottom == H + 1)) {
        auto hit = std::find_if(rects.begin(), rects.end(), [&](const TRect& r) { return joins(box, r); });
        if (hit != rects.end()) unite(*hit, box);
        else rects.push_back(box);
      }
    }
    i = j;
  }
  for (std::size_t i = 0; i < rects.size(); ++i)
    for (std::size_t j = i + 1; j < rects.size();) {
      if (joins(rects[i], rects[j])) {
        unite(rects[i], rects[j]);
        rects.erase(rects.begin() + std::ptrdiff_t(j));
        // The grown box may now reach boxes that were already passed over, so the comparison
        // starts again behind i.
        j = i + 1;
      } else {
        ++j;
      }
    }
  std::vector<TRect> objects;
  for (TRect r : rects) {
    if (r.Width() < 2 || r.Height() < 2) continue;
    // The outline runs through the background pixels around the object. Image columns 5 .. 7 are
    // mask columns 6 .. 8, their outline spans 5 .. 9, and taking 2 off the right end gives 5 .. 7
    // again; the left end already fits because the mask is shifted by one.
    r.Right -= 2;
    r.Bottom -= 2;
    objects.push_back(r);
  }
  return objects;
}
