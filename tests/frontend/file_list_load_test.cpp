// The file list's background passes: thumbnails decoded by the codecs, type
// icons, the information hint and columns, and their safety while the user
// removes and reorders items.
#include "frontend_env.h"

#include "frontend/main/file_list_load.h"
#include "frontend/main/preview_bindings.h"
#include "frontend/main/vimbra_library.h"
#include "platform/paths.h"
#include "platform/sync.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

using namespace frontend;
namespace fs = std::filesystem;

namespace {

// The unit follows from the byte count before rounding, so 1048575 bytes stay in KB and show as
// 1024 KB, not 1 MB. Exact halves go to the even neighbour: 1536 bytes are 1.5 KB and give 2, 2560
// are 2.5 and also give 2, 3584 are 3.5 and give 4.
TEST(FileInfoTexts, SizesRoundHalfToEven)
{
    const TInfoTexts t;
    constexpr std::uint64_t GiB = 1ull << 30;
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},         {1000, "1000 Bytes"},   {1023, "1023 Bytes"},    {1024, "1 KB"},
        {1536, "2 KB"},         {2560, "2 KB"},         {3584, "4 KB"},          {1048575, "1024 KB"},
        {5242880, "5 MB"},      {GiB - 1, "1024 MB"},   {3 * GiB, "3 GB"},       {5 * GiB / 2, "2 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(size_text(c.bytes, t), QString::fromLatin1(c.text)) << c.bytes;
}

// Midnight must still print its 00:00, and seconds are dropped: 10:25:07 shows as 10:25. The
// expected date comes from the system locale, so the test holds whatever short format the machine
// uses.
TEST(FileInfoTexts, DateKeepsItsWholeDateAtMidnight)
{
    const QDate day(2023, 12, 14);
    const QString date = QLocale::system().toString(day, QLocale::ShortFormat);
    EXPECT_EQ(date_text(QDateTime(day, QTime(10, 25, 7))), date + QStringLiteral(" 10:25"));
    EXPECT_EQ(date_text(QDateTime(day, QTime(0, 0))), date + QStringLiteral(" 00:00"));
}

// The hint is one string with its lines parted by carriage returns and the path in front. A size
// of 0 x 0 leaves the dimensions line out, and get_path_from_hint() must get the path back from
// the finished hint, since the tests below identify items that way.
TEST(FileInfoTexts, HintLines)
{
    const TInfoTexts t;
    EXPECT_EQ(info_hint("/a/b.jpg", 1920, 1080, "2 KB", "d", t),
              "/a/b.jpg\rDimentions: 1920 x 1080\rSize: 2 KB\rDate modified: d");
    EXPECT_EQ(info_hint("/a/b.pdf", 0, 0, "3 GB", "d", t), "/a/b.pdf\rSize: 3 GB\rDate modified: d");
    EXPECT_EQ(get_path_from_hint(info_hint("/a/b.pdf", 0, 0, "1", "d", t)), "/a/b.pdf");
}

// Runs the loader without a window, on a plain list that the background passes and the test share
// under one guard. Tests add items, make the loader and then call run(), or start it themselves
// when they want to interfere while it is busy.
class AutoLoad : public FrontEnv {
protected:
    void SetUp() override
    {
        FrontEnv::SetUp();
        set("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR);
        init_paths();
        lib = std::make_unique<VimbraLibrary>();
    }
    void TearDown() override
    {
        // The loader goes first, since its host points at the list, the guard and the library of
        // this fixture.
        loader.reset();
        FrontEnv::TearDown();
    }

    // Hands the loader pointers to the fixture's own members and callbacks that capture the
    // fixture, so these must outlive it. The number of cores is passed in rather than taken from
    // the machine.
    void make_loader(int cores)
    {
        TAutoLoad::Host h;
        h.files = &files;
        h.guard = &guard;
        h.cores = cores;
        // Asks for the flag at the time of the call, so a test can switch the preview between two
        // runs of the same loader.
        h.preview_on = [this] { return preview; };
        h.image_info = [this](const std::string& f, int& w, int& h) { image_info(*lib, f, w, h); };
        h.texts = [] { return TInfoTexts{}; };
        loader = std::make_unique<TAutoLoad>(std::move(h));
    }
    // Appends an item as it looks before any pass: the hint holds just the path, to which the
    // passes later add their lines.
    void add(const std::string& path)
    {
        plat::Lock g(guard);
        TFileItem it;
        it.text = QString::fromStdString(plat::extract_file_name(path));
        it.hint = path;
        // A running number keeps the ids distinct even when several items name the same file.
        it.text_id = QString::number(next_id++);
        files.append(std::move(it));
    }
    // Makes one full round and returns false if it has not finished within the 30 seconds of
    // settle().
    bool run()
    {
        loader->start_auto_load();
        return settle();
    }
    // Serves the passes' hand-overs as the window's event loop does, woken by
    // each of them (a polling wait would add its sleep to every one).
    bool settle()
    {
        // WaitForMoreEvents sleeps until something arrives. The timer makes sure that something
        // does, so busy() and the time limit are checked again even when no hand-over comes.
        QTimer wake;
        wake.start(5);
        QElapsedTimer clock;
        clock.start();
        while (loader->busy() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return !loader->busy();
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // Looks an item up by the path in its hint, because the hint itself grows once information is
    // filled in. The result points into the list, so a caller may keep it over a run that adds and
    // removes nothing; it is null when no item has that path.
    const TFileItem* find(const std::string& name) const
    {
        for (int i = 0; i < files.count(); ++i)
            if (get_path_from_hint(files.item(i).hint) == file(name))
                return &files.item(i);
        return nullptr;
    }
    // Compares channel by channel with a tolerance, as lossy formats and scaling do not keep a
    // colour exactly.
    static bool near(QRgb a, QRgb b, int tol)
    {
        return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
               std::abs(qBlue(a) - qBlue(b)) <= tol;
    }
    static QRgb centre(const QImage& img) { return img.pixel(img.width() / 2, img.height() / 2); }

    std::unique_ptr<VimbraLibrary> lib;
    TFileList files;
    plat::CriticalSection guard;
    bool preview = true;
    int next_id = 1;
    std::unique_ptr<TAutoLoad> loader;
};

// The scale is the smaller of 80 / w and 50 / h, and pictures are not enlarged. 4000 x 3000
// shrinks by 60 to 66.67 x 50, and the fraction is cut to 66; 100 x 400 shrinks by 8 to 12.5 x 50
// and gives 12; 20 x 10 stays as it is.
TEST_F(AutoLoad, ThumbnailsFitTheBoxInEveryRasterFormat)
{
    const struct {
        const char* name;
        const char* size;
        int w, h; ///< the thumbnail's size in the 80 x 50 box
    } cases[] = {
        {"wide.bmp", "400x100", 80, 20}, {"tall.png", "100x400", 12, 50}, {"photo.jpg", "4000x3000", 66, 50},
        {"anim.gif", "160x100", 80, 50}, {"scan.tif", "160x100", 80, 50}, {"tiny.png", "20x10", 20, 10},
    };
    for (const auto& c : cases) {
        const std::string cmd = std::string("/usr/bin/convert -size ") + c.size + " xc:'rgb(200,40,120)' '" +
                                file(c.name) + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const QImage t = load_thumbnail(file(c.name), 80, 50);
        ASSERT_FALSE(t.isNull()) << c.name;
        EXPECT_EQ(t.size(), QSize(c.w, c.h)) << c.name;
        EXPECT_TRUE(near(centre(t), qRgb(200, 40, 120), 6)) << c.name;
    }
    // The file starts with the marker bytes of a JPEG and goes on as text, so the failure has to
    // come out of decoding and end in a null image, as for a missing file.
    std::ofstream(file("broken.jpg")) << "\xFF\xD8\xFF\xE0 not a picture";
    EXPECT_TRUE(load_thumbnail(file("broken.jpg"), 80, 50).isNull());
    EXPECT_TRUE(load_thumbnail(file("missing.png"), 80, 50).isNull());
}

// Raster files of distinct solid colours among documents and unknown files;
// the user removes and moves items while the passes run.
TEST_F(AutoLoad, RemovingAndMovingNeverMisplacesAThumbnail)
{
    // Writes the index in mixed digits of 6, 6 and 9 steps, which gives 324 colours for 300 files.
    // Index 47 has the digits 5, 1 and 1 and becomes (240, 80, 64). Two different files differ by
    // at least 24 in some channel, well over the tolerance of 10 used in the check, so a swapped
    // thumbnail shows.
    const auto colour = [](int i) { return qRgb(40 + i % 6 * 40, 40 + i / 6 % 6 * 40, 40 + i / 36 % 9 * 24); };
    const char* const raster[] = {"png", "bmp", "jpg", "tif"};
    for (int i = 0; i < 300; ++i) {
        std::string name = "f" + std::to_string(i) + ".";
        if (i % 12 == 5) {
            name += "pdf";
            std::ofstream(file(name)) << "%PDF-1.4\n";
        } else if (i % 12 == 11) {
            name += "xyz";
            std::ofstream(file(name)) << "unknown";
        } else if (i % 25 == 3) {
            // Qt reads GIF but does not write it, so convert makes these files.
            name += "gif";
            char rgb[40];
            std::snprintf(rgb, sizeof rgb, "rgb(%d,%d,%d)", qRed(colour(i)), qGreen(colour(i)), qBlue(colour(i)));
            const std::string cmd = "/usr/bin/convert -size 160x100 xc:'" + std::string(rgb) + "' " + file(name);
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        } else {
            name += raster[i % 4];
            QImage img(160, 100, QImage::Format_RGB32);
            img.fill(colour(i));
            // With no format given Qt takes it from the extension; quality 95 keeps the JPEG
            // colours near the original.
            ASSERT_TRUE(img.save(QString::fromStdString(file(name)), nullptr, 95)) << name;
        }
        add(file(name));
    }
    make_loader(8);
    // A fixed seed repeats the same numbers, though the moments at which the edits meet the passes
    // still vary.
    std::mt19937 rnd(7);
    loader->start_auto_load();
    int removed = 0, moved = 0;
    QTimer wake;
    wake.start(2);
    while (loader->busy()) {
        {
            // Held for the one edit and let go before the loop waits for events; otherwise the
            // passes would be locked out while this thread sleeps.
            plat::Lock g(guard);
            // Removing one item at a time and just above 200 leaves plenty to check, and keeps the
            // modulo below from dividing by zero.
            if (files.count() > 200 && rnd() % 3 == 0) {
                files.set_selected(static_cast<int>(rnd() % files.count()), true);
                removed += files.remove_selected().first;
            } else {
                files.move(static_cast<int>(rnd() % files.count()), static_cast<int>(rnd() % files.count()));
                ++moved;
            }
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Makes sure the list really was edited during the passes; without edits the checks below
    // would prove little.
    EXPECT_GT(removed + moved, 10);

    // Every result stands on its own file's item; a second start fills in
    // what the first dropped.
    const auto check = [&](bool all) {
        // With all false an item may still lack its results, but those it has must be its own.
        // With all true the raster files must be complete.
        int thumbs = 0;
        for (int j = 0; j < files.count(); ++j) {
            const TFileItem& it = files.item(j);
            const std::string path = get_path_from_hint(it.hint);
            const std::string ext = plat::extract_file_ext(path);
            // The file's index is read back from its name: from "f47.tif" stoi() takes 47 and
            // stops at the dot. The expected colour follows from it, wherever the item now stands.
            const int i = std::stoi(plat::extract_file_name(path).substr(1));
            if (it.text_tag) {
                EXPECT_NE(it.hint.find("\rSize: "), std::string::npos) << path;
            }
            // Documents and unknown files get no thumbnail and no dimensions, so their tag stays
            // 0.
            if (ext == ".pdf" || ext == ".xyz") {
                EXPECT_EQ(it.icon_tag, 0);
                EXPECT_EQ(it.text3, QString()) << path;
                continue;
            }
            if (it.icon_tag) {
                ++thumbs;
                EXPECT_TRUE(near(centre(it.image), colour(i), 10)) << path;
            }
            if (it.text_tag) {
                EXPECT_EQ(it.text3, QStringLiteral("160 x 100")) << path;
            }
            if (all) {
                EXPECT_EQ(it.icon_tag, 1) << path;
                EXPECT_EQ(it.text_tag, 1) << path;
            }
        }
        return thumbs;
    };
    EXPECT_GT(check(false), 0);
    ASSERT_TRUE(run());
    check(true);
    int documents = 0;
    for (int j = 0; j < files.count(); ++j) {
        const TFileItem& it = files.item(j);
        if (plat::extract_file_ext(get_path_from_hint(it.hint)) != ".pdf")
            continue;
        ++documents;
        // The image here is the type icon; icon_tag counts thumbnails alone and remains 0.
        EXPECT_FALSE(it.image.isNull());
        EXPECT_EQ(it.hint.find("Dimentions:"), std::string::npos);
    }
    EXPECT_GT(documents, 0);
}

// First runs with the preview off, which must still fill in sizes, dates, dimensions and type
// icons, and then turns it on for the same loader and list.
TEST_F(AutoLoad, InformationAndPreviewSwitch)
{
    // Smaller than the 80 x 50 box, so its thumbnail later keeps 64 x 32.
    QImage img(64, 32, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString(file("a.png"))));
    // A JPEG whose dimensions no reader finds still gets size and date.
    std::ofstream(file("bad.jpg")) << std::string(1536, 'x');
    std::ofstream(file("small.dat")) << std::string(1023, 'x');
    { std::ofstream(file("big.dat")); }
    // 3 GiB is more than a signed 32-bit number holds, so a size cut down to one would show in the
    // text.
    fs::resize_file(file("big.dat"), 3ull << 30); // sparse
    for (const char* n : {"a.png", "gone.png", "bad.jpg", "small.dat", "big.dat"})
        add(file(n));
    preview = false;
    make_loader(2);
    ASSERT_TRUE(run());

    const TFileItem* a = find("a.png");
    EXPECT_TRUE(a->image.isNull());
    EXPECT_EQ(a->icon_tag, 0);
    EXPECT_EQ(a->text3, QStringLiteral("64 x 32"));
    EXPECT_NE(a->hint.find("\rDimentions: 64 x 32\rSize: "), std::string::npos);
    // A file that does not exist stays untagged and does not stop the pass for the items after it.
    EXPECT_EQ(find("gone.png")->text_tag, 0);
    EXPECT_EQ(find("bad.jpg")->text2, QStringLiteral("2 KB"));
    EXPECT_EQ(find("bad.jpg")->text3, QString());
    EXPECT_EQ(find("bad.jpg")->hint.find("Dimentions:"), std::string::npos);
    EXPECT_EQ(find("small.dat")->text2, QStringLiteral("1023 Bytes"));
    EXPECT_EQ(find("big.dat")->text2, QStringLiteral("3 GB"));
    EXPECT_FALSE(find("big.dat")->image.isNull());

    preview = true;
    ASSERT_TRUE(run());
    // The pointer from the first run still serves, since the second run changes the item in place.
    EXPECT_EQ(a->icon_tag, 1);
    EXPECT_EQ(a->image.size(), QSize(64, 32));
    EXPECT_EQ(find("bad.jpg")->icon_tag, 0);
}

// Closing while passes run: they stop at their next item and are waited for.
TEST_F(AutoLoad, ShutdownWhilePassesRun)
{
    QImage img(800, 500, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(QString::fromStdString(file("p.png"))));
    for (int i = 0; i < 200; ++i)
        add(file("p.png"));
    make_loader(4);
    loader->start_auto_load();
    // Gives the passes up to 20 ms to get going, so that the shutdown meets them at work.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    loader->shutdown();
    // Checked before any further event is processed: the waiting must have happened inside
    // shutdown() itself.
    EXPECT_FALSE(loader->busy());
    loader->start_auto_load(); // a stopped loader starts nothing
    EXPECT_FALSE(loader->busy());
    QCoreApplication::processEvents();
    loader.reset();
    QCoreApplication::processEvents(); // hand-overs still queued find no loader
}

} // namespace
