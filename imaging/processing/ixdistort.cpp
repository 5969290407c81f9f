// Distortion and lighting effects of the processing object: bump-mapped
// spotlight, elliptical lens, ripples, rounded transparent corners and the
// per-channel radial distortion.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixrowcopy.h"

namespace {
// A real limited to [Lo, Hi] and truncated; NaN gives Lo.
int TruncLimited(double v, int Lo, int Hi) {
  if (!(v >= Lo)) return Lo;
  if (v >= Hi) return Hi;
  return int(v);
}
std::uint8_t RoundByte(double v) {
  if (!(v > 0)) return 0;
  return std::uint8_t(v >= 255 ? 255 : std::nearbyint(v));  // halves to even
}

// The spotlight: 256 x 256 entries indexed [j][i], i horizontal; 256 x (1 - distance
// from the centre in 128ths), the centre (which would be 256) the mean of its
// diagonal neighbours.
const std::array<std::array<std::uint8_t, 256>, 256>& LightTable() {
  static const auto table = [] {
    std::array<std::array<std::uint8_t, 256>, 256> t{};
    for (int j = 0; j < 256; ++j)
      for (int i = 0; i < 256; ++i) {
        const double nx = (i - 128) / 128.0, ny = (j - 128) / 128.0;
        t[std::size_t(j)][std::size_t(i)] =
            std::uint8_t(int(std::trunc(256 * std::max(0.0, 1 - std::sqrt(nx * nx + ny * ny)))) & 255);
      }
    t[128][128] = std::uint8_t((t[127][127] + t[129][129]) / 2);
    return t;
  }();
  return table;
}

// Point k of n of the cubic Bezier (P0, P1, P2, P3) at t = k / n, rounded (halves to even).
TPoint BezierPoint(const TPoint (&P)[4], std::int64_t k, std::int64_t n) {
  const double t = double(k) / double(n), u = 1 - t;
  const double a = u * u * u, b = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
  auto at = [&](double p0, double p1, double p2, double p3) {
    return TruncLimited(std::nearbyint(a * p0 + b * p1 + c * p2 + d * p3), INT32_MIN, INT32_MAX);
  };
  return TPoint{at(P[0].X, P[1].X, P[2].X, P[3].X), at(P[0].Y, P[1].Y, P[2].Y, P[3].Y)};
}

// The first k in 1 .. n for which Reached(k) holds, n + 1 when none; Reached must
// hold from some k on.
template <class F>
std::int64_t FirstSample(std::int64_t n, F&& Reached) {
  std::int64_t lo = 1, hi = n + 1;
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (Reached(mid)) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}
}  // namespace

void TImageProc::BumpMapping(int LightX, int LightY, int LampX, int LampY, int pcf, TRGB Color) {
  if (LampX == 0 || LampY == 0) return;
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, "BumpMapping", bmp, mask)) return;
  const int w = x2 - x1, h = y2 - y1;
  if (w > 0 && h > 0) {
    const auto& light = LightTable();
    const TIXImageGlobalSettings* s = IXGetGlobalSettings();
    const int cr = s->RedToGrayCoef(), cg = s->GreenToGrayCoef(), cb = s->BlueToGrayCoef();
    std::vector<std::uint8_t> gray(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
      const auto* p = reinterpret_cast<const TRGB*>(bmp->GetScanLine(y1 + y)) + x1;
      for (int x = 0; x < w; ++x)
        gray[std::size_t(y) * std::size_t(w) + std::size_t(x)] = std::uint8_t((p[x].r * cr + p[x].g * cg + p[x].b * cb) / 100);
    }
    auto g = [&](int x, int y) {
      return int(gray[std::size_t(std::clamp(y, 0, h - 1)) * std::size_t(w) + std::size_t(std::clamp(x, 0, w - 1))]);
    };
    const double keep = pcf / 100.0, lit = (100 - pcf) / 100.0;
    const double colour[3] = {Color.b / 255.0, Color.g / 255.0, Color.r / 255.0};
    for (int y = 0; y < h; ++y) {
      std::uint8_t* p = bmp->GetScanLine(y1 + y) + std::size_t(x1) * 3;
      const double ly = std::trunc((y - double(LightY)) / LampY * 128);
      for (int x = 0; x < w; ++x) {
        const double lx = std::trunc((x - double(LightX)) / LampX * 128);
        const int i = TruncLimited(g(x + 1, y) - g(x - 1, y) - lx + 128, 0, 255);
        const int j = TruncLimited(g(x, y + 1) - g(x, y - 1) - ly + 128, 0, 255);
        const double k = light[std::size_t(j)][std::size_t(i)] * lit;
        for (int c = 0; c < 3; ++c) p[x * 3 + c] = RoundByte(p[x * 3 + c] * keep + k * colour[c]);
      }
      if (fOnProgress) fOnProgress(this, std::min(100, int(std::trunc((y + 1) * 100 / (h - 1 + 0.5)))));
    }
  }
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}

void TImageProc::Lens(int cx, int cy, int Width, int Height, double Refraction) {
  if (!(std::fabs(Refraction) >= 1)) return;
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, "Lens", bmp, mask)) return;
  const int W = bmp->Width(), H = bmp->Height();
  auto limit = [](std::int64_t v, int hi) { return int(std::clamp<std::int64_t>(v, 0, hi)); };
  const int left = limit(std::int64_t(cx) - Width / 2, W), right = limit(std::int64_t(cx) + Width / 2, W);
  const int top = limit(std::int64_t(cy) - Height / 2, H), bottom = limit(std::int64_t(cy) + Height / 2, H);
  const int n = right - left, m = bottom - top;
  if (n > 0 && m > 0) {
    const TIXRowCopy src(bmp);
    std::vector<TRGB> box(std::size_t(n) * std::size_t(m));
    const double a = n / 2.0, b = m / 2.0, r0 = std::min(a, b), R = std::fabs(Refraction);
    const bool concave = Refraction < 0;
    // The offset by which a ray through a lens surface of height z at X is bent.
    auto bend = [R](double X, double z) {
      const double t1 = std::acos(X / std::sqrt(X * X + z * z));
      const double t2 = std::asin(std::sin(M_PI / 2 - t1) / R);
      return X - z * std::tan(M_PI / 2 - t1 - t2);
    };
    for (int i = 0; i < n; ++i) {
      const double X = i - a + 0.5;
      for (int j = 0; j < m; ++j) {
        const double Y = b - j - 0.5;
        TRGB& out = box[std::size_t(j) * std::size_t(n) + std::size_t(i)];
        if (Y * Y >= b * b - b * b * X * X / (a * a)) {
          out = src.Pixel24(left + i, top + j);
          continue;
        }
        double z = std::sqrt((1 - X * X / (a * a) - Y * Y / (b * b)) * r0 * r0);
        if (concave) z = -z;
        const int sx = TruncLimited(left + std::trunc(bend(X, z) + a), 0, W - 1);
        const int sy = TruncLimited(top + std::trunc(b - bend(Y, z)), 0, H - 1);
        out = src.Pixel24(sx, sy);
      }
      if (fOnProgress) fOnProgress(this, int(std::int64_t(i) * 100 / n));
    }
    for (int j = 0; j < m; ++j)
      std::copy_n(box.begin() + std::ptrdiff_t(j) * n, n, reinterpret_cast<TRGB*>(bmp->GetScanLine(top + j)) + left);
  }
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}

void TImageProc::Wave(int amplitude, int wavelength, int phase, bool reflective) {
  if (amplitude == 0 || wavelength == 0) return;
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, "Wave", bmp, mask)) return;
  const int W = bmp->Width(), H = bmp->Height();
  if (W > 0 && H > 0) {
    const TIXRowCopy src(bmp);
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0;
    // Offsets are stretched so that the ripples follow the image's proportions.
    const double sx = W < H ? double(H) / W : 1, sy = W > H ? double(W) / H : 1;
    const double ph = phase * M_PI / 180;
    for (int y = 0; y < H; ++y) {
      auto* d = reinterpret_cast<TRGB*>(bmp->GetScanLine(y));
      for (int x = 0; x < W; ++x) {
        const double dx = (x - cx) * sx, dy = (y - cy) * sy;
        const double s = std::sin(std::sqrt(dx * dx + dy * dy) / (2.0 * wavelength) * 2 * M_PI + ph);
        double px, py;
        if (reflective) {
          const double k = std::fabs(s) * amplitude;
          px = cx + dx * k / sx;
          py = cy + dy * k / sy;
        } else {
          const double k = s * amplitude;
          px = cx + (dx + k) / sx;
          py = cy + (dy + k) / sy;
        }
        // The four pixels at and after the limited position, weighted by the
        // fractions of the unlimited one; a 1-pixel side reads its one column or row.
        const double fx = px - std::floor(px), fy = py - std::floor(py);
        const int ix = TruncLimited(std::floor(px), 0, std::max(W - 2, 0)), ix1 = std::min(ix + 1, W - 1);
        const int iy = TruncLimited(std::floor(py), 0, std::max(H - 2, 0)), iy1 = std::min(iy + 1, H - 1);
        const auto* p00 = reinterpret_cast<const std::uint8_t*>(&src.Pixel24(ix, iy));
        const auto* p10 = reinterpret_cast<const std::uint8_t*>(&src.Pixel24(ix1, iy));
        const auto* p01 = reinterpret_cast<const std::uint8_t*>(&src.Pixel24(ix, iy1));
        const auto* p11 = reinterpret_cast<const std::uint8_t*>(&src.Pixel24(ix1, iy1));
        auto* out = reinterpret_cast<std::uint8_t*>(&d[x]);
        for (int c = 0; c < 3; ++c) {
          const double top = p00[c] + (p10[c] - p00[c]) * fx, bottom = p01[c] + (p11[c] - p01[c]) * fx;
          out[c] = std::uint8_t(TruncLimited(top + (bottom - top) * fy, 0, 255));
        }
      }
      if (fOnProgress) fOnProgress(this, int(std::int64_t(y) * 100 / H));
    }
  }
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}

void TImageProc::RoundImage(int RoundWidth, int RoundHeight) {
  if (RoundWidth <= 0 || RoundHeight <= 0) return;
  char caption[64];
  std::snprintf(caption, sizeof caption, "RoundImage %d, %d", RoundWidth, RoundHeight);
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(0, x1, y1, x2, y2, caption, bmp, mask)) return;
  const int W = bmp->Width(), H = bmp->Height();
  if (W > 0 && H > 0) {
    TIXBitmap* alpha = bmp->AlphaChannel();
    const std::int64_t n = std::int64_t(RoundWidth) + RoundHeight;
    // Every curve point clears the rectangle between it and its corner. Along the
    // top curve x grows and y falls, so the union clears in column c the rows down
    // to the first point at or right of c; along the bottom curve x falls and y
    // grows, so it clears from the first point whose x - 1 is at or left of c.
    // Searching for those points keeps the work to the image's width, whatever
    // the radii (n samples can be billions).
    const TPoint top[4] = {{0, RoundHeight}, {0, 0}, {RoundWidth, 0}, {RoundWidth, 0}};
    const TPoint bottom[4] = {{W, H - RoundHeight}, {W, H}, {W - RoundWidth, H}, {W - RoundWidth, H}};
    std::vector<int> topLast(std::size_t(W), -1), bottomFirst(std::size_t(W), H);
    for (int c = 0; c < W; ++c) {
      const std::int64_t k = FirstSample(n, [&](std::int64_t i) { return BezierPoint(top, i, n).X >= c; });
      if (k <= n) topLast[std::size_t(c)] = std::min(BezierPoint(top, k, n).Y, H - 1);
      const std::int64_t j =
          FirstSample(n, [&](std::int64_t i) { return std::max(BezierPoint(bottom, i, n).X, 1) - 1 <= c; });
      if (j <= n) bottomFirst[std::size_t(c)] = std::max(BezierPoint(bottom, j, n).Y, 1) - 1;
    }
    for (int y = 0; y < H; ++y) {
      std::uint8_t* a = alpha->GetScanLine(y);
      for (int c = 0; c < W; ++c)
        if (y <= topLast[std::size_t(c)] || y >= bottomFirst[std::size_t(c)]) a[c] = a[W - 1 - c] = 0;
    }
    alpha->SyncFull();
  }
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}

void TImageProc::RadialStretch(double ARed, double BRed, double CRed, double DRed, double AGreen, double BGreen,
                               double CGreen, double DGreen, double ABlue, double BBlue, double CBlue, double DBlue) {
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, "RadialStretch", bmp, mask)) return;
  const int W = bmp->Width(), H = bmp->Height();
  if (W > 0 && H > 0) {
    const TIXRowCopy src(bmp);
    TIXBitmap* alpha = bmp->AlphaChannelOpt();
    std::unique_ptr<TIXRowCopy> srcAlpha = alpha ? std::make_unique<TIXRowCopy>(alpha) : nullptr;
    const int cx = W / 2, cy = H / 2;
    const double R0 = std::min(W, H) / 2.0;
    // Memory order: blue, green, red.
    const double coef[3][4] = {{ABlue, BBlue, CBlue, DBlue}, {AGreen, BGreen, CGreen, DGreen}, {ARed, BRed, CRed, DRed}};
    TIXProgressSender progress(fOnProgress, this);
    for (int ch = 0; ch < 3; ++ch) {
      const double A = coef[ch][0], B = coef[ch][1], C = coef[ch][2], D = coef[ch][3];
      for (int y = 0; y < H; ++y) {
        std::uint8_t* d = bmp->GetScanLine(y);
        std::uint8_t* da = ch == 0 && alpha ? alpha->GetScanLine(y) : nullptr;
        const int dy = y - cy;
        for (int x = 0; x < W; ++x) {
          const int dx = x - cx;
          const double r = std::sqrt(double(dx) * dx + double(dy) * dy) / R0;
          const double f = ((A * r + B) * r + C) * r + D;
          const double fx = cx + std::nearbyint(dx * f), fy = cy + std::nearbyint(dy * f);
          // The comparisons are false for NaN, so a wild polynomial reads as outside.
          if (fx >= 0 && fx < W && fy >= 0 && fy < H) {
            const int sx = int(fx), sy = int(fy);
            d[x * 3 + ch] = src.Row(sy)[sx * 3 + ch];
            if (da) da[x] = srcAlpha->Row(sy)[sx];
          } else {
            d[x * 3 + ch] = 0;
            if (da) da[x] = 0;
          }
        }
        progress.Send(int(std::trunc((double(y) / H / 3 + ch / 3.0) * 100)));
      }
    }
    if (alpha) alpha->SyncFull();
  }
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}
