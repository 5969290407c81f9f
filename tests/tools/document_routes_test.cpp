// Documents into PDF, PDF into PCL, compressed SVG and EPS into metafiles
// through the real outside programs, checked with Ghostscript, pdfinfo,
// ImageMagick and Inkscape.
#include "tools_util.h"

#include "engine/core/declare.h"

#include <cstdio>

namespace {

using tv::TQelDirect;
using tvtest::must;

// Sends documents through the real external programs and judges the results by what they show or
// contain. A source is generated on the spot, converted either by a single method of d or by
// direct(), which takes the whole road with its route lookup, and then inspected with pdfinfo,
// pdffonts or a byte comparison. Where appearance matters, render() draws a document as PNG and
// differing() gives the share of pixels that changed, so a reference and a result can be compared.
// Most tests add a broken or unsupported input, which must not leave an output file behind.
class DocumentRoutes : public tvtest::DirectFixture {
protected:
    /// Share of pixels that differ by more than 10 % between two renderings.
    static double differing(const std::string& a, const std::string& b)
    {
        // ImageMagick writes the number of differing pixels to the error stream, hence the
        // redirection. It also exits with an error when the images differ, which here is a normal
        // answer, so the final true hides that status.
        const std::string out =
            must({"/bin/sh", "-c", "compare -metric AE -fuzz 10% \"$1\" \"$2\" null: 2>&1; true", "sh", a, b});
        // Zero stands for an unknown size and remains if identify prints something unreadable.
        int w = 0, h = 0;
        std::sscanf(must({"identify", "-format", "%w %h", a}).c_str(), "%d %d", &w, &h);
        // For example, 2000 differing pixels in a 400 x 500 image give 0.01. Without a size the
        // result is 1, the worst value, so a failed measurement cannot pass as a match.
        return w * h > 0 ? std::atof(out.c_str()) / (w * h) : 1;
    }
    /// The first page at 50 pixels per inch.
    static void render(const std::string& doc, const std::string& png)
    {
        must({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r50", "-dLastPage=1",
              "-sOutputFile=" + png, doc});
    }
    // Holds both text and filled shapes, one of them blue, so lost glyphs, fills or colours all
    // change the picture. The outline test also relies on the font being Helvetica.
    static const char* page_ps() { return "%!PS\n/Helvetica findfont 40 scalefont setfont 72 600 moveto (Tervalon) show\n"
                                          "100 100 300 200 rectfill 0 0 1 setrgbcolor 300 400 100 100 rectfill showpage\n"; }
};

TEST_F(DocumentRoutes, GerberBoardsBecomePdfThroughTheViewer)
{
    TV_NEED("/usr/bin/gerbv");
    TV_NEED("/usr/bin/pdfinfo");
    // The format line gives four decimals, so X1000000 is 100 mm and Y500000 is 50 mm: a closed
    // rectangle drawn with a 0.5 mm round aperture.
    const std::string board = "G04 board*\n%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.5*%\nD10*\nX0Y0D02*\nX1000000Y0D01*\n"
                              "X1000000Y500000D01*\nX0Y500000D01*\nX0Y0D01*\nM02*\n";
    ASSERT_TRUE(plat::write_file_bytes(at("board.gtl"), board));
    // The converter is given the output's name without its extension.
    ASSERT_EQ(d.convert_gbr2pdf(at("board.gtl"), s.path("x.pdf")), TQelDirect::kOk);
    // Slightly more than the 283 x 142 points of the bare outline, because the line width and a
    // margin come on top.
    EXPECT_EQ(tvtest::pdfinfo(s.path("x.pdf"), "Page size"), "299 x 150 pts");
    // The same board again through the whole road, which shows that the route table leads to this
    // converter.
    ASSERT_EQ(direct(at("board.gtl"), s.path("board.pdf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("board.pdf"), "Pages"), "1");

    ASSERT_TRUE(plat::write_file_bytes(at("bad.gbr"), "no board at all\n"));
    EXPECT_EQ(d.convert_gbr2pdf(at("bad.gbr"), s.path("bad.pdf")), TQelDirect::kFailed);
    // The exact code is left open here; what counts is that the road does not report success.
    EXPECT_NE(direct(at("bad.gbr"), s.path("bad.pdf")), TQelDirect::kOk);
    EXPECT_FALSE(plat::file_exists(s.path("bad.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, XpsRendersAsItsSource)
{
    TV_NEED("/usr/bin/xpstopdf");
    TV_NEED("/usr/bin/compare");
    ASSERT_TRUE(plat::write_file_bytes(s.path("page.ps"), page_ps()));
    // The XPS is made from the same PostScript that is rendered below as the reference, so a
    // difference can only arise on the way through XPS and PDF.
    must({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=xpswrite", "-sOutputFile=" + at("page.xps"),
          s.path("page.ps")});
    const std::string pdf = s.path("page.pdf");
    ASSERT_EQ(direct(at("page.xps"), pdf), TQelDirect::kOk);
    render(s.path("page.ps"), s.path("want.png"));
    render(pdf, s.path("got.png"));
    EXPECT_LE(differing(s.path("want.png"), s.path("got.png")), 0.01);

    // Starts like a zip archive, as a real XPS does, but holds no package, so a look at the first
    // bytes would not be enough to reject it.
    ASSERT_TRUE(plat::write_file_bytes(at("bad.xps"), "PK\x03\x04 not a document"));
    EXPECT_EQ(direct(at("bad.xps"), s.path("bad.pdf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bad.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, PdfPrintsAsPclOfEachDriver)
{
    TV_NEED("/usr/bin/gs");
    // The two pages differ only in orientation, A4 upright and A4 lying, because the offsets are
    // treated differently for each.
    tvtest::make_pdf(at("portrait.pdf"), "%!PS\n<< /PageSize [595 842] >> setpagedevice 100 100 300 300 rectfill showpage\n");
    tvtest::make_pdf(at("landscape.pdf"), "%!PS\n<< /PageSize [842 595] >> setpagedevice 100 100 300 300 rectfill showpage\n");
    settings.output_dpi_x = 100;
    // The two pairs have clearly different values, so the escape sequence found in the output
    // tells which pair was used.
    settings.pcl4_x = -90;
    settings.pcl4_y = 12;
    settings.pcl3_x = -36;
    settings.pcl3_y = 180;
    struct Case {
        int mono;
        const char* source;
        std::string header;   // how the file starts
        std::string holds;    // found in the first 1000 bytes
    };
    const std::string pxl = "\x1B%-12345X@PJL";
    // The value of pcl_mono picks the driver: 0 prints in colour and 1 in grey, both as PCL XL
    // after a PJL header, while 2 and 3 start with a printer reset and carry the pcl4 and pcl3
    // offsets. With -90 and 12 the sequence must read -90u12Z.
    const std::vector<Case> cases = {
        {0, "portrait.pdf", pxl, "@PJL SET RENDERMODE=COLOR"},
        // Monochrome 1 rasterises in grey and prints with the grey driver.
        {1, "portrait.pdf", pxl, "@PJL SET RENDERMODE=GRAYSCALE"},
        {2, "portrait.pdf", "\x1B" "E", "\x1B&l-90u12Z"},
        {3, "portrait.pdf", "\x1B" "E", "\x1B&l-36u180Z"},
        // A landscape page: the driver writes its other offsets, which stay.
        {2, "landscape.pdf", "\x1B" "E", "\x1B&l0u140Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mono) + " " + c.source);
        settings.pcl_mono = c.mono;
        const std::string out = s.path("out.pcl");
        // All cases share one output name, so an old file must not be mistaken for a new result.
        plat::delete_file(out);
        ASSERT_EQ(direct(at(c.source), out), TQelDirect::kOk);
        // The job header and the offsets stand at the start, so the raster data behind them need
        // not be searched.
        const std::string head = tvtest::slurp(out).substr(0, 1000);
        EXPECT_EQ(head.rfind(c.header, 0), 0u);
        EXPECT_NE(head.find(c.holds), std::string::npos);
        // Modes 0 and 1 must also announce the PCL XL stream that follows the PJL lines.
        if (c.mono < 2)
            EXPECT_NE(head.find(") HP-PCL XL"), std::string::npos);
        // This pair of offsets may not appear in the head for any mode, so on upright pages the
        // configured values replace it and do not merely follow it.
        EXPECT_EQ(head.find("-180u36Z"), std::string::npos);
    }
    EXPECT_TRUE(leftovers().empty());

    ASSERT_TRUE(plat::write_file_bytes(at("bad.pdf"), "%PDF-1.4 broken"));
    EXPECT_EQ(direct(at("bad.pdf"), s.path("bad.pcl")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bad.pcl")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, CompressedSvgGivesThePackedDrawing)
{
    TV_NEED("/usr/bin/gzip");
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                            "<rect width=\"5\" height=\"5\"/></svg>\n";
    ASSERT_TRUE(plat::write_file_bytes(s.path("inner.svg"), svg));
    // gzip keeps the file's name; from standard input it stores none.
    must({"/bin/sh", "-c", "gzip -c \"$1\" > \"$2\"", "sh", s.path("inner.svg"), at("named.svgz")});
    must({"/bin/sh", "-c", "gzip < \"$1\" > \"$2\"", "sh", s.path("inner.svg"), at("nameless.svgz")});
    for (const char* name : {"named.svgz", "nameless.svgz"}) {
        SCOPED_TRACE(name);
        const std::string out = s.path(std::string(name) + ".svg");
        ASSERT_EQ(direct(at(name), out), TQelDirect::kOk);
        // Byte equality shows that the drawing is only unpacked and not written anew.
        EXPECT_EQ(tvtest::slurp(out), svg);
    }
    // An archive that holds something else gives nothing.
    ASSERT_TRUE(plat::write_file_bytes(s.path("note.txt"), "not a drawing\n"));
    must({"/bin/sh", "-c", "gzip -c \"$1\" > \"$2\"", "sh", s.path("note.txt"), at("other.svgz")});
    // gzip stored the name note.txt, so the unpacked member is not an SVG, whatever the archive's
    // own extension says. The method is called directly to test its own refusal.
    EXPECT_EQ(d.extract_from_svgz(at("other.svgz"), s.path("other.svg")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("other.svg")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, EpsBecomesAMetafileInkscapeOpens)
{
    TV_NEED("/usr/bin/pstoedit");
    TV_NEED("/usr/bin/inkscape");
    ASSERT_TRUE(plat::write_file_bytes(at("draw.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n"
                                                       "4 setlinewidth 10 10 moveto 190 90 lineto stroke\n"
                                                       "50 20 60 40 rectfill showpage\n"));
    const std::string emf = s.path("draw.emf");
    ASSERT_EQ(d.convert_eps2emf(at("draw.eps"), emf), TQelDirect::kOk);
    // An enhanced metafile carries this signature at byte 40 of its header, so a file of another
    // format under the .emf name is caught.
    EXPECT_EQ(tvtest::slurp(emf).substr(40, 4), " EMF");
    const std::string png = s.path("draw.png");
    // The signature alone does not prove a usable file, so Inkscape has to open it and export a
    // picture.
    must({"/usr/bin/inkscape", emf, "--export-type=png", "--export-filename=" + png});
    EXPECT_TRUE(plat::file_exists(png));
    EXPECT_TRUE(leftovers().empty());
    // The whole-file road takes the same pair.
    ASSERT_EQ(direct(at("draw.eps"), s.path("road.emf")), TQelDirect::kOk);

    // No WMF writer here: the pstoedit tries fail and nothing is left.
    EXPECT_EQ(d.convert_eps2emf(at("draw.eps"), s.path("draw.wmf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("draw.wmf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, PackagesAndWordProcessorFilesGiveTheirPdf)
{
    TV_NEED("/usr/bin/7z");
    ASSERT_TRUE(plat::force_directories(s.path("QuickLook")));
    tvtest::simple_pdf(s.path("QuickLook/Preview.pdf"), 200, 100, "0 0 50 50 re f");
    ASSERT_TRUE(plat::write_file_bytes(s.path("Index.xml"), "<sl:document/>"));
    // The shell changes into the folder first so that the members are stored with relative paths
    // and QuickLook lies at the root of the archive.
    must({"/bin/sh", "-c", "cd \"$1\" && 7z a -tzip -bd \"$2\" QuickLook Index.xml >/dev/null", "sh", s.path(""),
          at("doc.pages")});
    ASSERT_EQ(d.pages2pdf(at("doc.pages"), s.path("doc.pdf")), TQelDirect::kOk);
    // Identical bytes mean that the preview inside the package is handed out as it is, without
    // being rendered again.
    EXPECT_EQ(tvtest::slurp(s.path("doc.pdf")), tvtest::slurp(s.path("QuickLook/Preview.pdf")));
    // The same package without its preview: there is nothing to take out, so the conversion must
    // fail.
    must({"/bin/sh", "-c", "cd \"$1\" && 7z a -tzip -bd \"$2\" Index.xml >/dev/null", "sh", s.path(""),
          at("bare.pages")});
    EXPECT_EQ(d.pages2pdf(at("bare.pages"), s.path("bare.pdf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bare.pdf")));
    EXPECT_TRUE(leftovers().empty());

    // The check stands here and not at the top, so the package part above is still tested on
    // machines without LibreOffice.
    if (!tvtest::have("/usr/bin/soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_TRUE(plat::write_file_bytes(at("letter.rtf"), "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}"
                                                         "\\f0\\fs24 Dear Tervalon reader\\par}\n"));
    ASSERT_EQ(d.libre_office_to_pdf(at("letter.rtf"), s.path("letter.pdf")), TQelDirect::kOk);
    // The words are looked for without blanks, so the spacing in the extracted text does not
    // affect the result.
    EXPECT_NE(tvtest::pdf_text(s.path("letter.pdf")).find("DearTervalonreader"), std::string::npos);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, InputsWithoutATranslatorFailCleanly)
{
    // PCL printer files: no interpreter on this platform.
    ASSERT_TRUE(plat::write_file_bytes(at("job.pcl"), "\x1B" "E\x1B&l0O text\x0C\x1B" "E"));
    // Tried once on the converter itself and once through the whole road, since the road could
    // still create the output after the converter has refused.
    EXPECT_EQ(d.convert_pcl_pdf(at("job.pcl"), s.path("job.pdf")), TQelDirect::kFailed);
    EXPECT_NE(direct(at("job.pcl"), s.path("job.pdf")), TQelDirect::kOk);
    EXPECT_FALSE(plat::file_exists(s.path("job.pdf")));
    // CALS raster goes through the CAD renderer, which cannot draw it.
    ASSERT_TRUE(plat::write_file_bytes(at("scan.cal"), "srcdocid: none\nrtype: 1\nrpelcnt: 8,8\n"));
    EXPECT_NE(direct(at("scan.cal"), s.path("scan.pdf")), TQelDirect::kOk);
    EXPECT_FALSE(plat::file_exists(s.path("scan.pdf")));
    // The renderer must not have altered the user's scan while failing on it.
    EXPECT_EQ(tvtest::slurp(at("scan.cal")), "srcdocid: none\nrtype: 1\nrpelcnt: 8,8\n");
    // Flash output has no writer here.
    ASSERT_TRUE(plat::write_file_bytes(at("pic.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" "
                                                      "height=\"20\"><rect width=\"10\" height=\"10\"/></svg>\n"));
    // The pair svg to swf does have a row in the route table, so the answer is kFailed and not the
    // code for a missing route.
    EXPECT_EQ(direct(at("pic.svg"), s.path("pic.swf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("pic.swf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, MetafileRastersAreTracedIntoPdf)
{
    for (const char* p : {"/usr/bin/inkscape", "/usr/bin/potrace", "/usr/bin/pdfinfo"})
        TV_NEED(p);
    // Black on white leaves no doubt about the threshold when the picture is reduced to two tones
    // for tracing.
    ASSERT_TRUE(plat::write_file_bytes(s.path("pic.svg"),
                                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
                                       "<rect width=\"200\" height=\"100\" fill=\"white\"/>"
                                       "<rect x=\"20\" y=\"20\" width=\"80\" height=\"60\" fill=\"black\"/></svg>\n"));
    // Inkscape writes the metafile, so the input is a real one and not a set of handmade bytes.
    must({"/usr/bin/inkscape", s.path("pic.svg"), "--export-filename=" + at("pic.emf")});
    ASSERT_EQ(d.emf_raster_pdf(at("pic.emf"), s.path("pic.pdf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("pic.pdf"), "Pages"), "1");
    EXPECT_TRUE(leftovers().empty());

    ASSERT_TRUE(plat::write_file_bytes(at("bad.emf"), "not a metafile"));
    EXPECT_EQ(d.emf_raster_pdf(at("bad.emf"), s.path("bad.pdf")), TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("bad.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DocumentRoutes, TextOfAPdfBecomesOutlines)
{
    for (const char* p : {"/usr/bin/pdffonts", "/usr/bin/inkscape", "/usr/bin/compare"})
        TV_NEED(p);
    const std::string pdf = s.path("text.pdf");
    tvtest::make_pdf(pdf, page_ps());
    render(pdf, s.path("before.png"));
    // The font must be present at first, otherwise its absence afterwards would say nothing.
    ASSERT_NE(must({"/usr/bin/pdffonts", pdf}).find("Helvetica"), std::string::npos);
    // Rewrites the file in place: the same path is read before and after, which is why the first
    // picture has to be rendered beforehand.
    d.curve_pdf(pdf);
    EXPECT_EQ(must({"/usr/bin/pdffonts", pdf}).find("Helvetica"), std::string::npos);
    render(pdf, s.path("after.png"));
    // Up to 1 % of the pixels may differ, as outlines are smoothed a little differently from font
    // glyphs. More would mean that the page itself changed.
    EXPECT_LE(differing(s.path("before.png"), s.path("after.png")), 0.01);
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
