#pragma once
/// The About window `TfAbout`: the product's picture and version, and the
/// offer of a newer version. Each showing asks the maker's version service
/// in the background; a well-formed higher version of the same major line
/// shows the "Update available" button, which opens the download page.
#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;

namespace frontend {

/// The version shown, and the same written as the service answers.
inline constexpr const char* kShownVersion = "8.0.097";
inline constexpr const char* kQueryVersion = "80.097";

/// The service's base address ($TERVALON_VERSION_HOST, else the build's);
/// the query goes to its path "/vq_version".
std::string version_service_host();
/// The download page ($TERVALON_DOWNLOAD_PAGE, else the build's).
std::string download_page();

/// POSTs an empty body to `url` (HTTP or HTTPS, certificates verified) and
/// returns the answer's body; empty on any failure or after `timeout_ms`.
std::string post_version_query(const std::string& url, long timeout_ms);

/// An answer "MM.NNN" names a version to offer: the same major line as
/// `current` and a higher number after the dot. Anything else is ignored.
bool is_newer_version(const std::string& answer, const std::string& current);

class TfAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfAbout(QWidget* owner);
    ~TfAbout() override;

    QLabel* Label11 = nullptr;  ///< the version
    QLabel* Label13 = nullptr;  ///< the update button's caption prefix, never shown
    QPushButton* ButtonUpdate = nullptr;
    QPushButton* AdvOk = nullptr;
    int hh = 0;

    /// Starts the update check in the background; returns at once.
    void get_version();
    void ButtonUpdateClick();
    /// Opens a web page; false when the desktop cannot.
    static std::function<bool(const QString& url)> open_url;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    /// Counts showings and closings: an answer is applied only while the
    /// showing that asked for it lasts.
    std::shared_ptr<std::atomic<int>> showing_ = std::make_shared<std::atomic<int>>(0);
    void apply_answer(const std::string& answer, int showing);
};

/// The one About window, made on first use and kept.
TfAbout* about_form();

} // namespace frontend
