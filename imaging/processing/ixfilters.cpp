// Convolution, the 3 x 3 filter and its presets, sharpening, and the filter
// operations of the processing object.
#include "imaging/processing/ixfilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixthreadpool.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprocframe.h"

namespace {

// ---- presets ----

struct TFilterPreset {
  const char* Name;
  TGraphFilter Filter;
};

const std::array<TFilterPreset, 9>& Presets() {
  static const std::array<TFilterPreset, 9> presets = {{
      {"None", {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0}},
      {"Blur", {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9}},
      {"Edges", {{{1, 1, 1}, {1, -8, 1}, {1, 1, 1}}, 1}},
      {"Emboss", {{{-1, 0, 1}, {-1, 1, 1}, {-1, 0, 1}}, 1}},
      {"High Pass 1", {{{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}}, 1}},
      {"High Pass 2", {{{-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}}, 1}},
      {"High Pass 3", {{{1, -2, 1}, {-2, 5, -2}, {1, -2, 1}}, 1}},
      {"Low Pass 1", {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 10}},
      {"Low Pass 2", {{{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16}},
  }};
  return presets;
}

std::uint8_t ClampRound(double v) {
  v = std::nearbyint(v);
  return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

/// Row progress of the filters: Trunc(d x 100 / (n - 0.5)) after d of n rows.
int RowPercent(int Done, int Rows) { return int(Done * 100 / (Rows - 0.5)); }

// ---- convolution ----

/// Hands the first band's progress to the calling thread, which waits here until
/// every band is done (the threads never call the progress event themselves).
class TConvolveProgress {
 public:
  explicit TConvolveProgress(int Threads) : fRunning(Threads) {}
  void Post(int Percent) {
    std::lock_guard<std::mutex> lock(fMutex);
    fPending = Percent;
    fWake.notify_one();
  }
  void Done() {
    std::lock_guard<std::mutex> lock(fMutex);
    --fRunning;
    fWake.notify_one();
  }
  void Serve(const TIXProgressEvent& Event, void* Sender) {
    std::unique_lock<std::mutex> lock(fMutex);
    for (;;) {
      fWake.wait(lock, [&] { return fPending >= 0 || fRunning == 0; });
      if (fPending < 0) return;
      const int per = fPending;
      fPending = -1;
      lock.unlock();
      Event(Sender, per);
      lock.lock();
    }
  }

 private:
  std::mutex fMutex;
  std::condition_variable fWake;
  int fPending = -1;
  int fRunning;
};

/// What every convolution band shares; the threads only read it.
struct TConvolveSharedFields {
  const double* kernel = nullptr;
  double factor = 1;
  TIXBitmap* bitmap = nullptr;
  int ksize = 0;
  TIXBitmap* newbmp = nullptr;
  std::vector<int> coXMap, coYMap;
  int bitmapMaxX = 0, bitmapMaxY = 0;
  TIXProgressEvent OnProgress;
  void* Sender = nullptr;
  const TIXHeldRows* bitmapRows = nullptr;  // held by the caller while the bands run
  const TIXHeldRows* newbmpRows = nullptr;
  TConvolveProgress* progress = nullptr;    // nullptr: report directly (one band on the caller's thread)
};

/// One band of rows (x1..x2, y1..y2 inclusive) of the convolution; a thread of
/// the pool runs it.
class TConvolveThread {
 public:
  TConvolveThread(int x1_, int y1_, int x2_, int y2_, const TConvolveSharedFields& sharedFields_, int threadIndex_)
      : sharedFields(sharedFields_),
        x1(x1_),
        y1(y1_),
        x2(x2_),
        y2(y2_),
        threadIndex(threadIndex_) {}

  void Execute();
  void DoProgress() {
    if (sharedFields.progress) sharedFields.progress->Post(percentage);
    else sharedFields.OnProgress(sharedFields.Sender, percentage);
  }

  TConvolveSharedFields sharedFields;
  int x1, y1, x2, y2;
  int threadIndex;
  int percentage = -1;

  /// The thread's body: the band, then the end of the band is told to the caller.
  void Run() {
    struct TDone {
      TConvolveProgress* p;
      ~TDone() {
        if (p) p->Done();
      }
    } done{sharedFields.progress};
    Execute();
  }
};

void TConvolveThread::Execute() {
  const TConvolveSharedFields& f = sharedFields;
  const int n = f.ksize;
  const auto [minX, maxX] = std::minmax_element(f.coXMap.begin(), f.coXMap.end());
  std::vector<const TRGB*> rows(static_cast<std::size_t>(n));
  for (int y = y1; y <= y2; ++y) {
    for (int j = 0; j < n; ++j)
      rows[std::size_t(j)] =
          reinterpret_cast<const TRGB*>((*f.bitmapRows)[std::clamp(y + f.coYMap[std::size_t(j)], 0, f.bitmapMaxY)]);
    auto* out = reinterpret_cast<TRGB*>((*f.newbmpRows)[y]);
    for (int x = x1; x <= x2; ++x) {
      // Away from the left and right edges no column needs clamping.
      const bool inner = x + *minX >= 0 && x + *maxX <= f.bitmapMaxX;
      double r = 0, g = 0, b = 0;
      for (int j = 0; j < n; ++j) {
        const int sx = inner ? x + f.coXMap[std::size_t(j)] : std::clamp(x + f.coXMap[std::size_t(j)], 0, f.bitmapMaxX);
        const TRGB& p = rows[std::size_t(j)][sx];
        const double k = f.kernel[j];
        r += k * p.r;
        g += k * p.g;
        b += k * p.b;
      }
      out[x] = TRGB{ClampRound(b * f.factor), ClampRound(g * f.factor), ClampRound(r * f.factor)};
    }
    // A first band of one row has no span to report over.
    if (threadIndex == 0 && f.OnProgress && y2 > y1) {
      const int per = int(std::int64_t(y) * 100 / (y2 - y1));
      if (per != percentage) {
        percentage = per;
        DoProgress();
      }
    }
  }
}

// ---- sharpening ----

/// The mean of every channel over the (2h + 1)-square window around a pixel
/// (clipped to the image), leaving out the pixel's own row and column; 0 for a
/// window without such pixels. Column sums over the window's rows slide down the
/// image, so a pixel costs the same for any window size.
class TCrossMeans {
 public:
  TCrossMeans(const TIXHeldRows& Rows, int Width, int Height, int h)
      : fRows(Rows), fW(Width), fH(Height), fh(std::max(h, 0)), fCol(std::size_t(Width) * 3, 0),
        fColPrefix(std::size_t(Width + 1) * 3), fRowPrefix(std::size_t(Width + 1) * 3) {}

  /// Prepares row y (rows must come in increasing order).
  void Row(int y) {
    const int r0 = std::max(0, y - fh), r1 = std::min(fH - 1, y + fh);
    if (fR0 < 0) {
      for (int r = r0; r <= r1; ++r) Add(r, 1);
    } else {
      for (int r = fR0; r < r0; ++r) Add(r, -1);
      for (int r = fR1 + 1; r <= r1; ++r) Add(r, 1);
    }
    fR0 = r0;
    fR1 = r1;
    fY = y;
    const std::uint8_t* row = fRows[y];
    for (int c = 0; c < 3; ++c) fColPrefix[std::size_t(c)] = fRowPrefix[std::size_t(c)] = 0;
    for (int x = 0; x < fW; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = std::size_t(x) * 3 + std::size_t(c);
        fColPrefix[i + 3] = fColPrefix[i] + fCol[i];
        fRowPrefix[i + 3] = fRowPrefix[i] + row[i];
      }
  }

  /// The three means (memory order) of pixel x of the prepared row.
  void Means(int x, std::int64_t* m) const {
    const int c0 = std::max(0, x - fh), c1 = std::min(fW - 1, x + fh);
    const std::int64_t count = std::int64_t(c1 - c0) * (fR1 - fR0);
    const std::uint8_t* row = fRows[fY];
    for (int c = 0; c < 3; ++c) {
      if (count == 0) {
        m[c] = 0;
        continue;
      }
      const std::size_t a = std::size_t(c0) * 3 + std::size_t(c), b = std::size_t(c1 + 1) * 3 + std::size_t(c);
      const std::size_t own = std::size_t(x) * 3 + std::size_t(c);
      const std::int64_t window = fColPrefix[b] - fColPrefix[a];
      const std::int64_t rowPart = fRowPrefix[b] - fRowPrefix[a];
      m[c] = (window - rowPart - fCol[own] + row[own]) / count;
    }
  }

 private:
  void Add(int r, int sign) {
    const std::uint8_t* row = fRows[r];
    for (std::size_t i = 0; i < fCol.size(); ++i) fCol[i] += sign * row[i];
  }

  const TIXHeldRows& fRows;
  int fW, fH, fh;
  std::vector<std::int64_t> fCol, fColPrefix, fRowPrefix;
  int fR0 = -1, fR1 = -1, fY = 0;
};

/// Each channel c of the rectangle becomes clamp(Trunc((c - m) x Amount(x, y) / 10 + c)),
/// m the channel's cross mean over the window of half-size h; the means are taken
/// from the pixels as they were.
template <class F>
void SharpenByCrossMeans(TIXBitmap* Bitmap, int h, int x1, int y1, int x2, int y2, F&& Amount,
                         TIXProgressSender& Progress) {
  TIXBitmap source;
  source.AssignImage(Bitmap);
  TIXHeldRows rows(&source);
  TCrossMeans means(rows, source.Width(), source.Height(), h);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, source.Width());
  y2 = std::min(y2, source.Height());
  for (int y = y1; y < y2; ++y) {
    means.Row(y);
    const std::uint8_t* src = rows[y];
    std::uint8_t* dst = Bitmap->GetScanLine(y);
    for (int x = x1; x < x2; ++x) {
      std::int64_t m[3];
      means.Means(x, m);
      const double a = Amount(x, y);
      for (int c = 0; c < 3; ++c) {
        const int v = src[x * 3 + c];
        const double r = std::trunc(double(v - m[c]) * a / 10 + v);
        dst[x * 3 + c] = std::uint8_t(r < 0 ? 0 : (r > 255 ? 255 : r));
      }
    }
    Progress.Send(RowPercent(y - y1 + 1, y2 - y1));
  }
}

}  // namespace

int IXFilterPresetCount() { return int(Presets().size()); }

const TGraphFilter* IXFilterPreset(int Index) {
  return Index >= 0 && Index < IXFilterPresetCount() ? &Presets()[std::size_t(Index)].Filter : nullptr;
}

std::string IXFilterPresetName(int Index) {
  return Index >= 0 && Index < IXFilterPresetCount() ? Presets()[std::size_t(Index)].Name : "";
}

void IXBuildFilterPresets() { Presets(); }

void IXConvolve(TIXBitmap* Bitmap, const double* Kernel, int KernelWidth, int KernelHeight, double Factor, int x1,
                int y1, int x2, int y2, const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Bitmap || !Kernel || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB || Factor == 0) return;
  if (KernelWidth < 1 || KernelHeight < 1) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  const int lastX = std::min(x2, Bitmap->Width()) - 1, lastY = std::min(y2, Bitmap->Height()) - 1;
  if (lastX < x1 || lastY < y1) return;

  TConvolveSharedFields shared;
  shared.kernel = Kernel;
  shared.factor = Factor;
  shared.bitmap = Bitmap;
  for (int ky = -(KernelHeight / 2); ky <= KernelHeight / 2; ++ky)
    for (int kx = -(KernelWidth / 2); kx <= KernelWidth / 2; ++kx) {
      shared.coXMap.push_back(kx);
      shared.coYMap.push_back(ky);
    }
  // An even size has one value fewer per line than offsets; only the values given are used.
  shared.ksize = std::min(int(shared.coXMap.size()), KernelWidth * KernelHeight);
  shared.bitmapMaxX = Bitmap->Width() - 1;
  shared.bitmapMaxY = Bitmap->Height() - 1;
  shared.OnProgress = OnProgress;
  shared.Sender = Sender;
  TIXBitmap newbmp(Bitmap->Width(), Bitmap->Height(), ix24RGB);
  if (newbmp.IsEmpty()) return;
  shared.newbmp = &newbmp;

  // A bitmap in a temporary file maps its rows one at a time: one band then.
  const int threads = Bitmap->Location() == ixFile ? 1 : std::max(1, IXGetPhysicalCoreCount());
  struct TBand {
    int first, last;
  };
  std::vector<TBand> bands;
  const int r = (lastY - y1) / threads;
  for (int k = 0; k < threads; ++k) {
    const int first = y1 + k * (r + 1);
    const int last = k < threads - 1 ? std::min(first + r, lastY) : lastY;
    if (first <= last) bands.push_back({first, last});  // more cores than rows leave bands empty
  }
  {
    TIXHeldRows bitmapRows(Bitmap), newRows(&newbmp);
    shared.bitmapRows = &bitmapRows;
    shared.newbmpRows = &newRows;
    if (bands.size() == 1) {
      TConvolveThread(x1, bands[0].first, lastX, bands[0].last, shared, 0).Execute();
    } else {
      TConvolveProgress progress(int(bands.size()));
      if (OnProgress) shared.progress = &progress;
      std::vector<std::unique_ptr<TConvolveThread>> work;
      TIXThreadPool pool;  // joined before the bands it runs are freed
      for (std::size_t k = 0; k < bands.size(); ++k) {
        work.push_back(std::make_unique<TConvolveThread>(x1, bands[k].first, lastX, bands[k].last, shared, int(k)));
        pool.Add(std::make_unique<plat::Thread>([band = work.back().get()] { band->Run(); }));
      }
      if (OnProgress) progress.Serve(OnProgress, Sender);
      pool.Join();
    }
  }
  // Written back only now: every band reads the bitmap's original rows.
  for (const TBand& b : bands) newbmp.CopyRectTo(Bitmap, x1, b.first, x1, b.first, lastX - x1 + 1, b.last - b.first + 1);
}

void IXApplyFilter(TIXBitmap* Bitmap, const TGraphFilter& Filter, int x1, int y1, int x2, int y2,
                   TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  if (pf != ix24RGB && pf != ix8g) return;
  const int ch = pf == ix24RGB ? 3 : 1;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, w);
  y2 = std::min(y2, h);
  if (x1 >= x2 || y1 >= y2) return;
  const std::int64_t divisor = Filter.Divisor == 0 ? 1 : Filter.Divisor;
  // Every product of a kernel value with a byte, looked up instead of multiplied.
  std::vector<std::int64_t> prod(9 * 256);
  for (int k = 0; k < 9; ++k)
    for (int v = 0; v < 256; ++v) prod[std::size_t(k * 256 + v)] = std::int64_t(Filter.Values[k / 3][k % 3]) * v;
  TIXBitmap result(w, h, pf);
  if (result.IsEmpty()) return;
  TIXProgressSender progress(Progress);
  for (int y = y1; y < y2; ++y) {
    const int ry[3] = {std::max(y - 1, 0), y, std::min(y + 1, h - 1)};
    const std::uint8_t* rows[3];
    for (int i = 0; i < 3; ++i) rows[i] = Bitmap->GetRow(ry[i]);
    std::uint8_t* out = result.GetScanLine(y);
    for (int x = x1; x < x2; ++x) {
      const int cx[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
      for (int c = 0; c < ch; ++c) {
        std::int64_t s = 0;
        for (int k = 0; k < 9; ++k) s += prod[std::size_t(k * 256 + rows[k / 3][cx[k % 3] * ch + c])];
        out[x * ch + c] = std::uint8_t(IXClampInt(int(std::min<std::int64_t>(std::llabs(s) / divisor, 256)), 0, 255));
      }
    }
    for (int i = 2; i >= 0; --i)
      if (i == 0 || ry[i] != ry[i - 1]) Bitmap->FreeRow(ry[i]);
    progress.Send(RowPercent(y - y1 + 1, y2 - y1));
  }
  result.CopyRectTo(Bitmap, x1, y1, x1, y1, x2 - x1, y2 - y1);
}

// ---- operations of the processing object ----

void TImageProc::Convolve(const std::vector<double>& Kernel, int KernelWidth, int KernelHeight, double Factor) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "Convolve", [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
    // Fewer values than the kernel's size are not a kernel.
    if (std::int64_t(Kernel.size()) < std::int64_t(KernelWidth) * KernelHeight) return;
    IXConvolve(bmp, Kernel.data(), KernelWidth, KernelHeight, Factor, x1, y1, x2, y2, fOnProgress, this);
  });
}

void TImageProc::ApplyFilter(const TGraphFilter& filter) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), "ApplyFilter",
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                TProgressRec progress = ProgressRec();
                IXApplyFilter(bmp, filter, x1, y1, x2, y2, &progress);
              });
}

void TImageProc::ApplyFilterPreset(int filter) {
  if (const TGraphFilter* f = IXFilterPreset(filter)) ApplyFilter(*f);
}

void TImageProc::Blur(double radius) {
  IXRunFramed(*this, IXPixelFormats({ix8g, ix24RGB}), IXCaption("Blur %f", radius),
              [&](TIXBitmap* bmp, int, int, int, int, TIXMask*) { IXGaussianBlur(bmp, this, fOnProgress, radius); });
}

void TImageProc::Sharpen(int Intensity, int Neighbourhood) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("Sharpen %d, %d", Intensity, Neighbourhood),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                TIXProgressSender progress(fOnProgress, this);
                SharpenByCrossMeans(bmp, Neighbourhood / 2, x1, y1, x2, y2, [&](int, int) { return double(Intensity); },
                                    progress);
              });
}

void TImageProc::UnsharpMask(double Radius, double Amount, double Threshold) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("UnsharpMask %f, %f, %f", Radius, Amount, Threshold),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                IXUnsharpMask(bmp, Radius, Amount, Threshold, x1, y1, x2, y2, fOnProgress, this);
              });
}

void TImageProc::AutoSharp(int Intensity, double rate) {
  IXRunFramed(*this, IXPixelFormats({ix24RGB}), IXCaption("AutoSharp %d, %f", Intensity, rate),
              [&](TIXBitmap* bmp, int x1, int y1, int x2, int y2, TIXMask*) {
                if (Intensity == 0) return;
                // Sharpen along the edges: the amount follows the blurred edge map.
                TIXBitmap edges;
                IXShenCastan(bmp, &edges, 7, rate, 0.9, 0, true);
                edges.SetPixelFormat(ix8g);
                IXGaussianBlur(&edges, nullptr, nullptr, 4);
                TIXHeldRows edgeRows(&edges);
                TIXProgressSender progress(fOnProgress, this);
                SharpenByCrossMeans(
                    bmp, 2, x1, y1, x2, y2,
                    [&](int x, int y) { return double(IXRound((255 - edgeRows[y][x]) / 255.0 * Intensity)); },
                    progress);
              });
}

void TImageProc::EdgeDetect_ShenCastan(double Ratio, double Smooth, int WindowSize, int ThinFactor,
                                       bool DoHysteresis) {
  if (!WholeImage(IXPixelFormats({ix24RGB}), "EdgeDetect")) return;
  TProgressRec progress = ProgressRec();
  IXShenCastan(fIXBitmap, fIXBitmap, WindowSize, Ratio, Smooth, ThinFactor, DoHysteresis, &progress);
  WholeImageDone();
}
