// Morphology against ImageMagick, motion blur directions and the Sobel magnitude.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixkernelutil.h"
#include "imaging/processing/ixfilters.h"
#include "imaging/processing/ixneighbour.h"
#include "proc_fixture.h"
#include "proc_ops.h"
#include "proc_peer.h"

namespace {
/// Random gray levels in blobs, so that dilation and erosion have work to do.
std::vector<int> Levels(int w, int h, unsigned seed, bool binary) {
  std::mt19937 rng(seed);
  std::vector<int> v(std::size_t(w * h));
  for (int& x : v) x = binary ? (rng() % 5 == 0 ? 255 : 0) : int(rng() % 256);
  return v;
}

std::unique_ptr<TIXBitmap> Bits(int w, int h, const std::vector<int>& v) {
  auto b = MakeImage(w, h, ix1g);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = b->GetScanLine(y);
    for (int x = 0; x < w; ++x) {
      const auto m = std::uint8_t(0x80 >> (x & 7));
      p[x >> 3] = std::uint8_t(v[std::size_t(y * w + x)] ? p[x >> 3] | m : p[x >> 3] & ~m);
    }
  }
  return b;
}
}  // namespace

using Morphology = ProcTest;

TEST_F(Morphology, MaximumAndMinimumEqualImageMagick) {
  // Odd and even widths (1-bit rows end inside a byte or on one), windows from one
  // pixel to one taller than the image; gray levels held as ix24RGB and as ix8g
  // (which the frame turns into ix24RGB). One convert makes every window's result.
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  enum TKind { kGrayRGB, kGray8, kBits };
  const int h = 23, sizes[] = {1, 2, 3, 7, 25};
  for (int w : {37, 40})
    for (bool binary : {false, true}) {
      const auto v = Levels(w, h, unsigned(w + binary), binary);
      auto level = [&](int x, int y) { return v[std::size_t(y * w + x)]; };
      std::vector<std::string> args;
      for (int n : sizes)
        for (const char* op : {"Dilate", "Erode"})
          args.insert(args.end(), {"(", "-clone", "0", "-morphology", op, "Square:" + std::to_string(n), ")"});
      args.insert(args.end(), {"-delete", "0"});
      auto peer = MakeGray8(w, h, level);
      const std::string all = proctest::MagickRaw(peer.get(), "gray", args);
      const auto frame = std::size_t(w * h);
      ASSERT_EQ(all.size(), frame * std::size(sizes) * 2);
      std::size_t at = 0;
      for (int n : sizes)
        for (bool dilate : {true, false}) {
          const std::string want = all.substr(frame * at++, frame);
          for (TKind kind : binary ? std::vector<TKind>{kBits} : std::vector<TKind>{kGrayRGB, kGray8}) {
            auto ours = kind == kBits ? Bits(w, h, v) : kind == kGray8 ? MakeGray8(w, h, level) : MakeGrayRGB(w, h, level);
            Apply(ours.get(), [&](TImageProc& p) { dilate ? p.Maximum(n) : p.Minimum(n); });
            int wrong = 0;
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w; ++x) wrong += ours->GetPixels(x, y).g != std::uint8_t(want[std::size_t(y * w + x)]);
            EXPECT_EQ(wrong, 0) << "kind " << kind << " width " << w << (dilate ? " Dilate " : " Erode ") << n;
          }
        }
    }
}

TEST_F(Morphology, TiesGoToTheFirstPixelInRowOrder) {
  // Few gray levels, each worn by several colours: the result must be the colour of
  // the window's first pixel in row order with the best level (a pixel keeps its own
  // when that level is 0 for a dilation or 255 for an erosion), checked against a
  // plain scan of every window.
  const TIXGrayCoefs gray;
  std::vector<TRGB> palette{IXMakeRGB(255, 255, 255)};
  for (int level : {0, 40, 120, 200}) {
    palette.push_back(IXMakeRGB(level, level, level));
    bool twin = false;  // a second colour of the same level
    for (int r = 255; r >= 0 && !twin; --r)
      for (int g = 0; g < 256 && !twin; ++g)
        if (r != level && gray(r, g, 0) == level) twin = true, palette.push_back(IXMakeRGB(r, g, 0));
    ASSERT_TRUE(twin) << level;
  }
  for (int w : {1, 17, 32})
    for (int n : {1, 2, 7}) {
      const int h = 13;
      std::mt19937 rng(unsigned(w * 31 + n));
      std::vector<TRGB> src(std::size_t(w * h));
      for (TRGB& c : src) c = palette[rng() % palette.size()];
      for (bool dilate : {true, false}) {
        auto b = MakeRGB(w, h, [&](int x, int y) { return src[std::size_t(y * w + x)]; });
        Apply(b.get(), [&](TImageProc& p) { dilate ? p.Maximum(n) : p.Minimum(n); });
        int wrong = 0;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            int best = dilate ? 0 : 255;
            TRGB want = src[std::size_t(y * w + x)];
            for (int sy = std::max(0, y - n); sy <= std::min(h - 1, y + n); ++sy)
              for (int sx = std::max(0, x - n); sx <= std::min(w - 1, x + n); ++sx) {
                const TRGB c = src[std::size_t(sy * w + sx)];
                const int l = gray(c);
                if (dilate ? l > best : l < best) best = l, want = c;
              }
            wrong += !IXSameRGB(b->GetPixels(x, y), want);
          }
        EXPECT_EQ(wrong, 0) << "width " << w << (dilate ? " Maximum " : " Minimum ") << n;
      }
    }
}

TEST_F(Morphology, ColoursFollowTheirGrayLevel) {
  // The window's first brightest pixel gives its whole colour; 0 changes nothing.
  auto b = MakeRGB(5, 1, [](int x, int) {
    return x == 2 ? IXMakeRGB(250, 10, 10) : (x == 3 ? IXMakeRGB(10, 200, 10) : IXMakeRGB(20, 20, 20));
  });
  auto kept = Copy(b.get());
  Apply(b.get(), [](TImageProc& p) { p.Maximum(0); });
  EXPECT_EQ(Bytes(b.get()), Bytes(kept.get()));
  Apply(b.get(), [](TImageProc& p) { p.Maximum(1); });
  const TRGB green = IXMakeRGB(10, 200, 10), red = IXMakeRGB(250, 10, 10);
  EXPECT_TRUE(IXSameRGB(b->GetPixels(0, 0), IXMakeRGB(20, 20, 20)));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(1, 0), red));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(2, 0), green));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(4, 0), green));
  // Opening removes a speck narrower than the window, closing fills a hole.
  auto speck = MakeGrayRGB(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 200 : 50; });
  Apply(speck.get(), [](TImageProc& p) { p.Opening(1); });
  EXPECT_TRUE(Uniform(speck.get(), IXMakeRGB(50, 50, 50)));
  auto hole = MakeGrayRGB(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 0 : 90; });
  Apply(hole.get(), [](TImageProc& p) { p.Closing(2); });
  EXPECT_TRUE(Uniform(hole.get(), IXMakeRGB(90, 90, 90)));
}

TEST_F(Morphology, MotionBlurDirectionsAndSobel) {
  // One bright pixel: at 0 degrees it smears to the four pixels on its left (each
  // takes from the five taps to its right), at 90 to those above.
  auto dot = [] { return MakeGrayRGB(9, 9, [](int x, int y) { return x == 6 && y == 6 ? 255 : 0; }); };
  auto h = dot();
  Apply(h.get(), [](TImageProc& p) { p.MotionBlur(0, 2, 2); });
  for (int x = 0; x < 9; ++x) EXPECT_EQ(h->GetPixels(x, 6).g > 0, x >= 2 && x <= 6) << x;
  for (int y : {5, 7}) EXPECT_EQ(h->GetPixels(5, y).g, 0);
  auto v = dot();
  Apply(v.get(), [](TImageProc& p) { p.MotionBlur(90, 2, 2); });
  for (int y = 0; y < 9; ++y) EXPECT_EQ(v->GetPixels(6, y).g > 0, y >= 2 && y <= 6) << y;
  auto kept = dot();
  Apply(kept.get(), [](TImageProc& p) { p.MotionBlur(30, 3, 0); });
  EXPECT_EQ(Bytes(kept.get()), Bytes(dot().get()));
  auto row = MakeGrayRGB(6, 1, [](int x, int) { return x * 40; });
  Apply(row.get(), [](TImageProc& p) { p.MotionBlur(45, 1, 1); });  // one row: no failure

  auto flat = MakeRGB(6, 5, [](int, int) { return IXMakeRGB(90, 30, 200); });
  Apply(flat.get(), [](TImageProc& p) { p.EdgeDetect_Sobel(); });
  ASSERT_EQ(flat->PixelFormat(), ix8g);
  EXPECT_EQ(ByteRow(flat.get(), 2), std::vector<int>(6, 0));
  auto checker = MakeGrayRGB(6, 6, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
  Apply(checker.get(), [](TImageProc& p) { p.EdgeDetect_Sobel(); });
  EXPECT_EQ(ByteRow(checker.get(), 0), std::vector<int>(6, 0));
  EXPECT_EQ(ByteRow(checker.get(), 2), (std::vector<int>{0, 0, 0, 0, 0, 0})) << "opposite neighbours cancel";
  auto edge = MakeGrayRGB(6, 5, [](int x, int) { return x < 3 ? 0 : 255; });
  Apply(edge.get(), [](TImageProc& p) { p.EdgeDetect_Sobel(); });
  EXPECT_EQ(ByteRow(edge.get(), 2), (std::vector<int>{0, 0, 255, 255, 0, 0}));
}

TEST_F(Morphology, GrayFilterAndRectangleBlur) {
  // The gray 3 x 3 filter gives what the colour one gives on each channel.
  std::mt19937 rng(2);
  std::vector<int> v(std::size_t(12 * 9));
  for (int& x : v) x = int(rng() % 256);
  auto gray = MakeGray8(12, 9, [&](int x, int y) { return v[std::size_t(y * 12 + x)]; });
  auto rgb = MakeGrayRGB(12, 9, [&](int x, int y) { return v[std::size_t(y * 12 + x)]; });
  for (int preset : {1, 2, 4}) {
    IXApplyFilterGray(gray.get(), *IXFilterPreset(preset), 2, 1, 10, 8);
    IXApplyFilter(rgb.get(), *IXFilterPreset(preset), 2, 1, 10, 8);
    for (int y = 0; y < 9; ++y) ASSERT_EQ(ByteRow(gray.get(), y), ByteRow(rgb.get(), y, 3, 1)) << preset << " " << y;
  }
  // The rectangle blur keeps everything outside and treats its border as an edge:
  // a flat rectangle inside a contrasting image stays flat.
  auto b = MakeGray8(10, 8, [](int x, int y) { return x >= 2 && x <= 6 && y >= 1 && y <= 5 ? 100 : (x + y) * 20; });
  auto before = Copy(b.get());
  IXGaussianBlurRect(b.get(), 2, 1, 6, 5, 3.0);
  IXGaussianBlurRect(b.get(), 6, 5, 2, 1, 3.0);  // an empty rectangle: nothing
  EXPECT_EQ(Bytes(b.get()), Bytes(before.get()));
  auto ramp = MakeGray8(10, 8, [](int x, int) { return x * 25; });
  auto rampBefore = Copy(ramp.get());
  IXGaussianBlurRect(ramp.get(), -3, 2, 4, 20, 1.5);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      if (x <= 4 && y >= 2) continue;  // inside the rectangle
      EXPECT_EQ(ramp->GetScanLine(y)[x], rampBefore->GetScanLine(y)[x]) << x << "," << y;
    }
  EXPECT_NE(Bytes(ramp.get()), Bytes(rampBefore.get()));
}
