// The View window: the zoom steps, and a real three-page TIFF through the
// page extraction, the library and the window's own controls.
#include "main_window_env.h"

#include "../engine2/run_util.h"

#include "frontend/actions/ulive_preview.h"
#include "frontend/main/declare_new.h"
#include "frontend/main/preview_bindings.h"
#include "frontend/main/upreview.h"
#include "frontend/main/uwaitimage.h"
#include "platform/cmdline.h"

#include <QGraphicsOpacityEffect>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

namespace {

// Rounds to whole percents, so steps are compared as integers and small float errors do not
// matter.
int percent(float z) { return static_cast<int>(std::lround(z * 100)); }

TEST(ViewZoom, StepsFromOneHundredPercentAndLimits)
{
    struct Case {
        const char* what;
        float (*step)(float);
        std::vector<int> expected;
    } cases[] = {
        {"zoom in", zoom_in_step, {105, 111, 117}},
        {"zoom out", zoom_out_step, {95, 90, 85}},
        {"wheel up", [](float z) { return wheel_zoom_step(z, 120, false); }, {111, 123, 136}},
        {"wheel down", [](float z) { return wheel_zoom_step(z, -120, false); }, {90, 81, 73}},
        {"fine up", [](float z) { return wheel_zoom_step(z, 120, true); }, {101, 102, 103}},
        {"fine down", [](float z) { return wheel_zoom_step(z, -120, true); }, {99, 98, 97}},
    };
    for (const Case& c : cases) {
        float z = 1;
        std::vector<int> got;
        // Each step starts from the unrounded result of the one before, so the zoom compounds. For
        // "wheel down" 1 becomes 0.9, then 0.81, then 0.729, which is recorded as 73.
        for (int i = 0; i < 3; ++i)
            got.push_back(percent(z = c.step(z)));
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // The zoom stays between 1 and 800 percent. A step that would cross a limit stops on it, as
    // from 7.9 to 8, and a zoom of 0 is lifted to 1 percent.
    EXPECT_EQ(percent(zoom_in_step(8)), 800);
    EXPECT_EQ(percent(wheel_zoom_step(7.9f, 120, false)), 800);
    EXPECT_EQ(percent(zoom_out_step(0.01f)), 1);
    EXPECT_EQ(percent(wheel_zoom_step(0.01f, -120, true)), 1);
    EXPECT_EQ(percent(zoom_out_step(0)), 1);

    // The tighter side decides: 500 over 1000 is a half, while the height alone would allow 1. The
    // result is 46 and not 50, so the image does not fill the view to the edge.
    EXPECT_EQ(percent(fit_zoom(500, 400, 1000, 400)), 46); // twice as wide as the view
    EXPECT_EQ(percent(fit_zoom(1000, 1000, 10, 10)), 800);
    // An image without a size has no ratio to work out, so the answer is a plain 0, which callers
    // can tell from any real zoom.
    EXPECT_EQ(fit_zoom(500, 400, 0, 0), 0.f);
}

// The fixture starts the main window with one three-page TIFF in its list. open() shows it in the
// View window, loaded() waits for the reading to end, and apply() carries out a pending zoom.
class ViewWindow : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
        // Comes after the program folder is set, so that the window finds it from the start.
        start();
        tif = (dir / "three.tif").string();
        // Three pages of three sizes, so that each page is told apart.
        ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 64x48 xc:red -size 80x40 xc:lime -size 30x90 xc:blue " +
                               plat::shell_quote(tif)));
        ASSERT_TRUE(main->add_file(tif));
    }
    TfPreview* open()
    {
        // Index 0 is the TIFF that SetUp has added.
        main->open_view(0);
        TfPreview* v = main->fPreview;
        EXPECT_TRUE(v && v->isVisible());
        return v;
    }
    // The page count is shown and the loading has ended.
    bool loaded(TfPreview* v, const char* count = "3")
    {
        // Both conditions are needed: the count can be on show while the controls are still
        // disabled. The long limit leaves time for the page extraction.
        return wait_until([&] { return v->Label5->text() == count && v->Panel1->isEnabled(); }, 20000);
    }
    // A zoom change waits on Timer5. Calling its handler here saves the test from waiting, and
    // when nothing is pending the call changes nothing.
    void apply(TfPreview* v)
    {
        if (v->Timer5->isActive())
            v->Timer5Timer();
    }
    std::string tif;
};

TEST(ReadImage, AFormatWithoutAnInstalledReaderSaysSoOtherFailuresSayTheirs)
{
    tvtest::Scratch s;
    // PCX has no Qt reader at all: it stands for a plug-in that is missing.
    const std::string pcx = s.path("page.pcx"), png = s.path("page.png"), junk = s.path("junk.png");
    for (const std::string& f : {pcx, png})
        ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 8x6 xc:red " + plat::shell_quote(f)));
    // The name promises a PNG but the content is plain text, so a reader exists and the failure
    // lies in the data.
    ASSERT_TRUE(plat::write_file_bytes(junk, "not a picture at all"));
    QString why;
    EXPECT_TRUE(frontend::read_image(pcx, &why).isNull());
    EXPECT_EQ(why.toStdString(),
              "no reader for PCX images is installed (Qt's image-format plug-ins, package qt6-image-formats-plugins)");
    why.clear();
    EXPECT_TRUE(frontend::read_image(junk, &why).isNull());
    EXPECT_FALSE(why.isEmpty());
    // Blaming a plug-in here would send the user to install something that cannot help.
    EXPECT_EQ(why.indexOf(QStringLiteral("plug-in")), -1) << why.toStdString();
    why.clear();
    EXPECT_EQ(frontend::read_image(png, &why).size(), QSize(8, 6));
    EXPECT_TRUE(why.isEmpty());
}

TEST_F(ViewWindow, ThreePagesPageButtonsPageNumberAndSlideShow)
{
    TfPreview* v = open();
    ASSERT_TRUE(loaded(v));
    EXPECT_EQ(v->n_pages, 3);
    EXPECT_EQ(v->ImageViewer1->bitmap().size(), QSize(64, 48));
    // On the first page there is nothing to go back to, so only the forward button is enabled. On
    // page 3 it is the other way round.
    EXPECT_FALSE(v->Button4->isEnabled());
    EXPECT_TRUE(v->Button5->isEnabled());
    EXPECT_TRUE(v->Label1->text().startsWith("File info: 64x48 pixels ")) << v->Label1->text().toStdString();
    // A screen reader reads the status labels as they are shown.
    for (QLabel* l : {v->Label1, v->Label5, v->Label7, v->Label8})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(l)->text(QAccessible::Name), l->text())
            << l->objectName().toStdString();

    v->Button5->click();
    EXPECT_EQ(v->ImageViewer1->bitmap().size(), QSize(80, 40));
    // Setting the text is enough to change the page; no Enter key is needed.
    v->Edit2->setText("3");
    EXPECT_EQ(v->cur_page, 3);
    EXPECT_EQ(v->ImageViewer1->bitmap().size(), QSize(30, 90));
    EXPECT_TRUE(v->Button4->isEnabled());
    EXPECT_FALSE(v->Button5->isEnabled());
    // Past the end, below 1 and not a number: each is refused, the field is put back to the
    // current page and the image stays.
    for (const char* bad : {"4", "0", "x"}) {
        v->Edit2->setText(bad);
        EXPECT_EQ(v->Edit2->text(), "3") << bad;
        EXPECT_EQ(v->cur_page, 3) << bad;
    }
    // An empty field is allowed to stand, so that a user can clear it before typing. The page does
    // not change meanwhile.
    v->Edit2->setText("");
    EXPECT_EQ(v->cur_page, 3);

    // The slide-show wraps from the last page to the first.
    std::vector<int> seen;
    v->Button7->click();
    EXPECT_TRUE(v->Button6->isVisibleTo(v));
    EXPECT_FALSE(v->Button7->isVisibleTo(v));
    ASSERT_TRUE(wait_until([&] {
        // The condition is polled many times during one page, so a number is stored only when it
        // differs from the last. The list then holds page changes and not samples.
        if (seen.empty() || seen.back() != v->cur_page)
            seen.push_back(v->cur_page);
        return seen.size() >= 5;
    }, 5000));
    // The show starts at page 3, where the test left it, so the first change is already the wrap
    // to page 1.
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 5), (std::vector<int>{3, 1, 2, 3, 1}));
    v->Button6->click();
    EXPECT_FALSE(v->playing);
    EXPECT_TRUE(v->Button7->isVisibleTo(v));

    // Esc closes it and gives the main window its page back.
    QTest::keyClick(v, Qt::Key_Escape);
    EXPECT_FALSE(v->isVisible());
    // Closing also raises this flag, so that reading still under way can end.
    EXPECT_TRUE(stop_view_read);
}

// A widget without an opacity effect is drawn in full, so a missing effect counts as 1.
double own_opacity(const QWidget* w)
{
    const auto* fx = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
    return fx ? fx->opacity() : 1.0;
}

TEST_F(ViewWindow, ToolbarDocksInANarrowWindowFloatsInAWideOneAndDimsWhenMaximised)
{
    TfPreview* v = open();
    ASSERT_TRUE(loaded(v));
    struct Case {
        QSize size;
        // The narrow size comes twice, so that docking is checked on the way back from the
        // floating layout as well.
        bool docked;
    } cases[] = {{{700, 500}, true}, {{1600, 900}, false}, {{700, 500}, true}};
    for (const Case& c : cases) {
        v->resize(c.size);
        const QRect bar = v->Panel1->geometry();
        const int h = v->height();
        SCOPED_TRACE(c.size.width());
        EXPECT_EQ(v->docked(), c.docked);
        EXPECT_EQ(v->Layout5->isVisible(), c.docked);
        EXPECT_EQ(v->Panel2->isVisible(), !c.docked);
        // Halving an odd width loses half a pixel, hence the tolerance of 1.
        EXPECT_NEAR(bar.center().x(), v->width() / 2, 1);
        EXPECT_GE(bar.left(), 0);
        if (c.docked) {
            // A QRect's bottom() is its last row inside, one less than the edge, so 1 is added.
            // Docked, the image, the bar and the status row then follow one another without gap or
            // overlap.
            EXPECT_EQ(bar.bottom() + 1, h - v->Layout5->height());
            EXPECT_EQ(v->ImageViewer1->geometry().bottom() + 1, bar.top());
        } else {
            // Floating, the bar keeps 8 pixels from the bottom edge and the status panel 8 from
            // the left. The status panel must also end before the bar begins.
            EXPECT_EQ(bar.bottom() + 1, h - 8);
            EXPECT_EQ(v->ImageViewer1->height(), h); // the bar floats over the image
            EXPECT_EQ(v->Panel2->x(), 8);
            EXPECT_LT(v->Panel2->geometry().right(), bar.left());
        }
    }

    // Maximised, the bars dim once the resizing settles and light up under the pointer.
    v->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(wait_until([&] { return v->dimmed(); }));
    EXPECT_DOUBLE_EQ(own_opacity(v->Panel1), 0.5);
    EXPECT_DOUBLE_EQ(own_opacity(v->TrackBar1), 0.25);
    // Set to a value other than 0, so that the check below can see the pointer's entry reset it.
    v->zoom_tag = 1;
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // sendEvent delivers at once, so the opacity can be read on the next line, and the real
    // pointer may be anywhere.
    QCoreApplication::sendEvent(v->Panel1, &enter);
    EXPECT_FALSE(v->dimmed());
    EXPECT_DOUBLE_EQ(own_opacity(v->Panel1), 1);
    EXPECT_EQ(v->zoom_tag, 0);
    QCoreApplication::sendEvent(v->Panel1, &leave);
    EXPECT_TRUE(v->dimmed());
    v->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(wait_until([&] { return !v->dimmed(); }));
    EXPECT_DOUBLE_EQ(own_opacity(v->Panel2), 1);
    v->reject();
}

TEST_F(ViewWindow, ReopeningAnUnchangedFileReusesItsPagesAndATouchedOneIsReadAgain)
{
    TfPreview* v = open();
    ASSERT_TRUE(loaded(v));
    v->reject();
    const std::string page1 = main->live_preview->file_pages.get_page_name(1);
    ASSERT_FALSE(page1.empty());
    // The write time of the first page's file shows whether it was made again: an unchanged time
    // after reopening means that the pages were reused.
    const auto made = std::filesystem::last_write_time(page1);

    v = open();
    ASSERT_TRUE(loaded(v));
    EXPECT_EQ(std::filesystem::last_write_time(page1), made);
    v->reject();

    // An hour ahead is a difference that even a file system with coarse times records.
    std::filesystem::last_write_time(tif, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    v = open();
    ASSERT_TRUE(wait_until([&] {
        const std::string p = main->live_preview->file_pages.get_page_name(1);
        // While the pages are being made again the file may be missing for a moment. This form
        // reports that through ec, so the wait goes on instead of ending in an exception.
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(p, ec);
        return !p.empty() && !ec && t != made;
    }, 20000));
    // The count is 3 before and after the change, so loaded() alone could not show a new reading.
    // That is why the page's new time is awaited first.
    ASSERT_TRUE(loaded(v));
    EXPECT_NE(std::filesystem::last_write_time(main->live_preview->file_pages.get_page_name(1)), made);
    v->reject();
}

TEST_F(ViewWindow, EscDuringLoadingClosesAndRestoresThePage)
{
    // Stands for the page the main window was on. Viewing must not change it for good, even when
    // the loading is cut short.
    main->live_preview->file_pages.cur_page = 2;
    TfPreview* v = open();
    // No loaded() before this: the key has to arrive while the pages are still being read.
    QTest::keyClick(v, Qt::Key_Escape);
    EXPECT_FALSE(v->isVisible());
    EXPECT_EQ(main->live_preview->file_pages.cur_page, 2);
    // Nothing the loading still had in hand shows up later.
    QTest::qWait(300);
    EXPECT_FALSE(v->isVisible());
    EXPECT_TRUE(v->ImageViewer1->bitmap().isNull());
}

TEST_F(ViewWindow, ZoomButtonsWheelFitRotateAndSave)
{
    // Replaces the fixture's file before it is opened. It now has one page, which is why loaded()
    // is given "1".
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 2000x1000 gradient:red-blue " + plat::shell_quote(tif)));
    TfPreview* v = open();
    ASSERT_TRUE(loaded(v, "1"));
    apply(v);
    const double kkk = v->ImageViewer1->kkk();
    // The viewer's size is multiplied by kkk before fitting, the same factor that is applied to
    // the pointer's position further down.
    EXPECT_EQ(v->TrackBar1->value(), percent(fit_zoom(v->ImageViewer1->width() * kkk,
                                                      v->ImageViewer1->height() * kkk, 2000, 1000)));

    v->Button10->click();
    apply(v);
    EXPECT_FLOAT_EQ(v->ImageViewer1->zoom(), 1);
    std::vector<int> steps;
    for (int i = 0; i < 3; ++i) {
        v->Button9->click();
        // Each click's zoom is applied before the next, which gives the same 105, 111 and 117 as
        // the step function on its own.
        apply(v);
        steps.push_back(v->TrackBar1->value());
    }
    EXPECT_EQ(steps, (std::vector<int>{105, 111, 117}));

    // The wheel keeps the image point under the pointer where it is.
    const QPointF at(200, 150);
    // Gives the image point under the pointer. With kkk at 1 and the view at 0, zoom 1 gives (200,
    // 150); at zoom 2 the view must move to (200, 150) to keep it, as (200 + 200) / 2 is 200
    // again.
    auto image_point = [&] { return (v->ImageViewer1->view_pos() + at * kkk) / v->ImageViewer1->zoom(); };
    const QPointF before = image_point();
    v->ImageViewer1MouseWheel(120, false, at);
    apply(v);
    // Starts from 1.17, the zoom that the three button steps ended on.
    const int wheeled = percent(wheel_zoom_step(1.17f, 120, false));
    EXPECT_EQ(v->TrackBar1->value(), wheeled);
    EXPECT_NEAR(image_point().x(), before.x(), 0.01);
    EXPECT_NEAR(image_point().y(), before.y(), 0.01);

    // A quarter turn swaps the sides, and the info line must follow the turned image, not the
    // file.
    v->Button13->click();
    EXPECT_EQ(v->ImageViewer1->bitmap().size(), QSize(1000, 2000));
    EXPECT_TRUE(v->Label1->text().startsWith("File info: 1000x2000 pixels"));
    const QString png = QString::fromStdString((dir / "copy.png").string());
    TfPreview::save_dialog = [](QWidget*) { return QString(); };
    v->Button16->click(); // cancelled: nothing written
    EXPECT_TRUE(v->save_shown_image(png));
    EXPECT_EQ(QImage(png).size(), QSize(1000, 2000));
    EXPECT_TRUE(v->save_shown_image(QString::fromStdString((dir / "copy.jpg").string())));
    // The extension picks the format, and an unknown one must be reported as a failure.
    EXPECT_FALSE(v->save_shown_image(QString::fromStdString((dir / "copy.nosuch").string())));

    // Fit on an empty image keeps the zoom.
    v->ImageViewer1->clear();
    v->Button11->click();
    apply(v);
    EXPECT_EQ(v->TrackBar1->value(), wheeled);
    v->reject();
}

} // namespace

namespace {

TEST_F(ViewWindow, EditedImageShowsTheOriginalOnlyWhileHeld)
{
    // Lives on the stack although it has a parent. It is destroyed when the test returns, before
    // the main window, so the parent never deletes it.
    TfPreview v(main.get());
    v.editing = true;
    main->large_editing = true; // the full-size result is still being made
    // Two plain colours let a single pixel tell which of the images is shown.
    main->bmp_edited = QImage(40, 30, QImage::Format_RGB32);
    main->bmp_edited.fill(Qt::black);
    main->bmp_original = QImage(40, 30, QImage::Format_RGB32);
    main->bmp_original.fill(Qt::white);
    // Returns while the window is still waiting, so the test can look at the spinner first and
    // clear the flag afterwards.
    v.open();
    // The spinner turns while the window waits, and stops with the wait.
    ASSERT_TRUE(wait_until([&] { return v.WaitImage1->frame() >= 3; }));
    EXPECT_TRUE(v.WaitImage1->isVisible());
    EXPECT_TRUE(v.ImageViewer1->bitmap().isNull());
    main->large_editing = false;
    // The title ending marks the end of the wait. From then on the edit is shown and the spinner
    // is hidden and stopped.
    ASSERT_TRUE(wait_until([&] { return v.windowTitle().endsWith(" (edited)"); }));
    EXPECT_EQ(v.ImageViewer1->bitmap().pixelColor(0, 0), QColor(Qt::black));
    EXPECT_FALSE(v.WaitImage1->isVisible());
    EXPECT_FALSE(v.WaitImage1->running());

    QWidget* image = v.ImageViewer1;
    const QPoint at = image->rect().center();
    QTest::mousePress(image, Qt::LeftButton, {}, at);
    QTest::mouseRelease(image, Qt::LeftButton, {}, at);
    // Long enough for a late reaction to show: a short click must not bring up the original, only
    // a press that is held.
    QTest::qWait(200);
    EXPECT_FALSE(v.is_original);

    QTest::mousePress(image, Qt::LeftButton, {}, at);
    ASSERT_TRUE(wait_until([&] { return v.is_original; }));
    EXPECT_TRUE(v.windowTitle().endsWith(" (original)"));
    EXPECT_EQ(v.ImageViewer1->bitmap().pixelColor(0, 0), QColor(Qt::white));
    // The original stays 100 ms after the release, then the edit returns.
    QTest::mouseRelease(image, Qt::LeftButton, {}, at);
    EXPECT_TRUE(v.is_original);
    EXPECT_TRUE(v.TimerRelease->isActive());
    ASSERT_TRUE(wait_until([&] { return !v.is_original; }));
    EXPECT_TRUE(v.windowTitle().endsWith(" (edited)"));
    EXPECT_EQ(v.ImageViewer1->bitmap().pixelColor(0, 0), QColor(Qt::black));

    // Pressed again within that wait, the original holds; Esc mid-wait closes.
    QTest::mousePress(image, Qt::LeftButton, {}, at);
    ASSERT_TRUE(wait_until([&] { return v.is_original; }));
    QTest::mouseRelease(image, Qt::LeftButton, {}, at);
    QTest::mousePress(image, Qt::LeftButton, {}, at);
    // Longer than the 100 ms of the release timer. Had the new press not stopped it, the edit
    // would be back by now.
    QTest::qWait(150);
    EXPECT_TRUE(v.is_original);
    QTest::mouseRelease(image, Qt::LeftButton, {}, at);
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_FALSE(v.isVisible());
    // Released just before Esc, so the timer was running. It must stop with the window, or it
    // would fire on one already closed.
    EXPECT_FALSE(v.TimerRelease->isActive());
    EXPECT_EQ(v.pointer_steps(), 5);
}

} // namespace
