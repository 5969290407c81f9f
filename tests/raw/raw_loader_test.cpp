// The sensor loaders, each on a coordinate-coded sensor in its own packing:
// every active position must come back exactly, on the loader's scale, with
// the margins and the masked columns' black level.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"
#include "raw_builder.h"
#include "raw_loader_util.h"

namespace {

using namespace rawtest;

std::uint32_t code(int r, int c) { return std::uint32_t(r * 64 + c + 1); }  // unique, below 12 bits here

TEST(RawLoaders, UnpackedWordsInEveryShiftAndOrder) {
  struct Case {
    const TIXRawLoader* loader;
    bool big;
    int shift;  // right; negative left
  } cases[] = {{&rawloader::unpacked_be, true, 0},      {&rawloader::unpacked_be_shr2, true, 2},
               {&rawloader::unpacked_be_shl2, true, -2}, {&rawloader::unpacked_be_shl4, true, -4},
               {&rawloader::unpacked_le_shr2, false, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.loader->Name);
    // Two stored columns beyond the active width are read and left out.
    const auto stored = [](int r, int c) { return r == 0 && c == 0 ? 0x0ABCu : 0x200u + code(r, c); };
    Loaded l = load(*k.loader, words(5, 10, k.big, stored), {5, 8, 10});
    EXPECT_TRUE(all_match(l, [&](int r, int c) {
      const std::uint32_t w = stored(r, c);
      return std::uint32_t(std::uint16_t(k.shift >= 0 ? w >> k.shift : w << -k.shift));
    }));
  }
  // The word 0x0ABC shifted left by 4 is 0xABC0.
  Loaded l = load(rawloader::unpacked_be_shl4, words(1, 2, true, [](int, int) { return 0x0ABCu; }), {1, 2, 2});
  EXPECT_EQ(l.at(0, 0), 0xABC0u);
}

TEST(RawLoaders, BytesAndShuffledBytes) {
  Loaded l = load(rawloader::eight_bit, bytes8(4, 12, [](int r, int c) { return r * 20 + c + 1; }), {4, 10, 12});
  EXPECT_TRUE(all_match(l, [](int r, int c) { return std::uint32_t(r * 20 + c + 1) << 6; }));

  // Each 848-byte row keeps its samples rotated by a row-dependent amount.
  static const int mul[4] = {162, 192, 187, 92}, add[4] = {0, 636, 424, 212};
  Bytes file(848 * 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 10; ++c) file[std::size_t(r) * 848 + std::size_t((r * mul[r % 4] + add[r % 4] + c) % 848)] = std::uint8_t(r * 40 + c + 1);
  l = load(rawloader::dc120_shuffled, file, {5, 10, 848});
  EXPECT_TRUE(all_match(l, [](int r, int c) { return std::uint32_t(r * 40 + c + 1) << 6; }));
}

TEST(RawLoaders, BitPackedRowsWithPaddingAndFields) {
  {  // 12 bits, two padding bytes after each row of 8 samples
    BitPacker p;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 8; ++c) p.put(code(r, c), 12);
      p.put(0xEE, 8);
      p.put(0xEE, 8);
    }
    Loaded l = load(rawloader::bitpacked12, p.done(), {4, 8, 14});
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 2; }));
  }
  {  // two interlaced fields, the second at the next multiple of 2048 bytes
    const int h = 6, w = 8;
    BitPacker a, b;
    for (int r = 0; r < h; r += 2)
      for (int c = 0; c < w; ++c) a.put(code(r, c), 12);
    for (int r = 1; r < h; r += 2)
      for (int c = 0; c < w; ++c) b.put(code(r, c), 12);
    Bytes file(16, 0xAA);
    const Bytes fa = a.done(), fb = b.done();
    file.insert(file.end(), fa.begin(), fa.end());
    file.resize(16 + 2048, 0x55);
    file.insert(file.end(), fb.begin(), fb.end());
    Geometry g{h, w, w};
    g.dataOffset = 16;
    Loaded l = load(rawloader::olympus_interlaced, file, g);
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 2; }));
  }
  {  // 10 bits and 28 trailing bytes a row; stored row i is row 2i mod height
    const int h = 5, w = 8;
    BitPacker p;
    for (int i = 0; i < h; ++i) {
      for (int c = 0; c < w; ++c) p.put(code((2 * i) % h, c) & 0x3FF, 10);
      for (int k = 0; k < 28; ++k) p.put(0xC3, 8);
    }
    Loaded l = load(rawloader::coolpix_e950, p.done(), {h, w, w});
    EXPECT_TRUE(all_match(l, [](int r, int c) { return (code(r, c) & 0x3FF) << 4; }));
  }
}

TEST(RawLoaders, NikonPackedRowsMarginsSkipsAndFields) {
  {  // the left margin's samples are read and dropped
    BitPacker p;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 12; ++c) p.put(code(r, c), 12);
    Geometry g{3, 10, 12};
    g.left = 1;
    Loaded l = load(rawloader::nikon_packed, p.done(), g, [](TIXRawDecoder& D) { D.Model = "D1"; });
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c + 1) << 2; }));
  }
  {  // compression 34713: a byte follows every tenth sample
    BitPacker p;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 20; ++c) {
        p.put(code(r, c), 12);
        if (c % 10 == 9) p.put(0xFF, 8);
      }
    Loaded l = load(rawloader::nikon_packed, p.done(), {3, 20, 20}, [](TIXRawDecoder& D) {
      D.Model = "D100";
      D.Compression = 34713;
    });
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 2; }));
  }
  for (const char* model : {"E5700", "E2100"}) {
    SCOPED_TRACE(model);
    // Coolpix fields: stored row i goes to row 2i mod h + i div (h/2); the models
    // below 5000 keep the second field at half the file.
    const int h = 4, w = 8;
    const bool split = std::string(model) == "E2100";
    BitPacker a, b;
    for (int r : {0, 2})
      for (int c = 0; c < w; ++c) a.put(code(r, c), 12);
    for (int r : {1, 3})
      for (int c = 0; c < w; ++c) b.put(code(r, c), 12);
    Bytes file = a.done();
    if (split) file.resize(64, 0x11);
    const Bytes fb = b.done();
    file.insert(file.end(), fb.begin(), fb.end());
    if (split) file.resize(128, 0x22);
    Loaded l = load(rawloader::nikon_packed, file, {h, w, w}, [&](TIXRawDecoder& D) { D.Model = model; });
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 2; }));
  }
}

/// Eight 10-bit values into the ten bytes of the PowerShot 600 grouping.
void put_ps600_group(Bytes& out, const std::uint32_t (&p)[8]) {
  const std::uint8_t b[10] = {std::uint8_t(p[0] >> 2), std::uint8_t(((p[0] & 3) << 6) | ((p[1] & 3) << 4) | ((p[2] & 3) << 2) | (p[3] & 3)),
                              std::uint8_t(p[1] >> 2), std::uint8_t(p[2] >> 2), std::uint8_t(p[3] >> 2),
                              std::uint8_t(p[4] >> 2), std::uint8_t(p[5] >> 2), std::uint8_t(p[6] >> 2),
                              std::uint8_t(p[7] >> 2),
                              std::uint8_t(((p[7] & 3) << 6) | ((p[6] & 3) << 4) | ((p[5] & 3) << 2) | (p[4] & 3))};
  out.insert(out.end(), b, b + 10);
}

TEST(RawLoaders, CanonGroupedTenBitRowsAndTheirBlackLevel) {
  {  // rows stored 0, 2, 4, then 1, 3; columns from the width to 895 are masked
    const int h = 5, w = 890;
    Bytes file;
    for (int r : {0, 2, 4, 1, 3})
      for (int g = 0; g < 112; ++g) {
        std::uint32_t p[8];
        for (int k = 0; k < 8; ++k) {
          const int c = g * 8 + k;
          p[k] = c < w ? std::uint32_t((r * 128 + c) % 1000 + 1) : 50;
        }
        put_ps600_group(file, p);
      }
    Loaded l = load(rawloader::powershot600, file, {h, w, 896});
    EXPECT_TRUE(all_match(l, [](int r, int c) { return (std::uint32_t((r * 128 + c) % 1000 + 1)) << 4; }));
    EXPECT_EQ(l.d->Black, 50 << 4);
  }
  {  // 10-bit values packed in byte-swapped pairs; four masked columns
    const int h = 3, w = 12, raw = 16;
    Bytes file;
    for (int r = 0; r < h; ++r) {
      BitPacker p;
      for (int c = 0; c < raw; ++c) p.put(c < w ? code(r, c) : 30, 10);
      Bytes s = p.done();
      for (std::size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
      file.insert(file.end(), s.begin(), s.end());
    }
    Loaded l = load(rawloader::powershot_a5, file, {h, w, raw});
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 4; }));
    EXPECT_EQ(l.d->Black, 30 * 16);
  }
}

TEST(RawLoaders, CoolpixAndCasioGroupings) {
  {  // E2100: 12-bit values shuffled in 12-byte groups, even rows, a gap, then odd rows
    const int h = 4, w = 16;
    Bytes file;
    const auto row = [&](int r) {
      for (int g = 0; g < w / 8; ++g) {
        std::uint32_t v[8];
        for (int k = 0; k < 8; ++k) v[k] = code(r, g * 8 + k);
        const std::uint8_t b[12] = {
            std::uint8_t(v[2] >> 4), std::uint8_t(v[1]), std::uint8_t(((v[0] & 15) << 4) | (v[1] >> 8)),
            std::uint8_t(v[0] >> 4), std::uint8_t(((v[4] & 15) << 4) | (v[5] >> 8)), std::uint8_t(v[4] >> 4),
            std::uint8_t(v[3]), std::uint8_t(((v[2] & 15) << 4) | (v[3] >> 8)), std::uint8_t(v[7]),
            std::uint8_t(((v[6] & 15) << 4) | (v[7] >> 8)), std::uint8_t(v[6] >> 4), std::uint8_t(v[5])};
        file.insert(file.end(), b, b + 12);
      }
    };
    row(0);
    row(2);
    file.resize(file.size() + 424, 0x77);
    row(1);
    row(3);
    Loaded l = load(rawloader::coolpix_e2100, file, {h, w, w});
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 2; }));
  }
  {  // QV-5700: 10 bits in 5-byte groups over 3220 bytes of each 3232-byte row
    Bytes file;
    for (int r = 0; r < 3; ++r) {
      BitPacker p;
      for (int c = 0; c < 2576; ++c) p.put(c < 10 ? code(r, c) : 0x3FF, 10);
      Bytes s = p.done();
      s.resize(3232, 0x99);
      file.insert(file.end(), s.begin(), s.end());
    }
    Loaded l = load(rawloader::qv5700_10bit, file, {3, 10, 10});
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 4; }));
  }
}

TEST(RawLoaders, RolleiGroupsSplitBetweenTwoRangesAndStopAtAShortGroup) {
  const int rw = 8, rh = 4;
  const auto v = [](std::int64_t p) { return std::uint32_t(100 + p * 3); };
  Bytes file;
  std::int64_t n = 0, m = rw * rh * 5 / 8;
  for (int g = 0; g < rw * rh / 8; ++g) {
    const std::uint32_t buffer = (v(m) << 20) | (v(m + 1) << 10) | v(m + 2);
    m += 3;
    for (int k = 0; k < 5; ++k) {
      const std::uint32_t hi = (buffer >> (24 - 6 * k)) & 63;
      const std::uint32_t word = (hi << 10) | v(n++);
      file.push_back(std::uint8_t(word >> 8));
      file.push_back(std::uint8_t(word));
    }
  }
  file.insert(file.end(), {1, 2, 3, 4, 5});  // a group cut short: ignored
  Geometry g{3, 6, rw, rh, 1, 2};
  Loaded l = load(rawloader::rollei_10bit, file, g);
  EXPECT_TRUE(all_match(l, [&](int r, int c) { return v((r + 1) * rw + c + 2) << 4; }));
}

TEST(RawLoaders, LittleEndianRowsInTheirOrders) {
  {
    Loaded l = load(rawloader::nucore, words(4, 6, false, code), {4, 6, 6});
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c) << 2; }));
  }
  {  // the BMQ sensor of width 2598 stores its rows from the bottom, two fields
    const int h = 4, w = 2598;
    static const int rowOf[4] = {3, 1, 2, 0};
    Writer f(false);
    for (int i = 0; i < h; ++i)
      for (int c = 0; c < w; ++c) f.u16(code(rowOf[i], c % 60));
    Loaded l = load(rawloader::nucore, f.b, {h, w, w}, [](TIXRawDecoder& D) { D.Model = "BMQ"; });
    EXPECT_TRUE(all_match(l, [](int r, int c) { return code(r, c % 60) << 2; }));
  }
  {  // Imacon: rows of 4090 words from 49384, bottom row first, mirrored
    const int h = 3, w = 6;
    Writer f(false);
    f.pad(49384);
    for (int i = 0; i < h; ++i)
      for (int k = 0; k < 4090; ++k) f.u16(k < w ? code(h - 1 - i, w - 1 - k) : 0xFFFF);
    Loaded l = load(rawloader::imacon_ixpress, f.b, {h, w, w});
    EXPECT_TRUE(all_match(l, code));
  }
}

TEST(RawLoaders, PhaseOneWordPairsDescrambleWithTheFileKeys) {
  const int rw = 10, h = 4, top = 1, left = 2, w = 6;
  const std::uint32_t akey = 0x1357, bkey = 0xBEEF;
  Writer f(true);
  f.pad(400);
  f.u32(0);  // DataOffset: the 8 bytes the loader skips
  f.u32(0);
  f.u32(1000);  // then 1000 + 296 bytes to the keys
  for (int r = 0; r < h + top; ++r)
    for (int c = 0; c < rw; c += 2) {
      const std::uint32_t P = code(r, c) * 7, Q = code(r, c + 1) * 7;
      const std::uint32_t a = (P & 0x5555) | (Q & 0xAAAA), b = (P & 0xAAAA) | (Q & 0x5555);
      f.u16(a ^ akey);
      f.u16(b ^ bkey);
    }
  f.pad(400 + 12 + 1000 + 296);
  f.u16(akey);
  f.u16(bkey);
  Geometry g{h, w, rw, h + top, top, left};
  g.dataOffset = 400;
  Loaded l = load(rawloader::phaseone_scrambled, f.b, g);
  EXPECT_TRUE(all_match(l, [&](int r, int c) { return code(r + top, c + left) * 7; }));
}

TEST(RawLoaders, DiagonalSensorsLandOnTheirRotatedPositions) {
  {  // stored (r, c) goes to (icol - c + r / 2, c + (r + 1) / 2)
    const int ncol = 6, icol = 4, nrow = 4;
    Loaded l = prepare(words(nrow, ncol, false, code), {6, 7, 7});
    TIXRawDecoder& D = *l.d;
    finepix_rotated_load(D, ncol, icol, nrow);
    EXPECT_TRUE(D.Rotated45);
    for (int r = 0; r < nrow; ++r)
      for (int c = 0; c <= icol; ++c) EXPECT_EQ(l.at(icol - c + r / 2, c + (r + 1) / 2), code(r, c) << 2) << r << "," << c;
  }
  // The two fixed-size sensors, on images just large enough for them.
  const auto code16 = [](int r, int c) { return std::uint32_t((r * 7 + c * 3) & 0x3FFF) | 1; };
  {
    Bytes file(141376, 0);
    const Bytes data = words(2144, 2944, true, code16);
    file.insert(file.end(), data.begin(), data.end());
    Loaded l = load(rawloader::finepix_s2, file, {3584, 3583, 3583});
    for (int r = 0; r < 2144; r += 97)
      for (int c = 0; c < 2880; c += 89) EXPECT_EQ(l.at(r + (c + 1) / 2, 2143 - r + c / 2), code16(r, c) << 2);
    EXPECT_TRUE(l.d->Rotated45);
  }
  {
    Loaded l = load(rawloader::finepix_f700, words(2168, 2944, false, code16), {2523, 2524, 2524});
    for (int r = 0; r < 2168; r += 101)
      for (int c = 0; c < 1440; c += 83) EXPECT_EQ(l.at(r / 2 - c + 1439, c + (r + 1) / 2), code16(r, c));
  }
}

TEST(RawLoaders, KodakBytesThroughTheToneCurveWithMaskedColumns) {
  Bytes file = bytes8(3, 12, [](int r, int c) { return c < 2 || c >= 10 ? 10 : r * 30 + c + 1; });
  Geometry g{3, 8, 12};
  g.left = 2;
  Loaded l = load(rawloader::kodak_easy, file, g, [](TIXRawDecoder& D) { D.Make = "Kodak"; D.Model = "DCS420"; });
  EXPECT_TRUE(all_match(l, [](int r, int c) { return std::uint32_t(r * 30 + c + 2 + 1) << 2; }));
  EXPECT_EQ(l.d->Black, 10 * 4);  // masked columns average 10, on the same scale
}

TEST(RawLoaders, BitReaderReadsAheadButDataEndingAtTheFileEndIsWhole) {
  // 3 bytes = two 12-bit values; the reader buffers past the end without failing.
  TMemoryStream s;
  const std::uint8_t data[3] = {0xAB, 0xCD, 0xEF};
  s.Write(data, 3);
  s.SetPosition(0);
  TIXRawDecoder D;
  D.Stream = &s;
  read_bits(D, -1);
  EXPECT_EQ(read_bits(D, 12), 0xABCu);
  EXPECT_EQ(read_bits(D, 12), 0xDEFu);
  EXPECT_THROW(read_bits(D, 4), EReadError);

  // With SkipAfterFF the byte after every 0xFF is invisible.
  const std::uint8_t marked[6] = {0xFF, 0x00, 0x12, 0xFF, 0x00, 0x34};
  TMemoryStream m;
  m.Write(marked, 6);
  m.SetPosition(0);
  D.Stream = &m;
  D.SkipAfterFF = true;
  read_bits(D, -1);
  EXPECT_EQ(read_bits(D, 16), 0xFF12u);
  EXPECT_EQ(read_bits(D, 16), 0xFF34u);
}

TEST(RawLoaders, ACutSensorFailsInsteadOfKeepingAHalfImage) {
  Bytes file = words(2, 8, true, code);  // five rows wanted, two there
  EXPECT_THROW(load(rawloader::unpacked_be, file, {5, 8, 8}), EReadError);
  BitPacker p;
  for (int c = 0; c < 8; ++c) p.put(code(0, c), 12);
  EXPECT_THROW(load(rawloader::bitpacked12, p.done(), {2, 8, 12}), EReadError);
}

}  // namespace
