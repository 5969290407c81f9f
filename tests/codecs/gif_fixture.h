#pragma once
// A small GIF builder for the GIF tests: files whose every block is chosen by
// the test (tables, control extensions, comments, frames), the image data
// compressed by the codec's own LZW encoder.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/gif/giflzw.h"
#include "tests/codecs/codec_fixture.h"

namespace giftest {

struct Frame {
  int x = 0, y = 0, w = 1, h = 1;
  std::vector<std::uint8_t> index;          ///< w x h palette indices
  std::vector<std::uint8_t> local;          ///< r, g, b entries of a local table (empty: none)
  bool control = true;                      ///< a graphic control extension before the frame
  int disposal = 0, delay = 0, transparent = -1;
  bool interlaced = false;
};

inline void Put16(std::vector<std::uint8_t>& f, int v) {
  f.push_back(std::uint8_t(v));
  f.push_back(std::uint8_t(v >> 8));
}

/// Table-size field for a table of Bytes / 3 entries (a power of two, 2 to 256).
inline int SizeField(std::size_t bytes) {
  int n = 0;
  while ((std::size_t(2) << n) * 3 < bytes) ++n;
  return n;
}

inline void Comment(std::vector<std::uint8_t>& f, const std::string& text) {
  f.insert(f.end(), {0x21, 0xFE, std::uint8_t(text.size())});
  f.insert(f.end(), text.begin(), text.end());
  f.push_back(0);
}

/// Header and global table; frames are appended by AddFrame, then the trailer.
inline std::vector<std::uint8_t> Begin(int w, int h, const std::vector<std::uint8_t>& global, int background = 0) {
  std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(f, w);
  Put16(f, h);
  f.push_back(global.empty() ? 0 : std::uint8_t(0x80 | SizeField(global.size())));
  f.push_back(std::uint8_t(background));
  f.push_back(0);
  f.insert(f.end(), global.begin(), global.end());
  return f;
}

inline void AddFrame(std::vector<std::uint8_t>& f, const Frame& fr, int codeBits = 8) {
  if (fr.control) {
    f.insert(f.end(), {0x21, 0xF9, 4, std::uint8_t((fr.disposal << 2) | (fr.transparent >= 0 ? 1 : 0))});
    Put16(f, fr.delay);
    f.push_back(std::uint8_t(fr.transparent >= 0 ? fr.transparent : 0));
    f.push_back(0);
  }
  f.push_back(0x2C);
  Put16(f, fr.x);
  Put16(f, fr.y);
  Put16(f, fr.w);
  Put16(f, fr.h);
  std::uint8_t flags = fr.interlaced ? 0x40 : 0;
  if (!fr.local.empty()) flags |= std::uint8_t(0x80 | SizeField(fr.local.size()));
  f.push_back(flags);
  f.insert(f.end(), fr.local.begin(), fr.local.end());
  TMemoryStream s;
  std::vector<std::uint8_t> idx = fr.index;
  IXGIFLZWCompress(&s, fr.h, fr.w, fr.interlaced, idx.data(), codeBits);
  const auto data = codectest::BytesOf(s);
  f.insert(f.end(), data.begin(), data.end());
}

inline void End(std::vector<std::uint8_t>& f) { f.push_back(0x3B); }

/// A frame of one index everywhere.
inline Frame Solid(int x, int y, int w, int h, std::uint8_t index) {
  Frame fr;
  fr.x = x;
  fr.y = y;
  fr.w = w;
  fr.h = h;
  fr.index.assign(std::size_t(w) * std::size_t(h), index);
  return fr;
}

}  // namespace giftest
