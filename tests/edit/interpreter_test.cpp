// The action-chain interpreter on real multi-page TIFFs made by ImageMagick:
// reports, pages written, result codes.
#include "../engine2/run_util.h"

#include "engine/core/main_settings.h"
#include "engine/edit/qeledit.h"
#include "imaging/container/ixlibrary.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using tvtest::sh;

// A test writes a chain with chain(), runs it with edit(), then compares report() and pages(out).
// Editor, settings and log are members, so they carry over between several edits in one test,
// while GoogleTest builds a new fixture for the next test.
class Interpreter : public ::testing::Test {
protected:
    tvtest::Scratch s;
    tv::TMainSettings settings;
    tv::TQelEdit e;
    // Members are initialised in order of declaration, so these paths need the scratch folder s to
    // stay declared above them.
    std::string tif = s.path("in.tif"), act = s.path("job.act"), out = s.path("out.tif");
    std::string log;

    void SetUp() override
    {
        LibraryInitialize();
        settings.SetDefault();
        // The editor keeps a pointer, so a test can change the settings between two edits without
        // assigning them again.
        e.pSettings = &settings;
        e.s_file = tif;
        e.o_file = out;
        // Three pages of 40 x 30; the second with a half-transparent alpha.
        ASSERT_TRUE(sh("/usr/bin/convert -size 40x30 gradient:red-blue \\( -size 40x30 xc:green -alpha set "
                       "-channel A -evaluate set 50% +channel \\) \\( -size 40x30 pattern:checkerboard \\) -depth 8 " +
                       plat::shell_quote(tif)));
    }

    // The chain file is named here and not in SetUp, which lets a test call edit() with no chain
    // at all, as the transparency test does.
    void chain(const std::string& text)
    {
        tvtest::write_utf16(act, text);
        e.act_file = act;
    }

    // The log starts as "<unset>", so a test that expects an empty report also proves that Edit
    // cleared it. Since the log is a member, the part written before an exception can still be
    // read after the throw.
    int edit()
    {
        bool simple = false;
        log = "<unset>";
        return e.Edit(log, "Done", "Fail", "Skipped", "Page", simple);
    }

    /// The report with line breaks as "#".
    std::string report() const { return std::regex_replace(log, std::regex("\r\n"), "#"); }

    /// One line per page of the output: width, height, compression, depth, channels.
    std::string pages(const std::string& file) const
    {
        // The format ends in a line break, so each page yields a line such as "30 40 None 8 srgb".
        // If identify fails, a marker text comes back and the caller's comparison fails showing
        // it.
        const std::string txt = s.path("pages.txt");
        if (!sh("/usr/bin/identify -format '%w %h %C %z %[channels]\\n' " + plat::shell_quote(file) + " > " +
                plat::shell_quote(txt)))
            return "<unreadable>";
        return plat::read_file_bytes(txt).value_or("");
    }
};

TEST_F(Interpreter, EditsEveryPageAndReportsEachLine)
{
    // The "//" line leaves no trace in the report. The quarter turn makes 30 x 40 of 40 x 30, and
    // srgba on the second page shows that its alpha survived.
    chain("// turned for the album\r\nrotate(90;0;0;0)\r\n");
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(report(), "     Page 1:#     Rotate...Done#     Page 2:#     Rotate...Done#     Page 3:#     Rotate...Done#");
    EXPECT_EQ(pages(out), "30 40 None 8 srgb\n30 40 None 8 srgba\n30 40 None 8 srgb\n");
}

TEST_F(Interpreter, KnownAnswersOfChains)
{
    // Sizes in a chain give the height first: RESIZE(15;20) yields "20 15". The crop margins run
    // top, bottom, left, right, so crop(1;2;3;4) leaves 33 x 27, from which crop(10;20) takes 20 x
    // 10. A border of 2 adds 4 each way: 44 x 34.
    struct Case {
        const char* what;
        const char* chain;
        int result;
        const char* report;  ///< of page 1, "#" for line breaks
        const char* page1;   ///< width and height of the first output page
    } cases[] = {
        {"a line beginning with # fails as null", "# not an action\r\n", 1,
         "     null...Fail (there is no action of that name)#", "40 30"},
        {"keywords match in any case", "RESIZE(15;20;1;1;0;0)\r\n", 0, "     Resize...Done#", "20 15"},
        {"a count the keyword does not take fails", "add_border(2;0;0;0)\r\n", 1,
         "     Border...Fail (the line has 4 parameters, which this action does not take)#", "40 30"},
        {"six border parameters: the transparent form", "add_border(2;0;0;0;0;1)\r\n", 0, "     Border...Done#",
         "44 34"},
        {"a text that is no number fails a contained line", "jpeg_resize(x;80)\r\n", 1,
         "     Jpeg Resize...Fail ('x' is not a valid integer value)#",
         "40 30"},
        {"upscale without its program resamples", "upscale(2)\r\n", 0, "     Upscale...Done#", "80 60"},
        {"a \"//\" inside a line is no comment", "image_replace(http://host/a.png;b.png)\r\n", 1,
         "     Image replace...Fail (the picture http://host/a.png is not there)#", "40 30"},
        {"crop by margins and by size, one after the other", "crop(1;2;3;4)\r\ncrop(10;20)\r\n", 0,
         "     Crop...Done#     Crop...Done#", "20 10"},
        {"blank lines fail as null", "mirror(1)\r\n\r\n", 1,
         "     Mirror...Done#     null...Fail (there is no action of that name)#", "40 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chain(c.chain);
        EXPECT_EQ(edit(), c.result);
        const std::string r = report();
        // The report is cut at the second page's heading, because the expected text covers page 1
        // alone.
        const size_t p2 = r.find("     Page 2:");
        EXPECT_EQ(r.substr(0, p2), std::string("     Page 1:#") + c.report);
        const std::string p = pages(out);
        // The inner find gives the first space and the outer one the second, so "20 15 None 8
        // srgb" is cut at index 5 to "20 15".
        EXPECT_EQ(p.substr(0, p.find(' ', p.find(' ') + 1)), c.page1);
    }
}

TEST_F(Interpreter, AConversionErrorOutsideItsLineLeavesTheCall)
{
    // A bad number in bc ends the whole chain, unlike the one in jpeg_resize above, which only
    // fails its line. The last mirror must therefore be absent from the report.
    chain("mirror(1)\r\nbc(a;20)\r\nmirror(0)\r\n");
    EXPECT_THROW(edit(), std::exception);
    EXPECT_EQ(log, "     Page 1:\r\n     Mirror...Done\r\n     Brightness/Contrast...Fail ('a' is not a valid integer value)\r\n")
        << "the report up to the line that left, with its reason";
    EXPECT_EQ(e.fail_reason, "Brightness/Contrast: 'a' is not a valid integer value");
    chain("rotate(ninety;0;0;0)\r\n");
    EXPECT_THROW(edit(), std::exception);
}

TEST_F(Interpreter, AMissingChainFileLeavesTheCall)
{
    e.act_file = s.path("gone.act");
    EXPECT_THROW(edit(), std::exception);
}

TEST_F(Interpreter, MirrorFlagIsExactlyOne)
{
    // Page 3 is a checkerboard; page 1 a gradient from red at the top to
    // blue at the bottom, which only a vertical mirror turns.
    const std::string probe = s.path("probe.txt");
    // Reads the top left pixel of the first output page: red as long as the gradient stands
    // upright, blue once it is flipped vertically.
    const auto top_left = [&] {
        sh("/usr/bin/convert " + plat::shell_quote(out + "[0]") + " -format '%[pixel:p{0,0}]' info: > " +
           plat::shell_quote(probe));
        return plat::read_file_bytes(probe).value_or("");
    };
    chain("mirror(1)\r\n");
    ASSERT_EQ(edit(), 0);
    EXPECT_EQ(top_left(), "srgb(0,0,255)");
    // With the space the parameter is no longer exactly "1", so the line still succeeds but does
    // not flip vertically, and the top stays red.
    chain("mirror( 1)\r\n");
    ASSERT_EQ(edit(), 0);
    EXPECT_EQ(top_left(), "srgb(255,0,0)");
}

TEST_F(Interpreter, PageSelectionAndLimit)
{
    // The page list holds a space after the comma and must still select page 3. Page 2 keeps its
    // heading with no action under it, and its size of 40 x 30.
    settings.multipage_actions = 1;
    settings.actions_pages = "1, 3";
    chain("resize(10;10;1;1;0;2)\r\n");
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(report(), "     Page 1:#     Resize...Done#     Page 2:#     Page 3:#     Resize...Done#");
    EXPECT_EQ(pages(out), "10 10 None 8 srgb\n40 30 None 8 srgba\n10 10 None 8 srgb\n");

    // With multipage_actions at 0 the list "1, 3" is still set but no longer counts: page 2 is
    // resized too. The limit of 2 drops the third page from the output.
    settings.multipage_actions = 0;
    settings.pages_limit = 2;
    // The counter is compared with its value before this edit, so only the two pages of this run
    // count.
    const int before = settings.page_counter;
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(settings.page_counter, before + 2);
    EXPECT_EQ(pages(out), "10 10 None 8 srgb\n10 10 None 8 srgba\n");
}

TEST_F(Interpreter, TransparencyBackgroundAlone)
{
    // No chain is set here, so the blending is the only work. The input is fully transparent blue,
    // which over a red background must come out as pure red.
    settings.show_transp = true;
    settings.transp_red = 255;
    settings.transp_green = 0;
    settings.transp_blue = 0;
    // A page with alpha comes first: it is blended and written.
    ASSERT_TRUE(sh("/usr/bin/convert -size 4x4 xc:blue -alpha set -channel A -evaluate set 0 +channel -depth 8 " +
                   plat::shell_quote(tif)));
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(log, "") << "the transparency line is never reported";
    const std::string probe = s.path("probe.txt");
    sh("/usr/bin/convert " + plat::shell_quote(out) + " -alpha off -format '%[pixel:p{0,0}]' info: > " +
       plat::shell_quote(probe));
    EXPECT_EQ(plat::read_file_bytes(probe).value_or(""), "srgb(255,0,0)");

    ASSERT_TRUE(sh("/usr/bin/convert -size 4x4 xc:blue " + plat::shell_quote(tif)));
    // The first edit left an output behind; without this deletion the check for no file would find
    // that one.
    plat::delete_file(out);
    EXPECT_EQ(edit(), tv::TQelEdit::kNothingChanged);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(plat::file_exists(out));

    // Into a PNG that keeps transparency, nothing is blended.
    settings.orig_dest_ext = "png";
    // No file is written here either, but the result is 0, not kNothingChanged, so a caller cannot
    // tell from a 0 that an output exists.
    settings.copy_alpha = true;
    EXPECT_EQ(edit(), 0);
    EXPECT_FALSE(plat::file_exists(out));
}

TEST_F(Interpreter, ASinglePageHasNoHeadings)
{
    ASSERT_TRUE(sh("/usr/bin/convert -size 8x6 xc:white " + plat::shell_quote(tif)));
    // A border of 1 adds 2 each way, so 8 x 6 becomes 10 x 8.
    chain("add_border(1;0;0;0;0)\r\n");
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(report(), "     Border...Done#");
    EXPECT_EQ(pages(out), "10 8 None 8 srgb\n");
}

TEST_F(Interpreter, AnEmptyChainWritesNothing)
{
    // An empty chain file counts as success with result 0, yet leaves no output file.
    chain("");
    EXPECT_EQ(edit(), 0);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(plat::file_exists(out));
}

} // namespace
