// Perspective drawing, projection with its mirror image, and reflection.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixresample.h"
#include "proc_fixture.h"

namespace {
using Perspective = ProcTest;

// Both 11 and 9 are odd, so modulo 256 the second component gives y and the first then gives x: up
// to 256 pixels a side no two pixels share a colour. A sample taken one pixel off is therefore
// noticed, even though the casts wrap.
std::unique_ptr<TIXBitmap> Coded(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) { return TRGB{std::uint8_t(x * 9 + y), std::uint8_t(y * 11 + 1), std::uint8_t(x + y * 16)}; });
}

bool Equal(const TRGB& a, const TRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Compares three bytes a pixel, so both bitmaps must be 24-bit. Row padding and alpha are not
// looked at; tests that care about alpha check it themselves.
bool SamePixels(TIXBitmap* a, TIXBitmap* b) {
  if (a->Width() != b->Width() || a->Height() != b->Height()) return false;
  for (int y = 0; y < a->Height(); ++y)
    if (std::memcmp(a->GetScanLine(y), b->GetScanLine(y), std::size_t(a->Width()) * 3) != 0) return false;
  return true;
}
}  // namespace

TEST_F(Perspective, AxisAlignedQuadIsANearestNeighbourResize) {
  // 1:1 and halving: every destination pixel samples the source pixel that pixel
  // replication picks; the rest of the target is untouched.
  for (const int factor : {1, 2, 3}) {
    auto source = Coded(10 * factor, 8 * factor);
    source->AlphaChannel()->Fill(0);
    for (int y = 0; y < source->Height(); ++y)
      for (int x = 0; x < source->Width(); ++x) source->SetAlpha(x, y, std::uint8_t(x * 20 + y));
    auto target = MakeGrayRGB(40, 30, [](int, int) { return 7; });
    auto p = TImageProc::CreateFromBitmap(target.get());
    // The corners run clockwise from the top left. Right and bottom edges are exclusive: 5 to 15
    // by 4 to 12 covers 10 x 8 pixels, the size of the expected bitmaps.
    p->PerspectiveDraw(source.get(), 5, 4, 15, 4, 15, 12, 5, 12, -1, -1, false);
    TIXBitmap expected(10, 8, ix24RGB);
    IXStretchNearest(source.get(), &expected);
    TIXBitmap expectedAlpha(10, 8, ix8g);
    // Alpha is resized as a gray image of its own, so it must follow the same sample positions as
    // the colours.
    IXStretchNearest(source->AlphaChannel(), &expectedAlpha);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 5 && x < 15 && y >= 4 && y < 12;
        const TRGB want = inside ? expected.GetPixels_ix24RGB(x - 5, y - 4) : TRGB{7, 7, 7};
        ASSERT_TRUE(Equal(target->GetPixels_ix24RGB(x, y), want)) << factor << ": " << x << "," << y;
        // Outside the quad the target stays opaque, although drawing has brought in the source's
        // alpha inside it.
        ASSERT_EQ(target->GetAlpha(x, y), inside ? expectedAlpha.GetPixels_ix8(x - 5, y - 4) : 255) << x << "," << y;
      }
  }
}

TEST_F(Perspective, MergingBlendsByTheSourceAlphaRoundingDown) {
  // The results equal (source x alpha + 100 x (256 - alpha)) / 256, cut to an integer. For 200 at
  // alpha 255 that is 51100 / 256 = 199.6, so 199: even a fully opaque source does not quite reach
  // its own level.
  struct Case {
    int source, alpha, result;
  } cases[] = {{200, 128, 150}, {0, 128, 50}, {0, 1, 99}, {200, 255, 199}, {200, 0, 100}};
  for (const Case& c : cases) {
    auto source = MakeGrayRGB(4, 4, [&](int, int) { return c.source; });
    source->AlphaChannel()->Fill(c.alpha);
    auto target = MakeGrayRGB(6, 6, [](int, int) { return 100; });
    auto p = TImageProc::CreateFromBitmap(target.get());
    p->PerspectiveDraw(source.get(), 1, 1, 5, 1, 5, 5, 1, 5, -1, -1, true);
    EXPECT_EQ(target->GetPixels_ix24RGB(2, 2).g, c.result) << c.source << " " << c.alpha;
    EXPECT_EQ(target->GetPixels_ix24RGB(0, 0).g, 100);
    // Merging uses up the source's alpha in the blend and must not give the target a channel.
    EXPECT_FALSE(target->HasAlphaChannel());
  }
  // The caller's source keeps its format and gets no alpha channel.
  auto gray = MakeGray8(4, 4, [](int x, int) { return x * 60; });
  auto target = MakeGrayRGB(6, 6, [](int, int) { return 0; });
  TImageProc::CreateFromBitmap(target.get())->PerspectiveDraw(gray.get(), 1, 1, 5, 1, 5, 5, 1, 5, -1, -1, false);
  EXPECT_EQ(gray->PixelFormat(), ix8g);
  EXPECT_FALSE(gray->HasAlphaChannel());
  // The quad is as large as the source, so target column 4 reads source column 3: 3 x 60 = 180.
  EXPECT_EQ(target->GetPixels_ix24RGB(4, 2).r, 180);
}

TEST_F(Perspective, DegenerateAndWildQuadsDrawNothingOrStayInside) {
  auto source = Coded(9, 7);
  const TIXQuadCoords nothing[] = {
      {5, 5, 5, 5, 10, 10, 0, 10},        // x0 = x1
      {0, 5, 10, 0, 10, 5, 0, 10},        // y0 = y2
      {-1, -1, -1, -1, -1, -1, -1, -1},   // wholly outside (the extent would be 0)
      {-9, -3, -5, -3, -5, -1, -9, -1},   // left of and above the target
      {0, 0, 10, 10, 20, 20, 30, 30},     // corners on one line
      {0, 0, 10, 10, 20, 20, 10, 10},     // a parallelogram folded onto a line
  };
  for (const TIXQuadCoords& q : nothing) {
    auto target = Coded(30, 30);
    // Copied before the draw, as the reference for an unchanged target.
    TIXBitmap before(target.get());
    TImageProc::CreateFromBitmap(target.get())
        ->PerspectiveDraw(source.get(), q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3, 0, 255, false);
    EXPECT_TRUE(SamePixels(target.get(), &before)) << q.x0 << "," << q.y0 << " " << q.x1 << "," << q.y1;
  }
  // Huge, crossed and inside-out quads only have to stay inside both images.
  const TIXQuadCoords wild[] = {{-2000000000, -2000000000, 2000000000, -2000000000, 2000000000, 2000000000, -2000000000,
                                 2000000000},
                                {0, 0, 29, 29, 29, 0, 0, 29},
                                {29, 29, 0, 29, 0, 0, 29, 0},
                                {2147483647, 0, 0, 2147483647, -2147483647, 3, 5, -2147483647}};
  // The first quad is 4000000000 wide, more than a 32-bit int can hold, so differences of such
  // corners need a wider type.
  for (const TIXQuadCoords& q : wild)
    for (bool merge : {false, true}) {
      auto target = Coded(30, 30);
      TImageProc::CreateFromBitmap(target.get())
          ->PerspectiveDraw(source.get(), q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3, 10, 300, merge);
      // Nothing is said about the pixels; the point is that each draw returns without touching
      // memory outside the images.
      EXPECT_EQ(target->Width(), 30);
    }
  auto target = Coded(30, 30);
  TIXBitmap empty;
  // An empty bitmap and a null pointer are both accepted as the source.
  TImageProc::CreateFromBitmap(target.get())->PerspectiveDraw(&empty, 0, 0, 9, 0, 9, 9, 0, 9, -1, -1, false);
  TImageProc::CreateFromBitmap(target.get())->PerspectiveDraw(nullptr, 0, 0, 9, 0, 9, 9, 0, 9, -1, -1, false);
}

TEST_F(Perspective, ProjectDrawFlatIsACentredRectangleWithAnOptionalMirror) {
  auto source = Coded(20, 10);
  for (const bool mirror : {false, true}) {
    auto target = MakeGrayRGB(100, 80, [](int, int) { return 0; });
    auto p = TImageProc::CreateFromBitmap(target.get());
    // The 20 x 10 source is fitted into 40 x 40 with its proportions kept: min(40 / 20, 40 / 10) =
    // 2 gives 40 x 20, centred on (50, 40). Without rotation the depth of 500 does not alter the
    // size. A minimum alpha of -1 switches the mirror off, 0 switches it on.
    const TIXQuadCoords q = p->ProjectDraw(source.get(), 50, 40, 40, 40, 500, 0, 0, 0, 0, mirror ? 0 : -1, 255, false);
    EXPECT_EQ(q.x0, 30);
    EXPECT_EQ(q.y0, 30);
    EXPECT_EQ(q.x1, 70);
    EXPECT_EQ(q.y1, 30);
    EXPECT_EQ(q.x2, 70);
    EXPECT_EQ(q.y2, 50);
    EXPECT_EQ(q.x3, 30);
    EXPECT_EQ(q.y3, 50);
    // Doubled: even offsets sample the source pixel at half the offset.
    EXPECT_TRUE(Equal(target->GetPixels_ix24RGB(30 + 8, 30 + 6), source->GetPixels_ix24RGB(4, 3)));
    EXPECT_EQ(target->GetAlpha(38, 36), 255);
    // Below the seam: nothing, or the source upside down fading downwards.
    if (!mirror) {
      for (int y = 51; y < 80; ++y) ASSERT_EQ(target->GetPixels_ix24RGB(40, y).g, 0) << y;
    } else {
      // Row 52 is 2 below the seam at 50, which is 1 in source rows, and 10 - 1 = 9. Row 68 is 18
      // below, so it reads row 10 - 9 = 1.
      EXPECT_TRUE(Equal(target->GetPixels_ix24RGB(32, 52), source->GetPixels_ix24RGB(1, 9)));
      EXPECT_EQ(target->GetAlpha(32, 52), 229);  // row 9 of 10: 0.9 x 255
      EXPECT_TRUE(Equal(target->GetPixels_ix24RGB(32, 68), source->GetPixels_ix24RGB(1, 1)));
      // Row 1 of 10 gives 0.1 x 255 = 25.5, cut to 25.
      EXPECT_EQ(target->GetAlpha(32, 68), 25);
      // The mirror is as tall as the image, 20 rows, so it ends at row 70.
      EXPECT_EQ(target->GetPixels_ix24RGB(40, 75).g, 0);
    }
  }
  // The scaled form: the same rectangle from scale 2.
  auto target = MakeGrayRGB(100, 80, [](int, int) { return 0; });
  const TIXQuadCoords q = TImageProc::CreateFromBitmap(target.get())
                              ->ProjectDraw(source.get(), 50, 40, 2.0, 500, 0, 0, 0, 0, -1, -1, false);
  EXPECT_EQ(q.x0, 30);
  EXPECT_EQ(q.y2, 50);
}

TEST_F(Perspective, ProjectDrawBehindTheViewerOrFromNothingDrawsNothing) {
  auto source = Coded(20, 10);
  struct Case {
    // At depth 5 and 60 degrees the half height 10 swings 8.66 towards the viewer, past the depth.
    // In the last case the half width 20 does the same against a depth of 10.
    double depth, rotateX, rotateY;
  } cases[] = {{5, 60, 0}, {0, 0, 0}, {-50, 0, 0}, {10, 0, 89.9}};
  for (const Case& c : cases) {
    auto target = Coded(100, 80);
    TIXBitmap before(target.get());
    // The mirror is switched on here, so it must be left out together with the image.
    const TIXQuadCoords q = TImageProc::CreateFromBitmap(target.get())
                                ->ProjectDraw(source.get(), 50, 40, 40, 40, c.depth, 3, -2, c.rotateX, c.rotateY, 0, 255,
                                              false);
    EXPECT_TRUE(SamePixels(target.get(), &before)) << c.depth << " " << c.rotateX << " " << c.rotateY;
    EXPECT_FALSE(target->HasAlphaChannel());
    (void)q;
  }
  // The quad is still reported: behind-the-viewer corners come out on the far side.
  auto target = Coded(100, 80);
  const TIXQuadCoords q =
      TImageProc::CreateFromBitmap(target.get())->ProjectDraw(source.get(), 50, 40, 40, 40, 5, 0, 0, 60, 0, -1, -1, false);
  // The divisor is 5 - 8.66 = -3.66, so -100 / -3.66 = 27.3 and x0 is 77: a left corner that lands
  // right of the centre.
  EXPECT_EQ(q.x0, 50 + int(-20 * 5 / (5 - 10 * std::sin(M_PI / 3))));
  // An empty source has no size to fit: nothing, and an empty quad.
  TIXBitmap empty;
  // Taken after the draw above, so the final comparison covers only the two calls in the loop.
  TIXBitmap before(target.get());
  // The cast gives both list elements one type; a bare nullptr would stop the list's type from
  // being deduced.
  for (TIXBitmap* s : {&empty, static_cast<TIXBitmap*>(nullptr)}) {
    const TIXQuadCoords z = TImageProc::CreateFromBitmap(target.get())->ProjectDraw(s, 50, 40, 40, 40, 500, 0, 0, 0, 0, 0, 255, false);
    // The OR of all eight coordinates is zero only if each of them is.
    EXPECT_EQ(z.x0 | z.y0 | z.x1 | z.y1 | z.x2 | z.y2 | z.x3 | z.y3, 0);
  }
  EXPECT_TRUE(SamePixels(target.get(), &before));
}

TEST_F(Perspective, ReflectionMirrorsTheImageThroughAFadingAlpha) {
  struct Case {
    int minAlpha, maxAlpha, percentage;
  } cases[] = {{0, 255, 0}, {0, 255, 100}, {40, 255, 100}, {0, 100, 100}, {0, 255, 50}};
  for (const Case& c : cases) {
    const int W = 6, H = 5;
    auto img = Coded(W, H);
    // Alpha runs from 150 to 204, so the fade has to scale the existing alpha and not start from
    // 255.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) img->SetAlpha(x, y, std::uint8_t(150 + x * 10 + y));
    TIXBitmap before(img.get());
    TImageProc::CreateFromBitmap(img.get())->Reflection(c.minAlpha, c.maxAlpha, c.percentage);
    ASSERT_EQ(img->Width(), W);
    ASSERT_EQ(img->Height(), 2 * H);
    for (int r = 0; r < H; ++r)
      for (int x = 0; x < W; ++x) {
        ASSERT_TRUE(Equal(img->GetPixels_ix24RGB(x, r), before.GetPixels_ix24RGB(x, r)));
        // Row r returns at 2 * H - 1 - r: with H = 5, row 4 is repeated at row 5 right below the
        // seam and row 0 at row 9.
        ASSERT_TRUE(Equal(img->GetPixels_ix24RGB(x, 2 * H - 1 - r), before.GetPixels_ix24RGB(x, r)));
        ASSERT_EQ(img->GetAlpha(x, r), before.GetAlpha(x, r));
        const int a = before.GetAlpha(x, r);
        // At 50 percent, row 4 with alpha 154 gives (0.8 - 0.5) x 154 = 46.2, so 46. Row 0 gives a
        // negative value, which the lower limit lifts to 0.
        const int fade = int(std::trunc((double(r) / H - (100 - c.percentage) / 100.0) * a));
        // The maximum is applied first and the minimum last, so the minimum wins: with 40 as the
        // minimum, row 0 fades to 0 and ends at 40.
        const int want = std::max(c.minAlpha, std::min(c.maxAlpha, std::min(a, fade)));
        ASSERT_EQ(img->GetAlpha(x, 2 * H - 1 - r), std::clamp(want, 0, 255)) << c.percentage << " row " << r;
      }
    EXPECT_FALSE(img->AlphaChannel()->Full());
  }
  // (0, 255, 0): the whole lower half transparent; (0, 255, 100): the bottom row
  // transparent and the row at the seam nearly as opaque as the one it mirrors.
  auto img = Coded(4, 10);
  TImageProc::CreateFromBitmap(img.get())->Reflection(0, 255, 100);
  EXPECT_EQ(img->GetAlpha(1, 19), 0);
  // Without an alpha set the image counts as opaque, and row 10 mirrors row 9: 0.9 x 255 = 229.5,
  // cut to 229.
  EXPECT_EQ(img->GetAlpha(1, 10), 229);
}
