// Distortion and lighting effects: known answers of the spotlight, the lens, the
// ripples, the rounded corners and the radial distortion, and their degenerate
// arguments and images.
#include <cmath>

#include "imaging/processing/imageproc.h"
#include <cstring>

#include "proc_fixture.h"

namespace {
using Distort = ProcTest;

// Pixel (x, y) codes its position, so a moved pixel says where it came from.
std::unique_ptr<TIXBitmap> Coded(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) { return TRGB{std::uint8_t(x * 7 + y), std::uint8_t(x + y * 5), std::uint8_t(x ^ y)}; });
}

bool SamePixels(TIXBitmap* a, TIXBitmap* b) {
  if (a->Width() != b->Width() || a->Height() != b->Height() || a->PixelFormat() != b->PixelFormat()) return false;
  const int n = a->Width() * a->BitCount() / 8;
  for (int y = 0; y < a->Height(); ++y)
    if (std::memcmp(a->GetScanLine(y), b->GetScanLine(y), std::size_t(n)) != 0) return false;
  return true;
}

// Runs Op on the image and reports whether the operation ran (OnFinishWork).
template <class F>
bool RunOp(TIXBitmap* img, F&& Op) {
  auto p = TImageProc::CreateFromBitmap(img);
  bool finished = false;
  p->SetOnFinishWork([&](void*) { finished = true; });
  Op(*p);
  return finished;
}
}  // namespace

TEST_F(Distort, BumpMappingKeepsAllAtFullShareAndLightsAnEllipseOnFlatGray) {
  auto varied = Coded(40, 30);
  TIXBitmap before(varied.get());
  EXPECT_TRUE(RunOp(varied.get(), [](TImageProc& p) { p.BumpMapping(12, 9, 20, 10, 100, TRGB{200, 100, 50}); }));
  EXPECT_TRUE(SamePixels(varied.get(), &before));

  // On flat gray only the light offsets index the table: 256 x (1 - distance),
  // 253 in the centre, nothing from LampX (LampY) pixels away.
  auto flat = MakeGrayRGB(64, 48, [](int, int) { return 90; });
  const TRGB colour{40, 120, 250};
  RunOp(flat.get(), [&](TImageProc& p) { p.BumpMapping(20, 15, 10, 8, 0, colour); });
  auto lit = [&](double level) {
    return TRGB{std::uint8_t(std::nearbyint(level * colour.b / 255)), std::uint8_t(std::nearbyint(level * colour.g / 255)),
                std::uint8_t(std::nearbyint(level * colour.r / 255))};
  };
  struct Case {
    int x, y;
    double level;
  } cases[] = {{20, 15, 253}, {25, 15, 128}, {20, 19, 128}, {15, 15, 128}, {30, 15, 0}, {20, 23, 0}, {40, 40, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    const TRGB got = flat->GetPixels_ix24RGB(c.x, c.y), want = lit(c.level);
    EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b) << c.x << "," << c.y;
  }
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_LE(flat->GetPixels_ix24RGB(x, y).r, lit(253).r);

  auto same = Coded(8, 8);
  TIXBitmap copy(same.get());
  EXPECT_FALSE(RunOp(same.get(), [](TImageProc& p) { p.BumpMapping(1, 1, 0, 5, 0, TRGB{255, 255, 255}); }));
  EXPECT_TRUE(SamePixels(same.get(), &copy));
}

TEST_F(Distort, LensBendsOnlyInsideItsEllipse) {
  auto img = Coded(60, 40);
  TIXBitmap before(img.get());
  // A refraction of 1 bends nothing; below 1 the lens does nothing at all.
  EXPECT_TRUE(RunOp(img.get(), [](TImageProc& p) { p.Lens(30, 20, 30, 20, 1); }));
  EXPECT_TRUE(SamePixels(img.get(), &before));
  EXPECT_FALSE(RunOp(img.get(), [](TImageProc& p) { p.Lens(30, 20, 30, 20, 0.5); }));

  for (double refraction : {2.5, -2.5}) {
    auto lens = Coded(60, 40);
    RunOp(lens.get(), [&](TImageProc& p) { p.Lens(30, 20, 30, 20, refraction); });
    int moved = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        const TRGB a = lens->GetPixels_ix24RGB(x, y), b = before.GetPixels_ix24RGB(x, y);
        const bool same = a.r == b.r && a.g == b.g && a.b == b.b;
        if (x < 15 || x >= 45 || y < 10 || y >= 30) { ASSERT_TRUE(same) << x << "," << y; }
        moved += !same;
      }
    EXPECT_GT(moved, 100) << refraction;
  }
}

TEST_F(Distort, WaveKeepsTheCentreAndReadsOneColumnImages) {
  auto img = Coded(21, 15);
  const TRGB centre = img->GetPixels_ix24RGB(10, 7);
  RunOp(img.get(), [](TImageProc& p) { p.Wave(6, 5, 0, false); });
  const TRGB now = img->GetPixels_ix24RGB(10, 7);
  EXPECT_TRUE(now.r == centre.r && now.g == centre.g && now.b == centre.b);
  EXPECT_FALSE(RunOp(img.get(), [](TImageProc& p) { p.Wave(0, 5, 0, false); }));

  // An image one pixel wide or high reads its one column or row: a constant one stays
  // constant, a ramp keeps its values in range.
  for (const auto& [w, h] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{1, 1}})
    for (bool reflective : {false, true}) {
      auto flat = MakeGrayRGB(w, h, [](int, int) { return 77; });
      RunOp(flat.get(), [&](TImageProc& p) { p.Wave(30, 2, 45, reflective); });
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(flat->GetPixels_ix24RGB(x, y).g, 77) << w << "x" << h;
      auto ramp = MakeGrayRGB(w, h, [](int x, int y) { return 100 + 10 * (x + y); });
      RunOp(ramp.get(), [&](TImageProc& p) { p.Wave(1000, 3, 10, reflective); });
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int v = ramp->GetPixels_ix24RGB(x, y).g;
          ASSERT_TRUE(v >= 100 && v <= 100 + 10 * (w + h - 2)) << v;
        }
    }
}

TEST_F(Distort, RoundImageClearsTheCornersAlphaOnly) {
  auto img = Coded(100, 100);
  TIXBitmap before(img.get());
  RunOp(img.get(), [](TImageProc& p) { p.RoundImage(20, 20); });
  ASSERT_TRUE(img->HasAlphaChannel());
  EXPECT_TRUE(SamePixels(img.get(), &before));
  for (const auto& [x, y] : {std::pair{0, 0}, {99, 0}, {0, 99}, {99, 99}, {3, 3}, {96, 96}})
    EXPECT_EQ(img->GetAlpha(x, y), 0) << x << "," << y;
  for (const auto& [x, y] : {std::pair{50, 50}, {50, 0}, {0, 50}, {99, 50}, {50, 99}, {20, 20}, {79, 79}})
    EXPECT_EQ(img->GetAlpha(x, y), 255) << x << "," << y;
  EXPECT_FALSE(img->AlphaChannel()->Full());
  // The corners mirror each other.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(img->GetAlpha(x, y), img->GetAlpha(99 - x, y)) << x << "," << y;

  auto none = Coded(10, 10);
  EXPECT_FALSE(RunOp(none.get(), [](TImageProc& p) { p.RoundImage(0, 5); }));
  EXPECT_FALSE(none->HasAlphaChannel());
}

TEST_F(Distort, RoundImageClearsTheUnionOfItsCurveRectangles) {
  // The literal rule: every sampled curve point clears the rectangle from it to its
  // corner (and its mirror); radii may exceed the image.
  struct Case {
    int w, h, rw, rh;
  } cases[] = {{100, 100, 20, 20}, {37, 23, 9, 15}, {8, 40, 30, 3}, {3, 2, 1000, 1000}, {1, 1, 1, 1}, {50, 6, 5, 40}};
  for (const Case& c : cases) {
    auto img = Coded(c.w, c.h);
    RunOp(img.get(), [&](TImageProc& p) { p.RoundImage(c.rw, c.rh); });
    std::vector<int> want(std::size_t(c.w) * std::size_t(c.h), 255);
    auto clear = [&](int xa, int xb, int ya, int yb) {
      for (int y = std::max(ya, 0); y <= std::min(yb, c.h - 1); ++y)
        for (int x = std::max(xa, 0); x <= std::min(xb, c.w - 1); ++x) {
          want[std::size_t(y) * std::size_t(c.w) + std::size_t(x)] = 0;
          want[std::size_t(y) * std::size_t(c.w) + std::size_t(c.w - 1 - x)] = 0;
        }
    };
    const int n = c.rw + c.rh;
    for (int k = 1; k <= n; ++k) {
      const double t = double(k) / n, u = 1 - t;
      const double a = u * u * u, b = 3 * t * u * u, cc = 3 * t * t * u, d = t * t * t;
      auto pt = [&](double p0, double p1, double p2, double p3) { return int(std::nearbyint(a * p0 + b * p1 + cc * p2 + d * p3)); };
      clear(0, pt(0, 0, c.rw, c.rw), 0, pt(c.rh, 0, 0, 0));
      const int px = std::max(pt(c.w, c.w, c.w - c.rw, c.w - c.rw), 1), py = std::max(pt(c.h - c.rh, c.h, c.h, c.h), 1);
      clear(px - 1, c.w - 1, py - 1, c.h - 1);
    }
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(img->GetAlpha(x, y), want[std::size_t(y) * std::size_t(c.w) + std::size_t(x)])
            << c.w << "x" << c.h << " r " << c.rw << "," << c.rh << " at " << x << "," << y;
  }
}

TEST_F(Distort, RadialStretchIdentityAndOneChannel) {
  auto img = Coded(31, 20);
  img->AlphaChannel()->Fill(200);
  img->SetAlpha(3, 4, 17);
  TIXBitmap before(img.get());
  RunOp(img.get(), [](TImageProc& p) { p.RadialStretch(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1); });
  EXPECT_TRUE(SamePixels(img.get(), &before));
  EXPECT_TRUE(SamePixels(img->AlphaChannel(), before.AlphaChannel()));

  // Only red's D changed: blue, green and the alpha stay, red moves (colour fringes);
  // the red of pixels whose source lies outside becomes 0.
  RunOp(img.get(), [](TImageProc& p) { p.RadialStretch(0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1); });
  int redMoved = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 31; ++x) {
      const TRGB a = img->GetPixels_ix24RGB(x, y), b = before.GetPixels_ix24RGB(x, y);
      ASSERT_TRUE(a.g == b.g && a.b == b.b);
      redMoved += a.r != b.r;
    }
  EXPECT_GT(redMoved, 300);
  EXPECT_EQ(img->GetPixels_ix24RGB(0, 0).r, 0);
  EXPECT_TRUE(SamePixels(img->AlphaChannel(), before.AlphaChannel()));

  // Blue carries the alpha: moved with it, transparent where it falls outside.
  RunOp(img.get(), [](TImageProc& p) { p.RadialStretch(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3); });
  EXPECT_EQ(img->GetAlpha(0, 0), 0);
  EXPECT_EQ(img->GetAlpha(15, 10), 200);
  EXPECT_FALSE(img->AlphaChannel()->Full());
}

TEST_F(Distort, TinyConstantAndWildInputsStayInside) {
  // Run under the sanitized build too: no read outside the image for any of these.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 3}, std::pair{5, 4}}) {
    auto img = MakeGrayRGB(w, h, [](int, int) { return 128; });
    auto p = TImageProc::CreateFromBitmap(img.get());
    p->BumpMapping(0, 0, 1, 1, 50, TRGB{255, 255, 255});
    p->BumpMapping(-100000, 100000, -1, 3, -400, TRGB{255, 0, 0});
    p->Lens(0, 0, w * 2, h * 2, 3);
    p->Lens(w, h, 2000000000, -2000000000, -9);
    p->Wave(2000000000, -1, 720, false);
    p->Wave(-5, 1, 0, true);
    p->RoundImage(1, 1);
    p->RoundImage(2000000000, 7);
    p->RadialStretch(1e300, 0, 0, 1, 0, 1e308, 0, -1e308, NAN, 0, 0, 1);
    EXPECT_EQ(img->Width(), w);
    EXPECT_EQ(img->Height(), h);
  }
  auto constant = MakeGrayRGB(16, 16, [](int, int) { return 60; });
  auto p = TImageProc::CreateFromBitmap(constant.get());
  p->Lens(8, 8, 12, 12, 4);
  p->Wave(3, 4, 90, true);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(constant->GetPixels_ix24RGB(x, y).r, 60);
}
