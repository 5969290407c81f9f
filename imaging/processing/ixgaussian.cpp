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
#include "imaging/container/ixprogress.h"
#include "imaging/processing/ixfilters.h"
#include "imaging/processing/ixkernelutil.h"

#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#define TV_CLONES __attribute__((target_clones("avx2", "default")))
#define TV_PAIRED_TAPS 1
#else
#define TV_CLONES
#define TV_PAIRED_TAPS 0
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
TV_CLONES void FilterTapsPlain(const std::uint8_t* const* Taps, std::uint8_t* Out, int n, const std::uint32_t* W,
                               int h) {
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

#if TV_PAIRED_TAPS
#define TV_AVX2 __attribute__((target("avx2")))

/// Term t of the sum as 16 words from byte i: the centre (t = 0), the pair of taps at
/// distance t, or nothing past the last distance.
TV_AVX2 inline __m256i PairedTerm(const std::uint8_t* const* Taps, int h, int t, int i) {
  auto load = [](const std::uint8_t* p) TV_AVX2 {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  if (t == 0) return load(Taps[h] + i);
  if (t > h) return _mm256_setzero_si256();
  return _mm256_add_epi16(load(Taps[h + t] + i), load(Taps[h - t] + i));
}

/// The same sums, 16 bytes at a time, two terms per multiply-add of 16-bit pairs
/// (exact: a term is at most 510, its weight below 2^15). The bytes past the last
/// multiple of 16 go through the plain loop.
TV_AVX2 void FilterTapsPaired(const std::uint8_t* const* Taps, std::uint8_t* Out, int n, const std::uint32_t* W,
                              int h) {
  const int terms = h + 1;  // the centre, then one per distance
  __m256i pairs[51];
  for (int t = 0; t < terms; t += 2) {
    const std::uint32_t lo = W[t], hi = t + 1 < terms ? W[t + 1] : 0;
    pairs[t / 2] = _mm256_set1_epi32(int(lo | (hi << 16)));
  }
  const __m256i half = _mm256_set1_epi32(32768);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i accLo = half, accHi = half;
    for (int t = 0; t < terms; t += 2) {
      const __m256i p = PairedTerm(Taps, h, t, i), q = PairedTerm(Taps, h, t + 1, i);
      accLo = _mm256_add_epi32(accLo, _mm256_madd_epi16(_mm256_unpacklo_epi16(p, q), pairs[t / 2]));
      accHi = _mm256_add_epi32(accHi, _mm256_madd_epi16(_mm256_unpackhi_epi16(p, q), pairs[t / 2]));
    }
    // The unpacking split each lane into its low and high halves; packing joins them back in order.
    const __m256i words = _mm256_packs_epi32(_mm256_srli_epi32(accLo, 16), _mm256_srli_epi32(accHi, 16));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), _mm256_castsi256_si128(bytes));
  }
  if (i < n) {
    const std::uint8_t* rest[201];
    for (int k = 0; k <= 2 * h; ++k) rest[k] = Taps[k] + i;
    FilterTapsPlain(rest, Out + i, n - i, W, h);
  }
}
#endif

void FilterTaps(const std::uint8_t* const* Taps, std::uint8_t* Out, int n, const std::uint32_t* W, int h) {
#if TV_PAIRED_TAPS
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && W[0] < 32768) return FilterTapsPaired(Taps, Out, n, W, h);
#endif
  FilterTapsPlain(Taps, Out, n, W, h);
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
