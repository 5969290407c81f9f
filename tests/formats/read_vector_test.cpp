// Drawings through a temporary PDF: the enlargement by the drawing's width,
// and the shared settings left as they were by the nested reading.
#include "engine/formats/qelread.h"
#include "engine/formats/read_vector.h"
#include "formats_test_util.h"
#include "reader_peers.h"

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
