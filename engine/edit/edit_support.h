#pragma once
// Helpers the action routines share: rounding and scaling of parameters, the
// ownerless processing object, whole-page pixel buffers, picture files and
// the process-wide random draws.
#include "engine/edit/declare_edit.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TImageIO;

namespace tv::edit {

/// Rounding to the nearest, halves to the even neighbour.
inline int round_even(double v)
{
    // Amounts far outside an int are cut to its range rather than overflowing.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int>(std::nearbyint(v));
}
/// A pixel measure of the chain brought to the page being edited.
inline int scaled(int v) { return round_even(v / edit_scale); }

inline std::uint8_t clamp255(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
inline std::uint8_t round255(double v) { return clamp255(round_even(v)); }

/// Dots per inch of a resolution in the given unit (-1: 300; unit 1 per cm).
inline float dpi_of(float resolution, int res_unit)
{
    float dpi = resolution == -1.0f ? 300.0f : resolution;
    if (res_unit == 1)
        dpi *= 2.54f;
    return dpi;
}
/// A measure in inches (size unit 1) or cm (2) as pixels at the dpi; pixels
/// (0) stay as they are.
inline float to_pixels(float v, float dpi, int size_unit)
{
    return size_unit == 1 ? v * dpi : size_unit == 2 ? v * dpi / 2.54f : v;
}

/// A processing object without owner on the page, so no undo data is kept.
inline std::unique_ptr<TImageProc> proc_on(TIXBitmap& page) { return TImageProc::CreateFromBitmap(&page); }

inline bool has_size(TIXBitmap& b) { return b.Width() > 0 && b.Height() > 0; }

/// Fails the line with a reason for its report (the first one given wins):
/// returns 1, as a failed routine does.
int fail_because(const std::string& why);
/// The usual reason of a line whose page has no pixels to work on.
int fail_no_page();
/// A bitmap of w x h could not be allocated: the line fails for want of memory.
int fail_no_memory(std::int64_t w, std::int64_t h);

/// True when an action may make a w x h bitmap from `from` (the page or the
/// picture it works on): a size within the shared pixel budget, or no larger
/// than `from` already is. Otherwise nothing is allocated, and for a size
/// past the budget the line's reason says why.
bool may_make(TIXBitmap& from, std::int64_t w, std::int64_t h);
/// The size of a w x h bitmap turned by `degrees`.
void turned_size(std::int64_t w, std::int64_t h, double degrees, std::int64_t& tw, std::int64_t& th);
/// may_make for `from` turned by `degrees`.
bool may_turn(TIXBitmap& from, double degrees);

/// A whole 24-bit page in one block of memory, for the effects that read
/// pixels at random places (a file-backed page maps one row at a time).
struct TPagePixels {
    int w = 0, h = 0;
    std::vector<TRGB> px;
    TRGB* row(int y) { return px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w); }
    TRGB& at(int x, int y) { return row(y)[x]; }
};
/// The page's pixels; the page must be ix24RGB.
TPagePixels read_pixels(TIXBitmap& page);
/// Writes the pixels back into the page they were read from.
void write_pixels(const TPagePixels& p, TIXBitmap& page);

/// Calls f(row, width) for each ix24RGB row of the page, top to bottom.
template <typename F>
void each_row(TIXBitmap& page, F&& f)
{
    const int w = page.Width(), h = page.Height();
    for (int y = 0; y < h; ++y)
        f(reinterpret_cast<TRGB*>(page.ScanLine(y)), w);
}

/// Loads a picture file into the bitmap; false when it is missing or
/// cannot be read.
bool load_picture(const std::string& file, TIXBitmap& into);
/// Writes the bitmap bound to io as page n of a TIFF: 1 creates or replaces
/// the file, later pages are inserted at index n - 1. False when it was not
/// written.
bool write_tiff_page(TImageIO& io, const std::string& file, int n);
/// Resamples a picture by 1 / edit_scale with the linear filter, so that it
/// keeps its proportion to a reduced page; false (nothing changed) when the
/// result would be beyond what an action may make.
bool scale_picture(TIXBitmap& picture);

/// A draw in [0, 1) as an integer in 0 .. n - 1 (0 when n < 1).
inline int unit_below(int n, double unit)
{
    if (n < 1)
        return 0;
    const int v = static_cast<int>(unit * n);
    return v < n ? v : n - 1;  // a draw just below 1 times a large n
}

/// Uniform integers in 0 .. n - 1 (0 when n < 1) from the process-wide
/// generator, `count` of them under one lock.
void random_below(int n, int* out, std::size_t count);
/// Starts the process-wide generator again from the clock.
void random_reseed();

} // namespace tv::edit
