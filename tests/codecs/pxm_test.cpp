// PBM/PGM/PPM and WBMP: ImageMagick's files decode as it decodes them, what is
// written reads back in ImageMagick, and the header edge cases as known answers.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/codecs/pxm.h"
#include "imaging/codecs/wbmp.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// The result of one read, shared by the PXM and WBMP tests. Aborting is the flag that the reader's
// progress record points at.
struct TRead {
  TIXBitmap Bitmap;
  TIOParamBlock Params;
  bool Aborting = false;
};

// Works for both readers, as they take the same arguments: stream, bitmap, parameters, progress
// and preview. The TRead is returned after a refusal too, so that tests can check that no image
// was left behind.
template <class F>
std::unique_ptr<TRead> ReadWith(F reader, const std::vector<std::uint8_t>& data, bool native = false,
                                bool preview = false) {
  auto r = std::make_unique<TRead>();
  r->Params.IsNativePixelFormat = native;
  auto s = StreamOf(data);
  TProgressRec p;
  p.Aborting = &r->Aborting;
  reader(s.get(), &r->Bitmap, r->Params, p, preview);
  return r;
}
std::unique_ptr<TRead> ReadPXM(const std::vector<std::uint8_t>& d, bool native = false, bool preview = false) {
  return ReadWith(IXPXMRead, d, native, preview);
}
// WBMP has just one pixel depth to read, so the native switch is fixed at false.
std::unique_ptr<TRead> ReadWBMP(const std::vector<std::uint8_t>& d, bool preview = false) {
  return ReadWith(IXWBMPRead, d, false, preview);
}

// Passing a literal stops at its first zero byte, because it becomes a std::string first. Data
// with zeros must be given as a byte vector.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// Sets the wanted depth and sample count and returns what was written, which after a failure may
// be nothing. Whoever expects a failure has to pass aborted, since the flag is otherwise dropped.
std::vector<std::uint8_t> WritePXM(TIXBitmap& b, int bits, int samples, bool* aborted = nullptr,
                                   const std::vector<std::string>& comments = {}) {
  TIOParamBlock P;
  P.SetBitsPerSample(bits);
  P.SetSamplesPerPixel(samples);
  P.PXM_Comments() = comments;
  TMemoryStream s;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXPXMWrite(&s, &b, P, p);
  if (aborted) *aborted = aborting;
  return BytesOf(s);
}

/// Largest difference of two equally long pixel byte runs (256 when they differ in length).
int MaxDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Two empty runs also count as 256, more than two bytes can differ, so a read that yields no
  // pixels on either side cannot pass as a match.
  if (a.size() != b.size() || a.empty()) return 256;
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

/// A small file of the magic and maximum with samples v = (i * 37) mod (max + 1).
std::vector<std::uint8_t> HandMade(const std::string& magic, int max, int w, int h) {
  const int samples = (magic == "P3" || magic == "P6") ? 3 : 1;
  const bool ascii = magic == "P2" || magic == "P3";
  // The comment line after the magic makes the reader skip one in each hand-made file.
  std::string f = magic + "\n# made by hand\n" + std::to_string(w) + " " + std::to_string(h) + "\n" +
                  std::to_string(max) + "\n";
  for (int i = 0; i < w * h * samples; ++i) {
    // For a maximum of 100 the samples run 0, 37, 74, 10, 47: they stay within the maximum and
    // neighbours differ, so a sample read from the wrong place shows.
    const int v = (i * 37) % (max + 1);
    // Text samples end with a space or, after each seventh one, a line break, so both separators
    // occur. Binary samples above 255 take two bytes, high byte first.
    if (ascii) f += std::to_string(v) + (i % 7 == 6 ? "\n" : " ");
    else if (max > 255) f += {char(v >> 8), char(v & 255)};
    else f += char(v);
  }
  return Bytes(f);
}

TEST(PXMRead, EveryMagicAndMaximumDecodesAsImageMagickDecodesIt) {
  ScratchDir dir;
  ASSERT_TRUE(Convert("-size 23x11 gradient:red-blue -swirl 90 '" + dir / "src.png" + "'"));
  // Either make or bytes is filled. An empty make tells the loop to store the hand-made bytes.
  const struct {
    const char* name;
    std::string make;  // ImageMagick arguments, or empty for a hand-made file
    std::vector<std::uint8_t> bytes;
    int tolerance;     // ImageMagick's 8-bit output cuts where the reader rounds
  } cases[] = {
      {"P1", "-monochrome -compress none pbm", {}, 0},
      {"P4", "-monochrome pbm", {}, 0},
      {"P2", "-colorspace gray -depth 8 -compress none pgm", {}, 0},
      {"P5", "-colorspace gray -depth 8 pgm", {}, 0},
      {"P5 16", "-colorspace gray -depth 16 pgm", {}, 1},
      {"P3", "-depth 8 -compress none ppm", {}, 0},
      {"P6", "-depth 8 ppm", {}, 0},
      {"P6 16", "-depth 16 ppm", {}, 1},
      {"P2 100", "", HandMade("P2", 100, 9, 4), 1},
      {"P3 100", "", HandMade("P3", 100, 9, 4), 1},
      {"P5 100", "", HandMade("P5", 100, 9, 4), 1},
      {"P6 100", "", HandMade("P6", 100, 9, 4), 1},
      {"P5 1000", "", HandMade("P5", 1000, 9, 4), 1},
      {"P6 65535", "", HandMade("P6", 65535, 9, 4), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "image.pnm";
    // The last word of make is the output format and the rest are options: "-depth 8 ppm" becomes
    // "-depth 8 ppm:'path'". The prefix is needed because the name ends in .pnm whichever form is
    // wanted.
    if (c.make.empty()) WriteFileBytes(path, c.bytes);
    else ASSERT_TRUE(Convert("'" + dir / "src.png" + "' " + c.make.substr(0, c.make.rfind(' ')) + " " +
                             c.make.substr(c.make.rfind(' ') + 1) + ":'" + path + "'"));
    const auto data = ReadFileBytes(path);
    const auto want = MagickFrames(path, "rgb", false, dir);
    ASSERT_EQ(want.size(), 1u);
    auto r = ReadPXM(data);
    ASSERT_FALSE(r->Aborting);
    EXPECT_EQ(r->Bitmap.Width(), want[0].width);
    // MaxDiff gives 256 for different lengths, so a wrong height fails here although only the
    // width is compared above.
    EXPECT_LE(MaxDiff(RGB(r->Bitmap), want[0].pixels), c.tolerance);
    // The probe gets a fresh stream, as the reader has already moved through its own.
    EXPECT_TRUE(IXPXMProbe(StreamOf(data).get()));
  }
}

TEST(PXMRead, SixteenBitSamplesKeptWhenNative) {
  // Maximum 1000: samples scaled to the whole 16-bit range, to the nearest
  // level; 65535: as stored.
  const auto wide = [](std::int64_t v, std::int64_t max) { return std::uint16_t((v * 65535 + max / 2) / max); };
  // For a maximum of 1000 the sample 111 becomes (111 * 65535 + 500) / 1000 = 7274. For 65535 the
  // formula gives back v itself.
  for (int max : {1000, 65535}) {
    auto r = ReadPXM(HandMade("P6", max, 9, 4), true);
    ASSERT_EQ(r->Bitmap.PixelFormat(), ix48RGB);
    EXPECT_EQ(r->Params.BitsPerSample(), 16);
    const TRGB48 p = r->Bitmap.GetPixels_ix48RGB(1, 0);  // samples 3, 4, 5
    EXPECT_EQ(p.r, wide((3 * 37) % (max + 1), max)) << max;
    EXPECT_EQ(p.b, wide((5 * 37) % (max + 1), max)) << max;
    auto g = ReadPXM(HandMade("P5", max, 9, 4), true);
    ASSERT_EQ(g->Bitmap.PixelFormat(), ix16g);
    // A grey file has one sample per pixel, so pixel 2 holds sample 2, which is 2 * 37 = 74.
    EXPECT_EQ(g->Bitmap.GetPixels_ix16g(2, 0), wide(74 % (max + 1), max)) << max;
  }
}

TEST(PXMRead, HeaderForms) {
  // A comment between width and height lands in the comments.
  auto r = ReadPXM(Bytes("P5\n3 # between\n1\n255\n\x01\x02\x03"));
  ASSERT_FALSE(r->Aborting);
  // The "#" and the blanks around the text are not part of the comment that is kept.
  EXPECT_EQ(r->Params.PXM_Comments(), (std::vector<std::string>{"between"}));
  EXPECT_EQ(r->Bitmap.Height(), 1);
  EXPECT_EQ(r->Bitmap.GetPixels(2, 0).r, 3) << "a maximum of 255 reads the bytes unchanged";
  // Preview fills the parameters only.
  auto p = ReadPXM(Bytes("P6 4 2 65535\n"), false, true);
  // The input ends after the header, so the preview must succeed without looking for pixel data.
  EXPECT_FALSE(p->Aborting);
  EXPECT_EQ(p->Params.BitsPerSample(), 16);
  EXPECT_EQ(p->Params.SamplesPerPixel(), 3);
  EXPECT_TRUE(p->Bitmap.IsEmpty());
  // Refused: no magic, no size, no maximum, a maximum beyond 16 bits, and data
  // that end early (binary or text); each leaves no image.
  for (const char* bad : {"P7 2 2 255\n....", "P5 0 2 255\n..", "P5 2 2 0\n....", "P6 1 1 70000\n......",
                          "P5 2 2 255\n...", "P2 2 2 255\n1 2 3", "P1 3 1\n0 1", "P4 9 2\n\xFF\xFF\xFF"}) {
    // The short cases lack a single sample or byte. In the last one, 9 pixels need 2 bytes per
    // row, so two rows need 4 bytes and 3 are there.
    auto b = ReadPXM(Bytes(bad));
    EXPECT_TRUE(b->Aborting) << bad;
    EXPECT_TRUE(b->Bitmap.IsEmpty()) << bad;
  }
  // The probe asks for more than the magic: a header without a size is not accepted.
  EXPECT_FALSE(IXPXMProbe(StreamOf(Bytes("P5 # no size\n")).get()));
  EXPECT_FALSE(IXPXMProbe(StreamOf(Bytes("BM6...")).get()));
  // A claimed gigapixel image in a few bytes is refused before allocating.
  auto huge = ReadPXM(Bytes("P4 1000000 1000000\n\xFF\xFF"));
  // At one bit per pixel the claimed picture needs 125000 bytes for each of a million rows,
  // against the two bytes present.
  EXPECT_TRUE(huge->Aborting);
}

TEST(PXMWrite, EachFormReadsBackInImageMagick) {
  ScratchDir dir;
  auto pic = TestPicture(23, 11);
  TIXBitmap bw(23, 11, ix1g);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23; ++x) bw.SetPixels_ix1g(x, y, (x * y + x) % 3 == 0);
  TIXBitmap deep(23, 11, ix48RGB);
  // The largest samples are 22 * 2801 = 61622 and 10 * 5003 = 50030, so both ramps stay within 16
  // bits.
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 23; ++x) deep.SetPixels_ix48RGB(x, y, IXMakeRGB48(std::uint16_t(x * 2801), 40000, std::uint16_t(y * 5003)));
  // The bitmap's own format can outweigh the parameters: the ix1g picture comes out as P4 although
  // 8 bits and 3 samples are asked for. The colour picture follows the parameters and yields three
  // different forms.
  const struct {
    const char* name;
    TIXBitmap* bitmap;
    int bits, samples;
    const char* magic;
  } cases[] = {
      {"bits 1", pic.get(), 1, 1, "P4 "}, {"ix1g", &bw, 8, 3, "P4 "},     {"gray", pic.get(), 8, 1, "P5 "},
      {"16-bit", pic.get(), 16, 3, "P6 "}, {"ix48RGB", &deep, 8, 3, "P6 "}, {"colour", pic.get(), 8, 3, "P6 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as true so that the check below passes only if WritePXM really reported success.
    bool aborted = true;
    const auto data = WritePXM(*c.bitmap, c.bits, c.samples, &aborted);
    ASSERT_FALSE(aborted);
    ASSERT_EQ(std::string(data.begin(), data.begin() + 3), c.magic);
    const std::string path = dir / "out.pnm";
    WriteFileBytes(path, data);
    const auto want = MagickFrames(path, "rgb", false, dir);
    ASSERT_EQ(want.size(), 1u);
    // Ours read back equals ImageMagick's reading of the same bytes.
    auto r = ReadPXM(data);
    ASSERT_FALSE(r->Aborting);
    // Only deep has detail below the top eight bits. Its sample 2801 is 10 when cut to 8 bits and
    // 11 when rounded.
    EXPECT_LE(MaxDiff(RGB(r->Bitmap), want[0].pixels), c.bitmap == &deep ? 1 : 0);
    if (c.bitmap == &bw) {
      EXPECT_EQ(RGB(r->Bitmap), RGB(bw)) << "a P4 round trip is exact";
    }
    // Covers the 8-bit and the 16-bit case: widening the picture to 16 bits and reading it back
    // must lose nothing.
    if (c.bitmap == pic.get() && c.samples == 3) {
      EXPECT_EQ(RGB(r->Bitmap), RGB(*pic));
    }
  }
  // Two comment lines, one "# " line each, between magic and size.
  const auto withComments = WritePXM(*pic, 8, 3, nullptr, {"one", "two"});
  // These 27 characters are the whole header. The blank line between the two comments is expected
  // output, and the read below must get past it.
  EXPECT_EQ(std::string(withComments.begin(), withComments.begin() + 27), "P6 \n# one\n\n# two\n23 11 255\n");
  auto back = ReadPXM(withComments);
  EXPECT_EQ(back->Params.PXM_Comments(), (std::vector<std::string>{"one", "two"}));
  // A combination no form takes writes nothing and fails.
  TIXBitmap gray(4, 4, ix8g);
  bool aborted = false;
  // Four bits per sample is what no form offers. The writer has to refuse before it puts out a
  // header.
  EXPECT_TRUE(WritePXM(gray, 4, 1, &aborted).empty());
  EXPECT_TRUE(aborted);
}

// ---- WBMP ------------------------------------------------------------------------------------

TEST(WBMP, ImageMagickFilesAndKnownHeaders) {
  ScratchDir dir;
  const std::string path = dir / "image.wbmp";
  ASSERT_TRUE(Convert("-size 300x7 gradient:white-black -monochrome '" + path + "'"));
  const auto data = ReadFileBytes(path);
  // Guards the two fixed positions read next.
  ASSERT_GE(data.size(), 6u);
  // Sizes are stored seven bits per byte, high part first, with the top bit set while more bytes
  // follow: 300 = 2 * 128 + 44, hence 0x80 + 2 and then 44 = 0x2C.
  EXPECT_EQ(data[2], 0x82);
  EXPECT_EQ(data[3], 0x2C) << "300 is stored as 0x82 0x2C";
  auto r = ReadWBMP(data);
  ASSERT_FALSE(r->Aborting);
  EXPECT_EQ(r->Bitmap.Width(), 300);
  const auto want = MagickFrames(path, "rgb", false, dir);
  ASSERT_EQ(want.size(), 1u);
  EXPECT_EQ(RGB(r->Bitmap), want[0].pixels);
  // Written: a width of 200 takes two bytes, and ImageMagick reads the same picture.
  TIXBitmap bw(200, 9, ix1g);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 200; ++x) bw.SetPixels_ix1g(x, y, (x / 7 + y) % 2 == 0);
  TMemoryStream s;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXWBMPWrite(&s, &bw, p);
  const auto out = BytesOf(s);
  ASSERT_FALSE(aborting);
  // Two zero bytes open the file. The width is 200 = 1 * 128 + 72, so 0x81 and 0x48, and the
  // height 9 fits one byte.
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 5), (std::vector<std::uint8_t>{0, 0, 0x81, 0x48, 9}));
  WriteFileBytes(path, out);
  EXPECT_EQ(MagickFrames(path, "rgb", false, dir)[0].pixels, RGB(bw));
  EXPECT_EQ(RGB(ReadWBMP(out)->Bitmap), RGB(bw));
  // Malformed: another type, a zero size, rows that end early.
  for (const std::vector<std::uint8_t>& bad : {std::vector<std::uint8_t>{1, 0, 2, 2, 0, 0},
                                                std::vector<std::uint8_t>{0, 0, 0, 2, 0, 0},
                                                std::vector<std::uint8_t>{0, 0, 16, 2, 0xFF, 0xFF, 0xFF}}) {
    // In the third case 16 pixels take 2 bytes per row, so two rows need 4 bytes and only 3 follow
    // the header. A partly read picture must not remain in the bitmap.
    auto b = ReadWBMP(bad);
    EXPECT_TRUE(b->Aborting);
    EXPECT_TRUE(b->Bitmap.IsEmpty());
  }
}

// A picture of 600 x 300 is written as 255 x 127. The write still counts as a success, so a caller
// learns of the cut only from the file.
TEST(WBMP, LargeImagesAreCutInTheWrittenCopyOnly) {
  auto pic = TestPicture(600, 300);
  TMemoryStream s;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXWBMPWrite(&s, pic.get(), p);
  ASSERT_FALSE(aborting);
  auto r = ReadWBMP(BytesOf(s));
  EXPECT_EQ(r->Bitmap.Width(), 255);
  EXPECT_EQ(r->Bitmap.Height(), 127);
  // The writer receives a pointer to the caller's bitmap, so both the cutting and the reduction to
  // one bit have to happen on a copy.
  EXPECT_EQ(pic->Width(), 600);
  EXPECT_EQ(pic->PixelFormat(), ix24RGB) << "the caller's bitmap is left as it was";
}

}  // namespace
