#pragma once
// Runs of the real Dravik8 on job files written by the tests, and the run log
// taken apart the way the log window reads it.
#include "../engine/engine_test_util.h"

#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

extern char** environ;

namespace tvtest {

/// The largest difference between two equally long byte strings of samples;
/// far beyond any tolerance when their lengths differ or they are empty.
inline int max_diff(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return 1 << 20;
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))));
    return d;
}

/// Runs a program with the given arguments; its exit code, -1 when it
/// could not start.
inline int run_program(const std::vector<std::string>& argv)
{
    std::vector<char*> cargv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, cargv[0], nullptr, nullptr, cargv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

/// Runs a shell command line (test fixtures only); true on exit code 0.
inline bool sh(const std::string& command) { return run_program({"/bin/sh", "-c", command}) == 0; }

/// A job file: sections of key=value lines, written as the front end does
/// (UTF-16 LE with a byte-order mark).
class Job {
public:
    Job& set(const std::string& section, const std::string& key, const std::string& value)
    {
        for (auto& [name, keys] : sections_)
            if (name == section) {
                keys.emplace_back(key, value);
                return *this;
            }
        sections_.push_back({section, {{key, value}}});
        return *this;
    }
    void write(const std::string& path) const
    {
        std::string text;
        for (const auto& [name, keys] : sections_) {
            text += "[" + name + "]\r\n";
            for (const auto& [k, v] : keys)
                text += k + "=" + v + "\r\n";
            text += "\r\n";
        }
        write_utf16(path, text);
    }

private:
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections_;
};

/// One source position as the log shows it.
struct FileReport {
    std::string body;   ///< the bodies of all its lines, joined, "#" for line breaks
    std::string end;    ///< "_done" or "_fail"; empty while the report is open
    int lines = 0;
    bool end_was_last = true;  ///< nothing of the file followed its end line
};

/// The run log taken apart: plain text in order, reports by key.
struct ParsedLog {
    std::string raw;
    std::vector<std::string> plain;          ///< lines that carry no key
    std::map<std::string, FileReport> files; ///< by "ind1*ind2*ind3"
    std::vector<std::string> keys;           ///< keys in order of first appearance
    std::vector<std::string> lines;
};

inline ParsedLog parse_log(const std::string& path)
{
    ParsedLog log;
    log.raw = plat::read_text_file(path, plat::TextEncoding::Utf16LE).value_or("");
    std::string rest = log.raw;
    size_t from = 0;
    for (size_t p = rest.find("\r\n"); p != std::string::npos; p = rest.find("\r\n", from)) {
        log.lines.push_back(rest.substr(from, p - from));
        from = p + 2;
    }
    if (from < rest.size())
        log.lines.push_back(rest.substr(from));
    for (const std::string& line : log.lines) {
        if (line.size() > 21 && line[0] == '*' && line != "*_total_done" && std::isdigit(static_cast<unsigned char>(line[1]))) {
            // The key field: characters 2 to 21, as the log window reads it.
            std::string key = plat::trim(line.substr(1, 20));
            const std::string body = line.substr(21);
            if (log.files.find(key) == log.files.end())
                log.keys.push_back(key);
            FileReport& f = log.files[key];
            if (!f.end.empty())
                f.end_was_last = false;
            if (body == "_done" || body == "_fail")
                f.end = body;
            else
                f.body += body;
            ++f.lines;
        } else {
            log.plain.push_back(line);
        }
    }
    return log;
}

/// Dravik8 in the build folder.
inline std::string engine() { return std::string(TERVALON_BIN_DIR) + "/Dravik8"; }

/// The part of a report from its header to before its processing time,
/// with the file details line dropped (its numbers depend on the encoder).
inline std::string steps_of(const std::string& body)
{
    // The output's deeper-indented line first: the shorter pattern matches inside it.
    std::string out = std::regex_replace(body, std::regex("     File info: [^#]*#"), "");
    out = std::regex_replace(out, std::regex("   File info: [^#]*#"), "");
    out = std::regex_replace(out, std::regex("   Processing time: [0-9.,]+ sec\\.#"), "");
    return out;
}

/// A scratch folder with a source folder, a job whose results go to out/ and
/// whose list is list.txt, and runs of Dravik8 on it.
class RunFixture : public ::testing::Test {
protected:
    Scratch s;
    std::string src = s.path("src"), out = s.path("out"), job = s.path("job.cfg"), act = s.path("job.act"),
                log = s.path("run.log"), list = s.path("list.txt");
    Job j;

    void SetUp() override
    {
        plat::force_directories(src);
        j.set("Main", "Temp_folder", s.path("temp"))
            .set("Main", "Cpu_priority", "3")
            .set("Main", "Use_file_list", list)
            .set("Places", "Count", "1")
            .set("Places", "Type1", "local")
            .set("Places", "Folder1", out)
            .set("Places", "Option1", "2");
    }

    void write_list(const std::vector<std::string>& paths)
    {
        std::string text;
        for (const auto& p : paths)
            text += p + "\r\n";
        write_utf16(list, text);
    }

    ParsedLog run(const std::string& type = "1", bool with_act = false)
    {
        j.write(job);
        std::vector<std::string> argv = {engine(), type, job};
        if (with_act)
            argv.push_back(act);
        argv.push_back(log);
        EXPECT_EQ(run_program(argv), 0);
        EXPECT_FALSE(plat::file_exists(job)) << "the job file is consumed";
        return parse_log(log);
    }

    static std::string bytes(const std::string& path) { return plat::read_file_bytes(path).value_or("<missing>"); }
};

} // namespace tvtest
