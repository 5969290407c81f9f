// Every deliverable starts: the console programs return, the windows open
// under the offscreen platform and stay up until they are ended.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string bin(const std::string& name) { return std::string(TERVALON_BIN_DIR) + "/" + name; }

TEST(Programs, WindowsOpenOffscreen)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The main window makes its folders and settings at start: in a scratch home.
    const auto home = std::filesystem::temp_directory_path() / ("tv_programs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("TERVALON_COMMON_DIR", (home / "common").c_str(), 1);
    for (const char* name : {"Tervalon8", "Ombrel8"}) {
        auto p = plat::ChildProcess::start({bin(name)});
        ASSERT_TRUE(p) << name;
        // A window that failed to come up would have ended by now.
        EXPECT_FALSE(p->wait_for(1500)) << name << " ended early with " << p->exit_code();
        p->kill_tree();
    }
    std::filesystem::remove_all(home);
}

TEST(Programs, LogWindowWithoutJobClosesAtOnce)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto p = plat::ChildProcess::start({bin("Lunet8")});
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->wait_for(5000));
    EXPECT_EQ(p->exit_code(), 0);
}

TEST(Programs, SharedLibraryExportsItsEntryPoints)
{
    auto p = plat::ChildProcess::start({"/bin/sh", "-c", "nm -D --defined-only '" + bin("libVimbra.so") +
                                                              "' | grep -q ' T FreeProcessBuff$'"});
    ASSERT_TRUE(p);
    p->wait_for(-1);
    EXPECT_EQ(p->exit_code(), 0);
}

} // namespace
