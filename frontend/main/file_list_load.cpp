/*
 * Fills the list's items from pool threads: slot 0 writes size, date and dimensions, the other
 * slots fetch thumbnails or type icons. start_auto_load claims the idle slots, and run_slot
 * repeats a pass when another start arrived meanwhile. A pass reads files on its own thread but
 * reaches the list through on_ui, which queues a function to the loader's thread and blocks until
 * it has run or the loader stops. The mutex m_ covers the stop flag, the slot flags and the
 * completion of each hand-over. Stopping is final, since nothing resets stop_.
 */
#include "frontend/main/file_list_load.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/sync.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace frontend {

bool is_raster_ext(const std::string& ext)
{
    static const char* const kRaster[] = {".bmp", ".jpg", ".jpeg", ".png", ".gif", ".tif", ".tiff"};
    for (const char* r : kRaster)
        if (ext == r)
            return true;
    return false;
}

QString size_text(std::uint64_t bytes, const TInfoTexts& t)
{
    constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    if (bytes < KiB)
        return QString::number(bytes) + QLatin1Char(' ') + t.bytes;
    // The unit is chosen before rounding, so 1048575 bytes read 1024 KB, not 1 MB. Halves go to
    // the even number: 2560 bytes are 2.5 and give 2, 3584 bytes are 3.5 and give 4.
    const auto in = [bytes](std::uint64_t unit) {
        // The default rounding mode sends halves to the even neighbour.
        return QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(bytes) / unit)));
    };
    if (bytes < MiB)
        return in(KiB) + QLatin1Char(' ') + t.kb;
    if (bytes < GiB)
        return in(MiB) + QLatin1Char(' ') + t.mb;
    return in(GiB) + QLatin1Char(' ') + t.gb;
}

QString date_text(const QDateTime& time)
{
    // Date and hours:minutes formed apart: a combined format that drops a
    // midnight time would leave nothing to cut the seconds from.
    const QLocale loc = QLocale::system();
    // An invalid time gives two empty parts, and trimming the blank between them leaves an empty
    // text.
    return (loc.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ')
            + time.time().toString(QStringLiteral("HH:mm")))
        .trimmed();
}

std::string info_hint(const std::string& path, int width, int height, const QString& size,
                      const QString& date, const TInfoTexts& t)
{
    // The path must stay first and end with CR, because get_path_from_hint reads it back from the
    // finished hint in later passes.
    QString h = QString::fromStdString(path) + QLatin1Char('\r');
    if (width > 0 && height > 0)
        h += t.dimensions + QLatin1Char(' ') + QString::number(width) + QStringLiteral(" x ")
            + QString::number(height) + QLatin1Char('\r');
    h += t.size + QLatin1Char(' ') + size + QLatin1Char('\r');
    h += t.date + QLatin1Char(' ') + date;
    return h.toStdString();
}

QImage load_thumbnail(const std::string& file, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    try {
        TImageIO io;
        const std::string ext = plat::lower_ascii(plat::extract_file_ext(file));
        if (ext == ".jpg" || ext == ".jpeg") {
            // These parameters steer the decoding itself, so they are set before LoadFromFile; the
            // final fit into the box still happens below.
            io.Params().SetJPEG_Scale(ioJPEG_AUTOCALC);
            io.Params().SetWidth(width);
            io.Params().SetHeight(height);
        }
        io.LoadFromFile(file);
        TIXBitmap* b = io.IXBitmap();
        if (io.Aborting() || !b || b->Width() <= 0 || b->Height() <= 0)
            return {};
        // Both copy loops below count on three bytes per pixel, in the order blue, green, red.
        if (b->PixelFormat() != ix24RGB)
            b->SetPixelFormat(ix24RGB);
        const int w = b->Width(), h = b->Height();
        TIXBitmap* alpha = b->HasAlphaChannel() ? b->AlphaChannel() : nullptr;
        QImage img;
        if (alpha) {
            img = QImage(w, h, QImage::Format_ARGB32);
            for (int y = 0; y < h; ++y) {
                const std::uint8_t* s = b->ScanLine(y);
                const std::uint8_t* a = alpha->ScanLine(y);
                auto* d = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < w; ++x)
                    d[x] = qRgba(s[3 * x + 2], s[3 * x + 1], s[3 * x], a[x]);
            }
        } else {
            img = QImage(w, h, QImage::Format_BGR888);
            // Copied row by row because QImage pads its lines to 4 bytes: 5 pixels take 15 bytes
            // in a line of 16.
            for (int y = 0; y < h; ++y)
                std::memcpy(img.scanLine(y), b->ScanLine(y), static_cast<std::size_t>(w) * 3);
        }
        // Only a picture too large in some direction is scaled: 400 x 100 in a box of 80 x 50
        // becomes 80 x 20.
        if (w > width || h > height)
            img = img.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return img;
    } catch (...) {
        return {};
    }
}

QIcon type_icon(const std::string& ext)
{
    static const QMimeDatabase db;
    // Just the made-up name counts, such as file.txt for .txt, so no real file is opened.
    const QMimeType type =
        db.mimeTypeForFile(QStringLiteral("file") + QString::fromStdString(ext), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    // Without an icon theme the style's plain file sign stands in.
    if (icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon;
}

bool icon_to_bitmap(const QIcon& icon, QImage& bitmap, int size)
{
    if (icon.isNull())
        return false;
    // A pixmap from an icon may be smaller than asked for. auto_load_x calls this inside on_ui, as
    // QPixmap belongs to the user-interface thread.
    bitmap = icon.pixmap(size, size).toImage();
    return !bitmap.isNull();
}

// ---------------------------------------------------------------------------

TAutoLoad::TAutoLoad(Host host, QObject* parent) : QObject(parent), host_(std::move(host))
{
    host_.cores = std::clamp(host_.cores, 1, kSlots - 1);
    // A pass blocks its thread while it waits for the user interface, so each slot gets a thread
    // of its own.
    pool_.setMaxThreadCount(kSlots);
}

TAutoLoad::~TAutoLoad()
{
    shutdown();
}

bool TAutoLoad::stopped() const
{
    std::lock_guard lk(m_);
    return stop_;
}

bool TAutoLoad::busy() const
{
    std::lock_guard lk(m_);
    for (bool r : running_)
        if (r)
            return true;
    return false;
}

void TAutoLoad::start_auto_load()
{
    std::lock_guard lk(m_);
    if (stop_)
        return;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Slots 0 and 1 always start; with 4 cores slot 4 still passes (4 <= 3 is false) and slot
        // 5 ends the loop.
        if (slot >= 2 && host_.cores <= slot - 1)
            break;
        if (running_[slot]) {
            again_[slot] = true;
            continue;
        }
        // Set under the lock before the task is queued, so a second start sees the slot as taken
        // and cannot run it twice.
        running_[slot] = true;
        pool_.start([this, slot] { run_slot(slot); });
    }
}

void TAutoLoad::run_slot(int slot)
{
    for (;;) {
        try {
            if (slot == 0)
                auto_load();
            else
                auto_load_x(slot);
        } catch (...) {
            // The pass of this slot ends; the next start begins it again.
        }
        std::lock_guard lk(m_);
        // The test of again_ and the release of running_ share one lock. A concurrent start
        // therefore either leaves its request here in time or finds the slot free and queues a new
        // task.
        if (!again_[slot] || stop_) {
            again_[slot] = false;
            running_[slot] = false;
            return;
        }
        again_[slot] = false;
    }
}

void TAutoLoad::shutdown()
{
    {
        std::lock_guard lk(m_);
        stop_ = true;
    }
    // Passes may be waiting for a hand-over that this thread, blocked in waitForDone, can no
    // longer run. The wake-up lets them see stop_ and return; the lock is released first because
    // they need it to finish.
    cv_.notify_all();
    pool_.waitForDone();
}

bool TAutoLoad::on_ui(const std::function<void()>& fn)
{
    // Shared with the queued function, which may still be delivered after this call has returned
    // because of a stop. fn refers to the caller's locals, so in that case it must not be run.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lk(m_);
        if (stop_)
            return false;
    }
    // Only the user-interface thread stops the loader, so a hand-over that
    // finds it running there runs whole before the task can go on.
    QMetaObject::invokeMethod(
        this,
        [this, fn, done] {
            if (stopped())
                return;
            try {
                plat::Lock guard(*host_.guard);
                fn();
            } catch (...) {
                // A failed read or write leaves the item as it was.
            }
            {
                // Reached after an exception in fn too, so a failed access does not hold the pass
                // up for good.
                std::lock_guard lk(m_);
                *done = true;
            }
            cv_.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lk(m_);
    // All slots wait on one condition, so each wake-up has to check its own flag.
    cv_.wait(lk, [&] { return *done || stop_; });
    return *done;
}

bool TAutoLoad::read_item(int j, ItemRead& r)
{
    // False means that the loader stops; an index outside the list still returns true, with there
    // left false.
    return on_ui([&] {
        if (!host_.files->valid(j))
            return;
        const TFileItem& it = host_.files->item(j);
        r.there = true;
        r.icon_tag = it.icon_tag;
        r.text_tag = it.text_tag;
        r.path = get_path_from_hint(it.hint);
        r.id = it.text_id;
        r.preview = host_.preview_on && host_.preview_on();
    });
}

void TAutoLoad::auto_load_x(int i)
{
    const int cores = host_.cores;
    int n = 0;
    if (!on_ui([&] { n = host_.files->count(); }))
        return;
    const int box_w = static_cast<int>(std::lround(80 * host_.kkk));
    const int box_h = static_cast<int>(std::lround(50 * host_.kkk));
    // The slots share the list by stride: with 4 cores, slot 2 takes items 1, 5, 9 and so on.
    // Items added after n was read wait for the next pass.
    for (int j = i - 1; j < n; j += cores) {
        ItemRead r;
        if (!read_item(j, r))
            return;
        if (!r.there || r.icon_tag != 0)
            continue;
        const std::string& path = r.path;
        // The item at j may have been moved or removed while the file was read. The identity tells
        // whether j still means the same file; if not, the result is dropped.
        const auto same = [&] { return host_.files->valid(j) && host_.files->item(j).text_id == r.id; };
        const std::string ext = plat::lower_ascii(plat::extract_file_ext(path));
        if (!is_raster_ext(ext)) {
            // The icon of the type, fetched again by every pass; the file is
            // not touched.
            if (!on_ui([&] {
                    if (!same())
                        return;
                    QImage bmp;
                    if (icon_to_bitmap(type_icon(ext), bmp, static_cast<int>(std::lround(48 * host_.kkk))))
                        host_.files->edit(j).image = bmp;
                }))
                return;
            continue;
        }
        // With the preview off, or after a failed decode below, icon_tag stays 0, so a later pass
        // tries the item again.
        if (!r.preview)
            continue;
        QImage thumb = load_thumbnail(path, box_w, box_h);
        if (thumb.isNull())
            continue;
        if (!on_ui([&] {
                if (!same())
                    return;
                TFileItem& it = host_.files->edit(j);
                it.icon_tag = 1;
                it.image = std::move(thumb);
            }))
            return;
    }
}

void TAutoLoad::auto_load()
{
    int n = 0;
    TInfoTexts t;
    if (!on_ui([&] {
            n = host_.files->count();
            if (host_.texts)
                t = host_.texts();
        }))
        return;
    for (int j = 0; j < n; ++j) {
        ItemRead r;
        if (!read_item(j, r))
            return;
        if (!r.there || r.text_tag != 0)
            continue;
        const std::string& path = r.path;
        const QFileInfo fi(QString::fromStdString(path));
        if (!fi.exists())
            continue; // left without information; the next item goes on
        const auto same = [&] { return host_.files->valid(j) && host_.files->item(j).text_id == r.id; };
        int w = 0, h = 0;
        const std::string ext = plat::lower_ascii(plat::extract_file_ext(path));
        if (is_raster_ext(ext) && host_.image_info)
            host_.image_info(path, w, h);
        // Both numbers must be known; otherwise the hint gets no dimensions line and the column
        // keeps its old text.
        const bool dims = w > 0 && h > 0;
        const QString size = size_text(static_cast<std::uint64_t>(fi.size()), t);
        const QString date = date_text(fi.lastModified());
        std::string hint = info_hint(path, dims ? w : 0, dims ? h : 0, size, date, t);
        if (!on_ui([&] {
                if (!same())
                    return;
                TFileItem& it = host_.files->edit(j);
                if (dims)
                    it.text3 = QString::number(w) + QStringLiteral(" x ") + QString::number(h);
                it.text2 = size;
                it.text1 = date;
                // Marks the item as done, so later passes skip it in the text_tag test above.
                it.text_tag = 1;
                it.hint = std::move(hint);
            }))
            return;
    }
}

} // namespace frontend
