// The library's clipboard over Qt's.
#include "platform/ui/clipboard_qt.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QThread>

namespace ui {
namespace {

bool is_picture(const QString& format)
{
    return format == QLatin1String("image/png") || format == QLatin1String("image/bmp");
}

const QMimeData* current()
{
    return QGuiApplication::clipboard()->mimeData();
}

}  // namespace

bool QtClipboard::open()
{
    // False without an application object; that test comes first because qApp is dereferenced
    // after it.
    return qApp && QThread::currentThread() == qApp->thread();
}

void QtClipboard::close()
{
    // The clipboard takes ownership, and release() leaves `pending_` null, so another close
    // without a new clear or set publishes nothing.
    if (pending_) QGuiApplication::clipboard()->setMimeData(pending_.release());
}

void QtClipboard::clear()
{
    // Drops blocks not yet published; the desktop's clipboard changes only at close.
    pending_ = std::make_unique<QMimeData>();
}

bool QtClipboard::has(const std::string& format) const
{
    // Reads what the desktop holds, so blocks still waiting in `pending_` are not seen.
    const QMimeData* m = current();
    if (!m) return false;
    const QString f = QString::fromStdString(format);
    return m->hasFormat(f) || (is_picture(f) && m->hasImage());
}

std::optional<std::vector<std::uint8_t>> QtClipboard::get(const std::string& format) const
{
    const QMimeData* m = current();
    if (!m) return std::nullopt;
    const QString f = QString::fromStdString(format);
    QByteArray bytes;
    // Bytes offered under the exact format are returned as they are; encoding an image is only the
    // fallback.
    if (m->hasFormat(f)) {
        bytes = m->data(f);
    } else if (is_picture(f) && m->hasImage()) {
        const QImage image = qvariant_cast<QImage>(m->imageData());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, f == QLatin1String("image/png") ? "PNG" : "BMP")) return std::nullopt;
    } else {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool QtClipboard::set(const std::string& format, const std::vector<std::uint8_t>& data)
{
    // A set without a clear starts from an empty object, so close replaces the old contents
    // instead of adding to them.
    if (!pending_) pending_ = std::make_unique<QMimeData>();
    const QString f = QString::fromStdString(format);
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    pending_->setData(f, bytes);
    // The first picture that decodes becomes the image; undecodable bytes are still offered under
    // their format.
    if (is_picture(f) && !pending_->hasImage()) {
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) pending_->setImageData(image);
    }
    return true;
}

void install_qt_clipboard()
{
    plat::install_clipboard(std::make_shared<QtClipboard>());
}

}  // namespace ui
