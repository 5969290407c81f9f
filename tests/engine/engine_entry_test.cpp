/*
 * Tests the engine's start: sorting the arguments into launch type, job, action and log paths,
 * then whole runs through engine_main and through the built program. The fixture writes a job
 * without sources and an action file, so a run does no conversion and its log text can be compared
 * exactly. Runs consume the job and action files they are given, which is why tests that run the
 * engine repeatedly call SetUp before each further run. Failures show up in the log or the
 * returned message, while the exit code stays 0.
 */
#include "engine/core/engine_entry.h"

#include "engine_test_util.h"

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. Passing it on gives the started engine the folder
// variables that Scratch has set.
extern char** environ;

namespace {

using tv::classify_engine_args;
using tv::engine_main;

// What a run with an empty source list writes before its end line.
const std::string kEmptyRun = "Starting...\r\n\r\nThe conversion has been completed.\r\n"
                              "0 of 0 files were successfully processed.\r\n";

struct ArgsCase {
    std::vector<std::string> args;
    // What the arguments should be sorted into; an empty path means none was taken. The mode falls
    // back to "1" when there are fewer than two arguments or more than four, so {"2"} gives "1"
    // and not "2".
    std::string mode, job, act, log;
};

TEST(EngineArgs, ClassifiedByExtension)
{
    const ArgsCase cases[] = {
        {{"1", "job.cfg"}, "1", "job.cfg", "", ""},
        {{"1", "run.log", "job.cfg"}, "1", "job.cfg", "", "run.log"},
        {{"1", "job.act"}, "1", "", "", ""},           // a lone action path is not taken
        {{"3", "run.log"}, "3", "", "", ""},           // nor a lone log path
        {{"1", "JOB.CFG", "A.ACT", "LOG.TXT"}, "1", "JOB.CFG", "A.ACT", "LOG.TXT"},
        {{"1", "j.cfg", "a.act", "l.log"}, "1", "j.cfg", "a.act", "l.log"},
        {{"1", "l.log", "a.act", "j.cfg"}, "1", "j.cfg", "a.act", "l.log"},
        {{"4", "a.cfg", "b.cfg"}, "4", "b.cfg", "", ""},  // the later one wins
        {{"1", "j.cfg", "x.png", "l.txt"}, "1", "j.cfg", "", "l.txt"},
        {{"1", "/d.x/job", "/d/job.cfg"}, "1", "/d/job.cfg", "", ""}, // the dot of a folder is no extension
        {{}, "1", "", "", ""},
        {{"2"}, "1", "", "", ""},
        {{"2", "j.cfg", "a.act", "l.log", "m.log"}, "1", "", "", ""},  // more than four: nothing
    };
    for (const auto& c : cases) {
        const auto a = classify_engine_args(c.args);
        const std::string where = ::testing::PrintToString(c.args);
        EXPECT_EQ(a.mode_code, c.mode) << where;
        EXPECT_EQ(a.job_path, c.job) << where;
        EXPECT_EQ(a.action_path, c.act) << where;
        EXPECT_EQ(a.log_path, c.log) << where;
    }
}

class EngineEntry : public ::testing::Test {
protected:
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared.
    tvtest::Scratch s;
    std::string job = s.path("job.cfg"), act = s.path("chain.act"), log = s.path("run.log");

    // Runs before each test and is also called by hand inside loops, to put back the files that
    // the previous run deleted. It leaves the log alone, so loops delete or overwrite that
    // themselves.
    void SetUp() override
    {
        // The temporary folder is set inside the scratch folder, so a run leaves nothing
        // elsewhere.
        tvtest::write_utf16(job, "[Main]\r\nDest_ext=PNG\r\nTemp_folder=" + s.path("temp") + "\r\n");
        tvtest::write_utf16(act, "rotate(90)\r\n");
    }
};

TEST_F(EngineEntry, TotalDoneOnceAsLastLineExceptWatchRuns)
{
    for (const std::string type : {"1", "2", "3", "5", "9", "4"}) {
        SetUp();
        plat::delete_file(log);
        EXPECT_EQ(engine_main({type, job, act, log}).code, 0);
        const std::string text = tvtest::read_utf16(log);
        // read_utf16 returns "<missing>" when the log cannot be read, so the empty text expected
        // for type 4 also proves that the log was created.
        EXPECT_EQ(text, type == "4" ? "" : kEmptyRun + "*_total_done\r\n") << "launch type " << type;
        EXPECT_FALSE(plat::file_exists(job)) << type;
        EXPECT_FALSE(plat::file_exists(act)) << type;
    }
}

TEST_F(EngineEntry, ArgumentOrderDoesNotMatter)
{
    for (const auto& order : {std::vector<std::string>{"1", job, act, log}, std::vector<std::string>{"1", log, act, job}}) {
        SetUp();
        plat::delete_file(log);
        engine_main(order);
        EXPECT_EQ(tvtest::read_utf16(log), kEmptyRun + "*_total_done\r\n");
        EXPECT_FALSE(plat::file_exists(job));
        EXPECT_FALSE(plat::file_exists(act));
    }
}

TEST_F(EngineEntry, LoneActionPathIsNotTaken)
{
    // With two arguments the second is taken only as a job path, so this run has neither job,
    // actions nor log.
    engine_main({"1", act});
    EXPECT_TRUE(plat::file_exists(act)); // not consumed: nothing was taken
    EXPECT_TRUE(plat::file_exists(job));
}

struct HeaderCase {
    const char* what;
    std::string type;
    // The first and fifth lines of the log. The fifth is the log switch: "1" keeps a log, "0"
    // turns it off.
    std::string first_line, last_line;
    bool log_exists_after;
    std::string log_after;  // content, when the log exists
};

TEST_F(EngineEntry, WatchHeader)
{
    // Lines two to four of the header: masks to include, a line the test does not check, and the
    // subfolders to leave out.
    const std::string masks = "*.jpg,*.png\r\n*_thumb*\r\nold, tmp\r\n";
    const HeaderCase cases[] = {
        {"watch header with log on: started afresh", "1", "watch", "1", true, kEmptyRun + "*_total_done\r\n"},
        {"watch run writes no end line", "4", "watch", "1", true, ""},
        {"log switch 0: deleted and no log", "1", "watch", "0", false, ""},
        {"not a watch word: appended to", "1", "Watch", "1", true,
         "Watch\r\n" + masks + "1\r\n" + kEmptyRun + "*_total_done\r\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        tvtest::write_utf16(log, c.first_line + "\r\n" + masks + c.last_line + "\r\n", true);
        const auto h = tv::read_watch_header(log);
        // Found is expected for "Watch" too: read_watch_header accepts the five lines whatever the
        // first word is. It is engine_main that tells the exact "watch" apart and otherwise keeps
        // the text and appends to it.
        EXPECT_TRUE(h.found) << c.what;
        EXPECT_EQ(h.include_masks, "*.jpg,*.png") << c.what;
        EXPECT_EQ(h.excluded_subfolders, "old, tmp") << c.what; // lines as they stand
        // The header has to be read before this call, since the run empties or deletes the log in
        // the watch cases.
        engine_main({c.type, job, log});
        ASSERT_EQ(plat::file_exists(log), c.log_exists_after) << c.what;
        if (c.log_exists_after) {
            EXPECT_EQ(tvtest::read_utf16(log), c.log_after) << c.what;
        }
    }
}

TEST_F(EngineEntry, OtherExistingLogsAreAppendedTo)
{
    // Four lines, and an empty file: ordinary logs, not headers.
    tvtest::write_utf16(log, "watch\r\na\r\nb\r\n0\r\n", false);
    // One line short of the five that make a header, so even the word "watch" and a final "0"
    // change nothing and the text is kept.
    EXPECT_FALSE(tv::read_watch_header(log).found);
    engine_main({"1", job, log});
    EXPECT_EQ(tvtest::read_utf16(log), "watch\r\na\r\nb\r\n0\r\n" + kEmptyRun + "*_total_done\r\n");

    SetUp();
    tvtest::write_bytes(log, "");
    engine_main({"1", job, log});
    EXPECT_EQ(tvtest::read_utf16(log), kEmptyRun + "*_total_done\r\n");
}

struct BadCase {
    const char* what;
    // {act} is replaced as well; other arguments, such as the missing path, are passed as they
    // stand.
    std::vector<std::string> args;  // {job} and {log} are replaced
    std::string log_text;
};

TEST_F(EngineEntry, BadInputGivesClearLogLineAndExitZero)
{
    const std::string missing = s.path("missing.cfg");
    const BadCase cases[] = {
        {"launch type 0", {"0", "{job}", "{act}", "{log}"}, "Error! Unknown type of conversion.\r\n*_total_done\r\n"},
        {"launch type not a digit", {"x1", "{job}", "{act}", "{log}"},
         "Error! Unknown type of conversion.\r\n*_total_done\r\n"},
        {"missing job file", {"1", missing, "{act}", "{log}"},
         "Error! Unable to read the job file: " + missing + "\r\n*_total_done\r\n"},
    };
    for (const auto& c : cases) {
        SetUp();
        plat::delete_file(log);
        std::vector<std::string> args;
        for (const auto& a : c.args)
            args.push_back(a == "{job}" ? job : a == "{act}" ? act : a == "{log}" ? log : a);
        // The caller cannot tell failure from the exit code; the error line in the log carries it,
        // and the end line still follows.
        EXPECT_EQ(engine_main(args).code, 0) << c.what;
        EXPECT_EQ(tvtest::read_utf16(log), c.log_text) << c.what;
        // The job and action files are consumed whatever the outcome.
        EXPECT_FALSE(plat::file_exists(args[1])) << c.what;
        EXPECT_FALSE(plat::file_exists(act)) << c.what;
    }
}

TEST_F(EngineEntry, UnreadableJobFile)
{
    tvtest::write_bytes(job, "x"); // shorter than two bytes
    engine_main({"2", job, log});
    EXPECT_EQ(tvtest::read_utf16(log), "Error! Unable to read the job file: " + job + "\r\n*_total_done\r\n");
}

TEST_F(EngineEntry, LogInMissingFolderRunsNothing)
{
    const std::string bad_log = s.path("gone/run.log");
    // The engine does not create the log's folder. With no log to write to, the error comes back
    // in the message, which names the path, and the job file is consumed all the same.
    const auto r = engine_main({"1", job, act, bad_log});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.message.find(bad_log), std::string::npos);
    EXPECT_FALSE(plat::directory_exists(s.path("gone")));
    EXPECT_FALSE(plat::file_exists(job));
}

// Starts a program, waits for it to end and returns its exit code, or -1 if it could not be
// started and -2 if it did not exit normally, such as when a signal killed it. The first element
// must be a path, because posix_spawn does not search PATH.
int run_program(const std::vector<std::string>& argv)
{
    // The pointers borrow the strings in argv, which outlive the call; the list must end with a
    // null pointer.
    std::vector<char*> cargv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ) != 0)
        return -1;
    int status = 0;
    // Blocks until the program has ended, so the caller's checks on files see the finished state.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

TEST_F(EngineEntry, ConsoleRunOfTheProgram)
{
    const std::string engine = std::string(TERVALON_BIN_DIR) + "/Dravik8";
    EXPECT_EQ(run_program({engine, "2", job}), 0);
    EXPECT_FALSE(plat::file_exists(job));
    // An unknown launch type, a missing job and a log in a missing folder all at once must still
    // end with 0, as must a start without arguments.
    EXPECT_EQ(run_program({engine, "7", s.path("missing.cfg"), act, s.path("gone/run.log")}), 0);
    EXPECT_EQ(run_program({engine}), 0);
}

} // namespace
