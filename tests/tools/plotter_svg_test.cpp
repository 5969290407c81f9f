// Plotter files drawn as SVG polylines and layered Photoshop files as SVG
// images, checked with xmllint, Inkscape's measurements and ImageMagick's
// reading of the layers.
#include "tools_util.h"

#include "engine/core/declare.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

namespace {

using tv::TQelDirect;
using tvtest::must;

class PlotterSvg : public tvtest::DirectFixture {
protected:
    /// Lines of a plotter file, CR LF ended.
    static std::string plot(const std::vector<std::string>& lines)
    {
        std::string s;
        for (const auto& l : lines)
            s += l + "\r\n";
        return s;
    }
    // getline splits at LF only, so each line returned still ends in the CR of the file's CR LF.
    // The expected strings in the tests end in \r for that reason.
    static std::vector<std::string> polylines(const std::string& svg)
    {
        std::vector<std::string> out;
        std::istringstream in(svg);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("<polyline", 0) == 0)
                out.push_back(l);
        return out;
    }
    /// The width and height Inkscape measures for each polyline, in pixels.
    static std::vector<std::pair<double, double>> measured(const std::string& svg)
    {
        // Inkscape prints id, x, y, width and height for every object. The polylines are written
        // without an id, so Inkscape names them after their element, and the prefix test leaves
        // out the root and the group.
        std::vector<std::pair<double, double>> out;
        std::istringstream in(must({"/usr/bin/inkscape", "--query-all", svg}));
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("polyline", 0) != 0)
                continue;
            double x = 0, y = 0, w = 0, h = 0;
            char id[128];
            // The limit of 127 leaves room for the closing zero in id[128]. A line without all
            // five fields is left out, which the caller sees as a wrong number of boxes.
            if (std::sscanf(l.c_str(), "%127[^,],%lf,%lf,%lf,%lf", id, &x, &y, &w, &h) == 5)
                out.emplace_back(w, h);
        }
        return out;
    }
};

TEST_F(PlotterSvg, PenMovesBecomePolylinesOfTheDrawingsSize)
{
    for (const char* p : {"/usr/bin/xmllint", "/usr/bin/inkscape"})
        TV_NEED(p);
    struct Case {
        const char* what;
        std::vector<std::string> in;
        // 0 stands for points and 1 for millimetres.
        int units;
        std::string size;                       // width and height attributes
        std::vector<std::string> points;        // of each polyline
        std::vector<std::pair<int, int>> extent;  // of each polyline in plotter units
    };
    // 1016 plotter units of 0.025 mm are 25.4 mm, or 72 pt. The plotter's y grows upwards and
    // SVG's downwards, so in the first case y = 0 becomes 72 and y = 1016 becomes 0. The viewBox
    // keeps four decimals while width and height are rounded to whole units: 800 units are 56.6929
    // in the viewBox and 57pt in the attribute.
    const std::vector<Case> cases = {
        {"a pen-up to where the stroke ended goes on with it",
         {"IN;", "SP1;", "PU0,0;", "PD1016,0;", "PU1016,0;", "PD1016,1016;", "PU;"}, 0,
         "width=\"72pt\" height=\"72pt\" viewBox=\"0 0 72.0000 72.0000\"",
         {" 0.0000,72.0000 72.0000,72.0000 72.0000,0.0000"}, {{1016, 1016}}},
        {"a pen-up elsewhere starts a new polyline; the last one is written too",
         {"PU0,0;", "PD400,0;", "PU0,400;", "PD400,400;", "PD400,800;"}, 0,
         "width=\"28pt\" height=\"57pt\" viewBox=\"0 0 28.3464 56.6929\"",
         {" 0.0000,56.6929 28.3464,56.6929", " 0.0000,28.3464 28.3464,28.3464 28.3464,0.0000"},
         {{400, 0}, {400, 400}}},
        {"a single stroke in millimetres: 4000 units are 100 mm",
         {"PU0,0;", "PD4000,2000;"}, 1,
         "width=\"100mm\" height=\"50mm\" viewBox=\"0 0 100.0000 50.0000\"",
         {" 0.0000,50.0000 100.0000,0.0000"}, {{4000, 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.svg_units = c.units;
        const std::string src = at("in.plt");
        const std::string svg = s.path("out.svg");
        ASSERT_TRUE(plat::write_file_bytes(src, plot(c.in)));
        ASSERT_EQ(d.convert_plt2svg(src, svg), TQelDirect::kOk);
        const std::string text = tvtest::slurp(svg);
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" standalone=\"no\"?>\r\n<!DOCTYPE svg PUBLIC "
                             "\"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\r\n",
                             0),
                  0u);
        EXPECT_NE(text.find(c.size), std::string::npos) << text;
        EXPECT_NE(text.find("<g stroke-linejoin=\"round\" fill-rule=\"evenodd\">\r\n"), std::string::npos);
        // The two closing tags with their CR LF come to 6 + 8 = 14 characters, so nothing may
        // follow them.
        EXPECT_EQ(text.substr(text.size() - 14), "</g>\r\n</svg>\r\n");
        const auto lines = polylines(text);
        // Fatal, because the loop below uses the same index for both lists.
        ASSERT_EQ(lines.size(), c.points.size()) << text;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], "<polyline stroke=\"black\" stroke-width=\"0.5\" fill=\"none\" points=\"" +
                                    c.points[i] + "\" />\r");
        EXPECT_EQ(tvtest::tool({"/usr/bin/xmllint", "--noout", svg}).exit, 0);

        // Inkscape's box of each polyline: its extent times the unit factor,
        // give or take the stroke width.
        const double f = c.units == 1 ? 0.025 : 72.0 / 1016.0;
        const double px = c.units == 1 ? 96.0 / 25.4 : 96.0 / 72.0;
        const auto boxes = measured(svg);
        ASSERT_EQ(boxes.size(), c.extent.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            // The stroke width of 0.5 can add to a box: a level line has an extent of 0 in height,
            // yet its box may be 0.5 high. The further 0.01 is for rounding.
            EXPECT_NEAR(boxes[i].first / px, c.extent[i].first * f, 0.5 + 0.01);
            EXPECT_NEAR(boxes[i].second / px, c.extent[i].second * f, 0.5 + 0.01);
        }
    }
}

TEST_F(PlotterSvg, StrokeWidthAndBackgroundFollowTheJob)
{
    settings.svg_set_sw = true;
    // The width is text and is expected in the attribute exactly as given.
    settings.svg_sw = "2";
    settings.svg_set_color = true;
    settings.svg_color_r = 10;
    settings.svg_color_g = 20;
    settings.svg_color_b = 30;
    // A drawing away from the origin keeps its coordinates.
    ASSERT_TRUE(plat::write_file_bytes(at("in.plt"), plot({"PU1016,1016;", "PD2032,1016;"})));
    ASSERT_EQ(d.convert_plt2svg(at("in.plt"), s.path("out.svg")), TQelDirect::kOk);
    const std::string text = tvtest::slurp(s.path("out.svg"));
    // The background must come directly before the group, since SVG paints in document order and a
    // later rectangle would cover the strokes.
    EXPECT_NE(text.find("<rect width=\"100%\" height=\"100%\" fill=\"rgb(10,20,30)\"/>\r\n<g "), std::string::npos);
    // x stays at 72 and is not moved to 0. The y values fit the same flip as in the test above,
    // height minus y: this level line has a height of 0, so 1016 units become 0 - 72 = -72.
    EXPECT_NE(text.find("stroke-width=\"2\" fill=\"none\" points=\" 72.0000,-72.0000 144.0000,-72.0000\" />"),
              std::string::npos)
        << text;

    // A source that is not there writes nothing, nor does an output that
    // cannot be written.
    EXPECT_EQ(d.convert_plt2svg(at("missing.plt"), s.path("none.svg")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("none.svg")));
    // The missing folder is not created on the way; the conversion just fails.
    EXPECT_EQ(d.convert_plt2svg(at("in.plt"), s.path("no folder/out.svg")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("no folder/out.svg")));
}

// Chaining keeps every stroke (perhaps reversed) and draws each run of
// pen-down moves from where the pen stands.
TEST_F(PlotterSvg, ChainingKeepsEveryStroke)
{
    std::vector<std::string> lines = {"IN;", "SP1;"};
    // A multiset, so that a stroke drawn twice must also come back twice. Each stroke is stored as
    // the smaller of its two directions: 5,5 to 3,4 and 3,4 to 5,5 both become {3, 4, 5, 5}, and a
    // reversed stroke still matches.
    std::multiset<std::array<int, 4>> want;
    // A small generator with a fixed seed gives the same drawing on every run and platform. The
    // arithmetic is unsigned so that overflow wraps in a defined way, and the shift skips the
    // lowest bits, which repeat soonest in this kind of generator.
    unsigned r = 12345;
    const auto next = [&r](int n) {
        r = r * 1103515245u + 12345u;
        return int((r >> 8) % unsigned(n));
    };
    for (int path = 0; path < 300; ++path) {
        int x = next(50), y = next(50);
        for (int k = 0; k < 6; ++k) {
            // Each step is -2 to 2 on both axes, so coordinates can fall below zero and a stroke
            // can have no length. Both kinds go into the wanted set and must survive the chaining.
            const int nx = x + next(5) - 2, ny = y + next(5) - 2;
            // Every stroke gets its own pen-up, even where the pen already stands, so the input
            // has 300 * 6 = 1800 of them for the chaining to save.
            lines.push_back("PU" + std::to_string(x) + "," + std::to_string(y) + ";");
            lines.push_back("PD" + std::to_string(nx) + "," + std::to_string(ny) + ";");
            want.insert(std::min(std::array<int, 4>{x, y, nx, ny}, std::array<int, 4>{nx, ny, x, y}));
            x = nx;
            y = ny;
        }
    }
    const std::string f = at("many.plt");
    ASSERT_TRUE(plat::write_file_bytes(f, plot(lines)));
    // Rewrites the file in place; what follows replays the result as a plotter would.
    d.plt_optimize(f);
    std::multiset<std::array<int, 4>> got;
    std::istringstream in(tvtest::slurp(f));
    int x = 0, y = 0, pen_ups = 0;
    for (std::string l; std::getline(in, l);) {
        int nx = 0, ny = 0;
        if (std::sscanf(l.c_str(), "PU%d,%d;", &nx, &ny) == 2) {
            ++pen_ups;
        } else if (std::sscanf(l.c_str(), "PD%d,%d;", &nx, &ny) == 2) {
            // The stroke runs from where the pen stands to the new point, in the same
            // direction-free form as in want. A chain that began at a wrong place would show up
            // here as a stroke nobody asked for.
            got.insert(std::min(std::array<int, 4>{x, y, nx, ny}, std::array<int, 4>{nx, ny, x, y}));
        } else {
            // Commands such as IN and SP1 do not move the pen, so the position below must stay as
            // it is.
            continue;
        }
        // Pen-up and pen-down moves both leave the pen at the new point.
        x = nx;
        y = ny;
    }
    EXPECT_EQ(got, want);
    // 1800 single strokes on a small grid join into far fewer paths.
    EXPECT_LT(pen_ups, 900);
}

class PhotoshopSvg : public tvtest::DirectFixture {
protected:
    /// ImageMagick's count of differing pixels, alpha included.
    static std::string ae(const std::string& a, const std::string& b)
    {
        // compare reports on stderr and exits with 1 on any difference, so the output is
        // redirected and the exit code dropped. Callers compare with the exact text "0", which an
        // error message cannot match.
        return must({"/bin/sh", "-c", "compare -metric AE \"$1\" \"$2\" null: 2>&1; true", "sh", a, b});
    }
};

TEST_F(PhotoshopSvg, EveryLayerIsAnImageAtItsPlace)
{
    for (const char* p : {"/usr/bin/convert", "/usr/bin/compare", "/usr/bin/xmllint"})
        TV_NEED(p);
    // ImageMagick writes the first image as the merged picture and the
    // others as layers at their page offsets (an RGB file: a grey first
    // image would make the whole file grey).
    const std::string psd = at("three.psd");
    // The last layer's colour ends in an alpha of 80 hex, about half, so the comparison below also
    // shows whether transparency survives.
    must({"/usr/bin/convert", "-size", "200x120", "xc:lightblue",
          "(", "-size", "40x30", "gradient:red-blue", "-repage", "+100+50", ")",
          "(", "-size", "25x60", "plasma:fractal", "-seed", "4", "-repage", "+10+20", ")",
          "(", "-size", "70x10", "xc:#12345680", "-repage", "+120+100", ")", "-depth", "8", psd});
    struct Layer {
        int x, y, w, h;
    };
    // In the order of the layers in the convert command, which is also the order the images must
    // have in the SVG.
    const std::vector<Layer> layers = {{100, 50, 40, 30}, {10, 20, 25, 60}, {120, 100, 70, 10}};

    const std::string svg = s.path("three.svg");
    ASSERT_EQ(direct(psd, svg), TQelDirect::kOk);
    EXPECT_EQ(tvtest::tool({"/usr/bin/xmllint", "--noout", svg}).exit, 0);
    const std::string text = tvtest::slurp(svg);
    EXPECT_EQ(text.rfind("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"\r\n  viewBox=\"0 0 200 120\" "
                         "width=\"200\" height=\"120\"\r\n  xmlns=\"http://www.w3.org/2000/svg\">\r\n",
                         0),
              0u);
    EXPECT_EQ(text.substr(text.size() - 8), "</svg>\r\n");

    // Each search begins where the last image's data ended, so layers in a wrong order fail
    // although all of them are there.
    size_t from = 0;
    for (size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string head = "  <image xlink:href=\"data:image/png;base64,";
        const size_t at_image = text.find(head, from);
        ASSERT_NE(at_image, std::string::npos);
        // Base64 has no quote character, so the next quote closes the data.
        const size_t end = text.find('"', at_image + head.size());
        const std::string b64 = text.substr(at_image + head.size(), end - at_image - head.size());
        const Layer& l = layers[i];
        const std::string attrs = "\"\r\n   x=\"" + std::to_string(l.x) + "\" y=\"" + std::to_string(l.y) +
                                  "\" height=\"" + std::to_string(l.h) + "\" width=\"" + std::to_string(l.w) +
                                  "\"/>\r\n";
        EXPECT_EQ(text.substr(end, attrs.size()), attrs);
        from = end;

        const std::string png = s.path("layer" + std::to_string(i) + ".png");
        tv::base64_to_file(b64, png);
        const std::string ref = s.path("ref" + std::to_string(i) + ".png");
        // Index 0 of a PSD is the merged picture and the layers start at 1, hence i + 1. +repage
        // drops the layer's offset, so that only its own pixels are compared with the embedded
        // PNG.
        must({"/usr/bin/convert", psd + "[" + std::to_string(i + 1) + "]", "+repage", ref});
        EXPECT_EQ(ae(png, ref), "0");
    }
    // Three images and no fourth: the merged picture must not be drawn as well.
    EXPECT_EQ(text.find("<image", from), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PhotoshopSvg, NoDrawingLacksALayerOrItsEnd)
{
    TV_NEED("/usr/bin/convert");
    ASSERT_TRUE(plat::write_file_bytes(at("bad.psd"), "8BPS\x00\x01 not really a Photoshop file"));
    EXPECT_NE(direct(at("bad.psd"), s.path("bad.svg")), TQelDirect::kOk);
    EXPECT_FALSE(plat::file_exists(s.path("bad.svg")));

    const std::string psd = at("two.psd");
    must({"/usr/bin/convert", "-size", "50x40", "xc:white", "(", "-size", "10x10", "xc:red", "-repage", "+5+5", ")",
          "(", "-size", "10x10", "xc:blue", "-repage", "+20+20", ")", psd});
    // No layer PNG can be written: no drawing at all, rather than one
    // without its layers.
    tv::set_declare_temp_folder(s.path("no such folder") + "/");
    // Calls the converter directly, so the result is its own answer to a temporary folder that
    // does not exist.
    EXPECT_EQ(d.convert_psd2svg(psd, s.path("two.svg")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("two.svg")));
    tv::set_declare_temp_folder(s.path("temp " + tvtest::kOdd) + "/");
    // The drawing cannot be written.
    EXPECT_EQ(d.convert_psd2svg(psd, s.path("no folder/two.svg")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("no folder/two.svg")));
    // The same file converts once both folders are usable, so the two failures above came from the
    // folders and not from the PSD.
    ASSERT_EQ(d.convert_psd2svg(psd, s.path("two.svg")), TQelDirect::kOk);
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
