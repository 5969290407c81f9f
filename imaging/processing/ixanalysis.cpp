// The measuring operations of the processing object: histograms, colour counts,
// averages, channel extraction, skew and orientation, density profiles, image
// comparison and the dominant colour. None of them changes the image's pixels.
#include "imaging/processing/ixanalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixfilters.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixrotate.h"
#include "imaging/processing/ixtone.h"

namespace {

/// The gray level of the settings' weights, kept within the levels when they sum above 100.
struct TGrayWeights : TIXGrayCoefs {
  // The cap matters because HistogramOf uses the result as an index into a table of 256 levels.
  int operator()(const TRGB& c) const { return std::min(TIXGrayCoefs::operator()(c), 255); }
};

/// Whether the selection takes pixel (x, y) of the image.
bool Selected(TIXMask* mask, int x, int y) { return !mask || mask->IsEmpty() || mask->IsPointInside(x, y); }

/// The R, G, B and gray counts of the rectangle of an image of any format.
void HistogramOf(TIXBitmap* b, int x1, int y1, int x2, int y2, TIXMask* mask, TIXHistogram& h) {
  // The counts start from zero on each call, so a caller's old contents never add up with the new
  // ones. The size is taken from the type, which covers the whole table.
  std::memset(h, 0, sizeof(TIXHistogram));
  const TGrayWeights gray;
  const bool rgb = b->PixelFormat() == ix24RGB;
  // The rectangle is half-open: x2 and y2 are the first column and row outside it. Clipping to the
  // image lets callers pass bounds that reach beyond it.
  for (int y = std::max(y1, 0); y < std::min(y2, b->Height()); ++y) {
    const auto* row = rgb ? reinterpret_cast<const TRGB*>(b->GetScanLine(y)) : nullptr;
    for (int x = std::max(x1, 0); x < std::min(x2, b->Width()); ++x) {
      if (!Selected(mask, x, y)) continue;
      // Only ix24RGB rows can be read directly as TRGB. Other formats go through GetPixels, which
      // is called for each pixel.
      const TRGB c = rgb ? row[x] : b->GetPixels(x, y);
      ++h[c.r].r;
      ++h[c.g].g;
      ++h[c.b].b;
      ++h[gray(c)].Gray;
    }
  }
}

/// Row and column sums of the gray levels (ix24RGB) or of the set bits (ix1g) of
/// the rectangle; false for the other formats.
bool DensityProfiles(TIXBitmap* b, int x1, int y1, int x2, int y2, std::vector<std::int64_t>& Rows,
                     std::vector<std::int64_t>& Cols, TIXProgressSender* Progress = nullptr) {
  const TIXPixelFormat pf = b->PixelFormat();
  if (pf != ix24RGB && pf != ix1g) return false;
  // Clipping comes before the vectors are sized, so that x - x1 and y - y1 index them from 0. A
  // rectangle outside the image gives empty vectors and no loop passes.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, b->Width());
  y2 = std::min(y2, b->Height());
  Rows.assign(std::size_t(std::max(y2 - y1, 0)), 0);
  Cols.assign(std::size_t(std::max(x2 - x1, 0)), 0);
  const TGrayWeights gray;
  for (int y = y1; y < y2; ++y) {
    const std::uint8_t* row = b->GetScanLine(y);
    std::int64_t sum = 0;
    for (int x = x1; x < x2; ++x) {
      // A 1-bit pixel adds 0 or 1, a colour pixel its gray level from 0 to 255, so sums of the two
      // formats are comparable only after scaling.
      const int v = pf == ix1g ? int(IXGetBit(row, x)) : gray(reinterpret_cast<const TRGB*>(row)[x]);
      sum += v;
      Cols[std::size_t(x - x1)] += v;
    }
    Rows[std::size_t(y - y1)] = sum;
    if (Progress) Progress->Send(int(100 / (y2 - y1 - 1 + 0.5) * (y - y1 + 1)));
  }
  return true;
}

/// Each entry as Trunc(entry / largest x Norm) (nothing when the largest is 0).
void ScaleProfile(std::vector<std::int64_t>& v, int Norm) {
  // With Norm 1000 the entries 50 and 200 become 250 and 1000. An empty or all-zero profile is
  // left alone, which also avoids dividing by zero.
  const std::int64_t m = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
  if (m == 0) return;
  for (std::int64_t& e : v) e = std::int64_t(std::trunc(double(e) / double(m) * Norm));
}

// Adds up the squared steps between neighbouring entries. The profile 0, 1000, 0 gives 2,000,000,
// while a flat one, or one with fewer than two entries, gives 0. Text lines separated by white
// gaps therefore score high when they lie along the profile's rows.
double NeighbourSquares(const std::vector<std::int64_t>& v) {
  double s = 0;
  for (std::size_t i = 1; i < v.size(); ++i) s += double(v[i] - v[i - 1]) * double(v[i] - v[i - 1]);
  return s;
}

/// The score of a page turned for the fine skew search: how sharply its rows change.
double RowContrast(TIXBitmap* b) {
  std::vector<std::int64_t> rows, cols;
  DensityProfiles(b, 0, 0, b->Width(), b->Height(), rows, cols);
  // Scaling the largest row to 1000 makes scores of differently turned copies comparable, though
  // turning may change the size and the sums.
  ScaleProfile(rows, 1000);
  return std::trunc(NeighbourSquares(rows));
}

// Divides by 131072 (2 to the 17th) and rounds to nearest, halves away from zero: 65536 gives 1
// and -65536 gives -1. Negative values are negated first because shifting them directly would
// round towards minus infinity.
std::int64_t RoundAwayShift17(std::int64_t v) { return v >= 0 ? (v + 65536) >> 17 : -((-v + 65536) >> 17); }

/// A new gray ix24RGB image of the source's size whose level is f(pixel).
template <class F>
std::unique_ptr<TIXBitmap> GrayImageOf(TIXBitmap* Source, TIXProgressSender& Progress, F&& f) {
  // The source must be ix24RGB, since its rows are read as TRGB. The caller owns the returned
  // image. The result of f is narrowed to a byte, so it has to lie in 0 to 255.
  const int w = Source->Width(), h = Source->Height();
  auto out = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const TRGB*>(Source->GetScanLine(y));
    auto* d = reinterpret_cast<TRGB*>(out->GetScanLine(y));
    for (int x = 0; x < w; ++x) {
      const auto v = std::uint8_t(f(s[x]));
      d[x] = TRGB{v, v, v};
    }
    Progress.Send(int(std::int64_t(y) * 100 / h));
  }
  return out;
}

// Channels count in the order blue 0, green 1, red 2. Numbers below 0 give blue and numbers above
// 2 give red.
std::uint8_t RGBByte(const TRGB& c, int ch) { return ch <= 0 ? c.b : (ch == 1 ? c.g : c.r); }

// Stretches each component to 0 to 255, taking hue as 0 to 359 and saturation and value as 0 to
// 99. A saturation of 50 becomes 50 / 99 x 255 = 128.78, cut to 128. Any channel other than 1 or 2
// gives the hue.
std::uint8_t HSVByte(const TRGB& c, int ch) {
  int h, s, v;
  IXRGBToHSV(c, h, s, v);
  if (ch == 1) return std::uint8_t(std::trunc(s / 99.0 * 255));
  if (ch == 2) return std::uint8_t(std::trunc(v / 99.0 * 255));
  return std::uint8_t(std::trunc(h / 359.0 * 255));
}

}  // namespace

void TImageProc::GetHistogram(TIXHistogram* Hist) {
  if (!Hist || !PrepareBitmap(IXPixelFormats({ix24RGB}))) return;
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  // The polygon and its point count are asked for only because GetReSel returns them together with
  // the rectangle and the mask.
  GetReSel(x1, y1, x2, y2, poly, count, mask);
  HistogramOf(fIXBitmap, x1, y1, x2, y2, mask, *Hist);
}

int TImageProc::CalcImageNumColors() {
  if (!PrepareBitmap(0)) return 0;
  // A 1-bit image is reported as 2 colours without looking at its pixels, even if only one of them
  // occurs.
  if (fIXBitmap->PixelFormat() == ix1g) return 2;
  if (fIXBitmap->PixelFormat() != ix24RGB) return 0;
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  GetReSel(x1, y1, x2, y2, poly, count, mask);
  // One bit per possible colour (2 MB): a photo's million colours would make
  // the chains of a small hash long.
  std::vector<std::uint64_t> seen(std::size_t(1) << 18, 0);
  int colours = 0;
  for (int y = std::max(y1, 0); y < std::min(y2, fIXBitmap->Height()); ++y) {
    const auto* row = reinterpret_cast<const TRGB*>(fIXBitmap->GetScanLine(y));
    for (int x = std::max(x1, 0); x < std::min(x2, fIXBitmap->Width()); ++x) {
      // The 24-bit colour k is the position of its bit: k >> 6 picks one of the 262144 words and k
      // & 63 the bit within it. Colour (0, 1, 2) gives k = 258, which is bit 2 of word 4.
      const std::uint32_t k = (std::uint32_t(row[x].r) << 16) | (std::uint32_t(row[x].g) << 8) | row[x].b;
      std::uint64_t& word = seen[k >> 6];
      const std::uint64_t bit = std::uint64_t(1) << (k & 63);
      if (!(word & bit)) {
        word |= bit;
        ++colours;
      }
    }
  }
  return colours;
}

TRGB TImageProc::CalcAverageRGB() {
  TRGB result{0, 0, 0};
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageAnalysis(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, bmp, mask)) return result;
  // The mask is asked in its own coordinates, while x and y count from the corner of bmp. Adding
  // the mask's corner carries one over to the other. Without a mask the offset is 0.
  const int ox = mask && !mask->IsEmpty() ? mask->X1() : 0, oy = mask && !mask->IsEmpty() ? mask->Y1() : 0;
  double sr = 0, sg = 0, sb = 0, n = 0;
  for (int y = std::max(y1, 0); y < std::min(y2, bmp->Height()); ++y) {
    const auto* row = reinterpret_cast<const TRGB*>(bmp->GetScanLine(y));
    for (int x = std::max(x1, 0); x < std::min(x2, bmp->Width()); ++x) {
      if (!Selected(mask, x + ox, y + oy)) continue;
      sr += row[x].r;
      sg += row[x].g;
      sb += row[x].b;
      ++n;
    }
  }
  // If no pixel was selected the result stays black, and the division by zero is avoided. Averages
  // are cut, not rounded: 127.9 gives 127.
  if (n > 0)
    result = IXMakeRGB(std::uint8_t(std::trunc(sr / n)), std::uint8_t(std::trunc(sg / n)), std::uint8_t(std::trunc(sb / n)));
  EndImageAnalysis(bmp);
  NotifyWorkFinished();
  return result;
}

double TImageProc::CalcStdDev() {
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageAnalysis(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, bmp, mask)) return 0;
  const int w = bmp->Width(), h = bmp->Height();
  // The mean of each channel leaves out its zero samples; a channel that is 0
  // everywhere has the mean 0.
  double sum[3] = {}, count[3] = {};
  // The means come from the whole of bmp, while the squared deviations further down cover only the
  // selected pixels of the rectangle.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = bmp->GetScanLine(y);
    // The loop stops at w * 3 so that padding bytes at the end of a row are not counted. i % 3 is
    // the position of the byte within its pixel.
    for (int i = 0; i < w * 3; ++i)
      if (row[i]) {
        sum[i % 3] += row[i];
        ++count[i % 3];
      }
  }
  double mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = count[c] > 0 ? sum[c] / count[c] : 0;
  const int ox = mask && !mask->IsEmpty() ? mask->X1() : 0, oy = mask && !mask->IsEmpty() ? mask->Y1() : 0;
  double sq[3] = {}, n = 0;
  for (int y = std::max(y1, 0); y < std::min(y2, h); ++y) {
    const std::uint8_t* row = bmp->GetScanLine(y);
    for (int x = std::max(x1, 0); x < std::min(x2, w); ++x) {
      if (!Selected(mask, x + ox, y + oy)) continue;
      // The means were gathered by the same byte position, so index c refers to the same channel
      // in both places.
      for (int c = 0; c < 3; ++c) sq[c] += (row[x * 3 + c] - mean[c]) * (row[x * 3 + c] - mean[c]);
      ++n;
    }
  }
  EndImageAnalysis(bmp);
  double result = 0;
  // The result is the plain average of the three channel deviations: 30, 60 and 90 give 60. With
  // nothing selected it stays 0.
  if (n > 0)
    for (int c = 0; c < 3; ++c) result += std::sqrt(sq[c] / n) / 3;
  NotifyWorkFinished();
  return result;
}

std::unique_ptr<TIXBitmap> TImageProc::GetRGBChannel(int ch) {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB}))) return nullptr;
  TIXProgressSender progress(fOnProgress, this);
  auto out = GrayImageOf(fIXBitmap, progress, [&](const TRGB& c) { return RGBByte(c, std::min(ch, 2)); });
  NotifyWorkFinished();
  return out;
}

std::unique_ptr<TIXBitmap> TImageProc::GetHSVChannel(int ch) {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB}))) return nullptr;
  TIXProgressSender progress(fOnProgress, this);
  auto out = GrayImageOf(fIXBitmap, progress, [&](const TRGB& c) { return HSVByte(c, ch); });
  NotifyWorkFinished();
  return out;
}

void TImageProc::GetRGBChannelAll(TIXBitmap* BitmapR, TIXBitmap* BitmapG, TIXBitmap* BitmapB) {
  if (!BitmapR || !BitmapG || !BitmapB || !PrepareBitmap(IXPixelFormats({ix24RGB}))) return;
  TIXProgressSender progress(fOnProgress, this);
  // The targets come in the order red, green, blue, while RGBByte numbers red as 2, so ch counts
  // down. The lambda sees ch by reference and has finished before it changes.
  int ch = 2;
  for (TIXBitmap* target : {BitmapR, BitmapG, BitmapB}) {
    auto img = GrayImageOf(fIXBitmap, progress, [&](const TRGB& c) { return RGBByte(c, ch); });
    target->Assign(img.get());
    --ch;
  }
  NotifyWorkFinished();
}

void TImageProc::GetHSVChannelAll(TIXBitmap* BitmapH, TIXBitmap* BitmapS, TIXBitmap* BitmapV) {
  if (!BitmapH || !BitmapS || !BitmapV || !PrepareBitmap(IXPixelFormats({ix24RGB}))) return;
  TIXProgressSender progress(fOnProgress, this);
  // The targets follow HSVByte's own numbering, so ch counts up. Progress starts again at 0 for
  // each of the three images.
  int ch = 0;
  for (TIXBitmap* target : {BitmapH, BitmapS, BitmapV}) {
    auto img = GrayImageOf(fIXBitmap, progress, [&](const TRGB& c) { return HSVByte(c, ch); });
    target->Assign(img.get());
    ++ch;
  }
  NotifyWorkFinished();
}

// Finds the skew by letting each black pixel of a 1-bit image vote for the lines that could pass
// through it. A cell of the vote table stands for one angle and one distance from the centre, and
// the fullest cell gives the angle in degrees. Rejected arguments, a failed start and a page
// without votes all return 0.
double TImageProc::SkewDetection(int ResampleWidth, int AngleRange, double Precision, bool EdgeDetect) {
  // The precision is cut to one decimal, so 0.25 works as 0.2. Writing the range test as a
  // negation also turns away NaN, for which every comparison is false.
  const double p = std::trunc(Precision * 10) / 10;
  if (!(p >= 0.1 && p <= 1.0) || AngleRange < 0 || AngleRange > 180) return 0;
  int x1, y1, x2, y2;
  TIXBitmap* S;
  TIXMask* mask;
  if (!BeginImageAnalysis(IXPixelFormats({ix1g, ix24RGB}), x1, y1, x2, y2, S, mask)) return 0;

  // The 1-bit voting image, edges black. A colour voting image is always
  // edge-detected, resampled or not.
  TIXBitmap V;
  const TResampleFilter filter = IXGetGlobalSettings()->DefaultResampleFilter();
  const bool one = S->PixelFormat() == ix1g;
  if (ResampleWidth < 1 || ResampleWidth == S->Width()) {
    // Only a 1-bit source without edge detection can vote as it is. With edge detection it is
    // widened to 24 bits first, because the edge step further down runs on ix24RGB.
    if (one && !EdgeDetect) V.Assign(S);
    else if (one) IXConvert1To24(S, &V);
    else V.Assign(S);
  } else {
    // Keeps the proportions: a 200 x 300 page at width 100 becomes 150 high. The product is formed
    // in 64 bits, and a very flat page keeps at least one row.
    const int h = std::max(1, int(std::int64_t(ResampleWidth) * S->Height() / S->Width()));
    if (one && !EdgeDetect) {
      V.Allocate(ResampleWidth, h, ix1g);
      IXStretchNearest(S, &V);
    } else if (one) {
      V.Allocate(ResampleWidth, h, ix24RGB);
      IXResample1Bit(S, &V, filter);
    } else {
      V.Allocate(ResampleWidth, h, ix24RGB);
      ResampleBitmap(S, &V, nullptr, filter, nullptr, nullptr);
    }
  }
  EndImageAnalysis(S);
  // The edge step reads and writes the same bitmap and has to leave it as ix1g, which the next
  // line checks before any voting.
  if (V.PixelFormat() == ix24RGB) IXShenCastan(&V, &V, 7, 0.99, 0.9, 0, true);
  if (V.PixelFormat() != ix1g || V.IsEmpty()) return 0;

  // The number of table rows per degree: a precision of 0.2 gives 5 rows, and 0.3 gives 3.33,
  // rounded to 3.
  const int e = IXRound(1 / p);
  const double step = 0.017453292519444445 / e;  // the degree as the votes have always used it
  const int W = V.Width(), H = V.Height();
  // Half the diagonal is the farthest a pixel can lie from the centre, so distances from -d to d
  // fill 2d + 1 columns. A 300 x 400 image has d = 250 and 501 columns.
  const int d = int(std::trunc(std::sqrt(double(W) * W + double(H) * H) / 2));
  // The window lies around 90 degrees, the middle row. With a range of 30 and 5 rows per degree,
  // half is 75 and rows 375 to 524 vote. Since AngleRange is at most 180, the window cannot leave
  // the table.
  const int rows = 180 * e, cols = 2 * d + 1, half = AngleRange * e / 2, mid = rows / 2;
  std::vector<std::int64_t> sinT(static_cast<std::size_t>(rows)), cosT(static_cast<std::size_t>(rows));
  for (int l = 0; l < rows; ++l) {
    // Sines and cosines are kept as integers scaled by 131072, so the inner voting loop needs no
    // floating point. RoundAwayShift17 removes the scale again.
    sinT[std::size_t(l)] = std::int64_t(std::trunc(std::sin(l * step) * 131072));
    cosT[std::size_t(l)] = std::int64_t(std::trunc(std::cos(l * step) * 131072));
  }
  std::vector<std::int32_t> acc(std::size_t(rows) * std::size_t(cols), 0);
  const int l0 = mid - half, l1 = mid + half;  // rows l0 .. l1 - 1 vote
  TIXProgressSender progress(fOnProgress, this);
  for (int y = 0; y < H; ++y) {
    const std::uint8_t* row = V.GetScanLine(y);
    for (int x = 0; x < W; ++x) {
      // Eight white pixels at once; the padding bits after the last pixel do not vote.
      if ((x & 7) == 0 && row[x >> 3] == 0xFF && x + 8 <= W) {
        // Seven here and one from the loop's own increment move on by eight pixels.
        x += 7;
        continue;
      }
      // A set bit is white and casts no vote.
      if (IXGetBit(row, x)) continue;
      for (int l = l0; l < l1; ++l) {
        // Distances are measured from the centre of the image and shifted by d to give a column
        // from 0.
        const std::int64_t c = d + RoundAwayShift17(sinT[std::size_t(l)] * (y - H / 2)) +
                               RoundAwayShift17(cosT[std::size_t(l)] * (x - W / 2));
        // d was cut to a whole number while the two terms are rounded, so a corner pixel can land
        // just outside the table.
        if (c >= 0 && c < cols) ++acc[std::size_t(l) * std::size_t(cols) + std::size_t(c)];
      }
    }
    progress.Send(int(std::int64_t(y) * 100 / H));
  }
  int bestRow = 0;
  std::int32_t best = 0;
  // The strict comparison keeps the first of equally full cells, which is the one with the
  // smallest angle. With 5 rows per degree, row 460 stands for 460 / 5 - 90 = 2 degrees.
  for (int l = l0; l < l1; ++l)
    for (int c = 0; c < cols; ++c)
      if (acc[std::size_t(l) * std::size_t(cols) + std::size_t(c)] > best) {
        best = acc[std::size_t(l) * std::size_t(cols) + std::size_t(c)];
        bestRow = l;
      }
  NotifyWorkFinished();
  // A page without a single vote has no skew.
  return best > 0 ? double(bestRow) / e - 90 : 0;
}

// Tries a series of angles around StartingAngle, turning a copy of the page by each, and returns
// the one whose rows change most sharply. SkewDetection's table is not used. If the page cannot be
// prepared the result is 0, not StartingAngle.
double TImageProc::SkewDetectionFine(double StartingAngle, double resolution, int range, bool maxQuality) {
  int x1, y1, x2, y2;
  TIXBitmap* S;
  TIXMask* mask;
  if (!BeginImageAnalysis(IXPixelFormats({ix1g, ix24RGB}), x1, y1, x2, y2, S, mask)) return 0;
  TIXBitmap C;
  if (maxQuality) {
    C.Assign(S);
  } else {
    // The search works on a reduced page to save time, an eighth of the width but at least 256. A
    // 2480 x 3508 page becomes 310 x 438.
    const int w = std::max(S->Width() / 8, 256);
    C.Allocate(w, std::max(1, int(std::trunc(double(S->Height()) / S->Width() * w))), ix24RGB);
    const TResampleFilter filter = IXGetGlobalSettings()->DefaultResampleFilter();
    if (S->PixelFormat() == ix1g) IXResample1Bit(S, &C, filter);
    else ResampleBitmap(S, &C, nullptr, filter, nullptr, nullptr);
  }
  EndImageAnalysis(S);
  // A trial has to beat a score of 0, so a blank page leaves the offset at 0 and the starting
  // angle comes back unchanged.
  double bestOffset = 0, bestScore = 0;
  auto score = [&](double o) {
    TIXBitmap turned;
    // Each trial turns a fresh copy of C. Turning the previous result further would pile up the
    // losses of every step.
    turned.Assign(&C);
    IXRotateShear24(&turned, false, TRGB{0, 0, 0}, StartingAngle + o);
    const double s = RowContrast(&turned);
    if (s > bestScore) {
      bestScore = s;
      bestOffset = o;
    }
  };
  // Outwards from the starting angle, first downwards, then upwards.
  if (resolution > 0) {
    // The first pass includes the starting angle itself. With resolution 0.5 and range 4 the
    // offsets are 0, -0.5, -1, -1.5, then 0.5, 1 and 1.5; the ends of the range are left out. On
    // equal scores the earlier trial wins. The check for a positive resolution matters because a
    // step of 0 would never reach the limit.
    for (int i = 0; i * resolution < range / 2.0; ++i) score(-i * resolution);
    for (int i = 1; i * resolution < range / 2.0; ++i) score(i * resolution);
  }
  NotifyWorkFinished();
  return StartingAngle + bestOffset;
}

int TImageProc::CalcOrientation() {
  if (!PrepareBitmap(0)) return 0;
  std::vector<std::int64_t> rows, cols;
  if (!DensityProfiles(fIXBitmap, 0, 0, fIXBitmap->Width(), fIXBitmap->Height(), rows, cols)) return 0;
  // Both profiles get the same maximum, so that the page's width and height do not decide the
  // comparison.
  ScaleProfile(rows, 1000);
  ScaleProfile(cols, 1000);
  NotifyWorkFinished();
  // Columns that change more sharply than rows suggest lines of text running down the page, hence
  // 90. Equal scores give 0.
  return NeighbourSquares(cols) > NeighbourSquares(rows) ? 90 : 0;
}

void TImageProc::CalcDensityHistogram(std::int32_t* VertHist, std::int32_t* HorizHist, int norm_vert,
                                      int norm_horiz) {
  // The caller provides both arrays: VertHist needs an entry for each row and HorizHist one for
  // each column of the clipped rectangle.
  if (!VertHist || !HorizHist || !PrepareBitmap(0)) return;
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  GetReSel(x1, y1, x2, y2, poly, count, mask);
  if (mask && !mask->IsEmpty()) {
    x1 = mask->X1();
    y1 = mask->Y1();
    // The mask's X2 and Y2 are inside it, while the rectangle's end is exclusive, so one is added.
    // Only the mask's bounds count here, not its shape.
    x2 = mask->X2() + 1;
    y2 = mask->Y2() + 1;
  }
  std::vector<std::int64_t> rows, cols;
  TIXProgressSender progress(fOnProgress, this);
  if (!DensityProfiles(fIXBitmap, x1, y1, x2, y2, rows, cols, &progress)) return;
  ScaleProfile(rows, norm_vert);
  ScaleProfile(cols, norm_horiz);
  // Entry 0 belongs to the first row of the clipped rectangle. After scaling no entry is larger
  // than the norm, so the values fit into 32 bits.
  for (std::size_t i = 0; i < rows.size(); ++i) VertHist[i] = std::int32_t(rows[i]);
  for (std::size_t i = 0; i < cols.size(); ++i) HorizHist[i] = std::int32_t(cols[i]);
  NotifyWorkFinished();
}

bool TImageProc::ComputeImageEquality(TIXBitmap* SecondImage, double& psnr_min, double& psnr_max, double& mse_min,
                                      double& mse_max, double& rmse_min, double& rmse_max, double& pae_min,
                                      double& pae_max, double& mae_min, double& mae_max) {
  if (!SecondImage || !PrepareBitmap(IXPixelFormats({ix24RGB})) || SecondImage->PixelFormat() != ix24RGB) return false;
  const int w = fIXBitmap->Width(), h = fIXBitmap->Height();
  if (SecondImage->Width() != w || SecondImage->Height() != h || w == 0 || h == 0) return false;
  // The minimums start high and the maximums at 0, so that the first channel replaces them. Any
  // earlier return of false leaves the caller's variables untouched.
  psnr_min = mse_min = rmse_min = pae_min = mae_min = 1000000000;
  psnr_max = mse_max = rmse_max = pae_max = mae_max = 0;
  bool equal = true;
  const double n = double(w) * h;
  for (int c = 0; c < 3; ++c) {
    double sumAbs = 0, sumSq = 0;
    int peak = 0;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* a = fIXBitmap->GetRow(y);
      const std::uint8_t* b = SecondImage->GetScanLine(y);
      for (int x = 0; x < w; ++x) {
        const int diff = b[x * 3 + c] - a[x * 3 + c];
        sumAbs += std::abs(diff);
        sumSq += double(diff) * diff;
        peak = std::max(peak, std::abs(diff));
      }
      // Each row taken with GetRow is given back before the next one is fetched.
      fIXBitmap->FreeRow(y);
    }
    const double mae = sumAbs / n, mse = sumSq / n, rmse = std::sqrt(mse);
    // A channel without differences gets 0, because the formula would divide by zero. If every
    // sample differs by 5, mae and rmse are 5, mse is 25 and psnr is 20 x log10(51), about 34.2.
    const double psnr = mse == 0 ? 0 : 20 * std::log10(255 / rmse);
    auto track = [](double v, double& lo, double& hi) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    };
    track(psnr, psnr_min, psnr_max);
    track(mse, mse_min, mse_max);
    track(rmse, rmse_min, rmse_max);
    // The pae results are the largest single difference found in a channel.
    track(peak, pae_min, pae_max);
    track(mae, mae_min, mae_max);
    if (peak != 0) equal = false;
  }
  NotifyWorkFinished();
  return equal;
}

double TImageProc::CompareWith(TIXBitmap* SecondImage, TIXBitmap* DiffBitmap) {
  if (!SecondImage || !PrepareBitmap(IXPixelFormats({ix24RGB})) || SecondImage->PixelFormat() != ix24RGB) return 0;
  // Images of different sizes are compared over the area they share from row 0 and column 0.
  const int a = std::min(fIXBitmap->Width(), SecondImage->Width()), b = std::min(fIXBitmap->Height(), SecondImage->Height());
  // The difference image is written as one byte per pixel, so only the two 8-bit formats are
  // accepted. With any other format the comparison still runs, but no difference is stored.
  const bool diff = DiffBitmap && (DiffBitmap->PixelFormat() == ix8g || DiffBitmap->PixelFormat() == ix8p);
  if (diff && DiffBitmap->Allocate(std::max(a, 1), std::max(b, 1), DiffBitmap->PixelFormat())) DiffBitmap->Fill(255);
  // No common area: alike only when both images are empty.
  if (a <= 0 || b <= 0) return fIXBitmap->IsEmpty() && SecondImage->IsEmpty() ? 1 : 0;
  const TGrayWeights gray;
  double sum = 0;
  for (int y = 0; y < b; ++y) {
    const auto* p = reinterpret_cast<const TRGB*>(fIXBitmap->GetRow(y));
    const auto* q = reinterpret_cast<const TRGB*>(SecondImage->GetRow(y));
    std::uint8_t* d = diff ? DiffBitmap->GetRow(y) : nullptr;
    for (int x = 0; x < a; ++x) {
      // Both levels are at most 255, so the difference fits into a byte. If every pixel differs by
      // 51, each adds 0.2 and the result is 0.8.
      const int c = std::abs(gray(p[x]) - gray(q[x]));
      sum += c / 255.0;
      if (d) d[x] = std::uint8_t(c);
    }
    if (d) DiffBitmap->FreeRow(y);
    SecondImage->FreeRow(y);
    fIXBitmap->FreeRow(y);
  }
  NotifyWorkFinished();
  return 1 - sum / (double(a) * b);
}

double TImageProc::CompareHistogramWith(TIXBitmap* SecondImage, TIXCmpMode Mode, bool GrayScale) {
  if (!SecondImage || SecondImage->IsEmpty() || !PrepareBitmap(IXPixelFormats({ix24RGB}))) return 0;
  const int W1 = fIXBitmap->Width(), H1 = fIXBitmap->Height(), W2 = SecondImage->Width(), H2 = SecondImage->Height();
  TIXHistogram h1, h2;
  HistogramOf(fIXBitmap, 0, 0, W1, std::min(H1, H2), nullptr, h1);
  // The second image's format is not checked, because HistogramOf can read any format.
  HistogramOf(SecondImage, 0, 0, std::min(W1, W2), H2, nullptr, h2);
  // The pointer to a member lets the same code measure the red, green, blue or gray counts.
  auto distance = [&](std::uint32_t TIXHistogramItem::*column) {
    // The lowest and highest count are taken over both histograms, so that the RMSE distance is
    // divided by their common span.
    double lo = h1[0].*column, hi = lo;
    double sa = 0, sb = 0;
    for (int i = 0; i < 256; ++i)
      for (double v : {double(h1[i].*column), double(h2[i].*column)}) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    for (int i = 0; i < 256; ++i) {
      sa += h1[i].*column;
      sb += h2[i].*column;
    }
    switch (Mode) {
      case ixcmpRMSE: {
        double sq = 0;
        for (int i = 0; i < 256; ++i) {
          const double d = double(h1[i].*column) - double(h2[i].*column);
          sq += d * d;
        }
        // Equal extremes mean equal counts everywhere: no distance.
        return hi > lo ? std::sqrt(sq / 256) / (hi - lo) : 0.0;
      }
      case ixcmpHamming: {
        int n = 0;
        // Counts the levels whose totals differ, by however little: 64 such levels out of 256 give
        // a distance of 0.25.
        for (int i = 0; i < 256; ++i) n += h1[i].*column != h2[i].*column;
        return n / 256.0;
      }
      case ixcmpCovariance: {
        const double ma = sa / 256, mb = sb / 256;
        double s = 0;
        for (int i = 0; i < 256; ++i) s += (h1[i].*column - ma) * (h2[i].*column - mb);
        return s / 256;
      }
    }
    return 0.0;
  };
  // With the RMSE and Hamming modes, identical histograms have distance 0 and so give 1. In colour
  // the three channel distances are averaged.
  const double result = GrayScale ? 1 - distance(&TIXHistogramItem::Gray)
                                  : 1 - (distance(&TIXHistogramItem::r) + distance(&TIXHistogramItem::g) +
                                         distance(&TIXHistogramItem::b)) / 3;
  NotifyWorkFinished();
  return result;
}

// Returns the share of the most frequent colour in percent. An empty image or an unsupported
// format gives -1 and leaves Color untouched.
double TImageProc::GetDominantColor(TRGB& Color) {
  if (!PrepareBitmap(0) || fIXBitmap->IsEmpty()) return -1;
  const int w = fIXBitmap->Width(), h = fIXBitmap->Height();
  std::int64_t n = 0;
  if (fIXBitmap->PixelFormat() == ix1g) {
    std::int64_t ones = 0;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = fIXBitmap->GetScanLine(y);
      for (int x = 0; x < w; ++x) ones += IXGetBit(row, x);
    }
    const std::int64_t zeros = std::int64_t(w) * h - ones;
    // When black and white are equally frequent, white wins.
    if (ones < zeros) {
      Color = IXMakeRGB(0, 0, 0);
      n = zeros;
    } else {
      Color = IXMakeRGB(255, 255, 255);
      n = ones;
    }
  } else if (fIXBitmap->PixelFormat() == ix24RGB) {
    // Counts per colour; among equally frequent colours the first in the order of
    // the 13-bit hash (slot, then first seen) wins.
    struct TCount {
      std::int64_t count = 0, first = 0;
    };
    // The map has no fixed order of iteration, so ties need the explicit rule further down to give
    // the same colour each time.
    std::unordered_map<std::uint32_t, TCount> counts;
    std::int64_t seen = 0;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const TRGB*>(fIXBitmap->GetScanLine(y));
      for (int x = 0; x < w; ++x) {
        const std::uint32_t k = (std::uint32_t(row[x].r) << 16) | (std::uint32_t(row[x].g) << 8) | row[x].b;
        TCount& c = counts[k];
        // A key seen for the first time gets a zero count from the map, so the test is true once
        // per colour and first records its order of appearance.
        if (c.count++ == 0) c.first = seen++;
      }
    }
    std::uint32_t bestKey = 0;
    const TCount* best = nullptr;
    for (const auto& [key, c] : counts) {
      // The count decides first, then the low 13 bits of the key, then the order of appearance.
      // Among equally frequent colours, key 8197 has slot 5 and beats key 6.
      const bool better = !best || c.count > best->count ||
                          (c.count == best->count && ((key & 8191) < (bestKey & 8191) ||
                                                      ((key & 8191) == (bestKey & 8191) && c.first < best->first)));
      if (better) {
        // The pointer stays valid because the map is not changed during this loop.
        best = &c;
        bestKey = key;
      }
    }
    Color = IXMakeRGB(std::uint8_t(bestKey >> 16), std::uint8_t(bestKey >> 8), std::uint8_t(bestKey));
    // best cannot be null here, since an empty image has already returned and at least one colour
    // was counted.
    n = best->count;
  } else {
    return -1;
  }
  NotifyWorkFinished();
  // 30 pixels of the winning colour in an image of 120 give 25.
  return double(n) / (double(w) * h) * 100;
}
