// CAD, plotter and 3D utilities: DXF text written here, layers cut out by
// GDAL, a ring traced by potrace and rendered by gerbv, exact line tables
// for the text rewrites, DWF sheets packed and unpacked by 7-Zip.
#include "helpers_util.h"

namespace {

using tvtest::must;
using tvtest::slurp;

/// A DXF whose header has the given entries (already laid out as lines)
/// and one LINE per layer.
std::string dxf(const std::string& header, const std::vector<std::string>& layers, bool padded = true)
{
    // A DXF file is a list of line pairs, a group code and then its value. The switch changes the
    // padding of codes 0, 2 and 8; the other codes keep the layout written below.
    const std::string c0 = padded ? "  0\n" : "0\n", c2 = padded ? "  2\n" : "2\n", c8 = padded ? "  8\n" : "8\n";
    std::string d = c0 + "SECTION\n" + c2 + "HEADER\n" + header + c0 + "ENDSEC\n" + c0 + "SECTION\n" + c2 +
                    "TABLES\n" + c0 + "TABLE\n" + c2 + "LAYER\n 70\n" + std::to_string(layers.size()) + "\n";
    for (const auto& l : layers)
        d += c0 + "LAYER\n" + c2 + l + "\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n";
    d += c0 + "ENDTAB\n" + c0 + "ENDSEC\n" + c0 + "SECTION\n" + c2 + "ENTITIES\n";
    int n = 0;
    for (const auto& l : layers) {
        // The number of the layer becomes the x of its line's end point, so the geometry tells
        // which layer a line came from: the second layer runs from the origin to 2, 5.
        ++n;
        d += c0 + "LINE\n" + c8 + l + "\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n" + std::to_string(n) +
             ".0\n 21\n5.0\n 31\n0.0\n";
    }
    return d + c0 + "ENDSEC\n" + c0 + "EOF\n";
}

// Lays out the two corner points of the drawing as header entries. code_pad goes before the
// coordinate codes 10, 20 and 30, so that both padded and bare codes can be tried.
std::string extents(const std::string& xmin, const std::string& ymin, const std::string& xmax,
                    const std::string& ymax, const std::string& code_pad)
{
    return "  9\n$EXTMIN\n" + code_pad + "10\n" + xmin + "\n" + code_pad + "20\n" + ymin + "\n" + code_pad +
           "30\n0.0\n  9\n$EXTMAX\n" + code_pad + "10\n" + xmax + "\n" + code_pad + "20\n" + ymax + "\n" + code_pad +
           "30\n0.0\n";
}

// Runs the CAD, plotter and 3D helpers on small files made in a scratch folder and compares exact
// text or what an outside tool reads from the result. Tests that need such a tool ask for it
// before they use it, so a machine without it still runs the others. Where a helper works through
// temporary files, leftovers must come back empty at the end.
class Cad : public tvtest::OddScratch {};

// Width and height are whole millimetres, while the text gives both sides in drawing units times
// 10000. Ten by five inches is 254 by 127 mm and "100000 50000". A selector of -1 goes by the unit
// in the file; 3 overrides it with feet, so sides of 1 and 2 become 304.8 and 609.6 and round to
// 305 and 610. An unknown unit gives -1 for both sides and no text.
TEST_F(Cad, DxfExtentsInMillimetres)
{
    struct Case {
        const char* what;
        std::string header;
        int selector;
        int w, h;
        std::string text;
    };
    const Case cases[] = {
        {"inches, codes padded as most writers pad them", extents("0.0", "0.0", "10.0", "5.0", " ") +
                                                              "  9\n$INSUNITS\n 70\n     1\n",
         -1, 254, 127, "100000 50000"},
        {"codes written without padding", extents("0", "0", "10", "5", "") + "  9\n$INSUNITS\n70\n1\n", -1, 254, 127,
         "100000 50000"},
        {"no unit: millimetres", extents("-2.5", "1", "7.5", "21", " "), -1, 10, 20, "100000 200000"},
        {"metres", extents("0", "0", "1.5", "0.25", " ") + "  9\n$INSUNITS\n 70\n6\n", -1, 1500, 250,
         "15000 2500"},
        {"an unknown unit code", extents("0", "0", "1", "1", " ") + "  9\n$INSUNITS\n 70\n14\n", -1, -1, -1, ""},
        {"the selector sets feet", extents("0", "0", "1", "2", " ") + "  9\n$INSUNITS\n 70\n4\n", 3, 305, 610,
         "10000 20000"},
        {"a zero side empties the text", extents("0", "0", "4", "0", " "), -1, 4, 0, ""},
    };
    for (const auto& c : cases) {
        tvtest::write_bytes(at("d.dxf"), dxf(c.header, {"0"}));
        int w = 0, h = 0;
        // Starts with some content, so the cases that expect an empty text fail if the helper
        // leaves it untouched.
        std::string text = "x";
        tv::dxf_extents_mm(at("d.dxf"), w, h, c.selector, text);
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
}

TEST_F(Cad, LayerNamesAndOneLayerCutOut)
{
    tvtest::write_bytes(at("d.dxf"), dxf("", {"walls", "it's \"odd\"", "doors"}));
    std::vector<std::string> names;
    tv::dxf_layer_names(at("d.dxf"), names);
    EXPECT_EQ(names, (std::vector<std::string>{"walls", "it's \"odd\"", "doors"}));
    // The newer layout names layers after their subclass marker.
    tvtest::write_bytes(at("n.dxf"), "  0\nLAYER\n  5\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
                                     "  2\nroof\n 70\n0\n");
    // names still holds the three layers of the first file, so a result of one name also shows
    // that the list is replaced and not added to. The 10 after code 5 is a value and must not be
    // read as a group code.
    tv::dxf_layer_names(at("n.dxf"), names);
    EXPECT_EQ(names, (std::vector<std::string>{"roof"}));

    TV_NEED("/usr/bin/ogr2ogr");
    // False means success. The name has a single quote, double quotes and a space in it, so it has
    // to be quoted correctly on its way into the query.
    EXPECT_FALSE(tv::dxf_extract_layer(at("d.dxf"), at("only.dxf"), "it's \"odd\""));
    const std::string info = must({"ogrinfo", "-ro", "-al", at("only.dxf")});
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << info;
    // The end point 2, 5 belongs to the second layer, so this proves that the right line was cut
    // out and not just one line.
    EXPECT_NE(info.find("LINESTRING Z (0 0 0,2 5 0)"), std::string::npos) << "the line of that layer: " << info;
    EXPECT_EQ(info.find("walls"), std::string::npos) << info;
    // A name that tries to end the statement selects nothing more.
    tv::dxf_extract_layer(at("d.dxf"), at("none.dxf"), "x' OR '1'='1");
    if (plat::file_exists(at("none.dxf"))) {
        const std::string none = must({"ogrinfo", "-ro", "-al", at("none.dxf")});
        EXPECT_EQ(none.find("walls"), std::string::npos) << none;
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Cad, ATracedRingIsDarkWithAClearHole)
{
    for (const char* p : {"/usr/bin/potrace", "/usr/bin/gerbv", "/usr/bin/gm"})
        if (!tvtest::have(p))
            GTEST_SKIP() << p << " is not installed";
    // A black disc of radius 40 with a white one of radius 20 on the same centre leaves a ring 20
    // pixels wide.
    must({"gm", "convert", "-size", "100x100", "xc:white", "-fill", "black", "-draw", "circle 50,50 50,10", "-fill",
          "white", "-draw", "circle 50,50 50,30", at("ring.bmp")});
    EXPECT_EQ(tv::raster2gerber(0, at("ring.bmp"), at("ring.gbr"), 100, false), 0);
    const std::string g = slurp(at("ring.gbr"));
    // rfind with position 0 looks at the start of the string alone, so the header must be the very
    // first thing in the file.
    EXPECT_EQ(g.rfind("G04 Created by Tervalon (" + tv::product_web_address() + ")*\r\n%FSLAX44Y44*%\r\n%MOIN*%\r\n", 0),
              0u)
        << g.substr(0, 200);
    // LPD switches to dark and LPC to clear polarity. The ring needs both: the outer shape is
    // drawn dark and the hole is then cleared out of it.
    EXPECT_NE(g.find("%LPD*%\r\nG36*\r\n"), std::string::npos);
    EXPECT_NE(g.find("%LPC*%\r\nG36*\r\n"), std::string::npos);
    EXPECT_EQ(g.substr(g.size() - 9), "D02M02*\r\n");
    EXPECT_FALSE(plat::file_exists(at("ring.ply")));

    // White background and opaque black drawing, so that the two pixels read below have known
    // colours.
    must({"gerbv", "-x", "png", "-D", "100", "-b", "#FFFFFF", "-f", "#000000FF", "-o", at("ring.png"), at("ring.gbr")});
    const std::string size = must({"gm", "identify", "-format", "%w %h", at("ring.png")});
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2);
    // Crops the picture to one pixel and returns it as text, which holds the colour as decimal
    // numbers padded to three places.
    const auto pixel = [&](int x, int y) {
        return must({"gm", "convert", at("ring.png"), "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                     "-depth", "8", "txt:-"});
    };
    EXPECT_NE(pixel(w / 2, h / 2).find("255,255,255"), std::string::npos) << "the hole is clear";
    // When the ring fills the picture, its inner edge lies a quarter of the height from the centre
    // and its outer edge a half. Three eighths is the middle of the band, well away from both
    // edges.
    EXPECT_NE(pixel(w / 2, h / 2 - 3 * h / 8).find("0,  0,  0"), std::string::npos) << "the ring is dark";
}

TEST_F(Cad, RasterColumnsBecomePenStrokes)
{
    TV_NEED("/usr/bin/gm");
    // A black box of 5 x 6 pixels at 127 dpi: 1 mm wide, 40 plotter units.
    must({"gm", "convert", "-size", "20x10", "xc:white", "-fill", "black", "-draw", "rectangle 5,2 9,7", "-density",
          "127", "-units", "PixelsPerInch", at("box.png")});
    tvtest::write_bytes(at("plot.hpgl"), "IN;SP1;\n");
    // The strokes are added behind what the plot file already holds. They start at x 0 although
    // the box starts at column 5, so the white margin does not count.
    EXPECT_EQ(tv::raster2hpgl_strokes(at("plot.hpgl"), at("box.png")), 1);
    std::string want = "IN;SP1;\r\n";
    // Six pixels at 127 dpi are 1.2 mm or 48 plotter units, so each of the 40 strokes goes from 47
    // down to 0 with the pen lowered.
    for (int x = 0; x < 40; ++x)
        want += "PU" + std::to_string(x) + ",47\r\nPD" + std::to_string(x) + ",0\r\n";
    EXPECT_EQ(slurp(at("plot.hpgl")), want + "PU\r\n");
}

TEST_F(Cad, TextRewritesGiveExactLines)
{
    using Fn = void (*)(const std::string&);
    struct Case {
        const char* what;
        // Takes the path alone and returns nothing. Two of the helpers are wrapped in lambdas
        // without captures, which convert to this pointer type.
        Fn fn;
        std::string in, out;
    };
    // The long value must vanish whole while the attribute behind it stays, so a line of this
    // length may not be cut or split on the way.
    const std::string long_tail(600, 'z');
    // The marks lie 50 units outside the IP corners, at -50,-50 and 4050,3050, and go in before
    // the first pen move. Without an IP line the only change is to the line ends. The creator and
    // generator rewrites drop blank lines, whereas removing groups leaves an empty line where the
    // tag stood.
    const Case cases[] = {
        {"corner marks keep the plot's extents", tv::hpgl_add_corner_marks,
         "IN;\nIP0,0,4000,3000;\nSP1;\nPU0,0;PD100,100;\nPU;\n",
         "IN;\r\nIP0,0,4000,3000;\r\nSP1;\r\nPU-50,-50;PD-50,-50;\r\nPU4050,3050;PD4050,3050;\r\nPU0,0;PD100,100;\r\n"
         "PU;\r\n"},
        {"no scaling points: nothing", tv::hpgl_add_corner_marks, "IN;\nPU0,0;\n", "IN;\r\nPU0,0;\r\n"},
        {"creator lines", [](const std::string& f) { tv::gerber_set_creator(f); },
         "  G04 Created by GerbView*  \n\n%FSLAX24Y24*%\nG04 LEAD Technologies Products RS-274X Output*\n",
         "G04 Created by Tervalon (" + tv::product_web_address() + ")*\r\n%FSLAX24Y24*%\r\nG04 Created by Tervalon (" +
             tv::product_web_address() + ")*\r\n"},
        {"generator", [](const std::string& f) { tv::x3d_set_generator(f); },
         "<X3D>\n\n<meta name='generator' content='NIST STP2X3D Translator 1.02'/>\n",
         "<X3D>\r\n<meta name='generator' content='Tervalon'/>\r\n"},
        {"ids and groups go; long lines keep their tail", tv::x3d_strip_ids_groups,
         "<Group>\n<Shape id='s1' DEF='x'>\n<Appearance USE='a'/>\n</Group>\n<Transform ID='" + long_tail +
             "' rest='kept'>\n",
         "\r\n<Shape  DEF='x'>\r\n\r\n\r\n<Transform  rest='kept'>\r\n"},
    };
    for (const auto& c : cases) {
        tvtest::write_bytes(at("f.txt"), c.in);
        // The helper rewrites the file in place, so the same path is both its input and its
        // result.
        c.fn(at("f.txt"));
        EXPECT_EQ(slurp(at("f.txt")), c.out) << c.what;
    }
}

TEST_F(Cad, ThreeDwfSheetsMergeIntoOne)
{
    TV_NEED("/usr/bin/7z");
    // Packs a one-page package: a manifest, a global descriptor and a page descriptor in a folder
    // with the section's name. All three packages call their page "Sheet 1", so the merge has to
    // renumber the pages.
    const auto sheet = [&](int n) {
        const std::string sec = "com.autodesk.dwf.ePlot_S" + std::to_string(n);
        const std::string d = at("s" + std::to_string(n));
        plat::force_directories(d + "/ePlotGlobal");
        plat::force_directories(d + "/" + sec);
        tvtest::write_bytes(d + "/manifest.xml",
                            "<?xml version=\"1.0\"?><dwf:Manifest name=\"DozaDuzudodoz by Zuzovidi Dovezozari\">"
                            "<dwf:Sections><dwf:Section type=\"com.autodesk.dwf.ePlot\" name=\"" +
                                sec + "\" title=\"Sheet 1\"><dwf:Resources/></dwf:Section></dwf:Sections></dwf:Manifest>\n");
        tvtest::write_bytes(d + "/ePlotGlobal/descriptor.xml",
                            "<ePlot:GlobalPage><Bookmark name=\"Sheet 1\" href=\"" + sec + "\"/></ePlot:GlobalPage>\n");
        tvtest::write_bytes(d + "/" + sec + "/descriptor.xml", "<ePlot:Page name=\"Sheet 1\"/>\n");
        must({"7z", "a", "-tzip", "-bd", d + ".zip", d + "/*"});
        // A DWF is a 12-byte signature followed by a plain zip archive.
        tvtest::write_bytes(d + ".dwf", "(DWF V06.00)" + slurp(d + ".zip"));
        return d + ".dwf";
    };
    const std::string dest = at("all " + tvtest::kOdd + ".dwf");
    // The first call finds no destination and has to make it; the next two add to what is there.
    // The number passed is the one the page must carry afterwards.
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(tv::dwf_add_sheet(dest, sheet(n), n), 0);
    ASSERT_EQ(slurp(dest).substr(0, 12), "(DWF V06.00)");
    const std::string out = at("unpacked");
    must({"7z", "x", "-y", dest, "-o" + out});
    const std::string manifest = slurp(out + "/manifest.xml");
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NE(manifest.find("name=\"com.autodesk.dwf.ePlot_S" + std::to_string(n) + "\" title=\"Sheet " +
                                std::to_string(n) + "\""),
                  std::string::npos)
            << manifest;
        // Page 1 keeps its line end, while pages 2 and 3 come out with CR LF because their title
        // was rewritten.
        EXPECT_EQ(slurp(out + "/com.autodesk.dwf.ePlot_S" + std::to_string(n) + "/descriptor.xml"),
                  "<ePlot:Page name=\"Sheet " + std::to_string(n) + (n == 1 ? "\"/>\n" : "\"/>\r\n"));
    }
    // The producer named in the sources' manifest must have been replaced by the program's own.
    EXPECT_NE(manifest.find("Tervalon by " + tv::product_web_address()), std::string::npos) << manifest;
    const std::string global = slurp(out + "/ePlotGlobal/descriptor.xml");
    for (int n = 1; n <= 3; ++n)
        EXPECT_NE(global.find("name=\"Sheet " + std::to_string(n) + "\""), std::string::npos) << global;
    EXPECT_TRUE(leftovers().empty()) << ::testing::PrintToString(leftovers());
}

// Among three files the search must pass over the .dbf and return the .shp with its folder in
// front. A folder that does not exist gives an empty name and no error.
TEST_F(Cad, ShapefilesAndTheEmptyPlotterTest)
{
    plat::force_directories(at("gis"));
    tvtest::write_bytes(at("gis/b.shp"), "x");
    tvtest::write_bytes(at("gis/a.dbf"), "x");
    tvtest::write_bytes(at("gis/c.SHP"), "x");
    EXPECT_EQ(tv::find_shp_file(at("gis")), at("gis/b.shp"));
    EXPECT_EQ(tv::find_shp_file(at("none")), "");
    // The plotter converter makes no Gerber files here: never "empty".
    tvtest::simple_pdf(at("p.pdf"), 100, 100, "");
    EXPECT_FALSE(tv::sc_gerber_is_empty(at("p.pdf")));
}

} // namespace
