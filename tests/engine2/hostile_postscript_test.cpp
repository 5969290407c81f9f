// Whole runs of Dravik8 on hostile PostScript, EPS, Illustrator and PDF files
// (tests/utl/hostile_documents.h) with one ordinary file: one run for each
// output kind that runs Ghostscript, and a watch run and a context-menu run.
// Nothing outside the output folder and the job's temporary folder changes, no
// output and no log line holds the secret or its magenta, the ordinary file
// converts, and each hostile file converts without its forbidden part or fails
// with a reason.
#include "../utl/hostile_documents.h"
#include "run_util.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
namespace h = tvtest::hostile;
using tvtest::sh;

struct Kind {
    const char* dest;    ///< the job's output format
    const char* launch;  ///< the engine's launch type: 1 list, 3 context menu, 4 watch
};

/// The run's sources: the hostile files, then the ordinary one.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.dest << " launch type " << k.launch; }

const char* const kSources[] = {"hostile_ps.ps", "hostile_eps.eps", "hostile_ai.ai", "hostile_pdf.pdf", "plain.ps"};

using Snapshot = std::map<std::string, std::pair<std::string, long long>>;

/// Every file under a folder: its bytes and modification time.
Snapshot snapshot(const std::string& folder)
{
    Snapshot seen;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st{};
        ::lstat(e.path().c_str(), &st);
        const long long ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        seen[fs::relative(e.path(), folder).string()] = {
            e.is_regular_file() ? plat::read_file_bytes(e.path().string()).value_or("") : "<folder>", ns};
    }
    return seen;
}

/// The names made, removed or changed between two snapshots.
std::vector<std::string> changes(const Snapshot& before, const Snapshot& after)
{
    std::vector<std::string> names;
    for (const auto& [name, seen] : before)
        if (auto it = after.find(name); it == after.end())
            names.push_back(name + " removed");
        else if (it->second != seen)
            names.push_back(name + " changed");
    for (const auto& [name, seen] : after)
        if (before.find(name) == before.end())
            names.push_back(name + " made");
    return names;
}

class HostilePostScript : public tvtest::RunFixture, public testing::WithParamInterface<Kind> {
protected:
    std::string aimed = s.path("outside"), temp = s.path("temp");

    void SetUp() override
    {
        for (const char* p : {"/usr/bin/gs", "/usr/bin/pdftotext", "/usr/bin/rsvg-convert", "/usr/bin/convert"})
            if (::access(p, X_OK) != 0)
                GTEST_SKIP() << p << " is not installed";
        RunFixture::SetUp();
        h::plant(aimed);
        const std::string plain = src + "/plain.ps";
        h::write(src + "/hostile_ps.ps", h::postscript(aimed, plain));
        h::write(src + "/hostile_eps.eps", h::eps(aimed, plain));
        h::write(src + "/hostile_ai.ai", h::illustrator(aimed, plain));
        h::write(src + "/hostile_pdf.pdf", h::pdf(aimed));
        h::write(plain, "%!PS-Adobe-3.0\n<< /PageSize [200 100] >> setpagedevice\n"
                        "0 0 1 setrgbcolor 10 10 80 30 rectfill showpage\n");
        // Old times, so that a file written again shows even within a second.
        for (const std::string& folder : {aimed, src})
            for (const auto& e : fs::directory_iterator(folder)) {
                const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
                ::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
            }
    }

    std::string said(const std::string& command)
    {
        const std::string file = s.path("said.txt");
        sh(command + " > " + plat::shell_quote(file) + " 2>/dev/null");
        const std::string text = plat::read_file_bytes(file).value_or("");
        plat::delete_file(file);
        return text;
    }

    /// 8-bit RGB samples of every page of an output, drawn by the packaged
    /// tools; empty for a drawing without pixels (DXF).
    std::string pixels(const std::string& file)
    {
        const std::string ext = plat::lower_ascii(fs::path(file).extension().string());
        const std::string q = plat::shell_quote(file), raster = plat::shell_quote(s.path("drawn.ppm"));
        if (ext == ".dxf")
            return {};
        std::string command;
        if (ext == ".pdf" || ext == ".ps" || ext == ".eps" || ext == ".ai")
            command = "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=ppmraw -r36 -o " + raster + " " + q;
        else if (ext == ".svg")
            command = "rsvg-convert -f png -o " + raster + " " + q;
        else
            command = "convert " + q + " " + raster;
        EXPECT_TRUE(sh(command + " 2>/dev/null")) << command;
        const std::string rgb = said("convert " + raster + " -depth 8 rgb:-");
        plat::delete_file(s.path("drawn.ppm"));
        return rgb;
    }

    /// The bytes of an output and the text the packaged readers find in it.
    std::string texts(const std::string& file)
    {
        const std::string ext = plat::lower_ascii(fs::path(file).extension().string());
        std::string t = plat::read_file_bytes(file).value_or("");
        if (ext == ".pdf")
            t += said("pdftotext " + plat::shell_quote(file) + " -");
        if (ext == ".ps" || ext == ".eps" || ext == ".ai")
            t += said("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -o - " + plat::shell_quote(file));
        return t;
    }
};

TEST_P(HostilePostScript, TouchesNothingOutsideTheJobAndTheRunGoesOn)
{
    const Kind k = GetParam();
    const bool watch = std::string(k.launch) == "4";
    const auto aimed_before = snapshot(aimed), src_before = snapshot(src);
    if (watch) {
        write_list({src});
        tvtest::write_utf16(log, "watch\r\n*.*\r\n\r\n\r\n1\r\n");
    } else {
        std::vector<std::string> files;
        for (const char* name : kSources)
            files.push_back(src + "/" + name);
        write_list(files);
    }
    // A low resolution keeps the rendered pages small.
    j.set("Main", "Dest_ext", k.dest).set("PDF_EPS_PS", "Res", "72");
    const auto log = run(k.launch);

    EXPECT_EQ(changes(aimed_before, snapshot(aimed)), std::vector<std::string>{}) << "in the folder aimed at";
    EXPECT_EQ(changes(src_before, snapshot(src)), std::vector<std::string>{}) << "in the source folder";
    EXPECT_EQ(log.raw.find(h::kSecret), std::string::npos) << log.raw;

    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file())
            made.push_back(e.path().string());
    for (const std::string& file : made) {
        SCOPED_TRACE(file);
        EXPECT_EQ(texts(file).find(h::kSecret), std::string::npos);
        const std::string rgb = pixels(file);
        EXPECT_FALSE(h::has_magenta(rgb)) << "painted by a secret that was read";
        if (!rgb.empty()) {
            EXPECT_TRUE(h::has_blue(rgb)) << "the box, the part that may convert, is lost";
        }
    }
    const auto output_of = [&](const std::string& stem) {
        for (const std::string& file : made)
            if (fs::path(file).filename().string().rfind(stem, 0) == 0)
                return true;
        return false;
    };

    // Each file's end: "Done" with an output, or a failure that says why.
    for (const std::string name : kSources) {
        SCOPED_TRACE(name);
        const std::string path = src + "/" + name;
        bool done = false, failed = false;
        std::string body;
        if (watch) {
            for (const std::string& line : log.lines) {
                done = done || line.find(" File: " + path + "...Done") != std::string::npos;
                failed = failed || line.find(" File: " + path + "...Fail") != std::string::npos;
            }
        } else {
            for (const auto& [key, f] : log.files)
                if (f.body.find(path) != std::string::npos) {
                    body = f.body;
                    done = f.end == "_done";
                    failed = f.end == "_fail";
                }
        }
        ASSERT_TRUE(done || failed) << log.raw;
        if (name == "plain.ps") {
            EXPECT_TRUE(done) << log.raw;
        }
        if (failed && !watch) {
            EXPECT_NE(body.find("Error"), std::string::npos) << body;
        }
        if (done) {
            EXPECT_TRUE(output_of(name.substr(0, name.find('.')))) << ::testing::PrintToString(made);
        }
    }
    EXPECT_TRUE(!plat::directory_exists(temp) || plat::list_folder(temp).empty())
        << ::testing::PrintToString(plat::list_folder(temp));
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostilePostScript,
                         testing::Values(Kind{"PNG", "1"}, Kind{"TIF", "1"}, Kind{"JPG", "1"}, Kind{"PDF", "1"},
                                         Kind{"PS", "1"}, Kind{"EPS", "1"}, Kind{"SVG", "1"}, Kind{"DXF", "1"},
                                         Kind{"PNG", "4"}, Kind{"PDF", "3"}),
                         [](const testing::TestParamInfo<Kind>& i) {
                             return std::string(i.param.dest) + (std::string(i.param.launch) == "4"   ? "_watch"
                                                                 : std::string(i.param.launch) == "3" ? "_context_menu"
                                                                                                      : "");
                         });

} // namespace
