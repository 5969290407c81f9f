#pragma once
// Whole camera files of the containers the reader knows, small enough for a
// test, with coordinate-coded or flat sensors.
#include "raw_builder.h"

namespace rawtest {

/// A value for every active sensor position of a file's own scale.
inline Code ramp(std::uint32_t Max) {
  return [Max](int r, int c) { return std::uint32_t(r * 131 + c * 17 + 40) % Max + 1; };
}

/// OLYMPUS in TIFF form: one strip (its offset held in the entry) of 16-bit big-endian words.
inline Bytes olympus_file(const std::string& Model, int W, int H, const Code& Word, const std::string& Software = {}) {
  std::vector<Tag> ifd{Long(256, std::uint32_t(W)), Long(257, std::uint32_t(H)), Short(262, 32803),
                       Text(271, "OLYMPUS OPTICAL CO.,LTD"), Text(272, Model), SensorOffset(273)};
  if (!Software.empty()) ifd.push_back(Text(305, Software));
  return tiff(true, ifd, {}, words(H, W, true, Word));
}

/// Kodak in TIFF form: the first directory at 12, a 16-bit tone curve, and the
/// sensor (bytes a sample) in a sub-directory.
inline Bytes kodak_file(const std::string& Model, int RawW, int RawH, int Compression, const Code& Byte,
                        const std::vector<std::uint16_t>& Curve) {
  std::vector<Tag> ifd{Text(271, "Kodak"), Text(272, Model)};
  if (!Curve.empty()) ifd.push_back(ShortsBlob(291, Curve, false));
  ifd.push_back(SubIfdPointer());
  std::vector<Tag> sub{Long(256, std::uint32_t(RawW)), Long(257, std::uint32_t(RawH)),
                       Short(259, std::uint32_t(Compression)), Short(262, 32803), SensorOffset(273)};
  return tiff(false, ifd, sub, bytes8(RawH, RawW, Byte), 12);
}

/// Leaf: tile offsets name the maker; 16-bit big-endian words.
inline Bytes leaf_file(int W, int H, const Code& Word) {
  return tiff(true, {Long(256, std::uint32_t(W)), Long(257, std::uint32_t(H)), Short(262, 32803), SensorOffset(324)}, {},
              words(H, W, true, Word));
}

/// NIKON: the raw data in a sub-directory, 12 bits packed (none: no sub-directory).
inline Bytes nikon_file(const std::string& Model, int RawW, int RawH, int Compression, const Bytes& Sensor) {
  std::vector<Tag> ifd{Text(271, "NIKON CORPORATION"), Text(272, Model)};
  if (Sensor.empty()) return tiff(true, ifd, {}, {});
  ifd.push_back(SubIfdPointer());
  return tiff(true, ifd,
              {Long(256, std::uint32_t(RawW)), Long(257, std::uint32_t(RawH)), Short(259, std::uint32_t(Compression)),
               Short(262, 32803), SensorOffset(273)},
              Sensor);
}

inline Bytes packed12(int Rows, int Cols, const Code& V) {
  BitPacker p;
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Cols; ++c) p.put(V(r, c), 12);
  return p.done();
}

/// Minolta MRW: the size block, a TIFF block, the white-balance block, then the sensor words.
inline Bytes mrw_file(const std::string& Model, int W, int H, const std::uint16_t (&Balance)[4], const Code& Word) {
  Writer w(true);
  w.text(std::string("\0MRM", 4));
  w.u32(0);  // patched: bytes up to the sensor, less 8
  w.text(std::string("\0PRD", 4));
  w.u32(24);
  w.pad(24);
  w.u16(std::uint32_t(H));
  w.u16(std::uint32_t(W));
  w.pad(40);
  const Bytes t = tiff(true, {Text(271, "MINOLTA"), Text(272, Model)}, {}, {});
  w.text(std::string("\0TTW", 4));
  w.u32(std::uint32_t(t.size()));
  w.bytes(t);
  w.text(std::string("\0WBG", 4));
  w.u32(12);
  w.u32(0);
  for (auto v : Balance) w.u16(v);
  w.put32(4, std::uint32_t(w.size() - 8));
  w.bytes(words(H, W, true, Word));
  return w.b;
}

/// Rollei: 128-byte header records, then 10-bit groups (positions in stored order).
inline Bytes rollei_file(int RawW, int RawH, const std::function<std::uint32_t(std::int64_t)>& V) {
  Bytes out;
  const auto record = [&](const std::string& s) {
    Bytes r(s.begin(), s.end());
    r.resize(128, 0);
    out.insert(out.end(), r.begin(), r.end());
  };
  record("DSC-Image");
  record("HDR=640");
  record("X  =" + std::to_string(RawW));
  record("Y  =" + std::to_string(RawH));
  record("TX =4");
  record("TY =2");
  record("EOHD");
  out.resize(640 + 4 * 2 * 2, 0);
  std::int64_t n = 0, m = std::int64_t(RawW) * RawH * 5 / 8;
  for (int g = 0; g < RawW * RawH / 8; ++g) {
    const std::uint32_t buffer = ((V(m) & 0x3FF) << 20) | ((V(m + 1) & 0x3FF) << 10) | (V(m + 2) & 0x3FF);
    m += 3;
    for (int k = 0; k < 5; ++k) {
      const std::uint32_t word = (((buffer >> (24 - 6 * k)) & 63) << 10) | (V(n++) & 0x3FF);
      out.push_back(std::uint8_t(word >> 8));
      out.push_back(std::uint8_t(word));
    }
  }
  return out;
}

/// Nucore "BR": the data offset at 10, then width and height; 16-bit little-endian words.
inline Bytes nucore_file(int W, int H, const Code& Word) {
  Writer w(false);
  w.text("BR");
  w.pad(10);
  w.u32(64);
  w.u32(0);
  w.u32(std::uint32_t(W));
  w.u32(std::uint32_t(H));
  w.pad(64);
  w.bytes(words(H, W, false, Word));
  return w.b;
}

/// Phase One header: width and height behind the "RawT" mark (the sensor data not included).
inline Bytes phaseone_header(int RawW, int RawH) {
  Writer w(true);
  w.text("MMMMRawT");
  w.u32(0);
  w.pad(148);
  w.u32(std::uint32_t(RawW));
  w.pad(164);
  w.u32(std::uint32_t(RawH));
  w.pad(512);
  return w.b;
}

/// Fujifilm header: the TIFF at the offset at 84 (plus 12), the data offset at 100.
inline Bytes fujifilm_header(const std::string& Model) {
  Writer w(true);
  w.text("FUJIFILMCCD-RAW ");
  w.pad(84);
  w.u32(200);
  w.pad(100);
  w.u32(4096);
  w.pad(212);
  const Bytes t = tiff(true, {Text(271, "FUJIFILM"), Text(272, Model)}, {}, {});
  w.bytes(t);
  w.pad(4096);
  return w.b;
}

/// Bytes of the size of a table row, every byte Fill.
inline Bytes dump(std::size_t Size, std::uint8_t Fill = 0) { return Bytes(Size, Fill); }

}  // namespace rawtest
