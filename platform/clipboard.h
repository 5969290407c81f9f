#pragma once
/// The desktop clipboard as the core library sees it: blocks of bytes by format
/// name (MIME types). The library itself knows no toolkit; a program with a
/// desktop installs an adapter at start-up, and without one every clipboard
/// operation finds the clipboard closed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    /// Takes the clipboard for this process; false while another holds it.
    virtual bool open() = 0;
    virtual void close() = 0;
    /// Removes every format (only while open).
    virtual void clear() = 0;
    virtual bool has(const std::string& format) const = 0;
    virtual std::optional<std::vector<std::uint8_t>> get(const std::string& format) const = 0;
    /// False when the clipboard refuses the block.
    virtual bool set(const std::string& format, const std::vector<std::uint8_t>& data) = 0;
};

/// Installs the clipboard adapter (null removes it); returns the previous one.
std::shared_ptr<Clipboard> install_clipboard(std::shared_ptr<Clipboard> clipboard);

/// The clipboard while it is open; closed again when the session ends.
class ClipboardSession {
public:
    explicit ClipboardSession(std::shared_ptr<Clipboard> clipboard) : clipboard_(std::move(clipboard)) {}
    ~ClipboardSession() { clipboard_->close(); }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    Clipboard* operator->() const { return clipboard_.get(); }

private:
    std::shared_ptr<Clipboard> clipboard_;
};

/// Opens the installed clipboard, trying up to 10 times 20 ms apart; null when
/// none is installed or it stays busy.
std::unique_ptr<ClipboardSession> open_clipboard();

}  // namespace plat
