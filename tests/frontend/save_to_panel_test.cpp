// The output-folder panel under the "Output folder" button.
#include "main_window_env.h"

#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uSaveToPanel.h"
#include "platform/ui/ui.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <fstream>
#include <sstream>

namespace {

// Drives the output-folder panel through its own controls and checks what reaches the button's
// caption, save_places and the job file the main window writes. A test opens the panel by clicking
// Panel4, changes controls and leaves by one of the ways out. Job files are compared byte for byte
// or read back as ini files. The clock is moved by hand, because a click too soon after a close
// does not open the panel again.
std::string bytes_of(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

class SaveToPanel : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        start();
        // This hook outlives the fixture and one test replaces it, so TearDown must put the kept
        // value back or later tests would get that test's folder.
        saved_folder_ = choose_folder;
    }
    void TearDown() override
    {
        choose_folder = saved_folder_;
        MainWindow::TearDown();
    }
    TfSaveToPanel* open()
    {
        main->Panel4->click();
        return qobject_cast<TfSaveToPanel*>(main->save_to_panel());
    }
    std::string job()
    {
        // The count gives each call its own file, job1.cfg, then job2.cfg, so a later job does not
        // overwrite an earlier one.
        const std::string cfg = path("job" + std::to_string(++jobs_) + ".cfg");
        EXPECT_TRUE(main->MainSettings->write_ini_settings(cfg, 1));
        return cfg;
    }
    int jobs_ = 0;

private:
    decltype(choose_folder) saved_folder_;
};

TEST_F(SaveToPanel, TypedSubfolderAppliesAsTheOnePlace)
{
    // Option 2 checks RadioButton3, 1 goes with RadioButton2 and 0 with RadioButton1. The second
    // place shows that applying replaces the whole list: Count ends as 1 and Type2 is gone.
    main->MainSettings->save_places = {{"local", "/data/out", "Old", 2, 0}, {"local", "/x", "y", 0, 0}};
    TfSaveToPanel* p = open();
    ASSERT_TRUE(p && p->isVisible());
    EXPECT_TRUE(p->RadioButton3->isChecked());
    EXPECT_EQ(p->Edit3->text(), "/data/out");
    EXPECT_EQ(p->focusWidget(), p->Edit3);
    EXPECT_EQ(p->width(), main->Panel4->width() + p->Panel1->x() + 10);
    EXPECT_EQ(p->height(), 222);
    p->Edit2->setText("Small");
    EXPECT_TRUE(p->RadioButton2->isChecked());
    p->Button1->click();
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(main->Panel4->text(), "Subfolder: Small");
    const plat::IniFile ini(job(), plat::TextEncoding::Utf16LE);
    EXPECT_EQ(ini.read_string("Places", "Count", ""), "1");
    EXPECT_EQ(ini.read_string("Places", "Type1", ""), "local");
    EXPECT_EQ(ini.read_string("Places", "Folder1", ""), "/data/out");
    EXPECT_EQ(ini.read_string("Places", "Subfolder1", ""), "Small");
    EXPECT_EQ(ini.read_string("Places", "Option1", ""), "1");
    EXPECT_FALSE(ini.value_exists("Places", "Type2"));
}

TEST_F(SaveToPanel, SameAsSourceAppliesAtOnceAndAnEmptyFolderShowsPictures)
{
    main->MainSettings->save_places = {{"local", "", "", 1, 0}};
    TfSaveToPanel* p = open();
    ASSERT_TRUE(p);
    // The closing slash is added only where it is missing: /a/b shows as /a/b/.
    EXPECT_EQ(p->Edit3->text().toStdString(), pictures_folder + (pictures_folder.ends_with('/') ? "" : "/"));
    EXPECT_EQ(p->Edit2->text(), "Converted");
    EXPECT_TRUE(p->RadioButton2->isChecked());
    p->RadioButton1->click();
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(main->Panel4->text(), "Same as source folder");
    ASSERT_EQ(main->MainSettings->save_places.size(), 1u);
    EXPECT_EQ(main->MainSettings->save_places[0].option, 0);
}

TEST_F(SaveToPanel, CancelEscAndLossOfFocusStoreNothing)
{
    main->MainSettings->save_places = {{"local", "/data/out", "Sub", 1, 0}};
    // Settings left alone must write the same bytes again, so this one job is the measure for all
    // three ways out.
    const std::string before = bytes_of(job());
    const std::vector<std::pair<const char*, std::function<void(TfSaveToPanel*)>>> leaves = {
        {"Cancel", [](TfSaveToPanel* p) { p->Button3->click(); }},
        {"Esc", [](TfSaveToPanel* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"loss of focus", [](TfSaveToPanel* p) { p->FormDeactivate(); }},
    };
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        // The pass before has only just closed the panel; without this step the click would come
        // too soon to open it.
        clock += 1000;
        TfSaveToPanel* p = open();
        ASSERT_TRUE(p && p->isVisible());
        p->Edit3->setText("/elsewhere");
        leave(p);
        EXPECT_FALSE(p->isVisible());
        EXPECT_EQ(bytes_of(job()), before);
        EXPECT_TRUE(main->Del1->isEnabled());
    }
}

TEST_F(SaveToPanel, AClickSoonAfterLosingTheFocusDoesNotReopen)
{
    TfSaveToPanel* p = open();
    ASSERT_TRUE(p);
    EXPECT_FALSE(main->Del1->isEnabled());
    // A click on the button while the panel is open only closes it.
    QTest::mouseClick(main->Panel4, Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(main->Del1->isEnabled());
    clock += 150;
    QTest::mouseClick(main->Panel4, Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
    // At 150 after the close the click was still ignored; 100 more make 250, and now it opens.
    clock += 100;
    QTest::mouseClick(main->Panel4, Qt::LeftButton);
    EXPECT_TRUE(p->isVisible());
    // A press inside the panel keeps it.
    QTest::mouseClick(p->Edit2, Qt::LeftButton);
    EXPECT_TRUE(p->isVisible());
    // Closed, the close timer frees it once it is hidden.
    p->Button3->click();
    main->TimerClosePanel->fire();
    EXPECT_EQ(main->save_to_panel(), nullptr);
}

TEST_F(SaveToPanel, AChosenFolderWithALineBreakStaysOnItsLine)
{
    choose_folder = [](QWidget*, const QString& title, const QString&) {
        EXPECT_EQ(title, "Select folder");
        return QStringLiteral("/tmp/x\nDelete_files=1");
    };
    TfSaveToPanel* p = open();
    ASSERT_TRUE(p);
    p->Button2->click();
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->RadioButton3->isChecked());
    p->Button1->click();
    const plat::IniFile ini(job(), plat::TextEncoding::Utf16LE);
    // The line break is written as a blank, so the text after it stays in the folder's value and
    // cannot start a key of its own.
    EXPECT_EQ(ini.read_string("Places", "Folder1", ""), "/tmp/x Delete_files=1");
    EXPECT_EQ(ini.read_string("Save", "Delete_files", ""), "0");
}
