// The file list under load, offscreen: 10,000 small files added by a drop
// and by a folder, while a 10 ms timer records the longest gap of the event
// loop; then 200 wheel steps through both views, timing each repaint.
// Run: QT_QPA_PLATFORM=offscreen filelist_bench [count]
#include "frontend/main/declare_new.h"
#include "frontend/main/file_list.h"
#include "frontend/main/file_list_view.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace frontend;

namespace {

// The longest wait between two ticks of a 10 ms timer while `work` runs
// and until `done` holds; the time until then.
struct Run {
    // The timer is due every 10 ms, so a loop that is never held up still shows about 10 here, not
    // 0.
    double longest_gap_ms = 0;
    double total_ms = 0;
};

// Runs the work on the event loop's own thread, so no tick can arrive while it blocks, and the
// block shows up as a long gap. There is no time limit: the condition must come true at some point
// through the events processed here.
Run measure(const std::function<void()>& work, const std::function<bool()>& done)
{
    Run r;
    QElapsedTimer clock, gap;
    // Declared after the result and the clocks that its handler captures by reference, so it is
    // destroyed before them and no tick can reach a dead variable.
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        r.longest_gap_ms = std::max(r.longest_gap_ms, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    clock.start();
    gap.start();
    tick.start();
    work();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    r.total_ms = clock.nsecsElapsed() / 1e6;
    // Counts the stretch since the last tick as well. If the work finishes everything before it
    // returns, the loop above never runs, no tick is delivered, and this line alone records the
    // block.
    r.longest_gap_ms = std::max(r.longest_gap_ms, gap.nsecsElapsed() / 1e6);
    return r;
}

double slowest_repaint(TfMain& main, int steps)
{
    QWidget* vp = main.ListBox1->viewport();
    double slowest = 0;
    for (int i = 0; i < steps; ++i) {
        const QPoint at = vp->rect().center();
        // An angle delta of -120 is one notch of an ordinary wheel, scrolling down.
        QWheelEvent wheel(at, vp->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        // sendEvent returns only after the event is handled, so the scrolling itself stays outside
        // the time measured below.
        QApplication::sendEvent(vp, &wheel);
        QElapsedTimer t;
        t.start();
        // repaint() paints before it returns, whereas update() would only schedule the painting
        // and leave nothing to time.
        vp->repaint();
        slowest = std::max(slowest, t.nsecsElapsed() / 1e6);
    }
    return slowest;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    // The process id keeps runs that overlap in separate folders.
    const fs::path root = fs::temp_directory_path() / ("tv_filelist_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "home");
    fs::create_directories(root / "program" / "Languages");
    // The environment is redirected before QApplication and init_paths run, so paths they derive
    // from these variables fall inside the scratch tree.
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("TERVALON_COMMON_DIR", (root / "common").c_str(), 1);
    setenv("TERVALON_PROGRAM_DIR", (root / "program").c_str(), 1);
    QApplication app(argc, argv);
    init_paths();

    const fs::path folder = root / "files";
    fs::create_directories(folder);
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const fs::path f = folder / ("img_" + std::to_string(i) + ".jpg");
        // One byte is enough for a list entry, and the temporary stream closes the file at the end
        // of the statement.
        std::ofstream(f) << "x";
        urls << QUrl::fromLocalFile(QString::fromStdString(f.string()));
    }

    TfMain main;
    TfLangStrings strings;
    main.show();
    // Lets the events caused by show() be handled first, so that they do not count in the first
    // measurement.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    // The count must match exactly and adding must have ended, so each measurement has to start
    // from an empty list.
    auto all_listed = [&] { return main.files->count() == count && !main.adding_files; };

    QMimeData drop;
    drop.setUrls(urls);
    const Run dropped = measure([&] { main.Label21DragDrop(&drop); }, all_listed);
    std::printf("drop of %d files:    all listed in %8.1f ms, longest event-loop gap %6.1f ms\n", count,
                dropped.total_ms, dropped.longest_gap_ms);

    // Empties the list again; with the dropped files still in it, the count could already match
    // before the folder is read.
    main.select_all();
    main.Del1Execute();
    const Run walked = measure([&] { main.add_folder(folder.string(), false); }, all_listed);
    std::printf("folder of %d files:  all listed in %8.1f ms, longest event-loop gap %6.1f ms\n", count,
                walked.total_ms, walked.longest_gap_ms);

    // Scrolls the entries left by the folder run, first in the thumbnail view and then, after the
    // switch, in the detail view.
    const double thumbs = slowest_repaint(main, 200);
    main.set_detail_mode(true);
    const double details = slowest_repaint(main, 200);
    std::printf("200 wheel steps: slowest repaint %.2f ms (thumbnails), %.2f ms (details)\n", thumbs, details);

    main.close();
    fs::remove_all(root);
    return 0;
}
