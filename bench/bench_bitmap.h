#pragma once
// The photo-like picture of bench_util.h painted into a bitmap.
#include "bench/bench_util.h"
#include "imaging/container/ixbitmap.h"

/// A W x H ix24RGB bitmap of BenchGrainPixel's picture.
inline void BenchPaintPhoto(TIXBitmap& B, int W, int H) {
  B.Allocate(W, H, ix24RGB);
  std::uint32_t seed = 12345;
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = B.ScanLine(y);
    for (int x = 0; x < W; ++x) {
      std::uint8_t rgb[3];
      BenchGrainPixel(x, y, W, H, seed, rgb);
      row[3 * x] = rgb[2];
      row[3 * x + 1] = rgb[1];
      row[3 * x + 2] = rgb[0];
    }
  }
}
