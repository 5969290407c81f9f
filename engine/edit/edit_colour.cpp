// Colour and tone actions.
#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_support.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixanalysis.h"
#include "imaging/processing/ixtone.h"
#include "imaging/processing/ixwhitebalance.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace tv {

using namespace edit;

namespace {

/// Hue, saturation and value in 0 .. 1 (hexcone), single precision.
struct THsv {
    // h is a fraction of a full turn, not degrees: to_hsv gives 0 or more and below 1, and 0
    // stands in for gray and black, which have no hue.
    float h, s, v;
};

// Returns early for black and for gray, so neither division below meets a zero: black gives 0, 0,
// 0, and gray keeps its value with hue and saturation 0.
THsv to_hsv(const TRGB& c)
{
    const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    THsv o{0.0f, 0.0f, mx / 255.0f};
    if (mx == 0)
        return o;
    const float delta = static_cast<float>(mx - mn);
    o.s = delta / static_cast<float>(mx);
    if (mx == mn)
        return o;
    float h;
    // The largest channel picks the third of the circle, and the difference of the other two
    // places the colour within it. Pure blue gives 4 + 0 = 4 sixths, about 0.667. On a tie red is
    // tested first, then green.
    if (mx == c.r)
        h = (c.g - c.b) / delta;
    else if (mx == c.g)
        h = 2.0f + (c.b - c.r) / delta;
    else
        h = 4.0f + (c.r - c.g) / delta;
    h /= 6.0f;
    // Reds that lean to blue come out negative: red 255, green 0, blue 128 gives -0.084, which
    // becomes 0.916.
    if (h < 0.0f)
        h += 1.0f;
    o.h = h;
    return o;
}

// Inverse of to_hsv, except that h may be any finite number, since only its fraction counts. With
// s at 0 the three channels stay at v, and the hue is ignored.
TRGB from_hsv(float h, float s, float v)
{
    float r = v, g = v, b = v;
    if (s > 0.0f) {
        float h6 = (h - std::floor(h)) * 6.0f;
        // For a tiny negative h the fraction can round up to exactly 1, giving 6.0. That is the
        // same point as 0, and without this line it would fall into the default sector.
        if (h6 >= 6.0f)
            h6 = 0.0f;
        const int i = static_cast<int>(h6);
        const float f = h6 - static_cast<float>(i);
        // p is the lowest channel, q one that falls across the sector and t one that rises. For h
        // 0.5, s 1, v 1 the sector is 3 with f 0, so red is p = 0, green is q = 1 and blue is v =
        // 1: cyan.
        const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
        switch (i) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
        }
    }
    // TRGB is filled in memory order, blue first, here and wherever it is built from a list in
    // braces.
    return TRGB{round255(b * 255.0f), round255(g * 255.0f), round255(r * 255.0f)};
}

/// The shorter way round the hue circle, at most 0.5.
float hue_distance(float a, float b)
{
    // Both hues must lie in 0 .. 1. For 0.95 and 0.05 the plain difference is 0.9, and the way
    // across the zero point is 0.1.
    const float d = std::fabs(a - b);
    return std::min(d, 1.0f - d);
}

TRGB rgb_of(std::uint32_t colour)
{
    // Blue sits in bits 16 to 23 and red in the lowest byte, the same layout edit_transparency
    // builds for its background. Bits above 23 are dropped.
    return TRGB{static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                static_cast<std::uint8_t>(colour)};
}

/// Every channel of every pixel through one table.
void map_levels(TIXBitmap& page, const std::uint8_t (&table)[256])
{
    each_row(page, [&](TRGB* row, int w) {
        // The row is walked as 3 * w bytes, so the page must already be 24-bit. Padding after the
        // last pixel is left alone.
        auto* b = reinterpret_cast<std::uint8_t*>(row);
        for (int i = 0; i < 3 * w; ++i)
            b[i] = table[b[i]];
    });
}

/// A black-and-white page expanded for the operations that need colours.
void expand_bw(TIXBitmap& page)
{
    if (page.PixelFormat() == ix1g)
        proc_on(page)->ConvertTo24Bit();
}

// Stretches the gray levels between two cut points to 0 .. 255 and puts the three channels through
// that one table. cut_percent is the share of pixels that may be lost at each end; high_if_none is
// the upper level if the count never passes the cut.
int auto_levels(TIXBitmap& page, double cut_percent, int high_if_none)
{
    if (!has_size(page))
        return 0;
    page_to_24bit(page);
    TIXHistogram hist{};
    proc_on(page)->GetHistogram(&hist);
    // A page of 1000 x 800 with 0.5 percent gives a cut of 4000 pixels. With a cut of 0 the search
    // stops at the outermost levels that occur at all.
    const double cut = round_even(static_cast<double>(page.Width()) * page.Height() * cut_percent / 100.0);
    int low = 0, high = high_if_none;
    double sum = 0;
    for (int i = 0; i < 256; ++i)
        if ((sum += hist[i].Gray) > cut) {
            low = i;
            break;
        }
    sum = 0;
    for (int i = 255; i >= 0; --i)
        if ((sum += hist[i].Gray) > cut) {
            high = i;
            break;
        }
    // One level can hold both cut points, as on a page of a single gray. There is nothing to
    // stretch then, and the division below would be by zero.
    if (high == low)
        return 0;
    // With low 50 and high 200 the factor is 1.7, so level 100 becomes 85. Levels outside low ..
    // high give results below 0 or above 255, which round255 has to bring back into a byte.
    const double s = 255.0 / (high - low);
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = round255((v - low) * s);
    map_levels(page, table);
    return 0;
}

} // namespace

int edit_transparency(TIXBitmap& page, int red, int green, int blue)
{
    if (!page.HasAlphaChannel() || page.IsEmpty())
        return 0;
    // The blend is made on 24-bit pixels; a page of another format (16-bit,
    // gray with alpha) would otherwise keep its colours unblended.
    page_to_24bit(page);
    // The alpha is copied before RemoveAlphaChannel blends the page onto the background, and
    // assigned back afterwards. The page ends with blended colours and its former alpha.
    auto kept = std::make_unique<TIXBitmap>();
    kept->Assign(page.AlphaChannel());
    // Only the low eight bits of each component count, so 256 acts as 0 and not as 255.
    const TColor background = TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
    page.RemoveAlphaChannel(true, background);
    page.AlphaChannel()->Assign(kept.get());
    return 0;
}

int edit_exposure(TIXBitmap& page, int exposure)
{
    // The product is taken in 64 bits and divided as an integer: an exposure of 50 gives 127, and
    // -50 gives -127.
    const long double e = static_cast<long double>(static_cast<std::int64_t>(exposure) * 255 / 100);
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i) {
        // Exposures far beyond 100 reach an infinite curve; any value past
        // 2^40 limits the entry to 0 or 255 all the same.
        const long double curve = std::clamp((1.0L - std::exp((i / -128.0L) * (e / 128.0L))) * 256.0L, -1e12L, 1e12L);
        const auto r = static_cast<std::int64_t>(std::nearbyintl(curve));
        // The factor 255 - i makes the change fade out towards white, and the curve is 0 at level
        // 0, so both ends stay put. At exposure 50 level 128 has r = 161 and becomes 128 + (161 *
        // 127 >> 8) = 207. A negative r is negated before the shift, so that it rounds towards
        // zero; at -50 level 128 reaches -87 and is clamped to 0.
        const std::int64_t v = e >= 0 ? i + ((r * (255 - i)) >> 8) : i - (((-r) * (255 - i)) >> 8);
        table[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
        // Stopping here leaves the page untouched, because it is converted and written only after
        // the table is complete.
        if (cancel_edit)
            return 1;
    }
    page_to_24bit(page);
    const int w = page.Width(), h = page.Height();
    for (int y = 0; y < h; ++y) {
        std::uint8_t* b = page.ScanLine(y);
        for (int i = 0; i < 3 * w; ++i)
            b[i] = table[b[i]];
        // Stopping here leaves the rows done so far changed and the rest as they were; the result
        // 1 tells the caller that the action did not finish.
        if (cancel_edit)
            return 1;
    }
    return 0;
}

// Cuts half a percent of the pixels at each end.
int edit_auto_colors(TIXBitmap& page) { return auto_levels(page, 0.5, 0); }

// The intensity counts in 200ths of a percent, so 100 cuts 0.5 percent at each end. An intensity
// of 0 still stretches the page, from its darkest occurring level to its lightest.
int edit_auto_enhance(TIXBitmap& page, int intensity) { return auto_levels(page, intensity / 100.0 / 2.0, 255); }

int edit_bc(TIXBitmap& page, int brightness, int contrast)
{
    // The contrast is squared and its sign put back, which makes small settings gentler: 30
    // becomes 9, -50 becomes -25, and 100 stays 100. The square is 64-bit because it can pass the
    // int range, and the clamp holds the result to -100 .. 100.
    const std::int64_t sq = static_cast<std::int64_t>(contrast) * contrast / 100;
    const int c = static_cast<int>(std::clamp<std::int64_t>(contrast > 0 ? sq : -sq, -100, 100));
    expand_bw(page);
    auto proc = proc_on(page);
    proc->Contrast(c);
    proc->IntensityRGBAll(brightness, brightness, brightness);
    return 0;
}

// The test is written as a negated comparison so that a gamma that is no number fails too.
int edit_gamma(TIXBitmap& page, double gamma)
{
    // The operation refuses a gamma of 0 or below: that line fails, the
    // rest of the chain runs.
    if (!(gamma > 0))
        return fail_because("a gamma of " + std::to_string(gamma) + " is not above 0");
    proc_on(page)->GammaCorrect(gamma, ixcAll);
    return 0;
}

// Turns the hue and changes the saturation pixel by pixel, then scales the new colour so that its
// channel mean comes back to the old one.
int edit_hue_sat(TIXBitmap& page, int hue, int saturation)
{
    page_to_24bit(page);
    const float p = static_cast<float>(saturation);
    each_row(page, [&](TRGB* row, int w) {
        for (int x = 0; x < w; ++x) {
            TRGB& c = row[x];
            const int mean = (c.r + c.g + c.b) / 3;
            const THsv o = to_hsv(c);
            // Raising adds sqrt(s) * (1 - s), which is 0 at both ends: grays take on no colour and
            // full colours do not overshoot. At p = 50 a saturation of 0.25 becomes 0.4375.
            // Lowering is proportional: -50 halves it, and -100 leaves gray.
            float s = p > 0 ? o.s + std::sqrt(o.s) * (1.0f - o.s) * p / 100.0f : o.s + p * o.s / 100.0f;
            s = std::clamp(s, 0.0f, 1.0f);
            // A shift of several turns still lands on the circle.
            const std::int64_t deg = round_even(o.h * 360.0f + 360.0f + static_cast<float>(hue));
            // The remainder of a negative number is negative in C++, so 360 is added and the
            // remainder taken again: -30 becomes 330. Hues end on whole degrees, even with a shift
            // of 0.
            const float h = static_cast<float>(((deg % 360) + 360) % 360) / 360.0f;
            const TRGB n = from_hsv(h, s, o.v);
            const int out = (n.r + n.g + n.b) / 3;
            // The integer mean is 0 for black and for channel sums below 3, and it would be the
            // divisor below.
            if (out == 0) {
                c = TRGB{0, 0, 0};
                continue;
            }
            // An old mean of 100 against a new one of 80 gives 1.25 for the three channels. Where
            // a channel would pass 255 the old mean is not fully reached.
            const double k = static_cast<double>(mean) / out;
            c = TRGB{round255(n.b * k), round255(n.g * k), round255(n.r * k)};
        }
    });
    return 0;
}

int edit_hsv(TIXBitmap& page, int hue, int saturation, int value)
{
    proc_on(page)->HSVvar(hue, saturation, value);
    return 0;
}

int edit_rgb(TIXBitmap& page, int red, int green, int blue)
{
    proc_on(page)->IntensityRGBAll(red, green, blue);
    return 0;
}

int edit_invert(TIXBitmap& page)
{
    proc_on(page)->Negative();
    return 0;
}

int edit_change_to(TIXBitmap& page, TChangeTo kind, int colours)
{
    auto proc = proc_on(page);
    // The colour count matters only for the first kind. gray and gray24 share their first two
    // steps, and only gray goes on to reduce the result to 256 colours.
    switch (kind) {
    case TChangeTo::colours: proc->ConvertTo(colours, ixThreshold); break;
    case TChangeTo::true_colour: proc->ConvertTo24Bit(); break;
    case TChangeTo::gray:
        proc->ConvertTo24Bit();
        proc->ConvertToGray();
        proc->ConvertTo(256, ixOrdered);
        break;
    case TChangeTo::gray24:
        proc->ConvertTo24Bit();
        proc->ConvertToGray();
        break;
    case TChangeTo::high: proc->ConvertTo(65535, ixOrdered); break;
    case TChangeTo::negative: proc->Negative(); break;
    }
    return 0;
}

int edit_convert_to_black_white(TIXBitmap& page, int method, int threshold)
{
    auto proc = proc_on(page);
    // threshold is read by method 4 alone. Method 5 yields a gray page and not a two-level one,
    // and an unknown method leaves the page as it is.
    switch (method) {
    case 0: proc->ConvertToBWOrdered(); break;
    case 1: proc->ConvertToBW_FloydSteinberg(); break;
    case 2: proc->ConvertToBWThreshold(-1); break;
    case 3: proc->ConvertToBWThreshold(-2); break;
    case 4: proc->ConvertToBWThreshold(threshold); break;
    case 5:
        proc->ConvertTo24Bit();
        proc->ConvertToGray();
        break;
    default: break;
    }
    return 0;
}

namespace {

/// Scales each channel so that its largest value on the page goes where the
/// reference colour (memory order: blue, green, red) would go to white.
void balance_to(TIXBitmap& page, const std::array<int, 3>& maxes, const std::array<double, 3>& reference)
{
    TIXChannelCoefs coef;
    // A page maximum of 240 against a reference of 200 gives 1.2. The reference must not be 0;
    // both callers hold it to at least 1.
    for (std::size_t c = 0; c < 3; ++c)
        coef[c] = maxes[c] / reference[c];
    IXApplyRGBCoefficients(&page, coef, nullptr, nullptr);
}

} // namespace

int edit_white_balance(TIXBitmap& page, int red, int green, int blue)
{
    if (!has_size(page))
        return 0;
    page_to_24bit(page);
    std::array<int, 3> mn, mx;
    IXChannelRange(&page, mn, mx);
    // The chosen colour is passed blue first, to match the order of the maxima in mx.
    balance_to(page, mx, {double(std::max(1, blue)), double(std::max(1, green)), double(std::max(1, red))});
    return 0;
}

// Works in two passes: the channel maxima set a brightness limit, then the mean colour of the
// pixels above it becomes the reference for balance_to.
int edit_auto_white(TIXBitmap& page)
{
    if (!has_size(page))
        return 0;
    page_to_24bit(page);
    std::array<int, 3> mn, mx;
    IXChannelRange(&page, mn, mx);
    // Lightness (largest + smallest channel) / 2, compared doubled.
    const double bright = 0.9 * (std::max({mx[0], mx[1], mx[2]}) + std::min({mx[0], mx[1], mx[2]}));
    double sum[3] = {0, 0, 0};
    std::int64_t count = 0;
    each_row(page, [&](TRGB* row, int w) {
        for (int x = 0; x < w; ++x) {
            const TRGB& c = row[x];
            if (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b}) <= bright)
                continue;
            sum[0] += c.b;
            sum[1] += c.g;
            sum[2] += c.r;
            ++count;
        }
    });
    // The white reference stays when no pixel passes the limit. That happens on a black page, and
    // on one of pure red, green and blue patches: the limit is 459, yet each pixel reaches only
    // 255.
    std::array<double, 3> reference{255, 255, 255};
    // A channel (nearly) 0 in the bright pixels counts at least 1, as a
    // chosen colour's does, rather than dividing by 0.
    if (count > 0)
        for (std::size_t c = 0; c < 3; ++c)
            reference[c] = std::max(1.0, sum[c] / double(count));
    balance_to(page, mx, reference);
    return 0;
}

int edit_remove_noise(TIXBitmap& page, int largest, bool black_specks)
{
    auto proc = proc_on(page);
    // Pages of another format are reduced to black and white first, and they stay so afterwards.
    if (page.PixelFormat() != ix1g)
        proc->ConvertToBWThreshold(-1);
    proc->RemoveIsolatedPixels(black_specks ? 0 : 1, largest);
    return 0;
}

int edit_photo_filter(TIXBitmap& page, int red, int green, int blue, int density, bool keep_luminosity)
{
    page_to_24bit(page);
    // Gives the share of a channel the filter lets through. 255 gives 1 at any density; 0 at
    // density 50 gives 0.5.
    const auto factor = [&](int colour) {
        return (static_cast<float>(colour) / 255.0f - 1.0f) * static_cast<float>(density) / 100.0f + 1.0f;
    };
    const float fr = factor(red), fg = factor(green), fb = factor(blue);
    each_row(page, [&](TRGB* row, int w) {
        for (int x = 0; x < w; ++x) {
            TRGB& c = row[x];
            const float l = 0.21f * c.r + 0.71f * c.g + 0.07f * c.b;
            float r = c.r * fr, g = c.g * fg, b = c.b * fb;
            if (keep_luminosity) {
                // The small addend keeps the divisions below from dividing by zero on black
                // pixels. Multiplying by l / l2 restores the weighted brightness from before the
                // filter.
                const float l2 = 0.21f * r + 0.71f * g + 0.07f * b + 0.000001f;
                r = static_cast<float>(round_even(r * l / l2));
                g = static_cast<float>(round_even(g * l / l2));
                b = static_cast<float>(round_even(b * l / l2));
            }
            c = TRGB{round255(b), round255(g), round255(r)};
        }
    });
    return 0;
}

// Returns a 24-bit gray picture of the page's size, owned by the caller: 255 is fully selected and
// 0 not at all. The page itself is only read, through a copy.
std::unique_ptr<TIXBitmap> colour_selection_mask(TIXBitmap& page, TRGB target, int tolerance, bool blur)
{
    auto mask = std::make_unique<TIXBitmap>();
    mask->Assign(&page);
    page_to_24bit(*mask);
    if (mask->HasAlphaChannel())
        mask->RemoveAlphaChannel(false, 0);
    try {
        const THsv t = to_hsv(target);
        // A higher tolerance gives a smaller factor and so a wider selection. From 102 on the
        // factor is 0 or negative, and the whole page is selected.
        const float k = static_cast<float>(102 - tolerance);
        each_row(*mask, [&](TRGB* row, int w) {
            for (int x = 0; x < w; ++x) {
                const THsv o = to_hsv(row[x]);
                float r;
                // A nearly gray target has no meaningful hue, so only saturation and value are
                // compared.
                if (t.s < 0.01f) {
                    r = std::sqrt((o.s - t.s) * (o.s - t.s) + (o.v - t.v) * (o.v - t.v)) * k / 50.0f;
                } else {
                    const float dh = hue_distance(t.h, o.h);
                    // Hue carries most of the weight. At tolerance 50 the factor is 52: a hue 0.05
                    // away gives r = 0.25 and a mask of about 190, while 0.1 away gives 0.51 and
                    // falls out.
                    r = std::sqrt(0.96f * dh * dh + 0.02f * (o.s - t.s) * (o.s - t.s) + 0.02f * (o.v - t.v) * (o.v - t.v)) *
                        k / 10.0f;
                }
                // Past one half the pixel drops out altogether, so before blurring the mask holds
                // either 0 or values from about half upwards.
                if (r > 0.5f)
                    r = 1.0f;
                else if (r < 0.0f)
                    r = 0.0f;
                const std::uint8_t m = round255((1.0f - r) * 255.0f);
                row[x] = TRGB{m, m, m};
            }
        });
        // The radius is divided by the shared edit_scale: 2 at scale 1, and 1 at scale 2.
        if (blur)
            proc_on(*mask)->Blur(2.0 / edit_scale);
    } catch (const std::exception&) {
        // Nothing selected rather than a half-made selection.
        mask->Fill(0);
    }
    return mask;
}

namespace {

/// More colours than this make a photo, whose selection edge is softened.
bool many_colours(TIXBitmap& page) { return proc_on(page)->CalcImageNumColors() > 400; }

/// Mixes each pixel of `over` into the page by the mask, over the top-left
/// w x h rectangle; over(x, y, old) gives the pixel's new colour.
template <typename F>
void blend_by_mask(TIXBitmap& page, TIXBitmap& mask, int w, int h, F&& over)
{
    // Page and mask must both be 24-bit and at least w x h in size. Rows taken with GetRow are
    // given back with FreeRow before the next is taken.
    for (int y = 0; y < h; ++y) {
        auto* m = reinterpret_cast<TRGB*>(mask.GetRow(y));
        auto* row = reinterpret_cast<TRGB*>(page.GetRow(y));
        for (int x = 0; x < w; ++x) {
            const float a = m[x].r / 255.0f;
            // Unselected pixels keep their exact bytes, and over is not called for them.
            if (a == 0.0f)
                continue;
            const TRGB n = over(x, y, row[x]);
            TRGB& c = row[x];
            c = TRGB{round255(n.b * a + (1.0f - a) * c.b), round255(n.g * a + (1.0f - a) * c.g),
                     round255(n.r * a + (1.0f - a) * c.r)};
        }
        page.FreeRow(y);
        mask.FreeRow(y);
    }
}

} // namespace

int edit_color_replace(TIXBitmap& page, int r1, int g1, int b1, int r2, int g2, int b2, int tolerance)
{
    page_to_24bit(page);
    // Tolerance is moved off both ends: 0 is treated as 1, and 100 as 99.
    if (tolerance == 0)
        tolerance = 1;
    const TRGB from{clamp255(b1), clamp255(g1), clamp255(r1)}, to{clamp255(b2), clamp255(g2), clamp255(r2)};
    const auto mask = colour_selection_mask(page, from, tolerance == 100 ? 99 : tolerance, many_colours(page));
    const THsv o = to_hsv(from), n = to_hsv(to);
    blend_by_mask(page, *mask, page.Width(), page.Height(), [&](int, int, const TRGB& c) {
        const THsv p = to_hsv(c);
        // Value and saturation are scaled by the ratio of the two colours, which keeps shading.
        // Going from value 0.8 to 0.4, a pixel at 0.6 ends at 0.3. Where the old colour has 0
        // there is no ratio, and the new colour's own figure is used.
        const float v = o.v == 0.0f ? n.v : std::min(1.0f, p.v * n.v / o.v);
        const float s = o.s == 0.0f ? n.s : std::min(1.0f, p.s * n.s / o.s);
        return from_hsv(n.h, s, v);
    });
    return 0;
}

int edit_replace_background(TIXBitmap& page, const std::string& file, bool stretch, std::uint32_t colour,
                            int tolerance)
{
    TIXBitmap picture;
    // A picture that is not there is a failed line, as for the watermarks.
    if (!load_picture(file, picture))
        return 1;
    page_to_24bit(picture);
    page_to_24bit(page);
    // A stretched picture takes the page's size. Otherwise it keeps its own proportions under
    // scale_picture, and a smaller one covers only part of the page.
    if (stretch)
        proc_on(picture)->Resample(page.Width(), page.Height(), rfLinear, false);
    else if (!scale_picture(picture))
        return 1;
    const auto mask = colour_selection_mask(page, rgb_of(colour), tolerance, many_colours(page));
    TPagePixels pic = read_pixels(picture);
    // Picture and page share the top-left corner, and only their overlap is blended; beyond it the
    // page keeps its old background.
    blend_by_mask(page, *mask, std::min(page.Width(), pic.w), std::min(page.Height(), pic.h),
                  [&](int x, int y, const TRGB&) { return pic.at(x, y); });
    return 0;
}

// Moves each level towards 255 by amount / 255 of the remaining distance: with 51, level 100 gains
// 31 and becomes 131. An amount of 0 changes nothing, and 255 gives white.
int edit_lightness(TIXBitmap& page, int amount)
{
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<std::uint8_t>(
            std::clamp<std::int64_t>(v + static_cast<std::int64_t>(255 - v) * amount / 255, 0, 255));
    page_to_24bit(page);
    map_levels(page, table);
    return 0;
}

// The counterpart towards black takes away a share of the level itself: with 51, level 100 becomes
// 80. An amount of 255 gives black.
int edit_darkness(TIXBitmap& page, int amount)
{
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<std::uint8_t>(
            std::clamp<std::int64_t>(v - static_cast<std::int64_t>(v) * amount / 255, 0, 255));
    page_to_24bit(page);
    map_levels(page, table);
    return 0;
}

int edit_solorize(TIXBitmap& page, int level)
{
    const std::int64_t t = 255 - static_cast<std::int64_t>(level) * 255 / 100;
    const float x = 100.0f - static_cast<float>(t) / 7.0f;
    // This comes to 255 * t / 700: about 92.9 at level 0, 46.6 at 50 and 0 at 100. Pixels whose
    // channel mean lies above it are inverted, so at 100 only pure black stays.
    const float threshold = 255.0f - 255.0f * x / 100.0f;
    page_to_24bit(page);
    each_row(page, [&](TRGB* row, int w) {
        for (int i = 0; i < w; ++i) {
            TRGB& c = row[i];
            if ((static_cast<float>(c.b) + c.g + c.r) / 3.0f > threshold)
                c = TRGB{static_cast<std::uint8_t>(255 - c.b), static_cast<std::uint8_t>(255 - c.g),
                         static_cast<std::uint8_t>(255 - c.r)};
        }
    });
    return 0;
}

int edit_posterize(TIXBitmap& page, int level)
{
    const int a = level / 10;
    // Without the special case level 100 would give b = 0 and no output levels; it now matches the
    // levels 90 to 99.
    const float b = a == 10 ? 1.0f : 10.0f - static_cast<float>(a);
    const float n = static_cast<float>(round_even(b * 255.0f / 100.0f));
    const float d = 255.0f / (n - 1.0f), e = 256.0f / n;
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        // Level 50 gives n = 13, e = 19.69 and d = 21.25. Level 100 then falls into step 5 and
        // becomes 106, and 255 falls into step 12 and stays 255.
        const float q = std::floor(std::floor(static_cast<float>(v) / e) * d);
        // Levels far outside 0 .. 100 give no level count, and black.
        table[v] = static_cast<std::uint8_t>(!(q > 0.0f) ? 0 : q > 255.0f ? 255 : static_cast<int>(q));
    }
    page_to_24bit(page);
    map_levels(page, table);
    return 0;
}

} // namespace tv
