// The reader on hand-made files: byte orders, tag accessors, resolution and page
// selection, sample expansion, and directories that are broken on purpose.
#include <gtest/gtest.h>

#include <random>

#include "tests/tiff/tiff_fixture.h"

using namespace tifftest;

namespace {

TTIFFIFD LoadIFD(TMemoryStream& s, int Index = 0) {
  TTIFFIFD ifd;
  ifd.Stream = &s;
  std::uint8_t h[8];
  s.SetPosition(0);
  s.Read(h, 8);
  ifd.LittleEndian = h[0] == 'I';
  const std::uint32_t first = ifd.LittleEndian ? (h[4] | h[5] << 8 | h[6] << 16 | std::uint32_t(h[7]) << 24)
                                               : (std::uint32_t(h[4]) << 24 | h[5] << 16 | h[6] << 8 | h[7]);
  std::int32_t pages = 0;
  IXTIFFReadIFD(Index, first, ifd, pages);
  return ifd;
}

}  // namespace

TEST(TIFFTags, BigEndianInlineValuesReadInFileOrder) {
  TBuilder b(true);
  GrayPage(b, 0x0102, 1, 8, std::vector<std::uint8_t>(0x0102, 7));
  b.Short(297, {3, 9}).Ascii(305, "abc");
  auto data = b.Build();
  TReadResult r = ReadTIFF(data);
  ASSERT_FALSE(r.Aborted);
  EXPECT_EQ(r.Params->Width(), 0x0102);
  EXPECT_EQ(r.Params->TIFF_ByteOrder(), ioBigEndian);
  EXPECT_EQ(r.Params->TIFF_PageNumber(), 3);
  EXPECT_EQ(r.Params->TIFF_PageCount(), 9);
  auto s = StreamOf(data);
  TTIFFIFD ifd = LoadIFD(*s);
  std::string text;
  IXTIFFTagString(ifd, 305, true, text);
  EXPECT_EQ(text, "abc");
}

TEST(TIFFTags, LookupsInADirectoryOutOfOrderFindTheFirstEntry) {
  // Tags out of order, one of them twice: a lookup finds the entry that comes
  // first in the file, as a walk through the entries would.
  TBuilder b;
  b.Page().Short(305, {1}).Short(297, {4, 9}).Short(259, {1}).Short(297, {5, 9}).Short(256, {2});
  auto s = StreamOf(b.Build());
  TTIFFIFD ifd = LoadIFD(*s);
  ASSERT_EQ(ifd.Entries.size(), 5u);
  EXPECT_EQ(IXTIFFTagIndex(297, ifd), 1);
  EXPECT_EQ(IXTIFFTagIndex(305, ifd), 0);
  EXPECT_EQ(IXTIFFTagIndex(256, ifd), 4);
  for (int absent : {0, 258, 306, 65535, 65536, -1}) EXPECT_EQ(IXTIFFTagIndex(absent, ifd), -1) << absent;
}

TEST(TIFFTags, RationalsKeepTheirSignAndSurviveAZeroDenominator) {
  TBuilder b;
  b.Page().Rational(282, 300, 0).Rational(283, -7, 2).Rational(286, 5, -2);
  auto s = StreamOf(b.Build());
  TTIFFIFD ifd = LoadIFD(*s);
  EXPECT_EQ(IXTIFFTagRational(ifd, 282, 1), 300.0);
  EXPECT_EQ(IXTIFFTagRational(ifd, 283, 1), -3.5);
  EXPECT_EQ(IXTIFFTagRational(ifd, 286, 1), -2.5);
  EXPECT_EQ(IXTIFFTagRational(ifd, 287, 42), 42.0);
  EXPECT_EQ(IXTIFFTagRationalAt(ifd, 282, 1, -1), -1.0);  // beyond the count
}

TEST(TIFFTags, ResolutionInCentimetresAndTheDefault) {
  TBuilder b;
  GrayPage(b, 2, 2, 8, {1, 2, 3, 4});
  b.Rational(282, 11811, 100).Rational(283, 11811, 100).Short(296, {3});
  TReadResult r = ReadTIFF(b.Build());
  EXPECT_EQ(r.Params->DpiX(), 300);
  EXPECT_NEAR(r.Params->EXIF_XResolution(), 299.9994, 1e-9);

  TBuilder plain;
  GrayPage(plain, 2, 2, 8, {1, 2, 3, 4});
  TReadResult d = ReadTIFF(plain.Build());
  EXPECT_EQ(d.Params->DpiX(), IXGetGlobalSettings()->DefaultDPIX());

  // Centimetre values no integer holds once in inches: the defaults.
  TBuilder huge;
  GrayPage(huge, 2, 2, 8, {1, 2, 3, 4});
  huge.Rational(282, INT32_MAX, 1).Rational(283, INT32_MAX, 1).Short(296, {3}).Rational(286, INT32_MAX, 1);
  TReadResult h = ReadTIFF(huge.Build());
  EXPECT_EQ(h.Params->DpiX(), IXGetGlobalSettings()->DefaultDPIX());
  EXPECT_EQ(h.Params->TIFF_XPos(), 0);
}

TEST(TIFFTags, PageSelectionAndCounting) {
  TBuilder b;
  for (int p = 0; p < 3; ++p) GrayPage(b, 1 + p, 1, 8, std::vector<std::uint8_t>(1 + p, std::uint8_t(p)));
  auto data = b.Build();
  auto s = StreamOf(data);
  EXPECT_EQ(IXTIFFPageCount(s.get()), 3);
  TReadResult p2 = ReadTIFF(data, 2);
  EXPECT_FALSE(p2.Aborted);
  EXPECT_EQ(p2.Bitmap->Width(), 3);
  EXPECT_EQ(p2.Params->ImageCount(), 3);
  TReadResult beyond = ReadTIFF(data, 3);
  EXPECT_TRUE(beyond.Aborted);
  EXPECT_EQ(beyond.Pages, 3);
}

TEST(TIFFTags, PreviewFillsTheParametersOnly) {
  TBuilder b;
  GrayPage(b, 4, 3, 8, std::vector<std::uint8_t>(12, 9));
  auto s = StreamOf(b.Build());
  TIXBitmap bmp;
  TIOParamBlock params;
  bool abort = false;
  TProgressRec p;
  p.Aborting = &abort;
  std::int32_t pages = 0;
  IXTIFFRead(&bmp, s.get(), pages, &params, p, true, nullptr, false, false, false, false, nullptr);
  EXPECT_FALSE(abort);
  EXPECT_EQ(params.Width(), 4);
  EXPECT_EQ(params.Height(), 3);
  EXPECT_TRUE(bmp.IsEmpty());
}

TEST(TIFFTags, SubByteGraySamplesStretchToFullRange) {
  struct Case { int Bits; std::uint8_t Byte; int Expect; };
  for (Case c : {Case{4, 0xFF, 255}, Case{2, 0xFF, 255}, Case{7, 0xFE, 255}, Case{4, 0x10, 17}}) {
    TBuilder b;
    GrayPage(b, 1, 1, c.Bits, {c.Byte, 0});
    TReadResult r = ReadTIFF(b.Build(), 0, true);
    ASSERT_FALSE(r.Aborted) << c.Bits;
    EXPECT_EQ(r.Bitmap->GetPixels(0, 0).g, c.Expect) << c.Bits;
  }
}

TEST(TIFFTags, TwelveBitDataInSixteenBitSamples) {
  // The Software tag of the program that writes 12-bit data in 16-bit words.
  for (bool molli : {true, false}) {
    TBuilder b;
    GrayPage(b, 1, 1, 16, {0xFF, 0x0F});  // 4095, little-endian
    if (molli) b.Ascii(305, "Look@Molli v1.1 x");
    TReadResult r = ReadTIFF(b.Build());
    EXPECT_EQ(r.Bitmap->GetPixels(0, 0).g, molli ? 255 : 16);  // 4095 / 257, rounded
  }
}

TEST(TIFFTags, WhiteIsZeroGrayKeepsItsMeaningInEveryFormat) {
  for (bool native : {true, false}) {
    TBuilder b;
    GrayPage(b, 2, 1, 8, {0, 200}, 0);
    TReadResult r = ReadTIFF(b.Build(), 0, native);
    EXPECT_EQ(r.Bitmap->GetPixels(0, 0).g, 255) << native;
    EXPECT_EQ(r.Bitmap->GetPixels(1, 0).g, 55) << native;
  }
}

TEST(TIFFTags, ExtraSamplesAndAssociatedAlpha) {
  // RGB plus associated alpha plus one unspecified sample.
  TBuilder b;
  b.Page()
      .Long(256, {1})
      .Long(257, {1})
      .Short(258, {8, 8, 8, 8, 8})
      .Short(262, {2})
      .Short(277, {5})
      .Short(338, {1, 0})
      .Strip({100, 50, 20, 128, 9});
  TReadResult r = ReadTIFF(b.Build());
  ASSERT_FALSE(r.Aborted);
  TRGB c = r.Bitmap->GetPixels(0, 0);
  EXPECT_EQ(c.r, 199);
  EXPECT_EQ(c.g, 99);
  EXPECT_EQ(c.b, 39);
  ASSERT_TRUE(r.Bitmap->HasAlphaChannel());
  EXPECT_EQ(r.Bitmap->GetAlpha(0, 0), 128);

  // Four samples with the alpha ignored: the colours are read, no alpha channel.
  TBuilder rgba;
  rgba.Page().Long(256, {1}).Long(257, {1}).Short(258, {8, 8, 8, 8}).Short(262, {2}).Short(277, {4}).Strip({1, 2, 3, 4});
  TReadResult n = ReadTIFF(rgba.Build(), 0, false, false);
  EXPECT_FALSE(n.Bitmap->HasAlphaChannel());
  EXPECT_EQ(n.Bitmap->GetPixels(0, 0).b, 3);
}

TEST(TIFFTags, PackBitsRunsThatOvershootTheRow) {
  // Two rows of 3 bytes: a run of 5 x 'a' (overshoots), then a literal "xyz".
  TBuilder b;
  b.Page().Long(256, {3}).Long(257, {2}).Short(258, {8}).Short(259, {32773}).Short(262, {1});
  b.Strip({0xFC, 'a', 0x02, 'x', 'y', 'z'});
  TReadResult r = ReadTIFF(b.Build(), 0, true);
  ASSERT_FALSE(r.Aborted);
  EXPECT_EQ(r.Bitmap->GetScanLine(0)[2], 'a');
  EXPECT_EQ(r.Bitmap->GetScanLine(1)[0], 'x');
  EXPECT_EQ(r.Bitmap->GetScanLine(1)[2], 'z');
}

TEST(TIFFTags, OneTileAlone) {
  // 4 tiles of 16 x 16, each filled with ten times its number; the data sit at 8.
  TBuilder b;
  std::vector<std::uint8_t> tiles;
  for (int t = 0; t < 4; ++t) tiles.insert(tiles.end(), 256, std::uint8_t(t * 10));
  b.Page().Long(256, {32}).Long(257, {32}).Short(258, {8}).Short(262, {1}).Long(322, {16}).Long(323, {16});
  b.Long(324, {8, 8 + 256, 8 + 512, 8 + 768}).Long(325, {256, 256, 256, 256}).Strip(tiles);
  auto data = b.Build();
  TReadResult all = ReadTIFF(data, 0, true);
  ASSERT_FALSE(all.Aborted);
  EXPECT_EQ(all.Bitmap->GetScanLine(20)[20], 30);
  EXPECT_EQ(all.Bitmap->GetScanLine(20)[3], 20);

  TIOParamBlock params;
  params.IsNativePixelFormat = true;
  params.SetTIFF_GetTile(2);
  auto s = StreamOf(data);
  TIXBitmap bmp;
  bool abort = false;
  TProgressRec p;
  p.Aborting = &abort;
  std::int32_t pages = 0;
  IXTIFFRead(&bmp, s.get(), pages, &params, p, false, nullptr, false, false, false, false, nullptr);
  EXPECT_FALSE(abort);
  EXPECT_EQ(bmp.Width(), 16);
  EXPECT_EQ(bmp.Height(), 16);
  EXPECT_EQ(bmp.GetScanLine(5)[5], 20);
}

TEST(TIFFTags, BrokenDirectoriesEndTheWalk) {
  TBuilder b;
  for (int p = 0; p < 3; ++p) GrayPage(b, 1, 1, 8, {std::uint8_t(p)});
  b.Build();
  const auto ifds = b.IFDs();
  struct Case { const char* Name; std::map<int, std::uint32_t> Next; int Pages; };
  const Case cases[] = {
      {"points to itself", {{1, ifds[1]}}, 2},
      {"loops back", {{2, ifds[0]}}, 3},
      {"below the header", {{0, 4}}, 1},
      {"past the end", {{0, 0x7FFFFFF0}}, 1},
  };
  for (const Case& c : cases) {
    TBuilder again;
    for (int p = 0; p < 3; ++p) GrayPage(again, 1, 1, 8, {std::uint8_t(p)});
    auto s = StreamOf(again.Build(c.Next));
    EXPECT_EQ(IXTIFFPageCount(s.get()), c.Pages) << c.Name;
  }
}

TEST(TIFFTags, ImpossibleSizesAndCountsFailCleanly) {
  // A gigapixel claim in a few bytes, a count far beyond the file, an entry count
  // beyond the file, a strip offset past the end: each ends quietly.
  std::vector<std::vector<std::uint8_t>> files;
  {
    TBuilder b;
    GrayPage(b, 100000, 100000, 8, {1, 2, 3});
    files.push_back(b.Build());
  }
  {
    TBuilder b;
    b.Page().Long(256, {4}).Long(257, {4}).Short(258, {8}).Short(262, {1}).Raw(273, 4, 0xFFFFFFF0, {0, 0, 0, 0x10});
    files.push_back(b.Build());
  }
  {
    TBuilder b;
    GrayPage(b, 4, 4, 8, {});
    b.Long(273, {0x7FFFFFF0}).Long(279, {16});
    files.push_back(b.Build());
  }
  {
    std::vector<std::uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 1, 1, 3, 0};
    files.push_back(f);
  }
  // Claims that small data cannot fill, even below the size any reader accepts
  // unweighed: a 4-megapixel gray page, a tile of 16 x 65000 on a 37 x 23 page,
  // a fax page of 100000 rows in 200 bytes (each row takes at least one bit).
  {
    TBuilder b;
    GrayPage(b, 2000, 2000, 8, std::vector<std::uint8_t>(100, 9), 1, 5);
    files.push_back(b.Build());
  }
  {
    TBuilder b;
    GrayPage(b, 37, 23, 8, std::vector<std::uint8_t>(300, 9), 1, 8);
    b.Long(322, {16}).Long(323, {65000}).Long(324, {8}).Long(325, {300});
    files.push_back(b.Build());
  }
  {
    TBuilder b;
    GrayPage(b, 37, 100000, 1, std::vector<std::uint8_t>(200, 0), 1, 4);
    files.push_back(b.Build());
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    TReadResult r = ReadTIFF(files[i]);
    EXPECT_LE(std::int64_t(r.Bitmap->Width()) * r.Bitmap->Height(), 16) << i;
  }
}

TEST(TIFFTags, DamagedFilesNeverCrashOrHang) {
  // Real files with bytes flipped and cut short, decoded in every pixel format.
  ScratchDir dir;
  WritePNM(dir / "a.ppm", 40, 30, 3, 8);
  WritePNM(dir / "b.pbm", 40, 30, 0, 1);
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const char* opt : {"-compress lzw", "-compress zip", "-compress rle", "-compress none"}) {
    ASSERT_TRUE(tifftest::Run("convert '" + dir / "a.ppm" + "' -depth 8 " + opt + " '" + dir / "s.tif" + "'"));
    seeds.push_back(ReadFileBytes(dir / "s.tif"));
  }
  for (const char* opt : {"-compress group4", "-compress fax"}) {
    ASSERT_TRUE(tifftest::Run("convert '" + dir / "b.pbm" + "' " + opt + " '" + dir / "s.tif" + "'"));
    seeds.push_back(ReadFileBytes(dir / "s.tif"));
  }
  std::mt19937 rng(2024);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::uint8_t> f = seeds[std::size_t(round) % seeds.size()];
    const int flips = 1 + int(rng() % 8);
    for (int k = 0; k < flips; ++k) f[rng() % f.size()] = std::uint8_t(rng());
    if (round % 5 == 0) f.resize(rng() % f.size());
    ReadTIFF(f, 0, round % 2 == 0);
  }
}
