// Gaussian blur and unsharp mask in 16.16 fixed point.
//
// Both passes are done in one sweep down the image: each row is filtered
// horizontally into a ring of 2h + 1 rows, and each output row is the vertical
// filter of the ring's rows. The results are those of a horizontal pass over every
// row followed by a vertical pass over every column, with no second copy of the
// image and with rows read in order (which suits images kept in temporary files).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixfilters.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixprogress.h"

#if defined(__x86_64__) && !defined(__clang__)
#define TV_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TV_CLONES
#endif

namespace {

/// Half-width h and the weights W(0) .. W(h) of the symmetric kernel (W(-i) = W(i)).
struct TGaussKernel {
  int h = 1;
  std::uint32_t W[101] = {};
};

TGaussKernel MakeKernel(double Radius) {
  double w[201], S = 0;
  for (int i = -100; i <= 100; ++i) {
    const double a = i / Radius;
    w[i + 100] = std::exp(-a * a / 2);
    S += w[i + 100];
  }
  TGaussKernel k;
  for (int i = 0; i <= 100; ++i) k.W[i] = std::uint32_t(IXRound(w[i + 100] * 65536 / S));
  // Cut to the last non-zero weight, keeping at least one on each side.
  k.h = 100;
  while (k.h > 1 && k.W[k.h] == 0) --k.h;
  return k;
}

constexpr int kBlock = 2048;  // bytes of a line filtered at a time, so that the sums stay in cache

/// out[i] = (32768 + W(0) c[i] + sum over k of W(k) (c[i + k Step] + c[i - k Step])) >> 16
/// for n bytes; c points at the first byte of the line's own sample, and Step is the
/// distance of one tap (N bytes along a row, one row between rows).
TV_CLONES void FilterTaps(const std::uint8_t* const* Taps, std::uint8_t* Out, int n, const std::uint32_t* W, int h) {
  std::uint32_t acc[kBlock];
  for (int i0 = 0; i0 < n; i0 += kBlock) {
    const int m = std::min(kBlock, n - i0);
    const std::uint8_t* c = Taps[h] + i0;
    const std::uint32_t w0 = W[0];
    for (int i = 0; i < m; ++i) acc[i] = 32768u + w0 * c[i];
    for (int k = 1; k <= h; ++k) {
      const std::uint32_t wk = W[k];
      const std::uint8_t* a = Taps[h + k] + i0;
      const std::uint8_t* b = Taps[h - k] + i0;
      for (int i = 0; i < m; ++i) acc[i] += wk * (std::uint32_t(a[i]) + b[i]);
    }
    for (int i = 0; i < m; ++i) Out[i0 + i] = std::uint8_t(acc[i] >> 16);
  }
}

/// Runs the blur over the whole bitmap (N bytes per pixel) and hands every blurred
/// row to Emit(y, blurred) while the image's row y still holds its original pixels.
template <class F>
void BlurRows(TIXBitmap* Bitmap, int N, const TGaussKernel& K, TIXProgressSender& Progress, F&& Emit) {
  const int w = Bitmap->Width(), H = Bitmap->Height(), h = K.h;
  const int n = w * N, R = 2 * h + 1;
  // The padded line repeats the edge pixels h times on each side.
  std::vector<std::uint8_t> pad(std::size_t(w + 2 * h) * std::size_t(N));
  std::vector<std::uint8_t> ring(std::size_t(R) * std::size_t(n)), out(static_cast<std::size_t>(n));
  std::vector<const std::uint8_t*> taps(static_cast<std::size_t>(R));
  auto slot = [&](int r) { return ring.data() + std::size_t(r % R) * std::size_t(n); };
  auto horizontal = [&](int r) {
    const std::uint8_t* src = Bitmap->GetScanLine(r);
    std::uint8_t* p = pad.data();
    for (int k = 0; k < h; ++k) std::memcpy(p + k * N, src, std::size_t(N));
    std::memcpy(p + std::size_t(h) * N, src, std::size_t(n));
    for (int k = 0; k < h; ++k) std::memcpy(p + std::size_t(h + w + k) * N, src + std::size_t(w - 1) * N, std::size_t(N));
    for (int k = 0; k < R; ++k) taps[std::size_t(k)] = p + std::size_t(k) * N;
    FilterTaps(taps.data(), slot(r), n, K.W, h);
  };
  int next = 0;
  for (int y = 0; y < H; ++y) {
    while (next <= std::min(H - 1, y + h)) horizontal(next++);
    for (int k = -h; k <= h; ++k) taps[std::size_t(k + h)] = slot(std::clamp(y + k, 0, H - 1));
    FilterTaps(taps.data(), out.data(), n, K.W, h);
    Emit(y, out.data());
    Progress.Send(int(std::int64_t(y + 1) * 100 / H));
  }
}

int ChannelsOf(TIXBitmap* b) {
  if (b->PixelFormat() == ix24RGB) return 3;
  if (b->PixelFormat() == ix8g) return 1;
  return 0;
}

}  // namespace

void IXGaussianBlur(TIXBitmap* Bitmap, void* Sender, const TIXProgressEvent& OnProgress, double Radius) {
  if (!Bitmap || Bitmap->IsEmpty() || !(Radius > 0)) return;
  const int N = ChannelsOf(Bitmap);
  if (!N) return;
  const TGaussKernel K = MakeKernel(Radius);
  TIXProgressSender progress(OnProgress, Sender);
  const std::size_t n = std::size_t(Bitmap->Width()) * std::size_t(N);
  BlurRows(Bitmap, N, K, progress, [&](int y, const std::uint8_t* blurred) {
    std::memcpy(Bitmap->GetScanLine(y), blurred, n);
  });
}

void IXUnsharpMask(TIXBitmap* Bitmap, double Radius, double Amount, double Threshold, int x1, int y1, int x2, int y2,
                   const TIXProgressEvent& OnProgress, void* Sender) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB || !(Radius > 0)) return;
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Bitmap->Width());
  y2 = std::min(y2, Bitmap->Height());
  if (x1 >= x2 || y1 >= y2) return;
  // Result of a channel c whose blurred value differs by d, for every c and d:
  // c + d x Amount where |2 d| reaches the threshold, else c.
  const double t = Threshold * 255;
  std::vector<std::uint8_t> table(511 * 256);
  for (int d = -255; d <= 255; ++d)
    for (int c = 0; c < 256; ++c)
      table[std::size_t(d + 255) * 256 + std::size_t(c)] =
          std::abs(2 * d) >= t ? std::uint8_t(IXClampByte(IXRound(c + d * Amount))) : std::uint8_t(c);
  const TGaussKernel K = MakeKernel(Radius);
  TIXProgressSender progress(OnProgress, Sender);
  BlurRows(Bitmap, 3, K, progress, [&](int y, const std::uint8_t* blurred) {
    if (y < y1 || y >= y2) return;
    std::uint8_t* row = Bitmap->GetScanLine(y);
    for (int i = x1 * 3; i < x2 * 3; ++i) {
      const int c = row[i];
      row[i] = table[std::size_t(c - blurred[i] + 255) * 256 + std::size_t(c)];
    }
  });
}
