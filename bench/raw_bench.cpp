// The camera RAW reader on one file: the median of the runs of a full decode
// and of a half-size decode, in milliseconds, and their ratio, with CORES lent
// to the codecs (0, the default: the calling thread alone, as a library caller
// that sets no budget gets). The file is made by bench/camera_raw.sh.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixthreadpool.h"
#include "imaging/io/imageio.h"

namespace {
/// Process CPU time (all threads) in milliseconds: steadier than the wall time on a loaded machine.
double cpu_ms() { return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

struct TTimes {
  double wall, cpu;
};

TTimes median_ms(const char* file, bool half, int runs, int& w, int& h) {
  std::vector<double> t, c;
  for (int i = 0; i < runs; ++i) {
    TIXBitmap b;
    auto io = TImageIO::CreateFromBitmap(&b);
    io->Params().SetRAW_HalfSize(half);
    const auto s = std::chrono::steady_clock::now();
    const double c0 = cpu_ms();
    io->LoadFromFileRAW(file);
    c.push_back(cpu_ms() - c0);
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
    w = b.Width();
    h = b.Height();
  }
  std::sort(t.begin(), t.end());
  std::sort(c.begin(), c.end());
  return {t[t.size() / 2], c[c.size() / 2]};
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: raw_bench FILE [RUNS [CORES]]\n");
    return 1;
  }
  const TIXLibraryScope library;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  IXSetCoreBudget(argc > 3 ? std::atoi(argv[3]) : 0);
  int w = 0, h = 0, hw = 0, hh = 0;
  const TTimes full = median_ms(argv[1], false, runs, w, h);
  const TTimes half = median_ms(argv[1], true, runs, hw, hh);
  std::printf("full %dx%d %.0f ms, cpu %.0f ms\nhalf %dx%d %.0f ms, cpu %.0f ms\nhalf/full wall %.2f, cpu %.2f\n", w, h,
              full.wall, full.cpu, hw, hh, half.wall, half.cpu, half.wall / full.wall, half.cpu / full.cpu);
  return w > 0 && hw > 0 ? 0 : 1;
}
