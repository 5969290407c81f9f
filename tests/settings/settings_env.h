#pragma once
// A private home, per-user and common folder for each test, so that defaults
// (pictures folder, temporary folder, "settings.cfg") never touch the real ones.
#include "platform/ini.h"
#include "platform/job_file.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

class SettingsEnv : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("tv_settings_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "home");
        std::filesystem::create_directories(dir / "config" / "Tervalon");
        set("HOME", (dir / "home").string());
        set("XDG_CONFIG_HOME", (dir / "config").string());
        set("TERVALON_COMMON_DIR", (dir / "common").string());
    }
    void TearDown() override
    {
        for (auto& [name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    std::filesystem::path dir;

    void set(const std::string& name, const std::string& value)
    {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The row of a key of the job file, or nullptr.
inline const plat::job_file::AnyRow* key_row(const std::string& section, const std::string& key)
{
    static const auto rows = plat::job_file::all_rows();
    for (const auto& r : rows)
        if (r.part == plat::job_file::Part::key && plat::iequals(r.key.section, section) &&
            plat::iequals(r.key.name, key))
            return &r;
    return nullptr;
}

// Changing every value of a written settings file to another one the readers
// accept unchanged (within their limits; list lengths stay).
inline std::string changed_value(const std::string& section, const std::string& key, const std::string& value, int n)
{
    using plat::job_file::Limit;
    long long v = 0;
    const bool number = plat::parse_integer(value, v);
    if (const auto* row = key_row(section, key)) {
        if (row->key.type == plat::job_file::Float)
            return "1.25";
        if (row->key.type == plat::job_file::Colour)
            return "4278190335";
        // Within the limit: one below its top, or the top itself when the
        // value is there already.
        const Limit& lim = row->key.limit;
        if (number && (lim.kind == Limit::Kind::clamped || lim.kind == Limit::Kind::or_else))
            return std::to_string(v == lim.hi - 1 ? lim.hi : lim.hi - 1);
    }
    if (value == "0" || value == "1")
        return value == "0" ? "1" : "0";
    if (number)
        return std::to_string(v == 17 + n % 200 ? 18 + n % 200 : 17 + n % 200); // also fits a byte
    // Upper case, so that the upper-cased Extension keys keep it; one non-ASCII letter.
    return "T\xC3\xA4" + std::to_string(n);
}

inline bool is_list_length(const std::string& section, const std::string& key)
{
    using namespace plat::job_file;
    if (plat::iequals(section, thumb_section(0)) && plat::iequals(key, thumb_count_key))
        return true;
    for (const auto& r : all_rows())
        if (r.part == Part::list && plat::iequals(r.key.section, section) && plat::iequals(r.key.name, key))
            return true;
    return false;
}

inline plat::IniFile change_every_value(const std::string& file)
{
    plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    int n = 0;
    for (const std::string& sec : ini.read_sections())
        for (const auto& [key, value] : ini.read_section_values(sec))
            if (!is_list_length(sec, key))
                ini.write_string(sec, key, changed_value(sec, key, value, n++));
    EXPECT_TRUE(ini.update_file());
    return ini;
}
