// Colour-depth conversions and the 1-bit row helpers.
#include <cstring>
#include <random>

#include "imaging/container/ixcoloradjust.h"
#include "imaging/container/ixquantizer.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/ixcolordepth.h"
#include "proc_fixture.h"

using ColourDepth = ProcTest;

// The 6-by-3 ramp is dithered in place with the error of each pixel pushed to its neighbours. In
// row 0, 51 turns black and passes 7/16 of its error on, so 102 becomes about 124, still black;
// that error lifts 153 to about 207, which is white.
TEST_F(ColourDepth, FloydSteinbergDiffusesSerpentine) {
  // Worked out by hand: the second row runs right to left, which the third row shows.
  auto img = MakeGrayRGB(6, 3, [](int x, int) { return x * 51; });
  // Asking for the alpha channel gives the image one, so the check after the conversion shows that
  // this dither drops it. The pointer must not be used once the conversion has run.
  auto alpha = img->AlphaChannel();
  alpha->Fill(7);
  IXConvertToBWFloydSteinberg(img.get());
  ASSERT_EQ(img->PixelFormat(), ix1g);
  EXPECT_EQ(BitRow(img.get(), 0), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  // Coming from the right, pixel 3 falls from 153 to about 94 and turns black, and its error lifts
  // pixel 2 to about 176, white. A left-to-right pass would give these same six bits, so this row
  // alone cannot prove the direction.
  EXPECT_EQ(BitRow(img.get(), 1), (std::vector<int>{0, 0, 1, 0, 1, 1}));
  EXPECT_EQ(BitRow(img.get(), 2), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_FALSE(img->HasAlphaChannel());
  // Gray 128 starts white: Floor(128.5) reaches 128.
  auto mid = MakeGrayRGB(3, 1, [](int, int) { return 128; });
  IXConvertToBWFloydSteinberg(mid.get());
  EXPECT_EQ(BitRow(mid.get(), 0)[0], 1);
}

TEST_F(ColourDepth, OrderedDitherReproducesTheMatrix) {
  // A pixel is black for every uniform level up to its matrix value, so counting
  // the black levels of 64 uniform images gives M + 1 at each position.
  int black[8][8] = {};
  for (int level = 0; level < 64; ++level) {
    // Level 63 needs gray 252 with a channel below 251 (else it counts as near-white).
    auto img = MakeRGB(8, 8, [&](int, int) {
      // The + 1 puts the gray inside its band of four rather than on the edge: level 10 gives 41,
      // and 41 div 4 is 10 again.
      const auto v = std::uint8_t(level * 4 + 1);
      return level == 63 ? IXMakeRGB(255, 255, 230) : TRGB{v, v, v};
    });
    IXConvertToBWOrdered(img.get());
    ASSERT_EQ(img->PixelFormat(), ix1g);
    for (int y = 0; y < 8; ++y) {
      const std::vector<int> row = BitRow(img.get(), y);
      // Both the counter and the matrix are indexed by x first, then y; swapping them on one side
      // only would compare against the transposed matrix.
      for (int x = 0; x < 8; ++x) black[x][y] += row[std::size_t(x)] == 0;
    }
  }
  // A position holding 0 is black at level 0 only, so its count is 1; one holding 63 is black in
  // all 64 images. Hence the minus 1.
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) EXPECT_EQ(black[x][y] - 1, IXOrderedDitherMatrix[x][y]) << x << "," << y;
  // Two entries are checked as literals because the loop above only compares the dither with its
  // own table and would still pass if both changed together.
  EXPECT_EQ(IXOrderedDitherMatrix[0][1], 32);
  EXPECT_EQ(IXOrderedDitherMatrix[7][7], 21);
  // Near-white is white everywhere; 250 (level 62) is black only where M holds 62 or 63.
  for (int v : {251, 255, 250}) {
    auto img = MakeGrayRGB(8, 8, [&](int, int) { return v; });
    img->AlphaChannel()->Fill(9);
    IXConvertToBWOrdered(img.get());
    int blacks = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (!BitRow(img.get(), y)[std::size_t(x)]) {
          ++blacks;
          EXPECT_GE(IXOrderedDitherMatrix[x][y], 62);
        }
    EXPECT_EQ(blacks, v == 250 ? 2 : 0) << v;
    EXPECT_TRUE(img->HasAlphaChannel()) << "the ordered dither keeps the alpha channel";
  }
}

TEST_F(ColourDepth, ThresholdsAndTheirSources) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TIXBitmap>()> make;
    // Values from 0 up are compared directly; -1 and -2 make the function derive the threshold
    // from the image itself.
    int threshold;
    std::vector<int> row0;
  };
  auto gray = [](std::vector<int> v) {
    // The values are captured by copy in both lambdas, since the image is built later in the loop,
    // when the argument of the outer call is gone.
    return [v] { return MakeGrayRGB(int(v.size()), 1, [v](int x, int) { return v[std::size_t(x)]; }); };
  };
  const Case cases[] = {
      {"equal to the threshold is white", gray({99, 100, 101}), 100, {0, 1, 1}},
      {"-1: gray of the average colour (100)", gray({0, 100, 200}), -1, {0, 1, 1}},
      {"-2 on one level: all white", gray({77, 77, 77}), -2, {1, 1, 1}},
      {"-2 on all black: all white", gray({0, 0, 0}), -2, {1, 1, 1}},
      {"-2 on a black-and-white scan keeps both", gray({0, 255, 255, 0, 255}), -2, {0, 1, 1, 0, 1}},
      {"-2 on two clusters", gray({10, 12, 11, 200, 210, 205}), -2, {0, 0, 0, 1, 1, 1}},
      {"ix48RGB by the high byte",
       [] {
         auto b = MakeImage(2, 1, ix48RGB);
         // The high byte of 0x80FF is 128, so the pixel stays below 129 however large its low byte
         // is.
         b->SetPixels_ix48RGB(0, 0, IXMakeRGB48(0x80FF, 0x80FF, 0x80FF));
         b->SetPixels_ix48RGB(1, 0, IXMakeRGB48(0x7FFF, 0x7FFF, 0x7FFF));
         return b;
       },
       129, {0, 0}},
      {"ix48RGB high byte 128 counts as 128",
       [] {
         auto b = MakeImage(1, 1, ix48RGB);
         b->SetPixels_ix48RGB(0, 0, IXMakeRGB48(0x8000, 0x8000, 0x8000));
         return b;
       },
       128, {1}},
      {"ix8p through its palette",
       [] {
         auto b = MakeImage(2, 1, ix8p);
         // The palette is reversed on purpose: index 0 is white and index 1 black. Taking the
         // indices themselves as grays would make both pixels black.
         b->SetPalette(0, IXMakeRGB(255, 255, 255));
         b->SetPalette(1, IXMakeRGB(0, 0, 0));
         b->GetScanLine(0)[0] = 1;
         b->GetScanLine(0)[1] = 0;
         return b;
       },
       128, {0, 1}},
      {"ix16g by the high byte", [] { auto b = MakeImage(2, 1, ix16g); b->SetPixels_ix16g(0, 0, 0x7FFF); b->SetPixels_ix16g(1, 0, 0x8000); return b; }, 128, {0, 1}},
  };
  for (const Case& c : cases) {
    auto src = c.make();
    // The target is prepared by the caller, as a 1-bit bitmap of the source's size; the in-place
    // form further down changes the format itself.
    TIXBitmap bw(src->Width(), 1, ix1g);
    IXThresholdToBW(src.get(), &bw, c.threshold);
    EXPECT_EQ(BitRow(&bw, 0), c.row0) << c.name;
  }
  // A 1-bit source is copied unchanged, whatever the threshold.
  auto one = MakeImage(9, 1, ix1g);
  // The highest bit is the leftmost pixel: 0xA5 is 10100101, and the top bit of the second byte is
  // the ninth pixel.
  one->GetScanLine(0)[0] = 0xA5;
  one->GetScanLine(0)[1] = 0x80;
  TIXBitmap bw(9, 1, ix1g);
  IXThresholdToBW(one.get(), &bw, 255);
  EXPECT_EQ(BitRow(&bw, 0), (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
  // In place: ix24RGB becomes ix1g and keeps its alpha channel.
  auto img = MakeGrayRGB(4, 2, [](int x, int) { return x * 80; });
  img->AlphaChannel()->Fill(3);
  IXConvertToBWThreshold(img.get(), 100);
  EXPECT_EQ(img->PixelFormat(), ix1g);
  // The grays are 0, 80, 160 and 240, so the threshold of 100 falls between the second and the
  // third.
  EXPECT_EQ(BitRow(img.get(), 1), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(img->GetAlpha(0, 0), 3);
}

// The averages use whole-number division, so fractions are cut and not rounded. Green has row
// means of 0 and 50, which average to 25.
TEST_F(ColourDepth, AverageColourOfEveryFormat) {
  int r, g, b;
  auto rgb = MakeRGB(2, 2, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 101), std::uint8_t(y * 50), 7); });
  IXAverageRGB(rgb.get(), r, g, b);
  EXPECT_EQ(r, 50);  // rows 101 div 2 = 50 each
  EXPECT_EQ(g, 25);
  EXPECT_EQ(b, 7);
  auto one = MakeImage(4, 1, ix1g);
  // Two of the four pixels are set, so the mean is 255 * 2 / 4 = 127.5, cut to 127.
  one->GetScanLine(0)[0] = 0xC0;
  IXAverageRGB(one.get(), r, g, b);
  EXPECT_EQ(r, 127);
  auto w48 = MakeImage(1, 1, ix48RGB);
  w48->SetPixels_ix48RGB(0, 0, IXMakeRGB48(65535, 32768, 0));
  IXAverageRGB(w48.get(), r, g, b);
  EXPECT_EQ(r, 255);
  // Scaling 32768 by 255 / 65535 gives 127.5, cut to 127. The high byte would be 128, so this path
  // differs from the thresholding of 48-bit pixels.
  EXPECT_EQ(g, 127);
  TIXBitmap empty;
  IXAverageRGB(&empty, r, g, b);
  // An image without pixels has no mean, and the result is the middle gray.
  EXPECT_EQ(r, 128);
}

TEST_F(ColourDepth, GrayHistogramAndGrayRectangle) {
  std::int64_t h[256];
  auto one = MakeImage(10, 1, ix1g);
  // The ten pixels read 11110000 11, six set and four clear. The last six bits of the second byte
  // are padding and must not be counted.
  std::memset(one->GetScanLine(0), 0xF0, 2);
  IXGrayHistogram(one.get(), h);
  EXPECT_EQ(h[0], 4);
  EXPECT_EQ(h[1], 6);  // set bits count at level 1
  auto f = MakeImage(3, 1, ix32f);
  // Floats are scaled from 0..1 and clamped: -2 lands in level 0, 0.5 in level 127 (127.5 cut
  // down) and 7 in level 255.
  f->SetPixels_ix32f(0, 0, -2.0f);
  f->SetPixels_ix32f(1, 0, 0.5f);
  f->SetPixels_ix32f(2, 0, 7.0f);
  IXGrayHistogram(f.get(), h);
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[127], 1);
  EXPECT_EQ(h[255], 1);

  auto img = MakeRGB(4, 3, [](int, int) { return IXMakeRGB(200, 100, 0); });
  IXConvertToGray(img.get(), 1, 1, 99, 2);  // clipped to the image
  EXPECT_EQ(img->GetPixels(0, 1).r, 200);
  const TRGB g = img->GetPixels(1, 1);
  // This is (4200 + 7100) / 100 = 113. Blue is 0 here, so its weight plays no part.
  EXPECT_EQ(g.r, (200 * 21 + 100 * 71) / 100);
  EXPECT_EQ(g.b, g.r);
  EXPECT_EQ(img->GetPixels(3, 1).g, g.r);
  // Row 2 keeps its colour, so the bottom edge passed as 2 is exclusive: only row 1 is converted,
  // from column 1 to the image's last column.
  EXPECT_EQ(img->GetPixels(3, 2).r, 200);
}

TEST_F(ColourDepth, LocalThresholdWindow) {
  // WinSize 15: the window runs from y - 6 to y + 7, so a bright pixel 7 rows
  // below counts and one 7 rows above does not.
  auto img = MakeGrayRGB(1, 30, [](int, int y) { return y == 17 ? 255 : 10; });
  // Source and target are the same image here, so thresholds must come from the original grays and
  // not from pixels already converted.
  IXConvertToBWLocalThreshold(img.get(), img.get(), 15, nullptr, 0, ixtMeanMinMax);
  ASSERT_EQ(img->PixelFormat(), ix1g);
  // (10 + 255) >> 1 = 132: pixels whose window holds the bright one are black.
  for (int y = 0; y < 30; ++y) {
    // This turns the window round: y + 7 reaches row 17 from y = 10 on, and y - 6 still includes
    // it up to y = 23. Elsewhere minimum and maximum are both 10, the threshold is 10, and an
    // equal pixel is white.
    const bool sees = y >= 17 - 7 && y <= 17 + 6;
    EXPECT_EQ(BitRow(img.get(), y)[0], (sees && y != 17) ? 0 : 1) << y;
  }
  // Mean and median over a full window, with an offset.
  auto ramp = MakeGray8(4, 4, [](int x, int y) { return (y * 4 + x) * 10; });
  TIXBitmap out;
  IXConvertToBWLocalThreshold(ramp.get(), &out, 4, nullptr, 0, ixtMean);
  // Pixel (2, 2) = 100: window x 1..3, y 1..3 (cut at the border), mean 900 / 9 = 100.
  EXPECT_EQ(BitRow(&out, 2)[2], 1);
  EXPECT_EQ(BitRow(&out, 1)[1], 0) << "(1, 1) = 50 under the full window's mean 75";
  IXConvertToBWLocalThreshold(ramp.get(), &out, 4, nullptr, 1, ixtMedian);
  EXPECT_EQ(BitRow(&out, 2)[2], 1) << "median 100 minus 1";
  // The offset is subtracted, so -1 raises the threshold to 101 and the pixel of 100 turns black.
  IXConvertToBWLocalThreshold(ramp.get(), &out, 4, nullptr, -1, ixtMedian);
  EXPECT_EQ(BitRow(&out, 2)[2], 0);
  IXConvertToBWLocalThreshold(ramp.get(), &out, 0, nullptr, 0, ixtMean);  // raised to 2
  EXPECT_EQ(out.PixelFormat(), ix1g);
}

TEST_F(ColourDepth, ReduceAndExpand) {
  auto img = MakeRGB(32, 32, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 8), std::uint8_t(y * 8), std::uint8_t(x ^ y)); });
  TRGB pal[16];
  // The image stays 24-bit; each pixel is replaced by one of the 16 colours written to the
  // palette.
  IXReduceColors(img.get(), 16, pal);
  EXPECT_EQ(img->PixelFormat(), ix24RGB);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const TRGB c = img->GetPixels(x, y);
      bool found = false;
      for (const TRGB& p : pal) found |= IXSameRGB(p, c);
      ASSERT_TRUE(found) << x << "," << y;
    }
  TRGB calc[4] = {};
  auto three = MakeRGB(3, 1, [](int x, int) { return IXMakeRGB(std::uint8_t(x), 9, 9); });
  IXCalcImagePalette(three.get(), calc, 4);
  EXPECT_EQ(calc[2].r, 2);

  // 13 pixels wide: every row gets 39 bytes of black or white.
  auto one = MakeImage(13, 2, ix1g);
  std::memset(one->GetScanLine(0), 0, 2);
  // 0x81 and 0x08 set pixels 0, 7 and 12; the last three bits of the second byte lie past the
  // width of 13.
  one->GetScanLine(1)[0] = 0x81;
  one->GetScanLine(1)[1] = 0x08;
  TIXBitmap rgb;
  IXConvert1To24(one.get(), &rgb);
  ASSERT_EQ(rgb.PixelFormat(), ix24RGB);
  const std::vector<int> reds = ByteRow(&rgb, 1, 3, 2);
  EXPECT_EQ(reds, (std::vector<int>{255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255}));
  EXPECT_EQ(ByteRow(&rgb, 0, 3, 1), std::vector<int>(13, 0));
  TBitmap t1, t24;
  t1.SetPixelFormat(pf1bit);
  t1.SetSize(10, 1);
  t1.ScanLine(0)[1] = 0x40;
  IXConvertTBitmap1To24(&t1, &t24);
  EXPECT_EQ(t24.PixelFormat(), pf24bit);
  EXPECT_EQ(t24.ScanLine(0)[9 * 3], 255);
  EXPECT_EQ(t24.ScanLine(0)[8 * 3], 0);
}

TEST_F(ColourDepth, TwoColourImages) {
  TRGB c0{}, c1{};
  auto wb = MakeRGB(3, 2, [](int x, int y) { return (x + y) % 2 ? IXMakeRGB(0, 0, 0) : IXMakeRGB(255, 255, 255); });
  auto bits = IXConvertTwoColorsTo1Bit(wb.get(), c0, c1);
  ASSERT_TRUE(bits);
  // The first pixel is white, yet black becomes the first colour, so the order does not follow
  // first appearance. A set bit stands for the second colour.
  EXPECT_TRUE(IXSameRGB(c0, IXMakeRGB(0, 0, 0)));
  EXPECT_TRUE(IXSameRGB(c1, IXMakeRGB(255, 255, 255)));
  EXPECT_EQ(BitRow(bits.get(), 0), (std::vector<int>{1, 0, 1}));
  auto oneColour = MakeRGB(3, 2, [](int, int) { return IXMakeRGB(5, 5, 5); });
  // One colour, like three below, gives a null result, so callers must test it before use.
  EXPECT_FALSE(IXConvertTwoColorsTo1Bit(oneColour.get(), c0, c1));
  auto three = MakeRGB(3, 1, [](int x, int) { return IXMakeRGB(std::uint8_t(x), 0, 0); });
  EXPECT_FALSE(IXConvertTwoColorsTo1Bit(three.get(), c0, c1));
}

TEST_F(ColourDepth, PixelRowsBetweenDepths) {
  const TRGB pal[3] = {IXMakeRGB(1, 2, 3), IXMakeRGB(4, 5, 6), IXMakeRGB(7, 8, 9)};
  std::uint8_t src[16] = {0xA0, 0x12, 0x21};
  std::uint8_t dst[64];
  struct Case {
    int sb, db, n, result;
  } cases[] = {{24, 8, 5, 5}, {1, 4, 3, 2}, {1, 8, 3, 3}, {8, 1, 9, 2}, {4, 24, 3, 9}, {4, 1, 5, 1},
               {32, 24, 2, 6}, {8, 16, 4, 0}, {24, 2, 4, 0}, {32, 8, 3, 3}};
  for (const Case& c : cases) {
    std::memset(dst, 0xEE, sizeof dst);
    // The result is the byte length of the target row, rounded up: three 4-bit pixels take 2
    // bytes. Unsupported pairs return 0, but a positive result does not prove a write, as 4 to 1
    // and 32 to 8 without a quantizer show.
    EXPECT_EQ(IXConvertPixelRow(src, dst, c.sb, c.db, c.n, pal, 3, nullptr), c.result) << c.sb << "->" << c.db;
    if ((c.sb == 4 && c.db == 1) || c.result == 0 || (c.sb == 32 && c.db == 8)) {
      EXPECT_EQ(dst[0], 0xEE) << "untouched";
    }
  }
  std::memset(dst, 0, sizeof dst);
  IXConvertPixelRow(src, dst, 1, 4, 3, pal, 3, nullptr);
  // The source bits 1, 0, 1 become nibbles, high one first: 1 and 0 fill the first byte, 1 and
  // padding the second.
  EXPECT_EQ(dst[0], 0x10);
  EXPECT_EQ(dst[1], 0x10);
  IXConvertPixelRow(src + 1, dst, 4, 24, 2, pal, 3, nullptr);  // nibbles 1, 2
  EXPECT_EQ(dst[0], 6);  // entries are copied as stored: b, g, r
  EXPECT_EQ(dst[3], 9);
  // Indices past the palette read black instead of past the caller's array.
  const std::uint8_t high[1] = {200};
  IXConvertPixelRow(high, dst, 8, 24, 1, pal, 3, nullptr);
  EXPECT_EQ(dst[0] + dst[1] + dst[2], 0);
  const std::uint8_t bytes[9] = {1, 0, 1, 1, 0, 0, 0, 0, 1};
  IXConvertPixelRow(bytes, dst, 8, 1, 9, pal, 3, nullptr);
  EXPECT_EQ(dst[0], 0xB0);
  EXPECT_EQ(dst[1], 0x80);
  auto img = MakeRGB(2, 1, [](int x, int) { return x ? IXMakeRGB(9, 9, 9) : IXMakeRGB(200, 0, 0); });
  TRGB map[4];
  TIXQuantizer q(img.get(), map, 4);
  std::uint8_t px[6] = {9, 9, 9, 0, 0, 200};
  std::memset(dst, 0, sizeof dst);
  // The quantizer and the palette it filled belong together. The bytes are in b, g, r order: 9, 9,
  // 9 maps to index 1 in the high nibble and the red pixel to index 0 in the low one.
  IXConvertPixelRow(px, dst, 24, 4, 2, map, 4, &q);
  EXPECT_EQ(dst[0], 0x10);
}

TEST_F(ColourDepth, NearestPaletteColourTakesTheFirstOfATie) {
  const TRGB pal[3] = {IXMakeRGB(0, 0, 10), IXMakeRGB(0, 0, 30), IXMakeRGB(0, 0, 20)};
  // The low byte of the searched value is matched with blue, so 20 hits index 2 exactly. In the
  // colours given to SetBackground the low byte is red.
  EXPECT_EQ(IXFindNearestPaletteColor(pal, 3, 20), 0 + 2);
  EXPECT_EQ(IXFindNearestPaletteColor(pal, 3, 25), 1);  // 30 and 20 both 5 away: index 1 comes first
  EXPECT_EQ(IXFindNearestPaletteColor(pal, 3, 15), 0);
}

TEST_F(ColourDepth, BitCopiesAgreeWithTheBitwiseForm) {
  std::mt19937 rng(5);
  std::uint8_t src[12], a[16], b[16];
  for (int round = 0; round < 2000; ++round) {
    for (auto& v : src) v = std::uint8_t(rng());
    // Both targets start with the same random bytes, so comparing all 16 also catches bits changed
    // outside the copied range.
    for (int i = 0; i < 16; ++i) a[i] = b[i] = std::uint8_t(rng());
    // The largest draw, offset 39 with 50 bits, ends at bit 89 and fits in 12 bytes. Wider ranges
    // need larger arrays.
    const int so = int(rng() % 40), dof = int(rng() % 40), n = 1 + int(rng() % 50);
    const int len = std::min(12, (so + n + 7) / 8);
    if ((so + n + 7) / 8 > 12) continue;
    IXCopyBits(a, src, dof, so, n, len);
    IXCopyBitsBitwise(b, src, dof, so, n);
    ASSERT_EQ(std::memcmp(a, b, 16), 0) << so << " " << dof << " " << n;
  }
  // Bits past the source length arrive clear; nothing happens for bad arguments.
  std::uint8_t s1[1] = {0xFF}, d1[2] = {0xFF, 0xFF};
  IXCopyBits(d1, s1, 0, 0, 12, 1);
  EXPECT_EQ(d1[0], 0xFF);
  // Only 8 of the 12 bits exist in the source, so the upper four bits here are cleared, while the
  // lower four, outside the copy, keep their ones.
  EXPECT_EQ(d1[1], 0x0F);
  IXCopyBits(d1, s1, -1, 0, 4, 1);
  IXCopyBits(d1, s1, 0, 0, 0, 1);
  EXPECT_EQ(d1[1], 0x0F);
  auto img = MakeImage(3, 2, ix1g);
  // Three pixels need one byte, but rows are padded to four; all four are cleared so that byte 3
  // can show the inversion.
  std::memset(img->GetScanLine(1), 0, 4);
  IXInvertBitmapBits(img.get());
  EXPECT_EQ(img->GetScanLine(1)[3], 0xFF) << "the whole row length, padding included";
}
