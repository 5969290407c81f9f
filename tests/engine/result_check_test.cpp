// The engine's judge of sources and results, on files the outside tools
// make: every intact file passes, its first half is cut short, and results
// that hold nothing are no results.
#include "engine/core/result_check.h"

#include "engine_test_util.h"

#include "platform/cmdline.h"

namespace {

// Runs a shell command and tells whether it succeeded. Recipes chain steps with semicolons, and
// set -e makes the first failing step fail the whole; otherwise only the status of the last step
// would count.
bool sh(const std::string& command) { return std::system(("set -e; " + command).c_str()) == 0; }
// Paths go into shell text, so each one has to be quoted before it is joined to a command.
std::string q(const std::string& s) { return plat::shell_quote(s); }

// Gives each test a scratch folder in which the tools write their files; at() names a file there.
class ResultCheck : public ::testing::Test {
protected:
    tvtest::Scratch s;
    std::string at(const std::string& name) const { return s.path(name); }
};

TEST_F(ResultCheck, IntactSourcesPassAndTheirFirstHalvesAreCutShort)
{
    // One file of each format whose readers draw what they find; how each
    // tool makes it.
    const std::string ps = at("drawing.ps");
    ASSERT_TRUE(plat::write_file_bytes(ps, "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 200 100\n%%EndComments\n"
                                           "/Helvetica findfont 20 scalefont setfont 10 10 moveto (Cut) show\n"
                                           "0 0 moveto 200 100 lineto stroke showpage\n%%EOF\n"));
    // Source of the pixel formats, and checked itself after the loop.
    const std::string png = at("picture.png");
    ASSERT_TRUE(sh("/usr/bin/convert -size 40x30 gradient:red-blue " + q(png)));
    // OUT stands for the row's target file. The order of the rows matters: emf and wmf are made
    // from the a.svg of an earlier row, and a.stl from the t.stl that the a.ply row writes.
    const struct {
        const char* name;
        std::string make;
    } cases[] = {
        {"a.pdf", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o OUT " + q(ps)},
        {"a.eps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=eps2write -o OUT " + q(ps)},
        {"a.ps", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ps2write -o OUT " + q(ps)},
        {"a.ai", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o OUT " + q(ps)},
        {"a.svg", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + q(at("s.pdf")) + " " + q(ps) +
                      "; pdf2svg " + q(at("s.pdf")) + " OUT"},
        {"a.svgz", "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -o " + q(at("z.pdf")) + " " + q(ps) +
                       "; pdf2svg " + q(at("z.pdf")) + " " + q(at("z.svg")) + "; gzip -c " + q(at("z.svg")) + " > OUT"},
        {"a.emf", "inkscape " + q(at("a.svg")) + " --export-type=emf --export-filename=OUT 2>/dev/null"},
        {"a.wmf", "inkscape " + q(at("a.svg")) + " --export-type=wmf --export-filename=OUT 2>/dev/null"},
        {"a.dgn", "printf '{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
                  "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[1,1],[2,0],[3,1],[4,0]]}}]}' > " +
                      q(at("l.geojson")) + "; ogr2ogr -f DGN OUT " + q(at("l.geojson"))},
        {"a.exr", "/usr/bin/convert " + q(png) + " OUT"},
        {"a.psd", "/usr/bin/convert " + q(png) + " OUT"},
        {"a.psb", "/usr/bin/convert " + q(png) + " PSB:OUT"},
        {"a.fits", "/usr/bin/convert " + q(png) + " OUT"},
        {"a.ply", "printf 'solid t\\nfacet normal 0 0 1\\nouter loop\\nvertex 0 0 0\\nvertex 1 0 0\\nvertex 0 1 0\\n"
                  "endloop\\nendfacet\\nendsolid t\\n' > " + q(at("t.stl")) + "; assimp export " + q(at("t.stl")) +
                      " OUT > /dev/null"},
        {"a.stl", "assimp export " + q(at("t.stl")) + " OUT -fstlb > /dev/null"},
        // A board's outline and its drill holes, as gerbv exports them.
        {"a.gbr", "printf 'G04 outline*\\n%%FSLAX24Y24*%%\\n%%MOIN*%%\\n%%ADD10C,0.010*%%\\nD10*\\n"
                  "X0Y0D02*\\nX10000Y0D01*\\nX10000Y10000D01*\\nX0Y0D01*\\nM02*\\n' > " + q(at("o.gbr")) +
                      "; gerbv -x rs274x -o OUT " + q(at("o.gbr")) + " 2>/dev/null"},
        {"a.drl", "printf 'M48\\nINCH\\nT01C0.0300\\n%%\\nT01\\nX010000Y010000\\nX020000Y010000\\nM30\\n' > " +
                      q(at("o.drl")) + "; gerbv -x drill -o OUT " + q(at("o.drl")) + " 2>/dev/null"},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure below, as the checks themselves do not print it.
        SCOPED_TRACE(c.name);
        const std::string file = at(c.name);
        std::string make = c.make;
        // Puts the quoted target path in place of each OUT. Text directly before it stays, so
        // PSB:OUT still tells convert which format to write.
        for (size_t p = make.find("OUT"); p != std::string::npos; p = make.find("OUT", p))
            make.replace(p, 3, q(file));
        // A recipe that fails ends the whole test, since later rows may need its file; the full
        // command is printed.
        ASSERT_TRUE(sh(make)) << make;
        EXPECT_EQ(tv::source_fault(file), "");
        const std::string whole = plat::read_file_bytes(file).value_or("");
        // An unreadable file counts as empty here and stops the test. The minimum length also
        // keeps the half from being next to nothing.
        ASSERT_GT(whole.size(), 40u);
        // The prefix goes in front so that the extension stays: half_a.pdf is judged by the same
        // rules as a.pdf.
        const std::string half = at(std::string("half_") + c.name);
        // The size is halved rounding down, so the end of the file is missing in every format,
        // along with whatever closes it.
        ASSERT_TRUE(plat::write_file_bytes(half, whole.substr(0, whole.size() / 2)));
        EXPECT_EQ(tv::source_fault(half), "the file is cut short");
    }

    // A picture the engine's codecs read themselves is left to them; any
    // empty or missing file fails before a reader starts.
    EXPECT_EQ(tv::source_fault(png), "");
    // Empty, missing and wrong content each have their own message, and the extension does not
    // rescue a file without the matching content.
    ASSERT_TRUE(plat::write_file_bytes(at("empty.eps"), ""));
    EXPECT_EQ(tv::source_fault(at("empty.eps")), "the file is empty");
    EXPECT_EQ(tv::source_fault(at("gone.pdf")), "the file was not found");
    // Plain text under a PDF name is reported as no PDF at all, not as a PDF cut short.
    ASSERT_TRUE(plat::write_file_bytes(at("words.pdf"), "nothing of a PDF here\n"));
    EXPECT_EQ(tv::source_fault(at("words.pdf")), "not a PDF file");
}

TEST_F(ResultCheck, AResultMustHoldSomething)
{
    // printf turns %% into a single %, so Ghostscript receives %!PS. The final dash makes it read
    // from the pipe.
    ASSERT_TRUE(sh("printf '%%!PS\\n0 0 moveto 10 10 lineto stroke showpage\\n' | gs -q -dSAFER -dBATCH -dNOPAUSE "
                   "-sDEVICE=pdfwrite -o " + q(at("page.pdf")) + " -"));
    // qpdf writes a well-formed PDF with no page in it, so a check of size or header alone would
    // let it pass.
    ASSERT_TRUE(sh("qpdf --empty " + q(at("none.pdf"))));
    // Object streams hold PDF objects in compressed form, page objects among them. Searching the
    // raw bytes for pages can therefore find none in a file that has one.
    ASSERT_TRUE(sh("qpdf --object-streams=generate " + q(at("page.pdf")) + " " + q(at("packed.pdf"))));
    ASSERT_TRUE(sh("/usr/bin/convert -size 3x2 xc:red " + q(at("red.png"))));
    ASSERT_TRUE(plat::write_file_bytes(at("empty.pdf"), ""));
    // An empty fault means the result is accepted. gone.png is never made, which gives the case of
    // a tool that wrote nothing.
    const struct {
        const char* name;
        const char* fault;
    } cases[] = {
        {"page.pdf", ""},
        {"packed.pdf", ""},
        {"red.png", ""},
        {"none.pdf", "the conversion wrote a PDF without pages"},
        {"empty.pdf", "the conversion wrote an empty file"},
        {"gone.png", "the conversion wrote no file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tv::result_fault(at(c.name)), c.fault) << c.name;
    // Read, a PDF without a page would become a blank one.
    EXPECT_EQ(tv::source_fault(at("none.pdf")), "the PDF has no pages");
    // Page counting for sources has to cope with packed objects as well, or this good file would
    // be refused as having no pages.
    EXPECT_EQ(tv::source_fault(at("packed.pdf")), "");
}

} // namespace
