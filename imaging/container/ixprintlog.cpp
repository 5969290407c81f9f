// The diagnostic log of the printing and DIB paths.
#include "imaging/container/ixprintlog.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/datetime.h"
#include "platform/text.h"

namespace {
// Keeps one log name behind one mutex; naming, reading and appending all hold it, so lines from
// different threads cannot interleave.
std::mutex& LogLock() {
  static std::mutex m;
  return m;
}
std::string& LogName() {
  static std::string n;
  return n;
}
}  // namespace

std::string IXPrintLogFile() {
  std::lock_guard<std::mutex> g(LogLock());
  // The copy is made before the guard unlocks, so callers never share the guarded string.
  return LogName();
}

void IXSetPrintLogFile(const std::string& Value) {
  std::lock_guard<std::mutex> g(LogLock());
  LogName() = Value;
  if (!Value.empty()) plat::write_file_bytes(Value, "");
}

void IXPrintLogWrite(const std::string& Text) {
  std::lock_guard<std::mutex> g(LogLock());
  if (LogName().empty()) return;
  const plat::LocalTime t = plat::now_local();
  const std::string line = plat::format_date_time(plat::locale_short_date_format(), t) + " " +
                           plat::format_date_time(plat::locale_time_format(), t) + " : " + Text + "\n";
  // Reopened for each line, so no handle outlives the call; if opening fails, the line is dropped
  // silently.
  if (std::FILE* f = std::fopen(LogName().c_str(), "ab")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}
