#pragma once
/// The desktop clipboard (QGuiApplication::clipboard()) as the core library's
/// clipboard: blocks by MIME type. Pictures put as "image/png" or "image/bmp"
/// are also offered as an image, and a picture another program offered only as
/// an image is handed out in those two formats.
#include <QMimeData>

#include <memory>

#include "platform/clipboard.h"

namespace ui {

class QtClipboard : public plat::Clipboard {
public:
    /// Only the thread of the application object may use the clipboard.
    bool open() override;
    /// Publishes what was put since the last clear.
    void close() override;
    void clear() override;
    bool has(const std::string& format) const override;
    std::optional<std::vector<std::uint8_t>> get(const std::string& format) const override;
    bool set(const std::string& format, const std::vector<std::uint8_t>& data) override;

private:
    std::unique_ptr<QMimeData> pending_;
};

/// Installs QtClipboard for the library; the programs call it once the
/// application object exists.
void install_qt_clipboard();

}  // namespace ui
