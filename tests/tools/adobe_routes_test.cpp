// PostScript, EPS, Illustrator and PDF among each other, the PDF page tools
// and OCR, on files Ghostscript makes: each result is rendered again and
// compared with the source, or read back by poppler and qpdf.
#include "tools_util.h"

#include <cstdlib>
#include <regex>

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

/// A 200 x 100 pt drawing: a frame, a filled box and a word.
const std::string kDrawing = "0 0 0 setrgbcolor 2 setlinewidth 10 10 180 80 rectstroke 0.2 0.4 0.8 setrgbcolor "
                             "20 20 60 40 rectfill 0 setgray /Helvetica findfont 20 scalefont setfont 100 40 "
                             "moveto (Word) show\n";

class AdobeRoutes : public tvtest::DirectFixture {
protected:
    void SetUp() override
    {
        DirectFixture::SetUp();
        for (const char* p : {"/usr/bin/gs", "/usr/bin/compare", "/usr/bin/pdfinfo", "/usr/bin/qpdf"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
    }
    void write(const std::string& path, const std::string& text) { ASSERT_TRUE(plat::write_file_bytes(path, text)); }
    /// An EPS of the drawing with its bounding box, on nothing else.
    void make_eps(const std::string& path)
    {
        write(path, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n" + kDrawing + "showpage\n");
    }
    /// A PDF of the drawing on a 200 x 100 page, pages times.
    void make_drawing_pdf(const std::string& path, int pages = 1)
    {
        std::string ps = "%!PS\n";
        for (int i = 0; i < pages; ++i)
            ps += "<< /PageSize [200 100] >> setpagedevice\n" + kDrawing + "showpage\n";
        tvtest::make_pdf(path, ps);
    }
    /// Page `page` (from 1) rendered at 72 dpi on a 200 x 100 pt page, where
    /// an EPS keeps its coordinates.
    std::string render(const std::string& file, int page = 1)
    {
        const std::string png = s.path("render" + std::to_string(++renders_) + ".png");
        must({"gs", "-q", "-dNOSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72", "-dDEVICEWIDTHPOINTS=200",
              "-dDEVICEHEIGHTPOINTS=100", "-dFIXEDMEDIA", "-dFirstPage=" + std::to_string(page),
              "-dLastPage=" + std::to_string(page), "-o", png, file});
        return png;
    }
    /// Share of pixels differing by more than 10 %.
    double differing(const std::string& a, const std::string& b)
    {
        const std::string sa = must({"identify", "-format", "%wx%h", a});
        const std::string sb = must({"identify", "-format", "%wx%h", b});
        EXPECT_EQ(sa, sb) << "page sizes";
        if (sa != sb)
            return 1;
        // compare prints the count on stderr: through a shell.
        const std::string out = must({"/bin/sh", "-c", "compare -metric AE -fuzz 10% \"$1\" \"$2\" null: 2>&1; true",
                                      "sh", a, b});
        const size_t x = sa.find('x');
        const double pixels = std::stod(sa.substr(0, x)) * std::stod(sa.substr(x + 1));
        return std::stod(out) / pixels;
    }

private:
    int renders_ = 0;
};

TEST_F(AdobeRoutes, PostScriptFamilyRoundTripsKeepEveryPixel)
{
    make_drawing_pdf(at("a.pdf"));
    make_eps(at("a.eps"));
    write(at("a.ps"), "%!PS\n<< /PageSize [200 100] >> setpagedevice\n" + kDrawing + "showpage\n");
    plat::copy_file(at("a.pdf"), at("pdf-based.ai"));
    const std::string reference = render(at("a.pdf"));
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"a.pdf", "o.ps"}, {"a.pdf", "o.eps"}, {"a.ps", "o.pdf"},        {"a.eps", "o.pdf"},
        {"a.eps", "o.ps"}, {"a.ps", "o.eps"},  {"pdf-based.ai", "o.pdf"}, {"a.pdf", "o.pdf"},
    };
    for (const auto& [from, to] : pairs) {
        SCOPED_TRACE(from + " -> " + to);
        const std::string out = s.path(to);
        plat::delete_file(out);
        ASSERT_EQ(direct(at(from), out), TQelDirect::kOk);
        // One page: the output itself (an EPS page lists it).
        EXPECT_TRUE(d.TempFiles.empty() || (d.TempFiles.size() == 1 && d.TempFiles[0].name == out));
        EXPECT_LE(differing(reference, render(out)), 0.005);
    }
    // Illustrator out: one PDF-based file a page, drawn again through SVG
    // and cropped to its drawing (the frame's outer edge, 182 x 82 pt).
    ASSERT_EQ(direct(at("a.pdf"), s.path("o.ai")), TQelDirect::kOk);
    ASSERT_EQ(d.TempFiles.size(), 1u);
    EXPECT_EQ(slurp(d.TempFiles[0].name).substr(0, 5), "%PDF-");
    EXPECT_EQ(tvtest::pdfinfo(d.TempFiles[0].name, "Page size"), "182 x 82 pts");
    plat::delete_file(d.TempFiles[0].name);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AdobeRoutes, EpsCropPagesPreviewAndColour)
{
    make_eps(at("a.eps"));
    settings.adobe_crop_eps = true;
    ASSERT_EQ(direct(at("a.eps"), s.path("crop.pdf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("crop.pdf"), "Page size"), "200 x 100 pts");
    settings.adobe_crop_eps = false;
    ASSERT_EQ(direct(at("a.eps"), s.path("full.pdf")), TQelDirect::kOk);
    EXPECT_NE(tvtest::pdfinfo(s.path("full.pdf"), "Page size"), "200 x 100 pts") << "rendered on its page";

    // Three pages to EPS: one file a page, numbered, pages 0-2.
    make_drawing_pdf(at("three.pdf"), 3);
    settings.eps_preview = true;
    ASSERT_EQ(direct(at("three.pdf"), s.path("p.eps")), TQelDirect::kOk);
    ASSERT_EQ(d.TempFiles.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.TempFiles[i].page, i);
        EXPECT_EQ(d.TempFiles[i].name, s.path("p00" + std::to_string(i + 1) + ".eps"));
        EXPECT_EQ(slurp(d.TempFiles[i].name).substr(0, 4), "\xC5\xD0\xD3\xC6") << "a preview";
    }
    EXPECT_FALSE(plat::file_exists(s.path("p.eps")));

    // EPS in CMYK on request: the blue box is filled in CMYK, else in RGB.
    settings.eps_preview = false;
    make_drawing_pdf(at("one.pdf"));
    const std::regex cmyk_fill("[0-9.]+ [0-9.]+ [0-9.]+ [0-9.]+ k\\s"), rgb_fill("[0-9.]+ [0-9.]+ [0-9.]+ rg\\s");
    for (const bool cmyk : {true, false}) {
        SCOPED_TRACE(cmyk);
        settings.eps_cmyk = cmyk;
        ASSERT_EQ(direct(at("one.pdf"), s.path("colour.eps")), TQelDirect::kOk);
        const std::string eps = slurp(s.path("colour.eps"));
        EXPECT_EQ(std::regex_search(eps, cmyk_fill), cmyk);
        EXPECT_EQ(std::regex_search(eps, rgb_fill), !cmyk);
    }
    settings.eps_cmyk = false;

    // A 300 ppi picture: CMYK on request, compressed to 80 x 1.75 ppi.
    std::string ps = "%!PS\n<< /PageSize [144 144] >> setpagedevice\n36 36 translate 72 72 scale\n"
                     "/line 900 string def\n300 300 8 [300 0 0 -300 0 300]\n"
                     "{ currentfile line readhexstring pop } false 3 colorimage\n";
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 300; ++x) {
            char px[8];
            std::snprintf(px, sizeof px, "%02x%02x%02x", (x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256);
            ps += px;
        }
        ps += "\n";
    }
    tvtest::make_pdf(at("photo.pdf"), ps + "showpage\n");
    settings.pdf_cmyk = true;
    ASSERT_EQ(direct(at("photo.pdf"), s.path("cmyk.pdf")), TQelDirect::kOk);
    EXPECT_NE(must({"pdfimages", "-list", s.path("cmyk.pdf")}).find(" cmyk "), std::string::npos);
    settings.pdf_cmyk = false;
    settings.pdf_compression = 4;
    settings.pdf_jpg_quality = 80;
    ASSERT_EQ(direct(at("photo.pdf"), s.path("small.pdf")), TQelDirect::kOk);
    const std::string list = must({"pdfimages", "-list", s.path("small.pdf")});
    EXPECT_NE(list.find("   140   140 "), std::string::npos) << list;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AdobeRoutes, PageToolsStopAtTheLastPage)
{
    make_drawing_pdf(at("three.pdf"), 3);
    EXPECT_EQ(d.pdf_page(at("three.pdf"), s.path("p3.pdf"), 3), TQelDirect::kOk);
    EXPECT_EQ(d.pdf_page(at("three.pdf"), s.path("p4.pdf"), 4), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("p4.pdf"))) << "gs writes a blank page past the end";

    tvtest::make_pdf(at("ten.pdf"), tvtest::pages_ps(std::vector<std::pair<int, int>>(10, {200, 100})));
    for (const auto& [list, pages] : std::vector<std::pair<std::string, std::string>>{{"1-3", "3"}, {"5-", "6"}}) {
        const std::string out = s.path("sel" + std::to_string(pages.size()) + pages + ".pdf");
        ASSERT_EQ(d.pdf2pdf_pages(at("ten.pdf"), out, list), TQelDirect::kOk) << list;
        EXPECT_EQ(plat::trim(must({"qpdf", "--show-npages", out})), pages) << list;
        EXPECT_EQ(tvtest::tool({"qpdf", "--check", out}).exit, 0) << list;
    }
    EXPECT_NE(tvtest::pdf_text(s.path("sel16.pdf")).find("P5P6P7P8P9P10"), std::string::npos);

    // Option 3 keeps the pages apart; a one-page PDF is the output itself.
    settings.multipage_option = 3;
    ASSERT_EQ(direct(at("three.pdf"), s.path("split.pdf")), TQelDirect::kOk);
    ASSERT_EQ(d.TempFiles.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.TempFiles[i].page, i + 1);
    // The pages stay in their folder for the worker, which removes it.
    tv::delete_tree(plat::extract_file_dir(d.TempFiles[0].name));
    ASSERT_EQ(d.pdf_page(at("three.pdf"), at("one.pdf"), 1), TQelDirect::kOk);
    ASSERT_EQ(direct(at("one.pdf"), s.path("one.pdf")), TQelDirect::kOk);
    EXPECT_TRUE(d.TempFiles.empty());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AdobeRoutes, SearchablePdfHasTheWordsOfEveryPage)
{
    TV_NEED("/usr/bin/tesseract");
    // Tesseract where the front end keeps it, in a common folder of our own.
    const std::string common = s.path("common");
    plat::force_directories(common + "/Tervalon8/tesseract");
    ASSERT_TRUE(plat::copy_file(d.apppath + "utl/tesseract/tesseract.exe",
                                common + "/Tervalon8/tesseract/tesseract.exe"));
    ::chmod((common + "/Tervalon8/tesseract/tesseract.exe").c_str(), 0755);
    ::setenv("TERVALON_COMMON_DIR", common.c_str(), 1);
    // Two scanned pages: raster only, a word each.
    const std::string ps = "%!PS\n/Helvetica-Bold findfont 60 scalefont setfont\n"
                           "<< /PageSize [500 200] >> setpagedevice 40 80 moveto (HARBOUR) show showpage\n"
                           "<< /PageSize [500 200] >> setpagedevice 40 80 moveto (LANTERN) show showpage\n";
    ASSERT_TRUE(plat::write_file_bytes(at("words.ps"), ps));
    must({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfimage24", "-r150", "-o", at("scan.pdf"),
          at("words.ps")});
    ASSERT_EQ(tvtest::pdf_text(at("scan.pdf")), "") << "the scan holds no text";
    settings.create_searchable_pdf = true;
    settings.searchable_pdf_lang = "eng";
    settings.adobe_res = 150;
    const int r = direct(at("scan.pdf"), s.path("ocr.pdf"));
    ::unsetenv("TERVALON_COMMON_DIR");
    ASSERT_EQ(r, TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("ocr.pdf"), "Pages"), "2");
    EXPECT_NE(must({"pdftotext", "-f", "1", "-l", "1", s.path("ocr.pdf"), "-"}).find("HARBOUR"), std::string::npos);
    EXPECT_NE(must({"pdftotext", "-f", "2", "-l", "2", s.path("ocr.pdf"), "-"}).find("LANTERN"), std::string::npos);

    // Without Tesseract no page is read: the file fails.
    ::setenv("TERVALON_COMMON_DIR", s.path("empty").c_str(), 1);
    EXPECT_EQ(direct(at("scan.pdf"), s.path("none.pdf")), TQelDirect::kFailed);
    ::unsetenv("TERVALON_COMMON_DIR");
    EXPECT_FALSE(plat::file_exists(s.path("none.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(AdobeRoutes, BrokenSourcesFailWithoutOutput)
{
    // Not a PDF at all (gs exits 1 after writing part of one).
    ASSERT_TRUE(plat::write_file_bytes(at("none.pdf"), "this is no PDF\n"));
    make_drawing_pdf(at("whole.pdf"), 3);
    ASSERT_TRUE(plat::write_file_bytes(at("bad.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnosuchop\n"));
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"none.pdf", "o.ps"},  {"none.pdf", "o.pdf"}, {"none.pdf", "o.dxf"}, {"bad.eps", "o.pdf"},
             {"bad.eps", "o.eps"},  {"bad.eps", "o.svg"},  {"bad.eps", "o.swf"},  {"whole.pdf", "o.swf"}}) {
        SCOPED_TRACE(from + " -> " + to);
        const std::string before = slurp(at(from));
        EXPECT_NE(direct(at(from), s.path(to)), TQelDirect::kOk);
        EXPECT_TRUE(d.TempFiles.empty());
        EXPECT_FALSE(plat::file_exists(s.path(to)));
        EXPECT_EQ(slurp(at(from)), before) << "the source is never changed";
    }
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
