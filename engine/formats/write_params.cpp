/*
 * Inspects the pixels of a page and works out values for storing it: sample depth, icon depth,
 * JPEG colour space, a key colour and its alpha. The functions share no state and can be called in
 * any order. `key_colour_alpha` is the one that changes the page; the others read it or work on
 * plain numbers. Pages without pixels get a defined answer from the pixel scans instead of an
 * error.
 */
#include "engine/formats/write_params.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tv {

TPageDepth optimum_depth(int colours)
{
    TPageDepth d;
    d.samples_per_pixel = colours <= 256 ? 1 : 3;
    static constexpr int kLimits[] = {3, 5, 9, 17, 33, 65, 129};
    // Stays at 8 when no limit matches, from 129 colours up. Each limit is one more than a power
    // of two: 16 colours pass at 17 and give 4 bits, 17 colours need 5.
    d.bits_per_sample = 8;
    for (int i = 0; i < 7; ++i) {
        if (colours < kLimits[i]) {
            d.bits_per_sample = i + 1;
            break;
        }
    }
    return d;
}

int count_colours(TIXBitmap& page)
{
    const int w = page.Width(), h = page.Height();
    if (w <= 0 || h <= 0)
        return 0;
    // One flag per possible 24-bit colour, so the memory used does not depend on the page size.
    // Alpha plays no part in the count.
    std::vector<bool> seen(1u << 24);
    int n = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TRGB c = page.GetPixels(x, y);
            const unsigned idx = (unsigned(c.r) << 16) | (unsigned(c.g) << 8) | c.b;
            if (!seen[idx]) {
                seen[idx] = true;
                ++n;
            }
        }
    }
    return n;
}

// A page with no pixels counts as black and white.
bool black_and_white_only(TIXBitmap& page)
{
    if (page.PixelFormat() == ix1g)
        return true;
    const int w = page.Width(), h = page.Height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TRGB c = page.GetPixels(x, y);
            const bool black = c.r == 0 && c.g == 0 && c.b == 0;
            const bool white = c.r == 255 && c.g == 255 && c.b == 255;
            if (!black && !white)
                return false;
        }
    }
    return true;
}

// Rounds down to a depth in the list, so 16 bits give 8. Alpha matters only at 24: 8 x 3 with
// alpha gives 32, while 8 x 1 with alpha stays 8.
int ico_bit_count(int bits_per_sample, int samples_per_pixel, bool has_alpha)
{
    int bits = bits_per_sample * samples_per_pixel;
    if (bits == 24 && has_alpha)
        bits = 32;
    if (bits >= 32)
        return 32;
    if (bits >= 24)
        return 24;
    if (bits >= 8)
        return 8;
    if (bits >= 4)
        return 4;
    if (bits >= 2)
        return 2;
    return 1;
}

void key_colour_alpha(TIXBitmap& page, TRGB key)
{
    if (page.PixelFormat() != ix24RGB)
        page.SetPixelFormat(ix24RGB);
    const int w = page.Width(), h = page.Height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const TRGB c = page.GetPixels_ix24RGB(x, y);
            // The weights add up to 100, so a grey difference of 25 gives alpha 250 and 26 is
            // already capped at 255. The key colour itself becomes fully transparent.
            const int sum = 30 * std::abs(c.r - key.r) + 59 * std::abs(c.g - key.g) + 11 * std::abs(c.b - key.b);
            // sum / 10 to the nearest integer, a half to the even neighbour
            int q = sum / 10;
            const int r = sum % 10;
            // Blue off by 5 gives 55 and rounds to 6; off by 15 gives 165 and stays at 16.
            if (r > 5 || (r == 5 && (q & 1)))
                ++q;
            page.SetAlpha(x, y, std::uint8_t(std::min(255, q)));
        }
    }
}

TRGB nearest_pixel_colour(TIXBitmap& page, TRGB target)
{
    TRGB best = target;
    int best_sum = -1;
    const int w = page.Width(), h = page.Height();
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const TRGB c = page.GetPixels(x, y);
            const int sum = std::abs(c.r - target.r) + std::abs(c.g - target.g) + std::abs(c.b - target.b);
            // The strict comparison keeps the first of equal matches, searching column by column
            // from the left. An empty page returns `target`.
            if (best_sum < 0 || sum < best_sum) {
                best_sum = sum;
                best = c;
                if (sum == 0)
                    return best;
            }
        }
    }
    return best;
}

TRGB bottom_left_colour(TIXBitmap& page)
{
    if (page.Width() <= 0 || page.Height() <= 0)
        return TRGB{0, 0, 0};
    return page.GetPixels(0, page.Height() - 1);
}

// False also means that there is no alpha channel at all.
bool alpha_all_opaque(TIXBitmap& page)
{
    TIXBitmap* alpha = page.AlphaChannelOpt();
    if (!alpha)
        return false;
    const int w = alpha->Width(), h = alpha->Height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (alpha->GetPixels_ix8(x, y) != 255)
                return false;
    return true;
}

TIOJPEGColorspace jpeg_colour_space(int option)
{
    switch (option) {
    case 1: return ioJPEG_CMYK;
    case 2: return ioJPEG_RGB;
    case 3: return ioJPEG_YCbCrK;
    case 4: return ioJPEG_GRAYLEV;
    default: return ioJPEG_YCbCr;
    }
}

} // namespace tv
