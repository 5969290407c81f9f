#pragma once
/// The main block of Dravik8: command line, watch header, run log, the run,
/// and the deletion of the job files.
#include <string>
#include <vector>

namespace tv {

/// What the command line named.
struct TEngineArgs {
    std::string mode_code = "1";
    std::string job_path;
    std::string action_path;
    std::string log_path;
};

/// Classifies the arguments (without the program name): the mode code, then
/// one to three paths by extension (".cfg", ".act", ".log" or ".txt"); any
/// other count takes nothing.
TEngineArgs classify_engine_args(const std::vector<std::string>& args);

/// The five lines of a watch header. Only a file of exactly five lines gives
/// any; `found` tells whether it had them.
struct TWatchHeader {
    bool found = false;
    std::string watch_word, include_masks, exclude_masks, excluded_subfolders, log_switch;
};

/// Reads an existing, non-empty log file as a watch header (UTF-16 LE, a
/// byte-order mark skipped; lines as they stand).
TWatchHeader read_watch_header(const std::string& log_path);

/// The outcome of one engine process.
struct TEngineExit {
    int code = 0;              ///< always 0: results travel through the log
    std::string message;       ///< for the console when the log could not be opened
};

/// Performs one job as Dravik8 does. Never throws.
TEngineExit engine_main(const std::vector<std::string>& args);

} // namespace tv
