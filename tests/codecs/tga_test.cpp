// Targa: ImageMagick's files of every type decode as it decodes them, what is
// written reads back in ImageMagick (1-bit files in GraphicsMagick), and the
// layout's edge cases as known answers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "imaging/codecs/tga.h"
#include "imaging/container/ixexif.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// ImageMagick keeps a Targa file's row order as an orientation tag (and writes
// its own files with the rows the other way round from what the header says);
// its pixels compare once that orientation is applied.
const char* const kOriented = "-auto-orient";

struct TTGARead {
  TIXBitmap Bitmap;
  TIOParamBlock Params;
  std::shared_ptr<TIXMask> Mask;
  bool Aborting = false;
};

std::unique_ptr<TTGARead> Read(const std::vector<std::uint8_t>& data, bool preview = false) {
  auto r = std::make_unique<TTGARead>();
  auto s = StreamOf(data);
  TProgressRec p;
  p.Aborting = &r->Aborting;
  IXTGARead(s.get(), &r->Bitmap, r->Params, p, preview, r->Mask, false);
  return r;
}

std::vector<std::uint8_t> Write(TIXBitmap& b, int bits, int samples, bool compressed, TIXMask* mask = nullptr,
                                TIOParamBlock* params = nullptr) {
  TIOParamBlock own;
  TIOParamBlock& P = params ? *params : own;
  P.SetBitsPerSample(bits);
  P.SetSamplesPerPixel(samples);
  P.SetTGA_Compressed(compressed);
  TMemoryStream s;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXTGAWrite(&s, &b, P, p, mask);
  EXPECT_FALSE(aborting);
  return BytesOf(s);
}

/// Red, green, blue and alpha of a read image (alpha 255 without a mask).
std::vector<std::uint8_t> RGBA(TTGARead& r) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < r.Bitmap.Height(); ++y)
    for (int x = 0; x < r.Bitmap.Width(); ++x) {
      const TRGB c = r.Bitmap.GetPixels(x, y);
      out.insert(out.end(), {c.r, c.g, c.b, std::uint8_t(r.Mask ? r.Mask->GetPixel(x, y) : 255)});
    }
  return out;
}

int MaxDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

/// A Targa header.
std::vector<std::uint8_t> Header(int type, int depth, int w, int h, int descriptor = 0x20, int mapType = 0,
                                 int mapLength = 0, int mapBits = 0) {
  std::vector<std::uint8_t> f(18, 0);
  f[1] = std::uint8_t(mapType);
  f[2] = std::uint8_t(type);
  f[5] = std::uint8_t(mapLength);
  f[6] = std::uint8_t(mapLength >> 8);
  f[7] = std::uint8_t(mapBits);
  f[12] = std::uint8_t(w);
  f[14] = std::uint8_t(h);
  f[16] = std::uint8_t(depth);
  f[17] = std::uint8_t(descriptor);
  return f;
}

TEST(TGARead, ImageMagickFilesOfEveryTypeAndOrigin) {
  ScratchDir dir;
  ASSERT_TRUE(Convert("-size 37x23 gradient:red-blue -swirl 90 '" + dir / "src.png" + "'"));
  const struct {
    const char* name;
    std::string args;
    int type;
  } files[] = {
      {"true colour", "", 2},
      {"run-length", "-compress RLE", 10},
      {"top to bottom", "-orient TopLeft", 2},
      {"mapped", "+dither -colors 60 -type palette", 1},
      {"mapped run-length", "+dither -colors 60 -type palette -compress RLE", 9},
      {"grey", "-type grayscale", 3},
      {"grey run-length", "-type grayscale -compress RLE", 11},
      {"alpha", "-alpha set -channel A -fx 'i<12?0:(j<8?0.5:1)' +channel", 2},
      {"alpha run-length", "-alpha set -channel A -fx 'i<12?0:1' +channel -compress RLE", 10},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir / "image.tga";
    ASSERT_TRUE(Convert("'" + dir / "src.png" + "' " + f.args + " '" + path + "'"));
    const auto data = ReadFileBytes(path);
    ASSERT_EQ(data[2], f.type);
    EXPECT_TRUE(IXTGAProbe(StreamOf(data).get()));
    const auto want = MagickFrames(path, "rgba", false, dir, kOriented);
    ASSERT_EQ(want.size(), 1u);
    auto r = Read(data);
    ASSERT_FALSE(r->Aborting);
    EXPECT_EQ(RGBA(*r), want[0].pixels);
  }
}

TEST(TGARead, HandMadeLayouts) {
  // 16 bits: five bits a channel, stretched over the full range to the nearest
  // level, as netpbm's reader and depth changer make them.
  ScratchDir dir;
  auto f16 = Header(2, 16, 4, 2);
  for (int i = 0; i < 8; ++i) {
    const int v = (i * 4) | ((31 - i) << 5) | ((i * 3) << 10);
    f16.insert(f16.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  }
  WriteFileBytes(dir / "16.tga", f16);
  auto r16 = Read(f16);
  ASSERT_FALSE(r16->Aborting);
  EXPECT_EQ(r16->Params.BitsPerSample(), 5);
  ASSERT_TRUE(codectest::Run("{ tgatoppm '" + dir / "16.tga" + "' | pamdepth 255 | pnmtopnm -plain > '" + dir / "16.ppm" + "'; }"));
  std::ifstream ppm(dir / "16.ppm");
  std::string magic;
  int w = 0, h = 0, max = 0;
  ppm >> magic >> w >> h >> max;
  std::vector<std::uint8_t> want;
  for (int v = 0; ppm >> v;) want.push_back(std::uint8_t(v));
  EXPECT_EQ(RGB(r16->Bitmap), want);
  EXPECT_EQ(r16->Bitmap.GetPixels(1, 0).b, 33) << "4 x 255 / 31";
  // A depth field of 15 is read as 16.
  auto f15 = f16;
  f15[16] = 15;
  EXPECT_EQ(RGB(Read(f15)->Bitmap), RGB(r16->Bitmap));

  // A run-length packet that spans two rows: 6 pixels of one colour for two
  // rows of 3, then a raw packet of 3 over the third.
  auto rle = Header(10, 24, 3, 3);
  rle.insert(rle.end(), {0x85, 10, 20, 30, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  auto r = Read(rle);
  ASSERT_FALSE(r->Aborting);
  EXPECT_TRUE(IXSameRGB(r->Bitmap.GetPixels(2, 1), IXMakeRGB(30, 20, 10)));
  EXPECT_TRUE(IXSameRGB(r->Bitmap.GetPixels(1, 2), IXMakeRGB(6, 5, 4)));
  // Bottom-up and top-down files of the same picture read alike.
  auto up = Header(2, 24, 1, 2, 0x00);
  up.insert(up.end(), {1, 1, 1, 2, 2, 2});
  auto down = Header(2, 24, 1, 2, 0x20);
  down.insert(down.end(), {2, 2, 2, 1, 1, 1});
  EXPECT_EQ(RGB(Read(up)->Bitmap), RGB(Read(down)->Bitmap));

  // 32 bits whose alpha is 0 everywhere: no mask. No footer: the defaults.
  auto zero = Header(2, 32, 2, 1);
  zero.insert(zero.end(), {1, 2, 3, 0, 4, 5, 6, 0});
  auto z = Read(zero);
  EXPECT_EQ(z->Mask, nullptr);
  EXPECT_EQ(z->Params.TGA_Author(), "");
  EXPECT_EQ(z->Params.TGA_AspectRatio(), 1.0);
  EXPECT_EQ(z->Params.TGA_Gamma(), 2.2);

  // Colour map entries past 256 are passed over; depth 4 is decoded through the map.
  auto mapped = Header(1, 4, 3, 1, 0x20, 1, 300, 24);
  for (int i = 0; i < 300; ++i) mapped.insert(mapped.end(), {std::uint8_t(i), std::uint8_t(i * 2), 7});
  mapped.insert(mapped.end(), {0x1F, 0x30});
  auto m = Read(mapped);
  ASSERT_FALSE(m->Aborting);
  EXPECT_EQ(m->Params.ColorMapCount(), 256);
  EXPECT_TRUE(IXSameRGB(m->Bitmap.GetPixels(1, 0), IXMakeRGB(7, 30, 15)));
  EXPECT_TRUE(IXSameRGB(m->Bitmap.GetPixels(2, 0), IXMakeRGB(7, 6, 3)));

  // Refused: run-length data at 1 bit, an unknown type, data that end early.
  for (auto bad : {Header(11, 1, 8, 1), Header(4, 24, 2, 2), Header(2, 24, 4, 4), Header(10, 24, 4, 4)}) {
    bad.insert(bad.end(), {0x81, 1, 2, 3});
    auto b = Read(bad);
    EXPECT_TRUE(b->Aborting);
    EXPECT_TRUE(b->Bitmap.IsEmpty());
  }
  EXPECT_FALSE(IXTGAProbe(StreamOf(Header(2, 20, 4, 4)).get()));
  // A claimed 65535 x 65535 image in a few bytes is refused before allocating.
  auto huge = Header(10, 24, 0xFF, 0xFF);
  huge[13] = huge[15] = 0xFF;
  EXPECT_TRUE(Read(huge)->Aborting);
}

TEST(TGAWrite, EachDepthReadsBackInImageMagickOrGraphicsMagick) {
  ScratchDir dir;
  auto pic = TestPicture(37, 23);
  TIXMask mask;
  mask.AllocateBits(37, 23, 8);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) mask.SetPixel(x, y, x < 10 ? 0 : x * 6);

  const struct {
    const char* name;
    int bits, samples;
    bool compressed, withMask, gray;
    int type;
  } cases[] = {
      {"24", 8, 3, false, false, false, 2},   {"24 run-length", 8, 3, true, false, false, 10},
      {"32", 8, 4, true, true, false, 2},     {"8 mapped", 8, 1, false, false, false, 1},
      {"8 mapped run-length", 8, 1, true, false, false, 9}, {"8 grey", 8, 1, true, false, true, 11},
      {"4 mapped", 4, 1, true, false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParamBlock P;
    P.SetTGA_GrayLevel(c.gray);
    const auto data = Write(*pic, c.bits, c.samples, c.compressed, c.withMask ? &mask : nullptr, &P);
    ASSERT_GE(data.size(), 18u);
    EXPECT_EQ(data[2], c.type);
    // Depths 4 and 32 are never run-length encoded.
    EXPECT_EQ(P.TGA_Compressed(), c.compressed && c.bits * c.samples != 4 && !c.withMask);
    const std::string path = dir / "out.tga";
    WriteFileBytes(path, data);
    // Neither ImageMagick nor GraphicsMagick reads 4 bits per pixel: those
    // files are checked by the reader alone.
    std::vector<MagickImage> got;
    if (c.bits * c.samples != 4) {
      got = MagickFrames(path, c.withMask ? "rgba" : "rgb", false, dir, kOriented);
      ASSERT_EQ(got.size(), 1u);
    }
    std::vector<std::uint8_t> want = c.bits * c.samples <= 8 ? QuantizedRGB(*pic, 1 << c.bits) : RGB(*pic);
    // Grey: the gray level of each pixel's palette colour.
    if (c.gray)
      for (std::size_t i = 0; i < want.size(); i += 3)
        want[i] = want[i + 1] = want[i + 2] = std::uint8_t(IXRGBToGray(IXMakeRGB(want[i], want[i + 1], want[i + 2])));
    if (c.withMask) {
      std::vector<std::uint8_t> rgba;
      for (std::size_t i = 0; i < want.size() / 3; ++i) {
        rgba.insert(rgba.end(), want.begin() + std::ptrdiff_t(3 * i), want.begin() + std::ptrdiff_t(3 * i + 3));
        rgba.push_back(std::uint8_t(mask.GetPixel(int(i % 37), int(i / 37))));
      }
      want = rgba;
    }
    if (!got.empty()) {
      EXPECT_EQ(got[0].pixels, want);
    }
    // Ours reads back what ImageMagick reads.
    auto r = Read(data);
    ASSERT_FALSE(r->Aborting);
    EXPECT_EQ(c.withMask ? RGBA(*r) : RGB(r->Bitmap), want);
  }
  // One bit: GraphicsMagick reads it too.
  TIXBitmap bw(37, 23, ix1g);
  bw.Fill(0);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) bw.SetPixels_ix1g(x, y, (x * 3 + y) % 7 < 3);
  TIOParamBlock P;
  const auto one = Write(bw, 1, 1, true, nullptr, &P);
  EXPECT_FALSE(P.TGA_Compressed());
  EXPECT_EQ(one[2], 3);
  EXPECT_EQ(one[16], 1);
  WriteFileBytes(dir / "bw.tga", one);
  ASSERT_TRUE(codectest::Run("/usr/bin/gm convert '" + dir / "bw.tga" + "' -depth 8 'rgb:" + dir / "bw.rgb" + "'"));
  EXPECT_EQ(ReadFileBytes(dir / "bw.rgb"), RGB(bw));
  EXPECT_EQ(RGB(Read(one)->Bitmap), RGB(bw));
}

TEST(TGAWrite, ExtensionAreaRoundTrips) {
  auto pic = TestPicture(5, 3);
  TIOParamBlock P;
  P.SetTGA_Author("Ana Test");
  P.SetTGA_ImageName("Bands");
  P.SetTGA_AspectRatio(1.5);
  P.SetTGA_Gamma(1.8);
  P.SetTGA_Background(IXMakeRGB(10, 20, 30));
  P.SetTGA_Descriptor("an id");
  TDateTime date = 0;
  ASSERT_TRUE(IXTryEncodeDateTime(2021, 7, 9, 13, 45, 10, date));
  P.SetTGA_Date(date);
  const auto data = Write(*pic, 8, 3, false, nullptr, &P);
  const std::size_t ext = data.size() - 26 - 495;
  EXPECT_EQ(data[ext + 474] | (data[ext + 475] << 8), 15000);
  EXPECT_EQ(data[ext + 476] | (data[ext + 477] << 8), 10000);
  EXPECT_EQ(std::string(data.end() - 18, data.end() - 1), "TRUEVISION-XFILE.");
  auto r = Read(data);
  EXPECT_EQ(r->Params.TGA_Author(), "Ana Test");
  EXPECT_EQ(r->Params.TGA_ImageName(), "Bands");
  EXPECT_EQ(r->Params.TGA_AspectRatio(), 1.5);
  EXPECT_NEAR(r->Params.TGA_Gamma(), 1.8, 1e-9);
  EXPECT_TRUE(IXSameRGB(r->Params.TGA_Background(), IXMakeRGB(10, 20, 30)));
  EXPECT_EQ(r->Params.TGA_Descriptor(), "an id");
  EXPECT_EQ(r->Params.TGA_Date(), date);
  EXPECT_EQ(RGB(r->Bitmap), RGB(*pic));
}

}  // namespace
