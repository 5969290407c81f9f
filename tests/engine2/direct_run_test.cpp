// Whole runs of Dravik8 through the whole-file step with the real CAD
// converters: DXF versions and layers, odd names, and the files that fail
// (no DWG reader, a stubbed writer, a route still to come, a DXF that is
// none), which leave nothing in the destination or the temporary folder.
#include "run_util.h"

#include <filesystem>

namespace {

using tvtest::sh;

/// A 100 x 50 mm rectangle on layer "0" and one line on layers A and B.
void make_drawing(const std::string& path)
{
    // A failed ASSERT here leaves this helper alone; the calling test goes on and fails at its own
    // later checks. The path goes in as an argument of its own, read as sys.argv[1], so it needs
    // no quoting. Removing Defpoints leaves just the layers 0, A and B, the set the layers test
    // expects files for.
    ASSERT_EQ(tvtest::run_program({"/usr/bin/python3", "-c",
                                   "import sys, ezdxf\n"
                                   "doc = ezdxf.new('R2010'); doc.header['$INSUNITS'] = 4\n"
                                   "doc.layers.add('A'); doc.layers.add('B'); doc.layers.remove('Defpoints')\n"
                                   "m = doc.modelspace()\n"
                                   "m.add_lwpolyline([(0, 0), (100, 0), (100, 50), (0, 50)], close=True)\n"
                                   "m.add_line((0, 0), (50, 1), dxfattribs={'layer': 'A'})\n"
                                   "m.add_line((0, 2), (50, 3), dxfattribs={'layer': 'B'})\n"
                                   "doc.saveas(sys.argv[1])\n",
                                   path}),
              0);
}

std::string acadver(const std::string& path)
{
    const std::string text = plat::read_file_bytes(path).value_or("");
    const size_t at = text.find("$ACADVER");
    if (at == std::string::npos)
        return "";
    std::string rest = text.substr(at);
    std::vector<std::string> lines = plat::split_lines(rest);
    return lines.size() > 2 ? plat::trim(lines[2]) : "";
}

/// Layer names and feature counts as GDAL lists them.
std::string ogr(const std::string& path)
{
    const std::string out = plat::extract_file_path(path) + "ogr.txt";
    // The grep keeps just the count and extent lines, so the texts for two drawings can be
    // compared directly: paths and other header text never enter. The exit status is not looked
    // at; if ogrinfo fails the text holds no count, and the callers' searches for one fail.
    sh("/usr/bin/ogrinfo -ro -al -so " + plat::shell_quote(path) + " | grep -E 'Feature Count|Extent' > " +
       plat::shell_quote(out));
    const std::string text = plat::read_file_bytes(out).value_or("");
    // The listing was written beside the drawing, in the source or the destination folder, so it
    // must go before a test lists that folder or starts a run.
    plat::delete_file(out);
    return text;
}

class DirectRun : public tvtest::RunFixture {
protected:
    // The base class is built before this member, so s can already be used here.
    std::string temp = s.path("temp");

    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so no test meets a missing tool
        // halfway through.
        if (::access("/usr/bin/ogrinfo", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "GDAL or ezdxf is not installed";
        RunFixture::SetUp();
    }
    std::vector<std::string> temp_left() const
    {
        return plat::directory_exists(temp) ? plat::list_folder(temp) : std::vector<std::string>{};
    }
    // A destination folder that was never made counts as empty. The failure test relies on this,
    // since it removes the folder before each run.
    std::vector<std::string> out_files() const
    {
        return plat::directory_exists(out) ? plat::list_folder(out) : std::vector<std::string>{};
    }
};

TEST_F(DirectRun, DxfIsWrittenInTheJobsVersionWithTheSameEntities)
{
    make_drawing(src + "/plan.dxf");
    const std::string want = ogr(src + "/plan.dxf");
    // Three features are the rectangle and the two lines. Without this check, two empty listings
    // would later compare as equal.
    ASSERT_NE(want.find("Feature Count: 3"), std::string::npos) << want;
    const std::string before = bytes(src + "/plan.dxf");
    // The job file's versions outside 1 to 8 read as 8.
    const char* expected[] = {"AC1027", "AC1015", "AC1015", "AC1015", "AC1015",
                              "AC1018", "AC1021", "AC1024", "AC1027", "AC1027"};
    // The version is also the index into expected: 1 to 4 give AC1015, 5 gives AC1018, 6 AC1021, 7
    // AC1024 and 8 AC1027. The rounds for 0 and 9 lie just outside the range on either side and
    // must give the same AC1027 as 8.
    for (int version = 0; version <= 9; ++version) {
        // Without this, a run that wrote nothing could pass on the file left by the round before.
        std::filesystem::remove_all(out);
        write_list({src + "/plan.dxf"});
        j.set("Main", "Dest_ext", "DXF").set("DXF_write", "Version", std::to_string(version));
        const auto log = run();
        ASSERT_EQ(log.files.at("1*1*1").end, "_done") << log.raw;
        EXPECT_NE(log.files.at("1*1*1").body.find("   Converting from DXF to DXF...Done#"), std::string::npos)
            << log.raw;
        EXPECT_EQ(acadver(out + "/plan.dxf"), expected[version]) << version;
        EXPECT_EQ(ogr(out + "/plan.dxf"), want) << version;
        // A fresh job drops this round's settings. The base SetUp is then called by its qualified
        // name, which prepares the fixture again without repeating the tool checks above.
        j = tvtest::Job();
        RunFixture::SetUp();
    }
    EXPECT_EQ(bytes(src + "/plan.dxf"), before);
    EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
}

TEST_F(DirectRun, LayersAreSavedOneFileEachUnderTheirNames)
{
    make_drawing(src + "/plan.dxf");
    write_list({src + "/plan.dxf"});
    j.set("Main", "Dest_ext", "DXF").set("DXF_DWG_read", "Extract_layers", "1");
    const auto log = run();
    ASSERT_EQ(log.files.at("1*1*1").end, "_done") << log.raw;
    // The whole list is compared, names and order, so a plan.dxf holding all layers together would
    // fail here just as a missing layer would.
    EXPECT_EQ(out_files(), (std::vector<std::string>{"plan_0.dxf", "plan_A.dxf", "plan_B.dxf"}));
    for (const char* layer : {"0", "A", "B"}) {
        const std::string info = ogr(out + "/plan_" + layer + ".dxf");
        // The drawing has one entity on each layer, so a count of 3 would mean the layer files
        // still hold the whole drawing.
        EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << layer << info;
    }
    EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
}

TEST_F(DirectRun, PagesOfADocumentAreSavedUnderTheirPageNumbers)
{
    // A three-page PDF as Ghostscript writes it, converted whole into formats
    // that hold one page a file: each page keeps its number in its name, as
    // the pages of a raster file do, and none is saved as a copy of another.
    // The names come from the saving step, the same for every such route
    // (DXF and Illustrator too): two converters of their own stand for them.
    for (const char* p : {"/usr/bin/gs", "/usr/bin/pdf2svg"})
        if (::access(p, X_OK) != 0)
            GTEST_SKIP() << p << " is not installed";
    const std::string pdf = src + "/three.pdf";
    // The loop draws the page number n and a line from (50, 50) to (200, 300 + 50n), so the line
    // ends at height 350, 400 and 450 and no two pages look alike. Single quotes keep the shell
    // away from the PostScript parentheses.
    ASSERT_TRUE(sh("/usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + plat::shell_quote(pdf) +
                   " -c '/Helvetica findfont 40 scalefont setfont 1 1 3 { /n exch def 100 100 moveto"
                   " n 3 string cvs show 50 50 moveto 200 300 n 50 mul add lineto stroke showpage } for'"));
    write_list({pdf});
    for (const char* ext : {"svg", "eps"}) {
        SCOPED_TRACE(ext);
        std::filesystem::remove_all(out);
        j.set("Main", "Dest_ext", ext);
        const auto log = run();
        // The three pages belong to one listed file, so the log has one entry. This must hold
        // before the next line takes the first entry.
        ASSERT_EQ(log.keys.size(), 1u) << log.raw;
        EXPECT_EQ(log.files.begin()->second.end, "_done") << log.raw;
        std::vector<std::string> want;
        for (const char* n : {"01", "02", "03"})
            want.push_back(std::string("three_page_") + n + "." + ext);
        EXPECT_EQ(out_files(), want);
        EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
    }
}

TEST_F(DirectRun, OddNamesAreConvertedFromACopyAndSavedUnderTheirNames)
{
    // The names try what a shell would split or expand: a space, both kinds of quote, a dollar
    // sign and backticks. The last one holds characters outside ASCII, written as UTF-8 bytes.
    const std::vector<std::string> names = {"a b.dxf", "it's \"q\".dxf", "$HOME `x`.dxf", "pl\xC3\xA4n \xE2\x82\xAC.dxf"};
    std::vector<std::string> paths;
    for (const auto& n : names) {
        // The drawing is made under a plain name and then renamed, so the Python step never sees
        // the odd name and a failure points to the run itself.
        make_drawing(s.path("made.dxf"));
        std::filesystem::rename(s.path("made.dxf"), src + "/" + n);
        paths.push_back(src + "/" + n);
    }
    const std::string before = bytes(paths[0]);
    write_list(paths);
    j.set("Main", "Dest_ext", "DXF").set("DXF_write", "Version", "6");
    const auto log = run();
    // The loop below looks only at files that have a report, so a file dropped from the run would
    // go unnoticed without this count.
    ASSERT_EQ(log.keys.size(), names.size()) << log.raw;
    for (const auto& [key, report] : log.files)
        EXPECT_EQ(report.end, "_done") << key << ": " << report.body;
    for (const auto& n : names) {
        EXPECT_EQ(acadver(out + "/" + n), "AC1021") << n;
        EXPECT_NE(ogr(out + "/" + n).find("Feature Count: 3"), std::string::npos) << n;
    }
    EXPECT_EQ(bytes(paths[0]), before);
    EXPECT_TRUE(temp_left().empty()) << ::testing::PrintToString(temp_left());
}

TEST_F(DirectRun, FilesThatCannotBeConvertedFailAndLeaveNothing)
{
    struct Case {
        const char* what;
        std::string name;
        std::string dest;
        std::string shown;  // "DXF to DWF"
        // True makes a real drawing with make_drawing; false writes a few words of text, enough
        // where the run is to fail on the content or for want of a reader.
        bool drawing;
        std::string why; // the end of the reason the line gives: what the program said
    };
    const Case cases[] = {
        {"no DWG reader", "plan.dwg", "DXF", "DWG to DXF", false,
         "utl/ink/data1/ddxf.bin: no counterpart on this platform (DWG input and output)"},
        {"a stubbed writer", "plan.dxf", "DWF", "DXF to DWF", true,
         "utl/ddwf.bin: no counterpart on this platform (DWF output)"},
        {"a damaged DjVu document", "scan.djvu", "PDF", "DJVU to PDF", false, "ddjvu: Cannot decode document."},
        {"a DXF that is none", "fake.dxf", "DXF", "DXF to DXF", false, "' is not a DXF file."},
    };
    for (const auto& c : cases) {
        // Source and destination are emptied for each case, so what is found afterwards comes from
        // this case's run.
        std::filesystem::remove_all(src);
        std::filesystem::remove_all(out);
        plat::force_directories(src);
        const std::string file = src + "/" + c.name;
        if (c.drawing)
            make_drawing(file);
        else
            ASSERT_TRUE(plat::write_file_bytes(file, c.name.ends_with(".dwg") ? "AC1027 binary drawing"
                                                                              : "neither drawing nor document"));
        const std::string before = bytes(file);
        write_list({file});
        j = tvtest::Job();
        RunFixture::SetUp();
        j.set("Main", "Dest_ext", c.dest);
        // Here log is the fixture's path of the log file, which is why the result below is called
        // parsed. Removing the file keeps the lines of the case before out of this one.
        plat::delete_file(log);
        const auto parsed = run();
        ASSERT_EQ(parsed.keys.size(), 1u) << c.what << "\n" << parsed.raw;
        const auto& f = parsed.files.begin()->second;
        EXPECT_EQ(f.end, "_fail") << c.what;
        const size_t line = f.body.find("   Converting from " + c.shown + "... Error: Could not convert file (");
        EXPECT_NE(line, std::string::npos) << c.what << "\n" << f.body;
        // The reason must stand right before the ")#" that closes the converting line. With a
        // reason of 30 characters and the line's "#" at position 100, the bracket is at 99 and the
        // reason must start at 100 - 30 - 1 = 69. The first search starts at the top of the body,
        // so the same reason on an earlier line fails too.
        EXPECT_EQ(f.body.find(c.why + ")#"), f.body.find("#", line) - c.why.size() - 1) << c.what << "\n" << f.body;
        EXPECT_TRUE(out_files().empty()) << c.what << ": " << ::testing::PrintToString(out_files());
        EXPECT_TRUE(temp_left().empty()) << c.what << ": " << ::testing::PrintToString(temp_left());
        EXPECT_EQ(bytes(file), before) << c.what;
    }
}

} // namespace
