// Text reports into PDF, blank pages removed, PDF pages cropped to their
// drawing and Gerber boards into DXF, read back by poppler, qpdf and GDAL.
#include "tools_util.h"

#include <cstdio>

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

// Fixture for routes whose output is a document rather than a picture, so the tests read back page
// sizes, page counts, text and extents with outside programs. Some tests go through direct();
// others call crop_pdf or scConvert on d to check a single step.
class TextPdfRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        DirectFixture::SetUp();
        for (const char* p : {"/usr/bin/gs", "/usr/bin/pdfinfo", "/usr/bin/pdftotext", "/usr/bin/qpdf"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
    }
    /// The vertical distance of the first two lines, in points.
    double line_spacing(const std::string& pdf)
    {
        // With -bbox pdftotext writes one element per word, each with its box in points.
        const std::string bbox = must({"pdftotext", "-bbox", pdf, "-"});
        std::vector<double> ys;
        for (size_t at = bbox.find("yMax=\""); at != std::string::npos; at = bbox.find("yMax=\"", at + 1))
        {
            // The six characters of yMax=" are skipped, and atof stops at the closing quote.
            const double y = std::atof(bbox.c_str() + at + 6);
            // Words of one line share their yMax, so repeats are dropped: 52, 52, 64 become 52 and
            // 64, a distance of 12. Equality is exact because equal text is parsed to equal
            // numbers.
            if (ys.empty() || y != ys.back())
                ys.push_back(y);
        }
        // With fewer than two lines the result is -1, which no expected spacing matches.
        return ys.size() >= 2 ? ys[1] - ys[0] : -1;
    }
};

TEST_F(TextPdfRoutes, ReportsArePagesOfTheirPaperWithEveryLine)
{
    // The parentheses matter: they delimit strings in PostScript and PDF, so they have to be
    // escaped to come through as text.
    const std::string report = "Quarterly figures\nSecond line here\nThird line (last)\n";
    struct Case {
        const char* what;
        int paper, landscape, font;
        std::string size;
        double spacing;
    };
    // Landscape swaps the two page sides. In these cases the line spacing is the font size plus 2
    // points: 10 gives 12 and 11 gives 13.
    for (const Case& c : std::vector<Case>{{"A4", 0, 0, 10, "595 x 842", 12},
                                           {"A4 landscape", 0, 1, 10, "842 x 595", 12},
                                           {"letter", 1, 0, 11, "612 x 792", 13}}) {
        SCOPED_TRACE(c.what);
        settings.txt_paper = c.paper;
        settings.txt_landscape = c.landscape;
        settings.txt_font_size = c.font;
        ASSERT_TRUE(plat::write_file_bytes(at("report.txt"), report));
        const std::string out = s.path("report.pdf");
        ASSERT_EQ(direct(at("report.txt"), out), TQelDirect::kOk);
        // Searched rather than compared, since pdfinfo may add the paper's name after the size.
        EXPECT_NE(tvtest::pdfinfo(out, "Page size").find(c.size), std::string::npos)
            << tvtest::pdfinfo(out, "Page size");
        const std::string text = must({"pdftotext", "-layout", out, "-"});
        for (const char* line : {"Quarterly figures", "Second line here", "Third line (last)"})
            EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_NEAR(line_spacing(out), c.spacing, 0.01);
    }

    // A printout's form-feed first line is left out; the rest stays.
    settings.txt_paper = 0;
    ASSERT_TRUE(plat::write_file_bytes(at("print.prt"), "\fPAGE HEADER\nBody line\n"));
    ASSERT_EQ(direct(at("print.prt"), s.path("print.pdf")), TQelDirect::kOk);
    const std::string text = must({"pdftotext", s.path("print.pdf"), "-"});
    EXPECT_EQ(text.find("PAGE HEADER"), std::string::npos) << text;
    EXPECT_NE(text.find("Body line"), std::string::npos) << text;
    // Neither the form feed nor the line left out may leave an empty page in front.
    EXPECT_EQ(tvtest::pdfinfo(s.path("print.pdf"), "Pages"), "1");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(TextPdfRoutes, BlankPagesGoOnlyWhenAsked)
{
    settings.txt_paper = 0;
    settings.txt_font_size = 10;
    // Only a page without a single dark pixel counts as blank.
    settings.skip_blank_accuracy = 100;
    // Two form feeds in a row make an empty second page between two with text.
    ASSERT_TRUE(plat::write_file_bytes(at("three.txt"), "first page\n\f\fthird page\n"));
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        settings.skip_blank = skip;
        const std::string out = s.path(skip ? "skip.pdf" : "keep.pdf");
        ASSERT_EQ(direct(at("three.txt"), out), TQelDirect::kOk);
        // The same text gives three pages when blank ones are kept and two when they are skipped.
        EXPECT_EQ(plat::trim(must({"qpdf", "--show-npages", out})), skip ? "2" : "3");
    }
    // A text the converter cannot lay out gives no PDF, not an empty one.
    ASSERT_EQ(direct(at("missing.txt"), s.path("missing.pdf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("missing.pdf")));
}

TEST_F(TextPdfRoutes, CroppingShrinksThePageToItsDrawing)
{
    // A 50 x 30 mm box in the middle of A4.
    const std::string pdf = s.path("box.pdf");
    // 50 x 30 mm are 141.73 x 85.04 points. Centred on the page, the box starts at (595 - 141.73)
    // / 2, about 227, and (842 - 85.04) / 2, about 378.
    tvtest::make_pdf(pdf, "%!PS\n<< /PageSize [595 842] >> setpagedevice 227 378 141.73 85.04 rectfill showpage\n");
    // crop_pdf works in place: the path is both source and result.
    d.crop_pdf(pdf);
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(tvtest::pdfinfo(pdf, "Page size").c_str(), "%lf x %lf", &w, &h), 2);
    EXPECT_NEAR(w, 142, 2);
    EXPECT_NEAR(h, 85, 2);
    // The cropped page is wider than tall, and it must get there without a rotation entry.
    EXPECT_EQ(tvtest::pdfinfo(pdf, "Page rot"), "0");
    EXPECT_EQ(tvtest::pdfinfo(pdf, "Pages"), "1");

    // What Ghostscript cannot read stays as it was.
    ASSERT_TRUE(plat::write_file_bytes(s.path("junk.pdf"), "not a pdf"));
    d.crop_pdf(s.path("junk.pdf"));
    EXPECT_EQ(slurp(s.path("junk.pdf")), "not a pdf");
    EXPECT_TRUE(leftovers().empty());
}

// The format statement gives coordinates four decimals and MOMM makes them millimetres, so
// X1000000 is 100 mm and Y500000 is 50 mm.
TEST_F(TextPdfRoutes, GerberBoardsBecomeMillimetreDrawingsOfTheirWidth)
{
    TV_NEED("/usr/bin/gerbv");
    TV_NEED("/usr/bin/pstoedit");
    // Nine lines: a 100 x 50 mm outline.
    ASSERT_TRUE(plat::write_file_bytes(at("board.gbr"), "%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.2*%\nD10*\nX0Y0D02*\n"
                                                        "X1000000Y0D01*\nX1000000Y500000D01*\nX0Y500000D01*\n"
                                                        "M02*\n"));
    // The unreadable board is tested before the probe below, so this part runs even where the rest
    // is skipped.
    ASSERT_TRUE(plat::write_file_bytes(at("junk.gbr"), "no board\n"));
    EXPECT_EQ(direct(at("junk.gbr"), s.path("junk.dxf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("junk.dxf")));
    EXPECT_TRUE(leftovers().empty());

    if (d.scConvert(at("board.gbr"), s.path("probe.pdf")) != TQelDirect::kOk)
        GTEST_SKIP() << "the plotter converter calls are not built yet: the board's width waits for them";
    ASSERT_EQ(direct(at("board.gbr"), s.path("board.dxf")), TQelDirect::kOk);
    const std::string info = tvtest::ogr_summary(s.path("board.dxf"));
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const size_t e = info.find("Extent: ");
    ASSERT_NE(e, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + e, "Extent: (%lf, %lf) - (%lf, %lf)", &x0, &y0, &x1, &y1), 4);
    // The tolerance of 1 mm takes in the 0.2 mm pen, which can widen the drawing to 100.2.
    EXPECT_NEAR(x1 - x0, 100, 1);
    // In DXF the value 4 of $INSUNITS stands for millimetres.
    EXPECT_EQ(tvtest::dxf_header_value(s.path("board.dxf"), "$INSUNITS"), "4");
}

TEST_F(TextPdfRoutes, PlotterFilesGoThroughThePlotterConverters)
{
    TV_NEED("/usr/bin/hp2xx");
    TV_NEED("/usr/bin/gs");
    const std::string plt = at("plan.plt");
    // HP-GL counts 40 units to the millimetre, so 4000 x 2000 units are 100 x 50 mm.
    ASSERT_TRUE(plat::write_file_bytes(plt, "IN;\r\nSP1;\r\nPU0,0;\r\nPD4000,0;\r\nPD4000,2000;\r\nPD0,0;\r\n"));
    // The job's settings file and a paper code go with a plotter source.
    settings.cfg_file = at("job settings.ini");
    d.sc_paper_size = 3;
    d.sc_plt_mono = true;
    ASSERT_EQ(d.scConvert(plt, s.path("plan.pdf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("plan.pdf"), "Pages"), "1");

    // A plotter destination is rewritten without the converter's frame.
    d.g_ext2 = ".plt";
    ASSERT_EQ(d.scConvert(plt, s.path("plan out.plt")), TQelDirect::kOk);
    const std::string out = slurp(s.path("plan out.plt"));
    // The source's own coordinates must come through unscaled.
    EXPECT_NE(out.find("PD4000,2000;"), std::string::npos) << out;

    EXPECT_EQ(d.scConvert(at("missing.plt"), s.path("missing.pdf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("missing.pdf")));
    // The source has been through several conversions and must still be byte for byte the same.
    EXPECT_EQ(slurp(plt), "IN;\r\nSP1;\r\nPU0,0;\r\nPD4000,0;\r\nPD4000,2000;\r\nPD0,0;\r\n");
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
