#pragma once
// What the tests of the option windows share: the job file as a map of its
// values, and the main window with a form over it.
#include "main_window_env.h"

#include "frontend/actions/ucolordialog.h"

#include <QLineEdit>
#include <QTimer>

#include <map>

using Values = std::map<std::string, std::string>; // "Section/Key" -> value

inline Values file_values(const std::string& file)
{
    const plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    Values out;
    for (const std::string& section : ini.read_sections())
        for (const auto& [key, value] : ini.read_section_values(section))
            out[section + "/" + key] = value;
    return out;
}

// Answers the next modal dialog once it is up.
inline void answer_next_dialog(std::function<void()> answer)
{
    QTimer::singleShot(0, [answer = std::move(answer)] { answer(); });
}

// Types a colour into the open picker's three RGB fields.
inline void set_picker_colour(frontend::TfColorDialog& picker, QColor c)
{
    const int channels[] = {c.red(), c.green(), c.blue()};
    QLineEdit* fields[] = {picker.Edit1, picker.Edit2, picker.Edit3};
    for (int i = 0; i < 3; ++i) {
        fields[i]->setText(QString::number(channels[i]));
        picker.EditChanged(i + 1);
    }
}

// Every expected key holds its value; every other key of the file is as in
// the file written from the defaults.
inline void expect_changes(const std::string& name, const Values& got, const Values& expected, const Values& defaults)
{
    for (const auto& [key, value] : expected) {
        ASSERT_TRUE(got.count(key)) << name << ": " << key;
        EXPECT_EQ(got.at(key), value) << name << ": " << key;
    }
    for (const auto& [key, value] : got)
        if (!expected.count(key) && defaults.count(key)) {
            EXPECT_EQ(value, defaults.at(key)) << name << ": " << key << " changed";
        }
}

// A form of the main window shown on a page, confirmed, and the job file a
// Convert would write then.
template <class Form>
class OptionForm : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
        form = std::make_unique<Form>(main.get());
    }
    void TearDown() override
    {
        form.reset();
        MainWindow::TearDown();
    }
    void show_page(int page)
    {
        form->ind = page;
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    std::string job()
    {
        const std::string cfg = path("job" + std::to_string(++jobs_) + ".cfg");
        EXPECT_TRUE(main->MainSettings->write_ini_settings(cfg, 1));
        return cfg;
    }
    Values job_after(int page, const std::function<void(Form&)>& act, const std::function<void()>& leave = {})
    {
        show_page(page);
        if (act)
            act(*form);
        if (leave)
            leave();
        else
            QTest::mouseClick(form->AdvOk, Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
        return file_values(job());
    }
    // A fresh model reads the last job file and becomes the window's.
    void read_back()
    {
        TMainSettings fresh;
        fresh.SetDefault();
        ASSERT_TRUE(fresh.read_ini_settings(path("job" + std::to_string(jobs_) + ".cfg"), 1));
        *main->MainSettings = fresh;
    }

    std::unique_ptr<Form> form;
    int jobs_ = 0;
};
