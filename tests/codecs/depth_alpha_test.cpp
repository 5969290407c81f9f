// Pictures as other programs make them (netpbm, icotool, ImageMagick): samples
// of every depth stretched over the full range, the transparency of gray and
// palette pictures read, icons of every depth, and palettes that fit written
// back without being quantised again. ImageMagick's decoding is the oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

/// A binary netpbm file of the given samples (the picture data of the
/// fixtures; the files read are made from them by the outside tools).
void WriteNetpbm(const std::string& path, const char* magic, int w, int h, int max, const std::vector<int>& samples) {
  std::string f = std::string(magic) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  if (max > 1) f += std::to_string(max) + "\n";
  for (const int v : samples) {
    if (max > 255) f += char(v >> 8);
    f += char(v);
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);
}

/// A 16 x 16 RGBA picture in netpbm's PAM form.
void WritePam(const std::string& path, const std::vector<int>& samples) {
  std::string f = "P7\nWIDTH 16\nHEIGHT 16\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (const int v : samples) f += char(v);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);
}

std::vector<int> Samples(int w, int h, int channels, const std::function<std::vector<int>(int, int)>& f) {
  std::vector<int> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto px = f(x, y);
      out.insert(out.end(), px.begin(), px.begin() + channels);
    }
  return out;
}

/// The 4-bit colours of the icons: multiples of 17, so that every 8-bit
/// reading of them is exact, 15 opaque ones and a transparent corner.
std::vector<int> IconPixel(int x, int y) {
  static const int levels[] = {0, 51, 102, 153, 204, 255};
  const int i = (x + 2 * y) % 15;
  const bool clear = x < 3 && y < 2;
  return {levels[i % 6], levels[(i / 2) % 6], levels[(i * 5) % 6], clear ? 0 : 255};
}

/// Files made once for the whole suite.
class OtherPrograms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const ScratchDir& d = *dir_;
    // Gray: levels of 17 and 17 + 1, 34 among them; 4-bit with ten levels;
    // 2-bit; 1-bit; 16-bit; PGMs of odd maximum values.
    WriteNetpbm(d / "g8.pgm", "P5", 16, 12, 255,
                Samples(16, 12, 1, [](int x, int y) { return std::vector<int>{17 * ((x + y) % 15) + y % 2}; }));
    WriteNetpbm(d / "g4.pgm", "P5", 16, 12, 15, Samples(16, 12, 1, [](int x, int y) { return std::vector<int>{(x + y) % 10}; }));
    WriteNetpbm(d / "g2.pgm", "P5", 16, 12, 3, Samples(16, 12, 1, [](int x, int y) { return std::vector<int>{(x * y) % 4}; }));
    // (PBM rows are packed: two bytes a row.)
    WriteNetpbm(d / "g1.pbm", "P4", 16, 12, 1, Samples(2, 12, 1, [](int x, int y) { return std::vector<int>{x ? 0xAA : 0x55 ^ y}; }));
    WriteNetpbm(d / "g16.pgm", "P5", 16, 12, 65535,
                Samples(16, 12, 1, [](int x, int y) { return std::vector<int>{x == 3 ? 0x2222 : x * 4099 + y * 37}; }));
    // Colour: 40 colours; 2 colours; every pixel its own colour (256 of them).
    WriteNetpbm(d / "c40.ppm", "P6", 16, 12, 255, Samples(16, 12, 3, [](int x, int y) {
                  const int i = (x + 3 * y) % 40;
                  return std::vector<int>{(i * 37) % 256, (i * 91) % 256, (i * 13) % 256};
                }));
    WriteNetpbm(d / "c2.ppm", "P6", 16, 12, 255, Samples(16, 12, 3, [](int x, int y) {
                  return (x + y) % 3 ? std::vector<int>{200, 30, 30} : std::vector<int>{20, 40, 220};
                }));
    WriteNetpbm(d / "c256.ppm", "P6", 16, 16, 255, Samples(16, 16, 3, [](int x, int y) {
                  const int i = x + 16 * y;
                  return std::vector<int>{(i * 7) % 256, (i * 29) % 256, 255 - i};
                }));
    // Icon pictures with a transparent corner: 15 colours, and black and white.
    WritePam(d / "icon.pam", Samples(16, 16, 4, IconPixel));
    WritePam(d / "bw.pam", Samples(16, 16, 4, [](int x, int y) {
               const int v = (x + y) % 3 ? 255 : 0;
               return std::vector<int>{v, v, v, x < 3 && y < 2 ? 0 : 255};
             }));
    const std::string q = "'";
    const auto p = [&](const char* name) { return q + d / name + q; };
    const std::string steps[] = {
        "pnmtopng " + p("g8.pgm") + " > " + p("g8.png"),
        "pnmtopng -transparent '#222222' " + p("g8.pgm") + " > " + p("g8t.png"),
        "pnmtopng " + p("g4.pgm") + " > " + p("g4.png"),
        "pnmtopng -transparent '#222222' " + p("g4.pgm") + " > " + p("g4t.png"),
        "pnmtopng " + p("g2.pgm") + " > " + p("g2.png"),
        "pnmtopng -transparent white " + p("g1.pbm") + " > " + p("g1t.png"),
        "pnmtopng -transparent 'rgb:2222/2222/2222' " + p("g16.pgm") + " > " + p("g16t.png"),
        "pnmtopng -transparent 'rgb:25/5b/0d' " + p("c40.ppm") + " > " + p("p8t.png"),
        "pnmtopng -transparent 'rgb:14/28/dc' " + p("c2.ppm") + " > " + p("p1t.png"),
        "pamdepth 7 " + p("g8.pgm") + " > " + p("g7.pgm"),
        "pamdepth 1000 " + p("c40.ppm") + " > " + p("c1000.ppm"),
        "pamtogif -transparent '#222222' " + p("g8.pgm") + " > " + p("gt.gif"),
        "pamtogif -transparent '#0000ff' " + p("c256.ppm") + " > " + p("c255t.gif"),
        "pamtopng " + p("icon.pam") + " > " + p("icon.png"),
        "pamtopng " + p("bw.pam") + " > " + p("bw.png"),
        "icotool -c -b 1 -o " + p("i1.ico") + " " + p("bw.png"),
        "icotool -c -b 4 -o " + p("i4.ico") + " " + p("icon.png"),
        "icotool -c -b 8 -o " + p("i8.ico") + " " + p("icon.png"),
        "icotool -c -b 32 -o " + p("i32.ico") + " " + p("icon.png"),
        // The layouts ImageMagick writes for these as TIFF.
        "/usr/bin/convert " + p("i4.ico") + " " + p("rgba4.tif"),
        "/usr/bin/convert " + p("g4.png") + " -depth 4 " + p("g4.tif"),
        "/usr/bin/convert " + p("g2.png") + " -depth 2 " + p("g2.tif"),
        "/usr/bin/convert -size 16x12 gradient:red-blue -depth 16 " + p("rgb16.tif"),
        "/usr/bin/convert -size 16x12 gradient:red-blue -depth 16 " + p("rgb16.png"),
    };
    // (Braced: the quiet redirection applies to the step, not to its output.)
    for (const std::string& s : steps) ASSERT_TRUE(codectest::Run("{ " + s + "; }")) << s;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string F(const std::string& name) { return *dir_ / name; }

  /// The file as the library reads it.
  struct Loaded {
    TIXBitmap bitmap;
    std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&bitmap);
  };
  static std::unique_ptr<Loaded> Load(const std::string& file, bool native) {
    auto l = std::make_unique<Loaded>();
    l->io->Params().IsNativePixelFormat = native;
    l->io->LoadFromFileAuto(file);
    return l;
  }

  /// The first image as ImageMagick decodes it, its 16-bit samples rounded to
  /// 8 bits (its own 8-bit output cuts them down).
  static MagickImage Oracle(const std::string& file) {
    const std::string raw = *dir_ / "oracle.rgba", info = *dir_ / "oracle.txt";
    MagickImage m;
    if (!codectest::Run("/usr/bin/convert '" + file + "[0]' -depth 16 -endian MSB -write rgba:'" + raw +
                        "' -format '%w %h' info:'" + info + "'"))
      return m;
    std::ifstream(info) >> m.width >> m.height;
    const auto wide = ReadFileBytes(raw);
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2)
      m.pixels.push_back(std::uint8_t(((wide[i] << 8 | wide[i + 1]) * 255 + 32767) / 65535));
    return m;
  }

  /// Colours where the oracle is not fully transparent, alpha everywhere.
  static ::testing::AssertionResult SameRGBA(TIXBitmap& b, const MagickImage& want) {
    if (b.Width() != want.width || b.Height() != want.height || want.pixels.empty())
      return ::testing::AssertionFailure() << b.Width() << "x" << b.Height() << " read, " << want.width << "x"
                                           << want.height << " wanted";
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const std::uint8_t* m = &want.pixels[(std::size_t(y) * std::size_t(want.width) + std::size_t(x)) * 4];
        const TRGB c = b.GetPixels(x, y);
        const int a = b.HasAlphaChannel() ? b.GetAlpha(x, y) : 255;
        if (a != m[3] || (m[3] != 0 && (c.r != m[0] || c.g != m[1] || c.b != m[2])))
          return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << int(c.r) << " " << int(c.g) << " "
                                               << int(c.b) << " alpha " << a << " instead of " << int(m[0]) << " "
                                               << int(m[1]) << " " << int(m[2]) << " alpha " << int(m[3]);
      }
    return ::testing::AssertionSuccess();
  }

  static ScratchDir* dir_;
};

ScratchDir* OtherPrograms::dir_ = nullptr;

TEST_F(OtherPrograms, SamplesOfEveryDepthSpanTheFullRange) {
  // A 4-bit 7 is 119 and a 2-bit 1 is 85; maximum values that are no power
  // of two round to the nearest level; 16-bit samples round too.
  for (const char* name : {"g4.png", "g2.png", "g7.pgm", "c1000.ppm", "g4.tif", "g2.tif", "rgba4.tif",
                           "rgb16.tif", "rgb16.png"}) {
    for (const bool native : {false, true}) {
      SCOPED_TRACE(std::string(name) + (native ? " native" : ""));
      auto l = Load(F(name), native);
      ASSERT_FALSE(l->io->Aborting()) << l->io->FailText();
      EXPECT_TRUE(SameRGBA(l->bitmap, Oracle(F(name))));
    }
  }
}

TEST_F(OtherPrograms, LowDepthsKeepTheirLevelsWrittenAtTheirOwnDepth) {
  // Written with the depth they were read with, as a conversion does: the
  // palette or gray levels the writers pick hold the source's levels.
  for (const char* name : {"g4.png", "g2.png", "g4.tif", "rgba4.tif", "g8.png"}) {
    for (const char* ext : {".tif", ".png", ".gif", ".bmp"}) {
      // The BMP writer keeps no transparency at palette depths.
      if (std::string(ext) == ".bmp" && std::string(name) == "rgba4.tif") continue;
      SCOPED_TRACE(std::string(name) + " to " + ext);
      auto l = Load(F(name), false);
      ASSERT_FALSE(l->io->Aborting());
      const std::string out = F(std::string("out") + ext);
      std::remove(out.c_str());
      l->io->SaveToFile(out);
      ASSERT_FALSE(l->io->Aborting()) << l->io->FailText();
      auto back = Load(out, false);
      EXPECT_TRUE(SameRGBA(back->bitmap, Oracle(F(name))));
      EXPECT_TRUE(SameRGBA(back->bitmap, Oracle(out))) << "ImageMagick reads the output the same";
    }
  }
}

TEST_F(OtherPrograms, GrayAndPaletteTransparencyIsRead) {
  // A transparent gray level (tRNS) in 1, 4, 8 and 16 bits, and transparent
  // palette entries in 1 and 8 bits, read as they are stored or as colour.
  for (const char* name : {"g8t.png", "g4t.png", "g1t.png", "g16t.png", "p8t.png", "p1t.png", "gt.gif", "c255t.gif"}) {
    const MagickImage want = Oracle(F(name));
    bool clear = false;
    for (std::size_t i = 3; i < want.pixels.size(); i += 4) clear = clear || want.pixels[i] == 0;
    ASSERT_TRUE(clear) << name << ": the tools made no transparent pixel";
    for (const bool native : {false, true}) {
      SCOPED_TRACE(std::string(name) + (native ? " native" : ""));
      auto l = Load(F(name), native);
      ASSERT_FALSE(l->io->Aborting()) << l->io->FailText();
      EXPECT_TRUE(SameRGBA(l->bitmap, want));
    }
  }
}

TEST_F(OtherPrograms, PalettesThatFitAreWrittenBackExactly) {
  // 255 colours and a transparent one, and gray levels with a transparent one:
  // a palette of 256 entries holds them, in PNG and GIF, read as stored or
  // as colour; an 8-bit icon holds them with its mask.
  struct Case {
    const char* name;
    const char* ext;
  } cases[] = {{"c255t.gif", ".png"}, {"c255t.gif", ".gif"}, {"gt.gif", ".png"}, {"gt.gif", ".gif"},
               {"g8t.png", ".gif"},   {"g8t.png", ".png"},   {"p8t.png", ".ico"}, {"gt.gif", ".ico"}};
  for (const Case& c : cases) {
    for (const bool native : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + " to " + c.ext + (native ? " native" : ""));
      auto l = Load(F(c.name), native);
      ASSERT_FALSE(l->io->Aborting());
      const std::string out = F(std::string("fit") + c.ext);
      std::remove(out.c_str());
      l->io->Params().SetSamplesPerPixel(1);
      l->io->Params().SetBitsPerSample(8);
      l->io->Params().ICO_Sizes[0] = TIOICOSize{l->bitmap.Width(), l->bitmap.Height()};
      l->io->Params().ICO_BitCount[0] = 8;
      l->io->SaveToFile(out);
      ASSERT_FALSE(l->io->Aborting()) << l->io->FailText();
      EXPECT_TRUE(SameRGBA(Load(out, false)->bitmap, Oracle(F(c.name))));
      EXPECT_TRUE(SameRGBA(Load(out, false)->bitmap, Oracle(out))) << "ImageMagick reads the output the same";
    }
  }
}

TEST_F(OtherPrograms, IconsOfEveryDepthWithTheirMask) {
  for (const char* name : {"i1.ico", "i4.ico", "i8.ico", "i32.ico"}) {
    for (const bool native : {false, true}) {
      SCOPED_TRACE(std::string(name) + (native ? " native" : ""));
      auto l = Load(F(name), native);
      ASSERT_FALSE(l->io->Aborting()) << l->io->FailText();
      EXPECT_TRUE(SameRGBA(l->bitmap, Oracle(F(name))));
    }
  }
}

}  // namespace
