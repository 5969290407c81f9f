#pragma once
/// Page extraction (`TFilePages`, unit `uFilePages`): turns the current
/// source file into a folder of page images named by page number, in a
/// background task, so that the viewers show page 1 as soon as it exists and
/// the others as they arrive. A second folder holds the edited pages.
#include "frontend/settings/main_settings.h"

#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace frontend {

class VimbraLibrary;

class TFilePages {
public:
    /// Both folders are made here; `lib` splits TIFF pages.
    explicit TFilePages(const VimbraLibrary* lib);
    ~TFilePages();
    TFilePages(const TFilePages&) = delete;
    TFilePages& operator=(const TFilePages&) = delete;

    /// The next source: resets the counters and empties the page folder. An
    /// extraction still running for the previous file publishes nothing more.
    void Init(const std::string& file, const TMainSettings& settings);
    /// Starts the extraction 250 ms later, once the previous one has ended.
    void Start();
    /// Asks the running extraction to end; does not wait for it.
    void Stop();
    /// An extraction is waiting to start or running.
    bool running() const { return runs_ > 0; }

    /// The page file of page n (from 1) when it exists, else "".
    std::string get_page_name(int n) const;
    std::string get_cur_page() const { return get_page_name(cur_page); }
    /// The edited page file of page n, whether or not it exists.
    std::string get_page_name_ed(int n) const;
    std::string get_cur_page_ed() const { return get_page_name_ed(cur_page); }
    /// Whether the folder holds the unchanged pages of `file`.
    bool holds(const std::string& file) const;
    std::string last_file() const;

    /// Source last-write time as a count; 0 when unknown.
    static std::int64_t write_time(const std::string& file);

    std::string s_file;
    std::atomic<int> status{-1};
    std::string folder, folder_ed;
    std::atomic<int> n_ready{0};
    std::string ext = ".tif";
    std::string temp_cfg;
    std::atomic<std::int64_t> last_write_time{0};
    std::atomic<int> cur_page{1};

private:
    struct Job;
    void read_pages(const Job& job);
    bool current(const Job& job) const;
    /// Moves a finished page into the page folder, unless an Init came since.
    bool publish(const Job& job, const std::string& made, int n);
    void fail(const Job& job, int n);

    const VimbraLibrary* lib_;
    TMainSettings settings_;
    mutable std::mutex mutex_; ///< guards the generation, last_file_ and publishing
    std::uint64_t generation_ = 0;
    std::atomic<int> runs_{0};
    std::string last_file_;
    /// One thread: an extraction starts only once the previous one ended.
    std::unique_ptr<QThreadPool> pool_;
};

} // namespace frontend
