#pragma once
// The log window's tests: a scratch home and program folder (FrontEnv) that
// holds the built engine and utl/, job files written as Convert writes them,
// images made by ImageMagick, and the window's rows read back as texts.
#include "../frontend/frontend_env.h"

#include "frontend/main/declare_new.h"
#include "logwindow/log_form.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class LogWindowEnv : public FrontEnv {
protected:
    void SetUp() override
    {
        FrontEnv::SetUp();
        src = path("src");
        out = path("out");
        std::filesystem::create_directories(src);
    }
    void TearDown() override
    {
        // The stop flag is the shared unit's; no test leaves it raised.
        frontend::stop_page_read = false;
        window.reset();
        FrontEnv::TearDown();
    }

    /// The program folder gets the built engine; `utl` false leaves utl/ to the test.
    void install_engine(bool utl = true) const
    {
        std::filesystem::create_symlink(TERVALON_BIN_DIR "/Dravik8", program("Dravik8"));
        if (utl)
            std::filesystem::create_directory_symlink(TERVALON_BIN_DIR "/utl", program("utl"));
    }

    static bool sh(const std::string& command)
    {
        auto p = plat::ChildProcess::start({"/bin/sh", "-c", command});
        return p && p->wait_for(-1) && p->exit_code() == 0;
    }
    std::string image(const std::string& name, const std::string& colour = "red") const
    {
        const std::string file = src + "/" + name;
        std::filesystem::create_directories(plat::extract_file_dir(file));
        EXPECT_TRUE(sh("convert -size 24x16 xc:" + colour + " " + plat::shell_quote(file)));
        return file;
    }
    std::string corrupt(const std::string& name) const
    {
        const std::string file = src + "/" + name;
        std::filesystem::create_directories(plat::extract_file_dir(file));
        EXPECT_TRUE(plat::write_file_bytes(file, "\x89PNG\r\n\x1a\n not an image at all"));
        return file;
    }

    /// A file list as Convert writes it: one path per line, UTF-16 with its mark.
    static void write_list(const std::string& file, const std::vector<std::string>& lines)
    {
        ASSERT_TRUE(plat::write_lines(file, lines, plat::TextEncoding::Utf16LEBom));
    }
    /// A job converting to PNG files in out/ (Option1 2), into `file`.
    void write_job(const std::string& file, int option = 2, const std::string& subfolder = "") const
    {
        plat::IniFile ini;
        ini.write_string("Main", "Temp_folder", path("engine temp"));
        ini.write_string("Main", "Cpu_priority", "2");
        ini.write_string("Main", "Dest_ext", "PNG");
        ini.write_string("Places", "Count", "1");
        ini.write_string("Places", "Type1", "local");
        ini.write_string("Places", "Folder1", out);
        ini.write_string("Places", "Subfolder1", subfolder);
        ini.write_integer("Places", "Option1", option);
        ASSERT_TRUE(ini.save_as(file));
    }
    void write_settings(const std::string& ini_text) const
    {
        ASSERT_TRUE(plat::write_text_file(frontend::settings_file, ini_text, plat::TextEncoding::Utf16LEBom));
    }
    static std::string ini_value(const std::string& file, const std::string& section, const std::string& key)
    {
        return plat::IniFile(file, plat::TextEncoding::Utf16LE).read_string(section, key, "<none>");
    }

    /// A window started with these arguments, as the program entry starts it.
    tv::TfMain& start(const std::vector<std::string>& args, bool show = true)
    {
        window = std::make_unique<tv::TfMain>();
        window->open_url = [this](const QUrl& url) {
            opened.push_back(url.toLocalFile().toStdString());
            return opener;
        };
        window->tell = [this](const QString& text) { told.push_back(text.toStdString()); };
        QObject::connect(window.get(), &tv::TfMain::closed, [this] { closed = true; });
        window->FormCreate(args);
        if (show && window->shows_window()) {
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return *window;
    }
    bool run_over(int ms = 60000) const
    {
        return wait_until([this] { return window->reader && window->reader->state() != tv::TLogState::Running; }, ms);
    }
    /// A column of every row as the list shows it.
    std::vector<std::string> column(int c) const
    {
        std::vector<std::string> out_texts;
        const QAbstractItemModel* m = window->ListBox2->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out_texts.push_back(m->data(m->index(r, c)).toString().toStdString());
        return out_texts;
    }

    std::string src, out;
    std::unique_ptr<tv::TfMain> window;
    std::vector<std::string> opened;
    bool opener = true;             ///< the desktop has a program that opens what is asked
    std::vector<std::string> told;  ///< the messages the window showed
    bool closed = false;
};
