// Ghostscript steps, run for real and read back with pdfinfo, tiffinfo,
// ExifTool and ImageMagick; and the blank-page scale on bitmaps made here.
#include "helpers_util.h"

#include "imaging/container/ixbitmap.h"

#include <algorithm>
#include <cstring>

namespace {

using tvtest::must;
using tvtest::slurp;

// Fixture for the tests that call the real programs. Every path comes from at(), so it runs
// through the odd-named folder, and leftovers() later shows whether a helper cleared its temporary
// files.
class Ghostscript : public tvtest::OddScratch {
protected:
    void SetUp() override
    {
        // The base goes first: it creates the folder behind at() and points the engine's temporary
        // folder at this test's own scratch.
        OddScratch::SetUp();
        if (!tvtest::have("/usr/bin/gs") || !tvtest::have("/usr/bin/pdfinfo"))
            GTEST_SKIP() << "Ghostscript or poppler-utils is not installed";
    }
};

TEST_F(Ghostscript, MeasuresContentAndCountsPages)
{
    // A 50 mm wide box in the middle of a wider page.
    tvtest::write_bytes(at("box.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 300 200\n"
                                       "50 50 141.732 60 rectfill\nshowpage\n");
    // 141.732 points / 72 * 25.4 is 50 mm, while the declared box of 300 points is about 106 mm. A
    // result near 50 therefore means the painted marks were measured, not the BoundingBox.
    EXPECT_NEAR(tv::content_width_mm(at("box.eps")), 50, 1);

    tvtest::make_pdf(at("three.pdf"), tvtest::pages_ps({{200, 100}, {200, 100}, {100, 200}}));
    EXPECT_EQ(tv::gs_page_count(at("three.pdf")), 3);
    tvtest::write_bytes(at("garbage.pdf"), "%PDF-1.4\nthis is no pdf at all\n");
    // An unreadable PDF counts as one page and has a content width of 0, so callers get a usable
    // number and not an error.
    EXPECT_EQ(tv::gs_page_count(at("garbage.pdf")), 1);
    EXPECT_EQ(tv::content_width_mm(at("garbage.pdf")), 0);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Ghostscript, RewritesAtEachCompatibilityLevel)
{
    tvtest::make_pdf(at("in.pdf"), tvtest::pages_ps({{200, 100}}));
    const std::pair<bool (*)(const std::string&, const std::string&), const char*> levels[] = {
        {tv::pdf_rewrite_12, "1.2"}, {tv::pdf_rewrite_13, "1.3"}, {tv::pdf_rewrite_14, "1.4"}, {tv::pdf_rewrite_15, "1.5"}};
    for (const auto& [rewrite, level] : levels) {
        const std::string out = at(std::string("v") + level + ".pdf");
        // These helpers return true on failure, so EXPECT_FALSE is the success check. The missing
        // input below gives true.
        EXPECT_FALSE(rewrite(at("in.pdf"), out)) << level;
        EXPECT_EQ(tvtest::pdfinfo(out, "PDF version"), level);
    }
    EXPECT_TRUE(tv::pdf_rewrite_14(at("missing.pdf"), at("none.pdf")));
}

TEST_F(Ghostscript, FitsPagesOntoPaperAndFixedPages)
{
    tvtest::make_pdf(at("in.pdf"), tvtest::pages_ps({{300, 200}, {200, 300}}));
    EXPECT_FALSE(tv::gs_pdf_to_paper(at("in.pdf"), at("a4.pdf"), 4));
    // The first nine characters hold just the size, without the unit and paper name that pdfinfo
    // may add. Page 1 is 300 x 200, so a landscape page also ends up on upright A4.
    EXPECT_EQ(tvtest::pdfinfo(at("a4.pdf"), "size", 1).substr(0, 9), "595 x 842");
    EXPECT_EQ(tvtest::pdfinfo(at("a4.pdf"), "Pages"), "2");
    // No paper name: Ghostscript's own default size, the same for both pages.
    EXPECT_FALSE(tv::gs_pdf_to_paper(at("in.pdf"), at("default.pdf"), 12));
    EXPECT_EQ(tvtest::pdfinfo(at("default.pdf"), "size", 1), tvtest::pdfinfo(at("default.pdf"), "size", 2));
    EXPECT_FALSE(tv::gs_fit_pdf_to_page(at("in.pdf"), at("fixed.pdf"), 400, 250));
    // Page 2 went in as 200 x 300, so this shows that the fixed size replaces a page's own shape.
    EXPECT_EQ(tvtest::pdfinfo(at("fixed.pdf"), "size", 2).substr(0, 9), "400 x 250");
    EXPECT_TRUE(tv::gs_pdf_to_paper(at("missing.pdf"), at("none.pdf"), 4));
}

TEST_F(Ghostscript, RendersOnePageAsA24BitLzwTiff)
{
    TV_NEED("/usr/bin/tiffinfo");
    tvtest::make_pdf(at("in.pdf"), tvtest::pages_ps({{72, 72}, {144, 72}}));
    // Page 2 is 144 x 72 points, or 2 x 1 inches, which gives 200 x 100 pixels at 100 dpi. Page 1
    // would give 100 x 100, so the width also proves that the right page was picked.
    EXPECT_FALSE(tv::gs_rasterize_page(at("in.pdf"), at("p2.tif"), 2, 100));
    const std::string info = must({"tiffinfo", at("p2.tif")});
    EXPECT_NE(info.find("Image Width: 200 Image Length: 100"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: LZW"), std::string::npos) << info;
    // A page number past the end, 9 of 2, must be reported as a failure.
    EXPECT_TRUE(tv::gs_rasterize_page(at("in.pdf"), at("p9.tif"), 9, 100));
}

TEST_F(Ghostscript, ThumbnailPreviewAndLevelTwo)
{
    TV_NEED("/usr/bin/exiftool");
    tvtest::make_pdf(at("doc.pdf"), tvtest::pages_ps({{400, 200}}));
    // Here success is 0, not false, and the PDF is changed in place.
    EXPECT_EQ(tv::add_xmp_thumbnail(at("doc.pdf")), 0);
    const std::string thumb = must({"exiftool", "-b", "-XMP-xmp:ThumbnailImage", at("doc.pdf")});
    // FF D8 starts every JPEG. ASSERT ends the test here, as the width check below means nothing
    // without a real image.
    ASSERT_EQ(thumb.substr(0, 2), "\xFF\xD8");
    tvtest::write_bytes(at("thumb.jpg"), thumb);
    EXPECT_EQ(must({"gm", "identify", "-format", "%w", at("thumb.jpg")}), "160\n");
    // ExifTool by default keeps the old file under this suffix; the helper must not leave it
    // beside the document.
    EXPECT_FALSE(plat::file_exists(at("doc.pdf") + "_original"));

    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\n0 0 1 setrgbcolor 0 0 144 72 rectfill\n";
    // A condition and not TV_NEED, because a skip would also drop the level 2 checks below, which
    // do not need epstool.
    if (tvtest::have("/usr/bin/epstool")) {
        tvtest::write_bytes(at("art.eps"), eps);
        EXPECT_EQ(tv::add_eps_preview(at("art.eps")), 0);
        // A DOS EPS binary file: the PostScript and a TIFF preview.
        EXPECT_EQ(slurp(at("art.eps")).substr(0, 4), "\xC5\xD0\xD3\xC6");
        EXPECT_NE(must({"epstool", "--dump", at("art.eps")}).find("TIFF"), std::string::npos);
    }

    // A fresh copy, since add_eps_preview has turned art.eps into a binary file.
    tvtest::write_bytes(at("art2.eps"), eps);
    EXPECT_EQ(tv::ps_level2(at("art2.eps"), 72), 0);
    const std::string level2 = slurp(at("art2.eps"));
    EXPECT_EQ(level2.substr(0, 10), "%!PS-Adobe");
    EXPECT_NE(level2.find("%%LanguageLevel: 2"), std::string::npos);
    EXPECT_EQ(tv::ps_level2(at("missing.eps"), 72), 1);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(Ghostscript, BlankPdfPages)
{
    tvtest::make_pdf(at("blank.pdf"), tvtest::pages_ps({{200, 200}}, {1}));
    tvtest::make_pdf(at("text.pdf"), tvtest::pages_ps({{200, 200}}));
    EXPECT_TRUE(tv::pdf_page_is_blank(at("blank.pdf"), 80));
    EXPECT_FALSE(tv::pdf_page_is_blank(at("text.pdf"), 80));
    // A file that cannot be read is not blank, so a failed rendering is not mistaken for an empty
    // page.
    EXPECT_FALSE(tv::pdf_page_is_blank(at("missing.pdf"), 80));
}

/// A white 100 x 100 page with `black` black pixels (or white ones on black).
void page_with(TIXBitmap& b, int minority, bool on_black)
{
    b.Allocate(100, 100, ix24RGB);
    b.Fill(on_black ? 0 : 0xFFFFFF);
    // Pixel i lands in row i / 100, column i % 100: 200 pixels fill rows 0 and 1, 5000 fill rows 0
    // to 49. The count must stay within 10,000 or the row runs off the bitmap.
    for (int i = 0; i < minority; ++i) {
        std::uint8_t* row = b.ScanLine(i / 100);
        // All three bytes of a pixel get the same value, so the channel order does not matter.
        std::fill(row + 3 * (i % 100), row + 3 * (i % 100) + 3, on_black ? 255 : 0);
    }
}

TEST(BlankPage, ScoresByTheShareOfMinorityPixels)
{
    struct Case {
        int minority;  // of 10,000 pixels
        bool on_black;
        int accuracy;
        bool blank;
    };
    // A higher accuracy is stricter: at 100 a single pixel spoils the page, at 27 one percent
    // passes and two percent does not. A half-black page passes at -300 and fails at -299, which
    // pins the edge of the scale. Swapping black and white must not change the answer.
    const Case cases[] = {
        {0, false, 100, true},   {1, false, 100, false}, {0, true, 100, true},
        {100, false, 27, true},  {200, false, 27, false}, {100, true, 27, true},
        {5000, false, -300, true}, {5000, false, -299, false},
    };
    for (const auto& c : cases) {
        TIXBitmap b;
        page_with(b, c.minority, c.on_black);
        TIXBitmap before;
        // Taken before the call, so that any change page_is_blank makes to its input shows up
        // below.
        before.Assign(&b);
        EXPECT_EQ(tv::page_is_blank(b, c.accuracy), c.blank)
            << c.minority << " of 10000 " << (c.on_black ? "white" : "black") << " at " << c.accuracy;
        EXPECT_EQ(b.PixelFormat(), ix24RGB);
        // 300 bytes are the 100 pixels of row 0 at 3 bytes each, the row where page_with starts
        // placing its minority pixels.
        EXPECT_EQ(std::memcmp(b.ScanLine(0), before.ScanLine(0), 300), 0) << "the page is left as it was";
    }
}

} // namespace
