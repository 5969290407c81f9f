// Grabs of the watermark dialogs in both views and of the add-action menu
// with each of its submenus open.
#include "grab_util.h"
#include "main_window_env.h"

#include "frontend/actions/uimagewatermark.h"
#include "frontend/actions/upopupactions.h"
#include "frontend/actions/utextwatermark.h"
#include "frontend/actions/uwatermark_dialogs.h"

#include <QTabWidget>

namespace {

using namespace frontend;

// Takes pictures of the watermark tabs and the add-action menu. The assertions here check that the
// tabs and the menu open and that the menu pictures are saved, not what the pictures show. SetUp
// registers the dialogs and brings the window to its step 2, where the tests add tabs through
// AddAction and find them at the back of act_forms.
class WatermarkGrab : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        register_watermark_dialogs();
        start();
        main->show_step(2);
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        // act_forms outlives the window, so the tabs added here are dropped before another test
        // starts.
        act_forms.clear();
    }
};

TEST_F(WatermarkGrab, BothDialogsInBothViews)
{
    ASSERT_TRUE(main->AddAction("watermark"));
    auto& image = dynamic_cast<TfImageWatermark&>(*act_forms.back());
    QCoreApplication::processEvents();
    grab(*main->TabControl1, QStringLiteral("watermark_image_simple"));
    // Ticked so that the Advanced picture shows the colour and tolerance controls enabled.
    image.cbWatermark11->click();
    image.advSimpleOffClick();
    QCoreApplication::processEvents();
    grab(*main->TabControl1, QStringLiteral("watermark_image_advanced"));

    ASSERT_TRUE(main->AddAction("text_watermark"));
    auto& text = dynamic_cast<TfTextWatermark&>(*act_forms.back());
    QCoreApplication::processEvents();
    grab(*main->TabControl1, QStringLiteral("watermark_text_simple"));
    text.cbPageNumber->click();
    text.advSimpleOffClick();
    QCoreApplication::processEvents();
    grab(*main->TabControl1, QStringLiteral("watermark_text_advanced"));
}

TEST_F(WatermarkGrab, AddActionMenuWithEachSubmenu)
{
    grab(*main, QStringLiteral("editing_step"));
    main->AddAction1Click();
    auto* menu = dynamic_cast<TfPopupActions*>(main->popup_form(kClosePopupActions).data());
    ASSERT_TRUE(menu);
    QCoreApplication::processEvents();
    // The panels sit in a tall transparent form: the picture is the part they cover.
    const auto shot = [menu](const QString& what) {
        // The area starts as the main menu, grows to take in whichever submenu is visible, and
        // gets a margin of 12 pixels on each side.
        QRect r = menu->MainMenu->geometry();
        for (TPopupPanel* p : {menu->MenuAlter, menu->MenuColor, menu->MenuCreative, menu->MenuWater})
            if (p->isVisible())
                r = r.united(p->geometry());
        const QPixmap pix = menu->grab(r.adjusted(-12, -12, 12, 12));
        EXPECT_TRUE(pix.save(grab_file(what)));
    };
    shot(QStringLiteral("add_action_menu"));
    const std::pair<const char*, const char*> subs[] = {
        {"Alter", "add_action_alter"}, {"Color", "add_action_color"}, {"Creative", "add_action_creative"},
        {"Water", "add_action_water"}};
    for (auto [entry, what] : subs) {
        menu->entry_enter(menu->entry(QString::fromLatin1(entry)));
        // The timer handler is called directly, so the submenu opens without waiting for the
        // delay.
        menu->Timer1Timer();
        QCoreApplication::processEvents();
        shot(QString::fromLatin1(what));
    }
}

} // namespace
