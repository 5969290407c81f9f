// The colour, tone, filter and distortion actions on tiny pages whose answer
// follows from the action's own formula; bad amounts and page sizes; the
// random effects run side by side.
#include "../engine/engine_test_util.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace tv;

/// A page of the given pixels, row by row, as {r, g, b}.
void paint(TIXBitmap& b, int w, int h, const std::vector<std::array<int, 3>>& px)
{
    b.Allocate(w, h, ix24RGB);
    for (int i = 0; i < w * h; ++i) {
        // The list repeats when it is shorter than the page: one colour gives a flat page, eight
        // colours on a page 8 wide give identical rows, and two on 3 x 2 give a checkerboard.
        const auto& c = px[static_cast<size_t>(i) % px.size()];
        b.SetPixels(i % w, i / w, TRGB{std::uint8_t(c[2]), std::uint8_t(c[1]), std::uint8_t(c[0])});
    }
}

/// Coordinates as colours (red = x, green = y) with a blue that varies, so a
/// moved pixel says where it came from.
void code(TIXBitmap& b, int w, int h)
{
    b.Allocate(w, h, ix24RGB);
    // Blue follows from the other two, (3, 2) giving 3 * 7 + 2 * 13 = 47, so a test can tell a
    // moved pixel of the page from a colour an action made up. Coordinates are exact below 256;
    // the widest page here is 100.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels(x, y, TRGB{std::uint8_t((x * 7 + y * 13) & 0xFF), std::uint8_t(y), std::uint8_t(x)});
}

std::array<int, 3> rgb(TIXBitmap& b, int x, int y)
{
    const TRGB c = b.GetPixels(x, y);
    return {c.r, c.g, c.b};
}

// Returns the raw pixels in the order blue, green, red, without any padding at the end of a scan
// line. It reads three bytes per pixel, so the page must be ix24RGB; a bit page has to be
// converted first.
std::string bytes(TIXBitmap& b)
{
    std::string s;
    for (int y = 0; y < b.Height(); ++y)
        s.append(reinterpret_cast<const char*>(b.ScanLine(y)), static_cast<size_t>(b.Width()) * 3);
    return s;
}

/// The page after one action line run through its keyword row.
class NoHost : public TActionHost {
public:
    std::string name;
    const std::string& host_file_name() const override { return name; }
    int host_job_page() const override { return 1; }
    void set_output_dpi(int) override {}
    const std::string& host_source_name() const override { return name; }
    int host_file_page() const override { return 1; }
    std::string* host_frames_file() override { return nullptr; }
};

// Follows the way of a script line: split it into name and parameters, find the keyword row
// without regard to case, check the parameter count, run. A refused count gives 1 before the
// action sees the page. A name without a runnable row gives -1, which differs from the 0 and 1 the
// tests expect, so a mistyped line fails its test.
int run_line(TIXBitmap& page, const std::string& line)
{
    Script_com com;
    com.name = command_name(line);
    command_params(line, com);
    std::size_t n = 0;
    const TActionKeyword* rows = action_keywords(n);
    for (std::size_t i = 0; i < n; ++i)
        if (plat::lower_ascii(com.name) == plat::lower_ascii(rows[i].keyword) && rows[i].run) {
            if (!rows[i].counts.accepts(com.count))
                return 1;
            NoHost host;
            return rows[i].run(TActionLine{page, com, host});
        }
    return -1;
}

TEST(ColourActions, KnownAnswersOfTheirOwnFormulas)
{
    // Some answers traced: hue_sat at -100 takes (200 + 100 + 50) / 3 = 116; the magenta filter at
    // 50 gives 100, 50, 100, and keeping luminosity scales both levels by about 1.56 to 156 and
    // 78; solorize at 50 leaves 46 and turns 47 into 255 - 47 = 208.
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> in;
        std::function<int(TIXBitmap&)> act;
        // The white balance answers fit a factor per channel: its highest level on the page over a
        // white level. For auto_white that level is the mean of the bright pixels, so red 250 /
        // 245 turns 240 into 244 and blue 220 / 210 turns 200 into 209. A mean of 0 counts as 1,
        // so blue 5 becomes 5 * 5 / 1 = 25. Without bright pixels it is 255, and 250 becomes 250 *
        // 250 / 255 = 245.
        std::vector<std::array<int, 3>> want;
    } cases[] = {
        {"posterize 95: three equal bins", {{0, 85, 86}, {127, 128, 170}, {171, 200, 255}},
         [](TIXBitmap& b) { return edit_posterize(b, 95); }, {{0, 0, 127}, {127, 127, 127}, {255, 255, 255}}},
        {"exposure 0 keeps every level", {{0, 1, 128}, {200, 254, 255}}, [](TIXBitmap& b) { return edit_exposure(b, 0); },
         {{0, 1, 128}, {200, 254, 255}}},
        {"exposure 100 keeps the ends and lifts the middle", {{0, 128, 255}},
         [](TIXBitmap& b) { return edit_exposure(b, 100); }, {{0, 237, 255}}},
        {"hue_sat -100 saturation: gray at the pixel's mean, not its value", {{200, 100, 50}},
         [](TIXBitmap& b) { return edit_hue_sat(b, 0, -100); }, {{116, 116, 116}}},
        {"hue_sat 120: red turns green", {{255, 0, 0}}, [](TIXBitmap& b) { return edit_hue_sat(b, 120, 0); },
         {{0, 255, 0}}},
        {"photo_filter white at 100 changes nothing", {{10, 100, 250}},
         [](TIXBitmap& b) { return edit_photo_filter(b, 255, 255, 255, 100, true); }, {{10, 100, 250}}},
        {"photo_filter magenta at 50 keeping luminosity", {{100, 100, 100}},
         [](TIXBitmap& b) { return edit_photo_filter(b, 255, 0, 255, 50, true); }, {{156, 78, 156}}},
        {"photo_filter without keeping luminosity", {{100, 100, 100}},
         [](TIXBitmap& b) { return edit_photo_filter(b, 255, 0, 255, 50, false); }, {{100, 50, 100}}},
        {"color_replace at 100: red becomes blue, green is touched by the width of 99", {{255, 0, 0}, {0, 255, 0}},
         [](TIXBitmap& b) { return edit_color_replace(b, 255, 0, 0, 0, 0, 255, 100); }, {{0, 0, 255}, {0, 25, 230}}},
        {"lightness and darkness", {{0, 100, 255}},
         [](TIXBitmap& b) { return edit_lightness(b, 51) | edit_darkness(b, 51); }, {{41, 105, 204}}},
        {"solorize 50 inverts above 46.6", {{46, 46, 46}, {47, 47, 47}},
         [](TIXBitmap& b) { return edit_solorize(b, 50); }, {{46, 46, 46}, {208, 208, 208}}},
        {"auto_colors on one gray level changes nothing", {{90, 90, 90}},
         [](TIXBitmap& b) { return edit_auto_colors(b); }, {{90, 90, 90}}},
        {"white_balance with a 0 channel divides by 1 for it", {{200, 100, 50}, {100, 50, 10}, {0, 0, 0}},
         [](TIXBitmap& b) { return edit_white_balance(b, 200, 200, 0); }, {{200, 50, 255}, {100, 25, 255}, {0, 0, 0}}},
        {"auto_white from the pixels near the brightest, truncated", {{250, 240, 200}, {240, 250, 220}, {10, 20, 30}},
         [](TIXBitmap& b) { return edit_auto_white(b); }, {{255, 244, 209}, {244, 255, 230}, {10, 20, 31}}},
        {"auto_white with no blue in its bright pixels counts 1 for it", {{250, 250, 0}, {10, 20, 5}},
         [](TIXBitmap& b) { return edit_auto_white(b); }, {{250, 250, 0}, {10, 20, 25}}},
        {"auto_white without bright pixels counts 255", {{250, 0, 0}, {0, 250, 0}, {0, 0, 250}},
         [](TIXBitmap& b) { return edit_auto_white(b); }, {{245, 0, 0}, {0, 245, 0}, {0, 0, 245}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIXBitmap b;
        paint(b, static_cast<int>(c.in.size()), 1, c.in);
        ASSERT_EQ(c.act(b), 0);
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(rgb(b, static_cast<int>(i), 0), c.want[i]) << "pixel " << i;
    }
}

TEST(ColourActions, ParameterRulesOfTheirRows)
{
    TIXBitmap a, b;
    paint(a, 4, 1, {{10, 60, 200}, {130, 20, 90}});
    b.Assign(&a);
    // Contrast -5 squares to 25 div 100 = 0: only the brightness moves.
    ASSERT_EQ(run_line(a, "bc(10;-5)"), 0);
    ASSERT_EQ(run_line(b, "rgb(10;10;10)"), 0);
    EXPECT_EQ(bytes(a), bytes(b));

    // Method 4 with one parameter thresholds at 0: even black is white.
    paint(a, 2, 1, {{0, 0, 0}, {1, 1, 1}});
    b.Assign(&a);
    ASSERT_EQ(run_line(a, "convert_to_black_white(4)"), 0);
    ASSERT_EQ(run_line(b, "convert_to_black_white(4;1)"), 0);
    ASSERT_EQ(a.PixelFormat(), ix1g);
    EXPECT_TRUE(a.GetPixels_ix1g(0, 0));
    EXPECT_TRUE(a.GetPixels_ix1g(1, 0));
    // With a threshold of 1 the level 0 falls below it and stays black, which tells the default of
    // 0 above from a default of 1.
    EXPECT_FALSE(b.GetPixels_ix1g(0, 0));

    // A parameter of CHANGE_TO_2 has no effect; CHANGE_TO takes exactly one.
    paint(a, 3, 1, {{0, 0, 0}, {120, 120, 120}, {255, 255, 255}});
    b.Assign(&a);
    ASSERT_EQ(run_line(a, "CHANGE_TO_2(1)"), 0);
    ASSERT_EQ(run_line(b, "CHANGE_TO_2"), 0);
    EXPECT_EQ(a.PixelFormat(), ix1g);
    // bytes() reads three bytes per pixel, so both bit pages are turned back to 24 bits before
    // they are compared.
    b.SetPixelFormat(ix24RGB), a.SetPixelFormat(ix24RGB);
    EXPECT_EQ(bytes(a), bytes(b));
    EXPECT_EQ(run_line(a, "CHANGE_TO(2;3)"), 1);
    EXPECT_EQ(run_line(a, "CHANGE_TO(0)"), 0) << "no colours: black and white";

    // The photo filter's luminosity switch is the integer 1, so "01" counts.
    paint(a, 1, 1, {{100, 100, 100}});
    ASSERT_EQ(run_line(a, "photo_filter(x;255;0;255;50;01)"), 0);
    EXPECT_EQ(rgb(a, 0, 0), (std::array<int, 3>{156, 78, 156}));

    // Exposure takes exactly one parameter and stops, failing, on a stop request.
    EXPECT_EQ(run_line(a, "exposure(10;20)"), 1);
    b.Assign(&a);
    // cancel_edit is shared state and must be off again before the next action that heeds it. The
    // check in between is EXPECT, so the reset is reached even when it fails.
    cancel_edit = true;
    EXPECT_EQ(edit_exposure(a, 50), 1);
    cancel_edit = false;
    EXPECT_EQ(bytes(a), bytes(b));

    // Speck removal: black specks of up to P1 pixels go, larger ones stay; a
    // second parameter other than "1" removes white specks instead.
    TIXBitmap p;
    // Draws a white page with a speck of 1 pixel at (1, 1) and a block of 2 x 2 = 4 pixels at (4,
    // 3). A limit of 1 therefore takes just the first, and a limit of 4 takes both.
    const auto specks = [](TIXBitmap& page) {
        page.Allocate(8, 6, ix24RGB);
        page.Fill(0xFFFFFF);
        page.SetPixels(1, 1, TRGB{0, 0, 0});
        for (int y = 3; y < 5; ++y)
            for (int x = 4; x < 6; ++x)
                page.SetPixels(x, y, TRGB{0, 0, 0});
    };
    // Without a second parameter remove_noise(4) looks for white specks, so the black ones on this
    // page are no target and stay, whatever the limit.
    struct Speck {
        const char* line;
        bool single_gone, block_gone;
    } speck_cases[] = {
        {"remove_noise(1;1)", true, false},
        {"remove_noise(4;1)", true, true},
        {"remove_noise(4)", false, false},
        {"remove_noise(4;0)", false, false},
        {"remove_noise(0;1)", false, false},
    };
    for (const Speck& c : speck_cases) {
        SCOPED_TRACE(c.line);
        specks(p);
        ASSERT_EQ(run_line(p, c.line), 0);
        ASSERT_EQ(p.PixelFormat(), ix1g);
        // A set bit is white, so reading white at a speck's place means that it is gone. The block
        // is judged by its top-left pixel.
        EXPECT_EQ(p.GetPixels_ix1g(1, 1), c.single_gone);
        EXPECT_EQ(p.GetPixels_ix1g(4, 3), c.block_gone);
        EXPECT_TRUE(p.GetPixels_ix1g(6, 1)) << "white stays";
    }
    // White specks on black.
    specks(p);
    edit_invert(p);
    ASSERT_EQ(run_line(p, "remove_noise(1)"), 0);
    EXPECT_FALSE(p.GetPixels_ix1g(1, 1));
    EXPECT_TRUE(p.GetPixels_ix1g(4, 3));
}

TEST(ColourActions, ReplaceBackgroundByAPicture)
{
    LibraryInitialize();
    tvtest::Scratch s;
    const std::string blue = s.path("blue.png");
    {
        TIXBitmap pic(2, 2, ix24RGB);
        pic.Fill(0xFF0000);  // blue
        TImageIO::CreateFromBitmap(&pic)->SaveToFile(blue);
    }
    TIXBitmap page;
    paint(page, 3, 2, {{255, 0, 0}, {255, 255, 255}});
    const std::string before = bytes(page);
    EXPECT_EQ(edit_replace_background(page, s.path("missing.png"), true, 0x0000FF, 0), 1)
        << "a picture that is not there fails the line";
    EXPECT_EQ(bytes(page), before);

    // The 2 x 2 picture has to be stretched to reach column 2. White has red 255 too, so its
    // staying white shows that red alone doesn't make a match.
    ASSERT_EQ(edit_replace_background(page, blue, true, 0x0000FF, 0), 0);
    EXPECT_EQ(rgb(page, 0, 0), (std::array<int, 3>{0, 0, 255})) << "the red pixels show the stretched picture";
    EXPECT_EQ(rgb(page, 2, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(page, 1, 0), (std::array<int, 3>{255, 255, 255})) << "the others stay";
    EXPECT_EQ(rgb(page, 0, 1), (std::array<int, 3>{255, 255, 255}));
}

TEST(FilterActions, KnownAnswersOfTheirOwnFormulas)
{
    TIXBitmap a, b;
    // The page is redrawn in each round, and the round for 7 leaves a equal to b, which the
    // comparison after twist 8 relies on.
    for (int t = 0; t <= 7; ++t) {
        code(a, 9, 7);
        b.Assign(&a);
        ASSERT_EQ(edit_twist(a, t), 0);
        EXPECT_EQ(bytes(a), bytes(b)) << "twist " << t << " turns by 0 whole radians";
    }
    ASSERT_EQ(edit_twist(a, 8), 0);
    EXPECT_NE(bytes(a), bytes(b)) << "twist 8 turns by one";

    code(a, 9, 7);
    b.Assign(&a);
    ASSERT_EQ(edit_mosaic(a, 1), 0);
    EXPECT_EQ(bytes(a), bytes(b)) << "mosaic 1";
    // Blocks start at multiples of 4, so (7, 6) belongs to the one at (4, 4), cut to rows 4 to 6
    // by the page's height of 7.
    ASSERT_EQ(edit_mosaic(a, 4), 0);
    EXPECT_EQ(rgb(a, 7, 6), rgb(b, 4, 4)) << "a cut block takes its top-left pixel";

    // Ripple tooth 1: offsets 0, 1, 0, 1 ...: odd columns move one row down,
    // the top row keeps its own odd pixels.
    code(a, 6, 10);
    ASSERT_EQ(edit_ripple_tooth(a, 1), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(a.GetPixels(x, y).g, x % 2 && y > 0 ? y - 1 : y) << x << "," << y;

    // Tile 3 on 100 x 100: 33 x 33 tiles, a last 1-pixel column and row, and
    // the corner pixel kept.
    code(a, 100, 100);
    b.Assign(&a);
    ASSERT_EQ(edit_tile(a, 3), 0);
    // 100 / 3 = 33, and 3 * 33 = 99 leaves column and row 99 over. These points are the first
    // pixels of full tiles at 33 and 66 and of cut ones at 99, so they must match the corner of
    // the first tile.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{33, 0}, {66, 33}, {99, 0}, {0, 99}, {66, 99}})
        EXPECT_EQ(rgb(a, x, y), rgb(a, 0, 0)) << x << "," << y;
    EXPECT_EQ(rgb(a, 32, 32), rgb(a, 65, 65));
    EXPECT_EQ(rgb(a, 99, 99), rgb(b, 99, 99));
    EXPECT_NE(rgb(a, 98, 98), rgb(b, 98, 98));
    EXPECT_EQ(edit_tile(a, 0), 1);

    // Trace: one colour gets no edge, two colours get a black one.
    paint(a, 8, 8, {{40, 90, 200}});
    b.Assign(&a);
    ASSERT_EQ(edit_trace(a, 4), 0);
    EXPECT_EQ(bytes(a), bytes(b));
    // Eight colours on a width of 8 give columns: 0 to 3 white, 4 to 7 red. The edge is expected
    // on column 3, the last white one, while column 0 away from it stays white.
    paint(a, 8, 8, {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
                    {0, 0, 255}, {0, 0, 255}, {0, 0, 255}, {0, 0, 255}});
    ASSERT_EQ(edit_trace(a, 1), 0);
    EXPECT_EQ(rgb(a, 3, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgb(a, 0, 0), (std::array<int, 3>{255, 255, 255}));

    // JPEG repair: unreadable parameters are strength 10 and sharpen level 6;
    // a flat page comes back unchanged from the wavelets.
    code(a, 20, 17);
    b.Assign(&a);
    // Equal pages get unreadable and explicit values; equal bytes then show the defaults without
    // the test having to know the filter's output.
    ASSERT_EQ(edit_jpeg_repair(a, "x", ""), 0);
    ASSERT_EQ(edit_jpeg_repair(b, "10", "6"), 0);
    EXPECT_EQ(bytes(a), bytes(b));
    paint(a, 20, 20, {{77, 140, 3}});
    b.Assign(&a);
    ASSERT_EQ(edit_jpeg_repair(a, "5", "0"), 0);
    EXPECT_EQ(bytes(a), bytes(b));

    // Split blur and ripples with amounts below 1 change nothing.
    code(a, 9, 7);
    b.Assign(&a);
    for (const auto act : {edit_split_blur, edit_ripple_random, edit_ripple_tooth, edit_ripple_triangle}) {
        ASSERT_EQ(act(a, -3), 0);
        EXPECT_EQ(bytes(a), bytes(b));
    }
}

TEST(FilterActions, ImageReplaceFindsThePicture)
{
    LibraryInitialize();
    tvtest::Scratch s;
    TIXBitmap page;
    // On 30 x 20 no two pixels share both red and green, so a part cut out of the page matches at
    // a single place.
    code(page, 30, 20);
    // Cuts a rectangle out of the page, saves it and returns its path. PNG is lossless, so the
    // saved part still equals the page pixel for pixel at (x, y).
    const auto save_part = [&](const std::string& name, int x, int y, int w, int h) {
        TIXBitmap part(w, h, ix24RGB);
        page.CopyRectTo(&part, x, y, 0, 0, w, h);
        TImageIO::CreateFromBitmap(&part)->SaveToFile(s.path(name));
        return s.path(name);
    };
    const std::string find = save_part("find.png", 11, 6, 7, 5), wide = s.path("wide.png");
    {
        TIXBitmap patch(3, 2, ix24RGB);
        patch.Fill(0x00FF00);
        TImageIO::CreateFromBitmap(&patch)->SaveToFile(s.path("patch.png"));
        TIXBitmap big(31, 2, ix24RGB);
        big.Fill(0);
        TImageIO::CreateFromBitmap(&big)->SaveToFile(wide);
    }
    const std::string patch = s.path("patch.png");
    TIXBitmap a;
    a.Assign(&page);
    ASSERT_EQ(edit_image_replace(a, find, patch), 0);
    EXPECT_EQ(rgb(a, 11, 6), (std::array<int, 3>{0, 255, 0})) << "the patch sits where the picture was";
    EXPECT_EQ(rgb(a, 13, 7), (std::array<int, 3>{0, 255, 0}));
    // The 3 x 2 patch covers columns 11 to 13 and rows 6 to 7. (14, 6) is inside the 7 x 5 picture
    // that was found but beyond the patch, so it must keep the page's pixel.
    EXPECT_EQ(rgb(a, 14, 6), rgb(page, 14, 6)) << "at its own size";

    a.Assign(&page);
    // Search and replacement are swapped: the patch has green 255, which the page, with rows up to
    // 19, doesn't contain. Finding nothing counts as success, unlike a file that isn't there.
    ASSERT_EQ(edit_image_replace(a, patch, find), 0) << "not found";
    EXPECT_EQ(bytes(a), bytes(page));
    ASSERT_EQ(edit_image_replace(a, wide, patch), 0) << "wider than the page";
    EXPECT_EQ(bytes(a), bytes(page));
    EXPECT_EQ(edit_image_replace(a, s.path("none.png"), patch), 1);
    EXPECT_EQ(edit_image_replace(a, find, s.path("none.png")), 1);
}

using OneAmount = int (*)(TIXBitmap&, int);

TEST(EffectActions, BadAmountsAndTinyPagesNeverBreak)
{
    const std::pair<const char*, OneAmount> actions[] = {
        {"exposure", edit_exposure},           {"auto_enhance", edit_auto_enhance}, {"sharpen", edit_sharpen},
        {"unsharp_mask", edit_unsharp_mask},   {"gaussian_blur", edit_gaussian_blur},
        {"split_blur", edit_split_blur},       {"color_noise", edit_color_noise},   {"mono_noise", edit_mono_noise},
        {"fisheye", edit_fisheye},             {"lightness", edit_lightness},       {"darkness", edit_darkness},
        {"mosaic", edit_mosaic},               {"twist", edit_twist},               {"tile", edit_tile},
        {"trace", edit_trace},                 {"solorize", edit_solorize},         {"posterize", edit_posterize},
        {"ripple_random", edit_ripple_random}, {"ripple_tooth", edit_ripple_tooth},
        {"ripple_triangle", edit_ripple_triangle}, {"spray", edit_spray},
        {"white_balance", [](TIXBitmap& b, int a) { return edit_white_balance(b, a, a / 2, 0); }},
        {"remove_noise", [](TIXBitmap& b, int a) { return edit_remove_noise(b, a, true); }},
    };
    // The two int limits are here for arithmetic on the amount: INT_MAX + 1 and -INT_MIN don't fit
    // an int.
    const int amounts[] = {0, -5, 1, 55, 1000000, INT_MAX, INT_MIN};
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {15, 15}, {16, 1}, {1, 16}};
    for (const auto& [name, act] : actions)
        for (const int amount : amounts) {
            // A radius of 4 x 10^8 keeps the blur operation busy for minutes.
            if (std::string(name) == "gaussian_blur" && (amount == INT_MAX || amount == INT_MIN))
                continue;
            for (const auto& [w, h] : sizes) {
                SCOPED_TRACE(std::string(name) + "(" + std::to_string(amount) + ") on " + std::to_string(w) + "x" +
                             std::to_string(h));
                TIXBitmap b;
                code(b, w, h);
                const int r = act(b, amount);
                // tile is the one action here that may refuse an amount, as a page can't be cut
                // into 0 or fewer tiles; the others must return 0 for the whole list.
                EXPECT_TRUE(r == 0 || (r == 1 && std::string(name) == "tile" && amount <= 0));
                EXPECT_EQ(b.Width(), w);
                EXPECT_EQ(b.Height(), h);
            }
        }
    TIXBitmap b;
    code(b, 15, 15);
    EXPECT_EQ(edit_gamma(b, 0), 1) << "a gamma of 0 fails its line";
    EXPECT_EQ(edit_jpeg_repair(b, "-100000000", "-7"), 0);
    // Fisheye of 0 on a 100-wide page: R is 1, reached by the pixel beside the centre.
    code(b, 100, 3);
    EXPECT_EQ(edit_fisheye(b, 0), 0);
}

TEST(EffectActions, RandomEffectsDifferAndStayWithinTheirAmplitude)
{
    const auto gray = [](TIXBitmap& b) {
        b.Allocate(64, 48, ix24RGB);
        b.Fill(0x808080);
    };
    // Noise of amount 10 draws in 0 .. 29 around 15: every channel within
    // -15 .. +14 of 128; spray moves only pixels from within its reach.
    std::vector<std::string> results(8);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            TIXBitmap colour, mono;
            gray(colour);
            gray(mono);
            edit_color_noise(colour, 10);
            edit_mono_noise(mono, 10);
            results[2 * static_cast<size_t>(t)] = bytes(colour);
            results[2 * static_cast<size_t>(t) + 1] = bytes(mono);
        });
    for (auto& w : workers)
        w.join();
    for (size_t i = 0; i < results.size(); ++i) {
        // Read as unsigned char, since a plain char may be signed and levels above 127 would then
        // turn negative. The allowed range is 113 to 142.
        for (const unsigned char v : results[i])
            ASSERT_TRUE(v >= 128 - 15 && v <= 128 + 14) << int(v);
        // Odd slots are mono noise, where one draw has to serve the three channels of a pixel.
        if (i % 2) {
            for (size_t p = 0; p < results[i].size(); p += 3)
                ASSERT_TRUE(results[i][p] == results[i][p + 1] && results[i][p] == results[i][p + 2]);
        }
    }
    EXPECT_NE(results[0], results[2]) << "two runs of colour noise differ";
    EXPECT_NE(results[1], results[3]);

    std::vector<std::string> moved(4);
    workers.clear();
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            TIXBitmap b;
            code(b, 40, 30);
            // Threads 0 and 2 spray, 1 and 3 ripple, so comparing t with t + 2 sets two runs of
            // the same effect against each other.
            if (t % 2)
                edit_ripple_random(b, 3);
            else
                edit_spray(b, 3);
            moved[static_cast<size_t>(t)] = bytes(b);
        });
    for (auto& w : workers)
        w.join();
    EXPECT_NE(moved[0], moved[2]) << "spray";
    EXPECT_NE(moved[1], moved[3]) << "random ripples";
    for (size_t t = 0; t < 4; ++t)
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const size_t i = (static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 3;
                // On 40 x 30 red and green are the exact source column and row. Bytes lie blue,
                // green, red, hence the offsets 2 and 1.
                const int sx = static_cast<unsigned char>(moved[t][i + 2]), sy = static_cast<unsigned char>(moved[t][i + 1]);
                const int sb = static_cast<unsigned char>(moved[t][i]);
                // Every pixel is one of the page's; spray takes pixels that may
                // have moved already, ripples move a pixel down 0 to 2 rows.
                ASSERT_EQ(sb, (sx * 7 + sy * 13) & 0xFF) << t << ": " << x << "," << y;
                if (t % 2) {
                    // A ripple keeps the column, and with amount 3 the pixel comes from 0 to 2
                    // rows above: at y = 5 from row 3, 4 or 5.
                    ASSERT_TRUE(sx == x && y - sy >= 0 && y - sy <= 2) << x << "," << y;
                }
            }
}

} // namespace
