// Drawings through a temporary PDF: the enlargement by the drawing's width,
// and the shared settings left as they were by the nested reading.
#include "engine/formats/qelread.h"
#include "engine/formats/read_vector.h"
#include "formats_test_util.h"
#include "reader_peers.h"

#include <cstdio>

namespace {

using tv::TQelRead;

TEST(VectorZoom, NarrowDrawingsAreEnlarged)
{
    const std::vector<std::tuple<std::string, int, int>> cases = {
        {";dxf;", 20, 5}, {";dxf;", 150, 1}, {";dxf;", 99, 1}, {";dxf;", 100, 1}, {";dxf;", 1, 100},
        {";dxf;", 0, 1},  // nothing measured
        {";kml;", 20, 1},
    };
    for (const auto& [key, width, factor] : cases) {
        SCOPED_TRACE(key + " " + std::to_string(width));
        EXPECT_EQ(tv::vector_zoom_factor(key, width), factor);
    }
}

TEST(VectorZoom, TheEnlargementStopsAtTheWidthOfThePage)
{
    // {key, drawn width, page width (mm), factor}: what shows of a drawing may
    // be far narrower than its page (a board outline of no width draws nothing).
    const std::vector<std::tuple<std::string, int, int, int>> cases = {
        {";gbr;", 1, 85, 1}, {";dxf;", 1, 20, 5}, {";dxf;", 20, 25, 4}, {";dxf;", 20, 0, 5}, {";dxf;", 20, 200, 1},
    };
    for (const auto& [key, width, page, factor] : cases) {
        SCOPED_TRACE(key + " " + std::to_string(width) + " " + std::to_string(page));
        EXPECT_EQ(tv::vector_zoom_factor(key, width, page), factor);
    }
}

// An 85 mm board whose outline has no width and whose only copper is one
// 0.8 mm pad: measured by what shows, it would be drawn a hundred times over.
constexpr const char* kBoard = "G04 outline of no width, one pad*\n%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.0000*%\n"
                               "%ADD11C,0.8000*%\nD10*\nX0Y0D02*\nX850000Y0D01*\nX850000Y850000D01*\n"
                               "X0Y850000D01*\nX0Y0D01*\nD11*\nX425000Y425000D03*\nM02*\n";

TEST(VectorRead, BoardIsDrawnAtThePagesSizeNotItsCopper)
{
    if (!tvtest::have_program("/usr/bin/gerbv") || !tvtest::have_program("/usr/bin/gs") || !tvtest::have_peers())
        GTEST_SKIP() << "gerbv, Ghostscript or ImageMagick missing";
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    reader.pSettings = &scratch.settings;
    const std::string board = scratch.path("board.gbr");
    tvtest::write_bytes(board, kBoard);
    reader.s_file = board;
    reader.o_file = tv::temp_path() + ".tif";
    ASSERT_EQ(reader.Read(), TQelRead::kOk) << reader.error_text;
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(tvtest::identify_format(reader.o_file, "%w %h").c_str(), "%d %d", &w, &h), 2);
    // 85 mm at the job's resolution, a few hundred pixels, not 33000.
    EXPECT_GT(w, 200);
    EXPECT_LT(w, 2000);
    EXPECT_NEAR(h, w, 2);
    plat::delete_file(reader.o_file);
    EXPECT_TRUE(scratch.temp_entries().empty()) << ::testing::PrintToString(scratch.temp_entries());
}

TEST(VectorRead, PageLargerThanALimitFailsWithTheSizeItAskedFor)
{
    if (!tvtest::have_program("/usr/bin/gs"))
        GTEST_SKIP() << "Ghostscript missing";
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    reader.pSettings = &scratch.settings;
    scratch.settings.adobe_res = 100;
    scratch.settings.adobe_extract_images = false;
    // 100 x 50 inches at 2400 dpi: 240000 x 120000 pixels.
    const std::string eps = scratch.path("poster.eps");
    tvtest::write_bytes(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 7200 3600\n"
                             "0 0 1 setrgbcolor 0 0 7200 3600 rectfill showpage\n");
    scratch.settings.vector_zoom = 2400;
    reader.s_file = eps;
    reader.o_file = tv::temp_path() + ".tif";
    EXPECT_NE(reader.Read(), TQelRead::kOk);
    EXPECT_NE(reader.error_text.find("240000 x 120000 pixels"), std::string::npos) << reader.error_text;
    EXPECT_FALSE(plat::file_exists(reader.o_file));
    EXPECT_TRUE(scratch.temp_entries().empty()) << ::testing::PrintToString(scratch.temp_entries());
}

TEST(VectorRead, EpsIsRenderedAndTheSharedSettingsStay)
{
    if (!tvtest::have_program("/usr/bin/gs") || !tvtest::have_peers())
        GTEST_SKIP() << "Ghostscript or ImageMagick missing";
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    reader.pSettings = &scratch.settings;
    tv::TMainSettings& s = scratch.settings;
    s.adobe_res = 72;
    s.adobe_color_res = 8;
    s.adobe_alpha = false;
    s.adobe_extract_images = true;
    const std::string eps = scratch.path("box.eps");
    tvtest::write_bytes(eps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 60 40\n"
                             "0 0 1 setrgbcolor 0 0 60 40 rectfill showpage\n");
    reader.s_file = eps;
    reader.o_file = tv::temp_path() + ".tif";
    ASSERT_EQ(reader.Read(), TQelRead::kOk);
    // Rendered in colour (the drawing's own depth), not in the job's grey.
    EXPECT_EQ(tvtest::identify_format(reader.o_file, "%[pixel:p{5,5}]"), "srgb(0,0,255)");
    EXPECT_EQ(s.adobe_res, 72);
    EXPECT_EQ(s.adobe_color_res, 8);
    EXPECT_FALSE(s.adobe_alpha);
    EXPECT_TRUE(s.adobe_extract_images);
    EXPECT_EQ(reader.s_file, eps);
}

} // namespace

namespace {

TEST(DxfVersion, DrawingIsRewrittenIntoAnyFolder)
{
    if (!tvtest::have_program("/usr/bin/python3") || !tvtest::sh("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null"))
        GTEST_SKIP() << "ezdxf missing";
    tvtest::FormatsScratch scratch;
    const std::string src = scratch.path("src"), out = scratch.path("out");
    plat::force_directories(src);
    plat::force_directories(out);
    const std::string dxf = src + "/plan $1 'x'.dxf";
    ASSERT_TRUE(tvtest::sh("/usr/bin/python3 -c \"import sys, ezdxf; d = ezdxf.new('R2010'); "
                           "d.modelspace().add_line((0, 0), (20, 10)); d.saveas(sys.argv[1])\" " + tvtest::sq(dxf)));
    const struct {
        std::string target;
        int version;
        const char* acad;
    } cases[] = {
        {out + "/a.dxf", 4, "AC1015"},
        // Beside the source: through a folder of its own, so the source stays.
        {src + "/b.dxf", 5, "AC1018"},
        {out + "/c.dxf", 99, "AC1024"},
    };
    const std::string before = plat::read_file_bytes(dxf).value_or("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_EQ(tv::dxf_dwg_convert_version(dxf, c.target, c.version), 0);
        EXPECT_NE(plat::read_file_bytes(c.target).value_or("").find(c.acad), std::string::npos);
    }
    EXPECT_EQ(plat::read_file_bytes(dxf).value_or(""), before);
    // No DWG writer here, and no source: both fail and write nothing.
    EXPECT_EQ(tv::dxf_dwg_convert_version(dxf, out + "/d.dwg", 4), 1);
    EXPECT_FALSE(plat::file_exists(out + "/d.dwg"));
    EXPECT_EQ(tv::dxf_dwg_convert_version(src + "/none.dxf", out + "/e.dxf", 4), 1);
    EXPECT_EQ(plat::list_folder(src).size(), 2u) << ::testing::PrintToString(plat::list_folder(src));
    EXPECT_TRUE(scratch.temp_entries().empty()) << ::testing::PrintToString(scratch.temp_entries());
}

} // namespace

namespace {

TEST(SvgSize, TheDrawingsPixelsAreKnownBeforeItIsDrawn)
{
    tvtest::FormatsScratch scratch;
    // {root attributes, pixels at 96 dpi ("" when the file tells no size)}.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"width='65cm' height='24mm'", "2457 91"},
        {"width=\"2in\" height=\"1.5in\"", "192 144"},
        {"width='144pt' height='3pc'", "192 48"},
        {"width='300' height='1e3'", "300 1000"},
        {"viewBox='0 0 640 480'", "640 480"},
        {"width='50%' height='100%' viewBox='0,0,200,100'", "100 100"},
        {"width='10em' height='5em'", ""},
        {"", ""},
    };
    for (const auto& [attributes, pixels] : cases) {
        SCOPED_TRACE(attributes);
        const std::string svg = scratch.path("d.svg");
        tvtest::write_bytes(svg, "<?xml version='1.0'?>\n<!-- <svg width='1'> -->\n<svg\n  " + attributes +
                                     " xmlns='http://www.w3.org/2000/svg'><rect width='1' height='1'/></svg>\n");
        std::int64_t w = 0, h = 0;
        const bool known = tv::svg_pixel_size(svg, 96, w, h);
        EXPECT_EQ(known ? std::to_string(w) + " " + std::to_string(h) : "", pixels);
    }
}

TEST(SvgSize, ADrawingLargerThanAPageMayBeFailsUndrawn)
{
    if (!tvtest::have_program("/usr/bin/gs"))
        GTEST_SKIP() << "Ghostscript missing";
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    reader.pSettings = &scratch.settings;
    const std::string svg = scratch.path("huge.svg");
    tvtest::write_bytes(svg, "<svg xmlns='http://www.w3.org/2000/svg' width='500in' height='400in'>"
                             "<rect width='100%' height='100%' fill='teal'/></svg>\n");
    reader.s_file = svg;
    reader.o_file = tv::temp_path() + ".tif";
    // Its own reader refuses it at 96 dpi before drawing anything...
    EXPECT_EQ(reader.svg_read(), TQelRead::kFailed);
    EXPECT_NE(reader.error_text.find("48000 x 38400 pixels at 96 dpi"), std::string::npos) << reader.error_text;
    // ...and the whole chain, through the drawing's PDF too, fails with a size.
    reader.error_text.clear();
    EXPECT_NE(reader.Read(), TQelRead::kOk);
    EXPECT_NE(reader.error_text.find("the page would be"), std::string::npos) << reader.error_text;
    EXPECT_FALSE(plat::file_exists(reader.o_file));
    EXPECT_TRUE(scratch.temp_entries().empty()) << ::testing::PrintToString(scratch.temp_entries());
}

} // namespace
