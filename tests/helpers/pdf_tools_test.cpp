// PDF page tools through the real toolkit and page scaler, read back with
// pdfinfo and pdftotext.
#include "helpers_util.h"

namespace {

using tvtest::must;
using tvtest::pdf_text;
using tvtest::pdfinfo;
using tvtest::slurp;

// Fixture for the page tools, which work on small PDFs made on the spot. Pages carry their number
// as text, so pdf_text() tells which pages survived and in what order.
class PdfTools : public tvtest::OddScratch {
protected:
    void SetUp() override
    {
        OddScratch::SetUp();
        // The skip returns from SetUp at the first program that is absent, so the message names
        // that one and the test body does not run.
        for (const char* p : {"/usr/bin/gs", "/usr/bin/qpdf", "/usr/bin/pdfinfo", "/usr/bin/pdftotext"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
    }
    /// A one-page PDF showing "P<n>".
    void page_pdf(const std::string& path, int n)
    {
        tvtest::make_pdf(path, "%!PS\n<< /PageSize [200 100] >> setpagedevice /Helvetica findfont 24 scalefont "
                               "setfont 20 20 moveto (P" + std::to_string(n) + ") show showpage\n");
    }
};

TEST_F(PdfTools, MergesAFolderInNameOrderReplacingTheDestination)
{
    const std::string folder = at("pages " + tvtest::kOdd);
    plat::force_directories(folder);
    // Written as 2, 1, 3 so that the order of creation differs from the order of names. The
    // leading zeros make text order equal number order.
    page_pdf(folder + "/000000002.pdf", 2);
    page_pdf(folder + "/000000001.pdf", 1);
    page_pdf(folder + "/000000003.pdf", 3);
    // Not a PDF by its name, so it must be passed over: the merge still succeeds with three pages.
    tvtest::write_bytes(folder + "/notes.txt", "not a PDF");
    tvtest::write_bytes(at("out.pdf"), "an older result");
    EXPECT_EQ(tv::merge_folder_pdfs(folder, at("out.pdf")), 0);
    EXPECT_EQ(pdfinfo(at("out.pdf"), "Pages"), "3");
    EXPECT_EQ(pdf_text(at("out.pdf")), "P1P2P3");
    // No merged file may stay in the source folder, where a later merge could pick it up as a
    // page.
    EXPECT_FALSE(plat::file_exists(folder + "/merged.pdf"));

    // A file that cannot be merged fails the merge; the old result stays.
    tvtest::write_bytes(folder + "/000000002.pdf", "%PDF-1.4 broken");
    const std::string before = slurp(at("out.pdf"));
    EXPECT_EQ(tv::merge_folder_pdfs(folder, at("out.pdf")), 1);
    EXPECT_EQ(slurp(at("out.pdf")), before);
    // This folder was never created; having nothing to merge is a failure too.
    EXPECT_EQ(tv::merge_folder_pdfs(at("empty folder"), at("none.pdf")), 1);
}

TEST_F(PdfTools, BlankPagesGoAndTheOrderStays)
{
    tvtest::make_pdf(at("doc.pdf"), tvtest::pages_ps({{200, 100}, {200, 100}, {200, 100}, {200, 100}}, {2}));
    EXPECT_EQ(tv::pdf_remove_blank_pages(at("doc.pdf"), 80), 0);
    EXPECT_EQ(pdfinfo(at("doc.pdf"), "Pages"), "3");
    // Labels keep the numbers from before the removal, so P1P3P4 proves both that page 2 went and
    // that the rest kept their order.
    EXPECT_EQ(pdf_text(at("doc.pdf")), "P1P3P4");

    tvtest::make_pdf(at("none.pdf"), tvtest::pages_ps({{200, 100}, {200, 100}}, {1, 2}));
    // With no page left to keep, the document itself is deleted.
    tv::pdf_remove_blank_pages(at("none.pdf"), 80);
    EXPECT_FALSE(plat::file_exists(at("none.pdf"))) << "all pages blank";

    // Nothing readable: the file is no blank document and stays.
    tvtest::write_bytes(at("broken.pdf"), "%PDF-1.4 broken");
    tv::pdf_remove_blank_pages(at("broken.pdf"), 80);
    EXPECT_EQ(slurp(at("broken.pdf")), "%PDF-1.4 broken");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfTools, TurnsPagesByMode)
{
    // Page 1 upright, page 2 landscape.
    tvtest::make_pdf(at("in.pdf"), tvtest::pages_ps({{100, 200}, {200, 100}}));
    struct Case {
        int mode;
        const char* rot1;
        const char* rot2;
    };
    // Modes 1 to 3 turn every page by 90, 270 or 180 degrees. Mode 4 turns only the landscape
    // page, by 270, and mode 5 only the upright one, by 90; the other page stays at 0.
    const Case cases[] = {{1, "90", "90"}, {2, "270", "270"}, {3, "180", "180"}, {4, "0", "270"}, {5, "90", "0"}};
    for (const auto& c : cases) {
        const std::string out = at("rot" + std::to_string(c.mode) + ".pdf");
        EXPECT_EQ(tv::pdf_rotate_pages(at("in.pdf"), out, c.mode), 0) << c.mode;
        EXPECT_EQ(pdfinfo(out, "rot", 1), c.rot1) << "mode " << c.mode;
        EXPECT_EQ(pdfinfo(out, "rot", 2), c.rot2) << "mode " << c.mode;
    }
    // Only upright pages and mode 4: nothing to turn, a copy.
    tvtest::make_pdf(at("upright.pdf"), tvtest::pages_ps({{100, 200}}));
    EXPECT_EQ(tv::pdf_rotate_pages(at("upright.pdf"), at("same.pdf"), 4), 0);
    // Compared byte for byte, so a rewritten PDF with the same look would not pass.
    EXPECT_EQ(slurp(at("same.pdf")), slurp(at("upright.pdf")));
    // Mode 4 depends on the shape of the pages and mode 1 does not; a missing input must fail
    // either way.
    EXPECT_EQ(tv::pdf_rotate_pages(at("missing.pdf"), at("no.pdf"), 4), 1);
    EXPECT_EQ(tv::pdf_rotate_pages(at("missing.pdf"), at("no.pdf"), 1), 1);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfTools, ScalesPagesAndFitsDrawingsOntoPaper)
{
    TV_NEED("/usr/bin/python3");
    // Python alone is not enough: the import exits with a nonzero code when the module is absent.
    if (tvtest::tool({"/usr/bin/python3", "-c", "import pikepdf"}).exit != 0)
        GTEST_SKIP() << "python3-pikepdf is not installed";
    tvtest::make_pdf(at("in.pdf"), tvtest::pages_ps({{200, 100}}));
    EXPECT_FALSE(tv::pdf_scale_pages(at("in.pdf"), at("half.pdf"), 0.5));
    EXPECT_EQ(pdfinfo(at("half.pdf"), "size", 1).substr(0, 8), "100 x 50");
    EXPECT_EQ(pdf_text(at("half.pdf")), "P1");

    // "!4": A4 turned to landscape.
    tvtest::make_pdf(at("drawing.pdf"), tvtest::pages_ps({{850, 600}}));
    tv::pdf_scale_to_paper(at("drawing.pdf"), "!4", 300, 212, 1.0f);
    // A4 is 841.89 x 595.276 points; cutting at 15 characters drops the last digit. The drawing is
    // replaced in place, so the next call starts from this landscape page and must bring it back
    // upright.
    EXPECT_EQ(pdfinfo(at("drawing.pdf"), "size", 1).substr(0, 15), "841.89 x 595.27");
    tv::pdf_scale_to_paper(at("drawing.pdf"), "4", 300, 212, 1.0f);
    EXPECT_EQ(pdfinfo(at("drawing.pdf"), "size", 1).substr(0, 15), "595.276 x 841.8");
    // A code outside the table: the PDF stays.
    const std::string before = slurp(at("drawing.pdf"));
    tv::pdf_scale_to_paper(at("drawing.pdf"), "12", 300, 212, 1.0f);
    EXPECT_EQ(slurp(at("drawing.pdf")), before);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfTools, ThinLinesTakeTheWidthInTenths)
{
    if (tvtest::tool({"/usr/bin/python3", "-c", "import pikepdf"}).exit != 0)
        GTEST_SKIP() << "python3-pikepdf is not installed";
    // A width of 0 asks for the thinnest line the device can draw, so the stroke has no real width
    // until the tool sets one.
    tvtest::simple_pdf(at("lines.pdf"), 100, 100, "0 w 10 10 m 90 90 l S");
    for (const auto& [tenths, width] : {std::pair{3, "0.3"}, std::pair{25, "2.5"}}) {
        const std::string out = at("thick" + std::to_string(tenths) + ".pdf");
        EXPECT_FALSE(tv::pdf_thin_lines(at("lines.pdf"), out, tenths));
        // The QDF form is uncompressed, which lets the width operator be found as plain text.
        must({"qpdf", "--qdf", "--object-streams=disable", out, out + ".qdf"});
        // The line break in front keeps a longer number, such as 10.3, from matching 0.3.
        EXPECT_NE(slurp(out + ".qdf").find(std::string("\n") + width + " w\n"), std::string::npos) << tenths;
    }
}

TEST_F(PdfTools, TellsImagesFromTextAndProcedureSets)
{
    TV_NEED("/usr/bin/gm");
    must({"gm", "convert", "-size", "40x30", "xc:red", at("pic.png")});
    must({"gm", "convert", at("pic.png"), at("image.pdf")});
    EXPECT_TRUE(tv::pdf_has_images(at("image.pdf")));
    tvtest::make_pdf(at("text.pdf"), tvtest::pages_ps({{200, 100}}));
    EXPECT_FALSE(tv::pdf_has_images(at("text.pdf")));
    // A ProcSet names ImageB, ImageC and ImageI even when the page has no picture, so finding the
    // word "Image" must not be enough.
    tvtest::write_bytes(at("procsets.pdf"), "%PDF-1.3\n<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI] >>\n");
    EXPECT_FALSE(tv::pdf_has_images(at("procsets.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
