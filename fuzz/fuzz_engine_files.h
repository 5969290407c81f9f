#pragma once
// A private folder for the engine-helper targets: the input goes into a real
// file there (the helpers take paths and rewrite files in place), and every
// file a helper made is removed after each input. The helpers flush each file
// they write: fuzz with TMPDIR on a memory-backed folder (/dev/shm).
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/declare.h"

namespace fuzz_engine {

/// The folder, made on first use and removed with everything in it when the
/// process ends.
class Folder {
 public:
  Folder() {
    std::string t = std::filesystem::temp_directory_path().string() + "/tv_fuzz_XXXXXX";
    if (::mkdtemp(t.data())) path_ = t;
    tv::set_declare_temp_folder(path_ + "/");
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
  static Folder f;
  return f.path();
}

/// Writes the input as `name` in the folder and returns its path.
inline std::string put(const std::string& name, const uint8_t* data, size_t size)
{
    const std::string p = folder() + "/" + name;
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(size));
    return p;
}

inline void clear()
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder(), ec))
        std::filesystem::remove_all(e.path(), ec);
}

}  // namespace fuzz_engine
