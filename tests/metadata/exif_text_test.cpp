// EXIF date texts, the number helpers that take either decimal separator, the
// APP1 identifier and the TIFF header search in camera RAW data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/container/ixexif.h"

TEST(EXIFDateTime, RoundTripAndRefusals) {
  TDateTime v = 0;
  ASSERT_TRUE(IXTryEncodeDateTime(2023, 5, 15, 12, 34, 56, v));
  EXPECT_EQ(IXDateTimeToEXIF(v), "2023:05:15 12:34:56");
  EXPECT_DOUBLE_EQ(IXEXIFToDateTime("2023:05:15 12:34:56"), v);
  // 1 January 1900 is day 2 of the date-time count.
  EXPECT_DOUBLE_EQ(IXEXIFToDateTime("1900:01:01 12:00:00"), 2.5);
  EXPECT_EQ(IXDateTimeToEXIF(0), "");
  EXPECT_EQ(IXDateTimeToEXIF(IXEXIFToDateTime("2024:02:29 23:59:59")), "2024:02:29 23:59:59");
  for (const char* bad : {"", "2023:05:1x 12:34:56", "2023:13:15 12:34:56", "2023:02:29 00:00:00",
                          "2023:05:15 24:00:00", "0000:00:00 00:00:00", "2023:05:15"})
    EXPECT_EQ(IXEXIFToDateTime(bad), 0) << bad;
  // The separators are not checked.
  EXPECT_DOUBLE_EQ(IXEXIFToDateTime("2023-05-15T12:34:56"), v);
}

TEST(EXIFText, NumbersWithEitherSeparator) {
  EXPECT_DOUBLE_EQ(double(IXStrToFloatDefA("1,5", -7)), 1.5);
  EXPECT_DOUBLE_EQ(double(IXStrToFloatDefA(" 2.25 ", -7)), 2.25);
  EXPECT_DOUBLE_EQ(double(IXStrToFloatDefA("-3e2", -7)), -300);
  EXPECT_DOUBLE_EQ(double(IXStrToFloatDefA("abc", -7)), -7);
  EXPECT_DOUBLE_EQ(double(IXStrToFloatDefA("", -7)), -7);
  EXPECT_DOUBLE_EQ(double(IXStrToFloatDefA("inf", -7)), -7);
  EXPECT_DOUBLE_EQ(double(IXStrToFloatDefA("1,5,5", -7)), -7);
  EXPECT_DOUBLE_EQ(double(IXWideStrToFloatDef("0,125", 0)), 0.125);
  long double x = 0;
  EXPECT_FALSE(IXTextToFloat("1,5", x));
  EXPECT_TRUE(IXTextToFloat("+1.5", x));
  EXPECT_DOUBLE_EQ(double(x), 1.5);

  char buf[8];
  EXPECT_EQ(IXStrLen(IXStrCopy(buf, "abc")), 3u);
  EXPECT_EQ(IXStrScan(buf, 'b'), buf + 1);
  EXPECT_EQ(IXStrScan(buf, 'z'), nullptr);
}

TEST(EXIFBlock, IdentifierNeedsTheZeroByte) {
  EXPECT_TRUE(IXIsEXIFHeader("Exif\0\0", 6));
  EXPECT_FALSE(IXIsEXIFHeader("Exif\1\0", 6));
  EXPECT_FALSE(IXIsEXIFHeader("Exif", 4));
  EXPECT_FALSE(IXIsEXIFHeader(nullptr, 6));
}

TEST(EXIFBlock, FindTIFFHeaderSkipsCandidatesPointingOutside) {
  std::vector<std::uint8_t> d(64, 0);
  const std::uint8_t outside[8] = {'I', 'I', 42, 0, 0xF0, 0, 0, 0};  // IFD offset past the end
  const std::uint8_t olympus[8] = {'M', 'M', 0x4F, 0x52, 0, 0, 0, 8};
  std::memcpy(&d[3], outside, 8);
  std::memcpy(&d[20], olympus, 8);
  TMemoryStream s;
  s.WriteBuffer(d.data(), std::int32_t(d.size()));
  s.SetPosition(2);
  EXPECT_EQ(IXFindTIFFHeader(&s), 18);
  EXPECT_EQ(s.Position(), 2);
  s.SetPosition(30);
  EXPECT_EQ(IXFindTIFFHeader(&s), -1);
  EXPECT_EQ(s.Position(), 30);
}

TEST(EXIFBlock, FindTIFFHeaderAmongManyCandidatesAndAtTheEnd) {
  // Letters that start no header all through, a header in the last eight bytes;
  // the same header cut by a byte is no header.
  const std::uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
  for (std::size_t cut : {0, 1}) {
    std::vector<std::uint8_t> d(4000);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = "IMxMIMMIxI"[i % 10];
    std::memcpy(&d[d.size() - 8], header, 8 - cut);
    d.resize(d.size() - cut);
    TMemoryStream s;
    s.WriteBuffer(d.data(), std::int32_t(d.size()));
    s.SetPosition(0);
    EXPECT_EQ(IXFindTIFFHeader(&s), cut ? -1 : std::int64_t(d.size()) - 8) << cut;
  }
}
