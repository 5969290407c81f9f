// The log window's run-log reader on a log that grows as the engine appends to
// it: arbitrary bytes, appended in pieces that cut lines (and UTF-16 units)
// anywhere, read at every tick, with the creep and the end of the engine after.
// Input: rows (1 byte), chain lines (1 byte), piece length (1 byte), the log.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_files.h"
#include "logwindow/run_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_files;
  if (size < 3 || size > 1 << 16) return 0;
  const int rows = data[0] % 64 + 1, act = data[1] % 9;
  const size_t asked = (data[2] % 64 + 1) * 7;
  data += 3;
  size -= 3;
  // At most 16 ticks: each one opens the log twice (append, then read), and a
  // line without an end is read again at every tick, as it is meant to be.
  const size_t piece = std::max(asked, size / 16 + 1);
  const std::string log = folder() + "/run.log";
  { std::ofstream(log, std::ios::binary | std::ios::trunc); }
  std::atomic<bool> stop{false};
  std::int64_t now = 1000;
  tv::TRunLogReader reader(log, rows, act, stop, {}, [&] { return now; });
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    std::ofstream(log, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(data + at),
                                                                static_cast<std::streamsize>(n));
    now += 31000;
    if (reader.log_tick() != tv::TLogState::Running) break;
    reader.creep_tick();
  }
  reader.engine_finished(size % 2 ? 0 : -1);
  const tv::TLogTexts texts;
  for (const tv::TProcessFile& row : reader.p_files()) {
    tv::status_text(row, texts);
    tv::progress_text(row);
    tv::time_text(row, texts);
  }
  for (const auto& [file, report] : reader.logs()) tv::failure_line(report);
  reader.caption("Tervalon");
  reader.summary(texts);
  reader.total_percent();
  clear();
  return 0;
}
