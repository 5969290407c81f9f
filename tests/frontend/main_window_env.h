#pragma once
// The main window as the program entry creates it, driven offscreen through
// its platform window, with a clock of the test's own.
#include "frontend_env.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/settings/main_settings.h"

#include <QScreen>
#include <QWindow>

#include <memory>

using namespace frontend;

class MainWindow : public FrontEnv {
protected:
    void TearDown() override
    {
        main.reset();
        strings.reset();
        FrontEnv::TearDown();
    }

    // Creates the windows as the program entry does and shows the main one.
    // The clock is the test's: presses are as far apart as the test says.
    void start()
    {
        main = std::make_unique<TfMain>();
        strings = std::make_unique<TfLangStrings>();
        clock = main->now_ms() + 100000;
        main->now_ms = [this] { return clock; };
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void restart()
    {
        main->close();
        main.reset();
        strings.reset();
        start();
    }

    void store_geometry(int left, int top, int width, int height, bool max = false)
    {
        TMainSettings s;
        s.SetDefault();
        s.window_left = left;
        s.window_top = top;
        s.window_width = width;
        s.window_height = height;
        s.window_max = max;
        ASSERT_TRUE(s.write_ini_settings(settings_file, 1));
    }

    QRect work() const { return main->screen()->availableGeometry(); }
    QRect panel_on_screen() const { return main->BackgroundPanel->geometry().translated(main->pos()); }
    QPoint on_screen(const QWidget* w, QPoint at = {}) const { return w->mapToGlobal(at); }

    // The pointer, in screen pixels, through the platform window.
    QPoint local(QPoint global) const { return global - main->pos(); }
    void press(QPoint g) { QTest::mousePress(main->windowHandle(), Qt::LeftButton, {}, local(g)); }
    void move_to(QPoint g) { QTest::mouseMove(main->windowHandle(), local(g)); }
    void release(QPoint g) { QTest::mouseRelease(main->windowHandle(), Qt::LeftButton, {}, local(g)); }
    void click(QPoint g)
    {
        press(g);
        release(g);
    }
    // A point of the title line clear of its buttons.
    QPoint title_point() const { return on_screen(main->BackgroundPanel, QPoint(300, 20)); }

    std::unique_ptr<TfMain> main;
    std::unique_ptr<TfLangStrings> strings;
    qint64 clock = 0;
};
