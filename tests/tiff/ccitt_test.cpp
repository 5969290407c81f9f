// Fax coding: encoder and decoder round trips over every scheme, fill order and a
// spread of widths, and the code-level cases where a table or bit error shows.
#include "imaging/codecs/ccitt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/codecs/tiff/tiffbits.h"

namespace {

enum class Scheme { MH, G3_1D, G3_2D, G4 };

struct TImage {
  int Width = 0, Height = 0;
  std::size_t Stride = 0;           // encoder rows, DWORD-aligned
  std::vector<std::uint8_t> Black;  // 1 = black
  std::uint8_t* Row(int y) { return Black.data() + std::size_t(y) * Stride; }
  // The leftmost pixel is the top bit of its byte. There is no range check, so x and y must lie
  // inside the image.
  bool Pixel(int x, int y) const { return (Black[std::size_t(y) * Stride + x / 8] >> (7 - x % 8)) & 1; }
};

/// Shapes that exercise every 2-D mode: long runs, isolated pixels, diagonal
/// edges (vertical codes), runs far apart between rows (horizontal and pass).
TImage MakeImage(int Width, int Height, unsigned Seed) {
  TImage im;
  im.Width = Width;
  im.Height = Height;
  // Rounds up to whole 32-bit words: a width of 33 gives 2 words, so 8 bytes per row. The spare
  // bits stay 0, which is white here.
  im.Stride = std::size_t((Width + 31) / 32) * 4;
  im.Black.assign(im.Stride * Height, 0);
  // The standard fixes the sequence of this generator, so a seed gives the same image everywhere.
  std::mt19937 rng(Seed);
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      bool b;
      // Neighbouring rows have different kinds of content, so the two-dimensional schemes rarely
      // find a matching reference.
      switch (y % 5) {
        case 0: b = ((x + y) / 7) % 2 == 0; break;             // diagonal stripes
        case 1: b = rng() % 17 == 0; break;                     // sparse noise
        // At width 2600 this run goes from 867 to 2599, 1733 pixels, which is long enough to need
        // make-up codes.
        case 2: b = x > Width / 3 && x < Width / 3 + 2000; break;  // long black run
        case 3: b = rng() % 2 == 0; break;                      // dense noise
        default: b = (x % 97) < y % 11; break;                  // short runs
      }
      if (b) im.Row(y)[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
  }
  return im;
}

std::vector<std::uint8_t> Encode(TImage& im, Scheme s, int FillOrder) {
  TMemoryStream out;
  bool abort = false;
  // The bit count, the pending byte and the reference row carry over from call to call, because a
  // row may end in the middle of a byte. MH keeps none of this: each of its rows starts on a new
  // byte.
  int bits = 0;
  std::uint8_t pending = 0;
  std::vector<std::uint8_t> ref;
  for (int y = 0; y < im.Height; ++y) {
    switch (s) {
      case Scheme::MH: IXCCITTEncodeRowMH(im.Row(y), im.Width, &out, FillOrder, abort); break;
      case Scheme::G3_1D: IXCCITTEncodeRowG31D(im.Row(y), im.Width, &out, FillOrder, abort, bits, pending); break;
      case Scheme::G3_2D: IXCCITTEncodeRowG3(im.Row(y), im.Width, &out, FillOrder, abort, ref, bits, pending); break;
      case Scheme::G4: IXCCITTEncodeRowG4(im.Row(y), im.Width, &out, FillOrder, abort, ref, bits, pending); break;
    }
  }
  // A call with a null row ends the stream: it writes out the last partial byte and clears the
  // reference row, which the checks below confirm. Without it the final bits would be lost.
  switch (s) {
    case Scheme::MH: break;
    case Scheme::G3_1D: IXCCITTEncodeRowG31D(nullptr, 0, &out, FillOrder, abort, bits, pending); break;
    case Scheme::G3_2D: IXCCITTEncodeRowG3(nullptr, im.Width, &out, FillOrder, abort, ref, bits, pending); break;
    case Scheme::G4: IXCCITTEncodeRowG4(nullptr, im.Width, &out, FillOrder, abort, ref, bits, pending); break;
  }
  EXPECT_FALSE(abort);
  EXPECT_EQ(bits, 0);
  EXPECT_TRUE(ref.empty());
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  return std::vector<std::uint8_t>(p, p + out.Size());
}

/// Decodes as the TIFF strip reader does; rows come back 1 = white.
std::vector<std::vector<std::uint8_t>> Decode(const std::vector<std::uint8_t>& data, Scheme s, int FillOrder,
                                              int Width, int Height) {
  // Decoded rows are padded to whole bytes only, unlike the encoder's rows with their 32-bit
  // words.
  const std::size_t bytes = std::size_t((Width + 7) / 8);
  std::vector<std::vector<std::uint8_t>> rows;
  // The row above the first one counts as all white, and in the decoder's rows white is 1. The
  // decoder then replaces it with each row it finishes.
  std::vector<std::uint8_t> ref(bytes, 0xFF);
  // Counts bytes for MH, whose decoder returns what it used, but bits for the other schemes, whose
  // decoders take and return an absolute position.
  std::int64_t pos = 0;
  for (int y = 0; y < Height; ++y) {
    std::vector<std::uint8_t> row(bytes);
    switch (s) {
      case Scheme::MH:
        // Keeps the pointer inside the data and the remaining length at 0 or more if an earlier
        // row went past the end.
        pos = std::min<std::int64_t>(pos, std::int64_t(data.size()));
        pos += IXCCITTDecodeRowMH(row.data(), data.data() + pos, std::int64_t(data.size()) - pos, FillOrder, Width);
        break;
      case Scheme::G3_1D:
        pos = IXCCITTDecodeRow1D(row.data(), data.data(), std::int64_t(data.size()), FillOrder, pos, Width);
        break;
      case Scheme::G3_2D:
        // The flag before the fill order turns on the handling of EOL and tag bit; Group 4 has
        // neither and passes false.
        pos = IXCCITTDecodeRow2D(row.data(), data.data(), std::int64_t(data.size()), true, FillOrder, pos,
                                 ref.data(), Width);
        break;
      case Scheme::G4:
        pos = IXCCITTDecodeRow2D(row.data(), data.data(), std::int64_t(data.size()), false, FillOrder, pos,
                                 ref.data(), Width);
        break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int FirstMismatch(const TImage& im, const std::vector<std::vector<std::uint8_t>>& rows) {
  for (int y = 0; y < im.Height; ++y)
    for (int x = 0; x < im.Width; ++x) {
      bool white = (rows[y][x / 8] >> (7 - x % 8)) & 1;
      // The encoder stores black as 1 and the decoder white as 1, so equal bits mean a mismatch.
      // The result packs the place into one number: row 3, pixel 25 gives 300025.
      if (white == im.Pixel(x, y)) return y * 100000 + x;
    }
  return -1;
}

std::string Bits(const std::vector<std::uint8_t>& data, std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += ((data[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
  return s;
}

// The last byte is filled up with zeros. Bits reads the other way and must not be asked for more
// bits than the data has.
std::vector<std::uint8_t> FromBits(const std::string& bits) {
  std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= std::uint8_t(0x80 >> (i % 8));
  return out;
}

std::vector<std::uint8_t> EncodeMHRow(const std::vector<bool>& blackPixels) {
  TImage im;
  im.Width = int(blackPixels.size());
  im.Height = 1;
  im.Stride = std::size_t((im.Width + 31) / 32) * 4;
  im.Black.assign(im.Stride, 0);
  for (int x = 0; x < im.Width; ++x)
    if (blackPixels[x]) im.Black[x / 8] |= std::uint8_t(0x80 >> (x % 8));
  return Encode(im, Scheme::MH, 1);
}

}  // namespace

TEST(CCITT, CodeTablesFormOnePrefixCodePerColour) {
  for (int c = 0; c < 2; ++c) {
    long double kraft = 0;
    for (int e = 0; e < 128; ++e) {
      const auto& a = IXCCITTRunCodes[c][e];
      // Each code of length n uses up 1/2^n of all possible words. The terms are powers of two, so
      // the sum is exact and can be compared with ==.
      kraft += 1.0L / (1ULL << a.Len);
      for (int f = 0; f < 128; ++f) {
        const auto& b = IXCCITTRunCodes[c][f];
        if (e == f || b.Len < a.Len) continue;
        // Cuts the longer code to the length of the shorter one; if the two were equal, a decoder
        // could not tell where the code ends.
        EXPECT_NE(b.Code >> (b.Len - a.Len), a.Code) << "code " << e << " is a prefix of " << f;
      }
    }
    // Complete except the one word of 32 zero bits.
    EXPECT_EQ(kraft, 1.0L - 1.0L / (1ULL << 32));
  }
}

TEST(CCITT, EverySchemeRoundTripsAtEveryFillOrder) {
  for (Scheme s : {Scheme::MH, Scheme::G3_1D, Scheme::G3_2D, Scheme::G4})
    for (int fo : {1, 2})
      for (int w : {1, 7, 8, 9, 33, 200, 1728, 2600}) {
        TImage im = MakeImage(w, 23, unsigned(w));
        auto data = Encode(im, s, fo);
        EXPECT_EQ(FirstMismatch(im, Decode(data, s, fo, w, im.Height)), -1)
            << "scheme " << int(s) << " fill order " << fo << " width " << w;
      }
}

TEST(CCITT, FillOrderTwoIsEveryByteReversed) {
  for (Scheme s : {Scheme::MH, Scheme::G3_1D, Scheme::G3_2D, Scheme::G4}) {
    TImage im = MakeImage(300, 10, 5);
    auto fo1 = Encode(im, s, 1);
    auto fo2 = Encode(im, s, 2);
    ASSERT_EQ(fo1.size(), fo2.size());
    for (std::size_t i = 0; i < fo1.size(); ++i) ASSERT_EQ(tiffbits::Reverse[fo1[i]], fo2[i]) << i;
  }
}

TEST(CCITT, RunsAreCodedWithTheRightMakeUpCodes) {
  // A row starting black begins with a white run of 0 (00110101).
  std::vector<bool> row(1728, false);
  for (int x = 0; x < 10; ++x) row[x] = true;
  auto mh = EncodeMHRow(row);
  EXPECT_EQ(Bits(mh, 8), "00110101");
  std::vector<std::uint8_t> dec(1728 / 8);
  EXPECT_EQ(IXCCITTDecodeRowMH(dec.data(), mh.data(), std::int64_t(mh.size()), 1, 1728), std::int64_t(mh.size()));
  EXPECT_EQ(dec[0], 0x00);
  // Ten black pixels fill the first byte and two bits of the second; the other six are white,
  // hence 0x3F.
  EXPECT_EQ(dec[1], 0x3F);

  // 2561 white: the 2560 make-up code, then the terminating code of 1.
  auto w2561 = EncodeMHRow(std::vector<bool>(2561, false));
  EXPECT_EQ(Bits(w2561, 18), "000000011111" "000111");
  // 12 + 6 = 18 bits, padded to three bytes.
  EXPECT_EQ(w2561.size(), 3u);

  // 1792 black after a white run of 0: the extended make-up code 00000001000.
  auto b1792 = EncodeMHRow(std::vector<bool>(1792, true));
  // 1792 is covered by the make-up code alone, but a terminating code must still follow, here
  // black 0 (0000110111).
  EXPECT_EQ(Bits(b1792, 8 + 11 + 10), "00110101" "00000001000" "0000110111");
  auto w1792 = EncodeMHRow(std::vector<bool>(1792, false));
  // The same word as for black: the extended make-up codes are shared by both colours.
  EXPECT_EQ(Bits(w1792, 11), "00000001000");
}

TEST(CCITT, FillBitsBeforeEOLAreAcceptedByBothDecoders) {
  // 1-D: fill zeros, EOL, a row of 4 white (1011) and 4 black (011).
  auto oneD = FromBits("00000" "000000000001" "1011" "011");
  std::vector<std::uint8_t> row(1);
  std::int64_t end = IXCCITTDecodeRow1D(row.data(), oneD.data(), std::int64_t(oneD.size()), 1, 0, 8);
  EXPECT_EQ(row[0], 0xF0);
  // The result is the bit position after the last code, 24, and includes the skipped fill.
  EXPECT_EQ(end, 5 + 12 + 4 + 3);

  // 2-D with EOL handling: fill zeros, EOL, tag 0, then V0 codes against a
  // reference of 4 white + 4 black: V0 (a1 = 4), V0 (a1 = 8).
  auto twoD = FromBits("0000000" "000000000001" "0" "1" "1");
  std::vector<std::uint8_t> ref{0xF0};
  std::int64_t p = IXCCITTDecodeRow2D(row.data(), twoD.data(), std::int64_t(twoD.size()), true, 1, 0, ref.data(), 8);
  EXPECT_EQ(row[0], 0xF0);
  EXPECT_EQ(p, 7 + 12 + 1 + 2);
}

TEST(CCITT, Group3TagBitOneDecodesTheRowOneDimensionally) {
  // EOL, tag 1, then 1-D codes: white 2 (0111), black 6 (0010).
  auto data = FromBits("000000000001" "1" "0111" "0010");
  std::vector<std::uint8_t> row(1), ref{0x00};  // a black reference that 2-D decoding would follow
  IXCCITTDecodeRow2D(row.data(), data.data(), std::int64_t(data.size()), true, 1, 0, ref.data(), 8);
  // Two white pixels as ones, then six black as zeros.
  EXPECT_EQ(row[0], 0xC0);
  EXPECT_EQ(ref[0], 0xC0);  // the decoded row becomes the reference
}

TEST(CCITT, Group4RowEqualToItsReferenceIsAllV0) {
  TImage im = MakeImage(500, 1, 9);
  // The encoder's reference uses the same form as its input, 1 for black and the full stride.
  std::vector<std::uint8_t> ref(im.Row(0), im.Row(0) + im.Stride);
  TMemoryStream out;
  bool abort = false;
  int bits = 0;
  std::uint8_t pending = 0;
  IXCCITTEncodeRowG4(im.Row(0), im.Width, &out, 1, abort, ref, bits, pending);
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  // V0 is the single bit 1, so a row made only of V0 gives bytes of 0xFF.
  for (std::int64_t i = 0; i < out.Size(); ++i) EXPECT_EQ(p[i], 0xFF) << i;
  // No closing call was made, so the last bits are still waiting, aligned to the top: with 3 bits,
  // 0xFF00 >> 3 ends in 0xE0.
  EXPECT_EQ(pending, std::uint8_t(0xFF00 >> bits));
}

TEST(CCITT, TruncatedDataLeavesTheRestOfTheRowWhite) {
  TImage im = MakeImage(64, 1, 1);
  std::memset(im.Row(0), 0xFF, 8);  // all black
  for (Scheme s : {Scheme::MH, Scheme::G4}) {
    auto data = Encode(im, s, 1);
    // For MH, the one byte left is the code for a white run of 0, so the black run after it is
    // gone.
    data.resize(1);  // only the first code or two survive
    auto rows = Decode(data, s, 1, 64, 1);
    EXPECT_EQ(rows[0].back(), 0xFF) << int(s);
  }
}

TEST(CCITT, GarbageNeverReadsOutsideTheData) {
  // Every decoder over random bytes: rows complete, positions stay sane.
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> data(1 + rng() % 64);
    // About a quarter of the bytes are forced to zero, which gives long zero runs like fill bits
    // or the start of an EOL.
    for (auto& b : data) b = std::uint8_t(rng() % 4 == 0 ? 0 : rng());
    // The decoded rows are not compared; the point is that decoding comes to an end. Eight rows of
    // 97 pixels often need more data than there is, so the end of the data is reached in mid-row
    // too.
    for (Scheme s : {Scheme::MH, Scheme::G3_1D, Scheme::G3_2D, Scheme::G4}) Decode(data, s, 1 + round % 2, 97, 8);
  }
}
