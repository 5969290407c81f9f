// Gray-level morphology, directional motion blur and the Sobel edge magnitude.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ixview.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"
#include "imaging/processing/ixprogress.h"

namespace {

bool Bit(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void PutBit(std::uint8_t* row, int x, bool v) {
  const auto m = std::uint8_t(0x80 >> (x & 7));
  row[x >> 3] = std::uint8_t(v ? row[x >> 3] | m : row[x >> 3] & ~m);
}

/// Index of the first element of Levels (n of them, Stride apart) that is best
/// over each window [i - r, i + r] clamped to 0 .. n - 1; Better is strict, so
/// among equals the first one wins, as a scan in order would have it.
template <class Better>
void SlidingBest(const std::uint8_t* Levels, int n, std::ptrdiff_t Stride, int r, Better&& better, int* Out) {
  std::deque<int> d;
  int next = 0;
  for (int i = 0; i < n; ++i) {
    for (; next <= std::min(n - 1, i + r); ++next) {
      const std::uint8_t v = Levels[next * Stride];
      while (!d.empty() && better(v, Levels[d.back() * Stride])) d.pop_back();
      d.push_back(next);
    }
    while (d.front() < i - r) d.pop_front();
    Out[i] = d.front();
  }
}

/// One dilation (Dilate) or erosion of the work rectangle: each pixel takes the
/// colour of the first pixel in row order with the best gray level of its window.
void MorphStep(TIXBitmap* b, int x1, int y1, int x2, int y2, int r, bool Dilate, TIXProgressSender& Progress,
               int& RowsDone, double f) {
  const int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return;
  const bool bits = b->PixelFormat() == ix1g;
  const auto W = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> level(W * std::size_t(h));
  std::vector<TRGB> colour(bits ? 0 : W * std::size_t(h));
  const TIXGrayCoefs gray;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = b->GetScanLine(y1 + y);
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * W + std::size_t(x);
      if (bits) {
        level[i] = Bit(row, x1 + x) ? 255 : 0;
      } else {
        colour[i] = reinterpret_cast<const TRGB*>(row)[x1 + x];
        level[i] = std::uint8_t(std::clamp(gray(colour[i]), 0, 255));
      }
    }
  }
  auto better = [Dilate](int a, int c) { return Dilate ? a > c : a < c; };
  // Rows first: the best column of each row window; then columns over those,
  // the topmost row winning ties, which is the first pixel of the window in row order.
  std::vector<int> bestX(W * std::size_t(h));
  std::vector<std::uint8_t> rowBest(W * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const std::size_t o = std::size_t(y) * W;
    SlidingBest(&level[o], w, 1, r, better, &bestX[o]);
    for (int x = 0; x < w; ++x) rowBest[o + std::size_t(x)] = level[o + std::size_t(bestX[o + std::size_t(x)])];
  }
  std::vector<int> bestY(W * std::size_t(h)), col(static_cast<std::size_t>(h));
  for (int x = 0; x < w; ++x) {
    SlidingBest(&rowBest[std::size_t(x)], h, std::ptrdiff_t(w), r, better, col.data());
    for (int y = 0; y < h; ++y) bestY[std::size_t(y) * W + std::size_t(x)] = col[std::size_t(y)];
  }
  const int none = Dilate ? 0 : 255;  // no pixel beats the start level: the pixel stays
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b->GetScanLine(y1 + y);
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * W + std::size_t(x);
      const int by = bestY[i];
      const std::size_t src = std::size_t(by) * W + std::size_t(bestX[std::size_t(by) * W + std::size_t(x)]);
      if (level[src] == none) continue;
      if (bits) PutBit(row, x1 + x, level[src] != 0);
      else reinterpret_cast<TRGB*>(row)[x1 + x] = colour[src];
    }
    Progress.Send(int(++RowsDone * f));
  }
}

void Morphology(TImageProc& Proc, const TIXProgressEvent& OnProgress, const char* Name, int WindowSize,
                std::initializer_list<bool> Steps) {
  IXRunFramed(Proc, IXPixelFormats({ix1g, ix24RGB}), IXCaption(std::string(Name) + " %d", WindowSize),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                x2 = std::min(x2, bmp->Width());
                y2 = std::min(y2, bmp->Height());
                if (WindowSize <= 0 || x2 <= x1 || y2 <= y1) return;
                TIXProgressSender progress(OnProgress, &Proc);
                const double f = 100 / (y2 - y1 - 0.5) / double(Steps.size());
                int done = 0;
                for (bool dilate : Steps) MorphStep(bmp, x1, y1, x2, y2, WindowSize, dilate, progress, done, f);
              });
}

}  // namespace

void TImageProc::Maximum(int WindowSize) { Morphology(*this, fOnProgress, "Maximum", WindowSize, {true}); }
void TImageProc::Minimum(int WindowSize) { Morphology(*this, fOnProgress, "Minimum", WindowSize, {false}); }
void TImageProc::Opening(int WindowSize) { Morphology(*this, fOnProgress, "Opening", WindowSize, {false, true}); }
void TImageProc::Closing(int WindowSize) { Morphology(*this, fOnProgress, "Closing", WindowSize, {true, false}); }

void TImageProc::MotionBlur(double angle, int radius, int sigma) {
  if (sigma < 1) return;
  IXRunFramed(*this, IXPixelFormats({ix8g, ix24RGB}), IXCaption("MotionBlur %f, %d, %d", angle, radius, sigma),
              [&](TIXBitmap* bmp, auto...) {
                const int count = std::max(2 * radius + 1, 3);
                std::vector<double> weight(static_cast<std::size_t>(count));
                double total = 0;
                for (int k = 0; k < count; ++k) {
                  double s = 0;
                  for (int j = 0; j < 3; ++j)
                    s += std::exp(-double((3 * k + j) * (3 * k + j)) / (18.0 * sigma * sigma)) / (sigma * std::sqrt(2 * M_PI));
                  weight[std::size_t(k)] = s;
                  total += s;
                }
                for (double& v : weight) v /= total;
                const double a = angle * M_PI / 180;
                const int ty = IXRound(std::sin(a) * count), tx = IXRound(count * std::cos(a));
                const double len = std::sqrt(double(tx) * tx + double(ty) * ty);
                double wsum = 0;
                for (double v : weight) wsum += v;
                auto blur = [&](TIXBitmap* src, const TIXProgressEvent* OnProgress) {
                  const int w = src->Width(), h = src->Height(), ch = src->PixelFormat() == ix24RGB ? 3 : 1;
                  TIXBitmap out(w, h, src->PixelFormat());
                  TIXHeldRows rows(src);
                  static const TIXProgressEvent none;
                  TIXProgressSender progress(OnProgress ? *OnProgress : none, this);
                  std::vector<double> acc(static_cast<std::size_t>(ch));
                  for (int y = 0; y < h; ++y) {
                    std::uint8_t* o = out.GetScanLine(y);
                    for (int x = 0; x < w; ++x) {
                      std::fill(acc.begin(), acc.end(), 0.0);
                      for (int k = 0; k < count; ++k) {
                        const double dx = len > 0 ? k * tx / len : 0, dy = len > 0 ? k * ty / len : 0;
                        const int sx = std::clamp(IXRound(x + dx), 0, w - 1), sy = std::clamp(IXRound(y + dy), 0, h - 1);
                        const std::uint8_t* p = rows[sy] + std::ptrdiff_t(sx) * ch;
                        for (int c = 0; c < ch; ++c) acc[std::size_t(c)] += weight[std::size_t(k)] * p[c];
                      }
                      for (int c = 0; c < ch; ++c) {
                        const double v = wsum > 0.000001 ? acc[std::size_t(c)] / wsum : acc[std::size_t(c)];
                        o[std::ptrdiff_t(x) * ch + c] = std::uint8_t(std::clamp(int(v), 0, 255));
                      }
                    }
                    if (h > 1) progress.Send(int(double(y) / (h - 1) * 100));
                  }
                  for (int y = 0; y < h; ++y)
                    std::memcpy(rows[y], out.GetScanLine(y), std::size_t(w) * std::size_t(ch));
                };
                blur(bmp, &fOnProgress);
                if (bmp->HasAlphaChannel()) blur(bmp->AlphaChannel(), nullptr);
              });
}

void TImageProc::EdgeDetect_Sobel() {
  if (!WholeImage(0, "EdgeDetect_Sobel")) return;
  const int w = fIXBitmap->Width(), h = fIXBitmap->Height();
  TIXBitmap g(w, h, ix8g);
  if (fIXBitmap->PixelFormat() == ix8g) g.Assign(fIXBitmap);
  else g.CopyAndConvertFormat(fIXBitmap);
  const bool rgb = fIXBitmap->Location() == ixTBitmap;
  fIXBitmap->Allocate(w, h, rgb ? ix24RGB : ix8g);
  fIXBitmap->Fill(0);
  TIXHeldRows p(&g);
  TIXProgressSender progress(fOnProgress, this);
  for (int y = 1; y < h - 1; ++y) {
    std::uint8_t* out = fIXBitmap->GetScanLine(y);
    const std::uint8_t *a = p[y - 1], *m = p[y], *c = p[y + 1];
    for (int x = 1; x < w - 1; ++x) {
      const int gx = a[x + 1] + 2 * m[x + 1] + c[x + 1] - a[x - 1] - 2 * m[x - 1] - c[x - 1];
      const int gy = c[x - 1] + 2 * c[x] + c[x + 1] - a[x - 1] - 2 * a[x] - a[x + 1];
      const auto v = std::uint8_t(std::min(255, int(std::sqrt(double(gx) * gx + double(gy) * gy) / 4)));
      if (rgb) std::memset(out + 3 * x, v, 3);
      else out[x] = v;
    }
    progress.Send(y * 100 / h);
  }
  WholeImageDone();
}

int TImageProc::GetDPIX() const {
  return fImageView ? fImageView->DPIX() : IXGetGlobalSettings()->DefaultDPIX();
}

int TImageProc::GetDPIY() const {
  return fImageView ? fImageView->DPIY() : IXGetGlobalSettings()->DefaultDPIY();
}
