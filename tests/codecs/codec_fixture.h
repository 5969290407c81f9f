#pragma once
// Shared pieces of the codec tests: a scratch folder, files in and out of
// memory streams, and ImageMagick as the maker and oracle of test images.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixquantizer.h"
#include "imaging/container/ixvcl.h"

namespace codectest {

class ScratchDir {
 public:
  ScratchDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "tvcodecXXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

/// A memory stream holding the bytes, positioned at 0.
inline std::unique_ptr<TMemoryStream> StreamOf(const std::vector<std::uint8_t>& data) {
  auto s = std::make_unique<TMemoryStream>();
  if (!data.empty()) s->Write(data.data(), std::int32_t(data.size()));
  s->SetPosition(0);
  return s;
}

inline std::vector<std::uint8_t> BytesOf(TMemoryStream& s) {
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return std::vector<std::uint8_t>(p, p + s.Size());
}

/// Runs a shell command line made of fixed words and scratch paths; true on exit 0.
inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

/// The standard output of a command line ("" when it cannot run).
inline std::string RunOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

/// ImageMagick's "convert" with the given arguments.
inline bool Convert(const std::string& args) { return Run("/usr/bin/convert " + args); }

/// Raw pixels as ImageMagick decodes a file: Channels bytes per pixel ("gray",
/// "rgb", "rgba"), top row first.
inline std::vector<std::uint8_t> MagickPixels(const std::string& file, const std::string& map, int& width,
                                              int& height, const ScratchDir& dir) {
  const std::string out = dir / "oracle.raw";
  const std::string info = dir / "oracle.txt";
  if (!Run("/usr/bin/convert '" + file + "[0]' -depth 8 " + map + ":'" + out + "'")) return {};
  if (!Run("/usr/bin/convert '" + file + "[0]' -format '%w %h' info:'" + info + "'")) return {};
  std::ifstream f(info);
  f >> width >> height;
  return ReadFileBytes(out);
}

inline double PSNR(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = double(a[i]) - double(b[i]);
    se += d * d;
  }
  if (se == 0) return 1000;
  return 10 * std::log10(255.0 * 255.0 / (se / double(a.size())));
}

/// A stream that takes at most Limit bytes in all, then refuses (a full disk).
class ShortWriteStream : public TMemoryStream {
 public:
  explicit ShortWriteStream(std::int64_t limit) : limit_(limit) {}
  std::int32_t Write(const void* Buffer, std::int32_t Count) override {
    const std::int64_t room = std::max<std::int64_t>(0, limit_ - Size());
    return TMemoryStream::Write(Buffer, std::int32_t(std::min<std::int64_t>(room, Count)));
  }

 private:
  std::int64_t limit_;
};

/// Top row first, red, green, blue per pixel.
inline std::vector<std::uint8_t> RGB(TIXBitmap& b) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB c = b.GetPixels(x, y);
      out.insert(out.end(), {c.r, c.g, c.b});
    }
  return out;
}

/// Equal pixel bytes; on a difference, where the first one lies.
inline ::testing::AssertionResult SamePixels(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                                      int channels = 3, int width = 37) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      const std::size_t px = i / std::size_t(channels);
      return ::testing::AssertionFailure() << "first difference at x " << px % std::size_t(width) << ", y "
                                           << px / std::size_t(width) << ", channel " << i % std::size_t(channels)
                                           << ": " << int(got[i]) << " instead of " << int(want[i]);
    }
  return ::testing::AssertionSuccess();
}

inline std::vector<std::uint8_t> MaskBytes(TIXMask& m) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x) out.push_back(std::uint8_t(m.GetPixel(x, y)));
  return out;
}

/// A colourful test picture with an odd width (rows need padding).
inline std::unique_ptr<TIXBitmap> TestPicture(int w = 37, int h = 23) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      b->SetPixels_ix24RGB(x, y, IXMakeRGB(std::uint8_t(x * 7), std::uint8_t(y * 11), std::uint8_t((x * y) & 255)));
  return b;
}

/// A picture of Count colours in bands (x + y picks the colour).
inline std::unique_ptr<TIXBitmap> TestBands(int count, int w = 37, int h = 23) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = ((x / 3) + y) % count;
      b->SetPixels_ix24RGB(x, y, IXMakeRGB(std::uint8_t(i * 37), std::uint8_t(255 - i * 13), std::uint8_t(i * 91)));
    }
  return b;
}

struct MagickImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

/// Every frame of a file as ImageMagick decodes it (coalesced first when asked),
/// Map bytes per pixel ("rgb", "rgba", "gray"), top row first.
/// Extra: operators applied first (as "-auto-orient" for formats whose row order
/// ImageMagick keeps as a tag).
inline std::vector<MagickImage> MagickFrames(const std::string& file, const std::string& map, bool Coalesce,
                                             const ScratchDir& dir, const std::string& Extra = "") {
  const std::string src = "/usr/bin/convert '" + file + "'" + (Coalesce ? " -coalesce" : "") + " " + Extra;
  const std::string info = dir / "frames.txt";
  if (!Run(src + " -depth 8 +adjoin -write " + map + ":'" + dir / "frame-%d.raw" + "' -adjoin -format '%w %h\\n' info:'" +
           info + "'"))
    return {};
  std::ifstream f(info);
  std::vector<MagickImage> frames;
  MagickImage m;
  while (f >> m.width >> m.height) {
    const std::string raw = dir / ("frame-" + std::to_string(frames.size()) + ".raw");
    m.pixels = ReadFileBytes(raw);
    std::remove(raw.c_str());
    frames.push_back(m);
  }
  return frames;
}

/// Red, green, blue of each pixel as the quantizer reduces the image to Count
/// colours: what a palette writer must store.
inline std::vector<std::uint8_t> QuantizedRGB(TIXBitmap& b, int Count) {
  std::array<TRGB, 256> map{};
  TIXQuantizer q(&b, map.data(), Count);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB c = map[std::size_t(q.GetRGBIndex(b.GetPixels(x, y)))];
      out.insert(out.end(), {c.r, c.g, c.b});
    }
  return out;
}

/// The first frame as GraphicsMagick decodes it, where it reads a layout more
/// faithfully than ImageMagick (1-bit PCX, 1-bit Targa).
inline MagickImage GraphicsMagickFrame(const std::string& file, const std::string& map, const ScratchDir& dir) {
  MagickImage m;
  const std::string raw = dir / "gm.raw", info = dir / "gm.txt";
  if (!Run("/usr/bin/gm convert '" + file + "[0]' -depth 8 " + map + ":'" + raw + "'") ||
      !Run("/usr/bin/gm identify -format '%w %h' '" + file + "[0]' > '" + info + "'"))
    return m;
  std::ifstream f(info);
  f >> m.width >> m.height;
  m.pixels = ReadFileBytes(raw);
  return m;
}

}  // namespace codectest
