// TIFF LZW: round trips (including table resets and fill order 2), the exact
// width switch, hand-made code streams for the special codes, and bad data.
#include "imaging/codecs/tiff/tifflzw.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/codecs/tiff/tiffbits.h"

namespace {

std::vector<std::uint8_t> Compress(const std::vector<std::vector<std::uint8_t>>& rows) {
  TMemoryStream out;
  void* id = nullptr;
  for (const auto& r : rows) IXTIFFLZWCompress(r.data(), int(r.size()), &out, &id);
  IXTIFFLZWCompress(nullptr, 0, &out, &id);
  EXPECT_EQ(id, nullptr);
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  return std::vector<std::uint8_t>(p, p + out.Size());
}

/// Decodes Rows rows of LineSize bytes; an empty row marks a decoder failure.
std::vector<std::vector<std::uint8_t>> Decompress(std::vector<std::uint8_t> data, int LineSize, int Rows,
                                                  int FillOrder = 1) {
  std::vector<std::vector<std::uint8_t>> rows;
  void* id = nullptr;
  for (int r = 0; r < Rows; ++r) {
    std::uint8_t* row = IXTIFFLZWDecompress(data.data(), int(data.size()), LineSize, &id, FillOrder);
    if (!row) {
      rows.emplace_back();
      break;
    }
    rows.emplace_back(row, row + LineSize);
  }
  IXTIFFLZWDecompress(nullptr, 0, LineSize, &id, FillOrder);
  EXPECT_EQ(id, nullptr);
  return rows;
}

/// Writes codes MSB first with the given widths.
std::vector<std::uint8_t> Codes(const std::vector<std::pair<int, int>>& codes) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc = (acc << width) | std::uint32_t(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(std::uint8_t(acc >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits) out.push_back(std::uint8_t(acc << (8 - bits)));
  return out;
}

}  // namespace

TEST(TIFFLZW, RoundTripsOfEveryKindOfData) {
  std::mt19937 rng(3);
  struct Case { int LineSize, Rows, Kind; };
  // Kind 0: one repeated byte (string-plus-first-byte codes), 1: random bytes (the
  // table fills and resets many times), 2: a gradient with repeats.
  for (Case c : {Case{1000, 1, 0}, Case{7, 300, 0}, Case{4096, 40, 1}, Case{333, 90, 2}, Case{1, 5000, 1}}) {
    std::vector<std::vector<std::uint8_t>> rows(c.Rows, std::vector<std::uint8_t>(c.LineSize));
    for (int r = 0; r < c.Rows; ++r)
      for (int i = 0; i < c.LineSize; ++i)
        rows[r][i] = std::uint8_t(c.Kind == 0 ? 0x41 : c.Kind == 1 ? rng() : (i / 3 + r) & 0xFF);
    auto data = Compress(rows);
    EXPECT_EQ(Decompress(data, c.LineSize, c.Rows), rows) << c.LineSize << "x" << c.Rows;
    for (auto& b : data) b = tiffbits::Reverse[b];
    EXPECT_EQ(Decompress(data, c.LineSize, c.Rows, 2), rows) << "fill order 2";
  }
}

TEST(TIFFLZW, WidthGrowsAfterThe254thCodeOnBothSides) {
  // 256 distinct bytes: Clear, 256 literal codes, EndOfInformation. Codes 1..254
  // after Clear take 9 bits, the rest 10: 9 + 254 x 9 + 3 x 10 = 2325 bits.
  std::vector<std::uint8_t> row(256);
  for (int i = 0; i < 256; ++i) row[i] = std::uint8_t(i);
  auto data = Compress({row});
  EXPECT_EQ(data.size(), (2325u + 7) / 8);
  EXPECT_EQ(Decompress(data, 256, 1)[0], row);
}

TEST(TIFFLZW, HandMadeCodeStreams) {
  // Clear, 'a', the next free code (a + a), 'b', EndOfInformation.
  auto kwk = Codes({{256, 9}, {'a', 9}, {258, 9}, {'b', 9}, {257, 9}});
  EXPECT_EQ(Decompress(kwk, 4, 1)[0], (std::vector<std::uint8_t>{'a', 'a', 'a', 'b'}));

  // A strip that does not start with Clear.
  auto noClear = Codes({{'x', 9}, {'y', 9}, {258, 9}, {257, 9}});
  EXPECT_EQ(Decompress(noClear, 4, 1)[0], (std::vector<std::uint8_t>{'x', 'y', 'x', 'y'}));

  // A code after Clear that is not defined yet fails the row.
  auto undefined = Codes({{256, 9}, {300, 9}, {257, 9}});
  EXPECT_TRUE(Decompress(undefined, 4, 1)[0].empty());

  // A string running past the row is carried into the next one.
  auto carry = Codes({{256, 9}, {'p', 9}, {'q', 9}, {258, 9}, {257, 9}});
  auto rows = Decompress(carry, 3, 2);
  EXPECT_EQ(rows[0], (std::vector<std::uint8_t>{'p', 'q', 'p'}));
  EXPECT_EQ(rows[1][0], 'q');
}

TEST(TIFFLZW, TruncatedAndRandomDataStayInsideTheBuffer) {
  std::vector<std::vector<std::uint8_t>> rows(20, std::vector<std::uint8_t>(100, 7));
  rows[5][3] = 1;
  auto data = Compress(rows);
  data.resize(data.size() / 2);
  Decompress(data, 100, 20);  // must neither crash nor read past data (checked under ASan)
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> junk(1 + rng() % 200);
    for (auto& b : junk) b = std::uint8_t(rng());
    if (round % 2) junk[0] = 0x80;  // starts with Clear
    Decompress(junk, 1 + int(rng() % 300), 1 + int(rng() % 10));
  }
}
