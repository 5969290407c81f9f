// RenderToTIXBitmap of an image with an alpha channel over another at 1:1 (the
// compositing of the GIF frame merge and the layer container). The two images
// are files given on the command line (made by bench/render_composite.sh), or
// made here when none are given; prints the median of the runs in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"

int main(int argc, char** argv) {
  const TIXLibraryScope library;
  TIXBitmap base, over;
  if (argc >= 3) {
    if (base.Read(argv[1]) || over.Read(argv[2])) {
      std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
      return 1;
    }
  } else {
    const int w = 6000, h = 4000;
    base.Allocate(w, h, ix24RGB);
    over.Allocate(w, h, ix24RGB);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* b = base.GetScanLine(y);
      std::uint8_t* o = over.GetScanLine(y);
      std::uint8_t* a = over.AlphaChannel()->GetScanLine(y);
      for (int x = 0; x < w * 3; ++x) {
        b[x] = std::uint8_t(x ^ y);
        o[x] = std::uint8_t(x + y);
      }
      for (int x = 0; x < w; ++x) a[x] = std::uint8_t((x / 8 + y / 8) & 255);
    }
    over.AlphaChannel()->SetFull(false);
  }
  if (!over.HasAlphaChannel()) {
    std::fprintf(stderr, "the overlay has no alpha channel\n");
    return 1;
  }
  const int runs = argc >= 4 ? std::atoi(argv[3]) : 7;
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    TIXBitmap dst;
    dst.Assign(&base);
    const auto t0 = std::chrono::steady_clock::now();
    over.RenderToTIXBitmapEx(&dst, 0, 0, over.Width(), over.Height(), 0, 0, over.Width(), over.Height());
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%.1f\n", ms[ms.size() / 2]);
  return 0;
}
