// The parameter block's metadata groups (EXIF tag list, GPS and date values,
// IPTC fields, the EXIF thumbnail) and the built-in row colour conversion.
#include <gtest/gtest.h>
#include "imaging/container/ixlibrary.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "meta_test_util.h"

using namespace metatest;

namespace {

// Counts the hits instead of stopping at the first, so a tag listed twice fails the test as well.
// True means exactly one entry.
bool Listed(TIOParamBlock& p, int tag) {
  int n = 0;
  for (int t : p.EXIF_Tags()) n += t == tag;
  EXPECT_LE(n, 1) << tag;
  return n == 1;
}

}  // namespace

TEST(EXIFGroup, TagListFollowsTheValuedFields) {
  TIOParamBlock p;
  // Set twice to show that a second write does not list the tag again.
  p.SetEXIF_FNumber(2.8);
  p.SetEXIF_FNumber(2.8);
  EXPECT_TRUE(Listed(p, 33437));
  p.SetEXIF_FNumber(-1);
  EXPECT_FALSE(Listed(p, 33437));
  // Comparisons with NaN are false, so a plain test for negative values would let it through and
  // list the tag.
  p.SetEXIF_FNumber(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(Listed(p, 33437));

  p.SetEXIF_ExifImageWidth(640);
  EXPECT_TRUE(Listed(p, 40962));
  p.SetEXIF_ExifImageWidth(0);
  EXPECT_FALSE(Listed(p, 40962));
  // What counts as no value differs by field: -1 is a real brightness and -1000 marks it unset,
  // while -1 unsets the f-number and 0 the image width.
  p.SetEXIF_BrightnessValue(-1);
  EXPECT_TRUE(Listed(p, 37379));
  p.SetEXIF_BrightnessValue(-1000);
  EXPECT_FALSE(Listed(p, 37379));
  p.SetEXIF_Flash(0);  // "no flash" is a value
  EXPECT_TRUE(Listed(p, 37385));
  // Fields outside the 24 do not touch the list.
  p.SetEXIF_ExposureMode(1);
  p.SetEXIF_Make("Maker");
  // Flash is the one listed field still holding a value; the others were unset above.
  EXPECT_EQ(p.EXIF_Tags().size(), 1u);
  p.SetEXIF_ISOSpeedRatings(0, 400);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings(0), 400);
  // A field that was not written reads as its own unset value, here -1.
  EXPECT_EQ(p.EXIF_WhitePoint(1), -1);

  p.ResetEXIF();
  EXPECT_TRUE(p.EXIF_Tags().empty());
  // The reset restores a default per field: -1 for flash, since 0 is a real value there, but 0 for
  // the ISO speed and empty text for the maker.
  EXPECT_EQ(p.EXIF_Flash(), -1);
  EXPECT_EQ(p.EXIF_Make(), "");
  EXPECT_EQ(p.EXIF_ISOSpeedRatings(0), 0);
}

TEST(EXIFGroup, GPSAndDateValues) {
  TIOParamBlock p;
  // The sign goes into the reference and the rest is split: 33 degrees, 0.8568 x 60 = 51.408 gives
  // 51 minutes, 0.408 x 60 = 24.48 seconds. Reading the latitude back joins the parts and restores
  // the sign.
  p.SetEXIF_GPSLatitude(-33.8568);
  EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "S");
  EXPECT_EQ(p.EXIF_GPSLatitudeDegrees(), 33);
  EXPECT_EQ(p.EXIF_GPSLatitudeMinutes(), 51);
  EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), 24.48, 1e-6);
  EXPECT_NEAR(p.EXIF_GPSLatitude(), -33.8568, 1e-9);
  p.SetEXIF_GPSLongitude(151.2153);
  EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "E");
  EXPECT_NEAR(p.EXIF_GPSLongitude(), 151.2153, 1e-9);
  // C2 B0 is the degree sign in UTF-8.
  EXPECT_EQ(p.EXIF_GPSLatitude_Str(), "33\xC2\xB0 51' 24.48\" S");

  p.SetEXIF_GPSLongitudeDegrees(0);
  // Zero degrees with a blank reference count as no position, so the text is empty.
  p.SetEXIF_GPSLongitudeRef(" ");
  EXPECT_EQ(p.EXIF_GPSLongitude_Str(), "");
  p.SetEXIF_GPSLatitudeDegrees(12);
  // The fraction of a minute is carried into the seconds when the text is made: 0.5 x 60 = 30.
  p.SetEXIF_GPSLatitudeMinutes(30.5);
  p.SetEXIF_GPSLatitudeSeconds(0);
  // The reference may come in lower case and with a trailing NUL; the text still shows a plain N.
  p.SetEXIF_GPSLatitudeRef(std::string("n\0", 2));
  EXPECT_EQ(p.EXIF_GPSLatitude_Str(), "12\xC2\xB0 30' 30\" N");

  p.SetEXIF_DateTimeOriginal("2023:05:15 12:34:56");
  const double d = p.EXIF_DateTimeOriginal2();
  // Counted in days from 30 December 1899, 15 May 2023 is day 45061, a little above the bound.
  EXPECT_GT(d, 45000);
  // Going through the floating-point value must give back the same second, so the conversion to
  // text has to round and not cut.
  p.SetEXIF_DateTime2(d);
  EXPECT_EQ(p.EXIF_DateTime(), "2023:05:15 12:34:56");
  p.SetEXIF_DateTimeDigitized("garbage");
  // Text that is not a date gives 0 instead of an error.
  EXPECT_EQ(p.EXIF_DateTimeDigitized2(), 0);
}

TEST(IPTCFields, KeywordsTextsAndCleaning) {
  TIOParamBlock p;
  // The text is split at commas, blanks around a keyword are trimmed and the empty piece between
  // the two commas is dropped, which leaves three datasets.
  p.WriteIPTCField(2, 25, "a, b,,c");
  std::vector<std::string> kw;
  p.ReadIPTCField(2, 25, kw);
  EXPECT_EQ(kw, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(p.ReadIPTCField(2, 25), "a, b, c");
  EXPECT_EQ(p.IPTC_Info()->Count(), 3);

  // Writing empty text to a field that is not there adds no empty dataset.
  p.WriteIPTCField(2, 120, "");
  EXPECT_EQ(p.IPTC_Info()->Count(), 3);
  p.SetIPTC_Photoshop(120, "caption");
  EXPECT_EQ(p.IPTC_Photoshop(120), "caption");
  // 2:120 is the same dataset that the call above filled, so it is replaced and the count stays at
  // 4.
  p.WriteIPTCField(2, 120, "new caption");
  EXPECT_EQ(p.ReadIPTCField(2, 120), "new caption");
  EXPECT_EQ(p.IPTC_Info()->Count(), 4);
  // Empty text removes a field that exists.
  p.WriteIPTCField(2, 120, "");
  EXPECT_EQ(p.IPTC_Info()->IndexOf(2, 120), -1);

  // 17 characters of text and three NULs, the last being the literal's own terminator. Reading
  // turns the carriage return into a blank and drops the NULs.
  p.IPTC_Info()->AddStringItem(2, 105, std::string("line one\rline two\0\0", 20));
  EXPECT_EQ(p.ReadIPTCField(2, 105), "line one line two");
  // Takes out all three keywords at once; the 2:105 item is what remains.
  p.ClearIPTCField(2, 25);
  EXPECT_EQ(p.IPTC_Info()->Count(), 1);
  EXPECT_EQ(p.ReadIPTCField(2, 25), "");
}

TEST(EXIFGroup, ThumbnailIsAResampledCopyOfTheImage) {
  TImageIO io;
  TIXBitmap* img = io.IXBitmap();
  ASSERT_TRUE(img->Allocate(320, 200, ix24RGB));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) img->SetPixels_ix24RGB(x, y, x < 160 ? IXMakeRGB(250, 0, 0) : IXMakeRGB(0, 0, 250));
  // A height of -1 is worked out from the image's proportions: 160 x 200 / 320 = 100.
  io.Params().UpdateEXIFThumbnail(160, -1, rfTriangle);
  TIXBitmap* t = io.Params().EXIF_Bitmap();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Width(), 160);
  EXPECT_EQ(t->Height(), 100);
  // The colour edge falls at x = 80 in the thumbnail. Both samples lie 70 pixels from it, clear of
  // the blending of the filter.
  EXPECT_GT(t->GetPixels_ix24RGB(10, 50).r, 200);
  EXPECT_GT(t->GetPixels_ix24RGB(150, 50).b, 200);
  TIOParamBlock alone;
  alone.UpdateEXIFThumbnail(160, -1, rfTriangle);  // no image: nothing happens
  EXPECT_EQ(alone.EXIF_Bitmap(), nullptr);
}

TEST(ConvertColor, BuiltInRowConversions) {
  LibraryInitialize();  // the unit's start installs the function
  EXPECT_EQ(IXGetGlobalSettings()->ConvertColorFunction(), &IXDefaultConvertColor);
  // The settings are global. The profile is switched off so that CMYK goes through plain
  // arithmetic, and the end of the test switches it on again for the tests that follow.
  IXGetGlobalSettings()->SetUseCMYKProfile(false);
  struct Case {
    TIXColorSpace in, out;
    std::vector<std::uint8_t> src, want;
  };
  // In the CMYK rows 255 means no ink: four times 255 is white, and red becomes 255, 0, 0, 255.
  // Pure red turns into grey 53, a weight of about 0.21. The 16-bit rows hold the low byte first,
  // the _SE row the high byte first, and rounding 0xC333 gives 0xC2 where dropping the low byte
  // would give 0xC3.
  const std::vector<Case> cases = {
      {ixcmsRGB, ixcmsBGR, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {ixcmsBGR, ixcmsGray8, {0, 0, 255}, {53}},
      {ixcmsGray8, ixcmsBGR, {7, 9}, {7, 7, 7, 9, 9, 9}},
      // 16-bit words become their nearest 8-bit level (0xC333 is 194.4 x 257).
      {ixcmsRGB48, ixcmsBGR, {0x11, 0xA1, 0x22, 0xB2, 0x33, 0xC3}, {0xC2, 0xB1, 0xA0}},
      {ixcmsRGB48_SE, ixcmsBGR, {0xA1, 0x11, 0xB2, 0x22, 0xC3, 0x33}, {0xC2, 0xB1, 0xA0}},
      {ixcmsCMYK, ixcmsBGR, {255, 255, 255, 255, 0, 0, 0, 255}, {255, 255, 255, 0, 0, 0}},
      {ixcmsBGR, ixcmsCMYK, {0, 0, 255}, {255, 0, 0, 255}},
      {ixcmsBGR, ixcmsRGB, {1, 2, 3}, {99, 99, 99}},  // no such conversion: untouched
  };
  for (const Case& c : cases) {
    // The fill value 99 shows whether a conversion wrote anything; the last row expects it
    // untouched.
    std::vector<std::uint8_t> out(c.want.size(), 99);
    // The width is in pixels, so the byte count is divided by the pixel size of the source: 6, 4,
    // 1 or 3.
    const int width = c.in == ixcmsRGB48 || c.in == ixcmsRGB48_SE ? int(c.src.size()) / 6
                      : c.in == ixcmsCMYK                          ? int(c.src.size()) / 4
                      : c.in == ixcmsGray8                         ? int(c.src.size())
                                                                   : int(c.src.size()) / 3;
    IXDefaultConvertColor(const_cast<std::uint8_t*>(c.src.data()), c.in, out.data(), c.out, width, nullptr);
    EXPECT_EQ(out, c.want) << int(c.in) << " -> " << int(c.out);
  }
  IXGetGlobalSettings()->SetUseCMYKProfile(true);
}

TEST(ConvertColor, EmbeddedProfileTakesOverWithColourManagementOn) {
  const std::string ps = ReadBytes("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
  // A missing profile fails the test instead of skipping it.
  ASSERT_FALSE(ps.empty());
  std::vector<TCMYK> row;
  // Stays within a byte: over 64 pixels the first channel climbs to 252 and the second falls to
  // 66.
  for (int i = 0; i < 64; ++i) row.push_back(IXMakeCMYK(std::uint8_t(i * 4), std::uint8_t(255 - i * 3), 128, 200));
  auto convert = [&](TIOParamBlock* p) {
    std::vector<TRGB> out(row.size());
    IXDefaultConvertColor(row.data(), ixcmsCMYK, out.data(), ixcmsBGR, int(row.size()), p);
    return out;
  };
  auto same = [](const std::vector<TRGB>& a, const std::vector<TRGB>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!IXSameRGB(a[i], b[i])) return false;
    return true;
  };
  const auto builtIn = convert(nullptr);

  TIOParamBlock p;
  p.InputICCProfile()->LoadFromBuffer(ps.data(), std::int32_t(ps.size()));
  TIXICC direct;
  direct.LoadFromBuffer(ps.data(), std::int32_t(ps.size()));
  TIXICC srgb;
  srgb.Assign_sRGBProfile();
  std::vector<TRGB> want(row.size());
  // The reference result: the profile is applied directly to sRGB, without the parameter block.
  ASSERT_TRUE(direct.Transform(&srgb, ixcmsCMYK, ixcmsBGR, 0, 0, row.data(), want.data(), int(row.size())));
  // If both paths gave the same pixels, the checks below could not tell which one ran.
  ASSERT_FALSE(same(want, builtIn));

  IXGetGlobalSettings()->SetEnableCMS(false);
  EXPECT_TRUE(same(convert(&p), builtIn));
  IXGetGlobalSettings()->SetEnableCMS(true);
  EXPECT_TRUE(same(convert(&p), want));
  // Once the reader released the transform, the pixels carry the profile.
  p.InputICCProfile()->FreeTransform();
  // Colour management is still on here, so it is the released transform alone that brings back the
  // built-in result.
  EXPECT_TRUE(same(convert(&p), builtIn));
  // Without a valid file profile the default profile stands in.
  TIOParamBlock q;
  q.DefaultICCProfile()->LoadFromBuffer(ps.data(), std::int32_t(ps.size()));
  EXPECT_TRUE(same(convert(&q), want));
  // Switches the global setting off again for later tests. The ASSERT lines all come before the
  // first change, so none of them can leave it switched on.
  IXGetGlobalSettings()->SetEnableCMS(false);
}

TEST(EXIFGroup, CopyTakesTheEXIFPartOnly) {
  TIOParamBlock src, dst;
  src.SetEXIF_HasEXIFData(true);
  src.SetEXIF_FNumber(4);
  src.SetEXIF_Model("Camera");
  src.SetEXIF_GPSLatitude(45.5);
  src.SetEXIF_PrimaryChromaticities(5, 0.06);
  // Set under the TIFF name, yet the copy hands it out through the EXIF getter below.
  src.SetTIFF_ImageDescription("from the block");
  src.SetEXIF_XResolution(72);
  src.SetEXIF_Orientation(6);
  src.SetEXIF_Bitmap(std::make_unique<TIXBitmap>(8, 6, ix24RGB));
  dst.SetDpiX(300);
  dst.SetEXIF_Orientation(1);
  // The two thumbnails differ in width, 8 against 2, so the width tells which one the target
  // holds.
  dst.SetEXIF_Bitmap(std::make_unique<TIXBitmap>(2, 2, ix8g));

  // With false the target keeps its own thumbnail. Its resolution in DpiX and its orientation stay
  // as well, though the EXIF resolution field is copied.
  IXCopyEXIF(&src, &dst, false);
  EXPECT_TRUE(dst.EXIF_HasEXIFData());
  EXPECT_EQ(dst.EXIF_FNumber(), 4);
  EXPECT_EQ(dst.EXIF_Tags(), src.EXIF_Tags());
  EXPECT_EQ(dst.EXIF_Model(), "Camera");
  EXPECT_NEAR(dst.EXIF_GPSLatitude(), 45.5, 1e-9);
  EXPECT_EQ(dst.EXIF_PrimaryChromaticities(5), 0.06);
  EXPECT_EQ(dst.EXIF_ImageDescription(), "from the block");
  EXPECT_EQ(dst.EXIF_XResolution(), 72);
  EXPECT_EQ(dst.DpiX(), 300);
  EXPECT_EQ(dst.EXIF_Orientation(), 1);
  EXPECT_EQ(dst.EXIF_Bitmap()->Width(), 2);

  IXCopyEXIF(&src, &dst, true);
  ASSERT_NE(dst.EXIF_Bitmap(), nullptr);
  EXPECT_EQ(dst.EXIF_Bitmap()->Width(), 8);
  // The thumbnail is duplicated, not shared: each block owns its bitmap, and a shared pointer
  // would be freed twice.
  EXPECT_NE(dst.EXIF_Bitmap(), src.EXIF_Bitmap());
}
