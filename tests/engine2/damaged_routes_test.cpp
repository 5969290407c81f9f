// Every way a file is read, and every whole-file conversion, fed what a
// user's folder holds besides good files: one the outside tool made, cut at
// half; an empty one; and words under a binary format's name. One run of
// Dravik8 for each output format takes all of its cases and a good file or
// two: each case fails with a reason in words, none is reported done, the good
// files still convert, no output or temporary file of a failed one is left,
// and no source changes. A PostScript program that never ends fails after the
// Ghostscript time limit, and the run goes on.
#include "run_util.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace {

using tvtest::sh;

/// One form of a file: its name in the run and why it fails, which the
/// failure line must hold.
struct Case {
    std::string name;
    std::string why;
};

/// A format and the outputs whose route it is tested on.
struct Route {
    const char* ext;
    std::vector<const char*> dests;
    // Each why is a part of the failure line's reason, or several parted by
    // "|", one for each route that reason may come from.
    const char* cut_why;   ///< the file cut at half; nullptr: none (a cut text is still text; no tool here writes it)
    const char* text_why;  ///< words under its name; nullptr: no text form (a text format)
};

const char* const kCutShort = "the file is cut short";

// The reasons of outside programs are their own lines; the engine's own
// checks and codecs say where the file ends.
const Route kRoutes[] = {
    // Pictures the engine's codecs, libvips, libheif and the JPEG XL, JPEG XR
    // and WebP tools read.
    {"png", {"PNG"}, kCutShort, "not a PNG file"},
    {"jpg", {"PNG"}, "Bogus Huffman table", "not a JPG file"},
    {"bmp", {"PNG"}, "cut short in its pixel data", "not a BMP file"},
    {"gif", {"PNG", "WEBP"}, "cut short in its image data", "not a GIF file"},
    {"tif", {"PNG"}, "its image directory lies outside the file", "not a TIFF file"},
    {"pcx", {"PNG"}, kCutShort, "not a PCX file"},
    {"dcx", {"PNG"}, "damaged or cut short", "not a DCX file|improper image header"},
    {"tga", {"PNG"}, kCutShort, "not a TGA file"},
    {"ppm", {"PNG"}, "cut short in its pixel data", "not a PPM file"},
    {"wbmp", {"PNG"}, kCutShort, "not a WBMP file"},
    {"ico", {"PNG"}, "cut short in its pixel data", "not an ICO file"},
    {"psd", {"PNG"}, kCutShort, "not a Photoshop file"},
    {"psb", {"PNG"}, kCutShort, "improper image header"},
    {"exr", {"PNG"}, kCutShort, "is not an image file"},
    // A rare format of the multi-format converter.
    {"ras", {"PNG"}, "insufficient image data", "improper image header"},
    {"webp", {"PNG"}, "not a WebP file", "not a WebP file"},
    {"avif", {"PNG"}, "Truncated data", "BMFF parsing failed"},
    {"jxl", {"PNG"}, "truncated", "failed"},
    {"heic", {"PNG"}, "ImageMagick read no picture from it", "ImageMagick read no picture from it"},
    {"jp2", {"PNG"}, "Failed to decode", "not a known file format"},
    {"jxr", {"PNG"}, "damaged or cut short", "damaged or cut short"},
    // No tool here writes camera files: the camera reader's own tests cut them.
    {"nef", {"PNG"}, nullptr, "not a camera RAW file"},
    {"cr2", {"PNG"}, nullptr, "not a camera RAW file"},
    {"dcm", {"PNG", "FITS"}, "cut short|insufficient image data", "not a DICOM file"},
    {"fits", {"PNG", "FITS"}, kCutShort, "not supported"},
    // Documents and drawings: Ghostscript, LibreOffice, libgxps, DjVuLibre,
    // Inkscape, libwmf, the DXF, plotter and board converters, GDAL.
    {"pdf", {"PNG", "PDF", "SVG"}, kCutShort, "not a PDF file"},
    {"ps", {"PNG", "PDF"}, kCutShort, nullptr},
    {"eps", {"PNG", "PDF", "SVG"}, kCutShort, nullptr},
    {"ai", {"PNG", "PDF"}, kCutShort, nullptr},
    {"xps", {"PNG", "PDF"}, "not found in archive", "not found in archive"},
    {"docx", {"PNG", "PDF"}, "could not be loaded", "no RTF or Word document"},
    {"doc", {"PNG"}, "could not be loaded", "no RTF or Word document"},
    {"rtf", {"PNG"}, "could not be loaded", nullptr},
    {"txt", {"PDF"}, nullptr, nullptr},
    {"djvu", {"PNG", "PDF"}, "Cannot decode document", "Cannot decode document"},
    {"svg", {"PNG", "PDF"}, kCutShort, nullptr},
    {"svgz", {"PNG"}, kCutShort, nullptr},
    {"emf", {"PNG", "PDF"}, kCutShort, "this isn't a wmf file"},
    {"wmf", {"PNG", "PDF"}, kCutShort, "this isn't a wmf file"},
    {"dxf", {"PNG", "PDF", "SVG", "STL"}, "Invalid tag", nullptr},
    {"gbr", {"PNG", "PDF"}, kCutShort, nullptr},
    {"plt", {"PNG", "PDF"}, "hp2xx cannot read", nullptr},
    {"geojson", {"PNG", "PDF"}, "Unable to open datasource", nullptr},
    {"kml", {"PNG"}, "Unable to open datasource", nullptr},
    {"shp", {"PNG"}, "Unable to open datasource", "Unable to open datasource"},
    // Archives, whose pictures are read one by one, and video.
    {"zip", {"PNG"}, "cut short", "not an archive 7-Zip can open"},
    {"7z", {"PNG"}, "the archive is cut short", "not an archive 7-Zip can open"},
    {"tar", {"PNG"}, "cut short in its pixel data", "not an archive 7-Zip can open"},
    {"avi", {"PNG"}, "not a video file that can be read", "not a video file that can be read"},
    // Models: the engine's own checks, then assimp.
    {"stl", {"PNG", "STL"}, kCutShort, "not an STL file"},
    {"ply", {"PNG", "STL"}, kCutShort, "Incorrect magic number"},
    {"obj", {"PNG"}, "Failed to load file", "At least one mesh must be there"},
    {"3ds", {"PNG", "STL"}, "Chunk is too large", "Chunk is too large"},
};

/// Whole files as the outside tools write them, made once for the suite.
const char* const kMakeWholeFiles = R"(set -e
im=/usr/bin/convert
$im -size 48x32 gradient:red-blue g.png
for e in jpg bmp gif pcx dcx tga ppm wbmp ico psd psb exr fits ras; do $im g.png w.$e; done
$im g.png -compress lzw w.tif
cp g.png w.png
cwebp -quiet g.png -o w.webp
avifenc g.png w.avif >/dev/null
cjxl --quiet g.png w.jxl 2>/dev/null
heif-enc -q 50 g.png -o w.heic >/dev/null
opj_compress -i g.png -o w.jp2 >/dev/null
$im g.png -compress none plain.tif && JxrEncApp -i plain.tif -o w.jxr >/dev/null && rm plain.tif
img2dcm w.jpg w.dcm
printf '%%!PS\n<< /PageSize [100 100] >> setpagedevice 10 10 moveto 90 90 lineto stroke showpage\n' > d.ps
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o w.pdf d.ps
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -o w.ps d.ps
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -o w.eps d.ps
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=xpswrite -o w.xps d.ps
cp w.pdf w.ai
printf '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><rect x="5" y="5" width="90" '\
'height="40" fill="red"/><circle cx="50" cy="25" r="10" fill="blue"/></svg>\n' > w.svg
gzip -c w.svg > w.svgz
inkscape w.svg -o w.emf 2>/dev/null
inkscape w.svg -o w.wmf 2>/dev/null
printf 'G04 outline*\n%%FSLAX24Y24*%%\n%%MOIN*%%\n%%ADD10C,0.010*%%\nD10*\nX0Y0D02*\nX10000Y0D01*\n'\
'X10000Y10000D01*\nX0Y10000D01*\nX0Y0D01*\nM02*\n' > w.gbr
printf 'IN;SP1;PU0,0;PD1000,0,1000,1000,0,1000,0,0;PU;SP0;\n' > w.plt
printf '{"type":"FeatureCollection","features":[{"type":"Feature","properties":{},"geometry":'\
'{"type":"LineString","coordinates":[[0,0],[1,1],[2,0]]}}]}\n' > w.geojson
ogr2ogr -f DXF w.dxf w.geojson
ogr2ogr -f KML w.kml w.geojson
ogr2ogr -f "ESRI Shapefile" shp w.geojson && mv shp/w.shp w.shp && rm -r shp
printf 'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n'\
'facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n' > good.stl
assimp export good.stl w.stl -fstlb >/dev/null
for e in ply obj 3ds; do assimp export good.stl w.$e >/dev/null; done
sed -i '/^mtllib/d' w.obj && rm -f w.mtl
mkdir pack && cp g.png pack/ && $im -size 100x100 gradient:red-blue pack/big.ppm
(cd pack && 7z a -tzip -bd ../w.zip g.png >/dev/null && 7z a -bd ../w.7z g.png >/dev/null && tar cf ../w.tar big.ppm) && rm -r pack
ffmpeg -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -t 2 -c:v mpeg4 w.avi
printf 'A line of text for the document.\nAnd a second one.\n' > w.txt
for e in docx doc rtf; do soffice --headless --convert-to $e w.txt >/dev/null 2>&1; done
c44 w.jpg w.djvu
rm d.ps w.txt
)";

const char* const kGenericReasons[] = {"no reader could make a picture of it", "the conversion gave no result",
                                       "the conversion wrote no file", "ERRORS:"};

/// Sets an environment variable for the programs a test starts, and puts the
/// old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

/// Processes still running whose command line names `text`.
std::vector<std::string> processes_naming(const std::string& text)
{
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : line)
            if (c == '\0')
                c = ' ';
        if (line.find(text) != std::string::npos)
            found.push_back(pid + ": " + line);
    }
    return found;
}

class DamagedRoutes : public tvtest::RunFixture {
protected:
    static inline std::string whole_, missing_;
    static inline bool made_ = false;
    std::string tmp = s.path("tmp");

    static void SetUpTestSuite()
    {
        for (const char* p : {"/usr/bin/gs", "/usr/bin/soffice", "/usr/bin/assimp", "/usr/bin/img2dcm",
                              "/usr/bin/inkscape", "/usr/bin/ogr2ogr", "/usr/bin/ffmpeg", "/usr/bin/c44",
                              "/usr/bin/JxrEncApp", "/usr/bin/heif-enc", "/usr/bin/cjxl", "/usr/bin/avifenc"})
            if (::access(p, X_OK) != 0)
                missing_ = p;
        if (!missing_.empty())
            return;
        char templ[] = "/tmp/tv_damaged_routes_XXXXXX";
        whole_ = ::mkdtemp(templ);
        made_ = sh("cd " + plat::shell_quote(whole_) + " && " + kMakeWholeFiles);
    }
    static void TearDownTestSuite()
    {
        if (!whole_.empty())
            std::filesystem::remove_all(whole_);
    }
    void SetUp() override
    {
        if (!missing_.empty())
            GTEST_SKIP() << missing_ << " is not installed";
        ASSERT_TRUE(made_) << "the tools did not make the whole files";
        RunFixture::SetUp();
        plat::force_directories(tmp);
    }
    std::vector<std::string> listed(const std::string& folder) const
    {
        return plat::directory_exists(folder) ? plat::list_folder(folder) : std::vector<std::string>{};
    }
    /// The report whose header names the source `name` (itself or as an
    /// archive's).
    static const tvtest::FileReport* report_of(const tvtest::ParsedLog& log, const std::string& name)
    {
        for (const auto& [key, f] : log.files) {
            const std::string header = f.body.substr(0, f.body.find('#', 1) + 1);
            if (header.find("/" + name + "#") != std::string::npos ||
                header.find(" (" + name + ")#") != std::string::npos)
                return &f;
        }
        return nullptr;
    }
    /// One run to `dest` over the cases and good files: each case fails with
    /// its reason, the good files convert, nothing else is written or left.
    void run_to(const std::string& dest, const std::vector<Case>& cases, const std::vector<std::string>& goods)
    {
        SCOPED_TRACE(dest);
        std::vector<std::string> files, before;
        for (const Case& c : cases) {
            files.push_back(src + "/" + c.name);
            before.push_back(bytes(files.back()));
        }
        files.insert(files.end(), goods.begin(), goods.end());
        write_list(files);
        j = tvtest::Job();
        RunFixture::SetUp();
        j.set("Main", "Dest_ext", dest);
        plat::delete_file(log);
        std::filesystem::remove_all(out);
        const ScopedEnv private_tmp("TMPDIR", tmp);
        const auto parsed = run();
        ASSERT_EQ(parsed.files.size(), files.size()) << parsed.raw;
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const tvtest::FileReport* f = report_of(parsed, c.name);
            ASSERT_NE(f, nullptr) << parsed.raw;
            EXPECT_EQ(f->end, "_fail") << f->body;
            // "Fail (why)" or "Error: Could not convert file (why)"
            const size_t open = f->body.find("Fail (") != std::string::npos ? f->body.find("Fail (")
                                                                             : f->body.find("Could not convert file (");
            ASSERT_NE(open, std::string::npos) << f->body;
            const size_t from = f->body.find('(', open) + 1;
            const std::string why = f->body.substr(from, f->body.find(")#", from) - from);
            bool named = false;
            for (size_t at = 0; at <= c.why.size();) {
                const size_t bar = std::min(c.why.find('|', at), c.why.size());
                named = named || why.find(c.why.substr(at, bar - at)) != std::string::npos;
                at = bar + 1;
            }
            EXPECT_TRUE(named) << f->body;
            for (const char* generic : kGenericReasons)
                EXPECT_NE(why, generic) << f->body;
            EXPECT_EQ(bytes(files[i]), before[i]);
        }
        std::vector<std::string> written;
        for (const std::string& good : goods) {
            const std::string name = plat::extract_file_name(good);
            EXPECT_EQ(report_of(parsed, name)->end, "_done") << parsed.raw;
            written.push_back(name.substr(0, name.find('.')) + "." + plat::lower_ascii(dest));
        }
        std::vector<std::string> made = listed(out);
        std::sort(made.begin(), made.end());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(made, written);
        EXPECT_TRUE(listed(s.path("temp")).empty()) << ::testing::PrintToString(listed(s.path("temp")));
        EXPECT_TRUE(listed(tmp).empty()) << ::testing::PrintToString(listed(tmp));
    }
};

TEST_F(DamagedRoutes, EveryRouteFailsEachDamagedEmptyOrMisnamedFileWithItsReason)
{
    std::map<std::string, std::vector<Case>> by_dest;
    for (const Route& r : kRoutes) {
        const std::string ext = std::string(".") + r.ext;
        ASSERT_TRUE(plat::write_file_bytes(src + "/empty" + ext, ""));
        if (r.cut_why) {
            const std::string whole = bytes(whole_ + "/w." + r.ext);
            ASSERT_GT(whole.size(), 1u) << r.ext;
            ASSERT_TRUE(plat::write_file_bytes(src + "/cut" + ext, whole.substr(0, whole.size() / 2)));
        }
        if (r.text_why) {
            ASSERT_TRUE(plat::write_file_bytes(src + "/text" + ext, "just some words\n"));
        }
        for (const std::string dest : r.dests) {
            auto& cases = by_dest[dest];
            cases.push_back({"empty" + ext, "the file is empty"});
            if (r.cut_why)
                cases.push_back({"cut" + ext, r.cut_why});
            // Words under a picture's name are read once, to a picture.
            if (r.text_why && dest == "PNG")
                cases.push_back({"text" + ext, r.text_why});
        }
    }
    const std::string good_png = src + "/good.png", good_stl = src + "/good.stl", film = src + "/film.avi";
    ASSERT_TRUE(plat::copy_file(whole_ + "/g.png", good_png));
    ASSERT_TRUE(plat::copy_file(whole_ + "/good.stl", good_stl));
    ASSERT_TRUE(plat::copy_file(whole_ + "/w.avi", film));
    for (const auto& [dest, cases] : by_dest) {
        if (dest == "STL")
            run_to(dest, cases, {good_stl});
        else if (dest == "PNG") // a whole video reads beside its cut copy
            run_to(dest, cases, {good_png, film});
        else
            run_to(dest, cases, {good_png});
    }
}

TEST_F(DamagedRoutes, AGhostscriptRunThatNeverEndsFailsAfterItsTimeLimit)
{
    ASSERT_TRUE(plat::write_file_bytes(src + "/loop.ps", "%!PS\n{} loop\n"));
    ASSERT_TRUE(
        plat::write_file_bytes(src + "/loop.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{} loop\n"));
    ASSERT_TRUE(plat::copy_file(whole_ + "/g.png", src + "/good.png"));
    const ScopedEnv limit("TERVALON_GS_SECONDS", "2");
    const std::string why = "Ghostscript failed: the document took longer than 2 s and was ended";
    // Read to a picture, and converted whole.
    for (const char* dest : {"PNG", "PDF"})
        run_to(dest, {{"loop.ps", why}, {"loop.eps", why}}, {src + "/good.png"});
    EXPECT_TRUE(processes_naming(src + "/loop.").empty())
        << ::testing::PrintToString(processes_naming(src + "/loop."));
}

} // namespace
