#pragma once
// Scratch folders and file helpers shared by the engine tests.
#include "platform/paths.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tvtest {

/// A fresh folder under the system's temporary folder, removed afterwards.
/// The engine's per-user, common and pictures folders point into it, so no
/// test touches the real home folder.
class Scratch {
public:
    Scratch()
    {
        std::string templ = plat::system_temp_folder() + "/tv_engine_XXXXXX";
        dir_ = ::mkdtemp(templ.data());
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        ::setenv("TERVALON_COMMON_DIR", (dir_ + "/common").c_str(), 1);
        ::setenv("XDG_PICTURES_DIR", (dir_ + "/Pictures").c_str(), 1);
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

inline void write_utf16(const std::string& path, const std::string& utf8, bool bom = true)
{
    ASSERT_TRUE(plat::write_text_file(path, utf8, bom ? plat::TextEncoding::Utf16LEBom : plat::TextEncoding::Utf16LE));
}

inline std::string read_utf16(const std::string& path)
{
    return plat::read_text_file(path, plat::TextEncoding::Utf16LE).value_or("<missing>");
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(plat::write_file_bytes(path, bytes));
}

/// A program folder under `folder` holding a copy of the build's utl folder
/// in which the named programs (paths relative to utl/) fail as a program
/// this platform lacks does. Point TERVALON_PROGRAM_DIR at `folder` to use it.
inline void stub_program_folder(const std::string& folder, const std::vector<std::string>& names)
{
    namespace fs = std::filesystem;
    const fs::path utl = fs::path(folder) / "utl";
    fs::create_directories(folder);
    fs::copy(fs::path(TERVALON_BIN_DIR) / "utl", utl, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const std::string& name : names) {
        std::string up;
        for (long i = std::count(name.begin(), name.end(), '/'); i > 0; --i)
            up += "../";
        const fs::path p = utl / name;
        fs::remove(p);
        write_bytes(p.string(), "#!/bin/sh\nexec \"$(dirname \"$0\")/" + up + "_stub.sh\" " + name +
                                    " 'missing in this test'\n");
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
}

} // namespace tvtest
