// Old-style JPEG pages (compression 6) made from real JPEG streams: the whole
// stream as one strip, the picture cut into strips at its restart markers that
// share one header, and strip tables that name more than the page holds.
#include <gtest/gtest.h>

#include "tests/tiff/tiff_fixture.h"

using namespace tifftest;

namespace {

struct TJpeg {
  std::vector<std::uint8_t> Bytes;
  std::vector<std::uint8_t> Pixels;  // djpeg's decoding, R G B
  int Width = 0, Height = 0;
};

/// A red-to-blue gradient of W x H through cjpeg (extra options as given), with
/// djpeg's decoding beside it.
TJpeg MakeJpeg(const ScratchDir& Dir, int W, int H, const std::string& Options) {
  TJpeg j;
  const std::string src = Dir / "src.ppm", jpg = Dir / "src.jpg", back = Dir / "back.ppm";
  const std::string size = std::to_string(W) + "x" + std::to_string(H);
  if (!Run("convert -size " + size + " gradient:red-blue -depth 8 '" + src + "'") ||
      !Run("cjpeg -quality 90 " + Options + " -outfile '" + jpg + "' '" + src + "'") ||
      !Run("djpeg -pnm -outfile '" + back + "' '" + jpg + "'"))
    return j;
  j.Bytes = ReadFileBytes(jpg);
  const std::vector<std::uint8_t> ppm = ReadFileBytes(back);
  // "P6\nW H\n255\n": the pixels follow the third line break.
  std::size_t at = 0;
  for (int lines = 0; at < ppm.size() && lines < 3; ++at)
    if (ppm[at] == '\n') ++lines;
  j.Pixels.assign(ppm.begin() + std::ptrdiff_t(at), ppm.end());
  j.Width = W, j.Height = H;
  return j;
}

/// Where the first marker with this code starts (0 when there is none).
std::size_t FindMarker(const std::vector<std::uint8_t>& B, std::uint8_t Code, std::size_t From = 2) {
  for (std::size_t i = From; i + 1 < B.size(); ++i)
    if (B[i] == 0xFF && B[i + 1] == Code) return i;
  return 0;
}

/// A little-endian TIFF of one old-style JPEG page: Blob at offset 8, the
/// interchange block and the strips given as offsets into Blob.
std::vector<std::uint8_t> OldJpegTiff(int W, int H, std::uint32_t RowsPerStrip, const std::vector<std::uint8_t>& Blob,
                                      std::uint32_t HeaderAt, std::uint32_t HeaderLength,
                                      const std::vector<std::uint32_t>& Offsets,
                                      const std::vector<std::uint32_t>& Counts) {
  std::vector<std::uint8_t> f;
  f.reserve(Blob.size() + 8 * Offsets.size() + 256);
  f.insert(f.end(), {'I', 'I', 42, 0, 0, 0, 0, 0});
  auto put16 = [&](std::uint32_t v) { f.insert(f.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
  auto put32 = [&](std::uint32_t v) {
    f.insert(f.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
  };
  f.insert(f.end(), Blob.begin(), Blob.end());
  if (f.size() % 2) f.push_back(0);
  auto array = [&](const std::vector<std::uint32_t>& v, std::uint32_t Base) {
    const auto at = std::uint32_t(f.size());
    for (std::uint32_t x : v) put32(x + Base);
    return at;
  };
  const std::uint32_t offsets = array(Offsets, 8), counts = array(Counts, 0);
  const auto bps = std::uint32_t(f.size());
  put16(8), put16(8), put16(8);
  const auto dir = std::uint32_t(f.size());
  f[4] = std::uint8_t(dir), f[5] = std::uint8_t(dir >> 8), f[6] = std::uint8_t(dir >> 16), f[7] = std::uint8_t(dir >> 24);
  struct TEntry {
    std::uint16_t Tag, Type;
    std::uint32_t Count, Value;
  };
  const auto n = std::uint32_t(Offsets.size());
  const TEntry entries[] = {{256, 4, 1, std::uint32_t(W)}, {257, 4, 1, std::uint32_t(H)}, {258, 3, 3, bps},
                            {259, 3, 1, 6},  {262, 3, 1, 6},  {273, 4, n, n == 1 ? Offsets[0] + 8 : offsets},
                            {277, 3, 1, 3},  {278, 4, 1, RowsPerStrip}, {279, 4, n, n == 1 ? Counts[0] : counts},
                            {513, 4, 1, HeaderAt + 8}, {514, 4, 1, HeaderLength}};
  put16(std::uint32_t(std::size(entries)));
  for (const TEntry& e : entries) {
    put16(e.Tag), put16(e.Type), put32(e.Count);
    if (e.Type == 3 && e.Count == 1) put16(e.Value), put16(0);
    else put32(e.Value);
  }
  put32(0);
  return f;
}

/// Rows [From, To) of the page against djpeg's decoding, within 1 per sample.
void ExpectRowsMatch(TIXBitmap& B, const TJpeg& J, int From, int To) {
  const std::vector<std::uint8_t> got = Pixels(B, "rgb", 8);
  ASSERT_EQ(got.size(), J.Pixels.size());
  int worst = 0;
  std::size_t at = 0;
  for (std::size_t i = std::size_t(From) * J.Width * 3; i < std::size_t(To) * J.Width * 3; ++i) {
    const int d = std::abs(int(got[i]) - int(J.Pixels[i]));
    if (d > worst) worst = d, at = i;
  }
  EXPECT_LE(worst, 1) << "at pixel " << at / 3 % J.Width << "," << at / 3 / J.Width;
}

}  // namespace

TEST(TIFFOldJpeg, PagesMadeOfRealJpegStreamsMatchTheJpegDecoder) {
  ScratchDir dir;
  {
    // The whole stream as one strip: the header up to the scan, the scan on.
    const TJpeg j = MakeJpeg(dir, 37, 29, "");
    ASSERT_FALSE(j.Bytes.empty());
    const std::size_t sos = FindMarker(j.Bytes, 0xDA);
    ASSERT_NE(sos, 0u);
    const auto data = OldJpegTiff(j.Width, j.Height, std::uint32_t(j.Height), j.Bytes, 0, std::uint32_t(sos),
                                  {std::uint32_t(sos)}, {std::uint32_t(j.Bytes.size() - sos)});
    TReadResult r = ReadTIFF(data);
    ASSERT_FALSE(r.Aborted);
    ASSERT_EQ(r.Bitmap->Width(), j.Width);
    ASSERT_EQ(r.Bitmap->Height(), j.Height);
    ExpectRowsMatch(*r.Bitmap, j, 0, j.Height);
  }
  {
    // One strip per row of blocks, cut at the restart markers: every strip is
    // decoded behind the shared header and strip 0's scan header. Full-size
    // chroma, so that no strip needs its neighbours' samples.
    const TJpeg j = MakeJpeg(dir, 45, 37, "-sample 1x1 -restart 1");
    ASSERT_FALSE(j.Bytes.empty());
    const std::size_t sos = FindMarker(j.Bytes, 0xDA);
    ASSERT_NE(sos, 0u);
    std::vector<std::uint32_t> offsets{std::uint32_t(sos)}, counts;
    std::size_t from = sos;
    for (std::size_t i = sos + 2; i + 1 < j.Bytes.size(); ++i) {
      const std::uint8_t m = j.Bytes[i + 1];
      if (j.Bytes[i] != 0xFF || !((m >= 0xD0 && m <= 0xD7) || m == 0xD9)) continue;
      counts.push_back(std::uint32_t(i - from));
      if (m == 0xD9) break;
      from = i + 2;
      offsets.push_back(std::uint32_t(from));
    }
    ASSERT_EQ(offsets.size(), std::size_t((j.Height + 7) / 8));
    ASSERT_EQ(counts.size(), offsets.size());
    const auto data = OldJpegTiff(j.Width, j.Height, 8, j.Bytes, 0, std::uint32_t(sos), offsets, counts);
    TReadResult r = ReadTIFF(data);
    ASSERT_FALSE(r.Aborted);
    ASSERT_EQ(r.Bitmap->Height(), j.Height);
    ExpectRowsMatch(*r.Bitmap, j, 0, j.Height);
  }
}

TEST(TIFFOldJpeg, StripsPastThePageAreNotDrawnIntoIt) {
  // An 8 x 60000 page whose strips are each the whole page high and all hold
  // one 8 x 8 picture: only strip 0 lands in the page. Strip 71583 would start
  // at row 71583 x 60000, which wraps to row 12704 in 32 bits.
  ScratchDir dir;
  const TJpeg j = MakeJpeg(dir, 8, 8, "");
  ASSERT_FALSE(j.Bytes.empty());
  const auto size = std::uint32_t(j.Bytes.size());
  const std::size_t strips = 71584;
  const auto data = OldJpegTiff(8, 60000, 60000, j.Bytes, 0, size, std::vector<std::uint32_t>(strips, 0),
                                std::vector<std::uint32_t>(strips, size));
  TReadResult r = ReadTIFF(data);
  ASSERT_FALSE(r.Aborted);
  ASSERT_EQ(r.Bitmap->Height(), 60000);
  TIXBitmap top;
  top.Allocate(8, 8, ix24RGB);
  r.Bitmap->CopyRectTo(&top, 0, 0, 0, 0, 8, 8);
  ExpectRowsMatch(top, j, 0, 8);
  int lit = -1;
  for (int y = 8; y < 60000 && lit < 0; ++y) {
    const std::uint8_t* row = r.Bitmap->GetScanLine(y);
    for (int x = 0; x < 24 && lit < 0; ++x)
      if (row[x]) lit = y;
  }
  EXPECT_EQ(lit, -1) << "row " << lit << " was drawn";
}

TEST(TIFFOldJpeg, APageWhoseStripsDecodeNothingFails) {
  ScratchDir dir;
  const TJpeg j = MakeJpeg(dir, 16, 16, "");
  ASSERT_FALSE(j.Bytes.empty());
  const auto size = std::uint32_t(j.Bytes.size());
  std::vector<std::uint8_t> zeros(256, 0);
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> File;
  } cases[] = {
      {"strips of no bytes", OldJpegTiff(16, 16, 16, j.Bytes, 0, size, {0, 0}, {0, 0})},
      {"no JPEG anywhere", OldJpegTiff(16, 16, 8, zeros, 0, 64, {64, 128}, {64, 64})},
  };
  for (const TCase& c : cases) {
    TReadResult r = ReadTIFF(c.File);
    EXPECT_TRUE(r.Aborted) << c.Name;
    EXPECT_TRUE(r.Bitmap->IsEmpty()) << c.Name;
  }
}
