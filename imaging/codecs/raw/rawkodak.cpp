// Camera RAW: the Kodak DC40 and DC50 blocks, Kodak's nibble-length coded
// differences (filter pattern and YCbCr) and the Sony DSC-F828's scrambled dump.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"

namespace {

// The 18 DC40 trees, one after the other: (depth, value) pairs in depth-first order.
const std::int32_t kDC40Source[] = {
    1, 1,   2, 3,   3, 4,   4, 2,   5, 7,   6, 5,   7, 6,   7, 8,                   // 0
    1, 0,   2, 1,   3, 3,   4, 4,   5, 2,   6, 7,   7, 6,   8, 5,   8, 8,           // 1
    2, 1,   2, 3,   3, 0,   3, 2,   3, 4,   4, 6,   5, 5,   6, 7,   6, 8,           // 2
    2, 0,   2, 1,   2, 3,   3, 2,   4, 4,   5, 6,   6, 7,   7, 5,   7, 8,           // 3
    2, 1,   2, 4,   3, 0,   3, 2,   3, 3,   4, 7,   5, 5,   6, 6,   6, 8,           // 4
    2, 3,   3, 1,   3, 2,   3, 4,   3, 5,   3, 6,   4, 7,   5, 0,   5, 8,           // 5
    2, 3,   2, 6,   3, 0,   3, 1,   4, 4,   4, 5,   4, 7,   5, 2,   5, 8,           // 6
    2, 4,   2, 7,   3, 3,   3, 6,   4, 1,   4, 2,   4, 5,   5, 0,   5, 8,           // 7
    2, 6,   3, 1,   3, 3,   3, 5,   3, 7,   3, 8,   4, 0,   5, 2,   5, 4,           // 8
    2, 0,   2, 1,   3, 2,   3, 3,   4, 4,   4, 5,   5, 6,   5, 7,   4, 8,           // 9
    1, 0,   2, 2,   2, -2,                                                          // 10
    1, -3,  1, 3,                                                                   // 11
    2, -17, 2, -5,  2, 5,   2, 17,                                                  // 12
    2, -7,  2, 2,   2, 9,   2, 18,                                                  // 13
    2, -18, 2, -9,  2, -2,  2, 7,                                                   // 14
    2, -28, 2, 28,  3, -49, 3, -9,  3, 9,   4, 49,  5, -79, 5, 79,                  // 15
    2, -1,  2, 13,  2, 26,  3, 39,  4, -16, 5, 55,  6, -37, 6, 76,                  // 16
    2, -26, 2, -13, 2, 1,   3, -39, 4, 16,  5, -55, 6, -76, 6, 37,                  // 17
};

// Rebuilds one tree from its depth-first leaf list. A node whose level is still below the next
// leaf's depth is a fork: its left subtree is built completely before the right one starts. Source
// moves by reference, so each branch carries on behind the last leaf used. Tree 10 (1, 0, 2, 2, 2,
// -2) gets leaf 0 to the left of the root and a fork to its right that holds 2 and -2.
void dc40_build(TIXRawDecoder& D, const std::int32_t*& Source, int Level) {
  const int node = take_huffman_node(D);
  if (Level < Source[0]) {
    // The child takes the next free node, so the index must be noted before the recursion moves
    // FreeNode on.
    D.Nodes[std::size_t(node)].Left = D.FreeNode;
    dc40_build(D, Source, Level + 1);
    D.Nodes[std::size_t(node)].Right = D.FreeNode;
    dc40_build(D, Source, Level + 1);
  } else {
    D.Nodes[std::size_t(node)].Leaf = Source[1];
    Source += 2;
  }
}

// One more than the 385 entries 768 columns need: the shifted copy of channel 0 writes up to entry
// half + 1.
constexpr int kDC40Entries = 386;
using TDC40Rows = std::int16_t[3][kDC40Entries];

// Predicts from the right and from above, so rows must be filled top to bottom and each row from
// right to left. With above and aboveRight at 2048 and right at 2040, channel 0 gets (2048 + 4096
// + 2040) / 4 = 2046, the others (2048 + 2040) / 2 = 2044.
int dc40_predict(const TDC40Rows& Rows, int Channel, int Y, int X) {
  const int above = Rows[Y - 1][X], right = Rows[Y][X + 1], aboveRight = Rows[Y - 1][X + 1];
  return Channel ? (above + right) / 2 : (aboveRight + 2 * above + right) / 4;
}

// Decodes four sensor rows at a time. Channel 0 takes two passes of two lines, channels 1 and 2
// one pass each; all three land in group, where the chroma positions are completed before the rows
// go out. The lines in blk live on from group to group, because the next prediction needs the line
// above.
void kodak_dc40_load_raw(TIXRawDecoder& D) {
  static const char* const kName = "kodak_dc40_load_raw()";
  // The rows hold Width / 2 + 1 entries; the camera table gives 768 columns.
  if (D.Width <= 0 || D.Width % 2 || D.Width / 2 + 1 > kDC40Entries) raw_corrupt(kName);
  reset_huffman_pool(D);
  read_bits(D, -1);
  TDC40Rows blk[3];
  for (auto& c : blk)
    for (auto& r : c) std::fill(std::begin(r), std::end(r), std::int16_t(2048));
  // Belongs to the start value 2048: an entry times 16 divided by its multiplier is the output, so
  // the lines begin as 2048 in output terms.
  int last[3] = {16, 16, 16};
  const int half = D.Width / 2;
  int group[4 * 2 * kDC40Entries];
  set_progress_rows(D, D.Height);
  for (int row = 0; row < D.Height; row += 4) {
    raw_loader_progress(D, row);
    int m[3];
    for (int& v : m) {
      v = int(read_bits(D, 6));
      // Every value is divided by its multiplier: a zero comes only from a damaged file.
      if (v == 0) raw_corrupt(kName);
    }
    for (int c = 0; c < 3; ++c) {
      // Rescales the kept lines from the old multiplier to the new one in fixed point. From 16 to
      // 20: 16777216 / 16 gives 1048576, rounded and shifted 256, times 20 is 5120; an entry of
      // 2048 becomes (2048 * 5120 + 2047) >> 12 = 2560, which is 2048 * 20 / 16.
      std::uint32_t v = ((16777216u / std::uint32_t(last[c]) + 2047) >> 12) * std::uint32_t(m[c]);
      const int s = v > 65564 ? 10 : 12;
      const std::uint32_t r = (std::uint32_t(1) << (s - 1)) - 1;
      v <<= 12 - s;
      // The product wraps modulo 2^32 and the cast keeps only the low 16 bits, so negative entries
      // also come out with the right sign.
      for (auto& line : blk[c])
        for (std::int16_t& e : line) e = std::int16_t((std::uint32_t(std::int32_t(e)) * v + r) >> s);
      last[c] = m[c];
      TDC40Rows& b = blk[c];
      for (int pass = 0; pass < (c == 0 ? 2 : 1); ++pass) {
        // The column right of the image has no coded value. m * 128 turns into 2048 in output
        // terms, and it must be set before the first block, which predicts from it.
        b[1][half] = b[2][half] = std::int16_t(m[c] * 128);
        int tree = 1, col = half;
        // Fills a 2 x 2 block in the order the stream codes it: upper line first, right entry
        // before left. Value may read tokens and use entries set just before, so the order cannot
        // change.
        const auto four = [&](auto&& Value) {
          for (int y = 1; y <= 2; ++y)
            for (int x = col + 1; x >= col; --x) b[y][x] = std::int16_t(Value(y, x));
        };
        // The class just decoded picks the tree for the next one. Each pass starts with class 1,
        // and after a run the value 0 leads to tree 0.
        while (col > 0) {
          tree = dc40_token(D, tree);
          if (tree) {
            col -= 2;
            // Class 8 holds four plain values without prediction; classes 1 to 7 use the
            // difference trees 11 to 17, in steps of 16.
            if (tree == 8) four([&](int, int) { return dc40_token(D, 18) * m[c]; });
            else four([&](int y, int x) { return dc40_token(D, tree + 10) * 16 + dc40_predict(b, c, y, x); });
          } else {
            int count;
            do {
              const int t = dc40_token(D, 9);
              // Tree 9 gives 0 to 8, so a run has 1 to 9 blocks. A count of 9 means eight blocks
              // and then another count. At the last block the token is still read, but the count
              // is 1 whatever it says, which also ends the loop.
              count = col > 2 ? t + 1 : 1;
              for (int rep = 0; rep < 8 && rep < count && col > 0; ++rep) {
                col -= 2;
                four([&](int y, int x) { return dc40_predict(b, c, y, x); });
                // Every second block of a run carries one correction for its four entries: tree 10
                // gives 0, 2 or -2, hence 0, 32 or -32. It is added before the next block predicts
                // from these entries.
                if (rep & 1) {
                  const int add = dc40_token(D, 10) * 16;
                  for (int y = 1; y <= 2; ++y)
                    for (int x = col; x <= col + 1; ++x) b[y][x] = std::int16_t(b[y][x] + add);
                }
              }
            } while (count == 9);
          }
        }
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < half; ++x) {
            // Divides the multiplier out again and cuts negative results to 0.
            const int value = std::max(int(b[y + 1][x]) * 16 / m[c], 0);
            // Channel 0 fills a checkerboard: even columns on even rows, odd columns on odd rows.
            // Channel 1 takes the odd columns of rows 0 and 2, channel 2 the even columns of rows
            // 1 and 3, so that every position of group is written once.
            const int gy = c == 0 ? 2 * pass + y : 2 * y + c - 1;
            const int gx = c == 0 ? 2 * x + y : 2 * x + 2 - c;
            group[gy * D.Width + gx] = value;
          }
        if (c == 0) std::memcpy(&b[0][1], &b[2][0], sizeof(std::int16_t) * (kDC40Entries - 1));
        else std::memcpy(b[0], b[2], sizeof b[0]);
      }
    }
    // The chroma positions take in their row neighbours (the one inside at the edges).
    for (int y = 0; y < 4; ++y) {
      int* g = &group[y * D.Width];
      for (int x = (y + 1) & 1; x < D.Width; x += 2) {
        const int left = x > 0 ? g[x - 1] : g[x + 1];
        const int right = x + 1 < D.Width ? g[x + 1] : g[x - 1];
        // The chroma value counts as twice its distance from 2048, added to the neighbours' mean.
        // Neighbours 2000 and 2100 with a value of 2058 give 2050 + 4116 - 4096 = 2070. Working in
        // place is possible because the neighbours are channel 0 positions, which this loop leaves
        // alone.
        g[x] = std::max(((left + right) >> 1) + 2 * g[x] - 4096, 0);
      }
      for (int x = 0; x < D.Width; ++x) sensor_sample(D, row + y, x, std::uint32_t(g[x]));
    }
  }
}

// ---- compression 65000 ----------------------------------------------------------------

/// The nibble-length coded differences: bytes enter above the bits held and
/// values leave from the low end.
struct TKodakBits {
  std::uint64_t Buffer = 0;
  int Count = 0;

  // Call once after the lengths of a segment. Len lengths take Len / 2 bytes; when that is no
  // multiple of four, the first two data bytes are taken alone so that lengths and bytes together
  // fill whole 32-bit units. 20 lengths take 10 bytes, plus 2 makes 12.
  void Start(TIXRawDecoder& D, int Len) {
    Buffer = 0;
    Count = 0;
    if (Len % 8 == 4) {
      std::uint8_t b[2];
      raw_read_exact(D, b, 2);
      Buffer = (std::uint64_t(b[0]) << 8) | b[1];
      Count = 16;
    }
  }

  // Takes Len bits from the low end and turns them into a signed difference. One refill of 32 bits
  // is enough for the nibble lengths, and the buffer never holds more than 46 bits. A length of 0
  // takes no bits.
  std::int32_t Difference(TIXRawDecoder& D, int Len) {
    if (Count < Len) {
      std::uint8_t b[4];
      raw_read_exact(D, b, 4);
      // The four bytes are two big-endian 16-bit words, the first one below the second: b[1] is
      // lowest, then b[0], b[3] and b[2].
      Buffer |= (std::uint64_t(b[0]) << (Count + 8)) | (std::uint64_t(b[1]) << Count) |
                (std::uint64_t(b[2]) << (Count + 24)) | (std::uint64_t(b[3]) << (Count + 16));
      Count += 32;
    }
    const std::uint32_t v = std::uint32_t(Buffer & ((std::uint64_t(1) << Len) - 1));
    Buffer >>= Len;
    Count -= Len;
    return signed_difference(v, Len);
  }
};

// Predictions can run below 0 or past the table, so the index is clamped and such values take the
// first or last curve entry.
inline std::uint32_t curve_at(const std::uint16_t (&Curve)[kRawCurveSize], std::int32_t V) {
  return Curve[std::clamp(V, 0, kRawCurveSize - 1)];
}

// Handles each row in segments of up to 256 columns, led by one length nibble per column, low
// nibble first. Nothing carries over between segments, as both predictors restart at 0.
void kodak_blockdiff_load_raw(TIXRawDecoder& D) {
  std::uint16_t curve[kRawCurveSize];
  read_tone_curve(D, curve);
  TKodakBits bits;
  std::uint8_t blen[256];
  std::uint32_t word[6] = {};
  std::int32_t pred[2] = {};
  bool raw = false;
  int start = 0;
  set_progress_rows(D, D.Height);
  for (int row = 0; row < D.Height; ++row) {
    raw_loader_progress(D, row);
    for (int col = 0; col < D.Width; ++col) {
      if (col % 256 == 0) {
        const int len = std::min(256, D.Width - col);
        const std::int64_t at = raw_tell(D);
        start = col;
        raw = false;
        for (int i = 0; i < len && !raw; i += 2) {
          const std::uint8_t b = std::uint8_t(read_byte(D));
          blen[i] = b & 15;
          // No difference is longer than 12 bits, so a larger nibble shows that these bytes are
          // samples and not lengths.
          if (blen[i] > 12) raw = true;
          else if (i + 1 < len && (blen[i + 1] = b >> 4) > 12) raw = true;
        }
        pred[0] = pred[1] = 0;
        // A raw block keeps 12-bit samples from its first byte on.
        if (raw) raw_seek(D, at);
        else bits.Start(D, len);
      }
      std::int32_t value;
      if (raw) {
        const int k = col % 8;
        if (k == 0) {
          std::uint8_t b[12];
          raw_read_exact(D, b, 12);
          // Twelve bytes hold eight 12-bit samples in six words. The low 12 bits are samples 2 to
          // 7; the top nibbles of words 0, 2 and 4 make up sample 0, those of words 1, 3 and 5
          // sample 1. Top nibbles 1, 2 and 3 in words 0, 2 and 4 give 0x123.
          for (int i = 0; i < 6; ++i) word[i] = std::uint32_t((b[2 * i] << 8) | b[2 * i + 1]);
          value = std::int32_t(((word[0] >> 12) << 8) | ((word[2] >> 12) << 4) | (word[4] >> 12));
        } else if (k == 1) {
          value = std::int32_t(((word[1] >> 12) << 8) | ((word[3] >> 12) << 4) | (word[5] >> 12));
        } else {
          value = std::int32_t(word[k - 2] & 0xFFF);
        }
      } else {
        // Even and odd columns have a predictor each, since neighbours on a row belong to
        // different filter colours.
        value = pred[col & 1] = raw_wrap_add(pred[col & 1], bits.Difference(D, blen[col - start]));
      }
      sensor_sample(D, row, col, curve_at(curve, value) << 2);
    }
  }
}

// Decodes 2 x 2 blocks of four luma differences and one each for cb and cr, in segments of up to
// 128 columns, and writes three colours per pixel straight into Image.
void kodak_ycc_load_raw(TIXRawDecoder& D) {
  std::uint16_t curve[kRawCurveSize];
  read_tone_curve(D, curve);
  TKodakBits bits;
  std::uint8_t blen[384] = {};
  int index = 0;
  std::int32_t y[4] = {}, cb = 0, cr = 0;
  set_progress_rows(D, D.Height);
  for (int row = 0; row < D.Height; row += 2) {
    raw_loader_progress(D, row);
    for (int col = 0; col < D.Width; col += 2) {
      if (col % 128 == 0) {
        // Six lengths per block, rounded up to a multiple of four: 128 columns left give 384, and
        // 6 columns give 20 although their three blocks use 18.
        const int len = std::min(((D.Width - col + 1) * 3) & ~3, 384);
        std::uint8_t b[192];
        raw_read_exact(D, b, len / 2);
        for (int i = 0; i < len / 2; ++i) {
          blen[2 * i] = b[i] & 15;
          blen[2 * i + 1] = b[i] >> 4;
        }
        // An odd last column stores fewer lengths than its 2 x 2 blocks take: the rest
        // are 0 (no change), never the lengths of the segment before.
        std::fill(blen + len, std::end(blen), std::uint8_t(0));
        bits.Start(D, len);
        index = 0;
        y[1] = y[3] = cb = cr = 0;
      }
      std::int32_t d[6];
      for (std::int32_t& v : d) v = bits.Difference(D, index < 384 ? blen[index++] : 0);
      // Each line of the block runs on from its right-hand value in the block before; y[1] and
      // y[3] are therefore the only luma values a new segment has to clear.
      y[0] = raw_wrap_add(d[0], y[1]);
      y[1] = raw_wrap_add(d[1], y[0]);
      y[2] = raw_wrap_add(d[2], y[3]);
      y[3] = raw_wrap_add(d[3], y[2]);
      cb = raw_wrap_add(cb, d[4]);
      cr = raw_wrap_add(cr, d[5]);
      for (int i = 0; i < 4; ++i) {
        const int r = row + i / 2, c = col + i % 2;
        // Blocks can reach past an odd width or height. Their differences are still decoded to
        // stay in step, only the pixels outside are dropped.
        if (r >= D.ImageHeight || c >= D.ImageWidth) continue;
        std::uint16_t* px = &D.Image[(std::size_t(r) * std::size_t(D.ImageWidth) + std::size_t(c)) * 4];
        const std::int32_t rgb[3] = {raw_wrap_add(y[i], cr), y[i], raw_wrap_add(y[i], cb)};
        // A value of 0 or below is not written: the sample stays 0.
        for (int k = 0; k < 3; ++k)
          if (rgb[k] > 0) px[k] = std::uint16_t(curve_at(curve, rgb[k]) << 2);
      }
    }
  }
}

// ---- Sony DSC-F828 --------------------------------------------------------------------

constexpr int kF828RowWords = 3360;
constexpr int kF828Columns = 3343;

// Descrambles in two stages: a key read from the file opens a 40-byte header, and four bytes of
// that header are the key for the image rows. The order of seeks and calls matters, as both stages
// share the pad kept in D.
void sony_f828_load_raw(TIXRawDecoder& D) {
  if (D.RawWidth <= 0 || D.RawWidth > kF828RowWords) raw_corrupt("sony_f828_load_raw()");
  raw_seek(D, 200896);
  const std::uint32_t b = read_byte(D);
  raw_seek(D, 200896 + 4 * std::int64_t(b) - 1);
  D.ByteOrder = 0x4D4D;
  std::uint32_t key = read_order32(D);
  std::uint8_t head[40];
  raw_seek(D, 164600);
  raw_read_exact(D, head, 40);
  sony_descramble(D, head, 10, true, key);
  key = (std::uint32_t(head[25]) << 24) | (std::uint32_t(head[24]) << 16) | (std::uint32_t(head[23]) << 8) | head[22];
  raw_seek(D, 862144);
  // Zeroed because the column loop has a fixed length: when RawWidth is smaller, the words past it
  // read as 0.
  std::uint8_t data[kF828RowWords * 2] = {};
  std::int64_t black = 0;
  set_progress_rows(D, D.Height);
  for (int row = 0; row < D.Height; ++row) {
    raw_loader_progress(D, row);
    raw_read_exact(D, data, std::int64_t(D.RawWidth) * 2);
    // One stream of pad words runs through all the rows.
    sony_descramble(D, data, D.RawWidth / 2, row == 0, key);
    for (int col = 0; col < kF828Columns; ++col) {
      const std::uint32_t w = std::uint32_t((data[2 * col] << 8) | data[2 * col + 1]);
      const int c = col - D.LeftMargin;
      if (c >= 0 && c < D.Width) sensor_sample(D, row, c, w);
      else black += w;
    }
  }
  // The mean of the columns outside the image becomes the black level. With no such columns the
  // old level stays, which also avoids dividing by zero.
  if (D.Width < kF828Columns && D.Height > 0) D.Black = std::int32_t(black / (std::int64_t(D.Height) * (kF828Columns - D.Width)));
}

}  // namespace

// Returns the position behind the tree's last leaf, where the next tree of the list begins.
const std::int32_t* build_dc40_tree(TIXRawDecoder& D, const std::int32_t* Source, int Level) {
  dc40_build(D, Source, Level);
  return Source;
}

const std::int32_t* dc40_tree_source() { return kDC40Source; }

// Reads one token. The trees are built on the first call that finds the node pool empty, so a
// loader only has to reset the pool beforehand.
int dc40_token(TIXRawDecoder& D, int Tree) {
  if (D.FreeNode == 0) {
    const std::int32_t* source = kDC40Source;
    for (std::int32_t& root : D.DC40Roots) {
      root = D.FreeNode;
      source = build_dc40_tree(D, source, 0);
    }
  }
  // Number 18 is no tree but a plain value of 5 or 6 bits, placed in the middle of its step: 5
  // bits reach 31 * 8 + 4 = 252, 6 bits 63 * 4 + 2 = 254.
  if (Tree == 18) return D.Model.size() > 2 && D.Model[2] == '4' ? int(read_bits(D, 5)) * 8 + 4 : int(read_bits(D, 6)) * 4 + 2;
  return huffman_decode(D, D.DC40Roots[std::clamp(Tree, 0, 17)]);
}

// XORs Count 32-bit words in place with a running pad. Start rebuilds the pad from Key; without it
// Key is ignored and the pad goes on where the last call stopped, so buffers must come in file
// order.
void sony_descramble(TIXRawDecoder& D, std::uint8_t* Words, int Count, bool Start, std::uint32_t Key) {
  std::uint32_t* pad = D.DescramblePad;
  if (Start) {
    for (int p = 0; p < 4; ++p) pad[p] = Key = Key * 48828125u + 1;
    pad[3] = (pad[3] << 1) | ((pad[0] ^ pad[2]) >> 31);
    for (int p = 4; p < 127; ++p) pad[p] = ((pad[p - 4] ^ pad[p - 2]) << 1) | ((pad[p - 3] ^ pad[p - 1]) >> 31);
    // The words below are put together low byte first, so the pad is swapped to match. XOR works
    // on each bit alone, so the recurrence goes on correctly with swapped words.
    for (int p = 0; p < 127; ++p) pad[p] = __builtin_bswap32(pad[p]);
    D.DescramblePos = 127;
  }
  for (int i = 0; i < Count; ++i) {
    const std::uint32_t p = std::uint32_t(D.DescramblePos);
    // Position 127 is the first one used, from entries 0 and 64. From then on each step replaces
    // the oldest of 128 entries, so pad needs room for 128.
    pad[p & 127] = pad[(p + 1) & 127] ^ pad[(p + 65) & 127];
    std::uint8_t* w = Words + 4 * i;
    const std::uint32_t v = (std::uint32_t(w[0]) | (std::uint32_t(w[1]) << 8) | (std::uint32_t(w[2]) << 16) |
                             (std::uint32_t(w[3]) << 24)) ^ pad[p & 127];
    w[0] = std::uint8_t(v);
    w[1] = std::uint8_t(v >> 8);
    w[2] = std::uint8_t(v >> 16);
    w[3] = std::uint8_t(v >> 24);
    D.DescramblePos = std::int32_t(p + 1);
  }
}

namespace rawloader {
// The last value bounds the positions one byte can carry. Runs and zero lengths pack many
// positions into few bits, so the coded formats get a high bound.
const TIXRawLoader kodak_dc40{kodak_dc40_load_raw, "kodak_dc40_load_raw", 64};
const TIXRawLoader kodak_blockdiff{kodak_blockdiff_load_raw, "kodak_blockdiff_load_raw", 64};
const TIXRawLoader kodak_ycc{kodak_ycc_load_raw, "kodak_ycc_load_raw", 64};
const TIXRawLoader sony_f828{sony_f828_load_raw, "sony_f828_load_raw", 1.0};
}  // namespace rawloader
