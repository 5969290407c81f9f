// Replacing the IPTC and EXIF blocks of JPEG datastreams: ExifTool must read
// the new block from a real file whose image data stays byte for byte, and the
// marker walk must place, drop and refuse as the datastream's layout demands.
#include <gtest/gtest.h>

#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixiptc.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Seg(std::uint8_t marker, const std::string& body) {
  Bytes b(body.size() + 4);
  b[0] = 0xFF;
  b[1] = marker;
  b[2] = std::uint8_t((body.size() + 2) >> 8);
  b[3] = std::uint8_t((body.size() + 2) & 0xFF);
  std::copy(body.begin(), body.end(), b.begin() + 4);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kSOI = {0xFF, 0xD8};
const Bytes kEOI = {0xFF, 0xD9};
const Bytes kDQT = Seg(0xDB, std::string("\x00", 1) + std::string(64, '\x01'));
// A scan whose entropy data holds a stuffed byte and a restart marker.
const Bytes kScan = Cat({Seg(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)),
                         Bytes{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56}});

struct Result {
  bool ok;
  Bytes out;
};

Result InjectIPTC(const Bytes& in, TIXIPTCInfoList* list) {
  auto s = StreamOf(in);
  TMemoryStream out;
  TProgressRec p;
  const bool ok = IXJpegInjectIPTC(s.get(), &out, list, p);
  return {ok, BytesOf(out)};
}

Result InjectEXIF(const Bytes& in, TIOParamBlock& params) {
  auto s = StreamOf(in);
  TMemoryStream out;
  TProgressRec p;
  const bool ok = IXJpegInjectEXIF(s.get(), &out, params, p);
  return {ok, BytesOf(out)};
}

std::size_t Find(const Bytes& hay, const Bytes& needle) {
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? std::string::npos : std::size_t(it - hay.begin());
}

TEST(JpegInject, ExifToolReadsTheNewBlocksAndTheImageDataStays) {
  ScratchDir dir;
  const std::string src = dir / "src.jpg";
  ASSERT_TRUE(Convert("-size 64x48 gradient:red-blue -quality 85 '" + src + "'"));
  // An old EXIF block and an old IPTC block, which both must go.
  ASSERT_TRUE(codectest::Run("exiftool -q -overwrite_original -EXIF:Artist=Old -IPTC:ObjectName=OldName '" + src +
                             "'"));
  const Bytes in = ReadFileBytes(src);

  TIXIPTCInfoList iptc;
  iptc.AddStringItem(2, 5, "New name");
  iptc.AddStringItem(2, 120, "A caption");
  auto r1 = InjectIPTC(in, &iptc);
  ASSERT_TRUE(r1.ok);
  TIOParamBlock params(nullptr);
  params.SetEXIF_HasEXIFData(true);
  params.SetEXIF_Artist("New artist");
  params.SetEXIF_Make("Maker");
  auto r2 = InjectEXIF(r1.out, params);
  ASSERT_TRUE(r2.ok);
  const std::string out = dir / "out.jpg";
  WriteFileBytes(out, r2.out);
  const std::string tags = RunOutput("exiftool -s -s -s -IPTC:ObjectName -IPTC:Caption-Abstract -EXIF:Artist "
                                     "-EXIF:Make '" + out + "'");
  EXPECT_EQ(tags, "New name\nA caption\nNew artist\nMaker\n");
  // From the first table to the end nothing moved.
  const Bytes dqt = {0xFF, 0xDB};
  const auto a = Find(in, dqt), b = Find(r2.out, dqt);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_TRUE(Bytes(in.begin() + std::ptrdiff_t(a), in.end()) == Bytes(r2.out.begin() + std::ptrdiff_t(b), r2.out.end()));
  EXPECT_TRUE(Convert("'" + out + "' '" + (dir / "check.png") + "'"));
}

TEST(JpegInject, PlacesDropsAndRefusesByTheLayout) {
  TIXIPTCInfoList iptc;
  iptc.AddStringItem(2, 5, "N");
  Bytes block;
  iptc.SaveToStandardBuffer(block, true);
  const Bytes app13 = Cat({Bytes{0xFF, 0xED, std::uint8_t((block.size() + 2) >> 8), std::uint8_t(block.size() + 2)},
                           block});
  const Bytes app0 = Seg(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  const Bytes oldExif = Seg(0xE1, std::string("Exif\0\0old", 9));
  const Bytes xmp = Seg(0xE1, "http://ns.adobe.com/xap/1.0/");
  const Bytes app14 = Seg(0xEE, "Adobe");
  const Bytes oldIptc = Seg(0xED, "Photoshop 3.0 old");
  const Bytes trailer = {'t', 'a', 'i', 'l'};

  TIOParamBlock params(nullptr);
  params.SetEXIF_HasEXIFData(true);
  params.SetEXIF_Artist("A");
  Bytes exif;
  IXSaveEXIFToBuffer(&params, exif, true);
  const Bytes app1 = Cat({Bytes{0xFF, 0xE1, std::uint8_t((exif.size() + 2) >> 8), std::uint8_t(exif.size() + 2)}, exif});

  // IPTC: behind APP0..APP13, old APP13 dropped, ahead of APP14 and the tables.
  const Bytes full = Cat({kSOI, app0, oldExif, oldIptc, app14, kDQT, kScan, kEOI, trailer});
  auto r = InjectIPTC(full, &iptc);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, Cat({kSOI, app0, oldExif, app13, app14, kDQT, kScan, kEOI, trailer}));
  // EXIF: right behind APP0, the old "Exif" APP1 dropped, other APP1 kept.
  auto e = InjectEXIF(Cat({kSOI, app0, oldExif, xmp, kDQT, kScan, kEOI, trailer}), params);
  EXPECT_TRUE(e.ok);
  EXPECT_EQ(e.out, Cat({kSOI, app0, app1, xmp, kDQT, kScan, kEOI, trailer}));

  // SOI then DQT: IPTC in front of the table; EXIF has nowhere to go.
  const Bytes bare = Cat({kSOI, kDQT, kScan, kEOI});
  r = InjectIPTC(bare, &iptc);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, Cat({kSOI, app13, kDQT, kScan, kEOI}));
  e = InjectEXIF(bare, params);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.out, bare);

  // An empty list removes every APP13.
  TIXIPTCInfoList none;
  r = InjectIPTC(Cat({kSOI, oldIptc, app0, oldIptc, kDQT, kEOI}), &none);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, Cat({kSOI, app0, kDQT, kEOI}));

  // Structural errors and cut data: false, no crash.
  for (const Bytes& bad : {Bytes{0xFF, 0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02}, Cat({kSOI, Bytes{0xFF, 0x05}}),
                           Cat({kSOI, app0, Bytes{0xFF, 0xDB, 0x01, 0x00, 0x00}}), Cat({kSOI, Bytes{0xFF}})}) {
    EXPECT_FALSE(InjectIPTC(bad, &iptc).ok);
    EXPECT_FALSE(InjectEXIF(bad, params).ok);
  }
}

TEST(JpegInject, BlocksOneSegmentCannotHoldAreRefused) {
  const Bytes jpeg = Cat({kSOI, Seg(0xE0, "JFIF"), kDQT, kEOI});
  TIXIPTCInfoList big;
  for (int i = 0; i < 40; ++i) big.AddStringItem(2, 120, std::string(2000, 'x'));
  auto r = InjectIPTC(jpeg, &big);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.out.empty());
  TIOParamBlock params(nullptr);
  params.SetEXIF_HasEXIFData(true);
  params.SetEXIF_UserComment(std::string(70000, 'c'));
  auto e = InjectEXIF(jpeg, params);
  EXPECT_FALSE(e.ok);
  EXPECT_TRUE(e.out.empty());
}

}  // namespace
