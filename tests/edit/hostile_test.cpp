// Chains written by a hostile hand, run by the interpreter on an 800 x 600 page:
// every one ends about as soon as the same chain with sane values, stays within
// a memory bound, and a refused size fails its line with a reason. Each chain
// runs in a child process of its own, so that its peak memory and its time are
// its own and a hang or a crash fails one case instead of the whole program.
#include "../engine2/run_util.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/edit/qeledit.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixsettings.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tvtest::sh;

/// What one chain did in its child.
struct Outcome {
    bool ended = false;       ///< the child ended by itself (no crash, no hang)
    std::string report;       ///< "result|fail_reason|report", or "threw|what"
    double seconds = 0;
    long peak_kb = 0;
};

class Hostile : public ::testing::Test {
protected:
    tvtest::Scratch s;
    std::string tif = s.path("in.tif"), picture = s.path("mark.png"), temp = s.path("temp") + "/";

    void SetUp() override
    {
        LibraryInitialize();
        ASSERT_TRUE(sh("/usr/bin/convert -size 800x600 plasma:fractal -seed 3 -depth 8 " + plat::shell_quote(tif)));
        ASSERT_TRUE(sh("/usr/bin/convert -size 64x48 gradient:white-black " + plat::shell_quote(picture)));
        ASSERT_TRUE(plat::force_directories(temp));
    }

    /// Runs the chain on the page in a child process; a child still running
    /// after `limit` seconds is ended and counts as a hang.
    Outcome run(const std::string& chain, int limit = 300)
    {
        const std::string act = s.path("job.act"), out = s.path("out.tif"), said = s.path("said.txt");
        tvtest::write_utf16(act, chain);
        plat::delete_file(out);
        plat::delete_file(said);
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            // A backstop should the parent be gone: the parent itself ends
            // this process, with the programs it started, past the limit.
            alarm(static_cast<unsigned>(limit) + 60);
            // Large pages go to a file in the temporary folder, as they do in a run.
            IXGetGlobalSettings()->SetDefTempPath(temp);
            IXGetGlobalSettings()->SetDefMinFileSize(std::int64_t(4) << 20);
            tv::set_declare_temp_folder(temp);
            std::string text;
            try {
                tv::TMainSettings settings;
                settings.SetDefault();
                tv::TQelEdit e;
                e.pSettings = &settings;
                e.s_file = tif;
                e.o_file = out;
                e.act_file = act;
                std::string log;
                bool simple = false;
                const int r = e.Edit(log, "Done", "Fail", "Skipped", "Page", simple);
                text = std::to_string(r) + "|" + e.fail_reason + "|" + log;
            } catch (const std::exception& x) {
                text = std::string("threw|") + x.what();
            }
            plat::write_file_bytes(said, text);
            _exit(0);
        }
        Outcome o;
        int status = 0;
        rusage use{};
        while (wait4(pid, &status, WNOHANG, &use) == 0) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(limit)) {
                // The programs it started run in process groups of their own.
                plat::kill_process_tree(pid);
                wait4(pid, &status, 0, &use);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        o.ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        o.peak_kb = use.ru_maxrss;
        o.report = plat::read_file_bytes(said).value_or("");
        return o;
    }
};

TEST_F(Hostile, AbsurdValuesEndAsSoonAsSaneOnesAndRefusedSizesSayWhy)
{
    const std::string pic = picture;
    struct Case {
        std::string what, sane, hostile;
        bool refused;  ///< the line fails with a reason
    };
    std::string many_refused, many_null;
    for (int i = 0; i < 10000; ++i) {
        many_refused += "resize2(0;40000;-1;1;1;3;0;0)\r\n";
        many_null += i % 3 == 0 ? ")\r\n" : i % 3 == 1 ? "(((\r\n" : "x(;;;\r\n";
    }
    const std::string big = "2147483647", low = "-2147483648";
    const std::vector<Case> cases = {
        {"resize2 by the width into a gigapixel", "resize2(0;1600;-1;1;1;3;0;0)", "resize2(0;40000;-1;1;1;3;0;0)", true},
        {"resize to the largest int", "resize(1200;1600;0;1;0;0)", "resize(" + big + ";" + big + ";0;1;0;0)", true},
        {"resize in percent", "resize(200;200;1;1;0;0)", "resize(" + big + ";" + big + ";1;1;0;0)", true},
        {"canvas", "canvas_size(700;900;5;255;255;255)", "canvas_size(" + big + ";" + big + ";5;255;255;255)", true},
        {"canvas in cm", "canvas_size2(10;10;300;3;1;5;0;0;0)", "canvas_size2(90000;90000;300;3;1;5;0;0;0)", true},
        {"border", "add_border(20;0;0;0;0)", "add_border(" + big + ";0;0;0;0)", true},
        {"shadow", "add_shadow(5;10;0;0;0;255;255;255)", "add_shadow(" + big + ";" + big + ";0;0;0;255;255;255)",
         true},
        {"shadow all round", "add_shadow2(5;10;0;0;0;255;255;255;0;1)",
         "add_shadow2(5;" + big + ";0;0;0;255;255;255;1;1)", true},
        {"antialias", "antialias(50)", "antialias(" + big + ")", true},
        {"clone into a huge canvas", "clone(1200;1600;300;1;1;2;2;0;0;0;1)",
         "clone(" + big + ";" + big + ";300;1;1;2;2;0;0;0;1)", true},
        {"clone of a million overlapping copies", "clone(1200;1600;300;1;1;2;2;0;0;0;0)",
         "clone(1200;1600;300;1;1;" + big + ";" + big + ";0;0;0;0)", true},
        {"split into a tile per pixel", "split(2;3)", "split(600;800)", true},
        {"watermark scaled without end", "watermark3(" + pic + ";50;50;100;100;0;0)",
         "watermark3(" + pic + ";50;50;100;" + big + ";0;0)", true},
        {"watermark sized without end", "watermark2(" + pic + ";50;50;100;100;0)",
         "watermark2(" + pic + ";50;50;100;" + big + ";0)", true},
        {"watermark fitted to a page that is not there", "watermark4(" + pic + ";50;50;100;100;0;0;50)",
         "watermark4(" + pic + ";50;50;100;100;0;0;" + big + ")", true},
        {"blur", "blur(3)", "blur(" + big + ")", false},
        {"blur below", "blur(3)", "blur(" + low + ")", false},
        {"gaussian blur", "gaussian_blur(5)", "gaussian_blur(" + big + ")", false},
        {"split blur", "split_blur(5)", "split_blur(" + big + ")", false},
        {"sharpen", "sharpen(50)", "sharpen(" + big + ")", false},
        {"unsharp mask", "unsharp_mask(50)", "unsharp_mask(" + low + ")", false},
        {"noise", "color_noise(50)", "color_noise(" + big + ")", false},
        {"mono noise", "mono_noise(50)", "mono_noise(" + low + ")", false},
        {"speck removal", "remove_noise(5;1)", "remove_noise(" + big + ";1)", false},
        {"pixelate", "mosaic(8)", "mosaic(" + big + ")", false},
        {"tiles", "tile(3)", "tile(" + big + ")", false},
        {"spray", "spray(5)", "spray(" + big + ")", false},
        {"twist", "twist(50)", "twist(" + big + ")", false},
        {"fisheye", "fisheye(50)", "fisheye(" + low + ")", false},
        {"ripple", "ripple_random(5)", "ripple_random(" + big + ")", false},
        {"trace", "trace(5)", "trace(" + big + ")", false},
        {"rotate", "rotate(30;0;0;0;0)", "rotate(" + big + ";0;0;0;0)", false},
        {"rotate below", "rotate(30;0;0;0;0)", "rotate(" + low + ";0;0;0;0)", false},
        {"stylize", "stylize(1)", "stylize(" + big + ")", false},
        {"stylize2", "stylize2(1;50)", "stylize2(" + big + ";" + low + ")", false},
        {"split grid", "split(2;3)", "split(" + big + ";" + big + ")", false},
        {"text watermark", "text_watermark2(Tervalon;50;50;100;DejaVu Sans;20;0;0;0;0;0;0;0;0;0;0;0)",
         "text_watermark2(Tervalon;50;50;100;DejaVu Sans;" + big + ";0;0;0;0;0;0;0;0;0;0;0)", false},
        {"lines cut short", "resize2(0;1600;-1;1;1;3;0;0)", "resize2(0;40000;-1\r\ncanvas_size(700;9\r\nrotate(30;0", false},
        {"a NUL in the parameters", "text_watermark(Tervalon;50;50;100;DejaVu Sans;20;0;0;0;0;0;0;0;0;0)",
         "text_watermark(a\\chr0\\b;50;50;100;DejaVu\\chr0\\;20;0;0;0;0;0;0;0;0;0)\r\nmirror(\\chr0\\)", false},
        {"lone brackets", "mirror(1)", ")\r\nblur)\r\n(((\r\nmirror(1))\r\nresize(100;100;0;1;0;0)))", false},
        {"ten thousand refused lines", "resize2(0;1600;-1;1;1;3;0;0)", many_refused, true},
        {"ten thousand broken lines", "mirror(1)", many_null, false},
    };

    // The margin comes from this machine: a fixed number of times the slowest
    // sane chain, never a figure in seconds that a slow machine misses.
    std::vector<Outcome> sane;
    double slowest = 0;
    long sane_peak = 0;
    for (const Case& c : cases) {
        sane.push_back(run(c.sane));
        EXPECT_TRUE(sane.back().ended) << c.what << ": " << sane.back().report;
        EXPECT_EQ(sane.back().report.substr(0, 2), "0|") << c.what << ": " << sane.back().report;
        slowest = std::max(slowest, sane.back().seconds);
        sane_peak = std::max(sane_peak, sane.back().peak_kb);
    }
    const double margin = 5 * slowest + 0.5;
    // A refused size allocates nothing: no chain comes near the gigabytes it asked for.
    const long peak_bound_kb = sane_peak + 256 * 1024;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Outcome o = run(c.hostile, static_cast<int>(sane[i].seconds + margin) + 30);
        ASSERT_TRUE(o.ended) << "crashed or hung: " << o.report;
        EXPECT_LE(o.seconds, sane[i].seconds + margin) << "sane " << sane[i].seconds << " s";
        EXPECT_LE(o.peak_kb, peak_bound_kb);
        if (c.refused) {
            EXPECT_EQ(o.report.substr(0, 2), "1|") << o.report;
            const std::string reason = o.report.substr(2, o.report.find('|', 2) - 2);
            EXPECT_GT(reason.size(), 20u) << o.report;
        }
        // The page's store in the temporary folder never outlives its call.
        EXPECT_TRUE(plat::list_folder(temp).empty());
    }
}

TEST_F(Hostile, AFileBackedPageStaysInTheTemporaryFolderOnEveryPath)
{
    // Enlarged past the store limit, then an error that leaves the call: the
    // store is gone both times, and nothing was made beside the output.
    for (const std::string chain : {"resize(1800;2400;0;1;0;0)\r\nmirror(1)", "resize(1800;2400;0;1;0;0)\r\nbc(x;1)"}) {
        SCOPED_TRACE(chain);
        const Outcome o = run(chain);
        ASSERT_TRUE(o.ended) << o.report;
        EXPECT_TRUE(plat::list_folder(temp).empty());
        std::vector<std::string> made = plat::list_folder(s.path(""));
        std::erase_if(made, [](const std::string& f) {
            for (const char* ours : {"in.tif", "mark.png", "temp", "job.act", "out.tif", "said.txt", "config",
                                     "common", "Pictures"})
                if (f == ours)
                    return true;
            return false;
        });
        EXPECT_TRUE(made.empty()) << (made.empty() ? "" : made.front());
    }
}

} // namespace
