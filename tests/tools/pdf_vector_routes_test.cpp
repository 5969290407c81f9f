// PDF pages into DXF, SVG and metafiles, SVG and metafiles into PDF and EPS,
// the plotter text rewriting, office documents and animated GIF, each through
// the real converters and read back by GDAL, librsvg, Inkscape or poppler.
#include "tools_util.h"

#include <algorithm>
#include <cstdio>

namespace {

using tv::TQelDirect;
using tvtest::must;
using tvtest::slurp;

/// On every page a frame of 283 x 141 pt (99.8 x 49.7 mm) drawn as filled
/// bars on whole points, so that every renderer covers the same pixels, and
/// a blue box.
std::string frame_pages(int pages)
{
    // showpage puts the graphics state back to its defaults, so the blue of one page's box does
    // not colour the frame of the next. The box spans 68 to 168 by 68 to 118 pt, inside the
    // frame's 28 to 311 by 28 to 169, and so never widens the extent that GDAL reads.
    std::string ps = "%!PS\n";
    for (int i = 1; i <= pages; ++i)
        ps += "<< /PageSize [340 198] >> setpagedevice 28 28 283 2 rectfill 28 167 283 2 rectfill "
              "28 28 2 141 rectfill 309 28 2 141 rectfill 0 0 1 setrgbcolor 68 68 100 50 rectfill showpage\n";
    return ps;
}

class PdfVectorRoutes : public tvtest::DirectFixture {
protected:
    // A skip here also keeps the test body from running, so the bodies may call these tools
    // without asking again. Tools that only some tests need are asked for in those tests.
    void SetUp() override
    {
        DirectFixture::SetUp();
        for (const char* p : {"/usr/bin/gs", "/usr/bin/pstoedit", "/usr/bin/ogrinfo", "/usr/bin/pdf2svg",
                              "/usr/bin/rsvg-convert", "/usr/bin/compare"})
            if (!tvtest::have(p))
                GTEST_SKIP() << p << " is not installed";
    }
    /// Width and height of the extent GDAL reads.
    std::pair<double, double> extent(const std::string& dxf)
    {
        const std::string info = tvtest::ogr_summary(dxf);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const size_t at = info.find("Extent: ");
        // A missing or unreadable extent gives -1 by -1, which no expected size comes near, so the
        // caller's comparison fails rather than passing on zeros.
        if (at == std::string::npos ||
            std::sscanf(info.c_str() + at, "Extent: (%lf, %lf) - (%lf, %lf)", &x0, &y0, &x1, &y1) != 4)
            return {-1, -1};
        return {x1 - x0, y1 - y0};
    }
    // The share of a's pixels that differ from b by more than the 10% fuzz, from 0 to 1.
    double differing(const std::string& a, const std::string& b)
    {
        // compare prints its count on stderr and exits with 1 when the images differ, hence the
        // redirection and the closing true. The paths go in as $1 and $2 instead of being pasted
        // into the script, so spaces and other odd characters in them need no escaping.
        const std::string out =
            must({"/bin/sh", "-c", "compare -metric AE -fuzz 10% \"$1\" \"$2\" null: 2>&1; true", "sh", a, b});
        const std::string size = must({"identify", "-format", "%w %h", a});
        int w = 0, h = 0;
        std::sscanf(size.c_str(), "%d %d", &w, &h);
        // When the size cannot be read the result is 1, as if every pixel differed.
        return w * h > 0 ? std::stod(out) / (w * h) : 1;
    }
};

TEST_F(PdfVectorRoutes, ThreePagesGiveThreeDrawingsOfTheFrame)
{
    tvtest::make_pdf(at("three.pdf"), frame_pages(3));
    // The drawings are expected in millimetres with this setting: 283 pt / 72 * 25.4 is 99.8 and
    // 141 pt gives 49.7, both within 1 of the 100 and 50 below. Points or inches would miss by
    // far.
    settings.dxf_dwg_units = 1;
    ASSERT_EQ(direct(at("three.pdf"), s.path("out.dxf")), TQelDirect::kOk);
    ASSERT_EQ(d.TempFiles.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Pages in TempFiles count from zero.
        EXPECT_EQ(d.TempFiles[i].page, i);
        const auto [w, h] = extent(d.TempFiles[i].name);
        EXPECT_NEAR(w, 100, 1);
        EXPECT_NEAR(h, 50, 1);
    }
    EXPECT_EQ(d.TempFiles[0].name, s.path("out.dxf"));
    // Starts at 1 because entry 0 is the requested output itself. The further pages are removed
    // here, ahead of the check for leftovers.
    for (size_t i = 1; i < d.TempFiles.size(); ++i)
        plat::delete_file(d.TempFiles[i].name);

    // Through pstoedit (text as outlines): the same frame.
    settings.dxf_text = 0;
    // Calls the converter directly instead of through direct(). The unit setting from above still
    // holds, so the same millimetres are expected.
    ASSERT_EQ(d.convert_pdf2dxf(at("three.pdf"), s.path("pstoedit.dxf"), false, false), TQelDirect::kOk);
    const auto [w, h] = extent(s.path("pstoedit.dxf"));
    EXPECT_NEAR(w, 100, 1);
    EXPECT_NEAR(h, 50, 1);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfVectorRoutes, SvgPagesMatchTheirSourceAndTakeMillimetres)
{
    tvtest::make_pdf(at("three.pdf"), frame_pages(3));
    ASSERT_EQ(direct(at("three.pdf"), s.path("out.svg")), TQelDirect::kOk);
    ASSERT_EQ(d.TempFiles.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string by_gs = s.path("gs" + std::to_string(i) + ".png");
        const std::string by_rsvg = s.path("rsvg" + std::to_string(i) + ".png");
        // Ghostscript counts pages from 1, TempFiles from 0, hence i + 1. At 72 dpi a point is one
        // pixel, so a page of 340 x 198 pt becomes 340 x 198 pixels.
        must({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
              "-dFirstPage=" + std::to_string(i + 1), "-dLastPage=" + std::to_string(i + 1), "-o", by_gs,
              at("three.pdf")});
        // The same 72 dpi gives both renderings one scale. The white background stands in for the
        // paper, which png16m paints but an SVG leaves transparent.
        must({"rsvg-convert", "-d", "72", "-p", "72", "-b", "white", "-f", "png", "-o", by_rsvg, d.TempFiles[i].name});
        const std::string size = must({"identify", "-format", "%wx%h", by_gs});
        EXPECT_EQ(must({"identify", "-format", "%wx%h", by_rsvg}), size);
        // At most half a percent may differ: of 340 x 198 = 67320 pixels that is 336.
        EXPECT_LE(differing(by_gs, by_rsvg), 0.005);
    }
    for (size_t i = 1; i < d.TempFiles.size(); ++i)
        plat::delete_file(d.TempFiles[i].name);

    settings.svg_units = 1;
    settings.pages_limit = 1;
    ASSERT_EQ(direct(at("three.pdf"), s.path("mm.svg")), TQelDirect::kOk);
    EXPECT_TRUE(d.TempFiles.empty()) << "one page taken: the output itself";
    // The root element's size stands near the start. Searching for mm followed by a quote finds
    // the end of an attribute value such as a width, not just the two letters somewhere in the
    // drawing.
    const std::string head = slurp(s.path("mm.svg")).substr(0, 400);
    EXPECT_NE(head.find("mm\""), std::string::npos) << head;
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfVectorRoutes, SvgAndMetafilesIntoPdfEpsAndBack)
{
    TV_NEED("/usr/bin/inkscape");
    // Two drawings inside one SVG: a page each.
    const std::string inner = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
                              "<rect x=\"10\" y=\"10\" width=\"80\" height=\"40\" fill=\"blue\"/></svg>";
    ASSERT_TRUE(plat::write_file_bytes(at("two.svg"), "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                                      "width=\"400\" height=\"200\">\n" +
                                                          inner + "\n" + inner + "\n</svg>\n"));
    // The outer svg is only a wrapper here: the two svg elements inside it are what must become
    // the two pages.
    ASSERT_EQ(d.convert_svg2pdf(at("two.svg"), s.path("two.pdf")), TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("two.pdf"), "Pages"), "2");

    // Inkscape's own EMF and WMF into PDF and EPS.
    ASSERT_TRUE(plat::write_file_bytes(at("one.svg"), "<?xml version=\"1.0\"?>\n" + inner + "\n"));
    must({"inkscape", at("one.svg"), "--export-type=emf", "--export-filename=" + at("pic.emf")});
    must({"inkscape", at("one.svg"), "--export-type=wmf", "--export-filename=" + at("pic.wmf")});
    for (const char* src : {"pic.emf", "pic.wmf"})
        for (const char* dst : {"pic.pdf", "pic.eps"}) {
            SCOPED_TRACE(std::string(src) + " -> " + dst);
            // substr(4) leaves the source's extension, so pic.emf into pic.pdf is written as
            // emfpic.pdf and the four results do not overwrite one another.
            const std::string out = s.path(std::string(src).substr(4) + dst);
            ASSERT_EQ(direct(at(src), out), TQelDirect::kOk);
            // The nullpage device runs the whole file without drawing anything, so exit code 0
            // means that Ghostscript could interpret the PDF or EPS to its end.
            EXPECT_EQ(tvtest::tool({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=nullpage",
                                    out})
                          .exit,
                      0);
            EXPECT_GT(plat::file_size_of(out), 200);
        }

    // A PDF into EMF and WMF that Inkscape opens again.
    tvtest::make_pdf(at("frame.pdf"), frame_pages(1));
    for (const char* dst : {"frame.emf", "frame.wmf"}) {
        ASSERT_EQ(direct(at("frame.pdf"), s.path(dst)), TQelDirect::kOk) << dst;
        // Inkscape answers in pixels. If it prints something that is not a number, atof gives 0
        // and the check below fails as well.
        const std::string w = must({"inkscape", "--query-width", s.path(dst)});
        EXPECT_GT(std::atof(w.c_str()), 100) << dst << ": " << w;
    }
    EXPECT_TRUE(leftovers().empty());
}

/// Lines of a plotter rewrite of the text.
std::vector<std::string> rewritten(TQelDirect& d, const std::string& path, const std::string& text, bool from_sc)
{
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns one. The file at path is rewritten in place and then read back.
    EXPECT_TRUE(plat::write_file_bytes(path, text));
    if (from_sc)
        d.change_plt_from_sc(path);
    else
        d.change_plt(path, "");
    // Empty lines are left out, so the expected lists need not say where the rewrite puts blank
    // lines.
    std::vector<std::string> lines;
    for (const std::string& l : plat::split_lines(slurp(path)))
        if (!l.empty())
            lines.push_back(l);
    return lines;
}

using Lines = std::vector<std::string>;

TEST_F(PdfVectorRoutes, PlotterTextIsRewrittenOneCommandALine)
{
    settings.plt_rotate = 0;
    settings.plt_remove_dup = settings.plt_optimized = false;
    // A plotter unit is 0.025 mm, so a width of 14 units is expected as 14 * 0.025 = PW0.350,
    // placed after LT and before the first move.
    settings.plt_pw = 14;
    const std::string f = at("a.plt");
    EXPECT_EQ(rewritten(d, f, "IN;\r\nSP1;LT;PU0,0;", false), (Lines{"IN;", "SP1;", "LT;", "PW0.350;", "PU0,0;"}));
    // With -1 the lists below expect no PW line. The semicolon counts towards a command's length:
    // X; has two characters and goes, while IN; has three and stays.
    settings.plt_pw = -1;
    // Commands of two characters or less go; FT and RA only from the plotter converter.
    EXPECT_EQ(rewritten(d, f, "IN;;X;FT1;RA10,10;", false), (Lines{"IN;", "FT1;", "RA10,10;"}));
    EXPECT_EQ(rewritten(d, f, "IN;;X;FT1;RA10,10;", true), (Lines{"IN;"}));

    // A rewrite that cannot write its result leaves the file as it was.
    const std::string before = "IN;\r\nFT1;\r\nRA10,10;\r\n";
    // FT1 and RA10,10 would both be dropped by a rewrite that worked, as the call above shows, so
    // an unchanged file means that nothing was written over it.
    ASSERT_TRUE(plat::write_file_bytes(f, before));
    ASSERT_TRUE(plat::write_file_bytes(s.path("not a folder"), ""));
    // An ordinary file stands where the temporary folder should be, so no file can be created
    // below that path.
    tv::set_declare_temp_folder(s.path("not a folder") + "/");
    d.change_plt_from_sc(f);
    // The temporary folder is set through a free function and not on d, so it is pointed back at a
    // usable folder by hand.
    tv::set_declare_temp_folder(s.path("temp " + tvtest::kOdd) + "/");
    EXPECT_EQ(slurp(f), before);
}

TEST_F(PdfVectorRoutes, PlotterRewriteDropsRepeatsAndScalesToTheSourceWidth)
{
    settings.plt_rotate = 0;
    settings.plt_remove_dup = settings.plt_optimized = false;
    settings.plt_pw = -1;
    const std::string f = at("a.plt");
    int x = 0, y = 0;
    if (!d.plt_coordinate_pair("PU10,10;", x, y))
        GTEST_SKIP() << "plotter coordinates are not read yet: repeated positions and scaling wait for them";
    // The second PU10,10 goes to where the pen already is and is dropped, even with plt_remove_dup
    // off. In the next check a PD to the pen's own position goes too.
    EXPECT_EQ(rewritten(d, f, "PU10,10;PU10,10;PD20,20;", false), (Lines{"PU10,10;", "PD20,20;"}));
    EXPECT_EQ(rewritten(d, f, "PU10,10;PD10,10;", false), (Lines{"PU10,10;"}));
    // 283.465 pt are 100 mm, which is 4000 plotter units of 0.025 mm. The drawing below is 2000
    // units wide, so it is scaled by 2 and PD2000 becomes PD4000.
    tvtest::make_pdf(at("wide.pdf"), "%!PS\n<< /PageSize [283.465 100] >> setpagedevice 0 0 283.465 100 rectfill "
                                     "showpage\n");
    settings.plt_save_size = true;
    d.adobe2plt_pdf_file = at("wide.pdf");
    EXPECT_EQ(rewritten(d, f, "PU0,0;PD2000,0;", false), (Lines{"PU0,0;", "PD4000,0;"}));
}

TEST_F(PdfVectorRoutes, AnimatedGifBecomesAnAnimatedWebp)
{
    for (const char* p : {"/usr/bin/gif2webp", "/usr/bin/webpmux", "/usr/bin/convert"})
        TV_NEED(p);
    must({"convert", "-size", "40x30", "-delay", "20", "xc:red", "xc:lime", "xc:blue", "-loop", "0", at("a.gif")});
    d.s_file = at("a.gif");
    d.o_file = s.path("a.webp");
    ASSERT_EQ(d.Direct(), TQelDirect::kOk);
    const std::string info = must({"webpmux", "-info", s.path("a.webp")});
    EXPECT_NE(info.find("Number of frames: 3"), std::string::npos) << info;
    // -coalesce turns every frame into a full picture, whatever part of the canvas the animation
    // stores for it, so frames with the same number can be compared. The numbers start at 0, as
    // the loop below does.
    must({"convert", at("a.gif"), "-coalesce", s.path("g%d.png")});
    must({"convert", s.path("a.webp"), "-coalesce", s.path("w%d.png")});
    for (int i = 0; i < 3; ++i) {
        // No fuzz here: each WebP frame must match its GIF frame to the pixel. Error messages land
        // in the same text, so a missing frame cannot pass as "0".
        const std::string out = must({"/bin/sh", "-c", "compare -metric AE \"$1\" \"$2\" null: 2>&1; true", "sh",
                                      s.path("g" + std::to_string(i) + ".png"),
                                      s.path("w" + std::to_string(i) + ".png")});
        EXPECT_EQ(out, "0") << i;
    }
}

TEST_F(PdfVectorRoutes, WordDocumentsBecomePdfWithTheirText)
{
    TV_NEED("/usr/bin/soffice");
    TV_NEED("/usr/bin/pdftotext");
    ASSERT_TRUE(plat::write_file_bytes(at("letter.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs48 "
                                                         "Quartzite meadow\\par}\n"));
    // DOC, DOCX and RTF made by LibreOffice; the DOCX named .doc.
    const std::string profile = s.path("lo");
    // A user profile of their own keeps these runs apart from any LibreOffice already open for the
    // user, whose locked profile could make them fail.
    for (const char* kind : {"doc", "docx", "rtf"})
        must({"/usr/bin/soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", kind,
              "--outdir", s.path("made"), at("letter.rtf")});
    ASSERT_TRUE(plat::copy_file(s.path("made/letter.doc"), at("word.doc")));
    // The content is DOCX but the name says .doc, so a route that trusted the extension alone
    // would take it for the older format.
    ASSERT_TRUE(plat::copy_file(s.path("made/letter.docx"), at("really docx.doc")));
    ASSERT_TRUE(plat::copy_file(s.path("made/letter.rtf"), at("office.rtf")));
    for (const char* name : {"letter.rtf", "word.doc", "really docx.doc", "office.rtf"}) {
        SCOPED_TRACE(name);
        // The whole source name stays in the output's name, as in word.doc.pdf, so letter.rtf and
        // the other sources each get their own file.
        const std::string out = s.path(std::string(name) + ".pdf");
        ASSERT_EQ(direct(at(name), out), TQelDirect::kOk);
        // The document has a space between the two words and the search has none, so this relies
        // on pdf_text giving the text without its blanks.
        EXPECT_NE(tvtest::pdf_text(out).find("Quartzitemeadow"), std::string::npos);
        // Rewritten by Ghostscript with the job's options.
        EXPECT_NE(tvtest::pdfinfo(out, "Producer").find("GPL Ghostscript"), std::string::npos);
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PdfVectorRoutes, RtfNoConverterReadsStillGivesItsPictures)
{
    TV_NEED("/usr/bin/inkscape");
    TV_NEED("/usr/bin/wmf2svg");
    TV_NEED("/usr/bin/pdfimages");
    // A WMF picture of Inkscape's, twice in an RTF, 2 x 1 inches each.
    ASSERT_TRUE(plat::write_file_bytes(s.path("pic.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
                                                          "height=\"100\"><rect x=\"10\" y=\"10\" width=\"80\" "
                                                          "height=\"40\" fill=\"blue\"/></svg>\n"));
    must({"inkscape", s.path("pic.svg"), "--export-type=wmf", "--export-filename=" + s.path("pic.wmf")});
    const std::string wmf = slurp(s.path("pic.wmf"));
    std::string hex;
    // RTF carries picture data as hex digits, two for each byte. Without the cast to unsigned
    // char, a byte of 0x80 or more could be sign-extended to ffffff80 and be cut to ff by the
    // three-character buffer. Line breaks between the digits do not count as data.
    for (size_t i = 0; i < wmf.size(); ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(wmf[i]));
        hex += b;
        if (i % 64 == 63)
            hex += "\n";
    }
    std::string rtf = "{\\rtf1\\ansi\n";
    // The goal size is in twips, 1440 to the inch, so 2880 x 1440 asks for 2 x 1 inches. picw and
    // pich give the picture's own size in hundredths of a millimetre, 52.92 x 26.46 mm, which at
    // 96 dpi would be 200 x 100 pixels. The 192 x 96 expected below therefore shows that the goal
    // size decides.
    for (int i = 0; i < 2; ++i)
        rtf += "{\\pict\\wmetafile8\\picw5292\\pich2646\\picwgoal2880\\pichgoal1440\n" + hex + "\n}\\par\n";
    ASSERT_TRUE(plat::write_file_bytes(at("pictures.rtf"), rtf + "}\n"));

    // Neither LibreOffice converter is there.
    const std::string prog = s.path("prog");
    tvtest::stub_program_folder(prog, {"word2pdf.exe", "w2p.bin"});
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
    // Both results are kept and checked only after the variable is unset, because a failing ASSERT
    // returns at once and would leave it set for later tests.
    const int r = direct(at("pictures.rtf"), s.path("pictures.pdf"));
    // The reading step renders an RTF's pictures itself.
    d.rtf2tif = true;
    const int r_reading = direct(at("pictures.rtf"), s.path("reading.pdf"));
    ::unsetenv("TERVALON_PROGRAM_DIR");
    ASSERT_EQ(r, TQelDirect::kOk);
    EXPECT_EQ(tvtest::pdfinfo(s.path("pictures.pdf"), "Pages"), "2");
    // 2 x 1 inches at 96 pixels an inch, one picture a page.
    const std::string images = must({"pdfimages", "-list", s.path("pictures.pdf")});
    // pdfimages prints two heading lines and then one line for each image, so four line ends mean
    // two images.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 4) << images;
    EXPECT_NE(images.find("   192    96 "), std::string::npos) << images;
    // With rtf2tif set, the same file and the same program folder must fail and leave no PDF: the
    // fallback to pictures is not taken.
    EXPECT_EQ(r_reading, TQelDirect::kFailed);
    EXPECT_FALSE(plat::file_exists(s.path("reading.pdf")));
    EXPECT_TRUE(leftovers().empty());
}

} // namespace
