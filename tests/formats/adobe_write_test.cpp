// PDF and Illustrator output of the writing step, checked with qpdf and the
// poppler tools: pages, paper sizes, the images given back, CMYK, splitting.
#include "writers_test_util.h"

#include <regex>

namespace {

using tv::TQelConvert;
using tvtest::run_capture;

// Absolute paths, so the check in SetUp and the runs in the tests name the same binaries.
const std::string kQpdf = "/usr/bin/qpdf";
const std::string kPdfinfo = "/usr/bin/pdfinfo";
const std::string kPdfimages = "/usr/bin/pdfimages";

// Each test writes through the fixture's writer and then looks at the result with outside tools,
// so a mistake in the writer cannot be hidden by reading the file back with the same code.
struct AdobeWrite : tvtest::WriterFixture {
    void SetUp() override
    {
        tvtest::WriterFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // setup would go on with a half-prepared fixture.
        if (IsSkipped())
            return;
        TV_NEED_PROGRAM(kQpdf);
        TV_NEED_PROGRAM(kPdfinfo);
        TV_NEED_PROGRAM(kPdfimages);
        writer.s_file = three_pages();
        // The pixel comparison needs RGB pages; the CMYK test switches this on for itself.
        scratch.settings.pdf_cmyk = false;
        scratch.settings.ai_cmyk = false;
        scratch.settings.dpi_option = 1;
        scratch.settings.pdf_orientation = 0;
    }
    static int page_count(const std::string& pdf)
    {
        // The match refers into the searched text, so that text is kept in a named variable.
        // Output without a page count gives -1, which equals no expected count.
        std::smatch m;
        const std::string info = run_capture({kPdfinfo, pdf});
        return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
    }
    /// "W x H" of every page in whole points.
    static std::vector<std::string> page_sizes(const std::string& pdf)
    {
        std::vector<std::string> sizes;
        // With a page range pdfinfo prints one size line per page, as in "Page 2 size: 595.28 x
        // 841.89 pts"; without it there is a single "Page size:" line, which the pattern does not
        // match.
        const std::string info = run_capture({kPdfinfo, "-f", "1", "-l", "99", pdf});
        const std::regex size("Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+)");
        for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
            sizes.push_back(std::to_string(std::lround(std::stod((*it)[1]))) + " x " +
                            std::to_string(std::lround(std::stod((*it)[2]))));
        return sizes;
    }
    // qpdf --check exits with 0 when it finds neither errors nor warnings, so the exit code is
    // enough and the text is thrown away.
    static bool qpdf_clean(const std::string& pdf)
    {
        return tvtest::shell(kQpdf + " --check " + tvtest::sq(pdf) + " >/dev/null 2>&1");
    }
};

TEST_F(AdobeWrite, PagesLieOnThePaperInItsOrientation)
{
    // Orientation 1 swaps the sides of paper 4, from 595 x 842 to 842 x 595 points. Paper 12 has
    // no fixed size: the page takes that of its image.
    struct Case {
        int paper, orientation;
        const char* size;
    } cases[] = {{4, 0, "595 x 842"}, {4, 1, "842 x 595"}, {8, 0, "612 x 792"}, {12, 0, "15 x 12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.paper) + "/" + std::to_string(c.orientation));
        scratch.settings.pdf_paper = c.paper;
        scratch.settings.pdf_orientation = c.orientation;
        ASSERT_EQ(write_as("pdf"), TQelConvert::kOk);
        EXPECT_TRUE(qpdf_clean(writer.o_file));
        EXPECT_EQ(page_count(writer.o_file), 3);
        // Comparing with three copies of the size checks each page, so one page left on another
        // paper fails the row.
        EXPECT_EQ(page_sizes(writer.o_file), std::vector<std::string>(3, c.size));
        // Deleted so that a file of an earlier row cannot stand in for one that a later row failed
        // to write.
        plat::delete_file(writer.o_file);
    }
}

TEST_F(AdobeWrite, OwnSizePagesGiveTheirPixelsBack)
{
    scratch.settings.pdf_paper = 12;
    // The reference pages as ImageMagick reads them, alpha dropped.
    for (int k = 0; k < 3; ++k)
        tvtest::shell("/usr/bin/convert " + tvtest::sq(writer.s_file + "[" + std::to_string(k) + "]") +
                      " -alpha off -type TrueColor " + tvtest::sq(scratch.path("ref-" + std::to_string(k) + ".png")));
    // Compression 0 must return the very same pixels. Compression 4 may lose some detail, so it is
    // held to a likeness instead.
    struct Case {
        int compression, quality;
        bool exact;
    } cases[] = {{0, 100, true}, {4, 90, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.compression);
        scratch.settings.pdf_compression = c.compression;
        scratch.settings.pdf_jpg_quality = c.quality;
        ASSERT_EQ(write_as("pdf"), TQelConvert::kOk);
        const std::string root = scratch.path("img" + std::to_string(c.compression));
        run_capture({kPdfimages, "-png", writer.o_file, root});
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            // pdfimages numbers the images from 000 in page order, so root-001.png is the second
            // page as long as the first holds one image. The fixed "-00" serves for single-digit
            // numbers.
            const std::string got = root + "-00" + std::to_string(k) + ".png";
            const std::string got_rgb = got + ".rgb.png";
            tvtest::shell("/usr/bin/convert " + tvtest::sq(got) + " -type TrueColor " + tvtest::sq(got_rgb));
            const std::string ref = scratch.path("ref-" + std::to_string(k) + ".png");
            if (k == 2)
                continue;  // the alpha page is blended, not given back as it was
            // AE counts differing pixels, so 0 means identical. PSNR grows with likeness: 38 dB is
            // a root mean square error of about 255 / 10^(38/20), or 3.2 levels out of 255.
            if (c.exact)
                EXPECT_EQ(tvtest::compare_metric("AE", ref, got_rgb), 0);
            else
                EXPECT_GE(tvtest::compare_metric("PSNR", ref, got_rgb), 38.0);
        }
    }
}

TEST_F(AdobeWrite, CmykPagesAreCmyk)
{
    scratch.settings.pdf_cmyk = true;
    scratch.settings.pdf_paper = 12;
    ASSERT_EQ(write_as("pdf"), TQelConvert::kOk);
    EXPECT_TRUE(qpdf_clean(writer.o_file));
    const std::string list = run_capture({kPdfimages, "-list", writer.o_file});
    EXPECT_NE(list.find("cmyk"), std::string::npos) << list;
    // The check above is met by a single CMYK page; this one rules out RGB pages beside it.
    EXPECT_EQ(list.find(" rgb "), std::string::npos) << list;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AdobeWrite, OnePageFilesForIllustratorAndForOptionThree)
{
    scratch.settings.pdf_paper = 12;
    for (const std::string ext : {"ai", "pdf"}) {
        SCOPED_TRACE(ext);
        // Illustrator output is split even with option 1, while the PDF row is split by option 3.
        scratch.settings.multipage_option = ext == "ai" ? 1 : 3;
        ASSERT_EQ(write_as(ext), TQelConvert::kOk);
        const std::string combined = writer.o_file;
        EXPECT_FALSE(plat::file_exists(combined)) << "the combined file is gone";
        // An assert, since the loop indexes three entries.
        ASSERT_EQ(writer.TempFiles.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(writer.TempFiles[k].page, k);
            EXPECT_EQ(tv::file_ext_lower(writer.TempFiles[k].name), "." + ext);
            EXPECT_EQ(page_count(writer.TempFiles[k].name), 1);
            EXPECT_TRUE(qpdf_clean(writer.TempFiles[k].name));
        }
    }
}

TEST_F(AdobeWrite, NotSplitForPostScriptOrOnePage)
{
    scratch.settings.multipage_option = 3;
    scratch.settings.pdf_paper = 12;
    writer.s_file = make("one.tif", "-size 20x10 xc:red");
    ASSERT_EQ(write_as("pdf"), TQelConvert::kOk);
    ASSERT_EQ(writer.TempFiles.size(), 1u);
    // With a single page there is nothing to split: the one entry is the output file itself, and
    // it stays on disk.
    EXPECT_EQ(writer.TempFiles[0].name, writer.o_file);
    EXPECT_TRUE(plat::file_exists(writer.o_file));

    // The PDF on its way to PostScript stays one document.
    writer.s_file = three_pages("three.tif");
    // adobe_write is called directly here, so the extension, the output name and the empty file
    // list are set by hand. Option 3 is still in force, yet the three pages must stay together.
    scratch.settings.dest_ext = "pdf";
    writer.o_file = tv::temp_path() + ".pdf";
    // The entry of the first write would otherwise fail the emptiness check at the end.
    writer.TempFiles.clear();
    writer.to_eps = true;
    ASSERT_EQ(writer.adobe_write(), TQelConvert::kOk);
    EXPECT_EQ(page_count(writer.o_file), 3);
    EXPECT_TRUE(writer.TempFiles.empty());
}

TEST_F(AdobeWrite, ComicBookPagesAreJpegWhateverTheCompression)
{
    scratch.settings.pdf_compression = 0;
    scratch.settings.pdf_paper = 12;
    // The two writes differ in the name passed to write_as: the .cbz name turns the pages into
    // JPEG although compression 0 is asked for.
    ASSERT_EQ(write_as("pdf", scratch.path("book.cbz")), TQelConvert::kOk);
    const std::string list = run_capture({kPdfimages, "-list", writer.o_file});
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;

    // The counterpart: with a .png name the same settings leave no JPEG image in the file.
    ASSERT_EQ(write_as("pdf", scratch.path("book.png")), TQelConvert::kOk);
    EXPECT_EQ(run_capture({kPdfimages, "-list", writer.o_file}).find("jpeg"), std::string::npos);
}

TEST_F(AdobeWrite, PageExtractorWritesOnePageOrNothing)
{
    scratch.settings.pdf_paper = 12;
    ASSERT_EQ(write_as("pdf"), TQelConvert::kOk);
    const std::string page2 = scratch.path("p2.pdf");
    EXPECT_EQ(writer.pdf_page(writer.o_file, page2, 2), TQelConvert::kOk);
    EXPECT_EQ(page_count(page2), 1);
    // Page 9 of a three-page document must fail without creating the target, which lets the
    // missing-source check below use the same name.
    const std::string past = scratch.path("p9.pdf");
    EXPECT_EQ(writer.pdf_page(writer.o_file, past, 9), TQelConvert::kFailed);
    EXPECT_FALSE(plat::file_exists(past));
    EXPECT_EQ(writer.pdf_page(scratch.path("missing.pdf"), past, 1), TQelConvert::kFailed);
    EXPECT_FALSE(plat::file_exists(past));
}

TEST_F(AdobeWrite, UnreadablePagesFailAndLeaveNothing)
{
    writer.s_file = scratch.path("broken.tif");
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 4 header bytes and 17 of text make 21. The start is a little-endian TIFF signature, so the
    // file looks like a TIFF until its contents are read.
    const std::string broken("II*\0not a tiff at all", 21);
    tvtest::write_bytes(writer.s_file, broken);
    for (const std::string ext : {"pdf", "ai"}) {
        SCOPED_TRACE(ext);
        EXPECT_NE(write_as(ext), TQelConvert::kOk);
        EXPECT_FALSE(plat::file_exists(writer.o_file));
        EXPECT_TRUE(scratch.temp_entries().empty());
    }
    // The source must survive the failure; a deleted file would read as "" and differ too.
    EXPECT_EQ(plat::read_file_bytes(writer.s_file).value_or(""), broken);
}

} // namespace
