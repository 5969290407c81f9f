// Median filter, dilation and opening of a photo-like 6000 x 4000 image in process,
// beside libvips (rank, morph) and ImageMagick (-statistic, -morphology) in the
// same run.
//
// Ours run on the caller's thread. Each peer runs twice: on one thread
// (VIPS_CONCURRENCY=1, -limit thread 1, argument 1) and on all cores (argument 0),
// from memory-mapped raw input with a plain copy subtracted.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/bench_photo.h"
#include "bench/bench_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"

namespace {
constexpr int W = 6000, H = 4000;

const std::string& Dir() {
  static const TBenchScratch dir("tvneighbourbench");
  return dir.Path;
}

enum TOp { opMedian, opMaximum, opOpening };

void BM_Tervalon(benchmark::State& st) {
  BenchOnPhotoCopy(st, Dir(), W, H, [&](TIXBitmap& work) {
    auto p = TImageProc::CreateFromBitmap(&work);
    switch (TOp(st.range(0))) {
      case opMedian: p->MedianFilter(5, 5, 50, 50, 50, 0, mfMedianFilter); break;
      case opMaximum: p->Maximum(2); break;
      case opOpening: p->Opening(2); break;
    }
  });
}

/// A 5 x 5 structuring element of set pixels for vips morph.
const std::string& VipsMask() {
  static const std::string path = [] {
    const std::string p = Dir() + "/square5.mat";
    std::ofstream f(p);
    f << "5 5\n";
    for (int i = 0; i < 5; ++i) f << "255 255 255 255 255\n";
    return p;
  }();
  return path;
}

void BM_Vips(benchmark::State& st) {
  BenchPhoto(Dir(), W, H);
  if (TOp(st.range(0)) == opMedian) BenchVipsOp(st, Dir(), "rank", " 5 5 12");
  else BenchVipsOp(st, Dir(), "morph", " '" + VipsMask() + "' dilate");
}

void BM_ImageMagick(benchmark::State& st) {
  BenchPhoto(Dir(), W, H);
  BenchMagickOp(st, Dir(), TOp(st.range(0)) == opMedian ? "-statistic Median 5x5" : "-morphology Dilate Square:2");
}
}  // namespace

BENCHMARK(BM_Tervalon)->Apply([](benchmark::internal::Benchmark* b) { BenchOwnRuns(b, opMedian, opOpening, 1); });
BENCHMARK(BM_Vips)->Apply([](benchmark::internal::Benchmark* b) { BenchPeerRuns(b, {opMedian, opMaximum}, 1); });
BENCHMARK(BM_ImageMagick)->Apply([](benchmark::internal::Benchmark* b) {
  BenchPeerRuns(b, {opMedian, opMaximum}, 1);
});
