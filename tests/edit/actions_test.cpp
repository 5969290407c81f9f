// The editing routines on coordinate-coded pages (red = x, green = y), so a
// wrong pixel says where it came from; and the vocabulary's conversions and
// captions.
#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace tv;

// Red and green are cast to eight bits, so the code repeats from 256 on: column 300 has red 44.
// Large pages in the table therefore check a corner colour just where it stays below that. TRGB
// lists blue first, so the constant 7 is blue.
void code(TIXBitmap& b, int w, int h, bool alpha = false)
{
    b.Allocate(w, h, ix24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixels(x, y, TRGB{7, static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x)});
    // 128 lies between transparent 0 and opaque 255, so a test can tell the page's own alpha from
    // that of an area an action adds. Asking for AlphaChannel() is also what gives the page a
    // channel.
    if (alpha)
        b.AlphaChannel()->Fill(128);
}

struct Geometry {
    int w, h;
    int r;  ///< red (x) and green (y) of the top-left pixel
    int g;
};

// An empty page has no pixel to read, so its colour comes back as -1, which no real component
// equals; a case that expects a colour then fails.
Geometry geometry(TIXBitmap& b)
{
    if (b.IsEmpty())
        return {b.Width(), b.Height(), -1, -1};
    const TRGB c = b.GetPixels(0, 0);
    return {b.Width(), b.Height(), c.r, c.g};
}

// Colours given as one integer keep red in the lowest byte, so 0x0000FF fills with red 255 and
// 0xFF0000 would be blue.
constexpr std::uint32_t kRed = 0x0000FF;

// A case with result 1 is a refused call; its want then states the original size and corner, so
// the table also checks that a failing action leaves the page alone.
struct Case {
    const char* what;
    int w, h;
    std::function<int(TIXBitmap&)> act;
    int result;
    Geometry want;  ///< r or g -1: not checked
};

// Corner colours tell the direction of a turn, which the size can't: on the 5 x 3 page a
// counter-clockwise quarter turn brings the old top-right pixel (4, 0) to the top left, a
// clockwise one the old bottom-left (0, 2), though both give 3 x 5.
TEST(GeometryActions, KnownAnswers)
{
    // edit_resize, edit_crop and the canvas calls take the height before the width, edit_resize2
    // the width first. Fitting 4000 x 2000 into 800 x 600 uses the smaller factor, 800 / 4000 =
    // 0.2, hence 800 x 400. Crop margins come as top, bottom, left, right: 6, 6, 2, 3 on 20 x 10
    // leaves 15 columns from x = 2 and, as 12 exceeds the height, the single row 10 / 2 - 1 = 4.
    // The centred 6 x 4 canvas starts at ((20 - 6) / 2, (10 - 4) / 2) = (7, 3).
    const Case cases[] = {
        {"resize mode 4, 100 % by 100 % keeps the page", 40, 20,
         [](TIXBitmap& b) { return edit_resize(b, 100, 100, 1, 3, false, 2); }, 0, {40, 20, 0, 0}},
        {"resize mode 4 fits 800 x 600 on 4000 x 2000 as 800 x 400", 4000, 2000,
         [](TIXBitmap& b) { return edit_resize(b, 600, 800, 0, 3, false, 2); }, 0, {800, 400, -1, -1}},
        {"do not enlarge still resizes when only one side grows", 1000, 500,
         [](TIXBitmap& b) { return edit_resize(b, 400, 1200, 0, 0, true, 2); }, 0, {1200, 400, -1, -1}},
        {"do not enlarge keeps a page both of whose sides would grow", 100, 50,
         [](TIXBitmap& b) { return edit_resize(b, 400, 1200, 0, 0, true, 2); }, 0, {100, 50, 0, 0}},
        {"a filter number without filter leaves the page", 100, 50,
         [](TIXBitmap& b) { return edit_resize(b, 10, 10, 0, 0, false, 7); }, 0, {100, 50, 0, 0}},
        {"resize to 0 fails", 100, 50, [](TIXBitmap& b) { return edit_resize(b, 0, 10, 0, 0, false, 0); }, 1,
         {100, 50, 0, 0}},
        {"resize2 by height keeps the proportion", 200, 100,
         [](TIXBitmap& b) {
             float w = 0, h = 50;
             return edit_resize2(b, w, h, -1, 0, 0, 1, false, 1);
         },
         0, {100, 50, -1, -1}},
        {"resize2 in inches at 10 per cm", 200, 100,
         [](TIXBitmap& b) {
             // 2 inches at 10 pixels per cm are 2 * 2.54 * 10 = 50.8 pixels, and 1 inch is 25.4.
             // The expected 51 x 25 needs rounding to nearest, since cutting off would give 50.
             float w = 2, h = 1;
             return edit_resize2(b, w, h, 10, 1, 1, 0, false, 2);
         },
         0, {51, 25, -1, -1}},
        {"crop margins over the height keep row H div 2 - 1", 20, 10,
         [](TIXBitmap& b) { return edit_crop(b, 6, 6, 2, 3, true); }, 0, {15, 1, 2, 4}},
        {"crop to a size wider than the page keeps the full width", 20, 10,
         [](TIXBitmap& b) { return edit_crop(b, 4, 50, 0, 0, false); }, 0, {20, 4, 0, 3}},
        {"crop margins taking everything fail", 20, 10,
         [](TIXBitmap& b) { return edit_crop(b, 0, 0, 10, 10, true); }, 1, {20, 10, 0, 0}},
        {"crop of a 1-pixel page by margins fails", 1, 1,
         [](TIXBitmap& b) { return edit_crop(b, 1, 1, 0, 0, true); }, 1, {1, 1, 0, 0}},
        {"canvas smaller than the page, anchor 5, keeps the middle", 20, 10,
         [](TIXBitmap& b) { return edit_canvas_size(b, 4, 6, 5, kRed); }, 0, {6, 4, 7, 3}},
        {"canvas anchor 9 puts the page bottom right", 4, 4,
         [](TIXBitmap& b) { return edit_canvas_size(b, 6, 6, 9, kRed); }, 0, {6, 6, 255, 0}},
        {"canvas of width 0 fails", 4, 4, [](TIXBitmap& b) { return edit_canvas_size(b, 6, 0, 5, kRed); }, 1,
         {4, 4, 0, 0}},
        {"canvas_size2 in cm at 1 per cm", 4, 4,
         [](TIXBitmap& b) { return edit_canvas_size2(b, 2, 1, 1, 2, 1, 1, kRed); }, 0, {1, 2, 0, 0}},
        {"square of the smaller side at position 3 cuts 50 columns each side", 400, 300,
         [](TIXBitmap& b) { return edit_square(b, "1", kRed, 3); }, 0, {300, 300, 50, 0}},
        {"square of the larger side pads", 4, 2, [](TIXBitmap& b) { return edit_square(b, "0", kRed, 1); }, 0,
         {4, 4, 0, 0}},
        {"border inside of width 0 changes nothing", 5, 5,
         [](TIXBitmap& b) { return edit_add_border(b, 0, kRed, true, false); }, 0, {5, 5, 0, 0}},
        {"border outside", 5, 5, [](TIXBitmap& b) { return edit_add_border(b, 2, kRed, false, false); }, 0,
         {9, 9, 255, 0}},
        {"border of negative width fails", 5, 5,
         [](TIXBitmap& b) { return edit_add_border(b, -2, kRed, false, false); }, 1, {5, 5, 0, 0}},
        {"rotate by 0, reversed, leaves the page", 5, 3, [](TIXBitmap& b) { return edit_rotate(b, 0, kRed, true); },
         0, {5, 3, 0, 0}},
        {"rotate by 90 turns counter-clockwise", 5, 3, [](TIXBitmap& b) { return edit_rotate(b, 90, kRed, false); },
         0, {3, 5, 4, 0}},
        {"rotate by 90 reversed turns clockwise", 5, 3, [](TIXBitmap& b) { return edit_rotate(b, 90, kRed, true); },
         0, {3, 5, 0, 2}},
        {"auto_crop of a page of one colour keeps it whole", 6, 4,
         [](TIXBitmap& b) {
             b.Fill(kRed);
             return edit_auto_crop(b, true, 0, 0, 10);
         },
         0, {6, 4, 255, 0}},
        {"auto_crop to the content", 6, 4,
         [](TIXBitmap& b) {
             b.Fill(0xFFFFFF);
             b.FillRect(2, 1, 3, 2, 0);
             return edit_auto_crop(b, true, 4, 0, 10);
         },
         0, {2, 2, 0, 0}},
        {"auto_rotate to portrait leaves a portrait page", 3, 5,
         [](TIXBitmap& b) { return edit_auto_rotate(b, kRed, false, 0, 2, ""); }, 0, {3, 5, 0, 0}},
        {"auto_rotate mode 21 turns a landscape page clockwise", 5, 3,
         [](TIXBitmap& b) { return edit_auto_rotate(b, kRed, false, 0, 21, ""); }, 0, {3, 5, 0, 2}},
        {"mirror horizontally", 5, 3, [](TIXBitmap& b) { return edit_mirror(b, false); }, 0, {5, 3, 4, 0}},
        {"mirror vertically", 5, 3, [](TIXBitmap& b) { return edit_mirror(b, true); }, 0, {5, 3, 0, 2}},
        {"shadow adds the distance", 10, 6, [](TIXBitmap& b) { return edit_add_shadow(b, 2, 3, 0, kRed); }, 0,
         {13, 9, 0, 0}},
        {"shadow all round adds twice the distance", 10, 6,
         [](TIXBitmap& b) { return edit_add_shadow2(b, 2, 3, 0, kRed, true, true); }, 0, {16, 12, -1, -1}},
        {"antialias keeps the size", 30, 20, [](TIXBitmap& b) { return edit_antialias(b, 50); }, 0,
         {30, 20, -1, -1}},
        {"jpeg_resize far below the target leaves the page", 64, 64,
         [](TIXBitmap& b) { return edit_jpeg_resize(b, 500, 80); }, 0, {64, 64, 0, 0}},
        {"jpeg_resize to a small target shrinks", 256, 256,
         [](TIXBitmap& b) { return edit_jpeg_resize(b, 1, 90); }, 0, {-1, -1, -1, -1}},
        {"jpeg_resize to 0 fails", 64, 64, [](TIXBitmap& b) { return edit_jpeg_resize(b, 0, 80); }, 1,
         {64, 64, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TIXBitmap b;
        code(b, c.w, c.h);
        EXPECT_EQ(c.act(b), c.result);
        const Geometry g = geometry(b);
        // Width and height are checked or left out together, as are red and green below. The small
        // JPEG target leaves out both pairs and checks the return value alone.
        if (c.want.w >= 0) {
            EXPECT_EQ(g.w, c.want.w);
            EXPECT_EQ(g.h, c.want.h);
        }
        if (c.want.r >= 0) {
            EXPECT_EQ(g.r, c.want.r);
            EXPECT_EQ(g.g, c.want.g);
        }
    }
}

TEST(GeometryActions, JpegResizeShrinksBelowTheHalfSizeEstimate)
{
    TIXBitmap b;
    code(b, 256, 256);
    ASSERT_EQ(edit_jpeg_resize(b, 1, 90), 0);
    EXPECT_LT(b.Width(), 256);
    EXPECT_EQ(b.Width(), b.Height());
}

TEST(GeometryActions, EditScaleDividesPixelMeasuresButNotPercent)
{
    // edit_scale is shared by the edit routines, so it must be back at 1.0 before another test
    // runs. The checks up to the reset are EXPECT because a failing ASSERT would leave the test
    // early and skip it.
    edit_scale = 4.0;
    TIXBitmap a, b, c;
    code(a, 400, 300);
    code(b, 400, 300);
    code(c, 40, 30);
    float w = 800, h = 600;
    EXPECT_EQ(edit_resize2(a, w, h, -1, 0, 0, 0, false, 1), 0);
    float pw = 50, ph = 50;
    // Unit 3 is percent: half of 400 x 300 is 200 x 150. Were the 50 divided by the scale as well,
    // it would be 12.5 % and the page 50 wide.
    EXPECT_EQ(edit_resize2(b, pw, ph, -1, 3, 0, 0, false, 1), 0);
    EXPECT_EQ(edit_add_border(c, 8, kRed, false, false), 0);
    edit_scale = 1.0;
    EXPECT_EQ(a.Width(), 200);
    EXPECT_EQ(a.Height(), 150);
    EXPECT_EQ(b.Width(), 200);
    EXPECT_EQ(b.Height(), 150);
    EXPECT_EQ(c.Width(), 44);
}

TEST(GeometryActions, AlphaOfTheAddedArea)
{
    struct {
        const char* what;
        std::function<int(TIXBitmap&)> act;
        // Expected at (0, 0), which lies in the added area: the four calls grow the 5 x 5 page to
        // 9 x 9 with the page starting at (2, 2).
        int added_alpha;
    } cases[] = {
        {"border, five parameters: opaque", [](TIXBitmap& b) { return edit_add_border(b, 2, kRed, false, false); },
         255},
        {"border, six parameters: transparent",
         [](TIXBitmap& b) { return edit_add_border(b, 2, kRed, false, true); }, 0},
        {"canvas_size: opaque", [](TIXBitmap& b) { return edit_canvas_size(b, 9, 9, 5, kRed); }, 255},
        {"canvas_size2: transparent", [](TIXBitmap& b) { return edit_canvas_size2(b, 9, 9, -1, 0, 0, 5, kRed); }, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TIXBitmap b;
        code(b, 5, 5, true);
        ASSERT_EQ(c.act(b), 0);
        ASSERT_TRUE(b.HasAlphaChannel());
        EXPECT_EQ(b.GetAlpha(0, 0), c.added_alpha);
        EXPECT_EQ(b.GetAlpha(4, 4), 128) << "the page's own alpha moves with it";
        EXPECT_EQ(b.GetPixels(0, 0).r, 255);
    }
}

TEST(GeometryActions, CropCutsTheAlphaChannelWithThePage)
{
    TIXBitmap b;
    code(b, 6, 6, true);
    // The crop takes 2 rows off the top and 3 columns off the left, so this marked pixel has to
    // become the new (0, 0). An uncut alpha channel would show 128 there.
    b.AlphaChannel()->SetPixels_ix8(3, 2, 9);
    ASSERT_EQ(edit_crop(b, 2, 0, 3, 0, true), 0);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.AlphaChannel()->Width(), 3);
    EXPECT_EQ(b.GetAlpha(0, 0), 9);
}

TEST(ColourActions, TransparencyBlendsAndKeepsTheAlpha)
{
    TIXBitmap plain;
    code(plain, 4, 4);
    EXPECT_EQ(edit_transparency(plain, 255, 255, 255), 0);
    EXPECT_FALSE(plain.HasAlphaChannel());
    EXPECT_EQ(plain.GetPixels(3, 2).r, 3) << "a page without alpha is left as it is";

    TIXBitmap b(2, 1, ix24RGB);
    b.Fill(0);
    b.AlphaChannel()->SetPixels_ix8(0, 0, 0);
    b.AlphaChannel()->SetPixels_ix8(1, 0, 255);
    EXPECT_EQ(edit_transparency(b, 0, 0, 255), 0);
    EXPECT_EQ(b.GetPixels(0, 0).b, 255) << "transparent: the colour";
    EXPECT_EQ(b.GetPixels(0, 0).r, 0);
    EXPECT_EQ(b.GetPixels(1, 0).b, 0) << "opaque: the page";
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.GetAlpha(0, 0), 0);
}

TEST(GeometryActions, TinyPagesNeverBreak)
{
    const std::function<int(TIXBitmap&)> actions[] = {
        [](TIXBitmap& b) { return edit_crop(b, 1, 1, 0, 0, false); },
        [](TIXBitmap& b) { return edit_resize(b, 50, 50, 1, 3, false, 0); },
        [](TIXBitmap& b) {
            float w = 3, h = 3;
            return edit_resize2(b, w, h, -1, 0, 0, 0, false, 0);
        },
        [](TIXBitmap& b) { return edit_jpeg_resize(b, 1, 50); },
        [](TIXBitmap& b) { return edit_square(b, "1", 0, 3); },
        [](TIXBitmap& b) { return edit_add_border(b, 3, 0, true, false); },
        [](TIXBitmap& b) { return edit_rotate(b, 33, 0, false); },
        [](TIXBitmap& b) { return edit_auto_rotate(b, 0, true, 2, 1, ""); },
        [](TIXBitmap& b) { return edit_auto_crop(b, true, 3, 0, 0); },
        [](TIXBitmap& b) { return edit_add_shadow(b, 9, 9, 0, 0xFFFFFF); },
        [](TIXBitmap& b) { return edit_add_shadow2(b, 9, 9, 0, 0xFFFFFF, true, false); },
        [](TIXBitmap& b) { return edit_antialias(b, 100); },
    };
    for (size_t i = 0; i < std::size(actions); ++i) {
        SCOPED_TRACE(i);
        TIXBitmap one;
        code(one, 1, 1, true);
        // The return value isn't checked, as an action may refuse such a page; what counts is that
        // it returns and leaves at least one column.
        actions[i](one);
        EXPECT_GE(one.Width(), 1);
        TIXBitmap empty;
        actions[i](empty);
    }
}

/// A white page of black "words" in lines that fall by `degrees` from left to right.
void skewed_lines(TIXBitmap& b, int w, int h, double degrees)
{
    b.Allocate(w, h, ix24RGB);
    b.Fill(0xFFFFFF);
    // Rows count downwards, so a positive angle makes lines fall to the right: 3 degrees is a
    // slope of about 0.052, some 19 pixels down at the right end of a line on the 900-wide page.
    const double slope = std::tan(degrees * 3.14159265358979 / 180);
    const int margin = w / 10, pitch = std::max(6, h / 12), thick = std::max(2, pitch / 3);
    for (int top = 2 * pitch; top + thick < h - 2 * pitch; top += pitch)
        for (int x = margin; x < w - margin; ++x) {
            // Columns fall into cells of w / 20, at least 4 so that the divisor can't reach 0 on
            // narrow pages, and each fifth cell stays white: at w = 900 cells are 45 wide and
            // columns 180 to 224 form the first gap.
            if ((x / std::max(4, w / 20)) % 5 == 4)
                continue;  // the gap between two words
            for (int t = 0; t < thick; ++t) {
                // Measured from the middle column, so a line turns about its centre. Truncating
                // instead of rounding would merge the two steps beside the centre into one of
                // double length.
                const int y = top + t + int(std::lround((x - w / 2) * slope));
                if (y >= 0 && y < h)
                    b.SetPixels(x, y, TRGB{0, 0, 0});
            }
        }
}

TEST(GeometryActions, AutoRotateStraightensSkewedLines)
{
    // Pages wider than the measuring copy, and narrower ones measured as they are.
    const struct {
        int w, h;
        double degrees;
    } pages[] = {{900, 600, 3}, {640, 480, -4.5}, {300, 220, 5}, {120, 90, -6}};
    for (const auto& p : pages) {
        SCOPED_TRACE(testing::Message() << p.w << " x " << p.h << " at " << p.degrees);
        TIXBitmap page;
        skewed_lines(page, p.w, p.h, p.degrees);
        ASSERT_EQ(edit_auto_rotate(page, 0xFFFFFF, false, 0, 1, ""), 0);
        // Turned by the skew: the page grows by the corners the turn brings in,
        // and its lines lie level.
        const double a = std::abs(p.degrees) * 3.14159265358979 / 180;
        // For 900 x 600 at 3 degrees this is 898.8 + 31.4 = 930.2. The angle is taken as absolute
        // because the width grows alike for either direction.
        EXPECT_NEAR(page.Width(), p.w * std::cos(a) + p.h * std::sin(a), 3);
        // The growth in width can't tell a turn the wrong way; that would double the skew, which
        // this second measurement catches.
        EXPECT_NEAR(TImageProc::CreateFromBitmap(&page)->SkewDetection(0, 50, 0.1, true), 0, 0.5);
    }
}

TEST(ActionVocabulary, CaptionsAndConversions)
{
    // Keys match in any case and with a trailing number, as Resize2 and canvas_size3 show; a key
    // without a caption comes back as written.
    const std::pair<const char*, const char*> captions[] = {
        {"Resize2", "Resize"},       {"CHANGE_TO_GRAY24", "Color Depth"}, {"change_to", "Color Depth"},
        {"Exposure", "Exposure"},    {"watermark4", "watermark4"},         {"null", "null"},
        {"canvas_size3", "Canvas Size"}, {"bc", "Brightness/Contrast"},  {"MIRROR", "Mirror"},
    };
    for (const auto& [key, caption] : captions)
        EXPECT_EQ(action_caption(key), caption) << key;

    // Comma and point both work as decimal sign. Unreadable text is 0 for a float but an exception
    // for an integer, so a caller of param_int must be ready for EConvertError.
    EXPECT_FLOAT_EQ(param_float("2,5"), 2.5f);
    EXPECT_FLOAT_EQ(param_float("2.5"), 2.5f);
    EXPECT_FLOAT_EQ(param_float("x"), 0.0f);
    EXPECT_FLOAT_EQ(param_float(""), 0.0f);
    EXPECT_TRUE(param_flag("1"));
    EXPECT_FALSE(param_flag(" 1"));
    EXPECT_FALSE(param_flag("01"));
    EXPECT_EQ(param_int("-12"), -12);
    EXPECT_THROW(param_int(""), EConvertError);
    EXPECT_THROW(param_int("x"), EConvertError);
    // 259 is 0x103 and keeps its low byte 3; red 1 lands in the lowest byte.
    EXPECT_EQ(param_rgb("1", "2", "259"), 0x030201u) << "each component cut to 8 bits";
}

} // namespace
