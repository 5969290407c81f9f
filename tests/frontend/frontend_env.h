#pragma once
// Each front-end test gets its own home, per-user, common and program folder
// (the program folder holds Languages/), and the shared paths computed there.
#include "frontend/main/declare_new.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "tests/settings/settings_env.h"

#include <QCoreApplication>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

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
};
