#pragma once
// Helpers the benchmark programs share: a scratch folder for the run, shell
// commands for the peer tools, and wall-clock timing.
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

/// One run of a program: wall time, its peak resident memory and its output.
struct TBenchRun {
  bool Ok = false;
  double Seconds = 0;
  long PeakKB = 0;
  std::string Output;
};

/// Runs argv (found on PATH) with its standard output captured and its error
/// output dropped; the peak memory is the child's own, from the kernel.
inline TBenchRun BenchRun(const std::vector<std::string>& Argv) {
  TBenchRun r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    const int null = ::open("/dev/null", 1);
    if (null >= 0) ::dup2(null, 2);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) r.Output.append(buf, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  struct rusage use {};
  ::wait4(pid, &status, 0, &use);
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.PeakKB = use.ru_maxrss;
  r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

/// The photo-like pixel several benchmarks paint, smooth shapes with fine grain,
/// so that entropy coders have a photo's work: red, green, blue of (X, Y) in a
/// W x H picture; Seed moves on by one pixel.
inline void BenchGrainPixel(int X, int Y, int W, int H, std::uint32_t& Seed, std::uint8_t* RGB) {
  Seed = Seed * 1664525u + 1013904223u;
  const int grain = int(Seed >> 28) - 8;
  const int r = (X * 255 / W + ((X / 300 + Y / 200) % 2) * 60) % 256;
  const int g = (Y * 255 / H + ((X * X + Y * Y) / 90000) % 50) % 256;
  const int b = ((X + Y) * 255 / (W + H) + 40) % 256;
  RGB[0] = std::uint8_t(std::clamp(r + grain, 0, 255));
  RGB[1] = std::uint8_t(std::clamp(g + grain, 0, 255));
  RGB[2] = std::uint8_t(std::clamp(b + grain, 0, 255));
}
