#pragma once
// Shared helpers of the metadata tests: a temporary folder, running the peer
// tools (ExifTool, ImageMagick, LittleCMS's transicc) without a shell, and the
// JPEG segment walk that stands in for the JPEG reader's saved markers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/container/ixjpegmarkers.h"

extern char** environ;

namespace metatest {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "tvmetaXXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline std::string ReadBytes(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

struct RunResult {
  int exit = -1;
  std::string out;
};

// Runs argv (found on PATH), stdin from `input` (or /dev/null), stdout caught,
// stderr dropped.
inline RunResult RunTool(const std::vector<std::string>& argv, const std::string& input = "/dev/null") {
  RunResult r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return r;
  }
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) r.out.append(buf, std::size_t(n));
  close(pipefd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

inline bool HaveTool(const std::string& name) {
  return RunTool({"sh", "-c", "command -v \"$0\" >/dev/null", name}).exit == 0;
}

// One value per requested tag, "-" for a missing one, as ExifTool prints them.
inline std::vector<std::string> ExifToolValues(const std::string& file, const std::vector<std::string>& tags,
                                               const std::vector<std::string>& extra = {}) {
  std::vector<std::string> argv = {"exiftool", "-s3", "-f", "-charset", "iptc=UTF8"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  for (const auto& t : tags) argv.push_back("-" + t);
  argv.push_back(file);
  const RunResult r = RunTool(argv);
  std::vector<std::string> lines;
  std::string cur;
  for (char c : r.out) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

// A JPEG split at its application and comment markers: what comes before them
// (SOI), the markers, and everything from the first other marker on.
struct JpegParts {
  std::vector<std::pair<std::uint8_t, std::string>> markers;
  std::string tail;
};

inline JpegParts SplitJpeg(const std::string& jpg) {
  JpegParts p;
  std::size_t pos = 2;  // behind SOI
  while (pos + 4 <= jpg.size() && std::uint8_t(jpg[pos]) == 0xFF) {
    const std::uint8_t m = std::uint8_t(jpg[pos + 1]);
    if (!((m >= 0xE0 && m <= 0xEF) || m == 0xFE)) break;
    const std::size_t len = (std::size_t(std::uint8_t(jpg[pos + 2])) << 8) | std::uint8_t(jpg[pos + 3]);
    p.markers.emplace_back(m, jpg.substr(pos + 4, len - 2));
    pos += 2 + len;
  }
  p.tail = jpg.substr(pos);
  return p;
}

// What the JPEG reader keeps: every saved marker except the first APP0.
inline void MarkersFromJpeg(const std::string& jpg, TIXMarkerList& list) {
  list.Clear();
  bool firstApp0 = true;
  for (const auto& [m, data] : SplitJpeg(jpg).markers) {
    if (m == 0xE0 && firstApp0) {
      firstApp0 = false;
      continue;
    }
    list.AddMarker(m, data.data(), std::uint16_t(data.size()));
  }
}

// SOI, a JFIF APP0, the list's markers in order, then the image data of `jpg`.
inline std::string JpegWithMarkers(const std::string& jpg, const TIXMarkerList& list) {
  std::string out = "\xFF\xD8";
  out += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  for (int i = 0; i < list.Count(); ++i) {
    const std::size_t len = list.GetMarkerLength(i) + 2u;
    out += char(0xFF);
    out += char(list.GetMarkerType(i));
    out += char(len >> 8);
    out += char(len & 0xFF);
    out.append(reinterpret_cast<const char*>(list.GetMarkerData(i)), list.GetMarkerLength(i));
  }
  return out + SplitJpeg(jpg).tail;
}

}  // namespace metatest
