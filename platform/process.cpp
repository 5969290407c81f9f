#include "platform/process.h"

#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat {

namespace {

// Everything the child needs, prepared before fork: after fork only
// async-signal-safe calls are made.
struct ExecPlan {
    std::string program;              // resolved path of argv[0]
    std::vector<std::string> args;
    std::vector<char*> argv;          // into args, null-terminated
    std::string folder;               // "" = stay
    bool stdin_null = true;
    bool new_group = true;
    bool set_nice = false;
    int nice = 0;
    int output_fd = -1;               // stdout and stderr go here when >= 0
    bool die_with_parent = false;     // SIGKILL when the starting thread ends
    pid_t parent = 0;
};

// The programs started and not yet collected, so that a process that is
// being ended can end them first. A slot holds a pid or 0.
constexpr int kRunningSlots = 1024;
std::atomic<pid_t> g_running[kRunningSlots];

// The watcher's end of the line to it; -1 when there is no watcher.
std::atomic<int> g_watcher{-1};

// One message to the watcher: a kind letter and its text. Each is one
// packet, so threads need not take turns.
void tell_watcher(char kind, const std::string& text)
{
    const int fd = g_watcher.load();
    if (fd < 0)
        return;
    const std::string message = kind + text;
    while (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void note_running(pid_t pid)
{
    tell_watcher('+', std::to_string(pid));
    for (auto& slot : g_running) {
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, pid))
            return;
    }
}

void note_ended(pid_t pid)
{
    tell_watcher('-', std::to_string(pid));
    for (auto& slot : g_running) {
        pid_t mine = pid;
        if (slot.compare_exchange_strong(mine, 0))
            return;
    }
}

bool is_executable_file(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// argv[0] with a "/" is taken as it stands; otherwise it is looked up on PATH.
std::string resolve_program(const std::string& name)
{
    if (name.empty())
        return {};
    if (name.find('/') != std::string::npos)
        return name;
    const char* p = std::getenv("PATH");
    std::string path = p ? p : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

int process_nice()
{
    // On Linux the nice value belongs to each thread; the main thread (whose id
    // is the process id) carries the process's own priority.
    errno = 0;
    int v = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    return errno == 0 ? v : 0;
}

std::atomic<bool> g_starts_allowed{true};

std::optional<ExecPlan> make_plan(const std::vector<std::string>& argv, const ProcessOptions& o)
{
    if (argv.empty() || !g_starts_allowed.load(std::memory_order_relaxed))
        return std::nullopt;
    ExecPlan plan;
    plan.program = resolve_program(argv[0]);
    if (plan.program.empty())
        return std::nullopt;
    plan.args = argv;
    for (auto& a : plan.args)
        plan.argv.push_back(a.data());
    plan.argv.push_back(nullptr);
    plan.folder = o.working_folder;
    plan.stdin_null = o.hidden;
    plan.die_with_parent = o.ends_with_caller;
    plan.parent = ::getpid();
    plan.new_group = o.new_process_group;
    plan.set_nice = true;
    // Unset priority: the process's class, not the calling thread's own nice.
    plan.nice = o.priority ? nice_value(*o.priority) : process_nice();
    return plan;
}

[[noreturn]] void write_errno_and_exit(int fd, int err)
{
    ssize_t r;
    do {
        r = ::write(fd, &err, sizeof err);
    } while (r < 0 && errno == EINTR);
    ::_exit(127);
}

// Runs in the forked child; never returns.
[[noreturn]] void exec_child(const ExecPlan& plan, int err_fd)
{
    // Signal state is inherited across exec; give the program a clean one.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP)
            continue;
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        ::sigaction(sig, &sa, nullptr);
    }
    if (plan.new_group)
        ::setpgid(0, 0);
    if (plan.die_with_parent) {
        // Even a parent ended by SIGKILL takes the program with it; a parent
        // that is already gone means the program is not wanted any more.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != plan.parent)
            ::_exit(127);
    }
    if (plan.set_nice)
        ::setpriority(PRIO_PROCESS, 0, plan.nice);  // refused: keep the inherited one
    if (plan.stdin_null) {
        int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) {
            ::dup2(fd, 0);
            if (fd != 0)
                ::close(fd);
        }
    }
    if (plan.output_fd >= 0) {
        ::dup2(plan.output_fd, 1);
        ::dup2(plan.output_fd, 2);
        // Kept across exec also when the file came out as descriptor 1 or 2.
        ::fcntl(1, F_SETFD, 0);
        ::fcntl(2, F_SETFD, 0);
    }
    if (!plan.folder.empty() && ::chdir(plan.folder.c_str()) != 0)
        write_errno_and_exit(err_fd, errno);
    // No handle inheritance: every descriptor past stderr closes on exec.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
    {
        long max = ::sysconf(_SC_OPEN_MAX);
        if (max < 0 || max > 65536)
            max = 65536;
        for (int fd = 3; fd < max; ++fd)
            if (fd != err_fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::execve(plan.program.c_str(), plan.argv.data(), environ);
    write_errno_and_exit(err_fd, errno);
}

struct Pipe {
    int fd[2] = {-1, -1};
    bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
    void close_end(int i)
    {
        if (fd[i] >= 0) {
            ::close(fd[i]);
            fd[i] = -1;
        }
    }
    ~Pipe()
    {
        close_end(0);
        close_end(1);
    }
};

// Reads the errno a failing child reports; 0 when the pipe closed without one
// (exec succeeded).
int read_child_errno(int fd)
{
    int err = 0;
    ssize_t r;
    do {
        r = ::read(fd, &err, sizeof err);
    } while (r < 0 && errno == EINTR);
    return r == static_cast<ssize_t>(sizeof err) ? (err ? err : EIO) : 0;
}

int wait_status_to_code(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

pid_t waitpid_retry(pid_t pid, int* status, int flags)
{
    pid_t r;
    do {
        r = ::waitpid(pid, status, flags);
    } while (r < 0 && errno == EINTR);
    return r;
}

struct ProcEntry {
    pid_t ppid = 0;
    pid_t pgid = 0;
};

// Every process of the system with its parent and group, from /proc.
std::map<pid_t, ProcEntry> scan_processes()
{
    std::map<pid_t, ProcEntry> out;
    DIR* d = ::opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || !end || *end != '\0')
            continue;
        std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(f, line))
            continue;
        // The command name may hold blanks and parentheses: fields follow the last ")".
        auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0, pgid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgid) != 3)
            continue;
        out[static_cast<pid_t>(pid)] = {static_cast<pid_t>(ppid), static_cast<pid_t>(pgid)};
    }
    ::closedir(d);
    return out;
}

// The process, its descendants (by parent links) and the members of its group.
std::set<pid_t> collect_tree(pid_t root, const std::map<pid_t, ProcEntry>& procs)
{
    std::set<pid_t> tree;
    if (procs.count(root))
        tree.insert(root);
    for (const auto& [pid, e] : procs)
        if (e.pgid == root)
            tree.insert(pid);
    std::multimap<pid_t, pid_t> children;
    for (const auto& [pid, e] : procs)
        children.emplace(e.ppid, pid);
    std::vector<pid_t> todo(tree.begin(), tree.end());
    if (todo.empty())
        todo.push_back(root);
    while (!todo.empty()) {
        pid_t p = todo.back();
        todo.pop_back();
        auto [b, e] = children.equal_range(p);
        for (auto it = b; it != e; ++it)
            if (tree.insert(it->second).second)
                todo.push_back(it->second);
    }
    return tree;
}

/// Whether the process is there and not a zombie.
bool still_running(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(f, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

/// Ends the trees of the programs: SIGTERM first, so that a wrapper's traps
/// remove what it made, SIGKILL for whatever is left after the grace time.
/// The trees are taken before anything ends: a process whose parent went
/// first would no longer be found by its parent link.
void end_trees(const std::vector<pid_t>& roots, int grace_ms)
{
    const auto procs = scan_processes();
    std::set<pid_t> everyone;
    for (const pid_t root : roots)
        for (const pid_t p : collect_tree(root, procs))
            if (p != ::getpid())
                everyone.insert(p);
    for (const pid_t root : roots)
        ::kill(-root, SIGTERM);
    for (const pid_t p : everyone)
        ::kill(p, SIGTERM);
    const auto any_running = [&] {
        for (const pid_t p : everyone)
            if (still_running(p))
                return true;
        return false;
    };
    for (const std::int64_t until = steady_ms() + grace_ms; any_running() && steady_ms() < until;)
        sleep_ms(10);
    for (const pid_t root : roots)
        kill_process_tree(root);
    for (const pid_t p : everyone)
        if (still_running(p))
            ::kill(p, SIGKILL);
}

} // namespace

int nice_value(Priority p)
{
    switch (p) {
    case Priority::Idle: return 19;
    case Priority::High: return -5;
    case Priority::Normal: break;
    }
    return 0;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), finished_(other.finished_), exit_code_(other.exit_code_)
{
    other.pid_ = -1;
    other.finished_ = false;
    other.exit_code_ = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        this->~ChildProcess();
        pid_ = other.pid_;
        finished_ = other.finished_;
        exit_code_ = other.exit_code_;
        other.pid_ = -1;
        other.finished_ = false;
        other.exit_code_ = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (pid_ <= 0 || finished_)
        return;
    if (wait_for(0))
        return;
    // Still running: it is not ours to end, but once it does end someone must
    // collect it, or it stays a zombie for the life of this process.
    pid_t pid = pid_;
    pid_ = -1;
    try {
        std::thread([pid] {
            int status = 0;
            waitpid_retry(pid, &status, 0);
            note_ended(pid);
        }).detach();
    } catch (...) {
        // No thread: the child stays unreaped, which costs a table entry only.
    }
}

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                const ProcessOptions& options)
{
    auto plan = make_plan(argv, options);
    if (!plan)
        return std::nullopt;
    Pipe err;
    if (!err.open())
        return std::nullopt;
    struct Fd {
        int fd = -1;
        ~Fd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } output;
    if (!options.output_file.empty()) {
        output.fd = ::open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (output.fd < 0)
            return std::nullopt;
        plan->output_fd = output.fd;
    }
    pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0)
        exec_child(*plan, err.fd[1]);
    if (plan->new_group)
        ::setpgid(pid, pid);  // also from here, so kill_tree finds the group at once
    err.close_end(1);
    if (read_child_errno(err.fd[0]) != 0) {
        int status = 0;
        waitpid_retry(pid, &status, 0);
        return std::nullopt;
    }
    note_running(pid);
    ChildProcess c;
    c.pid_ = pid;
    return c;
}

bool ChildProcess::wait_for(int timeout_ms)
{
    if (finished_)
        return true;
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t r = 0;
    if (timeout_ms < 0) {
        r = waitpid_retry(pid_, &status, 0);
    } else {
        r = waitpid_retry(pid_, &status, WNOHANG);
        if (r == 0 && timeout_ms > 0) {
            // A pidfd becomes readable the moment the child ends, so the end is
            // noticed at once rather than at the next poll.
#ifdef SYS_pidfd_open
            int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
#else
            int pfd = -1;
#endif
            const std::int64_t deadline = steady_ms() + timeout_ms;
            while (r == 0) {
                std::int64_t left = deadline - steady_ms();
                if (left <= 0)
                    break;
                if (pfd >= 0) {
                    pollfd p{pfd, POLLIN, 0};
                    ::poll(&p, 1, static_cast<int>(left));
                } else {
                    sleep_ms(static_cast<int>(left < 5 ? left : 5));
                }
                r = waitpid_retry(pid_, &status, WNOHANG);
            }
            if (pfd >= 0)
                ::close(pfd);
        }
    }
    if (r == pid_) {
        finished_ = true;
        exit_code_ = wait_status_to_code(status);
        note_ended(pid_);
        return true;
    }
    if (r < 0) {
        // Not our child any more (someone else collected it): it has ended.
        finished_ = true;
        exit_code_ = -1;
        note_ended(pid_);
        return true;
    }
    return false;
}

void ChildProcess::kill_tree()
{
    if (pid_ <= 0 || finished_)
        return;
    kill_process_tree(pid_);
    wait_for(-1);
}

void kill_process_tree(int pid)
{
    if (pid <= 0)
        return;
    // Freeze first, so that nothing in the tree can start new processes while
    // it is collected; repeat until a scan finds nobody new.
    std::set<pid_t> stopped;
    for (int round = 0; round < 50; ++round) {
        auto tree = collect_tree(pid, scan_processes());
        bool added = false;
        for (pid_t p : tree) {
            if (p == ::getpid())
                continue;
            if (stopped.insert(p).second) {
                ::kill(p, SIGSTOP);
                added = true;
            }
        }
        if (!added)
            break;
    }
    ::kill(-pid, SIGKILL);
    for (pid_t p : stopped)
        ::kill(p, SIGKILL);
}

void end_started_programs(int grace_ms)
{
    g_starts_allowed.store(false);
    std::vector<pid_t> roots;
    for (auto& slot : g_running)
        if (const pid_t pid = slot.load(); pid > 0)
            roots.push_back(pid);
    end_trees(roots, grace_ms);
}

namespace {

// The watcher: a copy of the process made before it starts anything, which
// only listens. When the line closes, the process has ended, however it
// ended; what it started and did not collect is ended as
// end_started_programs does, and the folders it named are removed.
[[noreturn]] void watcher_main(int fd)
{
    ::setpgid(0, 0);  // not ended with the process's own group
    // Nobody waits for the process's output on the watcher's copy of it.
    if (const int null = ::open("/dev/null", O_RDWR); null >= 0)
        for (int std_fd = 0; std_fd <= 2; ++std_fd)
            ::dup2(null, std_fd);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        std::signal(sig, SIG_IGN);
    std::set<pid_t> running;
    std::set<std::string> folders;
    std::vector<char> buffer(PATH_MAX + 16);
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const std::string text(buffer.data() + 1, static_cast<std::size_t>(n - 1));
        switch (buffer[0]) {
        case '+': running.insert(static_cast<pid_t>(std::atol(text.c_str()))); break;
        case '-': running.erase(static_cast<pid_t>(std::atol(text.c_str()))); break;
        case 'F': folders.insert(text); break;
        case 'f': folders.erase(text); break;
        default: break;
        }
    }
    end_trees(std::vector<pid_t>(running.begin(), running.end()), 2000);
    for (const std::string& f : folders) {
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
    }
    ::_exit(0);
}

} // namespace

void watch_over_started_programs()
{
    if (g_watcher.load() >= 0)
        return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return;
    }
    if (pid == 0) {
        ::close(ends[0]);
        watcher_main(ends[1]);
    }
    ::close(ends[1]);
    g_watcher.store(ends[0]);
    // Collected the moment it ends, so it never stays a zombie of ours.
    try {
        std::thread([pid] {
            int status = 0;
            waitpid_retry(pid, &status, 0);
        }).detach();
    } catch (...) {
    }
}

void remove_when_ended(const std::string& folder, bool remove)
{
    tell_watcher(remove ? 'F' : 'f', folder);
}

namespace {

/// The runners wait in the thread that starts the program, so the program
/// may end with that thread.
ProcessOptions ending_with_caller(ProcessOptions o)
{
    o.ends_with_caller = true;
    return o;
}

} // namespace

int run_command_and_wait(const std::string& command_line, const ProcessOptions& options)
{
    auto child = ChildProcess::start(split_command_line(command_line), ending_with_caller(options));
    if (!child)
        return kCannotStart;
    child->wait_for(-1);
    return child->exit_code();
}

int run_command_stoppable(const std::string& command_line, const std::atomic<bool>& stop,
                          int step_ms, std::int64_t time_limit_ms, const ProcessOptions& options)
{
    const std::int64_t started = steady_ms();
    auto child = ChildProcess::start(split_command_line(command_line), ending_with_caller(options));
    if (!child)
        return kCannotStart;
    if (step_ms < 1)
        step_ms = 1;
    bool ended = false;
    while (true) {
        ended = child->wait_for(step_ms);
        if (ended || stop.load())
            break;
        if (time_limit_ms > 0 && steady_ms() - started > time_limit_ms)
            break;
    }
    if (ended)
        return child->exit_code();
    child->kill_tree();
    return kStopped;
}

void set_program_starts_allowed(bool allowed) { g_starts_allowed.store(allowed, std::memory_order_relaxed); }

int start_detached(const std::string& command_line, Priority priority)
{
    ProcessOptions o;
    o.priority = priority;
    // The detached program must not read the caller's terminal.
    o.hidden = true;
    auto plan = make_plan(split_command_line(command_line), o);
    if (!plan)
        return kCannotStart;
    Pipe err;
    if (!err.open())
        return kCannotStart;
    // Double fork: the middle process ends at once, so the program is adopted
    // by init and never lingers as our zombie.
    pid_t mid = ::fork();
    if (mid < 0)
        return kCannotStart;
    if (mid == 0) {
        pid_t pid = ::fork();
        if (pid < 0)
            write_errno_and_exit(err.fd[1], errno);
        if (pid == 0)
            exec_child(*plan, err.fd[1]);
        ::_exit(0);
    }
    err.close_end(1);
    int status = 0;
    waitpid_retry(mid, &status, 0);
    if (read_child_errno(err.fd[0]) != 0)
        return kCannotStart;
    return 0;
}

bool write_batch_file(const std::string& path, const std::string& command_line)
{
    const std::string text = batch_script_text(command_line);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
    if (fd < 0)
        return false;
    bool ok = true;
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    if (::close(fd) != 0)
        ok = false;
    if (ok)
        ::chmod(path.c_str(), 0700);
    return ok;
}

std::optional<int> run_as_batch(const std::string& script, const std::string& command_line, int settle_ms,
                                const std::function<int(const std::string&)>& run)
{
    if (!write_batch_file(script, command_line))
        return std::nullopt;
    sleep_ms(settle_ms);
    if (!file_exists(script))
        return 0;
    // Removed on the way out, a throwing runner included.
    struct Remove {
        const std::string& path;
        ~Remove() { delete_file(path); }
    } remove{script};
    return run(join_command_line({"/bin/sh", script}));
}

int process_id() { return static_cast<int>(::getpid()); }

int thread_id() { return static_cast<int>(::gettid()); }

void set_thread_priority(Priority p)
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice_value(p));
}

void set_process_priority(Priority p)
{
    const int n = nice_value(p);
    // Every thread has its own nice value; set each one the process has now.
    // Threads made later inherit it from the thread that makes them.
    bool any = false;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            char* end = nullptr;
            long tid = std::strtol(e->d_name, &end, 10);
            if (tid <= 0 || !end || *end != '\0')
                continue;
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), n);
            any = true;
        }
        ::closedir(d);
    }
    if (!any)
        ::setpriority(PRIO_PROCESS, 0, n);
}

Priority process_priority()
{
    int n = process_nice();
    if (n < 0)
        return Priority::High;
    if (n >= 10)
        return Priority::Idle;
    return Priority::Normal;
}

} // namespace plat
