// What an assistive tool finds through the platform's accessibility layer:
// the popups' entries as menu items whose press action does what a click
// does, the output-format tiles as buttons the keyboard reaches and
// chooses, the output-folder panel's controls, and the main window as a frame.
#include "action_dialogs_env.h"

#include "../engine2/run_util.h"

#include "frontend/actions/upopupactions.h"
#include "frontend/main/upopup.h"
#include "frontend/main/upopupaddfiles.h"
#include "frontend/main/upopupmain.h"
#include "frontend/settings/uFormatPanel.h"
#include "frontend/settings/uSaveToPanel.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdlib>

namespace {

// The interface belongs to Qt's accessibility cache, so callers use it without deleting it.
QAccessibleInterface* a11y(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// An object without an action interface gives an empty list, so the caller's check on the names
// fails instead of dereferencing null.
QStringList actions_of(QObject* o)
{
    QAccessibleActionInterface* act = a11y(o)->actionInterface();
    return act ? act->actionNames() : QStringList();
}

// Runs the action an assistive tool would trigger, then handles pending events so that queued
// effects are done before the caller checks them. The assertion leaves only this helper; the
// calling test goes on.
void press_action(QObject* o)
{
    QAccessibleActionInterface* act = a11y(o)->actionInterface();
    ASSERT_NE(act, nullptr);
    act->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
}

// Puts back the static list-dialog hook after each test, because a replacement would otherwise
// stay in force for later tests in the same process.
class Accessibility : public ActionDialogs {
protected:
    void SetUp() override
    {
        ActionDialogs::SetUp();
        frontend::register_action_dialogs();
        saved_list_dialog_ = TfPopupAddFiles::open_list_dialog;
    }
    void TearDown() override
    {
        // A test may install a lambda that captures its locals by reference. Those are gone by
        // now, so the hook must not keep it.
        TfPopupAddFiles::open_list_dialog = saved_list_dialog_;
        // Popups a test leaves open, such as the main menu, are hidden before the base class takes
        // the window down.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TPopupForm*>(w))
                w->hide();
        ActionDialogs::TearDown();
    }
    // Gives null when no popup exists for the code or it is of another class; expect_menu turns
    // that into a failure.
    TPopupForm* popup(int code) const { return qobject_cast<TPopupForm*>(main->popup_form(code).data()); }

    // Every panel of the popup a menu, every entry a menu item named by its
    // caption that can be pressed; submenu entries say they open one.
    static void expect_menu(TPopupForm* form, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_NE(form, nullptr);
        int entries = 0;
        // The search is recursive and includes hidden children, so submenu panels are checked
        // without being opened.
        for (TPopupPanel* panel : form->findChildren<TPopupPanel*>()) {
            EXPECT_EQ(a11y(panel)->role(), QAccessible::PopupMenu) << panel->objectName().toStdString();
            for (TPopupEntry* e : panel->entries()) {
                ++entries;
                SCOPED_TRACE(e->text().toStdString());
                QAccessibleInterface* i = a11y(e);
                EXPECT_EQ(i->role(), QAccessible::MenuItem);
                EXPECT_EQ(i->text(QAccessible::Name), e->text());
                // Compared as equality so that an ordinary entry claiming to open a submenu fails
                // as well as a submenu entry that stays silent.
                EXPECT_EQ(i->state().hasPopup, e->kind() == TPopupEntry::Kind::submenu);
                EXPECT_EQ(i->state().disabled, !e->isEnabled());
                if (e->kind() == TPopupEntry::Kind::marked) {
                    EXPECT_TRUE(i->state().checkable && i->state().checked);
                }
                // Disabled entries only have to report their state; the press action is required
                // of enabled ones.
                if (e->isEnabled()) {
                    EXPECT_TRUE(actions_of(e).contains(QAccessibleActionInterface::pressAction()));
                }
            }
        }
        // Without this, a popup with no panels or entries would pass, since the loops would have
        // nothing to check.
        EXPECT_GT(entries, 1);
    }

private:
    decltype(TfPopupAddFiles::open_list_dialog) saved_list_dialog_;
};

TEST_F(Accessibility, PopupEntriesAreMenuItemsWhosePressDoesWhatAClickDoes)
{
    // The add-files popup: "Load from text file..." asks for the list.
    const std::string picture = path("a.png");
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 8x8 xc:red " + plat::shell_quote(picture)));
    const std::string list = path("list.txt");
    ASSERT_TRUE(write_list_file(list, {picture}));
    int asked = 0;
    // Stands in for the file dialog, which would wait for a user. It counts the requests and
    // answers with the list written above, so one press should add exactly one picture.
    TfPopupAddFiles::open_list_dialog = [&](QWidget*) {
        ++asked;
        return QString::fromStdString(list);
    };
    main->AddFiles1Click();
    expect_menu(popup(kClosePopupAddFiles), "add files");
    press_action(qobject_cast<TfPopupAddFiles*>(popup(kClosePopupAddFiles))->Label5);
    EXPECT_EQ(asked, 1);
    // The list must hold something before "Remove all" is pressed, or the later count of 0 would
    // prove nothing.
    ASSERT_EQ(main->files->count(), 1);

    // The file list's right-click menu: "Remove all".
    main->show_list_popup();
    expect_menu(popup(kClosePopupListBox), "file list");
    press_action(qobject_cast<TfPopupListBox*>(popup(kClosePopupListBox))->Label2);
    EXPECT_EQ(main->files->count(), 0);

    // The add-action menu: "Resize" adds its tab, as a click does.
    main->AddAction1Click();
    auto* actions = dynamic_cast<TfPopupActions*>(popup(kClosePopupActions));
    expect_menu(actions, "add action");
    ASSERT_NE(actions->entry(QStringLiteral("Top_resize")), nullptr);
    press_action(actions->entry(QStringLiteral("Top_resize")));
    ASSERT_EQ(main->TabControl1->count(), 1);
    EXPECT_EQ(main->TabControl1->tabText(0), QStringLiteral("Resize"));

    // The main menu and its submenus: a submenu entry's press opens it.
    main->PanelMenuClick();
    auto* menu = qobject_cast<TfPopupMain*>(popup(kClosePopupMain));
    expect_menu(menu, "main menu");
    TPopupEntry* help = menu->entry(QStringLiteral("Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(actions_of(help).contains(QAccessibleActionInterface::showMenuAction()));
    // The panel is looked up and seen hidden before the press, so its visibility afterwards can be
    // put down to the action.
    TPopupPanel* submenu = menu->submenu_panel(help->submenu());
    ASSERT_NE(submenu, nullptr);
    EXPECT_FALSE(submenu->isVisible());
    press_action(help);
    EXPECT_TRUE(submenu->isVisible());
}

TEST_F(Accessibility, TheOutputFolderPanelsControlsAreNamedAndPressable)
{
    main->Panel4->click();
    auto* p = qobject_cast<TfSaveToPanel*>(main->save_to_panel());
    ASSERT_TRUE(p && p->isVisible());
    EXPECT_EQ(a11y(p)->role(), QAccessible::Dialog);
    EXPECT_EQ(a11y(p)->text(QAccessible::Name), QStringLiteral("Output folder"));
    // The radio buttons and push buttons need both a name and an action. The edit fields below are
    // checked for a name alone, as they take text and are not pressed.
    for (QWidget* w : std::initializer_list<QWidget*>{p->RadioButton1, p->RadioButton2, p->RadioButton3, p->Button1,
                                                      p->Button2, p->Button3}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(a11y(w)->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(actions_of(w).isEmpty());
    }
    for (QWidget* w : std::initializer_list<QWidget*>{p->Edit2, p->Edit3})
        EXPECT_FALSE(a11y(w)->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    p->close();
}

TEST_F(Accessibility, FormatTilesAreButtonsThatThePressActionAndTheKeyboardChoose)
{
    main->Panel1Click();
    auto* panel = qobject_cast<TfFormatPanel*>(main->popup_form(kCloseFormatPanel).data());
    ASSERT_TRUE(panel && panel->isVisible());
    // Waits until the window system has shown the panel, because the later checks rely on keyboard
    // focus and on the tiles' laid-out positions.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    for (TFormatTile* t : panel->tiles()) {
        EXPECT_EQ(a11y(t)->role(), QAccessible::Button) << t->text().toStdString();
        EXPECT_EQ(a11y(t)->text(QAccessible::Name), t->text());
    }
    // The press action chooses the tile's format.
    TFormatTile* png = panel->tile(QStringLiteral("PNG"));
    ASSERT_NE(png, nullptr);
    press_action(png);
    EXPECT_EQ(main->MainSettings->dest_ext, "png");

    // The keyboard starts on the current format; the arrows and Tab move
    // between tiles, Enter and Space choose.
    TFormatTile* first = panel->tiles().front();
    clock += 1000;
    main->Panel1Click();
    // Makes the first tile's format the current one, so the tile that should hold the focus on the
    // next opening is known.
    press_action(first);
    clock += 1000;
    main->Panel1Click();
    ASSERT_TRUE(panel->isVisible());
    // Keyboard focus belongs to the active window, so the panel is activated before the keys are
    // sent.
    QApplication::setActiveWindow(panel);
    auto* on = qobject_cast<TFormatTile*>(panel->focusWidget());
    ASSERT_EQ(on, first);
    QTest::keyClick(on, Qt::Key_Right);
    auto* right = qobject_cast<TFormatTile*>(panel->focusWidget());
    ASSERT_TRUE(right && right != on);
    // Right must land further right in the same row: the vertical offset has to stay under one
    // tile height. Down is checked only for a larger y, and Tab only for reaching a different
    // tile.
    EXPECT_GT(right->x(), on->x());
    EXPECT_LT(std::abs(right->y() - on->y()), on->height());
    QTest::keyClick(right, Qt::Key_Down);
    auto* below = qobject_cast<TFormatTile*>(panel->focusWidget());
    ASSERT_TRUE(below && below->y() > right->y());
    QTest::keyClick(below, Qt::Key_Tab);
    auto* next = qobject_cast<TFormatTile*>(panel->focusWidget());
    ASSERT_TRUE(next && next != below);
    // Read before Enter is sent, so the expected value comes from the tile that had the focus.
    // Captions are lowered to match dest_ext, as the "PNG" tile gives "png".
    const std::string chosen = plat::lower_ascii(next->text().toStdString());
    QTest::keyClick(next, Qt::Key_Return);
    EXPECT_EQ(main->MainSettings->dest_ext, chosen);

    // Enter has made its choice, so the panel is opened again to try Space, this time after a move
    // with the Left key.
    clock += 1000;
    main->Panel1Click();
    QApplication::setActiveWindow(panel);
    auto* again = qobject_cast<TFormatTile*>(panel->focusWidget());
    ASSERT_NE(again, nullptr);
    QTest::keyClick(again, Qt::Key_Left);
    auto* left = qobject_cast<TFormatTile*>(panel->focusWidget());
    ASSERT_NE(left, nullptr);
    QTest::keyClick(left, Qt::Key_Space);
    EXPECT_EQ(main->MainSettings->dest_ext, plat::lower_ascii(left->text().toStdString()));
}

TEST_F(Accessibility, TheMainWindowIsAFrame)
{
    EXPECT_EQ(a11y(main.get())->role(), QAccessible::Window);
    // The name is compared in full, so a title that gained a file name or a suffix would fail
    // here.
    EXPECT_EQ(a11y(main.get())->text(QAccessible::Name), QStringLiteral("Tervalon"));
}

} // namespace
