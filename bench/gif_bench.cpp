// A 200-frame 640 x 480 animation: every frame composed in order over the ones
// before it and encoded again, beside ImageMagick's "convert -coalesce" and
// gifsicle's "--unoptimize" doing the same work on the same file in the same
// run (their times include starting the program). Reported in frames per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"

namespace {
constexpr int kFrames = 200;

struct TScratch {
  std::string Path;
  TScratch() {
    std::string t = (std::filesystem::temp_directory_path() / "tvgifbenchXXXXXX").string();
    Path = ::mkdtemp(t.data());
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

const std::string& Dir() {
  static const TScratch dir;
  return dir.Path;
}

bool Sh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

/// A plasma background, then 199 frames of a half-transparent sprite at moving
/// offsets, each restoring what lay under it, every tenth clearing to the
/// background colour instead: the frames the decoder composes are small, the
/// pictures the encoder gets are whole screens.
const std::string& Source() {
  static const std::string file = [] {
    const std::string d = Dir();
    Sh("/usr/bin/convert -seed 4 -size 640x480 plasma:fractal +dither -colors 240 '" + d + "/bg.gif'");
    Sh("/usr/bin/convert -size 96x96 xc:none -fill '#e03020' -draw 'circle 48,48 48,6' -fill '#20a0e0' "
       "-draw 'rectangle 30,30 66,66' '" + d + "/sprite.gif'");
    std::string args;
    for (int i = 1; i < kFrames; ++i)
      args += std::string(i % 10 ? " -dispose previous" : " -dispose background") + " -page +" +
              std::to_string((i * 13) % 544) + "+" + std::to_string((i * 7) % 384) + " '" + d + "/sprite.gif'";
    Sh("/usr/bin/convert -delay 4 -dispose none '" + d + "/bg.gif'" + args + " -loop 0 '" + d + "/frames.gif'");
    // One global palette: gifsicle unoptimizes nothing with local tables (it
    // only copies such a file), and the work is to be the same for all three.
    const std::string f = d + "/animation.gif";
    Sh("/usr/bin/gifsicle --colors=255 '" + d + "/frames.gif' -o '" + f + "'");
    return f;
  }();
  return file;
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Rate(benchmark::State& st) {
  st.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_ComposeAndEncodeTervalon(benchmark::State& st) {
  IXIOUnitInitialize();
  const std::string& file = Source();
  for (auto _ : st) {
    TImageIO io;
    for (int k = 0; k < kFrames; ++k) {
      io.Params().SetGIF_ImageIndex(k);
      io.LoadFromFile(file);
      if (io.Aborting() || io.IXBitmap()->Width() != 640) {
        st.SkipWithError("a frame did not load");
        return;
      }
      TMemoryStream out;
      io.Params().SetBitsPerSample(8);
      io.SaveToStreamGIF(&out);
      if (io.Aborting() || out.Size() == 0) {
        st.SkipWithError("a frame was not written");
        return;
      }
    }
  }
  Rate(st);
}

void BM_CoalesceImageMagick(benchmark::State& st) {
  const std::string cmd = "/usr/bin/convert '" + Source() + "' -coalesce '" + Dir() + "/magick.gif'";
  for (auto _ : st) st.SetIterationTime(Seconds([&] {
    if (!Sh(cmd)) st.SkipWithError("convert failed");
  }));
  Rate(st);
}

void BM_UnoptimizeGifsicle(benchmark::State& st) {
  const std::string cmd = "/usr/bin/gifsicle --unoptimize '" + Source() + "' -o '" + Dir() + "/gifsicle.gif'";
  for (auto _ : st) st.SetIterationTime(Seconds([&] {
    if (!Sh(cmd)) st.SkipWithError("gifsicle failed");
  }));
  Rate(st);
}

}  // namespace

BENCHMARK(BM_ComposeAndEncodeTervalon)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// ImageMagick takes minutes for the file: one run.
BENCHMARK(BM_CoalesceImageMagick)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_UnoptimizeGifsicle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
