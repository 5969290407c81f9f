// Pixel work of the image-library writers on small coded images.
#include "engine/formats/write_params.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tv;

// TRGB keeps blue first.
TRGB rgb(int r, int g, int b) { return TRGB{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)}; }

// The caller owns the returned bitmap; each test keeps the unique_ptr in an owner variable and
// works through a reference to it.
std::unique_ptr<TIXBitmap> rgb_image(int w, int h, TRGB fill)
{
    auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->SetPixels_ix24RGB(x, y, fill);
    return b;
}

TEST(WriteParams, OptimumDepthByColourCount)
{
    // One sample per pixel takes the smallest depth whose 2^bits covers the count, with a minimum
    // of 1 bit. For example 16 colours fit in 4 bits and 17 need 5. Above 256 the page changes to
    // three samples of 8 bits.
    struct Case {
        int colours, bits, samples;
    } cases[] = {{1, 1, 1},   {2, 1, 1},   {3, 2, 1},   {4, 2, 1},     {5, 3, 1},      {16, 4, 1},
                 {17, 5, 1},  {32, 5, 1},  {33, 6, 1},  {64, 6, 1},    {65, 7, 1},     {128, 7, 1},
                 {129, 8, 1}, {256, 8, 1}, {257, 8, 3}, {70000, 8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        const TPageDepth d = optimum_depth(c.colours);
        EXPECT_EQ(d.bits_per_sample, c.bits);
        EXPECT_EQ(d.samples_per_pixel, c.samples);
    }
}

TEST(WriteParams, IconBitCount)
{
    // The rows fit bits times samples, rounded down to a depth in the expected column: 5x1 gives
    // 4, and 7x3 is 21, below 24, so it gives 8. Alpha raises 8x3 from 24 to 32 but leaves
    // single-sample pages as they are.
    struct Case {
        int bs, sp;
        bool alpha;
        int expected;
    } cases[] = {{8, 3, false, 24}, {8, 3, true, 32}, {8, 4, false, 32}, {8, 1, true, 8}, {4, 1, false, 4},
                 {5, 1, false, 4},  {3, 1, false, 2}, {2, 1, false, 2},  {1, 1, true, 1}, {7, 3, false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bs << "x" << c.sp << " alpha " << c.alpha);
        EXPECT_EQ(ico_bit_count(c.bs, c.sp, c.alpha), c.expected);
    }
}

TEST(WriteParams, KeyColourAlphaFollowsTheWeightedDistance)
{
    auto b_owner = rgb_image(4, 1, TRGB{255, 255, 255});
    TIXBitmap& b = *b_owner;
    b.SetPixels_ix24RGB(1, 0, TRGB{250, 250, 250});
    b.SetPixels_ix24RGB(2, 0, TRGB{0, 0, 0});
    b.SetPixels_ix24RGB(3, 0, rgb(255, 255, 254));  // blue off by one: 11 / 10 rounds to 1
    // With differences of 5 in each channel the expected alpha is 50, which fits weights that sum
    // to 100: 5 * 100 / 10. Black would give 2550 the same way and is held at 255.
    key_colour_alpha(b, TRGB{255, 255, 255});
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.GetAlpha(0, 0), 0);
    EXPECT_EQ(b.GetAlpha(1, 0), 50);
    EXPECT_EQ(b.GetAlpha(2, 0), 255);
    EXPECT_EQ(b.GetAlpha(3, 0), 1);
}

TEST(WriteParams, KeyColourAlphaMakesGrayPagesTrueColour)
{
    TIXBitmap g(2, 2, ix8g);
    // The fill equals the key in all three channels, so the converted page must be fully
    // transparent.
    g.Fill(128);
    key_colour_alpha(g, TRGB{128, 128, 128});
    EXPECT_EQ(g.PixelFormat(), ix24RGB);
    EXPECT_EQ(g.GetAlpha(1, 1), 0);
}

TEST(WriteParams, NearestColourScansColumnsFirst)
{
    // Two pixels at the same distance (10) from the target: the one further
    // left wins, and within one column the higher one.
    const TRGB red = rgb(10, 0, 0), green = rgb(0, 10, 0), target = rgb(5, 5, 0);
    auto left_owner = rgb_image(3, 3, TRGB{255, 255, 255});
    TIXBitmap& left = *left_owner;
    // Red sits in the top row but in column 2, so a scan by rows would meet it first. Green in
    // column 1 must win, and its g of 10 tells it from red's 0.
    left.SetPixels_ix24RGB(2, 0, red);
    left.SetPixels_ix24RGB(1, 2, green);
    EXPECT_EQ(nearest_pixel_colour(left, target).g, 10);

    auto column_owner = rgb_image(3, 3, TRGB{255, 255, 255});
    TIXBitmap& column = *column_owner;
    column.SetPixels_ix24RGB(1, 2, red);
    column.SetPixels_ix24RGB(1, 1, green);
    EXPECT_EQ(nearest_pixel_colour(column, target).g, 10);

    // Green at (1, 1) is visited before red at (1, 2), so an earlier pixel must still give way to
    // a closer one.
    const TRGB exact = nearest_pixel_colour(column, red);
    EXPECT_EQ(exact.r, 10);
    EXPECT_EQ(exact.g, 0);
}

TEST(WriteParams, ColourCountAndOpaqueAlpha)
{
    auto b_owner = rgb_image(3, 2, rgb(1, 2, 3));
    TIXBitmap& b = *b_owner;
    EXPECT_EQ(count_colours(b), 1);
    // The same three values with red and blue swapped must count as a second colour.
    b.SetPixels_ix24RGB(2, 1, rgb(3, 2, 1));
    EXPECT_EQ(count_colours(b), 2);
    EXPECT_FALSE(alpha_all_opaque(b)) << "no alpha channel";
    b.AlphaChannel();
    EXPECT_TRUE(alpha_all_opaque(b));
    // A single pixel one step below 255 is enough to make the answer false.
    b.SetAlpha(0, 0, 254);
    EXPECT_FALSE(alpha_all_opaque(b));
    EXPECT_EQ(bottom_left_colour(b).r, 1);
}

} // namespace
