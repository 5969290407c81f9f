// The coded sensor loaders, each on a coordinate-coded sensor made by the
// encoders of raw_encoders.h: every active position must come back exactly on
// the loader's scale, with its black level; damaged tables and streams fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"
#include "raw_encoders.h"
#include "raw_loader_util.h"
#include "raw_test_util.h"
#include "raw_files.h"
#include "imaging/io/ioregistry.h"

namespace {

using namespace rawtest;

// ---- Huffman trees ----------------------------------------------------------------------

TEST(RawHuffman, TreesGiveTheCanonicalCodesOfTheirTables) {
  // The sources all share one layout, so one loop covers them: the same bytes are given to the
  // test's own Huffman encoder and to build_huffman_tree, and the two must assign identical codes.
  struct Case {
    const char* name;
    const std::uint8_t* source;
  } cases[] = {{"CRW first 0", crw_table_source(false, 0)}, {"CRW first 2", crw_table_source(false, 2)},
               {"CRW second 0", crw_table_source(true, 0)}, {"CRW second 1", crw_table_source(true, 1)},
               {"CRW second 2", crw_table_source(true, 2)}, {"Nikon", nikon_tree_source()}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Huffman h(k.source);
    MsbWriter w;
    // Each code is written once, in the map's order and with nothing between them. The decode loop
    // below walks the map in that order, so one code of a wrong length would shift every symbol
    // after it.
    for (const auto& [symbol, code] : h.code) w.put(code.first, code.second);
    Loaded l = prepare(w.done(), {1, 1, 1});
    TIXRawDecoder& D = *l.d;
    reset_huffman_pool(D);
    build_huffman_tree(D, k.source, 0);
    read_bits(D, -1);
    for (const auto& [symbol, code] : h.code) EXPECT_EQ(huffman_decode(D, 0), symbol);
  }
  // A pool that runs out of nodes says so.
  Loaded l = prepare(Bytes(8), {1, 1, 1});
  // Sixteen counts, one for each code length, then the symbols. The last count is 240, so a tree
  // holds 240 codes of 16 bits each and needs at least that many leaf nodes.
  std::uint8_t wide[16 + 240] = {};
  wide[15] = 240;
  reset_huffman_pool(*l.d);
  try {
    // The pool is reset once before the loop and not between the trees, so their nodes add up:
    // eight trees ask for more than 8 x 240 = 1920. The exception may come from any round, and
    // reaching FAIL means that none threw.
    for (int i = 0; i < 8; ++i) build_huffman_tree(*l.d, wide, 0);
    FAIL() << "no overflow";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), ": decoder table overflow");
  }
}

// ---- CRW ------------------------------------------------------------------------------

TEST(RawCoded, CrwBlocksAtTenAndTwelveBitsWithTheirBlackLevel) {
  // The low flag adds two further bits to every value, from 10 to 12. The table number goes to the
  // encoder and to crw_select_tables alike, so both sides have to settle on the same pair of
  // tables, also for the index 5.
  struct Case {
    const char* name;
    bool low;
    int table, rawW, rawH, height, width, top, left;
  } cases[] = {
      // 40 columns: blocks of 64 values run across rows, the predictors restart with each row.
      {"10 bits, table 0", false, 0, 40, 16, 14, 34, 1, 2},
      {"12 bits, table 1", true, 1, 40, 16, 16, 40, 0, 0},
      {"12 bits, table 2, margins", true, 5, 48, 8, 7, 40, 1, 4},
      {"12 bits, 2672 columns", true, 2, 2672, 8, 8, 2600, 0, 12},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Every sixth value repeats its same-colour neighbour: runs of zeros, some up to a block's end.
    const Code high = [&](int r, int c) -> std::uint32_t {
      // Column 10, for example, takes the value of column 8. Two columns apart is the nearest
      // sample of the same colour in a row, so its difference there is 0.
      if (c % 6 == 4) c -= 2;
      return std::uint32_t(100 + (r * 37 + c * 11) % 400 - (k.rawW == 2672 && c < 30 ? 90 : 0));
    };
    const Code low = [](int r, int c) { return std::uint32_t(r + c) & 3; };
    const Bytes file = crw_file("Canon PowerShot Pro90 IS", k.rawW, k.rawH, k.table,
                                crw_sensor(k.rawW, k.rawH, k.table, high, k.low ? &low : nullptr));
    Geometry g{k.height, k.width, k.rawW, k.rawH, k.top, k.left};
    // The tables are chosen in the setup step because the loader's Run is given nothing but the
    // decoder.
    Loaded l = prepare(file, g, [&](TIXRawDecoder& D) { crw_select_tables(D, std::uint32_t(k.table)); });
    EXPECT_EQ(crw_has_low_bits(*l.d), k.low ? 1 : 0);
    rawloader::canon_compressed.Run(*l.d);
    // The value the loader should have before scaling, in sensor coordinates with the margins
    // counted. At a raw width of 2672, values under 512 come out 2 higher: at row 0, column 0,
    // high is 100 - 90 = 10 and low is 0, so 40 becomes 42. The 90 taken off the first 30 columns
    // puts more values in that range.
    const auto stored = [&](int r, int c) {
      if (!k.low) return high(r, c);
      std::uint32_t v = (high(r, c) << 2) | low(r, c);
      if (k.rawW == 2672 && v < 512) v += 2;
      return v;
    };
    // 12-bit values move up by 2 and 10-bit values by 4, so both end on the same 14-bit scale.
    const int shift = k.low ? 2 : 4;
    EXPECT_TRUE(all_match(l, [&](int r, int c) { return stored(r + k.top, c + k.left) << shift; }));
    std::int64_t black = 0;
    // Only the active rows count, and in them the columns left and right of the active area. In
    // the first case that is 14 rows of 40 - 34 = 6 columns, 84 samples.
    for (int r = k.top; r < k.top + k.height; ++r)
      for (int c = 0; c < k.rawW; ++c)
        if (c < k.left || c >= k.left + k.width) black += stored(r, c);
    // The sum is scaled before the division, so rounding down happens once, on the final scale.
    // Without masked columns the divisor would be 0, and the expected level is simply 0.
    EXPECT_EQ(l.d->Black, k.width < k.rawW ? (black << shift) / (std::int64_t(k.height) * (k.rawW - k.width)) : 0);

    // At half size a 2 x 2 block fills one pixel; the second green (row below) wins.
    Loaded h = prepare(file, g, [&](TIXRawDecoder& D) { crw_select_tables(D, std::uint32_t(k.table)); });
    TIXRawDecoder& H = *h.d;
    H.Shrink = 1;
    // Odd sizes round up, so a height of 7 gives 4 output rows and the last one is filled from a
    // single sensor row.
    H.ImageHeight = (H.Height + 1) >> 1;
    H.ImageWidth = (H.Width + 1) >> 1;
    H.Image.assign(std::size_t(H.ImageHeight) * std::size_t(H.ImageWidth) * 4, 0);
    rawloader::canon_compressed.Run(H);
    for (int r = 0; r < k.height; ++r)
      for (int c = 0; c < k.width; ++c) {
        // The green of an even row and odd column is overwritten by the one in the row below, so
        // it can't be checked. In the last row of an odd height nothing overwrites it, and it is
        // checked like the others.
        if ((r & 1) == 0 && (c & 1) == 1 && r + 1 < k.height) continue;
        const std::size_t p = std::size_t(r >> 1) * std::size_t(H.ImageWidth) + std::size_t(c >> 1);
        ASSERT_EQ(H.Image[p * 4 + std::size_t(cfa_colour(H, r, c))], stored(r + k.top, c + k.left) << shift) << r << "," << c;
      }
  }
}

// The wanted answer is 0 only if a 0xFF was seen and none was followed by a non-zero byte; a file
// without any 0xFF gives 1. The last case puts a 0xFF at offset 16383 and a 5 right behind it: the
// 5 lies past the first 16384 bytes and must not count.
TEST(RawCoded, CrwLowBitScanOfAShortFileStopsAtItsEnd) {
  struct Case {
    Bytes file;
    int want;
  } cases[] = {
      {Bytes(600, 0), 1},                                   // no 0xFF at all
      {[] { Bytes b(600, 0); b[560] = 0xFF; return b; }(), 0},  // 0xFF 0x00
      {[] { Bytes b(600, 0); b[598] = 0xFF; b[599] = 7; return b; }(), 1},
      // A 0xFF as the last byte read has no byte behind it to look at.
      {[] { Bytes b(600, 0); b[560] = 0xFF; b[599] = 0xFF; return b; }(), 0},
      {[] { Bytes b(16384 + 10, 0); b[560] = 0xFF; b[16383] = 0xFF; b[16384] = 5; return b; }(), 0},
  };
  for (const Case& k : cases) {
    Loaded l = prepare(k.file, {1, 1, 1});
    EXPECT_EQ(crw_has_low_bits(*l.d), k.want);
  }
}

// ---- lossless JPEG --------------------------------------------------------------------

TEST(RawCoded, LosslessJpegRowsSlicesAndBlackLevels) {
  {  // Ordinary widths: the frame is the stored rows; the last 4 columns are masked.
    const Code v = [](int r, int c) { return std::uint32_t((r * 97 + c * 31) % 4000 + 5); };
    const int rw = 40, rh = 12;
    // The encoder asks for samples by their position in the stream. Here that is plain row order,
    // so i / rw is the row and i % rw the column.
    Loaded l = load(rawloader::jpeg_lossless, ljpeg(rh, rw, [&](std::int64_t i) { return v(int(i / rw), int(i % rw)); }),
                    {10, 34, rw, rh, 1, 2});
    EXPECT_TRUE(all_match(l, [&](int r, int c) { return v(r + 1, c + 2) << 2; }));
    std::int64_t black = 0;
    for (int r = 0; r < 11; ++r)
      for (int c = 36; c < rw; ++c) black += v(r, c);
    EXPECT_EQ(l.d->Black, black * 4 / ((rw - 34) * 10));
  }
  {  // RawWidth 5108: two slices of 1680 columns and one of 1748, each stored whole.
    const int rh = 3;
    const Code v = [](int r, int c) { return std::uint32_t((r * 1013 + c) % 4090 + 3); };
    // Turns a stream position into the sensor position it belongs to. A narrow slice holds 3 x
    // 1680 = 5040 samples: position 5040 is row 0, column 1680, and position 10080 starts the wide
    // slice at row 0, column 3360. From there on rows are 1748 samples long, hence the separate
    // branch.
    const auto value = [&](std::int64_t i) {
      const std::int64_t s = i / (rh * 1680);
      if (s < 2) return v(int((i % (rh * 1680)) / 1680), int(s * 1680 + i % 1680));
      const std::int64_t j = i - 2 * rh * 1680;
      return v(int(j / 1748), int(3360 + j % 1748));
    };
    Loaded l = load(rawloader::jpeg_lossless, ljpeg(rh, 5108, value), {rh, 5108, 5108, rh});
    EXPECT_TRUE(all_match(l, [&](int r, int c) { return v(r, c) << 2; }));
  }
  {  // Kodak: the black level is the darkest active value.
    // The values grow to the right and down, so the darkest active one is 701 at row 0, column 1.
    // Column 0 holds 700 but lies in the left margin; a result of 2800 instead of 2804 would show
    // that the margin was taken in.
    const Code v = [](int r, int c) { return std::uint32_t(700 + r * 10 + c); };
    Loaded l = load(rawloader::jpeg_lossless, ljpeg(4, 8, [&](std::int64_t i) { return v(int(i / 8), int(i % 8)); }),
                    {4, 6, 8, 4, 0, 1}, [](TIXRawDecoder& D) { D.Make = "KODAK"; });
    EXPECT_EQ(l.d->Black, 701 * 4);
  }
}

TEST(RawCoded, LosslessJpegCodesLongerThanTheLookup) {
  // Lengths 0 and 4 on codes of 13 and 14 bits, the first column's 11 on 15:
  // they go past the decoder's 12-bit lookup, the short ones end inside it.
  std::vector<std::uint8_t> t{0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 1, 2, 3, 0, 4, 11};
  // The second table is the same apart from its first byte, the table number in front of the 16
  // counts.
  std::vector<std::uint8_t> t1 = t;
  t1[0] = 1;
  const int rw = 24, rh = 6;
  // The five levels 300 to 312 lie 3 apart, so differences inside a row are 0, 3, 6, 9 or 12
  // either way, of lengths 0, 2, 3, 4 and 4. The table has a code for each of these; other steps
  // between the levels could need a length it lacks.
  const Code v = [](int r, int c) { return std::uint32_t(300 + ((r * 7 + c * 3) % 5) * 3); };
  Loaded l = load(rawloader::jpeg_lossless, ljpeg(rh, rw, [&](std::int64_t i) { return v(int(i / rw), int(i % rw)); }, t, t1),
                  {rh, rw, rw, rh});
  EXPECT_TRUE(all_match(l, [&](int r, int c) { return v(r, c) << 2; }));
}

TEST(RawCoded, DamagedLosslessJpegFailsTheRead) {
  const Bytes good = ljpeg(2, 4, [](std::int64_t i) { return std::uint32_t(i * 10); });
  // good: FFD8, then the DHT segment at 2 (its counts at 7.., its first symbols at 23..).
  const auto with = [&](std::size_t at, std::uint8_t b) {
    Bytes x = good;
    x[at] = b;
    return x;
  };
  // Every damaged file differs from the good one in a single byte or in its length, so each
  // failure has one cause. Offset 21 is the count for 15-bit codes and offset 23 the first symbol.
  // The cuts take the two bytes of the end marker first: dropping 3 bytes loses one byte of coded
  // data, dropping 6 loses four.
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"no start of image", with(1, 0xD9)},
      {"marker below 0xFF01", with(2, 0x7F)},
      {"segment over 257 bytes", with(4, 0x02)},
      {"counts past the segment", with(6 + 15, 200)},
      {"a length above 16", with(6 + 17, 17)},
      {"cut stream", Bytes(good.begin(), good.end() - 6)},
      {"last byte of the stream missing", Bytes(good.begin(), good.end() - 3)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Loaded l = prepare(k.file, {2, 4, 4});
    EXPECT_THROW(rawloader::jpeg_lossless.Run(*l.d), EReadError);
  }
  // A stream that ends with the file, without its end marker, is whole.
  Loaded l = prepare(Bytes(good.begin(), good.end() - 2), {2, 4, 4});
  EXPECT_NO_THROW(rawloader::jpeg_lossless.Run(*l.d));
  EXPECT_TRUE(all_match(l, [](int r, int c) { return std::uint32_t((r * 4 + c) * 10) << 2; }));
}

// ---- Nikon ----------------------------------------------------------------------------

TEST(RawCoded, NikonCurveAndPredictors) {
  const std::int32_t start[4] = {100, 200, 300, 40};
  std::vector<std::uint16_t> curve(300);
  for (int i = 0; i < 300; ++i) curve[std::size_t(i)] = std::uint16_t(i * 3 + 5);
  // Indexes run from 3 to 292 and so stay inside the 300 entries. The coded stream carries
  // indexes, not levels: the first active pixel is column 2, index 17, which the curve turns into
  // 17 x 3 + 5 = 56, and 224 is expected.
  const Code index = [](int r, int c) { return std::uint32_t((r * 41 + c * 7) % 290 + 3); };
  const Bytes coded = nikon_coded(6, 24, start, index);
  Bytes file = nikon_curve(start, curve);
  // The coded rows follow directly behind the curve block, so its size is their offset, passed as
  // the last value of the geometry.
  const std::int64_t data = std::int64_t(file.size());
  file.insert(file.end(), coded.begin(), coded.end());
  const auto setup = [&](TIXRawDecoder& D) { D.CurveOffset = 0; };
  Loaded l = load(rawloader::nikon_compressed, file, {6, 20, 24, 6, 0, 2, data}, setup);
  EXPECT_TRUE(all_match(l, [&](int r, int c) { return std::uint32_t(curve[index(r, c + 2)]) << 2; }));

  // An empty curve, and a curve past the end of the file.
  Bytes empty = file;
  // The four starting values take the first 8 bytes and the curve's length the next two.
  empty[8] = empty[9] = 0;
  l = prepare(empty, {6, 20, 24, 6, 0, 2, data}, setup);
  EXPECT_THROW(rawloader::nikon_compressed.Run(*l.d), EReadError);
  // Four bytes before the end there isn't even room for the four 16-bit starting values.
  l = prepare(file, {6, 20, 24, 6, 0, 2, data}, [&](TIXRawDecoder& D) { D.CurveOffset = std::int64_t(file.size()) - 4; });
  EXPECT_THROW(rawloader::nikon_compressed.Run(*l.d), EReadError);
}

// ---- Kodak DC40 -------------------------------------------------------------------------

/// DC40 groups whose every block of four is stored raw (tree 8, tree-18 values):
/// level K(row, col) becomes 16 x token where token is 8K + 4 (DC40) or 4K + 2 (DC50).
Bytes dc40_raw_stream(bool DC50, int H, int W, const Code& K, const int (&Mult)[3]) {
  const DC40Codes codes;
  MsbWriter w;
  const int half = W / 2;
  for (int row = 0; row < H; row += 4) {
    // Each group of four rows opens with its three 6-bit multipliers. The first plane then needs
    // two passes, for rows 0 and 1 and for rows 2 and 3, because it holds half of all samples; the
    // other two planes take one pass each.
    for (int m : Mult) w.put(std::uint32_t(m), 6);
    for (int c = 0; c < 3; ++c)
      for (int pass = 0; pass < (c == 0 ? 2 : 1); ++pass) {
        int tree = 1;
        // Blocks run from right to left, and so do the values inside them. The token just written
        // picks the tree for the next one: a row starts in tree 1 and stays in tree 8 after its
        // first raw block.
        for (int col = half - 2; col >= 0; col -= 2) {
          codes.put(w, tree, 8);
          tree = 8;
          for (int y = 1; y <= 2; ++y)
            for (int x = col + 1; x >= col; --x) {
              // The first plane covers the positions where row + column is even, the second the
              // odd columns of even rows, the third the even columns of odd rows. Together the
              // passes write each position of the four rows once.
              const int gy = c == 0 ? 2 * pass + y - 1 : 2 * (y - 1) + c - 1;
              const int gx = c == 0 ? 2 * x + y - 1 : 2 * x + 2 - c;
              w.put(K(row + gy, gx), DC50 ? 6 : 5);
            }
        }
      }
  }
  return w.done();
}

TEST(RawCoded, Dc40AndDc50RawBlocksThroughTheirTokens) {
  const int H = 8, W = 16;
  // Chroma positions (row + col odd) take in their neighbours: their levels stay high enough to stay positive.
  const Code K = [](int r, int c) { return std::uint32_t((r + c) % 2 ? 16 + (r * 5 + c * 3) % 16 : (r * 7 + c * 5) % 32); };
  for (bool dc50 : {false, true}) {
    SCOPED_TRACE(dc50 ? "DC50" : "DC40");
    // The multipliers differ between the planes, yet the expected levels don't use them: raw
    // blocks must come out the same whatever the multiplier.
    const int mult[3] = {16, 23, 9};
    const auto token = [&](std::uint32_t k) { return int(dc50 ? k * 4 + 2 : k * 8 + 4); };
    const auto level = [&](int r, int c) { return token(K(r, c) & (dc50 ? 63 : 31)) * 16; };
    Loaded l = load(rawloader::kodak_dc40, dc40_raw_stream(dc50, H, W, K, mult), {H, W, W},
                    [&](TIXRawDecoder& D) { D.Model = dc50 ? "DC50" : "DC40"; D.Filters = 0x61616161; });
    EXPECT_TRUE(all_match(l, [&](int r, int c) -> std::uint32_t {
      if ((r + c) % 2 == 0) return std::uint32_t(level(r, c));
      // At the left and right edge the missing neighbour is replaced by the one on the other side.
      // For the DC40 at row 0, column 1, the level is 2496 and its neighbours are 64 and 1344, so
      // the result is 704 + 4992 - 4096 = 1600.
      const int left = c > 0 ? level(r, c - 1) : level(r, c + 1), right = c + 1 < W ? level(r, c + 1) : level(r, c - 1);
      return std::uint32_t(std::max(((left + right) >> 1) + 2 * level(r, c) - 4096, 0));
    }));
  }
}

TEST(RawCoded, Dc40RunsRepeatThePredictionAndAZeroMultiplierFails) {
  // Every block a run of predictions (the longest runs of 8 going on), from the starting level 2048.
  const DC40Codes codes;
  MsbWriter w;
  const int H = 4, W = 40, half = W / 2;
  for (int m = 0; m < 3; ++m) w.put(16, 6);
  for (int c = 0; c < 3; ++c)
    for (int pass = 0; pass < (c == 0 ? 2 : 1); ++pass) {
      codes.put(w, 1, 0);
      for (int col = half; col > 0;) {
        // Counts in blocks of two columns. With half = 20 the first run has t = 8: it writes eight
        // blocks, leaves col at 4 and goes on with a new run. That one has t = 1, so two blocks,
        // which end the row exactly.
        const int t = col > 2 ? std::min(8, col / 2 - 1) : 0;
        codes.put(w, 9, t);
        const int count = col > 2 ? t + 1 : 1;
        for (int rep = 0; rep < 8 && rep < count && col > 0; ++rep) {
          col -= 2;
          if (rep & 1) codes.put(w, 10, 0);
        }
        if (count == 9 && col == 0) codes.put(w, 9, 0);
        // Guards the encoder above, not the decoder: a run shorter than 9 must reach the end of
        // its row, otherwise the stream itself would be malformed.
        if (count != 9 && col > 0) throw std::logic_error("run too short");
      }
    }
  Loaded l = load(rawloader::kodak_dc40, w.done(), {H, W, W}, [](TIXRawDecoder& D) { D.Model = "DC40"; });
  EXPECT_TRUE(all_match(l, [](int, int) { return 2048u; }));

  l = prepare(Bytes(64, 0), {H, W, W}, [](TIXRawDecoder& D) { D.Model = "DC40"; });
  EXPECT_THROW(rawloader::kodak_dc40.Run(*l.d), EReadError);
}

// ---- Kodak compression 65000 --------------------------------------------------------

TEST(RawCoded, KodakBlocksCodedAndRaw) {
  const int H = 3, W = 604;  // blocks of 256, 256 and 92 columns (92 starts with two bytes)
  // Block 1 of row 1 is raw: its third sample's top nibble (13) is the first length read.
  const Code v = [](int r, int c) {
    if (r == 1 && c == 258) return 0xD42u;
    return std::uint32_t((r * 300 + c * 13) % 4000 + 1);
  };
  Bytes file;
  for (int r = 0; r < H; ++r)
    for (int start = 0; start < W; start += 256) {
      const int len = std::min(256, W - start);
      if (r == 1 && start == 256) {
        for (int c = start; c < start + len; c += 8) {
          std::uint32_t s[8];
          for (int k = 0; k < 8; ++k) s[k] = v(r, c + k);
          // Eight 12-bit samples fit in six 16-bit words, high byte first. Samples 2 to 7 fill the
          // low 12 bits, and samples 0 and 1 are spread as nibbles over the top 4 bits of
          // alternate words. The raw block starts with 0xE2D and 0xD42 as samples 0 and 2, giving
          // the word 0xED42, whose first byte has 13 in its low nibble.
          const std::uint32_t w[6] = {((s[0] >> 8) << 12) | s[2], ((s[1] >> 8) << 12) | s[3], (((s[0] >> 4) & 15) << 12) | s[4],
                                      (((s[1] >> 4) & 15) << 12) | s[5], ((s[0] & 15) << 12) | s[6], ((s[1] & 15) << 12) | s[7]};
          for (std::uint32_t x : w) file.insert(file.end(), {std::uint8_t(x >> 8), std::uint8_t(x)});
        }
        continue;
      }
      KodakBlock b;
      // Both predictors start again at 0 in every block, one for the even and one for the odd
      // columns.
      std::int32_t pred[2] = {};
      for (int c = start; c < start + len; ++c) {
        b.diff(std::int32_t(v(r, c)) - pred[c & 1]);
        pred[c & 1] = std::int32_t(v(r, c));
      }
      const Bytes x = b.done(len);
      file.insert(file.end(), x.begin(), x.end());
    }
  Loaded l = load(rawloader::kodak_blockdiff, file, {H, W, W});
  EXPECT_TRUE(all_match(l, [&](int r, int c) { return v(r, c) << 2; }));
}

TEST(RawCoded, KodakYCbCrBlocksAndValuesAtOrBelowZeroStayZero) {
  // Segments of 128 and 12 columns; with an odd width the last segment stores two
  // lengths fewer than its blocks take, so its last chroma differences are 0.
  for (const int W : {140, 133}) {
  SCOPED_TRACE(W);
  // The start of the last block whose chroma is stored: 138 for 140 columns, 130 for 133. Columns
  // from there on repeat its chroma, which makes the differences that aren't stored 0.
  const int H = 4, lastWhole = (W - 2) & ~1;
  const auto y = [](int r, int c) { return std::int32_t(60 + r * 40 + c * 3); };
  const auto cb = [&](int r, int c) { return std::int32_t((r / 2 * 7 + std::min(c, lastWhole) / 2 * 5) % 50); };
  // red at or below 0 in places
  const auto cr = [&](int r, int c) { return std::int32_t(-100 + (std::min(c, lastWhole) / 2) % 9 * 10 + r); };
  Bytes file;
  for (int r = 0; r < H; r += 2)
    for (int start = 0; start < W; start += 128) {
      // Two rows and two columns make a block of four lumas and two chromas, six lengths. For 5
      // remaining columns this gives 18 rounded down to 16, although the three blocks hold 18
      // differences.
      const int len = std::min(((W - start + 1) * 3) & ~3, 384);
      KodakBlock b;
      std::int32_t y1 = 0, y3 = 0, pcb = 0, pcr = 0;
      for (int c = start; c < std::min(W, start + 128); c += 2) {
        const std::int32_t y0 = y(r, c), yy1 = y(r, c + 1), y2 = y(r + 1, c), yy3 = y(r + 1, c + 1);
        // The order is part of the format: each luma row predicts from the sample to its left,
        // across block borders, and each chroma from the block before. The predictors restart at 0
        // with every segment.
        for (std::int32_t d : {y0 - y1, yy1 - y0, y2 - y3, yy3 - y2, cb(r, c) - pcb, cr(r, c) - pcr}) b.diff(d);
        y1 = yy1, y3 = yy3, pcb = cb(r, c), pcr = cr(r, c);
      }
      const Bytes x = b.done(len);
      file.insert(file.end(), x.begin(), x.end());
    }
  Loaded l = load(rawloader::kodak_ycc, file, {H, W, W}, [](TIXRawDecoder& D) { D.Filters = 0; });
  int zeros = 0;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const std::uint16_t* px = &l.d->Image[(std::size_t(r) * W + std::size_t(c)) * 4];
      const int br = r & ~1, bc = c & ~1;
      // All four pixels of a block share the chroma of its upper left corner. At row 0, column 0
      // red is 60 - 100 = -40, so 0 is expected there instead of a wrapped 16-bit value.
      const std::int32_t want[3] = {y(r, c) + cr(br, bc), y(r, c), y(r, c) + cb(br, bc)};
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(px[k], want[k] > 0 ? want[k] << 2 : 0) << r << "," << c << " channel " << k;
        zeros += want[k] <= 0;
      }
    }
  // Makes sure the levels chosen above really reach the case of values at or below 0.
  EXPECT_GT(zeros, 0);
  }
}

// ---- Sony DSC-F828 ----------------------------------------------------------------------

TEST(RawCoded, SonyDescramblerKnownPadWordsAndRoundTrip) {
  auto d = std::make_unique<TIXRawDecoder>();
  // Key 1: the pad words worked out from the generator by hand, in the order they are used.
  std::uint8_t zero[16] = {};
  // Descrambling combines the data with the pad by exclusive or, so a buffer of zeros comes back
  // as the pad words themselves, least significant byte first.
  sony_descramble(*d, zero, 4, true, 1);
  const std::uint32_t pad[4] = {0xF5C225BB, 0xAD7290D3, 0x7DFBD277, 0x67BFDF3A};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::uint32_t(zero[4 * i] | (zero[4 * i + 1] << 8) | (zero[4 * i + 2] << 16) | (std::uint32_t(zero[4 * i + 3]) << 24)), pad[i]);

  std::uint8_t data[400], copy[400];
  for (int i = 0; i < 400; ++i) data[i] = copy[i] = std::uint8_t(i * 7 + 3);
  sony_descramble(*d, data, 60, true, 0xDEADBEEF);
  sony_descramble(*d, data + 240, 40, false, 0);  // the stream goes on across calls
  EXPECT_NE(std::memcmp(data, copy, 400), 0);
  // One call over all 100 words undoes the two calls of 60 and 40, since applying the same pad
  // twice restores the data. If the second call had started the generator again, the last 160
  // bytes would differ.
  sony_descramble(*d, data, 100, true, 0xDEADBEEF);
  EXPECT_EQ(std::memcmp(data, copy, 400), 0);
}

TEST(RawCoded, F828RowsAndTheBlackOfTheColumnsOutsideTheActiveArea) {
  const int H = 4, W = 20, left = 5;
  const Code w = [](int r, int c) { return std::uint32_t((r * 211 + c * 3) % 16000 + 7); };
  Loaded l = load(rawloader::sony_f828, f828_dump(H, w), {H, W, 3360, H, 0, left});
  EXPECT_TRUE(all_match(l, [&](int r, int c) { return w(r, c + left); }));
  std::int64_t black = 0;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < 3343; ++c)
      if (c < left || c >= left + W) black += w(r, c);
  EXPECT_EQ(l.d->Black, black / (H * (3343 - W)));
}

// ---- Foveon X3 ------------------------------------------------------------------------

TEST(RawFoveon, CurveLookupKnownAnswers) {
  const std::int16_t* c2 = foveon_curve(2);
  EXPECT_EQ(curve_lookup(-1000, c2), -8);
  EXPECT_EQ(curve_lookup(0, c2), 0);
  EXPECT_EQ(curve_lookup(25, c2), 8);
  EXPECT_EQ(curve_lookup(-19, c2), -7);
  EXPECT_EQ(curve_lookup(-20, c2), -8);
  EXPECT_EQ(curve_lookup(19, c2), 7);
  EXPECT_EQ(curve_lookup(3, c2), 2);
  const int lengths[5] = {72, 20, 72, 36, 110};
  // Entry 0 of a curve holds its length; the values follow it.
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(foveon_curve(k)[0], lengths[k - 1]);
  EXPECT_EQ(shift_toward_zero(-7, 1), -3);
  EXPECT_EQ(shift_toward_zero(7, 1), 3);
  // The most negative value can't be negated in 32 bits, so a shift that works on the absolute
  // value would overflow here.
  EXPECT_EQ(shift_toward_zero(INT32_MIN, 4), -(1 << 27));
}

// Values lie between 1 and 200 and are never 0, so a sample that was left at 0 can't pass as
// decoded.
const auto x3f_value = [](int r, int c, int ch) { return std::uint32_t(1 + (r * 7 + c * 13 + ch * 50) % 200); };

TEST(RawFoveon, LayersDecodeExactlyInsideTheMargins) {
  const int rw = 11, rh = 9;  // 33 codes a row: some rows end on a word's last bit
  Loaded l = load(rawloader::foveon_x3, x3f_file("SD9", rw, rh, x3f_value), {6, 8, rw, rh, 2, 1},
                  [](TIXRawDecoder& D) { D.Filters = 0; D.ByteOrder = 0x4949; });
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c)
      for (int ch = 0; ch < 3; ++ch)
        ASSERT_EQ(l.d->Image[(std::size_t(r) * 8 + std::size_t(c)) * 4 + std::size_t(ch)], x3f_value(r + 2, c + 1, ch))
            << r << "," << c << "," << ch;
}

// Keeps the stream alive for as long as the decoder, which only holds a plain pointer to it.
// Members are destroyed in reverse order, so the decoder goes first. An rc of 0 means that a
// camera was recognised.
struct Identified {
  std::unique_ptr<TMemoryStream> stream;
  std::unique_ptr<TIXRawDecoder> d;
  int rc = 1;
};

Identified identify_x3f(const Bytes& File) {
  Identified i;
  i.stream = memory(File);
  i.d = std::make_unique<TIXRawDecoder>();
  i.d->Stream = i.stream.get();
  reset_decoder_state(*i.d);
  i.d->RedScale = i.d->BlueScale = 1;
  i.rc = identify_camera(*i.d);
  // Returning by value is fine for the decoder's pointer: the stream object stays where it is on
  // the heap and only its owner moves.
  return i;
}

TEST(RawFoveon, HeaderNamesTheCameraAndSd10Gains) {
  Identified i = identify_x3f(x3f_file("SD10", 12, 8, x3f_value));
  ASSERT_EQ(i.rc, 0);
  const TIXRawDecoder& D = *i.d;
  EXPECT_EQ(D.Make, "SIGMA");
  EXPECT_EQ(D.Model, "SD10");
  EXPECT_EQ(D.Width, 12);
  EXPECT_EQ(D.Height, 8);
  EXPECT_TRUE(D.IsFoveon);
  EXPECT_EQ(D.Loader, &rawloader::foveon_x3);
  // The SD10 has a further factor on top of the gains of the SD9, 2.07 on red and 2.3 on blue, and
  // the red row of the colour matrix carries the same product.
  EXPECT_NEAR(D.ChannelGain[0], 1.179 * 2.07, 1e-5);
  EXPECT_NEAR(D.ChannelGain[2], 0.713 * 2.3, 1e-5);
  EXPECT_NEAR(D.ColourMatrix[0][0], 2.0343955 * 1.179 * 2.07 * D.RedScale, 1e-4);
  EXPECT_NEAR(D.ColourMatrix[1][1], 1.231793, 1e-5);

  i = identify_x3f(x3f_file("SD9", 12, 8, x3f_value));
  EXPECT_NEAR(i.d->ChannelGain[0], 1.179, 1e-6);

  // Texts longer than their 64-byte fields are cut.
  i = identify_x3f(x3f_file(std::string(100, 'M'), 12, 8, x3f_value));
  // One of the 64 bytes is kept for the terminating zero, which leaves 63 letters.
  EXPECT_EQ(i.d->Model, std::string(63, 'M'));

  // A text area that ends before it starts, or lies past the end: no camera.
  Bytes bad = x3f_file("SD9", 12, 8, x3f_value);
  const std::size_t dir = bad.size() - 16;
  for (std::uint32_t n : {12u, 0x00100000u, 0x7FFFFFF0u}) {
    Bytes b = bad;
    // The last 16 bytes of the file hold the mark at +4 and the section's offset at +8, least
    // significant byte first. The loop then overwrites the 32-bit value 8 bytes into that section.
    // The largest of the three tried lies just under 2^31, where adding a small offset no longer
    // fits a signed 32-bit number.
    const std::uint32_t off = std::uint32_t(b[dir + 8] | (b[dir + 9] << 8) | (b[dir + 10] << 16) | (b[dir + 11] << 24));
    for (int k = 0; k < 4; ++k) b[off + 8 + std::size_t(k)] = std::uint8_t(n >> (8 * k));
    i = identify_x3f(b);
    EXPECT_EQ(i.rc, 1);
    EXPECT_EQ(i.d->Make, "");
  }
  // No CAMF mark in the directory.
  Bytes none = bad;
  none[dir + 4] = 'X';
  EXPECT_EQ(identify_x3f(none).rc, 1);
}

TEST(RawFoveon, ImagesUnderFiveByFiveSkipOnlySharpeningAndChroma) {
  // Runs the interpolation on a made-up image with the steps chosen by the bits of Mask and
  // returns all four channels, so that two runs can be compared as a whole.
  const auto run = [](int H, int W, unsigned Mask) {
    auto d = std::make_unique<TIXRawDecoder>();
    d->Height = d->ImageHeight = H;
    d->Width = d->ImageWidth = W;
    d->Image.resize(std::size_t(H) * std::size_t(W) * 4);
    for (int i = 0; i < H * W; ++i)
      for (int c = 0; c < 3; ++c) d->Image[std::size_t(i) * 4 + std::size_t(c)] = std::uint16_t(300 + (i * 37 + c * 911) % 5000);
    foveon_interpolate(*d, Mask);
    return std::vector<std::uint16_t>(d->Image.begin(), d->Image.end());
  };
  // Bits 2 and 8 are the two steps that need at least five rows and five columns. Below that,
  // asking for them must change nothing; one short side is enough, as in 4 x 9.
  const unsigned all = 0x7F, without = 0x7F & ~2u & ~8u;
  for (auto [h, w] : {std::pair{4, 4}, {4, 9}, {9, 4}, {2, 3}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(w));
    EXPECT_EQ(run(h, w, all), run(h, w, without));
    EXPECT_NE(run(h, w, all), run(h, w, 0));  // the response correction and the output matrix still run
  }
  // The counter-check: from 5 x 5 on the two steps do change the image, and at 8 x 8 each does so
  // on its own. Without it the equalities above would also hold if the steps never ran.
  EXPECT_NE(run(5, 5, all), run(5, 5, without));
  EXPECT_NE(run(8, 8, all & ~2u), run(8, 8, all));
  EXPECT_NE(run(8, 8, all & ~8u), run(8, 8, all));
}

TEST(RawFoveon, OverflowingCodeTableAndCutDataFailTheRead) {
  Bytes file = x3f_file("SD9", 12, 8, x3f_value);
  // Codes that leave part of the tree empty: it grows until the pool is gone.
  Bytes overflow = file;
  // The image section starts its tables at 260: 2048 bytes of differences, then 4096 bytes of
  // codes, then the coded rows at 260 + 6144. Only the codes are zeroed.
  std::fill(overflow.begin() + 260 + 2048, overflow.begin() + 260 + 2048 + 4096, 0);
  try {
    decode(overflow);
    FAIL() << "no overflow";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), ": decoder table overflow");
  }
  // Cut inside the coded rows.
  const Bytes cut(file.begin(), file.begin() + 260 + 6144 + 100);
  Decoded d = decode(cut);
  // Through decode a cut file is reported by the aborted flag and an empty bitmap, while the table
  // overflow above arrives as an exception.
  EXPECT_TRUE(d.aborted);
  EXPECT_TRUE(d.bitmap->IsEmpty());
  // The whole file reads.
  d = decode(file);
  EXPECT_FALSE(d.aborted);
  EXPECT_EQ(d.bitmap->Width(), 12);
  EXPECT_EQ(d.bitmap->Height(), 8);
}

}  // namespace

namespace {

TEST(RawCoded, CutStreamsFailTheRead) {
  const Code ramp = [](int r, int c) { return std::uint32_t(100 + (r * 37 + c * 11) % 400); };
  struct Case {
    const char* name;
    const TIXRawLoader* loader;
    Bytes file;
    std::size_t keep;
    Geometry g;
    std::function<void(TIXRawDecoder&)> more;
  };
  const Bytes crw = crw_file("Canon PowerShot Pro90 IS", 40, 16, 0, crw_sensor(40, 16, 0, ramp, nullptr));
  const std::int32_t start[4] = {0, 0, 0, 0};
  // The ramp's indexes stay under 500, so 600 entries cover them all and the failure can only come
  // from the missing data.
  std::vector<std::uint16_t> curve(600, 7);
  Bytes nef = nikon_curve(start, curve);
  const std::int64_t nefData = std::int64_t(nef.size());
  const Bytes coded = nikon_coded(6, 24, start, ramp);
  nef.insert(nef.end(), coded.begin(), coded.end());
  const Bytes x3f = x3f_file("SD9", 12, 8, x3f_value);
  Case cases[] = {
      {"CRW", &rawloader::canon_compressed, crw, 560, {16, 40, 40}, [](TIXRawDecoder& D) { crw_select_tables(D, 0); }},
      {"NEF", &rawloader::nikon_compressed, nef, std::size_t(nefData) + 20, {6, 24, 24, 6, 0, 0, nefData}, {}},
      {"DC40", &rawloader::kodak_dc40, Bytes(6, 0x55), 6, {8, 16, 16}, [](TIXRawDecoder& D) { D.Model = "DC40"; }},
      {"65000", &rawloader::kodak_blockdiff, Bytes(300, 0x22), 300, {2, 256, 256}, {}},
      {"YCbCr", &rawloader::kodak_ycc, Bytes(300, 0x22), 300, {4, 128, 128}, [](TIXRawDecoder& D) { D.Filters = 0; }},
      {"F828", &rawloader::sony_f828, f828_dump(2, ramp), 862144 + 6720 + 100, {2, 20, 3360}, {}},
      {"X3F", &rawloader::foveon_x3, x3f, 260 + 6144 + 30, {8, 12, 12, 8}, [](TIXRawDecoder& D) { D.Filters = 0; D.ByteOrder = 0x4949; }},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The min keeps resize from growing a file: added zero bytes would be data to the loader and
    // hide the end being tested. The F828 case keeps one whole row of 6720 bytes and 100 bytes of
    // the next, so the end falls inside a row.
    k.file.resize(std::min(k.keep, k.file.size()));
    Loaded l = prepare(k.file, k.g, k.more);
    EXPECT_THROW(k.loader->Run(*l.d), EReadError);
  }
}

}  // namespace
