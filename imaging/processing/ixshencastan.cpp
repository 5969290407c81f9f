// Shen-Castan edge detection: infinite symmetric exponential smoothing, the
// binary Laplacian, zero crossings weighed by an adaptive gradient, and
// thresholding with hysteresis along chains of edge pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixprogressrec.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/ixfilters.h"

namespace {

constexpr int kPad = 27;      // pixels added on every side, wrapped around from the far side
constexpr int kOutline = 25;  // the interior starts this far inside the padded image

/// A padded work image of floats or bytes.
template <class T>
struct TPlane {
  int w = 0, h = 0;
  std::vector<T> v;
  TPlane(int W, int H, T Init = T()) : w(W), h(H), v(std::size_t(W) * std::size_t(H), Init) {}
  T& at(int r, int c) { return v[std::size_t(r) * std::size_t(w) + std::size_t(c)]; }
  T at(int r, int c) const { return v[std::size_t(r) * std::size_t(w) + std::size_t(c)]; }
};

/// The smoothing filter along one line of n values (stride apart), in place.
void SmoothLine(float* p, int n, std::ptrdiff_t stride, double b, double b1, double b2, std::vector<double>& A,
                std::vector<double>& B) {
  A.resize(std::size_t(n));
  B.resize(std::size_t(n));
  A[0] = b1 * p[0];
  for (int r = 1; r < n; ++r) A[std::size_t(r)] = b1 * p[r * stride] + b * A[std::size_t(r - 1)];
  B[std::size_t(n - 1)] = b2 * p[(n - 1) * stride];
  for (int r = n - 2; r >= 0; --r) B[std::size_t(r)] = b2 * p[r * stride] + b * B[std::size_t(r + 1)];
  for (int r = 0; r < n - 1; ++r) p[r * stride] = float(A[std::size_t(r)] + B[std::size_t(r + 1)]);
  p[(n - 1) * stride] = float(A[std::size_t(n - 1)]);
}

int WrapIndex(int i, int n) {
  const int m = i % n;
  return m < 0 ? m + n : m;
}

}  // namespace

void IXShenCastan(TIXBitmap* Source, TIXBitmap* Dest, int WindowSize, double Ratio, double Smooth, int ThinFactor,
                  bool DoHysteresis, TProgressRec* Progress) {
  if (!Source || !Dest || Source->IsEmpty() || Source->PixelFormat() != ix24RGB) return;
  const int W = Source->Width(), H = Source->Height();
  const int PW = W + 2 * kPad, PH = H + 2 * kPad;
  TIXProgressSender progress(Progress);

  // Gray levels, padded by wrapping around the image's edges.
  std::vector<std::uint8_t> gray(std::size_t(W) * std::size_t(H));
  {
    const TIXImageGlobalSettings* gs = IXGetGlobalSettings();
    const int cr = gs->RedToGrayCoef(), cg = gs->GreenToGrayCoef(), cb = gs->BlueToGrayCoef();
    for (int y = 0; y < H; ++y) {
      const auto* p = reinterpret_cast<const TRGB*>(Source->GetScanLine(y));
      for (int x = 0; x < W; ++x)
        gray[std::size_t(y) * std::size_t(W) + std::size_t(x)] = std::uint8_t(IXGrayOf(p[x].r, p[x].g, p[x].b, cr, cg, cb));
    }
  }
  TPlane<float> x(PW, PH);
  for (int r = 0; r < PH; ++r) {
    const std::uint8_t* g = gray.data() + std::size_t(WrapIndex(r - kPad, H)) * std::size_t(W);
    for (int c = 0; c < PW; ++c) x.at(r, c) = g[WrapIndex(c - kPad, W)];
  }
  gray = std::vector<std::uint8_t>();
  progress.Send(16);

  // Smoothing: down every column, then along every row.
  TPlane<float> s = x;
  {
    const double b = Smooth, b1 = (1 - b) / (1 + b), b2 = b * b1;
    std::vector<double> A, B;
    for (int c = 0; c < PW; ++c) SmoothLine(&s.at(0, c), PH, PW, b, b1, b2, A, B);
    for (int r = 0; r < PH; ++r) SmoothLine(&s.at(r, 0), PW, 1, b, b1, b2, A, B);
  }
  progress.Send(33);

  // Binary Laplacian over the interior.
  const int r0 = kOutline, r1 = PH - kOutline - 1, c0 = kOutline, c1 = PW - kOutline - 1;
  TPlane<std::uint8_t> bli(PW, PH, 0);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) bli.at(r, c) = s.at(r, c) - x.at(r, c) > 0 ? 1 : 0;
  x = TPlane<float>(0, 0);
  progress.Send(50);

  // Zero crossings, weighed by the adaptive gradient over the window (kept inside
  // the padded image, whatever the window size).
  TPlane<float> edge(PW, PH, 0.0f);
  const int half = std::max(WindowSize, 0) / 2;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      if (!bli.at(r, c)) continue;
      bool candidate;
      if (!bli.at(r + 1, c)) candidate = s.at(r + 1, c) - s.at(r - 1, c) > 0;
      else if (!bli.at(r, c + 1)) candidate = s.at(r, c + 1) - s.at(r, c - 1) > 0;
      else if (!bli.at(r - 1, c)) candidate = s.at(r + 1, c) - s.at(r - 1, c) < 0;
      else if (!bli.at(r, c - 1)) candidate = s.at(r, c + 1) - s.at(r, c - 1) < 0;
      else candidate = false;
      if (!candidate) continue;
      double sumOn = 0, sumOff = 0;
      int numOn = 0, numOff = 0;
      for (int i = std::max(0, r - half); i <= std::min(PH - 1, r + half); ++i)
        for (int j = std::max(0, c - half); j <= std::min(PW - 1, c + half); ++j) {
          if (bli.at(i, j)) {
            sumOn += s.at(i, j);
            ++numOn;
          } else {
            sumOff += s.at(i, j);
            ++numOff;
          }
        }
      const double avgOff = sumOff != 0 ? sumOff / numOff : 0, avgOn = sumOn != 0 ? sumOn / numOn : 0;
      edge.at(r, c) = float(avgOff - avgOn);
    }
  progress.Send(66);

  // Thresholds from the histogram of the interior strengths.
  double lo = std::fabs(edge.at(20, 20)), hi = lo;
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      lo = std::min(lo, double(edge.at(r, c)));
      hi = std::max(hi, double(edge.at(r, c)));
    }
  const double scale = 256 / (hi - lo + 1);
  std::int64_t hist[256] = {};
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) ++hist[std::clamp(int((edge.at(r, c) - lo) * scale), 0, 255)];
  const auto target = std::int64_t(double(PH) * Ratio * PW);
  int k = 255;
  for (std::int64_t count = hist[255]; count < target;) {
    if (--k < 0) break;
    count += hist[k];
  }
  const double high = k / scale + lo, low = DoHysteresis ? high / 2 : high;

  // Chains from every strong pixel, one path each, without recursion. A walk
  // never starts on a pixel that is no zero crossing (strength 0) or that an
  // earlier chain has already marked: with the thresholds below every strength,
  // as the histogram leaves them for a high ratio, a plain area would otherwise
  // turn into one black edge.
  TPlane<std::uint8_t> mark(PW, PH, 0);
  static const int kNext[8][2] = {{0, 1}, {0, -1}, {1, 1}, {1, 0}, {1, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      if (!(edge.at(r, c) > high) || edge.at(r, c) == 0 || mark.at(r, c)) continue;
      int i = r, j = c;
      for (int depth = 0;; ++depth) {
        mark.at(i, j) = edge.at(i, j) > low ? 1 : 255;
        int ni = -1, nj = -1;
        for (const auto& d : kNext) {
          const int a = i + d[0], b = j + d[1];
          if (a >= 0 && b >= 0 && a < PH && b < PW && !mark.at(a, b) && edge.at(a, b) != 0) {
            ni = a;
            nj = b;
            break;
          }
        }
        if (ni < 0) break;
        if (depth > 0 && ThinFactor > 0 && depth % ThinFactor != 0) mark.at(i, j) = 255;
        i = ni;
        j = nj;
      }
    }
  progress.Send(83);
  // Weak chain pixels are dropped; what is left is an edge.
  for (std::uint8_t& m : mark.v) m = m == 1 ? 0 : 255;
  progress.Send(100);

  // The last row and the first column stay white.
  if (!Dest->Allocate(W, H, ix1g)) return;
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = Dest->GetScanLine(y);
    std::memset(row, 0xFF, std::size_t(Dest->RowLen()));
    if (y == H - 1) continue;
    for (int xx = 1; xx < W; ++xx)
      if (!mark.at(y + kPad, xx + kPad)) row[xx >> 3] &= std::uint8_t(~(0x80 >> (xx & 7)));
  }
}
