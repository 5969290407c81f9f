// Tone and filter actions of the editing step on a photo-like 6000 x 4000
// page in process, beside ImageMagick and libvips in the same run (their load
// and save subtracted). Ours run on the caller's thread, as a worker runs a
// chain; each peer runs on one thread (argument 1) and on all cores (0).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_photo.h"
#include "bench/bench_util.h"
#include "engine/edit/declare_edit.h"
#include "imaging/container/ixbitmap.h"

namespace {
constexpr int W = 6000, H = 4000;

const std::string& Dir() {
  static const TBenchScratch dir("tveffectsbench");
  return dir.Path;
}

enum TOp { opBc, opGamma, opHueSat, opGaussianBlur, opUnsharpMask, opJpegRepair };

void BM_Tervalon(benchmark::State& st) {
  BenchOnPhotoCopy(st, Dir(), W, H, [&](TIXBitmap& work) {
    switch (TOp(st.range(0))) {
      case opBc: tv::edit_bc(work, 10, 20); break;
      case opGamma: tv::edit_gamma(work, 1.5); break;
      case opHueSat: tv::edit_hue_sat(work, 20, 10); break;
      case opGaussianBlur: tv::edit_gaussian_blur(work, 10); break;  // radius 2
      case opUnsharpMask: tv::edit_unsharp_mask(work, 20); break;
      case opJpegRepair: tv::edit_jpeg_repair(work, "10", "6"); break;
    }
  });
}

void BM_Vips(benchmark::State& st) {
  BenchPhoto(Dir(), W, H);
  std::string op, args;
  switch (TOp(st.range(0))) {
    case opBc: op = "linear"; args = " 1.04 10 --uchar"; break;
    case opGamma: op = "gamma"; args = " --exponent 1.5"; break;
    case opGaussianBlur: op = "gaussblur"; args = " 2"; break;
    default: op = "sharpen"; args = " --sigma 4"; break;
  }
  BenchVipsOp(st, Dir(), op, args);
}

void BM_ImageMagick(benchmark::State& st) {
  BenchPhoto(Dir(), W, H);
  std::string op;
  switch (TOp(st.range(0))) {
    case opBc: op = "-brightness-contrast 4x4"; break;
    case opGamma: op = "-gamma 1.5"; break;
    case opHueSat: op = "-modulate 100,110,111"; break;
    case opGaussianBlur: op = "-blur 0x2"; break;
    default: op = "-unsharp 0x4+1+0.05"; break;
  }
  BenchMagickOp(st, Dir(), op);
}
}  // namespace

BENCHMARK(BM_Tervalon)->Apply([](benchmark::internal::Benchmark* b) { BenchOwnRuns(b, opBc, opJpegRepair, 3); });
BENCHMARK(BM_Vips)->Apply([](benchmark::internal::Benchmark* b) {
  BenchPeerRuns(b, {opBc, opGamma, opGaussianBlur, opUnsharpMask}, 3);
});
BENCHMARK(BM_ImageMagick)->Apply([](benchmark::internal::Benchmark* b) {
  BenchPeerRuns(b, {opBc, opGamma, opHueSat, opGaussianBlur, opUnsharpMask}, 3);
});
