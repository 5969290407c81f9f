// The installed clipboard adapter and the opening that waits out a busy clipboard.
#include "platform/clipboard.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace plat {
namespace {
std::mutex g_mutex;
std::shared_ptr<Clipboard> g_clipboard;
}  // namespace

std::shared_ptr<Clipboard> install_clipboard(std::shared_ptr<Clipboard> clipboard)
{
    std::lock_guard lock(g_mutex);
    std::swap(g_clipboard, clipboard);
    return clipboard;
}

std::unique_ptr<ClipboardSession> open_clipboard()
{
    std::shared_ptr<Clipboard> c;
    {
        std::lock_guard lock(g_mutex);
        c = g_clipboard;
    }
    if (!c) return nullptr;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (c->open()) return std::make_unique<ClipboardSession>(c);
    }
    return nullptr;
}

}  // namespace plat
