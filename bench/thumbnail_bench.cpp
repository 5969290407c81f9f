// Thumbnails of the file list under load, offscreen: N generated 12-MP JPEGs
// (default 1000) go into a list, and the time from start_auto_load to the last
// thumbnail set gives files per second; a 5 ms timer records the longest gap
// of the event loop meanwhile (goal below 50 ms). Beside it vipsthumbnail on
// the same files, 8 at a time, into the same 80 x 50 box.
// Run: QT_QPA_PLATFORM=offscreen thumbnail_bench [count] [folder]
// The folder keeps the generated files for later runs.
#include "frontend/main/file_list_load.h"
#include "platform/sync.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace frontend;

namespace {

// A 4000 x 3000 photo-like picture: a gradient with a tint of its own.
void make_photo(const fs::path& path, int i)
{
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor::fromHsv(i * 37 % 360, 180, 230));
    g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 60));
    p.fillRect(img.rect(), g);
    for (int k = 0; k < 40; ++k)
        p.fillRect((k * 97 + i * 13) % 3800, (k * 71 + i * 7) % 2800, 200, 200, QColor::fromHsv(k * 9, 255, 255));
    p.end();
    img.save(QString::fromStdString(path.string()), "JPEG", 88);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const fs::path folder = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "tv_thumbnail_bench";
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path f = folder / ("photo" + std::to_string(i) + ".jpg");
        if (!fs::exists(f))
            make_photo(f, i);
        files.push_back(f.string());
    }

    TFileList list;
    plat::CriticalSection guard;
    for (const std::string& f : files) {
        TFileItem it;
        it.hint = f;
        it.text_id = QString::number(list.count());
        list.append(std::move(it));
    }
    TAutoLoad::Host host;
    host.files = &list;
    host.guard = &guard;
    host.cores = std::min(8, std::max(1, QThread::idealThreadCount()));
    host.preview_on = [] { return true; };
    TAutoLoad loader(host);

    const auto all_set = [&] {
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i).icon_tag == 0)
                return false;
        return true;
    };
    QElapsedTimer clock, gap;
    double longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed() / 1e6);
        gap.restart();
    });
    tick.start();
    clock.start();
    gap.start();
    loader.start_auto_load();
    // The tick wakes the loop; every hand-over wakes it as well.
    while (loader.busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ours_ms = clock.nsecsElapsed() / 1e6;
    tick.stop();
    const bool complete = all_set();

    // The peer: the same files in groups, 8 processes at a time.
    const fs::path out = folder / "vips_out";
    fs::create_directories(out);
    const std::string cmd = "cd '" + folder.string() + "' && ls photo*.jpg | xargs -P8 -n 16 vipsthumbnail --size 80x50 -o '" +
                            out.string() + "/%s.jpg' >/dev/null 2>&1";
    QElapsedTimer peer;
    peer.start();
    const int rc = std::system(cmd.c_str());
    const double peer_ms = peer.nsecsElapsed() / 1e6;

    std::printf("files: %d, thumbnail slots: %d, all thumbnails set: %s\n", count, host.cores, complete ? "yes" : "no");
    std::printf("start_auto_load to the last thumbnail: %.0f ms, %.1f files/s\n", ours_ms, count * 1000.0 / ours_ms);
    std::printf("longest user-interface stall: %.1f ms (goal < 50 ms)\n", longest);
    if (rc == 0)
        std::printf("vipsthumbnail, 8 at a time: %.0f ms, %.1f files/s\n", peer_ms, count * 1000.0 / peer_ms);
    else
        std::printf("vipsthumbnail: not run (exit %d)\n", rc);
    return complete ? 0 : 1;
}
