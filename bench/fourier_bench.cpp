// BuildFT plus BuildBitmap of an RGB image (three planes forward and back), once
// through FFTW and once through the radix-2 reference. The image is a file given
// on the command line (made by bench/fourier.sh), or a 2048 x 2048 pattern made
// here; prints the median of the runs of each path in milliseconds.
//
//   fourier_bench [image] [runs (5)] [radix-2 runs (3)]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/processing/ixfourier.h"

namespace {
double MedianMs(TIXBitmap& image, bool radix2, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    TIXFtImage ft;
    ft.UseRadix2 = radix2;
    TIXBitmap back;
    ms.push_back(1000 * BenchSeconds([&] {
      ft.BuildFT(&image, ixitRGB);
      ft.BuildBitmap(&back);
    }));
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  const TIXLibraryScope library;
  TIXBitmap image;
  if (argc >= 2) {
    if (image.Read(argv[1])) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      return 1;
    }
    image.SetPixelFormat(ix24RGB);
  } else {
    const int n = 2048;
    image.Allocate(n, n, ix24RGB);
    for (int y = 0; y < n; ++y) {
      std::uint8_t* p = image.GetScanLine(y);
      for (int x = 0; x < n; ++x) {
        p[x * 3] = std::uint8_t(x ^ y);
        p[x * 3 + 1] = std::uint8_t(std::sin(x * 0.01) * std::cos(y * 0.02) * 120 + 128);
        p[x * 3 + 2] = std::uint8_t((x * y) >> 8);
      }
    }
  }
  const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5;
  const int radixRuns = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 3;
  std::printf("fftw %.1f\n", MedianMs(image, false, runs));
  std::printf("radix2 %.1f\n", MedianMs(image, true, radixRuns));
  return 0;
}
