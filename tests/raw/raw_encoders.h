#pragma once
// Encoders of the coded camera sensors, written from the formats' descriptions:
// canonical Huffman codes from count and symbol tables, CRW blocks, lossless
// JPEG, Nikon's curve and predictors, DC40 tokens, Kodak's nibble-length blocks,
// Foveon X3 files and the DSC-F828 scrambled dump. Each makes the bytes a
// decoder reads for a given sensor, so a test can compare the decode exactly.
#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/codecs/raw/rawdecoder.h"
#include "raw_builder.h"

namespace rawtest {

/// Codes (bits, length) of a canonical table: 16 counts, then the symbols in code order.
struct Huffman {
  std::map<int, std::pair<std::uint32_t, int>> code;
  explicit Huffman(const std::uint8_t* Source) {
    std::uint32_t c = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len, c <<= 1)
      for (int n = 0; n < Source[len - 1]; ++n, ++c) code.emplace(Source[16 + k++], std::make_pair(c, len));
  }
  bool has(int Symbol) const { return code.count(Symbol) != 0; }
};

/// Bits most significant first; Stuff puts a 0 byte after every 0xFF.
struct MsbWriter {
  Bytes out;
  std::uint64_t acc = 0;
  int held = 0;
  bool stuff = false;
  void put(std::uint32_t v, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      acc = (acc << 1) | ((v >> i) & 1);
      if (++held == 8) {
        out.push_back(std::uint8_t(acc));
        if (stuff && out.back() == 0xFF) out.push_back(0);
        acc = 0;
        held = 0;
      }
    }
  }
  void code(const Huffman& H, int Symbol) {
    const auto it = H.code.find(Symbol);
    if (it == H.code.end()) throw std::logic_error("no code for symbol " + std::to_string(Symbol));
    put(it->second.first, it->second.second);
  }
  Bytes done() {
    if (held) put(0, 8 - held);
    return out;
  }
};

/// The length of a difference and its bits: a negative one is stored as v + 2^len - 1.
inline int diff_length(std::int32_t V) {
  std::uint32_t m = std::uint32_t(V < 0 ? -V : V);
  int n = 0;
  while (m) { ++n; m >>= 1; }
  return n;
}
inline std::uint32_t diff_bits(std::int32_t V) {
  const int n = diff_length(V);
  return V >= 0 ? std::uint32_t(V) : std::uint32_t(V + (1 << n) - 1);
}
inline void put_diff(MsbWriter& W, const Huffman& H, std::int32_t V) {
  W.code(H, diff_length(V));
  W.put(diff_bits(V), diff_length(V));
}

// ---- CRW ------------------------------------------------------------------------------

/// The sensor part of a CRW file from file position 26: the low-bit block (when
/// Low is given), 514 bytes, then the coded blocks of 64 values. High gives the
/// upper 10 bits of each stored position, Low its two low bits.
inline Bytes crw_sensor(int RawW, int RawH, int Table, const Code& High, const Code* Low) {
  const Huffman first(crw_table_source(false, Table)), second(crw_table_source(true, Table));
  Bytes out;
  if (Low) {
    for (int row = 0; row < RawH; row += 8)
      for (int i = 0; i < 8 * RawW; i += 4) {
        std::uint8_t b = 0;
        for (int k = 0; k < 4; ++k) b |= std::uint8_t(((*Low)(row + (i + k) / RawW, (i + k) % RawW) & 3) << (2 * k));
        out.push_back(b);
      }
  }
  out.resize(out.size() + 514, 0);
  // With low bits the scan of the file's head must meet a 0xFF followed by a non-zero byte.
  if (Low) out[out.size() - 2] = 0xFF, out[out.size() - 1] = 1;
  MsbWriter w;
  w.stuff = true;
  std::int32_t carry = 0, base[2] = {};
  std::int64_t n = 0;
  for (int row = 0; row < RawH; row += 8)
    for (int block = 0; block < RawW / 8; ++block) {
      std::int32_t d[64];
      for (int i = 0; i < 64; ++i, ++n) {
        if (n % RawW == 0) base[0] = base[1] = 512;
        const std::int32_t v = std::int32_t(High(row + int((n - std::int64_t(row) * RawW) / RawW), int(n % RawW)));
        d[i] = v - base[i & 1];
        base[i & 1] = v;
      }
      const std::int32_t stored = d[0] - carry;
      carry = d[0];
      put_diff(w, first, stored);
      int i = 1;
      while (i < 64) {
        int j = i;
        while (j < 64 && d[j] == 0) ++j;
        if (j == 64) {
          w.code(second, 0x00);
          break;
        }
        int run = j - i;
        while (run >= 16) {  // sixteen zeros: a run of 15 and a zero difference
          w.code(second, 0xF0);
          i += 16;
          run -= 16;
        }
        const int len = diff_length(d[j]);
        w.code(second, (run << 4) | len);
        w.put(diff_bits(d[j]), len);
        i = j + 1;
      }
    }
  const Bytes coded = w.done();
  out.insert(out.end(), coded.begin(), coded.end());
  // Without low bits the scan must meet a 0xFF followed by 0; the heap behind stays past the scan.
  out.push_back(0xFF);
  out.push_back(0);
  if (out.size() < 16384) out.resize(16384, 0);
  return out;
}

/// A CRW file: camera name, the sensor size in a sub-heap, the table number record.
inline Bytes crw_file(const std::string& Model, int RawW, int RawH, int Table, const Bytes& Sensor) {
  Writer size(false);
  size.u16(0);
  size.u16(std::uint32_t(RawW));
  size.u16(std::uint32_t(RawH));
  size.pad(16);
  Writer table(false);
  table.u32(std::uint32_t(Table));
  return crw({{0x080A, text_record("Canon", Model)}, {0x300A, heap({{0x1031, size.b}})}, {0x1835, table.b}}, Sensor);
}

// ---- lossless JPEG --------------------------------------------------------------------

/// Two length tables (class 0 for even columns, 1 for odd), lengths 0..16.
inline std::vector<std::uint8_t> ljpeg_table(int Class) {
  std::vector<std::uint8_t> t{std::uint8_t(Class), 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const std::uint8_t even[17] = {5, 4, 6, 3, 7, 2, 8, 1, 9, 0, 10, 11, 12, 13, 14, 15, 16};
  const std::uint8_t odd[17] = {6, 5, 7, 4, 8, 0, 3, 9, 2, 10, 1, 11, 12, 13, 14, 15, 16};
  t.insert(t.end(), Class ? odd : even, (Class ? odd : even) + 17);
  return t;
}

/// SOI, DHT, SOF3, SOS and the coded frame of JH rows of JW values, Value(i) for
/// frame index i, coded with the two tables given (by default ljpeg_table's).
inline Bytes ljpeg(int JH, int JW, const std::function<std::uint32_t(std::int64_t)>& Value,
                   const std::vector<std::uint8_t>& T0 = ljpeg_table(0), const std::vector<std::uint8_t>& T1 = ljpeg_table(1)) {
  Writer w(true);
  w.u16(0xFFD8);
  const auto& t0 = T0;
  const auto& t1 = T1;
  w.u16(0xFFC4);
  w.u16(std::uint32_t(2 + t0.size() + t1.size()));
  w.bytes(t0);
  w.bytes(t1);
  w.u16(0xFFC3);
  w.u16(2 + 6 + 6);
  w.u8(12);
  w.u16(std::uint32_t(JH));
  w.u16(std::uint32_t(JW / 2));
  w.u8(2);
  w.bytes({1, 0x11, 0, 2, 0x11, 0});
  w.u16(0xFFDA);
  w.u16(2 + 1 + 4 + 3);
  w.bytes({2, 1, 0x00, 2, 0x11, 1, 0, 0});
  const Huffman h[2] = {Huffman(t0.data() + 1), Huffman(t1.data() + 1)};
  MsbWriter bits;
  bits.stuff = true;
  std::int32_t vpred[2] = {2048, 2048}, hpred[2] = {};
  std::int64_t i = 0;
  for (int r = 0; r < JH; ++r)
    for (int c = 0; c < JW; ++c, ++i) {
      const std::int32_t v = std::int32_t(Value(i));
      std::int32_t& pred = c < 2 ? vpred[c] : hpred[c & 1];
      put_diff(bits, h[c & 1], v - pred);
      pred = v;
      if (c < 2) hpred[c] = v;
    }
  w.bytes(bits.done());
  w.u16(0xFFD9);
  return w.b;
}

// ---- Nikon ----------------------------------------------------------------------------

/// The coded rows (no byte stuffing) of curve indices Index(row, col), from the four
/// starting vertical predictors.
inline Bytes nikon_coded(int Rows, int RawW, const std::int32_t (&Start)[4], const Code& Index) {
  const Huffman h(nikon_tree_source());
  MsbWriter w;
  std::int32_t vpred[4] = {Start[0], Start[1], Start[2], Start[3]}, hpred[2] = {};
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < RawW; ++c) {
      const std::int32_t v = std::int32_t(Index(r, c));
      std::int32_t& pred = c < 2 ? vpred[2 * (r & 1) + c] : hpred[c & 1];
      put_diff(w, h, v - pred);
      pred = v;
      if (c < 2) hpred[c] = v;
    }
  return w.done();
}

/// The curve block: four predictors, the size and the values.
inline Bytes nikon_curve(const std::int32_t (&Start)[4], const std::vector<std::uint16_t>& Curve) {
  Writer w(true);
  for (auto v : Start) w.u16(std::uint32_t(v));
  w.u16(std::uint32_t(Curve.size()));
  for (auto v : Curve) w.u16(v);
  return w.b;
}

/// A compressed NEF: sub-directory with the coded data, and the curve behind the
/// maker note's tag 150 inside the EXIF directory.
inline Bytes nef_file(const std::string& Model, int RawW, int RawH, const Bytes& Coded, const Bytes& Curve) {
  const auto build = [&](std::uint32_t ExifAt) {
    return tiff(true, {Text(271, "NIKON CORPORATION"), Text(272, Model), SubIfdPointer(), Long(34665, ExifAt)},
                {Long(256, std::uint32_t(RawW)), Long(257, std::uint32_t(RawH)), Short(259, 34713), Short(262, 32803),
                 SensorOffset(273)},
                Coded);
  };
  Bytes file = build(0);
  const std::uint32_t exif = std::uint32_t(file.size());
  file = build(exif);
  Writer w(true);
  w.b = file;
  const std::size_t note = exif + 2 + 12 + 4;
  w.u16(1);  // the EXIF directory: the maker note only
  w.u16(37500);
  w.u16(7);
  w.u32(0);
  w.u32(std::uint32_t(note));
  w.u32(0);
  w.text(std::string("Nikon\0\2\x10\0\0", 10));
  [[maybe_unused]] const std::size_t base = w.size();
  w.text("MM");
  w.u16(42);
  w.u32(8);
  w.u16(1);
  w.u16(150);
  w.u16(7);
  w.u32(std::uint32_t(Curve.size() + 2));
  w.u32(8 + 2 + 12 + 4);  // from the note's own header
  w.u32(0);
  assert(w.size() == base + 8 + 2 + 12 + 4);
  w.u16(0);  // two bytes before the predictors
  w.bytes(Curve);
  return w.b;
}

// ---- Kodak DC40 -------------------------------------------------------------------------

/// Codes of the 18 DC40 trees, from the (depth, value) pairs in depth-first order.
struct DC40Codes {
  std::map<int, std::pair<std::uint32_t, int>> tree[18];
  DC40Codes() {
    const std::int32_t* p = dc40_tree_source();
    for (auto& t : tree) {
      std::uint32_t code = 0;
      int len = 0;
      const std::function<void(int)> walk = [&](int level) {
        if (level < p[0]) {
          code <<= 1, ++len;
          walk(level + 1);
          code |= 1;
          walk(level + 1);
          code >>= 1, --len;
        } else {
          t.emplace(p[1], std::make_pair(code, len));
          p += 2;
        }
      };
      walk(0);
    }
  }
  void put(MsbWriter& W, int Tree, int Value) const {
    const auto it = tree[Tree].find(Value);
    if (it == tree[Tree].end()) throw std::logic_error("no DC40 code");
    W.put(it->second.first, it->second.second);
  }
};

// ---- Kodak compression 65000 -----------------------------------------------------------------

/// Differences as Kodak's blocks keep them: lengths in nibbles, then the bits
/// taken from the low end of a buffer filled by two-byte halves.
struct KodakBlock {
  std::vector<int> lengths;
  std::vector<std::uint8_t> bits;  // value bits in the order they are taken
  void diff(std::int32_t V) {
    const int n = diff_length(V);
    lengths.push_back(n);
    const std::uint32_t b = diff_bits(V);
    for (int i = 0; i < n; ++i) bits.push_back(std::uint8_t((b >> i) & 1));
  }
  /// Count lengths (padded with zeros), then the data as the decoder refills it.
  Bytes done(int Count) const {
    Bytes out;
    std::vector<int> l = lengths;
    l.resize(std::size_t(Count + 1), 0);
    for (int i = 0; i < Count; i += 2) out.push_back(std::uint8_t((l[std::size_t(i)] & 15) | ((l[std::size_t(i) + 1] & 15) << 4)));
    const auto word = [&](std::size_t from, int n) {
      std::uint32_t v = 0;
      for (int i = 0; i < n; ++i)
        if (from + std::size_t(i) < bits.size() && bits[from + std::size_t(i)]) v |= 1u << i;
      return v;
    };
    std::size_t at = 0;
    if (Count % 8 == 4) {
      const std::uint32_t v = word(0, 16);
      out.push_back(std::uint8_t(v >> 8));
      out.push_back(std::uint8_t(v));
      at = 16;
    }
    for (; at < bits.size(); at += 32) {
      const std::uint32_t v = word(at, 32);
      for (int s : {8, 0, 24, 16}) out.push_back(std::uint8_t(v >> s));
    }
    return out;
  }
};

/// Kodak compression-65000 rows of coded blocks of 256 columns for the values V(row, col).
inline Bytes kodak_blockdiff_stream(int H, int W, const Code& V) {
  Bytes out;
  for (int r = 0; r < H; ++r)
    for (int start = 0; start < W; start += 256) {
      const int len = std::min(256, W - start);
      KodakBlock b;
      std::int32_t pred[2] = {};
      for (int c = start; c < start + len; ++c) {
        b.diff(std::int32_t(V(r, c)) - pred[c & 1]);
        pred[c & 1] = std::int32_t(V(r, c));
      }
      const Bytes x = b.done(len);
      out.insert(out.end(), x.begin(), x.end());
    }
  return out;
}

// ---- Foveon X3 ------------------------------------------------------------------------

/// A complete prefix code of 510 symbols (2 of 2 bits, 4 of 4, ..., 128 of 14, 256
/// of 15); symbol s stands for the difference 0, 1, -1, 2, -2, ...
struct X3FTable {
  std::int16_t diff[1024] = {};
  std::uint32_t codes[1024] = {};
  std::map<int, int> symbolOf;  // difference -> symbol
  std::pair<std::uint32_t, int> code[1024];
  X3FTable() {
    const int counts[][2] = {{2, 2}, {4, 4}, {6, 8}, {8, 16}, {10, 32}, {12, 64}, {14, 128}, {15, 256}};
    std::uint32_t c = 0;
    int len = 0, s = 0;
    for (const auto& k : counts) {
      c <<= (k[0] - len);
      len = k[0];
      for (int i = 0; i < k[1]; ++i, ++c, ++s) {
        code[s] = {c, len};
        codes[s] = (std::uint32_t(len) << 27) | c;
        diff[s] = std::int16_t(s == 0 ? 0 : (s & 1) ? (s + 1) / 2 : -(s / 2));
        symbolOf[diff[s]] = s;
      }
    }
  }
};

/// A FOVb file: size at 248, the tables at 260, the rows of coded differences of
/// Value(row, col, channel), then the CAMF text area naming the camera and the directory.
inline Bytes x3f_file(const std::string& Model, int RawW, int RawH,
                      const std::function<std::uint32_t(int, int, int)>& Value, const std::string& Make = "SIGMA") {
  static const X3FTable t;
  Writer w(false);
  w.text("FOVb");
  w.pad(248);
  w.u32(std::uint32_t(RawW));
  w.u32(std::uint32_t(RawH));
  w.pad(260);
  for (auto d : t.diff) w.u16(std::uint16_t(d));
  for (auto c : t.codes) w.u32(c);
  for (int r = 0; r < RawH; ++r) {
    MsbWriter m;
    std::int32_t pred[3] = {};
    std::size_t bits = 0;
    for (int c = 0; c < RawW; ++c)
      for (int ch = 0; ch < 3; ++ch) {
        const std::int32_t v = std::int32_t(Value(r, c, ch));
        const auto& k = t.code[t.symbolOf.at(v - pred[ch])];
        m.put(k.first, k.second);
        bits += std::size_t(k.second);
        pred[ch] = v;
      }
    Bytes row = m.done();
    row.resize((row.size() + 3) / 4 * 4, 0);
    // A row that ends on a word's last bit is followed by a spare word.
    if (bits % 32 == 0 && r + 1 < RawH) row.resize(row.size() + 4, 0);
    w.bytes(row);
  }
  const std::size_t off = w.size();
  w.pad(off + 8);
  w.u32(0);  // n: the text follows at off + 24
  w.pad(off + 24);
  for (const std::string& s : {std::string("CAMMANUF"), Make, std::string("TIME"), std::string("1100000000"),
                               std::string("CAMMODEL"), Model}) {
    for (char ch : s) w.u16(std::uint8_t(ch));
    w.u16(0);
  }
  const std::size_t dir = w.size();
  w.u32(0x12345678);
  w.u32(0x464D4143);
  w.u32(std::uint32_t(off));
  w.u32(std::uint32_t(dir));
  return w.b;
}

// ---- Sony DSC-F828 ----------------------------------------------------------------------

/// The F828 dump: Rows rows of 3360 big-endian words Word(row, col), scrambled as
/// one stream with a key kept, itself scrambled, at 164600.
inline Bytes f828_dump(int Rows, const Code& Word, Bytes File = {}) {
  const std::uint32_t key = 0x2468ACE1, rowKey = 0x13579BDF;
  File.resize(std::size_t(862144) + std::size_t(Rows) * 6720, 0);
  File[200896] = 3;
  const std::size_t k = 200896 + 4 * 3 - 1;
  for (int i = 0; i < 4; ++i) File[k + std::size_t(i)] = std::uint8_t(key >> (24 - 8 * i));
  TIXRawDecoder d;
  std::uint8_t head[40] = {};
  for (int i = 0; i < 4; ++i) head[22 + i] = std::uint8_t(rowKey >> (8 * i));
  sony_descramble(d, head, 10, true, key);
  std::copy(head, head + 40, File.begin() + 164600);
  std::uint8_t row[6720];
  for (int r = 0; r < Rows; ++r) {
    for (int c = 0; c < 3360; ++c) {
      row[2 * c] = std::uint8_t(Word(r, c) >> 8);
      row[2 * c + 1] = std::uint8_t(Word(r, c));
    }
    sony_descramble(d, row, 1680, r == 0, rowKey);
    std::copy(row, row + 6720, File.begin() + 862144 + std::ptrdiff_t(r) * 6720);
  }
  return File;
}

}  // namespace rawtest
