// SVG rewriting: each routine on small files laid out as the tools write
// them, exact text out; the results that are whole documents must still
// parse (rsvg-convert renders them).
#include "helpers_util.h"

namespace {

using tvtest::slurp;

// Left open without its closing '>', so that each use can append its own attributes. In the traced
// header case it stands only in the expected text: the routine has to write both namespace
// declarations itself.
const std::string kStart = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

class Svg : public tvtest::OddScratch {
protected:
    // Returns the full path, so a test can write a file and pass it on in one expression. The text
    // uses bare line feeds, while the rewritten results below are expected with CR LF.
    std::string put(const std::string& name, const std::string& lines)
    {
        tvtest::write_bytes(at(name), lines);
        return at(name);
    }
    /// rsvg-convert renders the file (skipped without it).
    void renders(const std::string& file)
    {
        // A plain return and not a test skip: the text comparisons of the calling test still count
        // where the renderer is missing.
        if (!tvtest::have("/usr/bin/rsvg-convert"))
            return;
        // The picture goes beside the source under the same name plus .png. On failure the whole
        // document is printed, since the exit code alone tells nothing about the markup.
        EXPECT_EQ(tvtest::tool({"rsvg-convert", "-o", file + ".png", file}).exit, 0) << slurp(file);
    }
};

TEST_F(Svg, InPlaceRewritesGiveExactLines)
{
    using Fn = void (*)(const std::string&);
    struct Case {
        const char* what;
        Fn fn;
        std::string in, out;
    };
    // The lambdas capture nothing and so convert to the plain pointer Fn. That lets routines with
    // extra arguments share one table with routines that take only a file name.
    const auto stroke2 = [](const std::string& f) { tv::svg_set_stroke_width(f, "2"); };
    const auto stroke1 = [](const std::string& f) { tv::svg_set_stroke_width(f, "1"); };
    const auto background = [](const std::string& f) { tv::svg_add_background(f, 255, 128, 0); };
    // The first pair becomes width and height in pt, the second pair the viewBox: 200pt by 100pt
    // showing 0 0 400 200.
    const auto traced = [](const std::string& f) { tv::svg_set_traced_header(f, 200, 100, 400, 200); };
    // The page keeps its 792 height and the viewBox widens to the drawing's ratio: 792 * 400 / 300
    // = 1056. Half the difference centres the old page: (612 - 1056) / 2 = -222.
    const auto letter = [](const std::string& f) { tv::svg_fit_letter_page(f, 400, 300); };
    // The same sum on a page of 792 x 612: 612 * 300 / 400 = 459 wide, starting at (792 - 459) / 2
    // = 166.5, which is written as 166.
    const auto letter_tall = [](const std::string& f) { tv::svg_fit_letter_page(f, 300, 400); };
    // Inputs end their lines with LF, rewritten results with CR LF, so the line ends show whether
    // a routine wrote the file. The two-line case expects its LF text back: there the file must
    // not be touched. A change in line-end handling breaks nearly the whole table at once.
    const Case cases[] = {
        {"background after a one-line start tag", background,
         "<?xml version=\"1.0\"?>\n<svg width=\"10\" height=\"10\">\n<g/>\n</svg>\n",
         "<?xml version=\"1.0\"?>\r\n<svg width=\"10\" height=\"10\">\r\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"rgb(255,128,0)\"/>\r\n<g/>\r\n</svg>\r\n"},
        {"background after a start tag over several lines, a '>' in a value ignored", background,
         "<svg\n  width=\"10\" data-x=\"a>b\"\n  height=\"10\"><g/>\n</svg>\n",
         "<svg\r\n  width=\"10\" data-x=\"a>b\"\r\n  height=\"10\">\r\n"
         "<rect width=\"100%\" height=\"100%\" fill=\"rgb(255,128,0)\"/>\r\n<g/>\r\n</svg>\r\n"},
        {"stroke widths; a value without its ';' in reach stays", stroke2,
         "<path style=\"fill:none;stroke-width:0.35;stroke:#000\"/>\n<path style=\"stroke-width:1\"/>\n",
         "<path style=\"fill:none;stroke-width:2;stroke:#000\"/>\r\n<path style=\"stroke-width:1\"/>\r\n"},
        {"width 1 also sets the miter limit", stroke1,
         "<path style=\"stroke-width:0.35;stroke-miterlimit:10;stroke:#000\"/>\n",
         "<path style=\"stroke-width:1;stroke-miterlimit:1;stroke:#000\"/>\r\n"},
        {"fills become outlines", tv::svg_fills_to_outlines,
         "<path style=\"fill:rgb(10%,20%,30%);fill-opacity:1;stroke:none;\"/>\n<g/>\n",
         "<path style=\"fill:none;fill-opacity:1;stroke-width:0.1;stroke:rgb(0%,0%,0%);\"/>\r\n<g/>\r\n"},
        {"colours become black, white stays", tv::svg_colors_to_black,
         "<path fill=\"rgb(10,20,30)\" d=\"M0\"/>\n<path fill=\"rgb(255,255,255)\" d=\"M0\"/>\n"
         "<path fill=\"rgb(50%,0,0)\" d=\"M0\"/>\n",
         "<path fill=\"rgb(0,0,0)\" d=\"M0\"/>\r\n<path fill=\"rgb(255,255,255)\" d=\"M0\"/>\r\n"
         "<path fill=\"rgb(50%,0,0)\" d=\"M0\"/>\r\n"},
        {"pt goes from line 2 only, inside words too", tv::svg_strip_pt,
         "<?xml?>\n<svg width=\"10pt\" height=\"5PT\" script=\"1\">\n<g width=\"3pt\"/>\n",
         "<?xml?>\r\n<svg width=\"10\" height=\"5\" scri=\"1\">\r\n<g width=\"3pt\"/>\r\n"},
        {"pt\" becomes mm\" on line 2", tv::svg_pt_to_mm,
         "<?xml?>\n<svg width=\"10pt\" height=\"5Pt\">\n<g width=\"3pt\"/>\n",
         "<?xml?>\r\n<svg width=\"10mm\" height=\"5mm\">\r\n<g width=\"3pt\"/>\r\n"},
        {"two lines: nothing", tv::svg_strip_pt, "<svg width=\"10pt\">\n</svg>\n", "<svg width=\"10pt\">\n</svg>\n"},
        {"traced header and colours", traced,
         "<?xml version=\"1.0\" standalone=\"no\"?>\n<svg width=\"1pt\">\n<g style=\"fill:#ffffff\">\n"
         "<path style=\"fill:#1a2b3c;stroke:none;\" d=\"M0\" fill=\"none;\"/>\n</svg>\n",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + kStart +
             " width=\"200pt\" height=\"100pt\" viewBox=\"0 0 400 200\" version=\"1.1\">\r\n\r\n"
             "<path style=\"fill:#1a2b3c;stroke:#1a2b3c;\" d=\"M0\" fill=\"#1a2b3c;\"/>\r\n</svg>\r\n"},
        {"a letter page refitted to a wide drawing", letter,
         "<?xml?>\n" + kStart + " width=\"612pt\" height=\"792pt\" viewBox=\"0 0 612 792\">\n</svg>\n",
         "<?xml?>\r\n" + kStart + " width=\"400pt\" height=\"300pt\" viewBox=\"-222 0 1056 792\" version=\"1.1\">\r\n</svg>\r\n"},
        {"a landscape letter page refitted to a tall drawing", letter_tall,
         "<?xml?>\n" + kStart + " width=\"792pt\" height=\"612pt\">\n</svg>\n",
         "<?xml?>\r\n" + kStart + " width=\"300pt\" height=\"400pt\" viewBox=\"166 0 459 612\" version=\"1.1\">\r\n</svg>\r\n"},
    };
    for (const auto& c : cases) {
        // One file name serves all cases; each put replaces what the case before left, and the
        // routine then rewrites that file in place.
        const std::string f = put("in.svg", c.in);
        c.fn(f);
        // The case's description is printed because all cases fail on this same line and with the
        // same file name.
        EXPECT_EQ(slurp(f), c.out) << c.what;
    }
    // Asked once after the loop, so a file left behind by any of the cases above fails the test.
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Svg, SizesFromTheHeader)
{
    // The preset word shows whether a call wrote to its outputs or left them alone.
    std::string w = "keep", h = "keep";
    // Units are cut off in either letter case, and the numbers come back as text.
    tv::svg_header_size_text("<svg width=\"210mm\" height=\"297MM\">", w, h);
    EXPECT_EQ(w + " " + h, "210 297");
    w = h = "keep";
    tv::svg_header_size_text("<svg viewBox=\"0 0 1 1\">", w, h);
    EXPECT_EQ(w + " " + h, "keep keep");
    // The width is complete here and only the height lacks its closing quote, yet the width stays
    // too: the two are set together or not at all. The outputs still hold "keep" because the call
    // before changed nothing.
    tv::svg_header_size_text("<svg width=\"10\" height=\"3", w, h);
    EXPECT_EQ(w + " " + h, "keep keep") << "an unclosed value changes nothing";

    const std::string f = put("a.svg", "<?xml?>\n<!-- c -->\n<svg width=\"210.6pt\" height=\"99px\">\n</svg>\n");
    tv::svg_size_strings(f, w, h);
    EXPECT_EQ(w + " " + h, "210.6 99");
    int iw = 0, ih = 0;
    tv::svg_dimensions(f, iw, ih);
    // The text form keeps the fraction, the whole-number form rounds it: 210.6 gives 211, where
    // cutting off would give 210.
    EXPECT_EQ(iw, 211);
    EXPECT_EQ(ih, 99);
    // Without sizes the text form answers 100% and the number form -1. The variables still hold
    // 210.6, 99 and 211 from the file before, so both calls must really write their defaults.
    const std::string g = put("b.svg", "<svg>\n</svg>\n");
    tv::svg_size_strings(g, w, h);
    EXPECT_EQ(w + " " + h, "100% 100%");
    tv::svg_dimensions(g, iw, ih);
    EXPECT_EQ(iw, -1);
    EXPECT_EQ(ih, -1);
}

TEST_F(Svg, TheFullSizeBackgroundRectangleGoes)
{
    // Three rectangles: one smaller than the page, then two of exactly the header's 200 x 100. The
    // units differ, since the header says pt and the rectangles give bare numbers, so the
    // comparison has to ignore the unit.
    const std::string in = put("in.svg", "<?xml?>\n<!-- c -->\n<svg width=\"200pt\" height=\"100pt\">\n"
                                         "<rect width=\"20\" height=\"10\" fill=\"red\"/>\n"
                                         "<rect width=\"200\" height=\"100\" fill=\"white\"/>\n"
                                         "<rect width=\"200\" height=\"100\" fill=\"blue\"/>\n</svg>\n");
    tv::svg_remove_background_rect(in, at("out.svg"));
    // Of the two full-size rectangles the first goes and the second stays. Its line is emptied,
    // not deleted, which leaves the two line ends in a row.
    EXPECT_EQ(slurp(at("out.svg")), "<?xml?>\r\n<!-- c -->\r\n<svg width=\"200pt\" height=\"100pt\">\r\n"
                                    "<rect width=\"20\" height=\"10\" fill=\"red\"/>\r\n\r\n"
                                    "<rect width=\"200\" height=\"100\" fill=\"blue\"/>\r\n</svg>\r\n");
}

TEST_F(Svg, EmbeddedImagesBecomeFilesBesideTheDestination)
{
    // A 1 x 1 PNG.
    const std::string png64 =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
    // Two images of different types: a complete PNG, and a JPEG payload of just four base64
    // characters, which is three bytes. Extraction therefore has to copy the bytes without reading
    // them as a picture.
    const std::string in =
        put("in.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                      "width=\"4\" height=\"4\">\n<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64," +
                          png64 + "\"/>\n<image width=\"2\" height=\"2\" xlink:href=\"data:image/jpeg;base64,/9j/\"/>\n"
                                  "</svg>\n");
    // The destination name holds a blank and the odd characters of kOdd, and the image names are
    // built from it, so both the files and the links have to cope with them.
    const std::string dst = at("out " + tvtest::kOdd + ".svg");
    // The result is 1 although two images are written: it tells success, not a number of images.
    EXPECT_EQ(tv::svg_extract_data_images(in, dst), 1);
    const std::string base = "out " + tvtest::kOdd;
    // Image files are named after the destination without its .svg, numbered from 1 across both
    // types. The extension follows the media type, with jpeg shortened to jpg.
    EXPECT_EQ(slurp(at(base + "_image_1.png")).substr(0, 4), "\x89PNG");
    EXPECT_EQ(slurp(at(base + "_image_2.jpg")), "\xFF\xD8\xFF");
    const std::string text = slurp(dst);
    // The link holds the bare file name behind "file:", with no folder, so it depends on the
    // images staying beside the SVG.
    EXPECT_NE(text.find("<image width=\"4\" height=\"4\" xlink:href=\"file:" + base + "_image_1.png\"/>\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("base64"), std::string::npos);
    EXPECT_EQ(slurp(in).find("file:"), std::string::npos) << "the source stays";
}

TEST_F(Svg, TheStyleBlockMovesBehindTheStartTag)
{
    // The start tag runs over two lines with <g/> right behind it, and the style block spans three
    // lines inside <defs>. So the insertion point and both ends of the block fall in the middle of
    // lines.
    const std::string in = put("in.svg", "<?xml version=\"1.0\"?>\n\n<svg xmlns=\"http://www.w3.org/2000/svg\"\n height=\"10\"><g/>\n"
                                         "<defs><style type=\"text/css\">.a{fill:red}\n.b{fill:blue}\n"
                                         "</style></defs>\n<rect class=\"a\" width=\"5\" height=\"5\"/>\n</svg>\n");
    tv::svg_move_style_block(in, at("out.svg"));
    // The block lands on its own line behind the start tag with its inner line breaks removed. The
    // emptied <defs> stays, the blank line after the prolog goes, and <g/> moves to a line of its
    // own.
    EXPECT_EQ(slurp(at("out.svg")),
              "<?xml version=\"1.0\"?>\r\n<svg xmlns=\"http://www.w3.org/2000/svg\"\r\n height=\"10\">\r\n<style type=\"text/css\">.a{fill:red}.b{fill:blue}"
              "</style>\r\n<g/>\r\n<defs>\r\n</defs>\r\n<rect class=\"a\" width=\"5\" height=\"5\"/>\r\n</svg>\r\n");
    renders(at("out.svg"));
    // With no style block no output is written at all, so a caller must check for the file and go
    // on with the source if it is absent.
    const std::string none = put("none.svg", "<svg>\n</svg>\n");
    tv::svg_move_style_block(none, at("none_out.svg"));
    EXPECT_FALSE(plat::file_exists(at("none_out.svg")));
}

TEST_F(Svg, NestedDocumentsAreCountedAndSplitKeepingTheirCase)
{
    // An outer document holds two inner ones. The first opens as <SVG and closes as </svg>, so
    // tags must be found whatever their case; the second starts after blanks on the line where the
    // first ends.
    const std::string in =
        put("in.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">\n"
                      "<SVG xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\" width=\"10\" height=\"10\">"
                      "<rect width=\"1\" height=\"1\"/>\n</svg>\n  <svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "viewBox=\"0 0 2 2\"><circle r=\"1\"/></svg>\n</svg>\n");
    bool nested = false;
    // The outer document is not counted once there are inner ones. A flat file gives 1 with the
    // flag false, so the number means little without the flag.
    EXPECT_EQ(tv::svg_count_embedded(in, nested), 2);
    EXPECT_TRUE(nested);
    const std::string folder = at("docs");
    plat::force_directories(folder);
    // Again 1 for success while two files are written. The folder is made beforehand by the test.
    EXPECT_EQ(tv::svg_split_embedded(in, folder), 1);
    // Names are ten digits with leading zeros, numbered from 1, so sorting by name keeps document
    // order. Comparing the full list also rules out extra files in the folder.
    EXPECT_EQ(plat::list_folder(folder), (std::vector<std::string>{"0000000001.svg", "0000000002.svg"}));
    // Each part gets a prolog of its own, and the blanks before the inner start tag are dropped.
    EXPECT_EQ(slurp(folder + "/0000000002.svg"),
              "<?xml version='1.0' encoding='UTF-8' ?>\r\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "viewBox=\"0 0 2 2\"><circle r=\"1\"/></svg>\r\n");
    EXPECT_NE(slurp(folder + "/0000000001.svg").find("viewBox=\"0 0 1 1\""), std::string::npos);
    // Only the second part is rendered: the first one's start and end tags differ in case, which
    // XML does not accept as a pair.
    renders(folder + "/0000000002.svg");

    const std::string flat = put("flat.svg", "<svg>\n</svg>\n");
    // The flag is still true from the nested file, so this also shows that the call sets it to
    // false.
    EXPECT_EQ(tv::svg_count_embedded(flat, nested), 1);
    EXPECT_FALSE(nested);
}

TEST_F(Svg, InkscapeFilesAreToldApart)
{
    // Both Inkscape files declare the same namespace and differ only in the version, so the second
    // question must be settled by the number: 1.2.2 is version 1, 0.92 is not.
    const std::string v1 = put("v1.svg", "<svg xmlns:inkscape=\"x\" inkscape:version=\"1.2.2\">\n</svg>\n");
    const std::string old = put("old.svg", "<svg xmlns:inkscape=\"x\" inkscape:version=\"0.92\">\n</svg>\n");
    const std::string plain = put("plain.svg", "<svg>\n</svg>\n");
    EXPECT_TRUE(tv::svg_is_inkscape(v1));
    EXPECT_TRUE(tv::svg_is_inkscape_v1(v1));
    EXPECT_TRUE(tv::svg_is_inkscape(old));
    EXPECT_FALSE(tv::svg_is_inkscape_v1(old));
    EXPECT_FALSE(tv::svg_is_inkscape(plain));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
