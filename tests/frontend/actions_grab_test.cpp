// Grabs of the action tabs with the live preview, and of the colour picker.
#include "action_dialog_util.h"
#include "grab_util.h"
#include "main_window_env.h"

#include "../engine2/run_util.h"

#include "frontend/actions/ucolordialog.h"
#include "frontend/actions/ulive_preview.h"
#include "frontend/main/file_list.h"
#include "platform/ui/ui.h"

#include <QLabel>
#include <QTabWidget>

namespace {

// Brings the main window into two visual states and grabs each one: three action tabs with the
// live preview, and the colour picker in two modes. The fixture registers the test actions before
// the window starts, so tabs can be opened by id. The pictures are not compared with a reference;
// what is checked is that each state is reached and that the tab grab is not null.
class ActionsGrab : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
        tvtest::register_test_actions();
        start();
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        // act_forms belongs to the namespace, not to the window, so its entries would otherwise
        // carry over into the next test.
        frontend::act_forms.clear();
    }
};

TEST_F(ActionsGrab, TabsBesideThePreview)
{
    const std::string photo = (dir / "photo.jpg").string();
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 640x420 gradient:orange-navy " + plat::shell_quote(photo)));
    ASSERT_TRUE(main->add_file(photo));
    for (const char* id : {"rotate", "crop", "mirror"}) {
        ASSERT_TRUE(main->AddAction(id));
        // Relies on AddAction appending the new form last, and on the ids belonging to registered
        // test actions, because the cast is unchecked.
        auto& f = static_cast<tvtest::TestAction&>(*frontend::act_forms.back());
        f.Edit1->setGeometry(16, 16, 220, 26);
        f.TrackBar1->setGeometry(16, 56, 220, 24);
        f.Flow->setGeometry(16, 92, 220, 24);
        f.loading = true;
        f.Edit1->setText(QString::fromLatin1(id) == QLatin1String("mirror") ? QStringLiteral("Mirror(1)")
                                                                           : QStringLiteral("Invert"));
        f.loading = false;
    }
    main->show_step(2);
    main->CheckBox1->setChecked(true);
    frontend::TLivePreview* lp = main->live_preview.get();
    // A pixmap alone could stem from an earlier request, so the request count must be zero too.
    ASSERT_TRUE(wait_until([&] { return !lp->ImageLabel->pixmap().isNull() && lp->small_requests == 0; }, 30000));
    QTest::qWait(200);
    const QImage shot = grab(*main, QStringLiteral("action_tabs"));
    EXPECT_FALSE(shot.isNull());
}

TEST_F(ActionsGrab, ColourPicker)
{
    auto* swatch = new ui::Shape(main->BackgroundPanel, QStringLiteral("Swatch"));
    swatch->setGeometry(100, 100, 24, 24);
    swatch->set_fill(QColor(255, 128, 0));
    swatch->show();
    main->show_color_dialog(swatch, nullptr);
    auto* p = static_cast<frontend::TfColorDialog*>(main->color_dialog.data());
    ASSERT_TRUE(p);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
    grab(*p, QStringLiteral("colour_picker"));
    // One click moves the fields from RGB to HSV.
    p->Rectangle1Click();
    grab(*p, QStringLiteral("colour_picker_hsv"));
}

} // namespace
