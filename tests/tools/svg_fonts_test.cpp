// SVG lines rewritten before conversion: the user's font substitutes, sizes
// in millimetres and inches as points, transparent fills as white. Every
// rewritten file must still be well-formed XML.
#include "tools_util.h"

namespace {

using tv::TQelDirect;
using tvtest::slurp;

// Fixture for the line rewriting alone: the test calls svg_replace_fonts on d with a source and a
// second file for the output, and no conversion follows. In the cases here the result is -1 when
// the root has a view box and 0 when it has none.
class SvgFonts : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        DirectFixture::SetUp();
        // Each pair holds the family named in the drawing and then the one that takes its place.
        settings.svg_fonts = {{"Arial", "Liberation Sans"}, {"Courier", "Liberation Mono"}};
    }
};

TEST_F(SvgFonts, LinesAreRewrittenAndStayWellFormed)
{
    const std::string head = "<?xml version=\"1.0\"?>\n";
    // One line in and one line out; the loop below builds the complete document around svg_line.
    struct Case {
        const char* what;
        std::string svg_line;  // one line inside the root, or the root itself
        std::string expected;  // the rewritten line
        bool root;             // the line is the root's start tag
        // Expected return value of svg_replace_fonts.
        int result;
    };
    const std::string close = "</svg>";
    // 210 mm are 210 / 25.4 * 72 = 595.27559 points; the expected text is the nearest
    // single-precision number with ten decimals, so its last digits deviate. 8.5 in give exactly
    // 612. For the distance rule, count from the start of the word font-family: the names that are
    // replaced begin 12 to 14 characters on, those left alone 26 (Courier) and 33 (Arial).
    const std::vector<Case> cases = {
        {"millimetres become points, which keep their unit",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" viewBox=\"0 0 210 297\">",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"595.2755737305pt\" height=\"841.8897705078pt\" "
         "viewBox=\"0 0 210 297\">",
         true, -1},
        {"a fraction below a tenth keeps its leading zero",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"18mm\" height=\"127mm\" viewBox=\"0 0 18 127\">",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"51.0236206055pt\" height=\"360.0000000000pt\" "
         "viewBox=\"0 0 18 127\">",
         true, -1},
        {"inches become points",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8.5in\" height=\"11in\" viewBox=\"0 0 85 110\">",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"612.0000000000pt\" height=\"792.0000000000pt\" "
         "viewBox=\"0 0 85 110\">",
         true, -1},
        {"no view box: sizes stay, result 0",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\">",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\">", true, 0},
        {"a quoted name in a double-quoted attribute", "<text font-family=\"'Arial'\">a</text>",
         "<text font-family=\"Liberation Sans\">a</text>", false, 0},
        {"a name in a style", "<text style=\"font-family:Arial;font-size:12\">a</text>",
         "<text style=\"font-family:Liberation Sans;font-size:12\">a</text>", false, 0},
        {"single-quoted attributes keep their quotes", "<text x='1' font-family='Arial'>a</text>",
         "<text x='1' font-family='Liberation Sans'>a</text>", false, 0},
        {"quotes around every name go; a name too far on is not replaced",
         "<text y='2' style=\"font-family:'Gill Sans', 'Courier';fill:red\">a</text>",
         "<text y='2' style=\"font-family:Gill Sans, Courier;fill:red\">a</text>", false, 0},
        {"two font families on one line", "<g font-family=\"Arial\"><text font-family=\"Courier\">a</text></g>",
         "<g font-family=\"Liberation Sans\"><text font-family=\"Liberation Mono\">a</text></g>", false, 0},
        {"a name 20 or more characters on is not replaced",
         "<text font-family=\"Verdana, Helvetica, Arial\">a</text>",
         "<text font-family=\"Verdana, Helvetica, Arial\">a</text>", false, 0},
        {"transparent fill becomes white", "<rect width=\"5\" height=\"5\" fill=\"Transparent\"/>",
         "<rect width=\"5\" height=\"5\" fill=\"#FFFFFF\"/>", false, 0},
        {"blanks around = go", "<rect width = \"5\" height=\"5\"/>", "<rect width=\"5\" height=\"5\"/>", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">";
        // A root case is the second line of the file. Any other line goes third, inside a fixed
        // root without a view box, so its expected result is 0.
        const std::string in = c.root ? head + c.svg_line + "\n" + close + "\n"
                                      : head + root + "\n" + c.svg_line + "\n" + close + "\n";
        const std::string src = at("in.svg"), out = at("out.svg");
        // The output name is shared by all cases, so the file of the case before must not be there
        // to be read again.
        plat::delete_file(out);
        ASSERT_TRUE(plat::write_file_bytes(src, in));
        EXPECT_EQ(d.svg_replace_fonts(src, out), c.result);
        const std::vector<std::string> lines = plat::split_lines(slurp(out));
        // Stops the test before the index below could run past the end. A root case has just these
        // three lines: declaration, root and closing tag.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[c.root ? 1 : 2], c.expected);
        // Only this check needs xmllint; without it the comparisons above still run.
        if (tvtest::have("/usr/bin/xmllint"))
            EXPECT_EQ(tvtest::tool({"/usr/bin/xmllint", "--noout", out}).exit, 0) << slurp(out);
    }

    // An Inkscape drawing keeps its millimetres.
    const std::string ink = head +
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                            "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"210mm\" "
                            "height=\"297mm\" viewBox=\"0 0 210 297\">\n</svg>\n";
    ASSERT_TRUE(plat::write_file_bytes(at("ink.svg"), ink));
    // The result is -1 although the sizes stay, because it goes with the view box and not with a
    // changed size. The blank in the output name is deliberate cover for such paths.
    EXPECT_EQ(d.svg_replace_fonts(at("ink.svg"), at("ink out.svg")), -1);
    // Both attributes are searched as one string, so they must also keep their order and spacing.
    EXPECT_NE(slurp(at("ink out.svg")).find("width=\"210mm\" height=\"297mm\""), std::string::npos);

    // A file that cannot be read writes nothing.
    d.svg_replace_fonts(at("missing.svg"), at("none.svg"));
    EXPECT_FALSE(plat::file_exists(at("none.svg")));
}

} // namespace
