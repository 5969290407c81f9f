// Dravik8 on multi-page sources: the pages the job names, and blank pages
// left out.
#include "run_util.h"

#include "engine/formats/library_io.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/iocodecs.h"

#include <regex>
#include <unistd.h>

namespace {

using tvtest::sh;

// Each test builds its TIFFs with source(), hands them to the converter through write_list(), sets
// the options in j, calls run(), and then checks the log and what landed in the output folder.
// Within one source every page has a different size or shape, so the measurements alone tell which
// pages survived and in what order.
class Pages : public tvtest::RunFixture {
protected:
    void SetUp() override
    {
        RunFixture::SetUp();
        LibraryInitialize();
        // GTEST_SKIP returns from SetUp at once, and the test body is then not run either.
        if (!IXCodecs().TIFFRead || !tv::library_writes(";tif;") || ::access("/usr/bin/gm", X_OK) != 0)
            GTEST_SKIP() << "no TIFF reader or writer in the image library, or no GraphicsMagick";
        j.set("Main", "Dest_ext", "TIF");
    }
    /// A TIFF whose pages are made one by one (a drawing option would reach
    /// every page made before it).
    std::string source(const std::string& name, const std::vector<std::string>& pages)
    {
        const std::string path = src + "/" + name;
        std::string parts;
        for (size_t i = 0; i < pages.size(); ++i) {
            const std::string part = s.path("part" + std::to_string(i) + ".png");
            // The page text goes in unquoted so that the shell splits it into options, while its
            // inner quotes keep a drawing such as 'rectangle 5,5 30,30' in one piece. EXPECT is
            // used because ASSERT cannot return from a function that has a value. The next call
            // may overwrite the part files, since the TIFF is joined before this one returns.
            EXPECT_TRUE(sh("/usr/bin/gm convert " + pages[i] + " " + plat::shell_quote(part)));
            parts += plat::shell_quote(part) + " ";
        }
        EXPECT_TRUE(sh("/usr/bin/gm convert " + parts + plat::shell_quote(path)));
        return path;
    }
    /// "WxH" of every page of the one file in out/.
    std::string result_pages()
    {
        const auto made = plat::list_folder(out);
        // Any other number of files comes back as text, so the caller's comparison fails and shows
        // what the folder held.
        if (made.size() != 1)
            return "files: " + ::testing::PrintToString(made);
        const std::string listing = s.path("pages.txt");
        sh("/usr/bin/gm identify -format '%wx%h ' " + plat::shell_quote(out + "/" + made[0]) + " > " +
           plat::shell_quote(listing));
        std::string p = plat::read_file_bytes(listing).value_or("");
        // The format puts a space after each page, so "10x10 30x10 " is trimmed to "10x10 30x10".
        while (!p.empty() && isspace(static_cast<unsigned char>(p.back())))
            p.pop_back();
        return p;
    }
};

TEST_F(Pages, OnlyTheListedPagesAreRead)
{
    // Quotes, spaces, a dollar sign and a UTF-8 letter in the name must all survive the run.
    write_list({source("three 'pages' $x \xC3\xBC.tif", {"-size 10x10 xc:red", "-size 20x10 xc:lime", "-size 30x10 xc:blue"})});
    j.set("Multipage_settings", "Loading_option", "1").set("Multipage_settings", "Loading_pages", "1, 3");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), 1u) << log.raw;
    EXPECT_EQ(log.files.begin()->second.end, "_done") << log.raw;
    EXPECT_EQ(result_pages(), "10x10 30x10");
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty()) << ::testing::PrintToString(plat::list_folder(s.path("temp")));
}

TEST_F(Pages, BlankPagesAreLeftOutAndAnAllBlankFileFails)
{
    // The drawings are small: the rectangle blackens about 676 of 1600 pixels, yet its page must
    // count as not blank.
    const std::string mixed = source("mixed.tif", {"-size 40x40 xc:white -fill black -draw 'rectangle 5,5 30,30'",
                                                   "-size 50x40 xc:white",
                                                   "-size 60x40 xc:white -fill black -draw 'circle 30,20 30,5'"});
    const std::string blank = source("blank.tif", {"-size 40x40 xc:white", "-size 50x40 xc:white"});
    write_list({mixed, blank});
    j.set("Skip_blank_settings", "Skip_blank", "1").set("Skip_blank_settings", "Skip_blank_accuracy", "80");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), 2u) << log.raw;
    EXPECT_EQ(log.files.at(log.keys[0]).end, "_done") << log.raw;
    EXPECT_EQ(log.files.at(log.keys[1]).end, "_fail") << log.raw;
    EXPECT_NE(log.files.at(log.keys[1]).body.find("All pages are blank. File was skipped."), std::string::npos)
        << log.raw;
    // This also shows that the blank file left no output, as a second file would change the
    // result.
    EXPECT_EQ(result_pages(), "40x40 60x40");
    EXPECT_TRUE(plat::file_exists(blank)) << "the source stays";
}

} // namespace

namespace {

TEST_F(Pages, AllFilesIntoOnePdfInListOrderTurned)
{
    if (::access("/usr/bin/pdfinfo", X_OK) != 0)
        GTEST_SKIP() << "pdfinfo is not installed";
    // The names sort differently from the list, so ordering by name would put the 0.5 shape first.
    const std::string a = source("b first.tif", {"-size 100x50 xc:red"});
    const std::string b = source("a second.tif", {"-size 50x100 xc:blue", "-size 60x100 xc:lime"});
    const std::string c = source("c third.tif", {"-size 80x50 xc:black"});
    write_list({a, b, c});
    j.set("Main", "Dest_ext", "PDF")
        .set("Multipage", "Option", "2")
        .set("PDF_Write", "Paper", "12")
        .set("PDF_Write", "rotate_pdf", "1");
    const auto log = run();
    ASSERT_EQ(log.keys.size(), 3u) << log.raw;
    const auto made = plat::list_folder(out);
    ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(made) << log.raw;
    const std::string info = s.path("info.txt");
    // Given a page range, pdfinfo prints a size and a rotation for each page; ending at 9 lets
    // surplus pages show up in the count.
    sh("pdfinfo -f 1 -l 9 " + plat::shell_quote(out + "/" + made[0]) + " > " + plat::shell_quote(info));
    const std::string text = plat::read_file_bytes(info).value_or("");
    // Pages in list order, told by their shapes (width / height), each
    // turned right.
    std::vector<double> shapes;
    const std::regex size_re("Page +\\d+ size: +([0-9.]+) x ([0-9.]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), size_re); it != std::sregex_iterator(); ++it)
        shapes.push_back(std::stod((*it)[1]) / std::stod((*it)[2]));
    ASSERT_EQ(shapes.size(), 4u) << text;
    const double want[] = {2.0, 0.5, 0.6, 1.6};
    // The tolerance still separates 50x100 (0.5) from 60x100 (0.6).
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(shapes[i], want[i], 0.05) << i << "\n" << text;
    const std::regex rot_re("Page +\\d+ rot: +90");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), rot_re), std::sregex_iterator()), 4) << text;
}

} // namespace
