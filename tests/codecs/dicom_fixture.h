/*
 * Builds a complete DICOM file in memory as a byte vector. Helpers turn values into even-length
 * little-endian bytes, Encode appends one tagged element to a buffer, and File strings the
 * elements together from an Image. The header group is encoded on its own first because its byte
 * count precedes it; the data set is then collected, sorted by tag and encoded, with the pixels
 * last. Nothing is shared between calls, and the description is not checked against the pixel
 * bytes.
 */
#pragma once
// DICOM files written by the tests: a Part 10 file in explicit VR little
// endian with the pixel description and the samples the test chooses.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace dicomtest {

// The value must already be encoded and of even length, since Encode writes it unchanged; vr needs
// two characters.
struct Element {
  std::uint16_t group, element;
  std::string vr;
  std::vector<std::uint8_t> value;
};

// DICOM values have even length, so text is padded with a space: the 11 characters of MONOCHROME2
// become 12 bytes.
inline std::vector<std::uint8_t> Text(std::string s) {
  if (s.size() & 1) s += ' ';
  return std::vector<std::uint8_t>(s.begin(), s.end());
}
inline std::vector<std::uint8_t> UID(std::string s) {
  if (s.size() & 1) s += '\0';
  return std::vector<std::uint8_t>(s.begin(), s.end());
}
// Low byte first: 300 becomes 2C 01.
inline std::vector<std::uint8_t> US(int v) { return {std::uint8_t(v), std::uint8_t(v >> 8)}; }

inline void Put16(std::vector<std::uint8_t>& o, int v) {
  o.push_back(std::uint8_t(v));
  o.push_back(std::uint8_t(v >> 8));
}
inline void Put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
  Put16(o, int(v & 0xFFFF));
  Put16(o, int(v >> 16));
}

inline void Encode(std::vector<std::uint8_t>& o, const Element& e) {
  Put16(o, e.group);
  Put16(o, e.element);
  o.push_back(std::uint8_t(e.vr[0]));
  o.push_back(std::uint8_t(e.vr[1]));
  // These VRs have two reserved bytes and a 32-bit length; the others used here have a 16-bit
  // length, so their values must stay below 65536 bytes.
  if (e.vr == "OB" || e.vr == "OW" || e.vr == "SQ" || e.vr == "UN" || e.vr == "UT") {
    Put16(o, 0);
    Put32(o, std::uint32_t(e.value.size()));
  } else {
    Put16(o, int(e.value.size()));
  }
  o.insert(o.end(), e.value.begin(), e.value.end());
}

/// A defined-length sequence of one item holding Items.
inline Element Sequence(std::uint16_t g, std::uint16_t el, const std::vector<Element>& Items) {
  std::vector<std::uint8_t> item;
  for (const auto& e : Items) Encode(item, e);
  std::vector<std::uint8_t> v;
  // The item tag has no VR: its 32-bit length follows directly, making the sequence value 8 bytes
  // longer than the encoded items.
  Put16(v, 0xFFFE);
  Put16(v, 0xE000);
  Put32(v, std::uint32_t(item.size()));
  v.insert(v.end(), item.begin(), item.end());
  return Element{g, el, "SQ", v};
}

/// The image description of a test file.
struct Image {
  int width = 16, height = 12, frames = 1, spp = 1;
  int bitsAllocated = 16, bitsStored = 16, pixelRep = 0, planar = 0;
  std::string photometric = "MONOCHROME2";
  std::string windowCenter, windowWidth, intercept, slope;
  // With the defaults, 16 x 12 samples of two bytes need 384 bytes.
  std::vector<std::uint8_t> pixels;  ///< as stored, little endian
  std::vector<Element> extra;        ///< more elements, in tag order before the pixels
};

inline std::vector<std::uint8_t> File(const Image& im) {
  std::vector<std::uint8_t> meta;
  Encode(meta, {0x0002, 0x0001, "OB", {0, 1}});
  Encode(meta, {0x0002, 0x0002, "UI", UID("1.2.840.10008.5.1.4.1.1.7")});
  Encode(meta, {0x0002, 0x0003, "UI", UID("1.2.3.4.5.6.7")});
  Encode(meta, {0x0002, 0x0010, "UI", UID("1.2.840.10008.1.2.1")});
  Encode(meta, {0x0002, 0x0012, "UI", UID("1.2.3.4")});
  std::vector<std::uint8_t> o(128, 0);
  o.insert(o.end(), {'D', 'I', 'C', 'M'});
  std::vector<std::uint8_t> gl;
  // Counts the bytes after this element up to the data set, here 14 + 34 + 22 + 28 + 16 = 114.
  Put32(gl, std::uint32_t(meta.size()));
  Encode(o, {0x0002, 0x0000, "UL", gl});
  o.insert(o.end(), meta.begin(), meta.end());
  std::vector<Element> ds = {
      {0x0008, 0x0016, "UI", UID("1.2.840.10008.5.1.4.1.1.7")},
      {0x0008, 0x0018, "UI", UID("1.2.3.4.5.6.7")},
      {0x0008, 0x0060, "CS", Text("OT")},
      {0x0010, 0x0010, "PN", Text("Test^Patient")},
      {0x0010, 0x0020, "LO", Text("42")},
      {0x0020, 0x000D, "UI", UID("1.2.3.4.5")},
      {0x0020, 0x000E, "UI", UID("1.2.3.4.6")},
  };
  for (const auto& e : im.extra) ds.push_back(e);
  ds.push_back({0x0028, 0x0002, "US", US(im.spp)});
  ds.push_back({0x0028, 0x0004, "CS", Text(im.photometric)});
  if (im.spp == 3) ds.push_back({0x0028, 0x0006, "US", US(im.planar)});
  if (im.frames > 1) ds.push_back({0x0028, 0x0008, "IS", Text(std::to_string(im.frames))});
  ds.push_back({0x0028, 0x0010, "US", US(im.height)});
  ds.push_back({0x0028, 0x0011, "US", US(im.width)});
  ds.push_back({0x0028, 0x0100, "US", US(im.bitsAllocated)});
  ds.push_back({0x0028, 0x0101, "US", US(im.bitsStored)});
  // High bit: samples sit in the low bits, so 12 stored bits give 11.
  ds.push_back({0x0028, 0x0102, "US", US(im.bitsStored - 1)});
  ds.push_back({0x0028, 0x0103, "US", US(im.pixelRep)});
  // The centre decides for both: a width without a centre is not written.
  if (!im.windowCenter.empty()) {
    ds.push_back({0x0028, 0x1050, "DS", Text(im.windowCenter)});
    ds.push_back({0x0028, 0x1051, "DS", Text(im.windowWidth)});
  }
  if (!im.intercept.empty()) {
    ds.push_back({0x0028, 0x1052, "DS", Text(im.intercept)});
    ds.push_back({0x0028, 0x1053, "DS", Text(im.slope)});
    ds.push_back({0x0028, 0x1054, "LO", Text("HU")});
  }
  // Elements must ascend by tag, so extra ones may be given in any order; a repeated tag is not
  // merged.
  std::sort(ds.begin(), ds.end(), [](const Element& a, const Element& b) {
    return a.group < b.group || (a.group == b.group && a.element < b.element);
  });
  for (const auto& e : ds) Encode(o, e);
  std::vector<std::uint8_t> px = im.pixels;
  if (px.size() & 1) px.push_back(0);
  Encode(o, {0x7FE0, 0x0010, im.bitsAllocated > 8 ? "OW" : "OB", px});
  return o;
}

}  // namespace dicomtest
