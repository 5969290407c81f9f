// Whole runs of Dravik8 through the PostScript, PDF and office routes: text
// drawn as outlines on every page, and the files that fail (no PDF inside, an
// unreadable EPS, Flash output, Inkscape or LibreOffice missing) with their
// failure line and nothing left behind.
#include "run_util.h"

#include <filesystem>

namespace {

using tvtest::sh;

class DocumentRun : public tvtest::RunFixture {
protected:
    // Also read by the checks after each run, through listed(), which takes a folder that does not
    // exist as empty.
    std::string temp = s.path("temp");

    void SetUp() override
    {
        for (const char* p : {"/usr/bin/gs", "/usr/bin/pdffonts", "/usr/bin/pdfimages"})
            if (::access(p, X_OK) != 0)
                GTEST_SKIP() << p << " is not installed";
        RunFixture::SetUp();
    }
    // The variable belongs to the whole process. Clearing it here as well covers a test that ends
    // by an exception during the run, which would otherwise pass the stubbed folder on to later
    // tests.
    void TearDown() override { ::unsetenv("TERVALON_PROGRAM_DIR"); }
    std::vector<std::string> listed(const std::string& folder) const
    {
        return plat::directory_exists(folder) ? plat::list_folder(folder) : std::vector<std::string>{};
    }
    /// A PDF of text pages made by Ghostscript.
    void text_pdf(const std::string& path, int pages)
    {
        // Each page is 300 x 150 points and shows its own number in Helvetica, so the PDF has a
        // font for pdffonts to find.
        std::string ps = "%!PS\n/Helvetica findfont 30 scalefont setfont\n";
        for (int i = 1; i <= pages; ++i)
            ps += "<< /PageSize [300 150] >> setpagedevice 20 60 moveto (Page number " + std::to_string(i) +
                  ") show showpage\n";
        ASSERT_TRUE(plat::write_file_bytes(path + ".ps", ps));
        ASSERT_TRUE(sh("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + plat::shell_quote(path) + " " +
                       plat::shell_quote(path + ".ps")));
        // The PostScript source was written beside the PDF, and only the PDF is meant to stay in
        // the source folder.
        plat::delete_file(path + ".ps");
    }
    // Returns what a command prints, its error output included. The command reaches the shell as
    // it stands, so callers quote their paths themselves. The exit status is dropped, and a failed
    // command shows only in its text.
    std::string said(const std::string& command)
    {
        const std::string file = s.path("said.txt");
        sh(command + " > " + plat::shell_quote(file) + " 2>&1");
        const std::string text = plat::read_file_bytes(file).value_or("");
        plat::delete_file(file);
        return text;
    }
};

TEST_F(DocumentRun, TextBecomesOutlinesOnEveryPage)
{
    if (::access("/usr/bin/pdf2svg", X_OK) != 0 || ::access("/usr/bin/inkscape", X_OK) != 0)
        GTEST_SKIP() << "pdf2svg or Inkscape is not installed";
    text_pdf(src + "/text.pdf", 3);
    // The source must have a font to begin with, or finding none in the result would prove
    // nothing.
    ASSERT_NE(said("pdffonts " + plat::shell_quote(src + "/text.pdf")).find("Helvetica"), std::string::npos);
    write_list({src + "/text.pdf"});
    j.set("Main", "Dest_ext", "PDF").set("PDF_write", "curves_pdf", "1");
    const auto log = run();
    ASSERT_EQ(log.files.size(), 1u) << log.raw;
    ASSERT_EQ(log.files.begin()->second.end, "_done") << log.raw;
    const std::string result = out + "/text.pdf";
    EXPECT_NE(said("pdfinfo " + plat::shell_quote(result)).find("Pages:           3"), std::string::npos);
    const std::string fonts = said("pdffonts " + plat::shell_quote(result));
    // pdffonts prints two heading lines, the column titles and a row of dashes, and then a line
    // for each font. Two lines therefore mean no font is left, and a single one would make three.
    EXPECT_EQ(plat::split_lines(fonts).size(), 2u) << "a header and no font: " << fonts;
    const std::string images = said("pdfimages -list " + plat::shell_quote(result));
    // The list of images has the same two heading lines. This check is needed beside the one for
    // fonts, because pages turned into pictures would have no fonts either.
    EXPECT_EQ(plat::split_lines(images).size(), 2u) << "drawn, not rasterised: " << images;
    EXPECT_TRUE(listed(temp).empty()) << ::testing::PrintToString(listed(temp));
}

TEST_F(DocumentRun, FilesThatCannotBeConvertedFailAndLeaveNothing)
{
    // A program folder whose Inkscape and LibreOffice are missing.
    const std::string prog = s.path("prog");
    // The programs named here become stubs that fail with "missing in this test", the text the
    // last two cases look for. The folder takes effect only while TERVALON_PROGRAM_DIR points to
    // it.
    tvtest::stub_program_folder(prog, {"ink/inkscape.exe", "word2pdf.exe", "w2p.bin", "ms2pdf.bin"});
    struct Case {
        const char* what;
        std::string name;
        std::string dest;
        std::string shown;
        // Left empty, it asks for a real PDF of two text pages in place of literal content.
        std::string content;
        bool stubbed;
        std::string failure; ///< the line's end, reason included
    };
    // The header is that of a proper EPS; the unknown operator in the body is what stops
    // Ghostscript, which names it in its error.
    const std::string eps_bad = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\nnosuchoperator\n";
    const Case cases[] = {
        {"a PDF holding none", "it's \"no\" $pdf.pdf", "PS", "PDF to PS", "nothing of a PDF here\n", false,
         "... Error: Could not convert file (not a PDF file)#"},
        // Ghostscript's own line.
        {"an unreadable EPS", "bad `x`.eps", "PDF", "EPS to PDF", eps_bad, false,
         "... Error: Could not convert file (Error: /undefined in nosuchoperator)#"},
        // Reached through a PDF, which the Flash writer cannot take.
        {"Flash output", "good.pdf", "SWF", "PDF to SWF", "", false,
         "...Done#   Saving result to:#     " + out +
             "/good.swf...Fail (utl/pswf.exe: no counterpart on this platform (SWF output))#"},
        {"no Inkscape", "good.pdf", "AI", "PDF to AI", "", true,
         "... Error: Could not convert file (utl/ink/inkscape.exe: no counterpart on this platform (missing in this "
         "test))#"},
        {"no LibreOffice", "letter \xC3\xA4.rtf", "PDF", "RTF to PDF", "{\\rtf1\\ansi Hello\\par}\n", true,
         "... Error: Could not convert file (utl/w2p.bin: no counterpart on this platform (missing in this test))#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(src);
        std::filesystem::remove_all(out);
        plat::force_directories(src);
        const std::string file = src + "/" + c.name;
        if (c.content.empty())
            text_pdf(file, 2);
        else
            ASSERT_TRUE(plat::write_file_bytes(file, c.content));
        const std::string before = bytes(file);
        write_list({file});
        j = tvtest::Job();
        RunFixture::SetUp();
        j.set("Main", "Dest_ext", c.dest);
        // Set just before the run and only for the cases that need the stubs, so the others use
        // the normal programs. It is cleared right after the run, ahead of the checks that may end
        // the test.
        if (c.stubbed)
            ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
        plat::delete_file(log);
        const auto parsed = run();
        ::unsetenv("TERVALON_PROGRAM_DIR");
        ASSERT_EQ(parsed.files.size(), 1u) << parsed.raw;
        const auto& f = parsed.files.begin()->second;
        EXPECT_EQ(f.end, "_fail") << f.body;
        // The two parts join into one stretch of the log, where "#" ends a line. For "no Inkscape"
        // it starts "   Converting from PDF to AI... Error:". For Flash output it runs over three
        // lines, as the conversion is reported done and the failure comes at saving.
        EXPECT_NE(f.body.find("   Converting from " + c.shown + c.failure),
                  std::string::npos)
            << f.body;
        EXPECT_TRUE(listed(out).empty()) << ::testing::PrintToString(listed(out));
        EXPECT_TRUE(listed(temp).empty()) << ::testing::PrintToString(listed(temp));
        // The source must come through a failed run byte for byte as it was.
        EXPECT_EQ(bytes(file), before);
    }
}

} // namespace
