// Area resampling behind rfBilinear and rfBicubic: every destination pixel is
// the area-weighted mean of the cells that tile it, each cell's value sampled
// (interpolated where a direction grows) at its right and lower end. Only four
// source rows are held at a time, so file-backed images need no more memory.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/ixresample.h"

double IXCubicInterpolate(double p0, double p1, double p2, double p3, double t, double Min, double Max) {
  auto inner = [](double a) { return (a - 2) * a * a + 1; };
  auto outer = [](double a) { return ((-a + 5) * a - 8) * a + 4; };
  const double v = p0 * outer(1 + t) + p1 * inner(t) + p2 * inner(1 - t) + p3 * outer(2 - t);
  return std::clamp(v, Min, Max);
}

namespace {
// One step of the walk along a row: the cell's width, where it ends and which
// source column and destination pixel it belongs to.
struct TCell {
  double width;
  double tx;
  int src;
  int dst;
};

std::vector<TCell> RowCells(int SW, int DW, double xs) {
  std::vector<TCell> cells;
  cells.reserve(std::size_t(SW) + std::size_t(DW));
  int b = 0, k = 0;
  double d = 0, p = 0;
  for (int n = 0; n < SW + DW && k < DW; ++n) {
    TCell c{0, 1, std::min(b, SW - 1), k};
    if (b + 1 + 0.0001 >= d + xs) {
      d += xs;
      c.width = d - p;
      c.tx = d - b;
      ++k;
    } else {
      ++b;
      c.width = b - p;
    }
    p += c.width;
    cells.push_back(c);
  }
  return cells;
}

template <typename T>
void AreaResample(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, bool Bicubic,
                  const TIXProgressEvent& OnProgress, void* Sender) {
  const TIXPixelFormat pf = Source->PixelFormat();
  const int C = (pf == ix24RGB || pf == ix48RGB) ? 3 : 1;
  const double Max = sizeof(T) == 1 ? 255 : 65535;
  const int SW = Source->Width(), SH = Source->Height(), DW = Dest->Width(), DH = Dest->Height();
  const double xs = double(SW) / DW, ys = double(SH) / DH;
  const bool growX = xs < 1, growY = ys < 1;
  if (SourceAlpha && (SourceAlpha->Width() != SW || SourceAlpha->Height() != SH || SourceAlpha->PixelFormat() != ix8g))
    SourceAlpha = nullptr;
  const bool alphaRule = C == 3 && sizeof(T) == 1 && SourceAlpha && !Bicubic && growX && growY;
  const std::vector<TCell> cells = RowCells(SW, DW, xs);

  // Window of source rows y - 1, y, y + 1, y + 2 (edges repeat), as samples and alpha.
  std::vector<std::vector<double>> win(4, std::vector<double>(std::size_t(SW) * std::size_t(C)));
  std::vector<std::vector<double>> awin(4, std::vector<double>(std::size_t(SW), 1.0));
  auto load = [&](int slot, int row) {
    row = std::clamp(row, 0, SH - 1);
    const T* s = reinterpret_cast<const T*>(Source->GetScanLine(row));
    for (std::size_t i = 0; i < win[std::size_t(slot)].size(); ++i) win[std::size_t(slot)][i] = s[i];
    if (SourceAlpha) {
      const std::uint8_t* a = SourceAlpha->GetScanLine(row);
      for (int x = 0; x < SW; ++x) awin[std::size_t(slot)][std::size_t(x)] = a[x] / 255.0;
    }
  };
  int y = 0;
  auto fill = [&] {
    load(0, y - 1);
    load(1, y);
    load(2, std::min(y + 1, SH - 1));
    load(3, std::min(y + 2, SH - 1));
  };
  fill();

  auto column = [&](int c, int d) { return std::clamp(c + d, 0, SW - 1); };
  auto sampleAt = [&](int slot, int col, int ch) { return win[std::size_t(slot)][std::size_t(col) * C + ch]; };
  // Value of a cell of source column c at fractions tx, ty, channel ch.
  auto value = [&](int c, double tx, double ty, int ch) -> double {
    const int l = column(c, -1), r = column(c, 1), r2 = column(c, 2);
    if (!growX && !growY) return sampleAt(1, c, ch);
    if (!Bicubic) {
      if (growX && !growY) return (1 - tx) * sampleAt(1, c, ch) + tx * sampleAt(1, r, ch);
      if (!growX) return (1 - ty) * sampleAt(1, c, ch) + ty * sampleAt(2, c, ch);
      return (1 - ty) * ((1 - tx) * sampleAt(1, c, ch) + tx * sampleAt(1, r, ch)) +
             ty * ((1 - tx) * sampleAt(2, c, ch) + tx * sampleAt(2, r, ch));
    }
    auto across = [&](int slot) {
      return IXCubicInterpolate(sampleAt(slot, l, ch), sampleAt(slot, c, ch), sampleAt(slot, r, ch), sampleAt(slot, r2, ch),
                                tx, 0, Max);
    };
    if (growX && !growY) return across(1);
    if (!growX)
      return IXCubicInterpolate(sampleAt(0, c, ch), sampleAt(1, c, ch), sampleAt(2, c, ch), sampleAt(3, c, ch), ty, 0, Max);
    return IXCubicInterpolate(std::nearbyint(across(0)), std::nearbyint(across(1)), std::nearbyint(across(2)),
                              std::nearbyint(across(3)), ty, 0, Max);
  };

  std::vector<double> acc(std::size_t(DW) * std::size_t(C), 0.0);
  const double norm = 1.0 / (xs * ys);
  TIXProgressSender progress(OnProgress, Sender);
  double dy = 0, py = 0;
  int done = 0;
  // Each step ends a band at a destination or a source boundary; the guard
  // bounds the walk even if rounding leaves it short of the last row.
  for (int guard = 0; done < DH && guard <= SH + DH + 1; ++guard) {
    const bool rowEnds = y + 1 + 0.0001 >= dy + ys || y >= SH - 1;
    double height, ty = 1;
    if (rowEnds) {
      dy += ys;
      height = dy - py;
      ty = dy - y;
    } else {
      height = y + 1 - py;
    }
    py += height;
    for (const TCell& cell : cells) {
      const double area = cell.width * height;
      if (area == 0) continue;
      double* a = acc.data() + std::size_t(cell.dst) * C;
      if (alphaRule) {
        // Opaque colour next to transparent pixels keeps its own colour.
        const int c = cell.src, r = column(c, 1);
        const double al[4] = {awin[1][std::size_t(c)], awin[1][std::size_t(r)], awin[2][std::size_t(c)], awin[2][std::size_t(r)]};
        if (!(al[0] == al[1] && al[1] == al[2] && al[2] == al[3])) {
          const double lo = std::min({al[0], al[1], al[2], al[3]});
          int pick = 0;
          for (int i = 0; i < 4; ++i)
            if (al[i] > lo) pick = i;
          const int slot = pick < 2 ? 1 : 2, col = (pick & 1) ? r : c;
          for (int ch = 0; ch < C; ++ch) a[ch] += sampleAt(slot, col, ch) * area;
          continue;
        }
      }
      for (int ch = 0; ch < C; ++ch) a[ch] += value(cell.src, cell.tx, ty, ch) * area;
    }
    if (rowEnds) {
      T* d = reinterpret_cast<T*>(Dest->GetScanLine(done));
      for (std::size_t i = 0; i < acc.size(); ++i) d[i] = T(std::clamp(std::nearbyint(acc[i] * norm), 0.0, Max));
      std::fill(acc.begin(), acc.end(), 0.0);
      ++done;
      progress.Send(int(double(done) / DH * 100));
    } else {
      ++y;
      std::swap(win[0], win[1]);
      std::swap(win[1], win[2]);
      std::swap(win[2], win[3]);
      std::swap(awin[0], awin[1]);
      std::swap(awin[1], awin[2]);
      std::swap(awin[2], awin[3]);
      load(3, std::min(y + 2, SH - 1));
    }
  }
}
}  // namespace

void IXAreaResample8(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, bool Bicubic,
                     const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty()) return;
  const TIXPixelFormat pf = Source->PixelFormat();
  if ((pf != ix24RGB && pf != ix8g) || Dest->PixelFormat() != pf) return;
  AreaResample<std::uint8_t>(Source, Dest, SourceAlpha, Bicubic, OnProgress, Sender);
}

void IXAreaResample16(TIXBitmap* Source, TIXBitmap* Dest, bool Bicubic, const TIXProgressEvent& OnProgress,
                      void* Sender) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty()) return;
  const TIXPixelFormat pf = Source->PixelFormat();
  if ((pf != ix48RGB && pf != ix16g) || Dest->PixelFormat() != pf) return;
  AreaResample<std::uint16_t>(Source, Dest, nullptr, Bicubic, OnProgress, Sender);
}
