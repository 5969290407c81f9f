// The coded camera sensors decoded in-process: a 17-megapixel lossless-JPEG
// Canon file (RawWidth 5108, three slices) and a 2672-wide CRW with low bits,
// both made once by the tests' encoders from a photo-like sensor (smooth
// light with noise). Prints the median of RUNS sensor decodes of each, in
// milliseconds (identification, the Image and the loader; no colour stages),
// wall clock and the CPU time of the decoding thread (on a busy machine the
// CPU time is the fairer figure).
//
//   raw_coded_bench DIR [RUNS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <ctime>
#include <vector>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixvcl.h"
#include "tests/raw/raw_encoders.h"

namespace {

using namespace rawtest;

/// A smooth picture with a little noise, on Max levels.
Code photo(std::uint32_t Max) {
  return [Max](int r, int c) {
    std::uint32_t h = std::uint32_t(r) * 2654435761u ^ std::uint32_t(c) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const double light = 0.5 + 0.3 * std::sin(r / 310.0) * std::cos(c / 420.0) + 0.15 * std::sin((r + c) / 90.0);
    const int noise = int(h % 25) - 12;
    return std::uint32_t(std::clamp(int(light * Max) + noise * int(Max) / 1024, 1, int(Max) - 1));
  };
}

bool exists(const std::string& p) { return std::ifstream(p).good(); }

void save(const std::string& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

Bytes load(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void make_files(const std::string& Dir) {
  const std::string cr2 = Dir + "/eos1ds2.cr2", crw = Dir + "/g3.crw";
  if (!exists(cr2)) {
    const int rh = 3349, rw = 5108;
    const Code v = photo(4096);
    const auto value = [&](std::int64_t i) {
      const std::int64_t s = i / (std::int64_t(rh) * 1680);
      if (s < 2) return v(int((i % (std::int64_t(rh) * 1680)) / 1680), int(s * 1680 + i % 1680));
      const std::int64_t j = i - 2 * std::int64_t(rh) * 1680;
      return v(int(j / 1748), int(3360 + j % 1748));
    };
    save(cr2, tiff(false, {Text(271, "Canon"), Text(272, "Canon EOS-1Ds Mark II"), SensorOffset(273), SubIfdPointer(),
                           {33434, 7, 65536, 0, Tag::Blob, Bytes(65536, 0)}},
                   {Long(256, rw), Long(257, rh)}, ljpeg(rh, rw, value)));
  }
  if (!exists(crw)) {
    const Code v = photo(1024), low = [](int r, int c) { return std::uint32_t(r * 3 + c * 5) & 3; };
    save(crw, crw_file("Canon PowerShot G3", 2672, 1968, 1, crw_sensor(2672, 1968, 1, v, &low)));
  }
}

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/// One decode into a fresh Image (Cpu, the wall time returned), then the loader once
/// more into the same Image (WarmCpu): the difference is the first touch of Image's
/// pages, which on some virtual machines costs more than the decoding.
double decode_ms(const Bytes& File, int& W, int& H, double& Cpu, double& WarmCpu) {
  TMemoryStream s;
  s.WriteBuffer(File.data(), std::int32_t(File.size()));
  s.SetPosition(0);
  auto d = std::make_unique<TIXRawDecoder>();
  TIXRawDecoder& D = *d;
  D.Stream = &s;
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpu_ms();
  reset_decoder_state(D);
  if (identify_camera(D) != 0) return -1;
  D.ImageHeight = D.Height;
  D.ImageWidth = D.Width;
  D.Image.resize(std::size_t(D.Height) * std::size_t(D.Width) * 4);
  D.Loader->Run(D);
  W = D.Width;
  H = D.Height;
  Cpu = cpu_ms() - c0;
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const double c1 = cpu_ms();
  reset_decoder_state(D);
  raw_seek(D, D.DataOffset);
  D.Loader->Run(D);
  WarmCpu = cpu_ms() - c1;
  return wall;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: raw_coded_bench DIR [RUNS]\n");
    return 1;
  }
  const TIXLibraryScope library;
  const std::string dir = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  make_files(dir);
  for (const char* name : {"eos1ds2.cr2", "g3.crw"}) {
    const Bytes file = load(dir + "/" + name);
    std::vector<double> t, cpu, warm;
    int w = 0, h = 0;
    for (int i = 0; i < runs; ++i) {
      double c = 0, cw = 0;
      t.push_back(decode_ms(file, w, h, c, cw));
      cpu.push_back(c);
      warm.push_back(cw);
    }
    std::sort(t.begin(), t.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(warm.begin(), warm.end());
    if (t.front() < 0) {
      std::fprintf(stderr, "%s: not recognised\n", name);
      return 1;
    }
    std::printf("%s %dx%d (%.1f MP, %.1f MB) warm %.0f ms cpu %.0f ms, %.0f ms\n", name, w, h, w * double(h) / 1e6,
                file.size() / 1e6, warm[warm.size() / 2], cpu[cpu.size() / 2], t[t.size() / 2]);
  }
  return 0;
}
