// Rotation kernels.
#include "imaging/processing/ixrotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- three shears ----

/// One line of the shear passes, N bytes per pixel.
template <int N>
struct TShearLine {
  bool AntiAlias;
  const std::uint8_t* Background;  // N bytes

  /// prev weighs B, cur 4096 - B, in 12-bit fixed point.
  static void Blend(std::uint8_t* d, const std::uint8_t* prev, const std::uint8_t* cur, int B) {
    const int C = 4096 - B;
    for (int k = 0; k < N; ++k) {
      const int v = (prev[k] * B + cur[k] * C + 2048) >> 12;
      d[k] = std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }

  /// A line shifted by a rounded offset may lie up to half a pixel left of it (a
  /// negative weight); blending with that weight would extrapolate and brighten or
  /// darken the picture's edges, so such a line moves one pixel left and blends
  /// forward instead. Lines copied without blending keep the rounded place.
  void Normalise(int& Shift, int& B) const {
    if (AntiAlias && B < 0) {
      --Shift;
      B += 4096;
    }
  }

  void FillBackground(std::uint8_t* d, int Len) const {
    if (N == 1) {
      std::memset(d, Background[0], std::size_t(Len));
      return;
    }
    for (int i = 0; i < Len; ++i) std::memcpy(d + std::size_t(i) * N, Background, N);
  }

  /// A line of Len background pixels with the n source pixels placed at Shift + i;
  /// positions outside the line are skipped (the blend's previous pixel stays), and
  /// with blending and B > 0 the position after the last pixel takes its blend with
  /// the background.
  void Place(std::uint8_t* d, int Len, const std::uint8_t* s, int n, int Shift, int B) const {
    FillBackground(d, Len);
    Normalise(Shift, B);
    const int i0 = std::max(0, -Shift), i1 = std::min(n, Len - Shift);
    if (!AntiAlias) {
      if (i1 > i0) std::memcpy(d + std::size_t(Shift + i0) * N, s + std::size_t(i0) * N, std::size_t(i1 - i0) * N);
      return;
    }
    const std::uint8_t* prev = Background;
    for (int i = i0; i < i1; ++i) {
      const std::uint8_t* cur = s + std::size_t(i) * N;
      Blend(d + std::size_t(Shift + i) * N, prev, cur, B);
      prev = cur;
    }
    const int t = Shift + n;
    if (B > 0 && t >= 0 && t < Len) Blend(d + std::size_t(t) * N, prev, Background, B);
  }
};

/// The three-shear rotation of an image of N bytes per pixel (ix24RGB or 8-bit).
template <int N>
void RotateShear(TIXBitmap* Bitmap, bool AntiAlias, const std::uint8_t* Background, double Angle,
                 TIXProgressSender& Progress) {
  if (Angle == 0 || !std::isfinite(Angle) || Bitmap->IsEmpty()) return;
  // Thousandths of a degree, within one turn (the remainder keeps the angle's sign).
  double angle = std::fmod(std::trunc(Angle * 1000), 360000.0) / 1000;
  int turns = 0;
  while (angle > 45) {
    angle -= 90;
    ++turns;
  }
  while (angle < -45) {
    angle += 90;
    --turns;
  }
  turns = ((turns % 4) + 4) % 4;
  TIXBitmap turned;
  TIXBitmap* src = Bitmap;
  if (turns) {
    if (!IXTurnInto(Bitmap, &turned, turns)) return;
    src = &turned;
  }
  if (angle == 0) {
    if (turns) Bitmap->AssignImage(&turned);
    return;
  }

  const int W = src->Width(), H = src->Height();
  const double th = angle * kPi / 180;
  const double t = std::fabs(std::sin(th / 2) / std::cos(th / 2)), s = std::fabs(std::sin(th));
  const int W1 = IXRound(H * t + W + 1);
  const int D = IXRound((W1 - W) * s);
  const int H2 = IXRound(s * W1 + H + 1);
  const int E = IXRound(t * (H2 - H - D));
  const int Hf = std::max(1, IXRound(H2 - 2.0 * D));
  const int Wf = std::max(1, IXRound(t * Hf + W1 + 1 - 2.0 * E));
  const double total = double(H) + W1 + Hf;
  const TShearLine<N> line{AntiAlias, Background};

  // Pass 1, horizontal shear into W1 x H pixels.
  const std::size_t stride1 = std::size_t(W1) * N;
  std::vector<std::uint8_t> pass1(stride1 * std::size_t(H));
  for (int i = 0; i < H; ++i) {
    const double offset = th > 0 ? i * t : (H - i) * t;
    const int A = IXRound(offset);
    const int B = int(std::trunc((offset - A) * 4096));
    line.Place(pass1.data() + stride1 * std::size_t(i), W1, src->GetScanLine(i), W, A, B);
    Progress.Send(int(i * 100 / total));
  }
  turned.FreeImage(true);

  // Pass 2, vertical shear of every column, gathered one output row at a time;
  // pass 3 shears that row horizontally into the result.
  std::vector<int> shift2(static_cast<std::size_t>(W1)), weight2(static_cast<std::size_t>(W1));
  for (int x = 0; x < W1; ++x) {
    const double offset = th > 0 ? (W1 - x) * s : x * s;
    const int A = IXRound(offset);
    int shift = A - D, B = IXRound((offset - A) * 4096);
    line.Normalise(shift, B);
    weight2[std::size_t(x)] = B;
    shift2[std::size_t(x)] = shift;
  }
  TIXBitmap result;
  if (!result.Allocate(Wf, Hf, Bitmap->PixelFormat())) return;
  Bitmap->CopyPaletteTo(&result);
  std::vector<std::uint8_t> row2(stride1);
  for (int r = 0; r < Hf; ++r) {
    for (int x = 0; x < W1; ++x) {
      std::uint8_t* d = row2.data() + std::size_t(x) * N;
      const int y = r - shift2[std::size_t(x)];
      const std::uint8_t* column = pass1.data() + std::size_t(x) * N;
      if (y >= 0 && y < H) {
        const std::uint8_t* cur = column + stride1 * std::size_t(y);
        if (!AntiAlias) std::memcpy(d, cur, N);
        // The first pixel written in a column blends with the background.
        else line.Blend(d, y >= 1 && r >= 1 ? cur - stride1 : Background, cur, weight2[std::size_t(x)]);
      } else if (AntiAlias && y == H && weight2[std::size_t(x)] > 0) {
        line.Blend(d, r >= 1 ? column + stride1 * std::size_t(H - 1) : Background, Background,
                   weight2[std::size_t(x)]);
      } else {
        std::memcpy(d, Background, N);
      }
    }
    const double offset = th > 0 ? r * t : (Hf - r) * t;
    const int A = IXRound(offset);
    line.Place(result.GetScanLine(r), Wf, row2.data(), W1, A - E, IXRound((offset - A) * 4096));
    Progress.Send(int((H + double(W1) * (r + 1) / Hf + r) * 100 / total));
  }
  pass1 = std::vector<std::uint8_t>();
  Bitmap->AssignImage(&result);
}

// ---- nearest neighbour ----

/// Exactly 90, -90 / 270 and 180 / -180 degrees as whole-pixel turns; 0 otherwise.
int ExactTurns(double Angle) {
  if (Angle == 90) return 1;
  if (Angle == -90 || Angle == 270) return 3;
  if (Angle == 180 || Angle == -180) return 2;
  return 0;
}

/// The nearest-neighbour rotation of ix1g, ix8g and ix8p images.
void RotateNearest(TIXBitmap* Bitmap, int Background, double Angle, TIXProgressSender& Progress) {
  if (Bitmap->IsEmpty() || !std::isfinite(Angle)) return;
  if (const int turns = ExactTurns(Angle)) {
    TIXBitmap out;
    if (IXTurnInto(Bitmap, &out, turns)) Bitmap->AssignImage(&out);
    return;
  }
  const bool onebit = Bitmap->PixelFormat() == ix1g;
  const int W = Bitmap->Width(), H = Bitmap->Height();
  const double phi = -Angle * kPi / 180;
  // Sine and cosine cut to four decimals.
  const double c = std::trunc(std::cos(phi) * 10000) / 10000, d = std::trunc(std::sin(phi) * 10000) / 10000;
  const int L = std::max(1, int(std::trunc(std::fabs(W * c) + std::fabs(H * d))));
  const int M = std::max(1, int(std::trunc(std::fabs(W * d) + std::fabs(H * c))));
  TIXBitmap out;
  if (!out.Allocate(L, M, Bitmap->PixelFormat())) return;
  Bitmap->CopyPaletteTo(&out);
  // Source positions in 16.16 fixed point: the column part per destination column,
  // the row part per row, summed before rounding so that no middle row or column
  // comes out twice.
  constexpr double kOne = 65536;
  std::vector<std::int64_t> px(static_cast<std::size_t>(L)), py(static_cast<std::size_t>(L));
  for (int j = 0; j < L; ++j) {
    const double u = j - (L / 2.0 - 0.5);
    px[std::size_t(j)] = std::llround(c * u * kOne);
    py[std::size_t(j)] = std::llround(-d * u * kOne);
  }
  const bool bgBit = Background != 0;
  TIXHeldRows src(Bitmap);
  for (int r = 0; r < M; ++r) {
    const double v = r - (M / 2.0 - 0.5);
    const std::int64_t bx = std::llround((d * v + (W / 2.0 - 0.5)) * kOne) + 32768;
    const std::int64_t by = std::llround((c * v + (H / 2.0 - 0.5)) * kOne) + 32768;
    std::uint8_t* row = out.GetRow(r);
    if (onebit) std::memset(row, 0, std::size_t(out.RowLen()));
    for (int j = 0; j < L; ++j) {
      const std::int64_t sx = (px[std::size_t(j)] + bx) >> 16, sy = (py[std::size_t(j)] + by) >> 16;
      const bool inside = sx >= 0 && sy >= 0 && sx < W && sy < H;
      if (onebit) {
        if (inside ? IXGetBit(src[int(sy)], int(sx)) : bgBit) row[j >> 3] |= std::uint8_t(0x80 >> (j & 7));
      } else {
        row[j] = inside ? src[int(sy)][sx] : std::uint8_t(Background);
      }
    }
    out.FreeRow(r);
    Progress.Send(int(std::int64_t(r) * 100 / M));
  }
  Bitmap->AssignImage(&out);
}

// ---- interpolation ----

/// Cubic convolution weights (parameter -1) of the positions -1, 0, +1, +2 for fraction f.
void CubicWeights(double f, double* w) {
  w[0] = -f * (1 - f) * (1 - f);
  w[1] = 1 - 2 * f * f + f * f * f;
  w[2] = f * (1 + f - f * f);
  w[3] = -f * f * (1 - f);
}

/// Bilinear or bicubic rotation of an image of N bytes per pixel (ix24RGB or 8-bit).
template <int N>
void RotateInterpolated(TIXBitmap* Bitmap, const std::uint8_t* Background, TIXAntialiasMode Mode, double Angle,
                        TIXProgressSender& Progress) {
  if (Bitmap->IsEmpty() || !std::isfinite(Angle)) return;
  const int W = Bitmap->Width(), H = Bitmap->Height();
  // The picture is sampled inside a 3-pixel background margin, and those 3 pixels
  // come off every side of the result again; it keeps at least one pixel.
  const int Wm = W + 6, Hm = H + 6;
  const double th = Angle * kPi / 180, cs = std::cos(th), sn = std::sin(th);
  const int Wd = IXRound(std::fabs(sn) * (Hm - 1) + std::fabs(cs) * (Wm - 1));
  const int Hd = IXRound(std::fabs(cs) * (Hm - 1) + std::fabs(sn) * (Wm - 1));
  const int OW = std::max(1, Wd - 6), OH = std::max(1, Hd - 6);
  TIXBitmap out;
  if (!out.Allocate(OW, OH, Bitmap->PixelFormat())) return;
  Bitmap->CopyPaletteTo(&out);
  const double csx = (Wm - 1) / 2.0, csy = (Hm - 1) / 2.0, cdx = (Wd - 1) / 2.0, cdy = (Hd - 1) / 2.0;
  std::vector<double> tx(static_cast<std::size_t>(OW)), ty(static_cast<std::size_t>(OW));
  for (int x = 0; x < OW; ++x) {
    const double dx = x + 3 - cdx;
    tx[std::size_t(x)] = dx * cs + csx;
    ty[std::size_t(x)] = dx * sn + csy;
  }
  TIXHeldRows src(Bitmap);
  // Pixel (i, j) of the enlarged picture.
  auto pix = [&](int i, int j) -> const std::uint8_t* {
    i -= 3;
    j -= 3;
    return i >= 0 && j >= 0 && i < W && j < H ? src[j] + std::size_t(i) * N : Background;
  };
  for (int y = 0; y < OH; ++y) {
    const double dy = y + 3 - cdy, ys = dy * sn, yc = dy * cs;
    std::uint8_t* d = out.GetRow(y);
    for (int x = 0; x < OW; ++x, d += N) {
      const double sx = tx[std::size_t(x)] - ys, sy = ty[std::size_t(x)] + yc;
      const int i0 = int(std::trunc(sx)), j0 = int(std::trunc(sy));
      if (Mode == ixrBilinear) {
        const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
        const bool inner = i0 >= 3 && j0 >= 3 && i0 + 1 < W + 3 && j0 + 1 < H + 3;
        const std::uint8_t* p00 = inner ? src[j0 - 3] + std::size_t(i0 - 3) * N : pix(i0, j0);
        const std::uint8_t* p10 = inner ? p00 + N : pix(i0 + 1, j0);
        const std::uint8_t* p01 = inner ? src[j0 - 2] + std::size_t(i0 - 3) * N : pix(i0, j0 + 1);
        const std::uint8_t* p11 = inner ? p01 + N : pix(i0 + 1, j0 + 1);
        for (int k = 0; k < N; ++k) {
          const double top = p00[k] + (p10[k] - p00[k]) * fx, bottom = p01[k] + (p11[k] - p01[k]) * fx;
          d[k] = std::uint8_t(int(top + (bottom - top) * fy));
        }
      } else if (Mode == ixrBicubic) {
        double wx[4], wy[4];
        CubicWeights(sx - i0, wx);
        CubicWeights(sy - j0, wy);
        const bool inner = i0 >= 4 && j0 >= 4 && i0 + 2 < W + 3 && j0 + 2 < H + 3;
        double acc[N] = {};
        for (int m = 0; m < 4; ++m) {
          double rowSum[N] = {};
          for (int n = 0; n < 4; ++n) {
            const std::uint8_t* p = inner ? src[j0 - 4 + m] + std::size_t(i0 - 4 + n) * N : pix(i0 - 1 + n, j0 - 1 + m);
            for (int k = 0; k < N; ++k) rowSum[k] += wx[n] * p[k];
          }
          for (int k = 0; k < N; ++k) acc[k] += wy[m] * rowSum[k];
        }
        // Overshoot of the cubic is limited to the byte range; the weights sum to 1
        // only up to rounding, so a plain area would otherwise lose a level.
        for (int k = 0; k < N; ++k) {
          const double v = std::trunc(acc[k] + 1e-7);
          d[k] = std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
      } else {
        std::memcpy(d, Background, N);
      }
    }
    out.FreeRow(y);
    Progress.Send(int(std::int64_t(y) * 100 / OH));
  }
  Bitmap->AssignImage(&out);
}

bool IsEightBit(TIXBitmap* b) { return b->PixelFormat() == ix8g || b->PixelFormat() == ix8p; }

const TIXProgressEvent& NoProgress() {
  static const TIXProgressEvent none;
  return none;
}

}  // namespace

void IXRotateShear24(TIXBitmap* Bitmap, bool AntiAlias, TRGB Background, double Angle,
                     const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Bitmap || Angle == 0) return;
  if (Bitmap->PixelFormat() == ix1g) {
    IXRotate1Bit(Bitmap, Background.r && Background.g && Background.b ? 1 : 0, Angle, OnProgress, Sender);
    return;
  }
  if (Bitmap->PixelFormat() != ix24RGB) return;
  TIXProgressSender progress(OnProgress, Sender);
  const std::uint8_t bg[3] = {Background.b, Background.g, Background.r};
  RotateShear<3>(Bitmap, AntiAlias, bg, Angle, progress);
}

void IXRotateShear8(TIXBitmap* Bitmap, bool AntiAlias, int Background, double Angle, const TIXProgressEvent& OnProgress,
                    void* Sender) {
  if (!Bitmap || !IsEightBit(Bitmap)) return;
  TIXProgressSender progress(OnProgress, Sender);
  const std::uint8_t bg = std::uint8_t(Background);
  RotateShear<1>(Bitmap, AntiAlias, &bg, Angle, progress);
}

void IXRotate1Bit(TIXBitmap* Bitmap, int Background, double Angle, const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Bitmap || Bitmap->PixelFormat() != ix1g) return;
  TIXProgressSender progress(OnProgress, Sender);
  RotateNearest(Bitmap, Background, Angle, progress);
}

void IXRotateNearest8(TIXBitmap* Bitmap, int Background, double Angle) {
  if (!Bitmap || !IsEightBit(Bitmap)) return;
  TIXProgressSender progress(NoProgress(), nullptr);
  RotateNearest(Bitmap, Background, Angle, progress);
}

void IXRotateInterpolated24(TIXBitmap* Bitmap, TColor Background, TIXAntialiasMode Mode, double Angle,
                            const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Bitmap || Bitmap->PixelFormat() != ix24RGB) return;
  const TRGB c = IXColorToRGB(Background);
  const std::uint8_t bg[3] = {c.b, c.g, c.r};
  TIXProgressSender progress(OnProgress, Sender);
  RotateInterpolated<3>(Bitmap, bg, Mode, Angle, progress);
}

void IXRotateInterpolated8(TIXBitmap* Bitmap, int Background, TIXAntialiasMode Mode, double Angle) {
  if (!Bitmap || !IsEightBit(Bitmap)) return;
  const std::uint8_t bg = std::uint8_t(Background);
  TIXProgressSender progress(NoProgress(), nullptr);
  RotateInterpolated<1>(Bitmap, &bg, Mode, Angle, progress);
}

void IXRotateAnyFormatInto(TIXBitmap* Source, TIXBitmap* Dest, double Background, double Angle,
                           const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Source || !Dest || Source == Dest || Source->IsEmpty() || !std::isfinite(Angle)) return;
  const int W = Source->Width(), H = Source->Height();
  const TIXPixelFormat pf = Source->PixelFormat();
  if (Angle == std::trunc(Angle) && std::fmod(Angle, 90.0) == 0) {
    const int k = int(std::fmod(Angle, 360.0));
    const int turns = k == 90 || k == -270 ? 1 : (k == 180 || k == -180 ? 2 : (k == 270 || k == -90 ? 3 : 0));
    if (turns) {
      IXTurnInto(Source, Dest, turns);
    } else if (Dest->Allocate(W, H, pf)) {
      Source->CopyPaletteTo(Dest);
      Source->CopyRectTo(Dest, 0, 0, 0, 0, W, H);
    }
    return;
  }
  const double th = Angle * kPi / 180, cs = std::cos(th), sn = std::sin(th);
  const int Wd = std::max(1, IXRound(std::fabs(cs * W) + std::fabs(sn * H)));
  const int Hd = std::max(1, IXRound(std::fabs(sn * W) + std::fabs(cs * H)));
  if (!Dest->Allocate(Wd, Hd, pf)) return;
  Source->CopyPaletteTo(Dest);
  Dest->Fill(pf == ix1g ? 0 : Background);
  const double csx = (W - 1) / 2.0, csy = (H - 1) / 2.0, cdx = (Wd - 1) / 2.0, cdy = (Hd - 1) / 2.0;
  std::vector<int> X(static_cast<std::size_t>(Wd)), Y(static_cast<std::size_t>(Wd));
  for (int i = 0; i < Wd; ++i) {
    X[std::size_t(i)] = IXRound((i - cdx) * cs + csx);
    Y[std::size_t(i)] = IXRound((i - cdx) * sn + csy);
  }
  TIXProgressSender progress(OnProgress, Sender);
  TIXHeldRows src(Source);
  auto rows = [&](auto copyPixel) {
    for (int y = 0; y < Hd; ++y) {
      const int a = IXRound((y - cdy) * sn), b = IXRound((y - cdy) * cs);
      std::uint8_t* d = Dest->GetRow(y);
      for (int i = 0; i < Wd; ++i) {
        const int sx = X[std::size_t(i)] - a, sy = Y[std::size_t(i)] + b;
        if (sx >= 0 && sy >= 0 && sx < W && sy < H) copyPixel(d, i, src[sy], sx);
      }
      Dest->FreeRow(y);
      progress.Send(int(std::int64_t(y) * 100 / Hd));
    }
  };
  if (pf == ix1g) {
    rows([](std::uint8_t* d, int i, const std::uint8_t* s, int sx) {
      if (IXGetBit(s, sx)) d[i >> 3] |= std::uint8_t(0x80 >> (i & 7));
    });
    return;
  }
  IXWithPixelSize(IXPixelBytes(Source), [&](auto size) {
    constexpr int N = decltype(size)::value;
    rows([](std::uint8_t* d, int i, const std::uint8_t* s, int sx) {
      std::memcpy(d + std::size_t(i) * N, s + std::size_t(sx) * N, N);
    });
  });
}

void IXRotateAnyFormat(TIXBitmap* Bitmap, TColor Background, double Angle, const TIXProgressEvent& OnProgress,
                       void* Sender) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  TIXBitmap out;
  IXRotateAnyFormatInto(Bitmap, &out, double(Background), Angle, OnProgress, Sender);
  if (!out.IsEmpty()) Bitmap->AssignImage(&out);
}

// ---- operations of the processing object ----

void TImageProc::Rotate(double Angle, bool AntiAlias, TIXAntialiasMode AntialiasMode, TColor BackgroundColor) {
  if (Angle == 0) return;
  if (!WholeImage(0, IXCaption("Rotate %f", Angle))) return;
  if (BackgroundColor == kIXUseBackground) BackgroundColor = Background();
  fIXBitmap->RotateEx(Angle, AntiAlias, AntialiasMode, BackgroundColor, fOnProgress, this);
  WholeImageDone();
}

void TImageProc::RotateAndCrop(double Angle, bool antialias, TIXAntialiasMode AntialiasMode) {
  if (!WholeImage(0, "RotateAndCrop")) return;
  const int W = fIXBitmap->Width(), H = fIXBitmap->Height();
  Rotate(Angle, antialias, AntialiasMode, kIXUseBackground);
  // The first upright size (w, h) whose turned bounding box is the old size give or take a pixel.
  const double a = std::fabs(Angle) * kPi / 180, c = std::cos(a), s = std::sin(a);
  const int N = int(std::trunc(std::sqrt(double(W) * W + double(H) * H)));
  for (int w = 1; w <= N; ++w)
    for (int h = 1; h <= N; ++h) {
      const int L = int(std::trunc(w * c + h * s)), M = int(std::trunc(h * c + w * s));
      if (std::abs(L - W) <= 1 && std::abs(M - H) <= 1) {
        ImageResize(w, h, ixhCenter, ixvCenter, 255);
        return;
      }
    }
  // No size fits (a long thin image at a large angle): the turned image stays whole.
}

void TImageProc::Flip(TFlipDir dir) {
  if (!WholeImage(0, "Flip")) return;
  IXFlipBitmap(fIXBitmap, dir);
  WholeImageDone();
}
