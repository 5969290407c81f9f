// PDF, PostScript and EPS pages through the real Ghostscript: page counts,
// page formats by the colour setting, pixels against Ghostscript itself,
// transparency, embedded images, the preview's resolution cap and damaged
// documents.
#include "engine/formats/qelread.h"
#include "engine/formats/read_adobe.h"
#include "formats_test_util.h"
#include "reader_peers.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <regex>

namespace {

using tv::TQelRead;
using tvtest::have_program;
using tvtest::run_capture;

const std::string kGs = "/usr/bin/gs";

// Page 1 black on white, page 2 grey steps, page 3 two flat colours: the first
// page alone asks for black and white, the whole document for colour.
const char* kThreePages =
    "%!PS\n<< /PageSize [144 108] >> setpagedevice\n"
    "0 setgray 20 20 60 40 rectfill showpage\n"
    "0 1 9 { dup 0.1 mul setgray 14.4 mul 0 14.4 108 rectfill } for showpage\n"
    "1 0 0 setrgbcolor 0 0 72 108 rectfill 0 0 1 setrgbcolor 72 0 72 108 rectfill showpage\n";

using tvtest::page_count;
using tvtest::rgba_of;
using tvtest::sh;
using tvtest::sq;

/// "bits/samples" of every page as tiffinfo reports them.
std::string page_formats(const std::string& tif)
{
    const std::string info = run_capture({"/usr/bin/tiffinfo", tif});
    std::string out;
    std::smatch m;
    std::string rest = info;
    int bits = 0;
    const std::regex line("(Bits/Sample|Samples/Pixel): ([0-9]+)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "Bits/Sample")
            bits = std::stoi((*it)[2]);
        else
            out += (out.empty() ? "" : " ") + std::to_string(bits) + "/" + (*it)[2].str();
    }
    return out;
}

struct AdobeRead : ::testing::Test {
    tvtest::FormatsScratch scratch;
    TQelRead reader;
    std::string pdf;

    void SetUp() override
    {
        if (!have_program(kGs) || !tvtest::have_peers() || !have_program("/usr/bin/tiffinfo") ||
            !have_program("/usr/bin/pdfinfo"))
            GTEST_SKIP() << "Ghostscript, ImageMagick, tiffinfo or pdfinfo missing";
        reader.pSettings = &scratch.settings;
        reader.o_file = tv::temp_path() + ".tif";
        const std::string ps = scratch.path("three.ps");
        tvtest::write_bytes(ps, kThreePages);
        pdf = scratch.path("three pages 'q' $x.pdf");
        ASSERT_TRUE(sh(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + sq(pdf) + " " + sq(ps)));
        scratch.settings.adobe_res = 72;
    }
    int read(const std::string& source)
    {
        plat::delete_file(reader.o_file);
        reader.s_file = source;
        return reader.Read();
    }
    int pdf_pages() const
    {
        std::smatch m;
        const std::string info = run_capture({"/usr/bin/pdfinfo", pdf});
        return std::regex_search(info, m, std::regex("Pages: +([0-9]+)")) ? std::stoi(m[1].str()) : -1;
    }
    /// Nothing in the temporary folder but the reader's output.
    void expect_no_temporaries()
    {
        auto left = scratch.temp_entries();
        left.erase(std::remove(left.begin(), left.end(), plat::extract_file_name(reader.o_file)), left.end());
        EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
    }
};

TEST_F(AdobeRead, PagesFollowTheDocumentAndThePageLimit)
{
    scratch.settings.adobe_color_res = 24;
    const int all = pdf_pages();
    ASSERT_EQ(all, 3);
    for (const auto& [limit, pages] : std::vector<std::pair<int, int>>{{0, all}, {2, 2}, {5, all}}) {
        SCOPED_TRACE(limit);
        scratch.settings.pages_limit = limit;
        ASSERT_EQ(read(pdf), TQelRead::kOk);
        EXPECT_EQ(page_count(reader.o_file), pages);
    }
    expect_no_temporaries();
}

TEST_F(AdobeRead, LongDocumentsKeepEveryPageInOrder)
{
    // Page k carries a bar k points wide: pages rendered in several runs at
    // once must still land at their own numbers.
    const std::string ps = scratch.path("long.ps");
    tvtest::write_bytes(ps, "%!PS\n<< /PageSize [60 20] >> setpagedevice\n"
                            "1 1 45 { 0 setgray 0 0 3 -1 roll 20 rectfill showpage } for\n"
                            "1 0 0 setrgbcolor 0 0 10 10 rectfill showpage\n");
    const std::string long_pdf = scratch.path("long.pdf");
    ASSERT_TRUE(sh(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + sq(long_pdf) + " " + sq(ps)));
    scratch.settings.adobe_color_res = 8;
    scratch.settings.adobe_aa = false;
    for (const int limit : {0, 37}) {
        SCOPED_TRACE(limit);
        scratch.settings.pages_limit = limit;
        ASSERT_EQ(read(long_pdf), TQelRead::kOk);
        const int pages = limit ? limit : 46;
        ASSERT_EQ(page_count(reader.o_file), pages);
        const std::string means = run_capture({tvtest::kIdentify, "-format", "%[fx:int(60*(1-mean)+0.5)] ", reader.o_file});
        std::string expected;
        for (int k = 1; k <= std::min(pages, 45); ++k)
            expected += std::to_string(k) + " ";
        EXPECT_EQ(means.substr(0, expected.size()), expected);
    }
    // Only the last page has colour: the choice over all pages sees it.
    scratch.settings.adobe_color_res = 2;
    scratch.settings.pages_limit = 0;
    ASSERT_EQ(read(long_pdf), TQelRead::kOk);
    EXPECT_EQ(page_formats(reader.o_file).substr(0, 3), "8/3");
    expect_no_temporaries();
}

TEST_F(AdobeRead, PageFormatFollowsTheColourSetting)
{
    // 0 judges page 1 (black on white), 2 every page (the last is colour, with
    // few colours: a grey result would lose them).
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "1/1 1/1 1/1"}, {2, "8/3 8/3 8/3"}, {1, "1/1 1/1 1/1"},
        {8, "8/1 8/1 8/1"}, {24, "8/3 8/3 8/3"}, {32, "8/4 8/4 8/4"},
    };
    for (const auto& [color_res, formats] : cases) {
        SCOPED_TRACE(color_res);
        scratch.settings.adobe_color_res = color_res;
        ASSERT_EQ(read(pdf), TQelRead::kOk);
        EXPECT_EQ(page_formats(reader.o_file), formats);
    }
}

TEST_F(AdobeRead, FirstPageRunTurnsBlackAndWhiteIntoGreyWithSmoothing)
{
    // The single run for page 1: smoothed edges need grey levels.
    reader.only_first_page = true;
    scratch.settings.adobe_color_res = 1;
    for (const auto& [aa, formats] : std::vector<std::pair<bool, std::string>>{{true, "8/1"}, {false, "1/1"}}) {
        SCOPED_TRACE(aa);
        scratch.settings.adobe_aa = aa;
        ASSERT_EQ(read(pdf), TQelRead::kOk);
        EXPECT_EQ(page_formats(reader.o_file), formats);
    }
}

TEST_F(AdobeRead, PixelsAreGhostscriptsAtTheSameDeviceAndResolution)
{
    scratch.settings.adobe_color_res = 24;
    scratch.settings.adobe_res = 100;
    ASSERT_EQ(read(pdf), TQelRead::kOk);
    const std::string oracle = scratch.path("oracle.tif");
    ASSERT_TRUE(sh(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -dGraphicsAlphaBits=4 -dTextAlphaBits=4 -r100 "
                         "-sOutputFile=" + sq(oracle) + " " + sq(pdf)));
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const std::string ours = rgba_of(reader.o_file, page);
        ASSERT_FALSE(ours.empty());
        EXPECT_TRUE(ours == rgba_of(oracle, page));
    }
}

TEST_F(AdobeRead, AlphaKeepsTheTransparentBackground)
{
    scratch.settings.adobe_color_res = 24;
    scratch.settings.adobe_alpha = true;
    ASSERT_EQ(read(pdf), TQelRead::kOk);
    EXPECT_EQ(page_formats(reader.o_file), "8/4 8/4 8/4");
    const std::string oracle = scratch.path("oracle.png");
    ASSERT_TRUE(sh(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pngalpha -dFirstPage=1 -dLastPage=1 "
                         "-dGraphicsAlphaBits=4 -dTextAlphaBits=4 -r72 -sOutputFile=" + sq(oracle) + " " + sq(pdf)));
    EXPECT_TRUE(rgba_of(reader.o_file, 0) == rgba_of(oracle, 0));
    // The corner lies outside the drawn box: fully transparent.
    EXPECT_EQ(tvtest::identify_format(reader.o_file, "%[fx:int(255*p{0,0}.a)]"), "0");
}

TEST_F(AdobeRead, EmbeddedImagesAreThePagesInExtractionOrder)
{
    if (!have_program("/usr/bin/gm") || !have_program("/usr/bin/pdfimages"))
        GTEST_SKIP() << "GraphicsMagick or pdfimages missing";
    std::string jpegs;
    int i = 0;
    for (const char* colour : {"red", "lime", "blue"}) {
        const std::string jpg = scratch.path("p" + std::to_string(i) + ".jpg");
        ASSERT_TRUE(sh("/usr/bin/gm convert -size " + std::to_string(30 + 10 * i++) + "x20 plasma:" + colour + "-white " +
                       sq(jpg)));
        jpegs += sq(jpg) + " ";
    }
    const std::string with_images = scratch.path("images.pdf");
    ASSERT_TRUE(sh("/usr/bin/gm convert " + jpegs + sq(with_images)));
    scratch.settings.adobe_extract_images = true;
    ASSERT_EQ(read(with_images), TQelRead::kOk);
    EXPECT_EQ(page_count(reader.o_file), 3);
    const std::string root = scratch.path("oracle");
    ASSERT_TRUE(sh("/usr/bin/pdfimages " + sq(with_images) + " " + sq(root)));
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(rgba_of(reader.o_file, page) == rgba_of(root + "-00" + std::to_string(page) + ".ppm", 0));
    }
    // A document without images gives nothing (the image library reads no PDF).
    EXPECT_NE(read(pdf), TQelRead::kOk);
    EXPECT_FALSE(plat::file_exists(reader.o_file));
    expect_no_temporaries();
}

TEST_F(AdobeRead, LargePagesAreCappedByTheAutomaticColourChoice)
{
    // 2250 x 3150 points: 500 x 700 pixels at 16 dpi; at 1200 dpi width plus
    // height would be 90000 pixels, so 933 dpi keeps it at 70000.
    const std::string big = scratch.path("big.pdf");
    const std::string ps = scratch.path("big.ps");
    tvtest::write_bytes(ps, "%!PS\n<< /PageSize [2250 3150] >> setpagedevice 0 setgray 0 0 100 100 rectfill showpage\n");
    ASSERT_TRUE(sh(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + sq(big) + " " + sq(ps)));
    int res = 1200;
    EXPECT_EQ(tv::get_colors(big, true, false, res), 1);
    EXPECT_EQ(res, 933);
    res = 300;
    tv::get_colors(big, true, false, res);
    EXPECT_EQ(res, 300);
    expect_no_temporaries();
}

TEST_F(AdobeRead, PdfTestReadsTheFirstLine)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"%PDF-1.4\n", true}, {"%pdf-\r\n", true}, {"%PDF\n", false}, {" %PDF-1.4\n", false}, {"", false}};
    for (const auto& [head, expected] : cases) {
        SCOPED_TRACE(head);
        const std::string f = scratch.path("t.bin");
        tvtest::write_bytes(f, head + "rest");
        EXPECT_EQ(tv::is_pdf(f), expected);
    }
    EXPECT_FALSE(tv::is_pdf(scratch.path("missing.pdf")));
}

TEST_F(AdobeRead, DamagedDocumentsFailCleanly)
{
    const std::string whole = plat::read_file_bytes(pdf).value_or("");
    const std::string cut = scratch.path("cut.pdf");
    tvtest::write_bytes(cut, whole.substr(0, 200));
    const std::string junk_ps = scratch.path("junk.eps");
    tvtest::write_bytes(junk_ps, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(unterminated\n");
    for (const std::string& source : {cut, junk_ps}) {
        SCOPED_TRACE(source);
        const std::string before = plat::read_file_bytes(source).value_or("");
        EXPECT_NE(read(source), TQelRead::kOk);
        EXPECT_FALSE(plat::file_exists(reader.o_file));
        EXPECT_EQ(plat::read_file_bytes(source).value_or(""), before);
        expect_no_temporaries();
    }
}

TEST_F(AdobeRead, PagesPastAFileSizeLimitFailAndLeaveNothing)
{
    // Two flat pages, then one of a thousand coloured squares which, drawn at
    // 300 dpi, is larger than the limit: Ghostscript ends partway, and the
    // pages it did write are no reading of the document.
    const std::string ps = scratch.path("noise.ps");
    tvtest::write_bytes(ps, "%!PS\n<< /PageSize [144 108] >> setpagedevice\n"
                            "2 { 0 0 1 setrgbcolor 10 10 50 50 rectfill showpage } repeat\n"
                            "1000 { rand 256 mod 255 div rand 256 mod 255 div rand 256 mod 255 div setrgbcolor "
                            "rand 144 mod rand 108 mod 3 3 rectfill } repeat showpage\n");
    const std::string noise = scratch.path("noise.pdf");
    ASSERT_TRUE(sh(kGs + " -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" + sq(noise) + " " + sq(ps)));
    scratch.settings.adobe_res = 300;
    scratch.settings.adobe_color_res = 24;

    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // As the engine does: a write past the limit fails, it does not end the run.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = before;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int r = read(noise);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_NE(r, TQelRead::kOk);
    EXPECT_FALSE(plat::file_exists(reader.o_file));
    expect_no_temporaries();
}

} // namespace
