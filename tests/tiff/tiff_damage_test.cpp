// The reader on damaged pages: rows that must be read in the layout the strip
// really has, strips cut short of their rows, and JPEG strips that claim more
// than their strip holds.
#include <gtest/gtest.h>

#include "tests/tiff/tiff_fixture.h"

using namespace tifftest;

namespace {

/// Stream offset and byte count of the first strip of page 0.
std::pair<std::uint32_t, std::uint32_t> FirstStrip(const std::vector<std::uint8_t>& Data) {
  auto s = StreamOf(Data);
  TTIFFIFD ifd;
  ifd.Stream = s.get();
  ifd.LittleEndian = Data[0] == 'I';
  const std::uint32_t first = ifd.LittleEndian ? (Data[4] | Data[5] << 8 | Data[6] << 16 | std::uint32_t(Data[7]) << 24)
                                               : (std::uint32_t(Data[4]) << 24 | Data[5] << 16 | Data[6] << 8 | Data[7]);
  std::int32_t pages = 0;
  IXTIFFReadIFD(0, first, ifd, pages);
  std::vector<std::uint32_t> offsets, counts;
  IXTIFFTagIntegerArray(ifd, 273, offsets);
  IXTIFFTagIntegerArray(ifd, 279, counts);
  return {offsets.empty() ? 0 : offsets[0], counts.empty() ? 0 : counts[0]};
}

/// Overwrites the first StripByteCounts value (a LONG or SHORT entry of page 0,
/// little-endian file) in place.
void SetFirstStripCount(std::vector<std::uint8_t>& Data, std::uint32_t Count) {
  const std::uint32_t dir = Data[4] | Data[5] << 8 | Data[6] << 16 | std::uint32_t(Data[7]) << 24;
  const int n = Data[dir] | Data[dir + 1] << 8;
  for (int i = 0; i < n; ++i) {
    std::uint8_t* e = &Data[dir + 2 + 12 * std::size_t(i)];
    if ((e[0] | e[1] << 8) != 279) continue;
    const int type = e[2] | e[3] << 8;
    const std::uint32_t count = e[4] | e[5] << 8 | e[6] << 16 | std::uint32_t(e[7]) << 24;
    std::uint8_t* v = e + 8;
    if (count * (type == 3 ? 2 : 4) > 4) {
      const std::uint32_t at = v[0] | v[1] << 8 | v[2] << 16 | std::uint32_t(v[3]) << 24;
      v = &Data[at];
    }
    for (int k = 0; k < (type == 3 ? 2 : 4); ++k) v[k] = std::uint8_t(Count >> (8 * k));
    return;
  }
  FAIL() << "no StripByteCounts";
}

}  // namespace

TEST(TIFFDamage, SeveralBilevelSamplesPerPixelAreReadAsTheyArePacked) {
  // A palette page of 1-bit samples, three to a pixel: the index is each pixel's
  // first bit, and the row holds 3 bits per pixel, not 3 bytes.
  const int w = 37, h = 2;
  auto index = [](int x, int y) { return (x + y) % 3 == 0 ? 1 : 0; };
  std::vector<std::uint8_t> strip;
  for (int y = 0; y < h; ++y) {
    std::vector<std::uint8_t> row((w * 3 + 7) / 8, 0);
    for (int x = 0; x < w; ++x) {
      const int bits[3] = {index(x, y), 1, x & 1};
      for (int k = 0; k < 3; ++k)
        if (bits[k]) row[std::size_t(x * 3 + k) / 8] |= std::uint8_t(0x80 >> ((x * 3 + k) % 8));
    }
    strip.insert(strip.end(), row.begin(), row.end());
  }
  const std::vector<std::uint32_t> map = {10 * 257, 200 * 257, 20 * 257, 100 * 257, 30 * 257, 50 * 257};
  TBuilder b;
  b.Page()
      .Long(256, {w})
      .Long(257, {h})
      .Short(258, {1, 1, 1})
      .Short(259, {1})
      .Short(262, {3})
      .Short(277, {3})
      .Short(320, map)
      .Strip(strip);
  const auto data = b.Build();
  TReadResult r = ReadTIFF(data);
  ASSERT_FALSE(r.Aborted);
  std::vector<std::uint8_t> want;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (index(x, y)) want.insert(want.end(), {200, 100, 50});
      else want.insert(want.end(), {10, 20, 30});
    }
  EXPECT_EQ(FirstDiff(Pixels(*r.Bitmap, "rgb", 8), want), -1);

  // The same page without its colour map has nothing to show: it fails.
  TBuilder bare;
  bare.Page().Long(256, {w}).Long(257, {h}).Short(258, {1, 1, 1}).Short(262, {3}).Short(277, {3}).Strip(strip);
  EXPECT_TRUE(ReadTIFF(bare.Build()).Aborted);
}

TEST(TIFFDamage, StripsCutShortKeepTheRowsTheyHoldAndNothingElse) {
  // The strip's byte count is cut to a third (the bytes behind it are still in
  // the file): the rows it covers decode as in the intact file, then at most one
  // row that ends early, then black rows, never the bytes of an earlier row.
  ScratchDir dir;
  const std::string src = dir / "src.ppm";
  ASSERT_TRUE(tifftest::Run("convert -size 37x23 gradient:'rgb(40,80,120)-rgb(200,220,250)' '" + src + "'"));
  for (const char* compress : {"lzw", "zip", "rle"}) {
    SCOPED_TRACE(compress);
    const std::string file = dir / (std::string(compress) + ".tif");
    ASSERT_TRUE(tifftest::Run("convert '" + src + "' -depth 8 -compress " + compress +
                    " -define tiff:rows-per-strip=23 '" + file + "'"));
    std::vector<std::uint8_t> data = ReadFileBytes(file);
    TReadResult intact = ReadTIFF(data);
    ASSERT_FALSE(intact.Aborted);
    const auto whole = Pixels(*intact.Bitmap, "rgb", 8);
    SetFirstStripCount(data, FirstStrip(data).second / 3);
    TReadResult cut = ReadTIFF(data);
    const auto part = Pixels(*cut.Bitmap, "rgb", 8);
    ASSERT_EQ(part.size(), whole.size());
    const std::size_t rowBytes = 37 * 3;
    int intactRows = 0, blackRows = 0, partRows = 0;
    for (std::size_t y = 0; y < 23; ++y) {
      const auto at = [&](const std::vector<std::uint8_t>& v, std::size_t x) { return &v[y * rowBytes + 3 * x]; };
      std::size_t x = 0;
      while (x < 37 && std::equal(at(part, x), at(part, x) + 3, at(whole, x))) ++x;
      std::size_t zero = x;
      while (zero < 37 && at(part, zero)[0] == 0 && at(part, zero)[1] == 0 && at(part, zero)[2] == 0) ++zero;
      // One pixel where the data ended inside its samples may be neither.
      if (zero < 37 && zero == x) ++zero;
      while (zero < 37 && at(part, zero)[0] == 0 && at(part, zero)[1] == 0 && at(part, zero)[2] == 0) ++zero;
      ASSERT_EQ(zero, 37u) << "row " << y << " holds bytes the strip did not give";
      if (x == 37) {
        ASSERT_EQ(blackRows + partRows, 0) << "row " << y << " decoded after the data ended";
        ++intactRows;
      } else if (x == 0 && at(part, 0)[0] == 0) {
        ++blackRows;
      } else {
        ASSERT_EQ(blackRows + partRows, 0) << "row " << y;
        ++partRows;
      }
    }
    EXPECT_GT(intactRows, 0);
    EXPECT_GT(blackRows, 0);
  }
}

TEST(TIFFDamage, AJpegStripClaimingMoreThanItsStripFailsThePage) {
  // The JPEG stream of the first strip says it is 4000 rows high in a strip of
  // 8: decoding it would allocate for the size claimed, so the page fails.
  ScratchDir dir;
  const std::string src = dir / "src.ppm", file = dir / "jpeg.tif";
  ASSERT_TRUE(tifftest::Run("convert -size 37x23 gradient:red-blue '" + src + "'"));
  ASSERT_TRUE(tifftest::Run("convert '" + src + "' -compress jpeg -define tiff:rows-per-strip=8 '" + file + "'"));
  std::vector<std::uint8_t> data = ReadFileBytes(file);
  ASSERT_FALSE(ReadTIFF(data).Aborted);
  const auto [at, count] = FirstStrip(data);
  std::size_t sof = 0;
  for (std::size_t i = at; i + 8 < std::size_t(at) + count; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xC0) {
      sof = i;
      break;
    }
  ASSERT_NE(sof, 0u) << "no baseline frame header in the strip";
  data[sof + 5] = 4000 >> 8;
  data[sof + 6] = 4000 & 255;
  EXPECT_TRUE(ReadTIFF(data).Aborted);
}

TEST(TIFFDamage, FaxCodesOverDeeperPixelsGetNoFaxRatio) {
  // Fax codes decode bilevel pages only, so a page of three 8-bit samples under
  // them is weighed like any other: 5888 x 190000 pixels from 24 KB fails at
  // once instead of allocating 3.4 GB. The same claim as a bilevel page is
  // within what fax rows can reach.
  for (const int samples : {3, 1}) {
    TBuilder b;
    b.Page()
        .Long(256, {5888})
        .Long(257, {samples == 3 ? 190000u : 4000u})
        .Short(258, std::vector<std::uint32_t>(std::size_t(samples), samples == 3 ? 8u : 1u))
        .Short(259, {4})
        .Short(262, {samples == 3 ? 2u : 0u})
        .Short(277, {std::uint32_t(samples)})
        .Strip(std::vector<std::uint8_t>(24576, 0));
    const TReadResult r = ReadTIFF(b.Build());
    EXPECT_EQ(r.Aborted, samples == 3) << samples << " samples";
    EXPECT_EQ(r.Bitmap->IsEmpty(), samples == 3) << samples << " samples";
  }
}

TEST(TIFFDamage, AFaxTagBesideAnInterchangePointerLendsNoFaxRatio) {
  // The interchange pointer sends the page down the old-style JPEG road, where
  // its strips decode as JPEG whatever the compression tag says: 5888 x 190000
  // bilevel pixels from 24 KB are within fax's reach, not JPEG's, and fail at
  // once as too large instead of allocating 3.4 GB of colour page.
  TBuilder b;
  b.Page()
      .Long(256, {5888})
      .Long(257, {190000})
      .Short(258, {1})
      .Short(259, {4})
      .Short(262, {0})
      .Short(277, {1})
      .Long(513, {8})
      .Long(514, {64})
      .Strip(std::vector<std::uint8_t>(24576, 0));
  const TReadResult r = ReadTIFF(b.Build());
  EXPECT_TRUE(r.Aborted);
  EXPECT_TRUE(r.Bitmap->IsEmpty());
  EXPECT_EQ(r.FailText, "too large: the header claims 5888 x 190000 pixels");
}
