#pragma once
// What the TIFF tests share: coordinate-coded source images, reading a page with
// the codec, and ImageMagick's decoding of the same page as the reference.
#include <gtest/gtest.h>
#include "imaging/container/ixlibrary.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/tiff/tiff.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "tests/codecs/codec_fixture.h"

namespace tifftest {

using codectest::BytesOf;
using codectest::ReadFileBytes;
using codectest::Run;
using codectest::ScratchDir;
using codectest::StreamOf;
using codectest::WriteFileBytes;

/// Sample of a coordinate-coded test image (channel c of pixel x, y).
inline int Sample(int x, int y, int c) {
  switch (c) {
    case 0: return (x * 7 + y) & 255;
    case 1: return (y * 11 + x / 3) & 255;
    case 2: return (x * y * 5 + 40) & 255;
    default: return (x * 13 + y * 3) & 255;
  }
}

/// Netpbm source files: P6/P5 of 8 or 16 bits, P4 bilevel.
inline void WritePNM(const std::string& path, int w, int h, int channels, int bits) {
  std::ofstream f(path, std::ios::binary);
  if (channels == 0) {
    f << "P4\n" << w << " " << h << "\n";
    for (int y = 0; y < h; ++y) {
      std::vector<std::uint8_t> row((w + 7) / 8, 0);
      for (int x = 0; x < w; ++x)
        if (((x / 3 + y / 2) % 3 == 0) || (x > w / 2 && y % 7 == 1)) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
      f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    return;
  }
  f << (channels == 3 ? "P6\n" : "P5\n") << w << " " << h << "\n" << (bits == 16 ? 65535 : 255) << "\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        const int v = Sample(x, y, c);
        if (bits == 16) {
          const int w16 = v * 257 ^ (x * 31 + y);  // low bytes that differ from the high ones
          f.put(char(w16 >> 8));
          f.put(char(w16 & 255));
        } else {
          f.put(char(v));
        }
      }
}

struct TReadResult {
  std::unique_ptr<TIXBitmap> Bitmap = std::make_unique<TIXBitmap>();
  std::unique_ptr<TIOParamBlock> Params;
  std::int32_t Pages = 0;
  bool Aborted = false;
  std::string FailText;  ///< why the read failed, as the reader said
};

inline void InitIO() {
  static bool done = [] {
    LibraryInitialize();
    return true;
  }();
  (void)done;
}

/// Reads one page of the TIFF held in Data.
inline TReadResult ReadTIFF(const std::vector<std::uint8_t>& Data, int Page = 0, bool Native = false,
                            bool WithAlpha = true) {
  InitIO();
  TReadResult r;
  r.Params = std::make_unique<TIOParamBlock>();
  r.Params->IsNativePixelFormat = Native;
  r.Params->SetTIFF_ImageIndex(Page);
  auto s = StreamOf(Data);
  TProgressRec p;
  p.Aborting = &r.Aborted;
  p.FailText = &r.FailText;
  std::shared_ptr<TIXMask> mask;
  IXTIFFRead(r.Bitmap.get(), s.get(), r.Pages, r.Params.get(), p, false, WithAlpha ? &mask : nullptr, false, false,
             false, false, nullptr);
  return r;
}

/// ImageMagick's raw decoding of one page: map "rgb", "gray", "cmyk" at Depth 8
/// or 16 (16-bit words little-endian); Alpha takes the alpha channel as gray.
inline std::vector<std::uint8_t> Reference(const std::string& File, int Page, const std::string& Map, int Depth,
                                           bool Alpha = false) {
  const std::string out = File + (Alpha ? ".alpha.raw" : ".raw");
  std::remove(out.c_str());
  const std::string cmd = "convert '" + File + "[" + std::to_string(Page) + "]' " + (Alpha ? "-alpha extract " : "") +
                          "-depth " + std::to_string(Depth) + " -endian LSB " + Map + ":'" + out + "'";
  if (!Run(cmd)) return {};
  return ReadFileBytes(out);
}

/// The bitmap's pixels in the layout of Reference (Map, Depth); empty for a
/// combination the bitmap's format cannot give.
inline std::vector<std::uint8_t> Pixels(TIXBitmap& B, const std::string& Map, int Depth) {
  std::vector<std::uint8_t> out;
  const int w = B.Width(), h = B.Height();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = B.GetScanLine(y);
    for (int x = 0; x < w; ++x) {
      switch (B.PixelFormat()) {
        case ix1g: {
          const std::uint8_t v = ((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
          if (Map == "gray") out.push_back(v);
          else out.insert(out.end(), {v, v, v});
          break;
        }
        case ix8g:
          if (Map == "gray") out.push_back(row[x]);
          else out.insert(out.end(), {row[x], row[x], row[x]});
          break;
        case ix16g:
          out.push_back(row[2 * x]);
          out.push_back(row[2 * x + 1]);
          break;
        case ix8p: {
          const TRGB c = B.GetPalette(row[x]);
          out.insert(out.end(), {c.r, c.g, c.b});
          break;
        }
        case ix24RGB: {
          const std::uint8_t* p = row + 3 * x;
          if (Map == "gray") out.push_back(p[0]);
          else out.insert(out.end(), {p[2], p[1], p[0]});
          break;
        }
        case ix48RGB: out.insert(out.end(), row + 6 * x, row + 6 * x + 6); break;
        case ixCMYK:
          for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(255 - row[4 * x + k]));
          break;
        default: return {};
      }
    }
  }
  (void)Depth;
  return out;
}

inline std::vector<std::uint8_t> AlphaPixels(TIXBitmap& B) {
  std::vector<std::uint8_t> out;
  TIXBitmap* a = B.AlphaChannelOpt();
  if (!a) return out;
  for (int y = 0; y < a->Height(); ++y) out.insert(out.end(), a->GetScanLine(y), a->GetScanLine(y) + a->Width());
  return out;
}

/// Index of the first differing byte, -1 when equal (sizes must match too).
inline long FirstDiff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size()) return -2;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

}  // namespace tifftest

namespace tifftest {

/// Builds small TIFF files entry by entry: values of more than 4 bytes go after
/// the directory, every directory lists its entries in the order added.
class TBuilder {
 public:
  explicit TBuilder(bool BigEndian = false) : fBE(BigEndian) {}

  struct TEntry {
    std::uint16_t Tag, Type;
    std::uint32_t Count;
    std::vector<std::uint8_t> Bytes;  // the values in file order
  };

  /// Starts a new page (directory).
  TBuilder& Page() {
    fPages.emplace_back();
    return *this;
  }
  TBuilder& Short(std::uint16_t Tag, std::vector<std::uint32_t> v) { return Values(Tag, 3, v, 2); }
  TBuilder& Long(std::uint16_t Tag, std::vector<std::uint32_t> v) { return Values(Tag, 4, v, 4); }
  TBuilder& Rational(std::uint16_t Tag, std::int32_t Num, std::int32_t Den) {
    TEntry e{Tag, 5, 1, {}};
    Put32(e.Bytes, std::uint32_t(Num));
    Put32(e.Bytes, std::uint32_t(Den));
    fPages.back().push_back(e);
    return *this;
  }
  TBuilder& Ascii(std::uint16_t Tag, const std::string& Text) {
    TEntry e{Tag, 2, std::uint32_t(Text.size() + 1), std::vector<std::uint8_t>(Text.begin(), Text.end())};
    e.Bytes.push_back(0);
    fPages.back().push_back(e);
    return *this;
  }
  TBuilder& Raw(std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count, std::vector<std::uint8_t> Bytes) {
    fPages.back().push_back(TEntry{Tag, Type, Count, std::move(Bytes)});
    return *this;
  }
  /// Pixel data of the current page as one strip (StripOffsets, StripByteCounts).
  TBuilder& Strip(std::vector<std::uint8_t> Data) {
    fStrips.resize(fPages.size());
    fStrips.back() = std::move(Data);
    return *this;
  }

  /// The file; NextOf(page) overrides a page's next-directory offset when set.
  std::vector<std::uint8_t> Build(const std::map<int, std::uint32_t>& NextOf = {}) {
    std::vector<std::uint8_t> f;
    f.push_back(fBE ? 'M' : 'I');
    f.push_back(fBE ? 'M' : 'I');
    Put16(f, 42);
    Put32(f, 0);
    fStrips.resize(fPages.size());
    std::vector<std::size_t> links{4};
    std::vector<std::uint32_t> ifdPos;
    for (std::size_t p = 0; p < fPages.size(); ++p) {
      std::vector<TEntry> entries = fPages[p];
      if (!fStrips[p].empty()) {
        const std::uint32_t at = std::uint32_t(f.size());
        f.insert(f.end(), fStrips[p].begin(), fStrips[p].end());
        if (f.size() % 2) f.push_back(0);
        TEntry so{273, 4, 1, {}}, sc{279, 4, 1, {}};
        Put32(so.Bytes, at);
        Put32(sc.Bytes, std::uint32_t(fStrips[p].size()));
        entries.push_back(so);
        entries.push_back(sc);
      }
      // Out-of-line values first, then the directory.
      std::vector<std::uint32_t> value(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].Bytes.size() > 4) {
          value[i] = std::uint32_t(f.size());
          f.insert(f.end(), entries[i].Bytes.begin(), entries[i].Bytes.end());
          if (f.size() % 2) f.push_back(0);
        }
      }
      const std::uint32_t dir = std::uint32_t(f.size());
      ifdPos.push_back(dir);
      Set32(f, links.back(), dir);
      Put16(f, std::uint16_t(entries.size()));
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const TEntry& e = entries[i];
        Put16(f, e.Tag);
        Put16(f, e.Type);
        Put32(f, e.Count);
        if (e.Bytes.size() > 4) {
          Put32(f, value[i]);
        } else {
          std::uint8_t b[4] = {0, 0, 0, 0};
          std::copy(e.Bytes.begin(), e.Bytes.end(), b);
          f.insert(f.end(), b, b + 4);
        }
      }
      links.push_back(f.size());
      Put32(f, 0);
    }
    for (const auto& [page, next] : NextOf) Set32(f, links[std::size_t(page) + 1], next);
    fIFDs = ifdPos;
    return f;
  }
  /// Directory offsets of the last Build.
  const std::vector<std::uint32_t>& IFDs() const { return fIFDs; }

 private:
  TBuilder& Values(std::uint16_t Tag, std::uint16_t Type, const std::vector<std::uint32_t>& v, int size) {
    TEntry e{Tag, Type, std::uint32_t(v.size()), {}};
    for (std::uint32_t x : v) size == 2 ? Put16(e.Bytes, std::uint16_t(x)) : Put32(e.Bytes, x);
    fPages.back().push_back(e);
    return *this;
  }
  void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) const {
    if (fBE) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
    else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
  }
  void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) const {
    if (fBE) b.insert(b.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
    else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
  }
  void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) const {
    std::vector<std::uint8_t> t;
    Put32(t, v);
    std::copy(t.begin(), t.end(), b.begin() + std::ptrdiff_t(at));
  }

  bool fBE;
  std::vector<std::vector<TEntry>> fPages;
  std::vector<std::vector<std::uint8_t>> fStrips;
  std::vector<std::uint32_t> fIFDs;
};

/// A gray page of Width x Height with BitsPerSample bits and the given strip.
inline TBuilder& GrayPage(TBuilder& b, int Width, int Height, int Bits, std::vector<std::uint8_t> Strip,
                          int Photometric = 1, int Compression = 1) {
  return b.Page()
      .Long(256, {std::uint32_t(Width)})
      .Long(257, {std::uint32_t(Height)})
      .Short(258, {std::uint32_t(Bits)})
      .Short(259, {std::uint32_t(Compression)})
      .Short(262, {std::uint32_t(Photometric)})
      .Strip(std::move(Strip));
}

}  // namespace tifftest
