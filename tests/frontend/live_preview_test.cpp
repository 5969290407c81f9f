// The live edit preview: request counting, the small and the full-size run
// on a real file through the real library and console build, the scale of
// the preview, and files that vanish or give no page.
#include "action_dialog_util.h"
#include "main_window_env.h"

#include "../engine2/run_util.h"

#include "frontend/actions/ulive_preview.h"
#include "frontend/actions/uimageviewer.h"
#include "frontend/actions/uactions.h"
#include "frontend/main/file_list.h"

#include <QLabel>
#include <QSlider>
#include <QScrollArea>

namespace {

using tvtest::TestAction;

TEST(PreviewScale, FitsTheBoxAndStaysPositive)
{
    struct Case {
        int bw, bh, w, h;
        float scale;
    } cases[] = {
        {500, 400, 4000, 2000, 0.11f}, // 0.125 rounds to 12 hundredths, less one
        {500, 400, 200, 100, 0.99f},   // smaller than the box
        {500, 400, 1000, 400, 0.49f},
        {500, 400, 100000, 1000, 0.005f}, // would round to -0.01
        {500, 400, 0, 0, 1.f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(frontend::compute_preview_scale(c.bw, c.bh, c.w, c.h), c.scale, 1e-6) << c.w << "x" << c.h;
    EXPECT_EQ(std::lround(4000 * frontend::compute_preview_scale(500, 400, 4000, 2000)), 440);
    EXPECT_EQ(std::lround(2000 * frontend::compute_preview_scale(500, 400, 4000, 2000)), 220);
}

class LivePreview : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // The built library and console build serve the previews.
        set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
        tvtest::register_test_actions();
        start();
        lp = main->live_preview.get();
        main->gMessageHandler->fOnMessage = [this](int id, int d1, int d2) {
            ++seen[id];
            main->MessageCallBack(id, d1, d2);
        };
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        frontend::act_forms.clear();
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // A file in the list, step 2 shown, the preview on.
    void open(const std::string& path)
    {
        ASSERT_TRUE(main->add_file(path));
        main->show_step(2);
        main->CheckBox1->setChecked(true);
    }
    // Every run has answered and no request is pending.
    bool settle(int full_runs)
    {
        return wait_until([&] {
            return lp->full_runs >= full_runs && !lp->file_pages.running() && lp->small_requests == 0 &&
                   lp->full_requests == 0 && seen[frontend::msg_edit_full_done] >= full_runs;
        }, 30000);
    }
    frontend::TLivePreview* lp = nullptr;
    std::map<int, int> seen;
};

TEST_F(LivePreview, BurstOfChangesGivesOneMoreRunAndOneFullSizeRun)
{
    const std::string photo = file("photo one.jpg");
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 400x300 xc:'rgb(10,20,30)' -quality 100 " + plat::shell_quote(photo)));
    ASSERT_TRUE(main->AddAction("invert"));
    auto& form = static_cast<TestAction&>(*frontend::act_forms.back());
    form.loading = true;
    form.Edit1->setText(QStringLiteral("invert"));
    form.loading = false;
    open(photo);
    ASSERT_TRUE(settle(1));
    ASSERT_FALSE(main->bmp_edited_small.isNull());
    EXPECT_EQ(main->bmp_original.size(), QSize(400, 300));
    EXPECT_NEAR(main->bmp_edited_small.pixelColor(5, 5).red(), 245, 2);
    EXPECT_FALSE(lp->ImageLabel->pixmap().isNull());
    EXPECT_EQ(main->bmp_edited.size(), QSize(400, 300)) << "the full-size run follows";
    EXPECT_NEAR(main->bmp_edited.pixelColor(5, 5).red(), 245, 2);

    // Fifty changes while a run is at work: one more run answers them all.
    const int small0 = lp->small_runs, full0 = lp->full_runs;
    form.Edit1->setText(QStringLiteral("mirror(1)"));
    for (int i = 0; i < 50; ++i)
        form.params_changed();
    ASSERT_TRUE(settle(full0 + 1));
    QTest::qWait(300);
    EXPECT_GE(lp->small_runs - small0, 1);
    EXPECT_LE(lp->small_runs - small0, 2);
    EXPECT_EQ(lp->full_runs - full0, 1);

    // A zoom request rescales at most and starts no full-size run.
    const int small1 = lp->small_runs, full1 = lp->full_runs;
    main->gMessageHandler->PostMessage(frontend::msg_edit_small, 2, 1);
    ASSERT_TRUE(wait_until([&] { return lp->small_runs == small1 + 1 && lp->small_requests == 0; }));
    QTest::qWait(300);
    EXPECT_EQ(lp->full_runs, full1);

    // An unchanged chain computes nothing and shows the same preview.
    const QImage before = main->bmp_edited_small;
    main->gMessageHandler->PostMessage(frontend::msg_edit_small, 0, 1);
    ASSERT_TRUE(wait_until([&] { return lp->small_runs == small1 + 2 && lp->small_requests == 0; }));
    EXPECT_EQ(main->bmp_edited_small, before);
}

TEST_F(LivePreview, VanishedOrUnreadableSourcesEndWithAnEmptyPreview)
{
    const std::string photo = file("gone.jpg");
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 40x30 xc:red " + plat::shell_quote(photo)));
    open(photo);
    ASSERT_TRUE(settle(1));
    ASSERT_FALSE(lp->ImageLabel->pixmap().isNull());

    // Deleted behind the list's back: no run starts, nothing waits for one.
    std::filesystem::remove(photo);
    main->gMessageHandler->PostMessage(frontend::msg_edit_small, 1, 0);
    ASSERT_TRUE(wait_until([&] { return lp->ImageLabel->pixmap().isNull(); }));
    EXPECT_EQ(lp->small_requests, 0);

    // A file no reader takes: the extraction gives no page and the run ends.
    const std::string junk = file("junk.xyz");
    ASSERT_TRUE(plat::write_file_bytes(junk, "not an image"));
    ASSERT_TRUE(main->add_file(junk));
    const int runs = lp->small_runs;
    main->select_file_item(1);
    ASSERT_TRUE(wait_until([&] { return lp->small_runs > runs && lp->small_requests == 0; }, 30000));
    EXPECT_TRUE(lp->ImageLabel->pixmap().isNull());
    EXPECT_TRUE(main->bmp_edited_small.isNull());
}

TEST_F(LivePreview, ClosingDuringARunDoesNotWait)
{
    const std::string photo = file("big.png");
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 3000x2000 gradient:red-blue " + plat::shell_quote(photo)));
    open(photo);
    ASSERT_TRUE(wait_until([&] { return lp->small_runs > 0; }));
    main->close();
    main.reset();
    SUCCEED();
}

} // namespace

namespace {

// Looking at the preview: the state of the preview is set directly, the
// handlers run as the controls would run them.
class PreviewViewer : public LivePreview {
protected:
    void SetUp() override
    {
        LivePreview::SetUp();
        main->show_step(2);
        main->gMessageHandler->fOnMessage = [this](int id, int d1, int d2) { posted.push_back({id, d1, d2}); };
        lp->ImageViewer1->show();
        lp->ImageViewer1->setGeometry(10, 44, 404, 304);
    }
    static QImage solid(int w, int h, Qt::GlobalColor c)
    {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }
    void set_scale(float s)
    {
        lp->preview_scale = s;
        const QSignalBlocker block(main->TrackBar2);
        main->TrackBar2->setValue(static_cast<int>(std::lround(s * 100)));
    }
    std::vector<std::array<int, 3>> posted;
};

TEST_F(PreviewViewer, WheelStepsAndClamps)
{
    main->bmp_edited = solid(40, 30, Qt::red); // a full-size result: zooming in posts nothing
    const struct {
        float from;
        int delta;
        bool fine;
        int bar;
    } cases[] = {
        {0.50f, 120, false, 56}, {0.50f, -120, false, 45}, {0.50f, 120, true, 51}, {0.50f, -120, true, 49},
        {0.01f, -120, false, 1}, {0.01f, -120, true, 1},   {1.0f, 120, false, 100}, {0.95f, 120, false, 100},
        {0.20f, 120, false, 23}, {0.0f, 120, true, 2},
    };
    for (const auto& c : cases) {
        set_scale(c.from);
        lp->ImageViewer1MouseWheel(c.delta, c.fine);
        EXPECT_EQ(main->TrackBar2->value(), c.bar) << c.from << " " << c.delta << " " << c.fine;
    }
}

TEST_F(PreviewViewer, ScaleToFitAndZoom100WaitForTheAnimation)
{
    // The full-size page, and its small preview at a tenth.
    for (bool large : {true, false}) {
        main->edit_is_large = large;
        main->bmp_edited = solid(4000, 3000, Qt::red);
        main->bmp_edited_small = solid(400, 300, Qt::red);
        lp->small_scale = 0.1f;
        set_scale(large ? 0.5f : 0.1f);
        lp->ImageViewer1->set_bitmap(large ? main->bmp_edited : main->bmp_edited_small);
        lp->ImageViewer1->set_bitmap_scale(large ? 0.5 : 1);
        lp->Button1Click();
        EXPECT_EQ(main->TrackBar2->value(), 9) << large;
    }
    main->TrackBar2->setValue(30);
    lp->ImageViewer1->set_bitmap(QImage());
    lp->Button1Click(); // an empty viewer keeps its zoom
    EXPECT_EQ(main->TrackBar2->value(), 30);

    lp->WaitImage1->show();
    lp->Button22Click();
    EXPECT_EQ(main->TrackBar2->value(), 30);
    QTest::qWait(300);
    EXPECT_EQ(main->TrackBar2->value(), 30);
    lp->WaitImage1->hide();
    EXPECT_TRUE(wait_until([&] { return main->TrackBar2->value() == 100; }, 1000));
}

TEST_F(PreviewViewer, HoldingShowsTheOriginalAQuickClickDoesNot)
{
    main->edit_is_large = false;
    main->bmp_edited_small = solid(100, 80, Qt::red);
    main->bmp_original_small = solid(100, 80, Qt::blue);
    lp->ImageViewer1->set_bitmap(main->bmp_edited_small);
    lp->ImageViewer1->realign();
    const QPointF at(50, 40);

    lp->ImageViewer1MouseDown(at);
    lp->ImageViewer1MouseUp(at);
    QTest::qWait(250);
    EXPECT_FALSE(main->edit_is_original);
    EXPECT_EQ(lp->ImageViewer1->bitmap(), main->bmp_edited_small);

    lp->ImageViewer1MouseDown(at);
    ASSERT_TRUE(wait_until([&] { return main->edit_is_original; }, 1000));
    EXPECT_EQ(lp->ImageViewer1->bitmap(), main->bmp_original_small);
    lp->ImageViewer1MouseUp(at);
    EXPECT_TRUE(wait_until([&] { return !main->edit_is_original; }, 1000));
    EXPECT_EQ(lp->ImageViewer1->bitmap(), main->bmp_edited_small);
}

TEST_F(PreviewViewer, ZoomingPastThePreviewScale)
{
    main->edit_is_large = false;
    main->bmp_edited_small = solid(120, 90, Qt::red);
    lp->small_scale = 0.3f;
    set_scale(0.3f);
    // No full-size result: one small request at the new scale, without a
    // full-size run after it.
    main->TrackBar2->setValue(50);
    ASSERT_TRUE(wait_until([&] { return !posted.empty(); }));
    QTest::qWait(50);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (std::array<int, 3>{frontend::msg_edit_small, 2, 1}));
    EXPECT_FLOAT_EQ(lp->preview_scale, 0.5f);
    EXPECT_FALSE(main->edit_is_large);
    EXPECT_EQ(lp->Label2->text(), QStringLiteral("50%"));

    // A full-size result being computed counts as none.
    posted.clear();
    main->bmp_edited = solid(400, 300, Qt::green);
    main->large_editing = true;
    main->TrackBar2->setValue(60);
    ASSERT_TRUE(wait_until([&] { return !posted.empty(); }));
    EXPECT_EQ(posted[0], (std::array<int, 3>{frontend::msg_edit_small, 2, 1}));

    // Ready: shown at the new scale, nothing posted; zooming out again stays on it.
    posted.clear();
    main->large_editing = false;
    main->TrackBar2->setValue(80);
    EXPECT_TRUE(main->edit_is_large);
    EXPECT_EQ(lp->ImageViewer1->bitmap(), main->bmp_edited);
    EXPECT_DOUBLE_EQ(lp->ImageViewer1->bitmap_scale(), 0.8);
    main->TrackBar2->setValue(40);
    EXPECT_DOUBLE_EQ(lp->ImageViewer1->bitmap_scale(), 0.4);
    EXPECT_EQ(lp->ImageLabel->pixmap().size(), QSize(160, 120));
    QTest::qWait(50);
    EXPECT_TRUE(posted.empty());
}

} // namespace
