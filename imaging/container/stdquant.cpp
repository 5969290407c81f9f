// Box-split colour quantiser: the box with the largest spread is cut where the
// two halves separate best, until the colour count is reached.
#include "imaging/container/stdquant.h"

#include <algorithm>
#include <cmath>

#include "imaging/container/ixbitmap.h"

namespace {
constexpr int Cell(int r, int g, int b) { return (r << 10) | (g << 5) | b; }
}  // namespace

TStdQuant::TStdQuant(TIXBitmap* Bitmap, int NCol) : fHist(32768, 0) {
  NCol = std::clamp(NCol, 1, 256);
  const int w = Bitmap->Width(), h = Bitmap->Height();
  TBox first;
  // The colour sums of each cell give every box the mean of its own pixels.
  std::vector<std::array<std::uint64_t, 3>> sums(32768, {0, 0, 0});
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = Bitmap->GetScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const int b = p[0] >> 3, g = p[1] >> 3, r = p[2] >> 3;
      const auto cell = std::size_t(Cell(r, g, b));
      ++fHist[cell];
      sums[cell][0] += p[2];
      sums[cell][1] += p[1];
      sums[cell][2] += p[0];
      ++first.hist[0][std::size_t(r)];
      ++first.hist[1][std::size_t(g)];
      ++first.hist[2][std::size_t(b)];
    }
  }
  // Full-width counters: the pixel count of a large image does not fit 16 or 32 bits.
  fTotal = std::int64_t(w) * h;
  first.count = fTotal;
  Stats(first);
  fBoxes.push_back(first);

  while (int(fBoxes.size()) < NCol) {
    int pick = -1;
    for (int i = 0; i < int(fBoxes.size()); ++i)
      if (fBoxes[std::size_t(i)].err > 0 && (pick < 0 || fBoxes[std::size_t(i)].err > fBoxes[std::size_t(pick)].err))
        pick = i;
    if (pick < 0) break;
    TBox bestLo, bestHi;
    double bestSum = 0;
    bool found = false;
    for (int c = 0; c < 3; ++c) {
      TBox lo, hi;
      if (!Cut(fBoxes[std::size_t(pick)], c, lo, hi)) continue;
      const double sum = lo.err + hi.err;
      if (!found || sum < bestSum) {
        found = true;
        bestSum = sum;
        bestLo = lo;
        bestHi = hi;
      }
    }
    if (!found) {
      fBoxes[std::size_t(pick)].err = 0;
      continue;
    }
    fBoxes[std::size_t(pick)] = bestLo;
    fBoxes.push_back(bestHi);
  }

  for (int i = 0; i < int(fBoxes.size()); ++i) {
    const TBox& b = fBoxes[std::size_t(i)];
    std::uint64_t s[3] = {0, 0, 0};
    for (int r = b.lo[0]; r < b.hi[0]; ++r)
      for (int g = b.lo[1]; g < b.hi[1]; ++g)
        for (int bl = b.lo[2]; bl < b.hi[2]; ++bl) {
          const auto cell = std::size_t(Cell(r, g, bl));
          for (int c = 0; c < 3; ++c) s[c] += sums[cell][std::size_t(c)];
        }
    // The mean of the box's pixels, not its 5-bit level times 8: that would
    // darken every colour by half a cell and could never give white.
    auto mean = [&](int c) {
      return b.count ? std::uint8_t(std::min<std::uint64_t>((s[c] + std::uint64_t(b.count) / 2) / std::uint64_t(b.count), 255))
                     : std::uint8_t(0);
    };
    fColors.push_back(IXMakeRGB(mean(0), mean(1), mean(2)));
  }
}

void TStdQuant::Stats(TBox& b) const {
  b.err = 0;
  if (b.count == 0) return;
  for (int c = 0; c < 3; ++c) {
    double s1 = 0, s2 = 0;
    for (int k = b.lo[c]; k < b.hi[c]; ++k) {
      const double n = double(b.hist[c][std::size_t(k)]);
      s1 += k * n;
      s2 += double(k) * k * n;
    }
    b.mean[c] = s1 / double(b.count);
    b.err += s2 - b.mean[c] * b.mean[c] * double(b.count);
  }
  b.err /= double(fTotal);
}

// Marginal histograms and the pixel count of the cells inside the box's bounds.
void TStdQuant::Marginals(TBox& b) const {
  for (auto& m : b.hist) m.fill(0);
  b.count = 0;
  for (int r = b.lo[0]; r < b.hi[0]; ++r)
    for (int g = b.lo[1]; g < b.hi[1]; ++g)
      for (int bl = b.lo[2]; bl < b.hi[2]; ++bl) {
        const std::int64_t n = fHist[std::size_t(Cell(r, g, bl))];
        if (!n) continue;
        b.hist[0][std::size_t(r)] += n;
        b.hist[1][std::size_t(g)] += n;
        b.hist[2][std::size_t(bl)] += n;
        b.count += n;
      }
}

// Bounds narrowed to the first and last level that holds pixels.
void TStdQuant::Shrink(TBox& b) const {
  for (int c = 0; c < 3; ++c) {
    int lo = b.lo[c], hi = b.hi[c];
    while (lo < hi - 1 && b.hist[c][std::size_t(lo)] == 0) ++lo;
    while (hi > lo + 1 && b.hist[c][std::size_t(hi - 1)] == 0) --hi;
    b.lo[c] = lo;
    b.hi[c] = hi;
  }
}

bool TStdQuant::Cut(const TBox& b, int c, TBox& lower, TBox& upper) const {
  const int lo = b.lo[c], hi = b.hi[c];
  if (hi == lo + 1) return false;
  const double m = b.mean[c];
  const std::int64_t N = b.count;
  const auto& h = b.hist[c];
  const int s = int(std::nearbyint((lo + m) / 2)), e = int(std::nearbyint((hi + m) / 2));
  std::int64_t n = 0;
  for (int k = lo; k < s; ++k) n += h[std::size_t(k)];
  double T = 0, bestScore = -1;
  int best = s;
  std::int64_t bestCount = N;
  for (int k = s; k <= e && k < hi; ++k) {
    n += h[std::size_t(k)];
    if (n == N) break;
    T += double(h[std::size_t(k)]) * k / double(N);
    const double score = double(n) / double(N - n) * (m - T) * (m - T);
    if (score > bestScore) {
      bestScore = score;
      best = k;
      bestCount = n;
    }
  }
  if (bestCount == 0 || bestCount == N) return false;
  lower = b;
  lower.hi[c] = best + 1;
  upper = b;
  upper.lo[c] = best + 1;
  Marginals(lower);
  for (int ch = 0; ch < 3; ++ch)
    for (int k = 0; k < 32; ++k) upper.hist[ch][std::size_t(k)] = b.hist[ch][std::size_t(k)] - lower.hist[ch][std::size_t(k)];
  upper.count = N - lower.count;
  if (lower.count == 0 || upper.count == 0) return false;
  Shrink(lower);
  Shrink(upper);
  Stats(lower);
  Stats(upper);
  return true;
}
