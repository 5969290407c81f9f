#pragma once
// The photo-like source several benchmark programs share, and the timing of a peer
// tool with its load and save subtracted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "imaging/container/ixbitmap.h"

/// Smooth fractal colour fields with fine grain, which resample, blur and quantise like
/// a photograph: Dir/source.png, also as source.mpc (ImageMagick) and source.v (vips),
/// made on the first call.
inline const std::string& BenchPhoto(const std::string& Dir, int W, int H) {
  static const std::string file = [&] {
    const std::string f = Dir + "/source.png";
    BenchSh("/usr/bin/convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x3 -resize " + std::to_string(W) + "x" +
            std::to_string(H) + "! -attenuate 0.35 +noise Gaussian -depth 8 -type TrueColor '" + f + "'");
    BenchSh("/usr/bin/convert '" + f + "' '" + Dir + "/source.mpc'");
    BenchSh("vips copy '" + f + "' '" + Dir + "/source.v'");
    return f;
  }();
  return file;
}

/// The photo read into memory in ix24RGB, as the engine holds a page of this size.
inline TIXBitmap& BenchPhotoBitmap(const std::string& Dir, int W, int H) {
  static TIXBitmap b;
  if (b.IsEmpty()) {
    b.SetMinFileSize(INT64_MAX);
    b.Read(BenchPhoto(Dir, W, H));
    b.SetPixelFormat(ix24RGB);
  }
  return b;
}

/// A peer's time minus its baseline (the same load and save without the work), per iteration.
inline void BenchPeerMinusBaseline(benchmark::State& st, const std::string& cmd, const std::string& baseline) {
  for (auto _ : st) {
    const double base = BenchSeconds([&] { BenchSh(baseline); });
    const double t = BenchSeconds([&] {
      if (!BenchSh(cmd)) st.SkipWithError(("failed: " + cmd).c_str());
    });
    st.SetIterationTime(std::max(t - base, 1e-6));
  }
}

/// `vips Op` from the mapped source (`source.v` in Dir) minus a plain copy; the
/// benchmark's second argument 1 means one thread.
inline void BenchVipsOp(benchmark::State& st, const std::string& Dir, const std::string& Op,
                        const std::string& Args) {
  const std::string env = st.range(1) == 1 ? "VIPS_CONCURRENCY=1 " : "";
  const std::string in = " '" + Dir + "/source.v' ", out = " '" + Dir + "/vips_out.v'";
  BenchPeerMinusBaseline(st, env + "vips " + Op + in + out + Args, env + "vips copy" + in + out);
}

/// ImageMagick's `convert` with Op from the mapped source (`source.mpc` in Dir) minus
/// a plain copy; the benchmark's second argument 1 means one thread.
inline void BenchMagickOp(benchmark::State& st, const std::string& Dir, const std::string& Op) {
  const std::string limit = st.range(1) == 1 ? " -limit thread 1" : "";
  const std::string head = "/usr/bin/convert" + limit + " '" + Dir + "/source.mpc' ";
  const std::string out = " '" + Dir + "/magick_out.mpc'";
  BenchPeerMinusBaseline(st, head + Op + out, head + out);
}

/// Our operation Op(work) on a fresh copy of the photo each iteration, the copy not timed.
template <class F>
void BenchOnPhotoCopy(benchmark::State& st, const std::string& Dir, int W, int H, F&& Op) {
  TIXBitmap& src = BenchPhotoBitmap(Dir, W, H);
  TIXBitmap work;
  work.SetMinFileSize(INT64_MAX);
  for (auto _ : st) {
    st.PauseTiming();
    work.Assign(&src);
    st.ResumeTiming();
    Op(work);
  }
}

/// Our benchmark over the operations First .. Last (its argument "op"), on the
/// caller's thread, Iterations runs each.
inline benchmark::internal::Benchmark* BenchOwnRuns(benchmark::internal::Benchmark* b, int First, int Last,
                                                    int Iterations) {
  return b->ArgNames({"op"})->DenseRange(First, Last)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(
      Iterations);
}

/// A peer's benchmark over the operations Ops (argument "op"), each on one thread
/// and on all cores (argument "threads" 1 and 0), Iterations runs each.
inline benchmark::internal::Benchmark* BenchPeerRuns(benchmark::internal::Benchmark* b,
                                                     const std::vector<std::int64_t>& Ops, int Iterations) {
  return b->ArgNames({"op", "threads"})
      ->ArgsProduct({Ops, {1, 0}})
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(Iterations);
}
