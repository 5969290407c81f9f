// Camera RAW: white balance, colour interpolation of filter-pattern sensors,
// conversion to RGB with the luminance histogram, and the fixed matrices.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixthreadpool.h"

// Turns the balanced, unpacked samples in Image into RGB, four 16-bit samples per pixel, working
// in place. For a filter-pattern sensor the order is fixed: apply_white_balance takes off the
// black level and applies the gains, interpolate_bilinear fills in the colours each pixel lacks,
// and build_rgb_and_histogram makes RGB and replaces the fourth sample by a luminance. The matrix
// functions set ColourMatrix and UseMatrix, which the first and last of these steps read. The
// passes over the picture run in bands of rows, which share no counters, so the result does not
// depend on the number of threads.
int raw_band_count(int Rows) { return std::clamp(Rows / 64, 1, 64); }

// The bands follow one another without gap or overlap: 200 rows make 3 bands, 0 to 66, 66 to 133
// and 133 to 200. The index given to Band stays below raw_band_count(Rows), so callers size their
// per-band storage with that function. The 64-bit product keeps Rows * b from overflowing.
void raw_in_bands(int Rows, const std::function<void(int, int, int)>& Band, bool Parallel) {
  const int bands = raw_band_count(Rows);
  const auto run = [&](int b) { Band(b, int(std::int64_t(Rows) * b / bands), int(std::int64_t(Rows) * (b + 1) / bands)); };
  IXRunSlices(bands, Parallel ? bands - 1 : 0, run, [](int) { return true; });
}

void apply_white_balance(TIXRawDecoder& D) {
  // From here on WhiteLevel is relative to black, and build_rgb_and_histogram relies on that for
  // its limit. A second call on the same decoder would subtract Black again.
  D.WhiteLevel -= D.Black;
  const int colours = std::clamp(D.Colors, 0, 4);
  const auto pixelsOf = [&](int From, int To) {
    return std::pair<std::size_t, std::size_t>(std::size_t(From) * std::size_t(D.Width), std::size_t(To) * std::size_t(D.Width));
  };
  if (D.UseAutoWB || (D.UseCameraWB && D.CameraRed == -1)) {
    // Sums of whole numbers: exact in any order, so the bands add up to the sequential sum.
    const int bands = raw_band_count(D.Height);
    std::vector<std::array<double, 4>> sums(std::size_t(bands), std::array<double, 4>{});
    std::vector<std::array<std::int64_t, 4>> counts(std::size_t(bands), std::array<std::int64_t, 4>{});
    raw_in_bands(D.Height, [&](int b, int From, int To) {
      auto& sum = sums[std::size_t(b)];
      auto& count = counts[std::size_t(b)];
      const auto [p0, p1] = pixelsOf(From, To);
      for (std::size_t p = p0; p < p1; ++p)
        for (int c = 0; c < colours; ++c) {
          int v = D.Image[p * 4 + std::size_t(c)];
          // Zero marks a colour the pixel has no sample of, so it must not pull the average down.
          if (v == 0) continue;
          v -= D.Black;
          // Samples near saturation no longer show the true colour ratio. With Black 100 and a
          // white level of 4095, WhiteLevel is now 3995, so a raw 4000 becomes 3900, above 3895,
          // and is left out.
          if (v > D.WhiteLevel - 100) continue;
          sum[std::size_t(c)] += std::max(v, 0);
          ++count[std::size_t(c)];
        }
    });
    double sum[4] = {}, avg[4] = {}, dmax = 0;
    std::int64_t count[4] = {};
    for (int b = 0; b < bands; ++b)
      for (int c = 0; c < 4; ++c) {
        sum[c] += sums[std::size_t(b)][std::size_t(c)];
        count[c] += counts[std::size_t(b)][std::size_t(c)];
      }
    // The brightest channel gets gain 1 and the others are raised to it: averages 500, 1000 and
    // 800 give gains 2, 1 and 1.25.
    for (int c = 0; c < colours; ++c)
      if (count[c]) {
        avg[c] = sum[c] / double(count[c]);
        dmax = std::max(dmax, avg[c]);
      }
    // A channel without usable samples keeps its gain.
    for (int c = 0; c < colours; ++c)
      if (avg[c] > 0) D.ChannelGain[c] = float(dmax / avg[c]);
  }
  // When automatic balance is also on, this runs after it and replaces its gains. Patch samples at
  // or below black add nothing to the sum but still count, which lowers their colour's average.
  if (D.UseCameraWB && D.CameraRed != -1) {
    double sum[4] = {};
    int count[4] = {};
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const int c = cfa_colour(D, row, col);
        const int v = int(D.WhitePatch[row][col]) - D.Black;
        if (v > 0) sum[c] += v;
        ++count[c];
      }
    double avg[4] = {}, dmin = 1.7e308, dmax = 0;
    for (int c = 0; c < colours; ++c) {
      if (!count[c]) continue;
      avg[c] = sum[c] / count[c];
      dmin = std::min(dmin, avg[c]);
      dmax = std::max(dmax, avg[c]);
    }
    // The patch is used only if each colour found in it averages above black, since a zero average
    // would make an infinite gain. Otherwise the camera's own red and blue factors serve, if both
    // are non-zero; failing that, the gains stay as they were.
    if (dmin > 0) {
      for (int c = 0; c < colours; ++c)
        if (count[c]) D.ChannelGain[c] = float(dmax / avg[c]);
    } else if (D.CameraRed != 0 && D.CameraBlue != 0) {
      D.ChannelGain[0] = D.CameraRed;
      D.ChannelGain[1] = 1;
      D.ChannelGain[2] = D.CameraBlue;
      D.ChannelGain[3] = 1;
    }
  }
  if (!D.UseMatrix) {
    D.ChannelGain[0] *= D.RedScale;
    D.ChannelGain[2] *= D.BlueScale;
  }
  // Every sample value's result, once per channel: a white level above the sample
  // range (a Kodak curve can give one) still ends at the range; zero stays zero.
  const double white = std::clamp(D.WhiteLevel, 0, 65535);
  // Reads the final gains, so the table below can be filled only after all the gain steps. With
  // Black 100 and gain 2, a sample of 600 gives 1000; one below black gives 0.
  const auto balanced = [&](int c, int v) {
    return v == 0 ? std::uint16_t(0)
                  : std::uint16_t(std::clamp<double>(std::trunc(double(v - D.Black) * D.ChannelGain[c]), 0, white));
  };
  // A table of every value pays off only for images with more samples than it has.
  const bool tabled = std::int64_t(D.Width) * D.Height > 65536;
  std::vector<std::uint16_t> map(tabled ? std::size_t(colours) * 65536 : 0);
  for (int c = 0; c < colours && tabled; ++c)
    for (int v = 0; v < 65536; ++v) map[std::size_t(c) * 65536 + std::size_t(v)] = balanced(c, v);
  raw_in_bands(D.Height, [&](int, int From, int To) {
    const auto [p0, p1] = pixelsOf(From, To);
    for (std::size_t p = p0; p < p1; ++p) {
      std::uint16_t* s = &D.Image[p * 4];
      for (int c = 0; c < colours; ++c) s[c] = tabled ? map[std::size_t(c) * 65536 + s[c]] : balanced(c, s[c]);
    }
  });
}

// The outermost rows and columns are not filled in, as they lack neighbours; the caller sets Trim
// to 1 so that later steps skip them.
void interpolate_bilinear(TIXRawDecoder& D) {
  if (D.Filters == 0 || D.Height < 3 || D.Width < 3) return;
  // Per pattern phase (row mod 8, column parity), for each colour the centre
  // lacks: its neighbours (sample offsets from the centre pixel) with weight 2
  // on the edges and 1 on the corners, and the weights' sum.
  struct Fill {
    // Shift is the power of two equal to Sum, or -1 when a division is needed. MeanShift is set
    // only for equal weights over 2 or 4 neighbours and takes precedence over Shift.
    int Colour = 0, Count = 0, Sum = 0, Shift = -1, MeanShift = -1;
    std::ptrdiff_t Offset[8] = {};
    int Weight[8] = {};
  };
  struct Phase {
    Fill F[3];
    int FillCount = 0;
  };
  Phase phases[8][2];
  const std::ptrdiff_t w = D.Width;
  // Columns 1 and 2 stand for the odd and even parity and keep col + dx from going negative.
  for (int row = 0; row < 8; ++row)
    for (int col = 1; col < 3; ++col) {
      Phase& ph = phases[row][col & 1];
      Fill byColour[4];
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dy == 0 && dx == 0) continue;
          const int colour = cfa_colour(D, row + dy, col + dx);
          Fill& f = byColour[colour];
          // The offset leads straight to the neighbour's sample of its own colour. In a row of
          // 1000 pixels, colour 0 of the upper left neighbour lies at (-1000 - 1) * 4 = -4004.
          f.Offset[f.Count] = (w * dy + dx) * 4 + colour;
          f.Weight[f.Count] = (dy == 0 || dx == 0) ? 2 : 1;
          f.Sum += f.Weight[f.Count++];
        }
      const int own = cfa_colour(D, row, col);
      for (int c = 0; c < std::min(D.Colors, 4); ++c) {
        // A colour that no neighbour has cannot be interpolated here.
        if (c == own || byColour[c].Sum == 0 || ph.FillCount == 3) continue;
        Fill& f = ph.F[ph.FillCount++];
        f = byColour[c];
        f.Colour = c;
        // All eight weights together make 12, so 8 is the largest power of two that can occur.
        for (int k = 0; k < 4; ++k)
          if (f.Sum == 1 << k) f.Shift = k;
        // floor(w x S / (w x n)) is floor(S / n): with equal weights and n = 2 or 4, a shift.
        bool equal = f.Count == 2 || f.Count == 4;
        for (int k = 1; k < f.Count; ++k) equal = equal && f.Weight[k] == f.Weight[0];
        if (equal) f.MeanShift = f.Count == 2 ? 1 : 2;
      }
    }
  // Each pixel writes only the colours it lacks and reads only its neighbours' own
  // colours, which nothing writes: the rows can be shared among threads.
  raw_in_bands(D.Height, [&](int, int From, int To) {
    // Bands are cut over the full height, so the first and last are narrowed here to keep the
    // neighbour offsets inside Image.
    for (int row = std::max(From, 1); row < std::min(To, D.Height - 1); ++row) {
      std::uint16_t* pix = &D.Image[(std::size_t(row) * std::size_t(D.Width) + 1) * 4];
      const Phase* rowPhases = phases[row & 7];
      for (int col = 1; col < D.Width - 1; ++col, pix += 4) {
        const Phase& ph = rowPhases[col & 1];
        for (int i = 0; i < ph.FillCount; ++i) {
          const Fill& f = ph.F[i];
          if (f.MeanShift >= 0) {
            // Equal weights over 2 or 4 neighbours: the weighted mean is the plain one.
            int sum = pix[f.Offset[0]] + pix[f.Offset[1]];
            if (f.Count == 4) sum += pix[f.Offset[2]] + pix[f.Offset[3]];
            pix[f.Colour] = std::uint16_t(sum >> f.MeanShift);
            continue;
          }
          int sum = 0;
          for (int k = 0; k < f.Count; ++k) sum += pix[f.Offset[k]] * f.Weight[k];
          pix[f.Colour] = std::uint16_t(f.Shift >= 0 ? sum >> f.Shift : sum / f.Sum);
        }
      }
    }
  });
}

namespace {

enum class TRgbMode { Grey, Matrix, CMY, Keep };

/// One band's rows of build_rgb_and_histogram in one mode (the mode chosen once, not per pixel).
template <TRgbMode Mode>
void rgb_rows(TIXRawDecoder& D, int From, int To, std::vector<std::uint32_t>& H) {
  const int colours = std::clamp(D.Colors, 1, 4);
  const double white = std::clamp(D.WhiteLevel, 0, 65535);
  // Without a matrix, a fourth colour is averaged into channel 1. This has to happen before the
  // luminance overwrites s[3].
  const bool fold = D.Colors == 4 && !D.UseMatrix;
  for (int row = D.Trim + From; row < D.Trim + To; ++row) {
    std::uint16_t* s = &D.Image[(std::size_t(row) * std::size_t(D.Width) + std::size_t(D.Trim)) * 4];
    for (int col = D.Trim; col < D.Width - D.Trim; ++col, s += 4) {
      if (fold) s[1] = std::uint16_t((s[1] + s[3]) >> 1);
      if constexpr (Mode != TRgbMode::Keep) {
        double rgb[3];
        if constexpr (Mode == TRgbMode::Grey) {
          rgb[0] = rgb[1] = rgb[2] = s[0];
        } else if constexpr (Mode == TRgbMode::Matrix) {
          // The results go to rgb first, because each output row needs all the channels unchanged.
          for (int r = 0; r < 3; ++r) {
            rgb[r] = 0;
            for (int c = 0; c < colours; ++c) rgb[r] += s[c] * double(D.ColourMatrix[r][c]);
          }
        } else {
          // Each output is the sum of two channels less the third: 100, 300 and 250 give 150, 450
          // and 50.
          rgb[0] = double(s[0]) + s[1] - s[2];
          rgb[1] = double(s[1]) + s[2] - s[0];
          rgb[2] = double(s[2]) + s[0] - s[1];
        }
        for (int c = 0; c < 3; ++c) s[c] = std::uint16_t(std::clamp(rgb[c], 0.0, white));
      }
      // Half the length of the RGB vector: 3000, 4000, 0 gives 2500. Three samples of 65535 give
      // about 56755, so the bin index stays below 8192.
      const double l = std::sqrt(double(s[0]) * s[0] + double(s[1]) * s[1] + double(s[2]) * s[2]) / 2;
      const int lum = int(std::min(l, 65535.0));
      s[3] = std::uint16_t(lum);
      // A bin spans 8 luminance steps, so 2500 falls in bin 312. TToneCurve's factors 16 and 2
      // depend on this width.
      ++H[std::size_t(lum >> 3)];
    }
  }
}

}  // namespace

void build_rgb_and_histogram(TIXRawDecoder& D) {
  const TRgbMode mode = D.Colors == 1 ? TRgbMode::Grey
                        : D.UseMatrix ? TRgbMode::Matrix
                        : D.IsCMY     ? TRgbMode::CMY
                                      : TRgbMode::Keep;  // three colours as they are, not limited
  // Band rows are counted from the trimmed top; rgb_rows adds Trim back.
  const int rows = std::max(0, D.Height - 2 * D.Trim);
  // One histogram per band lets threads count without locking; they are added up once all bands
  // are done.
  std::vector<std::vector<std::uint32_t>> histograms(std::size_t(raw_band_count(rows)));
  raw_in_bands(rows, [&](int b, int From, int To) {
    std::vector<std::uint32_t>& h = histograms[std::size_t(b)];
    h.assign(8192, 0);
    switch (mode) {
      case TRgbMode::Grey: rgb_rows<TRgbMode::Grey>(D, From, To, h); break;
      case TRgbMode::Matrix: rgb_rows<TRgbMode::Matrix>(D, From, To, h); break;
      case TRgbMode::CMY: rgb_rows<TRgbMode::CMY>(D, From, To, h); break;
      case TRgbMode::Keep: rgb_rows<TRgbMode::Keep>(D, From, To, h); break;
    }
  });
  std::memset(D.Histogram, 0, sizeof D.Histogram);
  for (const auto& h : histograms)
    for (std::size_t i = 0; i < h.size(); ++i) D.Histogram[i] += h[i];
}

// Derives the matrix from four filters to three colours. Each filter is left out in turn, the 3 x
// 3 response of the other three is inverted, and the four inverses are added up.
void cmy_colour_matrix(TIXRawDecoder& D) {
  static const double response[4][3] = {{0.11, 0.86, 0.08}, {0.5, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};
  double m[3][4] = {};
  for (int k = 0; k < 4; ++k) {
    int kept[3], n = 0;
    for (int g = 0; g < 4; ++g)
      if (g != k) kept[n++] = g;
    double a[3][6];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 6; ++i) a[j][i] = i < 3 ? response[kept[j]][i] : (i - 3 == j ? 1 : 0);
    // Gauss-Jordan elimination: once the left half is the identity, the right half holds the
    // inverse. Rows are not swapped, so a changed response table must still give non-zero pivots.
    for (int j = 0; j < 3; ++j) {
      const double pivot = a[j][j];
      for (int i = 0; i < 6; ++i) a[j][i] /= pivot;
      for (int r = 0; r < 3; ++r) {
        if (r == j) continue;
        // Kept aside because the loop overwrites a[r][j] while later columns still need it.
        const double f = a[r][j];
        for (int i = 0; i < 6; ++i) a[r][i] -= f * a[j][i];
      }
    }
    for (int j = 0; j < 3; ++j)
      for (int r = 0; r < 3; ++r) m[r][kept[j]] += a[r][3 + j];
  }
  // Scaling each row to a sum of 1 keeps equal channels grey and makes dividing the added inverses
  // by their number unnecessary.
  for (int r = 0; r < 3; ++r) {
    const double sum = m[r][0] + m[r][1] + m[r][2] + m[r][3];
    for (int c = 0; c < 4; ++c) D.ColourMatrix[r][c] = float(sum != 0 ? m[r][c] / sum : m[r][c]);
  }
  D.UseMatrix = true;
}

namespace {
// Setting UseMatrix also makes apply_white_balance leave out RedScale and BlueScale.
void set_matrix(TIXRawDecoder& D, const float (&M)[3][4]) {
  std::memcpy(D.ColourMatrix, M, sizeof M);
  D.UseMatrix = true;
}
}  // namespace

// Each row adds up to 1 within rounding, so a neutral balanced pixel stays neutral.
void coolpix_e950_matrix(TIXRawDecoder& D) {
  static const float m[3][4] = {{-1.93628f, 1.800443f, -1.448486f, 2.584324f},
                                {1.405365f, -0.524955f, -0.28909f, 0.40868f},
                                {-1.204965f, 1.082304f, 2.941367f, -1.818705f}};
  set_matrix(D, m);
}

void sony_f828_matrix(TIXRawDecoder& D) {
  static const float m[3][4] = {{1.321918f, 0, 0.149829f, -0.471747f},
                                {-0.288764f, 1.129213f, -0.486517f, 0.646067f},
                                {0.061336f, -0.199343f, 1.138007f, 0}};
  set_matrix(D, m);
}

// Blends two matrices: W = 1 gives a, and W = 0 gives b, which takes channel 0, the mean of
// channels 1 and 2, and channel 3. Rows of both add up to 1, so any blend keeps grey neutral; at W
// = 0.5 the first entry is 1.625.
void dc20_colour_matrix(TIXRawDecoder& D, float W) {
  static const float a[3][4] = {{2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f},
                                {-0.25f, -1.75f, 0.75f, 2.25f}};
  static const float b[3][4] = {{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}};
  float m[3][4];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = W * a[r][c] + (1 - W) * b[r][c];
  set_matrix(D, m);
}
