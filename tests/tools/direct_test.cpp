// The whole-file step's dispatch: which route a pair of extensions takes,
// what the preparation puts in place of the source (and takes away again),
// and what a failing or missing route leaves: nothing.
#include "tools_util.h"

#include <filesystem>

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

// Checks how a whole-file conversion is chosen, prepared and cleaned up. family_of turns a file
// name into an extension family, and route_row maps a source and target family to a row number,
// with 0 for no route. The Direct fixture then tests the preparation alone, where prepare_source
// may point d.s_file at a working copy and release_source removes that copy, so the two calls must
// be paired. The later tests run the whole step through direct() and look at its result code, the
// output, the list in d.TempFiles and whether the source is untouched.
TEST(DirectTable, PairsOfExtensionsChooseTheirRow)
{
    struct Case {
        const char* src;
        const char* dst;
        int row;  // 0: no route (the step's result 98)
    };
    const Case cases[] = {
        {"a.SVGZ", "b.svg", 1},   {"a.pdf", "b.pcl", 2},    {"a.svg", "b.svg", 4},    {"a.hpgl", "b.dwf", 5},
        {"a.cgm", "b.plt", 6},    {"a.DWG", "b.dwg", 7},    {"a.dxf", "b.dxf", 8},    {"a.stl", "b.dxf", 9},
        {"a.shp", "b.dxf", 10},   {"a.gpx", "b.shp", 11},   {"a.kml", "b.dgn", 12},   {"a.obj", "b.glb", 13},
        {"a.obj", "b.x3d", 14},   {"a.obj", "b.plt", 15},   {"a.cdr", "b.svg", 16},   {"a.txt", "b.pdf", 17},
        {"a.dxf", "b.stl", 18},   {"a.xps", "b.stl", 19},   {"a.gbr", "b.dxf", 21},   {"a.dwg", "b.svgz", 22},  {"a.dxf", "b.svg", 22},
        {"a.plt", "b.emf", 23},   {"a.gtl", "b.svg", 23},   {"a.GIF", "b.webp", 24},  {"a.eps", "b.swf", 25},
        {"a.pdf", "b.pdf", 26},   {"a.pdf", "b.eps", 27},   {"a.ai", "b.dxf", 29},    {"a.docx", "b.pdf", 32},
        {"a.dxf", "b.pdf", 35},   {"a.wmz", "b.ai", 35},    {"a.svg", "b.swf", 36},   {"a.djvu", "b.pdf", 39},
        {"a.svs", "b.jpg", 42},   {"a.nef", "b.fits", 48},  {"a.fits", "b.fit", 53},  {"a.svg", "b.png", 54},
        {"a.png", "b.webp", 0},   {"a", "b.dxf", 0},        {"a.dxf", "b", 0},        {"a.", "b.dxf", 0},
        {"a.jpg", "b.dxf", 0},    {"a.tab", "b.svg", 23},   {"a.pcl", "b.pdf", 35},   {"a.prn", "b.pdf", 0},
    };
    // Direction matters: dxf to stl takes row 18, stl to dxf row 9. A prn file has no row of its
    // own to pdf although pcl has row 35, which is why the preparation below turns printer files
    // into the pcl family.
    for (const auto& c : cases)
        EXPECT_EQ(TQelDirect::route_row(TQelDirect::family_of(c.src), TQelDirect::family_of(c.dst)), c.row)
            << c.src << " -> " << c.dst;
    // The extension is lowered and wrapped in semicolons, so a search in a list cannot hit part of
    // a longer one. A dot in a folder name does not count, hence the empty family for dir.x/a.
    EXPECT_EQ(TQelDirect::family_of("dir.x/A.DwG"), ";dwg;");
    EXPECT_EQ(TQelDirect::family_of("dir.x/a"), "");
}

class Direct : public tvtest::DirectFixture {
protected:
    /// The pre-steps alone, as Direct runs them for this pair.
    TQelDirect::TPrepared prepare(const std::string& source, const std::string& output)
    {
        // prepare_source works on these fields rather than on arguments and may replace s_file.
        // Tests therefore read d.s_file afterwards to find the file a route would get, and hand
        // the returned record to release_source.
        d.s_file = source;
        d.o_file = output;
        d.apppath = plat::with_slash(plat::program_folder());
        return d.prepare_source();
    }
};

TEST_F(Direct, PrinterFilesTravelAsPclCopiesAndNothingStaysBehind)
{
    for (const char* name : {"job.prn", "job.pxl"}) {
        // The literal is split after the escape because E is a hexadecimal digit and would
        // otherwise be read as part of it.
        tvtest::write_bytes(at(name), "\x1b" "E@PJL printer bytes");
        const auto p = prepare(at(name), s.path("out.pdf"));
        EXPECT_TRUE(p.substitute) << name;
        // The family changes together with the file, so the route is looked up for pcl and not for
        // the original extension.
        EXPECT_EQ(p.src_family, ";pcl;") << name;
        EXPECT_EQ(tv::file_ext(d.s_file), ".pcl");
        // The copy only changes the name; its bytes are those of the source.
        EXPECT_EQ(slurp(d.s_file), slurp(at(name)));
        d.release_source(p);
        EXPECT_TRUE(leftovers().empty()) << name;
        EXPECT_EQ(plat::list_folder(dir).size(), 1u) << "the user's folder holds only the source";
        // Removed so that the next name again starts in an empty folder and the count of one
        // holds.
        plat::delete_file(at(name));
    }
}

TEST_F(Direct, Pdf17IsRewrittenAs14BeforeGhostscriptRoutesButNotForVectorOnes)
{
    TV_NEED("/usr/bin/gs");
    const std::string ps = s.path("p.ps");
    tvtest::write_bytes(ps, tvtest::pages_ps({{200, 100}}));
    const std::string pdf = at("v17.pdf");
    must({"/usr/bin/gs", "-q", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.7",
          "-sOutputFile=" + pdf, ps});
    // Makes sure the input really is version 1.7, otherwise finding 1.4 later would prove nothing.
    ASSERT_EQ(slurp(pdf).substr(0, 8), "%PDF-1.7");

    auto p = prepare(pdf, s.path("out.eps"));
    ASSERT_TRUE(p.substitute);
    // The first eight bytes of a PDF name its version, so the header is enough to tell a rewritten
    // file from a plain copy.
    EXPECT_EQ(slurp(d.s_file).substr(0, 8), "%PDF-1.4");
    // The copy has to be released before the next prepare call overwrites both p and d.s_file.
    d.release_source(p);
    // Only a copy, as the odd folder name asks for one.
    for (const char* dst : {"out.dxf", "out.svg", "out.pdf"}) {
        p = prepare(pdf, s.path(dst));
        // Equal bytes mean that these targets receive the file still as version 1.7.
        EXPECT_EQ(slurp(d.s_file), slurp(pdf)) << dst;
        d.release_source(p);
    }
    EXPECT_TRUE(leftovers().empty());
    EXPECT_EQ(slurp(pdf).substr(0, 8), "%PDF-1.7") << "the source is never written";
}

TEST_F(Direct, MetafileArchivesUnpackTheirMemberOrLeaveNoFolder)
{
    TV_NEED("/usr/bin/7z");
    // A member stored without a name comes out under the archive's name.
    tvtest::write_bytes(s.path("m.wmf"), "\xd7\xcd\xc6\x9a placeable metafile bytes");
    // The -n option keeps gzip from storing the original name, so the unpacker has to make one up.
    must({"/bin/sh", "-c", "gzip -n -c \"$1\" > \"$2\"", "sh", s.path("m.wmf"), at("drawing.wmz")});
    auto p = prepare(at("drawing.wmz"), s.path("out.svg"));
    ASSERT_TRUE(p.substitute);
    // Only d.s_file moves on to the unpacked .wmf; the family stays wmz, so the row is still
    // chosen by what the user supplied.
    EXPECT_EQ(p.src_family, ";wmz;") << "routed as the archive";
    EXPECT_EQ(plat::extract_file_name(d.s_file).substr(plat::extract_file_name(d.s_file).size() - 4), ".wmf");
    EXPECT_EQ(slurp(d.s_file), slurp(s.path("m.wmf")));
    d.release_source(p);
    EXPECT_TRUE(leftovers().empty());

    // An archive holding something else under another name.
    must({"/bin/sh", "-c", "cd \"$1\" && cp m.wmf other.bin && 7z a -tzip \"$2\" other.bin >/dev/null", "sh", s.dir(),
          at("plain.wmz")});
    p = prepare(at("plain.wmz"), s.path("out.svg"));
    // No metafile was found, so the record names no unpack folder. Any folder made while trying
    // must already be gone, since release_source would not learn of it from here.
    EXPECT_TRUE(p.unpack_folder.empty());
    EXPECT_EQ(p.src_family, ";wmz;");
    d.release_source(p);
    EXPECT_TRUE(leftovers().empty()) << "no unpack folder stays";
}

TEST_F(Direct, OddNamesAreConvertedFromCopiesThatTakeTheirCompanions)
{
    // The scratch folder's name is odd already; a plain-named file in a
    // plain folder is used as it is.
    tvtest::write_bytes(at("roads.shp"), "shp");
    // Each companion contains its own extension as text, so a mix-up between them would show when
    // the copies are read.
    for (const char* ext : {".dbf", ".shx", ".prj", ".cpg"})
        tvtest::write_bytes(at(std::string("roads") + ext), ext);
    auto p = prepare(at("roads.shp"), s.path("out.dxf"));
    ASSERT_TRUE(p.substitute);
    // Searching backwards from position 0 is a prefix test: the copy must lie under the program's
    // temporary folder.
    EXPECT_EQ(d.s_file.rfind(tv::get_declare_temp_folder(), 0), 0u) << d.s_file;
    // The shapefile's parts are found by their shared base name, so the companions must take the
    // new name of the copy.
    for (const char* ext : {".dbf", ".shx", ".prj", ".cpg"})
        EXPECT_EQ(slurp(plat::change_file_ext(d.s_file, ext)), ext) << ext;
    d.release_source(p);
    EXPECT_TRUE(leftovers().empty());

    // The glTF text refers to its buffer by file name. A renamed copy would lose it, so here the
    // copy keeps the name model.gltf and sits in a folder of its own.
    tvtest::write_bytes(at("model.gltf"), "{\"buffers\":[{\"uri\":\"model.bin\"}]}");
    tvtest::write_bytes(at("model.bin"), "buffer");
    p = prepare(at("model.gltf"), s.path("out.stl"));
    ASSERT_TRUE(p.substitute);
    EXPECT_EQ(plat::extract_file_name(d.s_file), "model.gltf");
    EXPECT_EQ(slurp(plat::change_file_ext(d.s_file, ".bin")), "buffer");
    d.release_source(p);
    EXPECT_TRUE(leftovers().empty()) << "the copy's folder is removed whole";

    const std::string plain_dir = s.path("plain");
    plat::force_directories(plain_dir);
    tvtest::write_bytes(plain_dir + "/a_1.dxf", "0");
    p = prepare(plain_dir + "/a_1.dxf", s.path("out.svg"));
    // Nothing was copied, so d.s_file is still the user's path and there is no copy to release.
    EXPECT_FALSE(p.substitute);
    EXPECT_EQ(d.s_file, plain_dir + "/a_1.dxf");
}

TEST_F(Direct, SvgToSvgComesBackWithItsStyleBlockMovedAndItsBackgroundGone)
{
    // Laid out as the drawing programs write it: the svg element third.
    const std::string svg = "<?xml version=\"1.0\"?>\n"
                            "<!-- drawn by hand -->\n"
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">\n"
                            "<rect width=\"40\" height=\"20\" fill=\"white\"/>\n"
                            "<circle cx=\"10\" cy=\"10\" r=\"5\" class=\"c\"/>\n"
                            "<style type=\"text/css\">\n.c { fill: red }\n</style>\n"
                            "</svg>\n";
    tvtest::write_bytes(at("in.svg"), svg);
    // With this setting the white rectangle that covers the whole 40 x 20 drawing counts as
    // background and is dropped.
    settings.svg_remove_back = true;
    ASSERT_EQ(direct(at("in.svg"), s.path("out.svg")), TQelDirect::kOk);
    const std::string out = slurp(s.path("out.svg"));
    // In the source the style block follows the circle, so its coming first proves the move. If
    // the block were lost, find would return the largest position and the check would fail.
    EXPECT_LT(out.find("<style"), out.find("<circle")) << out;
    EXPECT_EQ(out.find("<rect"), std::string::npos) << out;
    EXPECT_EQ(slurp(at("in.svg")), svg);
    // The step may work on a copy, but afterwards s_file must name the user's file again.
    EXPECT_EQ(d.s_file, at("in.svg"));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Direct, RoutesNotBuiltAndPairsWithoutOneWriteNothing)
{
    struct Case {
        const char* src;
        const char* dst;
        int result;
    };
    // The two codes tell different things: kNoRoute means that the pair has no row in the table,
    // kFailed that a row was found but its conversion gave nothing.
    const Case cases[] = {
        {"scan.djvu", "out.pdf", TQelDirect::kFailed},  // a route still to come
        {"in.png", "out.webp", TQelDirect::kNoRoute},
        {"noext", "out.dxf", TQelDirect::kNoRoute},
        {"fake.dxf", "out.dxf", TQelDirect::kFailed},   // not a DXF at all
        {"plan.dwg", "out.dxf", TQelDirect::kFailed},   // no DWG reader here
    };
    for (const auto& c : cases) {
        // The content is the same invalid text throughout, so the difference between the results
        // comes from the extensions.
        tvtest::write_bytes(at(c.src), "not what it claims to be");
        EXPECT_EQ(direct(at(c.src), s.path(c.dst)), c.result) << c.src;
        EXPECT_FALSE(plat::file_exists(s.path(c.dst))) << c.src;
        EXPECT_TRUE(d.TempFiles.empty()) << c.src;
        EXPECT_TRUE(leftovers().empty()) << c.src;
        // Even a failed conversion must leave the user's file as it was.
        EXPECT_EQ(slurp(at(c.src)), "not what it claims to be");
    }
}

TEST_F(Direct, LayersBecomeOneFileEachAndAFailingLayerFailsTheDrawing)
{
    TV_NEED("/usr/bin/ogr2ogr");
    TV_NEED(tvtest::kPython);
    tvtest::make_dxf(at("plan.dxf"), 100, 50, {"A", "B"});
    settings.dxf_dwg_extract_layers = true;
    settings.dxf_version = 6;
    const std::string out = s.path("out.dxf");
    ASSERT_EQ(direct(at("plan.dxf"), out), TQelDirect::kOk);
    // The drawing has layer 0 besides A and B, hence three files. The assertion has to stop the
    // test here, because the loop below indexes the list without checking.
    ASSERT_EQ(d.TempFiles.size(), 3u);
    const std::vector<std::string> layers = {"0", "A", "B"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& f = d.TempFiles[i];
        // Pages count from 0 in layer order, so A is page 1.
        EXPECT_EQ(f.page, static_cast<int>(i));
        EXPECT_EQ(f.dxf_layer, layers[i]);
        EXPECT_EQ(tvtest::dxf_header_value(f.name, "$ACADVER"), "AC1021") << f.name;
        const std::string info = tvtest::ogr_summary(f.name);
        // The source has one entity on each layer; a count of 3 would mean that the whole drawing
        // was written again.
        EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << layers[i] << info;
    }
    // The first layer takes the requested output name, and the others get names that are known
    // only through this list.
    EXPECT_EQ(d.TempFiles[0].name, out);
    // After a success the listed files are results, which the step does not remove, so the test
    // deletes them itself.
    for (const auto& f : d.TempFiles)
        plat::delete_file(f.name);
    EXPECT_TRUE(leftovers().empty());

    // A DWG the converter cannot read gives nothing to split: 99.
    tvtest::write_bytes(at("plan.dwg"), "AC1027 not readable here");
    EXPECT_EQ(direct(at("plan.dwg"), s.path("out.dwg")), TQelDirect::kNothing);
    EXPECT_TRUE(d.TempFiles.empty());
    // Layers that convert but cannot be written as DWG: the whole drawing fails.
    EXPECT_EQ(direct(at("plan.dxf"), s.path("out.dwg")), TQelDirect::kFailed);
    // The same drawing gave three entries above. After a failure the list must be empty, so that a
    // caller does not pick up layers of a failed drawing.
    EXPECT_TRUE(d.TempFiles.empty());
    EXPECT_FALSE(plat::file_exists(s.path("out.dwg")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
