// The resampling paths without a kernel: fast linear (interpolation when a
// direction grows, box averaging when it shrinks), the black-and-white fast path
// and box average, and the projections to black and white.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixresample_kernel.h"

namespace {
// Scales bitmaps by linear interpolation in a growing direction and box averaging in a shrinking
// one, and reduces images to black and white by searching each source box for the wanted line
// colour. The linear paths meet in FastLinear, which first brings every source row to the
// destination width in a work image and then combines work rows into destination rows. Position
// tables computed up front drive both passes, so those pixel loops need integers only. 1-bit
// sources enter through a callback that expands bits to bytes or, when both directions shrink,
// through a counting box average. The projections share Project and differ in their hit test.
constexpr int kFracBits = 17;
// Must stay 2 to the power kFracBits: the table multiplies fractions by kOne and Lerp shifts the
// product back by kFracBits.
constexpr double kOne = 131072.0;

// Position table of one direction: source index, 17-bit fraction and, for box
// averaging, the last source index of the box with the divider of its length.
struct TLinearTable {
  // All vectors have one entry per destination index. q doubles as the first index of the box, and
  // e is inclusive.
  std::vector<int> q, f, e;
  std::vector<TIXDivider> div;
  // Rows use no 1e-10 term at the box end; columns do.
  TLinearTable(int SrcLen, int DstLen, double ratio, bool Columns) {
    q.resize(std::size_t(DstLen));
    f.resize(std::size_t(DstLen));
    e.resize(std::size_t(DstLen));
    div.resize(std::size_t(DstLen));
    for (int i = 0; i < DstLen; ++i) {
      // Destination index i maps to a source position: 4 samples stretched to 8 give ratio 2, so i
      // = 3 lies at 1.5, with q = 1 and f = 65536. The limit on qi keeps the index inside the
      // source if rounding pushes c up to SrcLen.
      const double c = i / ratio;
      const int qi = std::min(int(c), SrcLen - 1);
      q[std::size_t(i)] = qi;
      f[std::size_t(i)] = int((c - qi) * kOne);
      // The box includes the sample where the next one starts, so neighbours overlap: 10 samples
      // into 5 give ratio 0.5, index 0 takes 0 .. 2 and index 1 takes 2 .. 4. The 1e-10 lifts a
      // quotient that rounding left just below a whole number.
      const double end = std::min(i + 1, DstLen - 1) / ratio + (Columns ? 1e-10 : 0.0);
      // The lower limit qi keeps the box at one sample or more, so the divider never gets a length
      // of 0.
      const int ei = std::clamp(int(end), qi, SrcLen - 1);
      e[std::size_t(i)] = ei;
      div[std::size_t(i)].Set(ei - qi + 1);
    }
  }
};

// The product of a sample difference and a 17-bit fraction stays near 33 million for 8-bit samples
// but reaches about 8.6 billion for 16-bit ones, which therefore need 64 bits.
template <typename T>
using Wide = std::conditional_t<sizeof(T) == 1, std::int32_t, std::int64_t>;

template <typename T, int C>
inline T Lerp(T P, T N, int f) {
  // The shift rounds the step down, also when it is negative: 10 to 20 at f = 65536 gives 10 + 5 =
  // 15, and 20 to 11 gives 20 - 5 = 15. As f stays below kOne, the result lies between P and N.
  return T(Wide<T>(P) + ((Wide<T>(N) - Wide<T>(P)) * f >> kFracBits));
}

// Running sums of one row, per channel: Sum[(x + 1) C + c] is the total of
// columns 0..x, so that a box of any length costs two reads and no inner loop.
// 32 bits hold a row of 8-bit samples up to 16 million columns.
template <int C>
void RunningSums(const std::uint8_t* src, int SW, std::uint32_t* Sum) {
  std::uint32_t run[C] = {};
  for (int c = 0; c < C; ++c) Sum[c] = 0;
  for (int x = 0; x < SW; ++x)
    for (int c = 0; c < C; ++c) Sum[std::size_t(x + 1) * C + c] = run[c] += src[std::size_t(x) * C + c];
}

// Brings one source row to DW pixels. Sum is scratch space that the caller keeps from row to row,
// so it is not allocated anew for each of them.
template <typename T, int C>
void HorizontalRow(const T* src, T* dst, const TLinearTable& t, int SW, int DW, bool grow, std::vector<std::uint32_t>& Sum) {
  if (grow) {
    for (int i = 0; i < DW; ++i) {
      // The right neighbour of the last column is the column itself, so the edge repeats instead
      // of reading past the row.
      const int q = t.q[std::size_t(i)], n = std::min(q + 1, SW - 1), f = t.f[std::size_t(i)];
      for (int c = 0; c < C; ++c) dst[std::size_t(i) * C + c] = Lerp<T, C>(src[std::size_t(q) * C + c], src[std::size_t(n) * C + c], f);
    }
    return;
  }
  if constexpr (sizeof(T) == 1) {
    // From this width on, a row of 255s could overflow the 32-bit totals; such rows take the
    // direct loop below.
    if (SW < (1 << 24)) {
      Sum.resize((std::size_t(SW) + 1) * C);
      RunningSums<C>(src, SW, Sum.data());
      for (int i = 0; i < DW; ++i) {
        // The total before column q is subtracted from the total up to and including e: samples 5,
        // 7, 9 give sums 0, 5, 12, 21, so the box 1 .. 2 is 21 - 5 = 16.
        const std::uint32_t* lo = Sum.data() + std::size_t(t.q[std::size_t(i)]) * C;
        const std::uint32_t* hi = Sum.data() + std::size_t(t.e[std::size_t(i)] + 1) * C;
        for (int c = 0; c < C; ++c) dst[std::size_t(i) * C + c] = T(t.div[std::size_t(i)].DivClamp(hi[c] - lo[c], 255));
      }
      return;
    }
  }
  // 16-bit samples and extremely wide 8-bit rows are added up box by box in 64 bits.
  for (int i = 0; i < DW; ++i) {
    const int q = t.q[std::size_t(i)], e = t.e[std::size_t(i)];
    std::int64_t s[C] = {};
    for (int x = q; x <= e; ++x)
      for (int c = 0; c < C; ++c) s[c] += src[std::size_t(x) * C + c];
    for (int c = 0; c < C; ++c) dst[std::size_t(i) * C + c] = T(t.div[std::size_t(i)].DivClamp(s[c], sizeof(T) == 1 ? 255 : 65535));
  }
}

// Both passes over any sample type; Row(y) gives source row y as samples.
template <typename T, int C, typename RowFn>
void FastLinear(int SW, int SH, int DW, int DH, bool growX, bool growY, RowFn Row, TIXBitmap* Dest, bool GrayTo24,
                TIXProgressSender& progress) {
  const double ax = double(DW) / SW, ay = double(DH) / SH;
  // Progress counts source rows first, then destination rows: 300 rows reduced to 100 reach 74
  // percent at the end of the horizontal pass.
  const double per = 100.0 / (SH + DH + 0.5);
  const TLinearTable cols(SW, DW, ax, true), rows(SH, DH, ay, false);
  const std::size_t n = std::size_t(DW) * C;
  // Holds all source rows at destination width, so memory grows with DW x SH. It starts
  // uninitialised; the loop below fills every row before the vertical pass reads any.
  auto work = std::make_unique_for_overwrite<T[]>(n * std::size_t(SH));
  std::vector<std::uint32_t> sums;
  for (int y = 0; y < SH; ++y) {
    // Each row is used up before the next call of Row, so a callback may return the same buffer
    // every time.
    HorizontalRow<T, C>(Row(y), work.get() + std::size_t(y) * n, cols, SW, DW, growX, sums);
    progress.Send(int(y * per));
  }
  std::vector<T> out(GrayTo24 ? n : 0);
  std::vector<std::int64_t> acc;
  std::vector<std::uint32_t> acc32;
  const int maxv = sizeof(T) == 1 ? 255 : 65535;
  for (int j = 0; j < DH; ++j) {
    // With GrayTo24 the row is built as single samples first and tripled afterwards; this needs C
    // = 1 and a destination with three bytes per pixel.
    T* d = GrayTo24 ? out.data() : reinterpret_cast<T*>(Dest->GetScanLine(j));
    if (growY) {
      const int r = rows.q[std::size_t(j)], rn = std::min(r + 1, SH - 1), f = rows.f[std::size_t(j)];
      const T* P = work.get() + std::size_t(r) * n;
      const T* N = work.get() + std::size_t(rn) * n;
      for (std::size_t x = 0; x < n; ++x) d[x] = Lerp<T, C>(P[x], N[x], f);
    } else if (sizeof(T) == 1 && std::int64_t(rows.e[std::size_t(j)] - rows.q[std::size_t(j)] + 1) * 255 < (std::int64_t(1) << 31)) {
      // 8-bit rows: 32-bit sums and one multiply-shift per value, which the
      // compiler turns into vector code.
      const int r0 = rows.q[std::size_t(j)], r1 = rows.e[std::size_t(j)];
      acc32.resize(n);
      std::uint32_t* a = acc32.data();
      const T* p0 = work.get() + std::size_t(r0) * n;
      for (std::size_t x = 0; x < n; ++x) a[x] = p0[x];
      for (int r = r0 + 1; r <= r1; ++r) {
        const T* p = work.get() + std::size_t(r) * n;
        for (std::size_t x = 0; x < n; ++x) a[x] += p[x];
      }
      const TIXDivider& dv = rows.div[std::size_t(j)];
      const auto m = std::uint32_t(dv.m);
      const int sh = dv.shift;
      // The sum is below 2^31, as the divider requires, and m fits in 32 bits, so the product fits
      // in 64. A mean of bytes cannot exceed 255, hence no limiting here.
      for (std::size_t x = 0; x < n; ++x) d[x] = T((std::uint64_t(a[x]) * m) >> sh);
    } else {
      const int r0 = rows.q[std::size_t(j)], r1 = rows.e[std::size_t(j)];
      acc.assign(n, 0);
      for (int r = r0; r <= r1; ++r) {
        const T* p = work.get() + std::size_t(r) * n;
        for (std::size_t x = 0; x < n; ++x) acc[x] += p[x];
      }
      const TIXDivider& dv = rows.div[std::size_t(j)];
      for (std::size_t x = 0; x < n; ++x) d[x] = T(dv.DivClamp(acc[x], maxv));
    }
    if (GrayTo24) {
      std::uint8_t* o = Dest->GetScanLine(j);
      for (std::size_t x = 0; x < n; ++x) o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = std::uint8_t(out[x]);
    }
    progress.Send(int((SH + j) * per));
  }
}

// Nothing to scale: the destination takes a full copy. True when done.
bool AssignWhenUnscaled(TIXBitmap* Source, TIXBitmap* Dest) {
  if (Source->Width() != Dest->Width() || Source->Height() != Dest->Height()) return false;
  Dest->Assign(Source);
  return true;
}

// The pixel format is not checked: T and C must match the rows of both bitmaps. Each direction is
// judged by itself, and one that keeps its length counts as shrinking.
template <typename T, int C>
void FastLinearBitmap(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || AssignWhenUnscaled(Source, Dest)) return;
  const int SW = Source->Width(), SH = Source->Height(), DW = Dest->Width(), DH = Dest->Height();
  TIXProgressSender progress(OnProgress, Sender);
  FastLinear<T, C>(
      SW, SH, DW, DH, DW > SW, DH > SH, [&](int y) { return reinterpret_cast<const T*>(Source->GetScanLine(y)); }, Dest,
      false, progress);
}
}  // namespace

void IXResampleFastLinear24(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress) {
  FastLinearBitmap<std::uint8_t, 3>(Source, Dest, Sender, OnProgress);
}

void IXResampleFastLinear8(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress) {
  FastLinearBitmap<std::uint8_t, 1>(Source, Dest, Sender, OnProgress);
}

void IXResampleFastLinear16(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress) {
  FastLinearBitmap<std::uint16_t, 1>(Source, Dest, Sender, OnProgress);
}

void IXResample1BitToGray24(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || AssignWhenUnscaled(Source, Dest)) return;
  const int SW = Source->Width(), SH = Source->Height(), DW = Dest->Width(), DH = Dest->Height();
  if (Dest->PixelFormat() != ix24RGB && !Dest->Allocate(DW, DH, ix24RGB)) return;
  if (DW >= SW || DH >= SH) {
    // Interpolated in both directions, whichever grows.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(SW));
    TIXProgressSender progress(OnProgress, Sender);
    FastLinear<std::uint8_t, 1>(
        SW, SH, DW, DH, true, true,
        [&](int y) {
          // The single buffer is overwritten for each row and must outlive the FastLinear call,
          // which is why it is declared outside the callback.
          const std::uint8_t* s = Source->GetScanLine(y);
          for (int x = 0; x < SW; ++x) bytes[std::size_t(x)] = IXGetBit(s, x) ? 255 : 0;
          return static_cast<const std::uint8_t*>(bytes.data());
        },
        Dest, true, progress);
    return;
  }
  IXStretchBWToGray24(Source, 0, 0, SW - 1, SH - 1, Dest);
}

void IXStretchBWToGray24(TIXBitmap* Source, int x1, int y1, int x2, int y2, TIXBitmap* Dest) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || Source->PixelFormat() != ix1g ||
      Dest->PixelFormat() != ix24RGB || x1 < 0 || y1 < 0)
    return;
  const int SW = Source->Width(), SH = Source->Height(), DW = Dest->Width(), DH = Dest->Height();
  // Source pixels per destination pixel, as real numbers, so the rectangle need not divide evenly.
  const double ey = double(y2 - y1 + 1) / DH, ex = double(x2 - x1 + 1) / DW;
  const int fy = int(ey);
  std::vector<int> c0(static_cast<std::size_t>(DW)), c1(static_cast<std::size_t>(DW));
  // Box bounds are offsets into the rectangle: a negative offset becomes 0, and no
  // bound leaves the image.
  auto bound = [](int origin, int offset, int len) { return std::min(origin + std::max(offset, 0), len - 1); };
  for (int i = 0; i < DW; ++i) {
    // The box is centred on ex * i: with ex = 4, pixel 0 takes columns 0 .. 2 (the start -2
    // becomes 0) and pixel 1 takes 2 .. 6.
    c0[std::size_t(i)] = bound(x1, int(ex * i - ex / 2), SW);
    c1[std::size_t(i)] = std::max(bound(x1, int(ex / 2 + ex * i), SW), c0[std::size_t(i)]);
  }
  std::vector<int> counts(static_cast<std::size_t>(DW));
  for (int i = 0; i < DH; ++i) {
    const int r0 = bound(y1, int(ey * i - ey / 2), SH);
    // The lower half uses the whole part of ey, unlike the columns: with ey = 2.75, row 1 ends at
    // int(1 + 2.75) = 3, where the full half would give 4. The limit r0 keeps at least one row in
    // the box.
    const int r1 = std::max(bound(y1, int(fy / 2.0 + ey * i), SH), r0);
    std::fill(counts.begin(), counts.end(), 0);
    for (int r = r0; r <= r1; ++r) {
      const std::uint8_t* s = Source->GetScanLine(r);
      for (int k = 0; k < DW; ++k)
        for (int x = c0[std::size_t(k)]; x <= c1[std::size_t(k)]; ++x) counts[std::size_t(k)] += IXGetBit(s, x);
    }
    std::uint8_t* d = Dest->GetScanLine(i);
    for (int k = 0; k < DW; ++k) {
      // Both box sides are at least 1, so area is never 0. The gray value is the truncated share
      // of set bits: 4 of 9 give 1020 / 9 = 113.
      const int area = (r1 - r0 + 1) * (c1[std::size_t(k)] - c0[std::size_t(k)] + 1);
      std::memset(d + std::size_t(k) * 3, 255 * counts[std::size_t(k)] / area, 3);
    }
  }
}

namespace {
// The source box of every projected pixel: columns T[k - 1] .. T[k] (0 .. 0 for
// k = 0), rows Trunc(ys (j - 1)) .. Trunc(ys j) (0 .. 0 for j = 0).
template <typename Hit>
void Project(TIXBitmap* Source, TIXBitmap* Dest, bool KeepBlack, const TIXProgressEvent& OnProgress, void* Sender,
             Hit hit) {
  const int SW = Source->Width(), SH = Source->Height();
  if (Dest->PixelFormat() != ix1g && !Dest->Allocate(Dest->Width(), Dest->Height(), ix1g)) return;
  const int DW = Dest->Width(), DH = Dest->Height();
  TIXAccessScope sa(Source, ixdRead), da(Dest, ixdWrite);
  const double xs = double(SW) / DW, ys = double(SH) / DH;
  std::vector<int> t(static_cast<std::size_t>(DW));
  // With xs = 4 the table reads 0, 4, 8, so pixel 2 covers columns 4 .. 8. Both ends are included,
  // so a line on a boundary column shows in both neighbouring pixels.
  for (int k = 0; k < DW; ++k) t[std::size_t(k)] = std::min(int(xs * k), SW - 1);
  std::vector<std::uint8_t> found(static_cast<std::size_t>(DW));
  TIXProgressSender progress(OnProgress, Sender);
  for (int j = 0; j < DH; ++j) {
    const int r0 = j == 0 ? 0 : std::min(int(ys * (j - 1)), SH - 1), r1 = j == 0 ? 0 : std::min(int(ys * j), SH - 1);
    std::fill(found.begin(), found.end(), 0);
    for (int r = r0; r <= r1; ++r) {
      const std::uint8_t* s = Source->GetScanLine(r);
      for (int k = 0; k < DW; ++k) {
        if (found[std::size_t(k)]) continue;  // the first hit decides the pixel
        const int a = k == 0 ? 0 : t[std::size_t(k) - 1], b = k == 0 ? 0 : t[std::size_t(k)];
        for (int x = a; x <= b; ++x)
          if (hit(s, x)) {
            found[std::size_t(k)] = 1;
            break;
          }
      }
    }
    std::uint8_t* d = Dest->GetScanLine(j);
    // The whole row starts as background, the opposite of the colour looked for; hits are then
    // written over it as black for KeepBlack and white otherwise.
    std::memset(d, KeepBlack ? 0xFF : 0, std::size_t(Dest->RowLen()));
    for (int k = 0; k < DW; ++k)
      if (found[std::size_t(k)]) IXSetBit(d, k, !KeepBlack);
    progress.Send(int(j * 100 / (DH + 0.5)));
  }
}
}  // namespace

void IXProject24To1Bit(TIXBitmap* Source, TIXBitmap* Dest, bool KeepBlack, const TIXProgressEvent& OnProgress,
                       void* Sender) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || Source->PixelFormat() != ix24RGB) return;
  if (KeepBlack)
    Project(Source, Dest, true, OnProgress, Sender, [](const std::uint8_t* s, int x) {
      const std::uint8_t* p = s + std::size_t(x) * 3;
      // A pixel is black only if all three channels are below 128. Mixed colours and the exact
      // value 128 are hits in neither mode, so they take the background: white here, black in the
      // other mode.
      return p[0] < 128 && p[1] < 128 && p[2] < 128;
    });
  else
    Project(Source, Dest, false, OnProgress, Sender, [](const std::uint8_t* s, int x) {
      const std::uint8_t* p = s + std::size_t(x) * 3;
      return p[0] > 128 && p[1] > 128 && p[2] > 128;
    });
}

void IXProject1Bit(TIXBitmap* Source, TIXBitmap* Dest, bool KeepBlack, const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || Source->PixelFormat() != ix1g) return;
  // Hits are clear bits when KeepBlack is set and set bits when it is not.
  Project(Source, Dest, KeepBlack, OnProgress, Sender,
          [KeepBlack](const std::uint8_t* s, int x) { return IXGetBit(s, x) != KeepBlack; });
}
