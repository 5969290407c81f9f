// Dravik8 writing through the outside encoders and Ghostscript: multi-page
// TIFFs into PDF, Illustrator, animated PNG and WebP, and the formats without
// an encoder here failing with their line.
#include "run_util.h"

#include "engine/core/declare.h"

#include <map>
#include <regex>
#include <unistd.h>

namespace {

using tvtest::sh;

// Each test starts from the same three-page TIFF as the only listed source, changes settings in j,
// calls run(), then compares what results() finds in the output folder with what it expects.
// Outside tools or the raw file bytes count the pages, so the engine's own report is not the only
// witness.
class WritersRun : public tvtest::RunFixture {
protected:
    std::string three;

    void SetUp() override
    {
        RunFixture::SetUp();
        // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body too, so
        // nothing below runs without these tools.
        for (const char* p : {"/usr/bin/convert", "/usr/bin/qpdf", "/usr/bin/pdfinfo"})
            if (::access(p, X_OK) != 0)
                GTEST_SKIP() << p << " is not installed";
        three = src + "/three pages.tif";
        // Each bracketed group becomes one page: opaque colour, grayscale, and colour at 50%
        // alpha. The pages differ in kind, so a run has to cope with a change of colour type
        // inside one file. The space in the file name also puts the quoting to the test.
        ASSERT_TRUE(sh("/usr/bin/convert -units PixelsPerInch -density 300 "
                       "\\( -size 64x48 gradient:red-blue \\) \\( -size 64x48 gradient:white-black -colorspace Gray \\) "
                       "\\( -size 64x48 gradient:lime-blue -alpha set -channel A -evaluate set 50% +channel \\) -depth 8 " +
                       plat::shell_quote(three)));
        write_list({three});
        j.set("Multipage", "Option", "1").set("PDF_Write", "Paper", "12");
    }
    std::vector<std::string> results() const { return plat::list_folder(out); }
    // Runs a command with each argument quoted and returns its standard output. Error output and
    // the exit status are dropped, so a command that printed nothing gives "". The process id in
    // the file name keeps test processes running side by side apart.
    static std::string text_of(const std::vector<std::string>& argv)
    {
        std::string cmd;
        for (const auto& a : argv)
            cmd += plat::shell_quote(a) + " ";
        const std::string file = "/tmp/tv_writers_run_" + std::to_string(::getpid()) + ".txt";
        sh(cmd + "> " + plat::shell_quote(file) + " 2>/dev/null");
        std::string text = plat::read_file_bytes(file).value_or("");
        plat::delete_file(file);
        return text;
    }
    // Gives -1 when pdfinfo prints no page count, so an unreadable PDF cannot match an expected
    // number.
    static int pages(const std::string& pdf)
    {
        std::smatch m;
        const std::string info = text_of({"/usr/bin/pdfinfo", pdf});
        return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
    }
    // A run has to remove its working files whether it converted or failed; the message lists the
    // names left behind.
    void expect_clean_temp()
    {
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty())
            << ::testing::PrintToString(plat::list_folder(s.path("temp")));
    }
};

// Option 1 puts the three pages into one PDF, option 3 makes one PDF for each page. AI gives three
// one-page files even with option 1.
TEST_F(WritersRun, MultiPageTiffIntoPdfAndOnePagePerFile)
{
    struct Case {
        const char* ext;
        const char* option;
        size_t files;
        int pages_each;
    } cases[] = {{"PDF", "1", 1, 3}, {"PDF", "3", 3, 1}, {"AI", "1", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.option);
        // results() lists whatever is in the folder, so a file left by the case before would be
        // counted with this one's.
        tv::delete_tree(out);
        plat::force_directories(out);
        j.set("Main", "Dest_ext", c.ext).set("Multipage", "Option", c.option);
        const auto log = run();
        ASSERT_EQ(log.keys.size(), 1u) << log.raw;
        EXPECT_EQ(log.files.begin()->second.end, "_done") << log.raw;
        const auto made = results();
        ASSERT_EQ(made.size(), c.files) << ::testing::PrintToString(made);
        for (const std::string& f : made) {
            // The AI results go through the same PDF tools, so they too must be valid PDF inside.
            EXPECT_TRUE(sh("/usr/bin/qpdf --check " + plat::shell_quote(out + "/" + f) + " >/dev/null")) << f;
            EXPECT_EQ(pages(out + "/" + f), c.pages_each) << f;
        }
        expect_clean_temp();
    }
}

TEST_F(WritersRun, AnimatedPngAndWebpHoldEveryPage)
{
    // Checked here and not in SetUp, so that the other tests still run where these tools are
    // missing.
    for (const char* p : {"/usr/bin/apngasm", "/usr/bin/apngdis", "/usr/bin/img2webp", "/usr/bin/webpmux"})
        if (::access(p, X_OK) != 0)
            GTEST_SKIP() << p << " is not installed";
    // The frames of an animated PNG: its acTL chunk's frame count.
    auto png_frames = [](const std::string& path) {
        // The four bytes after "acTL" hold the frame count, highest byte first. The last two are
        // enough for small counts: 0 and 3 give (0 << 8) | 3 = 3. The size check keeps b[at + 7]
        // inside the data, and a still PNG, having no such chunk, gives -1.
        const std::string b = plat::read_file_bytes(path).value_or("");
        const size_t at = b.find("acTL");
        if (at == std::string::npos || at + 8 > b.size())
            return -1;
        return (static_cast<unsigned char>(b[at + 6]) << 8) | static_cast<unsigned char>(b[at + 7]);
    };
    for (const char* ext : {"PNG", "WEBP"}) {
        SCOPED_TRACE(ext);
        tv::delete_tree(out);
        plat::force_directories(out);
        j.set("Main", "Dest_ext", ext).set("PNG", "Animated", "1").set("Multipage", "Option", "1");
        const auto log = run();
        EXPECT_EQ(log.files.begin()->second.end, "_done") << log.raw;
        const auto made = results();
        // One file, where writing the pages separately would leave three.
        ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(made);
        const std::string file = out + "/" + made[0];
        if (std::string(ext) == "PNG")
            EXPECT_EQ(png_frames(file), 3);
        else
            EXPECT_NE(text_of({"/usr/bin/webpmux", "-info", file}).find("Number of frames: 3"), std::string::npos);
        expect_clean_temp();
    }
}

TEST_F(WritersRun, PostScriptAndEpsOfEveryFileInARun)
{
    // One worker takes both files, one after the other: each file's results
    // are its own pages, whatever the file before it left, and one document
    // for all the files holds the pages of both.
    const std::string one = src + "/one.png";
    ASSERT_TRUE(sh("/usr/bin/convert -size 40x30 gradient:yellow-navy " + plat::shell_quote(one)));
    write_list({three, one});
    j.set("Main", "Cpu_priority", "1");
    // The pages a PostScript or EPS file holds, by its page comments.
    auto pages_in = [](const std::string& path) {
        // The colon and space in the search text keep the "%%Pages:" total from being counted as a
        // page. A file that can't be read counts 0.
        const std::string b = plat::read_file_bytes(path).value_or("");
        int n = 0;
        for (size_t at = b.find("%%Page: "); at != std::string::npos; at = b.find("%%Page: ", at + 1))
            ++n;
        return n;
    };
    struct Case {
        const char* ext;
        const char* option;                // [Multipage] Option
        std::map<std::string, int> files;  // name and its pages
    };
    // With PS, option 1 gives a document per source, and option 2 one document of 3 + 1 = 4 pages,
    // named after the first source listed. EPS holds one page per file, and only the source with
    // several pages gets a page number in its names.
    const Case cases[] = {
        {"PS", "1", {{"one.ps", 1}, {"three pages.ps", 3}}},
        {"PS", "2", {{"three pages.ps", 4}}},
        {"EPS",
         "1",
         {{"one.eps", 1},
          {"three pages_page_01.eps", 1},
          {"three pages_page_02.eps", 1},
          {"three pages_page_03.eps", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.option);
        tv::delete_tree(out);
        plat::force_directories(out);
        j.set("Main", "Dest_ext", c.ext).set("Multipage", "Option", c.option);
        const auto log = run();
        ASSERT_EQ(log.keys.size(), 2u) << log.raw;
        for (const auto& key : log.keys)
            EXPECT_EQ(log.files.at(key).end, "_done") << log.raw;
        std::map<std::string, int> made;
        for (const std::string& f : results())
            made[f] = pages_in(out + "/" + f);
        // Comparing whole maps catches a missing, extra or misnamed file as well as a wrong page
        // count.
        EXPECT_EQ(made, c.files);
        expect_clean_temp();
    }
}

TEST_F(WritersRun, FormatsWithoutAnEncoderFailWithTheirLine)
{
    // Taken before the first run and compared after the last, so one comparison covers all three
    // failures.
    const std::string before = bytes(three);
    for (const char* ext : {"BPG", "FLIF", "RLA"}) {
        SCOPED_TRACE(ext);
        j.set("Main", "Dest_ext", ext);
        const auto log = run();
        ASSERT_EQ(log.keys.size(), 1u) << log.raw;
        EXPECT_EQ(log.files.begin()->second.end, "_fail") << log.raw;
        EXPECT_NE(log.files.begin()->second.body.find("Error: Could not convert file"), std::string::npos) << log.raw;
        // The output folder is not emptied between these cases, as none of them may leave a file
        // in it, not even a partial one.
        EXPECT_TRUE(results().empty()) << ::testing::PrintToString(results());
        expect_clean_temp();
    }
    EXPECT_EQ(bytes(three), before) << "the source is unchanged";
}

} // namespace
