#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/codecs/jpeg.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// A small baseline JPEG made by the library through the codec's destination manager.
std::vector<std::uint8_t> EncodeGradient(int w, int h, bool* aborting, TMemoryStream& out) {
  TIXJpegErrorMgr err;
  err.Aborting = aborting;
  jpeg_compress_struct c{};
  err.Attach(&c);
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  bool ok = IXJpegGuard(err, [&] {
    jpeg_create_compress(&c);
  });
  EXPECT_TRUE(ok);
  {
    TIXJpegDestination dest(&c, &out, aborting);
    ok = IXJpegGuard(err, [&] {
      c.image_width = JDIMENSION(w);
      c.image_height = JDIMENSION(h);
      c.input_components = 3;
      c.in_color_space = JCS_RGB;
      jpeg_set_defaults(&c);
      jpeg_set_quality(&c, 95, TRUE);
      jpeg_start_compress(&c, TRUE);
    });
    EXPECT_TRUE(ok);
    for (int y = 0; y < h && ok; ++y) {
      for (int x = 0; x < w; ++x) {
        row[std::size_t(x) * 3] = std::uint8_t(x * 255 / w);
        row[std::size_t(x) * 3 + 1] = std::uint8_t(y * 255 / h);
        row[std::size_t(x) * 3 + 2] = 128;
      }
      JSAMPROW r = row.data();
      ok = IXJpegGuard(err, [&] { jpeg_write_scanlines(&c, &r, 1); });
    }
    if (ok) ok = IXJpegGuard(err, [&] { jpeg_finish_compress(&c); });
    jpeg_destroy_compress(&c);
  }
  return BytesOf(out);
}

}  // namespace

TEST(JpegLibraryManagers, StreamDestinationAndSourceCarryAnImageBothWays) {
  bool aborting = false;
  TMemoryStream out;
  // Wide enough that the datastream passes several 65536-byte blocks.
  const auto data = EncodeGradient(3000, 1500, &aborting, out);
  ASSERT_FALSE(aborting);
  ASSERT_GT(data.size(), 3u * 65536);
  out.SetPosition(0);
  EXPECT_EQ(IXJpegStreamLength(&out), std::int32_t(data.size()));

  auto in = StreamOf(data);
  TIXJpegErrorMgr err;
  err.Aborting = &aborting;
  jpeg_decompress_struct d{};
  err.Attach(&d);
  ASSERT_TRUE(IXJpegGuard(err, [&] { jpeg_create_decompress(&d); }));
  {
    TIXJpegSource src(&d, &aborting);
    src.SetStream(in.get());
    ASSERT_TRUE(IXJpegGuard(err, [&] {
      jpeg_read_header(&d, TRUE);
      jpeg_start_decompress(&d);
    }));
    std::vector<std::uint8_t> row(3000 * 3);
    int rows = 0;
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = row.data();
      ASSERT_TRUE(IXJpegGuard(err, [&] { jpeg_read_scanlines(&d, &r, 1); }));
      if (rows == 200) {
        EXPECT_NEAR(row[1000 * 3], 1000 * 255 / 3000, 3);
        EXPECT_NEAR(row[1000 * 3 + 1], 200 * 255 / 1500, 3);
      }
      ++rows;
    }
    EXPECT_EQ(rows, 1500);
    EXPECT_TRUE(IXJpegGuard(err, [&] { jpeg_finish_decompress(&d); }));
    jpeg_destroy_decompress(&d);
  }
  EXPECT_FALSE(aborting);
  EXPECT_EQ(err.WarningCount(), 0);
}

TEST(JpegLibraryManagers, ErrorsLeaveTheCallWithTheMessageAndCutDataOnlyWarns) {
  bool aborting = false;
  TMemoryStream out;
  auto data = EncodeGradient(64, 64, &aborting, out);
  ASSERT_FALSE(aborting);

  {  // not a JPEG at all: the library's error ends the guarded stretch
    std::vector<std::uint8_t> junk(100, 0x41);
    auto in = StreamOf(junk);
    TIXJpegErrorMgr err;
    err.Aborting = &aborting;
    jpeg_decompress_struct d{};
    err.Attach(&d);
    ASSERT_TRUE(IXJpegGuard(err, [&] { jpeg_create_decompress(&d); }));
    TIXJpegSource src(&d, &aborting);
    src.SetStream(in.get());
    EXPECT_FALSE(IXJpegGuard(err, [&] { jpeg_read_header(&d, TRUE); }));
    EXPECT_STREQ(IXJpegMessageText(err.ErrorCode), "Not a JPEG file: starts with ?");
    EXPECT_TRUE(aborting);
    jpeg_destroy_decompress(&d);
  }
  {  // a datastream cut inside the scan: the fake end marker lets decoding finish
    aborting = false;
    data.resize(data.size() / 2);
    auto in = StreamOf(data);
    TIXJpegErrorMgr err;
    err.Aborting = &aborting;
    jpeg_decompress_struct d{};
    err.Attach(&d);
    ASSERT_TRUE(IXJpegGuard(err, [&] { jpeg_create_decompress(&d); }));
    TIXJpegSource src(&d, &aborting);
    src.SetStream(in.get());
    std::vector<std::uint8_t> row(64 * 3);
    bool ok = IXJpegGuard(err, [&] {
      jpeg_read_header(&d, TRUE);
      jpeg_start_decompress(&d);
      while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
      }
      jpeg_finish_decompress(&d);
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(aborting);
    EXPECT_GE(err.WarningCount(), 1);
    jpeg_destroy_decompress(&d);
  }
}

TEST(JpegLibraryManagers, ShortWriteSetsTheAbortFlag) {
  bool aborting = false;
  ShortWriteStream out(1000);
  EncodeGradient(300, 300, &aborting, out);
  EXPECT_TRUE(aborting);
}

TEST(JpegMessages, TextsByLibraryCode) {
  EXPECT_STREQ(IXJpegMessageText(0), "Bogus message code ?");
  EXPECT_STREQ(IXJpegMessageText(JERR_TOO_LITTLE_DATA), "Application transferred too few scanlines");
  EXPECT_STREQ(IXJpegMessageText(JWRN_TOO_MUCH_DATA), "Application transferred too many scanlines");
  EXPECT_STREQ(IXJpegMessageText(JERR_NO_IMAGE), "JPEG datastream contains no image");
  for (int code : {73, 74, 93, 124, 500, -1}) EXPECT_STREQ(IXJpegMessageText(code), "Corrupted") << code;
}

TEST(JpegProbe, FindsTheStartMarkerWithinTheTolerance) {
  const std::vector<std::uint8_t> soi = {0xFF, 0xD8, 0xFF, 0xE0};
  struct Case {
    int junk;
    bool tolerant;
    std::int64_t expected;
  } cases[] = {{0, false, 0}, {0, true, 0}, {20, true, 20}, {20, false, -1}, {149, true, 149}, {150, true, -1}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> data(std::size_t(c.junk), 0x00);
    data.insert(data.end(), soi.begin(), soi.end());
    auto s = StreamOf(data);
    s->SetPosition(0);
    EXPECT_EQ(IXJpegProbe(s.get(), c.tolerant), c.expected) << c.junk;
    EXPECT_EQ(s->Position(), 0);
  }
  // Fewer than three bytes left at a position never match.
  auto s = StreamOf({0xFF, 0xD8});
  EXPECT_EQ(IXJpegProbe(s.get(), true), -1);
}

TEST(JpegStreamLength, StopsAtTheEndMarkerAndRestoresThePosition) {
  bool aborting = false;
  TMemoryStream out;
  auto data = EncodeGradient(40, 30, &aborting, out);
  const std::size_t n = data.size();
  data.insert(data.end(), 500, 0xAB);
  auto s = StreamOf(data);
  EXPECT_EQ(IXJpegStreamLength(s.get()), std::int32_t(n));
  EXPECT_EQ(s->Position(), 0);
  data.resize(n - 2);  // no end marker: to the end of the stream
  auto t = StreamOf(data);
  EXPECT_EQ(IXJpegStreamLength(t.get()), std::int32_t(n - 2));
}
