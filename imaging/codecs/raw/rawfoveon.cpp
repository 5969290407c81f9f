// Camera RAW: Foveon X3 files (three stacked layers a pixel): the header, the
// coded layers, and the noise and colour treatment that replaces the balance.
// The treatment is 32-bit integer arithmetic that wraps, so its products and
// sums are taken in unsigned arithmetic.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"

namespace {

inline std::int32_t add32(std::int32_t A, std::int32_t B) { return raw_wrap_add(A, B); }
inline std::int32_t sub32(std::int32_t A, std::int32_t B) { return std::int32_t(std::uint32_t(A) - std::uint32_t(B)); }
inline std::int32_t mul32(std::int32_t A, std::int32_t B) { return std::int32_t(std::uint32_t(A) * std::uint32_t(B)); }
/// The product as an unsigned 32-bit value shifted right.
inline std::int32_t umul_shr(std::int32_t A, std::int32_t B, int S) {
  // The low 32 bits of the product are shifted as unsigned, so a square stays positive for either
  // sign: -200 squared is 40000, and 40000 >> 14 is 2. A negative product would come out as a
  // large positive number.
  return std::int32_t((std::uint32_t(A) * std::uint32_t(B)) >> S);
}

inline std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The mark as le32 reads it: the first byte in the file, 'C' (0x43), ends up lowest.
constexpr std::uint32_t kCamf = 0x464D4143;  // "CAMF"
constexpr std::size_t kTextField = 63;       // Make and Model fields hold 64 bytes with their terminator
constexpr int kCodes = 1024;

struct TRun {
  std::int16_t Value, Count;
};

/// A curve as (length, values) from its runs of equal values.
std::vector<std::int16_t> expand(std::initializer_list<TRun> Runs) {
  // Slot 0 is kept for the length and filled in last. Curve 2 has runs of 1 + 2 + 1 + 2 + 2 + 2 +
  // 3 + 7 = 20 values, so it reads 20, 0, 1, 1, 2 and so on.
  std::vector<std::int16_t> c{0};
  for (const TRun& r : Runs) c.insert(c.end(), std::size_t(r.Count), r.Value);
  c[0] = std::int16_t(c.size() - 1);
  return c;
}

const std::vector<std::int16_t>& curves(int Which) {
  // Built once, on first use, and kept until the program ends, so the data pointers taken from
  // these vectors stay valid.
  static const std::vector<std::int16_t> all[5] = {
      expand({{0, 1},  {1, 1},  {2, 2},  {3, 1},  {4, 1},  {5, 1},  {6, 2},  {7, 1},  {8, 1},
              {9, 2},  {10, 1}, {11, 2}, {12, 1}, {13, 2}, {14, 2}, {15, 1}, {16, 2}, {17, 2},
              {18, 3}, {19, 2}, {20, 3}, {21, 3}, {22, 3}, {23, 5}, {24, 5}, {25, 8}, {26, 14}}),
      expand({{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 7}}),
      expand({{0, 1}, {1, 2}, {2, 2}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 3}, {9, 2}, {10, 4},
              {11, 3}, {12, 6}, {13, 8}, {14, 32}}),
      expand({{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 2}, {7, 3}, {8, 2}, {9, 3}, {10, 3},
              {11, 5}, {12, 9}}),
      expand({{0, 1},  {1, 2},  {2, 1},  {3, 2},  {4, 1},  {5, 1},  {6, 2},  {7, 2},  {8, 1},  {9, 2},
              {10, 1}, {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 2}, {16, 2}, {17, 2}, {18, 3}, {19, 3},
              {20, 3}, {21, 4}, {22, 5}, {23, 5}, {24, 8}, {25, 12}, {26, 37}}),
  };
  // A number outside 1 to 5 gets the nearest curve.
  return all[std::clamp(Which, 1, 5) - 1];
}

const float kMultiplier[3] = {1.0321f, 1.0f, 1.1124f};
// Each row holds one layer's weights in units of 1/16384, in the order of w in
// response_correction: three squares, three cross products, three cubes.
const std::int32_t kWeight[3][9] = {
    {4141, 37726, 11265, -30437, 16066, -41102, 326, -413, 362},
    {1770, -1316, 3480, -2139, 213, -4998, -2381, 3496, -2008},
    {-3838, -24025, -12968, 20144, -12195, 30272, -631, -2025, 822},
};
// In units of 1/8192. Each row sums to 5922 or 5923, so a grey pixel stays grey: three samples of
// 1000 all become 723.
const std::int32_t kOutput[3][3] = {{7576, -2933, 1279}, {-11594, 29911, -12394}, {4000, -18850, 20772}};
const double kFoveonMatrix[3][3] = {
    {2.0343955, -0.727533, -0.3067457}, {-0.2287194, 1.231793, -0.0028293}, {-0.0086152, -0.153336, 1.1617814}};

// Decodes the three layers as differences from the pixel to the left, using one code tree for all
// of them. The 6144 table bytes start at 260, and the coded rows are read straight on from the
// table's end at 6404 with no seek between.
void foveon_x3_load_raw(TIXRawDecoder& D) {
  std::uint8_t table[kCodes * 6];
  raw_seek(D, 260);
  raw_read_exact(D, table, sizeof table);
  std::int16_t diff[kCodes];
  std::uint32_t codes[kCodes];
  // The first 2048 bytes are the differences and the next 4096 their codes. Entry i of one belongs
  // to entry i of the other, which is why a leaf needs to store only the index.
  for (int i = 0; i < kCodes; ++i) {
    diff[i] = std::int16_t(table[2 * i] | (table[2 * i + 1] << 8));
    codes[i] = le32(table + 2 * kCodes + 4 * i);
  }
  // The pool has to be empty before the tree is built, because the decoding loop below takes node
  // 0 as the root.
  reset_huffman_pool(D);
  foveon_build_tree(D, codes, 0);

  std::uint32_t word = 0;
  // The bit number last used in word. Starting at -1 rather than 0 keeps the first row from
  // skipping a word.
  int bit = -1;
  std::uint8_t b[4];
  set_progress_rows(D, D.RawHeight);
  for (int row = 0; row < D.RawHeight; ++row) {
    raw_loader_progress(D, row);
    // The predictors restart at zero in each row, so differences never carry over from the row
    // above.
    std::int32_t pred[3] = {};
    // Rows start on a fresh word; one that ended on a word's last bit is followed by a spare word.
    if (bit == 0) raw_skip(D, 4);
    // With 0 here the next step wraps to 31 and loads a new word, dropping what is left of the old
    // one.
    bit = 0;
    const int r = row - D.TopMargin;
    // Rows and columns in the margins are still decoded: codes vary in length, so the next pixel
    // can only be found by reading through them.
    const bool active = r >= 0 && r < D.Height;
    for (int col = 0; col < D.RawWidth; ++col) {
      for (int c = 0; c < 3; ++c) {
        int n = 0;
        while (D.Nodes[std::size_t(n)].Left) {
          // Bits are used from 31 down to 0. The step from 0 wraps to 31, which is the moment to
          // fetch four more bytes.
          bit = (bit - 1) & 31;
          if (bit == 31) {
            raw_read_exact(D, b, 4);
            // The word is put together with its first byte on top, whatever D.ByteOrder says.
            word = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
          }
          n = (word >> bit) & 1 ? D.Nodes[std::size_t(n)].Right : D.Nodes[std::size_t(n)].Left;
        }
        pred[c] = add32(pred[c], diff[D.Nodes[std::size_t(n)].Leaf]);
      }
      const int k = col - D.LeftMargin;
      if (active && k >= 0 && k < D.Width) {
        std::uint16_t* px = &D.Image[(std::size_t(r) * std::size_t(D.ImageWidth) + std::size_t(k)) * 4];
        // A prediction of zero or less writes nothing and leaves the sample at the zero Image
        // started with.
        for (int c = 0; c < 3; ++c)
          if (pred[c] > 0) px[c] = std::uint16_t(pred[c]);
      }
    }
  }
}

// ---- the treatment, pass by pass --------------------------------------------------------

struct TFoveonImage {
  // A view of the decoder's Image that the passes change in place. Its row stride is W, while the
  // loader writes with ImageWidth, so the passes rely on the two being equal.
  TIXRawDecoder& D;
  int W, H;
  std::uint16_t* At(int Row, int Col) const {
    return &D.Image[(std::size_t(Row) * std::size_t(W) + std::size_t(Col)) * 4];
  }
};

template <class T>
std::vector<T> work_buffer(std::size_t Count) {
  // The buffer starts zero-filled. Running out of memory is reported under the name of the whole
  // stage rather than as a bare bad_alloc.
  try {
    return std::vector<T>(Count);
  } catch (const std::bad_alloc&) {
    raw_out_of_memory("foveon_interpolate()");
  }
}

// Strengthens each step from the left neighbour, then adds a polynomial of second and third degree
// that mixes the three layers, and scales each layer by its multiplier.
void response_correction(const TFoveonImage& I) {
  for (int row = 0; row < I.H; ++row) {
    std::int32_t prev[3];
    for (int c = 0; c < 3; ++c) prev[c] = I.At(row, 0)[c];
    for (int col = 0; col < I.W; ++col) {
      std::uint16_t* p = I.At(row, col);
      std::int32_t ip[3], w[3][3];
      for (int c = 0; c < 3; ++c) {
        const std::int32_t diff = std::int32_t(p[c]) - prev[c];
        // Keeps the sample as it was before correction, since p[c] is overwritten below and the
        // next column needs the original step.
        prev[c] = p[c];
        // 13107 / 16384 is about 0.8. Going from 1000 to 1128, diff is 128, t is 128 + 1 = 129 and
        // ip is 1128 + 103 = 1231. Going from 1128 to 1000, t is -127 and ip is 1000 - 101 = 899.
        const std::int32_t t = add32(diff, umul_shr(diff, diff, 14));
        ip[c] = add32(p[c], shift_toward_zero(mul32(t, 13107), 14));
      }
      for (int c = 0; c < 3; ++c) {
        // The square has to come first because the cube on the next line is made from it. Over the
        // three rounds w[1] becomes the products of layers 0 and 1, 0 and 2, 1 and 2, matching the
        // order of kWeight.
        w[0][c] = umul_shr(ip[c], ip[c], 14);
        w[2][c] = umul_shr(ip[c], w[0][c], 14);
        w[1][2 - c] = umul_shr(ip[(c + 1) % 3], ip[(c + 2) % 3], 14);
      }
      for (int c = 0; c < 3; ++c) {
        std::int32_t v = 0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) v = add32(v, mul32(kWeight[c][i * 3 + j], w[i][j]));
        const double x = double(add32(shift_toward_zero(v, 14), ip[c])) * kMultiplier[c];
        p[c] = std::uint16_t(std::clamp(x, 0.0, 32000.0));
      }
    }
  }
}

/// Rows 2..H-3 with a ring of five rows, each filled by Enter as it comes in
/// (up to two rows below the current one), before Visit changes the current row.
template <class Entry, class EnterFn, class VisitFn>
void ring_pass(const TFoveonImage& I, EnterFn Enter, VisitFn Visit) {
  std::vector<Entry> ring = work_buffer<Entry>(std::size_t(5) * std::size_t(I.W));
  // Five lines are enough: row 7 reuses the slot of row 2 (7 % 5 = 2), and it enters when row 5 is
  // visited, which needs rows 3 to 7 only.
  const auto line = [&](int Row) { return &ring[std::size_t(Row % 5) * std::size_t(I.W)]; };
  int entered = 0;
  for (int row = 2; row < I.H - 2; ++row) {
    // The first visit enters rows 0 to 4, later ones a single row. Since a row is entered before
    // it is changed, the sums hold values from before the pass, even for the rows above.
    for (; entered <= row + 2; ++entered) Enter(entered, line(entered));
    const Entry* r[5] = {line(row - 2), line(row - 1), line(row), line(row + 1), line(row + 2)};
    Visit(row, r);
  }
}

// Sharpens layer 0 alone. Enter blurs along the row with weights 1, 4, 6, 4, 1 over 16, and Visit
// applies the same weights down the column. The outer two rows and columns keep their values.
void sharpen(const TFoveonImage& I) {
  ring_pass<std::int32_t>(
      I,
      [&](int Row, std::int32_t* Out) {
        for (int col = 2; col < I.W - 2; ++col) {
          const auto s = [&](int k) { return std::int32_t(I.At(Row, col + k)[0]); };
          Out[col] = ((s(-1) + s(1)) * 4 + s(0) * 6 + s(-2) + s(2) + 8) >> 4;
        }
      },
      [&](int Row, const std::int32_t* const* R) {
        std::int32_t previous = 0;
        for (int col = 2; col < I.W - 2; ++col) {
          const std::int32_t s = shift_toward_zero((R[1][col] + R[3][col]) * 4 + R[2][col] * 6 + R[0][col] + R[4][col] + 8, 4);
          // The first column has no blurred value to its left, so it uses its own. What is carried
          // on is s, not the mixed u, so the influence reaches one column only.
          const std::int32_t p = col == 2 ? s : previous;
          previous = s;
          const std::int32_t u = shift_toward_zero(s * 7 + p, 3);
          std::uint16_t* px = I.At(Row, col);
          // A quarter of the distance from the blurred value is added: 1000 against a blur of 900
          // becomes 1025. The result is held to 0 to 10000.
          px[0] = std::uint16_t(std::clamp(px[0] + shift_toward_zero(px[0] - u, 2), 0, 10000));
        }
      });
}

// Limits each sample to the range of its eight neighbours in the same layer: 900 among values of
// 200 to 240 becomes 240. It works in place, so the row above has already been treated and the row
// below has not. Images under 3 x 3 pass through unchanged.
void despeckle(const TFoveonImage& I) {
  for (int row = 1; row < I.H - 1; ++row) {
    // The left neighbour counts with its value from before this pass.
    std::int32_t left[3];
    for (int c = 0; c < 3; ++c) left[c] = I.At(row, 0)[c];
    for (int col = 1; col < I.W - 1; ++col) {
      std::uint16_t* p = I.At(row, col);
      for (int c = 0; c < 3; ++c) {
        std::int32_t lo = left[c], hi = left[c];
        const auto take = [&](int r, int k) {
          const std::int32_t v = I.At(r, k)[c];
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        };
        take(row, col + 1);
        for (int k = col - 1; k <= col + 1; ++k) {
          take(row - 1, k);
          take(row + 1, k);
        }
        left[c] = p[c];
        p[c] = std::uint16_t(std::clamp<std::int32_t>(p[c], lo, hi));
      }
    }
  }
}

// Pulls each pixel toward the average colour of the 5 x 5 square around it while keeping roughly
// its own brightness, then draws its three layers closer together.
void chroma_smoothing(const TFoveonImage& I) {
  const std::int16_t* c1 = curves(1).data();
  const std::int16_t* c2 = curves(2).data();
  using TSums = std::array<std::int32_t, 3>;
  ring_pass<TSums>(
      I,
      [&](int Row, TSums* Out) {
        for (int col = 2; col < I.W - 2; ++col)
          for (int c = 0; c < 3; ++c) {
            std::int32_t s = 0;
            for (int k = -2; k <= 2; ++k) s += I.At(Row, col + k)[c];
            Out[col][std::size_t(c)] = s;
          }
      },
      [&](int Row, const TSums* const* R) {
        for (int col = 2; col < I.W - 2; ++col) {
          std::uint16_t* px = I.At(Row, col);
          std::int32_t sum[3] = {}, x[3];
          for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 5; ++k) sum[c] = add32(sum[c], R[k][col][std::size_t(c)]);
          // 1500 is 25 times the 60 added to the single pixel below, so both sides of the ratio
          // carry the same offset. It also keeps the divisor above zero in black areas.
          const std::int32_t total = add32(add32(add32(1500, sum[0]), sum[1]), sum[2]);
          // The pixel's brightness over that of the square, as a 16-bit fraction. With 100
          // everywhere it is 360 * 65536 / 9000 = 2621, and 2621 * 2500 >> 16 gives back 99.
          const std::int32_t k = std::int32_t(std::uint32_t(60 + px[0] + px[1] + px[2]) << 16) / total;
          for (int c = 0; c < 3; ++c) {
            // Curve 1 limits the pull toward the neighbourhood colour to 27 either way.
            const std::int32_t a = curve_lookup(sub32(shift_toward_zero(mul32(k, sum[c]), 16), px[c]), c1);
            const std::int32_t b = a + px[c] - 13 - (c == 1 ? 1 : 0);
            x[c] = b - curve_lookup(b, c2);
          }
          // The middle layer counts twice in this mean. Layers of 100, 80, 100 give h = 90, and
          // curve 2 turns the distances of 10 and -10 into 6 and -6, leaving 94, 86, 94.
          const std::int32_t h = shift_toward_zero(add32(add32(x[0], mul32(2, x[1])), x[2]), 2);
          for (int c = 0; c < 3; ++c) px[c] = std::uint16_t(std::max(sub32(x[c], curve_lookup(sub32(x[c], h), c2)), 0));
        }
      });
}

void output_matrix(const TFoveonImage& I) {
  for (int row = 0; row < I.H; ++row)
    for (int col = 0; col < I.W; ++col) {
      std::uint16_t* p = I.At(row, col);
      // The results wait in out because each of them needs all three old samples.
      std::int32_t out[3];
      for (int i = 0; i < 3; ++i) {
        // Half of 8192, so that the shift by 13 rounds positive sums to the nearest value.
        std::int32_t v = 4096;
        for (int j = 0; j < 3; ++j) v = add32(v, mul32(kOutput[i][j], p[j]));
        out[i] = std::clamp(shift_toward_zero(v, 13), 0, 24000);
      }
      for (int i = 0; i < 3; ++i) p[i] = std::uint16_t(out[i]);
    }
}

/// Passes 6 and 7: a quarter-size image smoothed upwards, then low-pass lines
/// across and down it that pull each pixel toward the local colour.
void low_frequency_correction(const TFoveonImage& I) {
  // Up to three rows and columns beyond a multiple of 4 belong to no block and are left
  // uncorrected.
  const int qh = I.H / 4, qw = I.W / 4;
  std::vector<std::int32_t> quarter = work_buffer<std::int32_t>(std::size_t(qh) * std::size_t(qw) * 3);
  const auto q = [&](int r, int c) { return &quarter[(std::size_t(r) * std::size_t(qw) + std::size_t(c)) * 3]; };
  // Runs from the bottom up because each block takes 1840/4096 of the finished block below it. The
  // rest is 16 * 141 = 2256 parts of its own mean, so the weights add up to 4096 and a flat area
  // keeps its value.
  for (int br = qh - 1; br >= 0; --br)
    for (int bc = 0; bc < qw; ++bc) {
      std::int32_t s[3] = {};
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          for (int c = 0; c < 3; ++c) s[c] += I.At(br * 4 + y, bc * 4 + x)[c];
      for (int c = 0; c < 3; ++c)
        q(br, bc)[c] = br == qh - 1 ? s[c] >> 4 : shift_toward_zero(add32(mul32(q(br + 1, bc)[c], 1840), mul32(s[c], 141)), 12);
    }

  const int h4 = I.H & ~3, w4 = I.W & ~3;
  if (h4 == 0 || w4 == 0) return;
  // Three lines of three values a column: A is the block row filtered right to left, B is A
  // filtered left to right, and C filters B down the image.
  std::vector<std::int32_t> lines = work_buffer<std::int32_t>(std::size_t(w4) * 9);
  std::int32_t* A = lines.data();
  std::int32_t* B = A + std::size_t(w4) * 3;
  std::int32_t* C = B + std::size_t(w4) * 3;
  const std::int16_t* dc[3] = {curves(3).data(), curves(4).data(), curves(5).data()};
  for (int row = 0; row < h4; ++row) {
    // A depends on the block row alone, so it is renewed every fourth row.
    if (row % 4 == 0) {
      // Each line starts from its first value, so the filter starts settled.
      std::int32_t a[3];
      // The weights 1485 and 6707 used by all three filters add up to 8192, which the shift by 13
      // takes out again, so a constant colour passes through them almost unchanged.
      for (int c = 0; c < 3; ++c) a[c] = q(row / 4, (w4 - 1) / 4)[c];
      for (int col = w4 - 1; col >= 0; --col)
        for (int c = 0; c < 3; ++c) A[col * 3 + c] = a[c] = shift_toward_zero(add32(mul32(q(row / 4, col / 4)[c], 1485), mul32(a[c], 6707)), 13);
    }
    std::int32_t b[3] = {A[0], A[1], A[2]};
    for (int col = 0; col < w4; ++col)
      for (int c = 0; c < 3; ++c) B[col * 3 + c] = b[c] = shift_toward_zero(add32(mul32(A[col * 3 + c], 1485), mul32(b[c], 6707)), 13);
    // C carries over from one row to the next, so the rows must be taken in order from the top.
    for (int i = 0; i < w4 * 3; ++i)
      C[i] = row == 0 ? B[i] : shift_toward_zero(add32(mul32(C[i], 6707), mul32(B[i], 1485)), 13);
    for (int col = 0; col < w4; ++col) {
      std::uint16_t* p = I.At(row, col);
      const std::int32_t* cc = C + col * 3;
      const std::int32_t den = add32(add32(add32(60, cc[0]), cc[1]), cc[2]);
      // The wrapping sums could cancel out to zero, which cannot be divided by; such a pixel keeps
      // its value.
      if (den == 0) continue;
      // Scales the local colour to the pixel's own brightness. With cc at 100, 100, 100 and a
      // pixel of 220, 200, 180, k is 660 * 65536 / 360 = 120149 and the target is 183 for each
      // layer.
      const std::int32_t k = std::int32_t(std::uint32_t(60 + p[0] + p[1] + p[2]) << 16) / den;
      std::int32_t d[3];
      for (int c = 0; c < 3; ++c) d[c] = curve_lookup(sub32(shift_toward_zero(mul32(cc[c], k), 16), p[c]), dc[c]);
      // An eighth of the summed corrections is taken back from each layer. In the example d is
      // -13, -9, 2 and h is -2, giving 209, 193, 184.
      const std::int32_t h = shift_toward_zero(d[0] + d[1] + d[2], 3);
      for (int c = 0; c < 3; ++c) p[c] = std::uint16_t(std::max(p[c] + d[c] - h, 0));
    }
  }
}

}  // namespace

std::int32_t curve_lookup(std::int32_t I, const std::int16_t* Curve) {
  const std::int32_t n = Curve[0];
  const std::int16_t* c = Curve + 1;
  if (I <= -n) return -c[n - 1] - 1;
  if (I < 0) return -c[-I];
  if (I < n) return c[I];
  return c[n - 1] + 1;
}

const std::int16_t* foveon_curve(int Which) { return curves(Which).data(); }

namespace {

/// The first entry of the code table holding each code, in an open-addressed
/// table of twice as many slots: nothing allocated, a probe or two a lookup.
class TCodeIndex {
 public:
  // A code that occurs twice keeps its first index, as a slot already used is not written again.
  // The 1024 entries fill at most half of the slots, so the search for a free one always ends.
  explicit TCodeIndex(const std::uint32_t* Codes) {
    for (int i = 0; i < kCodes; ++i) {
      std::size_t at = Slot(Codes[i]);
      while (used_[at] && codes_[at] != Codes[i]) at = (at + 1) & kMask;
      if (!used_[at]) {
        used_[at] = true;
        codes_[at] = Codes[i];
        index_[at] = std::int16_t(i);
      }
    }
  }
  /// The entry's position, or -1 when no entry holds the code.
  int Find(std::uint32_t Code) const {
    for (std::size_t at = Slot(Code); used_[at]; at = (at + 1) & kMask)
      if (codes_[at] == Code) return index_[at];
    return -1;
  }

 private:
  static constexpr std::size_t kSlots = 2 * kCodes, kMask = kSlots - 1;
  static_assert((kSlots & kMask) == 0 && kSlots == 2048, "Slot keeps 11 bits");
  // The top 11 bits of the 32-bit product, a number from 0 to 2047.
  static std::size_t Slot(std::uint32_t Code) { return std::size_t((Code * 2654435761u) >> 21); }
  std::array<std::uint32_t, kSlots> codes_{};
  std::array<std::int16_t, kSlots> index_{};
  std::array<bool, kSlots> used_{};
};

// A code carries its length in the top 5 bits and its bits in the low 27. The node is a leaf if
// the table holds that code; otherwise both one-bit extensions are built, left subtree first.
void build_tree(TIXRawDecoder& D, const TCodeIndex& Index, std::uint32_t Code) {
  const int node = take_huffman_node(D);
  // Code 0 is the root, of length 0. It is not looked up, because a table entry of 0 would turn
  // the whole tree into a single leaf.
  if (Code) {
    const int leaf = Index.Find(Code);
    if (leaf >= 0) {
      D.Nodes[std::size_t(node)].Leaf = leaf;
      return;
    }
  }
  // At length 27 there is no room for another bit, so the branch ends without children. A table
  // with gaps can use up the node pool before that, which take_huffman_node reports.
  if ((Code >> 27) > 26) return;
  // Length goes up by one and the bits move left: length 2 with bits 10 leads to length 3 with
  // bits 100, and next + 1 gives 101.
  const std::uint32_t next = (((Code >> 27) + 1) << 27) | ((Code & 0x3FFFFFF) << 1);
  // The link is set before the call because the call takes this very node. The right link can only
  // be set once the left subtree has taken all of its nodes.
  D.Nodes[std::size_t(node)].Left = D.FreeNode;
  build_tree(D, Index, next);
  D.Nodes[std::size_t(node)].Right = D.FreeNode;
  build_tree(D, Index, next + 1);
}

}  // namespace

void foveon_build_tree(TIXRawDecoder& D, const std::uint32_t* Codes, std::uint32_t Code) {
  const TCodeIndex index(Codes);
  build_tree(D, index, Code);
}

// Follows the file from its end: the last four bytes locate the directory, the word after its CAMF
// mark locates a list of names and values, and that text runs up to the directory. The sensor size
// comes from the file's header.
void parse_foveon(TIXRawDecoder& D) {
  D.ByteOrder = 0x4949;
  if (D.FileSize < 4) return;
  raw_seek(D, D.FileSize - 4);
  const std::int64_t dir = read_order32(D);
  raw_seek(D, dir);
  // The directory's values are read in blocks until the CAMF mark.
  std::vector<std::uint8_t> block(65536);
  std::int64_t off = -1;
  for (bool found = false; !found;) {
    const std::int64_t at = raw_tell(D);
    // Only whole words are compared, so the mark is found at multiples of 4 from the directory's
    // start. A rest of under four bytes counts as nothing and ends the search.
    const int got = raw_read_some(D, block.data(), std::int32_t(block.size())) / 4 * 4;
    if (got == 0) return;
    for (int i = 0; i < got; i += 4)
      if (le32(&block[std::size_t(i)]) == kCamf) {
        found = true;
        raw_seek(D, at + i + 4);
        break;
      }
    // Goes back over the bytes of an incomplete word, so that the next block starts on a word
    // again.
    if (!found) raw_seek(D, at + got);
  }
  off = read_order32(D);
  raw_seek(D, off + 8);
  const std::int64_t n = read_order32(D);
  // The text starts after 24 bytes and 8 more for each of the n entries: with off 5000 and n 10
  // that is 5104. In 64 bits this cannot overflow for any 32-bit n.
  const std::int64_t start = off + (n + 3) * 8;
  // A text area outside the file, or one that ends before it starts, names no camera.
  if (start < 0 || start >= dir || dir > D.FileSize) return;
  std::vector<std::uint8_t> area;
  try {
    area.resize(std::size_t(dir - start));
  } catch (const std::bad_alloc&) {
    raw_out_of_memory("parse_foveon()");
  }
  raw_seek(D, start);
  raw_read_exact(D, area.data(), std::int64_t(area.size()));
  std::vector<std::string> strings(1);
  // Characters take two bytes, of which the first is kept; a zero there ends the string. An odd
  // last byte is ignored.
  for (std::size_t i = 0; i + 1 < area.size(); i += 2) {
    if (area[i]) strings.back() += char(area[i]);
    else strings.emplace_back();
  }
  for (std::size_t i = 0; i + 1 < strings.size(); ++i) {
    std::string* target = strings[i] == "CAMMANUF" ? &D.Make : strings[i] == "CAMMODEL" ? &D.Model : nullptr;
    // Moving i onto the value keeps a value that happens to spell one of the names from being
    // taken as a name itself.
    if (target) *target = strings[++i].substr(0, kTextField);
  }
  raw_seek(D, 248);
  D.RawWidth = std::int32_t(read_order32(D));
  D.RawHeight = std::int32_t(read_order32(D));
}

void foveon_colour_matrix(TIXRawDecoder& D) {
  // Row i is scaled by the gain of channel i. The fourth column of ColourMatrix is not touched.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) D.ColourMatrix[i][j] = float(kFoveonMatrix[i][j] * D.ChannelGain[i]);
  D.UseMatrix = true;
}

// The passes work in place, each on the result of the one before, so their order matters.
void foveon_interpolate(TIXRawDecoder& D, unsigned PassMask) {
  const TFoveonImage I{D, D.Width, D.Height};
  if (I.W <= 0 || I.H <= 0) return;
  // The neighbourhood passes need five rows and five columns.
  const bool large = I.W >= 5 && I.H >= 5;
  if (PassMask & 1) response_correction(I);
  if ((PassMask & 2) && large) sharpen(I);
  if (PassMask & 4) despeckle(I);
  if ((PassMask & 8) && large) chroma_smoothing(I);
  if (PassMask & 16) output_matrix(I);
  // 96 covers bits 5 and 6: passes 6 and 7 share one routine, and either bit runs both.
  if (PassMask & 96) low_frequency_correction(I);
}

namespace rawloader {
// Three codes of at least a bit each make a pixel.
const TIXRawLoader foveon_x3{foveon_x3_load_raw, "foveon_x3_load_raw", 8.0 / 3};
}  // namespace rawloader
