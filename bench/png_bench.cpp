// Decoding and encoding of a 24-megapixel PNG in process, beside ImageMagick's
// convert doing the same with the same file in the same run (its times include
// starting the program, which is how the engine would otherwise pay for it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "imaging/codecs/png/png.h"
#include "bench/bench_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"

namespace {
constexpr int W = 6000, H = 4000;

const std::string& Dir() {
  static const TBenchScratch dir("tvpngbench");
  return dir.Path;
}

bool Sh(const std::string& cmd) { return BenchSh(cmd); }

/// A photo-like RGB source: smooth gradients with noise, made once per run.
const std::string& Source() {
  static const std::string file = [] {
    const std::string f = Dir() + "/source.png";
    Sh("/usr/bin/convert -size " + std::to_string(W) + "x" + std::to_string(H) +
       " gradient:'#204080'-'#f0c060' -attenuate 0.4 +noise Gaussian -depth 8 '" + f + "'");
    return f;
  }();
  return file;
}

double Seconds(const std::function<void()>& f) { return BenchSeconds(f); }

void Decode(const std::string& file, TIXBitmap& b, bool& aborted) {
  TIXWideFileStream s(file, fmOpenRead | fmShareDenyWrite);
  TIOParamBlock p(nullptr);
  TProgressRec pr;
  pr.Aborting = &aborted;
  IXPNGRead(&s, &b, p, pr, false);
}

void BM_DecodeTervalon(benchmark::State& st) {
  const std::string& file = Source();
  for (auto _ : st) {
    TIXBitmap b;
    bool aborted = false;
    Decode(file, b, aborted);
    if (aborted || b.Width() != W) st.SkipWithError("decode failed");
  }
}

void BM_DecodeImageMagick(benchmark::State& st) {
  const std::string cmd = "/usr/bin/convert '" + Source() + "' -depth 8 rgb:/dev/null";
  for (auto _ : st) st.SetIterationTime(Seconds([&] {
    if (!Sh(cmd)) st.SkipWithError("convert failed");
  }));
}

/// Level and filters as ImageMagick uses them by default (quality 75: zlib level 7,
/// adaptive filtering), or the writer's own defaults.
void BM_EncodeTervalon(benchmark::State& st) {
  TIXBitmap b;
  bool aborted = false;
  Decode(Source(), b, aborted);
  const bool likeMagick = st.range(0) != 0;
  for (auto _ : st) {
    TIXWideFileStream s(Dir() + "/ours.png", fmCreate);
    TIOParamBlock p(nullptr);
    p.SetSamplesPerPixel(3);
    if (likeMagick) {
      p.SetPNG_Compression(7);
      p.SetPNG_Filter(ioPNG_FILTER_ALL);
    }
    TProgressRec pr;
    pr.Aborting = &aborted;
    IXPNGWrite(&s, &b, p, pr, nullptr);
  }
}

void BM_EncodeImageMagick(benchmark::State& st) {
  const std::string raw = Dir() + "/source.rgb";
  Sh("/usr/bin/convert '" + Source() + "' -depth 8 rgb:'" + raw + "'");
  const std::string cmd = "/usr/bin/convert -size " + std::to_string(W) + "x" + std::to_string(H) +
                          " -depth 8 rgb:'" + raw + "' '" + Dir() + "/magick.png'";
  for (auto _ : st) st.SetIterationTime(Seconds([&] {
    if (!Sh(cmd)) st.SkipWithError("convert failed");
  }));
}

}  // namespace

BENCHMARK(BM_DecodeTervalon)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_EncodeTervalon)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime();
