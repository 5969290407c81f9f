// The live edit preview: request counting, the small and the full-size run
// on a real file through the real library and console build, the scale of
// the preview, and files that vanish or give no page.
#include "action_dialog_util.h"
#include "main_window_env.h"

#include "../engine2/run_util.h"

#include "frontend/actions/ulive_preview.h"
#include "frontend/actions/uactions.h"
#include "frontend/main/file_list.h"

#include <QLabel>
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
