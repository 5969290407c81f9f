// Filter and distortion actions: blurs, sharpening, noise, JPEG repair and
// the effects that move pixels.
#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_support.h"

#include "engine/core/declare.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"
#include "platform/random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tv {

using namespace edit;

namespace {

/// A source index outside 0 .. n - 1 wrapped back onto the page.
int wrap(std::int64_t i, int n)
{
    // Both remainders lie in 0 .. n - 1, so the result is a valid index for n of 1 or more. Past
    // the end, index 12 on a width of 10 gives 2.
    if (i < 0)
        return n - static_cast<int>((-i) % n) - 1;
    if (i > n - 1)
        return static_cast<int>(i % n);
    return static_cast<int>(i);
}

/// Bilinear sample of the copy at a point, the indices wrapping round the
/// page; the pixel keeps its colour where the point is no number.
TRGB sample_wrapped(TPagePixels& src, float sx, float sy, const TRGB& self)
{
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return self;
    // Far outside the page only the place on the repeated page matters.
    if (std::fabs(sx) > 1e9f)
        sx = std::fmod(sx, static_cast<float>(src.w));
    if (std::fabs(sy) > 1e9f)
        sy = std::fmod(sy, static_cast<float>(src.h));
    // The index was cut towards zero, so the fraction is taken differently for each sign: 2.25
    // gives weights 0.75 and 0.25, while -2.25 gives 0.25 and 0.75. The two add up to 1.
    const auto weights = [](float s, std::int64_t i, float& w0, float& w1) {
        if (s >= 0) {
            w1 = s - static_cast<float>(i);
            w0 = 1.0f - w1;
        } else {
            w0 = static_cast<float>(i) - s;
            w1 = 1.0f - w0;
        }
    };
    // Converting a float beyond the 64-bit range is undefined; the checks above have ruled out
    // such values and infinities.
    const auto ix = static_cast<std::int64_t>(sx), iy = static_cast<std::int64_t>(sy);
    float wx0, wx1, wy0, wy1;
    weights(sx, ix, wx0, wx1);
    weights(sy, iy, wy0, wy1);
    const int x0 = wrap(ix, src.w), y0 = wrap(iy, src.h);
    // At the last column this gives 0, so the right neighbour is the first column again. On a page
    // one pixel wide both neighbours are that pixel.
    const int x1 = x0 + 1 >= src.w ? src.w - x0 - 1 : x0 + 1;
    const int y1 = y0 + 1 >= src.h ? src.h - y0 - 1 : y0 + 1;
    const TRGB &a = src.at(x0, y0), &b = src.at(x1, y0), &c = src.at(x0, y1), &d = src.at(x1, y1);
    const float wa = wx0 * wy0, wb = wx1 * wy0, wc = wx0 * wy1, wd = wx1 * wy1;
    return TRGB{round255(a.b * wa + b.b * wb + c.b * wc + d.b * wd), round255(a.g * wa + b.g * wb + c.g * wc + d.g * wd),
                round255(a.r * wa + b.r * wb + c.r * wc + d.r * wd)};
}

/// Each pixel of the page from the copy at the point map(x, y, sx, sy) gives;
/// map returns false where the pixel's own colour stays.
template <typename F>
void resample_points(TIXBitmap& page, F&& map)
{
    page_to_24bit(page);
    TPagePixels src = read_pixels(page);
    // Results go into a second copy, so that sampling sees only original pixels. As it starts
    // equal to the source, pixels for which map returns false keep their colour.
    TPagePixels dst = src;
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x) {
            float sx, sy;
            if (map(x, y, sx, sy))
                dst.at(x, y) = sample_wrapped(src, sx, sy, src.at(x, y));
        }
    write_pixels(dst, page);
}

/// Noise: with one value per pixel (mono) the same on all three channels.
int add_noise(TIXBitmap& page, int amount, bool mono)
{
    // The spread shrinks with the square root of edit_scale: amount 20 at scale 4 gives n = 30.
    // Subtracting half of it centres the draws, so 0 .. 29 becomes -15 .. 14.
    const int n = round_even(3.0 * amount / std::sqrt(edit_scale));
    page_to_24bit(page);
    const int half = n / 2;
    std::vector<int> draws;
    each_row(page, [&](TRGB* row, int w) {
        const std::size_t per = mono ? 1 : 3;
        draws.resize(per * static_cast<std::size_t>(w));
        // One row's draws at once: another worker's draws fall between rows.
        random_below(n, draws.data(), draws.size());
        for (int x = 0; x < w; ++x) {
            const int* d = draws.data() + per * static_cast<std::size_t>(x);
            // In mono mode the three channels read the same draw, so the pixel gets lighter or
            // darker by one amount. Otherwise three consecutive draws are used.
            const int db = d[0] - half, dg = d[mono ? 0 : 1] - half, dr = d[mono ? 0 : 2] - half;
            TRGB& c = row[x];
            c = TRGB{clamp255(c.b + db), clamp255(c.g + dg), clamp255(c.r + dr)};
        }
    });
    return 0;
}

/// The three ripples differ in the offset each next pixel of a row gets.
enum class TRipple { random, tooth, triangle };

int ripple(TIXBitmap& page, int amount, TRipple kind)
{
    const int a = scaled(amount);
    // Amounts below 1 would start past the bottom row.
    if (a < 1 || !has_size(page))
        return 0;
    page_to_24bit(page);
    TPagePixels p = read_pixels(page);
    // The largest shift is held to half the page height, which keeps the starting row below from
    // being negative.
    const int c = std::min(p.h / 2, a);
    if (kind == TRipple::random)
        random_reseed();
    std::vector<TRGB> line(static_cast<std::size_t>(p.w));
    std::vector<int> draws(static_cast<std::size_t>(p.w));
    // Starting at p.h - c - 1 keeps y + o on the page. Going upwards matters: a row writes only to
    // itself and to rows below it, so the rows still to be read hold their original pixels.
    for (int y = p.h - c - 1; y >= 0; --y) {
        // The row is copied first because its own pixels are overwritten while it is spread out.
        std::copy(p.row(y), p.row(y) + p.w, line.begin());
        if (kind == TRipple::random)
            random_below(c, draws.data(), draws.size());
        int o = 0, up = 1;
        for (int x = 0; x < p.w; ++x) {
            // Only the low eight bits of the offset count, so 256 means no shift. The first pixel
            // of a row is written with offset 0.
            p.at(x, y + (o & 0xFF)) = line[static_cast<std::size_t>(x)];
            switch (kind) {
            case TRipple::random: o = draws[static_cast<std::size_t>(x)]; break;
            // With c = 3 the offsets run 0, 1, 2, 3, 0, 1 and so on.
            case TRipple::tooth: o = o + 1 > c ? 0 : o + 1; break;
            case TRipple::triangle:
                // With c = 3 the offsets run 0, 1, 2, 3, 2, 1, 0, 1. The clamp matters when c is
                // 0, where a step after turning round would otherwise leave the range.
                if (o + up > c || o + up < 0) {
                    up = -up;
                    o = std::clamp(o + up, 0, c);
                } else {
                    o += up;
                }
                break;
            }
        }
    }
    write_pixels(p, page);
    return 0;
}


/// Reflects an index into 0 .. n - 1 about the end pixels, as often as the
/// reach of the coarsest scale needs on a small page.
int mirror(int i, int n)
{
    // The period would be 0 here, and the remainder below a division by zero.
    if (n == 1)
        return 0;
    // With n = 5 the period is 8: index 5 goes to 3, and index -2 goes to 6 and then to 2. The end
    // pixels are not repeated.
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0)
        i += period;
    return i > n - 1 ? period - i : i;
}

/// One scale of the a-trous smoothing, src to dst: the columns with the
/// weights 1, 2, 1 at distance h, then the rows in place.
void smooth(const float* src, float* dst, float* line, int w, int hgt, int h)
{
    // src and dst must be different planes, since the first pass reads source rows above and below
    // the one it writes. line needs room for w values; it holds the untouched row while the second
    // pass overwrites it. The weights are divided by 4, so flat areas keep their value.
    const auto W = static_cast<std::size_t>(w);
    for (int y = 0; y < hgt; ++y) {
        const float* up = src + W * static_cast<std::size_t>(mirror(y - h, hgt));
        const float* mid = src + W * static_cast<std::size_t>(y);
        const float* down = src + W * static_cast<std::size_t>(mirror(y + h, hgt));
        float* out = dst + W * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < W; ++x)
            out[x] = (up[x] + 2.0f * mid[x] + down[x]) * 0.25f;
    }
    for (int y = 0; y < hgt; ++y) {
        float* row = dst + W * static_cast<std::size_t>(y);
        std::copy(row, row + w, line);
        for (int x = 0; x < w; ++x)
            row[x] = (line[mirror(x - h, w)] + 2.0f * line[x] + line[mirror(x + h, w)]) * 0.25f;
    }
}

// Shrinks a difference towards 0 by t and drops it when it is no larger. With t = 3, 5 becomes 2,
// -5 becomes -2, and 2 becomes 0.
float soft_threshold(float d, float t) { return d < -t ? d + t : d > t ? d - t : 0.0f; }

} // namespace

int edit_blur(TIXBitmap& page, double radius)
{
    // A radius of 6 at edit_scale 2 is blurred with 3.
    proc_on(page)->Blur(radius / edit_scale);
    return 0;
}

int edit_gaussian_blur(TIXBitmap& page, int intensity)
{
    auto proc = proc_on(page);
    if (page.PixelFormat() == ix1g)
        proc->ConvertTo24Bit();
    proc->Blur(scaled(intensity) / 5.0);
    return 0;
}

int edit_split_blur(TIXBitmap& page, int distance)
{
    const int a = scaled(distance);
    // A negative distance would read outside the page.
    if (a < 1 || !has_size(page))
        return 0;
    page_to_24bit(page);
    TPagePixels p = read_pixels(page);
    // The average is written into the same pixels it reads from, so neighbours above and to the
    // left may already be averaged while those below are not. The order of the loops is part of
    // the effect.
    for (int y = 0; y < p.h; ++y) {
        // A neighbour off the page is replaced by the pixel's own row or column. The sum is 64-bit
        // because y + a could pass the int range for a huge distance.
        const int above = y - a < 0 ? y : y - a, below = std::int64_t(y) + a >= p.h ? y : y + a;
        for (int x = 0; x < p.w; ++x) {
            const int left = x - a < 0 ? x : x - a, right = std::int64_t(x) + a >= p.w ? x : x + a;
            const TRGB &al = p.at(left, above), &bl = p.at(left, below), &ar = p.at(right, above),
                       &br = p.at(right, below);
            // The new pixel is built completely before it is stored, which matters because near an
            // edge one of the four references can be the pixel being written. The shift rounds
            // down: a sum of 43 gives 10.
            p.at(x, y) = TRGB{static_cast<std::uint8_t>((al.b + bl.b + ar.b + br.b) >> 2),
                              static_cast<std::uint8_t>((al.g + bl.g + ar.g + br.g) >> 2),
                              static_cast<std::uint8_t>((al.r + bl.r + ar.r + br.r) >> 2)};
        }
    }
    write_pixels(p, page);
    return 0;
}

int edit_sharpen(TIXBitmap& page, int intensity)
{
    proc_on(page)->Sharpen(scaled(intensity), 4);
    return 0;
}

int edit_auto_sharp(TIXBitmap& page)
{
    proc_on(page)->AutoSharp(68, 0.035);
    return 0;
}

int edit_unsharp_mask(TIXBitmap& page, int amount)
{
    proc_on(page)->UnsharpMask(4, amount / 20.0 / edit_scale, 0.05);
    return 0;
}

int edit_color_noise(TIXBitmap& page, int amount) { return add_noise(page, amount, false); }
int edit_mono_noise(TIXBitmap& page, int amount) { return add_noise(page, amount, true); }

// Works channel by channel: it splits the square-root values into detail at four scales, shrinks
// the small differences that look like noise, adds the rest back, and sharpens the page at the
// end.
int edit_jpeg_repair(TIXBitmap& page, const std::string& strength, const std::string& sharpen)
{
    int given = 0;
    // A strength of "12" gives 120, and text that is no number gives 100. The sharpening is halved
    // as an integer, so "7" gives 3, which is also its default.
    const float s = str_to_int_strict(strength, given) ? given * 10.0f : 100.0f;
    const int level = str_to_int_strict(sharpen, given) ? given / 2 : 3;
    if (!has_size(page))
        return 0;
    page_to_24bit(page);
    const int w = page.Width(), h = page.Height();
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<float> buffer(3 * n + static_cast<std::size_t>(w) + static_cast<std::size_t>(h));
    std::vector<float> line(static_cast<std::size_t>(std::max(w, h)));
    // The first plane holds the input and then gathers the kept detail; the other two take turns
    // as source and target of the smoothing.
    float* const planes[3] = {buffer.data(), buffer.data() + n, buffer.data() + 2 * n};
    static constexpr float kNoise[4] = {0.8002f, 0.2735f, 0.1202f, 0.0585f};
    // Red, green, blue: the bytes 2, 1, 0 of a pixel.
    for (const int channel : {2, 1, 0}) {
        float* first = planes[0];
        // Values are stored as square roots: 200 gives sqrt(200 * 131072) = 5120. The thresholds
        // below apply on this scale.
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = page.ScanLine(y);
            for (int x = 0; x < w; ++x)
                first[static_cast<std::size_t>(y) * w + x] = std::sqrt(row[3 * x + channel] * 131072.0f);
        }
        const float* src = first;
        float* dst = nullptr;
        // The smoothing distance doubles from 1 to 8. Each round takes as detail what the
        // smoothing removed, and its smoothed plane is the next round's source.
        for (int j = 0; j < 4; ++j) {
            dst = planes[1 + (j & 1)];
            smooth(src, dst, line.data(), w, h, 1 << j);
            // The threshold falls as the scale grows: at the default s of 100 it runs from 80.02
            // down to 5.85, so fine detail is cut hardest.
            const float t = s * kNoise[j];
            for (std::size_t i = 0; i < n; ++i) {
                const float d = soft_threshold(src[i] - dst[i], t);
                // In the first round src and first are the same plane. The difference is computed
                // before the slot is overwritten, and from then on detail is added up.
                first[i] = j == 0 ? d : first[i] + d;
            }
            src = dst;
        }
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = page.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                // After the loop dst is the coarsest smoothed plane. With thresholds of 0 this sum
                // would give back the input.
                const float v = first[i] + dst[i];
                // Undoes the square root: 5120 squared over 65536 is 400, and half of that is the
                // original 200.
                const int q = round_even(std::clamp(v * v / 65536.0f, 0.0f, 65535.0f));
                row[3 * x + channel] = clamp255(q >> 1);
            }
        }
    }
    // Sharpening comes after the three channels are written back, so it works on the cleaned page.
    proc_on(page)->Sharpen(level, 3);
    return 0;
}

int edit_fisheye(TIXBitmap& page, int amount)
{
    if (!has_size(page))
        return 0;
    const float cx = page.Width() / 2.0f, cy = page.Height() / 2.0f;
    // R sets the strength and grows with the page width: a width of 1100 and an amount of 55 give
    // 1111. The farther R lies beyond the page, the closer the effect comes to a plain
    // enlargement.
    const float R = static_cast<float>(page.Width()) * (static_cast<float>(amount) / 55.0f + 0.01f);
    resample_points(page, [&](int x, int y, float& sx, float& sy) {
        const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        // The magnification has no value on the circle of radius R.
        if (r == R)
            return false;
        // The centre maps to itself; the division by r below would fail there.
        if (r == 0.0f) {
            sx = cx, sy = cy;
            return true;
        }
        // This equals r / (2 * (1 - r / R)). With R = 200 a pixel 50 from the centre shows the
        // point at 33.3, so the middle is enlarged; at 100 it shows itself, and farther out it
        // reaches beyond its own place.
        const float k = (1.0f / (1.0f - r / R) - 1.0f) * R / 2.0f;
        sx = cx + dx * k / r;
        sy = cy + dy * k / r;
        return true;
    });
    return 0;
}

int edit_twist(TIXBitmap& page, int amount)
{
    if (!has_size(page))
        return 0;
    // The turn is rounded to whole degrees and then to whole radians: 50 gives 180 degrees and T =
    // 3. Amounts from -7 to 7 round to 0 and leave the page alone.
    const double T = std::nearbyint(std::nearbyint(amount * 360.0 / 100.0) * std::numbers::pi / 180.0);
    // No turn: the rounding of the polar round trip must not move pixels.
    if (T == 0)
        return 0;
    const int W = page.Width(), H = page.Height();
    const float D = std::sqrt(static_cast<float>(W - 1) * (W - 1) + static_cast<float>(H - 1) * (H - 1));
    const float cx = (W - 1) / 2.0f, cy = (H - 1) / 2.0f;
    resample_points(page, [&](int x, int y, float& sx, float& sy) {
        const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
        const float r = std::sqrt(dx * dx + dy * dy);
        // The centre maps to itself. On a page of one pixel D is 0 as well, and this return comes
        // before the division by D.
        if (r == 0.0f) {
            sx = cx, sy = cy;
            return true;
        }
        float theta;
        // atan covers only the right half of the plane, so half a turn is added for the left, and
        // the vertical line through the centre is handled without dividing by dx.
        if (dx == 0.0f)
            theta = dy > 0 ? std::numbers::pi_v<float> / 2 : -std::numbers::pi_v<float> / 2;
        else
            theta = std::atan(dy / dx) + (dx < 0 ? std::numbers::pi_v<float> : 0.0f);
        // The turn grows with the distance from the centre. A corner lies at half of D, so it is
        // turned by 5 * T radians.
        const float t = theta - static_cast<float>(r / D * 10.0f * T);
        sx = cx + r * std::cos(t);
        sy = cy + r * std::sin(t);
        return true;
    });
    return 0;
}

int edit_mosaic(TIXBitmap& page, int block)
{
    const int n = scaled(block);
    if (n <= 1 || !has_size(page))
        return 0;
    page_to_24bit(page);
    TPagePixels p = read_pixels(page);
    for (int y = 0; y < p.h; ++y) {
        // Each pixel takes the colour of its block's top-left corner: with n = 8, (13, 9) reads
        // (8, 8). Working in place is fine because that corner is only ever copied onto itself.
        const int top = y - y % n;
        for (int x = 0; x < p.w; ++x)
            p.at(x, y) = p.at(x - x % n, top);
    }
    write_pixels(p, page);
    return 0;
}

int edit_tile(TIXBitmap& page, int tiles)
{
    if (tiles <= 0)
        return fail_because(std::to_string(tiles) + " tiles are no tiling: at least 1 is needed");
    if (!has_size(page))
        return 0;
    const int W = page.Width(), H = page.Height();
    // Tiles are at least 5 pixels each way, so a small page gets fewer than asked for. Width and
    // height are divided separately, and the tile keeps roughly the page's shape.
    const int tw = std::max(5, W / tiles), th = std::max(5, H / tiles);
    // Tiles copy only between pages of one pixel format.
    page_to_24bit(page);
    TIXBitmap tile;
    proc_on(page)->ResampleTo(&tile, tw, th, rfLinear, false);
    // A tile of another size than asked for means the resampling failed, and it is reported as a
    // lack of memory.
    if (tile.Width() != tw || tile.Height() != th)
        return fail_no_memory(tw, th);
    if (tile.PixelFormat() != ix24RGB)
        tile.SetPixelFormat(ix24RGB);
    const int n = W / tw, b = H / th;
    const auto put = [&](int x, int y) { tile.CopyRectTo(&page, 0, 0, x, y, tw, th); };
    for (int c = 0; c < b; ++c)
        for (int d = 0; d < n; ++d)
            put(tw * d, th * c);
    // Width 100 with 3 tiles gives tiles of 33 at 0, 33 and 66, so another column starts at 99 and
    // runs past the right edge.
    if (tw * n < W)
        for (int c = 0; c < b; ++c)
            put(tw * n, th * c);
    if (th * b < H)
        for (int d = 0; d < n; ++d)
            put(tw * d, th * b);
    return 0;
}

// Finds outlines on a copy reduced to twice level colours and draws them in black on the
// full-colour page. A level of 0 does nothing.
int edit_trace(TIXBitmap& page, int level)
{
    if (level == 0 || !has_size(page))
        return 0;
    page_to_24bit(page);
    TIXBitmap copy;
    copy.Assign(&page);
    const std::int64_t colours = std::clamp<std::int64_t>(2 * static_cast<std::int64_t>(level), INT32_MIN, INT32_MAX);
    proc_on(copy)->ConvertTo(static_cast<int>(colours), ixThreshold);
    if (copy.PixelFormat() != ix8p)
        copy.SetPixelFormat(ix8p);
    const int W = page.Width(), H = page.Height();
    // Holds one palette index per pixel, so the copy has to be in the 8-bit format set above.
    // Black drawn into p does not disturb the comparisons, which read only this table.
    std::vector<std::uint8_t> index(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    for (int y = 0; y < H; ++y)
        std::copy_n(copy.ScanLine(y), W, index.begin() + static_cast<std::ptrdiff_t>(y) * W);
    TPagePixels p = read_pixels(page);
    const auto at = [&](int x, int y) { return index[static_cast<std::size_t>(y) * W + x]; };
    bool seen = false;
    std::uint8_t ref = 0;
    // The first differing neighbour sets ref for the whole page. From then on the pixel itself is
    // blackened unless it has that index, in which case its neighbour is. With ref 3, a pair of 5
    // and 3 marks the 5 in either order.
    const auto edge = [&](int x, int y, int nx, int ny) {
        const std::uint8_t i = at(x, y), other = at(nx, ny);
        if (other == i)
            return;
        if (!seen) {
            ref = other;
            seen = true;
            p.at(x, y) = TRGB{0, 0, 0};
        } else if (i != ref) {
            p.at(x, y) = TRGB{0, 0, 0};
        } else {
            p.at(nx, ny) = TRGB{0, 0, 0};
        }
    };
    // The last row and column are left out as starting points because each step looks one pixel to
    // the right and one down.
    for (int y = 0; y < H - 1; ++y)
        for (int x = 0; x < W - 1; ++x) {
            edge(x, y, x + 1, y);
            edge(x, y, x, y + 1);
        }
    write_pixels(p, page);
    return 0;
}

int edit_ripple_random(TIXBitmap& page, int amount) { return ripple(page, amount, TRipple::random); }
int edit_ripple_tooth(TIXBitmap& page, int amount) { return ripple(page, amount, TRipple::tooth); }
int edit_ripple_triangle(TIXBitmap& page, int amount) { return ripple(page, amount, TRipple::triangle); }

int edit_spray(TIXBitmap& page, int amount)
{
    const int a = scaled(amount);
    if (a == 0 || !has_size(page))
        return 0;
    page_to_24bit(page);
    TPagePixels p = read_pixels(page);
    // Three random units per pixel of a column: one for the reach d and two for the shifts across
    // and down.
    std::vector<double> u(3 * static_cast<std::size_t>(p.h));
    for (int x = 0; x < p.w; ++x) {
        // One column's draws at once; e and f depend on d, so they come as
        // units scaled here.
        plat::random_units(u.data(), u.size());
        for (int y = 0; y < p.h; ++y) {
            const double* r = u.data() + 3 * static_cast<std::size_t>(y);
            const int d = unit_below(a, r[0]);
            // 2d may pass the int range for huge amounts.
            const auto span = 2 * static_cast<std::int64_t>(d);
            const auto below_span = [&](double u) {
                // The minimum keeps the result below span even if the product rounds up to it.
                // With d = 5 the span is 10 and e runs 0 .. 9, which makes the shift -4 .. 5.
                return span < 1 ? 0 : std::min(span - 1, static_cast<std::int64_t>(u * static_cast<double>(span)));
            };
            const std::int64_t e = below_span(r[1]), f = below_span(r[2]);
            const std::int64_t sx = x + static_cast<std::int64_t>(d) - e, sy = y + static_cast<std::int64_t>(d) - f;
            // A source off the page leaves the pixel as it is. Pixels are read from the buffer
            // being written, so a colour already moved can be moved again.
            if (sx >= 0 && sx < p.w && sy >= 0 && sy < p.h)
                p.at(x, y) = p.at(static_cast<int>(sx), static_cast<int>(sy));
        }
    }
    write_pixels(p, page);
    return 0;
}

// Replaces the first exact occurrence of one picture by another, scanning rows from the top and
// each from the left. Finding nothing is a success with the page unchanged; a picture that cannot
// be loaded or scaled gives 1.
int edit_image_replace(TIXBitmap& page, const std::string& find, const std::string& replacement)
{
    try {
        TIXBitmap needle, patch;
        if (!load_picture(find, needle) || !load_picture(replacement, patch))
            return 1;
        if (!scale_picture(needle) || !scale_picture(patch))
            return 1;
        TIXBitmap copy;
        // The search and the change happen on a 24-bit copy, so without a match the page keeps its
        // own pixel format.
        copy.Assign(&page);
        page_to_24bit(copy);
        page_to_24bit(needle);
        page_to_24bit(patch);
        const int w = needle.Width(), h = needle.Height(), W = copy.Width(), H = copy.Height();
        // An empty picture, or a searched one larger than the page, cannot match. This also keeps
        // the scan limits below from going negative.
        if (!has_size(needle) || !has_size(patch) || w > W || h > H)
            return 0;
        TPagePixels hay = read_pixels(copy), pin = read_pixels(needle);
        // With w = 30 tx is 9, so the side probes lie at columns 9 and 20. The lower limit of 0
        // keeps them inside very small pictures.
        const int tx = std::max(0, w / 3 - 1), ty = std::max(0, h / 3 - 1);
        const int probes[9][2] = {{w / 2, h / 2}, {0, 0},         {w - 1, 0},         {0, h - 1},   {w - 1, h - 1},
                                  {w / 2, ty},    {w - tx - 1, h / 2}, {w / 2, h - ty - 1}, {tx, h / 2}};
        const auto same = [](const TRGB& a, const TRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
        const auto matches = [&](int x, int y) {
            // Nine spread-out pixels are compared first, which rejects a wrong position without
            // going through the whole picture. Only when they agree does the full comparison run,
            // and one differing channel is enough to fail it.
            for (const auto& q : probes)
                if (!same(hay.at(x + q[0], y + q[1]), pin.at(q[0], q[1])))
                    return false;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    if (!same(hay.at(x + i, y + j), pin.at(i, j)))
                        return false;
            return true;
        };
        for (int y = 0; y <= H - h; ++y)
            for (int x = 0; x <= W - w; ++x)
                if (matches(x, y)) {
                    // The patch is placed with its own size, which may differ from that of the
                    // picture found.
                    patch.CopyRectTo(&copy, 0, 0, x, y, patch.Width(), patch.Height());
                    page.Assign(&copy);
                    return 0;
                }
        return 0;
    } catch (const std::exception&) {
        return 1;
    }
}

} // namespace tv
