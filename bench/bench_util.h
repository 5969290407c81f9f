#pragma once
// Helpers the benchmark programs share: a scratch folder for the run, shell
// commands for the peer tools, and wall-clock timing.
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

/// A scratch folder removed when the program ends.
struct TBenchScratch {
  std::string Path;
  explicit TBenchScratch(const std::string& Prefix) {
    std::string t = (std::filesystem::temp_directory_path() / (Prefix + "XXXXXX")).string();
    Path = ::mkdtemp(t.data());
  }
  ~TBenchScratch() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

/// Runs a command quietly; true when it exits 0.
inline bool BenchSh(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

inline double BenchSeconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
