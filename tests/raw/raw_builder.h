#pragma once
// Writes small camera files laid out as the reader's containers describe them:
// TIFF directories with a sensor strip, MRW blocks, Rollei and Nucore headers,
// Phase One and Fujifilm headers, size-table dumps and CIFF heaps. The sensor
// samples are coordinate-coded, so a sample in the wrong place tells where it
// came from.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace rawtest {

using Bytes = std::vector<std::uint8_t>;

/// Appends and patches 16- and 32-bit values in one byte order.
struct Writer {
  bool big = false;
  Bytes b;
  explicit Writer(bool Big = false) : big(Big) {}
  std::size_t size() const { return b.size(); }
  void u8(std::uint32_t v) { b.push_back(std::uint8_t(v)); }
  void u16(std::uint32_t v) {
    if (big) { u8(v >> 8); u8(v); } else { u8(v); u8(v >> 8); }
  }
  void u32(std::uint32_t v) {
    if (big) { u16(v >> 16); u16(v & 0xFFFF); } else { u16(v & 0xFFFF); u16(v >> 16); }
  }
  void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  void bytes(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
  void pad(std::size_t n) { b.resize(n, 0); }
  void put16(std::size_t at, std::uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    if (big) { b[at] = std::uint8_t(v >> 8); b[at + 1] = std::uint8_t(v); }
    else { b[at] = std::uint8_t(v); b[at + 1] = std::uint8_t(v >> 8); }
  }
  void put32(std::size_t at, std::uint32_t v) {
    if (big) { put16(at, v >> 16); put16(at + 2, v & 0xFFFF); }
    else { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); }
  }
};

// ---- sensor packings ------------------------------------------------------------------

/// A value for every stored position (row, column).
using Code = std::function<std::uint32_t(int, int)>;

inline Bytes words(int Rows, int Cols, bool Big, const Code& V) {
  Writer w(Big);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) w.u16(V(r, c));
  return w.b;
}

inline Bytes bytes8(int Rows, int Cols, const Code& V) {
  Bytes out;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) out.push_back(std::uint8_t(V(r, c)));
  return out;
}

/// Values of Bits bits, most significant first, into bytes.
struct BitPacker {
  Bytes out;
  std::uint64_t acc = 0;
  int held = 0;
  void put(std::uint32_t v, int bits) {
    acc = (acc << bits) | (v & ((1u << bits) - 1));
    held += bits;
    while (held >= 8) {
      out.push_back(std::uint8_t(acc >> (held - 8)));
      held -= 8;
    }
  }
  Bytes done() {
    if (held) put(0, 8 - held);
    return out;
  }
};

// ---- TIFF -----------------------------------------------------------------------------

struct Tag {
  std::uint32_t tag, type, count, value;
  enum Ref { Value, Blob, Sensor, SubIfd, Exif } ref = Value;
  Bytes blob;
};

inline Tag Short(std::uint32_t t, std::uint32_t v) { return {t, 3, 1, v, Tag::Value, {}}; }
inline Tag Long(std::uint32_t t, std::uint32_t v) { return {t, 4, 1, v, Tag::Value, {}}; }
/// A text kept at an offset (never inside the entry), however short.
inline Tag Text(std::uint32_t t, const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.resize(std::max<std::size_t>(b.size() + 1, 8), 0);
  return {t, 2, std::uint32_t(b.size()), 0, Tag::Blob, b};
}
inline Tag ShortsBlob(std::uint32_t t, const std::vector<std::uint16_t>& v, bool Big) {
  Writer w(Big);
  for (auto x : v) w.u16(x);
  return {t, 3, std::uint32_t(v.size()), 0, Tag::Blob, w.b};
}
inline Tag SensorOffset(std::uint32_t t) { return {t, 4, 1, 0, Tag::Sensor, {}}; }
inline Tag SubIfdPointer() { return {330, 4, 1, 0, Tag::SubIfd, {}}; }

/// A TIFF whose first directory (at Ifd0At) holds Ifd0, an optional sub-directory
/// Sub behind it, the entries' data, then the sensor data. Base is added to every
/// offset (the file is laid inside another at that position).
inline Bytes tiff(bool Big, std::vector<Tag> Ifd0, std::vector<Tag> Sub, const Bytes& Sensor, std::size_t Ifd0At = 8,
                  std::size_t Base = 0) {
  Writer w(Big);
  w.text(Big ? "MM" : "II");
  w.u16(42);
  w.u32(std::uint32_t(Ifd0At));
  w.pad(Ifd0At);
  const std::size_t ifd0 = Ifd0At, sub = ifd0 + 2 + 12 * Ifd0.size() + 4;
  const std::size_t blobs = sub + (Sub.empty() ? 0 : 2 + 12 * Sub.size() + 4);
  std::size_t at = blobs;
  std::vector<std::size_t> where0, where1;
  for (auto& t : Ifd0) { where0.push_back(at); at += (t.blob.size() + 1) & ~std::size_t(1); }
  for (auto& t : Sub) { where1.push_back(at); at += (t.blob.size() + 1) & ~std::size_t(1); }
  const std::size_t sensor = at;
  const auto entries = [&](std::vector<Tag>& list, std::vector<std::size_t>& where) {
    w.u16(std::uint32_t(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
      Tag& t = list[i];
      w.u16(t.tag);
      w.u16(t.type);
      w.u32(t.count);
      std::uint32_t v = t.value;
      if (t.ref == Tag::Blob) v = std::uint32_t(where[i] + Base);
      if (t.ref == Tag::Sensor) v = std::uint32_t(sensor + Base);
      if (t.ref == Tag::SubIfd) v = std::uint32_t(sub + Base);
      if (t.type == 3 && t.count < 3 && t.ref == Tag::Value) { w.u16(v); w.u16(0); }
      else w.u32(v);
    }
    w.u32(0);
  };
  entries(Ifd0, where0);
  if (!Sub.empty()) entries(Sub, where1);
  for (auto& t : Ifd0) { w.bytes(t.blob); w.pad((w.size() + 1) & ~std::size_t(1)); }
  for (auto& t : Sub) { w.bytes(t.blob); w.pad((w.size() + 1) & ~std::size_t(1)); }
  w.bytes(Sensor);
  return w.b;
}

// ---- CIFF -----------------------------------------------------------------------------

struct Record {
  std::uint16_t tag;
  Bytes data;       // placed in the heap (or the sub-heap's own bytes)
};

/// One heap: the records' data one after the other, then the record table and
/// the table's position in the last 4 bytes. Offsets count from the heap's start.
inline Bytes heap(const std::vector<Record>& Records, std::size_t Lead = 0, const Bytes& LeadBytes = {}) {
  Writer w(false);
  w.bytes(LeadBytes);
  w.pad(Lead);
  std::vector<std::pair<std::size_t, std::size_t>> at;
  for (const Record& r : Records) {
    at.push_back({w.size(), r.data.size()});
    w.bytes(r.data);
    w.pad((w.size() + 1) & ~std::size_t(1));
  }
  const std::size_t table = w.size();
  w.u16(std::uint32_t(Records.size()));
  for (std::size_t i = 0; i < Records.size(); ++i) {
    w.u16(Records[i].tag);
    w.u32(std::uint32_t(at[i].second));
    w.u32(std::uint32_t(at[i].first));
  }
  w.u32(std::uint32_t(table));
  return w.b;
}

/// A CRW file: the 26-byte header, then the root heap (its first bytes may be the sensor data).
inline Bytes crw(const std::vector<Record>& Records, const Bytes& Sensor = {}) {
  Writer w(false);
  w.text("II");
  w.u32(26);
  w.text("HEAPCCDR");
  w.pad(26);
  w.bytes(heap(Records, Sensor.size(), Sensor));
  return w.b;
}

inline Bytes text_record(const std::string& a, const std::string& b = {}) {
  Bytes d(a.begin(), a.end());
  d.push_back(0);
  d.insert(d.end(), b.begin(), b.end());
  d.push_back(0);
  return d;
}

}  // namespace rawtest
