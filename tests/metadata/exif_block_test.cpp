// EXIF blocks between the parameter block and the TIFF form they travel in,
// checked against ExifTool: what it writes into a JPEG is read field by field,
// what is written here it reads back the same; and damaged blocks are survived.
#include <gtest/gtest.h>
#include "imaging/container/ixlibrary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/codecs/tiff/tiff.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"
#include "meta_test_util.h"

using namespace metatest;

namespace {

// ImageMagick's program, run by its full path. Only exiftool is looked for with HaveTool, so where
// this one is missing the tests that draw their images with it fail instead of being skipped.
const std::string kConvert = "/usr/bin/convert";

// The EXIF values ExifTool is asked to write, in its own argument form.
const std::vector<std::string> kExifToolWrites = {
    "-Make=Acme Optics", "-Model=Model X 2", "-Software=Soft 1.0", "-Artist=Jo Doe", "-Copyright=(c) Jo Doe",
    "-ImageDescription=A harbour at dusk", "-XPTitle=Titel \xC3\xBC", "-XPAuthor=J. D.", "-EXIF:Orientation#=6",
    "-EXIF:XResolution=180", "-EXIF:YResolution=180", "-EXIF:ResolutionUnit#=2",
    "-ModifyDate=2023:05:15 12:30:00", "-DateTimeOriginal=2023:05:15 12:34:56", "-CreateDate=2023:05:15 12:34:57",
    "-SubSecTimeOriginal=042", "-ExposureTime=0.004", "-FNumber=2.8", "-ISO=400", "-FocalLength=35",
    "-ExposureCompensation=-0.7", "-EXIF:Flash#=16", "-MeteringMode#=5", "-ExposureProgram#=2",
    "-WhiteBalance#=1", "-FocalLengthIn35mmFormat=52", "-EXIF:ExifImageWidth=48", "-EXIF:ExifImageHeight=32",
    "-UserComment=hello comment", "-ImageUniqueID=0123456789abcdef", "-GPSVersionID=2.3.0.0",
    "-GPSLatitude=33.8568", "-GPSLatitudeRef=S", "-GPSLongitude=151.2153", "-GPSLongitudeRef=E",
    "-GPSAltitude=58.5", "-GPSAltitudeRef#=0", "-GPSTimeStamp=10:20:30", "-GPSDateStamp=2023:05:15",
    "-GPSMapDatum=WGS-84", "-GPSImgDirection=123.5", "-GPSImgDirectionRef=T",
    "-XMP-dc:Title=xmp title", "-XMP-dc:Creator=xmp creator", "-IPTC:Keywords=one", "-IPTC:Keywords=two",
    "-IPTC:ObjectName=iptc name"};

// One row per field: the tag as ExifTool names it (printed with -n) and the
// field of the parameter block that holds it.
struct Field {
  // The group before the colon is part of the tag: it ties the value to one directory of the EXIF
  // block, so an XMP or IPTC value of similar meaning cannot answer for it.
  std::string tag;
  // A row fills either text or number. ExpectFieldsEqualExifTool looks at text first and calls
  // number when text is empty, so a row with neither would throw.
  std::function<std::string(TIOParamBlock&)> text;  // for texts
  std::function<double(TIOParamBlock&)> number;     // for numbers
};

Field T(const std::string& tag, std::function<std::string(TIOParamBlock&)> f) { return {tag, std::move(f), {}}; }
Field N(const std::string& tag, std::function<double(TIOParamBlock&)> f) { return {tag, {}, std::move(f)}; }

// The order of the rows matters: FieldTags asks ExifTool for the tags in this order, and the
// answers are matched to the rows by index. A new row also needs its value among kExifToolWrites,
// unless ExifTool adds that tag unasked, because a missing tag fails the comparison.
const std::vector<Field>& Fields() {
  static const std::vector<Field> f = {
      T("IFD0:Make", [](TIOParamBlock& p) { return p.EXIF_Make(); }),
      T("IFD0:Model", [](TIOParamBlock& p) { return p.EXIF_Model(); }),
      T("IFD0:Software", [](TIOParamBlock& p) { return p.EXIF_Software(); }),
      T("IFD0:Artist", [](TIOParamBlock& p) { return p.EXIF_Artist(); }),
      T("IFD0:Copyright", [](TIOParamBlock& p) { return p.EXIF_Copyright(); }),
      T("IFD0:ImageDescription", [](TIOParamBlock& p) { return p.EXIF_ImageDescription(); }),
      T("IFD0:XPTitle", [](TIOParamBlock& p) { return p.EXIF_XPTitle(); }),
      T("IFD0:XPAuthor", [](TIOParamBlock& p) { return p.EXIF_XPAuthor(); }),
      T("IFD0:ModifyDate", [](TIOParamBlock& p) { return p.EXIF_DateTime(); }),
      N("IFD0:Orientation", [](TIOParamBlock& p) { return p.EXIF_Orientation(); }),
      N("IFD0:XResolution", [](TIOParamBlock& p) { return p.EXIF_XResolution(); }),
      N("IFD0:ResolutionUnit", [](TIOParamBlock& p) { return p.EXIF_ResolutionUnit(); }),
      N("IFD0:YCbCrPositioning", [](TIOParamBlock& p) { return p.EXIF_YCbCrPositioning(); }),
      T("ExifIFD:DateTimeOriginal", [](TIOParamBlock& p) { return p.EXIF_DateTimeOriginal(); }),
      T("ExifIFD:CreateDate", [](TIOParamBlock& p) { return p.EXIF_DateTimeDigitized(); }),
      T("ExifIFD:SubSecTimeOriginal", [](TIOParamBlock& p) { return p.EXIF_SubsecTimeOriginal(); }),
      T("ExifIFD:ExifVersion", [](TIOParamBlock& p) { return p.EXIF_ExifVersion(); }),
      T("ExifIFD:FlashpixVersion", [](TIOParamBlock& p) { return p.EXIF_FlashPixVersion(); }),
      T("ExifIFD:UserComment", [](TIOParamBlock& p) { return p.EXIF_UserComment(); }),
      T("ExifIFD:ImageUniqueID", [](TIOParamBlock& p) { return p.EXIF_ImageUniqueID(); }),
      N("ExifIFD:ExposureTime", [](TIOParamBlock& p) { return p.EXIF_ExposureTime(); }),
      N("ExifIFD:FNumber", [](TIOParamBlock& p) { return p.EXIF_FNumber(); }),
      N("ExifIFD:ISO", [](TIOParamBlock& p) { return p.EXIF_ISOSpeedRatings(0); }),
      N("ExifIFD:FocalLength", [](TIOParamBlock& p) { return p.EXIF_FocalLength(); }),
      N("ExifIFD:ExposureCompensation", [](TIOParamBlock& p) { return p.EXIF_ExposureBiasValue(); }),
      N("ExifIFD:Flash", [](TIOParamBlock& p) { return p.EXIF_Flash(); }),
      N("ExifIFD:MeteringMode", [](TIOParamBlock& p) { return p.EXIF_MeteringMode(); }),
      N("ExifIFD:ExposureProgram", [](TIOParamBlock& p) { return p.EXIF_ExposureProgram(); }),
      N("ExifIFD:WhiteBalance", [](TIOParamBlock& p) { return p.EXIF_WhiteBalance(); }),
      N("ExifIFD:FocalLengthIn35mmFormat", [](TIOParamBlock& p) { return p.EXIF_FocalLengthIn35mmFilm(); }),
      N("ExifIFD:ColorSpace", [](TIOParamBlock& p) { return p.EXIF_ColorSpace(); }),
      N("ExifIFD:ExifImageWidth", [](TIOParamBlock& p) { return p.EXIF_ExifImageWidth(); }),
      N("ExifIFD:ExifImageHeight", [](TIOParamBlock& p) { return p.EXIF_ExifImageHeight(); }),
      T("GPS:GPSLatitudeRef", [](TIOParamBlock& p) { return p.EXIF_GPSLatitudeRef(); }),
      N("GPS:GPSLatitude", [](TIOParamBlock& p) { return std::fabs(p.EXIF_GPSLatitude()); }),
      T("GPS:GPSLongitudeRef", [](TIOParamBlock& p) { return p.EXIF_GPSLongitudeRef(); }),
      N("GPS:GPSLongitude", [](TIOParamBlock& p) { return p.EXIF_GPSLongitude(); }),
      N("GPS:GPSAltitude", [](TIOParamBlock& p) { return p.EXIF_GPSAltitude(); }),
      T("GPS:GPSAltitudeRef", [](TIOParamBlock& p) { return p.EXIF_GPSAltitudeRef(); }),
      T("GPS:GPSDateStamp", [](TIOParamBlock& p) { return p.EXIF_GPSDateStamp(); }),
      T("GPS:GPSMapDatum", [](TIOParamBlock& p) { return p.EXIF_GPSMapDatum(); }),
      T("GPS:GPSImgDirectionRef", [](TIOParamBlock& p) { return p.EXIF_GPSImgDirectionRef(); }),
      N("GPS:GPSImgDirection", [](TIOParamBlock& p) { return p.EXIF_GPSImgDirection(); }),
      N("GPS:GPSTimeStamp", [](TIOParamBlock& p) {
        // Hour, minute and second are folded into one number, as ExifToolNumber does with
        // ExifTool's text: 10:20:30 gives 36000 + 1200 + 30 = 37230 on both sides.
        return p.EXIF_GPSTimeStampHour() * 3600 + p.EXIF_GPSTimeStampMinute() * 60 + p.EXIF_GPSTimeStampSecond();
      }),
  };
  return f;
}

std::vector<std::string> FieldTags() {
  std::vector<std::string> tags;
  for (const Field& f : Fields()) tags.push_back(f.tag);
  return tags;
}

// ExifTool's -n form of a GPS time stamp is "h:m:s"; compared as seconds.
double ExifToolNumber(const Field& f, const std::string& v) {
  // strtod would stop at the first colon and read "10:20:30" as 10, so this one tag is taken apart
  // by hand.
  if (f.tag == "GPS:GPSTimeStamp") {
    int h = 0, m = 0;
    double s = 0;
    std::sscanf(v.c_str(), "%d:%d:%lf", &h, &m, &s);
    return h * 3600 + m * 60 + s;
  }
  // Text that is no number gives 0 here; the caller has already refused the "-" of a missing tag,
  // which would otherwise pass for a zero.
  return std::strtod(v.c_str(), nullptr);
}

// A small JPEG with ExifTool's metadata in the given EXIF byte order.
std::string JpegWithExifToolMetadata(TempDir& dir, const std::string& byteOrder) {
  // The byte order is part of the name, so the files for "II" and "MM" could share a folder.
  const std::string jpg = dir / ("tool_" + byteOrder + ".jpg");
  if (RunTool({kConvert, "-size", "48x32", "gradient:red-blue", "-quality", "90", jpg}).exit != 0) return "";
  // The arguments go to ExifTool as a list: the options, then the tags to write, then the file.
  // With -overwrite_original no backup copy is left beside the picture. If either tool fails the
  // function returns an empty path, which the callers assert against.
  std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original", "-ExifByteOrder=" + byteOrder};
  argv.insert(argv.end(), kExifToolWrites.begin(), kExifToolWrites.end());
  argv.push_back(jpg);
  return RunTool(argv).exit == 0 ? jpg : "";
}

// The payload of the first APP1 marker that starts with the given bytes.
std::string App1Starting(const std::string& jpg, const std::string& prefix) {
  // EXIF and XMP both travel in APP1 (0xE1), so the marker number alone cannot tell them apart;
  // the leading bytes do. A payload shorter than the prefix compares unequal and is passed over.
  for (const auto& [m, data] : SplitJpeg(jpg).markers)
    if (m == 0xE1 && data.compare(0, prefix.size(), prefix) == 0) return data;
  return "";
}

// The payload goes in whole, with its "Exif" header still in front; the offsets inside the block
// count from the byte after that header.
bool LoadExif(const std::string& payload, TIOParamBlock& p) {
  return IXLoadEXIFFromBuffer(payload.data(), std::int32_t(payload.size()), &p);
}

void ExpectFieldsEqualExifTool(TIOParamBlock& p, const std::vector<std::string>& tool, const std::string& what) {
  // The loop below indexes tool by row, so a short answer from ExifTool has to stop it here.
  ASSERT_EQ(tool.size(), Fields().size()) << what;
  for (std::size_t i = 0; i < Fields().size(); ++i) {
    const Field& f = Fields()[i];
    ASSERT_NE(tool[i], "-") << what << ": ExifTool lacks " << f.tag;
    if (f.text) {
      EXPECT_EQ(f.text(p), tool[i]) << what << ": " << f.tag;
    } else {
      const double want = ExifToolNumber(f, tool[i]);
      EXPECT_NEAR(f.number(p), want, 1e-6 * std::max(1.0, std::fabs(want))) << what << ": " << f.tag;
    }
  }
}

// Each test of this suite runs once per EXIF byte order, which GetParam hands over as ExifTool
// spells it.
class ExifPeer : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies can call ExifTool
    // without asking again.
    if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
    LibraryInitialize();
  }
};

}  // namespace

// ExifTool is both the writer and the judge: it tags a JPEG, the EXIF block is cut out and loaded
// here, and each field is compared with what ExifTool prints for the same file. Values that the
// table cannot show, such as the sign of the latitude, are checked one by one afterwards.
TEST_P(ExifPeer, ReadsWhatExifToolWrites) {
  TempDir dir;
  const std::string jpg = JpegWithExifToolMetadata(dir, GetParam());
  ASSERT_FALSE(jpg.empty());
  const std::string bytes = ReadBytes(jpg);
  // The length 6 is needed: without it the string would end at the first NUL and lose both zero
  // bytes of the header.
  const std::string exif = App1Starting(bytes, std::string("Exif\0\0", 6));
  ASSERT_FALSE(exif.empty());

  TIOParamBlock p;
  ASSERT_TRUE(LoadExif(exif, p));
  EXPECT_TRUE(p.EXIF_HasEXIFData());
  ExpectFieldsEqualExifTool(p, ExifToolValues(jpg, FieldTags(), {"-n"}), GetParam());
  // An EXIF user comment begins with an eight-byte character code, kept apart from the text. The
  // NULs that pad it belong to the value, hence the explicit length.
  EXPECT_EQ(p.EXIF_UserCommentCode(), std::string("ASCII\0\0\0", 8));
  EXPECT_EQ(p.EXIF_GPSVersionID(), "2.3");
  // The table compares the latitude without its sign, because ExifTool gives the hemisphere in a
  // tag of its own. Here the S has to make the value negative.
  EXPECT_NEAR(p.EXIF_GPSLatitude(), -33.8568, 1e-9);
  // Loading the block also sets the page's own orientation, not just the EXIF field.
  EXPECT_EQ(p.TIFF_Orientation(), 6);
  // The tag list names exactly the valued tag-keeping fields.
  auto listed = [&](int tag) {
    return std::find(p.EXIF_Tags().begin(), p.EXIF_Tags().end(), tag) != p.EXIF_Tags().end();
  };
  // These tags were given values by the ExifTool arguments or by ExifTool itself. Those in the
  // next loop were not written, so a loader that listed every tag it knows would fail there.
  for (int tag : {33434, 33437, 34850, 37380, 37383, 37385, 37386, 40961, 40962, 40963}) EXPECT_TRUE(listed(tag)) << tag;
  for (int tag : {37377, 37378, 37379, 41486}) EXPECT_FALSE(listed(tag)) << tag;

  // XMP and IPTC travel in their own markers.
  const std::string xmp = App1Starting(bytes, "http://ns.adobe.com/xap/1.0/");
  std::string xmpInfo;
  // The payload still has the namespace text in front that App1Starting searched for; the loader
  // gets it together with the packet.
  ASSERT_TRUE(IXLoadXMPFromAPP1(reinterpret_cast<const std::uint8_t*>(xmp.data()), int(xmp.size()), xmpInfo));
  EXPECT_NE(xmpInfo.find("xmp title"), std::string::npos);
  EXPECT_NE(xmpInfo.find("xmp creator"), std::string::npos);
  // IPTC data sits in APP13, marker 0xED, inside the payload that is passed on whole.
  for (const auto& [m, data] : SplitJpeg(bytes).markers)
    if (m == 0xED) p.IPTC_Info()->LoadFromStandardBuffer(data.data(), std::int32_t(data.size()));
  // Record 2, dataset 25 holds the keywords and may repeat. The two that ExifTool wrote separately
  // come back as one text joined by a comma and a space.
  EXPECT_EQ(p.ReadIPTCField(2, 25), "one, two");
  EXPECT_EQ(p.ReadIPTCField(2, 5), "iptc name");
}

// The fields loaded from ExifTool's block are written to a new block, which takes the place of the
// old one in the JPEG. ExifTool then reads both files and must print the same text for each tag, a
// stricter test than the tolerance used for numbers elsewhere.
TEST_P(ExifPeer, ExifToolReadsWhatIsWrittenHereTheSame) {
  if (!IXCodecs().TIFFWrite) GTEST_SKIP() << "no TIFF writer in this build";
  TempDir dir;
  const std::string jpg = JpegWithExifToolMetadata(dir, GetParam());
  ASSERT_FALSE(jpg.empty());
  const std::string bytes = ReadBytes(jpg);
  TIOParamBlock p;
  ASSERT_TRUE(LoadExif(App1Starting(bytes, std::string("Exif\0\0", 6)), p));
  // The orientation is written from the page's own (TIFF) orientation.
  p.SetTIFF_Orientation(p.EXIF_Orientation());
  // The page's resolution is set to the 180 that ExifTool wrote, so that the resolution tags have
  // the same value on both sides.
  p.SetDpiX(180);
  p.SetDpiY(180);

  std::vector<std::uint8_t> block;
  IXSaveEXIFToBuffer(&p, block, true);
  ASSERT_GT(block.size(), 6u);
  EXPECT_EQ(std::memcmp(block.data(), "Exif\0\0", 6), 0);
  EXPECT_TRUE(IXIsEXIFHeader(block.data(), std::int32_t(block.size())));

  // Our block replaces ExifTool's in an otherwise plain JPEG.
  TIXMarkerList markers;
  // 225 is APP1 (0xE1). The length is narrowed to 16 bits, so a block of 65536 bytes or more would
  // be recorded with a wrong size; the thumbnail test further down checks the limit.
  markers.AddMarker(225, block.data(), std::uint16_t(block.size()));
  const std::string ours = dir / "ours.jpg";
  WriteBytes(ours, JpegWithMarkers(bytes, markers));

  const std::vector<std::string> tags = FieldTags();
  const auto theirs = ExifToolValues(jpg, tags, {"-n"});
  const auto back = ExifToolValues(ours, tags, {"-n"});
  // Both lists are indexed by tag below, so the count is settled first.
  ASSERT_EQ(back.size(), tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(back[i], theirs[i]) << tags[i];
  // The parameter block carries no components configuration, the one tag ExifTool
  // asks of a JPEG's EXIF block that no field here can give.
  EXPECT_EQ(RunTool({"exiftool", "-validate", "-warning", "-s3", ours}).out,
            "1 Warning\nMissing required JPEG ExifIFD tag 0x9101 ComponentsConfiguration\n");

  // And it reads back here to the same fields.
  TIOParamBlock again;
  // The reader here gets the block straight from the writer here, without ExifTool or a JPEG
  // between them.
  ASSERT_TRUE(IXLoadEXIFFromBuffer(block.data(), std::int32_t(block.size()), &again));
  ExpectFieldsEqualExifTool(again, theirs, "read back");
}

// "II" is little-endian and "MM" big-endian, as in a TIFF header. The suite is expanded when the
// test program starts, so the ExifPeer tests defined further down run with both values too.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ExifPeer, ::testing::Values("II", "MM"));

namespace {

// A little-endian EXIF block put together by hand: "Exif\0\0", the TIFF header
// and whatever directories the case needs, at the offsets it gives.
class BlockBuilder {
 public:
  // Six bytes of EXIF header, then the eight of a little-endian TIFF header: "II", the number 42
  // and the offset 8 of the first directory. The length 14 keeps the NULs inside the literal.
  BlockBuilder() { bytes_ = std::string("Exif\0\0II\x2A\0\x08\0\0\0", 14); }
  // Offsets in the block count from the TIFF header, which starts after the six header bytes:
  // offset 8 is byte 14 of the string.
  std::size_t Tiff(std::size_t off) const { return off + 6; }
  // The Put functions and Text make room first, so a case can write its parts in any order and
  // overwrite what an earlier call left. Gaps between parts are zero.
  void Put16(std::size_t off, std::uint16_t v) {
    Grow(off + 2);
    bytes_[Tiff(off)] = char(v & 0xFF);
    bytes_[Tiff(off) + 1] = char(v >> 8);
  }
  void Put32(std::size_t off, std::uint32_t v) {
    Grow(off + 4);
    for (int i = 0; i < 4; ++i) bytes_[Tiff(off) + i] = char((v >> (8 * i)) & 0xFF);
  }
  // A directory at off: entries (tag, type, count, value), next-IFD offset.
  void Ifd(std::size_t off, const std::vector<std::array<std::uint32_t, 4>>& entries, std::uint32_t next) {
    // A directory is a two-byte count, twelve bytes an entry and the four-byte offset of the next
    // directory. With three entries at offset 8, the entries start at 10 and the next offset sits
    // at 8 + 2 + 36 = 46.
    Put16(off, std::uint16_t(entries.size()));
    std::size_t p = off + 2;
    for (const auto& e : entries) {
      Put16(p, std::uint16_t(e[0]));
      Put16(p + 2, std::uint16_t(e[1]));
      Put32(p + 4, e[2]);
      // The last four bytes hold the value itself if it fits, otherwise the offset where it is
      // stored. The caller decides which; nothing is worked out here.
      Put32(p + 8, e[3]);
      p += 12;
    }
    Put32(p, next);
  }
  // The text replaces bytes in place and moves nothing. A closing NUL has to be part of s, which
  // is why the callers give an explicit length.
  void Text(std::size_t off, const std::string& s) {
    Grow(off + s.size());
    bytes_.replace(Tiff(off), s.size(), s);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  // The argument is the end of the write, counted from the TIFF header. The block only gets
  // longer, so a patch near the front leaves the later parts alone.
  void Grow(std::size_t tiffEnd) {
    if (bytes_.size() < Tiff(tiffEnd)) bytes_.resize(Tiff(tiffEnd), '\0');
  }
  std::string bytes_;
};

}  // namespace

// Each case builds the same sound block and then spoils one part of it. The load must still
// succeed, give back the values whose own entries are intact, and come to an end although
// directories point at themselves.
TEST(ExifBlockFaults, LoopsHugeCountsAndStrayOffsetsEndTheReadOnly) {
  struct Case {
    const char* what;
    std::function<void(BlockBuilder&)> build;
    std::string make;    // what the main directory still gives
    // -1 is what the f-number reads as when its entry cannot be reached or its value lies outside
    // the block.
    double fnumber;      // what the EXIF directory still gives
  };
  // Main directory at 8: Make (text at 200), EXIF pointer, GPS pointer; EXIF
  // directory at 100 with FNumber (rational at 240) and a text tag.
  auto base = [](BlockBuilder& b, std::uint32_t exifNext, std::uint32_t gpsAt, std::uint32_t textCount) {
    // Type 2 is text, 3 a 16-bit number, 4 a 32-bit number and 5 a rational. Make counts 5 bytes,
    // "Acme" and its NUL, too long for the entry, so the entry holds the offset 200.
    b.Ifd(8, {{271, 2, 5, 200}, {34665, 4, 1, 100}, {34853, 4, 1, gpsAt}}, 8);  // next points to itself
    b.Ifd(100, {{33437, 5, 1, 240}, {36867, 2, textCount, 260}}, exifNext);
    b.Text(200, std::string("Acme\0", 5));
    // Numerator 28 here and denominator 10 at 244 make the 2.8 that the cases expect.
    b.Put32(240, 28);
    b.Put32(244, 10);
    b.Text(260, std::string("2023:05:15 12:34:56\0", 20));
  };
  const std::vector<Case> cases = {
      {"directories chained to themselves and each other", [&](BlockBuilder& b) { base(b, 100, 8, 20); }, "Acme", 2.8},
      {"a text count near 4 G", [&](BlockBuilder& b) { base(b, 0, 0, 0xFFFFFFF0u); }, "Acme", 2.8},
      {"GPS and EXIF pointers far outside the block",
       [&](BlockBuilder& b) {
         base(b, 0xFFFFFF00u, 0x7FFFFFF0u, 20);
         // Directory at 8, two bytes of count, one entry of twelve to skip, then eight bytes into
         // the second entry: the value of the EXIF pointer. It has to come after base, which
         // writes the good pointer.
         b.Put32(8 + 2 + 12 + 8, 0xFFFFFFF0u);  // EXIF pointer
       },
       "Acme", -1},
      {"values whose offsets lie outside",
       [&](BlockBuilder& b) {
         base(b, 0, 0, 20);
         // The eight bytes of a rational at 0xFFFFFFF8 end at exactly 2^32, where a 32-bit sum
         // wraps to 0. Likewise 0x40000000 two-byte values take 0x80000000 bytes, which is
         // negative as a signed 32-bit size. A bounds check has to withstand both.
         b.Ifd(100, {{33437, 5, 1, 0xFFFFFFF8u}, {36867, 2, 20, 0x80000000u}, {34855, 3, 0x40000000u, 4000}}, 0);
       },
       "Acme", -1},
      {"an entry count past the end of the block (the entries that are there count)",
       [&](BlockBuilder& b) {
         base(b, 0, 0, 20);
         // 65535 entries would need 786420 bytes, while the block ends at offset 280. The two real
         // entries come first and are still read.
         b.Put16(100, 0xFFFF);
       },
       "Acme", 2.8},
      {"a thumbnail page with a huge strip count",
       [&](BlockBuilder& b) {
         base(b, 0, 0, 20);
         b.Put32(8 + 2 + 3 * 12, 300);  // main directory's next: page 1 at 300
         // 0x3FFFFFFF values of four bytes come to 0xFFFFFFFC bytes, just below 4 G. The page also
         // names itself as the next one, so this case tests the size check and the loop check
         // together.
         b.Ifd(300, {{256, 4, 1, 64}, {257, 4, 1, 64}, {273, 4, 0x3FFFFFFFu, 400}, {279, 4, 0x3FFFFFFFu, 400}}, 300);
       },
       "Acme", 2.8},
  };
  for (const Case& c : cases) {
    BlockBuilder b;
    c.build(b);
    TIOParamBlock p;
    ASSERT_TRUE(LoadExif(b.Bytes(), p)) << c.what;
    EXPECT_EQ(p.EXIF_Make(), c.make) << c.what;
    EXPECT_NEAR(p.EXIF_FNumber(), c.fnumber, 1e-9) << c.what;
    ASSERT_NE(p.EXIF_Bitmap(), nullptr) << c.what;
    // The bitmap object exists in each case but has no picture, even where a thumbnail page with a
    // width and a height was found.
    EXPECT_TRUE(p.EXIF_Bitmap()->IsEmpty()) << c.what;
  }
}

// Unlike the hand-made cases, this starts from a full block as ExifTool writes it. The fields that
// come out are not compared; the test is that each load returns, with the right answer.
TEST(ExifBlockFaults, EveryTruncationAndByteFlipOfARealBlockIsSurvived) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  TempDir dir;
  const std::string jpg = JpegWithExifToolMetadata(dir, "MM");
  ASSERT_FALSE(jpg.empty());
  const std::string exif = App1Starting(ReadBytes(jpg), std::string("Exif\0\0", 6));
  ASSERT_GT(exif.size(), 200u);
  // The upper end is included, so the last round loads the undamaged block.
  for (std::size_t n = 0; n <= exif.size(); ++n) {
    TIOParamBlock p;
    // For these cut blocks the result says only whether the first five bytes are there, "Exif" and
    // one NUL. From 5 bytes on a load counts as successful, even if no directory could be read.
    EXPECT_EQ(LoadExif(exif.substr(0, n), p), n >= 5) << n;
  }
  // Every byte of the header and directories set to 0xFF in turn: counts,
  // offsets and types all go wild somewhere along the way.
  for (std::size_t i = 6; i < exif.size(); ++i) {
    // Each round starts from the intact block, so one byte at a time is wrong and i in a failure
    // message points to it. Starting at 6 leaves the EXIF header whole.
    std::string bad = exif;
    bad[i] = char(0xFF);
    TIOParamBlock p;
    EXPECT_TRUE(LoadExif(bad, p)) << i;
  }
}

namespace {

std::uint32_t Le32(const std::string& b, std::size_t at) {
  // The cast to an unsigned byte comes first because char may be signed: 0xFF would otherwise
  // widen to 0xFFFFFFFF and set the higher bytes too. Bounds are not checked, so at + 3 has to lie
  // inside the string.
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
void SetLe32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

struct PageRead {
  bool aborted = false;
  std::string make;
  std::vector<std::uint8_t> pixels;
};

// Loads a TIFF from memory and returns what the tests compare: the abort flag, the maker's name
// and the bare pixels. The stream must be rewound first, since writing leaves its position at the
// end.
PageRead ReadPage(const std::string& bytes) {
  TMemoryStream s;
  s.Write(bytes.data(), std::int32_t(bytes.size()));
  s.Seek(0, soBeginning);
  TIOParamBlock p;
  TIXBitmap bmp;
  PageRead r;
  TProgressRec progress;
  // The reader reports an abort through this pointer, so r has to live until the read is over.
  progress.Aborting = &r.aborted;
  std::int32_t pages = 0;
  IXTIFFRead(&bmp, &s, pages, &p, progress, false, nullptr, false, true, false, false, nullptr);
  r.make = p.EXIF_Make();
  // An empty bitmap gives no pixels and so differs from a good read. Copying Width() * 3 bytes a
  // row leaves out any padding at the end of the row, and takes the bitmap to have 24 bits a
  // pixel.
  for (int y = 0; !bmp.IsEmpty() && y < bmp.Height(); ++y) {
    const auto* row = static_cast<const std::uint8_t*>(bmp.GetScanLine(y));
    r.pixels.insert(r.pixels.end(), row, row + bmp.Width() * 3);
  }
  return r;
}

}  // namespace

// The picture is read once undamaged for reference. Each damage then touches just the EXIF or GPS
// side of a fresh copy, and the pixels and the maker's name from the first directory must come out
// the same.
TEST(ExifBlockFaults, ABrokenEXIFDirectoryLeavesTheRestOfATiffLoading) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  LibraryInitialize();
  TempDir dir;
  const std::string tif = dir / "page.tif";
  ASSERT_EQ(RunTool({kConvert, "-size", "24x16", "gradient:red-blue", "-depth", "8", "-compress", "none", tif}).exit, 0);
  ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Acme", "-FNumber=4", "-GPSLatitude=10",
                     "-GPSLatitudeRef=N", tif})
                .exit,
            0);
  const std::string clean = ReadBytes(tif);
  // Le32, SetLe32 and the hand-made 16-bit reads below assume little-endian data; a file in the
  // other order would be patched in the wrong places.
  ASSERT_EQ(clean.substr(0, 2), "II");
  const PageRead good = ReadPage(clean);
  ASSERT_FALSE(good.aborted);
  // The exact count, 1152 bytes, also confirms the three bytes a pixel that ReadPage counts on.
  ASSERT_EQ(good.pixels.size(), 24u * 16u * 3u);
  ASSERT_EQ(good.make, "Acme");

  // Where the EXIF and GPS pointers of the first directory sit.
  const std::uint32_t ifd0 = Le32(clean, 4);
  const int n = std::uint8_t(clean[ifd0]) | std::uint8_t(clean[ifd0 + 1]) << 8;
  std::size_t exifPtr = 0, gpsPtr = 0;
  for (int i = 0; i < n; ++i) {
    // Entries follow the two-byte count, twelve bytes each. The tag is in the first two bytes and
    // the value starts at byte 8, which is where the pointers are patched.
    const std::size_t e = ifd0 + 2 + 12 * std::size_t(i);
    const int tag = std::uint8_t(clean[e]) | std::uint8_t(clean[e + 1]) << 8;
    if (tag == 34665) exifPtr = e + 8;
    if (tag == 34853) gpsPtr = e + 8;
  }
  // Zero means not found; a real position cannot be 0, since the file begins with the TIFF header.
  ASSERT_TRUE(exifPtr && gpsPtr);
  const std::uint32_t exifIfd = Le32(clean, exifPtr);
  const int exifCount = std::uint8_t(clean[exifIfd]) | std::uint8_t(clean[exifIfd + 1]) << 8;

  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages = {
      {"EXIF pointer to the first directory", [&](std::string& b) { SetLe32(b, exifPtr, ifd0); }},
      {"EXIF and GPS pointers past the end", [&](std::string& b) {
         SetLe32(b, exifPtr, 0xFFFFFF00u);
         // The file's size is the first offset outside it, the edge case beside the far-off EXIF
         // pointer.
         SetLe32(b, gpsPtr, std::uint32_t(b.size()));
       }},
      {"EXIF directory chained to itself, entry count past the end", [&](std::string& b) {
         // The next-directory offset follows the last real entry. Its place comes from the count
         // read before any damage, so it stays right whatever is done to the count itself.
         SetLe32(b, exifIfd + 2 + 12 * std::size_t(exifCount), exifIfd);
         // The low byte 0xFF and the high byte 0x7F make 32767 entries, or 393204 bytes, far more
         // than this small file has.
         b[exifIfd] = char(0xFF);
         b[exifIfd + 1] = char(0x7F);
       }},
      {"every EXIF entry with a huge count", [&](std::string& b) {
         // Four bytes into an entry, after the tag and the type, comes its count.
         for (int i = 0; i < exifCount; ++i) SetLe32(b, exifIfd + 2 + 12 * std::size_t(i) + 4, 0xFFFFFFF0u);
       }},
  };
  for (const auto& [what, damage] : damages) {
    std::string bad = clean;
    damage(bad);
    const PageRead r = ReadPage(bad);
    EXPECT_FALSE(r.aborted) << what;
    EXPECT_EQ(r.pixels, good.pixels) << what;
    EXPECT_EQ(r.make, "Acme") << what;
  }
}

namespace {

// A two-page TIFF with ExifTool's EXIF in its first directory, behind a prefix
// of other bytes, as a camera RAW file holds it.
std::string RawLikeStream(TempDir& dir, int width0, int width1) {
  const std::string tif = dir / "raw.tif";
  // Two pictures on one command line become two pages of the TIFF, with widths the caller chooses.
  // ExifTool then tags the file, and a failure of either program gives an empty string.
  if (RunTool({kConvert, "-size", std::to_string(width0) + "x24", "gradient:red-blue", "-size",
               std::to_string(width1) + "x24", "gradient:green-yellow", "-depth", "8", "-compress", "none", tif})
          .exit != 0 ||
      RunTool({"exiftool", "-q", "-overwrite_original", "-Make=RawCam", "-ISO=800", tif}).exit != 0)
    return "";
  // With 100 bytes in front, the offsets in the TIFF no longer equal positions in the stream. A
  // reader that forgot to add the start of the header would land in the wrong place.
  return std::string(100, 'x') + ReadBytes(tif);
}

}  // namespace

// Both orders of a narrow and a wide page are tried, and then two equal ones, where neither is
// narrower and no thumbnail is expected, written as 0 in the table.
TEST(RawEXIF, NarrowerOfTheFirstTwoPagesBecomesTheThumbnail) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  LibraryInitialize();
  struct Case {
    int w0, w1, thumb;
  };
  for (const Case& c : {Case{160, 256, 160}, Case{256, 160, 160}, Case{160, 160, 0}}) {
    TempDir dir;
    const std::string bytes = RawLikeStream(dir, c.w0, c.w1);
    ASSERT_FALSE(bytes.empty());
    TMemoryStream s;
    s.Write(bytes.data(), std::int32_t(bytes.size()));
    s.Seek(100, soBeginning);
    // The header is at byte 100 of the stream and the answer is 0, so the result counts from the
    // current position.
    EXPECT_EQ(IXFindTIFFHeader(&s), 0);
    TIOParamBlock p;
    EXPECT_TRUE(IXLoadRAWEXIF(&s, &p));
    // The reader puts the stream back where it found it. The second reader below depends on that,
    // as it starts from the same place without a seek.
    EXPECT_EQ(s.Position(), 100);
    EXPECT_TRUE(p.EXIF_HasEXIFData());
    EXPECT_EQ(p.EXIF_Make(), "RawCam");
    EXPECT_EQ(p.EXIF_ISOSpeedRatings(0), 800);
    ASSERT_NE(p.EXIF_Bitmap(), nullptr);
    EXPECT_EQ(p.EXIF_Bitmap()->IsEmpty() ? 0 : p.EXIF_Bitmap()->Width(), c.thumb) << c.w0 << " " << c.w1;

    // The TIFF-shaped stream reader takes the tags alone and drops a thumbnail.
    TIOParamBlock q;
    // A picture is put in beforehand so that its removal can be seen; a new block without one
    // would pass the last check regardless.
    q.SetEXIF_Bitmap(std::make_unique<TIXBitmap>(8, 8, ix24RGB));
    EXPECT_TRUE(IXLoadEXIFFromTIFFStream(&s, &q));
    EXPECT_EQ(s.Position(), 100);
    EXPECT_EQ(q.EXIF_Make(), "RawCam");
    EXPECT_EQ(q.EXIF_ISOSpeedRatings(0), 800);
    EXPECT_TRUE(q.EXIF_Bitmap()->IsEmpty());
  }
}

// The whole road: a JPEG file with ExifTool's EXIF, IPTC and XMP loaded through
// the front door, and (with the TIFF writer for the EXIF block) saved again and
// the saved file read by ExifTool.
TEST_P(ExifPeer, WholeJpegFileLoadsItsMetadata) {
  if (!IXCodecs().JpegRead) GTEST_SKIP() << "no JPEG reader in this build";
  TempDir dir;
  const std::string jpg = JpegWithExifToolMetadata(dir, GetParam());
  ASSERT_FALSE(jpg.empty());
  TImageIO io;
  io.LoadFromFile(jpg);
  ASSERT_FALSE(io.Aborting());
  // The width that convert was asked for shows that the picture itself was decoded, not just its
  // markers.
  ASSERT_EQ(io.IXBitmap()->Width(), 48);
  TIOParamBlock& p = io.Params();
  ExpectFieldsEqualExifTool(p, ExifToolValues(jpg, FieldTags(), {"-n"}), "loaded");
  EXPECT_NE(p.XMP_Info().find("xmp title"), std::string::npos);
  EXPECT_EQ(p.ReadIPTCField(2, 25), "one, two");
  EXPECT_EQ(p.ReadIPTCField(2, 5), "iptc name");
}

TEST_P(ExifPeer, WholeJpegFileSavesItsMetadata) {
  // The JPEG codec alone is not enough, because the EXIF block inside the saved file is made with
  // the TIFF writer.
  if (!IXCodecs().JpegRead || !IXCodecs().JpegWrite || !IXCodecs().TIFFWrite)
    GTEST_SKIP() << "no JPEG codec or TIFF writer in this build";
  TempDir dir;
  const std::string jpg = JpegWithExifToolMetadata(dir, GetParam());
  ASSERT_FALSE(jpg.empty());
  TImageIO io;
  io.LoadFromFile(jpg);
  ASSERT_FALSE(io.Aborting());
  // A reference, not a copy: the edits below must reach the parameters that SaveToFile writes.
  TIOParamBlock& p = io.Params();
  // The expected values come from the source file, which is not written to again; the save goes to
  // another name.
  const auto theirs = ExifToolValues(jpg, FieldTags(), {"-n"});

  // Edits travel too: an IPTC keyword and an EXIF field changed before the save.
  p.WriteIPTCField(2, 25, "one, two, three");
  p.SetEXIF_Artist("Someone Else");
  const std::string out = dir / "saved.jpg";
  io.SaveToFile(out);
  ASSERT_FALSE(io.Aborting());
  const std::vector<std::string> tags = FieldTags();
  const auto back = ExifToolValues(out, tags, {"-n"});
  ASSERT_EQ(back.size(), tags.size());
  // The artist must show the edit and each other tag its old value, so a save that ignored the
  // change or disturbed a neighbour is caught.
  for (std::size_t i = 0; i < tags.size(); ++i)
    EXPECT_EQ(back[i], tags[i] == "IFD0:Artist" ? "Someone Else" : theirs[i]) << tags[i];
  EXPECT_EQ(ExifToolValues(out, {"IPTC:Keywords", "IPTC:ObjectName", "XMP-dc:Title", "XMP-dc:Creator"}),
            (std::vector<std::string>{"one, two, three", "iptc name", "xmp title", "xmp creator"}));
}

// The same code path gets a thumbnail that fits and one that cannot. In both cases the block has
// to stay within a marker and keep its other tags; for the large one the thumbnail page is given
// up.
TEST(ExifBlockWrite, ThumbnailGoesInUnlessTheMarkerCouldNotHoldIt) {
  if (!IXCodecs().TIFFWrite) GTEST_SKIP() << "no TIFF writer in this build";
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  LibraryInitialize();
  TempDir dir;
  const std::string plain = dir / "plain.jpg";
  ASSERT_EQ(RunTool({kConvert, "-size", "48x32", "gradient:red-blue", plain}).exit, 0);
  struct Case {
    int w, h;
    std::string ifd1Width;  // as ExifTool reports the thumbnail page, "-" for none
  };
  // As raw pixels the small one takes 40 * 30 * 3 = 3600 bytes, the large one 360000, more than
  // five times what a marker can hold.
  for (const Case& c : {Case{40, 30, "40"}, Case{400, 300, "-"}}) {
    TIOParamBlock p;
    // The block is filled by hand and no loader has run, so the mark that there is EXIF data is
    // set here.
    p.SetEXIF_HasEXIFData(true);
    p.SetEXIF_Make("Acme");
    // Noise, so that the large thumbnail stays too large for the marker once compressed.
    auto thumb = std::make_unique<TIXBitmap>(c.w, c.h, ix24RGB);
    // A fixed seed makes the same noise on each run, and so the same block sizes.
    std::uint32_t seed = 7;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < 3 * c.w; ++x) thumb->GetScanLine(y)[x] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    p.SetEXIF_Bitmap(std::move(thumb));
    std::vector<std::uint8_t> block;
    IXSaveEXIFToBuffer(&p, block, true);
    ASSERT_GT(block.size(), 6u);
    // A marker's 16-bit length counts its own two bytes, which leaves 65535 - 2 = 65533 for the
    // data. Within that limit the narrowing cast below loses nothing.
    ASSERT_LE(block.size(), 65533u) << c.w;
    TIXMarkerList markers;
    markers.AddMarker(225, block.data(), std::uint16_t(block.size()));
    const std::string out = dir / "t.jpg";
    WriteBytes(out, JpegWithMarkers(ReadBytes(plain), markers));
    EXPECT_EQ(ExifToolValues(out, {"IFD0:Make", "IFD1:ImageWidth"}), (std::vector<std::string>{"Acme", c.ifd1Width}))
        << c.w;
  }
}

// One JPEG is tagged twice in place, first with orientation 1 and then with 6, each time with the
// same 40x30 thumbnail. The thumbnail is stored unturned, so any turn seen in the loaded bitmap
// was made by the loader.
TEST(ExifBlockRead, TheThumbnailIsDecodedAndTurnedUpright) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool missing";
  if (!IXCodecs().JpegRead) GTEST_SKIP() << "no JPEG reader in this build";
  LibraryInitialize();
  TempDir dir;
  const std::string jpg = dir / "photo.jpg", thumb = dir / "thumb.jpg";
  ASSERT_EQ(RunTool({kConvert, "-size", "120x90", "gradient:red-blue", "-quality", "90", jpg}).exit, 0);
  ASSERT_EQ(RunTool({kConvert, "-size", "40x30", "gradient:yellow-navy", "-quality", "95", thumb}).exit, 0);
  for (const char* orientation : {"1", "6"}) {
    // The "<=" form makes ExifTool take the tag's value from a file, here the bytes of the small
    // JPEG.
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Thumbs",
                       std::string("-EXIF:Orientation#=") + orientation, "-ThumbnailImage<=" + thumb, jpg})
                  .exit,
              0);
    TIOParamBlock p;
    ASSERT_TRUE(LoadExif(App1Starting(ReadBytes(jpg), std::string("Exif\0\0", 6)), p));
    EXPECT_EQ(p.EXIF_Make(), "Thumbs");
    TIXBitmap* t = p.EXIF_Bitmap();
    ASSERT_TRUE(t && !t->IsEmpty()) << orientation;
    const bool turned = std::string(orientation) == "6";
    // Orientation 6 asks for a quarter turn clockwise, so the 40x30 picture has to arrive as
    // 30x40.
    ASSERT_EQ(t->Width(), turned ? 30 : 40);
    ASSERT_EQ(t->Height(), turned ? 40 : 30);
    // The stored top row (yellow; navy at the bottom) is on top, or turned to
    // the right-hand side by a quarter turn clockwise.
    const TRGB yellow = t->GetPixels_ix24RGB(turned ? 29 : 0, 0), navy = t->GetPixels_ix24RGB(0, turned ? 0 : 29);
    // JPEG is lossy and the gradient starts to change at once, so the colours are tested by
    // limits: pure yellow is 255, 255, 0 and navy 0, 0, 128.
    EXPECT_TRUE(yellow.r > 200 && yellow.g > 200 && yellow.b < 60) << orientation;
    EXPECT_TRUE(navy.r < 40 && navy.g < 40 && navy.b > 90) << orientation;
  }
}
