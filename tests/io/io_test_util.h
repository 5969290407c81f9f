#pragma once
// Sample files for the input/output tests: made by ImageMagick or written here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace iotest {

/// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tv_io_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) fPath = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!fPath.empty()) std::filesystem::remove_all(fPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return fPath + "/" + name; }
  const std::string& Path() const { return fPath; }

 private:
  std::string fPath;
};

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

/// Writes a small picture in ImageMagick's format Coder ("png", "tga", ...) to path.
inline bool MakeWithImageMagick(const std::string& coder, const std::string& path, const std::string& extra = "") {
  const std::string cmd = "convert -size 6x4 gradient:red-blue " + extra + " '" + coder + ":" + path + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
}

/// Runs a shell command line of fixed words and scratch paths; true on exit 0.
inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

/// The standard output (and, with WithErrors, the error output) of a command line.
inline std::string RunOutput(const std::string& command, bool WithErrors = false) {
  std::string out;
  if (FILE* p = ::popen((command + (WithErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace iotest
