// The runners of outside programs: each stop flag ends only the runs of its
// own kind, with their whole process tree; programs that cannot start give
// -1; a script run leaves no script behind; the starter does not wait.
#include "frontend_env.h"

#include "frontend/main/declare_new.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>

using namespace frontend;

namespace {

using Runners = FrontEnv;

TEST_F(Runners, MissingProgramGivesMinusOne)
{
    const std::string cmd = plat::join_command_line({path("no such program"), "x"});
    EXPECT_EQ(run_and_wait(cmd, SW_HIDE), -1);
    for (StopKind kind : {StopKind::page, StopKind::view, StopKind::edit})
        EXPECT_EQ(run_and_wait_stoppable(kind, cmd, SW_HIDE), -1);
    EXPECT_EQ(start_process(cmd, SW_SHOWNORMAL, 2), -1);
}

TEST_F(Runners, ExitCodesComeBack)
{
    EXPECT_EQ(run_and_wait(plat::join_command_line({test_child(), "exit", "7"}), SW_HIDE), 7);
    EXPECT_EQ(run_and_wait_stoppable(StopKind::edit, plat::join_command_line({test_child(), "exit", "3"}), SW_HIDE), 3);
}

TEST_F(Runners, EachFlagStopsOnlyItsOwnRuns)
{
    const StopKind kinds[] = {StopKind::page, StopKind::view, StopKind::edit};
    std::atomic<bool>* flags[] = {&stop_page_read, &stop_view_read, &stop_full_edit};
    std::vector<std::future<int>> runs;
    std::vector<std::vector<int>> trees;
    for (int i = 0; i < 3; ++i) {
        const std::string pids = path("pids" + std::to_string(i));
        runs.push_back(std::async(std::launch::async, [this, kind = kinds[i], pids] {
            return run_and_wait_stoppable(kind, tree_command(pids), SW_HIDE);
        }));
        trees.push_back(tree_pids(pids));
        ASSERT_EQ(trees.back().size(), 4u);
    }
    // Raising one flag ends its own run and the whole tree of it; the others work on.
    for (int i : {1, 0, 2}) {
        const auto raised = plat::steady_ms();
        *flags[i] = true;
        ASSERT_EQ(runs[i].wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(runs[i].get(), -99);
        EXPECT_LT(plat::steady_ms() - raised, 2000);
        EXPECT_TRUE(all_gone(trees[i]));
        for (int j = 0; j < 3; ++j) {
            if (!*flags[j]) {
                EXPECT_EQ(runs[j].wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << j;
            }
        }
    }
}

TEST_F(Runners, ScriptRunsLeaveNoScript)
{
    const std::string out = path("out dir/it's \"here\".txt");
    std::filesystem::create_directories(dir / "out dir");
    // A quoted path with blanks and quotes reaches the program as it stands.
    EXPECT_EQ(run_batch(StopKind::page, plat::join_command_line({test_child(), "echo", out, "$HOME", "a b"})), 0);
    auto bytes = plat::read_file_bytes(out);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, std::string("$HOME\0a b\0", 10));
    EXPECT_EQ(run_batch(StopKind::view, plat::join_command_line({test_child(), "exit", "5"})), 5);
    EXPECT_NE(run_batch(StopKind::view, plat::join_command_line({path("missing tool")})), 0);
    // Stopped while it works, too.
    stop_view_read = true;
    EXPECT_EQ(run_batch(StopKind::view, plat::join_command_line({test_child(), "sleep", "20000"})), -99);
    for (const std::string& name : plat::list_folder(temp_dir))
        ADD_FAILURE() << "left behind: " << name;
}

TEST_F(Runners, StarterDoesNotWait)
{
    const std::string pids = path("started");
    const auto t0 = plat::steady_ms();
    EXPECT_EQ(start_process(tree_command(pids), SW_SHOWNORMAL, 2), 0);
    EXPECT_LT(plat::steady_ms() - t0, 1000);
    const std::vector<int> tree = tree_pids(pids);
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_TRUE(alive(tree[0]));
    for (int pid : tree)
        ::kill(pid, SIGKILL);
}

} // namespace
