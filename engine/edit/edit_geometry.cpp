// Geometry actions: crops, resizes, canvases, borders, shadows, rotation and
// mirroring of the page.
#include "engine/edit/declare_edit.h"
#include "engine/edit/edit_support.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tv {

using namespace edit;

namespace {

/// Where the page's top-left corner goes on a canvas, by anchor 1 to 9
/// (another anchor centres it).
void anchor_origin(int anchor, int canvas_w, int canvas_h, int w, int h, int& x, int& y)
{
    // Out-of-range anchors become 5 here, before the arithmetic below, which only gives a column
    // and row of 0 to 2 for 1 to 9.
    if (anchor < 1 || anchor > 9)
        anchor = 5;
    // Anchors run in rows of three from the top left: anchor 6 gives column 5 % 3 = 2 and row 5 /
    // 3 = 1, the middle of the right edge.
    const int col = (anchor - 1) % 3, row = (anchor - 1) / 3;
    // A page wider than the canvas gets a negative x when centred or right-aligned, which turns
    // the placement into a crop: canvas 100 and page 300, centred, give 50 - 150 = -100. The same
    // holds for y.
    x = col == 0 ? 0 : col == 1 ? canvas_w / 2 - w / 2 : canvas_w - w;
    y = row == 0 ? 0 : row == 1 ? canvas_h / 2 - h / 2 : canvas_h - h;
}

/// The page copied onto a canvas at (x, y), clipped to both; with copy_alpha
/// the page's alpha joins the canvas's alpha channel at the same place.
void put_page(TIXBitmap& page, TIXBitmap& canvas, int x, int y, bool copy_alpha)
{
    page.CopyRectTo(&canvas, 0, 0, x, y, page.Width(), page.Height());
    // The test is on the page's alpha, so a page without one leaves the canvas's alpha as the
    // caller prepared it.
    if (copy_alpha && page.HasAlphaChannel())
        page.AlphaChannel()->CopyRectTo(canvas.AlphaChannel(), 0, 0, x, y, page.Width(), page.Height());
}

/// A canvas in the page's format: pixels copy only between equal formats.
bool make_canvas(TIXBitmap& canvas, std::int64_t w, std::int64_t h, TIXBitmap& like, std::uint32_t colour)
{
    // The size is checked while still 64-bit, since the Allocate call below narrows it to int.
    if (!may_make(like, w, h))
        return false;
    if (!canvas.Allocate(int(w), int(h), like.PixelFormat()) || !has_size(canvas))
        return fail_no_memory(w, h), false;
    // Copied pixels of a palette format are only indexes, so the canvas needs the page's palette
    // for them to keep their colours.
    like.CopyPaletteTo(&canvas);
    canvas.Fill(colour);
    return true;
}

/// The filter number of the resize actions; false for a number that has none.
bool resize_filter(int filter, TResampleFilter& f)
{
    switch (filter) {
    case 0: f = rfLanczos3; return true;
    case 1: f = rfFastLinear; return true;
    case 2: f = rfNone; return true;
    default: return false;
    }
}

/// Resamples to exactly w x h; 1 when the size is no size or the result could
/// not be made (the page then stays as it was).
int resample_to(TIXBitmap& page, int w, int h, TResampleFilter filter)
{
    if (!may_make(page, w, h))
        return 1;
    proc_on(page)->Resample(w, h, filter, false);
    // The outcome is judged by the page's size after the call, so a resample that did not reach
    // exactly w x h is reported as a lack of memory.
    return page.Width() == w && page.Height() == h ? 0 : fail_no_memory(w, h);
}

/// The resize modes on a size: 1 by the height, 2 by the width, 3 fit inside.
template <typename T>
void apply_mode(int mode, int W, int H, T& w, T& h)
{
    // Both ratios are taken before either size is changed, and W and H must not be 0; the callers
    // test that first. For an 800 x 600 page asked to be 400 x 150, rw is 0.5 and rh 0.25: mode 1
    // gives 200 x 150, mode 2 gives 400 x 300 and mode 3, taking the smaller ratio, 200 x 150. Any
    // other mode leaves the asked size, even if it distorts the page.
    const float rw = static_cast<float>(w) / static_cast<float>(W);
    const float rh = static_cast<float>(h) / static_cast<float>(H);
    if (mode == 1) {
        w = static_cast<T>(round_even(W * rh));
    } else if (mode == 2) {
        h = static_cast<T>(round_even(H * rw));
    } else if (mode == 3) {
        const float m = std::min(rw, rh);
        w = static_cast<T>(round_even(W * m));
        h = static_cast<T>(round_even(H * m));
    }
}

} // namespace

// Works out an inclusive rectangle, clamps it to the page and crops to it. With four set, p1 to p4
// are the top, bottom, left and right margins; otherwise p1 is the height and p2 the width of a
// centred box.
int edit_crop(TIXBitmap& page, int p1, int p2, int p3, int p4, bool four)
{
    const int W = page.Width(), H = page.Height();
    int x1, x2, y1, y2;
    if (four) {
        // On a 100 pixel wide page, margins of 10 left and 20 right give x1 = 10 and x2 = 79,
        // which keeps 70 columns.
        const int top = scaled(p1), bottom = scaled(p2), left = scaled(p3), right = scaled(p4);
        y1 = top;
        y2 = H - bottom - 1;
        // Margins that overlap collapse to a single row near the middle. Margins that add up to
        // exactly H do not come here: they leave y2 one below y1 and fail further down.
        if (top + bottom > H)
            y1 = y2 = H / 2 - 1;
        x1 = left;
        x2 = W - right - 1;
        if (left + right > W)
            x1 = x2 = W / 2 - 1;
    } else {
        const int h = scaled(p1), w = scaled(p2);
        // The min keeps the start at 0 when the box is larger than the page; the excess at the far
        // end is cut by the clamp below. A box of 50 on a width of 101 starts at 50 - 25 = 25 and
        // ends at 74.
        x1 = W / 2 - std::min(W, w) / 2;
        x2 = x1 + w - 1;
        y1 = H / 2 - std::min(H, h) / 2;
        y2 = y1 + h - 1;
    }
    // Clamping comes before the emptiness test, so negative margins and oversized boxes shrink to
    // the page instead of failing.
    x2 = std::min(x2, W - 1);
    y2 = std::min(y2, H - 1);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    // Nothing left to keep (a size of 0 or less, margins that take it all, a
    // page of one row): a page of no pixels is no result.
    if (x1 > x2 || y1 > y2)
        return fail_because("the crop leaves nothing of the " + std::to_string(W) + " x " + std::to_string(H) +
                            " page");
    proc_on(page)->Crop(x1, y1, x2, y2);
    return 0;
}

// Computes the target size and filter without touching a page; apply_resize_step acts on the
// answer. Height comes before width in the parameters.
TResizeStep resize_step(int W, int H, int height, int width, int unit, int mode, bool no_enlarge, int filter)
{
    TResizeStep step;
    if (W < 1 || H < 1)
        return step;
    std::int64_t w = width, h = height;
    // Unit 1 reads the numbers as percentages of the page, anything else as pixels. The products
    // are 64-bit because w and h are, so a large percentage does not overflow an int.
    if (unit == 1) {
        w = W * w / 100;
        h = H * h / 100;
    }
    apply_mode(mode, W, H, w, h);
    step.result = 0;
    // Result 0 means there is nothing to do: the size is unchanged, the filter number is unknown,
    // or no_enlarge is set and both sides would grow. Growth on one side only still goes ahead.
    if ((no_enlarge && w > W && h > H) || (w == W && h == H) || !resize_filter(filter, step.filter))
        return step;
    step.result = 1;
    // The asked size is stored before the range test, so that apply_resize_step can name it in its
    // message even when it does not fit an int.
    step.asked_width = double(w);
    step.asked_height = double(h);
    if (w > INT32_MAX || h > INT32_MAX)
        return step;
    step.width = static_cast<int>(w);
    step.height = static_cast<int>(h);
    return step;
}

// The counterpart of resize_step for fractional sizes and physical units. Width and height are
// also outputs: they come back as the computed size in pixels, even when no resize is needed, but
// keep their input values for a page without pixels.
TResizeStep resize2_step(int W, int H, float& width, float& height, float resolution, int size_unit, int res_unit,
                         int mode, bool no_enlarge, int filter)
{
    TResizeStep step;
    const float dpi = dpi_of(resolution, res_unit);
    if (W < 1 || H < 1)
        return step;
    float w = width, h = height;
    // Unit 1 is inches, 2 centimetres, 3 a percentage of the page, and anything else pixels. At
    // 300 dpi, 5.08 cm gives 5.08 * 300 / 2.54 = 600 pixels.
    switch (size_unit) {
    case 1: w *= dpi; h *= dpi; break;
    case 2: w = w * dpi / 2.54f; h = h * dpi / 2.54f; break;
    case 3: w = W * w / 100.0f; h = H * h / 100.0f; break;
    default: break;
    }
    // Percentages are already relative to the page's own pixels, so only the absolute units are
    // divided by edit_scale.
    if (size_unit != 3) {
        w = static_cast<float>(round_even(w / edit_scale));
        h = static_cast<float>(round_even(h / edit_scale));
    }
    apply_mode(mode, W, H, w, h);
    width = w;
    height = h;
    step.result = 0;
    if ((no_enlarge && W < w && H < h) || (w == W && h == H) || !resize_filter(filter, step.filter))
        return step;
    step.result = 1;
    step.asked_width = w;
    step.asked_height = h;
    // Beyond what an image can hold the size is no size.
    if (!(w < 2.0e9f && h < 2.0e9f))
        return step;
    step.width = round_even(w);
    step.height = round_even(h);
    return step;
}

// Carries out a step from resize_step or resize2_step. A step without a usable size is either a
// quiet success, when its result is 0, or a failure explained through the asked size.
int apply_resize_step(TIXBitmap& page, const TResizeStep& step)
{
    if (step.width < 1 || step.height < 1) {
        if (step.result == 0)
            return 0;
        // The clamp keeps the value within what llround can return, and v == v is false only for
        // NaN, which is shown as a question mark.
        const auto shown = [](double v) {
            return v == v ? std::to_string(std::llround(std::clamp(v, -1e15, 1e15))) : std::string("?");
        };
        const std::string size = shown(step.asked_width) + " x " + shown(step.asked_height) + " pixels";
        // Written as a negated "less than" so that NaN, for which each comparison is false, also
        // ends up here.
        if (!(step.asked_width < 2.0e9 && step.asked_height < 2.0e9))
            return fail_because("a size of " + size + " is beyond any page");
        return fail_because("the result would be " + size + ": a page needs at least one pixel each way");
    }
    return resample_to(page, step.width, step.height, step.filter);
}

int edit_resize(TIXBitmap& page, int height, int width, int unit, int mode, bool no_enlarge, int filter)
{
    return apply_resize_step(page,
                             resize_step(page.Width(), page.Height(), height, width, unit, mode, no_enlarge, filter));
}

// The caller's width and height are overwritten with the pixel size that resize2_step worked out,
// whether or not the resize then succeeds.
int edit_resize2(TIXBitmap& page, float& width, float& height, float resolution, int size_unit, int res_unit,
                 int mode, bool no_enlarge, int filter)
{
    return apply_resize_step(page, resize2_step(page.Width(), page.Height(), width, height, resolution, size_unit,
                                                res_unit, mode, no_enlarge, filter));
}

// Shrinks the page so that its JPEG at the given quality should come near target_kb. It encodes a
// half-size copy in memory, derives a scale from that one measurement and resamples once; the
// result is an estimate and is not measured again.
int edit_jpeg_resize(TIXBitmap& page, int target_kb, int quality)
{
    const int W = page.Width(), H = page.Height();
    if (W < 1 || H < 1)
        return fail_no_page();
    if (target_kb < 1)
        return fail_because("a target size of " + std::to_string(target_kb) + " KB is no size");
    if (quality < 1 || quality > 100)
        return fail_because("a JPEG quality of " + std::to_string(quality) + " is not between 1 and 100");
    std::int64_t encoded = 0;
    try {
        // The measurement works on a separate bitmap, so the page is untouched if resampling or
        // encoding fails.
        TIXBitmap half;
        // A page of one row or column still has a half of one.
        proc_on(page)->ResampleTo(&half, std::max(1, W / 2), std::max(1, H / 2), rfFastLinear, false);
        auto io = TImageIO::CreateFromBitmap(&half);
        // The estimate holds only for a later save with the same quality; the subsampling and
        // smoothing set here affect the measured size as well.
        io->Params().SetJPEG_Quality(quality);
        io->Params().SetJPEG_CromaSubsampling(ioJPEG_NONE);
        io->Params().SetJPEG_Smooth(0);
        TMemoryStream stream;
        io->SaveToStreamJpeg(&stream);
        if (io->Aborting())
            return fail_because("the page could not be encoded as a JPEG to measure it");
        encoded = stream.Size();
    } catch (const std::exception& e) {
        return fail_because(std::string("the page could not be measured as a JPEG: ") + e.what());
    }
    if (encoded <= 0)
        return fail_because("the page could not be encoded as a JPEG to measure it");
    // The encoded size grows with about the 1.6th power of the scale.
    const float per_unit = static_cast<float>(encoded) / std::pow(50.0f, 1.6f);
    // Inverts size = per_unit * p^1.6, with p in percent and the measured copy standing at p = 50.
    // If that copy took 100 KB and the target is 50 KB, p is 50 * 0.5^(1/1.6), about 32, and a
    // 1000 x 800 page becomes 320 x 256.
    const int p = round_even(std::pow(target_kb * 1024.0 / per_unit, 1.0 / static_cast<double>(1.6f)));
    // The page is never enlarged: a target it is expected to meet at full size counts as done.
    if (p >= 100)
        return 0;
    return resample_to(page, round_even(W * p / 100.0), round_even(H * p / 100.0), rfFastLinear);
}

// Puts the page on a new canvas of the given size without scaling it. The canvas may be smaller
// than the page, in which case the anchor decides which part survives.
int edit_canvas_size(TIXBitmap& page, int new_height, int new_width, int anchor, std::uint32_t colour)
{
    if (!has_size(page))
        return fail_no_page();
    if (!may_make(page, new_width, new_height))
        return 1;
    TIXBitmap canvas;
    if (!make_canvas(canvas, new_width, new_height, page, colour))
        return 1;
    int x, y;
    anchor_origin(anchor, new_width, new_height, page.Width(), page.Height(), x, y);
    put_page(page, canvas, x, y, true);
    // The page is replaced only as the last step, so the earlier failures leave it as it was.
    page.Assign(&canvas);
    return 0;
}

// Like edit_canvas_size, but takes sizes in physical units and always yields a 24-bit page.
int edit_canvas_size2(TIXBitmap& page, float height, float width, float resolution, int size_unit, int res_unit,
                      int anchor, std::uint32_t colour)
{
    const float dpi = dpi_of(resolution, res_unit);
    height = to_pixels(height, dpi, size_unit);
    width = to_pixels(width, dpi, size_unit);
    if (!has_size(page))
        return fail_no_page();
    // The range is tested on the floats, before the conversion to int, and the negated form
    // rejects NaN too.
    if (!(width / edit_scale < 2.0e9 && height / edit_scale < 2.0e9))
        return fail_because("a canvas of " + std::to_string(width) + " x " + std::to_string(height) +
                            " pixels is beyond any page");
    const int w = round_even(width / edit_scale), h = round_even(height / edit_scale);
    if (!may_make(page, w, h))
        return 1;
    TIXBitmap canvas;
    if (!canvas.Allocate(w, h, ix24RGB) || !has_size(canvas))
        return fail_no_memory(w, h);
    // The page is converted only after the canvas exists, so a failed allocation leaves its format
    // alone. The conversion has to precede put_page, which copies pixels only between equal
    // formats.
    canvas.Fill(colour);
    // The canvas is always 24-bit; a page of another format joins it as 24-bit.
    page_to_24bit(page);
    // For a page with alpha, the area around it starts fully transparent; put_page then writes the
    // page's own alpha over its place.
    if (page.HasAlphaChannel())
        canvas.AlphaChannel()->Fill(0);
    int x, y;
    anchor_origin(anchor, w, h, page.Width(), page.Height(), x, y);
    put_page(page, canvas, x, y, true);
    page.Assign(&canvas);
    return 0;
}

// Makes the page square without scaling: "1" cuts it to the shorter side, any other string pads it
// to the longer one.
int edit_square(TIXBitmap& page, const std::string& smaller, std::uint32_t colour, int position)
{
    const int side = smaller == "1" ? std::min(page.Width(), page.Height()) : std::max(page.Width(), page.Height());
    // Maps positions 1 to 5 to the anchors top, left, centre, right and bottom; entry 0 is filler,
    // as the test below excludes it. Cutting an 800 x 600 page at position 1 gives a side of 600,
    // x = 300 - 400 = -100 and y = 0, so 100 columns go from each side.
    static constexpr int kAnchors[] = {5, 2, 4, 5, 6, 8};
    const int anchor = position >= 1 && position <= 5 ? kAnchors[position] : 5;
    return edit_canvas_size(page, side, side, anchor, colour);
}

int edit_add_border(TIXBitmap& page, int width, std::uint32_t colour, bool inside, bool transparent)
{
    const int d = scaled(width);
    if (d < 0)
        return fail_because("a border width of " + std::to_string(width) + " is less than 0");
    if (!has_size(page))
        return fail_no_page();
    if (d == 0)
        return 0;
    const int W = page.Width(), H = page.Height();
    // An inside border paints over the page's outer pixels and keeps its size; an outside one
    // enlarges the page by d on each side.
    if (inside) {
        page.FillRect(0, 0, W - 1, d - 1, colour);
        page.FillRect(0, 0, d - 1, H - 1, colour);
        page.FillRect(0, H - d, W - 1, H - 1, colour);
        page.FillRect(W - d, 0, W - 1, H - 1, colour);
        return 0;
    }
    TIXBitmap canvas;
    // The sums are made in 64 bits so that a huge border reaches the size check in make_canvas as
    // its true value.
    if (!make_canvas(canvas, W + 2 * std::int64_t(d), H + 2 * std::int64_t(d), page, colour))
        return 1;
    // The fill has to come before put_page, which restores the page's own alpha in the middle and
    // leaves this value on the border alone. Without an alpha channel on the page, the transparent
    // flag has no effect.
    if (page.HasAlphaChannel())
        canvas.AlphaChannel()->Fill(transparent ? 0 : 255);
    put_page(page, canvas, d, d, true);
    page.Assign(&canvas);
    return 0;
}

int edit_rotate(TIXBitmap& page, int angle, std::uint32_t colour, bool reverse)
{
    if (reverse)
        angle = -angle;
    if (angle == 0 || !has_size(page))
        return 0;
    // The turned page can need a larger bitmap than the present one, so the turn is checked before
    // any work is done.
    if (!may_turn(page, angle))
        return 1;
    proc_on(page)->Rotate(angle, true, ixrFast, colour);
    return 0;
}

int edit_auto_rotate(TIXBitmap& page, std::uint32_t colour, bool antialias, int interpolation, int mode,
                     const std::string& /*file_name: the turn comes from the pixels*/)
{
    if (mode < 1)
        mode = 1;
    // The skew measure divides by the page's width.
    if (!has_size(page))
        return 0;
    const int W = page.Width(), H = page.Height();
    // Mode 1 measures the skew. Modes 2, 21 and 22 turn a landscape page to portrait and 3, 31 and
    // 32 a portrait one to landscape, with 21 and 32 reversing the direction of their group. An
    // angle left at 0, as for a square page in those modes, means no turn.
    double angle = 0;
    auto proc = proc_on(page);
    // The votes are taken on a copy 500 pixels wide, or on the page itself when
    // it is narrower: an enlarged copy holds no line the page lacks, only more
    // pixels to vote.
    if (mode == 1)
        angle = proc->SkewDetection(std::min(W, 500), 50, 0.1, true);
    else if ((mode == 2 || mode == 21 || mode == 22) && H < W)
        angle = mode == 21 ? -90 : 90;
    else if ((mode == 3 || mode == 31 || mode == 32) && W < H)
        angle = mode == 32 ? 90 : -90;
    // This test also guards the index into kModes: an interpolation outside 0 to 2 leaves the page
    // unturned and still returns 0.
    if (angle == 0 || interpolation < 0 || interpolation > 2)
        return 0;
    if (!may_turn(page, angle))
        return 1;
    static constexpr TIXAntialiasMode kModes[] = {ixrFast, ixrBilinear, ixrBicubic};
    proc->Rotate(angle, antialias, kModes[interpolation], colour);
    return 0;
}

// Crops to the smallest box holding every pixel that differs enough from the background, which is
// either the given colour or that of a corner pixel.
int edit_auto_crop(TIXBitmap& page, bool from_corner, int corner, std::uint32_t colour, int tolerance)
{
    const int W = page.Width(), H = page.Height();
    if (W < 1 || H < 1)
        return 0;
    try {
        TRGB bg = IXColorToRGB(colour);
        if (from_corner) {
            const TRGB tl = page.GetPixels(0, 0), tr = page.GetPixels(W - 1, 0), bl = page.GetPixels(0, H - 1),
                       br = page.GetPixels(W - 1, H - 1);
            // Corner 4 takes the top-left colour when another corner shares
            // it; when none does, the top-left colour is still the best guess.
            const TRGB corners[] = {tl, tr, bl, br, tl};
            bg = corner >= 0 && corner <= 4 ? corners[corner] : tl;
        }
        // The threshold is 3.6 times the tolerance and is compared with the sum of the three
        // channel differences: a tolerance of 10 allows a total of 36, and only more than that
        // counts as content.
        const int threshold = round_even(18.0 * tolerance / 5.0);
        // The box starts inside out so that the first differing pixel sets all four sides. If none
        // is found, the swaps after the scan turn it into the whole page, and a blank page keeps
        // its size.
        int left = W - 1, right = 0, top = H - 1, bottom = 0;
        // The bounding box does not depend on the order of the scan: rows
        // outside, which reads the image the way it lies in memory.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const TRGB c = page.GetPixels(x, y);
                const int diff = std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b);
                if (diff > threshold) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        proc_on(page)->Crop(left, top, right, bottom);
    } catch (const std::exception& e) {
        return fail_because(std::string("the page could not be cropped: ") + e.what());
    }
    return 0;
}

// A page without pixels counts as done here, whereas the canvas actions report it as a failure.
int edit_mirror(TIXBitmap& page, bool vertical)
{
    if (!has_size(page))
        return 0;
    proc_on(page)->Flip(vertical ? fdVertical : fdHorizontal);
    return 0;
}

// Draws a shadow towards the bottom right: the page grows by d each way, and the shadow is painted
// and blurred before the page goes on top at the top left.
int edit_add_shadow(TIXBitmap& page, int blur, int distance, std::uint32_t shadow, std::uint32_t background)
{
    const int d = scaled(distance), b = scaled(blur);
    if (d < 0)
        return fail_because("a shadow distance of " + std::to_string(distance) + " is less than 0");
    if (!has_size(page))
        return fail_no_page();
    const int W = page.Width(), H = page.Height();
    TIXBitmap canvas;
    if (!make_canvas(canvas, W + std::int64_t(d), H + std::int64_t(d), page, background))
        return 1;
    // The shadow is offset by two thirds of the distance, which leaves the rest as room for the
    // blur. With d = 9 it is shifted by 6, with about 3 pixels of background beyond it.
    const int g = round_even(d / 1.5);
    canvas.FillRect(g, g, W + g, H + g, shadow);
    // Blurring has to happen before put_page, or the page itself would be softened too.
    proc_on(canvas)->Blur(b / 2);
    put_page(page, canvas, 0, 0, false);
    page.Assign(&canvas);
    return 0;
}

// Extends edit_add_shadow with a shadow on all four sides and with an alpha channel, in which the
// shadow can fade to transparent instead of to the background colour.
int edit_add_shadow2(TIXBitmap& page, int blur, int distance, std::uint32_t shadow, std::uint32_t background,
                     bool transparent, bool all_round)
{
    const int d = scaled(distance), b = scaled(blur);
    if (d < 0)
        return fail_because("a shadow distance of " + std::to_string(distance) + " is less than 0");
    if (!has_size(page))
        return fail_no_page();
    // An all-round shadow needs the distance on both sides of the page, a one-sided one only at
    // the right and bottom.
    const int k = all_round ? 2 : 1;
    const int W = page.Width(), H = page.Height();
    // Checked with 64-bit sums first, because the allocation further down computes the same sizes
    // in plain int.
    if (!may_make(page, W + k * std::int64_t(d), H + k * std::int64_t(d)))
        return 1;
    TIXBitmap canvas;
    if (transparent) {
        // A 24-bit canvas with a transparent alpha channel; a page of another
        // format joins it as 24-bit.
        if (!canvas.Allocate(W + k * d, H + k * d, ix24RGB) || !has_size(canvas))
            return fail_no_memory(W + k * std::int64_t(d), H + k * std::int64_t(d));
        canvas.Fill(background);
        canvas.AlphaChannel()->Fill(0);
        page_to_24bit(page);
    } else if (!make_canvas(canvas, W + k * d, H + k * d, page, background)) {
        return 1;
    }
    TIXBitmap* alpha = canvas.AlphaChannel();
    if (all_round) {
        // The shadow starts 0.4 d from the canvas edge while the page starts at d: with d = 10 it
        // begins at 4, so about 6 pixels show around the page before blurring.
        const int h = round_even(0.4f * d);
        canvas.FillRect(h + 1, h + 1, W + 2 * d - h - 2, H + 2 * d - h - 2, shadow);
        alpha->FillRect(h, h, W + 2 * d - h, H + 2 * d - h, 255);
    } else {
        const int g = round_even(d / 1.5);
        canvas.FillRect(g, g, W + g - 1, H + g - 1, shadow);
        alpha->FillRect(g, g, W + g - 1, H + g - 1, 255);
    }
    // Colour and alpha get the same blur radius, so the shadow's opacity fades along with its
    // colour.
    proc_on(canvas)->Blur(b / 2);
    if (transparent)
        proc_on(*alpha)->Blur(b / 2);
    const int at = all_round ? d : 0;
    put_page(page, canvas, at, at, false);
    // The page's place is made opaque again after the alpha blur, which may have thinned it near
    // the shadow's edges. The page's own alpha is not carried over.
    alpha->FillRect(at, at, at + W, at + H, 255);
    page.Assign(&canvas);
    return 0;
}

// Softens edges by enlarging the page slightly and resampling it back to its size. An intensity of
// 300 gives f = 1.1, so a 1000 pixel wide page goes to 1100 and back. The page ends up 24-bit.
int edit_antialias(TIXBitmap& page, int intensity)
{
    const int W = page.Width(), H = page.Height();
    if (W < 1 || H < 1)
        return 0;
    // The enlargement keeps the page's proportion.
    const double f = intensity / 3000.0 + 1;
    // The clamp keeps the products within the range of llround, so that an extreme intensity
    // reaches may_make as a very large or negative size.
    if (!may_make(page, std::int64_t(std::llround(std::clamp(f * W, -1e12, 1e12))),
                  std::int64_t(std::llround(std::clamp(f * H, -1e12, 1e12)))))
        return 1;
    auto proc = proc_on(page);
    proc->ConvertTo24Bit();
    proc->Resample(round_even(f * W), -1, rfLinear, true);
    // W and H were read before the enlargement; the page's current size could not be used to get
    // back.
    proc->Resample(W, H, rfLinear, false);
    return 0;
}

} // namespace tv
