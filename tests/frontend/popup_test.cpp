// Popup panels: hover and the submenu timer, the keyboard, the deferred
// freeing by close code, Esc of the main window, the edit-box context popup,
// the "Disable tips" popup and the file-list keys switch.
#include "main_window_env.h"

#include "frontend/main/file_list.h"
#include "frontend/main/file_list_view.h"
#include "frontend/main/upopup.h"
#include "frontend/main/upopupdisabletips.h"
#include "frontend/main/upopupeditcontext.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// The fixture builds a small menu in place of the real ones and records which entries ran. Tests
// call entry_enter or send keys themselves, so the position of the real mouse plays no part.
class Popups : public MainWindow {
protected:
    void TearDown() override
    {
        // Popups are top-level windows, so any that a test left open are found in the
        // application's list and hidden while the main window still exists.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TPopupForm*>(w))
                w->hide();
        MainWindow::TearDown();
    }

    // A menu as the main menu is built: three entries, the middle one
    // opening submenu 1 of two entries.
    TPopupForm* menu(int code = kClosePopupMain)
    {
        // The code goes into the name too, so two menus in one test stay distinct. The main window
        // is the parent.
        auto* form = new TPopupForm(main.get(), QStringLiteral("fTestMenu%1").arg(code), code);
        // popup_form returns a reference to the slot for this code. Filling it lets the main
        // window find the menu by its code later.
        main->popup_form(code) = form;
        TPopupPanel* top = form->add_panel(QStringLiteral("Panel1"));
        one = top->add_entry(QStringLiteral("One"), QStringLiteral("One"));
        more = top->add_entry(QStringLiteral("More"), QStringLiteral("More"), TPopupEntry::Kind::submenu);
        // This number ties the entry to its panel and must match the one given to add_submenu
        // below.
        more->set_submenu(1);
        two = top->add_entry(QStringLiteral("Two"), QStringLiteral("Two"));
        TPopupPanel* sub = form->add_submenu(1, QStringLiteral("MenuHelp"));
        sub_a = sub->add_entry(QStringLiteral("SubA"), QStringLiteral("Sub A"));
        sub->add_entry(QStringLiteral("SubB"), QStringLiteral("Sub B"));
        // Only these three report clicks. The opener and "Sub B" stay unconnected, so a click on
        // either would leave the list unchanged.
        for (TPopupEntry* e : {one, two, sub_a})
            QObject::connect(e, &TPopupEntry::clicked, form, [this, form, e] {
                form->run_entry([this, e] { clicked.push_back(e->text()); });
            });
        return form;
    }

    // These point into the menu built last: a second call of menu() overwrites them, and they
    // dangle once that form is freed.
    TPopupEntry *one = nullptr, *more = nullptr, *two = nullptr, *sub_a = nullptr;
    QStringList clicked;
};

TEST_F(Popups, SubmenuOpensAfterARestAndMovingOnCancelsIt)
{
    start();
    TPopupForm* form = menu();
    form->show_at(main->mapToGlobal(QPoint(100, 100)));
    QWidget* sub = form->submenu_panel(1);

    form->entry_enter(more);
    EXPECT_EQ(hovered_item, more);
    EXPECT_EQ(more->fill(), ui::argb(kEntryHoverColour));
    QTest::qWait(100);
    form->entry_enter(two); // moved on within 250 ms
    EXPECT_EQ(more->fill(), ui::argb(kEntryRestColour));
    // Together with the 100 ms before, this goes well past the 250 ms delay, so a timer that was
    // not cancelled would have opened the submenu by now.
    QTest::qWait(400);
    EXPECT_FALSE(sub->isVisible());

    form->entry_enter(more); // and resting there
    EXPECT_TRUE(wait_until([&] { return sub->isVisible(); }, 1000));
    // mapTo turns the entry's right edge into the form's coordinates, the same ones that the
    // submenu's x is given in.
    EXPECT_GT(sub->x(), more->mapTo(form, QPoint(more->width(), 0)).x()); // beside its panel
    form->entry_enter(sub_a); // inside the submenu it stays open
    form->entry_enter(one);   // a plain entry of the top panel closes it
    EXPECT_FALSE(sub->isVisible());
}

TEST_F(Popups, KeyboardWalksEntriesOpensSubmenusAndCloses)
{
    start();
    TPopupForm* form = menu();
    form->show_at(main->mapToGlobal(QPoint(100, 100)));
    QWidget* sub = form->submenu_panel(1);
    // With nothing hovered yet, Down starts at the first entry.
    QTest::keyClick(form, Qt::Key_Down);
    EXPECT_EQ(hovered_item, one);
    QTest::keyClick(form, Qt::Key_Up); // wraps
    EXPECT_EQ(hovered_item, two);
    QTest::keyClick(form, Qt::Key_Up);
    EXPECT_EQ(hovered_item, more);
    // Right opens the submenu at once, without the hover delay, and moves on to its first entry.
    QTest::keyClick(form, Qt::Key_Right);
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(hovered_item, sub_a);
    QTest::keyClick(form, Qt::Key_Escape); // back to the opener
    EXPECT_FALSE(sub->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(hovered_item, more);
    QTest::keyClick(form, Qt::Key_Right);
    // Return runs the hovered entry as a click would: the text is recorded once and the whole form
    // closes, submenu included.
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_EQ(clicked, QStringList{"Sub A"});
    EXPECT_FALSE(form->isVisible());

    form->show_at(main->mapToGlobal(QPoint(100, 100)));
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // Closing leaves the form's code in the timer's tag, which tells the main window what to free
    // when the timer fires.
    EXPECT_EQ(ui::tag(main->TimerClosePanel), kClosePopupMain);
}

TEST_F(Popups, OnlyTheLastClosedPopupIsFreed)
{
    start();
    // QPointer turns null when its object is deleted, so the checks below can tell a freed form
    // from a hidden one.
    QPointer<TPopupForm> first = menu(kClosePopupMain), second = menu(kClosePopupActions);
    first->show_at(main->mapToGlobal(QPoint(50, 50)));
    second->show_at(main->mapToGlobal(QPoint(80, 80)));
    first->MyClose();
    // Both closings share one timer and one tag. The second overwrites the first's code, so when
    // the timer fires only the second form is freed.
    second->MyClose(); // within the timer's 100 ms
    QTest::qWait(250);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(main->popup_form(kClosePopupActions));
    EXPECT_EQ(main->popup_form(kClosePopupMain), first.data()); // reused by its next opener

    // A popup shown again before the timer fires stays.
    first->show_at(main->mapToGlobal(QPoint(50, 50)));
    // Showing the form again inside the 100 ms must save it: the wait that follows lasts long
    // enough for the timer to fire.
    first->MyClose();
    first->show_at(main->mapToGlobal(QPoint(50, 50)));
    QTest::qWait(250);
    EXPECT_TRUE(first);
}

TEST_F(Popups, EscClosesMenusButNotTheEditContextPopup)
{
    start();
    TPopupForm* main_menu = menu(kClosePopupMain);
    TPopupForm* actions = menu(kClosePopupActions);
    auto* edit = new QLineEdit(main->BackgroundPanel);
    main->attach_edit_context(edit);
    auto* context = new TfPopupEditContext(main.get());
    main->popup_form(kClosePopupEditContext) = context;
    // The box has to be set before show_at, because the entries are enabled for it as the popup
    // opens.
    context->pObj = edit;
    for (TPopupForm* f : {static_cast<TPopupForm*>(main_menu), actions, static_cast<TPopupForm*>(context)})
        f->show_at(main->mapToGlobal(QPoint(60, 60)));
    // Runs the action directly, so the result does not depend on which popup holds the keyboard.
    main->Action1Execute(main->Action1);
    EXPECT_FALSE(main_menu->isVisible());
    EXPECT_FALSE(actions->isVisible());
    EXPECT_TRUE(context->isVisible());
}

TEST_F(Popups, EditContextOffersWhatTheBoxAllows)
{
    start();
    auto* edit = new QLineEdit(main->BackgroundPanel);
    auto* spin = new QSpinBox(main->BackgroundPanel);
    spin->setRange(5, 50);
    spin->setValue(20);
    auto* context = new TfPopupEditContext(main.get());
    main->popup_form(kClosePopupEditContext) = context;
    auto open_on = [&](QWidget* box) {
        // Hiding first makes each call a fresh opening, so the entries are worked out again for
        // the box's present text, selection and clipboard.
        context->hide();
        context->pObj = box;
        context->show_at(main->mapToGlobal(QPoint(60, 60)));
    };
    // Writes the five entries as digits in label order: "00100" means that only the third, Paste,
    // can be used.
    auto enabled = [&] {
        QString out;
        for (TPopupEntry* e : {context->Label1, context->Label2, context->Label3, context->Label4, context->Label5})
            out += e->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    };

    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    open_on(edit); // an empty field: only Paste
    EXPECT_EQ(enabled(), "00100");
    emit context->Label3->clicked();
    EXPECT_EQ(edit->text(), "pasted");
    EXPECT_FALSE(context->isVisible());

    QGuiApplication::clipboard()->clear();
    edit->selectAll();
    open_on(edit); // all selected: no Select all; nothing to paste
    EXPECT_EQ(enabled(), "11010");
    edit->deselect();
    open_on(edit);
    // With text but no selection the first, second and fourth entries stay enabled. Delete then
    // clears the whole field, as the next check shows.
    EXPECT_EQ(enabled(), "11011");
    emit context->Label4->clicked();
    EXPECT_EQ(edit->text(), "");

    open_on(spin); // Delete asks a spin box for 0; its limits still hold
    emit context->Label4->clicked();
    // The box was set to 20 with a range of 5 to 50, so a request for 0 ends at 5.
    EXPECT_EQ(spin->value(), 5);
}

TEST_F(Popups, DisableTipsSwitchesTheTipsAndTheirButton)
{
    start();
    auto* tips = static_cast<TfPopupDisableTips*>(main->popup_form(kClosePopupDisableTips).data());
    ASSERT_TRUE(tips);
    main->MainSettings->show_tips = true;
    main->have_tips = true;
    main->btnShowTips->show();
    tips->show_at(main->mapToGlobal(QPoint(60, 60)));
    emit tips->Label1->clicked();
    EXPECT_FALSE(main->MainSettings->show_tips);
    EXPECT_FALSE(main->btnShowTips->isVisible());
    EXPECT_FALSE(tips->isVisible());
    // The same entry works both ways: the second click turns the tips on again and brings the
    // button back.
    tips->show_at(main->mapToGlobal(QPoint(60, 60)));
    emit tips->Label1->clicked();
    EXPECT_TRUE(main->MainSettings->show_tips);
    EXPECT_TRUE(main->btnShowTips->isVisible());
}

TEST_F(Popups, FileListKeysCanBeSwitchedOff)
{
    start();
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(main->add_file(path(name)));
    main->update_files_actions();
    main->select_file_item(0);
    main->key_actions_off();
    for (QAction* a : {main->Del1, main->Del2, main->Left1, main->Right1, main->Up1, main->Down1, main->SelectAll1,
                       main->CopyPast1})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // The list gets the focus so that Delete would reach it. The count staying at 2 is then due to
    // the switched-off keys and not to a lost key press.
    main->ListBox1->setFocus();
    QTest::keyClick(main->ListBox1, Qt::Key_Delete);
    EXPECT_EQ(main->files->count(), 2);
    main->key_actions_on();
    // The first file is still selected, so the same key now removes it and leaves one.
    QTest::keyClick(main->ListBox1, Qt::Key_Delete);
    EXPECT_EQ(main->files->count(), 1);
}

} // namespace
