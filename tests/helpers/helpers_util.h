#pragma once
// Scratch folders whose every path holds blanks, quotes, "$" and non-ASCII
// (so each tool call of the helpers must quote right), outside programs run
// without a shell as fixture makers and oracles, and small file helpers.
#include "../engine/engine_test_util.h"

#include "engine/core/declare.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace tvtest {

/// A name no shell and no argument splitter may touch.
inline const std::string kOdd = "od d 'q' \"w\" $HOME \xC3\xBC\xE2\x82\xAC";

struct ToolRun {
    int exit = -1;
    std::string out;
};

/// Runs argv without a shell, stdout caught.
inline ToolRun tool(const std::vector<std::string>& argv)
{
    char templ[] = "/tmp/tv_tool_XXXXXX";
    const int fd = ::mkstemp(templ);
    ToolRun r;
    if (fd < 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    posix_spawn_file_actions_destroy(&fa);
    ::close(fd);
    r.out = plat::read_file_bytes(templ).value_or("");
    ::unlink(templ);
    return r;
}

/// stdout of a fixture maker or oracle that must succeed.
inline std::string must(const std::vector<std::string>& argv)
{
    const ToolRun r = tool(argv);
    EXPECT_EQ(r.exit, 0) << argv[0] << " " << (argv.size() > 1 ? argv[1] : "");
    return r.out;
}

inline bool have(const std::string& program) { return ::access(program.c_str(), X_OK) == 0; }

#define TV_NEED(program)                                                                                             \
    do {                                                                                                             \
        if (!::tvtest::have(program))                                                                                \
            GTEST_SKIP() << program << " is not installed";                                                          \
    } while (0)

/// A scratch folder with an odd-named work folder in it; the engine's
/// temporary names go into an odd-named folder too.
class OddScratch : public ::testing::Test {
protected:
    Scratch s;
    std::string dir = s.path(kOdd);
    std::string at(const std::string& name) const { return dir + "/" + name; }
    void SetUp() override
    {
        plat::force_directories(dir);
        plat::force_directories(s.path("temp " + kOdd));
        tv::set_declare_temp_folder(s.path("temp " + kOdd) + "/");
    }
    /// What the engine left in its temporary folder.
    std::vector<std::string> leftovers() const { return plat::list_folder(s.path("temp " + kOdd)); }
};

inline std::string slurp(const std::string& path) { return plat::read_file_bytes(path).value_or("<missing>"); }

/// PostScript of pages of the given sizes (points), each with its number
/// drawn as text "P<n>" unless `blank` names it.
inline std::string pages_ps(const std::vector<std::pair<int, int>>& sizes, const std::vector<int>& blank = {})
{
    std::string ps = "%!PS-Adobe-3.0\n/Helvetica findfont 24 scalefont setfont\n";
    int n = 0;
    for (const auto& [w, h] : sizes) {
        ++n;
        ps += "<< /PageSize [" + std::to_string(w) + " " + std::to_string(h) + "] >> setpagedevice\n";
        bool is_blank = false;
        for (int b : blank)
            is_blank = is_blank || b == n;
        if (!is_blank)
            ps += "/Helvetica findfont 24 scalefont setfont 20 20 moveto (P" + std::to_string(n) +
                  ") show 10 10 40 30 rectfill\n";
        ps += "showpage\n";
    }
    return ps;
}

/// A PDF made by Ghostscript from PostScript text.
inline void make_pdf(const std::string& pdf, const std::string& ps)
{
    const std::string src = pdf + ".ps";
    ASSERT_TRUE(plat::write_file_bytes(src, ps));
    must({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-o", pdf, src});
    plat::delete_file(src);
}

/// A one-page PDF written byte by byte: a page of w x h points whose
/// content stream is `content`, nothing scaled.
inline void simple_pdf(const std::string& path, int w, int h, const std::string& content)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
            "] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    ASSERT_TRUE(plat::write_file_bytes(path, pdf));
}

/// pdfinfo's value of a key ("Pages", "Page size", "PDF version").
inline std::string pdfinfo(const std::string& pdf, const std::string& key, int page = 0)
{
    std::vector<std::string> argv = {"pdfinfo"};
    if (page > 0) {
        argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    }
    argv.push_back(pdf);
    const std::string out = tool(argv).out;
    const std::string k = page > 0 ? "Page" : key;
    for (const std::string& line : plat::split_lines(out)) {
        std::string want = key + ":";
        if (page > 0)
            want = "Page " + std::string(page < 10 ? "   " : page < 100 ? "  " : " ") + std::to_string(page) + " " +
                   key + ":";
        if (line.rfind(want, 0) == 0)
            return plat::trim(line.substr(want.size()));
    }
    (void)k;
    return "<none>";
}

/// The text of a PDF, pages joined, blanks and line breaks dropped.
inline std::string pdf_text(const std::string& pdf)
{
    std::string t = tool({"pdftotext", "-q", pdf, "-"}).out;
    std::string out;
    for (char c : t)
        if (!isspace(static_cast<unsigned char>(c)) && c != '\f')
            out += c;
    return out;
}

} // namespace tvtest
