// Readers through one outside program: each row makes a file with a packaged
// encoder, reads it through the reading step and compares the pixels with the
// decoder's own (or the source's, where the encoding is lossless). A row whose
// tools are missing is skipped.
#include "../engine2/run_util.h"
#include "peer_tools.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_tools.h"

#include <functional>

namespace {

using tv::TQelRead;
using tvtest::have_program;
using tvtest::sh;

std::string sq(const std::string& s) { return plat::shell_quote(s); }
const std::string kIm = "/usr/bin/convert";

// Raw RGBA without a header, four bytes a pixel, so a 60x40 page gives 9600 bytes. The [page]
// suffix counts from 0, and a picture without alpha comes out opaque, which lets RGB and RGBA
// files be compared byte by byte.
std::string rgba_of(const std::string& file, int page = 0)
{
    return tvtest::run_capture({tvtest::kConvert, file + "[" + std::to_string(page) + "]", "-depth", "8", "rgba:-"});
}

int max_difference(const std::string& a, const std::string& b)
{
    // 256 lies above any difference two bytes can have (0 to 255), so a failed, empty dump can't
    // pass as equal pixels, even when both dumps are empty.
    if (a.size() != b.size() || a.empty())
        return 256;
    int worst = 0;
    // The casts matter where char is signed: 0x80 and 0x7F would otherwise differ by 255 instead
    // of 1.
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])));
    return worst;
}

/// A fresh scratch with the engine's temporary folder, the program folder at
/// the build, and a reader on default settings.
struct ToolRead : ::testing::Test {
    tvtest::Scratch s;
    tv::TMainSettings settings;
    TQelRead reader;
    void SetUp() override
    {
        ::setenv("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR, 1);
        plat::force_directories(s.path("temp"));
        // The same folder goes to the engine's global setting and to the reader's settings, so
        // that strays left through either one show up in temp_left().
        tv::set_declare_temp_folder(s.path("temp/"));
        settings.SetDefault();
        settings.temp_folder = s.path("temp/");
        // The reader holds a pointer to the fixture's settings, so later changes reach it;
        // settings is declared before reader and so outlives it.
        reader.pSettings = &settings;
        if (!have_program(kIm))
            GTEST_SKIP() << "ImageMagick missing";
    }
    // GoogleTest runs this even after a skip in SetUp, so the variable doesn't reach later tests
    // of the same process.
    void TearDown() override { ::unsetenv("TERVALON_PROGRAM_DIR"); }
    int read(const std::string& file)
    {
        reader.s_file = file;
        reader.o_file = tv::temp_path() + ".tif";
        return reader.Read();
    }
    std::string source_png()
    {
        const std::string png = s.path("src.png");
        // The fixed seed repeats the same plasma, and PNG colour type 2 forces plain RGB without
        // palette or alpha.
        sh(kIm + " -seed 3 -size 60x40 plasma:red-blue -depth 8 -define png:color-type=2 " + sq(png));
        return png;
    }
    std::vector<std::string> temp_left() { return plat::list_folder(s.path("temp")); }
};

struct Row {
    const char* name;
    std::vector<std::string> needs;
    /// Makes the source (returned) and the oracle file.
    std::function<std::string(ToolRead&, std::string& oracle)> make;
    int tolerance;
};

TEST_F(ToolRead, EachDecoderGivesItsPixels)
{
    const std::vector<Row> rows = {
        {"EXR", {},
         [](ToolRead& t, std::string& oracle) {
             // ImageMagick's own decoding, written as an image, is the oracle.
             sh(kIm + " " + sq(t.source_png()) + " " + sq(t.s.path("a.exr")));
             // EXR holds linear light as floats, so the way back to 8 bits need not give the PNG's
             // bytes; the oracle comes from the encoded file instead.
             oracle = t.s.path("oracle.tif");
             sh(kIm + " " + sq(t.s.path("a.exr")) + " -depth 8 " + sq(oracle));
             return t.s.path("a.exr");
         },
         0},
        {"HDR", {},
         [](ToolRead& t, std::string& oracle) {
             sh(kIm + " " + sq(t.source_png()) + " " + sq(t.s.path("a.hdr")));
             oracle = t.s.path("oracle.tif");
             sh(kIm + " " + sq(t.s.path("a.hdr")) + " -depth 8 " + sq(oracle));
             return t.s.path("a.hdr");
         },
         0},
        {"JPEG XL lossless", {"/usr/bin/cjxl", "/usr/bin/djxl"},
         [](ToolRead& t, std::string& oracle) {
             oracle = t.source_png();
             sh("/usr/bin/cjxl -q 100 --quiet " + sq(oracle) + " " + sq(t.s.path("a.jxl")));
             return t.s.path("a.jxl");
         },
         0},
        {"DDS", {},
         [](ToolRead& t, std::string& oracle) {
             oracle = t.source_png();
             // Uncompressed DDS keeps the bytes as they are; block compression would be lossy and
             // break the zero tolerance against the PNG.
             sh(kIm + " " + sq(oracle) + " -define dds:compression=none " + sq(t.s.path("a.dds")));
             return t.s.path("a.dds");
         },
         0},
        {"NITF", {"/usr/bin/gdal_translate"},
         [](ToolRead& t, std::string& oracle) {
             oracle = t.source_png();
             sh("/usr/bin/gdal_translate -q -of NITF " + sq(oracle) + " " + sq(t.s.path("a.ntf")));
             return t.s.path("a.ntf");
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // all_of is true for an empty list, so rows without needs run. A missing tool passes over
        // its row only, whereas GTEST_SKIP would return from the whole test.
        if (!std::all_of(row.needs.begin(), row.needs.end(), have_program)) {
            std::printf("  skipped: %s (tool missing)\n", row.name);
            continue;
        }
        std::string oracle;
        const std::string source = row.make(*this, oracle);
        // The rows ignore what sh returns, so a failed encoder is caught here.
        ASSERT_TRUE(plat::file_exists(source));
        ASSERT_EQ(read(source), TQelRead::kOk);
        // Byte counts alone can't tell 60x40 from 40x60, both 9600 bytes, so the sizes are
        // compared too.
        EXPECT_EQ(tvtest::identify_format(reader.o_file, "%wx%h"), tvtest::identify_format(oracle, "%wx%h"));
        EXPECT_LE(max_difference(rgba_of(reader.o_file), rgba_of(oracle)), row.tolerance);
        // With the output gone, whatever remains is an intermediate file the reader left.
        plat::delete_file(reader.o_file);
        EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
    }
}

TEST_F(ToolRead, AvifThroughTheImageConverter)
{
    if (!have_program("/usr/bin/avifenc"))
        GTEST_SKIP() << "avifenc missing";
    const std::string png = source_png(), avif = s.path("a.avif");
    ASSERT_TRUE(sh("/usr/bin/avifenc -l -s 10 " + sq(png) + " " + sq(avif) + " >/dev/null"));
    reader.s_file = avif;
    reader.o_file = tv::temp_path() + ".tif";
    // im_read is called directly, so no other step that Read might choose can supply the pixels.
    // ImageMagick's own decoding of the AVIF is the oracle.
    ASSERT_EQ(reader.im_read(), TQelRead::kOk);
    EXPECT_EQ(max_difference(rgba_of(reader.o_file), rgba_of(avif)), 0);
}

TEST_F(ToolRead, JpegXrKeepsTheConvertersTransparency)
{
    if (!have_program("/usr/bin/JxrEncApp") || !have_program("/usr/bin/JxrDecApp"))
        GTEST_SKIP() << "jxrlib tools missing";
    // A 32-bit BMP with alpha, encoded losslessly with its alpha plane.
    const std::string bmp = s.path("a.bmp"), jxr = s.path("a.jxr");
    // The white-to-black gradient has its alpha switched off, so its brightness becomes the
    // opacity of the red-blue one. The version 4 BMP header is needed to hold the alpha mask.
    ASSERT_TRUE(sh(kIm + " -size 40x20 gradient:red-blue \\( -size 40x20 gradient:white-black \\) -alpha off "
                         "-compose copy_opacity -composite -define bmp:format=bmp4 " + sq(bmp)));
    ASSERT_TRUE(sh("/usr/bin/JxrEncApp -i " + sq(bmp) + " -o " + sq(jxr) + " -q 1 -a 1 >/dev/null 2>&1"));
    reader.s_file = jxr;
    reader.o_file = tv::temp_path() + ".tif";
    if (reader.f300_plus() != TQelRead::kOk)
        GTEST_SKIP() << "the multi-format converter does not read JPEG XR in this build";
    plat::delete_file(reader.o_file);
    ASSERT_EQ(read(jxr), TQelRead::kOk);
    EXPECT_EQ(tvtest::identify_format(reader.o_file, "%[channels] %z"), "srgba 8");
}

TEST_F(ToolRead, SlidePageChoice)
{
    // Page 0: the largest, a two-colour label; page 1: the slide; page 2 smaller.
    const std::string tif = s.path("slide.tif"), vsi = s.path("slide.vsi");
    ASSERT_TRUE(sh(kIm + " -size 300x200 xc:white -fill black -draw 'rectangle 10,10 100,50' -type TrueColor " +
                   "\\( -seed 2 -size 200x150 plasma:green-purple \\) \\( -seed 4 -size 100x75 plasma:red-blue \\) "
                   "-depth 8 " + sq(tif)));
    // By area page 0 would win with 60000 pixels against 30000 and 7500, so an answer of 1 shows
    // that the two-colour label is passed over.
    EXPECT_EQ(tv::vsi_detail_page(tif), 1);
    ASSERT_TRUE(plat::copy_file(tif, vsi));
    ASSERT_EQ(read(vsi), TQelRead::kOk);
    EXPECT_EQ(tvtest::identify_format(reader.o_file, "%wx%h"), "200x150");
    EXPECT_EQ(rgba_of(reader.o_file), rgba_of(tif, 1));
    plat::delete_file(reader.o_file);
    // Only labels: the first page. Not a TIFF: nothing.
    const std::string labels = s.path("labels.tif");
    // The second page is larger, 1200 pixels against 600, so an answer of 0 shows that the
    // fallback takes the first page rather than the largest.
    ASSERT_TRUE(sh(kIm + " -size 30x20 xc:white -size 60x20 xc:black -type TrueColor TIFF:" + sq(labels)));
    EXPECT_EQ(tv::vsi_detail_page(labels), 0);
    plat::write_file_bytes(s.path("no.vsi"), "not a tiff");
    reader.s_file = s.path("no.vsi");
    reader.o_file = tv::temp_path() + ".tif";
    EXPECT_NE(reader.vsi_read(), TQelRead::kOk);
    EXPECT_TRUE(temp_left().empty());
}

class StubRun : public tvtest::RunFixture {};

TEST_F(StubRun, ToolsWithoutCounterpartFailTheirFiles)
{
    // Each source reaches a stub tool, whose failure is the file's.
    std::vector<std::string> files;
    for (const char* name : {"a.cpc", "a.flif", "a.pdn", "a.stp"}) {
        files.push_back(src + "/" + name);
        ASSERT_TRUE(plat::write_file_bytes(files.back(), "no such image here"));
    }
    write_list(files);
    j.set("Main", "Dest_ext", "PNG");
    const auto log = run();
    // Without this an empty log would pass, as the loop below would check nothing.
    ASSERT_EQ(log.files.size(), files.size());
    for (const auto& [key, f] : log.files) {
        EXPECT_EQ(f.end, "_fail") << f.body;
        EXPECT_NE(f.body.find("Reading file...Fail"), std::string::npos) << f.body;
    }
    EXPECT_TRUE(plat::list_folder(out).empty());
}

} // namespace
