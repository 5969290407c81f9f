// Icons and cursors: ImageMagick's icons and icons made from its BMPs decode as
// it decodes them, alpha exact; cursors with their hot spot; what is written
// reads back.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/codecs/ico.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

struct TIconRead {
  TIXBitmap Bitmap;
  TIOParamBlock Params;
  std::shared_ptr<TIXMask> Mask;
  bool Aborting = false;
};

std::unique_ptr<TIconRead> Read(const std::vector<std::uint8_t>& data, bool cursor = false, int index = 0,
                                bool native = false, TRGB background = IXMakeRGB(255, 255, 255)) {
  auto r = std::make_unique<TIconRead>();
  r->Params.IsNativePixelFormat = native;
  r->Params.SetICO_Background(background);
  r->Params.SetCUR_Background(background);
  if (cursor) r->Params.SetCUR_ImageIndex(index);
  else r->Params.SetICO_ImageIndex(index);
  auto s = StreamOf(data);
  TProgressRec p;
  p.Aborting = &r->Aborting;
  if (cursor) IXCURRead(s.get(), &r->Bitmap, r->Params, false, p, r->Mask, false);
  else IXICORead(s.get(), &r->Bitmap, r->Params, false, p, r->Mask, false);
  return r;
}

void Put16(std::vector<std::uint8_t>& f, std::size_t at, int v) {
  f[at] = std::uint8_t(v);
  f[at + 1] = std::uint8_t(v >> 8);
}

/// Transparent pixels of the made icons: a diagonal pattern.
bool Clear(int x, int y) { return (x + 2 * y) % 5 == 0; }

/// A one-image icon (type 1) or cursor (type 2) made of a BMP file's information
/// header (height doubled), palette and rows, followed by the AND mask.
std::vector<std::uint8_t> IconFromBMP(const std::vector<std::uint8_t>& bmp, int type = 1, int hotX = 1, int hotY = 1) {
  std::vector<std::uint8_t> dib(bmp.begin() + 14, bmp.end());
  const int w = int(dib[4] | (dib[5] << 8)), h = int(dib[8] | (dib[9] << 8)), bits = dib[14];
  Put16(dib, 8, 2 * h);
  const int maskRow = (w + 31) / 32 * 4;
  for (int r = 0; r < h; ++r) {
    std::vector<std::uint8_t> row(std::size_t(maskRow), 0);
    for (int x = 0; x < w; ++x)
      if (Clear(x, h - 1 - r)) row[std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
    dib.insert(dib.end(), row.begin(), row.end());
  }
  std::vector<std::uint8_t> f(22, 0);
  Put16(f, 2, type);
  Put16(f, 4, 1);
  f[6] = std::uint8_t(w);
  f[7] = std::uint8_t(h);
  f[8] = std::uint8_t(bits <= 4 ? 1 << bits : 0);
  Put16(f, 10, type == 2 ? hotX : 1);
  Put16(f, 12, type == 2 ? hotY : bits);
  const auto size = std::uint32_t(dib.size());
  for (int i = 0; i < 4; ++i) f[14 + std::size_t(i)] = std::uint8_t(size >> (8 * i));
  f[18] = 22;
  f.insert(f.end(), dib.begin(), dib.end());
  return f;
}

/// Pixels and mask of a read image against an oracle: colour where opaque, the
/// mask's 0 and 255 exactly.
::testing::AssertionResult SameImage(TIconRead& r, const std::vector<std::uint8_t>& rgba, int w, int h,
                                     int tolerance = 0) {
  if (r.Bitmap.Width() != w || r.Bitmap.Height() != h)
    return ::testing::AssertionFailure() << r.Bitmap.Width() << "x" << r.Bitmap.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* m = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      const int a = r.Mask ? r.Mask->GetPixel(x, y) : 255;
      if (a != m[3]) return ::testing::AssertionFailure() << "alpha at " << x << "," << y << ": " << a << " vs " << int(m[3]);
      const TRGB c = r.Bitmap.GetPixels(x, y);
      if (a && (std::abs(c.r - m[0]) > tolerance || std::abs(c.g - m[1]) > tolerance || std::abs(c.b - m[2]) > tolerance))
        return ::testing::AssertionFailure() << "colour at " << x << "," << y;
    }
  return ::testing::AssertionSuccess();
}

class IconFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Convert("-size 21x13 gradient:red-blue -swirl 120 '" + dir / "src.png" + "'"));
  }
  std::vector<MagickImage> Oracle(const std::string& path) { return MagickFrames(path, "rgba", false, dir); }
  ScratchDir dir;
};

TEST_F(IconFiles, ImageMagickIconsDecodeAsItDecodesThem) {
  const struct {
    const char* name;
    std::string args;
  } files[] = {
      {"32-bit with alpha", "-alpha set -channel A -fx 'i<9?0:(j<5?0.5:1)' +channel"},
      {"4-bit", "+dither -colors 16 -type palette"},
      {"8-bit", "+dither -colors 200 -type palette"},
      {"sizes and a PNG entry", "-define icon:auto-resize=256,32,16"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir / "icon.ico";
    ASSERT_TRUE(Convert("'" + dir / "src.png" + "' " + f.args + " '" + path + "'"));
    const auto data = ReadFileBytes(path);
    EXPECT_TRUE(IXICOProbe(StreamOf(data).get()));
    EXPECT_FALSE(IXCURProbe(StreamOf(data).get()));
    const auto want = Oracle(path);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(IXICOImageCount(StreamOf(data).get()), int(want.size()));
    for (std::size_t k = 0; k < want.size(); ++k) {
      for (bool native : {false, true}) {
        auto r = Read(data, false, int(k), native);
        ASSERT_FALSE(r->Aborting) << k;
        // A PNG entry brings its transparency as the bitmap's alpha channel.
        if (!r->Mask && r->Bitmap.HasAlphaChannel()) {
          r->Mask = std::make_shared<TIXMask>();
          r->Bitmap.AlphaChannel()->CopyToTIXMask(r->Mask.get());
        }
        // ImageMagick writes the PNG entry with 16-bit samples, which the PNG
        // reader rounds to 8 bits where ImageMagick's own 8-bit output cuts them.
        const int tolerance = want[k].width == 256 ? 1 : 0;
        EXPECT_TRUE(SameImage(*r, want[k].pixels, want[k].width, want[k].height, tolerance))
            << k << (native ? " native" : "");
      }
      auto r = Read(data, false, int(k));
      EXPECT_EQ(r->Params.ICO_Sizes[k].Width, want[k].width) << "a 256 entry is stored as 0";
    }
  }
}

TEST_F(IconFiles, IconsMadeFromBitmapsOfEveryDepth) {
  for (const char* args : {"-monochrome", "+dither -colors 16 -type palette", "+dither -colors 100 -type palette",
                           "-type truecolor"}) {
    SCOPED_TRACE(args);
    const std::string bmp = dir / "image.bmp";
    ASSERT_TRUE(Convert("'" + dir / "src.png" + "' " + args + " -compress none 'BMP3:" + bmp + "'"));
    const auto icon = IconFromBMP(ReadFileBytes(bmp));
    auto want = Oracle(bmp);
    ASSERT_EQ(want.size(), 1u);
    for (int y = 0; y < want[0].height; ++y)
      for (int x = 0; x < want[0].width; ++x)
        want[0].pixels[(std::size_t(y) * std::size_t(want[0].width) + std::size_t(x)) * 4 + 3] = Clear(x, y) ? 0 : 255;
    // A non-white background keeps the 1-bit colour bits as they are.
    auto r = Read(icon, false, 0, false, IXMakeRGB(0, 0, 0));
    ASSERT_FALSE(r->Aborting);
    EXPECT_TRUE(SameImage(*r, want[0].pixels, want[0].width, want[0].height));
    // The same data as a cursor, its hot spot in the directory.
    auto c = Read(IconFromBMP(ReadFileBytes(bmp), 2, 7, 3), true, 0, false, IXMakeRGB(0, 0, 0));
    ASSERT_FALSE(c->Aborting);
    EXPECT_EQ(c->Params.CUR_XHotSpot(), 7);
    EXPECT_EQ(c->Params.CUR_YHotSpot(), 3);
    EXPECT_TRUE(SameImage(*c, want[0].pixels, want[0].width, want[0].height));
    EXPECT_NE(c->Mask, nullptr) << "a cursor's mask comes back";
  }
}

TEST(IconRead, OneBitTransparencyAndCursorBackgrounds) {
  // 8 x 2, 1 bit: colour bits 0101 0101 / 0000 1111, AND bits 1111 0000 on both rows.
  std::vector<std::uint8_t> bmp(14 + 40, 0);
  bmp[14] = 40;
  bmp[18] = 8;
  bmp[22] = 2;
  bmp[26] = 1;
  bmp[28] = 1;
  const std::uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  bmp.insert(bmp.end(), palette, palette + 8);
  const std::uint8_t rows[8] = {0x0F, 0, 0, 0, 0x55, 0, 0, 0};  // bottom row first
  bmp.insert(bmp.end(), rows, rows + 8);
  auto icon = IconFromBMP(bmp);
  // Replace the made mask: AND bits 1111 0000 on both rows.
  icon[icon.size() - 8] = 0xF0;
  icon[icon.size() - 4] = 0xF0;
  auto r = Read(icon);
  ASSERT_FALSE(r->Aborting);
  ASSERT_EQ(r->Bitmap.PixelFormat(), ix1g);
  // White background: transparent pixels (colour 0) white, inverting ones (colour 1) black.
  EXPECT_EQ(r->Bitmap.GetScanLine(0)[0], 0xA5);
  EXPECT_EQ(r->Bitmap.GetScanLine(1)[0], 0xFF);
  EXPECT_EQ(MaskBytes(*r->Mask), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255}));
  // 4-bit cursor: every transparent pixel, at even and odd columns, takes CUR_Background.
  bmp[28] = 4;
  std::vector<std::uint8_t> b4(bmp.begin(), bmp.begin() + 54);
  for (int i = 0; i < 16; ++i) b4.insert(b4.end(), {std::uint8_t(i * 16), 0, 0, 0});
  for (int r2 = 0; r2 < 2; ++r2) b4.insert(b4.end(), {0x12, 0x34, 0x56, 0x78});
  Put16(b4, 10, 54 + 64);
  const TRGB bg = IXMakeRGB(9, 8, 7);
  auto c = Read(IconFromBMP(b4, 2), true, 0, false, bg);
  ASSERT_FALSE(c->Aborting);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool clear = Clear(x, y);
      EXPECT_EQ(IXSameRGB(c->Bitmap.GetPixels(x, y), bg), clear) << x << "," << y;
      if (!clear) {
        EXPECT_EQ(c->Bitmap.GetPixels(x, y).b, (x + 1) * 16) << x;
      }
    }
}

TEST(IconRead, MalformedDirectoriesAndData) {
  ScratchDir dir;
  ASSERT_TRUE(Convert("-size 16x16 gradient:red-blue +dither -colors 16 -type palette '" + dir / "a.ico" + "'"));
  const auto good = ReadFileBytes(dir / "a.ico");
  // An index past the images, an offset past the file, no depth at all, and
  // every cut inside the image data: the abort flag and no image.
  auto past = Read(good, false, 1);
  EXPECT_TRUE(past->Aborting);
  auto far = good;
  far[18] = 0xFF;
  far[19] = 0xFF;
  EXPECT_TRUE(Read(far)->Aborting);
  auto noDepth = good;
  Put16(noDepth, 12, 0);
  Put16(noDepth, 22 + 14, 0);
  noDepth[8] = 0;
  EXPECT_TRUE(Read(noDepth)->Aborting);
  for (std::size_t cut = 22 + 40; cut < good.size(); cut += 7) {
    auto r = Read(std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(cut)));
    EXPECT_TRUE(r->Aborting) << cut;
    EXPECT_TRUE(r->Bitmap.IsEmpty()) << cut;
  }
  // A depth without a decoding: refused, and raised when the native format is asked for.
  auto two = good;
  Put16(two, 22 + 14, 2);
  EXPECT_TRUE(Read(two)->Aborting);
  EXPECT_THROW(Read(two, false, 0, true), std::runtime_error);
  // Content tests: too short, wrong type, an entry pointing into the directory.
  EXPECT_FALSE(IXICOProbe(StreamOf(std::vector<std::uint8_t>(good.begin(), good.begin() + 22)).get()));
  auto inside = good;
  inside[18] = 10;
  EXPECT_FALSE(IXICOProbe(StreamOf(inside).get()));
}

TEST(IconRead, ThirtyTwoBitsWithoutAlphaTakeTheANDMask) {
  ScratchDir dir;
  ASSERT_TRUE(Convert("-size 9x5 gradient:red-blue '" + dir / "a.ico" + "'"));
  auto icon = ReadFileBytes(dir / "a.ico");
  ASSERT_EQ(icon[22 + 14], 32);
  // Every alpha byte 0, the AND mask marking column 0 transparent.
  const std::size_t rows = 22 + 40, maskRows = rows + 9 * 4 * 5;
  for (std::size_t i = rows + 3; i < maskRows; i += 4) icon[i] = 0;
  for (int r = 0; r < 5; ++r) icon[maskRows + std::size_t(r) * 4] = 0x80;
  auto r = Read(icon);
  ASSERT_FALSE(r->Aborting);
  ASSERT_NE(r->Mask, nullptr);
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(r->Mask->GetPixel(0, y), 0);
    EXPECT_EQ(r->Mask->GetPixel(1, y), 255);
  }
  // Alpha that makes every pixel opaque gives no mask.
  auto opaque = ReadFileBytes(dir / "a.ico");
  EXPECT_EQ(Read(opaque)->Mask, nullptr);
}

TEST(IconRead, ABitmapFileNamedAsIconReadsAsBitmap) {
  ScratchDir dir;
  ASSERT_TRUE(Convert("-size 9x5 gradient:red-blue 'BMP3:" + dir / "a.bmp" + "'"));
  const auto bmp = ReadFileBytes(dir / "a.bmp");
  auto r = Read(bmp);
  ASSERT_FALSE(r->Aborting);
  EXPECT_EQ(RGB(r->Bitmap), MagickFrames(dir / "a.bmp", "rgb", false, dir)[0].pixels);
}

}  // namespace

namespace {

std::vector<std::uint8_t> WriteIcon(TIXBitmap& b, std::vector<TIOICOSize> sizes, std::vector<std::int32_t> bits,
                                    TMemoryStream* into = nullptr) {
  TIOParamBlock P;
  TMemoryStream own;
  TMemoryStream& s = into ? *into : own;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXICOWrite(&s, &b, P, p, sizes.data(), bits.data(), std::int32_t(sizes.size()));
  EXPECT_FALSE(aborting);
  return BytesOf(s);
}

}  // namespace

TEST(IconWrite, DefaultsSizesAndDepths) {
  ScratchDir dir;
  auto pic = TestPicture(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) pic->SetAlpha(x, y, x < 8 ? 0 : x < 12 ? 128 : 255);
  // The default parameters: one 64 x 64 image of 8 bits, 256 entries, index 0 black.
  TIOParamBlock defaults;
  std::vector<TIOICOSize> sizes;
  std::vector<std::int32_t> bits;
  for (int i = 0; i < 16 && defaults.ICO_Sizes[std::size_t(i)].Width > 0; ++i) {
    sizes.push_back(defaults.ICO_Sizes[std::size_t(i)]);
    bits.push_back(defaults.ICO_BitCount[std::size_t(i)]);
  }
  const auto d = WriteIcon(*pic, sizes, bits);
  ASSERT_EQ(d[4], 1);
  EXPECT_EQ(d[6], 64);
  EXPECT_EQ(d[8], 255) << "colour count";
  EXPECT_EQ(d[22 + 14], 8) << "bits of the information header";
  EXPECT_EQ(std::vector<std::uint8_t>(d.begin() + 62, d.begin() + 66), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(d.size(), 22u + 40 + 1024 + 64 * 64 + 8 * 64);

  // Every depth and a 256 size (stored as 0), read back by ImageMagick and by the
  // reader alike; at the image's own size 24 and 32 bits are exact, alpha too.
  const auto all = WriteIcon(*pic, {{40, 40}, {40, 40}, {40, 40}, {40, 40}, {16, 16}, {256, 256}}, {32, 24, 8, 4, 1, 32});
  EXPECT_EQ(all[6 + 5 * 16], 0);
  EXPECT_EQ(all[7 + 5 * 16], 0);
  const std::string path = dir / "all.ico";
  WriteFileBytes(path, all);
  const auto want = MagickFrames(path, "rgba", false, dir);
  ASSERT_EQ(want.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    auto r = Read(all, false, k);
    ASSERT_FALSE(r->Aborting) << k;
    EXPECT_TRUE(SameImage(*r, want[std::size_t(k)].pixels, want[std::size_t(k)].width, want[std::size_t(k)].height))
        << k;
  }
  auto r32 = Read(all, false, 0);
  EXPECT_EQ(RGB(r32->Bitmap), RGB(*pic));
  EXPECT_EQ(r32->Mask->GetPixel(9, 0), 128);
  auto r24 = Read(all, false, 1);
  EXPECT_EQ(RGB(r24->Bitmap).size(), RGB(*pic).size());
  EXPECT_EQ(r24->Mask->GetPixel(9, 0), 0) << "24 bits: every pixel not opaque is masked";
  EXPECT_EQ(r24->Mask->GetPixel(12, 0), 255);

  // Written behind other data and read back from where it began.
  TMemoryStream s;
  s.Write("prefix", 6);
  WriteIcon(*pic, {{40, 40}}, {24}, &s);
  auto r = std::make_unique<TIconRead>();
  s.SetPosition(6);
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXICORead(&s, &r->Bitmap, r->Params, false, p, r->Mask, false);
  ASSERT_FALSE(aborting);
  EXPECT_EQ(RGB(r->Bitmap), RGB(*pic));
}
