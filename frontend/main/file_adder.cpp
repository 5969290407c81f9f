/*
 * Finds files, filters them and feeds them one by one to a callback on the object's own thread, in
 * slices of about 15 ms. Sources are taken in order; a folder starts a thread that walks it,
 * passes accepted paths in batches through found_ and posts a wake-up. A slice swaps found_ out,
 * adds its paths, and joins a finished walk before taking the next source, so walks never overlap.
 * found_ and walking_ are shared under mutex_; sources_, busy_, scheduled_ and refused_ have no
 * lock and belong to the object's thread.
 */
#include "frontend/main/file_adder.h"

#include "platform/paths.h"
#include "platform/text.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace frontend {

namespace {

constexpr std::size_t kBatch = 256;         // paths a walk hands over at once
constexpr std::size_t kMaxWaiting = 65536;  // a walk waits while this many are not yet added

// Mask matching on whole characters, so that "?" stands for one letter of
// any script.
bool mask_matches(const std::u32string& m, std::size_t mi, const std::u32string& s, std::size_t si)
{
    while (mi < m.size()) {
        const char32_t c = m[mi];
        if (c == U'*') {
            while (mi < m.size() && m[mi] == U'*')
                ++mi;
            if (mi == m.size())
                return true;
            // Tries each place where the run can end, the end of the name included: for "a*b" on
            // "axb" the rest "b" fails at position 1 and matches at 2.
            for (std::size_t k = si; k <= s.size(); ++k)
                if (mask_matches(m, mi, s, k))
                    return true;
            return false;
        }
        if (si == s.size())
            return false;
        if (c == U'?') {
            ++mi;
            ++si;
            continue;
        }
        // A "[" with no closing bracket falls through and is compared as an ordinary character;
        // "[]" is an empty set and matches nothing.
        if (c == U'[') {
            const std::size_t close = m.find(U']', mi + 1);
            if (close != std::u32string::npos) {
                bool hit = false;
                for (std::size_t k = mi + 1; k < close; ++k) {
                    // In "[a-c]" the "-" makes a range and k skips to its end; in "[a-]" nothing
                    // follows the "-", so both characters count literally.
                    if (k + 2 < close && m[k + 1] == U'-') {
                        hit = hit || (s[si] >= m[k] && s[si] <= m[k + 2]);
                        k += 2;
                    } else {
                        hit = hit || s[si] == m[k];
                    }
                }
                if (!hit)
                    return false;
                mi = close + 1;
                ++si;
                continue;
            }
        }
        if (c != s[si])
            return false;
        ++mi;
        ++si;
    }
    return si == s.size();
}

std::u32string folded(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdU32String();
}

std::string without_blanks(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != ' ')
            out += c;
    return out;
}

} // namespace

bool file_mask_matches(std::string_view mask, std::string_view name)
{
    if (mask.empty())
        return false;
    return mask_matches(folded(mask), 0, folded(name), 0);
}

bool adv_filter_accepts(const TAdvFilter& f, const std::string& name, std::int64_t size)
{
    // A bound counts only when its flag is set and its size is not -1: with adv_more_size 1000, a
    // file of 1000 bytes is refused and one of 1001 passes.
    if (f.adv_more && f.adv_more_size != -1 && !(size > f.adv_more_size))
        return false;
    if (f.adv_less && f.adv_less_size != -1 && !(size < f.adv_less_size))
        return false;
    if (!plat::trim(f.adv_ext).empty()) {
        // The added commas make the search hit whole entries only: "jpg, png" becomes ",jpg,png,",
        // which holds ",jpg," but not ",jp,".
        const std::string list = "," + plat::lower_ascii(without_blanks(f.adv_ext)) + ",";
        // A name ending in a dot keeps that dot as its extension.
        std::string ext = plat::lower_ascii(plat::extract_file_ext(name));
        if (ext.empty() && !name.empty() && name.back() == '.')
            ext = ".";
        if (ext.size() > 1)
            ext.erase(0, 1);
        if (list.find("," + ext + ",") == std::string::npos)
            return false;
    }
    if (!plat::trim(f.adv_mask).empty()) {
        std::string_view rest = f.adv_mask;
        for (;;) {
            // One matching mask is enough. A comma separates even inside brackets, and an empty
            // piece matches nothing.
            const std::size_t comma = rest.find(',');
            if (file_mask_matches(plat::trim(rest.substr(0, comma)), name))
                return true;
            if (comma == std::string_view::npos)
                return false;
            rest.remove_prefix(comma + 1);
        }
    }
    return true;
}

void walk_folder(const std::string& folder, const TAdvFilter* filter, std::stop_token stop,
                 const std::function<void(std::string&&)>& found)
{
    // Device and inode identify a folder whatever path or link led to it, because stat follows
    // links.
    std::set<std::pair<dev_t, ino_t>> entered;
    std::vector<std::string> pending{plat::without_slash(folder)};
    while (!pending.empty() && !stop.stop_requested()) {
        const std::string path = std::move(pending.back());
        pending.pop_back();
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !entered.insert({st.st_dev, st.st_ino}).second)
            continue;
        const std::string base = plat::with_slash(path);
        std::vector<std::string> subfolders;
        for (const std::string& name : plat::list_folder(path)) {
            if (stop.stop_requested())
                return;
            const std::string full = base + name;
            struct stat entry{};
            if (::stat(full.c_str(), &entry) != 0)
                continue; // a dangling link, or gone meanwhile
            if (S_ISDIR(entry.st_mode)) {
                if (name.front() != '.') // hidden folders are not entered
                    subfolders.push_back(full);
                continue;
            }
            if (!S_ISREG(entry.st_mode))
                continue;
            if (filter && !adv_filter_accepts(*filter, name, entry.st_size))
                continue;
            found(std::string(full));
        }
        // The given folder's own files are reported before this check. pending is a stack:
        // subfolders a and b go in as b, a, so a is popped first and its own subfolders land above
        // b.
        if (filter && !filter->adv_subfolders)
            continue;
        // Depth first: the first subfolder is walked next.
        pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                       std::make_move_iterator(subfolders.rend()));
    }
}

// ---------------------------------------------------------------------------

TFileAdder::TFileAdder(AddFn add, QObject* parent) : QObject(parent), add_(std::move(add)) {}

// walker_'s own destructor would request a stop and join, but not notify room_, where a walk short
// of room may be waiting.
TFileAdder::~TFileAdder() { stop_walk(); }

void TFileAdder::enqueue(std::vector<Source> sources)
{
    for (Source& s : sources)
        sources_.push_back(std::move(s));
    // Set even for an empty list, so the slice that follows still ends with finished().
    busy_ = true;
    schedule();
}

void TFileAdder::schedule()
{
    // Requests made before the slice runs collapse into one. The flag is cleared ahead of
    // run_slice so that the slice can schedule its successor.
    if (scheduled_)
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        run_slice();
    });
}

// A slice already scheduled finds busy_ false and returns without signals, so a cancelled queue
// gives no finished(). Refused paths are kept.
void TFileAdder::cancel()
{
    sources_.clear();
    stop_walk();
    busy_ = false;
}

std::vector<std::string> TFileAdder::take_refused() { return std::exchange(refused_, {}); }

void TFileAdder::start_walk(const Source& s)
{
    {
        // Set before the thread starts; otherwise a slice could find walking_ still false and take
        // the walk for finished.
        std::lock_guard lock(mutex_);
        walking_ = true;
    }
    // The thread gets copies of path and filter, since the source is a local of run_slice and is
    // gone while the walk runs.
    const std::optional<TAdvFilter> filter = s.adv ? std::optional<TAdvFilter>(s.filter) : std::nullopt;
    walker_ = std::jthread([this, folder = s.path, filter](std::stop_token stop) {
        std::vector<std::string> batch;
        auto hand_over = [&] {
            {
                std::unique_lock lock(mutex_);
                // The limit is tested before a whole batch goes in, so found_ can pass it: 65535
                // waiting plus 256 gives 65791.
                room_.wait(lock, [&] { return found_.size() < kMaxWaiting || stop.stop_requested(); });
                for (std::string& p : batch)
                    found_.push_back(std::move(p));
            }
            batch.clear();
            wake();
        };
        walk_folder(folder, filter ? &*filter : nullptr, stop, [&](std::string&& path) {
            batch.push_back(std::move(path));
            if (batch.size() >= kBatch)
                hand_over();
        });
        // Delivers the last, partly filled batch. It must come before walking_ turns false, or a
        // slice could join the walk and miss these paths.
        hand_over();
        {
            std::lock_guard lock(mutex_);
            walking_ = false;
        }
        // The list may be waiting for more: tell it the walk is over.
        wake();
    });
}

void TFileAdder::wake()
{
    // At most one wake-up is pending at a time. It runs on the object's thread, as schedule()
    // touches scheduled_ without a lock.
    if (!wake_posted_.exchange(true))
        QTimer::singleShot(0, this, [this] {
            wake_posted_ = false;
            schedule();
        });
}

void TFileAdder::stop_walk()
{
    if (walker_.joinable()) {
        walker_.request_stop();
        room_.notify_all();
        walker_.join();
    }
    std::lock_guard lock(mutex_);
    // Cleared only after the join, because a stopping walk still hands over its last batch.
    found_.clear();
    walking_ = false;
}

void TFileAdder::run_slice()
{
    if (!busy_)
        return;
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(kSliceMs);
    auto add = [this](const std::string& path) {
        if (!add_(path))
            refused_.push_back(path);
    };
    emit slice_started();
    bool more = true;   // something is left for a later slice
    bool waiting = false; // the walk has nothing ready yet: its wake-up resumes
    while (clock::now() < deadline) {
        if (walker_.joinable()) {
            std::deque<std::string> ready;
            bool walk_over = false;
            {
                // Both are read under one lock: if the walk is over here, `ready` holds all it had
                // left.
                std::lock_guard lock(mutex_);
                ready.swap(found_);
                walk_over = !walking_;
            }
            room_.notify_all();
            while (!ready.empty()) {
                add(ready.front());
                ready.pop_front();
                // The clock is read only when a multiple of 64 paths remains: with 200 ready, at
                // 192, 128 and 64.
                if (!ready.empty() && ready.size() % 64 == 0 && clock::now() >= deadline) {
                    // The rest goes back in front of what the walk found since.
                    std::lock_guard lock(mutex_);
                    found_.insert(found_.begin(), std::make_move_iterator(ready.begin()),
                                  std::make_move_iterator(ready.end()));
                    ready.clear();
                }
            }
            // After a finished walk, found_ can only hold paths put back above; they must be added
            // before the join.
            if (walk_over) {
                std::lock_guard lock(mutex_);
                if (!found_.empty())
                    continue;
            }
            if (!walk_over) {
                if (clock::now() < deadline) {
                    // No new slice is scheduled in this case, which avoids spinning; the walk's
                    // next batch or its end wakes the queue.
                    waiting = true;
                    break;
                }
                continue;
            }
            // Leaves walker_ not joinable, so the next round moves on to the following source.
            walker_.join();
            continue;
        }
        if (sources_.empty()) {
            more = false;
            break;
        }
        Source s = std::move(sources_.front());
        sources_.pop_front();
        // The filter applies to walks only, not to single files. A dropped path that is neither
        // file nor folder is skipped without counting as refused.
        switch (s.kind) {
        case Kind::file:
            add(s.path);
            break;
        case Kind::folder:
            start_walk(s);
            break;
        case Kind::dropped:
            if (plat::file_exists(s.path))
                add(s.path);
            else if (plat::directory_exists(s.path))
                start_walk(s);
            break;
        }
    }
    emit slice_done();
    if (!more) {
        // Cleared before the signal, so a slot that enqueues more sets it again and keeps it.
        busy_ = false;
        emit finished();
    } else if (!waiting) {
        schedule();
    }
}

} // namespace frontend
