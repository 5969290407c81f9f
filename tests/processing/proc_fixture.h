#pragma once
// Small images written pixel by pixel for the processing tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"

inline std::unique_ptr<TIXBitmap> MakeImage(int w, int h, TIXPixelFormat pf) {
  auto b = std::make_unique<TIXBitmap>(w, h, pf);
  EXPECT_EQ(b->Width(), w);
  return b;
}

/// An ix24RGB image with pixel (x, y) = f(x, y).
inline std::unique_ptr<TIXBitmap> MakeRGB(int w, int h, const std::function<TRGB(int, int)>& f) {
  auto b = MakeImage(w, h, ix24RGB);
  for (int y = 0; y < h; ++y) {
    auto* p = reinterpret_cast<TRGB*>(b->GetScanLine(y));
    for (int x = 0; x < w; ++x) p[x] = f(x, y);
  }
  return b;
}

/// An ix24RGB gray image with level f(x, y).
inline std::unique_ptr<TIXBitmap> MakeGrayRGB(int w, int h, const std::function<int(int, int)>& f) {
  return MakeRGB(w, h, [&](int x, int y) {
    const auto v = std::uint8_t(f(x, y));
    return TRGB{v, v, v};
  });
}

/// An ix8g image with value f(x, y).
inline std::unique_ptr<TIXBitmap> MakeGray8(int w, int h, const std::function<int(int, int)>& f) {
  auto b = MakeImage(w, h, ix8g);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b->GetScanLine(y);
    for (int x = 0; x < w; ++x) p[x] = std::uint8_t(f(x, y));
  }
  return b;
}

/// Row y of an ix1g image as 0 / 1 per pixel.
inline std::vector<int> BitRow(TIXBitmap* b, int y) {
  std::vector<int> v;
  const std::uint8_t* p = b->GetScanLine(y);
  for (int x = 0; x < b->Width(); ++x) v.push_back((p[x >> 3] >> (7 - (x & 7))) & 1);
  return v;
}

/// Row y of an ix8g image (or one channel of ix24RGB: Stride 3, Offset 0..2).
inline std::vector<int> ByteRow(TIXBitmap* b, int y, int Stride = 1, int Offset = 0) {
  std::vector<int> v;
  const std::uint8_t* p = b->GetScanLine(y);
  for (int x = 0; x < b->Width(); ++x) v.push_back(p[x * Stride + Offset]);
  return v;
}

/// Fresh global settings for every test, so that coefficient or algorithm
/// changes do not leak.
class ProcTest : public ::testing::Test {
 protected:
  void SetUp() override { TIXImageGlobalSettings::DestroySingletonInstance(); }
  void TearDown() override { TIXImageGlobalSettings::DestroySingletonInstance(); }
};
