// The external-program runner: the one way the engine starts a program of the
// utl folder and waits for it.
#include "engine/core/declare.h"

#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

#include <cstdio>
#include <unistd.h>

namespace tv {

namespace {

constexpr int kStepMs = 500;

thread_local std::string t_complaint;

/// Whether a line says that something went wrong, in one of the words
/// programs use for it (as whole words: "%errorexec_pop" of a stack dump is none).
bool mentions_error(const std::string& line)
{
    const std::string l = plat::lower_ascii(line);
    // Lines that only follow from the one before: Ghostscript's sign-off and
    // ImageMagick's note that nothing was read.
    for (const char* after : {"unrecoverable error, exit code", "no images defined", "unable to write to target",
                              "the program wrote no"})
        if (l.find(after) != std::string::npos)
            return false;
    static const char* const kWords[] = {"error",   "errors",  "fail",    "failed",    "fails",    "failure",
                                         "cannot",  "unable",  "invalid", "corrupt",   "corrupted", "truncated",
                                         "damaged", "missing", "premature", "unexpected"};
    std::string word;
    for (size_t i = 0; i <= l.size(); ++i) {
        const char c = i < l.size() ? l[i] : ' ';
        if (c >= 'a' && c <= 'z') {
            word += c;
            continue;
        }
        for (const char* w : kWords)
            if (word == w)
                return true;
        word.clear();
    }
    return false;
}

/// A program's line without the parts that only its developers read: the
/// source position ImageMagick appends, the process and time GLib puts first.
std::string plain_line(std::string line)
{
    for (const char* tail : {" @ error/", " @ warning/", " @ fatal"})
        if (const size_t at = line.find(tail); at != std::string::npos)
            line.erase(at);
    if (line.rfind("(", 0) == 0)
        if (const size_t stars = line.find(" **: "); stars != std::string::npos && stars < 80) {
            line.erase(0, stars + 5);
            // "14:54:04.463: "
            if (line.size() > 14 && line[2] == ':' && line[5] == ':' && line.find(": ") < 16)
                line.erase(0, line.find(": ") + 2);
        }
    // The engine's own temporary names mean nothing to the user.
    if (const std::string temp = plat::with_slash(get_declare_temp_folder()); temp.size() > 1)
        for (size_t at = line.find(temp); at != std::string::npos; at = line.find(temp, at)) {
            size_t end = at + temp.size();
            while (end < line.size() && line[end] != '\'' && line[end] != '"' && line[end] != ' ' && line[end] != ':')
                ++end;
            const std::string name = line.substr(at, end - at);
            const size_t dot = name.rfind('.');
            const std::string ext = dot != std::string::npos && dot > name.rfind('/') ? name.substr(dot) : std::string();
            line.replace(at, end - at, "(temporary " + (ext.empty() ? std::string() : ext + " ") + "file)");
        }
    line = plat::trim(line);
    if (line.size() > 240)
        line = line.substr(0, 237) + "...";
    return line;
}

/// The program of a command line, as "utl/NAME" for the tool folder's own.
std::string program_of(const std::string& command_line)
{
    const std::vector<std::string> argv = plat::split_command_line(command_line);
    if (argv.empty())
        return "the program";
    const std::string utl = app_path() + "utl/";
    std::string name = argv[0];
    if (name.rfind(utl, 0) == 0)
        return "utl/" + name.substr(utl.size());
    return plat::extract_file_name(name);
}

/// Where a started program's output goes: a file of the temporary folder,
/// read back and removed once the program has ended.
class Heard {
public:
    Heard()
    {
        if (get_declare_temp_folder().empty())
            return;
        const std::string name = temp_path() + ".out";
        if (!name.empty() && plat::write_file_bytes(name, ""))
            path_ = name;
    }
    ~Heard()
    {
        if (!path_.empty())
            plat::delete_file(path_);
    }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;

    const std::string& path() const { return path_; }
    /// What the program wrote, also handed on to the engine's own error
    /// output, where it went before.
    std::string text() const
    {
        if (path_.empty())
            return {};
        std::string bytes = plat::read_file_bytes(path_).value_or("");
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), stderr);
            std::fflush(stderr);
        }
        return bytes;
    }

private:
    std::string path_;
};

plat::ProcessOptions heard_options(plat::ProcessOptions o, const Heard& heard)
{
    o.output_file = heard.path();
    return o;
}

/// Keeps what a failed run said for the failure line of its file.
void hear(const std::string& command_line, int rc, const std::string& said)
{
    if (rc == 0)
        return;
    if (rc == plat::kCannotStart) {
        t_complaint = program_of(command_line) + " could not be started";
        return;
    }
    if (rc == plat::kStopped) {
        t_complaint = program_of(command_line) + " was stopped before it ended";
        return;
    }
    const std::string line = tool_complaint_of(said);
    // A later program of the same step that says nothing telling (a fallback
    // that found nothing either) leaves the telling complaint standing.
    if (line.empty() || (!t_complaint.empty() && mentions_error(t_complaint) && !mentions_error(line)))
        return;
    t_complaint = line;
}

plat::ProcessOptions hidden_options(const std::string& folder = std::string())
{
    // Hidden, in a process group of its own so that its whole tree can be
    // ended; the priority is the engine's own, inherited.
    plat::ProcessOptions o;
    o.hidden = true;
    o.new_process_group = true;
    o.working_folder = folder;
    return o;
}

int run_stoppable(const std::string& command_line, std::int64_t time_limit_ms, const std::string& folder)
{
    const Heard heard;
    const int rc = plat::run_command_stoppable(command_line, tool_stop_flag, kStepMs,
                                               time_limit_ms > 0 ? time_limit_ms : 0,
                                               heard_options(hidden_options(folder), heard));
    plat::sleep_ms(10);
    hear(command_line, rc, heard.text());
    return rc;
}

int run_batch_impl(const std::string& command_line, std::int64_t time_limit_ms, const std::string& folder)
{
    const std::string script = temp_path() + ".sh";
    const auto rc = plat::run_as_batch(script, to_oem(command_line), 1, [&](const std::string& run) {
        return run_stoppable(run, time_limit_ms, folder);
    });
    if (!rc)
        throw EInOutError("Cannot write the batch file " + script);
    return *rc;
}

} // namespace

int run_and_wait(const std::string& command_line, int /*show_mode*/)
{
    const Heard heard;
    const int rc = plat::run_command_and_wait(command_line, heard_options(hidden_options(), heard));
    plat::sleep_ms(10);
    hear(command_line, rc, heard.text());
    return rc;
}

std::string tool_complaint_of(std::string_view said)
{
    std::vector<std::string> lines;
    for (const std::string& l : plat::split_lines(said)) {
        std::string t = plat::trim(l);
        if (!t.empty())
            lines.push_back(std::move(t));
    }
    // The tool folder's wrappers write their one line for the user; else the
    // last line that names an error, else the last line.
    // (Their note that a program wrote nothing only follows from what the
    // program itself said before it.)
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("utl/", 0) == 0 && it->find("the program wrote no") == std::string::npos)
            return plain_line(*it);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (mentions_error(*it))
            return plain_line(*it);
    // ImageMagick's consequence alone (its coder failed silently, as its HEIF
    // coder does) names only the output it did not write.
    if (!lines.empty() && plat::lower_ascii(lines.back()).find("no images defined") != std::string::npos)
        return "ImageMagick read no picture from it";
    return lines.empty() ? std::string() : plain_line(lines.back());
}

std::string tool_complaint() { return t_complaint; }
void clear_tool_complaint() { t_complaint.clear(); }
void note_tool_complaint(const std::string& line)
{
    if (!line.empty())
        t_complaint = line;
}

int run_and_wait_stoppable(const std::string& command_line, int /*show_mode*/)
{
    return run_stoppable(command_line, 0, std::string());
}

int run_and_wait_stoppable_timed(const std::string& command_line, int /*show_mode*/, std::int64_t time_limit_ms)
{
    return run_stoppable(command_line, time_limit_ms, std::string());
}

int run_batch(const std::string& command_line) { return run_batch_impl(command_line, 0, std::string()); }

int run_batch_timed(const std::string& command_line, std::int64_t time_limit_ms)
{
    return run_batch_impl(command_line, time_limit_ms, std::string());
}

int run_batch_in_folder(const std::string& command_line, const std::string& folder)
{
    // A folder that cannot be entered is passed over: the program then starts
    // in the current folder, as a failed change of folder would leave it.
    return run_batch_impl(command_line, 0, plat::directory_exists(folder) ? folder : std::string());
}

std::string app_path() { return plat::with_slash(plat::program_folder()); }

std::string utl_program(std::string_view relative_name)
{
    return plat::quote_argument(app_path() + "utl/" + std::string(relative_name));
}

} // namespace tv
