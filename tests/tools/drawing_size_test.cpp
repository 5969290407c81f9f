// Drawings converted whole keep their physical size: SVG lengths in every
// absolute unit, Inkscape's own SVG, and Windows metafiles made by Inkscape,
// checked with pdfinfo and ImageMagick.
#include "tools_util.h"

#include <cstdio>

namespace {

using tv::TQelDirect;
using tvtest::must;

// Each test puts a source at at(), has direct() turn it into a PDF under s.path(), reads the page
// back with page_points() and compares it in points, 72 to the inch, with a small tolerance for
// rounding.
class DrawingSize : public tvtest::DirectFixture {
protected:
    /// The first page's width and height in points.
    static std::pair<double, double> page_points(const std::string& pdf)
    {
        // Both stay 0 when pdfinfo's text holds no size, so the comparison in the test fails
        // instead of using an undefined number.
        double w = 0, h = 0;
        std::sscanf(tvtest::pdfinfo(pdf, "Page size").c_str(), "%lf x %lf", &w, &h);
        return {w, h};
    }
};

TEST_F(DrawingSize, SvgLengthsKeepTheirUnits)
{
    TV_NEED("/usr/bin/rsvg-convert");
    TV_NEED("/usr/bin/pdfinfo");
    // Expected points are inches times 72: 65cm is 65 / 2.54 * 72 = 1842.52, and 12pc is 12 * 12 =
    // 144. Pixels count 96 to the inch, so 192px gives 144, and a bare 192 means the same. Blanks
    // around a length and capitals in its unit must not matter.
    const struct {
        const char* width;
        const char* height;
        double w_pt, h_pt;
    } cases[] = {
        {"65cm", "24mm", 1842.52, 68.03}, {"2in", "1in", 144, 72}, {"144pt", "36pt", 144, 36},
        {"12pc", "6pc", 144, 72},         {"192px", "96px", 144, 72}, {"192", "96", 144, 72},
        {" 3.5in ", "1.25IN", 252, 90},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.width) + " x " + c.height;
        SCOPED_TRACE(label);
        // The viewBox is 200 by 100 in every case, so a page sized from it instead of from width
        // and height would miss the expected values.
        const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"\n  width=\"" +
                                std::string(c.width) + "\" height=\"" + c.height +
                                "\" viewBox=\"0 0 200 100\">\n<rect width=\"200\" height=\"100\" fill=\"#06c\"/>\n"
                                "</svg>\n";
        ASSERT_TRUE(plat::write_file_bytes(at("d.svg"), svg));
        const std::string out = s.path("d.pdf");
        ASSERT_EQ(direct(at("d.svg"), out), TQelDirect::kOk);
        const auto [w, h] = page_points(out);
        EXPECT_NEAR(w, c.w_pt, 0.5);
        EXPECT_NEAR(h, c.h_pt, 0.5);
        // The next case writes to the same name; an old PDF left here could hide that none was
        // made.
        plat::delete_file(out);
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DrawingSize, InkscapeSvgInMillimetresKeepsItsPage)
{
    TV_NEED("/usr/bin/inkscape");
    TV_NEED("/usr/bin/pdfinfo");
    ASSERT_TRUE(plat::write_file_bytes(s.path("plain.svg"),
                                       "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                       "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
                                       "inkscape:version=\"1.2.2 (b0a8486541, 2022-12-01)\" width=\"210mm\" height=\"99mm\" "
                                       "viewBox=\"0 0 210 99\"><rect x=\"10\" y=\"10\" width=\"190\" height=\"79\" "
                                       "fill=\"#c30\"/><text x=\"20\" y=\"50\" font-size=\"12\">Ab</text></svg>\n"));
    // As Inkscape 1 saves a drawing made in it.
    must({"inkscape", s.path("plain.svg"), "--export-type=svg", "--export-filename=" + at("drawn.svg")});
    // Makes sure the source really carries Inkscape's version mark, since the test is about files
    // that have it.
    ASSERT_NE(tvtest::slurp(at("drawn.svg")).find("inkscape:version=\"1"), std::string::npos);
    ASSERT_EQ(direct(at("drawn.svg"), s.path("drawn.pdf")), TQelDirect::kOk);
    const auto [w, h] = page_points(s.path("drawn.pdf"));
    // One user unit is one millimetre here. Read as pixels, 210 would give 157.5 points instead of
    // 595.28.
    EXPECT_NEAR(w, 210 * 72 / 25.4, 1);
    EXPECT_NEAR(h, 99 * 72 / 25.4, 1);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DrawingSize, MetafileKeepsItsOwnFrame)
{
    TV_NEED("/usr/bin/inkscape");
    TV_NEED("/usr/bin/wmf2svg");
    TV_NEED("/usr/bin/pdfinfo");
    TV_NEED("/usr/bin/identify");
    // A 2:1 picture as Inkscape writes it into a placeable WMF.
    ASSERT_TRUE(plat::write_file_bytes(s.path("wide.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
                                                           "height=\"100\"><rect width=\"200\" height=\"100\" "
                                                           "fill=\"blue\"/><circle cx=\"50\" cy=\"50\" r=\"40\" "
                                                           "fill=\"red\"/></svg>\n"));
    must({"inkscape", s.path("wide.svg"), "--export-type=wmf", "--export-filename=" + at("wide.wmf")});
    // ImageMagick's size at 72 dpi is the frame in points.
    double iw = 0, ih = 0;
    ASSERT_EQ(std::sscanf(must({"identify", "-format", "%w %h", at("wide.wmf")}).c_str(), "%lf %lf", &iw, &ih), 2);
    // The reference is checked against the known 2:1 shape first, so a frame misread by identify
    // is not blamed on the conversion.
    ASSERT_NEAR(iw / ih, 2.0, 0.05);
    ASSERT_EQ(direct(at("wide.wmf"), s.path("wide.pdf")), TQelDirect::kOk);
    const auto [w, h] = page_points(s.path("wide.pdf"));
    // identify reports whole pixels, so the frame itself is already rounded; hence the wider
    // tolerance.
    EXPECT_NEAR(w, iw, 1.5);
    EXPECT_NEAR(h, ih, 1.5);
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
