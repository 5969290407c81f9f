// The kernel (contribution) resampler: a horizontal pass into a work image of
// destination width by source height, spread over worker threads for colour,
// then a vertical pass into the destination. Weights are integers in 256ths.
#include "imaging/processing/ixresample_kernel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixresample_threads.h"
#include "imaging/container/ixthreadpool.h"

namespace {
// Turns a filter curve into integer weights per destination index and applies them first along
// rows, then along columns. TIXContributions::Build prepares one table per direction; the row
// functions multiply samples by its weights and divide by the sum of those same weights. Colour
// images hand the horizontal pass to bands of rows that share one read-only table and write
// separate parts of the work image, and the vertical pass starts only after all bands have ended.
// Single-channel images run the same row functions on the calling thread. Indexes whose weights
// all round to 0 go through a floating-point branch in both passes.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

long double Sinc(long double x) {
  // The limit at 0 is 1; the formula itself would divide 0 by 0.
  if (x == 0) return 1;
  x *= kPi;
  return std::sin(x) / x;
}
}  // namespace

// Relies on the order of the enumeration: a kernel filter must lie between these two values and
// have its case in IXResampleKernel.
bool IXIsKernelFilter(TResampleFilter Filter) { return Filter >= rfTriangle && Filter <= rfLinear; }

// Returns the height of the filter curve at distance xd from its centre, and 0 outside its reach.
// Lanczos3 and Mitchell dip below 0, so weighted sums may leave the sample range and have to be
// limited. At whole distances the curves add up to 1, for example Bell with 0.125 + 0.75 + 0.125.
double IXResampleKernel(TResampleFilter Filter, double xd) {
  const long double x = xd, a = std::fabs(x);
  switch (Filter) {
    case rfTriangle: return double(a < 1 ? 1 - a : 0);
    case rfHermite: return double(a < 1 ? (2 * a - 3) * a * a + 1 : 0);
    case rfBell:
      if (a < 0.5L) return double(0.75L - a * a);
      if (a < 1.5L) return double(0.5L * (a - 1.5L) * (a - 1.5L));
      return 0;
    case rfBSpline:
      if (a < 1) return double(a * a * a / 2 - a * a + 2.0L / 3);
      if (a < 2) return double((2 - a) * (2 - a) * (2 - a) / 6);
      return 0;
    case rfLanczos3: return double(a < 3 ? Sinc(x) * Sinc(x / 3) : 0);
    case rfMitchell:
      if (a < 1) return double((7 * a * a * a - 12 * a * a + 16.0L / 3) / 6);
      if (a < 2) return double((-7.0L / 3 * a * a * a + 12 * a * a - 20 * a + 32.0L / 3) / 6);
      return 0;
    // Open at one end, so a position midway between two samples picks just one: at 2.5, sample 2
    // has distance 0.5 and counts, sample 3 has -0.5 and does not.
    case rfNearest: return double(x > -0.5L && x <= 0.5L ? 1 : 0);
    case rfLinear:
      if (x >= -1 && x < 0) return double(x + 1);
      if (x >= 0 && x < 1) return double(1 - x);
      return 0;
    default: return 0;
  }
}

// Must be no smaller than the distance at which the matching curve becomes 0, because Build looks
// no further; a larger value, as for rfNearest, only adds zero weights, which Build skips.
double IXResampleSupport(TResampleFilter Filter) {
  switch (Filter) {
    case rfBell: return 1.5;
    case rfBSpline:
    case rfMitchell: return 2.0;
    case rfLanczos3: return 3.0;
    default: return 1.0;
  }
}

// W must be at least 1, since it divides. For W = 3 the shift is 33 and m is 2863311531; a sum of
// 10 then gives 28633115310 >> 33 = 3.
void TIXDivider::Set(int W) {
  w = W;
  // Round-up multiplier for numerators below 2^31: q = (S x m) >> (31 + ceil(log2 W)).
  int l = 0;
  while ((std::int64_t(1) << l) < W) ++l;
  shift = 31 + l;
  // The rounded-up m stays below 2^32 for every positive W, which lets callers multiply by it as a
  // 32-bit number.
  m = (std::uint64_t(1) << shift) / std::uint64_t(W) + 1;
}

void TIXContributions::Build(int SrcLen, int DstLen, TResampleFilter Filter) {
  // Lines up the first and last samples of both sides: 5 into 9 gives scale 2, and index 8 falls
  // on sample 4. A side of length 1 would make this a division by zero or a scale of 0, so the
  // plain ratio is used there.
  const double scale = (SrcLen == 1 || DstLen == 1) ? double(DstLen) / SrcLen : double(DstLen - 1) / (SrcLen - 1);
  const double s = IXResampleSupport(Filter);
  // When shrinking, the window widens so that no source sample is passed over: at scale 0.25 a
  // triangle reaches 4 samples to each side instead of 1.
  const double r = scale >= 1 ? s : s / scale;
  // The arrays with one extra entry are running offsets: the data of index i lie between entries i
  // and i + 1.
  First.assign(std::size_t(DstLen) + 1, 0);
  Div.assign(std::size_t(DstLen), TIXDivider{});
  Sum.assign(std::size_t(DstLen), 0);
  Unrounded.assign(std::size_t(DstLen), 0);
  ExactFirst.assign(std::size_t(DstLen) + 1, 0);
  SpanStart.assign(std::size_t(DstLen), 0);
  SpanFirst.assign(std::size_t(DstLen) + 1, 0);
  List.clear();
  Exact.clear();
  SpanWeights.clear();
  List.reserve(std::size_t(DstLen) * std::size_t(std::trunc(2 * r + 1)));
  std::vector<std::pair<int, double>> raw;
  for (int i = 0; i < DstLen; ++i) {
    const double c = i / scale;
    const int j0 = int(std::floor(c - r)), j1 = int(std::ceil(c + r));
    raw.clear();
    int sum = 0;
    bool mirrored = false;
    for (int j = j0; j <= j1; ++j) {
      // The factor scale makes up for the larger number of samples when shrinking: a triangle at
      // scale 0.5 centred on a sample gives 64, 128, 64, which again add up to 256.
      const long double wf = scale >= 1 ? (long double)IXResampleKernel(Filter, c - j) * 256
                                        : (long double)IXResampleKernel(Filter, (c - j) * scale) * 256 * scale;
      if (wf == 0) continue;
      // Positions outside are folded back. With 10 samples, -2 becomes 2, 10 becomes 9 and 11
      // becomes 8, so the last sample repeats while the first does not. On very short sources the
      // folded position can still be outside, hence the limit that follows.
      int p = j < 0 ? -j : (j >= SrcLen ? 2 * SrcLen - 1 - j : j);
      p = std::clamp(p, 0, SrcLen - 1);
      // Stored before rounding, as these are the weights used when all integer ones vanish.
      raw.emplace_back(p, double(wf));
      const int wi = int(std::nearbyint(wf));
      if (wi == 0) continue;
      List.push_back(TContributor{p, wi});
      mirrored |= p != j;
      sum += wi;
    }
    First[std::size_t(i) + 1] = int(List.size());
    // Folded positions can repeat or run backwards, so such an index keeps only its list.
    // Otherwise the weights become one dense run over consecutive samples, with 0 where a weight
    // in between was dropped. The curves peak at 1, so a weight of at most 256 fits in 16 bits.
    if (!mirrored && Count(i) > 0) {
      const TContributor* e = At(i);
      const int start = e[0].pixel, len = e[Count(i) - 1].pixel - start + 1;
      SpanStart[std::size_t(i)] = start;
      const std::size_t at = SpanWeights.size();
      SpanWeights.resize(at + std::size_t(len), 0);
      for (int k = 0; k < Count(i); ++k) SpanWeights[at + std::size_t(e[k].pixel - start)] = std::int16_t(e[k].weight);
    }
    // Set for every index, also without a run: equal offsets mark an empty run, and HorizontalRow
    // falls back to the list.
    SpanFirst[std::size_t(i) + 1] = int(SpanWeights.size());
    // Weights that all round to 0 would leave the pixel black (a panorama shrunk
    // to a thumbnail): such a pixel keeps them unrounded.
    if (First[std::size_t(i)] == First[std::size_t(i) + 1] && !raw.empty()) {
      Unrounded[std::size_t(i)] = 1;
      Exact.insert(Exact.end(), raw.begin(), raw.end());
    }
    ExactFirst[std::size_t(i) + 1] = int(Exact.size());
    Sum[std::size_t(i)] = sum;
    Div[std::size_t(i)].Set(sum > 0 ? sum : 256);
  }
}

namespace {
// S div W limited to 0 .. Max for one destination, in integers or unrounded.
template <typename T>
inline T Finish(std::int64_t S, const TIXDivider& d, int sum, int Max) {
  // Dividing by the real weight sum instead of 256 keeps flat areas unchanged: weights 85, 85, 85
  // on value 200 give 51000 / 255 = 200, where 256 would give 199.
  if (sum >= 0) return T(d.DivClamp(S, Max));
  const std::int64_t q = S / sum;  // a negative weight sum: plain truncating division
  return T(std::clamp<std::int64_t>(q, 0, Max));
}

// The truncated quotient of real sums; the tiny allowance keeps an exact
// integer (a constant image) from truncating one below through rounding.
inline double UnroundedQuotient(double S, double W) { return std::trunc(S / W + 1e-7); }

// Planar samples of one source row: 8-bit samples as 16-bit integers and 16-bit
// ones as 32-bit, so that the dense weight runs become vectorised dot products.
template <typename T>
using Plane = std::conditional_t<sizeof(T) == 1, std::int16_t, std::int32_t>;

template <typename T, int C>
void ToPlanes(const T* src, int SW, std::vector<Plane<T>> (&planes)[C]) {
  for (int c = 0; c < C; ++c) planes[c].resize(std::size_t(SW));
  for (int x = 0; x < SW; ++x)
    for (int c = 0; c < C; ++c) planes[c][std::size_t(x)] = Plane<T>(src[std::size_t(x) * C + c]);
}

template <typename P>
inline std::int32_t Dot(const std::int16_t* w, const P* v, int n) {
  // 32 bits are enough even for 16-bit samples: weights adding up to about 256 times 65535 make
  // some 16.8 million.
  std::int32_t s = 0;
  for (int k = 0; k < n; ++k) s += std::int32_t(w[k]) * std::int32_t(v[k]);
  return s;
}

// Computes one work row from the planes, choosing for each pixel between the unrounded weights,
// the dense run and, near the edges, the list with folded positions.
template <typename T, int C>
void HorizontalRow(const TIXContributions& cx, const std::vector<Plane<T>> (&planes)[C], T* dst, int DW, int Max) {
  for (int i = 0; i < DW; ++i, dst += C) {
    if (cx.Unrounded[std::size_t(i)]) {
      double s[C] = {}, W = 0;
      for (int k = cx.ExactFirst[std::size_t(i)]; k < cx.ExactFirst[std::size_t(i) + 1]; ++k) {
        const auto& e = cx.Exact[std::size_t(k)];
        for (int c = 0; c < C; ++c) s[c] += e.second * planes[c][std::size_t(e.first)];
        W += e.second;
      }
      for (int c = 0; c < C; ++c) dst[c] = T(std::clamp(UnroundedQuotient(s[c], W), 0.0, double(Max)));
      continue;
    }
    std::int32_t S[C] = {};
    if (const int n = cx.SpanLength(i)) {
      const std::int16_t* w = cx.Span(i);
      const auto start = std::size_t(cx.SpanStart[std::size_t(i)]);
      for (int c = 0; c < C; ++c) S[c] = Dot(w, planes[c].data() + start, n);
    } else {
      const TContributor* p = cx.At(i);
      for (int k = 0, n = cx.Count(i); k < n; ++k)
        for (int c = 0; c < C; ++c) S[c] += p[k].weight * std::int32_t(planes[c][std::size_t(p[k].pixel)]);
    }
    for (int c = 0; c < C; ++c) dst[c] = Finish<T>(S[c], cx.Div[std::size_t(i)], cx.Sum[std::size_t(i)], Max);
  }
}

// One destination row from the work rows named by the row's contributions.
template <typename T>
void VerticalRow(const TIXContributions& cy, int r, const T* work, std::size_t stride, std::size_t n, T* out, int Max,
                 std::vector<std::int32_t>& acc, std::vector<double>& facc) {
  // Adds whole work rows one after another instead of walking down each column, so memory is read
  // in order. acc and facc are scratch rows that the caller reuses.
  if (cy.Unrounded[std::size_t(r)]) {
    facc.assign(n, 0.0);
    double W = 0;
    for (int k = cy.ExactFirst[std::size_t(r)]; k < cy.ExactFirst[std::size_t(r) + 1]; ++k) {
      const auto& e = cy.Exact[std::size_t(k)];
      const T* row = work + std::size_t(e.first) * stride;
      for (std::size_t x = 0; x < n; ++x) facc[x] += e.second * row[x];
      W += e.second;
    }
    for (std::size_t x = 0; x < n; ++x) out[x] = T(std::clamp(UnroundedQuotient(facc[x], W), 0.0, double(Max)));
    return;
  }
  acc.assign(n, 0);
  std::int32_t* a = acc.data();
  const TContributor* p = cy.At(r);
  for (int k = 0, cnt = cy.Count(r); k < cnt; ++k) {
    const T* row = work + std::size_t(p[k].pixel) * stride;
    const std::int32_t w = p[k].weight;
    for (std::size_t x = 0; x < n; ++x) a[x] += w * std::int32_t(row[x]);
  }
  const TIXDivider& d = cy.Div[std::size_t(r)];
  const int sum = cy.Sum[std::size_t(r)];
  for (std::size_t x = 0; x < n; ++x) out[x] = Finish<T>(a[x], d, sum, Max);
}

// The samples start uninitialised, so the horizontal pass has to write every row before the
// vertical pass reads the image.
template <typename T>
std::unique_ptr<T[]> WorkImage(std::size_t n) {
  return std::make_unique_for_overwrite<T[]>(n);
}
}  // namespace

TResampleHorizThread::TResampleHorizThread(int startY_, int rowCount_, const TResampleHorizSharedFields& sharedFields_,
                                           int threadIndex_)
    : sharedFields(sharedFields_),
      startY(startY_),
      rowCount(rowCount_),
      threadIndex(threadIndex_) {}

// Handles rows startY .. startY + rowCount - 1 and writes only the work rows of the same numbers,
// so the bands need no lock. The planes are local for the same reason.
void TResampleHorizThread::Execute() {
  const TResampleHorizSharedFields& f = sharedFields;
  const std::size_t stride = std::size_t(f.DstWidth) * 3;
  int last = -1;
  std::vector<std::int16_t> planes[3];
  for (int y = startY; y < startY + rowCount; ++y) {
    ToPlanes<std::uint8_t, 3>(f.Src->GetScanLine(y), f.Src->Width(), planes);
    HorizontalRow<std::uint8_t, 3>(*f.contrib, planes, f.Work + std::size_t(y) * stride, f.DstWidth, 255);
    if (threadIndex == 0 && f.OnProgress) {
      // The first band speaks for all: with 4 threads, its row 50 counts as 201 finished rows.
      // When several threads run, the callback is therefore called on a worker thread, not on the
      // caller's.
      const int per = int((double(y - startY) * f.ThreadsCount + 1) * f.per1);
      if (per != last) f.OnProgress(f.Sender, last = per);
    }
  }
}

void IXRunResampleHorizThreads(const TResampleHorizSharedFields& Shared, int SrcHeight) {
  // 10 rows on 4 threads give bands of 2, 2, 2 and 4. With fewer rows than threads the band is 0
  // and the last thread does all the work.
  const int N = std::max(1, Shared.ThreadsCount), band = SrcHeight / N;
  if (N == 1) {
    TResampleHorizThread(0, SrcHeight, Shared, 0).Execute();
    return;
  }
  TIXThreadPool pool;
  for (int k = 0; k < N; ++k) {
    // The last thread takes the rows left over; a thread without rows does nothing.
    const int rows = k == N - 1 ? SrcHeight - (N - 1) * band : band;
    // The thread function shares ownership of the worker, which thus lives on after this loop
    // step.
    auto worker = std::make_shared<TResampleHorizThread>(k * band, rows, Shared, k);
    pool.Add(std::make_unique<plat::Thread>([worker] { worker->Execute(); }));
  }
  // Has to come before returning: the workers use the caller's table and work image, and the
  // vertical pass reads rows of all bands.
  pool.Join();
}

// Pointers and pixel formats are not checked: both bitmaps must exist and hold three 8-bit
// channels per pixel.
void IXKernelResample24(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter, const TIXProgressEvent& OnProgress,
                        void* Sender) {
  const int SW = Source->Width(), SH = Source->Height(), DW = Dest->Width(), DH = Dest->Height();
  if (SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0) return;
  // One percentage scale covers both passes. The added half keeps the last row at 99: 200 rows in
  // total give 99.75, which is truncated.
  const double per1 = 100.0 / (SH + DH + 0.5);
  TIXContributions cx, cy;
  cx.Build(SW, DW, Filter);
  const std::size_t stride = std::size_t(DW) * 3;
  auto work = WorkImage<std::uint8_t>(stride * std::size_t(SH));

  TResampleHorizSharedFields shared;
  // A source in a temporary file maps its rows on access: one thread reads it.
  // A small picture is done on this thread: starting one costs more than its share.
  const std::int64_t share = std::int64_t(SH) * DW / 65536;
  // Roughly one thread per 65536 work pixels, limited by the physical cores: 1000 rows at width
  // 800 ask for 12, 100 rows at width 100 for 0, which becomes 1.
  shared.ThreadsCount =
      Source->Location() == ixFile ? 1 : int(std::clamp<std::int64_t>(share, 1, std::max(1, IXGetPhysicalCoreCount())));
  shared.DstWidth = DW;
  shared.contrib = &cx;
  shared.Src = Source;
  shared.Work = work.get();
  shared.per1 = per1;
  shared.OnProgress = OnProgress;
  shared.Sender = Sender;
  IXRunResampleHorizThreads(shared, SH);

  cy.Build(SH, DH, Filter);
  std::vector<std::int32_t> acc;
  std::vector<double> facc;
  int last = -1;
  for (int r = 0; r < DH; ++r) {
    VerticalRow<std::uint8_t>(cy, r, work.get(), stride, stride, Dest->GetScanLine(r), 255, acc, facc);
    if (OnProgress) {
      const int per = int((SH + r + 1) * per1);
      if (per != last) OnProgress(Sender, last = per);
    }
  }
}

// Runs both passes on the calling thread and reports no progress. Any source that is neither ix16g
// nor ix1g is read as one byte per pixel.
void IXKernelResample1Channel(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter) {
  const int SW = Source->Width(), SH = Source->Height(), DW = Dest->Width(), DH = Dest->Height();
  if (SW <= 0 || SH <= 0 || DW <= 0 || DH <= 0) return;
  TIXContributions cx, cy;
  cx.Build(SW, DW, Filter);
  cy.Build(SH, DH, Filter);
  std::vector<std::int32_t> acc;
  std::vector<double> facc;
  const std::size_t n = std::size_t(DW);
  if (Source->PixelFormat() == ix16g) {
    auto work = WorkImage<std::uint16_t>(n * std::size_t(SH));
    std::vector<std::int32_t> plane[1];
    for (int y = 0; y < SH; ++y) {
      ToPlanes<std::uint16_t, 1>(reinterpret_cast<const std::uint16_t*>(Source->GetScanLine(y)), SW, plane);
      HorizontalRow<std::uint16_t, 1>(cx, plane, work.get() + std::size_t(y) * n, DW, 65535);
    }
    for (int r = 0; r < DH; ++r)
      VerticalRow<std::uint16_t>(cy, r, work.get(), n, n, reinterpret_cast<std::uint16_t*>(Dest->GetScanLine(r)), 65535,
                                 acc, facc);
    return;
  }
  auto work = WorkImage<std::uint8_t>(n * std::size_t(SH));
  const bool bits = Source->PixelFormat() == ix1g;
  std::vector<std::int16_t> plane[1];
  for (int y = 0; y < SH; ++y) {
    const std::uint8_t* s = Source->GetScanLine(y);
    if (bits) {
      // Each bit reads as 255 (set) or 0 (clear).
      plane[0].resize(std::size_t(SW));
      for (int x = 0; x < SW; ++x) plane[0][std::size_t(x)] = IXGetBit(s, x) ? 255 : 0;
    } else {
      ToPlanes<std::uint8_t, 1>(s, SW, plane);
    }
    HorizontalRow<std::uint8_t, 1>(cx, plane, work.get() + std::size_t(y) * n, DW, 255);
  }
  // For a 1-bit source the finished row is kept here first, because the destination row is three
  // times as wide; other sources are written straight into the destination.
  std::vector<std::uint8_t> gray(bits ? n : 0);
  for (int r = 0; r < DH; ++r) {
    std::uint8_t* d = Dest->GetScanLine(r);
    VerticalRow<std::uint8_t>(cy, r, work.get(), n, n, bits ? gray.data() : d, 255, acc, facc);
    if (bits)
      for (std::size_t x = 0; x < n; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = gray[x];
  }
}
