#pragma once
// Shared pieces of the codec tests: a scratch folder, files in and out of
// memory streams, and ImageMagick as the maker and oracle of test images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace codectest
