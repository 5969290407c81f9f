#pragma once
// ImageMagick as the peer of the processing tests: raw 8-bit pixels go in
// through a temporary file and come back through its standard output.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../formats/peer_tools.h"
#include "imaging/container/ixbitmap.h"

namespace proctest {

/// Whether ImageMagick's convert and identify are installed.
inline bool HaveMagick() { return tvtest::have_program(tvtest::kConvert) && tvtest::have_program(tvtest::kIdentify); }

/// A file in the temporary folder, removed when the object goes.
class TTempFile {
 public:
  explicit TTempFile(const std::string& Suffix) {
    static int n = 0;
    fPath = (std::filesystem::temp_directory_path() /
             ("tvproc" + std::to_string(::getpid()) + "_" + std::to_string(++n) + Suffix))
                .string();
  }
  ~TTempFile() { std::remove(fPath.c_str()); }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
};

/// The pixels of an ix24RGB (Map "rgb", red first) or ix8g (Map "gray") image as raw bytes.
inline std::string RawPixels(TIXBitmap* b, const std::string& Map) {
  std::string out;
  for (int y = 0; y < b->Height(); ++y) {
    const std::uint8_t* p = b->GetScanLine(y);
    for (int x = 0; x < b->Width(); ++x) {
      if (Map == "gray") {
        out.push_back(char(p[x]));
      } else {
        out.push_back(char(p[x * 3 + 2]));
        out.push_back(char(p[x * 3 + 1]));
        out.push_back(char(p[x * 3]));
      }
    }
  }
  return out;
}

/// convert -size WxH -depth 8 Map:in Args... -depth 8 Map:- on the image's pixels.
inline std::string MagickRaw(TIXBitmap* b, const std::string& Map, const std::vector<std::string>& Args) {
  TTempFile in(".raw");
  {
    std::ofstream f(in.Path(), std::ios::binary);
    f << RawPixels(b, Map);
  }
  std::vector<std::string> argv = {tvtest::kConvert, "-size",
                                   std::to_string(b->Width()) + "x" + std::to_string(b->Height()), "-depth", "8",
                                   Map + ":" + in.Path()};
  argv.insert(argv.end(), Args.begin(), Args.end());
  argv.insert(argv.end(), {"-depth", "8", Map + ":-"});
  return tvtest::run_capture(argv);
}

}  // namespace proctest
