// Camera RAW: white balance, colour interpolation of filter-pattern sensors,
// conversion to RGB with the luminance histogram, and the fixed matrices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/codecs/rawdecoder.h"

// Gains are worked out first, then each stored sample is made black-relative, scaled and clamped
// in place. A second run would subtract Black again from both WhiteLevel and the samples.
void apply_white_balance(TIXRawDecoder& D) {
  // From here on WhiteLevel is relative to black, the scale that the samples get below and that
  // build_rgb_and_histogram clamps to.
  D.WhiteLevel -= D.Black;
  const std::size_t pixels = std::size_t(D.Height) * std::size_t(D.Width);
  const int colours = std::clamp(D.Colors, 0, 4);
  // CameraRed == -1 means the camera gave no gains, so a camera balance request falls back to the
  // image average.
  if (D.UseAutoWB || (D.UseCameraWB && D.CameraRed == -1)) {
    double sum[4] = {};
    std::int64_t count[4] = {};
    for (std::size_t p = 0; p < pixels; ++p)
      for (int c = 0; c < colours; ++c) {
        int v = D.Image[p * 4 + std::size_t(c)];
        // Zero is taken as no sample, so it is tested before Black comes off.
        if (v == 0) continue;
        v -= D.Black;
        // Samples within 100 of white are left out as nearly clipped. Those below black still
        // count, as 0.
        if (v > D.WhiteLevel - 100) continue;
        sum[c] += std::max(v, 0);
        ++count[c];
      }
    double avg[4] = {}, dmax = 0;
    for (int c = 0; c < colours; ++c)
      if (count[c]) {
        avg[c] = sum[c] / double(count[c]);
        dmax = std::max(dmax, avg[c]);
      }
    // A channel without usable samples keeps its gain.
    for (int c = 0; c < colours; ++c)
      if (avg[c] > 0) D.ChannelGain[c] = float(dmax / avg[c]);
  }
  if (D.UseCameraWB && D.CameraRed != -1) {
    double sum[4] = {};
    int count[4] = {};
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const int c = cfa_colour(D, row, col);
        const int v = int(D.WhitePatch[row][col]) - D.Black;
        if (v > 0) sum[c] += v;
        // Cells at or below black are counted too. A colour with nothing above black averages 0,
        // which makes dmin 0 and rejects the patch.
        ++count[c];
      }
    double avg[4] = {}, dmin = 1.7e308, dmax = 0;
    for (int c = 0; c < colours; ++c) {
      if (!count[c]) continue;
      avg[c] = sum[c] / count[c];
      dmin = std::min(dmin, avg[c]);
      dmax = std::max(dmax, avg[c]);
    }
    if (dmin > 0) {
      for (int c = 0; c < colours; ++c)
        if (count[c]) D.ChannelGain[c] = float(dmax / avg[c]);
    } else if (D.CameraRed != 0 && D.CameraBlue != 0) {
      // The patch was unusable, so the camera's red and blue gains apply relative to a green of 1.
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
  // A white level above the sample range (a Kodak curve can give one) still ends at the range.
  const double white = std::clamp(D.WhiteLevel, 0, 65535);
  for (std::size_t p = 0; p < pixels; ++p) {
    std::uint16_t* s = &D.Image[p * 4];
    for (int c = 0; c < colours; ++c) {
      if (s[c] == 0) continue;
      const double v = double(int(s[c]) - D.Black) * D.ChannelGain[c];
      // Clamping comes before the cast because a negative value would wrap. With Black 100 and
      // gain 1.5, a sample of 1000 becomes 1350 if white allows it.
      s[c] = std::uint16_t(std::clamp<double>(std::trunc(v), 0, white));
    }
  }
}

void interpolate_bilinear(TIXRawDecoder& D) {
  // Images under 3 pixels either way have no interior. In larger ones the one-pixel border is left
  // as it was.
  if (D.Filters == 0 || D.Height < 3 || D.Width < 3) return;
  struct Neighbour {
    std::ptrdiff_t Offset;  // in samples from the centre pixel's first sample
    int Colour, Weight;
  };
  struct Phase {
    Neighbour N[8];
    int Fill[4][2];  // (colour, weight sum) to compute
    int FillCount = 0;
  };
  Phase phases[8][2];
  const std::ptrdiff_t w = D.Width;
  // The neighbour layout is tabulated for 8 rows by 2 columns, the period at which the main loop
  // reuses it. Columns 1 and 2 cover both parities without col + dx going negative.
  for (int row = 0; row < 8; ++row)
    for (int col = 1; col < 3; ++col) {
      Phase& ph = phases[row][col & 1];
      int sum[4] = {};
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dy == 0 && dx == 0) continue;
          const int colour = cfa_colour(D, row + dy, col + dx);
          const int weight = (dy == 0 || dx == 0) ? 2 : 1;
          // The offset already includes the colour. With w = 100, the upper right neighbour of
          // colour 2 lies at (-100 + 1) * 4 + 2 = -394.
          ph.N[n++] = {(w * dy + dx) * 4 + colour, colour, weight};
          sum[colour] += weight;
        }
      const int own = cfa_colour(D, row, col);
      for (int c = 0; c < std::min(D.Colors, 4); ++c)
        // A colour that no neighbour has cannot be interpolated here.
        if (c != own && sum[c] > 0) {
          ph.Fill[ph.FillCount][0] = c;
          ph.Fill[ph.FillCount][1] = sum[c];
          ++ph.FillCount;
        }
    }
  for (int row = 1; row < D.Height - 1; ++row) {
    for (int col = 1; col < D.Width - 1; ++col) {
      const Phase& ph = phases[row & 7][col & 1];
      std::uint16_t* pix = &D.Image[(std::size_t(row) * std::size_t(D.Width) + std::size_t(col)) * 4];
      int sum[4] = {};
      // Working in place is possible because each neighbour gives just its own filter colour,
      // which Fill excludes from writing. The weights total 12, so the sum stays far inside an
      // int.
      for (const Neighbour& nb : ph.N) sum[nb.Colour] += pix[nb.Offset] * nb.Weight;
      for (int i = 0; i < ph.FillCount; ++i) pix[ph.Fill[i][0]] = std::uint16_t(sum[ph.Fill[i][0]] / ph.Fill[i][1]);
    }
  }
}

void build_rgb_and_histogram(TIXRawDecoder& D) {
  std::memset(D.Histogram, 0, sizeof D.Histogram);
  const int colours = std::clamp(D.Colors, 1, 4);
  const double white = std::clamp(D.WhiteLevel, 0, 65535);
  for (int row = D.Trim; row < D.Height - D.Trim; ++row)
    for (int col = D.Trim; col < D.Width - D.Trim; ++col) {
      std::uint16_t* s = &D.Image[(std::size_t(row) * std::size_t(D.Width) + std::size_t(col)) * 4];
      // Without a matrix the fourth colour is folded into the second here, before s[3] is
      // overwritten with the luminance.
      if (D.Colors == 4 && !D.UseMatrix) s[1] = std::uint16_t((s[1] + s[3]) >> 1);
      double rgb[3];
      bool limit = true;
      if (D.Colors == 1) {
        rgb[0] = rgb[1] = rgb[2] = s[0];
      } else if (D.UseMatrix) {
        for (int r = 0; r < 3; ++r) {
          rgb[r] = 0;
          for (int c = 0; c < colours; ++c) rgb[r] += s[c] * double(D.ColourMatrix[r][c]);
        }
      } else if (D.IsCMY) {
        // Samples 100, 200 and 50 give 250, 150 and -50, the last clamped to 0. Results wait in
        // rgb so that no input is overwritten early.
        rgb[0] = double(s[0]) + s[1] - s[2];
        rgb[1] = double(s[1]) + s[2] - s[0];
        rgb[2] = double(s[2]) + s[0] - s[1];
      } else {
        limit = false;
      }
      if (limit)
        for (int c = 0; c < 3; ++c) s[c] = std::uint16_t(std::clamp(rgb[c], 0.0, white));
      const double l = std::sqrt(double(s[0]) * s[0] + double(s[1]) * s[1] + double(s[2]) * s[2]) / 2;
      // The cap keeps the histogram index at 65535 >> 3 = 8191 or less. A grey of 10000 gives
      // luminance 8660 and bin 1082.
      const int lum = int(std::min(l, 65535.0));
      s[3] = std::uint16_t(lum);
      ++D.Histogram[lum >> 3];
    }
}

void cmy_colour_matrix(TIXRawDecoder& D) {
  static const double response[4][3] = {{0.11, 0.86, 0.08}, {0.5, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};
  double m[3][4] = {};
  // Three filters are enough to solve for RGB, so each pass leaves one out, inverts the remaining
  // 3x3 system by Gauss-Jordan and adds the inverse to m. There are no row exchanges, so a changed
  // response table must still give nonzero pivots.
  for (int k = 0; k < 4; ++k) {
    int kept[3], n = 0;
    for (int g = 0; g < 4; ++g)
      if (g != k) kept[n++] = g;
    double a[3][6];
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 6; ++i) a[j][i] = i < 3 ? response[kept[j]][i] : (i - 3 == j ? 1 : 0);
    for (int j = 0; j < 3; ++j) {
      const double pivot = a[j][j];
      for (int i = 0; i < 6; ++i) a[j][i] /= pivot;
      for (int r = 0; r < 3; ++r) {
        if (r == j) continue;
        const double f = a[r][j];
        for (int i = 0; i < 6; ++i) a[r][i] -= f * a[j][i];
      }
    }
    for (int j = 0; j < 3; ++j)
      for (int r = 0; r < 3; ++r) m[r][kept[j]] += a[r][3 + j];
  }
  for (int r = 0; r < 3; ++r) {
    const double sum = m[r][0] + m[r][1] + m[r][2] + m[r][3];
    // Scaling each row to sum 1 turns equal samples into equal RGB, and makes it unnecessary to
    // average the summed inverses.
    for (int c = 0; c < 4; ++c) D.ColourMatrix[r][c] = float(sum != 0 ? m[r][c] / sum : m[r][c]);
  }
  D.UseMatrix = true;
}

namespace {
void set_matrix(TIXRawDecoder& D, const float (&M)[3][4]) {
  std::memcpy(D.ColourMatrix, M, sizeof M);
  // UseMatrix also makes apply_white_balance skip RedScale and BlueScale, so the matrix has to be
  // set before that call.
  D.UseMatrix = true;
}
}  // namespace

// Each row sums to about 1, so four equal samples stay neutral.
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

// W blends from b at 0 to a at 1, so W = 0.5 makes the first entry 1.625. Rows of both tables sum
// to 1, which keeps neutral samples neutral for any W.
void dc20_colour_matrix(TIXRawDecoder& D, float W) {
  static const float a[3][4] = {{2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f},
                                {-0.25f, -1.75f, 0.75f, 2.25f}};
  static const float b[3][4] = {{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}};
  float m[3][4];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = W * a[r][c] + (1 - W) * b[r][c];
  set_matrix(D, m);
}
