// The reader following a real Dravik8 run while it writes its log.
#include "logwindow/run_log_reader.h"

#include "../engine2/run_util.h"
#include "platform/process.h"

namespace {

// This goes through the reader without a window: the test itself does the ticking, so the rows can
// be checked against a log that grows during the reading.
TEST(RunLogReaderOnTheEngine, RowsEndAsTheEngineReportsThem)
{
    tvtest::Scratch s;
    const std::string src = s.path("src"), pack = s.path("pack"), list = s.path("list.txt"), job = s.path("job.cfg"),
                      log = s.path("run.log");
    ASSERT_TRUE(plat::force_directories(src) && plat::force_directories(pack));
    ASSERT_TRUE(tvtest::sh("convert -size 24x16 xc:red " + plat::shell_quote(src + "/a.png")));
    // The name promises a picture and the content is plain text, so the file reaches the engine
    // and fails there.
    ASSERT_TRUE(plat::write_file_bytes(src + "/corrupt.jpg", "not a JPEG at all"));
    ASSERT_TRUE(tvtest::sh("convert -size 8x8 xc:blue " + plat::shell_quote(pack + "/x.png") +
                           " && convert -size 8x8 xc:green " + plat::shell_quote(pack + "/y.png")));
    // A correct PNG signature with nothing useful behind it, so the file passes for a PNG by its
    // first bytes but cannot be decoded.
    ASSERT_TRUE(plat::write_file_bytes(pack + "/bad.png", "\x89PNG\r\n\x1a\n broken"));
    const std::string zip = src + "/arch.zip";
    // Packing from inside the folder stores bare names. The broken file goes between two good
    // ones, so the archive has to go on after a failure.
    ASSERT_TRUE(tvtest::sh("cd " + plat::shell_quote(pack) + " && 7z a -tzip -bd " + plat::shell_quote(zip) +
                           " x.png bad.png y.png >/dev/null"));
    // Three rows but five files, since the archive counts as one row and holds three files.
    tvtest::write_utf16(list, src + "/a.png\r\n" + src + "/corrupt.jpg\r\n" + zip + "\r\n");
    tvtest::Job()
        .set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Cpu_priority", "2")
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Places", "Count", "1")
        .set("Places", "Type1", "local")
        .set("Places", "Folder1", s.path("out"))
        .set("Places", "Option1", "2")
        .write(job);

    std::atomic<bool> stop{false};
    int row_updates = 0;
    tv::TLogEvents events;
    events.row_changed = [&](int) { ++row_updates; };
    // The reader is made before the engine starts, so its log need not exist yet. It is told of 3
    // rows and of no chain.
    tv::TRunLogReader reader(log, 3, 0, stop, events);
    auto engine = plat::ChildProcess::start({tvtest::engine(), "1", job, log});
    ASSERT_TRUE(engine);
    // The window's ticks while the engine appends; the end marker may come
    // before the engine has quit.
    tv::TLogState st = tv::TLogState::Running;
    // Each round waits up to 10 ms for the engine and then reads what has been added. The loop
    // ends when the engine quits or the reader sees the run's end, whichever is first.
    while (!engine->wait_for(10) && st == tv::TLogState::Running)
        st = reader.log_tick();
    // The exit code is there only after the engine has quit, so this waits without a limit.
    engine->wait_for(-1);
    // The engine may write its last lines after the last tick, so the rows are looked at only
    // after this call.
    EXPECT_EQ(reader.engine_finished(engine->exit_code()), tv::TLogState::RunEnded);

    const tv::TLogTexts texts;
    std::vector<std::string> statuses;
    for (const auto& row : reader.p_files())
        statuses.push_back(tv::status_text(row, texts) + " " + tv::progress_text(row));
    // The failed row's progress is compared with itself, so only the word "Fail" is held to. The
    // archive's 67 % is two of its three files.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Done 100%", "Fail " + tv::progress_text(reader.p_files()[1]),
                                                  "Done (67%) 100%"}));
    // How many lines one tick finds depends on timing, so this is a lower bound, not an exact
    // count.
    EXPECT_GE(row_updates, 6);
    EXPECT_EQ(reader.caption("Log"), "Log - 100%");
    // Only a.png counts: the archive's row is partly failed. The engine's own summary counts
    // files, and so has 3 of 5.
    EXPECT_EQ(reader.success_count(), 1);
    // The reader's line for a log without an end must not appear after a normal finish.
    EXPECT_EQ(std::count(reader.plain_lines().begin(), reader.plain_lines().end(), std::string(tv::TRunLogReader::kNoEndLine)),
              0);

    // The final log: the first message, the five reports in file order, the
    // summary, the version line last.
    const auto lines = plat::split_lines(tvtest::read_utf16(log));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines.front(), "Starting...");
    EXPECT_EQ(lines.back(), "ver. 8.0.097");
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "3 of 5 files were successfully processed.") != lines.end());
    size_t at = 0;
    for (int k = 1; k <= 5; ++k) {
        const std::string head = " File (" + std::to_string(k) + " of 5): ";
        // Each search begins at the report found before, so reports out of order fail even when
        // all five are there.
        const auto it = std::find_if(lines.begin() + static_cast<long>(at), lines.end(),
                                     [&](const std::string& l) { return l.rfind(head, 0) == 0; });
        ASSERT_NE(it, lines.end()) << head << "\n" << tvtest::read_utf16(log);
        at = static_cast<size_t>(it - lines.begin());
    }
}

TEST(RunLogReaderOnTheEngine, AFailedRowShowsTheStepThatFailedAndWhy)
{
    // The failed action says why; the source moved away afterwards, a step
    // that succeeds, does not hide it.
    tvtest::Scratch s;
    const std::string src = s.path("src"), list = s.path("list.txt"), job = s.path("job.cfg"), act = s.path("job.act"),
                      log = s.path("run.log"), unprocessed = s.path("unprocessed");
    ASSERT_TRUE(plat::force_directories(src) && plat::force_directories(unprocessed));
    ASSERT_TRUE(tvtest::sh("convert -size 24x16 xc:red " + plat::shell_quote(src + "/a.png")));
    tvtest::write_utf16(list, src + "/a.png\r\n");
    // A border of -5 is refused by the action, so the file fails in the chain although the picture
    // itself is good.
    tvtest::write_utf16(act, "add_border(-5;0;0;0;0)\r\n");
    tvtest::Job()
        .set("Main", "Temp_folder", s.path("temp"))
        .set("Main", "Use_file_list", list)
        .set("Main", "Dest_ext", "PNG")
        .set("Places", "Count", "1")
        .set("Places", "Type1", "local")
        .set("Places", "Folder1", s.path("out"))
        .set("Places", "Option1", "2")
        .set("Save", "Move_unprocessed_files", "1")
        .set("Save", "Move_unprocessed_files_folder", unprocessed)
        .write(job);
    // The engine returns 0 although its one file failed; failures are told in the log and not by
    // the exit code.
    ASSERT_EQ(tvtest::run_program({tvtest::engine(), "1", job, act, log}), 0);
    ASSERT_TRUE(plat::file_exists(unprocessed + "/a.png")) << "the failed source was moved";

    std::atomic<bool> stop{false};
    tv::TRunLogReader reader(log, 1, 1, stop, tv::TLogEvents{});
    // The log is already complete, so a few ticks should do. The limit of 100 turns a reader that
    // finds no end into a failed check, not a test that hangs.
    for (int i = 0; i < 100 && reader.log_tick() == tv::TLogState::Running; ++i) {
    }
    ASSERT_EQ(reader.p_files().size(), 1u);
    EXPECT_EQ(reader.p_files()[0].status, tv::TRowStatus::Fail);
    // The reason names the step and its cause, taken from the failed action and not from the move
    // that followed it.
    EXPECT_EQ(reader.p_files()[0].reason, "Border...Fail (a border width of -5 is less than 0)");
}

} // namespace
