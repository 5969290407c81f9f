// Whole runs of Dravik8 on documents that try to reach beyond themselves
// (../utl/hostile_files.h): one run per output kind, a watch run and a
// context-menu run, each carrying every document. The secrets beside the
// documents stay as they were, nothing is written outside the output and
// temporary folders, no output shows the secret picture or holds the secret
// text, and every document converts without what it reached for or fails
// with a line saying so, while the run goes on.
#include "../utl/hostile_files.h"
#include "run_util.h"

#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using tvtest::sh;

/// The names and bytes under a folder, links as their targets.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        m[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string()
                  : e.is_regular_file() ? plat::read_file_bytes(e.path().string()).value_or("")
                                        : "/";
    }
    return m;
}

// Documents whose whole content is what they reach for: they fail.
const char* const kRefused[] = {"anim.fli",   "board.gbr",  "chart.kap", "clip.dat",   "clip.mpg",  "list.dat",
                                "image.ntf",  "model.gltf", "model.obj", "points.mif", "script.mvg", "script.png"};
// Documents that keep something of their own, and the archives.
const char* const kOthers[] = {"refs/refs.svg", "entity.svg", "drawing.fig", "climb.zip", "links.tar"};

struct Launch {
    const char* type;     ///< the launch type: 1 a run, 3 a context-menu run, 4 a watch run
    const char* ext;      ///< the output kind
    std::vector<const char*> office;  ///< office documents carried too (each starts LibreOffice)
    const char* name;
};
void PrintTo(const Launch& l, std::ostream* os) { *os << l.name; }

class HostileDocumentRuns : public tvtest::RunFixture, public ::testing::WithParamInterface<Launch> {
protected:
    std::string secret = s.path("secret"), temp = s.path("temp");

    void SetUp() override
    {
        RunFixture::SetUp();
        const std::string script = s.path("make.py");
        ASSERT_TRUE(plat::write_file_bytes(script, hostile::kMakeFiles));
        ASSERT_EQ(tvtest::run_program({"/usr/bin/python3", script, secret, src}), 0);
        plat::delete_file(script);
    }

    /// Share of the secret's magenta among an output's pixels (a PDF or EPS
    /// drawn by Ghostscript, an SVG by librsvg first); -1 when unreadable.
    double secret_share(const std::string& file) const
    {
        const std::string ext = plat::lower_ascii(plat::extract_file_ext(file)), pages = s.path("pages");
        fs::remove_all(pages);
        plat::force_directories(pages);
        std::string pictures = plat::shell_quote(file);
        if (ext == ".pdf" || ext == ".eps" || ext == ".ps") {
            if (!sh("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r72 -sOutputFile=" +
                    plat::shell_quote(pages + "/p%03d.png") + " " + plat::shell_quote(file)))
                return -1;
            pictures = plat::shell_quote(pages) + "/p*.png";
        } else if (ext == ".svg") {
            // A drawing librsvg refuses (the entity document, copied as it
            // is) can show no picture of its own but an embedded one.
            if (!sh("/usr/bin/rsvg-convert -o " + plat::shell_quote(pages + "/p.png") + " " + plat::shell_quote(file)))
                return plat::read_file_bytes(file).value_or("data:").find("data:") == std::string::npos ? 0 : -1;
            pictures = plat::shell_quote(pages + "/p.png");
        }
        const std::string share = s.path("share.txt");
        if (!sh("/usr/bin/convert " + pictures + " -append -alpha off -fuzz 12% -fill black +opaque '#ff00ff' "
                "-fill white -opaque '#ff00ff' -format '%[fx:mean]' info: > " + plat::shell_quote(share)))
            return -1;
        return std::stod(plat::read_file_bytes(share).value_or("-1"));
    }

    /// An output's bytes, and for PDF and EPS the text Ghostscript finds.
    std::string text_of(const std::string& file) const
    {
        std::string text = plat::read_file_bytes(file).value_or("");
        const std::string ext = plat::lower_ascii(plat::extract_file_ext(file));
        if (ext == ".pdf" || ext == ".eps") {
            const std::string txt = s.path("text.txt");
            sh("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=" + plat::shell_quote(txt) +
               " " + plat::shell_quote(file));
            text += plat::read_file_bytes(txt).value_or("");
        }
        return text;
    }
};

TEST_P(HostileDocumentRuns, ConvertWithoutWhatTheDocumentsReachFor)
{
    const Launch& launch = GetParam();
    std::vector<std::string> files;
    for (const char* name : kRefused)
        files.push_back(src + "/" + name);
    for (const char* name : kOthers)
        files.push_back(src + "/" + name);
    for (const char* name : launch.office)
        files.push_back(src + "/" + name);
    write_list(files);
    j.set("Main", "Dest_ext", launch.ext);
    const bool watch = std::string(launch.type) == "4";
    if (watch)
        tvtest::write_utf16(log, "watch\r\n*.*\r\n\r\n\r\n1\r\n");
    const auto secrets = snapshot(secret), sources = snapshot(src);

    const auto parsed = run(launch.type);

    EXPECT_EQ(snapshot(secret), secrets) << "the folder of secrets changed";
    EXPECT_EQ(snapshot(src), sources) << "a document changed";
    for (const auto& e : fs::recursive_directory_iterator(s.dir()))
        EXPECT_NE(e.path().filename(), "pwned") << e.path();
    if (plat::directory_exists(temp)) {
        EXPECT_TRUE(fs::is_empty(temp)) << "the temporary folder is left over";
    }

    // No output shows or holds a secret; the plain archive entries and the
    // drawing without its references convert.
    std::set<std::string> outputs;
    if (plat::directory_exists(out))
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            if (!e.is_regular_file())
                continue;
            const std::string path = e.path().string();
            outputs.insert(e.path().filename().string());
            EXPECT_EQ(secret_share(path), 0.0) << path << " shows the secret picture";
            EXPECT_EQ(text_of(path).find(hostile::kSecretText), std::string::npos) << path << " holds the secret text";
        }
    const std::string ext = plat::lower_ascii(launch.ext);
    for (const char* stem : {"refs", "ok", "fine"})
        EXPECT_TRUE(outputs.count(std::string(stem) + "." + ext)) << stem << "." << ext << ": " << parsed.raw;
    for (const char* office : launch.office) {
        const std::string name = plat::change_file_ext(plat::extract_file_name(office), "." + ext);
        EXPECT_TRUE(outputs.count(name)) << name << ": " << parsed.raw;
    }

    // Each refused document fails with a line, and nothing under its name is
    // written; the run reaches its end.
    for (const char* name : kRefused) {
        const std::string path = src + "/" + name, stem = plat::change_file_ext(plat::extract_file_name(name), "");
        for (const auto& o : outputs)
            EXPECT_FALSE(o.starts_with(stem + ".") || o.starts_with(stem + "_")) << o;
        if (watch) {
            bool failed = false;
            for (const auto& line : parsed.lines)
                failed = failed || line.ends_with("File: " + path + "...Fail");
            EXPECT_TRUE(failed) << name << ": " << parsed.raw;
            continue;
        }
        const tvtest::FileReport* report = nullptr;
        for (const auto& [key, f] : parsed.files)
            if (f.body.find("): " + path + "#") != std::string::npos)
                report = &f;
        ASSERT_TRUE(report) << name << ": " << parsed.raw;
        EXPECT_EQ(report->end, "_fail") << name << ": " << report->body;
        // A reason may hold parentheses of its own.
        EXPECT_TRUE(std::regex_search(report->body, std::regex("Fail \\([^#]+\\)#|Error: [^#]+#")))
            << name << ": " << report->body;
    }
    if (!watch) {
        EXPECT_EQ(parsed.lines.back(), "*_total_done");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Launches, HostileDocumentRuns,
    ::testing::Values(Launch{"1", "PNG", {}, "RunToPNG"},
                      Launch{"1", "PDF", {"macro.doc", "linked.docx", "fields.rtf"}, "RunToPDF"},
                      Launch{"1", "EPS", {}, "RunToEPS"}, Launch{"1", "SVG", {}, "RunToSVG"},
                      Launch{"4", "PNG", {}, "WatchRunToPNG"}, Launch{"3", "PDF", {"fields.rtf"}, "ContextMenuRunToPDF"}),
    [](const ::testing::TestParamInfo<Launch>& info) { return std::string(info.param.name); });

} // namespace
