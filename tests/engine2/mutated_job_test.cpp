// Job settings files damaged on purpose, run by the real Dravik8: cut, with a
// value of a million characters, sections repeated, keys in every case, and a
// thousand copies with bytes flipped, cut and duplicated. The engine never
// crashes or hangs, never changes a source, and writes only into the folders
// the job names (its destinations and its temporary folder) and its run log.
#include "run_util.h"

#include "engine/core/main_settings.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using tvtest::sh;

/// Every regular file under a folder, by path, with its bytes.
std::map<std::string, std::string> files_under(const std::string& root)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            out[it->path().string()] = plat::read_file_bytes(it->path().string()).value_or("");
    }
    return out;
}

bool under(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    const std::string f = plat::with_slash(fs::path(folder).lexically_normal().string());
    return path.compare(0, f.size(), f) == 0;
}

/// One run of the engine in its own working folder, ended after `limit`.
struct Child {
    pid_t pid = -1;
    std::chrono::steady_clock::time_point start;
};

Child spawn_engine(const std::string& cwd, const std::string& job, const std::string& log)
{
    std::vector<std::string> argv = {tvtest::engine(), "1", job, log};
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Child c;
    c.start = std::chrono::steady_clock::now();
    if (posix_spawn(&c.pid, cargv[0], &fa, nullptr, cargv.data(), environ) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return c;
}

/// "" when the run ended by itself within the limit; otherwise what happened.
std::string wait_engine(const Child& c, double limit)
{
    if (c.pid < 0)
        return "not started";
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid)
            break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - c.start).count() > limit) {
            // The programs it started run in process groups of their own:
            // they end with it, not after the run's folder is gone.
            plat::kill_process_tree(c.pid);
            waitpid(c.pid, &status, 0);
            return "hung";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFSIGNALED(status))
        return "crashed with signal " + std::to_string(WTERMSIG(status));
    return "";
}

class MutatedJob : public ::testing::Test {
protected:
    tvtest::Scratch s;
    std::string source;  ///< the one source image's bytes

    /// A fresh working folder with the source, the list and the job (paths
    /// relative to the folder, so that a damaged path stays inside it).
    std::string prepare(const std::string& name, const std::string& job_bytes)
    {
        const std::string dir = s.path(name);
        plat::force_directories(dir + "/src");
        plat::write_file_bytes(dir + "/src/a.png", source);
        tvtest::write_utf16(dir + "/list.txt", dir + "/src/a.png\r\n");
        plat::write_file_bytes(dir + "/job.cfg", job_bytes);
        return dir;
    }

    /// The job, its paths in `base` ("": relative to the engine's folder).
    static std::string job_text(const std::string& base = "")
    {
        return "[Main]\r\nTemp_folder=" + base + "temp\r\nCpu_priority=3\r\nUse_file_list=" + base +
               "list.txt\r\nDest_ext=PNG\r\n\r\n[Places]\r\nCount=1\r\nType1=local\r\nFolder1=" + base +
               "out\r\nOption1=2\r\n\r\n";
    }
    static std::string utf16(const std::string& text) { return plat::encode_text(text, plat::TextEncoding::Utf16LEBom); }

    /// What a run in `dir` may have written: the job's folders as the engine
    /// reads them (relative ones in `dir`), the source's folder for the
    /// options that save beside it, the run log and the engine's own folders.
    std::vector<std::string> allowed(const std::string& dir, const std::string& job_copy) const
    {
        std::vector<std::string> roots = {dir + "/src/", s.path("config"), s.path("common"), s.path("Pictures")};
        const auto in_dir = [&](const std::string& p) { return p.empty() || p[0] != '/' ? dir + "/" + p : p; };
        try {
            tv::TMainSettings settings;
            settings.SetDefault();
            settings.read_ini_settings(job_copy, 0);
            roots.push_back(in_dir(settings.temp_folder));
            roots.push_back(in_dir(settings.dest_path));
            for (const tv::TSavePlace& p : settings.save_places)
                roots.push_back(in_dir(p.folder));
        } catch (const std::exception&) {
        }
        return roots;
    }

    /// The checks after a run in `dir`: the source unchanged, and nothing
    /// new outside the allowed folders.
    void check(const std::string& dir, const std::string& job_copy, const std::string& what)
    {
        EXPECT_EQ(plat::read_file_bytes(dir + "/src/a.png").value_or(""), source) << what;
        const auto roots = allowed(dir, job_copy);
        for (const auto& [path, bytes] : files_under(dir)) {
            if (path == dir + "/run.log" || path == dir + "/list.txt" || path == job_copy || path == dir + "/src/a.png")
                continue;
            bool ok = false;
            for (const std::string& r : roots)
                ok = ok || under(path, r);
            EXPECT_TRUE(ok) << what << ": wrote " << path;
        }
    }

    void SetUp() override
    {
        const std::string png = s.path("a.png");
        ASSERT_TRUE(sh("/usr/bin/convert -size 12x8 gradient:red-blue " + plat::shell_quote(png)));
        source = plat::read_file_bytes(png).value_or("");
        ASSERT_FALSE(source.empty());
    }
};

TEST_F(MutatedJob, DamagedSettingsConvertWhatIsValidOrFailWithOneLine)
{
    // The table's jobs name absolute folders, as the front end writes them.
    const std::string base = s.path("table") + "/";
    const std::string text = job_text(base);
    const std::string bytes = utf16(text);
    std::string many_places = text;
    many_places.replace(many_places.find("Count=1"), 7, "Count=2147483647");
    enum { no, yes, either };
    struct Case {
        const char* what;
        std::string job;
        int converts;
    } cases[] = {
        {"cut in the middle of a unit", bytes.substr(0, bytes.size() / 2 | 1), either},
        {"cut after the places", bytes.substr(0, bytes.size() - 2), yes},
        {"a value of a million characters", utf16(text + "[Save]\r\nCopy_alpha=" + std::string(1000000, '1') + "\r\n"),
         yes},
        {"a destination format of a million characters",
         utf16("[Main]\r\nTemp_folder=" + base + "temp\r\nUse_file_list=" + base + "list.txt\r\nDest_ext=" +
               std::string(1000000, 'P') + "\r\n[Places]\r\nCount=1\r\nType1=local\r\nFolder1=" + base +
               "out\r\nOption1=2\r\n"),
         no},
        {"the first of a repeated section holds", utf16(text + "[Main]\r\nDest_ext=XYZ\r\nUse_file_list=none\r\n"),
         yes},
        {"keys in every case",
         utf16("[main]\r\nTEMP_FOLDER=" + base + "temp\r\ncpu_PRIORITY=3\r\nuse_file_list=" + base +
               "list.txt\r\nDEST_EXT=PNG\r\n[PLACES]\r\ncount=1\r\nTYPE1=local\r\nfolder1=" + base +
               "out\r\nOPTION1=2\r\n"),
         yes},
        {"a count of places far past the places", utf16(many_places), either},
        {"no byte-order mark and UTF-16 units", bytes.substr(2), no},
        {"two bytes", std::string("\xFF\xFE"), no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(base, ec);
        const std::string dir = prepare("table", c.job);
        const std::string copy = dir + "/job-copy.cfg";
        plat::write_file_bytes(copy, c.job);
        EXPECT_EQ(wait_engine(spawn_engine(dir, dir + "/job.cfg", dir + "/run.log"), 120), "");
        check(dir, copy, c.what);
        const tvtest::ParsedLog log = tvtest::parse_log(dir + "/run.log");
        if (c.converts == yes) {
            EXPECT_TRUE(plat::file_exists(dir + "/out/a.png")) << log.raw;
        } else if (c.converts == no) {
            // Not converted: the log says so, in a line of its own.
            EXPECT_FALSE(plat::file_exists(dir + "/out/a.png")) << log.raw;
            EXPECT_FALSE(log.raw.empty());
        }
    }
}

TEST_F(MutatedJob, AThousandDamagedCopiesNeverCrashHangOrWriteOutsideTheirFolders)
{
    const std::string original = utf16(job_text());
    std::mt19937 rng(58);
    const auto below = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    const auto mutate = [&](std::string b) {
        for (int k = 0, n = 1 + static_cast<int>(below(4)); k < n && !b.empty(); ++k) {
            switch (below(3)) {
            case 0:
                b[below(b.size())] ^= static_cast<char>(1 + below(255));
                break;
            case 1:
                b.resize(below(b.size() + 1));
                break;
            default: {
                const std::size_t from = below(b.size()), len = 1 + below(std::min<std::size_t>(64, b.size() - from));
                b.insert(below(b.size() + 1), b.substr(from, len));
            }
            }
        }
        return b;
    };
    constexpr int kRuns = 1000, kAtOnce = 4;
    int crashed_or_hung = 0;
    for (int first = 0; first < kRuns; first += kAtOnce) {
        std::vector<std::pair<std::string, Child>> running;
        for (int i = first; i < std::min(kRuns, first + kAtOnce); ++i) {
            const std::string job = mutate(original);
            const std::string dir = prepare("run" + std::to_string(i), job);
            plat::write_file_bytes(dir + "/job-copy.cfg", job);
            running.emplace_back(dir, spawn_engine(dir, dir + "/job.cfg", dir + "/run.log"));
        }
        for (auto& [dir, child] : running) {
            const std::string what = wait_engine(child, 60);
            EXPECT_EQ(what, "") << dir;
            crashed_or_hung += !what.empty();
            check(dir, dir + "/job-copy.cfg", dir);
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
        ASSERT_LT(crashed_or_hung, 5) << "stopped early";
    }
}

} // namespace
