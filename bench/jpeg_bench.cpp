// Decoding and encoding of a 24-megapixel photo-like JPEG in-process, beside
// libjpeg-turbo's own djpeg / cjpeg and ImageMagick on the same files in the same
// run (the outside programs timed as whole processes, their output thrown away).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_bitmap.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"

namespace {

// Times this codec and the outside programs on one shared set of inputs, built by whichever
// benchmark runs first. Inputs() paints a picture, encodes it at quality 90 and also stores it as
// a PPM. The decoders then work from the JPEG and the encoders from the picture or its PPM. Each
// benchmark calls Inputs() ahead of its timing loop, so the setup is not measured.
constexpr int W = 6000, H = 4000;

std::string Dir() {
  const char* t = std::getenv("TMPDIR");
  std::string d = std::string(t ? t : "/tmp") + "/tv_jpeg_bench";
  std::filesystem::create_directories(d);
  return d;
}

// One picture in four forms: jpg and jpgBytes hold the same encoded stream, on disk and in memory,
// while ppm holds the uncompressed pixels of picture for the outside encoders.
struct Files {
  std::string jpg, ppm;
  std::vector<std::uint8_t> jpgBytes;
  TIXBitmap picture;
};

Files& Inputs() {
  static Files x;
  // The initialiser of a local static runs once, so later calls return the finished x at once. x
  // is declared first because the lambda fills it.
  static const bool ready = [] {
    x.jpg = Dir() + "/photo24.jpg";
    x.ppm = Dir() + "/photo24.ppm";
    BenchPaintPhoto(x.picture, W, H);
    TIOParamBlock P;
    P.SetJPEG_Quality(90);
    TMemoryStream s;
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    IXJpegWrite(&s, &x.picture, P, p);
    const auto* m = static_cast<const std::uint8_t*>(s.Memory());
    x.jpgBytes.assign(m, m + s.Size());
    // The temporary stream closes at the end of this statement, so the JPEG is complete on disk
    // before any program opens it.
    std::ofstream(x.jpg, std::ios::binary).write(reinterpret_cast<const char*>(m), std::streamsize(s.Size()));
    std::ofstream ppm(x.ppm, std::ios::binary);
    ppm << "P6\n" << W << " " << H << "\n255\n";
    std::vector<char> row(std::size_t(W) * 3);
    for (int y = 0; y < H; ++y) {
      const std::uint8_t* r = x.picture.ScanLine(y);
      // Scan lines hold blue first while P6 wants red first, so the outer bytes of each pixel
      // swap: for i = 1, row[3], row[4], row[5] take r[5], r[4], r[3].
      for (int i = 0; i < W; ++i) {
        row[3 * i] = char(r[3 * i + 2]);
        row[3 * i + 1] = char(r[3 * i + 1]);
        row[3 * i + 2] = char(r[3 * i]);
      }
      ppm.write(row.data(), std::streamsize(row.size()));
    }
    return true;
  }();
  (void)ready;
  return x;
}

void BM_Decode(benchmark::State& st) {
  Files& f = Inputs();
  for (auto _ : st) {
    // The file is read inside the timed loop because djpeg also has to read its input on every
    // run.
    std::ifstream in(f.jpg, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    TMemoryStream s;
    s.Write(bytes.data(), std::int32_t(bytes.size()));
    // Writing leaves the position at the end of the data, so the reader needs it moved back to the
    // start.
    s.SetPosition(0);
    TIXBitmap b;
    TIOParamBlock P;
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    IXJpegRead(&s, nullptr, &b, P, p, false, false, true, false, true, true, -1, false);
    if (aborting) st.SkipWithError("decode failed");
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
}

// Decoding again into the bitmap of the previous round: the pixels' memory is
// already mapped, so this is the codec's own cost. The fresh-bitmap figure
// above adds what the system takes to hand out 72 MB of new pages.
void BM_DecodeReused(benchmark::State& st) {
  Files& f = Inputs();
  TIXBitmap b;
  for (auto _ : st) {
    TMemoryStream s;
    // The bytes come from memory, so unlike BM_Decode no file access is counted.
    s.Write(f.jpgBytes.data(), std::int32_t(f.jpgBytes.size()));
    s.SetPosition(0);
    TIOParamBlock P;
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    IXJpegRead(&s, nullptr, &b, P, p, false, false, true, false, true, true, -1, false);
    if (aborting) st.SkipWithError("decode failed");
    benchmark::DoNotOptimize(b.ScanLine(0));
  }
}

void BM_Encode(benchmark::State& st) {
  Files& f = Inputs();
  for (auto _ : st) {
    TMemoryStream s;
    TIOParamBlock P;
    // Keep this equal to the quality passed to cjpeg and convert, or the encoders no longer do
    // comparable work.
    P.SetJPEG_Quality(90);
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    IXJpegWrite(&s, &f.picture, P, p);
    // Saving the result is part of the timed round, as cjpeg and convert write their output files
    // too.
    std::ofstream(Dir() + "/ours.jpg", std::ios::binary)
        .write(static_cast<const char*>(s.Memory()), std::streamsize(s.Size()));
    if (aborting) st.SkipWithError("encode failed");
  }
}

// Each round covers the shell, program start, file access and the conversion. A non-zero exit
// status marks the benchmark as failed, with the command as its message.
void RunCommand(benchmark::State& st, const std::string& command) {
  Inputs();
  for (auto _ : st)
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) st.SkipWithError(command.c_str());
}

void BM_djpeg(benchmark::State& st) { RunCommand(st, "djpeg -outfile /dev/null '" + Inputs().jpg + "'"); }
// The whole decoded picture kept, as a file: new pages for all of it, like a fresh bitmap.
void BM_djpegToFile(benchmark::State& st) {
  RunCommand(st, "djpeg -outfile '" + Dir() + "/djpeg.ppm' '" + Inputs().jpg + "'");
}
void BM_cjpeg(benchmark::State& st) {
  RunCommand(st, "cjpeg -quality 90 -outfile '" + Dir() + "/cjpeg.jpg' '" + Inputs().ppm + "'");
}
void BM_MagickDecode(benchmark::State& st) { RunCommand(st, "/usr/bin/convert '" + Inputs().jpg + "' null:"); }
void BM_MagickEncode(benchmark::State& st) {
  RunCommand(st, "/usr/bin/convert '" + Inputs().ppm + "' -quality 90 '" + Dir() + "/magick.jpg'");
}

}  // namespace

// Wall time is needed because the work of a child process does not show in this process's own CPU
// time. Every entry uses the same settings, with at least 3 seconds of rounds, so the rows compare
// directly.
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DecodeReused)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_djpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_djpegToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MagickDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_MagickEncode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
