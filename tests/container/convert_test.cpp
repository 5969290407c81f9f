/*
 * Checks conversions between bitmap pixel formats against fixed numbers. A two-pixel image is
 * filled in the source format, converted in place by SetPixelFormat, read back as a list of
 * channel values and compared with a row of a table. That table is run twice, once with the
 * default storage and once with a minimum file size of 1. The fixture has to switch the CMYK
 * profile off first, because the CMYK rows hold plain arithmetic results. Separate tests cover CIE
 * Lab sources, which the table leaves out, as well as dithering, level stretching, palettes and
 * copying between bitmaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "container_fixture.h"
#include "imaging/container/ixbitmap.h"

namespace {
using Px = std::vector<double>;

// Two known pixels per source format: a warm colour (r 200, g 100, b 50) or its
// nearest form, and a dark one (10, 20, 30).
void FillSource(TIXBitmap& b, TIXPixelFormat pf) {
  ASSERT_TRUE(b.Allocate(2, 1, pf));
  std::uint8_t* p = b.GetScanLine(0);
  switch (pf) {
    // The high bit is pixel 0, so 0x80 makes pixel 0 white and pixel 1 black.
    case ix1g: p[0] = 0x80; break;
    case ix8p:
      b.SetPalette(0, IXMakeRGB(200, 100, 50));
      b.SetPalette(1, IXMakeRGB(10, 20, 30));
      p[0] = 0;
      p[1] = 1;
      break;
    case ix8g: p[0] = 200; p[1] = 30; break;
    // 51400 is exactly 200 x 257, while 1000 lies between levels 3 and 4 and so exercises the
    // rounding to 8 bits.
    case ix16g: b.SetPixels_ix16g(0, 0, 51400); b.SetPixels_ix16g(1, 0, 1000); break;
    case ix24RGB: b.SetPixels_ix24RGB(0, 0, IXMakeRGB(200, 100, 50)); b.SetPixels_ix24RGB(1, 0, IXMakeRGB(10, 20, 30)); break;
    case ix32f: b.SetPixels_ix32f(0, 0, 0.5f); b.SetPixels_ix32f(1, 0, 1.0f); break;
    // 255 means no ink in this format: the first pixel has full magenta and yellow, which is red,
    // and the second has black ink only, from k = 0.
    case ixCMYK: b.SetPixels_ixCMYK(0, 0, IXMakeCMYK(255, 0, 0, 255)); b.SetPixels_ixCMYK(1, 0, IXMakeCMYK(255, 255, 255, 0)); break;
    case ix48RGB: b.SetPixels_ix48RGB(0, 0, IXMakeRGB48(51400, 25700, 12850)); b.SetPixels_ix48RGB(1, 0, IXMakeRGB48(2570, 5140, 7710)); break;
    // The fourth bytes 77 and 5 must leave no trace in the results. Alpha is held apart from them
    // and is set through SetAlpha.
    case ix32RGB: b.SetPixels_ix32RGB(0, 0, IXMakeRGBA(200, 100, 50, 77)); b.SetPixels_ix32RGB(1, 0, IXMakeRGBA(10, 20, 30, 5)); break;
    default: break;
  }
}

// A pixel as numbers in the destination's own terms (ix8p: its palette colour).
Px Read(TIXBitmap& b, int x) {
  switch (b.PixelFormat()) {
    case ix1g: return {double(b.GetPixels_ix1g(x, 0))};
    case ix8p: {
      // Which index a colour gets is up to the conversion, so the palette entry behind the index
      // is compared, not the index.
      TRGB c = b.GetPixels(x, 0);
      return {double(c.r), double(c.g), double(c.b)};
    }
    case ix8g: return {double(b.GetPixels_ix8(x, 0))};
    case ix16g: return {double(b.GetPixels_ix16g(x, 0))};
    case ix24RGB: {
      TRGB c = b.GetPixels_ix24RGB(x, 0);
      return {double(c.r), double(c.g), double(c.b)};
    }
    case ix32f: return {double(b.GetPixels_ix32f(x, 0))};
    case ixCMYK: {
      TCMYK c = b.GetPixels_ixCMYK(x, 0);
      return {double(c.c), double(c.m), double(c.y), double(c.k)};
    }
    case ix48RGB: {
      TRGB48 c = b.GetPixels_ix48RGB(x, 0);
      return {double(c.r), double(c.g), double(c.b)};
    }
    case ixCIELab: {
      TCIELab c = b.GetPixels_ixCIELab(x, 0);
      return {double(c.l), double(c.a), double(c.b)};
    }
    case ix32RGB: {
      TRGBA c = b.GetPixels_ix32RGB(x, 0);
      return {double(c.r), double(c.g), double(c.b), double(c.a)};
    }
    // An empty list fails the size check in ExpectPx, so a format without a case here cannot pass
    // unnoticed.
    default: return {};
  }
}

// Takes the expected value from the library's own conversion, so the Lab rows check which RGB
// value a pair passes through, not the colour formula itself. The word 1000 of ix16g, for example,
// must arrive as Lab(4, 4, 4).
Px Lab(int r, int g, int b) {
  TCIELab l = IXRGBToCIELab(IXMakeRGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
  return {double(l.l), double(l.a), double(l.b)};
}

// One row of the table, with p0 and p1 in the channel order that Read returns. For (200, 100, 50)
// the 8-bit gray is (4200 + 7100 + 400) div 100 = 117, and in CMYK k is the largest channel, 200,
// and m is 100 x 255 / 200 = 127. The 1-bit result depends on both pixels: with (10, 20, 30)
// beside it the average colour has gray 67, so 117 turns white, while the 127 from ix32f lies
// beside 255 and turns black.
struct PairCase {
  TIXPixelFormat src, dst;
  Px p0, p1;
};

// Expected values from the conversion rules: gray = (21r + 71g + 8b) div 100,
// 16-bit gray of colours (212, 713, 75 per thousand of the 257-scaled channels),
// real gray 0.2126 / 0.7152 / 0.0722, truncation toward zero, CMYK arithmetic
// without a profile, 1-bit by the gray of the average colour.
const std::vector<PairCase> kPairs = {
    // from ix1g (white, black)
    {ix1g, ix8p, {255, 255, 255}, {0, 0, 0}},
    {ix1g, ix8g, {255}, {0}},
    {ix1g, ix16g, {65535}, {0}},
    {ix1g, ix24RGB, {255, 255, 255}, {0, 0, 0}},
    {ix1g, ix32f, {1.0}, {0.0}},
    {ix1g, ixCMYK, {255, 255, 255, 255}, {255, 255, 255, 0}},
    {ix1g, ix48RGB, {65535, 65535, 65535}, {0, 0, 0}},
    {ix1g, ixCIELab, Lab(255, 255, 255), Lab(0, 0, 0)},
    {ix1g, ix32RGB, {255, 255, 255, 255}, {0, 0, 0, 255}},
    // from ix8p
    {ix8p, ix1g, {1}, {0}},
    {ix8p, ix8g, {117}, {18}},
    {ix8p, ix16g, {30184}, {4787}},
    {ix8p, ix24RGB, {200, 100, 50}, {10, 20, 30}},
    {ix8p, ix32f, {117.65 / 255}, {18.596 / 255}},
    {ix8p, ixCMYK, {255, 127, 63, 200}, {85, 170, 255, 30}},
    {ix8p, ix48RGB, {51400, 25700, 12850}, {2570, 5140, 7710}},
    {ix8p, ixCIELab, Lab(200, 100, 50), Lab(10, 20, 30)},
    {ix8p, ix32RGB, {200, 100, 50, 255}, {10, 20, 30, 255}},
    // from ix8g (200, 30)
    {ix8g, ix1g, {1}, {0}},
    {ix8g, ix8p, {200, 200, 200}, {30, 30, 30}},
    {ix8g, ix16g, {51400}, {7710}},
    {ix8g, ix24RGB, {200, 200, 200}, {30, 30, 30}},
    {ix8g, ix32f, {200 / 255.0}, {30 / 255.0}},
    {ix8g, ixCMYK, {255, 255, 255, 200}, {255, 255, 255, 30}},
    {ix8g, ix48RGB, {51400, 51400, 51400}, {7710, 7710, 7710}},
    {ix8g, ixCIELab, Lab(200, 200, 200), Lab(30, 30, 30)},
    {ix8g, ix32RGB, {200, 200, 200, 255}, {30, 30, 30, 255}},
    // from ix16g (51400, 1000): a word becomes its nearest 8-bit level, 1000 / 257 = 3.9 gives 4
    {ix16g, ix1g, {1}, {0}},
    {ix16g, ix8p, {200, 200, 200}, {4, 4, 4}},
    {ix16g, ix8g, {200}, {4}},
    {ix16g, ix24RGB, {200, 200, 200}, {4, 4, 4}},
    {ix16g, ix32f, {51400 / 65535.0}, {1000 / 65535.0}},
    {ix16g, ixCMYK, {255, 255, 255, 200}, {255, 255, 255, 4}},
    {ix16g, ix48RGB, {51400, 51400, 51400}, {1000, 1000, 1000}},
    {ix16g, ixCIELab, Lab(200, 200, 200), Lab(4, 4, 4)},
    {ix16g, ix32RGB, {200, 200, 200, 255}, {4, 4, 4, 255}},
    // from ix24RGB
    {ix24RGB, ix1g, {1}, {0}},
    {ix24RGB, ix8p, {200, 100, 50}, {10, 20, 30}},
    {ix24RGB, ix8g, {117}, {18}},
    {ix24RGB, ix16g, {30184}, {4787}},
    {ix24RGB, ix32f, {117.65 / 255}, {18.596 / 255}},
    {ix24RGB, ixCMYK, {255, 127, 63, 200}, {85, 170, 255, 30}},
    {ix24RGB, ix48RGB, {51400, 25700, 12850}, {2570, 5140, 7710}},
    {ix24RGB, ixCIELab, Lab(200, 100, 50), Lab(10, 20, 30)},
    {ix24RGB, ix32RGB, {200, 100, 50, 255}, {10, 20, 30, 255}},
    // from ix32f (0.5, 1.0): 0.5 x 255 truncates to 127
    {ix32f, ix1g, {0}, {1}},
    {ix32f, ix8p, {127, 127, 127}, {255, 255, 255}},
    {ix32f, ix8g, {127}, {255}},
    {ix32f, ix16g, {32767}, {65535}},
    {ix32f, ix24RGB, {127, 127, 127}, {255, 255, 255}},
    {ix32f, ixCMYK, {255, 255, 255, 127}, {255, 255, 255, 255}},
    {ix32f, ix48RGB, {32767, 32767, 32767}, {65535, 65535, 65535}},
    {ix32f, ixCIELab, Lab(127, 127, 127), Lab(255, 255, 255)},
    {ix32f, ix32RGB, {127, 127, 127, 255}, {255, 255, 255, 255}},
    // from ixCMYK (red, black)
    {ixCMYK, ix1g, {1}, {0}},
    {ixCMYK, ix8p, {255, 0, 0}, {0, 0, 0}},
    {ixCMYK, ix8g, {53}, {0}},
    {ixCMYK, ix16g, {13893}, {0}},
    {ixCMYK, ix24RGB, {255, 0, 0}, {0, 0, 0}},
    {ixCMYK, ix32f, {0.2126}, {0}},
    {ixCMYK, ix48RGB, {65535, 0, 0}, {0, 0, 0}},
    {ixCMYK, ixCIELab, Lab(255, 0, 0), Lab(0, 0, 0)},
    {ixCMYK, ix32RGB, {255, 0, 0, 255}, {0, 0, 0, 255}},
    // from ix48RGB
    {ix48RGB, ix1g, {1}, {0}},
    {ix48RGB, ix8p, {200, 100, 50}, {10, 20, 30}},
    {ix48RGB, ix8g, {117}, {18}},
    {ix48RGB, ix16g, {30184}, {4787}},
    {ix48RGB, ix24RGB, {200, 100, 50}, {10, 20, 30}},
    {ix48RGB, ix32f, {0.4631750}, {0.0732104}},
    {ix48RGB, ixCMYK, {255, 127, 63, 200}, {85, 170, 255, 30}},
    {ix48RGB, ixCIELab, Lab(200, 100, 50), Lab(10, 20, 30)},
    {ix48RGB, ix32RGB, {200, 100, 50, 255}, {10, 20, 30, 255}},
    // from ix32RGB: the fourth byte is dropped
    {ix32RGB, ix1g, {1}, {0}},
    {ix32RGB, ix8p, {200, 100, 50}, {10, 20, 30}},
    {ix32RGB, ix8g, {117}, {18}},
    {ix32RGB, ix16g, {30184}, {4787}},
    {ix32RGB, ix24RGB, {200, 100, 50}, {10, 20, 30}},
    {ix32RGB, ix32f, {117.65 / 255}, {18.596 / 255}},
    {ix32RGB, ixCMYK, {255, 127, 63, 200}, {85, 170, 255, 30}},
    {ix32RGB, ix48RGB, {51400, 25700, 12850}, {2570, 5140, 7710}},
    {ix32RGB, ixCIELab, Lab(200, 100, 50), Lab(10, 20, 30)},
};

void ExpectPx(const Px& got, const Px& want, const std::string& what) {
  // A fatal check, because the loop below indexes want by the size of got and would run past its
  // end if the lengths differed.
  ASSERT_EQ(got.size(), want.size()) << what;
  // The tolerance serves the real values of ix32f. Integer channels are whole numbers, so for them
  // 1e-5 amounts to an exact comparison.
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " channel " << i;
}
}  // namespace

// The CMYK rows of the table are the arithmetic rules: the profile path has its
// own tests beside the colour conversions.
class FormatPairs : public TempFolderTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // The base class goes first: it destroys the settings singleton and sets up a new one, so a
    // flag set before this call would be lost.
    TempFolderTest::SetUp();
    // Nothing has to restore this flag, since the inherited TearDown destroys the settings object.
    IXGetGlobalSettings()->SetUseCMYKProfile(false);
  }
};

// Runs the whole table in one test, with a new bitmap for each row. The text in what names the
// pair and the storage, as a failing line number alone would not tell which row broke. The ASSERT
// checks end the run at the first row with a wrong format, size or missing alpha channel, while
// wrong channel values are reported and the loop goes on.
TEST_P(FormatPairs, EveryPairGivesTheRuleValuesAndKeepsAlpha) {
  const bool onFile = GetParam();
  for (const PairCase& c : kPairs) {
    const std::string what = "from " + std::to_string(int(c.src)) + " to " + std::to_string(int(c.dst)) +
                             (onFile ? " on file" : " in memory");
    TIXBitmap b;
    // Set before FillSource allocates the pixels, so that the limit already holds for the first
    // allocation.
    if (onFile) b.SetMinFileSize(1);
    FillSource(b, c.src);
    // Only pixel 0 gets an alpha value; the 255 expected of pixel 1 shows that the rest of the new
    // channel is opaque. Rows ending in ix32RGB still expect 255 in the fourth byte of pixel 0, so
    // the 33 must not be merged into it.
    b.SetAlpha(0, 0, 33);
    b.SetPixelFormat(c.dst);
    ASSERT_EQ(b.PixelFormat(), c.dst) << what;
    ASSERT_EQ(b.Width(), 2) << what;
    ExpectPx(Read(b, 0), c.p0, what + " pixel 0");
    ExpectPx(Read(b, 1), c.p1, what + " pixel 1");
    ASSERT_TRUE(b.HasAlphaChannel()) << what;
    EXPECT_EQ(b.GetAlpha(0, 0), 33) << what;
    EXPECT_EQ(b.GetAlpha(1, 0), 255) << what;
  }
  // Each bitmap is local to the loop body and is destroyed by now, so any temporary file still in
  // the folder was left behind by one of them.
  EXPECT_TRUE(FolderEmpty());
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, FormatPairs, ::testing::Bool());

TEST(FormatConversion, LabSourcesGoThroughRGB) {
  // Every destination of a CIE Lab source equals the conversion of its RGB form.
  const TIXPixelFormat dsts[] = {ix1g, ix8p, ix8g, ix16g, ix32f, ixCMYK, ix48RGB, ix32RGB};
  // ix24RGB is not in the list because the reference image already starts in that format.
  for (TIXPixelFormat d : dsts) {
    TIXBitmap lab(2, 1, ixCIELab), rgb(2, 1, ix24RGB);
    lab.SetPixels_ixCIELab(0, 0, IXRGBToCIELab(IXMakeRGB(200, 100, 50)));
    lab.SetPixels_ixCIELab(1, 0, IXRGBToCIELab(IXMakeRGB(10, 20, 30)));
    // The reference is built from the stored Lab values, not from the original colours, so any
    // rounding in the way to Lab and back is the same on both sides. Both images are then
    // converted under the same global settings, whichever CMYK rule those select.
    for (int x = 0; x < 2; ++x) rgb.SetPixels_ix24RGB(x, 0, IXCIELabToRGB(lab.GetPixels_ixCIELab(x, 0)));
    lab.SetPixelFormat(d);
    rgb.SetPixelFormat(d);
    for (int x = 0; x < 2; ++x) ExpectPx(Read(lab, x), Read(rgb, x), "Lab to " + std::to_string(int(d)));
  }
}

TEST(FormatConversion, OrderedDitherAndStretchAndPalettes) {
  TIXBitmap g(8, 8, ix8g);
  g.Fill(128);
  g.SetDefaultDitherMethod(ixOrdered);
  g.SetPixelFormat(ix1g);
  int white = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white += g.GetPixels_ix1g(x, y);
  // Only the number of white pixels is checked, not their places.
  EXPECT_EQ(white, 32);  // matrix entries below 128 >> 2 = 32

  TIXBitmap s(3, 1, ix8g);
  s.SetPixels_ix8(0, 0, 90);
  s.SetPixels_ix8(1, 0, 150);
  s.SetPixels_ix8(2, 0, 230);
  s.SetBlackValue(100);
  s.SetWhiteValue(200);
  // Levels from 100 to 200 are spread over 0 to 255: 90 is below the range and gives 0, 150 gives
  // 50 x 255 / 100 = 127.5, cut to 127, and 230 is above it and gives 255. Each check looks at
  // another channel.
  s.SetPixelFormat(ix24RGB);
  EXPECT_EQ(s.GetPixels_ix24RGB(0, 0).r, 0);
  EXPECT_EQ(s.GetPixels_ix24RGB(1, 0).g, 127);
  EXPECT_EQ(s.GetPixels_ix24RGB(2, 0).b, 255);
  // The stretch is now part of the pixels, so both limits must be back at 0 or a later conversion
  // could apply them again.
  EXPECT_EQ(s.BlackValue(), 0);
  EXPECT_EQ(s.WhiteValue(), 0);

  TIXBitmap bw(9, 1, ix1g);
  bw.Fill(0);
  bw.SetPixels_ix1g(3, 0, true);
  bw.SetPixelFormat(ix8p);
  // Unlike Read, this looks at the raw index: bit 1 must become index 1, and the palette must hold
  // white there.
  EXPECT_EQ(bw.GetPixels_ix8(3, 0), 1);
  EXPECT_EQ(bw.GetPixels_ix8(4, 0), 0);
  EXPECT_TRUE(IXSameRGB(bw.GetPalette(1), IXMakeRGB(255, 255, 255)));
}

TEST(FormatConversion, CopyAndConvertFormatRules) {
  // The bitmap other has the same height as src and differs by one column, so a mismatch in width
  // alone must be enough to refuse the copy.
  TIXBitmap src(4, 4, ix24RGB), other(5, 4, ix8g), same(4, 4, ix24RGB);
  src.Fill(0x0000FF);
  src.SetAlpha(1, 1, 7);
  other.Fill(9);
  other.CopyAndConvertFormat(&src);  // another width: nothing
  EXPECT_EQ(other.GetPixels_ix8(0, 0), 9);
  EXPECT_FALSE(other.HasAlphaChannel());
  same.Fill(0);
  same.CopyAndConvertFormat(&src);  // same format: no pixels, but the alpha channel
  EXPECT_EQ(same.GetPixels_ix24RGB(0, 0).r, 0);
  EXPECT_EQ(same.GetAlpha(1, 1), 7);
}
