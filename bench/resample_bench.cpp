// Resampling and colour reduction of a photo-like 6000 x 4000 image in process,
// beside libvips and ImageMagick (and pngquant for the colours) in the same run.
//
// Resampling goes to 1600 x 1067 with Lanczos3 and the fast linear path; the
// peers read memory-mapped raw input (vips .v, ImageMagick .mpc), and each peer
// time has a baseline run subtracted (load, save a crop of the target size), so
// that what remains is the resize itself. The 256-colour reduction reports each
// tool's time and the RMSE of its result against the source (ImageMagick's
// compare, normalised to 0..1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/bench_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixresample.h"

namespace {
constexpr int W = 6000, H = 4000, DW = 1600, DH = 1067;

const std::string& Dir() {
  static const TBenchScratch dir("tvresamplebench");
  return dir.Path;
}

bool Sh(const std::string& cmd) { return BenchSh(cmd); }

std::string Capture(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen((cmd + " 2>&1").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

/// The source once per run: smooth fractal colour fields with fine grain, which
/// resample and quantise like a photograph; also as .mpc and .v for the peers.
const std::string& Source() {
  static const std::string file = [] {
    const std::string f = Dir() + "/source.png";
    Sh("/usr/bin/convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x3 -resize " + std::to_string(W) + "x" +
       std::to_string(H) + "! -attenuate 0.35 +noise Gaussian -depth 8 -type TrueColor '" + f + "'");
    Sh("/usr/bin/convert '" + f + "' '" + Dir() + "/source.mpc'");
    Sh("vips copy '" + f + "' '" + Dir() + "/source.v'");
    return f;
  }();
  return file;
}

TIXBitmap& SourceBitmap() {
  static TIXBitmap b;
  if (b.IsEmpty()) {
    b.SetMinFileSize(INT64_MAX);  // in memory, as the engine holds a page of this size
    b.Read(Source());
    b.SetPixelFormat(ix24RGB);
  }
  return b;
}

double Seconds(const std::function<void()>& f) { return BenchSeconds(f); }

/// A peer's time minus its baseline, per iteration.
void PeerMinusBaseline(benchmark::State& st, const std::string& cmd, const std::string& baseline) {
  Source();
  for (auto _ : st) {
    const double base = Seconds([&] { Sh(baseline); });
    const double t = Seconds([&] {
      if (!Sh(cmd)) st.SkipWithError(("failed: " + cmd).c_str());
    });
    st.SetIterationTime(std::max(t - base, 1e-6));
  }
}

void BM_ResampleTervalon(benchmark::State& st) {
  TIXBitmap& src = SourceBitmap();
  const auto f = TResampleFilter(st.range(0));
  for (auto _ : st) {
    TIXBitmap dst;
    dst.SetMinFileSize(INT64_MAX);
    dst.Allocate(DW, DH, ix24RGB);
    IXResample(&src, &dst, f);
    if (dst.Width() != DW) st.SkipWithError("resample failed");
  }
}

std::string Crop(const std::string& out) {
  return " '" + Dir() + "/source.mpc' -crop " + std::to_string(DW) + "x" + std::to_string(DH) + "+0+0 '" + out + "'";
}

void BM_ResampleVips(benchmark::State& st) {
  const std::string kernel = st.range(0) == rfLanczos3 ? "lanczos3" : "linear";
  const std::string in = "'" + Dir() + "/source.v'", out = "'" + Dir() + "/vips_out.v'";
  PeerMinusBaseline(st,
                    "vips resize " + in + " " + out + " " + std::to_string(double(DW) / W) + " --vscale " +
                        std::to_string(double(DH) / H) + " --kernel " + kernel,
                    "vips crop " + in + " " + out + " 0 0 " + std::to_string(DW) + " " + std::to_string(DH));
}

void BM_ResampleImageMagick(benchmark::State& st) {
  const std::string filter = st.range(0) == rfLanczos3 ? "Lanczos" : "Box";
  const std::string out = Dir() + "/magick_out.mpc";
  PeerMinusBaseline(st,
                    "/usr/bin/convert '" + Dir() + "/source.mpc' -filter " + filter + " -resize " + std::to_string(DW) +
                        "x" + std::to_string(DH) + "! '" + out + "'",
                    "/usr/bin/convert" + Crop(out));
}

/// RMSE of a result against the source, normalised (ImageMagick's compare).
double Rmse(const std::string& file) {
  const std::string out = Capture("/usr/bin/compare -metric RMSE '" + Source() + "' '" + file + "' null:");
  const auto open = out.find('(');
  return open == std::string::npos ? -1 : std::atof(out.c_str() + open + 1);
}

void BM_Colours256Tervalon(benchmark::State& st) {
  TIXBitmap& src = SourceBitmap();
  TIXBitmap work;
  for (auto _ : st) {
    st.PauseTiming();
    work.SetMinFileSize(INT64_MAX);
    work.Assign(&src);
    st.ResumeTiming();
    auto p = TImageProc::CreateFromBitmap(&work);
    p->ConvertTo(256);
  }
  const std::string out = Dir() + "/ours256.png";
  work.Write(out);
  st.counters["rmse"] = Rmse(out);
}

void BM_Colours256ImageMagick(benchmark::State& st) {
  const std::string out = Dir() + "/magick256.png";
  PeerMinusBaseline(st, "/usr/bin/convert '" + Dir() + "/source.mpc' +dither -colors 256 '" + out + "'",
                    "/usr/bin/convert '" + Dir() + "/source.mpc' null:");
  st.counters["rmse"] = Rmse(out);
}

void BM_Colours256Pngquant(benchmark::State& st) {
  const std::string out = Dir() + "/pngquant256.png";
  Source();
  for (auto _ : st)
    st.SetIterationTime(Seconds([&] {
      if (!Sh("pngquant --nofs --force --output '" + out + "' 256 '" + Source() + "'")) st.SkipWithError("pngquant failed");
    }));
  st.counters["rmse"] = Rmse(out);
}
}  // namespace

BENCHMARK(BM_ResampleTervalon)->Arg(rfLanczos3)->Arg(rfFastLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResampleVips)->Arg(rfLanczos3)->Arg(rfFastLinear)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ResampleImageMagick)->Arg(rfLanczos3)->Arg(rfFastLinear)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Colours256Tervalon)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Colours256ImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Colours256Pngquant)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
