// The main menu with a submenu, the file list's popups, the advanced
// selection, the name-tag popup and the About window, grabbed to PNG.
#include "frontend_env.h"
#include "grab_util.h"

#include "frontend/main/about.h"
#include "frontend/main/ufileselect.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/main/upopupaddfiles.h"
#include "frontend/main/upopupfilename.h"
#include "frontend/main/upopupmain.h"
#include "frontend/settings/uAdditionalSet.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace frontend;

namespace {

using GrabMenus = FrontEnv;

// Gives null both when no popup is open under the code and when the widget there is of another
// type, so one ASSERT_TRUE in the caller covers both cases.
TPopupForm* popup(TfMain& main, int code) { return qobject_cast<TPopupForm*>(main.popup_form(code).data()); }

// Opens a submenu without moving the mouse: it enters the entry, then calls the timer handler
// itself instead of waiting for the delay. A failed ASSERT_TRUE returns from this helper only; the
// test is marked as failed, but the caller goes on.
void open_submenu(TPopupForm* form, const QString& entry)
{
    // Entries are found by object name, not by their caption, so the lookup does not depend on the
    // language in use.
    auto* e = form->findChild<TPopupEntry*>(entry);
    ASSERT_TRUE(e);
    form->entry_enter(e);
    form->Timer1Timer();
    QCoreApplication::processEvents();
}

// The screen's work area with the windows where they stand, to judge a
// popup's place.
void grab_screen(std::initializer_list<QWidget*> windows, const QString& what)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->geometry();
    const qreal dpr = screen->devicePixelRatio();
    // The image is sized in device pixels, while the painter works in logical ones once the ratio
    // is set. A 1920x1080 screen at ratio 1.5 gives a 2880x1620 image, and the window positions
    // need no scaling.
    QImage shot((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(dpr);
    shot.fill(QColor(0x70, 0x78, 0x80));
    QPainter p(&shot);
    // Windows are painted in the order given, so a popup must come after the window it covers.
    // Subtracting the screen's corner keeps positions right on a screen that does not start at
    // 0,0.
    for (QWidget* w : windows)
        p.drawPixmap(w->pos() - area.topLeft(), w->grab());
    p.end();
    EXPECT_TRUE(shot.save(grab_file(what)));
}

TEST_F(GrabMenus, MenusPopupsDialogsAndAbout)
{
    TfMain main;
    TfLangStrings strings;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

    main.PanelMenuClick();
    TPopupForm* menu = popup(main, kClosePopupMain);
    ASSERT_TRUE(menu && menu->isVisible());
    QCoreApplication::processEvents();
    grab(*menu, "main_menu");
    open_submenu(menu, QStringLiteral("Saving"));
    grab(*menu, "main_menu_saving");
    grab_screen({&main, menu}, "main_menu_saving_on_screen");
    open_submenu(menu, QStringLiteral("Help"));
    // "Make screenshot" takes the window and the open Help submenu.
    QGuiApplication::clipboard()->clear();
    // The signal is emitted directly, so no mouse movement can close the open submenu. The
    // clipboard was emptied just before, so an image found there can only come from this action.
    emit menu->findChild<TPopupEntry*>(QStringLiteral("Screenshot"))->clicked();
    const QImage shot = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(grab_file("main_menu_help_screenshot")));

    main.AddFiles1Click();
    ASSERT_TRUE(popup(main, kClosePopupAddFiles));
    QCoreApplication::processEvents();
    grab(*popup(main, kClosePopupAddFiles), "add_files_popup");
    popup(main, kClosePopupAddFiles)->hide();
    main.Button3Click();
    QCoreApplication::processEvents();
    grab(*popup(main, kClosePopupDetails), "view_popup");
    popup(main, kClosePopupDetails)->hide();

    TfAdditional* saving = main.additional_form();
    // The tag popup is opened for a button of the saving window, yet it is looked up through the
    // main window like the other popups.
    show_name_tags(saving->btMask, 2);
    TPopupForm* tags = popup(main, kClosePopupFileName);
    ASSERT_TRUE(tags);
    open_submenu(tags, QStringLiteral("Label5"));
    grab(*tags, "name_tags_date");
    tags->hide();

    TfFileSelect* select = file_select_form();
    select->show();
    QCoreApplication::processEvents();
    grab(*select, "advanced_select");
    select->hide();

    set("TERVALON_VERSION_HOST", "http://127.0.0.1:9"); // nothing answers
    TfAbout* about = about_form();
    about->show();
    // With no server to answer, the update button is filled in and shown by hand: the text of
    // Label13, a space and a made-up version number.
    about->ButtonUpdate->setText(about->Label13->text() + " 80.101");
    about->ButtonUpdate->show();
    QCoreApplication::processEvents();
    grab(*about, "about");
    about->hide();
}

} // namespace
