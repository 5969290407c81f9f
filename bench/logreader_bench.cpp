// The log window's reader on a run log that grows over 1,000 ticks, beside
// the whole-log reread (every tick reads and splits the whole file, and every
// report line sums the percent of every row). Counters: the whole run's tick
// time and the slowest tick, in milliseconds.
#include "logwindow/run_log_reader.h"

#include "platform/paths.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int kTicks = 1000;

/// A run log of `entries` single-file list lines, five report lines and an end
/// line each, as the engine writes them (UTF-16 LE, CR LF).
std::string make_log(int entries)
{
    std::string text = "Starting...\r\n";
    for (int i = 1; i <= entries; ++i) {
        const std::string n = std::to_string(i);
        std::string key = "*";
        key.append(n).append("*").append(n).append("*1");
        key.resize(21, ' ');
        const std::string lines[] = {
            "# File (" + n + " of " + std::to_string(entries) + "): /home/user/Pictures/holiday/img_" + n + ".jpg#",
            "   File info: 4000x3000, 300dpi, 2.1Mb, 24bpp#",
            "   Reading file...Done#",
            "   Saving result to:#     /home/user/out/img_" + n + ".png...Done#",
            "   Processing time: 0.4 sec.#",
            "_done",
        };
        for (const std::string& l : lines)
            text.append(key).append(l).append("\r\n");
    }
    // No end marker: the ticks measure reading, not the saving of the final log.
    text += "\r\nThe conversion has been completed.\r\n";
    return plat::encode_text(text, plat::TextEncoding::Utf16LE);
}

/// The whole-log reread: the file read and split at every tick, the last line
/// dropped unless it is the end marker, and the overall sum taken over every
/// row for each report line.
class WholeReread {
public:
    explicit WholeReread(tv::TRunLogReader& r, std::string path) : r_(r), path_(std::move(path)) {}
    void tick()
    {
        auto text = plat::read_text_file(path_, plat::TextEncoding::Utf16LE);
        if (!text)
            return;
        std::vector<std::string> st = plat::split_lines(*text);
        if (st.size() > 1 && st.back() != "*_total_done")
            st.pop_back();
        for (size_t i = pos1_; i < st.size(); ++i) {
            r_.handle_line(plat::to_utf16(st[i]));
            if (!st[i].empty() && st[i][0] == '*') {
                double sum = 0;
                for (const auto& row : r_.p_files())
                    sum += row.progress;
                benchmark::DoNotOptimize(sum);
            }
        }
        pos1_ = st.size();
    }

private:
    tv::TRunLogReader& r_;
    std::string path_;
    size_t pos1_ = 0;
};

void BM_RunLogGrowing(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    const bool whole = state.range(1) != 0;
    const std::string bytes = make_log(entries);
    std::string dir = plat::system_temp_folder() + "/tv_logbench_XXXXXX";
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = dir + "/run.log";
    double total_ms = 0, slowest_ms = 0;
    for (auto _ : state) {
        ::unlink(path.c_str());
        std::atomic<bool> stop{false};
        tv::TRunLogReader reader(path, entries, 0, stop);
        WholeReread reread(reader, path);
        std::ofstream out(path, std::ios::binary | std::ios::app);
        size_t written = 0;
        total_ms = slowest_ms = 0;
        for (int t = 1; t <= kTicks; ++t) {
            // The engine's share of this tick, cut anywhere.
            const size_t upto = bytes.size() * static_cast<size_t>(t) / kTicks;
            out.write(bytes.data() + written, static_cast<std::streamsize>(upto - written));
            out.flush();
            written = upto;
            const auto t0 = std::chrono::steady_clock::now();
            if (whole)
                reread.tick();
            else
                reader.log_tick();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            total_ms += ms;
            slowest_ms = std::max(slowest_ms, ms);
        }
        state.SetIterationTime(total_ms / 1000.0);
        if (reader.p_files().back().status != tv::TRowStatus::Done)
            state.SkipWithError("the last row did not finish");
    }
    state.counters["total_ms"] = total_ms;
    state.counters["slowest_tick_ms"] = slowest_ms;
    ::unlink(path.c_str());
    ::rmdir(dir.c_str());
}

// Arguments: entries, 0 the reader / 1 the whole-log reread.
BENCHMARK(BM_RunLogGrowing)
    ->ArgNames({"entries", "whole_reread"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
