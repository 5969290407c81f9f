// The median filter in its three modes: median, sharpening against the pixel
// nearest to the window's mean, and edge extraction.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixprocframe.h"

namespace {

// The weights sum to 256, so white gives exactly 255 and the key is always a valid histogram
// index.
int Key(const TRGB& c) { return (54 * c.r + 182 * c.g + 20 * c.b) >> 8; }

/// Trunc, then clamp to 0 .. 255, for any value a large factor can make.
std::uint8_t TruncClamp(double v) { return std::uint8_t(v <= 0 ? 0 : (v >= 255 ? 255 : int(v))); }

/// A quantile of a sliding 256-bin histogram: the smallest level whose
/// cumulative count exceeds Rank, with the count below it kept up to date.
class TQuantile {
 public:
  // Keeps a reference to the histogram, which must outlive it. Whoever changes a bin must also
  // call Added or Removed, and both must be done before Level is asked.
  TQuantile(const std::array<int, 256>& Hist, int Rank) : fHist(Hist), fRank(Rank) {}
  // Valid only together with an emptied histogram, where nothing lies below level 0.
  void Reset() { fLevel = fBelow = 0; }
  void Added(int k) { fBelow += k < fLevel; }
  void Removed(int k) { fBelow -= k < fLevel; }
  // Walks from the previous level, down first and then up, so a window that moved by one column
  // usually costs few steps. With 3 pixels at level 10, 6 at level 20 and Rank 4, it passes 10 (3
  // <= 4) and stops at 20 (9 > 4).
  int Level() {
    while (fLevel > 0 && fBelow > fRank) fBelow -= fHist[std::size_t(--fLevel)];
    while (fLevel < 255 && fBelow + fHist[std::size_t(fLevel)] <= fRank) fBelow += fHist[std::size_t(fLevel++)];
    return fLevel;
  }

 private:
  const std::array<int, 256>& fHist;
  int fRank, fLevel = 0, fBelow = 0;
};

}  // namespace

void TImageProc::MedianFilter(int WindowX, int WindowY, int Brightness, int Contrast, int Multiplier, int Threshold,
                              TIXMedFilType MedianOp) {
  const int N = WindowX * WindowY;
  // Odd windows of at least two pixels only: the mean leaves the centre out.
  if (WindowX < 1 || WindowY < 1 || WindowX % 2 == 0 || WindowY % 2 == 0 || N < 2) return;
  // The weight of the centre pixel when sharpening: Multiplier 50 in a 3 x 3 window gives 3.36 x 8
  // + 1 = 27.88.
  const double NN = MedianOp == mfSharpen ? (6.36 - (Multiplier * 0.04 + 1)) * (N - 1) + 1 : N;
  // A sharpening multiplier that makes NN equal N has no factor: nothing to do.
  if (MedianOp == mfSharpen && std::abs(NN - N) < 1e-9) return;
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "MedianFilter", [&](TIXBitmap* bmp, auto...) {
    const int W = bmp->Width(), H = bmp->Height(), hx = WindowX / 2, hy = WindowY / 2;
    if (W <= 0 || H <= 0) return;
    // Ranks count from 0: for N = 9, q2 = 4 selects the fifth smallest key, the median.
    int q1 = N / 4;
    const int q2 = N / 2;
    int q3 = 3 * (N / 4);
    // Brightness 50 is neutral; 0 and 100 shift by -255 and 255.
    const double offset = (Brightness - 50) * 5.1;
    const int thr = int(Threshold * 2.56);
    double k = 0;
    if (MedianOp == mfMedianFilter) {
      const double L = (Threshold - 50) * 0.02;
      q1 = N / 4 - int(L * (N / 4));
      q3 = 3 * (N / 4) + int(L * q1);
    } else if (MedianOp == mfSharpen) {
      k = 1 / (NN - N);
    } else {
      k = Contrast * 0.5 / (N - 1);
    }
    const auto w = static_cast<std::size_t>(W);
    std::vector<TRGB> src(w * std::size_t(H));
    for (int y = 0; y < H; ++y) std::memcpy(&src[std::size_t(y) * w], bmp->GetScanLine(y), w * sizeof(TRGB));
    // Starting from the source leaves the frame pixels, which no window is centred on, as they
    // were.
    std::vector<TRGB> out = src;
    const TRGB white = IXMakeRGB(255, 255, 255);
    const bool edges = MedianOp == mfEdgeExtract;
    TIXProgressSender progress(fOnProgress, this);
    auto at = [&](int x, int y) -> const TRGB& { return src[std::size_t(y) * w + std::size_t(x)]; };
    // The frame of hy rows and hx columns keeps the source (white for edges).
    for (int y = 0; y < H; ++y) {
      const bool border = y < hy || y >= H - hy;
      for (int x = 0; x < W; ++x)
        if (edges && (border || x < hx || x >= W - hx)) out[std::size_t(y) * w + std::size_t(x)] = white;
      if (border) progress.Send(int(double(y) / H * 100) + 1);
    }
    std::array<int, 256> hist{};
    TQuantile Q1(hist, q1), Q2(hist, q2), Q3(hist, q3);
    // The other cases never ask for a level, so the histogram is not maintained for them.
    const bool useQ = edges || (MedianOp == mfMedianFilter && thr != 0);
    // Adds (d = 1) or removes (d = -1) one window column centred on row y0, keeping bins and
    // quantiles in step.
    auto change = [&](int x, int y0, int d) {
      for (int y = y0 - hy; y <= y0 + hy; ++y) {
        const int key = Key(at(x, y));
        hist[std::size_t(key)] += d;
        for (TQuantile* q : {&Q1, &Q2, &Q3}) d > 0 ? q->Added(key) : q->Removed(key);
      }
    };
    for (int y = hy; y < H - hy; ++y) {
      if (y % 10 == 0) progress.Send(int(double(y) / H * 100) + 1);
      // With fewer columns than the window there is no centre to process, and filling the first
      // window would read past the row.
      if (W <= 2 * hx) continue;
      hist.fill(0);
      for (TQuantile* q : {&Q1, &Q2, &Q3}) q->Reset();
      if (useQ)
        for (int x = 0; x < WindowX; ++x) change(x, y, 1);
      for (int x = hx; x < W - hx; ++x) {
        // The first window of the row is already complete; from then on one column leaves on the
        // left and one enters on the right.
        if (useQ && x > hx) {
          change(x - hx - 1, y, -1);
          change(x + hx, y, 1);
        }
        const TRGB c = at(x, y);
        int sum[3] = {0, 0, 0};
        for (int yy = y - hy; yy <= y + hy; ++yy)
          for (int xx = x - hx; xx <= x + hx; ++xx) {
            const TRGB& p = at(xx, yy);
            sum[0] += p.r;
            sum[1] += p.g;
            sum[2] += p.b;
          }
        sum[0] -= c.r;
        sum[1] -= c.g;
        sum[2] -= c.b;
        const int mr = std::min(255, sum[0] / (N - 1)), mg = std::min(255, sum[1] / (N - 1)),
                  mb = std::min(255, sum[2] / (N - 1));
        TRGB nearest = white;
        // Above the largest possible distance, 765, so the first neighbour always replaces white.
        int best = 1 << 30;
        for (int yy = y - hy; yy <= y + hy && best > 0; ++yy)
          for (int xx = x - hx; xx <= x + hx; ++xx) {
            if (xx == x && yy == y) continue;
            const TRGB& p = at(xx, yy);
            const int d = std::abs(p.r - mr) + std::abs(p.g - mg) + std::abs(p.b - mb);
            // Strictly smaller, so among equal distances the first in row order wins.
            if (d < best) {
              best = d;
              nearest = p;
              if (d == 0) break;  // an exact match ends the search
            }
          }
        TRGB& o = out[std::size_t(y) * w + std::size_t(x)];
        if (MedianOp == mfMedianFilter) {
          bool keep = false;
          if (thr != 0) {
            // The pixel survives only if all three channels are closer to the median key than the
            // spread between the outer quantiles. In a flat window the spread is 0, so nothing is
            // kept and the nearest neighbour is used.
            const int m = Q2.Level(), iqr = Q3.Level() - Q1.Level();
            keep = std::abs(c.r - m) < iqr && std::abs(c.g - m) < iqr && std::abs(c.b - m) < iqr;
          }
          o = keep ? c : nearest;
        } else if (MedianOp == mfSharpen) {
          auto sharp = [&](int cv, int m) {
            // If centre and neighbour are equal this returns the same level plus offset. With
            // Multiplier 50 and N = 9, centre 120 against 100 gives (120 x 27.88 - 900) / 18.88 =
            // 129.
            return TruncClamp((cv * NN - m * N) * k + offset);
          };
          o = IXMakeRGB(sharp(c.r, nearest.r), sharp(c.g, nearest.g), sharp(c.b, nearest.b));
        } else {
          // Only green is compared with the median key. With Contrast 50, N = 9 and Brightness 50,
          // k is 3.125, so green 5 above the median gives v = 140; at Threshold 50, 255 - 140 =
          // 115 is below 128 and the pixel turns black. A difference of 4 gives 112 and stays
          // white.
          const int v = TruncClamp((double(c.g) * N - double(Q2.Level()) * N) * k + offset);
          o = 255 - v < thr ? IXMakeRGB(0, 0, 0) : white;
        }
      }
    }
    for (int y = 0; y < H; ++y) std::memcpy(bmp->GetScanLine(y), &out[std::size_t(y) * w], w * sizeof(TRGB));
  });
}
