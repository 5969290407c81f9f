/*
 * Runs real child processes to check the starting, waiting, stopping and detaching of programs.
 * Most tests start a helper program that, depending on its first argument, records what it
 * received, exits with a code, sleeps or builds a process tree, and then read the file it wrote or
 * follow its process ids. Program starts can be refused for the whole process, so tests that
 * switch them off must switch them on again.
 */
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// The folder macro expands to a string literal, which the compiler joins with the name after it.
const std::string kChild = TERVALON_BIN_DIR "/tv_test_child";

class Process : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder name has a blank on purpose, so each path used in a command needs quoting.
        // The process id and test name keep runs and tests apart.
        dir_ = fs::temp_directory_path() /
               ("tv_proc " + std::to_string(::getpid()) + "_" + info->name());
        // A run that broke off may have left a folder of the same name, and old output in it could
        // satisfy a test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string read(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Each argument ends with a NUL, which is the one byte an argument cannot contain. Empty
    // arguments therefore survive: "a\0\0" gives "a" and "". Bytes after the last NUL are dropped.
    static Args split_nul(const std::string& s)
    {
        Args out;
        std::size_t start = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] == '\0') {
                out.push_back(s.substr(start, i - start));
                start = i + 1;
            }
        return out;
    }

    // Runs a batch command the way the runners do: the script through /bin/sh.
    static int run_batch(const std::string& script, const std::string& command_line)
    {
        // -1000 cannot be mistaken for an exit code, which lies between 0 and 255.
        if (!plat::write_batch_file(script, command_line))
            return -1000;
        std::atomic<bool> stop{false};
        int rc = plat::run_command_stoppable(plat::join_command_line({"/bin/sh", script}), stop, 50);
        // The script is removed only after the run, since the shell reads it while it executes.
        plat::delete_file(script);
        return rc;
    }

    fs::path dir_;
};

// Names that could change what a command does if quoting failed anywhere.
const Args kHostile = {
    "plain", "with space", "two  spaces", "tab\there", "dq\"inside", "\"", "\"\"",
    "sq'inside", "'", "''", "back\\slash", "trailing\\", "trailing\\\\", "\\\\server\\share\\",
    "\\\"", "a\\\"b\\\\\"c", "$HOME", "${x}", "$(id)", "`id`", "a;b", "a&b", "&&", "|", ">",
    ">out", "<in", "2>&1", "new\nline", "cr\rhere", "-leading", "--", "-", "%PATH%", "100%%",
    "*", "?", "[a]", "~", "#hash", "!bang", " leading space", "trailing space ",
    "\xC3\xBCnic\xC3\xB8" "de \xC2\xA9", "\xE6\x97\xA5\xE6\x9C\xAC.tif", "\xFF\xFE not utf8",
    "nul", "",
};

TEST_F(Process, HostileArgumentsArriveExactlyThroughTheDirectRunner)
{
    Args argv = {kChild, "echo", path("out")};
    argv.insert(argv.end(), kHostile.begin(), kHostile.end());
    // No shell takes part here, so the joined line must be split back into exactly these
    // arguments.
    ASSERT_EQ(plat::run_command_and_wait(plat::join_command_line(argv)), 0);
    EXPECT_EQ(split_nul(read(path("out"))), kHostile);
}

TEST_F(Process, HostileArgumentsArriveExactlyThroughTheBatchVariant)
{
    // With "-" in place of a file name the helper's output has to reach the file through the
    // redirection added to the line below.
    Args argv = {kChild, "echo", "-"};
    argv.insert(argv.end(), kHostile.begin(), kHostile.end());
    // The output goes through a real redirection to a name that needs quoting.
    const std::string out = path("o u't $x.txt");
    // This ">" is added outside the quoting and so acts as an operator, while the ">" among the
    // hostile arguments must arrive as text.
    const std::string line = plat::join_command_line(argv) + " > " + plat::quote_argument(out);
    ASSERT_EQ(run_batch(path("b.sh"), line), 0);
    EXPECT_EQ(split_nul(read(out)), kHostile);
    EXPECT_FALSE(fs::exists(path("b.sh")));
}

TEST_F(Process, BatchRedirectionAndShimsWork)
{
    // A stand-in for a system command, found through utl/shims.
    const std::string prog = path("prog");
    fs::create_directories(prog + "/utl/shims");
    {
        std::ofstream f(prog + "/utl/shims/find.exe");
        f << "#!/bin/sh\necho \"found $#:$1\"\necho oops >&2\nexit 4\n";
    }
    fs::permissions(prog + "/utl/shims/find.exe", fs::perms::owner_all);
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
    const std::string out = path("count.txt");
    const int rc = run_batch(path("b.sh"), "find.exe \"a b\" >\"" + out + "\" 2>nul");
    const int missing = run_batch(path("c.sh"), "\"/no/such/tool\" x 2>nul");
    ::unsetenv("TERVALON_PROGRAM_DIR");
    EXPECT_EQ(rc, 4);  // the script's exit code is the command's
    EXPECT_EQ(read(out), "found 1:a b\n");
    // 127 is the code a shell gives for a command it cannot find.
    EXPECT_EQ(missing, 127);
}

TEST_F(Process, ExitCodesPassThrough)
{
    std::atomic<bool> stop{false};
    // 255 is the largest exit code a process can hand to its parent this way.
    for (int code : {0, 1, 3, 42, 255}) {
        const std::string line = plat::join_command_line({kChild, "exit", std::to_string(code)});
        EXPECT_EQ(plat::run_command_and_wait(line), code);
        EXPECT_EQ(plat::run_command_stoppable(line, stop, 50), code);
    }
}

TEST_F(Process, ProgramsThatCannotStartGiveMinusOne)
{
    {
        std::ofstream f(path("not_executable"));
        f << "#!/bin/sh\n";
    }
    std::atomic<bool> stop{false};
    // In order: a missing path, a name not on the search path, an empty line, a file without
    // execute permission, and a folder.
    const Args lines = {"\"/no/such/program\" a", "no_such_program_tv", "",
                        plat::quote_argument(path("not_executable")), plat::quote_argument(dir_.string())};
    for (const auto& line : lines) {
        EXPECT_EQ(plat::run_command_and_wait(line), plat::kCannotStart) << line;
        EXPECT_EQ(plat::run_command_stoppable(line, stop, 50), plat::kCannotStart) << line;
        EXPECT_EQ(plat::start_detached(line, plat::Priority::Normal), plat::kCannotStart) << line;
    }
    plat::ProcessOptions in_missing_folder;
    // The program itself exists here, so the failure comes from the folder alone.
    in_missing_folder.working_folder = path("missing");
    EXPECT_EQ(plat::run_command_and_wait(plat::quote_argument(kChild) + " exit 0", in_missing_folder),
              plat::kCannotStart);
    // A process that refuses to start programs: a present one fails as a missing one would.
    const std::string present = plat::quote_argument(kChild) + " exit 0";
    plat::set_program_starts_allowed(false);
    EXPECT_EQ(plat::run_command_and_wait(present), plat::kCannotStart);
    EXPECT_EQ(plat::start_detached(present, plat::Priority::Normal), plat::kCannotStart);
    EXPECT_FALSE(plat::ChildProcess::start({kChild, "exit", "0"}));
    // The setting holds for the whole process, so later tests could start nothing if it stayed
    // off.
    plat::set_program_starts_allowed(true);
    EXPECT_EQ(plat::run_command_and_wait(present), 0);
}

// True once the process is gone or only a zombie waiting for its parent.
bool ended(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line))
        return true;
    // The program name stands in parentheses and may itself contain blanks or a ")", so the search
    // is for the last one. The state letter follows after a blank, as in "12 (a) b) Z".
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Killed processes vanish a little later, so this polls for about 2 seconds before giving up.
bool all_end_soon(const std::vector<int>& pids)
{
    for (int i = 0; i < 200; ++i) {
        bool all = true;
        for (int p : pids)
            all = all && ended(p);
        if (all)
            return true;
        plat::sleep_ms(10);
    }
    return false;
}

// Reads the file afresh on each try, as the helper may still be writing it. After about 5 seconds
// it returns an empty list, which the callers' size checks turn into a failure.
std::vector<int> wait_for_pids(const std::string& file, std::size_t count)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream f(file);
        std::vector<int> pids;
        int p;
        while (f >> p)
            pids.push_back(p);
        if (pids.size() >= count)
            return pids;
        plat::sleep_ms(10);
    }
    return {};
}

TEST_F(Process, StopFlagEndsTheWholeTree)
{
    std::atomic<bool> stop{false};
    std::vector<int> pids;
    std::thread raiser([&] {
        // The flag goes up only once all four processes have reported, so the stop meets the
        // complete tree. If they never do, it still goes up and the run does not hang.
        pids = wait_for_pids(path("pids"), 4);
        stop = true;
    });
    const int rc = plat::run_command_stoppable(plat::join_command_line({kChild, "tree", path("pids")}),
                                               stop, 20);
    // Joining comes before the first look at pids, which the other thread fills.
    raiser.join();
    EXPECT_EQ(rc, plat::kStopped);
    ASSERT_EQ(pids.size(), 4u);
    EXPECT_TRUE(all_end_soon(pids));  // also the one that left the group, and its child
}

TEST_F(Process, KillTreeEndsAndReapsTheChild)
{
    auto child = plat::ChildProcess::start({kChild, "tree", path("pids")});
    ASSERT_TRUE(child);
    auto pids = wait_for_pids(path("pids"), 4);
    ASSERT_EQ(pids.size(), 4u);
    child->kill_tree();
    EXPECT_TRUE(child->finished());
    // A wait for a child that has already been collected fails with -1; a zombie would give its
    // process id.
    EXPECT_EQ(::waitpid(child->pid(), nullptr, WNOHANG), -1);  // already reaped
    EXPECT_TRUE(all_end_soon(pids));
}

TEST_F(Process, EndingTheStartedProgramsEndsEveryTreeAndRefusesNewStarts)
{
    auto child = plat::ChildProcess::start({kChild, "tree", path("pids")});
    ASSERT_TRUE(child);
    auto pids = wait_for_pids(path("pids"), 4);
    ASSERT_EQ(pids.size(), 4u);
    plat::end_started_programs(200);
    EXPECT_TRUE(all_end_soon(pids));  // also the one that left the group, and its child
    EXPECT_TRUE(child->wait_for(5000));
    EXPECT_FALSE(plat::ChildProcess::start({kChild, "exit", "0"})) << "a process being ended starts nothing";
    // Ending the programs leaves new starts refused, so they are allowed again for the tests that
    // follow.
    plat::set_program_starts_allowed(true);
}

TEST_F(Process, AProgramThatEndsWithItsCallerEndsWhenTheStartingThreadDoes)
{
    plat::ProcessOptions o;
    o.ends_with_caller = true;
    int pid = 0;
    std::thread([&] {
        auto child = plat::ChildProcess::start({kChild, "sleep", "20000"}, o);
        // Inside the lambda a failed ASSERT leaves only the lambda. The check of pid after the
        // join is what stops the test, as pid is then still 0.
        ASSERT_TRUE(child);
        pid = child->pid();
    }).join();
    // The helper would sleep for 20 seconds, far longer than the wait below, so it cannot pass by
    // ending on its own.
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(all_end_soon({pid}));
}

TEST_F(Process, TimeLimitEndsTheProgram)
{
    std::atomic<bool> stop{false};
    const std::int64_t t0 = plat::steady_ms();
    // Nobody raises the flag, so only the limit of 50 ms can give kStopped. The bound of 10
    // seconds leaves room for a slow machine and is still half the helper's sleep.
    EXPECT_EQ(plat::run_command_stoppable(plat::join_command_line({kChild, "sleep", "20000"}), stop, 20, 50),
              plat::kStopped);
    EXPECT_LT(plat::steady_ms() - t0, 10000);
    // No limit (0 or negative): the program runs to its end.
    EXPECT_EQ(plat::run_command_stoppable(plat::join_command_line({kChild, "sleep", "60"}), stop, 20, 0), 0);
    EXPECT_EQ(plat::run_command_stoppable(plat::join_command_line({kChild, "sleep", "60"}), stop, 20, -5), 0);
}

TEST_F(Process, ProgramThatEndsWithinTheStepGivesItsCodeDespiteTheFlag)
{
    std::atomic<bool> stop{true};
    // The flag is already up, but the step of 5000 ms gives the program time to finish first, and
    // its own code 7 wins.
    EXPECT_EQ(plat::run_command_stoppable(plat::join_command_line({kChild, "exit", "7"}), stop, 5000), 7);
    // Raised before the start and the program still busy after one step: stopped.
    EXPECT_EQ(plat::run_command_stoppable(plat::join_command_line({kChild, "sleep", "20000"}), stop, 20),
              plat::kStopped);
}

TEST_F(Process, StartsHiddenInTheFolderAtThePriority)
{
    plat::ProcessOptions o;
    o.working_folder = dir_.string();
    o.priority = plat::Priority::Idle;
    ASSERT_EQ(plat::run_command_and_wait(plat::join_command_line({kChild, "env", path("env")}), o), 0);
    // The folder is compared in canonical form because the temporary path may contain a symbolic
    // link. 19 is the weakest nice value on Linux, which Idle stands for.
    EXPECT_EQ(read(path("env")), fs::canonical(dir_).string() + "\neof\n19\n");

    // Without a priority the child takes the process's, not the calling thread's.
    errno = 0;
    const int process_nice = ::getpriority(PRIO_PROCESS, ::getpid());
    std::thread low([&] {
        // On Linux a nice value belongs to a thread, so this lowers only the helper thread, and
        // the expected value is read for the process id, which is the main thread.
        plat::set_thread_priority(plat::Priority::Idle);
        plat::run_command_and_wait(plat::join_command_line({kChild, "env", path("env2")}));
    });
    low.join();
    EXPECT_EQ(read(path("env2")), fs::current_path().string() + "\neof\n" + std::to_string(process_nice) + "\n");
}

TEST_F(Process, StartDetachedLeavesNoZombie)
{
    const std::string out = path("detached");
    ASSERT_EQ(plat::start_detached(plat::join_command_line({kChild, "env", out}), plat::Priority::Idle), 0);
    std::string text;
    // Nothing waits for a detached program, so its file is polled for about 3 seconds until it has
    // content.
    for (int i = 0; i < 300 && text.empty(); ++i) {
        plat::sleep_ms(10);
        text = read(out);
    }
    // Only the last three characters count; the length test avoids a start position that wraps
    // when the text is shorter.
    EXPECT_EQ(text.substr(text.size() > 3 ? text.size() - 3 : 0), "19\n");
    // Waiting for any child fails with ECHILD only if this process has none, running or zombie, so
    // the detached program is not left as our child.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // nothing of ours to collect
    EXPECT_EQ(errno, ECHILD);
}

TEST(ProcessIds, AreThoseOfTheCaller)
{
    EXPECT_EQ(plat::process_id(), ::getpid());
    int other = 0;
    // Joined at once, so other is written before it is read.
    std::thread([&] { other = plat::thread_id(); }).join();
    EXPECT_NE(other, plat::thread_id());
    EXPECT_EQ(plat::thread_id(), ::getpid());  // the main thread's id is the process id
}

} // namespace
