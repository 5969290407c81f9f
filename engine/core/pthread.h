#pragma once
/// The engine's worker thread (`TPThread`): converts one source file at a time
/// on the route its extensions choose (raster, direct or copy), saves the
/// result at every save place, moves or deletes the source, and composes the
/// file's report for the run log. The dispatch loop of the run hands it its
/// files and forwards its report.
#include "engine/core/main_settings.h"
#include "platform/sync.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TIXCoreLease;

namespace tv {

class TQelRead;
class TQelEdit;
class TQelConvert;
class TQelDirect;
struct TTempFile;

/// What the run shares with all of its workers.
struct TRunShared {
    /// Milliseconds a worker sleeps before each of its steps.
    int pause = 0;
    /// Held around tools that must run with their own folder as current folder.
    plat::CriticalSection CS_pstoedit;
    /// Serialises destination naming (with the running counter), the
    /// application of a save place, the dispatch's skip test and the success count.
    plat::CriticalSection save_lock;
    /// Highest list position p such that positions 0..p are finished and forwarded.
    std::atomic<int> last_in_order{-1};
    /// Files converted without error; changed under save_lock.
    int success_count = 0;
    /// The shared output file of each save place when pages of several files
    /// go into one file; under save_lock.
    std::vector<std::string> multi_names;
    /// Destination names given to results of this run: never given twice,
    /// so no worker writes over what another one placed. Under save_lock.
    std::set<std::string> claimed_names;
    /// Sources (path, display name) whose pages went into a shared output
    /// that is not placed yet; they are moved or deleted only once it is.
    /// Under save_lock.
    std::vector<std::pair<std::string, std::string>> pending_sources;
    /// Set by a worker when it has finished a file.
    plat::Event wake{false, false};
};

/// Applies a save place to the settings: next to the source, in a subfolder
/// next to it, or in its folder (cloud places are folders). Call under the
/// save lock.
void apply_save_place(TMainSettings& s, const TSavePlace& p);

/// Details of one file for the report.
struct myFileInfo {
    std::string wh, dpi, size, bpp;
    std::int64_t size_mb = 0;
};

class TPThread {
public:
    TPThread(TRunShared& shared, TMainSettings* settings, std::string cfg_file, std::string act_file,
             std::string app_path, int ii, bool watch_folder);
    ~TPThread();
    TPThread(const TPThread&) = delete;
    TPThread& operator=(const TPThread&) = delete;

    /// Prepares the worker for one file: route, report header, flags.
    void set_parameters(int _ind, const std::string& _file_name, int _files_count, const std::string& _next_file,
                        bool _skip_processing, const std::string& _more_original, const std::string& _more_next,
                        const std::string& _more1_original, const std::string& _more1_next);
    /// Lets the worker convert the file given by set_parameters.
    void start();
    /// True while the worker waits for a file (also before the first one).
    bool suspended() const { return !busy_.load(); }
    /// Waits until the worker waits for a file, sleeping `pause` between checks.
    void wait_suspended(int pause) const;
    /// Ends the thread (after its current file).
    void terminate();
    /// What became of one save of a result.
    enum class Saved { placed, skipped, failed };

    /// Takes the report text and the watch lines written so far (under CS1).
    std::string take_report();
    std::string take_watch_log();
    /// Read without the lock, as the idle test does.
    bool report_empty() const { return report_size_.load() == 0; }

    // Fields the dispatch reads and sets
    int ii = 0;
    plat::CriticalSection CS1;
    int ind = -1;
    bool last_processed_flag = false;
    int ind1 = 0, ind2 = 0, ind3 = 0;

    // Per-file state (read by tests through the report only)
    int error_code = 0;
    bool direct = false, copy_same = false, vector2vector = false, from_raw = false;
    bool paused = true, done = false;

private:
    friend struct TPThreadAccess;

    void Execute();
    void Read();
    void Edit();
    void Convert();
    void Direct_convert();
    bool valid_tif(const std::string& _file);
    void set_file_info(const std::string& _file_name);
    std::string details_text() const;
    void route();
    /// Deletes what is left of the file's temporary results.
    void discard_temporaries();

    // Saving and source handling
    void save_stage();
    void save_direct(int r, bool first, bool last);
    void save_raster(int r, bool first, bool last);
    void move_unprocessed();
    void after_places();
    void handle_source(const std::string& source, const std::string& shown);
    Saved Save(std::string& _temp_name, std::string _result_name, bool _thumbn, bool _first_place, bool _last_place);
    /// Claims a free destination name under the save lock and places the
    /// file (and its companions: same name, other extensions) there without
    /// ever writing over a name another result of this run holds, nor over
    /// an existing file unless the job asks to replace. `prepare` runs with
    /// the final name before the file is copied and may name another file to
    /// copy in its place ("" keeps `from`). `to` becomes the name used.
    Saved place_result(const std::string& from, std::string& to, const std::vector<std::string>& companions,
                       const std::function<std::string(const std::string&)>& prepare = {});
    /// Moves a file to a name no entry holds; false with the reason in `why`.
    bool My_RenameFile(const std::string& _file1, const std::string& _file2, std::string& why);
    void note_shared(Saved r)
    {
        if (r == Saved::placed)
            shared_saved_ = true;
        else
            shared_missed_ = true;
    }
    std::string dest_name(const std::string& naming, int n_pr, int page, bool prev_suffix,
                          std::array<std::string, kThumbSets>* thumbs, const std::string* suffix = nullptr);
    void copy_route(int r);
    std::string& multi_name(int place);
    void name_shared_file(int place);

    // Second stage and thumbnails
    int convert_tif_to_psd_png_webp(const std::string& _tif_file, const std::string& _xxx_file);
    int convert_png_to_qoi(const std::string& _tif_file, const std::string& _xxx_file);
    int convert_pdf_to_swf(const std::string& _tif_file, const std::string& _xxx_file);
    int convert_tif_to_ico(const std::string& _tif_file, const std::string& _xxx_file);
    int raster_stage(const std::string& _tif_file, const std::string& _xxx_file);
    int create_thumb(int _th_ind, const std::string& _file, const std::string& _thumb_file);
    void converted_page_thumbnails();
    void direct_result_thumbnails(const std::string& result, std::array<std::string, kThumbSets>& files);
    void save_direct_thumbnails(std::array<std::string, kThumbSets>& files,
                                const std::array<std::string, kThumbSets>& names, bool first, bool last);

    // Format finishing and metadata
    void finish_result(std::string& temp, std::string& result);
    void camera_metadata(std::string& temp);
    void replace_if_made(std::string& temp, const std::string& made);

    void add(const std::string& text);
    /// The report line of one written file: its path (shown safely) and what
    /// became of it.
    void add_saved_line(const std::string& path, const std::string& status);
    /// The report line of moving or deleting a source: the step's label, the
    /// path (shown safely) and Done or Fail, a failure with its reason.
    void add_source_line(const std::string& label, const std::string& path, bool ok, const std::string& why = {});
    void watch_add(const std::string& text);
    void sleep_pause() const;
    /// Waits until every file before this one in list order is done (pages
    /// of one shared output); the worker's core serves the others meanwhile.
    void wait_for_turn();
    TMainSettings& S() const { return *pSettings; }

    TRunShared& shared_;
    TMainSettings* pSettings = nullptr;
    std::string cfg_file, act_file, app_path;
    bool watch_folder = false;

    std::unique_ptr<TQelRead> read1;
    std::unique_ptr<TQelEdit> edit1;
    std::unique_ptr<TQelConvert> convert1;
    std::unique_ptr<TQelDirect> direct1;

    int files_count = 0;
    std::string file_name, original_file_name, next_file_name;
    std::string more_original_file_name, more_next_file_name;
    std::string more1_original_file_name, more1_next_file_name;
    std::string tmp1, tmp2, tmp3;
    /// Why the image library could not read a source it was to read itself;
    /// the failure line of the conversion that reads it names it.
    std::string source_reason;
    /// Reads the current file into `out` through the reading chain; its code.
    int read_source(const std::string& out);
    /// " (reason)" when `read_file` is the source and its reason is known.
    std::string source_why(const std::string& read_file) const;
    /// " (reason)" as a failure line ends, shown safely; "" for no reason.
    static std::string because(const std::string& reason);
    /// Why reading failed: the reader's own reason, else what the outside
    /// program that failed said, else that no reader made a picture.
    static std::string read_failure(const std::string& reader_reason);
    /// Why writing or a whole-file conversion failed: the writer's own
    /// reason, else what the outside program said, else what is wrong with
    /// the result it was to leave in `result`.
    std::string write_failure(int rc, const std::string& result, const std::string& own);
    /// Why the files a step wrote (or the single result) are no result.
    std::string results_fault(const std::vector<TTempFile>& results, const std::string& single) const;
    bool skip_processing = false;
    bool simple_conversion = false, simple_tif = false;
    bool ready_to_save = false, printed_first_line_to_log = false;
    int counter1 = 0;
    int original_pages = 1, result_pages = 0, original_bs = 0, original_sp = 0;
    int swf_zoom = 0;
    std::int64_t start_time = 0, process_time = 0;
    myFileInfo file_info;
    bool file_times_known = false;
    std::int64_t source_atime_ns = 0, source_mtime_ns = 0;
    std::array<std::vector<std::string>, kThumbSets> thumb_files;
    std::string last_destination;
    bool any_placed_ = false;     ///< a result of this file reached a save place
    bool save_skipped_ = false;   ///< a save of this file kept an existing destination
    bool shared_saved_ = false;   ///< this file placed the shared output at every place
    bool shared_missed_ = false;  ///< the shared output could not be placed somewhere
    std::string gltf_ref_;        ///< companion name the temporary .gltf text refers to
    std::string final_ext_;  ///< extension the finished result takes at every place

    std::string report_;
    std::atomic<size_t> report_size_{0};
    std::string watch_log;
    std::atomic<bool> busy_{false};
    std::atomic<bool> terminated_{false};
    std::unique_ptr<plat::SuspendedThread> thread_;
    TIXCoreLease* core_ = nullptr;  ///< the core this worker holds while it converts
};

/// Whether ";" + the text + ";" occurs in a list such as ";jpg;png;".
bool in_ext_list(const std::string& list, const std::string& name);

} // namespace tv
