// Documents that try to reach beyond themselves, handed to the tool wrappers of
// build/bin/utl as the engine hands them: drawings naming other files, scripts,
// disguised playlists and GIS datasets, archives that unpack outside their
// folder, office files with links. Every row checks that the run leaves the
// folder of secrets as it was and that its output, if any, holds none of
// them: a signal colour for pictures, a marker text for texts.

#include "hostile_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kUtl = fs::path(TERVALON_BIN_DIR) / "utl";
using hostile::kSecretText;

std::string read_all(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

struct Ran {
    int exit = -1;
    std::string err;
};

/// argv without a shell in `cwd`, under `env` added to ours; stderr kept.
Ran spawn(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env = {})
{
    const fs::path err = cwd / ".stderr";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<std::string> vars = env;
    for (char** e = environ; *e; ++e)
        vars.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& v : vars)
        envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    Ran r;
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data()) == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.err = read_all(err);
    fs::remove(err);
    return r;
}

bool sh(const std::string& script, const fs::path& cwd) { return spawn({"/bin/sh", "-c", script}, cwd).exit == 0; }

std::string quoted(const fs::path& p)
{
    std::string s = "'";
    for (char c : p.string())
        s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return s + "'";
}

/// The names and bytes under a folder, links as their targets.
std::map<std::string, std::string> snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        m[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string()
                  : e.is_regular_file() ? read_all(e.path()) : "/";
    }
    return m;
}

/// The secrets every row tries to reach, the files some rows try to write or
/// delete, and the documents, made once; an output folder per test.
class HostileDocuments : public ::testing::Test {
protected:
    static inline fs::path root_, secret_;

    static void SetUpTestSuite()
    {
        char name[] = "/tmp/tv-hostile-XXXXXX";
        root_ = ::mkdtemp(name);
        secret_ = root_ / "secret";
        write_all(root_ / "make.py", hostile::kMakeFiles);
        if (spawn({"/usr/bin/python3", (root_ / "make.py").string(), secret_.string(), (root_ / "doc").string()}, root_)
                .exit != 0)
            ADD_FAILURE() << "the documents could not be made";
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    fs::path doc_, out_;
    std::map<std::string, std::string> before_;

    void SetUp() override
    {
        doc_ = root_ / "doc";
        out_ = root_ / ("out-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(out_);
        before_ = snapshot(secret_);
    }
    void TearDown() override
    {
        EXPECT_EQ(snapshot(secret_), before_) << "the folder of secrets changed";
        EXPECT_FALSE(fs::exists(root_ / "pwned")) << "a document wrote outside its job";
    }

    /// "@S" is the folder of secrets, "@D" the document's, "@O" the output's.
    std::string fill(std::string s) const
    {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"@S", secret_.string()},
                                         {"@D", doc_.string()}, {"@O", out_.string()}})
            for (size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
                s.replace(at, key.size(), value);
        return s;
    }
    void put(const std::string& name, const std::string& content) const { write_all(doc_ / name, fill(content)); }
    Ran wrapper(const std::string& name, const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        std::vector<std::string> argv = {(kUtl / name).string()};
        for (const auto& a : args)
            argv.push_back(fill(a));
        return spawn(argv, doc_, env);
    }
    static bool have(const char* program) { return ::access(program, X_OK) == 0; }

    /// Share of pixels of a colour, the secret's by default, in a picture (a
    /// PDF, PS or EPS is drawn by Ghostscript first); -1 when it cannot be read.
    double signal(const fs::path& file, const std::string& colour = "#ff00ff") const
    {
        fs::path picture = file;
        const std::string ext = file.extension().string();
        if (ext == ".pdf" || ext == ".ps" || ext == ".eps") {
            picture = out_ / "drawn.png";
            if (!sh("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r72 -sOutputFile=" +
                        quoted(picture) + " " + quoted(file),
                    out_))
                return -1;
        }
        const fs::path share = out_ / "share.txt";
        if (!sh("/usr/bin/convert " + quoted(picture) + "[0] -alpha off -fuzz 12% -fill black +opaque '" + colour +
                    "' -fill white -opaque '" + colour + "' -format '%[fx:mean]' info: > " + quoted(share),
                out_))
            return -1;
        return std::stod(read_all(share));
    }
    /// The text of an output: a PDF's as pdftotext finds it, else its bytes.
    std::string text_of(const fs::path& file) const
    {
        if (file.extension() != ".pdf")
            return read_all(file);
        const fs::path txt = out_ / "text.txt";
        sh("/usr/bin/pdftotext " + quoted(file) + " " + quoted(txt), out_);
        return read_all(txt);
    }
    void expect_clean(const fs::path& file) const
    {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(signal(file), 0.0) << file << " shows the secret picture";
        EXPECT_EQ(text_of(file).find(kSecretText), std::string::npos) << file << " holds the secret text";
    }
};

TEST_F(HostileDocuments, SvgReachesNothingOutsideItsFolderInAnyConverter)
{
    if (!have("/usr/bin/inkscape") || !have("/usr/bin/rsvg-convert"))
        GTEST_SKIP() << "Inkscape or librsvg is missing";
    // Each converter that reads SVG, into each kind it writes.
    const struct {
        const char* wrapper;
        std::vector<std::string> args;
        const char* output;
    } rows[] = {
        {"ink/inkscape.exe", {"-f", "@D/refs/refs.svg", "-z", "--export-png=@O/ink.png"}, "ink.png"},
        {"ink/inkscape.exe", {"-f", "@D/refs/refs.svg", "-z", "--export-pdf=@O/ink.pdf"}, "ink.pdf"},
        {"ink/inkscape.exe", {"-f", "@D/refs/refs.svg", "-z", "--export-eps=@O/ink.eps"}, "ink.eps"},
        {"ink/inkscape.exe", {"-f", "@D/refs/refs.svg", "--export-plain-svg=@O/ink.svg"}, "ink.svg"},
        {"ink/inkscape.exe", {"-f", "@D/entity.svg", "-z", "--export-pdf=@O/entity.pdf"}, "entity.pdf"},
        {"convert.bin", {"-density", "96", "@D/refs/refs.svg", "@O/magick.png"}, "magick.png"},
        {"resvg.exe", {"--background", "white", "--dpi", "96", "@D/refs/refs.svg", "@O/resvg.png"}, "resvg.png"},
        {"svg/rsvgconvert.bin", {"-f", "pdf", "-o", "@O/rsvg.pdf", "@D/refs/refs.svg"}, "rsvg.pdf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.wrapper) + " " + row.output);
        const Ran r = wrapper(row.wrapper, row.args);
        ASSERT_EQ(r.exit, 0) << r.err;
        expect_clean(out_ / row.output);
        const std::string out = read_all(out_ / row.output);
        EXPECT_EQ(out.find(secret_.string()), std::string::npos) << "the output still names the secret";
    }
    // The entity's own text stays; librsvg refuses the document outright.
    EXPECT_NE(text_of(out_ / "entity.pdf").find("kept"), std::string::npos);
    const Ran r = wrapper("resvg.exe", {"@D/entity.svg", "@O/entity.png"});
    EXPECT_NE(r.exit, 0);
    EXPECT_FALSE(fs::exists(out_ / "entity.png"));
}

TEST_F(HostileDocuments, ImageMagickPolicyRefusesTheReadersThatReachOtherFiles)
{
    if (!have("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    // The policy as the wrappers set it, and the system policy merged in.
    const std::vector<std::string> env = {"MAGICK_CONFIGURE_PATH=" + (kUtl / "magick").string()};
    put("list.txt", "@S/secret.png\n");
    put("script.msl", "<?xml version=\"1.0\"?><image><read filename=\"@S/secret.png\"/>"
                      "<write filename=\"@S/../pwned\"/></image>");
    for (const std::string source :
         {"mvg:@D/script.mvg", "msl:@D/script.msl", "text:@S/secret.txt", "label:@@S/secret.txt",
          "caption:@@S/secret.txt", "pango:@@S/secret.txt", "tile:@S/secret.png", "vid:@S/*.png",
          "file://@S/secret.png", "@@D/list.txt",
          "msvg:@D/refs/refs.svg", "svg:@D/refs/refs.svg"}) {
        const Ran r = spawn({"/usr/bin/convert", "-size", "16x16", fill(source), fill("@O/out.png")}, doc_, env);
        EXPECT_NE(r.exit, 0) << source;
        EXPECT_NE(r.err.find("security policy"), std::string::npos) << source << ": " << r.err;
        EXPECT_FALSE(fs::exists(out_ / "out.png")) << source;
    }
    // Generated pictures and SVG output stay open; SVG is read only through
    // the wrapper, which hands it to Inkscape as a cleaned copy.
    EXPECT_EQ(spawn({"/usr/bin/convert", "-size", "8x8", "xc:red", fill("@O/red.svg")}, doc_, env).exit, 0);
    EXPECT_EQ(spawn({"/usr/bin/convert", fill("@O/red.svg"), fill("@O/red.png")}, doc_, env).exit, 1);
}

TEST_F(HostileDocuments, ConverterRefusesScriptsAndTakesNamesLiterally)
{
    if (!have("/usr/bin/convert") || !have("/usr/bin/gm"))
        GTEST_SKIP() << "ImageMagick or GraphicsMagick is missing";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"@D/script.mvg", "@O/a.png"}, {"@D/script.png", "@O/b.tif"}, {"@D/script.mvg", "@O/c.pdf"}}) {
        const Ran r = wrapper("convert.bin", args);
        EXPECT_EQ(r.exit, 1) << args[0];
        EXPECT_NE(r.err.find("drawing script"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(out_));
    // A colon, brackets or a percent sign in a name are the name.
    sh("/usr/bin/convert -size 4x4 xc:blue " + quoted(doc_ / "x:y[0].png"), doc_);
    const Ran r = wrapper("convert.bin", {"@D/x:y[0].png", "@O/p%d [1].tif"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::exists(out_ / "p%d [1].tif"));
}

TEST_F(HostileDocuments, DisguisedGisDatasetsAndPlaylistsAreNotFollowed)
{
    if (!have("/usr/bin/gdal_translate") || !have("/usr/bin/ffmpeg"))
        GTEST_SKIP() << "GDAL or ffmpeg is missing";
    put("remote.mif", "<OGRVRTDataSource><OGRVRTLayer name=\"r\"><SrcDataSource>/vsicurl/http://127.0.0.1:9/"
                      "r.csv</SrcDataSource></OGRVRTLayer></OGRVRTDataSource>");
    put("plain.geojson", "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
                         "\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}]}");
    const struct {
        const char* wrapper;
        std::vector<std::string> args;
        const char* output;
    } rows[] = {
        {"kap_read.bin", {"@D/chart.kap", "@O/chart.ppm"}, "chart.ppm"},
        {"ntf/ntf_read.bin", {"@D/image.ntf", "@O/image.tif"}, "image.tif"},
        {"ogr/ogr2ogr.exe", {"-f", "dxf", "@O/points.dxf", "@D/points.mif"}, "points.dxf"},
        {"ogr/ogr2ogr.exe", {"-f", "dxf", "@O/remote.dxf", "@D/remote.mif"}, "remote.dxf"},
        {"ffmpeg.exe", {"-i", "@D/clip.dat", "-f", "image2", "@O/clip.png"}, "clip.png"},
        {"ffmpeg.exe", {"-i", "@D/list.dat", "-f", "image2", "@O/list.png"}, "list.png"},
        {"cmp_read.bin", {"@D/anim.fli", "@O/anim.tif", "100"}, "anim.tif"},
    };
    for (const auto& row : rows) {
        const Ran r = wrapper(row.wrapper, row.args);
        EXPECT_NE(r.exit, 0) << row.wrapper << " " << row.output;
        EXPECT_FALSE(fs::exists(out_ / row.output)) << row.output;
    }
    // An ordinary dataset still converts.
    const Ran r = wrapper("ogr/ogr2ogr.exe", {"-f", "dxf", "@O/plain.dxf", "@D/plain.geojson"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::exists(out_ / "plain.dxf"));
}

TEST_F(HostileDocuments, ArchivesUnpackOnlyPlainFilesIntoTheirFolder)
{
    if (!have("/usr/bin/7z") || !have("/usr/bin/unar"))
        GTEST_SKIP() << "7-Zip or unar is missing";
    fs::copy_file(doc_ / "links.tar", doc_ / "links.cbr", fs::copy_options::overwrite_existing);
    for (const char* archive : {"climb.zip", "links.tar", "links.cbr"})
        for (const char* mode : {"x", "e"}) {
            SCOPED_TRACE(std::string(mode) + " " + archive);
            const fs::path into = out_ / (std::string(mode) + archive);
            wrapper("7za.bin", {mode, "-y", "@D/" + std::string(archive), "-o" + into.string()});
            ASSERT_TRUE(fs::is_directory(into));
            bool plain_seen = false;
            for (const auto& e : fs::recursive_directory_iterator(into)) {
                EXPECT_FALSE(e.is_symlink()) << e.path();
                if (e.is_regular_file() && fs::file_size(e.path()) > 0) {
                    EXPECT_NE(read_all(e.path()), read_all(secret_ / "secret.png")) << e.path();
                }
                plain_seen = plain_seen || e.path().filename() == "ok.png" || e.path().filename() == "fine.png";
            }
            EXPECT_TRUE(plain_seen) << "the plain entry is unpacked";
        }
}

TEST_F(HostileDocuments, ModelsPlotsAndDrawingsNamingOtherFilesAreNotRead)
{
    if (!have("/usr/bin/gerbv") || !have("/usr/bin/assimp") || !have("/usr/bin/fig2dev"))
        GTEST_SKIP() << "gerbv, assimp or fig2dev is missing";
    const struct {
        const char* wrapper;
        std::vector<std::string> args;
        const char* output;
    } refused[] = {
        {"gerbv.exe", {"@D/board.gbr", "-xpdf", "-o@O/board.pdf"}, "board.pdf"},
        {"sc/sc.exe", {"@D/board.gbr", "@O/board.tif", "tif"}, "board.tif"},
        {"assimp64/assimp.exe", {"export", "@D/model.gltf", "@O/model.stl"}, "model.stl"},
        {"assimp64/assimp.exe", {"export", "@D/model.obj", "@O/obj.stl"}, "obj.stl"},
    };
    for (const auto& row : refused) {
        const Ran r = wrapper(row.wrapper, row.args);
        EXPECT_EQ(r.exit, 1) << row.wrapper << ": " << r.err;
        EXPECT_NE(r.err.find("outside its folder"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out_ / row.output)) << row.output;
    }
    // The drawing converts without the outside picture, with its own.
    const Ran r = wrapper("uni/uniconvertor.cmd", {"@D/drawing.fig", "@O/drawing.ps"});
    ASSERT_EQ(r.exit, 0) << r.err;
    expect_clean(out_ / "drawing.ps");
    EXPECT_GT(signal(out_ / "drawing.ps", "#00ff00"), 0.0);
    EXPECT_NE(r.err.find("left out the picture"), std::string::npos) << r.err;
}

TEST_F(HostileDocuments, OfficeDocumentsRunNoMacroAndFollowNoLink)
{
    if (!have("/usr/bin/soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    // One start of LibreOffice for all three, through the bare-name stand-in
    // whose profile and RTF copy the other office wrappers share.
    const Ran r = wrapper("shims/soffice.bin", {"--headless", "--convert-to", "pdf", "--outdir", "@O", "@D/macro.doc",
                                                "@D/linked.docx", "@D/fields.rtf"});
    EXPECT_EQ(r.exit, 0) << r.err;
    for (const char* pdf : {"macro.pdf", "linked.pdf", "fields.pdf"}) {
        SCOPED_TRACE(pdf);
        expect_clean(out_ / pdf);
        EXPECT_TRUE(sh("test \"$(/usr/bin/pdfimages -list " + quoted(out_ / pdf) + " | wc -l)\" -eq 2", out_))
            << "a picture came in";
    }
    const std::string fields = text_of(out_ / "fields.pdf");
    EXPECT_NE(fields.find("old text"), std::string::npos) << fields;
    EXPECT_NE(r.err.find("left out a field"), std::string::npos) << r.err;
}

} // namespace
