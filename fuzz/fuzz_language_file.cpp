// Interface language files: arbitrary bytes read as the language file of a run,
// its texts then written into a run log the way the engine reports a converted
// and a failed file, and that log read by the log window's reader. Whatever a
// translation says, the first file stays converted, the second failed, and the
// run ends.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/core/convert_texts.h"
#include "engine/core/run_log.h"
#include "fuzz_files.h"
#include "logwindow/run_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_files;
  if (size > 1 << 16) return 0;
  tv::TConvertTexts t;
  t.load(put("English.lng", data, size));

  const std::string log = folder() + "/run.log";
  {
    tv::TRunLog run;
    if (!run.open(log)) std::abort();
    const std::string crlf = "\r\n";
    run.write_plain(t.Label1 + crlf);
    run.write_indexed("   " + t.Label18 + " JPG " + t.Label19 + " PNG..." + crlf + "   " + t.Label14 + " PNG..." +
                          t.Label15 + crlf + "   " + t.Label16 + " /out/a.png" + crlf + "*converted*" + crlf,
                      1, 1, 1);
    run.write_indexed("   " + t.Label8 + crlf + "     " + t.Label12 + " " + t.Label25 + crlf + "   " + t.Label14 +
                          " PNG..." + t.Label11 + crlf + "*not_converted*" + crlf,
                      2, 2, 1);
    run.write_plain(t.Label2 + " 1 " + t.Label3 + " 2 " + t.Label4 + crlf);
    run.write_total_done();
  }
  std::atomic<bool> stop{false};
  tv::TRunLogReader reader(log, 2, 0, stop);
  if (reader.log_tick() != tv::TLogState::RunEnded) std::abort();
  const auto& rows = reader.p_files();
  if (rows.size() != 2 || rows[0].status != tv::TRowStatus::Done || rows[1].status != tv::TRowStatus::Fail)
    std::abort();
  clear();
  return 0;
}
