// The run-log reader on logs written by the tests: keys, rows, the overall
// percentage, the creep, the end of the run, Stop, and logs cut anywhere.
#include "logwindow/run_log_reader.h"

#include "../engine/engine_test_util.h"
#include "engine/core/declare.h"
#include "engine/core/run_log.h"
#include "platform/number_format.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tv::TLogState;
using tv::TRowStatus;
using tv::TRunLogReader;

/// Lines as the engine writes them, UTF-16 LE, each ended by CR LF; `ends`
/// receives the byte offset after every line.
std::string utf16_log(const std::vector<std::string>& lines, bool bom, std::vector<size_t>* ends = nullptr)
{
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (const std::string& l : lines) {
        bytes += plat::encode_text(l + "\r\n", plat::TextEncoding::Utf16LE);
        if (ends)
            ends->push_back(bytes.size());
    }
    return bytes;
}

/// Writes a file's bytes without syncing (the cut tests write thousands). A
/// truncated file would be flushed on close, so logs only grow or are new.
void put_bytes(const std::string& path, const std::string& bytes, bool append = false)
{
    if (!append)
        ::unlink(path.c_str());
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

/// "*" + the key padded to 20 characters + text, as the engine's writer keys a line.
std::string keyed(int file, int row, int parts, const std::string& text)
{
    return "*" + tv::log_key(file, row, parts) + text;
}

/// A reader with a clock the test moves.
struct Fixture {
    tvtest::Scratch s;
    std::string log = s.path("run.log");
    std::atomic<bool> stop{false};
    std::int64_t now = 1000;
    std::unique_ptr<TRunLogReader> reader;

    TRunLogReader& make(int n_files, int n_act = 0, tv::TLogEvents events = {})
    {
        reader = std::make_unique<TRunLogReader>(log, n_files, n_act, stop, std::move(events), [this] { return now; });
        return *reader;
    }
    void write(const std::vector<std::string>& lines, bool bom = false)
    {
        put_bytes(log, utf16_log(lines, bom));
    }
    /// Every row as "status progress", then the caption.
    std::string snapshot() const
    {
        const tv::TLogTexts texts;
        std::string out;
        for (const auto& row : reader->p_files()) {
            const std::string p = tv::progress_text(row);
            out += tv::status_text(row, texts) + (p.empty() ? "" : " " + p) + " | ";
        }
        return out + reader->caption("Log");
    }
};

TEST(RunLogKey, ReadsTheThreeNumbersOrOnes)
{
    struct Case {
        std::u16string line;
        int file, row, parts;
    } cases[] = {
        {u"*12*3*4              text", 12, 3, 4},
        {u"*1*1*1               _done", 1, 1, 1},
        {u"*123456*1234567*12345text", 123456, 1234567, 12345},  // unpadded: only 20 characters count
        {u"* 7 * 8 * 9          x", 7, 8, 9},
        {u"*5*x*3               y", 5, 1, 1},    // a bad piece and those after it stay 1
        {u"*5*6*z               y", 5, 6, 1},
        {u"*5*6                 y", 1, 1, 1},    // one separator missing
        {u"**6*7                y", 1, 1, 1},    // the first character may not be a separator
        {u"*5**7                y", 1, 1, 1},
        {u"*", 1, 1, 1},
        {u"", 1, 1, 1},
        {u"*-2*3*0              y", -2, 3, 0},
    };
    for (const Case& c : cases) {
        const tv::TLogKey k = tv::parse_log_key(c.line);
        EXPECT_EQ(k.file, c.file) << plat::to_utf8(c.line);
        EXPECT_EQ(k.row, c.row) << plat::to_utf8(c.line);
        EXPECT_EQ(k.parts, c.parts) << plat::to_utf8(c.line);
    }
}

TEST(RunLogReader, ProgressConstantsFollowTheChainLength)
{
    std::atomic<bool> stop{false};
    // n_act -> delta: 90 / (n_act + 9), ties to even.
    for (auto [n_act, delta] : {std::pair{0, 10}, {6, 6}, {3, 8}, {11, 4}, {21, 3}}) {
        TRunLogReader r("/nonexistent/run.log", 4, n_act, stop);
        EXPECT_EQ(r.n_lines(), n_act + 9);
        EXPECT_EQ(r.delta(), delta) << n_act;
    }
    EXPECT_FLOAT_EQ(TRunLogReader("/x", 4, 0, stop).total_delta(), 24.75f);
    EXPECT_FLOAT_EQ(TRunLogReader("/x", 0, 0, stop).total_delta(), 0.0f);
}

// One sample log, cut at every byte: inside a UTF-16 unit, inside a surrogate
// pair, between CR and LF. At each cut the rows show exactly the lines that
// are complete (ended by CR LF), read from scratch or grown tick by tick.
class Snapshots : public ::testing::TestWithParam<bool> {};

TEST_P(Snapshots, EveryCutShowsTheCompleteLinesOnly)
{
    const bool bom = GetParam();
    const std::vector<std::string> lines = {
        "Starting...",
        keyed(1, 1, 1, "# File (1 of 4): /p/a_done.png#"),
        keyed(2, 2, 2, "# File (2 of 4): /p/x_total_done.jpg (z.zip)#"),
        keyed(3, 2, 2, "# File (3 of 4): /p/\xC3\xA9\xF0\x9F\x93\xB7.png (z.zip)#"),
        keyed(4, 9, 1, "# File (4 of 4): /p/out_of_range.png#"),
        keyed(1, 1, 1, "   Reading file...Done#"),
        keyed(1, 1, 1, "_done"),
        keyed(2, 2, 2, "_done"),
        keyed(3, 2, 2, "_fail"),
        keyed(4, 9, 1, "_fail"),
        "",
        "The conversion has been completed.",
        "*_total_done",
    };
    // After n complete lines (rows: a.png; the archive z.zip of two files; a
    // file never reported).
    const std::vector<std::string> want = {
        "Waiting... | Waiting... | Waiting... | Log - 0%",
        "Waiting... | Waiting... | Waiting... | Log - 0%",
        "Converting... 10% | Waiting... | Waiting... | Log - 3%",
        "Converting... 10% | Converting... 5% | Waiting... | Log - 5%",
        "Converting... 10% | Converting... 10% | Waiting... | Log - 7%",
        "Converting... 10% | Converting... 10% | Waiting... | Log - 7%",
        "Converting... 20% | Converting... 10% | Waiting... | Log - 10%",
        "Done 100% | Converting... 10% | Waiting... | Log - 36%",
        "Done 100% | Converting... 10% | Waiting... | Log - 36%",
        "Done 100% | Done (50%) 100% | Waiting... | Log - 66%",
        "Done 100% | Done (50%) 100% | Waiting... | Log - 66%",
        "Done 100% | Done (50%) 100% | Waiting... | Log - 66%",
        "Done 100% | Done (50%) 100% | Waiting... | Log - 66%",
        "Done 100% | Done (50%) 100% | Waiting... | Log - 100%",
    };
    std::vector<size_t> ends;
    const std::string bytes = utf16_log(lines, bom, &ends);
    const auto complete = [&](size_t cut) {
        size_t n = 0;
        while (n < ends.size() && ends[n] <= cut)
            ++n;
        return n;
    };

    Fixture fresh;
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        put_bytes(fresh.log, bytes.substr(0, cut));
        fresh.make(3);
        const TLogState st = fresh.reader->log_tick();
        const size_t n = complete(cut);
        ASSERT_EQ(fresh.snapshot(), want[n]) << "cut at byte " << cut;
        ASSERT_EQ(fresh.reader->pos1(), static_cast<int>(n));
        ASSERT_EQ(st, n == lines.size() ? TLogState::RunEnded : TLogState::Running) << cut;
    }

    Fixture grown;
    grown.make(3);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        put_bytes(grown.log, bytes.substr(cut ? cut - 1 : 0, cut ? 1 : 0), true);
        grown.reader->log_tick();
        ASSERT_EQ(grown.snapshot(), want[complete(cut)]) << "grown to byte " << cut;
    }
    ASSERT_EQ(grown.reader->state(), TLogState::RunEnded);
    EXPECT_EQ(grown.reader->success_count(), 1);
    EXPECT_FALSE(grown.reader->is_success());
    // Non-ASCII survives the cuts; "#" gives back the report's line breaks
    // (a report begins with one).
    const std::string final_log = tvtest::read_utf16(grown.log);
    EXPECT_EQ(final_log, grown.reader->final_log());
    EXPECT_EQ(final_log,
              "Starting...\r\n"
              "\r\n File (1 of 4): /p/a_done.png\r\n   Reading file...Done\r\n"
              "\r\n File (2 of 4): /p/x_total_done.jpg (z.zip)\r\n"
              "\r\n File (3 of 4): /p/\xC3\xA9\xF0\x9F\x93\xB7.png (z.zip)\r\n"
              "\r\n File (4 of 4): /p/out_of_range.png\r\n"
              "\r\n"
              "The conversion has been completed.\r\n"
              "ver. 8.0.097\r\n");
    EXPECT_TRUE(tv::has_utf16_bom(grown.log));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutByteOrderMark, Snapshots, ::testing::Bool());

TEST(RunLogReader, ASingleFileRowClimbsByDeltaAndStopsAt95)
{
    Fixture f;
    f.make(1);
    std::vector<std::string> lines;
    std::vector<std::string> seen;
    for (int i = 0; i < 11; ++i) {
        lines.push_back(keyed(1, 1, 1, "   step#"));
        f.write(lines);
        f.reader->log_tick();
        seen.push_back(tv::progress_text(f.reader->p_files()[0]));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%", "95%",
                                               "95%"}));
    lines.push_back(keyed(1, 1, 1, "_fail"));
    f.write(lines);
    f.reader->log_tick();
    const auto& row = f.reader->p_files()[0];
    // A failed single file keeps the percent it had.
    EXPECT_EQ(row.status, TRowStatus::Fail);
    EXPECT_EQ(tv::progress_text(row), "95%");
    EXPECT_FALSE(row.active);
}

TEST(RunLogReader, ALargeArchiveRowKeepsItsFractionAndItsStartTime)
{
    Fixture f;
    f.make(2);
    std::vector<std::string> lines;
    // 25 files in one row: 10 / 25 = 0.4 % a line, which rounds to nothing.
    for (int i = 0; i < 10; ++i) {
        lines.push_back(keyed(i + 1, 1, 25, "   step#"));
        f.write(lines);
        f.reader->log_tick();
        f.now += 1000;
    }
    const auto& row = f.reader->p_files()[0];
    EXPECT_EQ(tv::progress_text(row), "4%");
    EXPECT_EQ(row.start_time, 1000);
    EXPECT_EQ(tv::time_text(row, {}), "9 sec.");
    // A four-file row with delta 10: 2.5 a line, shown rounded to even.
    Fixture g;
    g.make(1);
    std::vector<std::string> four;
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        four.push_back(keyed(i + 1, 1, 4, "   step#"));
        g.write(four);
        g.reader->log_tick();
        seen.push_back(tv::progress_text(g.reader->p_files()[0]));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"2%", "5%", "8%", "10%"}));
    for (const char* end : {"_done", "_fail", "_done", "_done"})
        four.push_back(keyed(static_cast<int>(four.size()) - 3, 1, 4, end));
    four.push_back("*_total_done");
    g.write(four);
    EXPECT_EQ(g.reader->log_tick(), TLogState::RunEnded);
    const auto& r = g.reader->p_files()[0];
    EXPECT_EQ(tv::status_text(r, {}), "Done (75%)");
    EXPECT_EQ(tv::progress_text(r), "100%");
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(g.reader->is_success());  // a context item with "close" stays open
}

TEST(RunLogReader, ARowWithOneFailureAmongManyNeverRoundsToDone)
{
    Fixture f;
    f.make(1);
    std::vector<std::string> lines;
    for (int i = 1; i <= 200; ++i)
        lines.push_back(keyed(i, 1, 200, i == 7 ? "_fail" : "_done"));
    f.write(lines);
    f.reader->log_tick();
    const auto& row = f.reader->p_files()[0];
    EXPECT_EQ(row.status, TRowStatus::DonePartly);
    EXPECT_EQ(tv::status_text(row, {}), "Done (99%)");
    EXPECT_EQ(f.reader->success_count(), 0);
}

TEST(RunLogReader, IdleRowsCreepEvery30SecondsUpTo96)
{
    Fixture f;
    f.make(3);
    std::vector<std::string> lines;
    for (int i = 0; i < 4; ++i)
        lines.push_back(keyed(1, 1, 1, "   step#"));  // row 1 at 40 %
    lines.push_back(keyed(2, 2, 1, "   step#"));
    lines.push_back(keyed(2, 2, 1, "_done"));         // row 2 finished; row 3 waiting
    f.write(lines);
    f.reader->log_tick();
    const auto& rows = f.reader->p_files();

    f.now += 30'999;  // 30 whole seconds are not more than 30
    EXPECT_TRUE(f.reader->creep_tick());
    EXPECT_EQ(tv::progress_text(rows[0]), "40%");

    std::vector<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        f.now += 31'000;
        EXPECT_TRUE(f.reader->creep_tick());
        seen.push_back(tv::progress_text(rows[0]));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"50%", "60%", "65%", "70%", "75%", "80%", "85%", "90%", "91%", "92%",
                                               "93%", "94%", "95%", "96%", "96%", "96%"}));
    EXPECT_EQ(rows[0].status, TRowStatus::Converting);
    EXPECT_EQ(tv::progress_text(rows[1]), "100%");
    EXPECT_EQ(rows[2].status, TRowStatus::Waiting);
    EXPECT_EQ(tv::progress_text(rows[2]), "");
    // The overall sum follows the creep: 33 * (96 + 100) / 100.
    EXPECT_EQ(f.reader->caption("Log"), "Log - 65%");

    // A report line brings a crept row back to 95.
    lines.push_back(keyed(1, 1, 1, "   step#"));
    f.write(lines);
    f.reader->log_tick();
    EXPECT_EQ(tv::progress_text(rows[0]), "95%");
}

TEST(RunLogReader, StopMarksOpenRowsAndLeavesTheRest)
{
    Fixture f;
    std::vector<int> changed;
    int pumps = 0;
    tv::TLogEvents ev;
    ev.row_changed = [&](int row) { changed.push_back(row); };
    // Stop pressed once the third line is handled: the tick ends at once.
    ev.pump = [&] {
        if (++pumps == 4)
            f.stop = true;
    };
    f.make(4, 0, ev);
    const std::vector<std::string> lines = {
        "Starting...",
        keyed(1, 1, 1, "_done"),
        keyed(2, 2, 1, "   step#"),
        keyed(3, 3, 1, "   step#"),
        keyed(2, 2, 1, "_done"),
    };
    f.write(lines);
    const std::string before = plat::read_file_bytes(f.log).value();
    EXPECT_EQ(f.reader->log_tick(), TLogState::Stopped);
    EXPECT_EQ(f.snapshot(), "Done 100% | Stopped 10% | Stopped | Stopped | Log - 27%");
    EXPECT_EQ(f.reader->pos1(), 3);
    EXPECT_EQ(changed, (std::vector<int>{0, 1, 1, 2, 3}));
    // Nothing moves afterwards, and the log stays as the engine wrote it.
    EXPECT_EQ(f.reader->log_tick(), TLogState::Stopped);
    f.now += 100'000;
    EXPECT_FALSE(f.reader->creep_tick());
    EXPECT_EQ(f.reader->engine_finished(plat::kStopped), TLogState::Stopped);
    EXPECT_EQ(plat::read_file_bytes(f.log).value(), before);
    EXPECT_EQ(f.snapshot(), "Done 100% | Stopped 10% | Stopped | Stopped | Log - 27%");
}

TEST(RunLogReader, AnEngineThatEndsWithoutTheMarkerFailsTheOpenRows)
{
    Fixture f;
    f.make(3);
    // The engine died in the middle of a line.
    std::string bytes = utf16_log({"Starting...", keyed(1, 1, 1, "_done"), keyed(2, 2, 1, "   Reading file...#")}, false);
    bytes += plat::encode_text(keyed(2, 2, 1, "   Conver"), plat::TextEncoding::Utf16LE);
    put_bytes(f.log, bytes);
    f.now += 2500;
    EXPECT_EQ(f.reader->log_tick(), TLogState::Running);
    EXPECT_EQ(f.reader->engine_finished(0), TLogState::RunEnded);
    EXPECT_EQ(f.snapshot(), "Done 100% | Fail 20% | Fail | Log - 100%");
    EXPECT_EQ(tv::time_text(f.reader->p_files()[1], {}), plat::format_one_decimal(0) + " sec.");
    EXPECT_EQ(tvtest::read_utf16(f.log), std::string("Starting...\r\n   Reading file...\r\n   Conver\r\n") +
                                             TRunLogReader::kNoEndLine + "\r\nver. 8.0.097\r\n");
    EXPECT_FALSE(f.reader->is_success());
    // Later ticks change nothing.
    EXPECT_EQ(f.reader->log_tick(), TLogState::RunEnded);

    // An engine that never started leaves no log at all.
    Fixture g;
    g.make(2);
    EXPECT_EQ(g.reader->log_tick(), TLogState::Running);
    EXPECT_EQ(g.snapshot(), "Waiting... | Waiting... | Log - 0%");
    EXPECT_EQ(g.reader->engine_finished(plat::kCannotStart), TLogState::RunEnded);
    EXPECT_EQ(g.snapshot(), "Fail | Fail | Log - 100%");
    EXPECT_EQ(tvtest::read_utf16(g.log), std::string(TRunLogReader::kNoStartLine) + "\r\nver. 8.0.097\r\n");
}

TEST(RunLogReader, TheMarkerReadAfterTheEngineEndedEndsTheRunNormally)
{
    Fixture f;
    f.make(1);
    f.write({"Starting...", keyed(1, 1, 1, "_done")});
    f.reader->log_tick();
    // Lines are taken with their ends trimmed of blanks and control characters.
    f.write({"Starting...", keyed(1, 1, 1, "_done"), " *_total_done\t\x01"});
    EXPECT_EQ(f.reader->engine_finished(0), TLogState::RunEnded);
    EXPECT_TRUE(f.reader->is_success());
    EXPECT_EQ(tvtest::read_utf16(f.log), "Starting...\r\nver. 8.0.097\r\n");
}

TEST(RunLogReader, AnUnreadableLogIsTriedAgainAtTheNextTick)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    Fixture f;
    f.make(1);
    f.write({keyed(1, 1, 1, "   step#")});
    ASSERT_EQ(::chmod(f.log.c_str(), 0), 0);
    EXPECT_EQ(f.reader->log_tick(), TLogState::Running);
    EXPECT_EQ(f.reader->p_files()[0].status, TRowStatus::Waiting);
    ASSERT_EQ(::chmod(f.log.c_str(), 0600), 0);
    EXPECT_EQ(f.reader->log_tick(), TLogState::Running);
    EXPECT_EQ(f.reader->p_files()[0].status, TRowStatus::Converting);
}

// The engine's own writer on the other end: markers inside names are text.
TEST(RunLogReader, ReadsWhatTheEnginesWriterWrites)
{
    Fixture f;
    f.make(2);
    tv::TRunLog w;
    ASSERT_TRUE(w.open(f.log));
    w.write_plain("Starting...\r\n");
    w.write_indexed("\r\n File (1 of 2): /p/a_done.png\r\n   Reading file...", 1, 1, 1);
    w.write_indexed("Done\r\n*converted*\r\n", 1, 1, 1);
    w.write_indexed("\r\n File (2 of 2): /p/x_total_done.jpg\r\n", 2, 2, 1);
    f.reader->log_tick();
    EXPECT_EQ(f.snapshot(), "Done 100% | Converting... 10% | Log - 54%");
    w.write_indexed("*not_converted*\r\n", 2, 2, 1);
    w.write_plain("\r\nThe conversion has been completed.");
    w.write_plain("\r\n");
    w.write_total_done();
    w.close();
    EXPECT_EQ(f.reader->log_tick(), TLogState::RunEnded);
    // The marker's own report line, empty, still counts as a line.
    EXPECT_EQ(f.snapshot(), "Done 100% | Fail 20% | Log - 100%");
    EXPECT_EQ(f.reader->final_log(),
              "Starting...\r\n\r\n File (1 of 2): /p/a_done.png\r\n   Reading file...Done\r\n"
              "\r\n File (2 of 2): /p/x_total_done.jpg\r\n\r\nThe conversion has been completed.\r\nver. 8.0.097\r\n");
}

} // namespace
