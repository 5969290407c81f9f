/*
 * Shows the About window and looks for a newer version each time it appears. showEvent calls
 * get_version, which sends the query on a pool thread and queues the answer for the GUI thread,
 * where apply_answer judges it with is_newer_version and reveals the update button. The shared
 * counter showing_ links an answer to the showing that asked: it moves on at each show, hide and
 * destruction, so late answers no longer match.
 */
#include "frontend/main/about.h"

#include "frontend/main/main_controls.h"
#include "frontend/main/umain.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QUrl>

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#ifndef TERVALON_VERSION_HOST_DEFAULT
#error "the build sets the version service"
#endif

namespace frontend {

namespace {

constexpr long kQueryTimeoutMs = 10000;

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The write callback for libcurl, which may deliver a body in several pieces. Returning a count
// other than the bytes offered aborts the transfer, so an oversized answer ends as a failed query
// with an empty result.
size_t collect(char* data, size_t size, size_t n, void* out)
{
    auto* body = static_cast<std::string*>(out);
    // A version answer is a few characters; anything huge is not one.
    if (body->size() + size * n > 4096)
        return 0;
    body->append(data, size * n);
    return size * n;
}

std::string env_or(const char* name, const char* fallback)
{
    const char* env = std::getenv(name);
    // A variable that is set but empty counts as unset and gives the fallback.
    return env && *env ? env : fallback;
}

// The header band: the product's colours with its logo.
class AboutHeader : public QWidget {
public:
    explicit AboutHeader(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x2F, 0x6F, 0xDB));
        g.setColorAt(1, QColor(0x17, 0x3A, 0x78));
        p.fillRect(rect(), g);
    }
};

// Digits only, at least one.
bool all_digits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string version_service_host() { return env_or("TERVALON_VERSION_HOST", TERVALON_VERSION_HOST_DEFAULT); }

std::string download_page() { return env_or("TERVALON_DOWNLOAD_PAGE", TERVALON_DOWNLOAD_PAGE_DEFAULT); }

std::string post_version_query(const std::string& url, long timeout_ms)
{
    static std::once_flag once;
    // libcurl's global set-up must run once before use, and queries can start on several pool
    // threads; call_once makes the others wait for it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return {};
    std::unique_ptr<curl_slist, CurlDeleter> headers;
    // The list is released before the append, because the append returns the same head again and
    // reset would otherwise free the nodes it is about to keep. "Expect:" without a value tells
    // libcurl to leave that header out.
    for (const char* h : {"Content-Type: text/html",
                          "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", "Expect:"})
        headers.reset(curl_slist_append(headers.release(), h));
    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // The address is a setting: only a web address, also after a redirect.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The first address may be http, but a redirect is followed only to https.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // Without this empty text libcurl would fetch the POST body through its read callback.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_REFERER, "");
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for timeouts, which do not suit a query on a pool thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(c) != CURLE_OK)
        return {};
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A transfer that ends with an HTTP error still counts as CURLE_OK, so the status is checked
    // too; otherwise the text of an error page would pass as the answer.
    return status >= 200 && status < 300 ? body : std::string();
}

// With current "80.097" the parts are "80" and 97. The answer "80.098" gives 98 and is newer,
// "81.001" fails on the major part, and "80.1.2" fails because "1.2" is not all digits.
bool is_newer_version(const std::string& answer, const std::string& current)
{
    const size_t dot = answer.find('.');
    const size_t cur_dot = current.find('.');
    if (dot == std::string::npos || cur_dot == std::string::npos)
        return false;
    const std::string major = answer.substr(0, dot), minor = answer.substr(dot + 1);
    const std::string cur_major = current.substr(0, cur_dot), cur_minor = current.substr(cur_dot + 1);
    // Six digits at most keep std::stol within range. cur_minor is not checked, so current must
    // have digits after its dot.
    if (!all_digits(major) || !all_digits(minor) || minor.size() > 6 || major != cur_major)
        return false;
    return std::stol(minor) > std::stol(cur_minor);
}

std::function<bool(const QString&)> TfAbout::open_url = [](const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
};

TfAbout* about_form()
{
    // QPointer turns null when the window is deleted, for example along with its owner, and the
    // next call then makes a new one.
    static QPointer<TfAbout> form;
    if (!form)
        form = new TfAbout(fMain);
    return form;
}

TfAbout::TfAbout(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral(" ") + QStringLiteral("About Tervalon").trimmed());
    setFixedSize(352, 424);
    hh = height();

    auto* header = new AboutHeader(this);
    header->setGeometry(0, 0, 352, 193);
    auto* logo = new TLogo(header);
    logo->setGeometry(66, 46, 28, 28);
    auto* name = new QLabel(QStringLiteral("Tervalon"), header);
    name->setObjectName(QStringLiteral("Label10"));
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    name->setFont(big);
    name->setStyleSheet(QStringLiteral("color: white;"));
    name->setGeometry(104, 36, 230, 48);
    Label11 = new QLabel(QString::fromLatin1(kShownVersion), header);
    Label11->setObjectName(QStringLiteral("Label11"));
    Label11->setStyleSheet(QStringLiteral("color: white;"));
    Label11->setGeometry(106, 86, 200, 22);
    Label13 = new QLabel(QStringLiteral("Update available: version"), this);
    Label13->setObjectName(QStringLiteral("Label13"));
    Label13->hide();
    ButtonUpdate = new QPushButton(QString(), header);
    ButtonUpdate->setObjectName(QStringLiteral("ButtonUpdate"));
    // The button's bottom edge lies 16 pixels above that of the 193 pixel header: its top is 193 -
    // 29 - 16 = 148.
    ButtonUpdate->setGeometry(24, 193 - 29 - 16, 204, 29);
    ButtonUpdate->hide();
    connect(ButtonUpdate, &QPushButton::clicked, this, &TfAbout::ButtonUpdateClick);

    auto* text = new QLabel(QStringLiteral("Batch converter for images and documents."), this);
    text->setObjectName(QStringLiteral("Label12"));
    text->setWordWrap(true);
    text->setGeometry(24, 213, 304, 60);
    AdvOk = new QPushButton(QStringLiteral("OK"), this);
    AdvOk->setObjectName(QStringLiteral("AdvOk"));
    AdvOk->setGeometry(352 - 16 - 90, 424 - 16 - 30, 90, 30);
    connect(AdvOk, &QPushButton::clicked, this, &QDialog::accept);
    if (fMain)
        fMain->add_screenshot_key(this);
}

// The counter is shared with running queries, so they can still read it after the window has gone
// and see that it moved on.
TfAbout::~TfAbout() { ++*showing_; }

void TfAbout::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (QWidget* f = focusWidget())
        f->clearFocus();
    if (fMain)
        fMain->centre_over_panel(this);
    get_version();
}

void TfAbout::hideEvent(QHideEvent* e)
{
    ++*showing_;
    QDialog::hideEvent(e);
}

void TfAbout::get_version()
{
    // The first showing gets 1, hiding makes it 2 and the next showing gets 3, so an answer marked
    // 1 is then dropped.
    const int showing = ++*showing_;
    const std::string url = version_service_host() + "/vq_version";
    QPointer<TfAbout> self(this);
    std::shared_ptr<std::atomic<int>> counter = showing_;
    // The task works on copies and does not touch the window itself; self is tested later, on the
    // GUI thread, where the window lives.
    QThreadPool::globalInstance()->start([self, counter, showing, url] {
        const std::string answer = post_version_query(url, kQueryTimeoutMs);
        if (*counter != showing)
            return; // the window closed meanwhile
        // The application object is the context, so the call reaches the GUI thread even if the
        // window is deleted meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, answer, showing] {
                if (self)
                    self->apply_answer(answer, showing);
            },
            Qt::QueuedConnection);
    });
}

void TfAbout::apply_answer(const std::string& answer, int showing)
{
    // Tested again here, because the window may have closed while the call waited in the queue.
    if (*showing_ != showing || !isVisible() || !is_newer_version(answer, kQueryVersion))
        return;
    ButtonUpdate->setText(Label13->text() + QLatin1Char(' ') + QString::fromStdString(answer));
    // Nothing in TfAbout hides the button again, so the offer remains at later showings even if
    // their query fails.
    ButtonUpdate->show();
}

void TfAbout::ButtonUpdateClick()
{
    if (!open_url(QString::fromStdString(download_page())))
        QMessageBox::critical(this, windowTitle(),
                              QStringLiteral("Unable to start web browser. Make sure you have properly\n"
                                             "setup Internet access on your system."));
}

} // namespace frontend
