#pragma once
/// Following the engine's run log while a job runs: one row of progress per
/// list entry, the overall percentage, the end of the run and the final log.
/// No widgets: the log window shows what this class keeps and calls it from
/// its timers.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

/// What a row's Status column says.
enum class TRowStatus {
    Waiting,     ///< nothing reported yet
    Converting,  ///< a report line arrived or the creep moved it
    Done,        ///< every file of the row converted
    DonePartly,  ///< a multi-file row of which some files failed: "Done (n%)"
    Fail,        ///< its only file, or every file of it, failed
    Stopped,     ///< Stop or Close while it was waiting or converting
};

/// One row: one line of the file list.
struct TProcessFile {
    double progress = 0;           ///< percent; the fraction a folder row gains per line is kept
    std::int64_t start_time = 0;   ///< clock time (ms) of the row's first line; 0 before it
    std::int64_t creep_time = 0;   ///< last time the creep looked at the row
    int creep_count = 0;           ///< how often the creep added 10 or 5
    int parts_finished = 0;        ///< files of this entry reported done or failed
    int parts_done = 0;            ///< files of this entry reported done
    bool success = false;          ///< the row ended "Done"
    bool active = true;            ///< still takes creep

    TRowStatus status = TRowStatus::Waiting;
    int done_percent = 0;          ///< the percent of a DonePartly row
    std::int64_t elapsed_ms = 0;   ///< the time column as of the row's last update
    /// Why its files failed: the failed step's line of each, one a line.
    std::string reason;
};

/// The row words, as the language file translates them.
struct TLogTexts {
    std::string waiting = "Waiting...";
    std::string converting = "Converting...";
    std::string done = "Done";
    std::string fail = "Fail";
    std::string stopped = "Stopped";
    std::string sec = "sec.";
};

/// The row's Status, Progress and Processing-time columns. A row that never
/// had a line shows empty Progress and time columns.
std::string status_text(const TProcessFile& row, const TLogTexts& texts);
std::string progress_text(const TProcessFile& row);
std::string time_text(const TProcessFile& row, const TLogTexts& texts);
/// The line of a file's report that says why it failed: its first step line
/// (a step's caption, "..." and the result) whose result gives a reason in
/// brackets, else its last step line; trimmed, empty when none.
std::string failure_line(const std::string& report);

/// The three numbers of a report line's key.
struct TLogKey {
    int file = 1;   ///< running number of the file in the run
    int row = 1;    ///< list line it came from, from 1
    int parts = 1;  ///< files that list line produced
};

/// Reads the key from the 20 characters after the line's leading "*". A number
/// that is missing or not a number stays 1, and so do those after it; without
/// both separators all three stay 1.
TLogKey parse_log_key(std::u16string_view line);

/// Where the run stands after a tick.
enum class TLogState { Running, RunEnded, Stopped };

/// What the window hears of the reader.
struct TLogEvents {
    std::function<void(int row)> row_changed;  ///< 0-based row whose columns changed
    std::function<void()> progress_changed;    ///< the overall percentage changed
    std::function<void()> pump;                ///< let pending user input be handled
};

class TRunLogReader {
public:
    using Clock = std::function<std::int64_t()>;

    /// Plain message added when the engine could not be started.
    static constexpr const char* kNoStartLine = "Error! Unable to start the conversion engine.";
    /// Plain message added when the engine ended before its end marker.
    static constexpr const char* kNoEndLine = "Error! The conversion engine ended before the run was over.";
    static constexpr const char* kVersionLine = "ver. 8.0.097";

    /// `n_files` rows, `n_act` lines in the action chain. `stop` is the
    /// window's stop flag; `clock` gives milliseconds (a steady clock when empty).
    TRunLogReader(std::string log_file, int n_files, int n_act, const std::atomic<bool>& stop,
                  TLogEvents events = {}, Clock clock = {});

    /// The log tick: reads the lines completed since the last tick and handles
    /// them; ends the run at the end marker, marks open rows at a stop.
    TLogState log_tick();
    /// The creep tick: rows that had no line for more than 30 s move on.
    /// False once the run is over or stopped (the timer stays off).
    bool creep_tick();
    /// The engine's runner returned (`runner_result` -1: it never started).
    /// Handles what is left in the log, and when the end marker never came,
    /// fails the open rows and ends the run.
    TLogState engine_finished(int runner_result);
    /// Marks every waiting or converting row "Stopped".
    void set_stopped();

    /// The complete lines (ended by CR LF) written since the last call, read
    /// from the file's bytes after the last complete line. With `to_the_end`
    /// an unfinished last line counts too (the writer is gone). Empty when the
    /// log is missing or cannot be read now.
    std::optional<std::vector<std::u16string>> reload_run_log(bool to_the_end = false);
    /// Handles one line of the log (its ends are trimmed here).
    void handle_line(std::u16string_view line);

    const std::vector<TProcessFile>& p_files() const { return p_files_; }
    int n_files() const { return n_files_; }
    int n_lines() const { return n_lines_; }
    int delta() const { return delta_; }
    float total_delta() const { return total_delta_; }
    double total_progress() const { return total_progress_; }
    /// The overall percentage as the progress bar shows it.
    int total_percent() const;
    /// `title` + " - " + percent + "%".
    std::string caption(const std::string& title) const;
    int success_count() const { return success_count_; }
    /// Files that ended converted and failed (a folder row holds several).
    int files_done() const { return files_done_; }
    int files_failed() const { return files_failed_; }
    /// The counts as the window's summary shows them: "Done: n   Fail: m".
    std::string summary(const TLogTexts& texts) const;
    /// Every row ended "Done" (set at the end of the run).
    bool is_success() const { return is_success_; }
    TLogState state() const { return state_; }
    /// Lines of the current log handled so far.
    int pos1() const { return pos1_; }
    /// Plain message lines in arrival order.
    const std::vector<std::string>& plain_lines() const { return plain_; }
    /// Report text per file number, line breaks restored.
    const std::map<int, std::string>& logs() const { return logs_; }
    /// The log written over the run log at the end of the run.
    const std::string& final_log() const { return final_log_; }

private:
    /// Handles the lines in order; `stopped_now` when the stop flag came up between two.
    void handle_lines(const std::vector<std::u16string>& lines, bool& stopped_now);
    void on_report(const TLogKey& key, std::u16string_view line);
    void on_file_end(const TLogKey& key, bool converted);
    void end_of_run();
    void fail_open_rows();
    TLogState stop_now();
    void set_progress(TProcessFile& row, double value);
    void publish_progress();
    void row_changed(int index);
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }

    std::string log_file_;
    int n_files_;
    int n_lines_;
    int delta_;
    float total_delta_;
    const std::atomic<bool>& stop_;
    TLogEvents events_;
    Clock clock_;

    std::vector<TProcessFile> p_files_;
    std::vector<std::string> plain_;
    std::map<int, std::string> logs_;
    std::string final_log_;
    std::int64_t read_offset_ = 0;  ///< bytes of the log up to its last complete line
    std::string chunk_;             ///< reused read buffer
    int pos1_ = 0;
    double progress_sum_ = 0;       ///< sum of the rows' percents, kept as they change
    double total_progress_ = 0;
    bool run_over_ = false;         ///< the end marker arrived
    int success_count_ = 0;
    int files_done_ = 0, files_failed_ = 0;
    bool is_success_ = false;
    TLogState state_ = TLogState::Running;
};

} // namespace tv
