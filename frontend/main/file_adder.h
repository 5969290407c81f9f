#pragma once
/// Getting files into the list: the walk of a folder (in a thread of its
/// own), the advanced selection's filter, and the queue that hands every path
/// to the list in order, in slices short enough for the window to stay
/// responsive.
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace frontend {

/// The advanced selection's filter: size bounds (strict, in bytes, -1 for
/// none), extensions ("jpg, png"), name masks ("IMG_*, *.tif") and whether
/// subfolders are read.
struct TAdvFilter {
    bool adv_subfolders = true;
    std::string adv_ext;
    std::string adv_mask;
    bool adv_more = false;
    bool adv_less = false;
    std::int64_t adv_more_size = -1;
    std::int64_t adv_less_size = -1;
};

/// Size bounds first, then the extension list, then the masks.
bool adv_filter_accepts(const TAdvFilter& f, const std::string& name, std::int64_t size);
/// A file mask: "*" any run, "?" one character, "[...]" one of a set; case
/// does not matter.
bool file_mask_matches(std::string_view mask, std::string_view name);

/// Walks a folder depth first: its own files first (hidden ones included, in
/// name order), then its subfolders that are not hidden. Links are followed,
/// but no folder is entered twice, so a link to a parent ends. With a filter,
/// only the files it accepts are given, and subfolders only when it reads
/// them. Stops early when `stop` is requested; errors end a folder quietly.
void walk_folder(const std::string& folder, const TAdvFilter* filter, std::stop_token stop,
                 const std::function<void(std::string&&)>& found);

/// The queue of additions. Each source is a file to add, a folder to walk,
/// or a dropped path that is either. Paths reach `add` on the thread of this
/// object, in the order of the sources and of the walks; a folder is walked
/// in its own thread while the list keeps being added to.
class TFileAdder : public QObject {
    Q_OBJECT
public:
    enum class Kind { file, folder, dropped };
    struct Source {
        std::string path;
        Kind kind = Kind::file;
        bool adv = false;   ///< apply the filter given with it
        TAdvFilter filter;
    };
    /// Adds one path to the list; false when it was refused.
    using AddFn = std::function<bool(const std::string&)>;

    explicit TFileAdder(AddFn add, QObject* parent = nullptr);
    ~TFileAdder() override;

    void enqueue(std::vector<Source> sources);
    bool busy() const { return busy_; }
    /// Ends the walk and forgets what is still queued.
    void cancel();
    /// The paths refused since the last call.
    std::vector<std::string> take_refused();

    /// The longest a slice of additions may take before the window gets
    /// its events again.
    static constexpr int kSliceMs = 15;

signals:
    /// A slice or a list update is about to run, and has ended.
    void slice_started();
    void slice_done();
    /// Everything queued has been added.
    void finished();

private:
    void schedule();
    void run_slice();
    void start_walk(const Source& s);
    void stop_walk();
    /// From the walk's thread: a slice is to run on this object's thread.
    void wake();

    AddFn add_;
    std::deque<Source> sources_;
    bool busy_ = false;
    bool scheduled_ = false;
    std::vector<std::string> refused_;

    // The walk in progress, filling `found_`.
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<std::string> found_;
    bool walking_ = false;
    std::atomic<bool> wake_posted_{false};
    std::jthread walker_;
};

} // namespace frontend
