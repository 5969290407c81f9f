// The main window, driven offscreen through its platform window as a user
// drives it: start-up and its settings, the frame (drag band, double press,
// handles, maximise), the output row, the steps, the keyboard, and shutdown.
#include "main_window_env.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/mymessagehandler.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace frontend;

namespace {

// Runs with no settings file, so the values checked are the ones start-up works out and writes by
// itself, before any close.
TEST_F(MainWindow, FirstStartCentresTheWindowAndWritesTheDefaults)
{
    ASSERT_FALSE(plat::file_exists(settings_file));
    start();
    for (const std::string* folder : {&temp_dir, &wfolders_folder, &cmenu_folder, &user_wfolders_folder})
        EXPECT_TRUE(plat::directory_exists(*folder)) << *folder;
    const QRect w = work();
    // The centred rectangle is the 750 x 550 panel, not the form, which is larger by the shadow
    // margin around it.
    const QRect centred(w.x() + (w.width() - 750) / 2, w.y() + (w.height() - 550) / 2, 750, 550);
    EXPECT_EQ(panel_on_screen(), centred);
    EXPECT_FALSE(main->maximized);
    EXPECT_TRUE(main->ShadowPanel->isVisible());

    const plat::IniFile cfg(settings_file, plat::TextEncoding::Utf16LE);
    // The log window is centred over the panel: (750 - 688) / 2 = 31 to the right and, with
    // integer division, (550 - 455) / 2 = 47 down.
    EXPECT_EQ(cfg.read_integer("Log", "Left", -1), centred.x() + (750 - 688) / 2);
    EXPECT_EQ(cfg.read_integer("Log", "Top", -1), centred.y() + (550 - 455) / 2);
    EXPECT_EQ(cfg.read_integer("Log", "Width", -1), 688);
    EXPECT_EQ(cfg.read_integer("Log", "Height", -1), 455);
    // The fallback of -1 tells a missing key from a stored 0.
    for (const char* key : {"W1", "W2", "W3", "W4"})
        EXPECT_EQ(cfg.read_integer("Log", key, -1), 0) << key;

    // Soon after showing: the file-manager menu list, the switch, the fonts.
    ASSERT_TRUE(wait_until([] { return plat::file_exists(context_txt); }));
    const plat::IniFile menu(context_ini, plat::TextEncoding::Utf16LE);
    EXPECT_EQ(menu.read_string("main", "on", ""), "1");
    EXPECT_EQ(menu.read_string("Main", "Path", ""), app_folder);
    EXPECT_FALSE(font_names.isEmpty());
    // The comparison ignores case and must stay a strict "less than", as std::is_sorted requires.
    EXPECT_TRUE(std::is_sorted(font_names.begin(), font_names.end(),
                               [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }));
    EXPECT_EQ(main->Panel1->text_element()->text(), "JPG");
    EXPECT_EQ(main->Panel4->text(), "Subfolder: Converted");
}

// restart() closes the window before destroying it, and the new window reads back what was stored.
// The first half covers position and the kept action file, the second the maximised state.
TEST_F(MainWindow, RestartReturnsWhereItWasLeft)
{
    start();
    main->move(main->x() + 40, main->y() + 30);
    const QRect left_at = panel_on_screen();
    main->MainSettings->keep_actions = true;
    // The test writes the action file itself, so its presence after the restart shows that closing
    // did not delete it.
    std::ofstream(default_act_file) << "invert\n";
    restart();
    EXPECT_EQ(panel_on_screen(), left_at);
    EXPECT_TRUE(plat::file_exists(default_act_file)); // kept with keep-actions on

    // Closed maximised, it opens maximised; restoring gives the design size.
    main->PanelMaxClick();
    restart();
    EXPECT_TRUE(main->maximized);
    const QRect w = work();
    // The maximised window is one pixel shorter than the work area, and the panel fills it from
    // (0, 0) with no shadow margin.
    EXPECT_EQ(main->geometry(), QRect(w.x(), w.y(), w.width(), w.height() - 1));
    EXPECT_EQ(main->BackgroundPanel->geometry(), QRect(0, 0, w.width(), w.height() - 1));
    EXPECT_FALSE(main->ShadowPanel->isVisible());
    main->PanelMaxClick();
    EXPECT_FALSE(main->maximized);
    EXPECT_EQ(main->BackgroundPanel->size(), QSize(750, 550));
    EXPECT_TRUE(main->ShadowPanel->isVisible());
    EXPECT_TRUE(main->handles[0]->isVisible());
}

// Fields are corrected one by one, so the good ones survive. In the first case top 100 and height
// 600 stay while the width of 5000 becomes 750 and the left edge 250. In the third, 700 is under
// the smallest width and 3001 is too high, which gives 750 x 550 at the stored position.
TEST_F(MainWindow, StoredGeometryOutOfRangeComesBackOnScreen)
{
    const std::pair<QRect, QRect> cases[] = {
        {QRect(-20, 100, 5000, 600), QRect(250, 100, 750, 600)},
        {QRect(30, 100000, 800, 100), QRect(30, 250, 800, 550)},
        {QRect(40, 50, 700, 3001), QRect(40, 50, 750, 550)},
    };
    for (const auto& [stored, opened] : cases) {
        store_geometry(stored.x(), stored.y(), stored.width(), stored.height());
        start();
        EXPECT_EQ(panel_on_screen(), opened) << stored.x() << "," << stored.y() << " " << stored.width();
        // The window goes before the strings object, the same order as in TearDown. There is no
        // close() here because the next round stores its own geometry first.
        main.reset();
        strings.reset();
    }
}

TEST_F(MainWindow, DraggingTheBandMovesTheWindowAndTurnsTheLogo)
{
    start();
    const QPoint form = main->pos();
    const QPoint at = title_point();
    press(at);
    // Points are in screen pixels, and local() subtracts the window position at each call. The
    // second move therefore allows for the 50 x 10 pixels the window has already travelled, and
    // the total is (100, 20), not the sum of both.
    move_to(at + QPoint(50, 10));
    move_to(at + QPoint(100, 20));
    EXPECT_EQ(main->pos(), form + QPoint(100, 20));
    // The logo turns by -1.5 degrees for each pixel of sideways travel: 100 * -1.5 = -150. The 20
    // pixels down add nothing.
    EXPECT_DOUBLE_EQ(main->ImageLogo->RotationAngle(), -150);
    release(at + QPoint(100, 20));
    EXPECT_FALSE(main->form_move);
    // With this attribute left on after the drag, the tab would no longer receive mouse presses.
    EXPECT_FALSE(main->StepPanel->tab(1)->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Below the band nothing moves.
    clock += 1000;
    // The clock moved on by a second so that this press cannot pair with the last one as a double
    // press. The point is 200 pixels down the panel, outside the drag band.
    const QPoint low = on_screen(main->BackgroundPanel, QPoint(300, 200));
    press(low);
    move_to(low + QPoint(60, 0));
    release(low + QPoint(60, 0));
    EXPECT_EQ(main->pos(), form + QPoint(100, 20));
}

TEST_F(MainWindow, DoublePressOnTheBandMaximises)
{
    start();
    struct Case {
        int gap_ms;
        int y;   // below the panel's top
        bool maximises;
    };
    // The cases vary one thing each: 250 ms on the band counts as a double press, 350 ms is too
    // slow, and 250 ms at y 200 is off the band.
    for (const Case c : {Case{250, 20, true}, Case{350, 20, false}, Case{250, 200, false}}) {
        if (main->maximized)
            main->PanelMaxClick();
        // One second separates the rounds, so the first click of a round never pairs with the last
        // click of the round before.
        clock += 1000;
        // The point is taken after any restore, since the panel's place on screen differs between
        // the two states.
        const QPoint at = on_screen(main->BackgroundPanel, QPoint(300, c.y));
        click(at);
        clock += c.gap_ms;
        click(at);
        EXPECT_EQ(main->maximized, c.maximises) << c.gap_ms << " ms at " << c.y;
    }
}

TEST_F(MainWindow, DraggingAMaximisedWindowRestoresItUnderThePointer)
{
    start();
    main->PanelMaxClick();
    ASSERT_TRUE(main->maximized);
    clock += 1000;
    const QPoint at = on_screen(main->BackgroundPanel, QPoint(400, 20));
    press(at);
    move_to(at + QPoint(1, 0));
    // One pixel of travel is not yet a drag; the second pixel restores the window.
    EXPECT_TRUE(main->maximized);
    // Both values must be read while the window is still maximised, because the next move changes
    // them.
    const int panel_width = main->BackgroundPanel->width();
    const int left = main->x();
    move_to(at + QPoint(2, 0));
    EXPECT_FALSE(main->maximized);
    EXPECT_EQ(main->BackgroundPanel->geometry(), QRect(12, 12, 750, 550));
    const double px = at.x() + 2 - left;
    // The pointer keeps its relative place across the width. With a maximised panel 1500 wide, px
    // = 402 scales to 402 * 750 / 1500 = 201, so the window moves right by 402 - 201 = 201.
    EXPECT_EQ(main->x(), left + std::lround(px - px * 750 / panel_width));
    release(at + QPoint(2, 0));
}

TEST_F(MainWindow, ResizeHandlesKeepTheOppositeEdgeAndTheSmallestSize)
{
    // A width of 900 leaves room to shrink by 100 freely, while shrinking by 200 runs into the
    // smallest width of 750.
    store_geometry(60, 60, 900, 600);
    start();
    const QRect before = panel_on_screen();
    // Into the left handle, then along it.
    const QPoint edge(before.left(), before.center().y());
    // The pointer starts outside the panel and then moves onto its edge, so the handle is entered
    // before the press. r_t then names the handle in use.
    move_to(edge - QPoint(10, 0));
    move_to(edge);
    ASSERT_EQ(main->r_t, "8");
    press(edge);
    move_to(edge + QPoint(100, 0));
    EXPECT_EQ(panel_on_screen(), QRect(before.left() + 100, before.top(), 800, 600));
    move_to(edge + QPoint(200, 0)); // would be 700 wide
    // QRect::right() is left + width - 1, hence the + 1. With left 60 and width 900, right() is
    // 959 and the left edge stops at 959 + 1 - 750 = 210, not at 260, so the right edge stays put.
    EXPECT_EQ(panel_on_screen(), QRect(before.right() + 1 - 750, before.top(), 750, 600));
    EXPECT_EQ(main->BackgroundPanel->pos(), QPoint(12, 12));
    // The form is the panel plus 12 pixels on each side: 750 + 24 and 600 + 24.
    EXPECT_EQ(main->size(), QSize(774, 624));
    EXPECT_DOUBLE_EQ(main->ImageLogo->RotationAngle(), 0); // the left edge does not turn the logo
    release(edge + QPoint(200, 0));
    EXPECT_FALSE(main->form_resize);

    // The right edge turns it.
    const QRect now = panel_on_screen();
    const QPoint right(now.right(), now.center().y());
    move_to(right + QPoint(10, 0));
    move_to(right);
    ASSERT_EQ(main->r_t, "4");
    press(right);
    move_to(right + QPoint(60, 0));
    EXPECT_EQ(panel_on_screen(), QRect(now.left(), now.top(), 810, 600));
    // The same -1.5 degrees per pixel as when dragging: 60 * -1.5 = -90, counted from the 0
    // checked above.
    EXPECT_DOUBLE_EQ(main->ImageLogo->RotationAngle(), -90);
    release(right + QPoint(60, 0));
}

TEST_F(MainWindow, NarrowOutputRowShortensTheLabels)
{
    start();
    TfMain& m = *main;
    // The design texts fit: no shortfall, no hints.
    EXPECT_GE(m.Panel4->width(), 259);
    EXPECT_EQ(m.Label1->width(), m.Label5->width());
    EXPECT_TRUE(m.Label1->toolTip().isEmpty());
    EXPECT_TRUE(m.Label20->toolTip().isEmpty());

    struct Case {
        const char* save_as;
        const char* to;
    };
    // The second pair has a very short Label20, which has little width to give up before it meets
    // its lower limit of 13.
    for (const Case c : {Case{"Save the result as", "into the folder"}, Case{"Save every converted file as", "to"}}) {
        write_language("English.lng", std::string("[fMain]\nLabel1.Text=") + c.save_as + "\nLabel20.Text=" + c.to + "\n");
        m.apply_lang("main");
        const int gap = 6;
        // Label5 and Label6 give the full text widths of Label1 and Label20, which themselves may
        // already be shortened.
        const double full1 = m.Label5->width(), full20 = m.Label6->width();
        const double end20 = full1 + gap + m.Panel1->width() + gap + m.Rectangle68->width() + gap + full20;
        // What remains for the folder button once the items before it, their gaps and 100 pixels
        // at the right are taken off.
        const double room = m.FlowLayout1->width() - 100 - (end20 + gap);
        ASSERT_LT(room, 259) << c.save_as;
        const double r = 259 - room;
        EXPECT_EQ(m.Panel4->width(), 259);
        // The shortfall r is split: a third from Label20, two thirds from Label1. With r = 30 and
        // full widths of 150 and 100, Label1 gets 130 and Label20 gets 90.
        double to = full20 - r / 3, save_as = full1 - 2 * r / 3;
        // At 13 or below Label20 is fixed at 13 and Label1 bears the whole shortfall. With r = 30
        // and full widths of 150 and 20, 20 - 10 = 10 becomes 13 and Label1 gets 120.
        if (to <= 13) {
            to = 13;
            save_as = full1 - r;
        }
        EXPECT_EQ(m.Label20->width(), std::lround(to)) << c.to;
        EXPECT_EQ(m.Label1->width(), std::lround(save_as)) << c.save_as;
        EXPECT_EQ(m.Label1->toolTip(), c.save_as);
        // The hint holds the full text and appears only when the label is narrower than that text.
        EXPECT_EQ(m.Label20->toolTip(), m.Label20->width() < full20 ? QString(c.to) : QString());
        // The row fits: the folder button ends before the buttons at the right.
        EXPECT_LE(m.Panel4->mapTo(m.Rect2, QPoint(m.Panel4->width(), 0)).x(), m.Rectangle69->x());
        EXPECT_EQ(m.Panel4->y(), m.Label1->y() + (m.Label1->height() - m.Panel4->height()) / 2);
    }
}

TEST_F(MainWindow, StepTabsSwitchTheSteps)
{
    start();
    TfMain& m = *main;
    TStepTab* files = m.StepPanel->tab(1);
    TStepTab* actions = m.StepPanel->tab(2);
    EXPECT_EQ(files->text_element()->text(), "Files to convert");
    EXPECT_EQ(actions->text_element()->text(), "Image editing");
    EXPECT_EQ(files->width(), 2 * TStepTab::text_x + files->text_element()->width());
    EXPECT_EQ(ui::to_argb(files->fill()), 0xFFFFFFFFu);

    const QPoint on_actions = on_screen(actions, actions->rect().center());
    // Parking the pointer on a label first makes the next move enter the tab, which is what lights
    // it up.
    move_to(on_screen(m.Label21, QPoint(5, 5)));
    move_to(on_actions);
    EXPECT_EQ(ui::to_argb(actions->fill()), 0xFFF7F8F9u); // the inactive tab lights up
    click(on_actions);
    EXPECT_EQ(m.current_step, 2);
    EXPECT_TRUE(m.ActionsRect->isVisible());
    EXPECT_FALSE(m.FilesRect->isVisible());
    EXPECT_EQ(ui::to_argb(actions->fill()), 0xFFFFFFFFu);
    // Three fills are told apart: white for the active tab, F7F8F9 for an inactive one under the
    // pointer and EDEFF1 for an inactive one at rest.
    EXPECT_EQ(ui::to_argb(files->fill()), 0xFFEDEFF1u);
    move_to(on_screen(files, files->rect().center()));
    EXPECT_EQ(ui::to_argb(actions->fill()), 0xFFFFFFFFu); // hovering the active one changes nothing
    EXPECT_EQ(ui::to_argb(files->fill()), 0xFFF7F8F9u);
    move_to(on_screen(m.Label21, QPoint(5, 5)));
    EXPECT_EQ(ui::to_argb(files->fill()), 0xFFEDEFF1u);
    // "Preview:" sits left of the zoom bar, as wide as its text and the box.
    EXPECT_EQ(m.CheckBox1->width(), m.Label3->width() + 25);
    EXPECT_EQ(m.CheckBox1->x(), m.TrackBar2->x() - m.CheckBox1->width() - 15);

    m.show_step(1);
    EXPECT_TRUE(m.FilesRect->isVisible());
    EXPECT_FALSE(m.ActionsRect->isVisible());
}

TEST_F(MainWindow, TabReachesEveryControlAndEachHasAName)
{
    start();
    main->activateWindow();
    // Tab moves the focus only within an active window, so the walk cannot start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    std::set<QString> reached;
    auto walk = [&] {
        for (int i = 0; i < 40; ++i) {
            // The key goes to whichever widget has the focus now, or to the window when none has.
            // Forty presses are an upper bound, and revisiting a control does no harm because the
            // names go into a set.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main.get(), Qt::Key_Tab);
            if (QWidget* f = QApplication::focusWidget())
                reached.insert(f->objectName());
        }
    };
    walk();
    for (const char* name : {"PanelMenu", "PanelMin", "PanelMax", "PanelClose", "Rectangle2", "Rectangle3", "FilesRect",
                             "Panel1", "Rectangle68", "Panel4", "Rectangle69", "ButtonConvert"})
        EXPECT_TRUE(reached.count(name)) << name;

    // The step tab works from the keyboard.
    main->StepPanel->tab(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(main->StepPanel->tab(2), Qt::Key_Space);
    EXPECT_EQ(main->current_step, 2);
    // The zoom bar takes part only while the preview is on.
    main->CheckBox1->setChecked(true);
    // Names from the first walk stay in the set. Step 2 is showing now, so its page and preview
    // controls can be reached.
    walk();
    for (const char* name : {"ActionsRect", "CheckBox1", "TrackBar2"})
        EXPECT_TRUE(reached.count(name)) << name;

    for (QWidget* w : main->findChildren<QWidget*>()) {
        // Widgets hidden within the window or unable to take the focus need no name. For the rest,
        // a button's own text counts as one.
        if (!w->isVisibleTo(main.get()) || w->focusPolicy() == Qt::NoFocus)
            continue;
        auto* b = qobject_cast<QAbstractButton*>(w);
        EXPECT_TRUE(!w->accessibleName().isEmpty() || (b && !b->text().isEmpty())) << w->objectName().toStdString();
    }
}

TEST_F(MainWindow, MainMenuOpensBelowItsButton)
{
    // QPointer turns null if the popup is deleted, so the later assertion catches that instead of
    // using a dangling pointer.
    QPointer<QWidget> made;
    TfMain::popup_main_factory = [&made](TfMain& owner) {
        auto* popup = new QWidget(&owner, Qt::Tool | Qt::FramelessWindowHint);
        auto* menu = new QWidget(popup);
        menu->setObjectName("MainMenu");
        menu->setGeometry(40, 0, 220, 300);
        popup->resize(300, 300);
        made = popup;
        return popup;
    };
    start();
    main->PanelMenuClick();
    // The factory is static and captures a local by reference, so it must be cleared before the
    // test can return, including through the assertion that follows.
    TfMain::popup_main_factory = nullptr;
    ASSERT_TRUE(made);
    QWidget* menu = made->findChild<QWidget*>("MainMenu");
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->height(), 2000);
    const QPoint button = on_screen(main->PanelMenu);
    const QPoint menu_at = made->pos() + menu->pos();
    // The menu sits 40 pixels inside the popup, and it is the menu's right edge that lines up. For
    // a button at x 500 and 30 wide, that edge is 533, the menu starts at 313 and the popup at
    // 273.
    EXPECT_EQ(menu_at.x() + menu->width(), button.x() + main->PanelMenu->width() + 3);
    EXPECT_EQ(menu_at.y(), button.y() + main->PanelMenu->height() + 5);
}

TEST_F(MainWindow, ClosingEndsOwnToolRunsAndLetsConversionsRunOn)
{
    start();
    // A tool run of the front end's own, waiting on a pool task, and a
    // conversion's progress window started for the user.
    const std::string tool = path("tool"), conversion = path("conversion");
    // Written by the pool thread and read by this one, hence atomic. The task also refers to
    // locals of the test, so it has to end before the test does.
    std::atomic<int> tool_rc{0};
    QThreadPool::globalInstance()->start([&] {
        tool_rc = run_and_wait_stoppable(StopKind::page, tree_command(tool), SW_HIDE);
    });
    ASSERT_EQ(start_process(tree_command(conversion), SW_SHOWNORMAL, 2), 0);
    // The process ids are collected while both trees are running, since they could not be looked
    // up after the close.
    const std::vector<int> tool_tree = tree_pids(tool), conversion_tree = tree_pids(conversion);
    ASSERT_EQ(tool_tree.size(), 4u);
    ASSERT_EQ(conversion_tree.size(), 4u);
    std::ofstream(default_act_file) << "invert\n";
    // The path is copied because it is checked after close().
    const std::string edit_folder = main->full_edit_temp;
    ASSERT_TRUE(plat::directory_exists(edit_folder));

    main->close();
    // Read straight after close() with no wait, so closing must not return until the stopped run
    // has handed back its result.
    EXPECT_EQ(tool_rc, -99);
    EXPECT_TRUE(all_gone(tool_tree));
    for (int pid : conversion_tree)
        EXPECT_TRUE(alive(pid)) << pid;
    // The conversion outlives the window by design, so the test has to end those processes itself.
    for (int pid : conversion_tree)
        ::kill(pid, SIGKILL);
    EXPECT_FALSE(plat::file_exists(default_act_file)); // keep-actions is off
    EXPECT_FALSE(plat::directory_exists(edit_folder));
    EXPECT_TRUE(plat::file_exists(settings_file));
    const plat::IniFile cfg(settings_file, plat::TextEncoding::Utf16LE);
    EXPECT_EQ(cfg.read_string("Main", "Dest_ext", ""), "jpg");
}

TEST(MessageHandler, PostsReachTheUiThreadInOrder)
{
    std::vector<std::pair<int, int>> got;
    bool on_ui_thread = true;
    // The callback changes plain locals without a lock, which holds only if the calls all arrive
    // on one thread; on_ui_thread records whether they did.
    tAllOSMessageHandler handler([&](int id, int d1, int d2) {
        on_ui_thread = on_ui_thread && QThread::currentThread() == qApp->thread();
        got.emplace_back(d1, d2);
        EXPECT_EQ(id, 7);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&handler, t] {
            for (int i = 0; i < 50; ++i)
                handler.PostMessage(7, t, i);
        });
    // Joining blocks the UI thread, so PostMessage must return without waiting for its callback,
    // or this would hang.
    for (auto& t : threads)
        t.join();
    // Waiting here runs the event loop, which delivers the 4 * 50 = 200 queued calls.
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 200; }, 5000));
    EXPECT_TRUE(on_ui_thread);
    std::vector<int> next(4, 0);
    // Order is promised per sending thread only. Each thread has its own counter, so posts of
    // different threads may mix freely.
    for (const auto& [t, i] : got)
        EXPECT_EQ(i, next[static_cast<std::size_t>(t)]++) << "thread " << t;

    // Unset callback, and a handler freed before its calls run: nothing happens.
    int late = 0;
    handler.fOnMessage = nullptr;
    handler.PostMessage(1, 0, 0);
    auto gone = std::make_unique<tAllOSMessageHandler>([&](int, int, int) { ++late; });
    gone->PostMessage(1, 0, 0);
    // The handler is destroyed while its call is still queued; processEvents() then gives that
    // call its chance to run, and late must stay 0.
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(late, 0);
}

} // namespace
