// Vimbrex, started as the front end starts it, against Dravik8 applying the
// same chain.
#include "preview_util.h"

namespace {

using tvtest::decode;
using tvtest::max_difference;
using tvtest::Pixels;
using tvtest::run_program;
using tvtest::sh;

std::string vimbrex() { return std::string(TERVALON_BIN_DIR) + "/Vimbrex"; }

// The base fixture supplies the scratch folder, the source folder and the engine run; this class
// adds the matching preview run, so a test can give both sides the same page and chain.
class VimbrexTest : public tvtest::EngineChain {
protected:
    // A and B are passed as strings, so a case can send text that is no integer, such as "1x" or
    // an empty argument. The return value is the exit code of the program.
    int vimbrex_run(const std::string& input, const std::string& output, const std::string& a, const std::string& b,
                    const std::vector<std::string>& lines)
    {
        // Six fixed arguments come before the actions, so an empty `lines` gives exactly the
        // six-argument call tested below.
        std::vector<std::string> argv = {vimbrex(), src + "/document.pdf", input, output, a, b, s.path("temp") + "/"};
        argv.insert(argv.end(), lines.begin(), lines.end());
        return run_program(argv);
    }
};

TEST_F(VimbrexTest, LargePageMatchesTheEngine)
{
    const std::string page = src + "/large.bmp";
    ASSERT_TRUE(tvtest::make_photo(page, 6000, 4000, "-type TrueColor"));
    const std::vector<std::string> lines = {"rotate(90;0;0;0)", "bc(10;20)", "crop(10;20;30;40)", "hue_sat(20;10)",
                                            "canvas_size(6100;4100;5;255;255;0)"};
    std::string chain;
    // The engine takes the chain as one text with CRLF after each line, the last included, while
    // the preview gets one argument per line.
    for (const auto& l : lines)
        chain += l + "\r\n";
    const Pixels want = engine_result(page, chain);
    // The second size of canvas_size is the width: 6100;4100 must end 4100 wide. Stopping here
    // keeps a chain that failed in the engine from serving as the reference.
    ASSERT_EQ(want.width, 4100);

    const std::string bmp = s.path("result.bmp");
    EXPECT_EQ(vimbrex_run(page, bmp, "1", "1", lines), 0);
    const Pixels got = decode(bmp, s.dir());
    EXPECT_TRUE(got.format.starts_with("BMP")) << got.format;
    EXPECT_LE(max_difference(got, want), 1);
}

TEST_F(VimbrexTest, ArgumentsAndBadInput)
{
    const std::string page = src + "/page.png", mono = src + "/mono.png";
    ASSERT_TRUE(tvtest::make_photo(page, 80, 60));
    ASSERT_TRUE(sh("/usr/bin/convert -size 16x8 pattern:checkerboard -monochrome -type bilevel " +
                   plat::shell_quote(mono)));
    const std::string result = s.path("out.bmp");
    const std::string page_bytes = bytes(page);

    // Every case expects exit code 0, even on bad input, so only the output file and its width
    // tell success from failure.
    struct Case {
        const char* what;
        std::string input, a, b;
        std::vector<std::string> lines;
        int width;  ///< -1: no output file
    } cases[] = {
        {"six arguments", page, "1", "1", {}, -1},
        {"an unknown action saves the input", page, "1", "1", {"no_such_action(1)"}, 80},
        {"A not an integer", page, "1x", "1", {"mirror(1)"}, -1},
        {"B not an integer", page, "1", "", {"mirror(1)"}, -1},
        {"A of 0", page, "0", "1", {"mirror(1)"}, -1},
        {"a missing input", src + "/missing.png", "1", "1", {"mirror(1)"}, -1},
        {"a corrupt input", s.path("corrupt.png"), "1", "1", {"mirror(1)"}, -1},
        {"sizes divided by A / B", page, "2000", "500", {"add_border(20;0;0;0;0)"}, 90},
        {"a failing line, the next runs", page, "1", "1", {"square(1;a;0;0;3)", "rotate(90;0;0;0)"}, 60},
        {"split only draws its cut lines", page, "1", "1", {"split(2;3)"}, 80},
        {"a separation shows its first channel", page, "1", "1", {"separate_rgb(0;1;1)"}, 80},
        {"clone measures at the preview's scale", page, "2", "1", {"clone(100;200;-1;1;1;2;2;0;0;0;1)"}, 100},
    };
    // The table holds just the path, so the file need only exist before the loop. A quarter of the
    // PNG keeps its start but cuts off the rest.
    plat::write_file_bytes(s.path("corrupt.png"), page_bytes.substr(0, page_bytes.size() / 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A result left by the previous case would otherwise break the no-output cases or hide a
        // run that wrote nothing.
        plat::delete_file(result);
        EXPECT_EQ(vimbrex_run(c.input, result, c.a, c.b, c.lines), 0);
        if (c.width < 0) {
            EXPECT_FALSE(plat::file_exists(result));
            continue;
        }
        // With A / B = 2000 / 500 = 4, a border of 20 becomes 5 on each side: 80 + 2 x 5 = 90. In
        // the failing-line case, 60 is the page's height, which shows that the rotation still ran.
        EXPECT_EQ(decode(result, s.dir()).width, c.width);
    }
    EXPECT_EQ(bytes(page), page_bytes);

    // A 1-bit input comes out as a 24-bit uncompressed bitmap.
    EXPECT_EQ(vimbrex_run(mono, result, "1", "1", {"mirror(0)"}), 0);
    const std::string out = bytes(result);
    // The compression field fills bytes 30 to 33 of the header, so a shorter file must stop the
    // test before the indexing below.
    ASSERT_GT(out.size(), 34u);
    EXPECT_EQ(out[28], 24);
    EXPECT_EQ(out[30], 0) << "uncompressed";

    // The output's extension gives its format; a JPEG has quality 90.
    const std::string jpg = s.path("out.jpg"), q = s.path("q.txt");
    EXPECT_EQ(vimbrex_run(page, jpg, "1", "1", {"mirror(0)"}), 0);
    ASSERT_TRUE(sh("/usr/bin/identify -format '%m %Q %w' " + plat::shell_quote(jpg) + " > " + q));
    EXPECT_EQ(plat::read_file_bytes(q).value_or(""), "JPEG 90 80");

    // An output that cannot be written leaves nothing behind.
    const std::string unwritable = s.path("no/such/folder/out.bmp");
    EXPECT_EQ(vimbrex_run(page, unwritable, "1", "1", {"mirror(1)"}), 0);
    EXPECT_FALSE(plat::file_exists(unwritable));
}

} // namespace
