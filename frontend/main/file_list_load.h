#pragma once
/// The background passes that give the file list's items what the list shows
/// beside their names: a thumbnail for the raster files the codecs decode, the
/// file-type icon for every other file, and the information text (dimensions,
/// size, date) that becomes the item's hint and fills the details columns.
/// The passes run in a thread pool; every read and write of an item is handed
/// to the user-interface thread, done under the list's guard and checked
/// against the item's identity, so the user may remove and reorder items
/// while they run.
#include "frontend/main/file_list.h"

#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace plat {
class CriticalSection;
} // namespace plat

namespace frontend {

/// The words of the information lines, in the interface language.
struct TInfoTexts {
    QString dimensions = QStringLiteral("Dimentions:");
    QString bytes = QStringLiteral("Bytes");
    QString kb = QStringLiteral("KB");
    QString mb = QStringLiteral("MB");
    QString gb = QStringLiteral("GB");
    QString size = QStringLiteral("Size:");
    QString date = QStringLiteral("Date modified:");
};

/// True for the extensions (lower case, with the dot) whose files get a
/// thumbnail and dimensions.
bool is_raster_ext(const std::string& ext);
/// "1023 Bytes", "2 KB", "5 MB", "3 GB": the quotient rounded half to even.
QString size_text(std::uint64_t bytes, const TInfoTexts& t);
/// The local short date and the hours and minutes.
QString date_text(const QDateTime& time);
/// The hint of an item: the path, then (each after a CR) the dimensions line
/// when both are above 0, the size line and the date line.
std::string info_hint(const std::string& path, int width, int height, const QString& size,
                      const QString& date, const TInfoTexts& t);

/// The image of a file decoded to fit into width x height (never enlarged);
/// JPEG decodes at the largest reduction that still covers the box. A null
/// image when the file cannot be decoded.
QImage load_thumbnail(const std::string& file, int width, int height);
/// The theme's icon for a file type given by its extension; the file is not
/// touched.
QIcon type_icon(const std::string& ext);
/// The icon as a bitmap of the given size; false when it gives none.
bool icon_to_bitmap(const QIcon& icon, QImage& bitmap, int size);

class TAutoLoad : public QObject {
    Q_OBJECT
public:
    /// What the passes need of the main window.
    struct Host {
        TFileList* files = nullptr;
        plat::CriticalSection* guard = nullptr; ///< the list's guard
        int cores = 1;                          ///< thumbnail slots, 1 to 8
        double kkk = 1;                         ///< the screen scale
        std::function<bool()> preview_on;       ///< "Show preview"
        /// The dimensions of an image file; 0 x 0 when unknown. Called from a task.
        std::function<void(const std::string&, int&, int&)> image_info;
        std::function<TInfoTexts()> texts;      ///< read on the user-interface thread
    };
    static constexpr int kSlots = 9; ///< the information slot 0 and thumbnail slots 1 to 8

    explicit TAutoLoad(Host host, QObject* parent = nullptr);
    ~TAutoLoad() override;

    /// Starts every slot whose task is not running; a running one passes
    /// over the list once more when it is done, for the items added since.
    void start_auto_load();
    /// Stops the passes at their next item and waits for them.
    void shutdown();
    /// True while a pass runs or is due.
    bool busy() const;

private:
    void run_slot(int slot);
    void auto_load();
    void auto_load_x(int i);
    /// Runs fn on the user-interface thread under the list's guard and waits
    /// for it; false once the loader stops (fn then never runs).
    bool on_ui(const std::function<void()>& fn);
    bool stopped() const;
    /// What a pass reads of item j; `there` stays false when j is outside the list.
    struct ItemRead {
        bool there = false;
        int icon_tag = 0, text_tag = 0;
        std::string path;
        QString id;
        bool preview = false;
    };
    bool read_item(int j, ItemRead& r);

    Host host_;
    QThreadPool pool_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::array<bool, kSlots> running_{};
    std::array<bool, kSlots> again_{};
};

} // namespace frontend
