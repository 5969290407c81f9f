// The actions that run a program of the utl folder: the command lines they
// build, recorded by a stand-in program; what they do when the program is
// missing or gives nothing back; and the real programs behind utl/.
#include "../engine/engine_test_util.h"
#include "../engine2/run_util.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_tools.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"

#include <gtest/gtest.h>

#include <functional>

#include <regex>
#include <sys/stat.h>

namespace {

using namespace tv;
using tvtest::sh;

// Records its name and arguments, one call a line, and when asked writes the
// output file the action looks for: a copy of its input.
const char* kStandIn = R"(#!/bin/sh
name=${0##*/utl/}
{ printf '%s' "$name"; for a do printf ' [%s]' "$a"; done; printf '\n'; } >> "$TV_STANDIN_LOG"
[ -n "$TV_STANDIN_OUTPUT" ] || exit 0
case $name in
  f300_uni.exe) while [ $# -gt 1 ]; do [ "$1" = -o ] && out=$2; shift; done; cp -- "$1" "$out" ;;
  up/up.exe) cp -- "$2" "$4" ;;
  convert.bin) in=$1; for a do out=$a; done; cp -- "$in" "$out" ;;
  distort.bin) cp -- "$3" "${3%.tif}_corr.tif" ;;
esac
)";

class Tools : public ::testing::Test {
protected:
    tvtest::Scratch s;
    // These strings are built from s, so s must stay declared above them: members are initialised
    // in the order of declaration.
    std::string prog = s.path("prog"), calls = s.path("calls.txt"), temp = s.path("temp");

    void SetUp() override
    {
        // The name up/up.exe has a folder of its own, so the parent folder is made for each
        // program and not once for utl. Each copy also needs its execute bit before an action can
        // start it.
        for (const char* name : {"f300_uni.exe", "up/up.exe", "convert.bin", "distort.bin"}) {
            const std::string p = prog + "/utl/" + name;
            plat::force_directories(plat::extract_file_dir(p));
            tvtest::write_bytes(p, kStandIn);
            ::chmod(p.c_str(), 0755);
        }
        plat::force_directories(temp);
        set_declare_temp_folder(temp);
        ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
        ::setenv("TV_STANDIN_LOG", calls.c_str(), 1);
        ::unsetenv("TV_STANDIN_OUTPUT");
    }
    void TearDown() override
    {
        ::unsetenv("TERVALON_PROGRAM_DIR");
        ::unsetenv("TV_STANDIN_LOG");
        ::unsetenv("TV_STANDIN_OUTPUT");
    }

    /// The calls so far, the program folder written "P/" and each temporary
    /// name "T" + its extension; then forgotten.
    std::string take_calls()
    {
        // The script creates the log with its first call. Without a call there is no file, and the
        // empty string stands for that; the tests of actions that start nothing rely on it.
        std::string c = plat::read_file_bytes(calls).value_or("");
        plat::delete_file(calls);
        // The inner replacement escapes the characters of the folder's path that a regular
        // expression would take as operators, so the path matches literally. A name such as
        // tvp12.tif in that folder then becomes T.tif. Two names with one extension both read
        // T.tif, so the expected lines cannot tell an input from an output by name.
        c = std::regex_replace(c, std::regex(std::regex_replace(temp, std::regex("[.^$|()\\[\\]{}*+?\\\\]"),
                                                                "\\$&") +
                                             "/tvp[0-9]+"),
                               "T");
        return c;
    }
    bool temp_empty() { return plat::list_folder(temp).empty(); }
};

void gradient(TIXBitmap& b, int w, int h)
{
    // On the 20 by 16 pages used here the values stay below 256 (at most 57, 75 and 34), so no
    // channel wraps and no two pixels are alike. A moved or changed pixel therefore shows in
    // pixels().
    b.Allocate(w, h, ix24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels(x, y, TRGB{std::uint8_t(x * 3), std::uint8_t(y * 5), std::uint8_t(x + y)});
}

// The size leads the text, so pages of different shape do not compare equal even with the same
// bytes. Rows are copied at three bytes a pixel, which needs a 24-bit page.
std::string pixels(TIXBitmap& b)
{
    std::string s = std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + ":";
    for (int y = 0; y < b.Height(); ++y)
        s.append(reinterpret_cast<const char*>(b.ScanLine(y)), static_cast<size_t>(b.Width()) * 3);
    return s;
}

TEST_F(Tools, CommandLinesAreExact)
{
    ::setenv("TV_STANDIN_OUTPUT", "1", 1);
    struct Case {
        const char* what;
        std::function<int(TIXBitmap&)> act;
        // The expected log holds the numbers after conversion. The square point of size 5 at 5,6
        // reaches from 3,4 to 7,8, five pixels each way. The rectangle of 10 by 8 at 2,3 ends at
        // 12,11. The ellipse of 11 by 8 at 2,3 has its centre at 7,7 and radii of 5 and 4, the
        // halves being cut off.
        std::string call;
    } cases[] = {
        {"lens correction 10", [](TIXBitmap& b) { return distort3(b, 10, app_path()); },
         "distort.bin [-g] [0:-0.004:0:1] [T.tif]\n"},
        {"lens correction -100", [](TIXBitmap& b) { return distort3(b, -100, app_path()); },
         "distort.bin [-g] [0:0.300:0:1] [T.tif]\n"},
        {"auto contrast", [](TIXBitmap& b) { return edit_auto_contrast(b); },
         "f300_uni.exe [-autocontrast] [-quiet] [-out] [tiff] [-o] [T.tif] [T.tif]\n"},
        {"upscale 4 runs twice, the second pass from the first one's output",
         [](TIXBitmap& b) { return edit_upscale(b, 4, 2); },
         "up/up.exe [-i] [T.png] [-o] [T.png] [-n] [2] [-m] [models-upconv_7_photo]\n"
         "up/up.exe [-i] [T.png] [-o] [T.png] [-n] [2] [-m] [models-upconv_7_photo]\n"},
        {"upscale 2 for drawings", [](TIXBitmap& b) { return edit_upscale(b, 2, 3); },
         "up/up.exe [-i] [T.png] [-o] [T.png] [-n] [2] [-m] [models-upconv_7_anime_style_art_rgb]\n"},
        {"round point", [](TIXBitmap& b) { return edit_draw_shape(b, TShapeKind::point, 5, 6, 0, 0, 1, 255, 0, 9, 4, true, true, 255, 255, 255); },
         "convert.bin [T.bmp] [-compress] [lzw] [-stroke] [rgba(255,0,9, 1)] [-fill] [rgba(255,0,9, 1)] "
         "[-strokewidth] [0] [-draw] [circle 5,6 9,6] [T.bmp]\n"},
        {"square point", [](TIXBitmap& b) { return edit_draw_shape(b, TShapeKind::point, 5, 6, 0, 0, 0, 1, 2, 3, 5, false, true, 255, 255, 255); },
         "convert.bin [T.bmp] [-compress] [lzw] [-stroke] [rgba(1,2,3, 1)] [+antialias] [-fill] [rgba(1,2,3, 1)] "
         "[-strokewidth] [0] [-draw] [rectangle 3,4 7,8] [T.bmp]\n"},
        {"line: extents below 1 become 1", [](TIXBitmap& b) { return edit_draw_shape(b, TShapeKind::line, 2, 3, -5, 0, 0, 0, 0, 0, 2, true, true, 255, 255, 255); },
         "convert.bin [T.bmp] [-compress] [lzw] [-stroke] [rgba(0,0,0, 1)] [-fill] [rgba(0, 0, 0, 0)] "
         "[-strokewidth] [2] [-draw] [line 2,3 3,4] [T.bmp]\n"},
        {"filled rectangle", [](TIXBitmap& b) { return edit_draw_shape(b, TShapeKind::rectangle, 2, 3, 10, 8, 0, 9, 8, 7, 3, true, true, 1, 2, 3); },
         "convert.bin [T.bmp] [-compress] [lzw] [-stroke] [rgba(9,8,7, 1)] [-fill] [rgba(1,2,3, 1)] "
         "[-strokewidth] [3] [-draw] [rectangle 2,3 12,11] [T.bmp]\n"},
        {"ellipse", [](TIXBitmap& b) { return edit_draw_shape(b, TShapeKind::ellipse, 2, 3, 11, 8, 0, 9, 8, 7, 1, true, false, 1, 2, 3); },
         "convert.bin [T.bmp] [-compress] [lzw] [-stroke] [rgba(9,8,7, 1)] [-fill] [rgba(0, 0, 0, 0)] "
         "[-strokewidth] [1] [-draw] [ellipse 7,7 5,4 0,360] [T.bmp]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIXBitmap b;
        gradient(b, 20, 16);
        EXPECT_EQ(c.act(b), 0);
        EXPECT_EQ(take_calls(), c.call);
        EXPECT_TRUE(temp_empty());
    }
}

TEST_F(Tools, TheCoefficientBandFollowsTheWrittenThousandths)
{
    // The texts fit 0.003 a step for negative strengths and -0.00045 for positive ones: -34 gives
    // 0.102, and 22 gives -0.0099, written -0.010. Strength 1 is written with four decimals. Text
    // is compared, not a number, because it goes into the command line as it stands, as in
    // 0:-0.004:0:1 for strength 10.
    const std::pair<int, const char*> cases[] = {
        {-10, "0.030"}, {-100, "0.300"}, {-3, "0.009"}, {-34, "0.102"}, {10, "-0.004"},
        {100, "-0.045"}, {1, "-0.0000"}, {2, "-0.001"}, {22, "-0.010"},
    };
    for (const auto& [strength, text] : cases)
        EXPECT_EQ(distortion_coefficient(strength), text) << strength;
}

TEST_F(Tools, UpscaleModelOneChoosesByHowThePageCompresses)
{
    TIXBitmap flat, noisy;
    flat.Allocate(64, 64, ix24RGB);
    flat.Fill(0xFFFFFF);
    noisy.Allocate(64, 64, ix24RGB);
    unsigned v = 1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The sequence starts from a fixed value, so the noise is the same in each run, and
            // unsigned overflow wraps by definition. The lowest byte is not used, since the low
            // bits of such a generator repeat after few steps.
            v = v * 1103515245u + 12345u;
            noisy.SetPixels(x, y, TRGB{std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)});
        }
    // The output switch is off here, so the script only logs. The model in the command line is
    // what counts, and the result of the call is left unchecked.
    edit_upscale(flat, 2, 1);
    EXPECT_NE(take_calls().find("models-upconv_7_anime_style_art_rgb"), std::string::npos);
    edit_upscale(noisy, 2, 1);
    EXPECT_NE(take_calls().find("models-upconv_7_photo"), std::string::npos);
}

TEST_F(Tools, WithoutOutputDrawingFailsAndTheOthersFallBack)
{
    // The stand-ins write nothing: the programs "gave nothing back".
    TIXBitmap b;
    gradient(b, 20, 16);
    const std::string before = pixels(b);
    EXPECT_EQ(edit_draw_shape(b, TShapeKind::rectangle, 1, 1, 5, 5, 0, 0, 0, 0, 2, true, false, 0, 0, 0), 1);
    EXPECT_EQ(distort3(b, 50, app_path()), 1);
    EXPECT_EQ(pixels(b), before);
    EXPECT_EQ(edit_auto_contrast(b), 0);
    EXPECT_EQ(b.Width(), 20);
    // Upscaling returns 0 without its program too. Factors 2 and 4 still turn 20 pixels into 40
    // and 80, while factor 3 leaves the width at 20.
    for (const auto& [factor, w] : {std::pair{2, 40}, {4, 80}, {3, 20}}) {
        TIXBitmap u;
        gradient(u, 20, 16);
        EXPECT_EQ(edit_upscale(u, factor, 2), 0);
        EXPECT_EQ(u.Width(), w) << factor;
    }
    EXPECT_TRUE(temp_empty());

    // A one-pixel point is set without any program; a point needs a page.
    take_calls();
    gradient(b, 20, 16);
    EXPECT_EQ(edit_draw_shape(b, TShapeKind::point, 4, 5, 0, 0, 1, 250, 1, 2, 1, true, true, 255, 255, 255), 0);
    EXPECT_EQ(take_calls(), "");
    TIXBitmap want;
    gradient(want, 20, 16);
    // TRGB takes blue first, so the colour passed as 250, 1, 2 is written here as 2, 1, 250.
    want.SetPixels(4, 5, TRGB{2, 1, 250});
    EXPECT_EQ(pixels(b), pixels(want));
    // At a quarter size x = 2 becomes 1: 0.5 rounds to 0, raised to 1.
    edit_scale = 4;
    gradient(b, 20, 16);
    edit_draw_shape(b, TShapeKind::point, 2, 8, 0, 0, 1, 250, 1, 2, 1, true, true, 255, 255, 255);
    // edit_scale outlives the test; left at 4 it would shrink the coordinates of tests that run
    // later.
    edit_scale = 1;
    // The y of 8 becomes 2 at a quarter size. The gradient has red 3 at this place, so 250 can
    // only come from the drawing.
    EXPECT_EQ(b.GetPixels(1, 2).r, 250);
    TIXBitmap dot;
    dot.Allocate(1, 1, ix24RGB);
    EXPECT_EQ(edit_draw_shape(dot, TShapeKind::line, 1, 1, 2, 2, 0, 0, 0, 0, 1, true, true, 0, 0, 0), 1);
    EXPECT_EQ(take_calls(), "");
}

TEST_F(Tools, AnEmptyPageStartsNoProgram)
{
    ::setenv("TV_STANDIN_OUTPUT", "1", 1);
    const std::function<int(TIXBitmap&)> acts[] = {
        [](TIXBitmap& b) { return edit_auto_contrast(b); },
        [](TIXBitmap& b) { return edit_upscale(b, 2, 1); },
        [](TIXBitmap& b) { return distort3(b, 20, app_path()); },
        [](TIXBitmap& b) {
            return edit_draw_shape(b, TShapeKind::ellipse, 1, 1, 4, 4, 0, 0, 0, 0, 2, true, true, 0, 0, 0);
        },
    };
    for (const auto& act : acts) {
        TIXBitmap empty;
        EXPECT_EQ(act(empty), 1);
        EXPECT_TRUE(empty.IsEmpty());
    }
    EXPECT_EQ(take_calls(), "");
    EXPECT_TRUE(temp_empty());
}

/// The programs behind the real utl/ folder.
class RealTools : public ::testing::Test {
protected:
    tvtest::Scratch s;
    void SetUp() override
    {
        plat::force_directories(s.path("temp"));
        set_declare_temp_folder(s.path("temp"));
        ::unsetenv("TERVALON_PROGRAM_DIR");
    }
    // Gives ImageMagick's result for the same picture as raw 8-bit blue, green, red, the order
    // that pixels() reads from a page. The options in ops go to the shell unquoted, so one string
    // can carry several of them.
    std::string magick(const std::string& in, const std::string& ops)
    {
        const std::string raw = s.path("m.rgb");
        EXPECT_TRUE(tvtest::sh("/usr/bin/convert " + plat::shell_quote(in) + " " + ops + " -depth 8 " +
                               plat::shell_quote("bgr:" + raw)));
        return plat::read_file_bytes(raw).value_or("");
    }
};

TEST_F(RealTools, AutoContrastIsImageMagicksAutoLevel)
{
    const std::string in = s.path("dull.png");
    ASSERT_TRUE(tvtest::sh("/usr/bin/convert -size 30x20 gradient:'rgb(60,70,80)'-'rgb(150,160,170)' -depth 8 " +
                           plat::shell_quote(in)));
    TIXBitmap b;
    auto io = TImageIO::CreateFromBitmap(&b);
    io->LoadFromFile(in);
    ASSERT_EQ(edit_auto_contrast(b), 0);
    const std::string got = pixels(b), want = "30x20:" + magick(in, "-auto-level");
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    // The loop starts behind the six characters of "30x20:". The casts matter where char is
    // signed: 128 would otherwise read as -128 and lie 255 away from 127.
    for (size_t i = 6; i < got.size(); ++i)
        worst = std::max(worst, std::abs(int(static_cast<unsigned char>(got[i])) - int(static_cast<unsigned char>(want[i]))));
    EXPECT_LE(worst, 1);
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
}

TEST_F(RealTools, ShapesAndLensCorrection)
{
    TIXBitmap b;
    b.Allocate(40, 30, ix24RGB);
    b.Fill(0xFFFFFF);
    // The shape covers x 5 to 25 and y 5 to 15, so the samples below fall on its left edge, in its
    // fill and outside it. Smoothing is off, which keeps the edge pure red for an exact
    // comparison.
    ASSERT_EQ(edit_draw_shape(b, TShapeKind::rectangle, 5, 5, 20, 10, 0, 255, 0, 0, 1, false, true, 0, 0, 255), 0);
    EXPECT_EQ(b.Width(), 40);
    const TRGB edge = b.GetPixels(5, 10), inside = b.GetPixels(15, 10), outside = b.GetPixels(35, 25);
    EXPECT_EQ((std::array<int, 3>{edge.r, edge.g, edge.b}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{inside.r, inside.g, inside.b}), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ((std::array<int, 3>{outside.r, outside.g, outside.b}), (std::array<int, 3>{255, 255, 255}));

    if (!plat::file_exists("/usr/bin/fulla"))
        GTEST_SKIP() << "fulla is not installed";
    // A grid bent by the correction: the size stays, the lines move.
    TIXBitmap grid;
    grid.Allocate(60, 40, ix24RGB);
    grid.Fill(0xFFFFFF);
    // The lines give the correction something to move. On a plain white page the bytes could stay
    // equal even after a successful run.
    for (int x = 0; x < 60; x += 6)
        grid.FillRect(x, 0, x, 39, 0);
    const std::string before = pixels(grid);
    ASSERT_EQ(distort3(grid, 100, app_path()), 0);
    EXPECT_EQ(grid.Width(), 60);
    EXPECT_EQ(grid.Height(), 40);
    EXPECT_NE(pixels(grid), before);
    EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
}

/// Jobs of Dravik8 whose utl folder lacks the programs.
class ToolJobs : public tvtest::RunFixture {};

TEST_F(ToolJobs, MissingProgramsFailDrawingAndLensCorrectionOnly)
{
    const std::string prog = s.path("prog"), png = src + "/photo.png";
    // The utl folder exists but is empty. Languages is linked in beside it, so redirecting the
    // program folder does not take the languages away as well.
    plat::force_directories(prog + "/utl");
    ASSERT_TRUE(sh("ln -s " + plat::shell_quote(std::string(TERVALON_BIN_DIR) + "/Languages") + " " +
                   plat::shell_quote(prog + "/Languages")));
    ASSERT_TRUE(sh("/usr/bin/convert -seed 4 -size 40x30 plasma:fractal -depth 8 " + plat::shell_quote(png)));
    const std::string before = bytes(png);
    j.set("Main", "Dest_ext", "PNG");
    struct Case {
        // The chains that end in _done get by without a program: a one-pixel point is set
        // directly, auto contrast and upscaling fall back, and a lens correction of 0 succeeds as
        // well. In report, # separates the entries of the log.
        const char* chain;
        const char* report;
        const char* end;
    } cases[] = {
        {"point(5;5;1;255;0;0;3;1)\r\n", "Point...Fail", "_fail"},
        {"rectangle(1;1;9;9;0;0;0;1;1;1;255;0;0)\r\n", "Rectangle...Fail", "_fail"},
        {"remove_distortion(30)\r\n", "Lens Correction...Fail", "_fail"},
        {"point(5;5;1;255;0;0;1;1)\r\nauto_contrast\r\nupscale(2)\r\n",
         "Point...Done#     auto_contrast...Done#     Upscale...Done", "_done"},
        {"stylize2(30;100)\r\n", "Stylize...Fail", "_fail"},
        {"stylize2(12;60)\r\nstylize(13)\r\nremove_distortion(0)\r\n",
         "Stylize...Done#     Stylize...Done#     Lens Correction...Done", "_done"},
    };
    ::setenv("TERVALON_PROGRAM_DIR", prog.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        // A picture left by the case before would mislead the file_exists check below, so the
        // output folder goes first.
        tv::delete_tree(out);
        write_list({png});
        tvtest::write_utf16(act, c.chain);
        const auto log = run("1", true);
        const auto& f = log.files.at("1*1*1");
        EXPECT_NE(f.body.find(c.report), std::string::npos) << f.body;
        EXPECT_EQ(f.end, c.end);
        EXPECT_EQ(plat::file_exists(out + "/photo.png"), std::string(c.end) == "_done");
        EXPECT_TRUE(plat::list_folder(s.path("temp")).empty());
    }
    ::unsetenv("TERVALON_PROGRAM_DIR");
    EXPECT_EQ(bytes(png), before);
}

} // namespace
