#pragma once
/// Starting, waiting for and ending outside programs.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat {

/// Idle, normal and high map to nice 19, 0 and -5; a refused change is ignored.
enum class Priority { Idle, Normal, High };
int nice_value(Priority p);

struct ProcessOptions {
    /// No terminal: stdin from /dev/null. stdout and stderr are inherited.
    bool hidden = true;
    /// The child's own process group, so the whole tree can be ended.
    bool new_process_group = true;
    /// Empty: the caller's current folder at the moment of the start.
    std::string working_folder;
    /// Unset: the caller's own priority (inherited).
    std::optional<Priority> priority;
    /// Non-empty: the program's standard output and standard error go to this
    /// file (created, or emptied when it exists) instead of the caller's, so
    /// that the caller can read what the program said.
    std::string output_file;
    /// The program is ended (SIGKILL) when the thread that started it ends,
    /// also when the whole process is killed. Only for a caller that waits
    /// for the program in the thread that starts it; the runners below set it.
    bool ends_with_caller = false;
};

/// A started program. Not copyable; the destructor reaps a finished child but
/// never ends a running one (callers that must stop it call kill_tree()).
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// Starts argv[0] (found on PATH when it has no "/"). Empty when it cannot
    /// be started (missing, not executable, empty argv).
    static std::optional<ChildProcess> start(const std::vector<std::string>& argv,
                                             const ProcessOptions& options = {});

    int pid() const { return pid_; }
    /// Waits at most `timeout_ms` (negative: no limit); true when it has ended.
    bool wait_for(int timeout_ms);
    bool finished() const { return finished_; }
    /// The exit status once finished: the exit code, or 128 + signal number.
    int exit_code() const { return exit_code_; }
    /// Ends the program and everything it started with SIGKILL, and reaps it.
    void kill_tree();

private:
    int pid_ = -1;
    bool finished_ = false;
    int exit_code_ = -1;
};

/// Ends a process, its process group and every descendant (also those that left
/// the group) with SIGKILL. Stands for "taskkill /PID n /T /F".
void kill_process_tree(int pid);

/// Refuses further starts and ends every program this process started that
/// has not been collected: SIGTERM to each one's process group, then after
/// at most `grace_ms` SIGKILL to what is left of each tree. For a process
/// that is being ended; not for a signal handler (it reads /proc).
void end_started_programs(int grace_ms);

/// Starts a watcher for this process: when it ends, however it ends (also by
/// SIGKILL), the watcher ends every program it started and did not collect,
/// as end_started_programs does, and removes the folders named to
/// remove_when_ended. Call once, early in main, before any thread starts.
void watch_over_started_programs();
/// Names a folder for the watcher to remove should the process end while
/// it exists (`remove`), or takes the name back.
void remove_when_ended(const std::string& folder, bool remove);

/// Lets a process refuse to start programs: every start then fails as for a
/// program that is not there. For a fuzzing harness, where starting one per
/// input would take nearly all the time; the programs never call it.
void set_program_starts_allowed(bool allowed);

/// Result codes of the runners.
constexpr int kCannotStart = -1;
constexpr int kStopped = -99;

/// Splits the command line (cmdline.h) and runs it, waiting without limit.
/// Exit code, or -1 when it cannot start.
int run_command_and_wait(const std::string& command_line, const ProcessOptions& options = {});

/// Runs and waits in steps of `step_ms`; after each step the loop ends when the
/// program ended, when `stop` is set, or when `time_limit_ms` > 0 and more than
/// that has elapsed. A program still running then has its tree ended: -99.
/// A program that ended in the last step gives its exit code even when `stop`
/// is set. -1 when it cannot start.
int run_command_stoppable(const std::string& command_line, const std::atomic<bool>& stop,
                          int step_ms, std::int64_t time_limit_ms = 0,
                          const ProcessOptions& options = {});

/// Starts without waiting, in a new process group at the given priority; the
/// child is never left as a zombie. 0 when started, -1 otherwise.
int start_detached(const std::string& command_line, Priority priority);

/// Writes batch_script_text(command_line) to `path` as an executable script.
/// False when the file cannot be written.
bool write_batch_file(const std::string& path, const std::string& command_line);

/// Writes `command_line` as a script to `script` (write_batch_file), waits
/// `settle_ms`, runs the script through `run` (given the command line that
/// starts it) and removes it whatever happens. Empty when the script cannot be
/// written; 0 when it is gone before it could start.
std::optional<int> run_as_batch(const std::string& script, const std::string& command_line, int settle_ms,
                                const std::function<int(const std::string&)>& run);

/// The calling process's and thread's ids, as the temporary names use them.
int process_id();
int thread_id();
/// Per-thread and whole-process nice values; a refused change is ignored.
void set_thread_priority(Priority p);
void set_process_priority(Priority p);
Priority process_priority();

} // namespace plat
