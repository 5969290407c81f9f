/*
 * Drives the JPEG codec from both sides: the error manager, destination and source around the
 * library's own calls, then the reader and writer built for whole bitmaps. The first half encodes
 * synthetic gradients through those managers and checks what comes back, including the abort flag.
 * The second half makes pictures with ImageMagick, passes them through the small wrappers that
 * hold a bitmap, a parameter block and a flag, and compares the result with what ImageMagick,
 * identify or ExifTool say about the same file. Lossy pixels are judged by PSNR or a small
 * tolerance. Failures are expected in two forms, an abort flag with nothing thrown or an exception
 * with the flag also set, and the tests fix which one applies.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// A small baseline JPEG made by the library through the codec's destination manager.
std::vector<std::uint8_t> EncodeGradient(int w, int h, bool* aborting, TMemoryStream& out) {
  // The error manager is attached before jpeg_create_compress because the library already needs
  // one during creation, to report a failure there.
  TIXJpegErrorMgr err;
  err.Aborting = aborting;
  jpeg_compress_struct c{};
  err.Attach(&c);
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  // IXJpegGuard returns false when a library error ends the guarded call, so each stretch of
  // library calls is wrapped and its result kept in ok.
  bool ok = IXJpegGuard(err, [&] {
    jpeg_create_compress(&c);
  });
  EXPECT_TRUE(ok);
  {
    // The destination gets its own scope so that it is gone before the bytes of out are collected,
    // while the compressor is destroyed when it still exists.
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
    // A failed row ends the loop through ok. Each row has its own guard, so a library error leaves
    // at the row where it happened.
    for (int y = 0; y < h && ok; ++y) {
      for (int x = 0; x < w; ++x) {
        // Red grows with x and green with y, which lets a reader check position as well as colour:
        // with w = 3000, x = 1000 gives 1000 * 255 / 3000 = 85.
        row[std::size_t(x) * 3] = std::uint8_t(x * 255 / w);
        row[std::size_t(x) * 3 + 1] = std::uint8_t(y * 255 / h);
        row[std::size_t(x) * 3 + 2] = 128;
      }
      JSAMPROW r = row.data();
      ok = IXJpegGuard(err, [&] { jpeg_write_scanlines(&c, &r, 1); });
    }
    // Skipped after a failure, since jpeg_finish_compress raises an error of its own when fewer
    // rows than image_height were written. The destroy below runs in either case to release the
    // library's memory.
    if (ok) ok = IXJpegGuard(err, [&] { jpeg_finish_compress(&c); });
    jpeg_destroy_compress(&c);
  }
  return BytesOf(out);
}

}  // namespace

// Encodes and decodes through the two managers alone, without the codec's reader or writer, so a
// fault in block refilling or flushing shows up here first.
TEST(JpegLibraryManagers, StreamDestinationAndSourceCarryAnImageBothWays) {
  bool aborting = false;
  TMemoryStream out;
  // Wide enough that the datastream passes several 65536-byte blocks.
  const auto data = EncodeGradient(3000, 1500, &aborting, out);
  ASSERT_FALSE(aborting);
  // More than 196608 bytes, so the buffers have to be emptied and refilled several times rather
  // than once.
  ASSERT_GT(data.size(), 3u * 65536);
  out.SetPosition(0);
  // Nothing follows the end marker here, so the measured length must equal the whole stream.
  EXPECT_EQ(IXJpegStreamLength(&out), std::int32_t(data.size()));

  auto in = StreamOf(data);
  TIXJpegErrorMgr err;
  err.Aborting = &aborting;
  jpeg_decompress_struct d{};
  err.Attach(&d);
  ASSERT_TRUE(IXJpegGuard(err, [&] { jpeg_create_decompress(&d); }));
  {
    TIXJpegSource src(&d, &aborting);
    // The stream must be set before jpeg_read_header, the first call that pulls data from the
    // source.
    src.SetStream(in.get());
    ASSERT_TRUE(IXJpegGuard(err, [&] {
      jpeg_read_header(&d, TRUE);
      jpeg_start_decompress(&d);
    }));
    // Three bytes per pixel: the compressor stored YCbCr by default, and the decompressor turns
    // that back into RGB by default.
    std::vector<std::uint8_t> row(3000 * 3);
    int rows = 0;
    // The library advances output_scanline itself with every row it delivers; rows counts
    // separately so that the total can be compared afterwards.
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = row.data();
      ASSERT_TRUE(IXJpegGuard(err, [&] { jpeg_read_scanlines(&d, &r, 1); }));
      // One pixel deep in the picture, at x = 1000 and y = 200: red should be 85 and green 200 *
      // 255 / 1500 = 34, within 3 for the lossy coding. A block lost or repeated at a buffer
      // border would shift these.
      if (rows == 200) {
        EXPECT_NEAR(row[1000 * 3], 1000 * 255 / 3000, 3);
        EXPECT_NEAR(row[1000 * 3 + 1], 200 * 255 / 1500, 3);
      }
      ++rows;
    }
    EXPECT_EQ(rows, 1500);
    // Valid only once every row has been read; the library raises an error when rows are still
    // outstanding.
    EXPECT_TRUE(IXJpegGuard(err, [&] { jpeg_finish_decompress(&d); }));
    jpeg_destroy_decompress(&d);
  }
  EXPECT_FALSE(aborting);
  EXPECT_EQ(err.WarningCount(), 0);
}

// Separates the library's two kinds of trouble: an error leaves the guarded call and sets the
// abort flag, a warning is counted and decoding goes on.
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
    // The text is looked up by code alone, so a question mark stands where the library would print
    // the offending byte values.
    EXPECT_STREQ(IXJpegMessageText(err.ErrorCode), "Not a JPEG file: starts with ?");
    EXPECT_TRUE(aborting);
    jpeg_destroy_decompress(&d);
  }
  {  // a datastream cut inside the scan: the fake end marker lets decoding finish
    // The block above left the flag set, and it is shared, so it has to be cleared for the last
    // checks to mean anything.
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
    // The entire decode sits in one guard: a warning must not leave it, so reaching
    // jpeg_finish_decompress proves that the missing rows were supplied.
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

// The encoded bytes are ignored; what counts is that a stream which takes less than it is given
// reaches the caller through the flag handed to the destination.
TEST(JpegLibraryManagers, ShortWriteSetsTheAbortFlag) {
  bool aborting = false;
  ShortWriteStream out(1000);
  EncodeGradient(300, 300, &aborting, out);
  EXPECT_TRUE(aborting);
}

TEST(JpegMessages, TextsByLibraryCode) {
  // Code 0 is a valid entry with its own text, unlike the codes in the loop below, which share one
  // fallback text.
  EXPECT_STREQ(IXJpegMessageText(0), "Bogus message code ?");
  EXPECT_STREQ(IXJpegMessageText(JERR_TOO_LITTLE_DATA), "Application transferred too few scanlines");
  EXPECT_STREQ(IXJpegMessageText(JWRN_TOO_MUCH_DATA), "Application transferred too many scanlines");
  EXPECT_STREQ(IXJpegMessageText(JERR_NO_IMAGE), "JPEG datastream contains no image");
  for (int code : {73, 74, 93, 124, 500, -1}) EXPECT_STREQ(IXJpegMessageText(code), "Corrupted") << code;
}

// The probe returns the offset of the start marker or -1. In tolerant mode the offsets 0 to 149
// are accepted and 150 is the first one refused; otherwise the marker must stand at the current
// position.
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
    // Probing must not consume anything, because the same stream is read afterwards from where it
    // stood.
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
  // Trailing bytes that do not belong to the picture: the length has to stop at n and not count
  // these 500.
  data.insert(data.end(), 500, 0xAB);
  auto s = StreamOf(data);
  EXPECT_EQ(IXJpegStreamLength(s.get()), std::int32_t(n));
  EXPECT_EQ(s->Position(), 0);
  data.resize(n - 2);  // no end marker: to the end of the stream
  auto t = StreamOf(data);
  EXPECT_EQ(IXJpegStreamLength(t.get()), std::int32_t(n - 2));
}

// ---- reader and writer ---------------------------------------------------------------------

namespace {

/// Capture of one output line of a command.
std::string Output(const std::string& command) {
  // Collects the whole standard output. Line ends are stripped at the very end only, so a result
  // of several lines keeps its inner breaks. The exit status is not looked at: a command that
  // prints nothing gives an empty string, which then fails the caller's comparison.
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    // The count from fread decides how much is appended, so zero bytes in binary output such as an
    // extracted profile are kept.
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

/// Options of a decode beyond the front door's call shape.
struct ReadOptions {
  // Fills in the parameters and leaves the bitmap empty.
  bool preview = false;
  // Delivers the stored components in file order, without colour conversion.
  bool raw = false;
  // Complements the four CMYK samples before any conversion to RGB.
  bool invertCMYK = false;
  // Keeps gray as ix8g and four components as ixCMYK; without it the tests expect ix24RGB.
  bool native = false;
  // Negative for no limit. A limit above the picture's height makes the read report an abort.
  std::int32_t maxRows = -1;
  // Borrowed: a stream holding quantisation and Huffman tables for an abbreviated image, or null
  // when the picture carries its own.
  TStream* tables = nullptr;
};

/// A decode: the bitmap, its parameter block and the outcome.
struct Decoded {
  // The parameter block works in both directions: scale, wanted size and switches are set in it
  // before Read, which then overwrites the width and height with what was delivered. Tests
  // therefore use a fresh object per decode.
  TIXBitmap bitmap;
  TIOParamBlock params;
  // Set through the progress record and not cleared by Read, so it still tells the outcome when
  // Read leaves by an exception.
  bool aborting = false;
  // Rows decoded from the main image; it stays 0 for a parameters-only read and when a thumbnail
  // is delivered instead.
  std::int32_t rows = 0;

  void Read(TStream* s, const ReadOptions& o = {}) {
    TProgressRec p;
    p.Aborting = &aborting;
    rows = IXJpegRead(s, o.tables, &bitmap, params, p, o.preview, o.raw, true, o.invertCMYK, true, true,
                      o.maxRows, o.native);
  }
  void Read(const std::vector<std::uint8_t>& data, const ReadOptions& o = {}) {
    // The stream object lives until the read has returned, which is all the reader needs of it.
    auto s = StreamOf(data);
    Read(s.get(), o);
  }
  /// The pixels as R, G, B bytes, top row first.
  std::vector<std::uint8_t> RGB() {
    // A 24-bit scan line holds blue, green, red, so bytes 2, 1, 0 of each pixel are taken. Only
    // meaningful for ix24RGB bitmaps; walking by Width leaves out whatever padding a row may have.
    std::vector<std::uint8_t> out;
    for (int y = 0; y < bitmap.Height(); ++y) {
      const std::uint8_t* row = bitmap.ScanLine(y);
      for (int x = 0; x < bitmap.Width(); ++x) out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    }
    return out;
  }
};

/// A bitmap holding R, G, B bytes (top row first).
void FillFromRGB(TIXBitmap& b, int w, int h, const std::vector<std::uint8_t>& rgb) {
  // ASSERT_TRUE needs a function returning void and leaves only this helper; the test that called
  // it runs on with the failure recorded.
  ASSERT_TRUE(b.Allocate(w, h, ix24RGB));
  for (int y = 0; y < h; ++y) {
    // The index 2 - c swaps the order: c = 0 takes the blue byte at offset 2, c = 2 the red one at
    // offset 0.
    std::uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = rgb[(std::size_t(y) * w + x) * 3 + 2 - c];
  }
}

/// Encodes with the writer; the bytes, empty when it aborted.
std::vector<std::uint8_t> Write(TIXBitmap& b, TIOParamBlock& P) {
  // An empty result stands for an abort, which is why callers assert that it is not empty. An
  // exception from the writer is passed on, so tests that expect one call IXJpegWrite directly.
  TMemoryStream out;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXJpegWrite(&out, &b, P, p);
  if (aborting) return {};
  return BytesOf(out);
}

/// A one-colour picture written with the default options.
std::vector<std::uint8_t> FlatJpeg(int w, int h, double colour) {
  TIXBitmap b;
  if (!b.Allocate(w, h, ix24RGB)) return {};
  // The colour number has blue in its highest byte and red in its lowest: 0x336699 is blue 0x33,
  // green 0x66, red 0x99.
  b.Fill(colour);
  TIOParamBlock P;
  return Write(b, P);
}

/// A smooth picture ImageMagick makes, as a bitmap and as R, G, B bytes.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  TIXBitmap bitmap;
  // The fixed seed gives the same picture each time, and the blur removes fine detail so that
  // lossy coding stays above the PSNR limits. The PNG remains in the scratch folder, where later
  // commands use it as their source.
  explicit Picture(const ScratchDir& dir, int width = 160, int height = 120) {
    const std::string png = dir / "picture.png";
    EXPECT_TRUE(Convert("-size " + std::to_string(width) + "x" + std::to_string(height) +
                        " -seed 7 plasma:fractal -blur 0x3 '" + png + "'"));
    rgb = MagickPixels(png, "rgb", w, h, dir);
    EXPECT_EQ(rgb.size(), std::size_t(w) * h * 3);
    // A constructor cannot use the ASSERT macros, so the size is tested again before filling:
    // FillFromRGB indexes w * h * 3 bytes and would run past a shorter buffer.
    if (rgb.size() == std::size_t(w) * h * 3) FillFromRGB(bitmap, w, h, rgb);
  }
};

/// The datastream's segments before the scan: marker byte and payload.
std::vector<std::pair<int, std::vector<std::uint8_t>>> Segments(const std::vector<std::uint8_t>& d) {
  std::vector<std::pair<int, std::vector<std::uint8_t>>> out;
  // Starts behind the two bytes of the start marker and stops at 0xDA, the scan, since
  // entropy-coded data has no segment lengths to follow.
  std::size_t i = 2;
  while (i + 4 <= d.size() && d[i] == 0xFF && d[i + 1] != 0xDA) {
    // The length counts its own two bytes but not the marker: FF E0 00 10 gives L = 16, a payload
    // of 14 bytes from i + 4 and a step of 18 to the next segment. The min keeps a cut segment
    // inside the data.
    const std::size_t L = (std::size_t(d[i + 2]) << 8) | d[i + 3];
    out.push_back({d[i + 1], std::vector<std::uint8_t>(d.begin() + i + 4, d.begin() + std::min(d.size(), i + 2 + L))});
    i += 2 + L;
  }
  return out;
}

}  // namespace

TEST(JpegRead, DecodesLikeImageMagickForEveryKindOfDatastream) {
  ScratchDir dir;
  Picture pic(dir, 161, 97);  // odd sizes: partial blocks and chroma rows
  const std::string src = dir / "picture.png";
  struct Case {
    const char* name;
    std::string args;
    TIOJPEGColorspace space;
    bool progressive;
  } cases[] = {
      {"baseline 4:2:0", "-quality 90 -sampling-factor 2x2", ioJPEG_YCbCr, false},
      {"baseline 4:2:2", "-quality 90 -sampling-factor 2x1", ioJPEG_YCbCr, false},
      {"4:4:4 progressive", "-quality 90 -sampling-factor 1x1 -interlace Plane", ioJPEG_YCbCr, true},
      {"gray", "-quality 90 -colorspace Gray", ioJPEG_GRAYLEV, false},
      {"arithmetic", "-quality 90 -define jpeg:arithmetic-coding=true", ioJPEG_YCbCr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpg = dir / "case.jpg";
    ASSERT_TRUE(Convert("'" + src + "' " + c.args + " '" + jpg + "'"));
    // A new object for each case, so no colour space, marker or warning count carries over from
    // the previous file.
    Decoded d;
    d.Read(ReadFileBytes(jpg));
    ASSERT_FALSE(d.aborting);
    EXPECT_EQ(d.rows, pic.h);
    EXPECT_EQ(d.params.JPEG_ColorSpace(), c.space);
    EXPECT_EQ(d.params.JPEG_Progressive(), c.progressive);
    // A sound file must come through without a single warning, otherwise the count would be
    // useless for spotting damaged ones.
    EXPECT_EQ(d.params.JPEG_WarningTot(), 0);
    ASSERT_EQ(d.bitmap.PixelFormat(), ix24RGB);
    int w = 0, h = 0;
    // ImageMagick decodes the same JPEG, so the loss of encoding is on both sides and only
    // differences between the decoders remain.
    const auto oracle = MagickPixels(jpg, "rgb", w, h, dir);
    ASSERT_EQ(w, pic.w);
    ASSERT_EQ(h, pic.h);
    EXPECT_GE(PSNR(d.RGB(), oracle), 40.0);
  }
}

TEST(JpegRead, NativeFormatsKeepGrayAndStoredCMYKSamples) {
  ScratchDir dir;
  Picture pic(dir, 64, 48);
  const std::string gray = dir / "gray.jpg", cmyk = dir / "cmyk.jpg";
  ASSERT_TRUE(Convert("'" + (dir / "picture.png") + "' -colorspace Gray -quality 95 '" + gray + "'"));
  ASSERT_TRUE(Convert("'" + (dir / "picture.png") + "' -colorspace CMYK -quality 100 '" + cmyk + "'"));

  Decoded g;
  g.Read(ReadFileBytes(gray), {.native = true});
  ASSERT_FALSE(g.aborting);
  ASSERT_EQ(g.bitmap.PixelFormat(), ix8g);
  int w = 0, h = 0;
  auto oracle = MagickPixels(gray, "gray", w, h, dir);
  std::vector<std::uint8_t> mine;
  // Exactly w bytes per row, one per pixel, so row padding cannot enter the comparison.
  for (int y = 0; y < h; ++y) mine.insert(mine.end(), g.bitmap.ScanLine(y), g.bitmap.ScanLine(y) + w);
  EXPECT_GE(PSNR(mine, oracle), 45.0);
  EXPECT_EQ(g.params.SamplesPerPixel(), 1);

  // ImageMagick's CMYK bytes are ink amounts; the file, like every Adobe one,
  // holds their complement, which is the stored form of an ixCMYK pixel.
  oracle = MagickPixels(cmyk, "cmyk", w, h, dir);
  ASSERT_EQ(oracle.size(), std::size_t(w) * h * 4);
  Decoded n, inv;
  n.Read(ReadFileBytes(cmyk), {.native = true});
  // The same file once more with the complement applied, to compare the two reads with
  // ImageMagick's values and their negative.
  inv.Read(ReadFileBytes(cmyk), {.invertCMYK = true, .native = true});
  ASSERT_FALSE(n.aborting);
  ASSERT_EQ(n.bitmap.PixelFormat(), ixCMYK);
  EXPECT_EQ(n.params.JPEG_ColorSpace(), ioJPEG_YCbCrK);  // ImageMagick writes YCCK
  EXPECT_EQ(n.params.SamplesPerPixel(), 4);
  std::vector<std::uint8_t> stored, inverted, expect;
  for (int y = 0; y < h; ++y) {
    // Four bytes per pixel, in the channel order the oracle also uses.
    stored.insert(stored.end(), n.bitmap.ScanLine(y), n.bitmap.ScanLine(y) + 4 * w);
    inverted.insert(inverted.end(), inv.bitmap.ScanLine(y), inv.bitmap.ScanLine(y) + 4 * w);
  }
  // Ink amount to stored form: no ink, 0, is stored as 255 and full ink as 0.
  for (std::uint8_t v : oracle) expect.push_back(std::uint8_t(255 - v));
  EXPECT_GE(PSNR(stored, expect), 45.0);
  EXPECT_GE(PSNR(inverted, oracle), 45.0);  // every channel of every pixel, the last ones too

  // Into RGB: the inversion happens before the conversion, so the two reads are
  // each other's colour negative only where the conversion is linear: compare
  // with the conversion of the inverted samples instead.
  Decoded rgbInv;
  rgbInv.Read(ReadFileBytes(cmyk), {.invertCMYK = true});
  ASSERT_EQ(rgbInv.bitmap.PixelFormat(), ix24RGB);
  std::vector<std::uint8_t> converted(std::size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    // Rows must match to the byte, not within a tolerance, because both sides start from the same
    // inverted samples and differ only in who calls the conversion.
    IXJpegConvertColor()(inv.bitmap.ScanLine(y), ixcmsCMYK, converted.data(), ixcmsBGR, w,
                                                  nullptr);
    EXPECT_EQ(0, std::memcmp(converted.data(), rgbInv.bitmap.ScanLine(y), converted.size())) << y;
  }
}

// Automatic scaling takes the strongest reduction of 1, 2, 4 or 8 whose result still covers the
// wanted size in both directions. The delivered sizes round up: 750 / 8 = 93.75 becomes 94, and
// 750 / 4 = 187.5 becomes 188.
TEST(JpegRead, ScaledDecodingSizes) {
  const auto data = FlatJpeg(1000, 750, 0x336699);
  ASSERT_FALSE(data.empty());
  struct Case {
    TIOJPEGScale scale;
    int wantW, wantH;
    // The reduction expected to be used and the size it must deliver. A request larger than the
    // picture, 2000 x 10, and no request at all, 0 x 0, both stay at 1.
    int d, outW, outH;
  } cases[] = {
      {ioJPEG_FULLSIZE, 0, 0, 1, 1000, 750}, {ioJPEG_HALF, 0, 0, 2, 500, 375},
      {ioJPEG_QUARTER, 0, 0, 4, 250, 188},   {ioJPEG_EIGHTH, 0, 0, 8, 125, 94},
      {ioJPEG_AUTOCALC, 225, 175, 4, 250, 188},  // 1000/4 >= 225 and 750/4 >= 175
      {ioJPEG_AUTOCALC, 120, 95, 4, 250, 188},   // 750/8 = 93 < 95
      {ioJPEG_AUTOCALC, 120, 90, 8, 125, 94},    {ioJPEG_AUTOCALC, 2000, 10, 1, 1000, 750},
      {ioJPEG_AUTOCALC, 0, 0, 1, 1000, 750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.scale) << " " << c.wantW << "x" << c.wantH);
    Decoded d;
    // Width and height go in as the wanted size and come out as the delivered one, so they must be
    // set before the read.
    d.params.SetJPEG_Scale(c.scale);
    d.params.SetWidth(c.wantW);
    d.params.SetHeight(c.wantH);
    d.Read(data);
    ASSERT_FALSE(d.aborting);
    EXPECT_EQ(d.params.JPEG_Scale_Used(), c.d);
    EXPECT_EQ(d.bitmap.Width(), c.outW);
    EXPECT_EQ(d.bitmap.Height(), c.outH);
    EXPECT_EQ(d.params.Width(), c.outW);
    // The size in the datastream is kept apart from the delivered one, so a caller can tell that
    // the picture was reduced.
    EXPECT_EQ(d.params.OriginalWidth(), 1000);
    EXPECT_EQ(d.params.OriginalHeight(), 750);
    const std::uint8_t* mid = d.bitmap.ScanLine(c.outH / 2) + 3 * (c.outW / 2);
    EXPECT_NEAR(mid[0], 0x33, 3);  // blue of the colour number 0x336699
    EXPECT_NEAR(mid[2], 0x99, 3);
  }
  // Parameters only: the size in the datastream, the bitmap untouched.
  Decoded p;
  // The scale is set on purpose: a parameters-only read must still report 1000 x 750 and not the
  // halved size.
  p.params.SetJPEG_Scale(ioJPEG_HALF);
  p.Read(data, {.preview = true});
  EXPECT_FALSE(p.aborting);
  EXPECT_EQ(p.params.Width(), 1000);
  EXPECT_EQ(p.params.Height(), 750);
  EXPECT_TRUE(p.bitmap.IsEmpty());
  EXPECT_EQ(p.rows, 0);
}

TEST(JpegRead, FindsTheStartBehindOtherDataAndLeavesTheBlockAloneWithoutOne) {
  const auto jpg = FlatJpeg(16, 8, 0);
  std::vector<std::uint8_t> data(20, 0x55);
  data.insert(data.end(), jpg.begin(), jpg.end());
  Decoded d;
  d.Read(data);
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.bitmap.Width(), 16);

  // 20 + 130 = 150, one past the last offset at which the probe accepts a start marker.
  data.insert(data.begin(), 130, 0x55);  // 150 bytes before the start marker
  Decoded e;
  // A recognisable value that the failed read must leave in place: a block is not to be reset for
  // data that turns out to hold no JPEG.
  e.params.SetWidth(77);
  e.Read(data);
  EXPECT_TRUE(e.aborting);
  EXPECT_TRUE(e.bitmap.IsEmpty());
  EXPECT_EQ(e.params.Width(), 77);
  EXPECT_EQ(e.params.ImageCount(), TIOParamBlock().ImageCount());
}

TEST(JpegRead, MalformedDatastreamsFailCleanly) {
  ScratchDir dir;
  Picture pic(dir, 200, 150);
  TIOParamBlock wp;
  wp.SetJPEG_Quality(90);
  const auto good = Write(pic.bitmap, wp);
  ASSERT_GT(good.size(), 2000u);
  // Offset of the first scan marker. It divides the cuts below: before it, or within its own
  // header, there is nothing to decode; behind it there are rows to deliver.
  std::size_t sos = 0;
  for (std::size_t i = 2; i + 1 < good.size(); ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  ASSERT_GT(sos, 0u);

  // Cut inside the header: nothing decoded.
  for (std::size_t cut : {std::size_t(3), std::size_t(30), sos / 2, sos + 4}) {
    SCOPED_TRACE(cut);
    Decoded d;
    d.Read(std::vector<std::uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_TRUE(d.aborting);
    EXPECT_TRUE(d.bitmap.IsEmpty());
  }
  // Cut inside the scan: the rows there are, the rest filled by the library, warned about.
  for (std::size_t cut : {sos + 40, good.size() / 2, good.size() - 2}) {
    SCOPED_TRACE(cut);
    Decoded d;
    d.Read(std::vector<std::uint8_t>(good.begin(), good.begin() + cut));
    EXPECT_FALSE(d.aborting);
    EXPECT_EQ(d.bitmap.Height(), 150);
    // With just the two bytes of the end marker gone the scan data is complete, so no warning is
    // demanded for that cut; the other two must give at least one.
    EXPECT_GE(d.params.JPEG_WarningTot(), cut == good.size() - 2 ? 0 : 1);
  }

  // Overwrites bytes in a copy of the good file without changing its length, so the offsets found
  // below hold for each variant.
  auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> d = good;
    std::copy(bytes.begin(), bytes.end(), d.begin() + at);
    return d;
  };
  // Offset of the baseline frame header. From the marker on, the length is at +2, the sample
  // precision at +4, the height at +5 and the width at +7, each of these but the precision being
  // two bytes.
  std::size_t sof = 0;
  for (std::size_t i = 2; i + 1 < sos; ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xC0) sof = i;
  ASSERT_GT(sof, 0u);
  // Offset of the first Huffman table segment. The table's class and number are at +4 and its
  // sixteen code counts start at +5; eight counts of 255 add up to 2040, far over the 256 symbols
  // a table may hold.
  std::size_t dht = 0;
  for (std::size_t i = 2; i + 1 < sos; ++i)
    if (good[i] == 0xFF && good[i + 1] == 0xC4) {
      dht = i;
      break;
    }
  // Each entry breaks one rule: a size of 0xFFF0 = 65520 exceeds the library's limit of 65500 per
  // side, and a segment length of 1 is less than the 2 bytes of the length field itself.
  struct Bad {
    const char* name;
    std::vector<std::uint8_t> data;
  } bad[] = {
      {"empty", {}},
      {"only a start marker", {0xFF, 0xD8, 0xFF}},
      {"zero width", patched(sof + 7, {0x00, 0x00})},
      {"huge declared size", patched(sof + 5, {0xFF, 0xF0, 0xFF, 0xF0})},
      {"precision 12", patched(sof + 4, {12})},
      {"bad Huffman table", patched(dht + 5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"bad marker length", patched(sof + 2, {0x00, 0x01})},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    Decoded d;
    d.Read(c.data);
    EXPECT_TRUE(d.aborting);
    // An empty bitmap is required along with the flag, so that a caller is not left with an
    // allocated but undecoded picture.
    EXPECT_TRUE(d.bitmap.IsEmpty());
  }
}

TEST(JpegRead, TablesFromASeparateStream) {
  // An abbreviated image and its tables, as TIFF files keep them.
  TMemoryStream tables, image;
  bool aborting = false;
  {
    TIXJpegErrorMgr err;
    err.Aborting = &aborting;
    jpeg_compress_struct c{};
    err.Attach(&c);
    ASSERT_TRUE(IXJpegGuard(err, [&] { jpeg_create_compress(&c); }));
    std::vector<std::uint8_t> row(48 * 3, 200);
    {
      // Ends before the second destination is attached to the same compressor, which can have one
      // destination at a time.
      TIXJpegDestination tdest(&c, &tables, &aborting);
      ASSERT_TRUE(IXJpegGuard(err, [&] {
        c.image_width = 48;
        c.image_height = 16;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        // Writes the tables as a stream of their own and marks them as sent in the compressor. The
        // same compressor must therefore be used for the image.
        jpeg_write_tables(&c);
      }));
    }
    TIXJpegDestination idest(&c, &image, &aborting);
    ASSERT_TRUE(IXJpegGuard(err, [&] {
      // FALSE leaves out tables already marked as sent, which makes this an abbreviated image;
      // TRUE would write them again and the second stream would decode on its own.
      jpeg_start_compress(&c, FALSE);
      for (int y = 0; y < 16; ++y) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
      }
      jpeg_finish_compress(&c);
    }));
    jpeg_destroy_compress(&c);
  }
  ASSERT_FALSE(aborting);
  // Both streams stand at their end after writing and have to be rewound, as the image has to be
  // again before each further read.
  tables.SetPosition(0);
  image.SetPosition(0);
  Decoded d;
  d.Read(&image, {.tables = &tables});
  EXPECT_FALSE(d.aborting);
  EXPECT_EQ(d.rows, 16);
  EXPECT_NEAR(d.bitmap.ScanLine(8)[0], 200, 2);

  image.SetPosition(0);
  Decoded without;
  // Without the tables the image cannot be decoded, and this ends in the flag alone, unlike the
  // broken table stream further down.
  without.Read(&image);
  EXPECT_TRUE(without.aborting);

  // A broken table stream is the one library error that reaches the caller.
  const std::vector<std::uint8_t> junkTables = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x03, 0x77};
  auto junk = StreamOf(junkTables);
  image.SetPosition(0);
  Decoded e;
  EXPECT_THROW(e.Read(&image, {.tables = junk.get()}), EIXJpegException);
  // The exception arrives with the flag already set, so code that looks only at the flag sees the
  // failure as well.
  EXPECT_TRUE(e.aborting);
}

// Finds width and height by walking the segments to the first frame header, and puts the stream
// position back.
TEST(JpegFrameSize, TheFirstFrameHeaderWithoutTheLibrary) {
  bool aborting = false;
  TMemoryStream out;
  const auto data = EncodeGradient(40, 30, &aborting, out);
  std::int32_t w = 0, h = 0;
  auto s = StreamOf(data);
  ASSERT_TRUE(IXJpegFrameSize(s.get(), w, h));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(40, 30));
  EXPECT_EQ(s->Position(), 0);
  // Tables only, a scan before any frame, a segment length below 2: no size.
  const std::vector<std::vector<std::uint8_t>> none = {
      {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9},
      {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10},
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xC0},
  };
  // In the second stream the bytes behind the scan marker spell a frame header of 16 x 16; it must
  // not be found, because the search ends at the scan.
  for (const auto& d : none) {
    auto t = StreamOf(d);
    EXPECT_FALSE(IXJpegFrameSize(t.get(), w, h));
  }
}

TEST(JpegRead, RawDeliversTheStoredComponentsAndMaxRowsLimitsTheDecode) {
  TIXBitmap b;
  ASSERT_TRUE(b.Allocate(32, 32, ix24RGB));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = b.ScanLine(y) + 3 * x;
      // One flat colour, so neither chroma sub-sampling nor block borders disturb the exact values
      // checked below.
      p[0] = 30, p[1] = 120, p[2] = 220;  // blue, green, red
    }
  TIOParamBlock wp;
  wp.SetJPEG_Quality(100);
  // The same pixels are stored once as RGB and once as YCbCr; the rest of the parameter block
  // stays as it is, so only the stored components differ.
  wp.SetJPEG_ColorSpace(ioJPEG_RGB);
  const auto rgb = Write(b, wp);
  wp.SetJPEG_ColorSpace(ioJPEG_YCbCr);
  const auto ycc = Write(b, wp);

  Decoded normal, raw, yccRaw, limited;
  normal.Read(rgb);
  EXPECT_EQ(normal.params.JPEG_ColorSpace(), ioJPEG_RGB);
  EXPECT_NEAR(normal.bitmap.ScanLine(5)[0], 30, 2);
  EXPECT_NEAR(normal.bitmap.ScanLine(5)[2], 220, 2);
  raw.Read(rgb, {.raw = true});
  EXPECT_NEAR(raw.bitmap.ScanLine(5)[0], 220, 2);  // stored order: red first
  EXPECT_NEAR(raw.bitmap.ScanLine(5)[2], 30, 2);
  yccRaw.Read(ycc, {.raw = true});
  const std::uint8_t* p = yccRaw.bitmap.ScanLine(5);
  // 65.78 + 70.44 + 3.42 = 139.64, so the first raw byte should be near 140.
  EXPECT_NEAR(p[0], std::lround(0.299 * 220 + 0.587 * 120 + 0.114 * 30), 2);  // Y
  EXPECT_GT(p[2], 128);                                                         // Cr: reddish

  // The limit shrinks the bitmap as well: 10 rows are allocated and decoded out of 32.
  limited.Read(ycc, {.maxRows = 10});
  EXPECT_FALSE(limited.aborting);
  EXPECT_EQ(limited.rows, 10);
  EXPECT_EQ(limited.bitmap.Height(), 10);  // no rows held beyond the limit
  Decoded tooMany;
  // Asking for 40 rows of a picture with 32 counts as a failure, yet the return value still tells
  // how many rows were decoded.
  tooMany.Read(ycc, {.maxRows = 40});
  EXPECT_TRUE(tooMany.aborting);
  EXPECT_EQ(tooMany.rows, 32);
}

TEST(JpegWrite, EveryOptionRoundTripsAndImageMagickAgrees) {
  ScratchDir dir;
  Picture pic(dir, 160, 120);
  struct Case {
    const char* name;
    void (*set)(TIOParamBlock&);
    const char* sampling;    // as identify reports it, "" for gray
    const char* colorspace;  // identify's colour space
    bool progressive;
    // Least PSNR against the source picture. Zero marks the gray and four-component cases, which
    // cannot be compared with RGB and are checked in branches of their own below.
    double psnr;
  } cases[] = {
      {"default 4:2:0", [](TIOParamBlock&) {}, "2x2,1x1,1x1", "sRGB", false, 40},
      {"4:2:2", [](TIOParamBlock& P) { P.SetJPEG_CromaSubsampling(ioJPEG_MEDIUM); }, "2x1,1x1,1x1", "sRGB", false, 40},
      {"4:4:4", [](TIOParamBlock& P) { P.SetJPEG_CromaSubsampling(ioJPEG_NONE); }, "1x1,1x1,1x1", "sRGB", false, 40},
      {"progressive", [](TIOParamBlock& P) { P.SetJPEG_Progressive(true); }, "2x2,1x1,1x1", "sRGB", true, 40},
      {"optimal tables, float DCT",
       [](TIOParamBlock& P) {
         P.SetJPEG_OptimalHuffman(true);
         P.SetJPEG_DCTMethod(ioJPEG_FLOAT);
       },
       "2x2,1x1,1x1", "sRGB", false, 40},
      {"smoothing, fast DCT",
       [](TIOParamBlock& P) {
         P.SetJPEG_Smooth(30);
         P.SetJPEG_DCTMethod(ioJPEG_IFAST);
       },
       "2x2,1x1,1x1", "sRGB", false, 36},
      {"RGB components", [](TIOParamBlock& P) { P.SetJPEG_ColorSpace(ioJPEG_RGB); }, "1x1,1x1,1x1", "sRGB", false, 40},
      {"gray", [](TIOParamBlock& P) { P.SetJPEG_ColorSpace(ioJPEG_GRAYLEV); }, "1x1", "Gray", false, 0},
      {"CMYK", [](TIOParamBlock& P) { P.SetJPEG_ColorSpace(ioJPEG_CMYK); }, "1x1,1x1,1x1,1x1", "CMYK", false, 0},
      {"YCCK", [](TIOParamBlock& P) { P.SetJPEG_ColorSpace(ioJPEG_YCbCrK); }, "2x2,1x1,1x1,2x2", "CMYK", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamBlock P;
    // Set before the case's own options, none of which changes it, so identify has to estimate 90
    // for each file.
    P.SetJPEG_Quality(90);
    c.set(P);
    const auto data = Write(pic.bitmap, P);
    ASSERT_FALSE(data.empty());
    const std::string jpg = dir / "out.jpg";
    WriteFileBytes(jpg, data);
    // ImageMagick's view of the headers: the sampling factors per component, the colour space, and
    // JPEG or None for progressive or sequential coding.
    EXPECT_EQ(Output("/usr/bin/identify -format '%[jpeg:sampling-factor] %[colorspace] %[interlace]' '" + jpg + "'"),
              std::string(c.sampling) + " " + c.colorspace + (c.progressive ? " JPEG" : " None"));
    EXPECT_EQ(Output("/usr/bin/identify -format '%Q' '" + jpg + "'"), "90");

    Decoded d;
    d.Read(data);
    ASSERT_FALSE(d.aborting);
    EXPECT_EQ(d.params.JPEG_ColorSpace(), P.JPEG_ColorSpace());
    EXPECT_EQ(d.params.JPEG_Progressive(), c.progressive);
    if (c.psnr > 0) {
      int w = 0, h = 0;
      // Both decoders are measured against the source picture here, so the loss of encoding
      // counts: a wrong option in the writer lowers both values, a reader fault only the second.
      EXPECT_GE(PSNR(MagickPixels(jpg, "rgb", w, h, dir), pic.rgb), c.psnr);
      EXPECT_GE(PSNR(d.RGB(), pic.rgb), c.psnr);
    } else if (P.JPEG_ColorSpace() == ioJPEG_GRAYLEV) {
      // Gray by the library's weights, the same on both sides.
      const std::uint8_t* row = d.bitmap.ScanLine(60);
      // Gray delivered as 24-bit must have equal blue, green and red.
      EXPECT_EQ(row[0], row[1]);
      EXPECT_EQ(row[1], row[2]);
      int w = 0, h = 0;
      std::vector<std::uint8_t> gray;
      for (std::size_t i = 0; i < pic.rgb.size(); i += 3)
        gray.push_back(std::uint8_t(std::lround(0.299 * pic.rgb[i] + 0.587 * pic.rgb[i + 1] + 0.114 * pic.rgb[i + 2])));
      EXPECT_GE(PSNR(MagickPixels(jpg, "gray", w, h, dir), gray), 40);
    } else {
      // The stored samples are the conversion of the picture's rows.
      Decoded n;
      // A native read avoids the way back to RGB, so the samples can be compared with the forward
      // conversion alone.
      n.Read(data, {.native = true});
      ASSERT_EQ(n.bitmap.PixelFormat(), ixCMYK);
      // expect holds one row and is reused; all collects the rows for the comparison over the full
      // picture.
      std::vector<std::uint8_t> mine, expect(std::size_t(pic.w) * 4);
      std::vector<std::uint8_t> all;
      for (int y = 0; y < pic.h; ++y) {
        mine.insert(mine.end(), n.bitmap.ScanLine(y), n.bitmap.ScanLine(y) + 4 * pic.w);
        IXJpegConvertColor()(pic.bitmap.ScanLine(y), ixcmsBGR, expect.data(), ixcmsCMYK, pic.w, nullptr);
        all.insert(all.end(), expect.begin(), expect.end());
      }
      EXPECT_GE(PSNR(mine, all), 40);
    }
  }

  // Quality orders the sizes.
  TIOParamBlock low, high;
  low.SetJPEG_Quality(30);
  high.SetJPEG_Quality(98);
  // Quality 30 must give less than half the size of quality 98, a gap that small coding
  // differences cannot close.
  EXPECT_LT(Write(pic.bitmap, low).size() * 2, Write(pic.bitmap, high).size());
}

TEST(JpegWrite, ResolutionOtherFormatsAndFailures) {
  TIXBitmap one(24, 10, ix1g);
  one.Fill(0);
  TIOParamBlock P;
  P.SetDpiX(150);
  P.SetDpiY(0);  // the global default instead
  const auto data = Write(one, P);
  ASSERT_FALSE(data.empty());
  // The caller's bitmap must keep its format, though the encoder cannot take one bit per pixel
  // directly.
  EXPECT_EQ(one.PixelFormat(), ix1g);  // a converted copy was encoded
  Decoded d;
  d.Read(data);
  EXPECT_EQ(d.params.DpiX(), 150);
  EXPECT_EQ(d.params.DpiY(), IXGetGlobalSettings()->DefaultDPIY());
  EXPECT_LT(d.bitmap.ScanLine(5)[0], 5);

  TIXBitmap empty;
  TMemoryStream out;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  // An empty bitmap is refused with the flag, without an exception and before a byte is written.
  IXJpegWrite(&out, &empty, P, p);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(out.Size(), 0);

  // Library errors raise its message after setting the flag.
  TIXBitmap wide;
  // 70000 columns exceed the 65500 the library allows, which makes this a true library error
  // instead of a check in the writer.
  ASSERT_TRUE(wide.Allocate(70000, 1, ix24RGB));
  wide.Fill(0);
  // Cleared because the empty bitmap above has set it.
  aborting = false;
  try {
    IXJpegWrite(&out, &wide, P, p);
    ADD_FAILURE() << "no exception";
  } catch (const EIXJpegException& e) {
    // As in the message table, a question mark takes the place of the number the library would
    // print.
    EXPECT_STREQ(e.what(), "Maximum supported image dimension is ? pixels");
  }
  EXPECT_TRUE(aborting);

  // A full disk only sets the flag.
  TIXBitmap big;
  ASSERT_TRUE(big.Allocate(400, 400, ix24RGB));
  // 1200 bytes are the 400 pixels of a row. The pattern jumps from byte to byte and compresses
  // poorly, so the output is far larger than the stream accepts.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 1200; ++x) big.ScanLine(y)[x] = std::uint8_t((x * 7919 + y * 104729) >> 3);
  ShortWriteStream full(5000);
  aborting = false;
  IXJpegWrite(&full, &big, P, p);
  EXPECT_TRUE(aborting);
}

TEST(JpegMarkers, SavedMarkersResolutionAndOrientationComeInAndGoBackOut) {
  ScratchDir dir;
  Picture pic(dir, 40, 20);
  const std::string jpg = dir / "tagged.jpg";
  // 100 dots per centimetre are 100 * 2.54 = 254 per inch, distinct from the 72 put into the EXIF
  // data below, so the check shows which source was used.
  ASSERT_TRUE(Convert("'" + (dir / "picture.png") + "' -density 100 -units PixelsPerCentimeter -quality 90 '" + jpg + "'"));
  ASSERT_TRUE(codectest::Run("exiftool -q -overwrite_original -Make=Tervalon -Model=Bench -Artist='A. Person' "
                  "-Orientation#=6 -IFD0:XResolution=72 -IFD0:YResolution=72 -IFD0:ResolutionUnit=inches "
                  "-Comment='kept comment' -XMP-dc:Title='xmp title' -IPTC:Keywords=alpha '" + jpg + "'"));

  Decoded d;
  // Has to be set before the read, since the turning happens while the picture is loaded.
  d.params.SetJPEG_EnableAdjustOrientation(true);
  d.Read(ReadFileBytes(jpg));
  ASSERT_FALSE(d.aborting);
  EXPECT_EQ(d.params.DpiX(), 254);  // the JFIF density wins over the EXIF one
  EXPECT_TRUE(d.params.EXIF_HasEXIFData());
  EXPECT_EQ(d.params.EXIF_Make(), "Tervalon");
  EXPECT_EQ(d.params.EXIF_Artist(), "A. Person");
  // The file says 6, but the pixels have been turned, so the value is reset to 1; otherwise saving
  // this block again would make a viewer turn the picture twice.
  EXPECT_EQ(d.params.EXIF_Orientation(), 1);
  EXPECT_EQ(d.bitmap.Width(), 20);  // turned upright
  EXPECT_EQ(d.bitmap.Height(), 40);
  EXPECT_NE(d.params.XMP_Info().find("xmp title"), std::string::npos);
  // Record 2, dataset 25 is the IPTC keyword field.
  EXPECT_EQ(d.params.ReadIPTCField(2, 25), "alpha");
  // The list belongs to the parameter block, so the markers added to it below travel with the next
  // write.
  TIXMarkerList* ml = d.params.JPEG_MarkerList();
  EXPECT_EQ(ml->IndexOf(0xE0), -1);  // the JFIF header is made anew
  ASSERT_GE(ml->IndexOf(IXJPEG_COM), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ml->GetMarkerData(ml->IndexOf(IXJPEG_COM))),
                        ml->GetMarkerLength(ml->IndexOf(IXJPEG_COM))),
            "kept comment");
  // A second APP0 (a JFIF extension) and an Adobe marker in the list.
  const std::uint8_t jfxx[] = {'J', 'F', 'X', 'X', 0, 0x13};
  ml->AddMarker(0xE0, jfxx, sizeof jfxx);
  const std::uint8_t adobe[] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
  // An Adobe marker names the colour transform of the components. The writer has to drop this one
  // from the list, as it describes another datastream.
  ml->AddMarker(IXJPEG_APP14, adobe, sizeof adobe);

  const auto out = Write(d.bitmap, d.params);
  ASSERT_FALSE(out.empty());
  int app0 = 0, app14 = 0;
  for (const auto& [m, payload] : Segments(out)) {
    // Each comparison adds 0 or 1, which counts the segments of that type.
    app0 += m == 0xE0;
    app14 += m == 0xEE;
  }
  // The newly made JFIF header and the extension that was added; the extension must not be
  // mistaken for an old header and dropped.
  EXPECT_EQ(app0, 2);
  EXPECT_EQ(app14, 0);
  const std::string back = dir / "back.jpg";
  WriteFileBytes(back, out);
  EXPECT_EQ(Output("exiftool -s3 -Make -Model -Artist -Comment -XMP-dc:Title -IPTC:Keywords '" + back + "'"),
            "Tervalon\nBench\nA. Person\nkept comment\nxmp title\nalpha");

  // Without a JFIF density the EXIF resolution stands in, in its own unit; one
  // that no integer holds (4.3e9 dots per inch) gives the default.
  struct Res {
    const char* unit;
    const char* value;
    // Expected dots per inch: 100 per centimetre give 254, while 1700000000 per centimetre give
    // about 4.3e9, beyond a 32-bit integer, and so the default.
    int dpi;
  } res[] = {{"inches", "72", 72}, {"cm", "100", 254}, {"cm", "1700000000", IXGetGlobalSettings()->DefaultDPIX()}};
  for (const auto& r : res) {
    SCOPED_TRACE(r.unit);
    const std::string plain = dir / "plain.jpg";
    ASSERT_TRUE(Convert("'" + (dir / "picture.png") + "' -strip '" + plain + "'"));
    // The JFIF segment is removed because its density would take precedence and hide the EXIF
    // resolution.
    ASSERT_TRUE(codectest::Run(std::string("exiftool -q -overwrite_original -JFIF:all= -IFD0:XResolution=") + r.value +
                    " -IFD0:YResolution=" + r.value + " -IFD0:ResolutionUnit=" + r.unit + " '" + plain + "'"));
    Decoded e;
    e.Read(ReadFileBytes(plain));
    EXPECT_EQ(e.params.DpiX(), r.dpi);
    EXPECT_EQ(e.params.DpiY(), r.dpi);
  }
}

// Every EXIF orientation stands upright as ImageMagick's -auto-orient puts it,
// the mirrored ones (2, 4, 5, 7) included.
TEST(JpegRead, EveryExifOrientationStandsAsImageMagickTurnsIt) {
  ScratchDir dir;
  Picture pic(dir, 40, 24);
  const std::string jpg = dir / "oriented.jpg";
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    // Written afresh for every orientation, since ExifTool changes the file in place. Full-size
    // chroma keeps the comparison free of differences in how sub-sampled chroma is enlarged around
    // a turned edge.
    ASSERT_TRUE(Convert("'" + (dir / "picture.png") + "' -quality 95 -sampling-factor 1x1 '" + jpg + "'"));
    ASSERT_TRUE(codectest::Run("exiftool -q -overwrite_original -Orientation#=" + std::to_string(orientation) + " '" +
                               jpg + "'"));
    Decoded d;
    d.params.SetJPEG_EnableAdjustOrientation(true);
    d.Read(ReadFileBytes(jpg));
    ASSERT_FALSE(d.aborting);
    const auto oracle = MagickFrames(jpg, "rgb", false, dir, "-auto-orient");
    ASSERT_EQ(oracle.size(), 1u);
    // Orientations 5 to 8 exchange the sides, 40 x 24 becoming 24 x 40, so a missing turn is
    // caught here before the pixels are compared.
    ASSERT_EQ(d.bitmap.Width(), oracle[0].width);
    ASSERT_EQ(d.bitmap.Height(), oracle[0].height);
    EXPECT_GE(PSNR(d.RGB(), oracle[0].pixels), 40.0);
  }
}

TEST(JpegMarkers, AProfileTravelsInNumberedChunks) {
  ScratchDir dir;
  // A real profile padded to 70000 bytes (its size field says so).
  std::vector<std::uint8_t> profile = ReadFileBytes("/usr/share/color/icc/ghostscript/esrgb.icc");
  // 128 bytes is the length of an ICC header; anything shorter, including a file that is not
  // there, cannot serve as a profile.
  if (profile.size() < 128) GTEST_SKIP() << "no ICC profile on this machine";
  profile.resize(70000, 0);
  // The first four bytes are the profile's size, high byte first: 0x00011170 = 70000.
  profile[0] = 0, profile[1] = 0x01, profile[2] = 0x11, profile[3] = 0x70;
  TIOParamBlock P;
  P.InputICCProfile()->LoadFromBuffer(profile.data(), std::int32_t(profile.size()));
  ASSERT_TRUE(P.InputICCProfile()->IsValid());
  IXJpegEmbedICC(P);
  TIXMarkerList* ml = P.JPEG_MarkerList();
  ASSERT_EQ(ml->Count(), 3);
  // 32000 + 32000 + 6000 = 70000. Splitting is necessary because a marker segment cannot hold more
  // than 65533 bytes.
  const int sizes[] = {32000, 32000, 6000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ml->GetMarkerType(i), IXJPEG_APP2);
    // The 14 bytes are the identifier ICC_PROFILE with its closing zero, 12 in all, then the
    // chunk's number, counted from 1, and the number of chunks.
    EXPECT_EQ(ml->GetMarkerLength(i), 14 + sizes[i]);
    EXPECT_EQ(ml->GetMarkerData(i)[12], i + 1);
    EXPECT_EQ(ml->GetMarkerData(i)[13], 3);
  }

  // The writer embeds a profile not yet applied to the pixels, replacing old chunks.
  TIXBitmap b(8, 8, ix24RGB);
  b.Fill(0);
  TIOParamBlock W;
  W.InputICCProfile()->LoadFromBuffer(profile.data(), std::int32_t(profile.size()));
  // A chunk that claims to be number 1 of 1 with two bytes of data. Left in the file, it would
  // contradict the three new chunks.
  const std::uint8_t stale[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1, 9, 9};
  W.JPEG_MarkerList()->AddMarker(IXJPEG_APP2, stale, sizeof stale);
  const auto data = Write(b, W);
  const std::string jpg = dir / "icc.jpg";
  WriteFileBytes(jpg, data);
  auto s = StreamOf(data);
  TIOParamBlock R;
  // Reads the profile without decoding the picture and must put the position back, so that a full
  // read can follow.
  IXJpegReadICC(s.get(), R);
  EXPECT_EQ(s->Position(), 0);
  ASSERT_EQ(R.InputICCProfile()->RawLength(), 70000);
  EXPECT_EQ(0, std::memcmp(R.InputICCProfile()->Raw(), profile.data(), profile.size()));
  // ExifTool reassembles the same bytes.
  const std::string extracted = Output("exiftool -b -ICC_Profile '" + jpg + "'");
  EXPECT_EQ(std::vector<std::uint8_t>(extracted.begin(), extracted.end()), profile);
}

TEST(JpegRead, TheExifThumbnailInsteadOfTheImageWhenAsked) {
  ScratchDir dir;
  Picture pic(dir, 120, 90);
  const std::string jpg = dir / "photo.jpg", thumb = dir / "thumb.jpg";
  ASSERT_TRUE(Convert("'" + (dir / "picture.png") + "' -quality 90 '" + jpg + "'"));
  ASSERT_TRUE(Convert("'" + (dir / "picture.png") + "' -resize 40x30 -quality 90 '" + thumb + "'"));
  // Taken before ExifTool adds the thumbnail in place, as the case without one needs the untouched
  // file.
  const auto plain = ReadFileBytes(jpg);
  ASSERT_TRUE(codectest::Run("exiftool -q -overwrite_original -Make=Thumbs '-ThumbnailImage<=" + thumb + "' '" + jpg + "'"));

  // Without a thumbnail the image itself, at the size the caller asked for.
  Decoded none;
  // A request for a thumbnail that is not there falls back to the main image: 120 x 90 is halved
  // to exactly the wanted 60 x 45, and the switch stays set.
  none.params.SetJPEG_GetExifThumbnail(true);
  none.params.SetWidth(60);
  none.params.SetHeight(45);
  none.params.SetJPEG_Scale(ioJPEG_AUTOCALC);
  none.Read(plain);
  EXPECT_FALSE(none.aborting);
  EXPECT_EQ(none.bitmap.Width(), 60);
  EXPECT_EQ(none.rows, 45);
  EXPECT_TRUE(none.params.JPEG_GetExifThumbnail());

  // An ordinary read that shows whether the embedded thumbnail can be decoded at all; the rest of
  // the test depends on it and is skipped if not.
  Decoded probe;
  probe.Read(ReadFileBytes(jpg));
  if (!probe.params.EXIF_Bitmap() || probe.params.EXIF_Bitmap()->IsEmpty())
    GTEST_SKIP() << "the TIFF reader does not decode JPEG-compressed thumbnails in this build";
  Decoded t;
  t.params.SetJPEG_GetExifThumbnail(true);
  t.Read(ReadFileBytes(jpg));
  // Zero rows prove that the main image was not decoded; the bitmap holds the 40 x 30 thumbnail,
  // and the EXIF fields are filled in all the same.
  EXPECT_EQ(t.rows, 0);
  EXPECT_EQ(t.bitmap.Width(), 40);
  EXPECT_EQ(t.bitmap.Height(), 30);
  EXPECT_EQ(t.params.EXIF_Make(), "Thumbs");
}
