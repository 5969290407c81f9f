// Resampling: size completion, the dispatch by format and filter, the kernel
// weights, the fast, projection and area paths.
#include <array>
#include <cstring>

#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixresample_kernel.h"
#include "proc_fixture.h"

namespace {
// Checks resampling by giving small synthetic images to the library and comparing the pixels with
// values worked out by hand. Resampled makes the destination that most tests inspect, Uniform and
// the row readers turn the result into something comparable, and Row16 supplies 16-bit rows whose
// wide range lets single weights be read off. Other tests call one path directly, bypassing the
// choice by format and filter. The fixture resets the global settings around each test, so a core
// count set in one does not reach the next. The list below drives the constant-image test, so a
// filter left out of it is not covered there.
const TResampleFilter kAllFilters[] = {rfNone,   rfTriangle,   rfHermite,  rfBell,     rfBSpline,
                                       rfLanczos3, rfMitchell, rfNearest,  rfLinear,   rfFastLinear,
                                       rfBilinear, rfBicubic,  rfProjectBW, rfProjectWB};

// The destination starts in the source's format and its size is the requested size. IXResample may
// change that format, as ResultFormats shows, so callers read PixelFormat from the result instead
// of assuming the source's.
std::unique_ptr<TIXBitmap> Resampled(TIXBitmap* src, int w, int h, TResampleFilter f) {
  auto d = MakeImage(w, h, src->PixelFormat());
  IXResample(src, d.get(), f);
  return d;
}

// Every pixel of the image as its colour (any format).
bool Uniform(TIXBitmap* b, TRGB c) {
  // An image without pixels counts as uniform, so a caller that needs real pixels has to check the
  // size as well.
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x)
      if (!IXSameRGB(b->GetPixels(x, y), c)) return false;
  return true;
}

// The length of v is the width. Values must lie in 0..65535, since the cast wraps anything else.
std::unique_ptr<TIXBitmap> Row16(std::vector<int> v) {
  auto b = MakeImage(int(v.size()), 1, ix16g);
  for (int x = 0; x < int(v.size()); ++x) b->SetPixels_ix16g(x, 0, std::uint16_t(v[std::size_t(x)]));
  return b;
}
}  // namespace

using Resample = ProcTest;

TEST_F(Resample, SizeCompletion) {
  // A -1 is worked out from the other side: 300 * 800 / 600 = 400. With keep set the size shrinks
  // to the source's proportions: 200 x 100 becomes 133 x 100, as 100 * 800 / 600 = 133.3. A side
  // that would fall to 0 becomes 1 (10 * 1 / 1000), 60000 * 70000 needs more than 32 signed bits
  // on the way, and 100000 * 100000 / 3 is limited to 2147483647. Other negative sizes pass
  // through unchanged.
  struct Case {
    int w, h, sw, sh;
    bool keep;
    int ew, eh;
  } cases[] = {
      {-1, 300, 800, 600, false, 400, 300},   {200, -1, 800, 600, false, 200, 150},
      {-1, 0, 800, 600, false, 1, 600},       {200, 100, 800, 600, true, 133, 100},
      {-200, 100, 800, 600, true, 200, 100},  {0, 0, 800, 600, false, 800, 600},
      {-3, -4, 800, 600, false, -3, -4},      {-1, 60000, 70000, 70000, false, 60000, 60000},
      {10, 10, 1000, 1, true, 10, 1},         {-1, 100000, 100000, 3, false, 2147483647, 100000},
  };
  for (const Case& c : cases) {
    // The call rewrites both sizes in place, so it gets copies and the case stays intact for the
    // messages.
    int w = c.w, h = c.h;
    IXCalcResampleSize(w, h, c.sw, c.sh, c.keep);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
}

// A flat image exposes weights that are not normalised. The rounded Lanczos3 weights at half-pixel
// distances sum to 254, so dividing by a fixed 256 would turn 200 into 198.
TEST_F(Resample, ConstantImagesStayConstantOnEveryPath) {
  IXGetGlobalSettings()->SetDefaultCoresCount(2);  // hundreds of small resamples: few threads each
  const TRGB colour = IXMakeRGB(200, 90, 30);
  // Sources one pixel wide or high leave no neighbour to interpolate with in that direction.
  struct Src {
    TIXPixelFormat pf;
    int w, h;
  } sources[] = {{ix24RGB, 37, 23}, {ix8g, 37, 23}, {ix16g, 37, 23}, {ix8p, 37, 23}, {ix48RGB, 37, 23},
                 {ix24RGB, 1, 23},  {ix24RGB, 37, 1}, {ix8g, 1, 9},   {ix24RGB, 1, 1}};
  // The sizes enlarge, reduce, mix both directions and collapse to one pixel; 37 x 60 keeps the
  // width of the 37-pixel sources while changing their height.
  const int sizes[][2] = {{80, 50}, {9, 7}, {1, 31}, {29, 1}, {1, 1}, {37, 60}};
  for (const Src& s : sources)
    for (TResampleFilter f : kAllFilters) {
      if (f == rfProjectBW || f == rfProjectWB) continue;  // they keep only black and white
      auto src = MakeImage(s.w, s.h, s.pf);
      if (s.pf == ix8p) {
        // Index 4 rather than 0 makes a lost palette or a lost index visible as a wrong colour.
        src->SetPalette(4, colour);
        src->Fill(4);
      } else {
        for (int y = 0; y < s.h; ++y)
          for (int x = 0; x < s.w; ++x) src->SetPixels(x, y, colour);
      }
      // Read back rather than taken from colour, because the gray formats cannot hold 200, 90, 30
      // and store a level instead.
      const TRGB expect = src->GetPixels(0, 0);
      for (const auto& sz : sizes) {
        auto d = Resampled(src.get(), sz[0], sz[1], f);
        // Stops here on a wrong width, since Uniform alone would accept an image with no pixels.
        ASSERT_EQ(d->Width(), sz[0]);
        EXPECT_TRUE(Uniform(d.get(), expect)) << int(s.pf) << " " << s.w << "x" << s.h << " filter " << int(f) << " to "
                                              << sz[0] << "x" << sz[1];
      }
    }
  // Black and white sources, including the projections.
  for (TResampleFilter f : kAllFilters)
    for (bool white : {false, true}) {
      auto src = MakeImage(19, 13, ix1g);
      src->Fill(white ? 1 : 0);
      for (const auto& sz : sizes) {
        auto d = Resampled(src.get(), sz[0], sz[1], f);
        EXPECT_TRUE(Uniform(d.get(), white ? IXMakeRGB(255, 255, 255) : IXMakeRGB(0, 0, 0)))
            << "1 bit filter " << int(f) << " to " << sz[0] << "x" << sz[1];
      }
    }
}

TEST_F(Resample, ResultFormats) {
  // The result format depends on both source and filter. ix48RGB survives rfBilinear and rfNone
  // but becomes ix24RGB under rfLanczos3; ix1g stays 1-bit under rfNone and the projections, while
  // rfTriangle needs gray levels in between and gives ix24RGB. The projections turn ix24RGB and
  // ix8p into ix1g but leave ix16g alone.
  struct Case {
    TIXPixelFormat src;
    TResampleFilter f;
    TIXPixelFormat out;
  } cases[] = {{ix8p, rfLanczos3, ix24RGB},    {ix24RGB, rfProjectBW, ix1g},  {ix48RGB, rfBilinear, ix48RGB},
               {ix48RGB, rfNone, ix48RGB},     {ix48RGB, rfLanczos3, ix24RGB}, {ix1g, rfProjectWB, ix1g},
               {ix1g, rfTriangle, ix24RGB},    {ix1g, rfNone, ix1g},          {ix16g, rfFastLinear, ix16g},
               {ix16g, rfProjectBW, ix16g},    {ix8g, rfBicubic, ix8g},       {ix32f, rfBicubic, ix24RGB},
               {ixCMYK, rfFastLinear, ix24RGB}, {ix8p, rfProjectWB, ix1g},    {ix32RGB, rfMitchell, ix24RGB}};
  for (const Case& c : cases) {
    auto src = MakeImage(6, 5, c.src);
    src->Fill(0);
    auto d = Resampled(src.get(), 11, 3, c.f);
    EXPECT_EQ(d->PixelFormat(), c.out) << int(c.src) << " " << int(c.f);
    EXPECT_EQ(d->Width(), 11);
  }
}

TEST_F(Resample, ImpulseShowsTheRoundedKernelWeights) {
  // Lanczos3 at half-pixel distances rounds to 156, -35 and 6 (sum 254). A dip of
  // 25400 in a field of 30000 shows each weight times 100 at a 2x enlargement.
  std::vector<int> row(20, 30000);
  // The dip leaves 4600, still inside the 16-bit range, and the negative weights only lift the
  // field to 33500, so no result here is clipped.
  row[10] = 30000 - 25400;
  auto src = Row16(row);
  // 39 rather than 40 pixels, because the end pixels map onto each other: (39 - 1) / (20 - 1) = 2
  // exactly.
  auto d = MakeImage(39, 1, ix16g);
  IXResample(src.get(), d.get(), rfLanczos3);
  EXPECT_EQ(d->GetPixels_ix16g(20, 0), 4600) << "destination 2 j sits on source j";
  // Destination 19 sits at source 9.5, half a pixel from the dip, so it loses 25400 * 156 / 254 =
  // 15600. Dividing by the true sum 254 is what keeps the numbers whole.
  EXPECT_EQ(d->GetPixels_ix16g(19, 0), 30000 - 15600);
  EXPECT_EQ(d->GetPixels_ix16g(21, 0), 30000 - 15600);
  // Source position 8.5 is 1.5 pixels from the dip, where the weight is -35, so the dip raises the
  // value.
  EXPECT_EQ(d->GetPixels_ix16g(17, 0), 30000 + 3500);
  EXPECT_EQ(d->GetPixels_ix16g(23, 0), 30000 + 3500);
  EXPECT_EQ(d->GetPixels_ix16g(15, 0), 30000 - 600);
  // Source position 6.5 is 3.5 pixels away, outside the kernel's reach of 3.
  EXPECT_EQ(d->GetPixels_ix16g(13, 0), 30000);
  // Reduction: triangle weights scaled by sx. 9 -> 5 (sx 0.5): centre 2 j, weights
  // 64, 128, 64 at distances 1, 0, 1.
  auto src2 = Row16({0, 0, 0, 0, 25600, 0, 0, 0, 0});
  auto d2 = MakeImage(5, 1, ix16g);
  IXResample(src2.get(), d2.get(), rfTriangle);
  // Destination 2 is centred on the impulse at source 4: 25600 * 128 / 256 = 12800. Destination 1
  // is centred on source 2, two pixels away, where the stretched triangle has reached 0.
  EXPECT_EQ(d2->GetPixels_ix16g(2, 0), 12800);
  EXPECT_EQ(d2->GetPixels_ix16g(1, 0), 0);
  auto src3 = Row16({0, 0, 0, 25600, 0, 0, 0, 0, 0});
  IXResample(src3.get(), d2.get(), rfTriangle);
  // Source 3 lies one pixel from both centres, 2 and 4, so each result gets 25600 * 64 / 256 =
  // 6400.
  EXPECT_EQ(d2->GetPixels_ix16g(1, 0), 6400);
  EXPECT_EQ(d2->GetPixels_ix16g(2, 0), 6400);
  // The same through the 24-bit two-pass path (edges mirrored).
  auto rgb = MakeGrayRGB(5, 1, [](int x, int) { return x == 0 ? 255 : 0; });
  auto d3 = MakeImage(9, 1, ix24RGB);
  IXResample(rgb.get(), d3.get(), rfTriangle);
  // Destination 1 falls halfway between 255 and 0; 127.5 is cut to 127.
  EXPECT_EQ(ByteRow(d3.get(), 0, 3, 1), (std::vector<int>{255, 127, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Resample, StrongReductionsKeepTheirColour) {
  // 1/600: every weight in 256ths rounds to 0, so the pixel uses them unrounded.
  auto wide = MakeRGB(30000, 2, [](int x, int) { return IXMakeRGB(200, std::uint8_t(x % 2 ? 100 : 50), 10); });
  auto d = Resampled(wide.get(), 50, 1, rfLanczos3);
  for (int x = 0; x < 50; ++x) {
    const TRGB c = d->GetPixels(x, 0);
    ASSERT_EQ(c.r, 200) << x;
    ASSERT_NEAR(c.g, 75, 2) << x;
  }
  // The same kind of reduction down a column, first in 8-bit gray and then in 24 bits.
  auto tall = MakeGray8(1, 30000, [](int, int) { return 140; });
  auto t = Resampled(tall.get(), 1, 40, rfTriangle);
  EXPECT_TRUE(Uniform(t.get(), IXMakeRGB(140, 140, 140)));
  auto tall24 = MakeGrayRGB(2, 30000, [](int, int) { return 90; });
  EXPECT_TRUE(Uniform(Resampled(tall24.get(), 1, 45, rfMitchell).get(), IXMakeRGB(90, 90, 90)));
}

TEST_F(Resample, FastLinearRows) {
  // Enlarging steps by source width over destination width and cuts fractions: 2 to 6 pixels
  // samples at 0, 1/3, 2/3 and 1, giving 200, 133, 66 and 0. Positions past the last source pixel
  // repeat it. An unchanged size copies the row.
  struct Case {
    std::vector<int> src;
    int dw;
    std::vector<int> out;
  } cases[] = {{{200, 0}, 6, {200, 133, 66, 0, 0, 0}},
               {{0, 200}, 4, {0, 100, 200, 200}},
               {{10, 20, 30, 40}, 2, {20, 30}},
               {{10, 20, 30, 40, 50}, 5, {10, 20, 30, 40, 50}}};
  for (const Case& c : cases) {
    auto src = MakeGray8(int(c.src.size()), 1, [&](int x, int) { return c.src[std::size_t(x)]; });
    auto d8 = MakeImage(c.dw, 1, ix8g);
    IXResampleFastLinear8(src.get(), d8.get(), nullptr, nullptr);
    EXPECT_EQ(ByteRow(d8.get(), 0), c.out);
    // The same values down a column through the 24-bit path.
    auto col = MakeGrayRGB(1, int(c.src.size()), [&](int, int y) { return c.src[std::size_t(y)]; });
    auto d24 = MakeImage(1, c.dw, ix24RGB);
    IXResampleFastLinear24(col.get(), d24.get(), nullptr, nullptr);
    std::vector<int> got;
    for (int y = 0; y < c.dw; ++y) got.push_back(d24->GetPixels(0, y).g);
    EXPECT_EQ(got, c.out);
  }
  // An unchanged width averages each column with the next one.
  auto src = MakeGray8(3, 2, [](int x, int) { return x * 30; });
  auto d = MakeImage(3, 4, ix8g);
  IXResampleFastLinear8(src.get(), d.get(), nullptr, nullptr);
  // Columns 0, 30 and 60 give 15 and 45; the last column has no next one and keeps 60. This
  // differs from the unchanged 5-pixel row above, where the height stays the same too.
  EXPECT_EQ(ByteRow(d.get(), 0), (std::vector<int>{15, 45, 60}));
  // 16-bit steps use 64-bit products.
  auto s16 = Row16({65535, 0});
  auto d16 = MakeImage(4, 1, ix16g);
  IXResampleFastLinear16(s16.get(), d16.get(), nullptr, nullptr);
  // Destination 1 is halfway between 65535 and 0, and 32767.5 is cut to 32767.
  EXPECT_EQ(d16->GetPixels_ix16g(1, 0), 65535 - 32768);
}

TEST_F(Resample, FastLinearEightBitBoxesMatchTheWideSums) {
  // 8-bit reductions take running sums and 32-bit multiply-shifts; the 16-bit
  // path sums in 64 bits and must give the same averages of the same values.
  const auto v = [](int x, int y) { return int((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 7) & 255; };
  // 997 to 211 has a ratio that is not whole, so box borders fall unevenly; 640 x 480 to one pixel
  // gives the largest reduction of the three.
  for (const auto& [sw, sh, dw, dh] : {std::array{997, 23, 211, 4}, {640, 480, 1, 1}, {5, 700, 3, 6}}) {
    auto s8 = MakeGray8(sw, sh, v);
    auto s16 = MakeImage(sw, sh, ix16g);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) s16->SetPixels_ix16g(x, y, std::uint16_t(v(x, y)));
    auto d8 = MakeImage(dw, dh, ix8g), d16 = MakeImage(dw, dh, ix16g);
    IXResampleFastLinear8(s8.get(), d8.get(), nullptr, nullptr);
    IXResampleFastLinear16(s16.get(), d16.get(), nullptr, nullptr);
    for (int y = 0; y < dh; ++y)
      for (int x = 0; x < dw; ++x) ASSERT_EQ(ByteRow(d8.get(), y)[std::size_t(x)], d16->GetPixels_ix16g(x, y)) << sw << " " << x << "," << y;
  }
}

TEST_F(Resample, BlackAndWhitePaths) {
  // A one-pixel white line on black keeps every row it crosses under rfProjectBW;
  // rfProjectWB keeps black instead and loses it.
  auto img = MakeRGB(16, 16, [](int x, int) { return x == 5 ? IXMakeRGB(255, 255, 255) : IXMakeRGB(0, 0, 0); });
  auto bw = Resampled(img.get(), 4, 4, rfProjectBW);
  ASSERT_EQ(bw->PixelFormat(), ix1g);
  // Destination k covers source columns 4 (k - 1) .. 4 k.
  for (int y = 0; y < 4; ++y) EXPECT_EQ(BitRow(bw.get(), y), (std::vector<int>{0, 0, 1, 0})) << y;
  auto wb = Resampled(img.get(), 4, 4, rfProjectWB);
  // Every box also holds black columns, so none may turn white.
  EXPECT_TRUE(Uniform(wb.get(), IXMakeRGB(0, 0, 0)));
  // The same on a 1-bit source, and a horizontal line.
  auto one = MakeImage(16, 16, ix1g);
  one->Fill(0);
  for (int x = 0; x < 16; ++x) one->SetPixels_ix1g(x, 9, true);
  auto p1 = Resampled(one.get(), 4, 4, rfProjectBW);
  // Row 3 covers source rows 8..12 and meets the line at row 9; row 1 covers 0..4 and does not.
  EXPECT_EQ(BitRow(p1.get(), 3), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(BitRow(p1.get(), 1), (std::vector<int>{0, 0, 0, 0}));
  // 1 bit enlarged in width and reduced in height: interpolated both ways.
  auto bits = MakeImage(2, 4, ix1g);
  bits->Fill(0);
  bits->SetPixels_ix1g(0, 0, true);
  bits->SetPixels_ix1g(0, 1, true);
  auto g = Resampled(bits.get(), 4, 2, rfFastLinear);
  ASSERT_EQ(g->PixelFormat(), ix24RGB);
  // Columns are sampled at 0, 0.5, 1 and 1.5, giving 255, 127 and then the black right pixel. Row
  // 1 starts at source row 2, below the white bits.
  EXPECT_EQ(ByteRow(g.get(), 0, 3, 0), (std::vector<int>{255, 127, 0, 0}));
  EXPECT_EQ(ByteRow(g.get(), 1, 3, 0), (std::vector<int>{0, 0, 0, 0}));
  // Both reduced: box averages of the bits.
  auto half = MakeImage(8, 8, ix1g);
  half->Fill(0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) half->SetPixels_ix1g(x, y, true);
  auto avg = Resampled(half.get(), 2, 2, rfFastLinear);
  EXPECT_EQ(avg->GetPixels(0, 0).r, 255);  // rows and columns 0..2 (the box starts clipped at 0)
  EXPECT_EQ(avg->GetPixels(1, 1).r, 255 * 10 / 25);  // columns 2..6 (2 white), rows 2..6
}

TEST_F(Resample, NearestNeighbourAndSinglePixels) {
  // Each value names its source pixel: 12 is column 2 of row 1.
  auto src = MakeGray8(3, 2, [](int x, int y) { return x + 10 * y; });
  auto d = Resampled(src.get(), 7, 5, rfNone);
  // Destination x reads source column x * 3 / 7 cut to a whole number: 3 gives 1 and 5 gives 2.
  // Row 4 reads row 4 * 2 / 5 = 1.
  EXPECT_EQ(ByteRow(d.get(), 0), (std::vector<int>{0, 0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(ByteRow(d.get(), 4), (std::vector<int>{10, 10, 10, 11, 11, 12, 12}));
  auto pal = MakeImage(2, 1, ix8p);
  pal->SetPalette(1, IXMakeRGB(1, 2, 3));
  pal->GetScanLine(0)[0] = pal->GetScanLine(0)[1] = 1;
  auto dp = Resampled(pal.get(), 5, 5, rfNone);
  EXPECT_TRUE(Uniform(dp.get(), IXMakeRGB(1, 2, 3))) << "the palette comes along";
  for (TIXPixelFormat pf : {ix24RGB, ix8p, ix16g, ix48RGB, ix32f}) {
    auto one = MakeImage(1, 1, pf);
    if (pf == ix8p) one->SetPalette(0, IXMakeRGB(7, 8, 9));
    else one->SetPixels(0, 0, IXMakeRGB(7, 8, 9));
    // Points the palette pixel at entry 0; in the other formats the byte is written back
    // unchanged.
    one->GetScanLine(0)[0] = pf == ix8p ? 0 : one->GetScanLine(0)[0];
    const TRGB c = one->GetPixels(0, 0);
    for (TResampleFilter f : {rfLanczos3, rfFastLinear, rfBicubic, rfTriangle}) {
      auto big = Resampled(one.get(), 50, 50, f);
      EXPECT_TRUE(Uniform(big.get(), c)) << int(pf) << " " << int(f);
    }
  }
}

TEST_F(Resample, AlphaChannelsComeAlong) {
  auto img = MakeGrayRGB(8, 8, [](int x, int) { return x * 30; });
  TIXBitmap* a = img->AlphaChannel();
  // Opaque above and transparent below, so the two corners checked later lie far from the border
  // and hold 255 and 0 under each filter tried.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) a->SetPixels_ix8(x, y, std::uint8_t(y < 4 ? 255 : 0));
  a->SetFull(false);
  for (TResampleFilter f : {rfLanczos3, rfFastLinear, rfNone, rfBilinear, rfProjectBW}) {
    // rfProjectBW is included because its result is a 1-bit image, which must still carry the
    // alpha channel.
    auto d = Resampled(img.get(), 4, 12, f);
    ASSERT_TRUE(d->HasAlphaChannel()) << int(f);
    EXPECT_EQ(d->AlphaChannel()->Width(), 4);
    EXPECT_EQ(d->AlphaChannel()->Height(), 12);
    EXPECT_FALSE(d->AlphaChannel()->Full());
    EXPECT_EQ(d->GetAlpha(0, 0), 255) << int(f);
    EXPECT_EQ(d->GetAlpha(3, 11), 0) << int(f);
  }
  // In place: the bitmap takes the new size, its alpha channel too.
  IXResampleInPlace(img.get(), rfTriangle, 16, 4);
  EXPECT_EQ(img->Width(), 16);
  EXPECT_EQ(img->AlphaChannel()->Height(), 4);
  // Bilinear enlargement next to transparent pixels keeps the opaque red exact.
  auto edge = MakeRGB(4, 2, [](int x, int) { return x < 2 ? IXMakeRGB(255, 0, 0) : IXMakeRGB(0, 255, 0); });
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) edge->AlphaChannel()->SetPixels_ix8(x, y, std::uint8_t(x < 2 ? 255 : 0));
  auto e = MakeImage(8, 4, ix24RGB);
  // The green columns 2 and 3 are transparent and must add nothing to the red ones beside them.
  IXAreaResample8(edge.get(), e.get(), edge->AlphaChannel(), false, nullptr, nullptr);
  for (int x = 0; x < 4; ++x) EXPECT_TRUE(IXSameRGB(e->GetPixels(x, 0), IXMakeRGB(255, 0, 0))) << x;
  auto plain = MakeImage(8, 4, ix24RGB);
  IXAreaResample8(edge.get(), plain.get(), nullptr, false, nullptr, nullptr);
  EXPECT_FALSE(IXSameRGB(plain->GetPixels(2, 0), IXMakeRGB(255, 0, 0))) << "without alpha the colours mix";
}

TEST_F(Resample, AreaPaths) {
  // A reduction by whole factors is an exact box average.
  auto src = MakeGray8(4, 2, [](int x, int y) { return x * 10 + y * 100; });
  auto d = MakeImage(2, 1, ix8g);
  IXAreaResample8(src.get(), d.get(), nullptr, false, nullptr, nullptr);
  // Each result averages a 2 x 2 box: (0 + 10 + 100 + 110) / 4 = 55 and (20 + 30 + 120 + 130) / 4
  // = 75.
  EXPECT_EQ(ByteRow(d.get(), 0), (std::vector<int>{55, 75}));
  // Bicubic enlargement of a hard edge overshoots and is limited to the range.
  auto edge = MakeGray8(6, 6, [](int x, int) { return x < 3 ? 0 : 255; });
  auto up = MakeImage(18, 18, ix8g);
  IXAreaResample8(edge.get(), up.get(), nullptr, true, nullptr, nullptr);
  EXPECT_EQ(up->GetPixels_ix8(0, 9), 0);
  EXPECT_EQ(up->GetPixels_ix8(17, 9), 255);
  auto s48 = MakeImage(4, 4, ix48RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) s48->SetPixels_ix48RGB(x, y, IXMakeRGB48(std::uint16_t(x * 20000), 5, 60000));
  auto d48 = MakeImage(2, 2, ix48RGB);
  IXAreaResample16(s48.get(), d48.get(), false, nullptr, nullptr);
  // Columns 0 and 1 hold 0 and 20000 in red, so their box averages to 10000.
  EXPECT_EQ(d48->GetPixels_ix48RGB(0, 0).r, 10000);
  EXPECT_EQ(d48->GetPixels_ix48RGB(1, 1).b, 60000);
  // On evenly spaced samples the cubic follows the straight line, so halfway between 100 and 200
  // is 150. The last two arguments are the limits, and the next call is cut to its upper limit
  // 200.
  EXPECT_NEAR(IXCubicInterpolate(0, 100, 200, 300, 0.5, 0, 255), 150, 1e-9);
  EXPECT_EQ(IXCubicInterpolate(0, 0, 255, 255, 0.9, 0, 200), 200);
}

TEST_F(Resample, ThreadCountDoesNotChangeTheResult) {
  auto img = MakeRGB(97, 61, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 7 + y), std::uint8_t(x * y), std::uint8_t(255 - y * 3)); });
  std::vector<std::vector<std::uint8_t>> results;
  // 150 result rows do not divide evenly among 8 threads, so the work has to be split into unequal
  // shares. The single-thread result is the reference.
  for (int cores : {1, 8, 3}) {
    IXGetGlobalSettings()->SetDefaultCoresCount(cores);
    auto d = Resampled(img.get(), 41, 150, rfLanczos3);
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < d->Height(); ++y) {
      const std::uint8_t* p = d->GetScanLine(y);
      // Copies the 41 * 3 pixel bytes only; row padding is not part of the result and could differ
      // between runs.
      bytes.insert(bytes.end(), p, p + 41 * 3);
    }
    results.push_back(bytes);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

TEST_F(Resample, StretchBlackAndWhiteRectangle) {
  auto src = MakeImage(8, 4, ix1g);
  src->Fill(0);
  for (int y = 0; y < 4; ++y)
    for (int x = 4; x < 8; ++x) src->SetPixels_ix1g(x, y, true);
  auto d = MakeImage(2, 1, ix24RGB);
  // The corners are inclusive: columns 4..7 and rows 0..3.
  IXStretchBWToGray24(src.get(), 4, 0, 7, 3, d.get());
  EXPECT_TRUE(Uniform(d.get(), IXMakeRGB(255, 255, 255))) << "only the white rectangle is read";
  IXStretchBWToGray24(src.get(), 2, 0, 5, 3, d.get());
  EXPECT_EQ(d->GetPixels(0, 0).r, 0) << "columns 2..3";
  // Column 3 is black and 4 and 5 are white, so 6 of the 9 pixels count: 170.
  EXPECT_EQ(d->GetPixels(1, 0).r, 255 * 6 / 9) << "columns 3..5, rows 0..2";
}

TEST_F(Resample, DividerMatchesIntegerDivision) {
  std::uint64_t seed = 12345;
  // A fixed seed and unsigned arithmetic that wraps at 64 bits give the same sequence on every
  // run.
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  for (int W : {1, 2, 3, 7, 255, 256, 257, 511, 1000, 4095, 65535, 70001}) {
    TIXDivider d;
    d.Set(W);
    // The quotient steps from 0 to 1 between W - 1 and W, where a multiplier rounded the wrong way
    // shows first.
    for (std::int64_t S : {std::int64_t(0), std::int64_t(1), std::int64_t(W - 1), std::int64_t(W), std::int64_t(2147483647)})
      ASSERT_EQ(d.DivClamp(S, 2147483647), S / W) << S << "/" << W;
    for (int i = 0; i < 20000; ++i) {
      // Dropping 33 bits leaves 31, so S covers 0..2147483647.
      const auto S = std::int64_t(next() >> 33);
      ASSERT_EQ(d.DivClamp(S, 2147483647), S / W) << S << "/" << W;
    }
    // A negative sum gives 0, the lower limit, not a negative quotient.
    EXPECT_EQ(d.DivClamp(-5, 255), 0);
    // A box sum past 2^31 (100000 samples of 65535) still divides exactly.
    const std::int64_t big = std::int64_t(65535) * 100000;
    // For W of 1, 2 and 3 the quotient of 6553500000 still exceeds the limit and is cut to it;
    // from 7 on it is exact.
    EXPECT_EQ(d.DivClamp(big, 2147483647), std::min<std::int64_t>(big / W, 2147483647));
  }
}
