#pragma once
// A private folder for targets that read files: the input goes into a real
// file there, and every file made is removed after each input. The folder is
// memory-backed (/dev/shm) where the machine has one, so that the files, and the
// flushes the code under test makes, never reach a disk.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_no_programs.h"

namespace fuzz_files {

/// A folder made with a fresh name and removed with everything in it when the
/// process ends.
class Folder {
 public:
  Folder() {
    std::error_code ec;
    const bool shm = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
    std::string t = (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) + "/tv_fuzz_XXXXXX";
    if (::mkdtemp(t.data())) path_ = t;
  }
  ~Folder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline const std::string& folder() {
  static const Folder f;
  return f.path();
}

/// Writes the input as `name` in the folder and returns its path.
inline std::string put(const std::string& name, const uint8_t* data, size_t size, const std::string& in = folder()) {
  const std::string p = in + "/" + name;
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                             static_cast<std::streamsize>(size));
  return p;
}

/// Empties the folder.
inline void clear(const std::string& in = folder()) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(in, ec)) std::filesystem::remove_all(e.path(), ec);
}

/// True when the text is well-formed UTF-8 (no overlong forms, no surrogates).
inline bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || (n > 0 && i + n >= s.size())) return false;
    unsigned cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace fuzz_files
