// The camera RAW reader on one file: the median of the runs of a full decode
// and of a half-size decode, in milliseconds, and their ratio, with CORES lent
// to the codecs (0, the default: the calling thread alone, as a library caller
// that sets no budget gets). The file is made by bench/camera_raw.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixthreadpool.h"
#include "imaging/io/imageio.h"

namespace {
double median_ms(const char* file, bool half, int runs, int& w, int& h) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    TIXBitmap b;
    auto io = TImageIO::CreateFromBitmap(&b);
    io->Params().SetRAW_HalfSize(half);
    const auto s = std::chrono::steady_clock::now();
    io->LoadFromFileRAW(file);
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
    w = b.Width();
    h = b.Height();
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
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
  const double full = median_ms(argv[1], false, runs, w, h);
  const double half = median_ms(argv[1], true, runs, hw, hh);
  std::printf("full %dx%d %.0f ms\nhalf %dx%d %.0f ms\nhalf/full %.2f\n", w, h, full, hw, hh, half, half / full);
  return w > 0 && hw > 0 ? 0 : 1;
}
