// Allocation with a full scan-line pass, and pixel-format conversion of a
// 24-megapixel image, each beside a plain memset / memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"

namespace {
constexpr int W = 6000, H = 4000;

// Writes the whole image row by row, then reads it all back in a second pass. The same buffer is
// the source and then the destination, so it must hold at least RowLen() bytes, and the bitmap
// must have H rows.
void FillRows(TIXBitmap& b, std::vector<std::uint8_t>& row) {
  const auto n = std::size_t(b.RowLen());
  for (int y = 0; y < H; ++y) std::memcpy(b.GetScanLine(y), row.data(), n);
  for (int y = 0; y < H; ++y) std::memcpy(row.data(), b.GetScanLine(y), n);
}

void BM_PlainMemsetMemcpy(benchmark::State& st) {
  const std::size_t rl = std::size_t(IXCalcRowLen(W, 24, 32)), total = rl * H;
  std::vector<std::uint8_t> row(rl, 1);
  for (auto _ : st) {
    std::vector<std::uint8_t> block(total);  // allocation, like Allocate
    std::memset(block.data(), 0, total);
    for (int y = 0; y < H; ++y) std::memcpy(block.data() + std::size_t(y) * rl, row.data(), rl);
    for (int y = 0; y < H; ++y) std::memcpy(row.data(), block.data() + std::size_t(y) * rl, rl);
    benchmark::DoNotOptimize(block.data());
  }
  // The factor 2 counts the row pass in and the row pass out; the memset is timed but not counted
  // as bytes.
  st.SetBytesProcessed(std::int64_t(st.iterations()) * std::int64_t(total) * 2);
}

void BM_AllocateAndScanLines(benchmark::State& st) {
  const bool onFile = st.range(0) != 0;
  std::vector<std::uint8_t> row(std::size_t(IXCalcRowLen(W, 24, 32)), 1);
  for (auto _ : st) {
    TIXBitmap b;
    // This has to come before Allocate, which then meets a threshold of 1 that an image of this
    // size far exceeds. Argument 0 keeps the bitmap's default.
    if (onFile) b.SetMinFileSize(1);
    if (!b.Allocate(W, H, ix24RGB)) st.SkipWithError("allocation failed");
    FillRows(b, row);
    benchmark::DoNotOptimize(b.Memory());
  }
  // The 64-bit iteration count comes first, so the product stays 64-bit; at 6000 x 3 x 4000 x 2 =
  // 144,000,000 bytes per iteration, an int would overflow at the 15th.
  st.SetBytesProcessed(std::int64_t(st.iterations()) * IXCalcRowLen(W, 24, 32) * H * 2);
}

void BM_Memcpy24(benchmark::State& st) {
  const std::size_t total = std::size_t(IXCalcRowLen(W, 24, 32)) * H;
  std::vector<std::uint8_t> a(total, 3), b(total);
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), total);
    benchmark::DoNotOptimize(b.data());
  }
  // Each iteration adds 6000 x 4000 / 1e6 = 24 megapixels, and kIsRate divides the sum by the
  // measured time.
  st.counters["MP/s"] = benchmark::Counter(double(W) * H / 1e6 * double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_Convert(benchmark::State& st) {
  const auto dst = TIXPixelFormat(st.range(0));
  TIXBitmap src(W, H, ix24RGB);
  for (int y = 0; y < H; ++y) {
    std::uint8_t* p = src.GetScanLine(y);
    // The cast keeps the low 8 bits, so the bytes vary along the row and from row to row: i = 40,
    // y = 0 gives 280, stored as 24.
    for (int i = 0; i < W * 3; ++i) p[i] = std::uint8_t(i * 7 + y);
  }
  TIXBitmap out(W, H, dst);
  for (auto _ : st) {
    out.CopyAndConvertFormat(&src);
    benchmark::DoNotOptimize(out.Memory());
  }
  st.counters["MP/s"] = benchmark::Counter(double(W) * H / 1e6 * double(st.iterations()), benchmark::Counter::kIsRate);
}
}  // namespace

BENCHMARK(BM_PlainMemsetMemcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateAndScanLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert)->Arg(ix8g)->Arg(ix32RGB)->Arg(ix48RGB)->Unit(benchmark::kMillisecond);
