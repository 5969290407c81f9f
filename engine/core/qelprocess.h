#pragma once
/// The run of one conversion job (`TQelProcess`): reads the job settings,
/// prepares the temporary folder and the target format, builds the source
/// list (folders, archives, mail-attachment containers), drives the pool of
/// workers through it and writes the summary. The program entry fills its
/// fields and calls Execute on the main thread.
#include "engine/core/main_settings.h"
#include "engine/core/run_log.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tv {

class TPThread;
struct TRunShared;

class TQelProcess {
public:
    /// Results of Execute.
    enum Result : int {
        kAllConverted = 0,
        kUnknownType = 2,
        kNoTempFolder = 3,
        kNotAJobFile = 4,
        kJobFileUnreadable = 5,
        kBadDestination = 6,
        kNotAllConverted = 8,
    };

    TQelProcess();
    ~TQelProcess();
    TQelProcess(const TQelProcess&) = delete;
    TQelProcess& operator=(const TQelProcess&) = delete;

    int Execute();
    /// Appends the accepted files of a folder (then of its subfolders when
    /// the job asks) to source_files.
    void Dir_files(const std::string& dir_name);
    /// True when a file can be created in the engine's temporary folder.
    bool temp_ready();

    // Set by the program entry
    std::string ParamStr1;  ///< mode code; its first character is the launch type
    std::string ParamStr2;  ///< job settings path
    std::string ParamStr3;  ///< action chain path, empty when none
    std::string watch_mask, watch_ex_mask, watch_ex_folder;
    bool write_to_memo = false;
    TArg write_to_log;
    TArg1 write_to_log1;

    // State of the run
    int type1 = 0;
    bool context_menu = false, watch_folders = false, console = false;
    std::string cfg_file, act_file;
    std::string app_path;
    std::string temp_folder;  ///< the engine's temporary folder, trailing "/"
    std::string lang_file;
    int n_cores = 1;
    std::vector<std::string> source_files, more_source_files, more1_source_files;
    std::vector<TFileIndex> file_index;
    std::string file_lst;
    bool one_file_conversion = false;
    int n_all = 0;
    bool all_files_converted = false;
    std::unique_ptr<TMainSettings> settings;

private:
    void size_pool();
    void two_stage_formats();
    void build_source_list();
    /// Adds one file of a list line: a container's accepted files, or the file itself.
    void add_entry(const std::string& entry);
    void create_workers();
    void dispatch();
    void summary();
    void remove_extraction_folders();
    bool skip_check(const std::string& file1, int p);
    void advance_order();
    void log(const std::string& text)
    {
        if (write_to_log)
            write_to_log(text);
    }

    std::unique_ptr<TRunShared> shared_;
    std::vector<std::unique_ptr<TPThread>> workers_;
    std::vector<bool> skipped_;
    std::vector<std::string> extraction_folders_;  ///< positions the watch filter never handed out
    std::int64_t start_time = 0;
};

/// Whether the file name of `path` matches one of the comma-separated masks
/// ("*", "?" and character sets, without regard to case).
bool match_name_masks(const std::string& path, const std::string& masks);
/// Whether "/" + one of the comma-separated folder names + "/" occurs in the
/// path (without regard to case); false for a blank list.
bool path_in_folders(const std::string& path, const std::string& folders);

} // namespace tv
