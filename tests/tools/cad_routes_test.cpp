// CAD routes with the real converters: DXF versions, DXF units and scaling,
// DGN to DXF, DWG, DXF and DWF drawings rendered into PDF at their size.
#include "tools_util.h"

#include "engine/core/text_lines.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

// Runs the CAD conversions of the engine against installed programs and reads the results back
// with independent tools such as ogrinfo, pdfinfo, Ghostscript and qpdf. A test writes a small
// drawing whose size and layers are known, calls one convert method on the fixture's object d, and
// compares versions, extents, page sizes or page counts. These methods are called directly, so a
// test first sets by hand the state they depend on, such as d.g_ext2 and the layer or version
// settings. Failing inputs must return kFailed and leave no output file. SetUp skips the tests
// when Python or ogrinfo is missing.
class CadRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        DirectFixture::SetUp();
        if (!tvtest::have(tvtest::kPython) || !tvtest::have("/usr/bin/ogrinfo"))
            GTEST_SKIP() << "ezdxf or GDAL is not installed";
    }
};

/// "W x H" of each page, in points, as pdfinfo reads them.
std::pair<double, double> page_size(const std::string& pdf)
{
    // Without a page range pdfinfo prints a single size line, for the first page, so a document of
    // several pages is judged by that page alone.
    const std::string info = must({"/usr/bin/pdfinfo", pdf});
    std::smatch m;
    // The label is followed by a varying run of blanks, hence the " +". Output that does not match
    // gives 0 x 0, which fails the caller's comparison instead of throwing in stod.
    if (!std::regex_search(info, m, std::regex("Page size: +([0-9.]+) x ([0-9.]+) pts")))
        return {0, 0};
    return {std::stod(m[1]), std::stod(m[2])};
}

TEST_F(CadRoutes, VersionCodesWriteTheirAutoCadVersionsWithTheSameEntities)
{
    tvtest::make_dxf(at("in.dxf"), 100, 50, {"A", "B"});
    const std::string want = tvtest::ogr_summary(at("in.dxf"));
    // Indexed by the version code: code 6 must give AC1021, while 0, 7 and 9 all give AC1024. The
    // loop bounds and this table have to change together.
    const char* acadver[] = {"AC1024", "AC1015", "AC1015", "AC1015", "AC1015",
                             "AC1018", "AC1021", "AC1024", "AC1027", "AC1024"};
    for (int code = 0; code <= 9; ++code) {
        const std::string out = at("v" + std::to_string(code) + ".dxf");
        ASSERT_EQ(d.convert_dwg_dxf(at("in.dxf"), out, code), TQelDirect::kOk) << code;
        EXPECT_EQ(tvtest::dxf_header_value(out, "$ACADVER"), acadver[code]) << code;
        // The header alone could be right over an empty drawing, so GDAL also counts the entities
        // and measures them. Three features within 0,0 to 100,50 mean that nothing was lost or
        // rescaled.
        const std::string got = tvtest::ogr_summary(out);
        EXPECT_NE(got.find("Feature Count: 3"), std::string::npos) << code << got;
        EXPECT_NE(got.find("Extent: (0.000000, 0.000000) - (100.000000, 50.000000)"), std::string::npos) << got;
    }
    // The source must hold the same three entities, otherwise the counts above would not show that
    // they were preserved.
    EXPECT_NE(want.find("Feature Count: 3"), std::string::npos);
    // No DWG either way, and a missing source is not even tried.
    EXPECT_EQ(d.convert_dwg_dxf(at("in.dxf"), at("out.dwg"), 5), TQelDirect::kFailed);
    EXPECT_EQ(d.convert_dwg_dxf(at("missing.dxf"), at("out.dxf"), 5), TQelDirect::kFailed);
    // A refused conversion must not leave an empty or partial file under the output name.
    EXPECT_FALSE(plat::file_exists(at("out.dwg")));
    EXPECT_FALSE(plat::file_exists(at("out.dxf")));
    EXPECT_EQ(d.convert_dwg2dwf(at("in.dxf"), at("out.dwf")), TQelDirect::kFailed);
}

TEST_F(CadRoutes, ScalingAndMillimetresRewriteCodeValuePairs)
{
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // Codes padded as writers pad them; a value reading "10" is a value.
    const Case cases[] = {
        {"every coordinate scaled to the width",
         "  9\n$EXTMAX\n 10\n200\n 20\n100\n  0\nLINE\n  8\n10\n 10\n50\n 20\n20,5\n 40\n4\n 62\n7\n",
         "  9\n$EXTMAX\n 10\n50.000000\n 20\n25.000000\n  0\nLINE\n  8\n10\n 10\n12.500000\n 20\n5.125000\n 40\n"
         "1.000000\n 62\n7\n"},
        {"no factor without positive extents",
         "  9\n$EXTMAX\n 10\n0\n 20\n100\n 11\n3\n", "  9\n$EXTMAX\n 10\n0.000000\n 20\n100.000000\n 11\n3.000000\n"},
        {"an R12 drawing declares millimetres",
         "  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n", "  9\n$ACADVER\n  1\nAC1009\n9\n$INSUNITS\n70\n4\n  0\nENDSEC\n"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, because scale_dxf rewrites its argument in place.
        tvtest::write_bytes(at("s.dxf"), c.in);
        // The factor is the wanted width over the $EXTMAX width: 50 / 200 = 0.25, so 50 becomes
        // 12.5 and the radius 4 becomes 1. The value 20,5 is read with its comma as a decimal
        // point and gives 5.125. The layer name 10 and the colour 7 stay, as their codes 8 and 62
        // are not lengths. With a width of 0 the numbers keep their value but are still written
        // with six decimals.
        EXPECT_EQ(d.scale_dxf(at("s.dxf"), 50), 0);
        std::string got = slurp(at("s.dxf"));
        // The expected texts have bare line feeds, so carriage returns are dropped and either line
        // ending passes.
        got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
        EXPECT_EQ(got, c.out) << c.what;
    }
    // Called by itself, set_dxf_mm adds the units right after the AC1009 value and leaves the
    // coordinate 5 unformatted, unlike scale_dxf.
    tvtest::write_bytes(at("m.dxf"), "  1\nAC1009\n 10\n5\n");
    EXPECT_EQ(d.set_dxf_mm(at("m.dxf")), 0);
    std::string got = slurp(at("m.dxf"));
    got.erase(std::remove(got.begin(), got.end(), '\r'), got.end());
    EXPECT_EQ(got, "  1\nAC1009\n9\n$INSUNITS\n70\n4\n 10\n5\n");
    // A missing file is reported by an exception here, not by a return code as in convert_dwg_dxf.
    EXPECT_THROW(d.set_dxf_mm(at("missing.dxf")), tv::EInOutError);
    EXPECT_THROW(d.scale_dxf(at("missing.dxf"), 1), tv::EInOutError);
}

TEST_F(CadRoutes, ModelSpaceRendersAtTheDrawingsSize)
{
    TV_NEED("/usr/bin/inkscape");
    TV_NEED("/usr/bin/pdfinfo");
    struct Case {
        double w, h;
        double page_w, page_h;  // points, after the page scale
        int width_for_plt, height_for_plt;
    };
    // 100 x 50 mm: a 283 x 142 pt page scaled by 100 x 0.00008296 + 1.012112;
    // 6000 mm: a 300 mm square page as it is, the plotter width with margin.
    const Case cases[] = {{100, 50, 283 * 1.0204080, 142 * 1.0204080, 100, 50},
                          {6000, 100, 850, 850, 6020, 120}};
    for (const auto& c : cases) {
        tvtest::make_dxf(at("plan.dxf"), c.w, c.h);
        const std::string pdf = s.path("plan.pdf");
        // Direct calls bypass the step that normally knows the pair of extensions, so both are
        // given by hand.
        d.g_ext1 = ".dxf";
        d.g_ext2 = ".pdf";
        ASSERT_EQ(d.convert_dwg2pdf(at("plan.dxf"), pdf, true, false), TQelDirect::kOk) << c.w;
        const auto [pw, ph] = page_size(pdf);
        // For the small drawing the page scale is 100 x 0.00008296 + 1.012112 = 1.020408, so 283 x
        // 142 points become about 288.8 x 144.9. One point of tolerance absorbs rounding.
        EXPECT_NEAR(pw, c.page_w, 1) << c.w;
        EXPECT_NEAR(ph, c.page_h, 1) << c.w;
        // The plotter size is in millimetres and is left in d as a side result: 100 x 50 is taken
        // as it is, while 6000 x 100 gains 20 each way and gives 6020 x 120.
        EXPECT_EQ(d.width_for_plt, c.width_for_plt);
        EXPECT_EQ(d.height_for_plt, c.height_for_plt);
        // Page size says nothing about the drawing on it, so Ghostscript measures the marks
        // themselves. Its bbox device reports on the error stream, which the shell joins to the
        // output.
        if (c.w == 100) {
            // The drawn rectangle keeps its 2:1 shape.
            const std::string bbox =
                tvtest::tool({"/usr/bin/sh", "-c", "gs -q -dBATCH -dNOPAUSE -sDEVICE=bbox \"$1\" 2>&1", "sh", pdf}).out;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(bbox, m, std::regex("HiResBoundingBox: ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)")))
                << bbox;
            // The four numbers are left, bottom, right and top, so this is width over height.
            const double ratio = (std::stod(m[3]) - std::stod(m[1])) / (std::stod(m[4]) - std::stod(m[2]));
            EXPECT_NEAR(ratio, 2.0, 0.04) << bbox;
        }
        // Both cases write to the same name; a file left from the first could pass for the result
        // of the second.
        plat::delete_file(pdf);
    }
    EXPECT_TRUE(leftovers().empty());

    // A DWG has no renderer here: no PDF, nothing left.
    tvtest::write_bytes(at("plan.dwg"), "AC1027 binary drawing");
    EXPECT_EQ(d.convert_dwg2pdf(at("plan.dwg"), s.path("none.pdf"), true, false), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("none.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CadRoutes, LayeredRenderingGivesOnePagePerLayer)
{
    TV_NEED("/usr/bin/inkscape");
    TV_NEED("/usr/bin/qpdf");
    tvtest::make_dxf(at("plan.dxf"), 100, 50, {"A", "B"});
    settings.dxf_dwg_extract_layers = true;
    d.g_ext2 = ".pdf";
    ASSERT_EQ(d.convert_dwg2pdf(at("plan.dxf"), s.path("layers.pdf"), false, false), TQelDirect::kOk);
    // One page each for layer 0, A and B. The tool ends its answer with a line break, which trim
    // removes before the comparison.
    EXPECT_EQ(plat::trim(must({"/usr/bin/qpdf", "--show-npages", s.path("layers.pdf")})), "3");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CadRoutes, DgnBecomesTheConvertersDxfOrTheJobsVersion)
{
    // GDAL writes a MicroStation v7 drawing of the rectangle.
    tvtest::make_dxf(s.path("seed.dxf"), 100, 50);
    must({"/usr/bin/ogr2ogr", "-f", "DGN", at("plan.dgn"), s.path("seed.dxf")});
    ASSERT_TRUE(plat::file_exists(at("plan.dgn")));
    // Runs the converter by itself to get a reference, so the test need not know which version it
    // writes.
    must({plat::program_folder() + "/utl/ink/data2/dgn2dwg.bin", at("plan.dgn"), s.path("direct.dxf"), "!"});

    d.g_ext2 = ".svg";
    ASSERT_EQ(d.convert_dgn2dwgdxf(at("plan.dgn"), s.path("for_svg.dxf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::dxf_header_value(s.path("for_svg.dxf"), "$ACADVER"),
              tvtest::dxf_header_value(s.path("direct.dxf"), "$ACADVER"))
        << "kept as the converter wrote it";
    // The output is a DXF again, but with .dwg as the job's target the version setting applies:
    // code 6 gives AC1021, as in the table of the first test.
    d.g_ext2 = ".dwg";
    settings.dxf_version = 6;
    ASSERT_EQ(d.convert_dgn2dwgdxf(at("plan.dgn"), s.path("for_dwg.dxf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::dxf_header_value(s.path("for_dwg.dxf"), "$ACADVER"), "AC1021");
    EXPECT_NE(tvtest::ogr_summary(s.path("for_dwg.dxf")).find("(100.000000, 50.000000)"), std::string::npos);

    tvtest::write_bytes(at("v8.dgn"), "not a v7 design file");
    EXPECT_EQ(d.convert_dgn2dwgdxf(at("v8.dgn"), s.path("none.dxf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("none.dxf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CadRoutes, DwfSheetsFallBackToTheirRasterImages)
{
    TV_NEED("/usr/bin/7z");
    TV_NEED("/usr/bin/gm");
    const std::string sheets = s.path("sheets");
    plat::force_directories(sheets + "/one");
    // The TIFF is uncompressed and 40 x 20 pixels, a size that can be recognised later in the
    // finished PDF.
    must({"/usr/bin/convert", "-size", "40x20", "xc:white", "-fill", "black", "-draw", "rectangle 5,5 30,15",
          "-compress", "none", s.path("a.tif")});
    // The sheet's stream is only a text header followed by the TIFF bytes, so a page can come from
    // nothing but the embedded image.
    tvtest::write_bytes(sheets + "/one/a.w2d", "(W2D V06.00) vector data " + slurp(s.path("a.tif")));
    must({"7z", "a", "-tzip", "-bd", s.path("plot.zip"), sheets + "/*"});
    // Imitates the container's layout: a short version mark, then an ordinary zip archive.
    tvtest::write_bytes(at("plot.dwf"), "(DWF V06.00)" + slurp(s.path("plot.zip")));
    ASSERT_EQ(d.convert_dwf2pdf(at("plot.dwf"), s.path("plot.pdf")), TQelDirect::kOk);
    const std::string images = must({"/usr/bin/pdfimages", "-list", s.path("plot.pdf")});
    // The blanks match the padded width and height columns of the pdfimages table, so 40 and 20
    // must stand side by side there.
    EXPECT_NE(images.find("    40    20 "), std::string::npos) << images;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(CadRoutes, DxfToPlainSvgThroughInkscape)
{
    TV_NEED("/usr/bin/inkscape");
    TV_NEED("/usr/bin/rsvg-convert");
    tvtest::make_dxf(at("plan.dxf"), 100, 50);
    ASSERT_EQ(d.convert_dxf2svg(at("plan.dxf"), s.path("plan.svg")), TQelDirect::kOk);
    EXPECT_EQ(slurp(s.path("plan.svg")).find("inkscape:"), std::string::npos) << "plain SVG";
    // A second renderer has to accept the file, which shows that it is more than text without
    // Inkscape's own attributes.
    must({"/usr/bin/rsvg-convert", "-o", s.path("plan.png"), s.path("plan.svg")});
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
