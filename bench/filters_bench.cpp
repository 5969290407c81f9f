// Blur, unsharp mask and rotation of a photo-like 6000 x 4000 image in process, beside
// libvips and ImageMagick in the same run.
//
// Ours run on the caller's thread. Each peer runs twice: on one thread
// (VIPS_CONCURRENCY=1, -limit thread 1, argument 1) and on all cores (argument 0).
// The peers read memory-mapped raw input (vips .v, ImageMagick .mpc) and have a
// baseline run subtracted (the same load and save without the work).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_photo.h"
#include "bench/bench_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"

namespace {
constexpr int W = 6000, H = 4000;

const std::string& Dir() {
  static const TBenchScratch dir("tvfiltersbench");
  return dir.Path;
}

enum TOp { opBlur, opUnsharp, opRotateBicubic, opRotateShear };

void BM_Tervalon(benchmark::State& st) {
  BenchOnPhotoCopy(st, Dir(), W, H, [&](TIXBitmap& work) {
    auto p = TImageProc::CreateFromBitmap(&work);
    switch (TOp(st.range(0))) {
      case opBlur: p->Blur(2); break;
      case opUnsharp: p->UnsharpMask(2, 1, 0); break;
      case opRotateBicubic: p->Rotate(7.5, true, ixrBicubic, clWhite); break;
      case opRotateShear: p->Rotate(7.5, true, ixrFast, clWhite); break;
    }
  });
}

void BM_Vips(benchmark::State& st) {
  BenchPhoto(Dir(), W, H);
  std::string op, args;
  switch (TOp(st.range(0))) {
    case opBlur: op = "gaussblur"; args = " 2"; break;
    case opUnsharp: op = "sharpen"; args = " --sigma 2"; break;
    default: op = "rotate"; args = " 7.5 --interpolate bicubic"; break;
  }
  BenchVipsOp(st, Dir(), op, args);
}

void BM_ImageMagick(benchmark::State& st) {
  BenchPhoto(Dir(), W, H);
  std::string op;
  switch (TOp(st.range(0))) {
    case opBlur: op = "-blur 0x2"; break;
    case opUnsharp: op = "-unsharp 0x2"; break;
    default: op = "-background white -rotate 7.5"; break;
  }
  BenchMagickOp(st, Dir(), op);
}
}  // namespace

BENCHMARK(BM_Tervalon)->Apply([](benchmark::internal::Benchmark* b) { BenchOwnRuns(b, opBlur, opRotateShear, 3); });
BENCHMARK(BM_Vips)->Apply([](benchmark::internal::Benchmark* b) {
  BenchPeerRuns(b, {opBlur, opUnsharp, opRotateBicubic}, 3);
});
BENCHMARK(BM_ImageMagick)->Apply([](benchmark::internal::Benchmark* b) {
  BenchPeerRuns(b, {opBlur, opUnsharp, opRotateBicubic}, 3);
});
