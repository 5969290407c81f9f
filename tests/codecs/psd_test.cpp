// The Photoshop codec: ImageMagick's and GIMP's files read against their own
// decoding, our files read back by ImageMagick and by us, and the reader's
// refusals of damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "imaging/codecs/packbits.h"
#include "imaging/codecs/psd/psd.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixview.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// Holds what one read yields. ReadPSD hands the addresses of aborted and why to the reader's
// progress record, so a test sees a refusal in the flag and its reason in the text.
struct Doc {
  TIXBitmap merged;
  TIOParamBlock params{nullptr};
  TIXPSDLayers layers;
  bool aborted = false;
  std::string why;
};

// Reads from memory. With native set the bitmap keeps the file's own pixel format, which the tests
// need before they look at CMYK, Lab, palette or grey samples directly; without it they compare
// plain RGB. The Doc is returned even after a refusal, so callers check aborted before they trust
// the bitmap.
std::unique_ptr<Doc> ReadPSD(const std::vector<std::uint8_t>& bytes, bool layers, bool native = false) {
  auto d = std::make_unique<Doc>();
  d->params.IsNativePixelFormat = native;
  auto s = StreamOf(bytes);
  TProgressRec p;
  p.Aborting = &d->aborted;
  p.FailText = &d->why;
  IXPSDRead(s.get(), &d->merged, d->params, p, layers, &d->layers);
  return d;
}

/// Red, green, blue, alpha of a bitmap, top row first.
std::vector<std::uint8_t> RGBA(TIXBitmap& b) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB c = b.GetPixels(x, y);
      // A bitmap without an alpha channel counts as opaque, so its bytes still line up with
      // ImageMagick's four-byte "rgba" output.
      out.insert(out.end(), {c.r, c.g, c.b, std::uint8_t(b.HasAlphaChannel() ? b.GetAlpha(x, y) : 255)});
    }
  return out;
}

::testing::AssertionResult Near(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int tol) {
  // The sizes are compared first: the loop below indexes b by a's length, and a picture of the
  // wrong dimensions is reported as such and not as a wrong byte.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tol)
      return ::testing::AssertionFailure() << "byte " << i << ": " << int(a[i]) << " instead of " << int(b[i]);
  return ::testing::AssertionSuccess();
}

/// ImageMagick's page offsets of the file's images (index 0 the merged one).
std::vector<std::pair<int, int>> Offsets(const std::string& file) {
  // The format ends in a line break, so identify prints one "X Y" line per image. The file name
  // stands in single quotes for the shell and must not contain one itself.
  std::istringstream in(RunOutput("/usr/bin/identify -format '%X %Y\\n' '" + file + "'"));
  std::vector<std::pair<int, int>> o;
  // identify prints the offsets with a sign, as in "+3 +2", and extraction into an int accepts a
  // leading plus.
  int x, y;
  while (in >> x >> y) o.push_back({x, y});
  return o;
}

/// The samples of a CMYK or Lab bitmap as a Photoshop file means them: inks
/// (the bitmap keeps their complement), or L, a + 128, b + 128.
std::vector<std::uint8_t> Stored(TIXBitmap& b) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      // A caller must pass ixCMYK or ixCIELab here, as whatever is not CMYK is taken for Lab. An
      // ink of 200 sits in the bitmap as 55 and comes out as 255 - 55 = 200.
      if (b.PixelFormat() == ixCMYK) {
        for (int c = 0; c < 4; ++c) out.push_back(std::uint8_t(255 - b.ScanLine(y)[x * 4 + c]));
      } else {
        const TCIELab v = b.GetPixels_ixCIELab(x, y);
        // a and b are signed around zero, so adding 128 moves -128..127 to 0..255: an a of -17
        // becomes 111.
        out.insert(out.end(), {std::uint8_t(v.l), std::uint8_t(v.a + 128), std::uint8_t(v.b + 128)});
      }
    }
  return out;
}

}  // namespace

// Writes one file per case with ImageMagick, reads it with our reader and compares the RGB bytes
// with ImageMagick's own decoding of the same file. The swirl makes the pixels differ along rows
// as well as columns, so swapped or shifted rows show.
TEST(PsdRead, ImageMagickFilesOfEveryModeAndCompression) {
  ScratchDir dir;
  struct Case {
    std::string args;
    // The largest difference allowed per byte: 0 for 8-bit files, 1 for 16-bit ones, where two
    // ways of reducing a sample to 8 bits may land on neighbouring levels.
    int tol;
  };
  const std::vector<Case> cases = {
      {"gradient:red-blue -swirl 90 -depth 8", 0},
      {"gradient:red-blue -swirl 90 -depth 8 -compress RLE", 0},
      {"gradient:red-blue -swirl 90 -depth 8 -compress Zip", 0},
      {"gradient:red-blue -swirl 90 -depth 16", 1},
      {"gradient:red-blue -swirl 90 -depth 16 -compress Zip", 1},
      {"gradient:black-white -swirl 90 -colorspace Gray -depth 8", 0},
      {"gradient:black-white -swirl 90 -colorspace Gray -depth 16 -compress RLE", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string f = dir / "a.psd";
    ASSERT_TRUE(Convert("-size 37x23 " + c.args + " '" + f + "'"));
    auto d = ReadPSD(ReadFileBytes(f), false);
    // The comparison below means nothing after a refusal, so the case ends the test here.
    ASSERT_FALSE(d->aborted);
    int w = 0, h = 0;
    const auto want = MagickPixels(f, "rgb", w, h, dir);
    EXPECT_EQ(d->merged.Width(), w);
    // The height has no check of its own: with the width equal, a wrong height changes the byte
    // count, here 37 * 23 * 3 = 2553, and Near reports the sizes.
    EXPECT_TRUE(Near(RGB(d->merged), want, c.tol));
  }
  // CMYK keeps its inks (ImageMagick's "cmyk" bytes are ink, the bitmap's their complement).
  for (const std::string comp : {"None", "RLE"}) {
    const std::string f = dir / "cmyk.psd";
    ASSERT_TRUE(Convert("-size 37x23 gradient:red-blue -swirl 90 -colorspace CMYK -depth 8 -compress " + comp + " '" +
                        f + "'"));
    // Read natively, because a conversion to RGB would lose the separate inks that are compared
    // below.
    auto d = ReadPSD(ReadFileBytes(f), false, true);
    ASSERT_EQ(d->merged.PixelFormat(), ixCMYK);
    int w = 0, h = 0;
    const auto want = MagickPixels(f, "cmyk", w, h, dir);
    std::vector<std::uint8_t> got;
    for (int y = 0; y < d->merged.Height(); ++y)
      for (int x = 0; x < d->merged.Width() * 4; ++x) got.push_back(std::uint8_t(255 - d->merged.ScanLine(y)[x]));
    EXPECT_TRUE(Near(got, want, 0)) << comp;
  }
}

TEST(PsdRead, ImageMagickLayersWithOffsetsAndNames) {
  ScratchDir dir;
  const std::string f = dir / "l.psd";
  // The first image becomes the merged picture and the two in brackets become layers. Their sizes,
  // offsets and labels all differ, so a mix-up between layers shows. The second one is half
  // transparent, which tests the alpha channel too.
  ASSERT_TRUE(Convert("-size 30x20 xc:'#3366cc' \\( -size 9x7 gradient:red-yellow -set label Warm -repage +3+2 \\) "
                      "\\( -size 6x5 xc:blue -alpha set -channel A -evaluate set 50% +channel -set label Half "
                      "-repage +17+11 \\) -depth 8 -type TrueColorAlpha '" + f + "'"));
  auto d = ReadPSD(ReadFileBytes(f), true);
  ASSERT_FALSE(d->aborted);
  const auto frames = MagickFrames(f, "rgba", false, dir);
  const auto offs = Offsets(f);
  // ImageMagick lists the merged image as frame 0, hence one frame more than there are layers and
  // the index k + 1 below. The count is asserted first so that this index stays in range.
  ASSERT_EQ(d->layers.size() + 1, frames.size());
  for (std::size_t k = 0; k < d->layers.size(); ++k) {
    SCOPED_TRACE(k);
    TIXLayer& l = *d->layers[k];
    EXPECT_EQ(l.PosX, offs[k + 1].first);
    EXPECT_EQ(l.PosY, offs[k + 1].second);
    EXPECT_EQ(l.Bitmap->Width(), frames[k + 1].width);
    // RGBA and a tolerance of 0: the alpha of the half transparent layer must match exactly as
    // well.
    EXPECT_TRUE(Near(RGBA(*l.Bitmap), frames[k + 1].pixels, 0));
  }
  ASSERT_EQ(d->layers.size(), 2u);  // the first image is the merged one
  EXPECT_EQ(d->layers[0]->Name, "Warm");
  EXPECT_EQ(d->layers[1]->Name, "Half");
  // Layers off: the merged image, no layers.
  auto m = ReadPSD(ReadFileBytes(f), false);
  EXPECT_TRUE(m->layers.empty());
  EXPECT_TRUE(Near(RGBA(m->merged), frames[0].pixels, 0));
}

// GIMP writes the files here since the test needs a hidden layer, a layer opacity, a layer mask
// and an indexed picture. One GIMP run produces both files.
TEST(PsdRead, GimpLayersHiddenOpacityAndMask) {
  ScratchDir dir;
  const std::string f = dir / "g.psd", ix = dir / "ix.psd";
  // Each layer is inserted at position 0, on top of the ones before it, so from the bottom up the
  // stack is Back, Top, Off. That is the order the reader is expected to return.
  const std::string script =
      "(let* ((img (car (gimp-image-new 24 16 RGB)))"
      " (bg (car (gimp-layer-new img 24 16 RGB-IMAGE \"Back\" 100 LAYER-MODE-NORMAL)))"
      " (top (car (gimp-layer-new img 10 8 RGBA-IMAGE \"Top\" 60 LAYER-MODE-NORMAL)))"
      " (off (car (gimp-layer-new img 6 6 RGBA-IMAGE \"Off\" 100 LAYER-MODE-NORMAL))))"
      " (gimp-image-insert-layer img bg 0 0) (gimp-image-insert-layer img top 0 0)"
      " (gimp-image-insert-layer img off 0 0)"
      " (gimp-context-set-foreground '(200 30 40)) (gimp-drawable-fill bg FILL-FOREGROUND)"
      " (gimp-context-set-foreground '(20 180 90)) (gimp-drawable-fill top FILL-FOREGROUND)"
      " (gimp-layer-set-offsets top 5 4) (gimp-layer-set-offsets off 15 2)"
      " (gimp-drawable-fill off FILL-WHITE) (gimp-item-set-visible off FALSE)"
      " (let ((mask (car (gimp-layer-create-mask top ADD-MASK-WHITE)))) (gimp-layer-add-mask top mask)"
      "  (gimp-drawable-fill mask FILL-BACKGROUND))"
      " (file-psd-save RUN-NONINTERACTIVE img bg \"" + f + "\" \"" + f + "\" 0 0))"
      // ImageMagick writes indexed files it cannot read itself: GIMP makes one of two known colours.
      "(let* ((img (car (gimp-image-new 12 8 RGB)))"
      " (bg (car (gimp-layer-new img 12 8 RGB-IMAGE \"Ix\" 100 LAYER-MODE-NORMAL))))"
      " (gimp-image-insert-layer img bg 0 0) (gimp-context-set-foreground '(10 120 230))"
      " (gimp-drawable-fill bg FILL-FOREGROUND) (gimp-image-select-rectangle img CHANNEL-OP-REPLACE 0 0 5 8)"
      " (gimp-context-set-foreground '(250 200 0)) (gimp-drawable-edit-fill bg FILL-FOREGROUND)"
      " (gimp-selection-none img) (gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 4 FALSE"
      " FALSE \"\")"
      " (file-psd-save RUN-NONINTERACTIVE img bg \"" + ix + "\" \"" + ix + "\" 0 0))"
      "(gimp-quit 0)";
  {
    // The inner block closes the stream, so the script is completely on disk before GIMP is
    // started on it.
    std::ofstream sf(dir / "make.scm");
    sf << script << "\n";
  }
  // HOME points into the scratch directory, so GIMP keeps its profile there and not in the user's.
  // The script arrives on standard input, and the timeout ends a GIMP that hangs after 300
  // seconds.
  ASSERT_TRUE(codectest::Run("HOME='" + (dir / "") + "' timeout 300 gimp -i -d -f -b - < '" + (dir / "make.scm") + "'"));
  auto d = ReadPSD(ReadFileBytes(f), true);
  ASSERT_FALSE(d->aborted);
  std::vector<TIXLayer*> plain;
  TIXLayer* mask = nullptr;
  // Both branches of the conditional are assignable pointers. A mask is stored in mask; any other
  // layer is first appended by emplace_back, which returns a reference to the new element, and
  // that element is then assigned the same pointer again. The layers stay owned by d.
  for (auto& l : d->layers) (l->IsMask ? mask : plain.emplace_back(l.get())) = l.get();
  // The mask arrives as an entry of its own in the layer list, so three layers remain once it is
  // taken out.
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0]->Name, "Back");
  EXPECT_EQ(plain[1]->Name, "Top");
  // The file stores the opacity in one byte, in steps of about 0.004, so 0.01 leaves room for
  // rounding.
  EXPECT_NEAR(plain[1]->Opacity, 0.6, 0.01);
  EXPECT_EQ(plain[1]->PosX, 5);
  EXPECT_EQ(plain[1]->PosY, 4);
  EXPECT_TRUE(plain[1]->Visible);
  EXPECT_FALSE(plain[2]->Visible);
  // Asserted, not expected, because the next check dereferences the pointer.
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Bitmap->PixelFormat(), ix8g);
  const auto frames = MagickFrames(f, "rgba", false, dir);
  ASSERT_GE(frames.size(), 3u);
  // Frame 1 is the bottom layer, after the merged image. Its pixels come as RGBA, and the lambda
  // copies three bytes out of every four to drop the alpha before the comparison.
  EXPECT_TRUE(Near(RGB(*plain[0]->Bitmap), [&] {
    std::vector<std::uint8_t> v;
    for (std::size_t i = 0; i < frames[1].pixels.size(); i += 4)
      v.insert(v.end(), frames[1].pixels.begin() + std::ptrdiff_t(i), frames[1].pixels.begin() + std::ptrdiff_t(i) + 3);
    return v;
  }(), 0));
  auto x = ReadPSD(ReadFileBytes(ix), false, true);
  ASSERT_FALSE(x->aborted) << x->why;
  // Read natively, so that the picture has to arrive as a palette bitmap and not already expanded
  // to RGB.
  ASSERT_EQ(x->merged.PixelFormat(), ix8p);
  for (int y = 0; y < 8; ++y)
    for (int px = 0; px < 12; ++px) {
      const TRGB c = x->merged.GetPixels(px, y);
      // The script fills the whole layer with (10, 120, 230) and then columns 0 to 4 with (250,
      // 200, 0). Red and blue are enough to tell the two colours apart.
      ASSERT_EQ(c.r, px < 5 ? 250 : 10) << px << "," << y;
      ASSERT_EQ(c.b, px < 5 ? 0 : 230);
    }
}

TEST(PsdRead, BitmapLabAndDamagedFiles) {
  ScratchDir dir;
  // Bitmap mode: black where the bits are 1.
  const std::string b = dir / "b.psd";
  // A width of 37 is 4 whole bytes and 5 bits, so the last byte of each row is only partly used
  // and the next row must start on a new byte.
  ASSERT_TRUE(Convert("-size 37x23 pattern:checkerboard -monochrome '" + b + "'"));
  auto bd = ReadPSD(ReadFileBytes(b), false);
  int w = 0, h = 0;
  ASSERT_FALSE(bd->aborted);
  EXPECT_TRUE(Near(RGB(bd->merged), MagickPixels(b, "rgb", w, h, dir), 0));
  // Lab, written here (ImageMagick writes none): L, a + 128, b + 128 planes, raw.
  std::vector<std::uint8_t> lab = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 7, 0, 8, 0, 9,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Planes follow one another, 35 samples each for 7 x 5 pixels. L runs from 0 to 34 * 7 = 238, a
  // from -17 to 17 and b from 17 to -17, so swapped planes or a lost sign change the values.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 35; ++i) lab.push_back(std::uint8_t(c == 0 ? i * 7 : 128 + (c == 1 ? i - 17 : 17 - i)));
  const std::string l = dir / "lab.psd";
  WriteFileBytes(l, lab);
  auto ld = ReadPSD(lab, false, true);
  ASSERT_FALSE(ld->aborted) << ld->why;
  ASSERT_EQ(ld->merged.PixelFormat(), ixCIELab);
  for (int i = 0; i < 35; ++i) {
    // Samples lie row by row, so pixel i is column i % 7 of row i / 7: pixel 16 is column 2, row
    // 2.
    const TCIELab v = ld->merged.GetPixels_ixCIELab(i % 7, i / 7);
    ASSERT_EQ(v.l, i * 7);
    ASSERT_EQ(v.a, i - 17);
    ASSERT_EQ(v.b, 17 - i);
  }
  // Checks the hand-written header against another reader, so that our reader and this test cannot
  // simply share one mistake about it.
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%w %h %[colorspace]' '" + l + "'"), "7 5 CIELab");
  // Tagging the picture as sRGB makes ImageMagick put out the bytes as they are stored, without
  // converting Lab to RGB.
  const auto magick = MagickFrames(l, "rgb", false, dir, "-set colorspace sRGB");
  ASSERT_EQ(magick.size(), 1u);
  EXPECT_TRUE(Near(magick[0].pixels, Stored(ld->merged), 0));

  const std::string r = dir / "r.psd";
  ASSERT_TRUE(Convert("-size 37x23 gradient:red-blue -compress RLE '" + r + "'"));
  const auto good = ReadFileBytes(r);
  // Cut files, huge sizes, depths and modes outside the table, row counts past the data.
  auto huge = good;
  // Bytes 14 to 17 hold the height and 18 to 21 the width, high byte first. Byte 17 keeps its 23
  // and byte 21 its 37.
  huge[14] = huge[15] = 0x00;
  huge[16] = 0x7F;  // 32512 rows
  huge[18] = 0x00;
  huge[19] = 0x0F;  // and 983040 columns... refused
  auto depth = good;
  // Bytes 22 and 23 hold the bits per sample. The format knows 1, 8, 16 and 32.
  depth[23] = 12;
  auto mode = good;
  // Bytes 24 and 25 hold the colour mode, and the format assigns no mode to 5.
  mode[25] = 5;
  // The first cut keeps the 26 header bytes and the 4-byte length of the colour mode data, nothing
  // after that. The second loses the last 40 bytes, which belong to the merged image's packed
  // rows.
  std::vector<std::vector<std::uint8_t>> bad = {std::vector<std::uint8_t>(good.begin(), good.begin() + 30),
                                                std::vector<std::uint8_t>(good.begin(), good.end() - 40), huge, depth,
                                                mode};
  for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_TRUE(ReadPSD(bad[i], false)->aborted) << i;
}

TEST(PsdRead, RowsAndLayersNeverPassTheirData) {
  // A grey 4 x 2 RLE file whose first row unpacks to 17 bytes: the row stops
  // at its 4, and the second row is still read from its own bytes.
  std::vector<std::uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 8, 0, 1,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 5, 0xF0, 9, 3, 1, 2, 3, 4};
  // The row counts are 2 and 5. In row one, 0xF0 means 257 - 240 = 17 copies of 9; in row two, 3
  // means the next 4 bytes as they are. Row two must be found through the count of row one, not
  // through how far the unpacking went.
  auto d = ReadPSD(f, false, true);
  ASSERT_FALSE(d->aborted) << d->why;
  ASSERT_EQ(d->merged.PixelFormat(), ix8g);
  std::vector<int> got;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) got.push_back(d->merged.ScanLine(y)[x]);
  EXPECT_EQ(got, (std::vector<int>{9, 9, 9, 9, 1, 2, 3, 4}));

  // A layer whose rectangle claims far more pixels than its channels hold.
  TIXBitmap merged(20, 10, ix24RGB);
  merged.Fill(0x336699);
  TIXLayer l(nullptr, std::make_unique<TIXBitmap>(6, 5, ix24RGB));
  l.Bitmap->Fill(0x112233);
  TIOParamBlock params(nullptr);
  bool aborted = false;
  TProgressRec p;
  p.Aborting = &aborted;
  TMemoryStream out;
  IXPSDWrite(&out, params, p, &merged, {&l});
  auto bytes = BytesOf(out);
  // Reads a big-endian 32-bit number. The bytes are widened before the shift, since a byte of 128
  // or more shifted by 24 would not fit an int.
  auto be32 = [&](std::size_t at) {
    return std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16 | std::size_t(bytes[at + 2]) << 8 |
           bytes[at + 3];
  };
  // Finds the first layer record by walking the file: 26 bytes of header, then two sections that
  // each start with their own length.
  std::size_t rec = 26;
  rec += 4 + be32(rec);  // colour mode data
  rec += 4 + be32(rec);  // resources
  rec += 4 + 4 + 2;      // section length, layer info length, layer count
  // A record opens with top, left, bottom and right, 4 bytes each, so bottom is at 8 and right at
  // 12. The layer is 6 x 5 at the origin. These asserts prove that the walk ended at the right
  // place before bytes are overwritten.
  ASSERT_EQ(be32(rec + 8), 5u);
  ASSERT_EQ(be32(rec + 12), 6u);
  // Bottom becomes 0x7F0005 = 8323077 and right 0x7F0006 = 8323078, while the channel data stays
  // that of 30 pixels.
  for (std::size_t at : {rec + 8, rec + 12}) {
    bytes[at] = 0;
    bytes[at + 1] = 0x7F;
  }
  auto big = ReadPSD(bytes, true);
  // The product is formed in 64 bits because two sides of over eight million would overflow an
  // int.
  for (auto& layer : big->layers) EXPECT_LE(std::int64_t(layer->Bitmap->Width()) * layer->Bitmap->Height(), 10000);
  EXPECT_TRUE(big->aborted || big->layers.empty());
}

// Writes one file per pixel format with a layer, a mask and a hidden layer, reads it back with and
// without layers, and then lets ImageMagick read the same bytes.
TEST(PsdWrite, EveryFormatWithLayersAndMasksReadsBack) {
  ScratchDir dir;
  const auto pic = TestPicture(23, 17);
  for (TIXPixelFormat pf : {ix1g, ix8p, ix8g, ix16g, ix24RGB, ix48RGB, ix32RGB, ixCMYK, ixCIELab}) {
    SCOPED_TRACE(int(pf));
    TIXBitmap merged;
    merged.Assign(pic.get());
    if (pf == ix8p) {
      TIXBitmap q;
      q.Assign(TestBands(12, 23, 17).get());
      merged.Assign(&q);
    }
    if (pf == ix32RGB) {
      merged.SetPixelFormat(ix32RGB);
      // Each pixel is set to opaque by hand, so the test does not depend on what the format
      // conversion puts into a.
      for (int y = 0; y < merged.Height(); ++y)
        for (int x = 0; x < merged.Width(); ++x) merged.GetPPixels_ix32RGB(x, y)->a = 255;
    } else {
      merged.SetPixelFormat(pf);
    }
    // A layer at an offset with some transparency, a hidden named one, and a mask.
    TIXLayer a(nullptr, std::make_unique<TIXBitmap>(&merged));
    a.Bitmap->SetWidth(11);
    a.Bitmap->SetHeight(9);
    a.PosX = 4;
    a.PosY = 3;
    a.Name = "First";
    TIXBitmap* al = a.Bitmap->GetAlphaChannel();
    // The alpha rises with x, from 0 to 200, while the mask below rises with y. A transposed
    // plane, or one taken for the other, therefore shows.
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x) al->ScanLine(y)[x] = std::uint8_t(x * 20);
    // The samples were written straight through ScanLine, so the channel's full flag is cleared by
    // hand to agree with them.
    al->SetFull(false);
    TIXLayer mask(nullptr, std::make_unique<TIXBitmap>(7, 5, ix8g));
    mask.IsMask = true;
    mask.PosX = 5;
    mask.PosY = 4;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) mask.Bitmap->ScanLine(y)[x] = std::uint8_t(y * 50);
    TIXLayer b(nullptr, std::make_unique<TIXBitmap>(&merged));
    b.Visible = false;
    b.Opacity = 0.5;
    // Longer than a Pascal string can be: its length byte ends at 255, the size expected after
    // reading back.
    b.Name = std::string(300, 'n');
    TIOParamBlock params(nullptr);
    bool aborted = false;
    TProgressRec p;
    p.Aborting = &aborted;
    TMemoryStream out;
    // The layers are passed as pointers to locals, which remain owned here and are used again for
    // the comparisons. The mask comes directly after a and keeps that place in the list that is
    // read.
    IXPSDWrite(&out, params, p, &merged, {&a, &mask, &b});
    ASSERT_FALSE(aborted);
    const std::string f = dir / "ours.psd";
    WriteFileBytes(f, BytesOf(out));

    auto d = ReadPSD(BytesOf(out), false, true);
    ASSERT_FALSE(d->aborted);
    TIXBitmap want;
    want.Assign(&merged);
    // The colours of an ix32RGB picture are compared as ix24RGB, so the expected copy drops its
    // fourth byte.
    if (pf == ix32RGB) want.SetPixelFormat(ix24RGB);
    ASSERT_EQ(d->merged.Width(), want.Width());
    EXPECT_TRUE(SamePixels(RGB(d->merged), RGB(want), 3, 23));

    // The same bytes again, now with layers on: the read above had to skip the layer section
    // correctly to reach the merged image.
    auto dl = ReadPSD(BytesOf(out), true, true);
    ASSERT_EQ(dl->layers.size(), 3u);
    EXPECT_EQ(dl->layers[0]->PosX, 4);
    EXPECT_EQ(dl->layers[0]->Name, "First");
    EXPECT_TRUE(dl->layers[1]->IsMask);
    EXPECT_EQ(dl->layers[1]->PosX, 5);
    EXPECT_EQ(dl->layers[2]->Name.size(), 255u);
    EXPECT_FALSE(dl->layers[2]->Visible);
    // A half is 127.5 of 255, so a stored byte of 127 or 128 is off by about 0.002, which the
    // tolerance covers.
    EXPECT_NEAR(dl->layers[2]->Opacity, 0.5, 0.003);
    EXPECT_TRUE(SamePixels(RGB(*dl->layers[0]->Bitmap), RGB(*a.Bitmap), 3, 11));
    // Column 5 of the ramp holds 5 * 20 = 100, the same in each row.
    if (pf != ix1g && pf != ix8p) EXPECT_EQ(dl->layers[0]->Bitmap->GetAlpha(5, 2), 100);  // indexed layers keep none
    std::vector<std::uint8_t> mk, mw;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        mk.push_back(dl->layers[1]->Bitmap->ScanLine(y)[x]);
        mw.push_back(std::uint8_t(y * 50));
      }
    EXPECT_EQ(mk, mw);

    // ImageMagick reads the merged image and the layers the same (it takes no
    // layers in Bitmap mode, which Photoshop does not allow either).
    if (pf == ix8p) continue;  // ImageMagick reads no indexed Photoshop file, its own neither
    if (pf == ix1g) {
      TMemoryStream plain;
      IXPSDWrite(&plain, params, p, &merged, {});
      // Replaces the layered file under the same name, so ImageMagick now sees the merged image
      // alone.
      WriteFileBytes(f, BytesOf(plain));
      int w = 0, h = 0;
      EXPECT_TRUE(Near(MagickPixels(f, "rgb", w, h, dir), RGB(want), 0));
      continue;
    }
    const auto frames = MagickFrames(f, "rgb", false, dir);
    ASSERT_GE(frames.size(), 3u);
    // 16-bit samples: ImageMagick's 8-bit output cuts them where the container rounds.
    const int tol = pf == ix16g || pf == ix48RGB ? 1 : 0;
    if (pf == ixCMYK || pf == ixCIELab) {
      // Compared as stored, since the colour conversions differ from ours: the
      // inks, or L, a + 128 and b + 128 (tagged sRGB so that nothing converts them).
      const bool cmyk = pf == ixCMYK;
      const auto raw = MagickFrames(f, cmyk ? "cmyk" : "rgb", false, dir, cmyk ? "" : "-set colorspace sRGB");
      ASSERT_GE(raw.size(), 3u);
      // Image 0 is the merged picture and image 1 the layer a, both turned into file samples by
      // Stored.
      EXPECT_TRUE(Near(raw[0].pixels, Stored(merged), 0));
      EXPECT_TRUE(Near(raw[1].pixels, Stored(*a.Bitmap), 0));
      continue;
    }
    EXPECT_TRUE(Near(frames[0].pixels, RGB(want), tol));
    EXPECT_TRUE(Near(frames[1].pixels, RGB(*a.Bitmap), tol));
  }
  // An unwritable format writes nothing.
  TIXBitmap f32(4, 4, ix32f);
  TIOParamBlock params(nullptr);
  bool aborted = false;
  TProgressRec p;
  p.Aborting = &aborted;
  TMemoryStream out;
  IXPSDWrite(&out, params, p, &f32, {});
  EXPECT_TRUE(aborted);
  // The refusal has to come before the first byte, so that no half-written header is left in the
  // stream.
  EXPECT_EQ(out.Size(), 0);
}

TEST(PsdWrite, PackRowRunsAndResampledLayers) {
  std::vector<std::uint8_t> row(200, 7), out;
  IXPackBitsEncode(row.data(), 200, out);
  // A repeat byte n stands for 257 - n copies, at most 128 at a time. 0x81 gives 128 and 0xB9
  // gives 72, together the 200 sevens.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x81, 7, 0xB9, 7}));
  out.clear();
  const std::uint8_t mix[] = {1, 2, 3, 3, 3, 3, 3, 4};
  IXPackBitsEncode(mix, 8, out);
  // The byte 1 announces two literal bytes, 1 and 2; 0xFC repeats 3 five times; 0 announces one
  // literal byte, 4.
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 1, 2, 0xFC, 3, 0, 4}));
  // A layer shown larger than its bitmap is written at the shown size.
  TIXBitmap merged(20, 10, ix24RGB);
  merged.Fill(0x336699);
  TIXLayer l(nullptr, std::make_unique<TIXBitmap>(5, 5, ix24RGB));
  l.Bitmap->Fill(0x112233);
  // The bitmap stays 5 x 5 and only the shown size is 10 x 8. Both sides must come back as the
  // real bitmap size, in which width and height differ so that a swap is noticed.
  l.ResizedWidth = 10;
  l.ResizedHeight = 8;
  TIOParamBlock params(nullptr);
  bool aborted = false;
  TProgressRec p;
  p.Aborting = &aborted;
  TMemoryStream out2;
  IXPSDWrite(&out2, params, p, &merged, {&l});
  auto d = ReadPSD(BytesOf(out2), true);
  ASSERT_EQ(d->layers.size(), 1u);
  EXPECT_EQ(d->layers[0]->Bitmap->Width(), 10);
  EXPECT_EQ(d->layers[0]->Bitmap->Height(), 8);
}
