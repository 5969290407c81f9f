// Automatic enhancements: colour equalisation on a subsampled copy, multi-scale
// retinex with colour restoration, and two-stage local luminance adaptation.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixstreams.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixhistadjust.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"
#include "imaging/processing/ixresample.h"

namespace {

int Clamp255(int v) { return std::clamp(v, 0, 255); }
int Clamp255(double v) { return v <= 0 ? 0 : (v >= 255 ? 255 : int(v)); }  // truncating

/// A plane of Singles, row-major.
struct TPlane {
  // The accessor does no bounds check, so callers keep x in 0 .. W - 1 and y in 0 .. H - 1.
  int W = 0, H = 0;
  std::vector<float> v;
  TPlane(int w, int h) : W(w), H(h), v(std::size_t(w) * std::size_t(h), 0.0f) {}
  float& operator()(int x, int y) { return v[std::size_t(y) * std::size_t(W) + std::size_t(x)]; }
};

/// Filters every row of Src into Dst, then every column of Dst in place, with
/// Line(samples, count) working on one line; Row(y) and Column(x) are called
/// after each row and column.
template <class L, class R, class C>
void Separable(TPlane& Src, TPlane& Dst, L&& Line, R&& Row, C&& Column) {
  // One buffer carries both rows and columns, so it takes the longer side. Lines are filtered as
  // doubles although the planes hold floats.
  std::vector<double> line(static_cast<std::size_t>(std::max(Src.W, Src.H)));
  for (int y = 0; y < Src.H; ++y) {
    for (int x = 0; x < Src.W; ++x) line[std::size_t(x)] = Src(x, y);
    Line(line.data(), Src.W);
    for (int x = 0; x < Src.W; ++x) Dst(x, y) = float(line[std::size_t(x)]);
    Row(y);
  }
  // The columns read Dst, not Src: the second pass has to work on the row-filtered values for the
  // blur to be two-dimensional. Src stays untouched, so a caller can filter the same plane again
  // with another sigma.
  for (int x = 0; x < Src.W; ++x) {
    for (int y = 0; y < Src.H; ++y) line[std::size_t(y)] = Dst(x, y);
    Line(line.data(), Src.H);
    for (int y = 0; y < Src.H; ++y) Dst(x, y) = float(line[std::size_t(y)]);
    Column(x);
  }
}

// ---- third-order recursive Gaussian, mirror-extended (retinex) ----

struct TYvVCoefs {
  float B, b1, b2, b3;
  // Sigma is mapped to the filter parameter q, for example 2.5 to about 1.504. Below 0.5 q stays
  // at the value the middle curve reaches there, so all smaller sigmas blur alike.
  explicit TYvVCoefs(double sigma) {
    float q;
    if (sigma >= 2.5) q = float(0.98711 * sigma - 0.96330);
    else if (sigma >= 0.5) q = float(3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma));
    else q = 0.1147705f;
    const float q2 = q * q, q3 = q2 * q;
    const float b0 = 1.57825f + 2.44413f * q + 1.4281f * q2 + 0.422205f * q3;
    b1 = (2.44413f * q + 2.85619f * q2 + 1.26661f * q3) / b0;
    b2 = -(1.4281f * q2 + 1.26661f * q3) / b0;
    b3 = 0.422205f * q3 / b0;
    // The gain and the three feedback weights add up to 1, so a constant line settles at its own
    // level in each direction.
    B = 1 - (b1 + b2 + b3);
  }
};

/// Filters n samples as the 3n of the line reversed, the line and the line reversed.
void MirrorBlurLine(double* x, int n, const TYvVCoefs& k, std::vector<double>& buf) {
  const int m = 3 * n;
  // The assign also clears what the previous line left in the shared buffer; the recursion depends
  // on the zeros before y[0].
  buf.assign(std::size_t(m) + 6, 0.0);
  double* y = buf.data() + 3;  // three zeros of history before and after
  for (int i = 0; i < m; ++i) {
    // For n = 4 the indices run 3 2 1 0, 0 1 2 3, 3 2 1 0. The edge sample is thus doubled and the
    // line continues without a jump on both sides.
    const int j = i < n ? n - 1 - i : (i < 2 * n ? i - n : 3 * n - 1 - i);
    y[i] = k.B * x[j] + k.b1 * y[i - 1] + k.b2 * y[i - 2] + k.b3 * y[i - 3];
  }
  // The backward pass needs three zeros after the last sample as its own starting history.
  std::vector<double> z(std::size_t(m) + 3, 0.0);
  // Running the same recursion backwards over the forward result cancels the shift of the first
  // pass and makes the blur symmetric.
  for (int i = m - 1; i >= 0; --i)
    z[std::size_t(i)] = k.B * y[i] + k.b1 * z[std::size_t(i) + 1] + k.b2 * z[std::size_t(i) + 2] + k.b3 * z[std::size_t(i) + 3];
  // Only the middle third is kept. The mirrored copies absorb the start from zero at both outer
  // ends, and x may be overwritten now because the forward pass has finished reading it.
  for (int i = 0; i < n; ++i) x[i] = z[std::size_t(n + i)];
}

// ---- third-order recursive Gaussian with steady-state boundaries (adaptation) ----

struct TTriggsCoefs {
  // B equals 1 - a1 - a2 - a3 up to the rounding of the constants. M turns the forward pass's
  // deviation from its steady state into the first three values of the backward pass.
  double a1, a2, a3, B;
  double M[3][3];
  explicit TTriggsCoefs(double sigma) {
    // Two fits meet near sigma 3.556. The sigmas used here, 3 and 1.5, take the first one and give
    // q of about 1.983 and 0.737.
    const double q = sigma < 3.556 ? 0.5784 * sigma - 0.2568 + 0.0561 * sigma * sigma : 2.5091 + 0.9804 * (sigma - 3.556);
    const double s = (q + 1.1668) * (q * q + 2.21566 * q + 3.2037296485);
    a1 = q * (5.7889617365 + 6.76492 * q + 3 * q * q) / s;
    a2 = -q * q * (3.38246 + 3 * q) / s;
    a3 = q * q * q / s;
    B = 3.7381117538698 / s;
    const double m = 1 / ((1 + a1 - a2 + a3) * (1 - a1 - a2 - a3) * (1 + a2 + (a1 - a3) * a3));
    const double r[3][3] = {
        {1 - a2 - a1 * a3 - a3 * a3, (a1 + a3) * (a2 + a1 * a3), a3 * (a1 + a2 * a3)},
        {a1 + a2 * a3, (1 - a2) * (a2 + a1 * a3), a3 * (1 - a2 - a1 * a3 - a3 * a3)},
        {a1 * a1 + a2 + a1 * a3 - a2 * a2, a3 + a1 * a2 - a2 * a3 + a2 * a2 * a3 - a1 * a3 * a3 - a3 * a3 * a3,
         a3 * (a1 + a2 * a3)},
    };
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M[i][j] = m * r[i][j];
  }
};

// Blurs one line of at least one sample in place, treating the edge values as if they went on for
// ever. No mirrored copies are needed, so the work is a single forward and a single backward run
// over n samples.
void TriggsBlurLine(double* x, int n, const TTriggsCoefs& k, std::vector<double>& buf) {
  buf.assign(std::size_t(n) + 6, 0.0);
  double* y = buf.data() + 3;
  // The forward pass applies no gain, so a constant input c settles at c / B. Starting the history
  // there avoids a dark ramp at the left edge.
  y[-1] = y[-2] = y[-3] = x[0] / k.B;
  for (int i = 0; i < n; ++i) y[i] = x[i] + k.a1 * y[i - 1] + k.a2 * y[i - 2] + k.a3 * y[i - 3];
  // These are the steady states for the last sample: u that of the forward pass, v that of the
  // backward pass fed with u. On a constant line the deviations e are zero and the result is B * B
  // * v, the input itself.
  const double u = x[n - 1] / k.B, v = u / k.B;
  // Lines shorter than three read the steady-state history before the first sample.
  const double e[3] = {y[n - 1] - u, y[n - 2] - u, y[n - 3] - u};
  // The two extra places hold the seeds beyond the line's end, which the backward recursion reads
  // at i = n - 2.
  std::vector<double> z(std::size_t(n) + 2);
  for (int j = 0; j < 3; ++j)
    z[std::size_t(n - 1 + j)] = k.B * k.B * (v + k.M[j][0] * e[0] + k.M[j][1] * e[1] + k.M[j][2] * e[2]);
  // The last sample was already set by the seeds, so the loop starts one before it; a line of one
  // sample skips it. Both missing gains are made up here by B * B, matching the scale of the
  // seeds.
  for (int i = n - 2; i >= 0; --i)
    z[std::size_t(i)] = k.B * k.B * y[i] + k.a1 * z[std::size_t(i) + 1] + k.a2 * z[std::size_t(i) + 2] +
                        k.a3 * z[std::size_t(i) + 3];
  for (int i = 0; i < n; ++i) x[i] = z[std::size_t(i)];
}

/// The running progress of the adaptation: 9 points per pass.
class TPassProgress {
 public:
  explicit TPassProgress(TIXProgressSender& Sender) : fSender(Sender) {}
  // Row 50 of 101 adds int(4.5) = 4 points to the finished passes. A pass of a single row adds
  // nothing, which avoids dividing by zero.
  void Row(int r, int rows) { fSender.Send(fTotal + (rows > 1 ? int(0.09 * r / (rows - 1) * 100) : 0)); }
  void Done() { fTotal += 9; }
  int Total() const { return fTotal; }

 private:
  TIXProgressSender& fSender;
  int fTotal = 0;
};

/// One adaptation stage: Y' = Y (F + 1) / (Y + F), F the blurred Y plus offset.
void Adapt(TPlane& Y, TPlane& Out, double sigma, double offset, TPassProgress& Progress) {
  // The filter is set up once and shared by all rows and columns of this stage.
  const TTriggsCoefs k(sigma);
  std::vector<double> buf;
  TPlane F(Y.W, Y.H);
  const int half = Y.W / 2;  // the column pass reports as two passes
  Separable(
      Y, F, [&](double* x, int n) { TriggsBlurLine(x, n, k, buf); },
      [&](int y) {
        Progress.Row(y, Y.H);
        if (y == Y.H - 1) Progress.Done();
      },
      [&](int x) {
        if (x < half) Progress.Row(x, half);
        else Progress.Row(x - half, Y.W - half);
        if (x == half - 1 || x == Y.W - 1) Progress.Done();
      });
  for (int y = 0; y < Y.H; ++y) {
    for (int x = 0; x < Y.W; ++x) {
      // With Y = 0.5 the result is 0.75 for F = 0.5 but about 0.83 for F = 0.25, so dark
      // surroundings are lifted more. Y = 1 stays 1 and Y = 0 stays 0. The test on v + f covers an
      // all-black plane, where the quotient would be 0 / 0.
      const double f = double(F(x, y)) + offset, v = Y(x, y);
      Out(x, y) = v + f > 0 ? float(v * (f + 1) / (v + f)) : 0.0f;
    }
    Progress.Row(y, Y.H);
  }
  Progress.Done();
}

// The total is kept in double, since a float would lose small additions on large planes.
double Sum(const TPlane& p) {
  double s = 0;
  for (float v : p.v) s += v;
  return s;
}

}  // namespace

// Each sample of a small copy is scored by its clamped differences to all the others, and the
// scores are stretched to 0 .. 255. The full-size pixels then follow the mapping from old to new
// values of the samples near them. The scoring time grows with the square of the number of
// samples.
void TImageProc::AutoImageEnhance1(int SubsampledSize, int Slope, int Cut, int Neightbour) {
  // No subsampled width, no work.
  if (SubsampledSize <= 0) return;
  IXRunFramed(*this, IXPixelFormats({ix24RGB}),
              IXCaption("AutoImageEnhance1 %d, %d, %d, %d", SubsampledSize, Slope, Cut, Neightbour),
              [&](TIXBitmap* bmp, auto...) {
                const int W = bmp->Width(), H = bmp->Height();
                if (W <= 0 || H <= 0) return;
                // Slope is an angle in degrees and Cut a percentage: 45 and 50 give k = 1 and a
                // limit of 127.5.
                const double k = std::tan(Slope * M_PI / 180), limit = Cut / 100.0 * k * 255;
                // The division truncates, so the copy can be wider than asked: W = 1000 and
                // SubsampledSize = 300 give step 3 and w = 333. A narrower image is taken at full
                // size.
                const int step = std::max(1, W / SubsampledSize);
                // An image lower than the step keeps one row.
                const int w = std::max(1, W / step), h = std::max(1, H / step);
                TIXBitmap small(w, h, ix24RGB);
                IXResample(bmp, &small, rfNone);
                std::vector<TRGB> sp(std::size_t(w) * std::size_t(h));
                for (int y = 0; y < h; ++y)
                  std::memcpy(&sp[std::size_t(y) * std::size_t(w)], small.GetScanLine(y), std::size_t(w) * 3);
                // Distances depend only on the absolute offsets, so this table spares a square
                // root for each pair of samples.
                TPlane D(w, h);
                for (int y = 0; y < h; ++y)
                  for (int x = 0; x < w; ++x) D(x, y) = float(std::sqrt(double(x) * x + double(y) * y));
                // A sample's distance to itself would be 0 and its weight infinite. The large
                // value makes the weight negligible, and the difference it weighs is zero anyway.
                D(0, 0) = 1000000;
                TIXProgressSender progress(fOnProgress, this);
                std::vector<std::array<float, 3>> R(sp.size());
                double mn[3] = {100000, 100000, 100000}, mx[3] = {-100000, -100000, -100000};
                for (int py = 0; py < h; ++py) {
                  for (int px = 0; px < w; ++px) {
                    const TRGB p = sp[std::size_t(py) * std::size_t(w) + std::size_t(px)];
                    const int vp[3] = {p.b, p.g, p.r};
                    double S[3] = {0, 0, 0}, a[3] = {0, 0, 0}, inv = 0;
                    for (int jy = 0; jy < h; ++jy)
                      for (int jx = 0; jx < w; ++jx) {
                        const double d = D(std::abs(px - jx), std::abs(py - jy));
                        inv += 1 / d;
                        const TRGB j = sp[std::size_t(jy) * std::size_t(w) + std::size_t(jx)];
                        const int vj[3] = {j.b, j.g, j.r};
                        for (int c = 0; c < 3; ++c) {
                          // With k = 1 and a limit of 127.5 a difference of 100 counts as it is,
                          // one of 200 as 127.5.
                          const double s = std::clamp((vp[c] - vj[c]) * k, -limit, limit);
                          a[c] = std::max(a[c], std::abs(s));
                          S[c] += s / d;
                        }
                      }
                    auto& r = R[std::size_t(py) * std::size_t(w) + std::size_t(px)];
                    for (int c = 0; c < 3; ++c) {
                      // The largest difference times the sum of the weights bounds the weighted
                      // sum, so the score lies in -1 .. 1. A zero bound means that all samples
                      // agree in this channel; S is then 0 too, and so is the score.
                      double T = a[c] * inv;
                      if (T == 0) T = 1;
                      r[std::size_t(c)] = float(S[c] / T);
                      mn[c] = std::min(mn[c], double(r[std::size_t(c)]));
                      mx[c] = std::max(mx[c], double(r[std::size_t(c)]));
                    }
                  }
                  progress.Send(int(double(py) / h * 50));
                }
                std::vector<TRGB> E(sp.size());
                for (std::size_t i = 0; i < sp.size(); ++i) {
                  std::uint8_t e[3];
                  for (int c = 0; c < 3; ++c) {
                    // Each channel is stretched on its own, its lowest score to 0 and its highest
                    // to 255. With equal extremes the fixed scale avoids dividing by zero and
                    // every entry becomes 0.
                    const double scale = mx[c] == mn[c] ? 255 : 255 / (mx[c] - mn[c]);
                    e[c] = std::uint8_t(Clamp255(IXRound(scale * (R[i][std::size_t(c)] - mn[c]))));
                  }
                  E[i] = TRGB{e[0], e[1], e[2]};
                }
                const double f = double(W) / w;
                for (int Y = 0; Y < H; ++Y) {
                  auto* row = reinterpret_cast<TRGB*>(bmp->GetScanLine(Y));
                  const int sy = std::min(h - 1, int(Y / f));
                  for (int X = 0; X < W; ++X) {
                    const int sx = std::min(w - 1, int(X / f));
                    std::uint8_t* q = &row[X].b;
                    for (int c = 0; c < 3; ++c) {
                      // The search looks for the closest sample values at or below and at or above
                      // the pixel, in up to three sample rows and Neightbour columns to either
                      // side. It reads the separate copy sp, so pixels already rewritten do not
                      // affect it.
                      int below = -1, eb = 0, above = 256, ea = 255;
                      for (int ny = std::max(0, sy - 1); ny <= std::min(h - 1, sy + 1); ++ny)
                        for (int nx = std::max(0, sx - Neightbour); nx <= std::min(w - 1, sx + Neightbour); ++nx) {
                          const std::size_t i = std::size_t(ny) * std::size_t(w) + std::size_t(nx);
                          const int v = (&sp[i].b)[c];
                          if (v <= q[c] && v > below) {
                            below = v;
                            eb = (&E[i].b)[c];
                          }
                          if (v >= q[c] && v < above) {
                            above = v;
                            ea = (&E[i].b)[c];
                          }
                        }
                      // A missing side is replaced by the end of the range, 0 to 0 or 255 to 255.
                      // With both missing the pixel keeps its value.
                      if (below < 0) below = eb = 0;
                      if (above > 255) above = ea = 255;
                      // A value of 100 between samples 90 and 110 that became 80 and 140 gives 60
                      // * 10 / 20 + 80 = 110. On an exact match both sides hold the same sample,
                      // and the divisor of 1 leaves its new value.
                      q[c] = std::uint8_t(Clamp255(
                          IXRound(double(ea - eb) * (q[c] - below) / std::max(1, above - below) + eb)));
                    }
                  }
                  progress.Send(int(double(Y) / H * 50 + 50));
                }
              });
}

void TImageProc::AutoImageEnhance2(int ScaleCount, int ScaleCurve, double Variance, int ScaleHigh, bool Luminance) {
  // Scale lists the curves cannot make are refused.
  if (ScaleCount < 1) return;
  // Curves 0 and 1 take the logarithm of ScaleHigh - 2, hence the lower bound. Counts of 1 and 2
  // use a fixed list and ignore the curve.
  if (ScaleCount > 2 && (ScaleCurve < 0 || ScaleCurve > 2 || (ScaleCurve < 2 && ScaleHigh <= 2))) return;
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "AutoImageEnhance2", [&](TIXBitmap* bmp, auto...) {
    const int W = bmp->Width(), H = bmp->Height();
    if (W <= 0 || H <= 0) return;
    TIXProgressSender progress(fOnProgress, this);
    progress.Send(0);
    const int planes = Luminance ? 1 : 3;
    std::vector<TPlane> in(static_cast<std::size_t>(planes), TPlane(W, H));
    // The copies are made while the planes are still zero; sum relies on that as its starting
    // value.
    std::vector<TPlane> blurred = in, sum = in;
    for (int y = 0; y < H; ++y) {
      const auto* p = reinterpret_cast<const TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < W; ++x) {
        if (Luminance) {
          int Y, Cb, Cr;
          IXRGBToYCbCr(p[x], Y, Cb, Cr);
          // Adding 1 keeps black away from the logarithm of zero.
          in[0](x, y) = float(Y + 1);
        } else {
          in[0](x, y) = float(p[x].b + 1);
          in[1](x, y) = float(p[x].g + 1);
          in[2](x, y) = float(p[x].r + 1);
        }
      }
    }
    progress.Send(10);
    const int n = ScaleCount;
    const float m = float(ScaleHigh);
    // A count of 2 uses both scales, a count of 1 only m / 2.
    std::vector<float> s = {m / 2, m};
    if (n > 2) {
      s.assign(std::size_t(n), 0);
      for (int i = 0; i < n; ++i) {
        // The power equals (m - 2) to the i / n. For m = 102, n = 4 and i = 2 it is 10, and the
        // three curves give the scales 12, 92 and 53.
        const double e = std::pow(10.0, i * std::log(m - 2.0) / (n * std::log(10.0)));
        s[std::size_t(i)] = float(ScaleCurve == 0 ? e + 2 : (ScaleCurve == 1 ? m - e : m / n * i + 2));
      }
    }
    // Values that are not positive get the logarithm of the smallest positive double, which keeps
    // the sums finite.
    const double tiny = std::log(5e-324);
    auto ln = [&](double v) { return v > 0 ? std::log(v) : tiny; };
    std::vector<double> buf;
    for (int i = 0; i < n; ++i) {
      progress.Send(int(double(i) / n * 50 + 20));
      const TYvVCoefs k(s[std::size_t(i)]);
      for (int c = 0; c < planes; ++c) {
        Separable(
            in[std::size_t(c)], blurred[std::size_t(c)], [&](double* x, int len) { MirrorBlurLine(x, len, k, buf); },
            [](int) {}, [](int) {});
        // Each scale adds its share of the logarithm of pixel over surroundings: 100 against a
        // blur of 50 gives ln 2, about 0.69, before the division by n.
        for (std::size_t j = 0; j < in[0].v.size(); ++j)
          sum[std::size_t(c)].v[j] += float((1.0 / n) * (ln(in[std::size_t(c)].v[j]) - ln(blurred[std::size_t(c)].v[j])));
      }
    }
    progress.Send(80);
    for (std::size_t j = 0; j < in[0].v.size(); ++j) {
      if (Luminance) {
        // The factor is ln 128 for every pixel, so apart from rounding it does not change the
        // stretched result.
        sum[0].v[j] = float(sum[0].v[j] * (ln(128.0 * in[0].v[j]) - ln(in[0].v[j])));
        continue;
      }
      // The factor grows with the channel's share of the pixel: ln(128 / 3), about 3.75, for gray,
      // and about 4.45 for a channel holding two thirds of the sum. This brings back colour that
      // the separate channels lose.
      const double L = ln(double(in[0].v[j]) + in[1].v[j] + in[2].v[j]);
      for (int c = 0; c < 3; ++c)
        sum[std::size_t(c)].v[j] = float(sum[std::size_t(c)].v[j] * (ln(128.0 * in[std::size_t(c)].v[j]) - L));
    }
    double total = 0, squares = 0, count = 0;
    for (const TPlane& p : sum)
      for (float v : p.v) {
        total += v;
        squares += double(v) * v;
        ++count;
      }
    // The statistics cover all planes together, so the channels share one stretch and keep their
    // relation. Rounding can push the variance just below zero, which the maximum catches.
    const double mean = total / count, sd = std::sqrt(std::max(0.0, squares / count - mean * mean));
    // The mean less Variance deviations maps to 0 and the mean plus as many to 255; values beyond
    // are clamped.
    const double low = mean - Variance * sd;
    double range = (mean + Variance * sd) - low;
    if (range == 0) range = 1;
    progress.Send(90);
    auto out = [&](int c, int x, int y) { return std::uint8_t(Clamp255((sum[std::size_t(c)](x, y) - low) * 255 / range)); };
    for (int y = 0; y < H; ++y) {
      auto* p = reinterpret_cast<TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < W; ++x) {
        if (Luminance) {
          int Y, Cb, Cr;
          // The chroma comes from the pixel as it was, so it has to be read before the new
          // luminance is written over it.
          IXRGBToYCbCr(p[x], Y, Cb, Cr);
          IXYCbCrToRGB(p[x], out(0, x, y), Cb, Cr);
        } else {
          p[x] = TRGB{out(0, x, y), out(1, x, y), out(2, x, y)};
        }
      }
    }
    progress.Send(100);
  });
}

void TImageProc::AutoImageEnhance3(double Gamma, int Saturation) {
  // The output curve needs a positive gamma; otherwise nothing changes, no margins stay.
  if (!(Gamma > 0)) return;
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("AutoImageEnhance3 %f, %d", Gamma, Saturation),
              [&](TIXBitmap* bmp, auto...) {
                const int w0 = bmp->Width(), h0 = bmp->Height();
                if (w0 <= 0 || h0 <= 0) return;
                // Margins on the left and at the bottom soften the blurs at those edges.
                bmp->Resize(w0 + 8, h0 + 8, 0.5, 255, ixhRight, ixvTop);
                // The size is read again because the planes and loops below cover the margins as
                // well.
                const int W = bmp->Width(), H = bmp->Height();
                TIXProgressSender sender(fOnProgress, this);
                TPassProgress progress(sender);
                TPlane Y0(W, H);
                for (int y = 0; y < H; ++y) {
                  const auto* p = reinterpret_cast<const TRGB*>(bmp->GetScanLine(y));
                  for (int x = 0; x < W; ++x) {
                    int Y, Cb, Cr;
                    IXRGBToYCbCr(p[x], Y, Cb, Cr);
                    Y0(x, y) = float(Y / 255.0);
                  }
                  progress.Row(y, H);
                }
                progress.Done();
                const double area = double(W - 1) * (H - 1);
                TPlane Y1(W, H), Y2(W, H);
                // The offset is about half the mean luminance, so dark images are lifted more. The
                // second stage takes its offset from Y1 and therefore has to follow the first; Y0
                // is kept for the ratio below.
                Adapt(Y0, Y1, 3, 0.5 * Sum(Y0) / area, progress);
                Adapt(Y1, Y2, 1.5, 0.5 * Sum(Y1) / area, progress);
                std::array<int, 256> P, G;
                for (int i = 0; i < 256; ++i) {
                  // P encodes with the fixed exponent 1 / 2.2, for example 128 to 186, and G
                  // applies the caller's curve at the end.
                  P[std::size_t(i)] = Clamp255(IXRound(std::pow(i / 255.0, 1 / 2.2) * 255));
                  G[std::size_t(i)] = Clamp255(IXRound(std::pow(i / 255.0, 1 / Gamma) * 255));
                }
                P[0] = 1;  // black's encoded luminance divides below
                for (int y = 0; y < H; ++y) {
                  std::uint8_t* p = bmp->GetScanLine(y);
                  for (int x = 0; x < W; ++x, p += 3) {
                    const int l = P[std::size_t(std::clamp(int(Y0(x, y) * 255), 0, 255))];
                    // One ratio serves all three channels, so their encoded proportions hold until
                    // the clamp. With Y2 = 0.8 and l = 186 it is 204 / 186, and a channel encoded
                    // as 186 becomes 204 before G.
                    const double ratio = double(Y2(x, y)) * 255 / l;
                    for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(G[std::size_t(Clamp255(P[p[c]] * ratio))]);
                  }
                  progress.Row(y, H);
                }
                progress.Done();
                // Ten passes of 9 points have been reported by now, so the total handed over is
                // 90.
                IXAdjustSaturation(bmp, Saturation, fOnProgress, this, progress.Total(), 0.09);
                // The same anchors as in the enlargement take away the margins that were added,
                // not image content.
                bmp->Resize(w0, h0, 0.5, 255, ixhRight, ixvTop);
              });
}
