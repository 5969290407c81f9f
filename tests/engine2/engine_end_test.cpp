// Dravik8 ended while an outside program works for it: the programs it
// started run in process groups of their own, and still none of them outlives
// the engine, nor does the run's temporary folder.
#include "run_util.h"

#include "engine/core/declare.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <thread>

namespace {

/// Every process whose parent chain leads to `root`, by /proc.
std::set<int> descendants(int root)
{
    std::multimap<int, int> children;
    for (const std::string& name : plat::list_folder("/proc")) {
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream f("/proc/" + name + "/stat");
        std::string line;
        if (!std::getline(f, line) || line.rfind(')') == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %d", &state, &ppid) == 2)
            children.emplace(ppid, std::stoi(name));
    }
    std::set<int> tree;
    std::vector<int> todo = {root};
    while (!todo.empty()) {
        const int p = todo.back();
        todo.pop_back();
        for (auto [it, end] = children.equal_range(p); it != end; ++it)
            if (tree.insert(it->second).second)
                todo.push_back(it->second);
    }
    return tree;
}

std::string command_of(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(f, name);
    return name;
}

/// Running, that is: there and not a zombie nobody has collected yet.
bool alive(int pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line) || line.rfind(')') == std::string::npos)
        return false;
    return line[line.rfind(')') + 2] != 'Z';
}

class EngineEnd : public tvtest::RunFixture {};

TEST_F(EngineEnd, AnEndedEngineTakesItsProgramsAndItsTemporaryFolderWithIt)
{
    if (::access("/usr/bin/gs", X_OK) != 0)
        GTEST_SKIP() << "Ghostscript is not installed";
    // Ghostscript through its wrapper and the engine's script: three levels
    // below the engine, the last one drawing for ever.
    const std::string ps = src + "/forever.ps";
    ASSERT_TRUE(plat::write_file_bytes(ps, "%!PS\n{ 1 pop } loop\nshowpage\n"));
    write_list({ps});
    j.set("Main", "Dest_ext", "PDF");
    const std::string temp = s.path("temp");
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(sig));
        j.write(job);
        auto engine = plat::ChildProcess::start({tvtest::engine(), "1", job, log});
        ASSERT_TRUE(engine);
        // The tree as it stands once Ghostscript has been at work a moment.
        std::set<int> tree;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool drawing = false;
        while (!drawing && std::chrono::steady_clock::now() < until && !engine->wait_for(50)) {
            tree = descendants(engine->pid());
            for (const int p : tree)
                drawing = drawing || command_of(p) == "gs";
        }
        ASSERT_TRUE(drawing) << "Ghostscript never started";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const int p : descendants(engine->pid()))
            tree.insert(p);
        ASSERT_GE(tree.size(), 3u);
        ASSERT_TRUE(plat::list_folder(temp).size() == 1) << "the run's own folder";

        ::kill(engine->pid(), sig);
        ASSERT_TRUE(engine->wait_for(30000)) << "the engine did not end";
        EXPECT_EQ(engine->exit_code(), 128 + sig) << "it ends as the signal says";
        std::set<int> left = tree;
        for (int i = 0; i < 500 && !left.empty(); ++i) {
            std::erase_if(left, [](int p) { return !alive(p); });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const int p : left) {
            ADD_FAILURE() << "still running: " << p << " " << command_of(p);
            plat::kill_process_tree(p);
        }
        if (sig != SIGKILL)
            EXPECT_TRUE(plat::list_folder(temp).empty()) << ::testing::PrintToString(plat::list_folder(temp));
        tv::delete_tree(temp);
        EXPECT_FALSE(plat::directory_exists(out) && !plat::list_folder(out).empty()) << "no result of a run cut short";
    }
}

} // namespace
