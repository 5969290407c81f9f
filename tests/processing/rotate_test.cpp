// Rotation and flipping on coordinate-coded images (pixel code x + 10 y), every
// pixel format and every kernel route, with ImageMagick as the peer for the
// right angles.
#include <cmath>
#include <cstring>

#include "imaging/processing/ixrotate.h"
#include "proc_fixture.h"
#include "proc_ops.h"
#include "proc_peer.h"

namespace {
const TIXPixelFormat kFormats[] = {ix1g, ix8p, ix8g, ix16g, ix24RGB, ix32f, ixCMYK, ix48RGB, ixCIELab, ix32RGB};

int Code(int x, int y) { return x + 10 * y; }

/// Byte k of pixel (x, y) is its code plus 37 k, so that a swapped channel shows
/// too; a 1-bit pixel is set when its code is a multiple of 3.
std::unique_ptr<TIXBitmap> Coded(int w, int h, TIXPixelFormat pf, bool Alpha = false, std::int64_t MinFileSize = -1) {
  auto b = std::make_unique<TIXBitmap>();
  if (MinFileSize >= 0) b->SetMinFileSize(MinFileSize);
  b->Allocate(w, h, pf);
  const int n = b->BitCount() / 8;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b->GetScanLine(y);
    std::memset(row, 0, std::size_t(b->RowLen()));
    for (int x = 0; x < w; ++x) {
      if (pf == ix1g) {
        if (Code(x, y) % 3 == 0) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
      } else {
        for (int k = 0; k < n; ++k) row[x * n + k] = std::uint8_t(Code(x, y) + 37 * k);
      }
    }
  }
  if (pf == ix8p)
    for (int i = 0; i < 256; ++i) b->SetPalette(i, IXMakeRGB(std::uint8_t(i), std::uint8_t(255 - i), 7));
  if (Alpha)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->SetAlpha(x, y, std::uint8_t(200 - Code(x, y)));
  return b;
}

/// The raw bytes of pixel (x, y) (0 or 1 for a 1-bit pixel).
std::vector<int> Pixel(TIXBitmap* b, int x, int y) {
  const std::uint8_t* row = b->GetScanLine(y);
  if (b->PixelFormat() == ix1g) return {(row[x >> 3] >> (7 - (x & 7))) & 1};
  const int n = b->BitCount() / 8;
  return std::vector<int>(row + x * n, row + (x + 1) * n);
}

/// Where pixel (x, y) of a picture turned Turns quarter turns counter-clockwise comes from.
void TurnedSource(int Turns, int w, int h, int x, int y, int& sx, int& sy) {
  switch (((Turns % 4) + 4) % 4) {
    case 1: sx = w - 1 - y; sy = x; break;
    case 2: sx = w - 1 - x; sy = h - 1 - y; break;
    case 3: sx = y; sy = h - 1 - x; break;
    default: sx = x; sy = y; break;
  }
}

/// Every pixel of Dst (and of its alpha channel when Src has one) is Src's turned pixel.
void ExpectTurned(TIXBitmap* Src, TIXBitmap* Dst, int Turns, const std::string& What) {
  const int w = Src->Width(), h = Src->Height();
  const bool odd = Turns % 2 != 0;
  ASSERT_EQ(Dst->Width(), odd ? h : w) << What;
  ASSERT_EQ(Dst->Height(), odd ? w : h) << What;
  ASSERT_EQ(Dst->PixelFormat(), Src->PixelFormat()) << What;
  for (int y = 0; y < Dst->Height(); ++y)
    for (int x = 0; x < Dst->Width(); ++x) {
      int sx, sy;
      TurnedSource(Turns, w, h, x, y, sx, sy);
      ASSERT_EQ(Pixel(Dst, x, y), Pixel(Src, sx, sy)) << What << " at " << x << "," << y;
      if (Src->HasAlphaChannel()) {
        ASSERT_EQ(Dst->GetAlpha(x, y), Src->GetAlpha(sx, sy)) << What << " alpha";
      }
    }
  if (Src->PixelFormat() == ix8p) {
    for (int i = 0; i < 256; ++i) ASSERT_TRUE(IXSameRGB(Dst->GetPalette(i), Src->GetPalette(i))) << What;
  }
}

struct TRightAngle {
  double angle;
  int turns;
};
const TRightAngle kRightAngles[] = {{90, 1}, {-90, 3}, {180, 2}, {270, 3}};
}  // namespace

using Rotate = ProcTest;

// The any-format route (no anti-aliasing), and the shear route (anti-aliasing)
// for ix24RGB and ix1g, turn whole pixels, alpha channel included; a file-backed
// image turns alike.
TEST_F(Rotate, RightAnglesAreExactTurnsOnEveryRoute) {
  for (TIXPixelFormat pf : kFormats)
    for (bool antiAlias : {false, true})
      for (std::int64_t minFile : {std::int64_t(-1), std::int64_t(0)}) {
        if (antiAlias && pf != ix24RGB && pf != ix1g) continue;
        // Bilevel pictures also at a size whose turn spans several bands of
        // rows and ends inside a byte.
        for (int w : {9, pf == ix1g ? 37 : 0}) {
          if (w == 0) continue;
          auto src = Coded(w, w == 9 ? 6 : 21, pf, true, minFile);
          for (const TRightAngle& r : kRightAngles) {
            auto b = Copy(src.get());
            b->RotateEx(r.angle, antiAlias, ixrBicubic, TColor(0x0000FF), nullptr, nullptr);
            ExpectTurned(src.get(), b.get(), r.turns,
                         "format " + std::to_string(pf) + " width " + std::to_string(w) + (antiAlias ? " shear " : " any ") +
                             std::to_string(r.angle) + (minFile == 0 ? " file" : ""));
          }
        }
      }
}

TEST_F(Rotate, EightBitKernelsTurnRightAnglesExactly) {
  for (TIXPixelFormat pf : {ix8g, ix8p}) {
    auto src = Coded(9, 6, pf);
    for (const TRightAngle& r : kRightAngles) {
      auto a = Copy(src.get());
      IXRotateShear8(a.get(), true, 0, r.angle);
      ExpectTurned(src.get(), a.get(), r.turns, "shear8 " + std::to_string(r.angle));
      auto b = Copy(src.get());
      IXRotateNearest8(b.get(), 0, r.angle);
      ExpectTurned(src.get(), b.get(), r.turns, "nearest8 " + std::to_string(r.angle));
    }
    // -270 takes the general path, which lands on the same pixels as 90.
    auto c = Copy(src.get());
    IXRotateNearest8(c.get(), 0, -270);
    ExpectTurned(src.get(), c.get(), 1, "nearest8 -270");
  }
}

TEST_F(Rotate, RightAnglesMatchImageMagick) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  for (TIXPixelFormat pf : {ix24RGB, ix8g}) {
    const std::string map = pf == ix24RGB ? "rgb" : "gray";
    auto src = Coded(9, 6, pf);
    // One call turns the image by each angle, the results one after another.
    // ImageMagick turns clockwise for a positive angle.
    std::vector<std::string> args;
    for (const TRightAngle& r : kRightAngles) args.insert(args.end(), {"(", "-clone", "0", "-rotate", std::to_string(-r.angle), ")"});
    args.insert(args.end(), {"-delete", "0"});
    const std::string peer = proctest::MagickRaw(src.get(), map, args);
    for (bool antiAlias : {false, true}) {
      std::string ours;
      for (const TRightAngle& r : kRightAngles) {
        auto b = Copy(src.get());
        b->RotateEx(r.angle, antiAlias, ixrBilinear, 0, nullptr, nullptr);
        ours += proctest::RawPixels(b.get(), map);
      }
      EXPECT_EQ(ours, peer) << map << (antiAlias ? " shear" : " any format");
    }
  }
}

TEST_F(Rotate, FourQuarterTurnsAndTwoFlipsGiveTheImageBack) {
  for (TIXPixelFormat pf : kFormats)
    for (int w : {13, 16}) {
      auto src = Coded(w, 5, pf, true);
      auto b = Copy(src.get());
      for (int i = 0; i < 4; ++i) b->RotateEx(90, false, ixrFast, 0, nullptr, nullptr);
      ExpectTurned(src.get(), b.get(), 0, "four turns " + std::to_string(pf));
      for (TFlipDir dir : {fdHorizontal, fdVertical}) {
        auto f = Copy(src.get());
        IXFlipBitmap(f.get(), dir);
        // One flip mirrors the picture and its alpha channel, exactly w pixels per row.
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < w; ++x) {
            const int sx = dir == fdHorizontal ? w - 1 - x : x, sy = dir == fdVertical ? 4 - y : y;
            ASSERT_EQ(Pixel(f.get(), x, y), Pixel(src.get(), sx, sy)) << pf << " flip " << dir;
            ASSERT_EQ(f->GetAlpha(x, y), src->GetAlpha(sx, sy));
          }
        IXFlipBitmap(f.get(), dir);
        ExpectTurned(src.get(), f.get(), 0, "two flips " + std::to_string(pf));
      }
    }
}

// Angles that are not right angles: each route's size and uncovered corners.
TEST_F(Rotate, OtherAnglesGiveTheirSizesAndBackgroundCorners) {
  struct Case {
    TIXPixelFormat pf;
    bool antiAlias;
    TIXAntialiasMode mode;
    double angle;
    int w, h;  // of a 40 x 30 source
  } cases[] = {
      {ix24RGB, true, ixrFast, 30, 51, 48},      // three shears
      {ix24RGB, true, ixrBilinear, 45, 51, 51},  // Round((40 + 30 + 10) x sqrt(2) / 2) - 6
      {ix24RGB, true, ixrBicubic, 45, 51, 51},
      {ix24RGB, false, ixrBicubic, 30, 50, 46},  // any format: Round(|cos W| + |sin H|)
      {ix48RGB, false, ixrFast, 30, 50, 46},
      {ix1g, true, ixrBicubic, 30, 49, 45},      // 1-bit nearest: cosine and sine cut to 4 decimals
      {ix1g, false, ixrFast, -30, 50, 46},
  };
  for (const Case& c : cases) {
    auto b = Coded(40, 30, c.pf, true);
    // A background of white: the corners of a 1-bit shear result are set bits.
    b->RotateEx(c.angle, c.antiAlias, c.mode, clWhite, nullptr, nullptr);
    const std::string what = std::to_string(c.pf) + " " + std::to_string(c.angle) + " mode " + std::to_string(c.mode);
    ASSERT_EQ(b->Width(), c.w) << what;
    ASSERT_EQ(b->Height(), c.h) << what;
    EXPECT_EQ(b->PixelFormat(), c.pf) << what;
    ASSERT_EQ(b->AlphaChannel()->Width(), c.w) << what;
    ASSERT_EQ(b->AlphaChannel()->Height(), c.h) << what;
    const bool bgSet = c.pf != ix1g || c.antiAlias;
    for (const auto& [x, y] : {std::pair{0, 0}, {c.w - 1, 0}, {0, c.h - 1}, {c.w - 1, c.h - 1}}) {
      EXPECT_TRUE(IXSameRGB(b->GetPixels(x, y), bgSet ? IXMakeRGB(255, 255, 255) : IXMakeRGB(0, 0, 0)))
          << what << " corner " << x << "," << y;
      EXPECT_EQ(b->GetAlpha(x, y), 0) << what;
    }
    // The middle keeps the picture's middle.
    EXPECT_NE(b->GetAlpha(c.w / 2, c.h / 2), 0) << what;
  }
}

TEST_F(Rotate, FullTurnAndTinyAnglesKeepTheImage) {
  auto src = Coded(9, 6, ix24RGB);
  auto b = Copy(src.get());
  b->RotateEx(360, true, ixrFast, 0, nullptr, nullptr);
  ExpectTurned(src.get(), b.get(), 0, "360");
  // The shear route rounds the angle to thousandths of a degree.
  auto c = Copy(src.get());
  IXRotateShear24(c.get(), true, TRGB{0, 0, 0}, 0.0004);
  ExpectTurned(src.get(), c.get(), 0, "0.0004");
  // A 1-bit image turned by a full turn keeps every column.
  auto one = Coded(13, 5, ix1g);
  auto d = Copy(one.get());
  IXRotate1Bit(d.get(), 0, 360);
  ExpectTurned(one.get(), d.get(), 0, "1-bit 360");
}

TEST_F(Rotate, ShearBlendsWithTwelveBitWeights) {
  // A plain image turned by a small angle keeps its colour inside and blends into
  // the background at the edges, never leaving the range between the two.
  auto b = MakeRGB(60, 40, [](int, int) { return IXMakeRGB(200, 100, 50); });
  IXRotateShear24(b.get(), true, IXMakeRGB(0, 0, 0), 10);
  EXPECT_TRUE(IXSameRGB(b->GetPixels(b->Width() / 2, b->Height() / 2), IXMakeRGB(200, 100, 50)));
  bool blended = false;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const TRGB p = b->GetPixels(x, y);
      ASSERT_LE(p.r, 200);
      ASSERT_LE(p.g, 100);
      ASSERT_LE(p.b, 50);
      if (p.r > 0 && p.r < 200) blended = true;
    }
  EXPECT_TRUE(blended);
}

TEST_F(Rotate, InterpolationKeepsPlainAreasAndStaysInRange) {
  for (TIXAntialiasMode mode : {ixrBilinear, ixrBicubic}) {
    // A sharp black and white edge: the cubic's overshoot is cut at 0 and 255.
    auto b = MakeGrayRGB(50, 50, [](int x, int) { return x < 25 ? 0 : 255; });
    IXRotateInterpolated24(b.get(), clBlack, mode, 17);
    const int w = b->Width(), h = b->Height();
    EXPECT_TRUE(IXSameRGB(b->GetPixels(w / 2 - 8, h / 2), IXMakeRGB(0, 0, 0))) << mode;
    EXPECT_TRUE(IXSameRGB(b->GetPixels(w / 2 + 8, h / 2), IXMakeRGB(255, 255, 255))) << mode;
    auto a = MakeGray8(50, 50, [](int, int) { return 255; });
    IXRotateInterpolated8(a.get(), 0, mode, 17);
    EXPECT_EQ(a->Width(), w);
    EXPECT_EQ(a->Height(), h);
    EXPECT_EQ(a->GetPixels_ix8(w / 2, h / 2), 255);
    EXPECT_EQ(a->GetPixels_ix8(0, 0), 0);
  }
}

// Empty, 1-pixel, 1-row and 1-column images through every kernel: a result of
// at least 1 x 1 (an empty image stays empty), and no read outside the image.
TEST_F(Rotate, TinyAndEmptyImages) {
  const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}};
  for (double angle : {0.3, -0.3, 30.0, 89.99, 200.0, -450.0})
    for (const auto& s : sizes) {
      const std::string what = std::to_string(s[0]) + "x" + std::to_string(s[1]) + " at " + std::to_string(angle);
      auto run = [&](TIXPixelFormat pf, auto kernel) {
        auto b = Coded(s[0], s[1], pf);
        kernel(b.get());
        EXPECT_GE(b->Width(), 1) << what << " format " << pf;
        EXPECT_GE(b->Height(), 1) << what << " format " << pf;
      };
      run(ix24RGB, [&](TIXBitmap* b) { IXRotateShear24(b, true, TRGB{1, 2, 3}, angle); });
      run(ix24RGB, [&](TIXBitmap* b) { IXRotateInterpolated24(b, 0, ixrBicubic, angle); });
      run(ix24RGB, [&](TIXBitmap* b) { IXRotateInterpolated24(b, 0, ixrBilinear, angle); });
      run(ix8g, [&](TIXBitmap* b) { IXRotateInterpolated8(b, 0, ixrBicubic, angle); });
      run(ix8g, [&](TIXBitmap* b) { IXRotateShear8(b, true, 0, angle); });
      run(ix8g, [&](TIXBitmap* b) { IXRotateNearest8(b, 0, angle); });
      run(ix1g, [&](TIXBitmap* b) { IXRotate1Bit(b, 1, angle); });
      run(ixCMYK, [&](TIXBitmap* b) { IXRotateAnyFormat(b, 0, angle); });
    }
  TIXBitmap empty;
  IXRotateShear24(&empty, true, TRGB{0, 0, 0}, 30);
  IXRotateInterpolated24(&empty, 0, ixrBicubic, 30);
  IXRotateAnyFormat(&empty, 0, 30);
  IXRotate1Bit(&empty, 0, 30);
  IXFlipBitmap(&empty, fdHorizontal);
  EXPECT_TRUE(empty.IsEmpty());
  // A kernel given a format it does not handle changes nothing.
  auto g16 = Coded(5, 4, ix16g);
  IXRotateShear8(g16.get(), true, 0, 30);
  IXRotateNearest8(g16.get(), 0, 30);
  EXPECT_EQ(g16->Width(), 5);
}

TEST_F(Rotate, ProgressCountsUpOnce) {
  auto b = Coded(40, 30, ix24RGB);
  std::vector<int> seen;
  b->RotateEx(20, true, ixrFast, 0, [&](void*, int p) { seen.push_back(p); }, nullptr);
  ASSERT_FALSE(seen.empty());
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_LE(seen.back(), 100);
}
