// JPEG 2000 against OpenJPEG's own command-line tools: files opj_compress makes
// must read as opj_decompress decodes them (stretched to 8 bits over the full
// range), and what the codec writes must decode in opj_decompress and
// ImageMagick, exactly when lossless, with its rate, size and progression order.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "imaging/codecs/jpeg2000.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

using Bytes = std::vector<std::uint8_t>;

/// A PNM file (P5 or P6, any maxval) with its samples.
struct Pnm {
  int w = 0, h = 0, channels = 0, maxval = 0;
  std::vector<int> v;
};

Pnm ReadPnm(const std::string& path) {
  Pnm p;
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  // Header fields, with "#" comment lines skipped.
  auto field = [&f] {
    std::string t;
    while (f >> t && t[0] == '#') std::getline(f, t);
    return t;
  };
  magic = field();
  p.w = std::stoi(field());
  p.h = std::stoi(field());
  p.maxval = std::stoi(field());
  f.get();
  p.channels = magic == "P6" ? 3 : 1;
  const bool wide = p.maxval > 255;
  p.v.resize(std::size_t(p.w) * std::size_t(p.h) * std::size_t(p.channels));
  for (auto& s : p.v) {
    const int a = f.get();
    s = wide ? (a << 8) | f.get() : a;
  }
  return p;
}

/// The 8-bit rule: a sample of Bits bits as the nearest level of v x 255 / (2^Bits - 1).
int To8(int v, int bits) {
  const std::int64_t max = (std::int64_t(1) << bits) - 1;
  return int((std::int64_t(v) * 255 + max / 2) / max);
}

int BitsOf(int maxval) {
  int b = 0;
  while ((1 << b) - 1 < maxval) ++b;
  return b;
}

struct Decoded {
  bool ok = false;
  std::unique_ptr<TIXBitmap> b = std::make_unique<TIXBitmap>();
  std::unique_ptr<TIOParamBlock> params = std::make_unique<TIOParamBlock>(nullptr);
};

Decoded ReadOurs(const Bytes& data, bool preview = false) {
  Decoded d;
  auto s = StreamOf(data);
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXJ2000Read(s.get(), d.b.get(), *d.params, p, preview);
  d.ok = !aborting;
  return d;
}

std::string Q(const std::string& p) { return "'" + p + "'"; }

struct ForeignCase {
  const char* name;
  const char* make;      // how the source is made ({src} the source, {dir} the folder)
  const char* compress;  // opj_compress arguments after -i {src} -o {out}
  const char* ext;       // of the JPEG 2000 file
  int bits;              // BitsPerSample the reader reports
  bool gray;
  bool ycc;  // chroma sub-sampled: opj_decompress's own YCbCr conversion, within 1
};

class ForeignFiles : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFiles, ReadAsOpenJpegDecodesThem) {
  const ForeignCase c = GetParam();
  ScratchDir dir;
  auto sub = [&](std::string t) {
    for (auto [key, val] : {std::pair<std::string, std::string>{"{src}", dir / "src"}, {"{dir}", dir / ""}}) {
      for (auto at = t.find(key); at != std::string::npos; at = t.find(key)) t.replace(at, key.size(), val);
    }
    return t;
  };
  ASSERT_TRUE(codectest::Run("(" + sub(c.make) + ")")) << sub(c.make);
  const std::string j2 = dir / (std::string("f.") + c.ext);
  const std::string args = sub(c.compress);
  const std::string compress =
      "opj_compress -i " + Q(args.substr(0, args.find(' '))) + " -o " + Q(j2) + args.substr(args.find(' '));
  ASSERT_TRUE(codectest::Run(compress)) << compress;
  const std::string ref = dir / (c.gray ? "ref.pgm" : "ref.ppm");
  ASSERT_TRUE(codectest::Run("opj_decompress -i " + Q(j2) + " -o " + Q(ref)));
  const Pnm want = ReadPnm(ref);
  const int bits = BitsOf(want.maxval);

  const Bytes data = ReadFileBytes(j2);
  Decoded d = ReadOurs(data);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.params->BitsPerSample(), c.bits);
  EXPECT_EQ(d.params->SamplesPerPixel(), c.gray ? 1 : 3);
  ASSERT_EQ(d.b->Width(), want.w);
  ASSERT_EQ(d.b->Height(), want.h);
  EXPECT_EQ(d.b->PixelFormat(), c.bits == 1 ? ix1g : ix24RGB);
  int worst = 0;
  for (int y = 0; y < want.h; ++y)
    for (int x = 0; x < want.w; ++x) {
      const TRGB got = d.b->GetPixels(x, y);
      const std::size_t at = (std::size_t(y) * std::size_t(want.w) + std::size_t(x)) * std::size_t(want.channels);
      if (c.bits == 1) {
        ASSERT_EQ(got.r != 0, want.v[at] != 0) << x << "," << y;
        continue;
      }
      const int r = To8(want.v[at], bits), g = c.gray ? r : To8(want.v[at + 1], bits),
                b = c.gray ? r : To8(want.v[at + 2], bits);
      worst = std::max({worst, std::abs(got.r - r), std::abs(got.g - g), std::abs(got.b - b)});
    }
  EXPECT_LE(worst, c.ycc ? 1 : 0);

  // The parameters alone, without decoding.
  Decoded p = ReadOurs(data, true);
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.b->IsEmpty());
  EXPECT_EQ(p.params->Width(), want.w);
  EXPECT_EQ(p.params->BitsPerSample(), c.bits);

  // Cut or mangled: the abort flag, never a crash or a half image.
  for (std::size_t keep : {data.size() / 2, data.size() - 9, std::size_t(40)}) {
    Decoded cut = ReadOurs(Bytes(data.begin(), data.begin() + std::ptrdiff_t(keep)));
    EXPECT_FALSE(cut.ok) << keep;
    EXPECT_TRUE(cut.b->IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    OpenJpeg, ForeignFiles,
    ::testing::Values(
        ForeignCase{"gray8_j2k", "convert -size 61x37 gradient:black-white -swirl 200 -depth 8 {src}.pgm",
                    "{src}.pgm ", "j2k", 8, true, false},
        // A bilevel TIFF is what opj_compress takes as 1-bit samples.
        ForeignCase{"gray1_jp2", "convert -size 45x33 pattern:checkerboard -monochrome {src}.pbm && convert {src}.pbm -compress none {src}.tif",
                    "{src}.tif ", "jp2", 1, true, false},
        ForeignCase{"gray12_jp2", "convert -size 50x34 gradient:black-white -swirl 90 -depth 12 {src}.pgm",
                    "{src}.pgm ", "jp2", 12, true, false},
        ForeignCase{"gray16_j2k", "convert -size 40x33 gradient:black-white -swirl 60 -depth 16 {src}.pgm",
                    "{src}.pgm ", "j2k", 16, true, false},
        ForeignCase{"rgb_jp2", "convert -seed 4 -size 47x35 plasma:fractal -depth 8 {src}.ppm", "{src}.ppm ", "jp2",
                    8, false, false},
        ForeignCase{"rgb_tiles_j2k", "convert -seed 5 -size 70x50 plasma:fractal -depth 8 {src}.ppm",
                    "{src}.ppm -t 32,16 -n 3", "j2k", 8, false, false},
        ForeignCase{"rgb_lossy_rlcp_jp2", "convert -seed 6 -size 64x40 plasma:fractal -depth 8 {src}.ppm",
                    "{src}.ppm -r 20 -p RLCP -I", "jp2", 8, false, false},
        // Y at full size, Cb and Cr at half size in both directions.
        ForeignCase{"ycc420_j2k",
                    "convert -seed 7 -size 64x48 plasma:fractal -depth 8 -colorspace YCbCr -separate {dir}p%d.gray "
                    "&& convert -size 64x48 -depth 8 {dir}p1.gray -scale 50% {dir}q1.gray "
                    "&& convert -size 64x48 -depth 8 {dir}p2.gray -scale 50% {dir}q2.gray "
                    "&& cat {dir}p0.gray {dir}q1.gray {dir}q2.gray > {src}.raw",
                    "{src}.raw -F 64,48,3,8,u@1x1:2x2:2x2", "j2k", 8, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg2000, ColourWithOpacityReadsColourAndAlpha) {
  ScratchDir dir;
  ASSERT_TRUE(Convert("-seed 3 -size 40x33 plasma:fractal -depth 8 \\( -size 40x33 gradient:white-black \\) "
                      "-alpha off -compose copy-opacity -composite PNG32:" + Q(dir / "a.png")));
  ASSERT_TRUE(codectest::Run("opj_compress -i " + Q(dir / "a.png") + " -o " + Q(dir / "a.jp2")));
  ASSERT_TRUE(codectest::Run("opj_decompress -i " + Q(dir / "a.jp2") + " -o " + Q(dir / "ref.png")));
  Decoded d = ReadOurs(ReadFileBytes(dir / "a.jp2"));
  ASSERT_TRUE(d.ok);
  ASSERT_TRUE(d.b->HasAlphaChannel());
  int w = 0, h = 0;
  const auto want = MagickPixels(dir / "ref.png", "rgba", w, h, dir);
  ASSERT_EQ(d.b->Width(), w);
  std::vector<std::uint8_t> got;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TRGB c = d.b->GetPixels(x, y);
      got.insert(got.end(), {c.r, c.g, c.b, d.b->AlphaChannel()->GetPixels_ix8(x, y)});
    }
  EXPECT_TRUE(SamePixels(got, want, 4, w));
}

TEST(Jpeg2000, RefusesWhatItCannotRead) {
  ScratchDir dir;
  // Neither signature: the library is not even asked.
  Decoded none = ReadOurs(Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0, 0, 0, 0});
  EXPECT_FALSE(none.ok);
  // A CMYK JP2 is not one of the colour spaces read... and RGB declared over one
  // component is too few for its colour space.
  ASSERT_TRUE(Convert("-size 40x32 gradient: -depth 8 " + Q(dir / "g.pgm")));
  ASSERT_TRUE(codectest::Run("opj_compress -i " + Q(dir / "g.pgm") + " -o " + Q(dir / "g.jp2")));
  Bytes jp2 = ReadFileBytes(dir / "g.jp2");
  // The colr box's enumerated colour space: 17 (gray) becomes 16 (sRGB).
  const Bytes colr = {'c', 'o', 'l', 'r', 1, 0, 0, 0, 0, 0, 17};
  auto at = std::search(jp2.begin(), jp2.end(), colr.begin(), colr.end());
  ASSERT_NE(at, jp2.end());
  at[10] = 16;
  EXPECT_FALSE(ReadOurs(jp2).ok);
  at[10] = 12;  // CMYK
  EXPECT_FALSE(ReadOurs(jp2).ok);
  // A code stream whose size marker claims 60000 x 60000 pixels in a few bytes.
  ASSERT_TRUE(codectest::Run("opj_compress -i " + Q(dir / "g.pgm") + " -o " + Q(dir / "g.j2k")));
  Bytes j2k = ReadFileBytes(dir / "g.j2k");
  ASSERT_GT(j2k.size(), 16u);
  for (std::size_t at2 : {8u, 12u}) {
    j2k[at2] = 0;
    j2k[at2 + 1] = 0;
    j2k[at2 + 2] = 0xEA;
    j2k[at2 + 3] = 0x60;
  }
  Decoded huge = ReadOurs(j2k);
  EXPECT_FALSE(huge.ok);
  EXPECT_TRUE(huge.b->IsEmpty());
  // An 8 x 8 picture at the far end of a grid of 2^32 x 2^32 one-pixel tiles:
  // the count of tiles passes the 64-bit range (the sanitizers caught the
  // overflow; the library would refuse the grid in the end).
  j2k = ReadFileBytes(dir / "g.j2k");
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) j2k[at + std::size_t(k)] = std::uint8_t(v >> (24 - 8 * k));
  };
  put32(8, 0xFFFFFFF0);   // the grid's width and height
  put32(12, 0xFFFFFFF0);
  put32(16, 0xFFFFFFE8);  // the picture's origin
  put32(20, 0xFFFFFFE8);
  put32(24, 1);           // the tiles' width and height
  put32(28, 1);
  put32(32, 0);           // the tiles' origin
  put32(36, 0);
  Decoded grid = ReadOurs(j2k);
  EXPECT_FALSE(grid.ok);
  EXPECT_TRUE(grid.b->IsEmpty());
  // 4,000 components of a 24 x 20 picture, in one tile and in 480 one-pixel
  // tiles: the library sets up each component of each tile (some 2 GB for the
  // second) while it reads the header, though 18 kB cannot hold their packets.
  auto manyComponents = [](std::uint32_t tileSide) {
    Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
    auto put16 = [&](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)}); };
    auto put32 = [&](std::uint32_t v) {
      put16(v >> 16);
      put16(v & 0xFFFF);
    };
    const std::uint32_t comps = 4000;
    put16(38 + 3 * comps);
    put16(0);
    for (std::uint32_t v : {24u, 20u, 0u, 0u, tileSide, tileSide, 0u, 0u}) put32(v);
    put16(comps);
    for (std::uint32_t c = 0; c < comps; ++c) b.insert(b.end(), {7, 1, 1});
    b.insert(b.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 0, 2, 2, 0, 0});  // one layer, no wavelet levels
    b.insert(b.end(), {0xFF, 0x5C, 0, 4, 0x40, 0x40});                     // no quantisation
    b.insert(b.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0x93});  // the first tile
    b.resize(b.size() + 6000);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
  };
  EXPECT_TRUE(ReadOurs(manyComponents(24), true).ok);
  EXPECT_FALSE(ReadOurs(manyComponents(1), true).ok);
}

struct OursCase {
  const char* name;
  bool codeStream;
  TIXPixelFormat format;
  TIOJ2000ColorSpace space;
  bool alpha;
};

class OurFiles : public ::testing::TestWithParam<OursCase> {};

/// A coordinate-coded image with some smooth areas.
std::unique_ptr<TIXBitmap> Source(TIXPixelFormat f, bool alpha, int w = 160, int h = 120) {
  auto b = std::make_unique<TIXBitmap>(w, h, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (f == ix1g) {
        b->SetPixels_ix1g(x, y, (x / 3 + y / 2) % 3 != 0);
      } else {
        b->SetPixels_ix24RGB(x, y, IXMakeRGB(std::uint8_t(x * 3 / 2), std::uint8_t(y * 2), std::uint8_t(x + y)));
      }
    }
  if (alpha) {
    auto* a = b->GetAlphaChannel();
    a->SetFull(false);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) a->SetPixels_ix8(x, y, std::uint8_t((x * 13 + y) % 256));
  }
  return b;
}

Bytes WriteOurs(TIXBitmap& b, TIOParamBlock& params, bool codeStream) {
  TMemoryStream out;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXJ2000Write(&out, &b, params, p, codeStream ? 1 : 0);
  EXPECT_FALSE(aborting);
  return BytesOf(out);
}

TEST_P(OurFiles, DecodeInOpenJpegAndImageMagick) {
  const OursCase c = GetParam();
  ScratchDir dir;
  auto src = Source(c.format, c.alpha);
  const bool gray = c.format == ix1g || c.space == ioJ2000_GRAYLEV;
  const std::string channels = gray ? "gray" : (c.alpha ? "rgba" : "rgb");
  std::vector<std::uint8_t> want;
  const int gc = IXGetGlobalSettings()->GreenToGrayCoef(), rc = IXGetGlobalSettings()->RedToGrayCoef(),
            bc = IXGetGlobalSettings()->BlueToGrayCoef();
  for (int y = 0; y < src->Height(); ++y)
    for (int x = 0; x < src->Width(); ++x) {
      const TRGB p = src->GetPixels(x, y);
      if (c.format == ix1g) want.push_back(p.r ? 255 : 0);
      else if (gray) want.push_back(std::uint8_t((rc * p.r + gc * p.g + bc * p.b) / 100));
      else want.insert(want.end(), {p.r, p.g, p.b});
      if (c.alpha) want.push_back(src->AlphaChannel()->GetPixels_ix8(x, y));
    }
  const std::string file = dir / (c.codeStream ? "o.j2k" : "o.jp2");
  for (double rate : {1.0, 0.1}) {
    SCOPED_TRACE(rate);
    TIOParamBlock params(nullptr);
    params.SetJ2000_ColorSpace(c.space);
    params.SetJ2000_Rate(rate);
    params.SetJ2000_ScalableBy(rate < 1 ? ioJ2000_Resolution : ioJ2000_Rate);
    const Bytes data = WriteOurs(*src, params, c.codeStream);
    WriteFileBytes(file, data);
    const std::string dump = RunOutput("opj_dump -i " + Q(file));
    EXPECT_TRUE(std::regex_search(dump, std::regex(rate < 1 ? "prg=0x1\n" : "prg=0\n"))) << dump;
    EXPECT_NE(dump.find("numlayers=1"), std::string::npos);
    EXPECT_NE(dump.find("qmfbid=1"), std::string::npos) << "reversible wavelet";
    const double raw = double(want.size()) * (c.format == ix1g ? 1.0 / 8 : 1.0);
    if (rate < 1) {
      EXPECT_LE(double(data.size()), rate * raw + 1024);
    }
    // opj_decompress, then ImageMagick, read it.
    const std::string ref = dir / "ref.png";
    ASSERT_TRUE(codectest::Run("opj_decompress -i " + Q(file) + " -o " + Q(ref)));
    int w = 0, h = 0;
    auto viaOpj = MagickPixels(ref, channels, w, h, dir);
    auto viaMagick = MagickPixels(file, channels, w, h, dir);
    if (c.format == ix1g) {
      // A 1-bit sample comes out as 0 or 1.
      for (auto& v : viaOpj) v = v ? 255 : 0;
      for (auto& v : viaMagick) v = v ? 255 : 0;
    }
    ASSERT_EQ(w, src->Width());
    if (rate >= 1) {
      EXPECT_TRUE(SamePixels(viaOpj, want, int(channels.size()), w));
      EXPECT_TRUE(SamePixels(viaMagick, want, int(channels.size()), w));
    } else if (c.format != ix1g) {
      // A tenth of a bit per pixel says nothing useful about a bilevel image.
      EXPECT_GE(PSNR(viaOpj, want), 30.0);
    }
    // And our reader gives back what it wrote.
    Decoded back = ReadOurs(data);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.b->HasAlphaChannel(), c.alpha);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ours, OurFiles,
    ::testing::Values(OursCase{"rgb_jp2", false, ix24RGB, ioJ2000_RGB, false},
                      OursCase{"rgb_j2k", true, ix24RGB, ioJ2000_YCbCr, false},
                      OursCase{"gray_jp2", false, ix24RGB, ioJ2000_GRAYLEV, false},
                      OursCase{"gray_j2k", true, ix24RGB, ioJ2000_GRAYLEV, false},
                      OursCase{"bilevel_jp2", false, ix1g, ioJ2000_RGB, false},
                      OursCase{"bilevel_j2k", true, ix1g, ioJ2000_RGB, false},
                      OursCase{"alpha_jp2", false, ix24RGB, ioJ2000_RGB, true},
                      OursCase{"alpha_j2k", true, ix24RGB, ioJ2000_RGB, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jpeg2000, AFailingStreamIsReportedNotWritten) {
  auto src = Source(ix24RGB, false);
  TIOParamBlock params(nullptr);
  params.SetJ2000_Rate(1);
  ShortWriteStream out(200);
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXJ2000Write(&out, src.get(), params, p, 0);
  EXPECT_TRUE(aborting);
}

TEST(Jpeg2000, OptionsTextAndProbes) {
  TIOParamBlock params(nullptr);
  params.SetJ2000_Rate(0.5);
  params.SetJ2000_ScalableBy(ioJ2000_Resolution);
  EXPECT_EQ(IXJ2000OptionsText(params), "rate=0.5 prg=rlcp");
  params.SetJ2000_ScalableBy(ioJ2000_Rate);
  params.SetJ2000_Rate(1);
  EXPECT_EQ(IXJ2000OptionsText(params), "rate=1 prg=lrcp");

  auto jp2 = StreamOf(Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0});
  jp2->SetPosition(0);
  EXPECT_TRUE(IXJP2Probe(jp2.get()));
  EXPECT_EQ(jp2->Position(), 0);
  EXPECT_FALSE(IXJ2KProbe(jp2.get()));
  auto j2k = StreamOf(Bytes{0xFF, 0x4F, 0xFF, 0x51, 0});
  EXPECT_TRUE(IXJ2KProbe(j2k.get()));
  EXPECT_FALSE(IXJP2Probe(j2k.get()));
  EXPECT_EQ(j2k->Position(), 0);
}

}  // namespace
