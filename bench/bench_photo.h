#pragma once
// The photo-like source several benchmark programs share, and the timing of a peer
// tool with its load and save subtracted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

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
