#pragma once
// A private home, per-user and common folder for each test, so that defaults
// (pictures folder, temporary folder, "settings.cfg") never touch the real ones.
#include "platform/ini.h"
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

// Changing every value of a written settings file to another one the readers
// accept unchanged (within their limits; list lengths stay).
inline std::string changed_value(const std::string& section, const std::string& key, const std::string& value, int n)
{
    // Values that must stay within the limits the reader applies.
    static const std::map<std::string, std::string> in_range = {
        {"svg_read/size", "2"},       {"vec/dxf_dwg_units", "3"},      {"multipage/option", "3"},
        {"colors/option", "2"},       {"dpi/option", "2"},             {"file_name/case_option", "2"},
        {"save/save_path_option", "3"}, {"window/less_bytes", "0"},    {"window/more_bytes", "2"},
        {"main/icons_list_details", "3"}, {"dxf_write/version", "3"},  {"dwg_write/version", "7"},
        {"jpg/color_space", "4"},     {"tif/compression", "6"},        {"main/scale_koef", "1.25"},
        {"main/dest_color", "4278190335"},
    };
    auto it = in_range.find(plat::lower_ascii(section + "/" + key));
    if (it != in_range.end())
        return it->second;
    long long v = 0;
    if (value == "0" || value == "1")
        return value == "0" ? "1" : "0";
    if (plat::parse_integer(value, v))
        return std::to_string(v == 17 + n % 200 ? 18 + n % 200 : 17 + n % 200); // also fits a byte
    // Upper case, so that the upper-cased Extension keys keep it; one non-ASCII letter.
    return "T\xC3\xA4" + std::to_string(n);
}

inline bool is_list_length(const std::string& section, const std::string& key)
{
    return plat::iequals(key, "Count") || plat::iequals(key, "Pens_Count") ||
           (plat::iequals(section, "Thumbnails") && plat::iequals(key, "Count_more"));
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
