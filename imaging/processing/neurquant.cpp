// NeuQuant neural-network colour quantiser with the published constants; the
// network size is the colour count asked for.
#include "imaging/processing/neurquant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/container/ixbitmap.h"

namespace {
// Channel values in the network carry four fraction bits, so a byte of 200 is held as 3200;
// frequencies and biases carry sixteen.
constexpr int kNetBiasShift = 4;
constexpr int kCycles = 100;
constexpr int kIntBiasShift = 16;
constexpr std::int64_t kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr std::int64_t kBeta = kIntBias >> kBetaShift;
constexpr std::int64_t kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusDec = 30;
constexpr int kInitAlpha = 1 << 10;
constexpr int kRadBias = 1 << 8;
// Equals kInitAlpha times kRadBias, 1024 * 256, so a weight at full alpha and full radius strength
// divides out to exactly 1.
constexpr std::int64_t kAlphaRadBias = 1 << 18;
constexpr int kPrimes[4] = {499, 491, 487, 503};
}  // namespace

// A Quality of 0 to 100 sets the step directly: 100 gives 1, 50 gives 15 and 0 gives 30. Other
// values let the image size decide, so 150000 pixels give 13 + 2 = 15.
int TNeuQuant::SamplingFactor(std::int64_t Pixels, int Quality) {
  if (Quality >= 0 && Quality <= 100) return int(std::trunc((100 - Quality) / 100.0 * 29)) + 1;
  if (Pixels < 2000) return 1;
  const double f = std::nearbyint(double(Pixels - 2000) * 13 / 148000 + 2);
  return int(std::clamp(f, 1.0, 30.0));
}

// Does the whole training, so the object is ready for Search afterwards. The neurons start evenly
// spaced on the grey diagonal: of 256, number 128 starts at 2048, which is level 128. The bitmap
// is read as three bytes per pixel.
TNeuQuant::TNeuQuant(TIXBitmap* Bitmap, int NCol, int Quality)
    : fNetSize(std::max(NCol, 1)),
      fNet(std::size_t(fNetSize)),
      fBias(std::size_t(fNetSize), 0),
      fFreq(std::size_t(fNetSize), kIntBias / fNetSize),
      fRadPower(std::size_t(std::max(fNetSize >> 3, 1)), 0),
      fPalette(std::size_t(fNetSize)) {
  for (int i = 0; i < fNetSize; ++i) {
    const int v = int((std::int64_t(i) << (kNetBiasShift + 8)) / fNetSize);
    fNet[std::size_t(i)] = TNeuron{{v, v, v, i}};
  }
  const std::int64_t pixels = std::int64_t(Bitmap->Width()) * Bitmap->Height();
  Learn(Bitmap, SamplingFactor(pixels, Quality));
  Unbias();
  // The palette has to be filled before BuildIndex reorders the neurons. Here v[3] still equals
  // the position, and Search later returns it as the palette index.
  for (int i = 0; i < fNetSize; ++i) {
    const TNeuron& n = fNet[std::size_t(i)];
    fPalette[std::size_t(i)] = TRGB{std::uint8_t(n.v[0]), std::uint8_t(n.v[1]), std::uint8_t(n.v[2])};
  }
  BuildIndex();
}

// Finds two neurons: the nearest one gets the frequency credit, while the one nearest after
// subtracting its bias is returned for training. Neurons that seldom win gain bias and so get
// their turn.
int TNeuQuant::Contest(int b, int g, int r) {
  std::int64_t bestd = INT64_MAX, bestbiasd = INT64_MAX;
  int bestpos = 0, bestbiaspos = 0;
  for (int i = 0; i < fNetSize; ++i) {
    const int* n = fNet[std::size_t(i)].v;
    const std::int64_t dist = std::abs(n[0] - b) + std::abs(n[1] - g) + std::abs(n[2] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    // The shift by 12 brings the bias to the scale of the distance. One win costs 65536 of bias,
    // which is 16 here, or one colour level.
    const std::int64_t biasdist = dist - (fBias[std::size_t(i)] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    const std::int64_t betafreq = fFreq[std::size_t(i)] >> kBetaShift;
    fFreq[std::size_t(i)] -= betafreq;
    fBias[std::size_t(i)] += betafreq << kGammaShift;
  }
  fFreq[std::size_t(bestpos)] += kBeta;
  fBias[std::size_t(bestpos)] -= kBetaGamma;
  return bestbiaspos;
}

// Moves the neuron by alpha/1024 of the way to the sample: all the way at the initial alpha, half
// the way at 512.
void TNeuQuant::AlterSingle(int alpha, int i, int b, int g, int r) {
  int* n = fNet[std::size_t(i)].v;
  n[0] -= int(std::int64_t(alpha) * (n[0] - b) / kInitAlpha);
  n[1] -= int(std::int64_t(alpha) * (n[1] - g) / kInitAlpha);
  n[2] -= int(std::int64_t(alpha) * (n[2] - r) / kInitAlpha);
}

// Pulls the neighbours on both sides, weaker with distance. Both bounds are exclusive, so q stays
// below rad and inside fRadPower. At radius 32, distance 16 weighs 192 of 256, three quarters of
// alpha.
void TNeuQuant::AlterNeigh(int rad, int i, int b, int g, int r) {
  const int lo = std::max(i - rad, -1), hi = std::min(i + rad, fNetSize);
  int j = i + 1, k = i - 1, q = 0;
  while (j < hi || k > lo) {
    const std::int64_t a = fRadPower[std::size_t(++q)];
    if (j < hi) {
      int* p = fNet[std::size_t(j++)].v;
      p[0] -= int(a * (p[0] - b) / kAlphaRadBias);
      p[1] -= int(a * (p[1] - g) / kAlphaRadBias);
      p[2] -= int(a * (p[2] - r) / kAlphaRadBias);
    }
    if (k > lo) {
      int* p = fNet[std::size_t(k--)].v;
      p[0] -= int(a * (p[0] - b) / kAlphaRadBias);
      p[1] -= int(a * (p[1] - g) / kAlphaRadBias);
      p[2] -= int(a * (p[2] - r) / kAlphaRadBias);
    }
  }
}

// An empty bitmap gives no samples, so the loop with its divisions by width and pixel count is not
// entered.
void TNeuQuant::Learn(TIXBitmap* Bitmap, int SampleFac) {
  const int w = Bitmap->Width();
  const std::int64_t pixels = std::int64_t(w) * Bitmap->Height();
  const std::int64_t lengthcount = pixels * 3;
  const int alphadec = 30 + (SampleFac - 1) / 3;
  const std::int64_t samplepixels = lengthcount / (3 * SampleFac);
  // Alpha and radius shrink after each hundredth of the samples; the minimum of 1 keeps the modulo
  // below defined for tiny images.
  const std::int64_t delta = std::max<std::int64_t>(samplepixels / kCycles, 1);
  int alpha = kInitAlpha;
  int radius = (fNetSize >> 3) << kRadiusBiasShift;
  int rad = radius >> kRadiusBiasShift;
  // Because the bounds in AlterNeigh are exclusive, a radius of 1 reaches no neighbour and is
  // treated as 0.
  if (rad <= 1) rad = 0;
  auto radPowers = [&] {
    for (int i = 0; i < rad; ++i)
      fRadPower[std::size_t(i)] = std::int64_t(alpha) * ((std::int64_t(rad) * rad - std::int64_t(i) * i) * kRadBias /
                                                          (std::int64_t(rad) * rad));
  };
  radPowers();
  int step = kPrimes[3];
  // A prime that does not divide the length shares no factor with the pixel count, so the walk
  // meets all pixels before it repeats one.
  for (int i = 0; i < 3; ++i)
    if (lengthcount % kPrimes[i] != 0) {
      step = kPrimes[i];
      break;
    }
  // The pixel index walks the image by a prime step, modulo the pixel count, so
  // that the samples spread over the whole picture.
  std::int64_t pos = 0;
  int cachedRow = -1;
  const std::uint8_t* row = nullptr;
  for (std::int64_t i = 0; i < samplepixels;) {
    const int y = int(pos / w), x = int(pos % w);
    if (y != cachedRow) {
      row = Bitmap->GetScanLine(y);
      cachedRow = y;
    }
    const std::uint8_t* p = row + std::size_t(x) * 3;
    const int b = p[0] << kNetBiasShift, g = p[1] << kNetBiasShift, r = p[2] << kNetBiasShift;
    const int j = Contest(b, g, r);
    AlterSingle(alpha, j, b, g, r);
    if (rad) AlterNeigh(rad, j, b, g, r);
    pos = (pos + step) % pixels;
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / alphadec;
      // The radius has six fraction bits to shrink smoothly: 256 colours start at 2048, or 32, and
      // the first step leaves 1980, or 30.
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      radPowers();
    }
  }
}

void TNeuQuant::Unbias() {
  for (int i = 0; i < fNetSize; ++i) {
    int* n = fNet[std::size_t(i)].v;
    // Rounds the four fraction bits away, 3208 becoming 201. The cap matters for large networks:
    // with 512 neurons the last one starts at 4088, which would round to 256.
    for (int j = 0; j < 3; ++j) n[j] = std::min((n[j] + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 255);
    n[3] = i;
  }
}

// Sorts the network by green and indexes the first neuron of each green level.
void TNeuQuant::BuildIndex() {
  int previouscol = 0, startpos = 0;
  const int maxnetpos = fNetSize - 1;
  for (int i = 0; i < fNetSize; ++i) {
    int smallpos = i, smallval = fNet[std::size_t(i)].v[1];
    for (int j = i + 1; j < fNetSize; ++j)
      if (fNet[std::size_t(j)].v[1] < smallval) {
        smallpos = j;
        smallval = fNet[std::size_t(j)].v[1];
      }
    if (i != smallpos) std::swap(fNet[std::size_t(i)], fNet[std::size_t(smallpos)]);
    if (smallval != previouscol) {
      // The entry is the middle of the run of equal greens: a run from 10 with the next level at
      // 14 gives 12. Levels without a neuron point to the start of the next higher one.
      fNetIndex[previouscol] = (startpos + i) >> 1;
      for (int j = previouscol + 1; j < smallval; ++j) fNetIndex[j] = i;
      previouscol = smallval;
      startpos = i;
    }
  }
  // Closes the last run, and sends greens above it to the last neuron.
  fNetIndex[previouscol] = (startpos + maxnetpos) >> 1;
  for (int j = previouscol + 1; j < 256; ++j) fNetIndex[j] = maxnetpos;
}

// Walks up and down from the indexed position and returns the palette index with the smallest sum
// of channel differences. The starting bound of 1000 exceeds the largest possible sum, 765, so
// some neuron is always accepted.
int TNeuQuant::Search(const TRGB& c) const {
  const int b = c.b, g = c.g, r = c.r;
  int bestd = 1000, best = -1;
  int i = fNetIndex[g], j = i - 1;
  while (i < fNetSize || j >= 0) {
    if (i < fNetSize) {
      const int* p = fNet[std::size_t(i)].v;
      int dist = p[1] - g;
      if (dist >= bestd) {
        // The neurons are sorted by green, so once green alone differs by bestd or more, nothing
        // further on this side can be nearer.
        i = fNetSize;
      } else {
        ++i;
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
    if (j >= 0) {
      const int* p = fNet[std::size_t(j)].v;
      int dist = g - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        dist = std::abs(dist) + std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
  }
  return best;
}
