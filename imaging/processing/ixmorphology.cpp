// Gray-level morphology, directional motion blur and the Sobel edge magnitude.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"
#include "imaging/processing/ixview.h"

#if defined(__x86_64__) && !defined(__clang__)
#define TV_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TV_CLONES
#endif

namespace {

bool Bit(const std::uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void PutBit(std::uint8_t* row, int x, bool v) {
  const auto m = std::uint8_t(0x80 >> (x & 7));
  row[x >> 3] = std::uint8_t(v ? row[x >> 3] | m : row[x >> 3] & ~m);
}

// Out[i] = the larger (Max) or smaller of a[i] and b[i]; Out may be a. These carry
// the column pass, a whole row at a time, so they are built for wide vectors too.
template <class T>
void BestOfPlain(T* Out, const T* a, const T* b, std::size_t n, bool Max) {
  if (Max)
    for (std::size_t i = 0; i < n; ++i) Out[i] = std::max(a[i], b[i]);
  else
    for (std::size_t i = 0; i < n; ++i) Out[i] = std::min(a[i], b[i]);
}
TV_CLONES void BestOf(std::uint8_t* Out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n, bool Max) {
  BestOfPlain(Out, a, b, n, Max);
}
TV_CLONES void BestOf(std::uint32_t* Out, const std::uint32_t* a, const std::uint32_t* b, std::size_t n, bool Max) {
  BestOfPlain(Out, a, b, n, Max);
}
void BestOf(std::uint64_t* Out, const std::uint64_t* a, const std::uint64_t* b, std::size_t n, bool Max) {
  BestOfPlain(Out, a, b, n, Max);
}

/// The gray levels of n pixels, clamped to 0 .. 255.
TV_CLONES void GrayLevels(const TRGB* In, int n, const TIXGrayCoefs& Gray, std::uint8_t* Out) {
  const int cr = Gray.r, cg = Gray.g, cb = Gray.b;
  for (int i = 0; i < n; ++i)
    Out[i] = std::uint8_t(std::clamp(IXGrayOf(In[i].r, In[i].g, In[i].b, cr, cg, cb), 0, 255));
}

/// The largest (Max) or smallest of every window [i - r, i + r] of the n values of
/// In, positions past either end counting as Identity: van Herk / Gil-Werman, three
/// comparisons a value whatever r. Work is scratch.
template <class T>
void RunningBestLine(const T* In, int n, int r, T Identity, bool Max, T* Out, std::vector<T>& Work) {
  const int k = 2 * r + 1, m = n + 2 * r;
  Work.resize(3 * std::size_t(m));
  T* p = Work.data();  // In with r Identity values on each side
  T* g = p + m;        // best from the start of each k-block up to j
  T* h = g + m;        // best from j to the end of its block
  std::fill(p, p + r, Identity);
  std::copy(In, In + n, p + r);
  std::fill(p + r + n, p + m, Identity);
  // The van Herk steps depend on each other along the line; up to this size the
  // 2r shifted comparisons, a whole line at a time in vectors, cost less.
  constexpr int Direct = 4;
  if (r <= Direct) {
    std::copy(p, p + n, Out);
    for (int d = 1; d <= 2 * r; ++d) BestOf(Out, Out, p + d, std::size_t(n), Max);
    return;
  }
  auto run = [&](auto pick) {
    for (int s = 0; s < m; s += k) {
      const int e = std::min(s + k, m);
      g[s] = p[s];
      for (int j = s + 1; j < e; ++j) g[j] = pick(g[j - 1], p[j]);
      h[e - 1] = p[e - 1];
      for (int j = e - 2; j >= s; --j) h[j] = pick(h[j + 1], p[j]);
    }
    for (int i = 0; i < n; ++i) Out[i] = pick(h[i], g[i + 2 * r]);
  };
  if (Max) run([](T a, T b) { return std::max(a, b); });
  else run([](T a, T b) { return std::min(a, b); });
}

/// The same running best down the columns of an image of Rows rows of w values
/// (rows outside counting as Identity), a block of k = 2r + 1 rows at a time so the
/// scratch stays three blocks high. Row(y, dst) gives row y, asked once per row from
/// the top; Sink(y, row) takes output row y, in order, after Row(y + r) and before
/// Row(y + 3r + 2).
template <class T, class RowSource, class RowSink>
void RunningBestColumns(int w, int Rows, int r, T Identity, bool Max, RowSource&& Row, RowSink&& Sink) {
  const int k = 2 * r + 1;
  const auto W = std::size_t(w), K = std::size_t(k);
  // cur: the block being finished (its suffix bests, in place); next: the block
  // below it; g: the prefix bests of next; out: one output row.
  std::vector<T> cur(K * W), next(K * W), g(K * W), out(W);
  auto load = [&](std::vector<T>& block, int b) {
    for (int t = 0; t < k; ++t) {
      T* dst = &block[std::size_t(t) * W];
      const int y = b * k + t - r;  // the padded row b k + t is image row y
      if (y >= 0 && y < Rows) Row(y, dst);
      else std::fill(dst, dst + W, Identity);
    }
  };
  load(next, 0);
  for (int b = 0; b * k < Rows; ++b) {
    std::swap(cur, next);
    load(next, b + 1);
    for (int t = k - 2; t >= 0; --t) {
      T* a = &cur[std::size_t(t) * W];
      BestOf(a, a, a + W, W, Max);
    }
    std::copy(next.begin(), next.begin() + std::ptrdiff_t(W), g.begin());
    for (int t = 1; t + 1 < k; ++t) {
      T* a = &g[std::size_t(t) * W];
      BestOf(a, a - W, &next[std::size_t(t) * W], W, Max);
    }
    // Output row b k + t covers padded rows b k + t .. b k + t + 2r: the suffix of
    // this block from t and the prefix of the next up to t - 1.
    for (int t = 0; t < k && b * k + t < Rows; ++t) {
      const T* s = &cur[std::size_t(t) * W];
      if (t == 0) {
        Sink(b * k, s);
        continue;
      }
      BestOf(out.data(), s, &g[std::size_t(t - 1) * W], W, Max);
      Sink(b * k + t, out.data());
    }
  }
}

/// One dilation or erosion of an ix1g work rectangle: the levels alone decide.
void MorphBits(TIXBitmap* b, int x1, int y1, int w, int h, int rx, int ry, bool Dilate,
               const std::function<void()>& RowDone) {
  const std::uint8_t identity = Dilate ? 0 : 1;
  // A row's levels are read before any result row lands on it, and never after.
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(w)), work;
  RunningBestColumns<std::uint8_t>(
      w, h, ry, identity, Dilate,
      [&](int y, std::uint8_t* dst) {
        const std::uint8_t* row = b->GetScanLine(y1 + y);
        for (int x = 0; x < w; ++x) bits[std::size_t(x)] = Bit(row, x1 + x);
        RunningBestLine(bits.data(), w, rx, identity, Dilate, dst, work);
      },
      [&](int y, const std::uint8_t* v) {
        std::uint8_t* row = b->GetScanLine(y1 + y);
        for (int x = 0; x < w; ++x) PutBit(row, x1 + x, v[x] != 0);
        RowDone();
      });
}

/// One dilation or erosion of an ix24RGB work rectangle: each pixel takes the colour
/// of the first pixel in row order with the best gray level of its window, keeping
/// its own when no level beats the start (0 for a dilation, 255 for an erosion).
/// Along rows a key K holds the level over the column (reversed for a dilation, so
/// that the first one wins); down the columns the level over the row, and the
/// column comes from that row's result.
template <class K>
void MorphColours(TIXBitmap* b, int x1, int y1, int w, int h, int rx, int ry, bool Dilate,
                  const std::function<void()>& RowDone) {
  constexpr int Bits = int(sizeof(K)) * 8 - 8;
  constexpr K Pos = (K(1) << Bits) - 1;
  const K identity = Dilate ? K(0) : ~K(0);
  const int none = Dilate ? 0 : 255;
  auto place = [Dilate](K v) { return Dilate ? Pos - v : v; };  // its own inverse
  const auto W = static_cast<std::size_t>(w);
  const TIXGrayCoefs gray;
  TIXHeldRows rows(b);
  // The row results of rows y - ry .. y + 3 ry + 1 are alive when row y is made.
  const int kept = std::min(h, 4 * ry + 3);
  std::vector<K> rowBest(std::size_t(kept) * W), keys(W), work;
  std::vector<std::uint8_t> levels(W);
  std::vector<const K*> near(2 * std::size_t(ry) + 1);
  std::vector<const TRGB*> source(near.size());
  // A result row may go back once no later window reads its source row: the rows
  // above y - ry when row y is made, so ry + 1 rows wait in a ring.
  const int waiting = ry + 1;
  std::vector<TRGB> held(std::size_t(waiting) * W);
  auto flush = [&](int y) {
    std::memcpy(rows[y1 + y] + std::ptrdiff_t(x1) * 3, &held[std::size_t(y % waiting) * W], W * sizeof(TRGB));
  };
  RunningBestColumns<K>(
      w, h, ry, identity, Dilate,
      [&](int y, K* dst) {
        GrayLevels(reinterpret_cast<const TRGB*>(rows[y1 + y]) + x1, w, gray, levels.data());
        for (std::size_t x = 0; x < W; ++x) keys[x] = K(levels[x]) << Bits | place(K(x));
        K* best = &rowBest[std::size_t(y % kept) * W];
        RunningBestLine(keys.data(), w, rx, identity, Dilate, best, work);
        const K at = place(K(y));
        for (std::size_t x = 0; x < W; ++x) dst[x] = (best[x] & ~Pos) | at;
      },
      [&](int y, const K* v) {
        if (y >= waiting) flush(y - waiting);
        TRGB* out = &held[std::size_t(y % waiting) * W];
        const TRGB* own = reinterpret_cast<const TRGB*>(rows[y1 + y]) + x1;
        // The rows a window of row y reaches, from y - ry on: their row results and pixels.
        const int top = y - ry;
        for (int sy = std::max(0, top); sy <= std::min(h - 1, y + ry); ++sy) {
          near[std::size_t(sy - top)] = &rowBest[std::size_t(sy % kept) * W];
          source[std::size_t(sy - top)] = reinterpret_cast<const TRGB*>(rows[y1 + sy]) + x1;
        }
        for (std::size_t x = 0; x < W; ++x) {
          if (int(v[x] >> Bits) == none) {
            out[x] = own[x];
            continue;
          }
          const auto d = std::size_t(int(place(v[x] & Pos)) - top);
          out[x] = source[d][place(near[d][x] & Pos)];
        }
        RowDone();
      });
  for (int y = std::max(0, h - waiting); y < h; ++y) flush(y);
}

/// One dilation (Dilate) or erosion of the work rectangle.
void MorphStep(TIXBitmap* b, int x1, int y1, int x2, int y2, int WindowSize, bool Dilate,
               const std::function<void()>& RowDone) {
  const int w = x2 - x1, h = y2 - y1;
  if (w <= 0 || h <= 0) return;
  // A window as large as the rectangle already covers all of it.
  const int rx = std::min(WindowSize, w - 1), ry = std::min(WindowSize, h - 1);
  if (b->PixelFormat() == ix1g) MorphBits(b, x1, y1, w, h, rx, ry, Dilate, RowDone);
  else if (std::max(w, h) < 1 << 24) MorphColours<std::uint32_t>(b, x1, y1, w, h, rx, ry, Dilate, RowDone);
  else MorphColours<std::uint64_t>(b, x1, y1, w, h, rx, ry, Dilate, RowDone);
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
                const std::function<void()> rowDone = [&] { progress.Send(int(++done * f)); };
                for (bool dilate : Steps) MorphStep(bmp, x1, y1, x2, y2, WindowSize, dilate, rowDone);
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
  return fImageView ? fImageView->DpiX() : IXGetGlobalSettings()->DefaultDPIX();
}

int TImageProc::GetDPIY() const {
  return fImageView ? fImageView->DpiY() : IXGetGlobalSettings()->DefaultDPIY();
}
