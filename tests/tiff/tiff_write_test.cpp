// TIFF writing: a matrix over compressions, depths and photometric
// interpretations whose every file passes libtiff's own check (tiffinfo -D, no
// warning) and decodes pixel-equal in ImageMagick and in our reader; then the
// page description rules, strip layout, page insertion and the tag writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "imaging/codecs/packbits.h"
#include "imaging/codecs/tiff/tiffinternal.h"
#include "imaging/container/ixthreadpool.h"
#include "imaging/io/iocodecs.h"
#include "tests/tiff/tiff_fixture.h"

using namespace tifftest;

namespace {

/// A coordinate-coded bitmap of the format (Colours > 0: an ix24RGB image with
/// that many colours in vertical bands).
std::unique_ptr<TIXBitmap> Source(TIXPixelFormat Format, int W = 37, int H = 23, int Colours = 0) {
  // The default width of 37 is no multiple of 8 or 2, so a 1-bit row ends in a byte with 3 unused
  // bits (5 x 8 - 37) and a 4-bit row in a half-used byte. Padding mistakes therefore show up in
  // the comparisons.
  auto b = std::make_unique<TIXBitmap>();
  b->Allocate(W, H, Format);
  for (int y = 0; y < H; ++y) {
    std::uint8_t* r = b->GetScanLine(y);
    for (int x = 0; x < W; ++x) {
      switch (Format) {
        case ix1g:
          // The leftmost pixel is the highest bit: x = 10 is mask 0x20 of byte 1. Both branches
          // write the bit, so the pattern does not depend on what Allocate left in the row.
          if ((x / 3 + y / 2) % 3 == 0 || (x > W / 2 && y % 7 == 1)) r[x / 8] |= std::uint8_t(0x80 >> (x % 8));
          else r[x / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
          break;
        case ix8g: r[x] = std::uint8_t(Sample(x, y, 0)); break;
        // Only indices 0 to 15 occur, which lets the same source serve the 4-bit palette case
        // without loss.
        case ix8p: r[x] = std::uint8_t((x + 3 * y) % 16); break;
        // The product is taken before the XOR. Times 257 repeats a byte in both halves (0x12
        // becomes 0x1212); the XOR then makes the halves differ, so swapped or dropped low bytes
        // are noticed.
        case ix16g: reinterpret_cast<std::uint16_t*>(r)[x] = std::uint16_t(Sample(x, y, 0) * 257 ^ (x * 31 + y)); break;
        case ix24RGB:
          if (Colours > 0) {
            // Integer division gives the band number: with W = 40 and two colours, x = 0 to 19 is
            // band 0 and x = 20 to 39 is band 1.
            const int k = (x * Colours / W);
            // With 11 bands red and green wrap around (10 x 40 = 400 becomes 144), but blue runs
            // from 5 to 95 in steps of 9 and keeps the bands distinct.
            r[3 * x] = std::uint8_t(k * 40), r[3 * x + 1] = std::uint8_t(255 - k * 30), r[3 * x + 2] = std::uint8_t(k * 9 + 5);
          } else {
            for (int c = 0; c < 3; ++c) r[3 * x + c] = std::uint8_t(Sample(x, y, c));
          }
          break;
        case ixCMYK:
          for (int c = 0; c < 4; ++c) r[4 * x + c] = std::uint8_t(Sample(x, y, c));
          break;
        case ix48RGB:
          for (int c = 0; c < 3; ++c)
            reinterpret_cast<std::uint16_t*>(r)[3 * x + c] = std::uint16_t(Sample(x, y, c) * 257 ^ (x * 7 + c));
          break;
        // A format without a case comes back allocated but unpainted, so a matrix row with a new
        // format needs a pattern here first.
        default: break;
      }
    }
  }
  // The 16 entries the pixels use are distinct, red alone going from 0 to 240. Higher entries wrap
  // and no pixel refers to them.
  if (Format == ix8p)
    for (int i = 0; i < 256; ++i) b->SetPalette(i, IXMakeRGB(std::uint8_t(i * 16), std::uint8_t(255 - i * 9), std::uint8_t(i * 5)));
  return b;
}

// Changes the bitmap in place, so a test that needs the opaque version has to write it first or
// remove the channel again.
void AddAlpha(TIXBitmap& B) {
  TIXBitmap* a = B.AlphaChannel();
  for (int y = 0; y < a->Height(); ++y)
    for (int x = 0; x < a->Width(); ++x) a->GetScanLine(y)[x] = std::uint8_t((x * 9 + y * 4) % 256);
  a->SetFull(false);
}

// Outcome of one write. The tests look at Result and Aborted together, because a refused write
// shows as 0 with the flag raised and no data.
struct TWritten {
  std::vector<std::uint8_t> Data;
  std::int32_t Result = 0;
  bool Aborted = false;
};

using TSetup = std::function<void(TIOParamBlock&)>;

// Runs the writer on an empty memory stream and collects the bytes. Setup fills the parameter
// block just before the call; pass Keep to supply a block that already holds values, which Setup
// may then leave alone. B may be null for a file of tags only.
TWritten Write(TIXBitmap* B, const TSetup& Setup, TIOParamBlock* Keep = nullptr) {
  InitIO();
  TIOParamBlock own;
  TIOParamBlock& p = Keep ? *Keep : own;
  Setup(p);
  TMemoryStream s;
  TWritten w;
  TProgressRec pr;
  // The writer reports through this pointer, so the flag it points to must live until the call
  // returns.
  pr.Aborting = &w.Aborted;
  w.Result = IXTIFFWrite(&s, false, B, p, pr);
  w.Data = BytesOf(s);
  return w;
}

/// libtiff's verdict: every directory and strip read without an error or warning.
std::string TiffinfoComplaints(const std::string& File) {
  const std::string out = File + ".tiffinfo";
  // The listing is thrown away and only stderr is kept, in a file beside the TIFF. The path stands
  // in single quotes, so it must not contain one itself.
  const int rc = std::system(("tiffinfo -D '" + File + "' >/dev/null 2>'" + out + "'").c_str());
  auto bytes = ReadFileBytes(out);
  std::string text(bytes.begin(), bytes.end());
  // Added so that a failure without a message does not pass as an empty, clean result. The number
  // is the raw status of std::system: on Linux an exit code of 1 reads as 256.
  if (rc != 0) text += " (exit " + std::to_string(rc) + ")";
  return text;
}

/// Page description of the file's page 0 as our reader sees it.
struct TTags {
  // Members are initialised in the order of declaration and S is built from Data, so Data has to
  // stay in front of it.
  std::vector<std::uint8_t> Data;
  std::unique_ptr<TMemoryStream> S;
  TTIFFIFD IFD;
  explicit TTags(std::vector<std::uint8_t> d, int Page = 0) : Data(std::move(d)), S(StreamOf(Data)) {
    // IFD only borrows the stream. Tag values are fetched later through it, so S must live as long
    // as IFD is queried.
    IFD.Stream = S.get();
    std::int32_t pages = 0;
    // The header keeps the offset of the first directory in bytes 4 to 7, assembled here low byte
    // first: 08 00 00 00 gives 8. This suits little-endian files only, and Data must hold at least
    // eight bytes.
    const std::uint32_t first = std::uint32_t(Data[4] | Data[5] << 8 | Data[6] << 16 | Data[7] << 24);
    IXTIFFReadIFD(Page, first, IFD, pages);
  }
  std::int64_t Int(int Tag, std::int64_t Def = -1) { return IXTIFFTagInteger(IFD, Tag, Def); }
  std::uint32_t Count(int Tag) { return IXTIFFTagCount(IFD, Tag); }
  bool Has(int Tag) { return IXTIFFTagIndex(Tag, IFD) >= 0; }
};

using C = TIOTIFFCompression;

// One row of the matrix: the source bitmap, the page description asked of the writer and the form
// in which the results are compared.
struct TCase {
  const char* Name;
  TIXPixelFormat Format;
  int Spp, Bps;
  TIOTIFFPhotometInterpret Photo;
  C Compression;
  const char* Map;  // reference layout
  // Bits per sample of the comparison, not of the file: 1-bit and 4-bit pages are compared at 8
  // bits.
  int Depth;
  // The rows are filled by position, so one that sets Alpha must also spell out the strip count
  // and the fill order before it.
  int Strips = 0;
  int FillOrder = 1;
  bool Alpha = false;
};

// Names must stay unique after each character other than a letter or digit has become an
// underscore, since they turn into test names. Strip counts such as 5 and 7 do not divide the 23
// rows evenly, which brings strips of unequal height into play.
const TCase kCases[] = {
    {"rgb none", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_UNCOMPRESSED, "rgb", 8},
    {"rgb none 7 strips", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_UNCOMPRESSED, "rgb", 8, 7},
    {"rgb lzw", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_LZW, "rgb", 8},
    {"rgb lzw 5 strips", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_LZW, "rgb", 8, 5},
    {"rgb deflate", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_ZIP, "rgb", 8},
    {"rgb packbits 3 strips", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_PACKBITS, "rgb", 8, 3},
    {"rgba none", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_UNCOMPRESSED, "rgb", 8, 0, 1, true},
    {"rgba lzw", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_LZW, "rgb", 8, 4, 1, true},
    {"rgba packbits", ix24RGB, 3, 8, ioTIFF_RGB, ioTIFF_PACKBITS, "rgb", 8, 0, 1, true},
    {"rgb48 none", ix48RGB, 3, 16, ioTIFF_RGB, ioTIFF_UNCOMPRESSED, "rgb", 16},
    {"rgb48 lzw", ix48RGB, 3, 16, ioTIFF_RGB, ioTIFF_LZW, "rgb", 16, 3},
    {"rgb48 deflate", ix48RGB, 3, 16, ioTIFF_RGB, ioTIFF_ZIP, "rgb", 16},
    {"gray none", ix8g, 1, 8, ioTIFF_BLACKISZERO, ioTIFF_UNCOMPRESSED, "gray", 8},
    {"gray lzw", ix8g, 1, 8, ioTIFF_BLACKISZERO, ioTIFF_LZW, "gray", 8, 4},
    {"gray deflate", ix8g, 1, 8, ioTIFF_WHITEISZERO, ioTIFF_ZIP, "gray", 8},
    {"gray packbits", ix8g, 1, 8, ioTIFF_BLACKISZERO, ioTIFF_PACKBITS, "gray", 8},
    {"gray16 none", ix16g, 1, 16, ioTIFF_BLACKISZERO, ioTIFF_UNCOMPRESSED, "gray", 16},
    {"gray16 lzw", ix16g, 1, 16, ioTIFF_BLACKISZERO, ioTIFF_LZW, "gray", 16, 2},
    {"gray16 deflate", ix16g, 1, 16, ioTIFF_BLACKISZERO, ioTIFF_DEFLATE, "gray", 16},
    {"palette 8-bit none", ix8p, 1, 8, ioTIFF_RGBPALETTE, ioTIFF_UNCOMPRESSED, "rgb", 8},
    {"palette 8-bit lzw", ix8p, 1, 8, ioTIFF_RGBPALETTE, ioTIFF_LZW, "rgb", 8},
    {"palette 4-bit packbits", ix8p, 1, 4, ioTIFF_RGBPALETTE, ioTIFF_PACKBITS, "rgb", 8},
    {"palette 4-bit from rgb deflate", ix24RGB, 1, 4, ioTIFF_RGBPALETTE, ioTIFF_ZIP, "rgb", 8},
    {"cmyk none", ixCMYK, 4, 8, ioTIFF_CMYK, ioTIFF_UNCOMPRESSED, "cmyk", 8},
    {"cmyk lzw", ixCMYK, 4, 8, ioTIFF_CMYK, ioTIFF_LZW, "cmyk", 8, 3},
    {"cmyk packbits", ixCMYK, 4, 8, ioTIFF_CMYK, ioTIFF_PACKBITS, "cmyk", 8},
    {"bw none", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_UNCOMPRESSED, "gray", 8},
    {"bw lzw", ix1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_LZW, "gray", 8},
    {"bw packbits", ix1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_PACKBITS, "gray", 8, 3},
    {"bw deflate", ix1g, 1, 1, ioTIFF_BLACKISZERO, ioTIFF_ZIP, "gray", 8},
    {"bw modified huffman", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_CCITT1D, "gray", 8},
    {"bw group3 1-d", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_G3FAX1D, "gray", 8},
    {"bw group3 1-d 4 strips", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_G3FAX1D, "gray", 8, 4},
    {"bw group3 2-d", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_G3FAX2D, "gray", 8},
    {"bw group3 2-d fill order 2", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_G3FAX2D, "gray", 8, 3, 2},
    {"bw group4", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_G4FAX, "gray", 8},
    {"bw group4 5 strips", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_G4FAX, "gray", 8, 5},
    {"bw group4 fill order 2", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_G4FAX, "gray", 8, 0, 2},
    {"bw modified huffman fill order 2", ix1g, 1, 1, ioTIFF_WHITEISZERO, ioTIFF_CCITT1D, "gray", 8, 0, 2},
};

class TIFFWriteMatrix : public ::testing::TestWithParam<TCase> {};

// Checks one file in three independent ways: libtiff must accept it silently, ImageMagick must
// decode it to the source's pixels, and so must our own reader. Errors shared by our writer and
// reader are caught by the first two.
TEST_P(TIFFWriteMatrix, LibtiffCleanAndPixelEqual) {
  const TCase& c = GetParam();
  // An RGB source that is to become a one-sample palette page gets 11 colours, few enough for the
  // 16 entries of a 4-bit map. Other sources keep the full coordinate pattern.
  auto src = Source(c.Format, 37, 23, c.Format == ix24RGB && c.Spp == 1 ? 11 : 0);
  if (c.Alpha) AddAlpha(*src);
  TWritten w = Write(src.get(), [&](TIOParamBlock& p) {
    p.SetSamplesPerPixel(c.Spp);
    p.SetBitsPerSample(c.Bps);
    p.SetTIFF_PhotometInterpret(c.Photo);
    p.SetTIFF_Compression(c.Compression);
    p.SetTIFF_StripCount(c.Strips);
    p.SetTIFF_FillOrder(c.FillOrder);
    p.SetDpiX(150);
    p.SetDpiY(150);
  });
  ASSERT_FALSE(w.Aborted);
  ASSERT_EQ(w.Result, 1);
  ScratchDir dir;
  const std::string file = dir / "out.tif";
  WriteFileBytes(file, w.Data);
  EXPECT_EQ(TiffinfoComplaints(file), "");

  // What the file must show: the source's own pixels (a 4-bit palette holds the
  // 16 indices exactly).
  const auto expected = Pixels(*src, c.Map, c.Depth);
  // Guards the comparisons below: two empty lists would have no first difference and would look
  // equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FirstDiff(Reference(file, 0, c.Map, c.Depth), expected), -1) << "ImageMagick";
  TReadResult r = ReadTIFF(w.Data, 0, true);
  ASSERT_FALSE(r.Aborted);
  const std::string map = r.Bitmap->PixelFormat() == ix24RGB && std::string(c.Map) == "gray" ? "gray" : c.Map;
  EXPECT_EQ(FirstDiff(Pixels(*r.Bitmap, map, c.Depth), expected), -1) << "our reader";
  if (c.Alpha) {
    // Colour and alpha are compared separately, as the map strings above cover the colour samples
    // alone.
    EXPECT_EQ(FirstDiff(Reference(file, 0, "gray", 8, true), AlphaPixels(*src)), -1) << "alpha";
    EXPECT_EQ(FirstDiff(AlphaPixels(*r.Bitmap), AlphaPixels(*src)), -1) << "our alpha";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TIFFWriteMatrix, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.Name;
  // GoogleTest accepts only letters, digits and underscores here, so "rgb lzw 5 strips" becomes
  // rgb_lzw_5_strips. The cast is needed because std::isalnum is undefined for negative char
  // values.
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace

namespace {

// Asks for page descriptions that do not fit the bitmap or the compression and reads from the tags
// what the writer chose instead. The blocks reuse w and rgb, so their order matters.
TEST(TIFFWrite, PageDescriptionRules) {
  // Two colours asked for as Group 4 become a 1-bit fax page, black on white.
  auto two = Source(ix24RGB, 40, 12, 2);
  TWritten w = Write(two.get(), [](TIOParamBlock& p) {
    p.SetSamplesPerPixel(1);
    p.SetBitsPerSample(1);
    p.SetTIFF_Compression(ioTIFF_G4FAX);
  });
  {
    TTags t(w.Data);
    // Tag 259 is the compression (4 is Group 4), 262 the photometric interpretation (0 is white is
    // zero) and 258 the bits per sample.
    EXPECT_EQ(t.Int(259), 4);
    EXPECT_EQ(t.Int(262), 0);
    EXPECT_EQ(t.Int(258), 1);
    TReadResult r = ReadTIFF(w.Data);
    ASSERT_EQ(r.Bitmap->PixelFormat(), ix1g);
    // The bands are (0, 255, 5) and (40, 225, 14). By the usual luma weights that is about 150
    // against 146, so a fixed cut at 128 would turn both white; the two colours have to be told
    // apart relative to each other.
    EXPECT_TRUE(r.Bitmap->GetPixels_ix1g(0, 0));    // the lighter band (more green)
    EXPECT_FALSE(r.Bitmap->GetPixels_ix1g(39, 0));  // the darker one
  }
  // Fax compression of a colour page falls back to none.
  auto rgb = Source(ix24RGB);
  w = Write(rgb.get(), [](TIOParamBlock& p) { p.SetTIFF_Compression(ioTIFF_G4FAX); });
  EXPECT_EQ(TTags(w.Data).Int(259), 1);
  // A palette page cannot take JPEG: uncompressed, with the whole colour map.
  auto pal = Source(ix8p);
  w = Write(pal.get(), [](TIOParamBlock& p) {
    p.SetSamplesPerPixel(1);
    p.SetTIFF_PhotometInterpret(ioTIFF_RGBPALETTE);
    p.SetTIFF_Compression(ioTIFF_JPEG);
  });
  {
    TTags t(w.Data);
    EXPECT_EQ(t.Int(259), 1);
    EXPECT_EQ(t.Int(262), 3);
    // Three channels of 256 entries, although the pixels use just 16 of them.
    EXPECT_EQ(t.Count(320), 768u);
  }
  // LZW RGB gets the predictor; with alpha it gets a fourth, unassociated sample instead.
  w = Write(rgb.get(), [](TIOParamBlock& p) { p.SetTIFF_Compression(ioTIFF_LZW); });
  EXPECT_EQ(TTags(w.Data).Int(317), 2);
  // From here on rgb carries alpha, so the predictor check above has to come first.
  AddAlpha(*rgb);
  w = Write(rgb.get(), [](TIOParamBlock& p) { p.SetTIFF_Compression(ioTIFF_LZW); });
  {
    TTags t(w.Data);
    // Tag 317 is the predictor, 277 the samples per pixel and 338 the kind of extra sample, where
    // 2 stands for unassociated alpha.
    EXPECT_FALSE(t.Has(317));
    EXPECT_EQ(t.Int(277), 4);
    EXPECT_EQ(t.Int(338), 2);
  }
}

TEST(TIFFWrite, StripsOfAboutHalfAMegabyte) {
  auto big = Source(ix24RGB, 1000, 1000);
  TWritten w = Write(big.get(), [](TIOParamBlock&) {});
  TTags t(w.Data);
  // The image has 1000 x 3000 = 3,000,000 bytes. Tag 273 lists one offset per strip and 278 gives
  // the rows per strip: 5 strips of 200 rows, 600,000 bytes each.
  EXPECT_EQ(t.Count(273), 5u);
  EXPECT_EQ(t.Int(278), 200);
  // Deflate keeps one stream; a strip count above the height is refused.
  w = Write(big.get(), [](TIOParamBlock& p) { p.SetTIFF_Compression(ioTIFF_ZIP); });
  EXPECT_EQ(TTags(w.Data).Count(273), 1u);
  auto small = Source(ix8g, 10, 4);
  // Five strips for four rows would leave one without a row. The refusal must come before anything
  // reaches the stream, hence the check for empty data.
  w = Write(small.get(), [](TIOParamBlock& p) { p.SetTIFF_StripCount(5); });
  EXPECT_TRUE(w.Aborted);
  EXPECT_EQ(w.Result, 0);
  EXPECT_TRUE(w.Data.empty());
}

// LZW strips run on the cores the process lends: the file is byte for byte
// the one a single thread writes, clean for libtiff and pixel-equal.
TEST(TIFFWrite, LzwStripsOnLentCoresMatchOneThread) {
  auto big = Source(ix24RGB, 1000, 1000);
  AddAlpha(*big);
  // Alpha goes first because the loop removes the channel and does not put it back.
  for (const bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "with alpha" : "rgb");
    if (!alpha) big->RemoveAlphaChannel();
    const auto setup = [](TIOParamBlock& p) { p.SetTIFF_Compression(ioTIFF_LZW); };
    // Written before cores are lent, so this is the single-thread file the other one is measured
    // against.
    const TWritten one = Write(big.get(), setup);
    IXSetCoreBudget(4);
    const TWritten lent = Write(big.get(), setup);
    // Taken back before the first ASSERT, which would leave the function on failure and let the
    // budget leak into later tests.
    IXSetCoreBudget(0);
    ASSERT_EQ(lent.Result, 1);
    // The count is 5 in both rounds, even though alpha widens a row from 3000 to 4000 bytes.
    EXPECT_EQ(TTags(lent.Data).Count(273), 5u);
    EXPECT_TRUE(lent.Data == one.Data);
    ScratchDir dir;
    const std::string file = dir / "lzw.tif";
    WriteFileBytes(file, lent.Data);
    EXPECT_EQ(TiffinfoComplaints(file), "");
    // Only colour is compared here. Alpha is covered by the byte comparison with the single-thread
    // file and by the matrix.
    EXPECT_EQ(FirstDiff(Reference(file, 0, "rgb", 8), Pixels(*big, "rgb", 8)), -1);
  }
}

TEST(TIFFWrite, TagsOnlyWithoutBitmap) {
  TIOParamBlock p;
  p.SetEXIF_HasEXIFData(true);
  p.SetEXIF_Make("Maker");
  p.SetEXIF_FNumber(5.6);
  // The block is filled beforehand and handed over as Keep, so the setup function has nothing to
  // do.
  TWritten w = Write(nullptr, [](TIOParamBlock&) {}, &p);
  ASSERT_EQ(w.Result, 1);
  TTags t(w.Data);
  // The camera tags must be there, Make (271) in the main directory and the pointer to the EXIF
  // directory (34665), while the image width (256) and the strip offsets (273) must be missing as
  // there is no picture.
  EXPECT_TRUE(t.Has(271));
  EXPECT_TRUE(t.Has(34665));
  EXPECT_FALSE(t.Has(256));
  EXPECT_FALSE(t.Has(273));
}

TEST(TIFFWrite, EXIFReadsBackInImageMagickAndOurReader) {
  // A JPEG's EXIF often holds only main-directory tags: its EXIF directory must
  // then be left out, as ImageMagick refuses the whole file for an empty one.
  struct {
    const char* Name;
    TSetup Set;
    bool ExifDirectory;
    const char* Shown;  // ImageMagick's listing of the EXIF directory
  } cases[] = {
      {"main tags only", [](TIOParamBlock& p) { p.SetEXIF_Make("Maker"); }, false, ""},
      {"exif tags",
       [](TIOParamBlock& p) {
         p.SetEXIF_Make("Maker");
         p.SetEXIF_ExposureTime(1.0 / 250);
       },
       true, "exif:ExposureTime=0.004\n"},
  };
  ScratchDir dir;
  auto src = Source(ix24RGB);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWritten w = Write(src.get(), [&c](TIOParamBlock& p) {
      p.SetEXIF_HasEXIFData(true);
      c.Set(p);
    });
    ASSERT_EQ(w.Result, 1);
    EXPECT_EQ(TTags(w.Data).Has(34665), c.ExifDirectory);
    const std::string file = dir / "exif.tif";
    WriteFileBytes(file, w.Data);
    // Stderr is merged into the output, so a warning from ImageMagick breaks the exact comparison
    // just as a wrong value does.
    const std::string shown = codectest::RunOutput("(identify -format '%[EXIF:*]' '" + file + "' 2>&1)");
    EXPECT_EQ(shown, c.Shown);
    TReadResult r = ReadTIFF(w.Data);
    ASSERT_FALSE(r.Aborted);
    EXPECT_EQ(r.Params->EXIF_Make(), "Maker");
    // Without an EXIF directory the reader leaves the exposure time at -1; with one, 1/250 s comes
    // back as 0.004.
    EXPECT_NEAR(r.Params->EXIF_ExposureTime(), c.ExifDirectory ? 0.004 : -1, 1e-9);
    EXPECT_EQ(r.Bitmap->Width(), 37);
  }
}

TEST(TIFFWrite, PackBitsRuns) {
  struct {
    std::vector<std::uint8_t> In, Out;
  } cases[] = {
      {{7, 7, 7, 7, 1, 2, 3}, {0xFD, 7, 2, 1, 2, 3}},
      {{1, 2, 2, 2, 3}, {4, 1, 2, 2, 2, 3}},  // runs below 4 stay literal
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    // The return value must match the number of bytes appended to the empty vector, including 0
    // for an empty row.
    EXPECT_EQ(IXPackBitsEncode(c.In.data(), int(c.In.size()), out), c.Out.size());
    EXPECT_EQ(out, c.Out);
  }
  // Literal runs and repeats are cut at 128 bytes.
  std::vector<std::uint8_t> row(300);
  // The row is 130 rising values followed by 170 zeros, so both the literal part and the repeat
  // exceed one packet.
  for (int i = 0; i < 130; ++i) row[std::size_t(i)] = std::uint8_t(i);
  std::vector<std::uint8_t> out;
  IXPackBitsEncode(row.data(), int(row.size()), out);
  // 127 announces 128 literals, which fill bytes 1 to 128. The next header at 129 covers the 2
  // that remain, and the first repeat header follows at 132. The zeros split into 128 and 42,
  // giving 136 bytes in all.
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 1);
  EXPECT_EQ(out[132], std::uint8_t(1 - 128));
  EXPECT_EQ(out.size(), 129u + 3 + 2 + 2);  // 128 + 2 literals, 128 + 42 zeros
}

/// Tags of one page with the data they point to, offsets left out, for comparing pages.
std::map<int, std::vector<std::uint8_t>> PageTags(const std::vector<std::uint8_t>& File, int Page) {
  TTags t(File, Page);
  std::map<int, std::vector<std::uint8_t>> m;
  for (const TTIFFTag& e : t.IFD.Entries) {
    // The type and the low 16 bits of the count go in front, so tags with equal data but another
    // type or length still differ.
    std::vector<std::uint8_t> v{std::uint8_t(e.Type), std::uint8_t(e.Count), std::uint8_t(e.Count >> 8)};
    // Strip offsets and the EXIF pointer are positions in the file, which may change when a page
    // is inserted. For them only type and count are compared.
    if (e.Tag != 273 && e.Tag != 34665) {
      auto raw = IXTIFFTagRawData(t.IFD, e.Tag);
      v.insert(v.end(), raw.begin(), raw.end());
    }
    m[e.Tag] = v;
  }
  return m;
}

// Adds one page to the file already in S and returns the writer's result, which the test below
// expects to be the new number of pages, or 0 on refusal.
std::int32_t Insert(TMemoryStream& S, TIXBitmap* B, int Index, TIOTIFFCompression Compression, bool* Aborted = nullptr) {
  TIOParamBlock p;
  p.SetTIFF_ImageIndex(Index);
  p.SetTIFF_Compression(Compression);
  bool abort = false;
  TProgressRec pr;
  pr.Aborting = &abort;
  // Earlier calls leave the stream position elsewhere, so it is set back to the start of the file.
  S.SetPosition(0);
  const std::int32_t r = IXTIFFWrite(&S, true, B, p, pr);
  if (Aborted) *Aborted = abort;
  return r;
}

TEST(TIFFWrite, InsertedPagesLeaveTheOthersAlone) {
  // Needed here because Insert and the direct call below bypass Write, which otherwise does the
  // initialisation.
  InitIO();
  auto a = Source(ix24RGB), b = Source(ix8g, 20, 30), c = Source(ix1g, 50, 9), d = Source(ixCMYK, 11, 11);
  TMemoryStream s;
  {
    TIOParamBlock p;
    TProgressRec pr;
    ASSERT_EQ(IXTIFFWrite(&s, false, a.get(), p, pr), 1);
  }
  // Index 99 lies far beyond the last page, which makes the writer append.
  EXPECT_EQ(Insert(s, b.get(), 99, ioTIFF_LZW), 2);      // appended
  EXPECT_EQ(Insert(s, c.get(), 99, ioTIFF_G4FAX), 3);
  const std::vector<std::uint8_t> before = BytesOf(s);
  EXPECT_EQ(Insert(s, d.get(), 0, ioTIFF_PACKBITS), 4);  // now the first page
  const std::vector<std::uint8_t> after = BytesOf(s);

  ScratchDir dir;
  const std::string file = dir / "pages.tif";
  WriteFileBytes(file, after);
  EXPECT_EQ(TiffinfoComplaints(file), "");
  TIXBitmap* order[4] = {d.get(), a.get(), b.get(), c.get()};
  const char* maps[4] = {"cmyk", "rgb", "gray", "gray"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(FirstDiff(Reference(file, i, maps[i], 8), Pixels(*order[i], maps[i], 8)), -1) << "page " << i;
    if (i > 0) {
      // The new page 0 moves the old ones up by one: page 2 afterwards must carry the tags of page
      // 1 before.
      EXPECT_EQ(PageTags(after, i), PageTags(before, i - 1)) << "page " << i;
    }
  }
  // A big-endian file is refused and stays as it was.
  std::vector<std::uint8_t> be = TBuilder(true).Page().Long(256, {1}).Long(257, {1}).Build();
  auto bs = StreamOf(be);
  bool aborted = false;
  EXPECT_EQ(Insert(*bs, a.get(), 0, ioTIFF_UNCOMPRESSED, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(BytesOf(*bs), be);
}

}  // namespace

namespace {

/// Largest and mean absolute difference of two equally long sample lists.
std::pair<int, double> Difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // 999 exceeds all limits used below, so lists of different length fail the test. The check for
  // empty lists also prevents a division by zero.
  if (a.size() != b.size() || a.empty()) return {999, 999};
  int mx = 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // For {10, 20} and {13, 19} the differences are 3 and 1, giving a maximum of 3 and a mean of
    // 2.
    const int d = std::abs(int(a[i]) - int(b[i]));
    mx = std::max(mx, d);
    sum += d;
  }
  return {mx, sum / double(a.size())};
}

TEST(TIFFWrite, JpegPages) {
  if (!IXCodecs().JpegWrite) GTEST_SKIP() << "no JPEG codec in this build";
  struct {
    const char* Name;
    TIXPixelFormat Format;
    TIOJPEGColorspace Space;
    int Photometric, Samples;
    const char* Map;
  } cases[] = {
      {"ycbcr", ix24RGB, ioJPEG_YCbCr, 6, 3, "rgb"},
      {"rgb", ix24RGB, ioJPEG_RGB, 2, 3, "rgb"},
      {"gray", ix8g, ioJPEG_GRAYLEV, 1, 1, "gray"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A smooth image, so that quality 90 keeps every sample within a few levels.
    auto src = std::make_unique<TIXBitmap>();
    src->Allocate(48, 32, c.Format);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < src->RowLen(); ++x) src->GetScanLine(y)[x] = std::uint8_t(40 + x + 3 * y);
    TWritten w = Write(src.get(), [&](TIOParamBlock& p) {
      p.SetTIFF_Compression(ioTIFF_JPEG);
      p.SetTIFF_JPEGColorSpace(c.Space);
      p.SetTIFF_JPEGQuality(90);
    });
    ASSERT_EQ(w.Result, 1);
    TTags t(w.Data);
    // Compression 7 is JPEG in its current form; 6, checked at the end, is the old style.
    EXPECT_EQ(t.Int(259), 7);
    EXPECT_EQ(t.Int(262), c.Photometric);
    EXPECT_EQ(t.Int(277), c.Samples);
    const std::string file = dir / (std::string(c.Name) + ".tif");
    WriteFileBytes(file, w.Data);
    EXPECT_EQ(TiffinfoComplaints(file), "");
    const auto want = Pixels(*src, c.Map, 8);
    const auto theirs = Reference(file, 0, c.Map, 8);
    // JPEG loses detail, so the mean difference from the source is limited instead of asking for
    // equal pixels.
    EXPECT_LE(Difference(theirs, want).second, 2.0) << "ImageMagick";
    TReadResult r = ReadTIFF(w.Data, 0, true);
    ASSERT_FALSE(r.Aborted);
    // Both sides decode the same stream, so here the largest single difference is held to 3
    // levels, leaving room for rounding in the two decoders.
    EXPECT_LE(Difference(Pixels(*r.Bitmap, c.Map, 8), theirs).first, 3) << "our reader against ImageMagick";
  }
  // CMYK is kept lossless rather than written with inks that do not come back.
  {
    auto cmyk = Source(ixCMYK);
    TWritten w = Write(cmyk.get(), [](TIOParamBlock& p) {
      p.SetTIFF_Compression(ioTIFF_JPEG);
      p.SetTIFF_JPEGColorSpace(ioJPEG_CMYK);
    });
    TTags t(w.Data);
    // Compression 1 is none and photometric 5 is separated inks, so the request for JPEG is
    // overruled and the page stays CMYK.
    EXPECT_EQ(t.Int(259), 1);
    EXPECT_EQ(t.Int(262), 5);
  }
  // Old-style JPEG, as EXIF thumbnails carry it: the stream and its scan both found again.
  auto src = std::make_unique<TIXBitmap>();
  src->Allocate(40, 24, ix24RGB);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x) src->GetScanLine(y)[x] = std::uint8_t(60 + x + 2 * y);
  TWritten w = Write(src.get(), [](TIOParamBlock& p) { p.SetTIFF_Compression(ioTIFF_OLDJPEG); });
  TTags t(w.Data);
  EXPECT_EQ(t.Int(259), 6);
  // The strip offset must lead to the bytes FF DA, the marker that starts a JPEG scan, and not to
  // the FF D8 at the head of the stream.
  EXPECT_EQ(std::int64_t(w.Data[std::size_t(t.Int(273))]), 0xFF);
  EXPECT_EQ(std::int64_t(w.Data[std::size_t(t.Int(273)) + 1]), 0xDA);
  TReadResult r = ReadTIFF(w.Data);
  ASSERT_FALSE(r.Aborted);
  EXPECT_LE(Difference(Pixels(*r.Bitmap, "rgb", 8), Pixels(*src, "rgb", 8)).second, 3.0);
}

}  // namespace
