// The log window grabbed to PNG at the scale the run is given
// (QT_SCALE_FACTOR), for a person to look at: rows waiting at the start, a
// finished run with every kind of row, and a list long enough to scroll.
#include "log_window_env.h"
#include "../frontend/grab_util.h"

#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

using Grab = LogWindowEnv;

TEST_F(Grab, WaitingFinishedAndLong)
{
    install_engine();
    const std::string list = frontend::temp_path() + ".txt", cfg = frontend::temp_path() + ".cfg";
    image("folder/x.png", "blue");
    image("folder/y.png", "green");
    corrupt("folder/z.png");
    write_list(list, {image("holiday photo with a rather long name, taken at the seaside.png"), corrupt("broken.png"),
                      src + "/folder", image("d.png", "white")});
    write_job(cfg);

    tv::TfMain& w = start({"1", cfg, list}, false);
    w.show();
    // Before the first tick: every row waits, Stop is up.
    grab(w, "waiting");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(run_over());
    EXPECT_EQ(w.ProgressBar1->value(), 100);
    grab(w, "finished");

    const std::string long_list = frontend::temp_path() + ".txt", long_cfg = frontend::temp_path() + ".cfg";
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i)
        lines.push_back(src + "/page " + std::to_string(i) + ".png");
    write_list(long_list, lines);
    write_job(long_cfg);
    tv::TfMain& many = start({"1", long_cfg, long_list});
    ASSERT_TRUE(run_over());
    EXPECT_FALSE(many.ScrollBar1->isHidden());
    many.ScrollBar1->setValue(200);
    grab(many, "long");
}

} // namespace
