// Vector output by tracing the page: DXF extents by the drawing units, the
// traced SVG's header and picture, Gerber drawn back by gerbv, and one
// drawing per page.
#include "writers_test_util.h"

#include <regex>

namespace {

using tv::TQelConvert;
using tvtest::run_capture;
using tvtest::sq;

/// A 200 x 100 page at 300 dpi: a 4-pixel frame on the border and a disc.
const char* const kFramedPage = "-units PixelsPerInch -density 300 -size 200x100 xc:white -fill none -stroke black "
                                "-strokewidth 4 -draw 'rectangle 1,1 198,98' -stroke none -fill black "
                                "-draw 'circle 100,50 120,50' -type TrueColor -depth 8";

struct Tracing : tvtest::WriterFixture {
    void SetUp() override
    {
        tvtest::WriterFixture::SetUp();
        if (IsSkipped())
            return;
        TV_NEED_PROGRAM("/usr/bin/potrace");
        writer.s_file = make("page.tif", kFramedPage);
        scratch.settings.ras2vec_option = 2;
        scratch.settings.ras2vec_precision = 90;
        scratch.settings.gbr_type = 0;
    }
    /// The value after a DXF header variable's group code.
    static double dxf_header(const std::string& dxf, const std::string& variable, const std::string& code)
    {
        const std::string text = plat::read_file_bytes(dxf).value_or("");
        std::smatch m;
        const std::regex re(variable + "\\s*\\r?\\n(?:\\s*\\d+\\s*\\r?\\n[^\\n]*\\n)*?\\s*" + code +
                            "\\s*\\r?\\n\\s*([-0-9.eE+]+)");
        return std::regex_search(text, m, re) ? std::stod(m[1]) : -1;
    }
    /// Black pixels of a picture (alpha flattened on white), by ImageMagick.
    static long black_pixels(const std::string& picture)
    {
        const std::string n = run_capture(
            {"/bin/sh", "-c",
             "/usr/bin/convert " + sq(picture) +
                 " -background white -flatten -colorspace Gray -threshold 50% -negate -format '%[fx:mean*w*h]' info:"});
        try {
            return std::lround(std::stod(n));
        } catch (...) {
            return -1;
        }
    }
};

TEST_F(Tracing, DxfExtentsFollowTheDrawingUnits)
{
    struct Case {
        int units;
        double width, height;
    } cases[] = {{1, 16.92, 8.46}, {3, 200, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        scratch.settings.dxf_dwg_units = c.units;
        ASSERT_EQ(write_as("dxf"), TQelConvert::kOk);
        EXPECT_NEAR(dxf_header(writer.o_file, "\\$EXTMAX", "10"), c.width, 0.01);
        EXPECT_NEAR(dxf_header(writer.o_file, "\\$EXTMAX", "20"), c.height, 0.01);
        plat::delete_file(writer.o_file);
        EXPECT_TRUE(scratch.temp_entries().empty());
    }
}

TEST_F(Tracing, ThreePagesGiveThreeDrawings)
{
    writer.s_file = make("pages.tif", std::string("\\( ") + kFramedPage + " \\) \\( +clone \\) \\( +clone \\)");
    scratch.settings.dxf_dwg_units = 1;
    ASSERT_EQ(write_as("dxf"), TQelConvert::kOk);
    ASSERT_EQ(writer.TempFiles.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(writer.TempFiles[k].page, k);
        EXPECT_NEAR(dxf_header(writer.TempFiles[k].name, "\\$EXTMAX", "10"), 16.92, 0.01);
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tracing, SvgCarriesThePageSizeAndDrawsThePage)
{
    TV_NEED_PROGRAM("/usr/bin/rsvg-convert");
    ASSERT_EQ(write_as("svg"), TQelConvert::kOk);
    const std::string svg = plat::read_file_bytes(writer.o_file).value_or("");
    // 200 x 100 pixels at 300 dpi are 48 x 24 points; the view box spans the pixels.
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << svg.substr(0, 200);
    EXPECT_NE(svg.find("width=\"48pt\" height=\"24pt\" viewBox=\"0 0 200 100\""), std::string::npos)
        << svg.substr(0, 300);
    const std::string png = scratch.path("svg.png");
    ASSERT_TRUE(tvtest::shell("/usr/bin/rsvg-convert -d 300 -p 300 -o " + sq(png) + " " + sq(writer.o_file)));
    EXPECT_EQ(tvtest::identify_format(png, "%w x %h"), "200 x 100");
    EXPECT_LE(std::abs(black_pixels(png) - black_pixels(writer.s_file)), 400) << "within 2 % of the page's pixels";
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tracing, GerberDrawsThePage)
{
    TV_NEED_PROGRAM("/usr/bin/gerbv");
    ASSERT_EQ(write_as("gbr"), TQelConvert::kOk);
    const std::string png = scratch.path("gbr.png");
    ASSERT_TRUE(tvtest::shell("/usr/bin/gerbv -x png -D 300 -B 0 -b '#FFFFFF' -f '#000000FF' -o " + sq(png) + " " +
                              sq(writer.o_file) + " >/dev/null 2>&1"));
    EXPECT_LE(std::abs(black_pixels(png) - black_pixels(writer.s_file)), 400)
        << tvtest::identify_format(png, "%w x %h");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Tracing, UnreadablePageFailsAndLeavesNothing)
{
    const std::string broken("II*\0broken", 10);
    writer.s_file = scratch.path("broken.tif");
    tvtest::write_bytes(writer.s_file, broken);
    for (const std::string ext : {"dxf", "svg", "gbr", "pdf"}) {
        SCOPED_TRACE(ext);
        scratch.settings.dest_ext = ext;
        writer.o_file = tv::temp_path() + "." + ext;
        EXPECT_EQ(ext == "pdf" ? writer.vec_write() : writer.vec_write_new(), TQelConvert::kFailed);
        EXPECT_FALSE(plat::file_exists(writer.o_file));
        EXPECT_TRUE(scratch.temp_entries().empty());
    }
}

} // namespace

namespace {

/// Drawing formats reached through the drawing converters: each traced page
/// gives a file that starts as its format does and that its reader opens; WPG
/// and MIF, whose converters have no counterpart here, fail and leave nothing.
TEST_F(Tracing, DrawingFormatsThroughTheConverters)
{
    struct Case {
        const char* ext;
        int option;
        std::string head;  // the file's first bytes
    } cases[] = {
        {"plt", 1, ""},  // pen moves; checked by the plotter reader below
        {"plt", 2, ""},
        {"cgm", 2, std::string("\x00", 1)},            // binary BEGIN METAFILE
        {"wpg", 2, "-"},
        {"mif", 2, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " option " + std::to_string(c.option));
        scratch.settings.ras2vec_option = c.option;
        if (c.head == "-") {
            EXPECT_EQ(write_as(c.ext), TQelConvert::kFailed);
            EXPECT_FALSE(plat::file_exists(writer.o_file));
            EXPECT_TRUE(leftovers().empty());
            continue;
        }
        ASSERT_EQ(write_as(c.ext), TQelConvert::kOk);
        const std::string bytes = plat::read_file_bytes(writer.o_file).value_or("");
        ASSERT_GT(bytes.size(), 16u);
        EXPECT_EQ(bytes.substr(0, c.head.size()), c.head);
        if (std::string(c.ext) == "plt") {
            TV_NEED_PROGRAM("/usr/bin/hp2xx");
            EXPECT_NE(bytes.find("PD"), std::string::npos);
            EXPECT_TRUE(tvtest::shell("cd " + sq(scratch.dir()) + " && /usr/bin/hp2xx -q -m pbm -f back.pbm " +
                                      sq(writer.o_file) + " >/dev/null 2>&1"));
        }
        plat::delete_file(writer.o_file);
        EXPECT_TRUE(leftovers().empty());
    }
}

} // namespace
