#pragma once
// Each front-end test gets its own home, per-user, common and program folder
// (the program folder holds Languages/), and the shared paths computed there.
#include "frontend/main/declare_new.h"
#include "platform/cmdline.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "tests/settings/settings_env.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

class FrontEnv : public SettingsEnv {
protected:
    void SetUp() override
    {
        SettingsEnv::SetUp();
        std::filesystem::create_directories(dir / "program" / "Languages");
        set("TERVALON_PROGRAM_DIR", (dir / "program").string());
        frontend::init_paths();
    }

    std::string program(const std::string& name) const { return (dir / "program" / name).string(); }

    /// A language file of the program folder, written as the program reads them.
    void write_language(const std::string& file_name, const std::string& ini_text) const
    {
        ASSERT_TRUE(plat::write_text_file(program("Languages/" + file_name), ini_text, plat::TextEncoding::Utf16LEBom));
    }

    /// Runs the event loop until the condition holds (false after `ms`).
    static bool wait_until(const std::function<bool()>& condition, int ms = 5000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    /// The test program, and a command line that makes it start a tree: it,
    /// a child in its group, a child that left the group and that one's child,
    /// each writing its pid into `pid_file`.
    static std::string test_child() { return TERVALON_BIN_DIR "/tv_test_child"; }
    static std::string tree_command(const std::string& pid_file)
    {
        return plat::join_command_line({test_child(), "tree", pid_file});
    }
    /// The tree's four pids, once they are all written.
    static std::vector<int> tree_pids(const std::string& pid_file)
    {
        std::vector<int> pids;
        wait_until([&] {
            pids.clear();
            std::ifstream f(pid_file);
            for (int pid; f >> pid;)
                pids.push_back(pid);
            return pids.size() >= 4;
        });
        return pids;
    }
    /// Running: a killed process may linger as a zombie until it is collected.
    static bool alive(int pid)
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        const auto close = line.rfind(')');
        return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
    }
    static bool all_gone(const std::vector<int>& pids)
    {
        return wait_until([&] { return std::none_of(pids.begin(), pids.end(), alive); });
    }
};
