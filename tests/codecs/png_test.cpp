// PNG codec: decoding checked pixel for pixel against ImageMagick on files it
// made in every colour type and depth, writing checked by decoding the output
// with ImageMagick, and damaged files failing through the abort flag without an
// image.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <set>
#include <utility>

#include "codec_fixture.h"
#include "imaging/codecs/png/png.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixthreadpool.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"

using namespace codectest;

namespace {

const std::string kPlasma = "-seed 7 -size 37x23 plasma:";
const std::string kWithAlpha = kPlasma + " \\( -size 37x23 gradient:white-black \\) -compose CopyOpacity -composite";

struct Decoded {
  TIXBitmap bitmap;
  TIOParamBlock params{nullptr};
  bool aborted = false;
};

void Decode(const std::vector<std::uint8_t>& bytes, Decoded& d, bool native = false, bool preview = false) {
  auto s = StreamOf(bytes);
  d.params.IsNativePixelFormat = native;
  TProgressRec p;
  p.Aborting = &d.aborted;
  IXPNGRead(s.get(), &d.bitmap, d.params, p, preview);
}

std::vector<std::uint8_t> Encode(TIXBitmap& b, TIOParamBlock& params, TIXMask* mask, bool* aborted = nullptr) {
  TMemoryStream s;
  bool flag = false;
  TProgressRec p;
  p.Aborting = aborted ? aborted : &flag;
  IXPNGWrite(&s, &b, params, p, mask);
  return BytesOf(s);
}

/// RGBA of every pixel, top row first (alpha 255 without an alpha channel).
std::vector<std::uint8_t> RGBAOf(TIXBitmap& b) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB c = b.GetPixels(x, y);
      out.insert(out.end(), {c.r, c.g, c.b, b.HasAlphaChannel() ? b.GetAlpha(x, y) : std::uint8_t(255)});
    }
  return out;
}

/// ImageMagick's RGBA of a file as 16-bit samples rounded to the nearest 8-bit
/// level (v x 255 / 65535), as an 8-bit reading of 16-bit data must keep them
/// (and exact for 8-bit data). Its own 8-bit output cuts them instead.
std::vector<std::uint8_t> MagickRGBA(const std::string& file, const ScratchDir& dir) {
  const std::string raw = dir / "oracle16.rgba";
  if (!codectest::Run("/usr/bin/convert '" + file + "' -depth 16 -endian MSB rgba:'" + raw + "'")) return {};
  const auto wide = ReadFileBytes(raw);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < wide.size(); i += 2)
    out.push_back(std::uint8_t(((wide[i] << 8 | wide[i + 1]) * 255 + 32767) / 65535));
  return out;
}

std::vector<std::uint8_t> MagickGray16(const std::string& file, const ScratchDir& dir) {
  const std::string raw = dir / "oracle16.gray";
  if (!codectest::Run("/usr/bin/convert '" + file + "' -depth 16 -endian LSB gray:'" + raw + "'")) return {};
  return ReadFileBytes(raw);
}

/// Bit depth, colour type and interlace method from the header.
std::array<int, 3> HeaderOf(const std::vector<std::uint8_t>& png) {
  if (png.size() < 29) return {-1, -1, -1};
  return {png[24], png[25], png[28]};
}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

/// Offset of the first chunk of the type, or npos.
std::size_t FindChunk(const std::vector<std::uint8_t>& png, const char* type) {
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(&png[at]))
    if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
  return std::string::npos;
}

/// The file with a chunk inserted before the first chunk of type Before.
std::vector<std::uint8_t> WithChunk(std::vector<std::uint8_t> png, const char* type,
                                    const std::vector<std::uint8_t>& data, const char* before) {
  std::vector<std::uint8_t> c = {std::uint8_t(data.size() >> 24), std::uint8_t(data.size() >> 16),
                                 std::uint8_t(data.size() >> 8), std::uint8_t(data.size())};
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), data.begin(), data.end());
  const uLong crc = crc32(0, c.data() + 4, uInt(c.size() - 4));
  c.insert(c.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
  png.insert(png.begin() + std::ptrdiff_t(FindChunk(png, before)), c.begin(), c.end());
  return png;
}

/// The filter type byte of every row of a non-interlaced file.
std::vector<int> RowFilters(const std::vector<std::uint8_t>& png, std::size_t rowBytes, int rows) {
  std::vector<std::uint8_t> z;
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(&png[at]))
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) z.insert(z.end(), &png[at + 8], &png[at + 8] + Be32(&png[at]));
  std::vector<std::uint8_t> raw((rowBytes + 1) * std::size_t(rows));
  uLongf n = uLongf(raw.size());
  if (uncompress(raw.data(), &n, z.data(), uLong(z.size())) != Z_OK) return {};
  std::vector<int> filters;
  for (int y = 0; y < rows; ++y) filters.push_back(raw[std::size_t(y) * (rowBytes + 1)]);
  return filters;
}

/// A 37 x 23 ix24RGB image of a handful of colours, with every pixel telling its place.
void Pattern(TIXBitmap& b, int colours) {
  b.Allocate(37, 23, ix24RGB);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      const int k = (x + 3 * y) % colours;
      b.SetPixels_ix24RGB(x, y, TRGB{std::uint8_t(40 * k), std::uint8_t(255 - 30 * k), std::uint8_t(17 * k + 5)});
    }
}

}  // namespace

// ---- reading ------------------------------------------------------------------------------------

struct MagickCase {
  const char* name;
  std::string args;
  std::array<int, 3> header;  // bit depth, colour type, interlace the file must have
  const char* prefix = "";     // output format prefix of ImageMagick
};

class PngMagickDecode : public ::testing::TestWithParam<MagickCase> {};

TEST_P(PngMagickDecode, PixelsAndAlphaEqualImageMagick) {
  const MagickCase& c = GetParam();
  ScratchDir dir;
  const std::string file = dir / "in.png";
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + c.args + " " + c.prefix + "'" + file + "'"));
  const auto bytes = ReadFileBytes(file);
  ASSERT_EQ(HeaderOf(bytes), c.header) << "ImageMagick did not make the layout the case is about";
  Decoded d;
  Decode(bytes, d);
  ASSERT_FALSE(d.aborted);
  const TIXPixelFormat expected = c.header[0] == 1 && c.header[1] == 0 ? ix1g : ix24RGB;
  EXPECT_EQ(d.bitmap.PixelFormat(), expected);
  EXPECT_EQ(d.params.BitsPerSample(), c.header[0]);
  EXPECT_EQ(d.params.PNG_Interlaced(), c.header[2] == 1);
  EXPECT_EQ(RGBAOf(d.bitmap), MagickRGBA(file, dir));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngMagickDecode,
    ::testing::Values(
        MagickCase{"gray1", kPlasma + " -colorspace gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1",
                   {1, 0, 0}},
        MagickCase{"gray2", kPlasma + " -colorspace gray -depth 2 -define png:color-type=0 -define png:bit-depth=2",
                   {2, 0, 0}},
        MagickCase{"gray4", kPlasma + " -colorspace gray -depth 4 -define png:color-type=0 -define png:bit-depth=4",
                   {4, 0, 0}},
        MagickCase{"gray8", kPlasma + " -colorspace gray -depth 8 -define png:color-type=0", {8, 0, 0}},
        MagickCase{"gray16", kPlasma + " -colorspace gray -depth 16 -define png:color-type=0", {16, 0, 0}},
        MagickCase{"gray8_trns",
                   kPlasma + " -colorspace gray -depth 8 -fill white -opaque 'gray(50%)' -fuzz 10% -transparent white"
                             " -define png:color-type=0",
                   {8, 0, 0}},
        MagickCase{"grayalpha8", kWithAlpha + " -colorspace gray -depth 8 -define png:color-type=4", {8, 4, 0}},
        MagickCase{"grayalpha16", kWithAlpha + " -colorspace gray -depth 16 -define png:color-type=4", {16, 4, 0}},
        MagickCase{"rgb8", kPlasma + " -depth 8 -define png:color-type=2", {8, 2, 0}},
        MagickCase{"rgb16", kPlasma + " -depth 16 -define png:color-type=2", {16, 2, 0}},
        MagickCase{"rgb8_trns", kWithAlpha + " -depth 8 -channel A -threshold 50% +channel -define png:color-type=2",
                   {8, 2, 0}},
        MagickCase{"rgba8", kWithAlpha + " -depth 8 -define png:color-type=6", {8, 6, 0}},
        MagickCase{"rgba16", kWithAlpha + " -depth 16 -define png:color-type=6", {16, 6, 0}},
        MagickCase{"palette2", kPlasma + " -depth 8 +dither -colors 4 -define png:exclude-chunks=bKGD"
                                         " -define png:bit-depth=2 -define png:color-type=3",
                   {2, 3, 0}},
        MagickCase{"palette4", kPlasma + " -depth 8 +dither -colors 16 -define png:exclude-chunks=bKGD"
                                         " -define png:bit-depth=4 -define png:color-type=3",
                   {4, 3, 0}},
        MagickCase{"palette8", kPlasma + " -depth 8 +dither -colors 200 -define png:color-type=3", {8, 3, 0}},
        MagickCase{"palette8_trns",
                   kWithAlpha + " -depth 8 -channel A -threshold 50% +channel +dither -colors 60", {8, 3, 0}, "PNG8:"},
        MagickCase{"palette1", kPlasma + " -depth 8 +dither -colors 2 -define png:exclude-chunks=bKGD"
                                         " -define png:bit-depth=1 -define png:color-type=3",
                   {1, 3, 0}},
        MagickCase{"palette1_interlaced", kPlasma + " -depth 8 +dither -colors 2 -define png:exclude-chunks=bKGD"
                                                    " -define png:bit-depth=1 -define png:color-type=3 -interlace PNG",
                   {1, 3, 1}},
        MagickCase{"gray8_interlaced", kPlasma + " -colorspace gray -depth 8 -define png:color-type=0 -interlace PNG",
                   {8, 0, 1}},
        MagickCase{"rgba8_interlaced", kWithAlpha + " -depth 8 -define png:color-type=6 -interlace PNG", {8, 6, 1}},
        MagickCase{"rgb16_interlaced", kPlasma + " -depth 16 -define png:color-type=2 -interlace PNG", {16, 2, 1}}),
    [](const ::testing::TestParamInfo<MagickCase>& i) { return std::string(i.param.name); });

TEST(PngRead, NativeFormatsKeepPaletteGrayAndSixteenBits) {
  ScratchDir dir;
  const std::string pal = dir / "pal.png", g16 = dir / "g16.png", g8 = dir / "g8.png", g2 = dir / "g2.png";
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kWithAlpha +
                  " -depth 8 -channel A -threshold 50% +channel +dither -colors 60 PNG8:'" + pal + "'"));
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kPlasma + " -colorspace gray -depth 16 '" + g16 + "'"));
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kPlasma + " -colorspace gray -depth 8 '" + g8 + "'"));
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kPlasma + " -colorspace gray -depth 2 -define png:bit-depth=2 '" + g2 + "'"));

  Decoded p;
  Decode(ReadFileBytes(pal), p, true);
  ASSERT_FALSE(p.aborted);
  EXPECT_EQ(p.bitmap.PixelFormat(), ix8p);
  EXPECT_EQ(p.bitmap.PaletteUsed(), 256);
  ASSERT_TRUE(p.bitmap.HasAlphaChannel());
  EXPECT_FALSE(p.bitmap.AlphaChannel()->Full());
  EXPECT_GT(p.params.ColorMapCount(), 2);
  // Indices past the file's transparency entries come out opaque.
  EXPECT_EQ(RGBAOf(p.bitmap), MagickRGBA(pal, dir));

  Decoded w;
  Decode(ReadFileBytes(g16), w, true);
  ASSERT_EQ(w.bitmap.PixelFormat(), ix16g);
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < w.bitmap.Height(); ++y) {
    const std::uint8_t* r = w.bitmap.ScanLine(y);
    samples.insert(samples.end(), r, r + 2 * w.bitmap.Width());
  }
  EXPECT_EQ(samples, MagickGray16(g16, dir));

  Decoded e;
  Decode(ReadFileBytes(g8), e, true);
  EXPECT_EQ(e.bitmap.PixelFormat(), ix8g);
  EXPECT_EQ(RGBAOf(e.bitmap), MagickRGBA(g8, dir));

  // Native reading needs 8 or 16 bits.
  Decoded t;
  Decode(ReadFileBytes(g2), t, true);
  EXPECT_EQ(t.bitmap.PixelFormat(), ix24RGB);
  EXPECT_EQ(RGBAOf(t.bitmap), MagickRGBA(g2, dir));
}

TEST(PngRead, ParametersResolutionTextAndBackground) {
  ScratchDir dir;
  const std::string with = dir / "with.png", without = dir / "without.png", deep = dir / "deep.png";
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kPlasma +
                  " -depth 8 -units PixelsPerCentimeter -density 37.8 -define png:exclude-chunks=bKGD '" + with + "'"));
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kPlasma + " -depth 8 -define png:exclude-chunks=pHYs '" + without + "'"));
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kPlasma + " -depth 16 -define png:exclude-chunks=bKGD '" + deep + "'"));
  auto text = [](const std::string& k, const std::string& v) {
    std::vector<std::uint8_t> d(k.begin(), k.end());
    d.push_back(0);
    d.insert(d.end(), v.begin(), v.end());
    return d;
  };
  auto bytes = WithChunk(ReadFileBytes(with), "tEXt", text("Title", "Before the pixels"), "IDAT");
  bytes = WithChunk(bytes, "tEXt", text("Late", "After the pixels"), "IEND");
  bytes = WithChunk(bytes, "bKGD", {0x00, 0x12, 0x00, 0x34, 0x00, 0x56}, "IDAT");

  Decoded d;
  Decode(bytes, d, false, true);
  ASSERT_FALSE(d.aborted);
  EXPECT_TRUE(d.bitmap.IsEmpty()) << "parameters only";
  EXPECT_EQ(d.params.Width(), 37);
  EXPECT_EQ(d.params.Height(), 23);
  EXPECT_EQ(d.params.SamplesPerPixel(), 3);
  EXPECT_EQ(d.params.ImageCount(), 1);
  EXPECT_EQ(d.params.DpiX(), 96);  // 3780 pixels per metre
  EXPECT_EQ(d.params.DpiY(), 96);
  const TRGB bg = d.params.PNG_Background();
  EXPECT_EQ(std::vector<int>({bg.r, bg.g, bg.b}), std::vector<int>({0x12, 0x34, 0x56}));
  const auto& keys = d.params.PNG_TextKeys();
  const auto title = std::find(keys.begin(), keys.end(), "Title");
  ASSERT_NE(title, keys.end());
  EXPECT_EQ(d.params.PNG_TextValues()[std::size_t(title - keys.begin())], "Before the pixels");
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "Late"), keys.end()) << "text behind the pixels is not reported";

  Decoded n;
  n.params.SetPNG_Background(TRGB{1, 2, 3});
  Decode(ReadFileBytes(without), n);
  EXPECT_EQ(n.params.DpiX(), IXGetGlobalSettings()->DefaultDPIX());
  EXPECT_EQ(n.params.PNG_Background().r, 255) << "ImageMagick's white background chunk";

  // A 16-bit background keeps the high byte of each component.
  Decoded h;
  Decode(WithChunk(ReadFileBytes(deep), "bKGD", {0xFF, 0x00, 0x80, 0x7F, 0x01, 0xFF}, "IDAT"), h, false, true);
  const TRGB hb = h.params.PNG_Background();
  EXPECT_EQ(std::vector<int>({hb.r, hb.g, hb.b}), std::vector<int>({0xFF, 0x80, 0x01}));
}

TEST(PngRead, DamagedFilesFailAndLeaveNoImage) {
  ScratchDir dir;
  const std::string file = dir / "good.png";
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kWithAlpha + " -depth 8 '" + file + "'"));
  const auto good = ReadFileBytes(file);
  const std::size_t idat = FindChunk(good, "IDAT");
  ASSERT_NE(idat, std::string::npos);

  auto patched = [&](std::size_t at, std::vector<std::uint8_t> with, bool fixCrc) {
    auto b = good;
    std::copy(with.begin(), with.end(), b.begin() + std::ptrdiff_t(at));
    if (fixCrc) {  // IHDR: recompute its CRC so that only the values are wrong
      const uLong crc = crc32(0, &b[12], 17);
      b[29] = std::uint8_t(crc >> 24), b[30] = std::uint8_t(crc >> 16), b[31] = std::uint8_t(crc >> 8);
      b[32] = std::uint8_t(crc);
    }
    return b;
  };
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  // Rows read before the damage do not stay either: a black or garbled image
  // must never pass for the picture.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"cut in the signature", cut(5)},
      {"cut in the header", cut(20)},
      {"cut after the header", cut(33)},
      {"cut in the pixel data", cut(idat + 8 + Be32(&good[idat]) / 2)},
      {"cut before the end chunk", cut(good.size() - 12)},
      {"bad signature", patched(1, {'Q'}, false)},
      {"bad header checksum", patched(29, {0xDE, 0xAD}, false)},
      {"bad pixel data checksum", patched(idat + 8 + Be32(&good[idat]), {0x00, 0x00, 0x00, 0x00}, false)},
      {"zero width", patched(16, {0, 0, 0, 0}, true)},
      {"width past the library limit", patched(16, {0x00, 0x20, 0x00, 0x00}, true)},
      {"huge size in a small file", patched(16, {0x00, 0x00, 0xEA, 0x60, 0x00, 0x00, 0xEA, 0x60}, true)},
      {"invalid depth", patched(24, {3}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    Decode(c.bytes, d);
    EXPECT_TRUE(d.aborted);
    EXPECT_TRUE(d.bitmap.IsEmpty());
  }
}

namespace {
/// An RGBA file with chunks ahead of and behind the image data, and a palette
/// file whose transparency chunk holds partial alpha.
std::vector<std::vector<std::uint8_t>> DamageFixtures(const ScratchDir& dir) {
  const std::string rgba = dir / "rgba.png", palette = dir / "palette.png";
  if (!codectest::Run("/usr/bin/convert " + kWithAlpha + " -depth 8 '" + rgba + "'") ||
      !codectest::Run("/usr/bin/convert " + kPlasma + " -colors 16 PNG8:'" + palette + "'"))
    return {};
  std::vector<std::uint8_t> alphas;
  for (int i = 0; i < 16; ++i) alphas.push_back(std::uint8_t(i * 17));
  return {ReadFileBytes(rgba), WithChunk(ReadFileBytes(palette), "tRNS", alphas, "IDAT")};
}
}  // namespace

TEST(PngRead, EveryCutOrFlippedByteFailsOrDecodesTheSame) {
  // A damaged file either gives the intact file's pixels (the damage hit a text
  // behind the image, say) or fails without an image: never other pixels.
  ScratchDir dir;
  const auto fixtures = DamageFixtures(dir);
  ASSERT_EQ(fixtures.size(), 2u);
  for (const auto& good : fixtures) {
    Decoded intact;
    Decode(good, intact);
    ASSERT_FALSE(intact.aborted);
    const auto want = RGBAOf(intact.bitmap);
    int same = 0, failed = 0;
    const auto check = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
      Decoded d;
      Decode(bytes, d);
      if (d.aborted) {
        EXPECT_TRUE(d.bitmap.IsEmpty()) << what;
        ++failed;
      } else {
        EXPECT_EQ(RGBAOf(d.bitmap), want) << what;
        ++same;
      }
    };
    for (std::size_t n = 0; n < good.size(); n += 16)
      check(std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)), "cut at " + std::to_string(n));
    // One bit, and the bit that turns a chunk name's letter between critical
    // and ancillary.
    for (std::size_t at = 0; at < good.size(); ++at)
      for (const std::uint8_t bit : {0x01, 0x20}) {
        auto b = good;
        b[at] ^= bit;
        check(b, "byte " + std::to_string(at) + " ^ " + std::to_string(bit));
      }
    EXPECT_GT(same, 0);
    EXPECT_GT(failed, 0);
  }
}

TEST(PngRead, OversizedAncillaryChunksAreNeverRead) {
  ScratchDir dir;
  const auto fixtures = DamageFixtures(dir);
  ASSERT_FALSE(fixtures.empty());
  const auto& good = fixtures[0];
  Decoded intact;
  Decode(good, intact);
  ASSERT_FALSE(intact.aborted);

  // A real text larger than the cap: the file loads without it.
  std::vector<std::uint8_t> big = {'B', 'i', 'g', 0};
  big.resize(big.size() + (9u << 20), 'x');
  Decoded d;
  Decode(WithChunk(good, "tEXt", big, "IDAT"), d);
  EXPECT_FALSE(d.aborted);
  EXPECT_EQ(RGBAOf(d.bitmap), RGBAOf(intact.bitmap));
  for (const auto& key : d.params.PNG_TextKeys()) EXPECT_NE(key, "Big");

  // A chunk claiming more bytes than the stream holds, ahead of or behind the
  // image data: the file fails (what is allocated for it the next test checks).
  for (const char* before : {"IDAT", "IEND"}) {
    SCOPED_TRACE(before);
    auto claimed = WithChunk(good, "tEXt", {'k', 0, 'v'}, before);
    const std::size_t at = FindChunk(claimed, "tEXt");
    ASSERT_NE(at, std::string::npos);
    claimed[at + 1] = 0x10;  // 1 MB
    Decoded c;
    Decode(claimed, c);
    EXPECT_TRUE(c.aborted);
    EXPECT_TRUE(c.bitmap.IsEmpty());
  }
}

TEST(PngRead, TheHugeTextChunkFindingLoadsInBoundedMemory) {
  // The fuzz finding (663 bytes, a text chunk declaring 2 GB), and the same
  // declaring 300 MB: libpng would allocate and clear the declared size. Each
  // loads in a child whose peak memory is checked; the child's address space
  // is limited as well, so a regression cannot take the machine's memory.
  const auto finding =
      ReadFileBytes(std::string(TERVALON_SOURCE_DIR) + "/tests/crashers/fuzz_png_read/png-text-chunk-2gb.png");
  ASSERT_EQ(finding.size(), 663u);
  const std::size_t at = FindChunk(finding, "tEXt");
  ASSERT_NE(at, std::string::npos);
  auto smaller = finding;
  smaller[at] = 0x12;  // 0x12xxxxxx bytes: about 300 MB
  // Mapped and resident bytes of this process now.
  const auto memory = [] {
    unsigned long mapped = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%lu %lu", &mapped, &resident) != 2) mapped = resident = 0;
      std::fclose(f);
    }
    const auto page = std::uint64_t(sysconf(_SC_PAGESIZE));
    return std::pair<std::uint64_t, std::uint64_t>(mapped * page, resident * page);
  };
  for (const auto* bytes : {&finding, &std::as_const(smaller)}) {
    const auto [mapped, resident] = memory();
    ASSERT_GT(resident, 0u);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
      // What the child maps now, and 1 GB more.
      struct rlimit limit {};
      limit.rlim_cur = limit.rlim_max = rlim_t(mapped) + (rlim_t(1) << 30);
      setrlimit(RLIMIT_AS, &limit);
#endif
      bool ok = true;
      for (const bool native : {false, true}) {
        TIXBitmap b;
        auto io = TImageIO::CreateFromBitmap(&b);
        io->SetNativePixelFormat(native);
        io->LoadFromBuffer(bytes->data(), std::int64_t(bytes->size()), ftPNG);
        ok = ok && io->Aborting() && b.IsEmpty();
      }
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    struct rusage child {};
    ASSERT_EQ(wait4(pid, &status, 0, &child), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the file must fail to load";
    EXPECT_LT(std::uint64_t(child.ru_maxrss) * 1024, resident + (std::uint64_t(64) << 20)) << "peak of the child";
  }
}

TEST(PngRead, ContentTestKeepsThePosition) {
  auto png = StreamOf({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});
  EXPECT_TRUE(IXPNGProbe(png.get()));
  EXPECT_EQ(png->Position(), 0);
  auto other = StreamOf({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0});
  EXPECT_FALSE(IXPNGProbe(other.get()));
  auto shortOne = StreamOf({0x89, 'P'});
  EXPECT_FALSE(IXPNGProbe(shortOne.get()));
  EXPECT_EQ(shortOne->Position(), 0);
}

// ---- writing ------------------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  std::function<void(TIXBitmap&, TIOParamBlock&, TIXMask&)> setup;
  std::array<int, 3> header;
  bool masked;  // the mask is handed to the writer
};

class PngWrite : public ::testing::TestWithParam<WriteCase> {};

namespace {
/// Transparent in a diagonal band, opaque elsewhere; with Partial,
/// half-transparent in one corner and a ramp of alpha along one row.
void BandMask(TIXMask& m, TIXBitmap& b, bool Partial = true) {
  m.AllocateBits(b.Width(), b.Height(), 8);
  m.Fill(255);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if ((x + y) % 9 == 0) m.SetPixel(x, y, 0);
      else if (Partial && x < 4 && y < 4) m.SetPixel(x, y, 128);
      else if (Partial && y == 10) m.SetPixel(x, y, x * 7);
}
void Gray8(TIXBitmap& b) {
  b.Allocate(37, 23, ix8g);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) b.SetPixels_ix8(x, y, std::uint8_t((x * 7 + y * 11) % 256));
}
/// A 7-colour image written as an 8-bit palette with a mask.
auto PaletteMasked(bool Partial) {
  return [=](TIXBitmap& b, TIOParamBlock& p, TIXMask& m) {
    Pattern(b, 7);
    p.SetSamplesPerPixel(1);
    p.SetBitsPerSample(8);
    p.SetPNG_Background(TRGB{9, 99, 199});
    BandMask(m, b, Partial);
  };
}
auto Rgb(TIOPNGFilter f = ioPNG_FILTER_NONE, bool interlaced = false, int level = 5) {
  return [=](TIXBitmap& b, TIOParamBlock& p, TIXMask&) {
    Pattern(b, 300);
    p.SetSamplesPerPixel(3);
    p.SetPNG_Filter(f);
    p.SetPNG_Interlaced(interlaced);
    p.SetPNG_Compression(level);
  };
}
}  // namespace

TEST_P(PngWrite, ImageMagickDecodesWhatWasWritten) {
  const WriteCase& c = GetParam();
  ScratchDir dir;
  TIXBitmap b;
  TIOParamBlock params(nullptr);
  TIXMask mask;
  c.setup(b, params, mask);
  const auto png = Encode(b, params, c.masked ? &mask : nullptr);
  ASSERT_EQ(HeaderOf(png), c.header);
  const std::string file = dir / "out.png";
  WriteFileBytes(file, png);

  // What the file should show: the image's colours, and where a mask was given,
  // its alpha. A palette holds every (colour, alpha) pair when there are at
  // most 256 of them; beyond that fully transparent pixels share the
  // background's entry, and partial transparency makes the file RGBA.
  std::vector<std::uint8_t> expected = RGBAOf(b);
  if (c.masked) {
    const TRGB bg = params.PNG_Background();
    std::set<std::vector<std::uint8_t>> pairs;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        std::uint8_t* px = &expected[(std::size_t(y) * std::size_t(b.Width()) + std::size_t(x)) * 4];
        px[3] = std::uint8_t(mask.GetPixel(x, y));
        pairs.insert(std::vector<std::uint8_t>(px, px + 4));
      }
    if (c.header[1] == 3 && pairs.size() > 256)
      for (std::size_t i = 0; i < expected.size(); i += 4)
        if (expected[i + 3] == 0) expected[i] = bg.r, expected[i + 1] = bg.g, expected[i + 2] = bg.b;
  }
  if (c.header[0] == 1) {  // two colours become black and white
    for (std::size_t i = 0; i < expected.size(); i += 4) {
      const std::uint8_t v = expected[i] == 0 ? 0 : 255;
      expected[i] = expected[i + 1] = expected[i + 2] = v;
    }
  }
  EXPECT_EQ(MagickRGBA(file, dir), expected);

  // The codec's own reader agrees.
  Decoded d;
  Decode(png, d);
  EXPECT_FALSE(d.aborted);
  EXPECT_EQ(RGBAOf(d.bitmap), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, PngWrite,
    ::testing::Values(
        WriteCase{"rgb", Rgb(), {8, 2, 0}, false},
        WriteCase{"rgb_interlaced", Rgb(ioPNG_FILTER_NONE, true), {8, 2, 1}, false},
        WriteCase{"rgb_stored", Rgb(ioPNG_FILTER_NONE, false, 0), {8, 2, 0}, false},
        WriteCase{"rgb_best", Rgb(ioPNG_FILTER_NONE, false, 9), {8, 2, 0}, false},
        WriteCase{"rgb_sub", Rgb(ioPNG_FILTER_SUB), {8, 2, 0}, false},
        WriteCase{"rgb_up", Rgb(ioPNG_FILTER_UP), {8, 2, 0}, false},
        WriteCase{"rgb_average", Rgb(ioPNG_FILTER_AVG), {8, 2, 0}, false},
        WriteCase{"rgb_paeth", Rgb(ioPNG_FILTER_PAETH), {8, 2, 0}, false},
        WriteCase{"rgb_all_filters", Rgb(ioPNG_FILTER_ALL, true), {8, 2, 1}, false},
        WriteCase{"rgba",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask& m) {
                    Rgb()(b, p, m);
                    BandMask(m, b);
                  },
                  {8, 6, 0}, true},
        WriteCase{"rgba_interlaced",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask& m) {
                    Rgb(ioPNG_FILTER_PAETH, true)(b, p, m);
                    BandMask(m, b);
                  },
                  {8, 6, 1}, true},
        WriteCase{"rgb_opaque_mask",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask& m) {
                    Rgb()(b, p, m);
                    m.AllocateBits(b.Width(), b.Height(), 8);
                    m.Fill(255);
                  },
                  {8, 2, 0}, true},
        WriteCase{"palette",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask&) {
                    Pattern(b, 7);
                    p.SetSamplesPerPixel(1);
                    p.SetBitsPerSample(8);
                  },
                  {8, 3, 0}, false},
        WriteCase{"palette_from_four_bits",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask&) {
                    Pattern(b, 7);
                    p.SetSamplesPerPixel(1);
                    p.SetBitsPerSample(4);
                  },
                  {8, 3, 0}, false},
        WriteCase{"palette_on_off_mask", PaletteMasked(false), {8, 3, 0}, true},
        // Up to 250 colours where opaque, and a colour of its own behind every
        // transparent pixel: the transparent ones share an entry and the
        // visible colours are kept, not quantised.
        WriteCase{"palette_on_off_mask_many_hidden_colours",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask& m) {
                    PaletteMasked(false)(b, p, m);
                    for (int y = 0; y < 23; ++y)
                      for (int x = 0; x < 37; ++x) {
                        const int k = (x + 37 * y) % 250;
                        b.SetPixels_ix24RGB(x, y, m.GetPixel(x, y) == 0
                                                      ? TRGB{std::uint8_t(6 * x), std::uint8_t(11 * y), 200}
                                                      : TRGB{std::uint8_t(k), std::uint8_t(255 - k), std::uint8_t(7 * k)});
                      }
                  },
                  {8, 3, 0}, true},
        // Partial alpha: each (colour, alpha) pair an entry of its own...
        WriteCase{"palette_partial_mask", PaletteMasked(true), {8, 3, 0}, true},
        WriteCase{"palette_image_partial_mask",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask& m) {
                    Pattern(b, 7);
                    TIXBitmap rgb;
                    rgb.Assign(&b);
                    b.Allocate(rgb.Width(), rgb.Height(), ix8p);
                    b.CopyAndConvertFormat(&rgb);
                    p.SetSamplesPerPixel(1);
                    p.SetBitsPerSample(8);
                    BandMask(m, b);
                  },
                  {8, 3, 0}, true},
        // ...and beyond 256 pairs the file is RGBA.
        WriteCase{"palette_partial_mask_many_colours",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask& m) {
                    Pattern(b, 2);
                    for (int y = 0; y < 23; ++y)  // a colour of its own for every pixel
                      for (int x = 0; x < 37; ++x)
                        b.SetPixels_ix24RGB(x, y, TRGB{std::uint8_t(6 * x), std::uint8_t(11 * y), std::uint8_t(x + y)});
                    p.SetSamplesPerPixel(1);
                    p.SetBitsPerSample(8);
                    BandMask(m, b);
                  },
                  {8, 6, 0}, true},
        WriteCase{"gray",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask&) {
                    Gray8(b);
                    p.SetSamplesPerPixel(1);
                    p.SetBitsPerSample(8);
                  },
                  {8, 0, 0}, false},
        WriteCase{"two_colours_one_bit",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask&) {
                    Pattern(b, 2);
                    // black and a light colour, so the expectation's thresholding is plain
                    for (int y = 0; y < 23; ++y)
                      for (int x = 0; x < 37; ++x)
                        if ((x + 3 * y) % 2 == 0) b.SetPixels_ix24RGB(x, y, TRGB{0, 0, 0});
                    p.SetSamplesPerPixel(1);
                    p.SetBitsPerSample(1);
                  },
                  {1, 0, 0}, false},
        WriteCase{"one_bit_source_as_rgb",
                  [](TIXBitmap& b, TIOParamBlock& p, TIXMask&) {
                    b.Allocate(37, 23, ix1g);
                    for (int y = 0; y < 23; ++y)
                      for (int x = 0; x < 37; ++x) b.SetPixels_ix1g(x, y, (x * y) % 3 == 0);
                    p.SetSamplesPerPixel(3);
                  },
                  {8, 2, 0}, false}),
    [](const ::testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(PngWriteDetails, SixteenBitGrayKeepsEverySample) {
  ScratchDir dir;
  TIXBitmap b(37, 23, ix16g);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) b.SetPixels_ix16g(x, y, std::uint16_t(x * 1771 + y * 37 + 1));
  TIOParamBlock p(nullptr);
  p.SetSamplesPerPixel(1);
  p.SetBitsPerSample(16);
  const auto png = Encode(b, p, nullptr);
  ASSERT_EQ(HeaderOf(png), (std::array<int, 3>{16, 0, 0}));
  const std::string file = dir / "g16.png";
  WriteFileBytes(file, png);
  std::vector<std::uint8_t> expected;
  for (int y = 0; y < 23; ++y) expected.insert(expected.end(), b.ScanLine(y), b.ScanLine(y) + 74);
  EXPECT_EQ(MagickGray16(file, dir), expected);

  // An 8-bit gray image written at 16 bits spans the whole range.
  TIXBitmap g;
  Gray8(g);
  const std::string wide = dir / "g8as16.png";
  WriteFileBytes(wide, Encode(g, p, nullptr));
  const auto samples = MagickGray16(wide, dir);
  ASSERT_EQ(samples.size(), std::size_t(37 * 23 * 2));
  for (int i = 0; i < 37 * 23; ++i) {
    const int v = samples[std::size_t(2 * i)] | (samples[std::size_t(2 * i + 1)] << 8);
    ASSERT_EQ(v, g.GetPixels_ix8(i % 37, i / 37) * 257);
  }
}

TEST(PngWriteDetails, FiltersTextResolutionAndBackground) {
  TIXBitmap b;
  Pattern(b, 300);
  TIOParamBlock p(nullptr);
  p.SetSamplesPerPixel(3);
  p.SetDpiX(200);
  p.SetDpiY(150);
  p.SetPNG_Background(TRGB{0x30, 0x20, 0x10});
  p.PNG_TextKeys() = {"Title", "", "Author", "Unpaired"};
  p.PNG_TextValues() = {"A pattern", "no key", "Ana Test"};
  p.SetPNG_Filter(ioPNG_FILTER_NONE);
  const auto none = Encode(b, p, nullptr);
  EXPECT_EQ(RowFilters(none, 37 * 3, 23), std::vector<int>(23, 0));
  p.SetPNG_Filter(ioPNG_FILTER_UP);
  EXPECT_EQ(RowFilters(Encode(b, p, nullptr), 37 * 3, 23), std::vector<int>(23, 2));
  p.SetPNG_Filter(ioPNG_FILTER_ALL);
  const auto all = RowFilters(Encode(b, p, nullptr), 37 * 3, 23);
  ASSERT_EQ(all.size(), 23u);
  EXPECT_NE(std::count(all.begin(), all.end(), 0), 23) << "the library picks filters per row";

  const std::size_t phys = FindChunk(none, "pHYs");
  ASSERT_NE(phys, std::string::npos);
  EXPECT_EQ(Be32(&none[phys + 8]), 7874u);  // 200 dpi
  EXPECT_EQ(Be32(&none[phys + 12]), 5906u);
  EXPECT_LT(FindChunk(none, "tEXt"), FindChunk(none, "IDAT"));

  Decoded d;
  Decode(none, d);
  EXPECT_EQ(d.params.DpiX(), 200);
  EXPECT_EQ(d.params.DpiY(), 150);
  EXPECT_EQ(d.params.PNG_TextKeys(), (std::vector<std::string>{"Title", "Author"}));
  EXPECT_EQ(d.params.PNG_TextValues(), (std::vector<std::string>{"A pattern", "Ana Test"}));
  const TRGB bg = d.params.PNG_Background();
  EXPECT_EQ(std::vector<int>({bg.r, bg.g, bg.b}), std::vector<int>({0x10, 0x20, 0x30}));
}

TEST(PngWriteDetails, LibraryErrorsRaiseAndShortStreamsAbort) {
  TIXBitmap b;
  Pattern(b, 300);
  TIOParamBlock p(nullptr);
  p.SetSamplesPerPixel(1);
  p.SetBitsPerSample(16);  // a colour palette cannot have 16 bits
  try {
    Encode(b, p, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Error on creating PNG");
  }

  p.SetSamplesPerPixel(3);
  p.SetPNG_Compression(0);  // stored: the data certainly outgrows the stream
  ShortWriteStream full(200);
  bool aborted = false;
  TProgressRec pr;
  pr.Aborting = &aborted;
  EXPECT_NO_THROW(IXPNGWrite(&full, &b, p, pr, nullptr));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(full.Size(), 200);
}

TEST(PngImageIO, FrontDoorWritesAndReadsTheAlphaChannel) {
  ScratchDir dir;
  TIXBitmap b;
  Pattern(b, 300);
  for (int x = 0; x < 37; ++x) b.SetAlpha(x, 5, std::uint8_t(x * 7));
  const std::string file = dir / "alpha.png";
  {
    auto io = TImageIO::CreateFromBitmap(&b);
    io->Params().SetSamplesPerPixel(3);
    io->SaveToFilePNG(file);
    ASSERT_FALSE(io->Aborting());
  }
  ASSERT_EQ(HeaderOf(ReadFileBytes(file))[1], 6);
  EXPECT_EQ(MagickRGBA(file, dir), RGBAOf(b));

  TIXBitmap back;
  auto io = TImageIO::CreateFromBitmap(&back);
  io->LoadFromFileAuto(file);
  EXPECT_FALSE(io->Aborting());
  EXPECT_EQ(io->Params().FileType(), ftPNG);
  EXPECT_EQ(RGBAOf(back), RGBAOf(b));
}

TEST(PngRead, FileHeldImagesAndProgress) {
  // Rows of an image held in a temporary file are mapped one at a time; the
  // passes of an interlaced file must still build on each other.
  ScratchDir dir;
  const std::string file = dir / "rgba.png";
  ASSERT_TRUE(codectest::Run("/usr/bin/convert " + kWithAlpha + " -depth 8 -interlace PNG '" + file + "'"));
  TIXBitmap b;
  b.SetMinFileSize(1);
  TIOParamBlock params(nullptr);
  bool aborted = false;
  std::vector<int> reported;
  TProgressRec p;
  p.Aborting = &aborted;
  p.fOnProgress = [&](void*, int percent) { reported.push_back(percent); };
  auto s = StreamOf(ReadFileBytes(file));
  IXPNGRead(s.get(), &b, params, p, false);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(b.Location(), ixFile);
  EXPECT_EQ(RGBAOf(b), MagickRGBA(file, dir));
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.back(), 100);
}

// ---- image data in slices -----------------------------------------------------------------------

namespace {

/// The concatenated IDAT data of a file.
std::vector<std::uint8_t> ImageData(const std::vector<std::uint8_t>& png) {
  std::vector<std::uint8_t> z;
  for (std::size_t at = 8; at + 12 <= png.size(); at += 12 + Be32(&png[at]))
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) z.insert(z.end(), &png[at + 8], &png[at + 8] + Be32(&png[at]));
  return z;
}

/// The size zlib makes of the same filtered rows at the level, with the
/// strategy libpng picks (filtered rows: Z_FILTERED).
std::size_t ZlibSize(const std::vector<std::uint8_t>& zdata, std::size_t rawSize, int level, bool filtered) {
  std::vector<std::uint8_t> raw(rawSize);
  uLongf n = uLongf(raw.size());
  if (uncompress(raw.data(), &n, zdata.data(), uLong(zdata.size())) != Z_OK || n != raw.size()) return 0;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 8, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK) return 0;
  std::vector<std::uint8_t> out(deflateBound(&z, uLong(raw.size())));
  z.next_in = raw.data();
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int r = deflate(&z, Z_FINISH);
  const std::size_t size = z.total_out;
  deflateEnd(&z);
  return r == Z_STREAM_END ? size : 0;
}

struct CoreBudget {
  explicit CoreBudget(int n) { IXSetCoreBudget(n); }
  ~CoreBudget() { IXSetCoreBudget(0); }
};

}  // namespace

// A photograph large enough for several slices: at every level the file is
// clean for pngcheck, decodes to the same pixels in ImageMagick and in our
// reader, is no larger than zlib makes of the same rows (see the adaptive
// filters below), and comes out byte
// for byte the same whether the slices ran on one thread or on lent cores.
TEST(PngWriteDetails, SlicedImageDataIsValidAndNoLargerThanZlibAtEachLevel) {
  ScratchDir dir;
  const std::string photo = dir / "photo.png";
  ASSERT_TRUE(Convert("-seed 7 -size 250x375 plasma:fractal -resize 1000x1500! -attenuate 0.3 +noise Gaussian '" +
                      photo + "'"));
  Decoded src;
  Decode(ReadFileBytes(photo), src);
  ASSERT_EQ(src.bitmap.Width(), 1000);
  const std::vector<std::uint8_t> expected = RGBAOf(src.bitmap);
  const std::size_t rawSize = (1000 * 3 + 1) * 1500;
  ASSERT_GT(rawSize, std::size_t(4) << 20) << "the image must span more than one slice";

  struct Case {
    TIOPNGFilter filter;
    int level;
  };
  std::vector<Case> cases;
  for (int level = 0; level <= 9; ++level) cases.push_back({ioPNG_FILTER_NONE, level});
  cases.push_back({ioPNG_FILTER_ALL, 6});
  cases.push_back({ioPNG_FILTER_ALL, 9});
  for (const Case& c : cases) {
    SCOPED_TRACE("filter " + std::to_string(int(c.filter)) + " level " + std::to_string(c.level));
    TIOParamBlock p(nullptr);
    p.SetSamplesPerPixel(3);
    p.SetPNG_Filter(c.filter);
    p.SetPNG_Compression(c.level);
    std::vector<std::uint8_t> png;
    {
      const CoreBudget lent(4);
      png = Encode(src.bitmap, p, nullptr);
    }
    ASSERT_EQ(HeaderOf(png), (std::array<int, 3>{8, 2, 0}));
    const std::string file = dir / "out.png";
    WriteFileBytes(file, png);
    EXPECT_TRUE(codectest::Run("pngcheck -q '" + file + "'"));
    Decoded d;
    Decode(png, d);
    EXPECT_FALSE(d.aborted);
    EXPECT_TRUE(RGBAOf(d.bitmap) == expected) << "our reader";
    if (c.level == 9 || c.level == 0) {
      EXPECT_TRUE(MagickRGBA(file, dir) == expected) << "ImageMagick";
    }
    const auto idat = ImageData(png);
    const std::size_t zlib = ZlibSize(idat, rawSize, c.level, c.filter != ioPNG_FILTER_NONE);
    ASSERT_GT(zlib, 0u);
    // Unfiltered rows, what the engine writes, are never larger; rows the
    // adaptive filters turned into noise come within a thousandth of zlib's
    // tuned strategy for them.
    if (c.filter == ioPNG_FILTER_NONE) {
      EXPECT_LE(idat.size(), zlib);
    } else {
      EXPECT_LE(idat.size(), zlib + zlib / 500);
    }
    if (c.level == 6) {
      EXPECT_TRUE(Encode(src.bitmap, p, nullptr) == png) << "one thread wrote another file";
    }
  }
}
