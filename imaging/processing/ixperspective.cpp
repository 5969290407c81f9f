// Perspective drawing: the projective quad worker, the processing object's
// PerspectiveDraw and ProjectDraw (a rectangle turned in 3-D, with an optional
// mirror image), and Reflection.
#include "imaging/processing/ixperspective.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixrowcopy.h"

namespace {
// A real truncated into 32 bits, saturating; NaN gives 0.
std::int32_t SaturatedTrunc(double v) {
  if (std::isnan(v)) return 0;
  return std::int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}
std::int32_t Saturated(std::int64_t v) { return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }
int Limited(int v, int Lo, int Hi) { return std::max(Lo, std::min(Hi, v)); }
// t moves towards s by k / 256 (the shift rounds down, also for negative steps).
std::uint8_t Blend(int t, int s, int k) { return std::uint8_t(t + ((k * (s - t)) >> 8)); }
}  // namespace

void IXDrawQuad(TIXBitmap* Target, TIXBitmap* Source, const TIXQuadCoords& Q, int alphaMin, int alphaMax,
                bool mergeAlpha, int Opacity) {
  if (!Target || !Source || Target->PixelFormat() != ix24RGB || Target->IsEmpty() || Source->Width() <= 0 ||
      Source->Height() <= 0 || Opacity <= 0)
    return;
  const double qx[4] = {double(Q.x0), double(Q.x1), double(Q.x2), double(Q.x3)};
  const double qy[4] = {double(Q.y0), double(Q.y1), double(Q.y2), double(Q.y3)};
  const double maxX = *std::max_element(qx, qx + 4), maxY = *std::max_element(qy, qy + 4);
  // A quad wholly left of or above the target has nothing to draw (and would
  // divide by zero below at -1).
  if (maxX < 0 || maxY < 0 || Q.x0 == Q.x1 || Q.y0 == Q.y2) return;

  // The mapping of the unit square onto the quad, in coordinates divided by the
  // quad's extent: (0, 0) to corner 0, (1, 0) to 1, (1, 1) to 2, (0, 1) to 3.
  double X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    X[i] = qx[i] / (maxX + 1);
    Y[i] = qy[i] / (maxY + 1);
  }
  const double sx = X[0] - X[1] + X[2] - X[3], sy = Y[0] - Y[1] + Y[2] - Y[3];
  double a, b, c, d, e, f, g = 0, h = 0;
  if (sx == 0 && sy == 0) {
    a = X[1] - X[0], b = X[2] - X[1], c = X[0];
    d = Y[1] - Y[0], e = Y[2] - Y[1], f = Y[0];
  } else {
    const double dx1 = X[1] - X[2], dx2 = X[3] - X[2], dy1 = Y[1] - Y[2], dy2 = Y[3] - Y[2];
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0) return;  // three corners on a line
    g = (sx * dy2 - dx2 * sy) / den;
    h = (dx1 * sy - sx * dy1) / den;
    a = X[1] - X[0] + g * X[1], b = X[3] - X[0] + h * X[3], c = X[0];
    d = Y[1] - Y[0] + g * Y[1], e = Y[3] - Y[0] + h * Y[3], f = Y[0];
  }
  // Its inverse by the adjugate; a mapping that folds the square onto a line has none.
  const double A = e - f * h, B = c * h - b, C = b * f - c * e;
  const double D = f * g - d, E = a - c * g, F = c * d - a * f;
  const double G = d * h - e * g, H = b * g - a * h, I = a * e - b * d;
  if (a * A + b * D + c * G == 0) return;

  const int TW = Target->Width(), TH = Target->Height();
  const int bx1 = Limited(SaturatedTrunc(*std::min_element(qx, qx + 4)), 0, TW - 1);
  const int by1 = Limited(SaturatedTrunc(*std::min_element(qy, qy + 4)), 0, TH - 1);
  const int bx2 = Limited(SaturatedTrunc(maxX), 0, TW - 1), by2 = Limited(SaturatedTrunc(maxY), 0, TH - 1);

  // The source is read through an unchanged ix24RGB copy: the caller's image stays
  // as it is (no alpha channel is added to it either) and may even be the target.
  std::unique_ptr<TIXBitmap> converted;
  const TIXRowCopy src(IXAs24RGB(Source, converted));
  const std::unique_ptr<TIXRowCopy> srcAlpha =
      Source->HasAlphaChannel() ? std::make_unique<TIXRowCopy>(Source->AlphaChannel()) : nullptr;
  converted.reset();
  const int SW = src.Width(), SH = src.Height();
  const bool gradient = alphaMin >= 0 && alphaMax >= 0;
  const bool fadeDown = Q.y0 < Q.y3;  // the source's top row is the most opaque
  const int o = std::min(Opacity, 255);
  TIXBitmap* talpha = mergeAlpha ? nullptr : Target->AlphaChannel();

  for (int y = by1; y <= by2; ++y) {
    auto* row = reinterpret_cast<TRGB*>(Target->GetScanLine(y));
    std::uint8_t* arow = talpha ? talpha->GetScanLine(y) : nullptr;
    const double yn = y / (maxY + 1);
    for (int x = bx1; x <= bx2; ++x) {
      const double xn = x / (maxX + 1);
      double den = G * xn + H * yn + I;
      if (den == 0) den = 1;
      const double fu = (A * xn + B * yn + C) / den * SW + 0.5, fv = (D * xn + E * yn + F) / den * SH + 0.5;
      // Trunc lands inside the source exactly for values in (-1, size); NaN fails too.
      if (!(fu > -1 && fu < SW && fv > -1 && fv < SH)) continue;
      const int sc = int(fu), sr = int(fv);
      const TRGB& s = src.Pixel24(sc, sr);
      const int sa = srcAlpha ? srcAlpha->Row(sr)[sc] : 255;
      TRGB& t = row[x];
      if (mergeAlpha) {
        int k = std::min(o, sa);
        if (gradient) {
          const int grad = fadeDown ? 255 - sr * 255 / SH : sr * 255 / SH;
          k = std::clamp(Limited(std::min(k, grad), alphaMin, alphaMax), 0, 255);
        }
        t = TRGB{Blend(t.b, s.b, k), Blend(t.g, s.g, k), Blend(t.r, s.r, k)};
      } else {
        t = s;
        int k = std::min(sa, o);
        if (gradient) {
          const double fr = fadeDown ? 1 - double(sr) / SH : double(sr) / SH;
          k = Limited(std::min(int(std::trunc(fr * sa)), k), alphaMin, alphaMax);
        }
        arow[x] = std::uint8_t(std::clamp(k, 0, 255));
      }
    }
  }
  if (talpha) talpha->SetFull(false);
}

void TImageProc::PerspectiveDraw(TIXBitmap* Source, int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3,
                                 int alphaMin, int alphaMax, bool mergeAlpha) {
  int fx1, fy1, fx2, fy2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), fx1, fy1, fx2, fy2, "PerspectiveDraw", bmp, mask)) return;
  IXDrawQuad(bmp, Source, TIXQuadCoords{x0, y0, x1, y1, x2, y2, x3, y3}, alphaMin, alphaMax, mergeAlpha, 255);
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}

namespace {
// The quad of a W x H rectangle around the pivot, turned about the vertical axis
// by rotateY and then about the horizontal one by rotateX, seen from depth.
// Visible is false when a corner lies at or behind the viewer (depth + z <= 0),
// where the projection divides by zero or turns the quad inside out.
TIXQuadCoords ProjectQuad(double W, double H, int centerDestX, int centerDestY, double depth, int translateX,
                          int translateY, double rotateX, double rotateY, bool& Visible) {
  const double cy = std::cos(rotateY * M_PI / 180), sy = std::sin(rotateY * M_PI / 180);
  const double cx = std::cos(rotateX * M_PI / 180), sx = std::sin(rotateX * M_PI / 180);
  const double px[4] = {-W / 2 + translateX, W / 2 + translateX, W / 2 + translateX, -W / 2 + translateX};
  const double py[4] = {-H / 2 + translateY, -H / 2 + translateY, H / 2 + translateY, H / 2 + translateY};
  std::int32_t out[8];
  Visible = true;
  for (int i = 0; i < 4; ++i) {
    const double x1 = cy * px[i], z1 = -sy * px[i];  // z starts at 0
    const double y2 = cx * py[i] - sx * z1, z2 = sx * py[i] + cx * z1;
    const double w = depth + z2;
    if (!(w > 0)) Visible = false;
    const double k = w != 0 ? depth / w : 0;
    out[2 * i] = SaturatedTrunc(centerDestX + x1 * k - translateX);
    out[2 * i + 1] = SaturatedTrunc(centerDestY + y2 * k - translateY);
  }
  return TIXQuadCoords{out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7]};
}

TIXQuadCoords ProjectAndDraw(TImageProc& Proc, TIXBitmap* Source, double W, double H, int centerDestX,
                             int centerDestY, double depth, int translateX, int translateY, double rotateX,
                             double rotateY, int specularAlphaMin, int specularAlphaMax, bool mergeAlpha) {
  bool visible;
  const TIXQuadCoords q =
      ProjectQuad(W, H, centerDestX, centerDestY, depth, translateX, translateY, rotateX, rotateY, visible);
  int fx1, fy1, fx2, fy2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!Proc.BeginImageProcessing(IXPixelFormats({ix24RGB}), fx1, fy1, fx2, fy2, "ProjectDraw", bmp, mask)) return q;
  if (visible) {
    IXDrawQuad(bmp, Source, q, -1, -1, mergeAlpha, 255);
    if (specularAlphaMin >= 0 && specularAlphaMax >= 0) {
      // The mirror image hangs below the quad: its seam is the quad's bottom edge.
      const std::int64_t t = std::llabs(std::int64_t(q.y3) - q.y0), v = std::llabs(std::int64_t(q.y2) - q.y1);
      const TIXQuadCoords m{q.x0, Saturated(q.y3 + t), q.x1, Saturated(q.y2 + v),
                            q.x2, Saturated(q.y1 + v), q.x3, Saturated(q.y0 + t)};
      IXDrawQuad(bmp, Source, m, specularAlphaMin, specularAlphaMax, mergeAlpha, 255);
    }
  }
  Proc.EndImageProcessing(bmp, mask);
  Proc.NotifyWorkFinished();
  return q;
}
}  // namespace

TIXQuadCoords TImageProc::ProjectDraw(TIXBitmap* Source, int centerDestX, int centerDestY, int destWidth,
                                      int destHeight, double depth, int translateX, int translateY, double rotateX,
                                      double rotateY, int specularAlphaMin, int specularAlphaMax, bool mergeAlpha) {
  // An empty source has no proportions to fit.
  if (!Source || Source->Width() <= 0 || Source->Height() <= 0) return {};
  int W = 0, H = 0;
  IXFitInside(Source->Width(), Source->Height(), destWidth, destHeight, W, H);
  return ProjectAndDraw(*this, Source, W, H, centerDestX, centerDestY, depth, translateX, translateY, rotateX, rotateY,
                        specularAlphaMin, specularAlphaMax, mergeAlpha);
}

TIXQuadCoords TImageProc::ProjectDraw(TIXBitmap* Source, int centerDestX, int centerDestY, double scale, double depth,
                                      int translateX, int translateY, double rotateX, double rotateY,
                                      int specularAlphaMin, int specularAlphaMax, bool mergeAlpha) {
  if (!Source || Source->Width() <= 0 || Source->Height() <= 0) return {};
  const double W = SaturatedTrunc(Source->Width() * scale), H = SaturatedTrunc(Source->Height() * scale);
  return ProjectAndDraw(*this, Source, W, H, centerDestX, centerDestY, depth, translateX, translateY, rotateX, rotateY,
                        specularAlphaMin, specularAlphaMax, mergeAlpha);
}

void TImageProc::Reflection(int minAlpha, int maxAlpha, int percentage) {
  char caption[80];
  std::snprintf(caption, sizeof caption, "Reflection %d, %d, %d", minAlpha, maxAlpha, percentage);
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, caption, bmp, mask)) return;
  const int W = bmp->Width(), H = bmp->Height();
  if (W > 0 && H > 0 && H <= INT32_MAX / 2) {
    bmp->AlphaChannel();  // created before the resize, so the new half gets alpha 255 first
    bmp->Resize(W, 2 * H, 0, 255, ixhLeft, ixvTop);
    TIXBitmap* alpha = bmp->AlphaChannel();
    const std::size_t rowBytes = std::size_t(W) * 3;
    std::vector<std::uint8_t> pixels(rowBytes), alphas(static_cast<std::size_t>(W));
    const double shift = (100 - percentage) / 100.0;
    TIXProgressSender progress(fOnProgress, this);
    for (int r = 0; r < H; ++r) {
      // Through a row buffer: a file-stored image holds one row at a time.
      std::memcpy(pixels.data(), bmp->GetScanLine(r), rowBytes);
      std::memcpy(bmp->GetScanLine(2 * H - 1 - r), pixels.data(), rowBytes);
      std::memcpy(alphas.data(), alpha->GetScanLine(r), alphas.size());
      std::uint8_t* d = alpha->GetScanLine(2 * H - 1 - r);
      const double f = double(r) / H - shift;
      for (int x = 0; x < W; ++x) {
        const int a = alphas[std::size_t(x)];
        const int v = std::max(minAlpha, std::min(maxAlpha, std::min(a, int(SaturatedTrunc(f * a)))));
        d[x] = std::uint8_t(std::clamp(v, 0, 255));
      }
      progress.Send(int(std::int64_t(r) * 100 / H));
    }
    alpha->SetFull(false);
  }
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}
