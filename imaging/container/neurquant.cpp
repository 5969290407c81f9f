// NeuQuant neural-network colour quantiser with the published constants; the
// network size is the colour count asked for.
#include "imaging/container/neurquant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/container/ixbitmap.h"

namespace {
// Trains a row of colour neurons on sampled pixels and turns them into a palette, all inside the
// constructor. Learn takes one pixel at a time, lets Contest choose a neuron, then pulls it and
// its neighbours towards that pixel with a strength and reach that shrink as training goes on.
// Unbias must run last, because the component arrays hold values scaled by 16 until then.
constexpr int kNetBiasShift = 4;
constexpr int kCycles = 100;
constexpr int kIntBiasShift = 16;
constexpr std::int32_t kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr std::int32_t kBeta = kIntBias >> kBetaShift;
constexpr std::int32_t kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusDec = 30;
constexpr int kInitAlpha = 1 << 10;
constexpr int kRadBias = 1 << 8;
// Equals kInitAlpha * kRadBias, so dividing by it removes both scales carried by the fRadPower
// entries.
constexpr std::int64_t kAlphaRadBias = 1 << 18;
constexpr int kPrimes[4] = {499, 491, 487, 503};
}  // namespace

int TNeuQuant::SamplingFactor(std::int64_t Pixels, int Quality) {
  // Quality 100 gives 1, 50 gives trunc(14.5) + 1 = 15 and 0 gives 30; a value outside 0..100
  // falls through to the pixel count.
  if (Quality >= 0 && Quality <= 100) return int(std::trunc((100 - Quality) / 100.0 * 29)) + 1;
  if (Pixels < 2000) return 1;
  // 150000 pixels give 13 + 2 = 15; the clamp holds very large images at 30.
  const double f = std::nearbyint(double(Pixels - 2000) * 13 / 148000 + 2);
  return int(std::clamp(f, 1.0, 30.0));
}

TNeuQuant::TNeuQuant(TIXBitmap* Bitmap, int NCol, int Quality)
    : fNetSize(std::max(NCol, 1)),
      fB(std::size_t(fNetSize)),
      fG(std::size_t(fNetSize)),
      fR(std::size_t(fNetSize)),
      fBias(std::size_t(fNetSize), 0),
      fFreq(std::size_t(fNetSize), kIntBias / fNetSize),

      fRadPower(std::size_t(std::max(fNetSize >> 3, 1)), 0),
      fPalette(std::size_t(fNetSize)) {
  for (int i = 0; i < fNetSize; ++i) {
    // The neurons start as an even grey ramp: with 256 of them, number 128 starts at 2048, which
    // is level 128 times 16.
    const auto v = std::int32_t((std::int64_t(i) << (kNetBiasShift + 8)) / fNetSize);
    fB[std::size_t(i)] = fG[std::size_t(i)] = fR[std::size_t(i)] = v;
  }
  const std::int64_t pixels = std::int64_t(Bitmap->Width()) * Bitmap->Height();
  Learn(Bitmap, SamplingFactor(pixels, Quality));
  Unbias();
  for (int i = 0; i < fNetSize; ++i)
    fPalette[std::size_t(i)] = TRGB{std::uint8_t(fB[std::size_t(i)]), std::uint8_t(fG[std::size_t(i)]),
                                    std::uint8_t(fR[std::size_t(i)])};
}

// The winner by distance minus bias; every neuron's frequency decays and its
// bias grows on the way, the plain nearest one is made less likely next time.
int TNeuQuant::Contest(int b, int g, int r) {
  const std::int32_t *nb = fB.data(), *ng = fG.data(), *nr = fR.data();
  std::int32_t *bias = fBias.data(), *freq = fFreq.data();
  std::int32_t bestd = INT32_MAX, bestbiasd = INT32_MAX;
  int bestpos = 0, bestbiaspos = 0;
  for (int i = 0; i < fNetSize; ++i) {
    const std::int32_t dist = std::abs(nb[i] - b) + std::abs(ng[i] - g) + std::abs(nr[i] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    // Bias has 16 fraction bits and distances have 4, hence the shift by 12.
    const std::int32_t biasdist = dist - (bias[i] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    const std::int32_t betafreq = freq[i] >> kBetaShift;
    freq[i] -= betafreq;
    bias[i] += betafreq << kGammaShift;
  }
  freq[bestpos] += kBeta;
  // Costs the nearest neuron 65536 >> 12 = 16 distance units, one 8-bit level, in later contests.
  bias[bestpos] -= kBetaGamma;
  return bestbiaspos;
}

void TNeuQuant::AlterSingle(int alpha, int i, int b, int g, int r) {
  const auto k = std::size_t(i);
  // At the initial alpha of 1024 the neuron lands exactly on the sample; at 512 it moves half way.
  fB[k] -= alpha * (fB[k] - b) / kInitAlpha;
  fG[k] -= alpha * (fG[k] - g) / kInitAlpha;
  fR[k] -= alpha * (fR[k] - r) / kInitAlpha;
}

void TNeuQuant::AlterNeigh(int rad, int i, int b, int g, int r) {
  // Both bounds are exclusive, so neighbours up to rad - 1 away move and the index stays inside
  // the network.
  const int lo = std::max(i - rad, -1), hi = std::min(i + rad, fNetSize);
  auto move = [&](int n, std::int64_t a) {
    const auto k = std::size_t(n);
    fB[k] -= std::int32_t(a * (fB[k] - b) / kAlphaRadBias);
    fG[k] -= std::int32_t(a * (fG[k] - g) / kAlphaRadBias);
    fR[k] -= std::int32_t(a * (fR[k] - r) / kAlphaRadBias);
  };
  int j = i + 1, k = i - 1, q = 0;
  while (j < hi || k > lo) {
    // Entry 0 is skipped since AlterSingle has already moved the centre. With rad 4, the nearest
    // neighbours get 240/256 of alpha.
    const std::int64_t a = fRadPower[std::size_t(++q)];
    if (j < hi) move(j++, a);
    if (k > lo) move(k--, a);
  }
}

void TNeuQuant::Learn(TIXBitmap* Bitmap, int SampleFac) {
  const int w = Bitmap->Width();
  const std::int64_t pixels = std::int64_t(w) * Bitmap->Height();
  const std::int64_t lengthcount = pixels * 3;
  const int alphadec = 30 + (SampleFac - 1) / 3;
  const std::int64_t samplepixels = lengthcount / (3 * SampleFac);
  // Gives about 100 decay steps; the minimum of 1 keeps the modulo below valid for tiny images.
  const std::int64_t delta = std::max<std::int64_t>(samplepixels / kCycles, 1);
  int alpha = kInitAlpha;
  int radius = (fNetSize >> 3) << kRadiusBiasShift;
  int rad = radius >> kRadiusBiasShift;
  // A radius of 1 reaches no neighbour, so it counts as none; networks under 16 neurons therefore
  // start without neighbourhood updates.
  if (rad <= 1) rad = 0;
  auto radPowers = [&] {
    for (int i = 0; i < rad; ++i)
      fRadPower[std::size_t(i)] = std::int32_t(std::int64_t(alpha) *
                                               ((std::int64_t(rad) * rad - std::int64_t(i) * i) * kRadBias /
                                                (std::int64_t(rad) * rad)));
  };
  radPowers();
  int step = kPrimes[3];
  // A prime that does not divide the count shares no factor with it, so the walk meets every pixel
  // before repeating one.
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
      // Integer division stops the decay once alpha is below alphadec, so alpha never reaches
      // zero.
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      radPowers();
    }
  }
}

void TNeuQuant::Unbias() {
  // Adding 8 before the shift rounds to nearest; the cap matters because 4088 and above would
  // round to 256 and wrap in the palette's bytes.
  for (auto* c : {&fB, &fG, &fR})
    for (std::int32_t& v : *c) v = std::min((v + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 255);
}
