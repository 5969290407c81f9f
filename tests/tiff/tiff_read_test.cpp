// TIFF reading: a matrix of files made by ImageMagick and tiffcp over the
// compressions, layouts, depths, photometric interpretations, fill orders and
// byte orders, each page decoded pixel-equal to ImageMagick's own decoding;
// then the reader's tag handling on hand-made files.
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "tests/tiff/tiff_fixture.h"

using namespace tifftest;

namespace {

// One row of the matrix. Map and Depth describe how both sides are laid out for the comparison,
// not how the file stores its samples: the rgba16 row is compared at 8 bits.
struct TCase {
  const char* Name;
  const char* Make;  // @name = a source file, @out = the file made
  const char* Map;   // ImageMagick's raw layout of the reference
  int Depth;
  // Handed to ReadTIFF to ask for the bitmap format nearest to the file's own instead of the usual
  // one.
  bool Native;
  int Page = 0;
  // Adds a second comparison for the alpha channel, which is done at 8 bits whatever Depth says.
  bool Alpha = false;
};

// The sizes leave remainders on purpose of coverage: 37 x 23 in tiles of 16 x 16 takes 3 across
// and 2 down, with 5 columns and 7 rows used at the edges, and strips of 5 rows end in one of 3.
// Names starting with t_ are the uncompressed TIFFs made in the suite setup.
const TCase kCases[] = {
    {"rgb none", "convert @rgb8 -depth 8 -compress none @out", "rgb", 8, false},
    {"rgb lzw", "convert @rgb8 -depth 8 -compress lzw @out", "rgb", 8, false},
    {"rgb deflate", "convert @rgb8 -depth 8 -compress zip @out", "rgb", 8, false},
    {"rgb packbits", "convert @rgb8 -depth 8 -compress rle @out", "rgb", 8, false},
    {"rgb lzw tiles", "tiffcp -c lzw:2 -t -w 16 -l 16 @t_rgb8 @out", "rgb", 8, false},
    {"rgb planar lzw", "tiffcp -p separate -c lzw:2 @t_rgb8 @out", "rgb", 8, false},
    {"rgb planar none", "tiffcp -p separate -c none -r 5 @t_rgb8 @out", "rgb", 8, false},
    {"rgb big-endian lzw strips", "tiffcp -B -c lzw:2 -r 4 @t_rgb8 @out", "rgb", 8, false},
    {"rgb big-endian deflate tiles", "tiffcp -B -c zip:2 -t -w 16 -l 32 @t_rgb8 @out", "rgb", 8, false},
    {"rgb packbits strips", "tiffcp -c packbits -r 5 @t_rgb8 @out", "rgb", 8, false},
    {"rgba lzw", "convert @rgb8 -depth 8 -alpha set -channel A -fx '(i*9+j*4)%256/255' +channel -compress lzw @out",
     "rgb", 8, false, 0, true},
    {"rgba16 lzw", "convert @rgb8 -depth 16 -alpha set -channel A -fx '(i*9+j*4)%256/255' +channel -compress lzw @out",
     "rgb", 8, false, 0, true},
    {"gray none", "convert @gray8 -depth 8 -compress none @out", "gray", 8, true},
    {"gray lzw", "convert @gray8 -depth 8 -compress lzw @out", "gray", 8, true},
    {"gray deflate tiles", "tiffcp -c zip:2 -t -w 16 -l 16 @t_gray8 @out", "gray", 8, false},
    {"gray min-is-white", "convert @gray8 -depth 8 -define tiff:photometric=min-is-white -compress lzw @out", "gray",
     8, true},
    {"gray min-is-white as rgb", "convert @gray8 -depth 8 -define tiff:photometric=min-is-white @out", "gray", 8,
     false},
    {"gray alpha", "convert @gray8 -depth 8 -alpha set -channel A -fx 'i/w' +channel -compress zip @out", "gray", 8,
     false, 0, true},
    {"gray16 none", "convert @gray16 -depth 16 -compress none @out", "gray", 16, true},
    {"gray16 big-endian lzw", "tiffcp -B -c lzw:2 @t_gray16 @out", "gray", 16, true},
    {"gray16 deflate", "tiffcp -c zip:2 -r 3 @t_gray16 @out", "gray", 16, true},
    {"rgb16 lzw", "convert @rgb16 -depth 16 -compress lzw @out", "rgb", 16, true},
    {"rgb16 big-endian deflate", "tiffcp -B -c zip:2 @t_rgb16 @out", "rgb", 16, true},
    {"palette 4-bit lzw", "convert @pal4 -type palette -compress lzw @out", "rgb", 8, false},
    {"palette 8-bit", "convert @pal8 -type palette -compress none @out", "rgb", 8, true},
    {"palette 8-bit packbits tiles", "tiffcp -c packbits -t -w 16 -l 16 @t_pal8 @out", "rgb", 8, false},
    {"cmyk lzw", "convert @rgb8 -colorspace cmyk -depth 8 -compress lzw @out", "cmyk", 8, true},
    {"cmyk planar", "tiffcp -p separate -c lzw:2 @t_cmyk @out", "cmyk", 8, true},
    {"bw none", "convert @bw -compress none @out", "gray", 8, false},
    {"bw min-is-black none", "convert @bw -define tiff:photometric=min-is-black -compress none @out", "gray", 8,
     false},
    {"bw lzw", "convert @bw -compress lzw @out", "gray", 8, false},
    {"bw packbits", "convert @bw -compress rle @out", "gray", 8, false},
    {"bw deflate", "convert @bw -compress zip @out", "gray", 8, false},
    {"bw group4", "convert @bw -compress group4 @out", "gray", 8, false},
    {"bw group3 1-d", "convert @bw -compress fax @out", "gray", 8, false},
    {"bw group3 2-d", "tiffcp -c g3:2d @t_bw @out", "gray", 8, false},
    {"bw group3 2-d byte-aligned", "tiffcp -c g3:2d:fill -r 7 @t_bw @out", "gray", 8, false},
    {"bw group3 1-d byte-aligned", "tiffcp -c g3:1d:fill @t_bw @out", "gray", 8, false},
    {"bw group4 fill order 2", "tiffcp -f lsb2msb -c g4 @t_bw @out", "gray", 8, false},
    {"bw group3 fill order 2", "tiffcp -f lsb2msb -c g3:2d @t_bw @out", "gray", 8, false},
    {"bw none fill order 2", "tiffcp -f lsb2msb -c none @t_bw @out", "gray", 8, false},
    {"bw group4 big-endian strips", "tiffcp -B -c g4 -r 6 @t_bw @out", "gray", 8, false},
    {"bw group4 tiles", "tiffcp -c g4 -t -w 16 -l 16 @t_bw @out", "gray", 8, false},
    {"bw min-is-black group4", "tiffcp -c g4 @t_bw_black @out", "gray", 8, false},
    {"multi-page 1", "convert @rgb8 @gray8 @bw -depth 8 -compress lzw @out", "gray", 8, false, 1},
    {"multi-page 2", "convert @rgb8 @gray8 @bw -depth 8 -compress lzw @out", "gray", 8, false, 2},
    {"multi-page 0", "convert @rgb8 @gray8 @bw -depth 8 -compress lzw @out", "rgb", 8, false, 0},
};

class TIFFMatrix : public ::testing::Test {
 protected:
  // Runs once for the suite, as the source files serve every row. The order counts: the PNM files
  // feed the GIFs, and pal8.gif feeds t_pal8.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const ScratchDir& d = *dir_;
    WritePNM(d / "rgb8.ppm", 37, 23, 3, 8);
    WritePNM(d / "gray8.pgm", 37, 23, 1, 8);
    WritePNM(d / "gray16.pgm", 29, 17, 1, 16);
    WritePNM(d / "rgb16.ppm", 29, 17, 3, 16);
    // A bitmap row of 45 pixels fills 5 bytes and 5 bits of a sixth, so the padding at the row end
    // is exercised too.
    WritePNM(d / "bw.pbm", 45, 21, 0, 1);
    files_ = {{"rgb8", d / "rgb8.ppm"}, {"gray8", d / "gray8.pgm"}, {"gray16", d / "gray16.pgm"},
              {"rgb16", d / "rgb16.ppm"}, {"bw", d / "bw.pbm"}, {"pal4", d / "pal4.gif"}, {"pal8", d / "pal8.gif"}};
    // Palettes by way of GIF, whose 8-bit entries come into the TIFF colour map as
    // exact multiples of 257 (quantised 16-bit entries would round differently).
    ASSERT_TRUE(tifftest::Run("convert '" + d / "rgb8.ppm" + "' -colors 16 '" + d / "pal4.gif" + "'"));
    ASSERT_TRUE(tifftest::Run("convert '" + d / "rgb8.ppm" + "' -colors 200 '" + d / "pal8.gif" + "'"));
    // Uncompressed TIFFs that tiffcp turns into the other layouts.
    const std::pair<const char*, std::string> bases[] = {
        {"t_rgb8", "convert '" + d / "rgb8.ppm" + "' -depth 8 -compress none"},
        {"t_gray8", "convert '" + d / "gray8.pgm" + "' -depth 8 -compress none"},
        {"t_gray16", "convert '" + d / "gray16.pgm" + "' -depth 16 -compress none"},
        {"t_rgb16", "convert '" + d / "rgb16.ppm" + "' -depth 16 -compress none"},
        {"t_pal8", "convert '" + d / "pal8.gif" + "' -type palette -compress none"},
        {"t_cmyk", "convert '" + d / "rgb8.ppm" + "' -colorspace cmyk -depth 8 -compress none"},
        {"t_bw", "convert '" + d / "bw.pbm" + "' -compress none"},
        {"t_bw_black", "convert '" + d / "bw.pbm" + "' -define tiff:photometric=min-is-black -compress none"},
    };
    std::vector<std::future<bool>> made;
    for (const auto& [name, cmd] : bases) {
      const std::string out = d / (std::string(name) + ".tif");
      files_[name] = out;
      // The command and path are copied into the task, since both loop variables are gone before
      // it may run. The form cmd = cmd is needed because C++17 does not let a lambda capture a
      // structured binding directly. The map is filled by this thread alone.
      made.push_back(std::async(std::launch::async, [cmd = cmd, out] { return tifftest::Run(cmd + " '" + out + "'"); }));
    }
    // Waits for every conversion, so no test starts before its sources exist.
    for (auto& m : made) ASSERT_TRUE(m.get());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Turns a row's command into a shell command by replacing each @name with a quoted path. With
  // out = /x/case0.tif, "tiffcp -c g4 @t_bw @out" gets the path of t_bw.tif and then
  // '/x/case0.tif'. The search restarts from the beginning after each replacement, so the paths
  // themselves must not contain an @.
  static std::string Expand(std::string cmd, const std::string& out) {
    for (std::size_t at; (at = cmd.find('@')) != std::string::npos;) {
      // Underscores belong to the name, so @t_bw_black is taken whole and not as t_bw.
      std::size_t end = at + 1;
      while (end < cmd.size() && (std::isalnum(static_cast<unsigned char>(cmd[end])) || cmd[end] == '_')) ++end;
      const std::string key = cmd.substr(at + 1, end - at - 1);
      // An unknown name makes at() throw instead of adding an empty entry. As it never inserts,
      // the parallel jobs of the matrix test only read the map.
      cmd.replace(at, end - at, "'" + (key == "out" ? out : files_.at(key)) + "'");
    }
    return cmd;
  }

  static ScratchDir* dir_;
  static std::map<std::string, std::string> files_;
};

// Static members that are not inline need a definition outside the class, or the program does not
// link.
ScratchDir* TIFFMatrix::dir_ = nullptr;
std::map<std::string, std::string> TIFFMatrix::files_;

}  // namespace

TEST_F(TIFFMatrix, EveryFileDecodesLikeImageMagick) {
  // The outside programs run side by side; the decoding and comparing follows.
  struct TPrepared {
    // What one job hands back. Failures travel as data, so that the checks run on the test's own
    // thread, under the trace of their row.
    std::string File;
    bool Made = false;
    std::vector<std::uint8_t> Ref, AlphaRef;
  };
  std::vector<std::future<TPrepared>> jobs;
  int n = 0;
  for (const TCase& c : kCases) {
    // The counter gives each job a file of its own; rows with the same command, such as the
    // multi-page ones, would otherwise overwrite each other while running side by side.
    const std::string out = *dir_ / ("case" + std::to_string(n++) + ".tif");
    // The row can be captured by reference because kCases lives as long as the program; out
    // belongs to one round of the loop and is copied.
    jobs.push_back(std::async(std::launch::async, [&c, out] {
      TPrepared p;
      p.File = out;
      p.Made = tifftest::Run(Expand(c.Make, out));
      if (p.Made) p.Ref = Reference(out, c.Page, c.Map, c.Depth);
      if (p.Made && c.Alpha) p.AlphaRef = Reference(out, c.Page, "gray", 8, true);
      return p;
    }));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const TCase& c = kCases[i];
    SCOPED_TRACE(c.Name);
    // A future yields its result once, so it is moved into a local here. Jobs were queued in table
    // order, which is why index i fits both lists.
    TPrepared p = jobs[i].get();
    ASSERT_TRUE(p.Made) << Expand(c.Make, p.File);
    // An empty reference means the outside program gave no pixels; stopping here keeps that apart
    // from a decoding error.
    ASSERT_FALSE(p.Ref.empty());
    TReadResult r = ReadTIFF(ReadFileBytes(p.File), c.Page, c.Native);
    ASSERT_FALSE(r.Aborted);
    // FirstDiff gives the position of the first differing byte, or -1 when there is none, so a
    // failure shows where the decoding goes astray.
    EXPECT_EQ(FirstDiff(Pixels(*r.Bitmap, c.Map, c.Depth), p.Ref), -1)
        << "format " << int(r.Bitmap->PixelFormat()) << " " << r.Bitmap->Width() << "x" << r.Bitmap->Height();
    if (c.Alpha) {
      EXPECT_EQ(FirstDiff(AlphaPixels(*r.Bitmap), p.AlphaRef), -1);
    }
  }
}

TEST(TIFFRead, PaletteAndAlphaPagesOfATransparentAnimation) {
  // ImageMagick writes the frames of a transparent GIF as palette pages with an
  // unassociated alpha sample, of 8, 2 and 1 bits as the frame's colours need.
  // Every page must show its colours where it is opaque and its transparency
  // everywhere: the 8- and 2-bit pages as their frames (and as libtiff gives
  // them to ImageMagick), the 1-bit page as GraphicsMagick reads it (libtiff's
  // RGBA interface refuses it, and ImageMagick writes that page with the alpha
  // bit the other way round from how it reads it).
  ScratchDir dir;
  const std::string gif = dir / "anim.gif", tif = dir / "anim.tif", gm = dir / "page2.raw";
  // The drawings fix the number of colours and so the bit depth. The second frame has red, blue,
  // yellow and transparent, 4 entries in 2 bits; the third has green and transparent, 2 entries in
  // 1 bit. Antialiasing is off because blended edges would add colours and raise the depth.
  ASSERT_TRUE(tifftest::Run("/usr/bin/convert +antialias -delay 10"
                            " \\( -size 24x18 gradient:orange-navy \\( -size 24x18 xc:white -fill black"
                            " -draw 'rectangle 3,3 9,12' \\) -alpha off -compose copy-opacity -composite \\) -compose over"
                            " \\( -size 24x18 xc:none -fill red -draw 'rectangle 2,2 10,10' -fill blue"
                            " -draw 'circle 16,9 20,9' -fill yellow -draw 'point 1,16' \\)"
                            " \\( -size 24x18 xc:none -fill green -draw 'rectangle 5,0 15,15' \\)"
                            " -set dispose background '" + gif + "'"));
  ASSERT_TRUE(tifftest::Run("/usr/bin/convert '" + gif + "' '" + tif + "'"));
  ASSERT_TRUE(tifftest::Run("/usr/bin/gm convert '" + tif + "[2]' -depth 8 rgba:'" + gm + "'"));
  const auto frames = codectest::MagickFrames(gif, "rgba", false, dir);
  ASSERT_EQ(frames.size(), 3u);
  // One reference per page, all RGBA with 4 bytes a pixel: the first two come from the GIF frames,
  // the third from GraphicsMagick's reading of the TIFF.
  const std::vector<std::uint8_t> wants[] = {frames[0].pixels, frames[1].pixels, ReadFileBytes(gm)};
  const auto bytes = ReadFileBytes(tif);
  const int bits[] = {8, 2, 1};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    TReadResult r = ReadTIFF(bytes, page);
    ASSERT_FALSE(r.Aborted) << r.FailText;
    // If the converter chose other depths, the test would pass without touching the cases it is
    // for, so the depth is checked first.
    ASSERT_EQ(r.Params->BitsPerSample(), bits[page]) << "the page kind the case is about";
    const auto rgb = Pixels(*r.Bitmap, "rgb", 8);
    const auto alpha = AlphaPixels(*r.Bitmap);
    const auto& want = wants[page];
    // Compares pixel counts across 3 and 4 bytes a pixel: 24 x 18 is 432 pixels, so 1296 bytes of
    // RGB must match 1728 of RGBA. It also keeps the indexes in the loop below within range.
    ASSERT_EQ(rgb.size() / 3 * 4, want.size());
    ASSERT_EQ(alpha.size(), want.size() / 4) << "the page has its alpha channel";
    int wrong = 0;
    for (std::size_t i = 0; i < alpha.size(); ++i) {
      const std::uint8_t a = want[4 * i + 3];
      // Alpha must match everywhere, but colour counts only where alpha is not 0, since the colour
      // under a fully transparent pixel is not seen and may differ between programs. Wrong pixels
      // are counted, so a bad page gives one failure and not hundreds.
      if (alpha[i] != a || (a != 0 && (rgb[3 * i] != want[4 * i] || rgb[3 * i + 1] != want[4 * i + 1] ||
                                       rgb[3 * i + 2] != want[4 * i + 2])))
        ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}
