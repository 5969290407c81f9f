// The stylize looks against ImageMagick's colour matrix, the tone curves and
// vignettes by their own definitions, and the recipes.
#include "../engine/engine_test_util.h"
#include "../engine2/run_util.h"

#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_stylize.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using namespace tv;

/// The page's samples in the order red, green, blue.
std::string rgb_bytes(TIXBitmap& b)
{
    // The same layout as ImageMagick's raw rgb output, three bytes per pixel row by row, so the
    // two strings can be compared directly.
    std::string s;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TRGB c = b.GetPixels(x, y);
            s += char(c.r);
            s += char(c.g);
            s += char(c.b);
        }
    return s;
}

int max_diff(const std::string& a, const std::string& b)
{
    // 256 is more than two bytes can differ, so an empty or cut-off result fails under any
    // tolerance.
    if (a.size() != b.size() || a.empty())
        return 256;
    int m = 0;
    // Plain char may be signed: without the casts a sample of 200 would count as -56.
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i]))));
    return m;
}

bool load(const std::string& file, TIXBitmap& b)
{
    // LoadFromFile gives no result that is used here; a failed load shows in Aborting.
    auto io = TImageIO::CreateFromBitmap(&b);
    io->LoadFromFile(file);
    return !io->Aborting();
}

/// A photo-like page and its file, made by ImageMagick.
class Looks : public ::testing::Test {
protected:
    tvtest::Scratch s;
    // Needs s to be declared before it, since its initialiser calls s.path.
    std::string photo = s.path("photo.png");
    void SetUp() override
    {
        // The fixed seed gives every test the same picture. If this fails, gtest does not run the
        // test body.
        ASSERT_TRUE(tvtest::sh("/usr/bin/convert -seed 7 -size 48x32 plasma:fractal -blur 0x1 -depth 8 " +
                               plat::shell_quote(photo)));
    }
    /// ImageMagick's result of the operations on the photo, red, green, blue.
    std::string magick(const std::string& ops)
    {
        const std::string raw = s.path("m.rgb");
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a string.
        EXPECT_TRUE(tvtest::sh("/usr/bin/convert " + plat::shell_quote(photo) + " " + ops + " -depth 8 " +
                               plat::shell_quote("rgb:" + raw)));
        return plat::read_file_bytes(raw).value_or("");
    }
};

TEST_F(Looks, EveryMatrixLookMatchesTheWeightedColourMatrix)
{
    for (int preset = 1; preset < kStylizeMatrixCount; ++preset)
        for (int strength : {20, 100}) {
            const TStylizeMatrix& p = stylize_matrix_presets[preset];
            SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(strength));
            // The preset value weighs itself: 1 + (m - 1) m s / 100 on the
            // diagonal, m m s / 100 elsewhere, the offset by s / 100.
            std::string m;
            // ImageMagick takes a 6 x 6 matrix with the offset in the last column, while the
            // preset keeps it at index 4. The other rows stay identity. At strength 100 a preset
            // value of 0.5 gives 1 - 0.5 x 0.5 = 0.75 on the diagonal and 0.25 elsewhere.
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j) {
                    double v = i == j ? 1 : 0;
                    if (i < 3 && j < 3) {
                        const double c = p.m[i][j];
                        v = i == j ? 1 + (c - 1) / 100 * c * strength : c / 100 * c * strength;
                    } else if (i < 3 && j == 5) {
                        v = p.m[i][4] * strength / 100.0;
                    }
                    m += std::to_string(v) + " ";
                }
            TIXBitmap page;
            ASSERT_TRUE(load(photo, page));
            ASSERT_EQ(edit_stylize2(page, preset, strength), 0);
            // A difference of one level is allowed for the rounding of two separate
            // implementations.
            EXPECT_LE(max_diff(rgb_bytes(page), magick("-color-matrix '" + m + "'")), 1);
        }
}

TEST_F(Looks, StrengthIsCutToEvenAndBadPresetsFail)
{
    TIXBitmap page, other;
    ASSERT_TRUE(load(photo, page));
    const std::string before = rgb_bytes(page);
    // Both are cut to 0, which turns every matrix into the identity.
    for (int strength : {0, 1}) {
        EXPECT_EQ(edit_stylize2(page, 10, strength), 0);
        EXPECT_EQ(rgb_bytes(page), before) << strength;
    }
    // The page still holds the photo after the two calls above, so both copies start equal. Then
    // 25 is cut to 24 and the results must match.
    other.Assign(&page);
    edit_stylize2(page, 10, 25);
    edit_stylize2(other, 10, 24);
    EXPECT_EQ(rgb_bytes(page), rgb_bytes(other));

    // The table has no record outside 0 to 29: the line fails, the page stays.
    TIXBitmap gray;
    // An 8-bit gray page shows whether a call got as far as the conversion to 24 bit, which a
    // refused preset must not reach.
    gray.Allocate(4, 4, ix8g);
    gray.Fill(9);
    for (int preset : {-1, 30, 1000}) {
        EXPECT_EQ(edit_stylize2(gray, preset, 100), 1) << preset;
        EXPECT_EQ(gray.PixelFormat(), ix8g);
    }
    // Look 0 is none: not even the pixel format changes.
    EXPECT_EQ(edit_stylize2(gray, 0, 100), 0);
    EXPECT_EQ(gray.PixelFormat(), ix8g);
    // "Invert" at 100: 3c + 255 is white.
    EXPECT_EQ(edit_stylize2(gray, 29, 100), 0);
    EXPECT_EQ(gray.PixelFormat(), ix24RGB);
    // The page was filled with 9, so 3 x 9 + 255 = 282 is clipped to 255.
    EXPECT_EQ(gray.GetPixels(2, 2).g, 255);
}

TEST(StylizeSteps, AnEmptyPageStaysEmpty)
{
    for (int recipe = 1; recipe <= 13; ++recipe) {
        TIXBitmap empty;
        // Unlike the split family, these return 0 for an empty page.
        EXPECT_EQ(edit_stylize(empty, recipe), 0);
        EXPECT_EQ(edit_stylize2(empty, recipe, 100), 0);
        EXPECT_TRUE(empty.IsEmpty());
    }
}

TEST(StylizeSteps, CurvesAndLevels)
{
    TIXBitmap ramp;
    // Pixel x holds level x, so reading column x after a step gives that step's output for the
    // level x. The steps work in place, so each one starts from a new copy of the ramp.
    ramp.Allocate(256, 1, ix24RGB);
    for (int x = 0; x < 256; ++x)
        ramp.SetPixels(x, 0, TRGB{std::uint8_t(x), std::uint8_t(x), std::uint8_t(x)});
    const std::string identity = rgb_bytes(ramp);

    TIXBitmap b;
    b.Assign(&ramp);
    stylize_brightness_curve(b, 0);
    EXPECT_EQ(rgb_bytes(b), identity) << "a brightness curve of 0 is the straight line";

    b.Assign(&ramp);
    stylize_brightness_curve(b, 20);
    // The ends are left out: 255 has no room to rise.
    for (int x = 1; x < 255; ++x)
        EXPECT_GT(b.GetPixels(x, 0).r, x) << x;

    for (int n : {2, 5, 80}) {
        b.Assign(&ramp);
        stylize_posterize(b, float(n));
        // The set is sorted, so its first and last entries are the darkest and the brightest
        // level. Whatever n is, they must stay 0 and 255; with n = 2 nothing else is left.
        std::set<int> levels;
        for (int x = 0; x < 256; ++x)
            levels.insert(b.GetPixels(x, 0).r);
        EXPECT_EQ(int(levels.size()), n);
        EXPECT_EQ(*levels.begin(), 0);
        EXPECT_EQ(*levels.rbegin(), 255);
    }
    b.Assign(&ramp);
    stylize_posterize(b, 1);
    EXPECT_EQ(rgb_bytes(b), identity) << "one level would divide by zero";

    // One channel only: red lifted by the curve, green and blue as they were.
    b.Assign(&ramp);
    stylize_curve_red(b, 0, 0, 0, 128, 128, 255, 255, 255);
    EXPECT_GT(b.GetPixels(100, 0).r, 100);
    EXPECT_EQ(b.GetPixels(100, 0).g, 100);
    EXPECT_EQ(b.GetPixels(100, 0).b, 100);

    // The ends of a curve hold the levels beyond them.
    b.Assign(&ramp);
    // The arguments are four points as x, y pairs. The curve runs from (20, 0) to (200, 230), so
    // level 10 gets 0 and level 240 gets 230.
    stylize_curve(b, 20, 0, 90, 120, 186, 144, 200, 230);
    EXPECT_EQ(b.GetPixels(10, 0).r, 0);
    EXPECT_EQ(b.GetPixels(240, 0).r, 230);

    std::vector<float> t;
    // The last two arguments set the output at the curve's two ends, here 50 at level 0 and 200 at
    // level 255.
    bezier_curve_lut(t, 0, 0, 0, 0, 255, 255, 255, 255, 50, 200);
    // The table is longer than the 256 levels, and entries beyond the curve stay 0.
    EXPECT_EQ(t.size(), 999u);
    EXPECT_EQ(t[0], 50);
    EXPECT_EQ(t[255], 200);
    EXPECT_EQ(t[300], 0) << "no sample reaches past the curve's end";
}

TEST(StylizeSteps, VignettesKeepTheCentreDisc)
{
    for (bool gamma : {false, true}) {
        SCOPED_TRACE(gamma ? "gamma vignette" : "vignette");
        TIXBitmap b;
        b.Allocate(100, 100, ix24RGB);
        b.Fill(0xC8C8C8);
        if (gamma)
            stylize_gamma_vignette(b, 50, 100);
        else
            stylize_vignette(b, 50, 100);
        // D - R = 70.7 - 50: pixels within 20.7 of the centre never change.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const double L = std::hypot(50 - x, 50 - y);
                // The limit sits a little inside 20.7 so that no pixel right on the edge decides
                // the test. ASSERT stops at the first wrong pixel instead of reporting thousands.
                if (L <= 20.5) {
                    ASSERT_EQ(b.GetPixels(x, y).r, 200) << x << "," << y;
                }
            }
        // The corner (0, 0) is 70.7 from the centre, the farthest of all pixels.
        EXPECT_LT(b.GetPixels(0, 0).r, 200) << "the corners darken";

        TIXBitmap z;
        z.Allocate(10, 10, ix24RGB);
        z.Fill(0xC8C8C8);
        gamma ? stylize_gamma_vignette(z, 0, 100) : stylize_vignette(z, 0, 100);
        EXPECT_EQ(z.GetPixels(0, 0).r, 200) << "a radius of 0 changes nothing";
    }
}

TEST_F(Looks, RecipesRepeatButForNoise)
{
    TIXBitmap src;
    ASSERT_TRUE(load(photo, src));
    const std::string before = rgb_bytes(src);
    // Runs one past each end of the recipes 1 to 13. Numbers 0 and 14 return 0 and change nothing,
    // whereas edit_stylize2 fails on a preset outside its table.
    for (int recipe = 0; recipe <= 14; ++recipe) {
        SCOPED_TRACE(recipe);
        TIXBitmap a, b;
        a.Assign(&src);
        b.Assign(&src);
        EXPECT_EQ(edit_stylize(a, recipe), 0);
        EXPECT_EQ(edit_stylize(b, recipe), 0);
        ASSERT_EQ(a.Width(), 48);
        ASSERT_EQ(a.Height(), 32);
        // These two add random noise, so two runs may differ and are not compared.
        const bool noisy = recipe == 1 || recipe == 9;
        const bool none = recipe == 0 || recipe == 14;
        if (!noisy) {
            EXPECT_EQ(rgb_bytes(a), rgb_bytes(b));
        }
        // Checks both directions at once: recipes 1 to 13 must change the photo, and 0 and 14 must
        // not.
        EXPECT_EQ(rgb_bytes(a) == before, none);
    }
}

} // namespace
