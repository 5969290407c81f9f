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
