/*
 * Checks the BMP codec from both ends: files made by ImageMagick or built byte by byte go through
 * IXBMPRead, and bitmaps go through IXBMPWrite and back. The Read and Write helpers give each call
 * its own parameters and progress record, and report failure through an abort flag beside the
 * result. Tests on the BMPFiles fixture need the convert command and a scratch directory, because
 * ImageMagick's decoded pixels are their reference; the other tests work in memory. Header fields
 * are checked and patched by byte offset with U32 and SetU32, so those tests depend on the exact
 * file layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imaging/codecs/bmp.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// Holds whatever one read fills in. The progress record only points at Aborting, so this object
// has to outlive the codec call.
struct TBMPRead {
  TIXBitmap Bitmap;
  TIOParamBlock Params;
  std::shared_ptr<TIXMask> Mask;
  bool Aborting = false;
};

/// Reads the bytes through the codec (the alpha of 32-bit files into Mask).
std::unique_ptr<TBMPRead> Read(const std::vector<std::uint8_t>& data, bool native = false, bool preview = false,
                               const std::function<void(int)>& onProgress = nullptr) {
  auto r = std::make_unique<TBMPRead>();
  r->Params.IsNativePixelFormat = native;
  auto s = StreamOf(data);
  TProgressRec p;
  p.Aborting = &r->Aborting;
  // The callback captures onProgress by reference, which holds because the codec call ends before
  // Read returns.
  if (onProgress) p.fOnProgress = [&](void*, int per) { onProgress(per); };
  IXBMPRead(s.get(), &r->Bitmap, 0, r->Params, p, preview, false, r->Mask, false);
  return r;
}

// The defaults ask for 3 samples of 8 bits, a plain 24-bit file with a 40-byte header. Tests fill
// the fields by position, so {4, 1} means a 4-bit palette file and reordering the fields would
// change every case.
struct TWriteOptions {
  int Bits = 8, Samples = 3;
  TIOBMPVersion Version = ioBMP_BM3;
  TIOBMPCompression Compression = ioBMP_UNCOMPRESSED;
  bool SaveAlpha = false;
};

// Pass params to look at what the codec reports back, such as the colour map count; otherwise a
// local block is used and dropped. Without aborted, a failed write shows only in the bytes
// returned.
std::vector<std::uint8_t> Write(TIXBitmap& b, const TWriteOptions& o, bool* aborted = nullptr,
                                TIOParamBlock* params = nullptr) {
  TIOParamBlock own;
  TIOParamBlock& P = params ? *params : own;
  P.SetBitsPerSample(o.Bits);
  P.SetSamplesPerPixel(o.Samples);
  P.SetBMP_Version(o.Version);
  P.SetBMP_Compression(o.Compression);
  // The two resolutions differ so that swapped axes would show when HeaderFacts reads them back.
  P.SetDpiX(150);
  P.SetDpiY(72);
  TMemoryStream s;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXBMPWrite(&s, &b, P, p, o.SaveAlpha);
  if (aborted) *aborted = aborting;
  return BytesOf(s);
}

// Reads four bytes, lowest first, so 28 00 00 00 (hex) gives 40. There is no bounds check: at + 3
// must lie inside the data.
std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return std::uint32_t(d[at]) | (std::uint32_t(d[at + 1]) << 8) | (std::uint32_t(d[at + 2]) << 16) |
         (std::uint32_t(d[at + 3]) << 24);
}
// Overwrites four bytes in place, lowest first, and never grows the vector. A two-byte field
// patched this way takes its neighbour with it.
void SetU32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

/// A file with a 40-byte header around the given palette (b, g, r quads) and data.
std::vector<std::uint8_t> MakeBMP(int w, int h, int bits, std::uint32_t compression,
                                  const std::vector<std::uint8_t>& palette, const std::vector<std::uint8_t>& data) {
  // The 14-byte file header and the 40-byte info header make 54 bytes; fields not set below stay
  // 0.
  std::vector<std::uint8_t> f(54, 0);
  f[0] = 'B';
  f[1] = 'M';
  // Pixel data follows the palette directly: two colours take 8 bytes, so the data starts at 62.
  const std::uint32_t offset = std::uint32_t(54 + palette.size());
  SetU32(f, 2, std::uint32_t(offset + data.size()));
  SetU32(f, 10, offset);
  SetU32(f, 14, 40);
  SetU32(f, 18, std::uint32_t(w));
  SetU32(f, 22, std::uint32_t(h));
  // Planes and bit count are 16-bit fields; their high bytes are already 0, so writing the low
  // byte is enough.
  f[26] = 1;
  f[28] = std::uint8_t(bits);
  SetU32(f, 30, compression);
  SetU32(f, 34, std::uint32_t(data.size()));
  // The colour count comes from the palette's length, four bytes an entry, so 16 bytes declare 4
  // colours.
  SetU32(f, 46, std::uint32_t(palette.size() / 4));
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// Gives each test a fresh directory with a 37 x 23 source picture. The odd width matters: 24-bit
// rows hold 111 bytes and need padding to 112, while 4-bit and 1-bit rows end inside a byte.
class BMPFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // If convert fails here, the fatal assertion keeps the test body from running. The / joins the
    // path before + adds the closing quote.
    ASSERT_TRUE(Convert("-size 37x23 gradient:red-blue -swirl 90 '" + dir / "src.png" + "'"));
  }
  std::vector<std::uint8_t> Oracle(const std::string& file) {
    int w = 0, h = 0;
    return MagickPixels(file, "rgb", w, h, dir);
  }
  // Extracts the alpha as one gray byte per pixel, top row first. A failed command gives an empty
  // vector.
  std::vector<std::uint8_t> AlphaOracle(const std::string& file) {
    const std::string out = dir / "alpha.raw";
    if (!codectest::Run("convert '" + file + "' -alpha extract -depth 8 gray:'" + out + "'")) return {};
    return ReadFileBytes(out);
  }
  ScratchDir dir;
};

}  // namespace

// Every kind of file ImageMagick writes decodes to ImageMagick's own pixels.
TEST_F(BMPFiles, ImageMagickVariantsDecodeToTheSamePixels) {
  // Each spec is a format prefix and a file name: "bmp3:rle8.bmp" is split below into "bmp3:",
  // which picks ImageMagick's encoder, and "rle8.bmp", the file it writes.
  const std::pair<const char*, const char*> cases[] = {
      {"bmp:v5-24.bmp", ""},
      {"bmp3:info-24.bmp", ""},
      {"bmp2:os2-24.bmp", ""},
      {"bmp:v5-8.bmp", "+dither -colors 200 -type palette -compress none"},
      {"bmp3:info-8.bmp", "+dither -colors 200 -type palette -compress none"},
      {"bmp2:os2-8.bmp", "+dither -colors 200 -type palette"},
      {"bmp3:rle8.bmp", "+dither -colors 200 -type palette -compress RLE"},
      {"bmp:v5-rle8.bmp", "+dither -colors 9 -type palette -compress RLE"},
      {"bmp3:info-4.bmp", "+dither -colors 16 -type palette"},
      {"bmp2:os2-4.bmp", "+dither -colors 11 -type palette"},
      {"bmp3:two-colours.bmp", "+dither -colors 2 -type palette"},
      {"bmp3:mono.bmp", "-monochrome"},
      {"bmp3:gray.bmp", "-colorspace gray +dither -colors 64 -type palette -compress none"},
      {"bmp:565.bmp", "-define bmp:subtype=RGB565"},
      {"bmp:555.bmp", "-define bmp:subtype=RGB555"},
  };
  std::vector<std::string> files;
  // Starting from "true" lets every command be appended with &&. All files are then made in one
  // shell call and decoded in a second, and the first failing command fails the whole chain.
  std::string make = "true", oracle = "true";
  for (const auto& [spec, args] : cases) {
    const std::string s = spec;
    const std::string file = dir / s.substr(s.find(':') + 1);
    files.push_back(file);
    make += " && convert '" + dir / "src.png" + "' " + args + " " + s.substr(0, s.find(':') + 1) + "'" + file + "'";
    oracle += " && convert '" + file + "' -depth 8 rgb:'" + file + ".rgb'";
  }
  ASSERT_TRUE(codectest::Run(make));
  ASSERT_TRUE(codectest::Run(oracle));
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const auto data = ReadFileBytes(file);
    const auto want = ReadFileBytes(file + ".rgb");
    // The 12-byte OS/2 header keeps its bit count at offset 24, the longer headers at 28.
    const int bits = U32(data, 14) == 12 ? data[24] : data[28];
    for (bool native : {false, true}) {
      auto r = Read(data, native);
      ASSERT_FALSE(r->Aborting);
      EXPECT_EQ(r->Bitmap.Width(), 37);
      EXPECT_EQ(r->Bitmap.Height(), 23);
      if (bits == 16) {
        // ImageMagick repeats the bits of a 5- or 6-bit channel, at most one
        // level from v x 255 / 31 (or 63), which the reader keeps.
        int worst = 0;
        const auto got = RGB(r->Bitmap);
        // The size test in the loop condition prevents reading past the shorter vector; the check
        // after the loop reports the mismatch itself.
        for (std::size_t i = 0; i < got.size() && got.size() == want.size(); ++i)
          worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
        EXPECT_EQ(got.size(), want.size());
        EXPECT_LE(worst, 1);
      } else {
        EXPECT_TRUE(SamePixels(RGB(r->Bitmap), want));
      }
      // 16-bit files report 5 bits per sample, for 565 as well as 555, and 24-bit files report 8.
      // Palette files report their own bit count.
      EXPECT_EQ(r->Params.BitsPerSample(), bits == 16 ? 5 : bits > 8 ? 8 : bits);
      // A native read keeps the palette, and 4-bit files widen to ix8p too. 1-bit files are left
      // out because their format depends on the two colours, as TwoColourPalettes shows.
      if (native && bits > 1 && bits <= 8) {
        EXPECT_EQ(r->Bitmap.PixelFormat(), ix8p);
      }
    }
  }
}

// The alpha rises from left to right, from 0 in column 0 to 36/37 of full in column 36. It has to
// vary, since an alpha of all 0 or all 255 gives no mask.
TEST_F(BMPFiles, AlphaOfThirtyTwoBitFilesComesBackAsMask) {
  const std::string src = "'" + dir / "src.png" + "' -alpha set -channel A -fx 'i/w' +channel ";
  ASSERT_TRUE(Convert(src + "'" + dir / "v5.bmp" + "'"));
  ASSERT_TRUE(Convert(src + "-define bmp3:alpha=true bmp3:'" + dir / "info.bmp" + "'"));
  for (const char* name : {"v5.bmp", "info.bmp"}) {
    SCOPED_TRACE(name);
    auto data = ReadFileBytes(dir / name);
    auto r = Read(data);
    ASSERT_FALSE(r->Aborting);
    ASSERT_TRUE(r->Mask);
    EXPECT_TRUE(SamePixels(RGB(r->Bitmap), Oracle(dir / name)));
    EXPECT_TRUE(SamePixels(MaskBytes(*r->Mask), AlphaOracle(dir / name), 1));

    // The same pixels stored top row first give the same image and mask.
    const std::uint32_t offset = U32(data, 10), h = U32(data, 22);
    // Four bytes per pixel make 148 bytes a row, already a multiple of four, so there is no
    // padding to copy.
    const std::size_t rowLen = std::size_t(37) * 4;
    // Everything before the pixel data is kept as it is, so only the row order and the height's
    // sign differ between the two files.
    std::vector<std::uint8_t> flipped(data.begin(), data.begin() + offset);
    for (std::uint32_t y = 0; y < h; ++y) {
      // For y = 0 this takes stored row 22, the top of the image, because the original file starts
      // with the bottom row.
      const auto from = data.begin() + std::ptrdiff_t(offset + (h - 1 - y) * rowLen);
      flipped.insert(flipped.end(), from, from + std::ptrdiff_t(rowLen));
    }
    // A negative height marks top-down storage: 23 becomes -23, stored as 0xFFFFFFE9.
    SetU32(flipped, 22, std::uint32_t(-std::int32_t(h)));
    auto t = Read(flipped);
    ASSERT_FALSE(t->Aborting);
    ASSERT_TRUE(t->Mask);
    EXPECT_EQ(RGB(t->Bitmap), RGB(r->Bitmap));
    EXPECT_EQ(MaskBytes(*t->Mask), MaskBytes(*r->Mask));
  }

  // Through the front door the mask becomes the alpha channel when transparency is asked for.
  TImageIO io;
  io.Params().SetBMP_HandleTransparency(true);
  io.LoadFromFile(dir / "v5.bmp");
  ASSERT_FALSE(io.Aborting());
  ASSERT_TRUE(io.IXBitmap()->HasAlphaChannel());
  // The reference holds one byte per pixel, row by row, so index 36 is the last pixel of the first
  // 37-pixel row.
  EXPECT_EQ(io.IXBitmap()->GetAlpha(36, 0), AlphaOracle(dir / "v5.bmp")[36]);
  // With the setting left at its default, the same file loads without an alpha channel.
  TImageIO plain;
  plain.LoadFromFile(dir / "v5.bmp");
  EXPECT_FALSE(plain.IXBitmap()->HasAlphaChannel());
}

// An alpha that is the same 0 or 255 in every pixel is treated as absent, and the read still
// succeeds with its colours intact. Pixels are stored b, g, r, a, so the red checked is 30.
TEST(BMPRead, AlphaThatTellsNothingGivesNoMask) {
  for (std::uint8_t a : {0, 255}) {
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 4; ++i) px.insert(px.end(), {10, 20, 30, a});
    auto r = Read(MakeBMP(2, 2, 32, 0, {}, px));
    ASSERT_FALSE(r->Aborting);
    EXPECT_FALSE(r->Mask);
    EXPECT_EQ(r->Bitmap.GetPixels(1, 1).r, 30);
  }
}

TEST(BMPRead, TwoColourPalettes) {
  // One row of 8 pixels: bits 1010 0000.
  const std::vector<std::uint8_t> px = {0xA0, 0, 0, 0};
  // firstRed belongs to palette entry 1 and secondRed to entry 0, because the row starts with the
  // bits 1 and 0. In the last case entry 0 has red 200 and entry 1 has red 50, so the pixels read
  // 50, then 200.
  struct Case {
    std::vector<std::uint8_t> palette;
    TIXPixelFormat format;
    std::uint8_t firstRed, secondRed;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 255, 255, 255, 0}, ix1g, 255, 0},      // black, white: bits as they are
      {{255, 255, 255, 0, 0, 0, 0, 0}, ix1g, 0, 255},      // white, black: inverted
      {{0, 0, 200, 0, 0, 0, 50, 0}, ix24RGB, 50, 200},     // colours keep their colours
  };
  for (const Case& c : cases) {
    auto r = Read(MakeBMP(8, 1, 1, 0, c.palette, px));
    ASSERT_FALSE(r->Aborting);
    EXPECT_EQ(r->Bitmap.PixelFormat(), c.format);
    EXPECT_EQ(r->Bitmap.GetPixels(0, 0).r, c.firstRed);
    EXPECT_EQ(r->Bitmap.GetPixels(1, 0).r, c.secondRed);
  }
}

TEST(BMPRead, RunLengthEscapes) {
  // Entry i has red 10 x i, which lets the reds helper turn pixels back into indices by dividing
  // by 10.
  const std::vector<std::uint8_t> pal = {0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0};
  auto reds = [](TIXBitmap& b) {
    std::vector<int> out;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) out.push_back(b.GetPixels(x, y).r / 10);
    return out;
  };
  // 6 x 3, stored bottom row first. Row 0: run of 2 x index 1, delta (2, 1) to
  // column 4 of the next row, absolute 3 pixels (2, 3, 1) that pass the width;
  // then end of line and a last run with no end-of-bitmap escape.
  const std::vector<std::uint8_t> rle8 = {2, 1, 0, 2, 2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 3, 2};
  // In the data above, the 0 after 2, 3, 1 is no pixel: it pads the odd absolute run to an even
  // number of bytes. Read as data, it would put every later escape out of step.
  auto r = Read(MakeBMP(6, 3, 8, 1, pal, rle8));
  ASSERT_FALSE(r->Aborting);
  // Pixels past the width are dropped (they must not overwrite the last column).
  EXPECT_EQ(reds(r->Bitmap), (std::vector<int>{2, 2, 2, 0, 0, 0,  //
                                               0, 0, 0, 0, 2, 3,  //
                                               1, 1, 0, 0, 0, 0}));
  // RLE4: the same steps with nibbles.
  const std::vector<std::uint8_t> rle4 = {3, 0x12, 0, 2, 1, 1, 0, 3, 0x23, 0x10, 0, 0, 2, 0x33, 0, 1};
  // 3, 0x12 alternates its nibbles into 1, 2, 1. The delta (1, 1) moves from column 3 to column 4
  // of the next row, where the absolute run 2, 3, 1 keeps only its 2. After the end of line, 2,
  // 0x33 gives 3, 3 in the top row, and 0, 1 ends the bitmap.
  auto q = Read(MakeBMP(5, 3, 4, 2, pal, rle4));
  ASSERT_FALSE(q->Aborting);
  EXPECT_EQ(reds(q->Bitmap), (std::vector<int>{3, 3, 0, 0, 0,  //
                                               0, 0, 0, 0, 2,  //
                                               1, 2, 1, 0, 0}));
}

TEST(BMPRead, HeaderFacts) {
  // Width or height 0: the parameters only, nothing allocated.
  auto empty = Read(MakeBMP(0, 5, 24, 0, {}, {}));
  // An empty side is no failure: the abort flag stays clear and the height is still reported.
  EXPECT_FALSE(empty->Aborting);
  EXPECT_TRUE(empty->Bitmap.IsEmpty());
  EXPECT_EQ(empty->Params.Height(), 5);

  // 16 bits without masks: 5-5-5, each channel scaled to the full range.
  auto w16 = Read(MakeBMP(2, 1, 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00}));
  ASSERT_FALSE(w16->Aborting);
  EXPECT_EQ(w16->Params.BitsPerSample(), 5);
  EXPECT_EQ(w16->Params.SamplesPerPixel(), 3);
  // 0x7FFF has all three channels at 31, which scales to 255. 0x001F sets only the lowest five
  // bits, the blue channel.
  EXPECT_EQ(RGB(w16->Bitmap), (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 255}));

  // A 124-byte header: version BM, its palette read right after the header.
  auto pic = TestBands(30, 5, 4);
  auto file = Write(*pic, {8, 1});
  std::vector<std::uint8_t> v5(file.begin(), file.begin() + 54);
  // The header grows from 40 to 124 bytes with zeros, and the palette and pixels of the written
  // file are appended behind it.
  v5.resize(14 + 124, 0);
  SetU32(v5, 14, 124);
  // The pixel data moves by the 84 bytes added to the header; with the old offset the reader would
  // start inside the palette.
  SetU32(v5, 10, U32(file, 10) + 124 - 40);
  v5.insert(v5.end(), file.begin() + 54, file.end());
  auto r = Read(v5);
  ASSERT_FALSE(r->Aborting);
  EXPECT_EQ(r->Params.BMP_Version(), ioBMP_BM);
  EXPECT_EQ(RGB(r->Bitmap), RGB(*pic));
  // Pixels per metre back to dots per inch.
  EXPECT_EQ(r->Params.DpiX(), 150);
  // The file holds whole pixels per metre, and 72 dpi is about 2834.6 of them, so the reader must
  // round to get 72 back.
  EXPECT_EQ(r->Params.DpiY(), 72);
  EXPECT_EQ(r->Params.ImageCount(), 1);
}

// Written with every option, read back by the codec and by ImageMagick alike.
TEST_F(BMPFiles, WrittenFilesReadBackTheSame) {
  struct Case {
    const char* name;
    // A factory rather than a bitmap, so every case starts from a fresh image.
    std::function<std::unique_ptr<TIXBitmap>()> make;
    TWriteOptions options;
    // These two are what the header must contain, which can differ from what was asked: the OS/2
    // case asks for RLE and expects compression 0. RLE gives 1 in 8-bit files and 2 in 4-bit
    // files.
    int fileBits;
    std::uint32_t compression;
  };
  // The largest value is 36 x 6 + 22 = 238, so the ramp never wraps within a byte.
  auto gray = [] {
    auto b = std::make_unique<TIXBitmap>(37, 23, ix8g);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) b->SetPixels_ix8(x, y, std::uint8_t(x * 6 + y));
    return b;
  };
  auto palette = [] {
    auto b = TestBands(40);
    b->SetPixelFormat(ix8p);
    return b;
  };
  // Uses only palette entries 200 to 211. None of these indices fits in 4 bits, so the writer has
  // to renumber them to save a 4-bit file.
  auto highIndices = [] {
    auto src = TestBands(12);
    auto b = std::make_unique<TIXBitmap>(37, 23, ix8p);
    // Takes one colour every three columns; the last is at x = 33, still inside the 37 pixels.
    for (int i = 0; i < 12; ++i) b->SetPalette(200 + i, src->GetPixels(i * 3, 0));
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) b->SetPixels_ix8(x, y, std::uint8_t(200 + ((x / 3) + y) % 12));
    return b;
  };
  auto mono = [] {
    auto b = std::make_unique<TIXBitmap>(37, 23, ix1g);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) b->SetPixels_ix1g(x, y, (x * y) % 3 == 0);
    return b;
  };
  const Case cases[] = {
      {"24", [] { return TestPicture(); }, {8, 3}, 24, 0},
      {"24 os2", [] { return TestPicture(); }, {8, 3, ioBMP_BMOS2V1}, 24, 0},
      {"24 os2v2", [] { return TestPicture(); }, {8, 3, ioBMP_BMOS2V2}, 24, 0},
      {"24 bm", [] { return TestPicture(); }, {8, 3, ioBMP_BM}, 24, 0},
      {"8 from colours", [] { return TestBands(200); }, {8, 1}, 8, 0},
      {"8 rle", [] { return TestBands(200); }, {8, 1, ioBMP_BM3, ioBMP_RLE}, 8, 1},
      {"8 rle os2 stays plain", [] { return TestBands(200); }, {8, 1, ioBMP_BMOS2V1, ioBMP_RLE}, 8, 0},
      {"8 from gray", gray, {8, 1}, 8, 0},
      {"8 from palette", palette, {8, 1, ioBMP_BM3, ioBMP_RLE}, 8, 1},
      {"4", [] { return TestBands(16); }, {4, 1}, 4, 0},
      {"4 rle", [] { return TestBands(13); }, {4, 1, ioBMP_BM3, ioBMP_RLE}, 4, 2},
      {"4 os2", [] { return TestBands(16); }, {4, 1, ioBMP_BMOS2V1}, 4, 0},
      {"4 from palette", [] { auto b = TestBands(12); b->SetPixelFormat(ix8p); return b; }, {4, 1, ioBMP_BM3, ioBMP_RLE}, 4, 2},
      {"4 from high palette indices", highIndices, {4, 1}, 4, 0},
      {"1 two colours", [] { return TestBands(2); }, {1, 1}, 1, 0},
      {"1 from mono", mono, {1, 1, ioBMP_BMOS2V1}, 1, 0},
  };
  std::vector<std::pair<std::vector<std::uint8_t>, std::string>> written;  // expected pixels, file
  std::string oracle = "true";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = c.make();
    // Taken before the write, so a writer that altered the bitmap could not alter the reference
    // along with it.
    const auto expected = RGB(*b);
    TIOParamBlock params;
    // Starts as true so that the assertion below fails unless Write really reports success.
    bool aborted = true;
    const auto data = Write(*b, c.options, &aborted, &params);
    ASSERT_FALSE(aborted);
    // The 12-byte header has no compression or image size field and keeps its bit count elsewhere,
    // so the checks at fixed offsets do not apply to it.
    const bool core = c.options.Version == ioBMP_BMOS2V1;
    EXPECT_EQ(U32(data, 2), data.size());
    EXPECT_EQ(U32(data, 14), core ? 12u : c.options.Version == ioBMP_BMOS2V2 ? 64u : 40u);
    if (!core) {
      EXPECT_EQ(data[28], c.fileBits);
      EXPECT_EQ(U32(data, 30), c.compression);
      // The image size field must cover everything from the data offset to the end of the file,
      // padding and escapes included.
      EXPECT_EQ(U32(data, 34), data.size() - U32(data, 10));
    }
    if (c.fileBits <= 8) {
      // The whole palette is counted, not just the colours in use: a 4-bit file of 12 colours
      // still reports 16.
      EXPECT_EQ(params.ColorMapCount(), 1 << c.fileBits);
    }
    // With RLE the rows end with the end-of-bitmap escape, without it they do not.
    const bool eob = data[data.size() - 2] == 0 && data[data.size() - 1] == 1;
    EXPECT_EQ(eob, c.compression != 0);

    auto r = Read(data);
    ASSERT_FALSE(r->Aborting);
    EXPECT_TRUE(SamePixels(RGB(r->Bitmap), expected));
    // Numbering by the files written so far gives out0.bmp, out1.bmp and so on, with no name used
    // twice.
    const std::string file = dir / ("out" + std::to_string(written.size()) + ".bmp");
    WriteFileBytes(file, data);
    oracle += " && convert '" + file + "' -depth 8 rgb:'" + file + ".rgb'";
    written.emplace_back(expected, file);
  }
  // ImageMagick reads every one of them alike.
  ASSERT_TRUE(codectest::Run(oracle));
  for (const auto& [expected, file] : written) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(SamePixels(ReadFileBytes(file + ".rgb"), expected));
  }
}

// The presence of an alpha channel in the bitmap decides between 24 and 32 bits. SaveAlpha only
// decides whether the fourth byte carries the alpha or 255.
TEST(BMPWrite, AlphaAndHeaderCounts) {
  auto b = TestPicture(1, 3);
  auto plain = Write(*b, {});
  // The image is one pixel wide: 3 bytes padded to 4, for three rows, make 12 bytes after the
  // headers.
  EXPECT_EQ(plain.size(), 54u + 3 * 4);        // rows of 4 bytes
  EXPECT_EQ(U32(plain, 50), 16777216u);        // important colours
  b->AlphaChannel()->Fill(0);
  // One value unlike the rest keeps the alpha from being uniform; all zeros would come back
  // without a mask.
  b->SetAlpha(0, 0, 77);
  for (bool save : {true, false}) {
    auto data = Write(*b, {8, 3, ioBMP_BM3, ioBMP_UNCOMPRESSED, save});
    EXPECT_EQ(data[28], 32);
    EXPECT_EQ(U32(data, 50), 1u);
    auto r = Read(data);
    ASSERT_FALSE(r->Aborting);
    EXPECT_EQ(RGB(r->Bitmap), RGB(*b));
    if (save) {
      ASSERT_TRUE(r->Mask);
      EXPECT_EQ(MaskBytes(*r->Mask), (std::vector<std::uint8_t>{77, 0, 0}));
    } else {
      EXPECT_FALSE(r->Mask);  // 255 everywhere
      // The first pixel stored starts at 54, there being no palette, and its alpha is the fourth
      // byte.
      EXPECT_EQ(data[54 + 3], 255);
    }
  }
}

TEST(BMPWrite, ShortWriteLeavesThePlaceholderHeader) {
  auto b = TestPicture(64, 64);
  // The full file would take 54 + 64 x 64 x 3 = 12342 bytes, so the stream gives out in the middle
  // of the pixels.
  ShortWriteStream s(5000);
  TIOParamBlock P;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXBMPWrite(&s, b.get(), P, p, false);
  EXPECT_TRUE(aborting);
  const auto data = BytesOf(s);
  ASSERT_GE(data.size(), 14u);
  // The size field is still 0, so an interrupted write cannot pass for a complete file.
  EXPECT_EQ(U32(data, 2), 0u);
}

// Stopping on request differs from failing: the flag is set in both cases, but here the bitmap
// keeps the rows decoded so far, while malformed files leave it empty.
TEST(BMPRead, StopRequestKeepsTheRowsDecoded) {
  auto b = TestPicture(20, 100);
  const auto data = Write(*b, {});
  TBMPRead r;
  auto s = StreamOf(data);
  TProgressRec p;
  p.Aborting = &r.Aborting;
  p.fOnProgress = [&](void*, int per) {
    if (per >= 50) r.Aborting = true;
  };
  IXBMPRead(s.get(), &r.Bitmap, 0, r.Params, p, false, false, r.Mask, true);
  EXPECT_TRUE(r.Aborting);
  ASSERT_FALSE(r.Bitmap.IsEmpty());
  // The bottom rows come first.
  EXPECT_TRUE(IXSameRGB(r.Bitmap.GetPixels(5, 99), b->GetPixels(5, 99)));
}

TEST(BMPRead, MalformedFilesLeaveNoImage) {
  auto pic = TestBands(200, 37, 23);
  // The patches below pick from this list by position: 0 is the 24-bit file, 1 the plain 8-bit
  // one, 2 the RLE one and 3 the one with the OS/2 header.
  std::vector<std::vector<std::uint8_t>> good = {Write(*pic, {}), Write(*pic, {8, 1}),
                                                 Write(*pic, {8, 1, ioBMP_BM3, ioBMP_RLE}),
                                                 Write(*pic, {8, 1, ioBMP_BMOS2V1})};
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> bad;
  // Every good file is cut at seven places, from no bytes at all to 300 short of the end, so the
  // cuts land in headers, palettes and pixel data.
  for (const auto& g : good)
    for (std::size_t cut : {std::size_t(0), std::size_t(10), std::size_t(20), std::size_t(40), std::size_t(60),
                            g.size() / 2, g.size() - 300})
      bad.emplace_back("cut at " + std::to_string(cut), std::vector<std::uint8_t>(g.begin(), g.begin() + std::ptrdiff_t(cut)));
  // Works on a copy of the 24-bit file, so the patches do not add up.
  auto patched = [&](std::size_t at, std::uint32_t v) {
    auto d = good[0];
    SetU32(d, at, v);
    return d;
  };
  // Stored lowest byte first, this makes the file begin with "CM" instead of "BM".
  bad.emplace_back("signature", patched(0, 0x12344D43));
  bad.emplace_back("huge width", patched(18, 100000));
  bad.emplace_back("huge height", patched(22, 0x7FFFFFFF));
  // This height has no positive counterpart in 32 bits, so negating it as for a top-down file
  // cannot work there.
  bad.emplace_back("most negative height", patched(22, 0x80000000));
  bad.emplace_back("negative width", patched(18, 0xFFFFFFF0));
  bad.emplace_back("header size", patched(14, 0xFFFFFFF0));
  // Shorter than even the 12-byte OS/2 header.
  bad.emplace_back("tiny header", patched(14, 8));
  bad.emplace_back("data offset", patched(10, 0x7FFFFFFF));
  {
    auto d = good[1];
    SetU32(d, 30, 2);  // RLE4 on an 8-bit file has no decoding
    bad.emplace_back("compression", d);
  }
  bad.emplace_back("bit count", patched(28, 7));
  {
    auto d = good[2];
    // 60000 x 60000 is 3.6 billion pixels, and a two-byte run fills at most 255, so the size can
    // be refused before allocating.
    SetU32(d, 18, 60000);  // an RLE image far larger than its runs could fill
    SetU32(d, 22, 60000);
    bad.emplace_back("huge rle", d);
  }
  for (auto& [name, data] : bad) {
    SCOPED_TRACE(name);
    // Calls the codec directly instead of through Read, because the bitmap must already hold an
    // image when the read starts.
    auto r = std::make_unique<TBMPRead>();
    r->Bitmap.Allocate(3, 3, ix24RGB);  // a previous image must not pass for the result
    auto s = StreamOf(data);
    TProgressRec p;
    p.Aborting = &r->Aborting;
    IXBMPRead(s.get(), &r->Bitmap, 0, r->Params, p, false, false, r->Mask, false);
    EXPECT_TRUE(r->Aborting);
    EXPECT_TRUE(r->Bitmap.IsEmpty());
    EXPECT_FALSE(r->Mask);
  }
  // Sides whose rows take more bytes than a 64-bit count holds: more, too, than
  // the file has.
  auto d = good[0];
  // Each row needs about 6.4 billion bytes and there are about 2.1 billion rows: roughly 1.4e19
  // bytes, beyond the signed 64-bit limit of about 9.2e18.
  SetU32(d, 18, 0x7FFFFFFF);
  SetU32(d, 22, 0x7FFFFFFE);
  auto r = std::make_unique<TBMPRead>();
  auto s = StreamOf(d);
  std::string why;
  TProgressRec p;
  p.Aborting = &r->Aborting;
  p.FailText = &why;
  IXBMPRead(s.get(), &r->Bitmap, 0, r->Params, p, false, false, r->Mask, false);
  EXPECT_TRUE(r->Aborting);
  // Comparing the exact text shows that the check of the data length refused the file, and not
  // some other failure.
  EXPECT_EQ(why, "the file is cut short in its pixel data");
}
