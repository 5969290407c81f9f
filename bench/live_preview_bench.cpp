// The live edit preview under load, offscreen: a 6000 x 4000 JPEG in an
// 800 x 600 preview box. Times the first preview of the file, a parameter
// change until its preview is shown (median and 95th percentile), a burst of
// 50 changes (how many renders answer it and when the last preview shows),
// and, beside it, the first preview of vipsthumbnail and ImageMagick on the
// same file.
// Run: QT_QPA_PLATFORM=offscreen live_preview_bench [changes]
#include "frontend/actions/uactions.h"
#include "frontend/actions/uimageviewer.h"
#include "frontend/actions/ulive_preview.h"
#include "frontend/main/declare_new.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace frontend;

namespace {

// One action whose parameter the benchmark turns like a user at a slider.
class GammaAction : public TActForm {
public:
    explicit GammaAction(const std::string& id) : TActForm(id) { setWindowTitle(QStringLiteral("Gamma")); }
    std::string GetCommand() override { return "Gamma(" + std::to_string(1 + value / 100.0) + ")"; }
    int value = 0;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double p95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// The median wall time of a shell command over `runs` runs, in ms.
double peer_ms(const std::string& cmd, int runs = 5)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer c;
        c.start();
        if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0)
            return -1;
        t.push_back(c.nsecsElapsed() / 1e6);
    }
    return median(t);
}

} // namespace

int main(int argc, char** argv)
{
    const int changes = argc > 1 ? std::atoi(argv[1]) : 30;
    const fs::path root = fs::temp_directory_path() / ("tv_preview_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "home");
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("TERVALON_COMMON_DIR", (root / "common").c_str(), 1);
    // The library and the console build beside this program.
    setenv("TERVALON_PROGRAM_DIR", fs::read_symlink("/proc/self/exe").parent_path().c_str(), 1);
    QApplication app(argc, argv);
    init_paths();

    const std::string photo = (root / "photo.jpg").string();
    if (std::system(("convert -size 6000x4000 gradient:orange-navy -attenuate 0.3 +noise Gaussian -quality 90 '" +
                     photo + "'")
                        .c_str()) != 0) {
        std::fprintf(stderr, "ImageMagick could not make the test photo\n");
        return 1;
    }

    register_action_dialog("TfGammaCorrection", [](const std::string& id) { return std::make_unique<GammaAction>(id); });
    TfMain main;
    TfLangStrings strings;
    main.resize(1400, 900);
    main.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    TLivePreview& lp = *main.live_preview;

    QElapsedTimer clock;
    clock.start();
    qint64 shown_at = 0;
    int shown = 0;
    main.gMessageHandler->fOnMessage = [&](int id, int d1, int d2) {
        main.MessageCallBack(id, d1, d2);
        if (id == msg_edit_small_done && lp.small_requests == 0) {
            shown_at = clock.nsecsElapsed();
            ++shown;
        }
    };
    const auto wait_shown = [&](int n) {
        while (shown < n)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };

    main.AddAction("gamma");
    auto& gamma = static_cast<GammaAction&>(*act_forms.back());
    main.add_file(photo);
    main.show_step(2);
    main.CheckBox1->setChecked(true);
    // The box the preview fits into.
    lp.ImageViewer1->setFixedSize(804, 604);
    shown = 0;
    const qint64 start = clock.nsecsElapsed();
    lp.set_preview_size();
    main.gMessageHandler->PostMessage(msg_edit_small, 1, 0);
    wait_shown(1);
    std::printf("first preview of the file:      %8.1f ms  (%dx%d from %dx%d)\n", (shown_at - start) / 1e6,
                main.bmp_edited_small.width(), main.bmp_edited_small.height(), main.bmp_original.width(),
                main.bmp_original.height());

    std::vector<double> one;
    for (int i = 0; i < changes; ++i) {
        const int before = shown;
        const qint64 t0 = clock.nsecsElapsed();
        gamma.value = i + 1;
        gamma.params_changed();
        wait_shown(before + 1);
        one.push_back((shown_at - t0) / 1e6);
    }
    std::printf("parameter change to preview:    median %7.1f ms, p95 %7.1f ms  (%d changes; goal: median <= 100 ms)\n",
                median(one), p95(one), changes);

    const int runs0 = lp.small_runs, before = shown;
    const qint64 t0 = clock.nsecsElapsed();
    for (int i = 0; i < 50; ++i) {
        gamma.value = 200 + i;
        gamma.params_changed();
    }
    wait_shown(before + 1);
    std::printf("burst of 50 changes:            %d renders, last preview after %7.1f ms\n", lp.small_runs - runs0,
                (shown_at - t0) / 1e6);

    const std::string q = "'" + photo + "'";
    std::printf("first preview beside the peers (one run each, median of 5):\n");
    std::printf("  vipsthumbnail -s 800x600:     %8.1f ms\n",
                peer_ms("vipsthumbnail " + q + " -s 800x600 -o '" + (root / "vips.jpg").string() + "'"));
    std::printf("  convert -resize 800x600:      %8.1f ms\n",
                peer_ms("convert " + q + " -resize 800x600 '" + (root / "magick.bmp").string() + "'"));

    main.close();
    act_forms.clear();
    fs::remove_all(root);
    return 0;
}
