// Helpers the action routines share.
#include "engine/edit/edit_support.h"

#include "imaging/codecs/codecsupport.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/random.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace tv::edit {

// Asks IXWithinPixelBudget with the size already held by `from`. A refusal leaves its reason
// through fail_because, so a caller only has to return its own failure.
bool may_make(TIXBitmap& from, std::int64_t w, std::int64_t h)
{
    // One factor is widened to 64 bits before the product: 50000 x 50000 is 2,500,000,000, past a
    // 32-bit int. Negative sides count as 0.
    const std::int64_t held = std::int64_t(std::max(from.Width(), 0)) * std::max(from.Height(), 0);
    if (IXWithinPixelBudget(w, h, held))
        return true;
    if (w < 1 || h < 1)
        fail_because("the result would be " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels: a page needs at least one pixel each way");
    else
        fail_because("the result would be " + std::to_string(w) + " x " + std::to_string(h) +
                     " pixels, more than the " + std::to_string(IXPixelBudget()) + " pixels (or " +
                     std::to_string(IXMaxImageSide) + " a side) a page may have");
    return false;
}

// Callers can return the 1 directly; those that return bool use the comma form `fail_because(...),
// false`.
int fail_because(const std::string& why)
{
    // An earlier reason is kept, since the helper closest to the trouble reports first and its
    // callers may add a vaguer one.
    if (action_reason().empty())
        action_reason() = why;
    return 1;
}

int fail_no_page() { return fail_because("the page has no pixels to work on"); }

int fail_no_memory(std::int64_t w, std::int64_t h)
{
    return fail_because("there is not enough memory for a page of " + std::to_string(w) + " x " + std::to_string(h) +
                        " pixels");
}

// Computes the bounding box of the turned rectangle from the absolute sine and cosine, so the sign
// and quadrant of the angle do not matter.
void turned_size(std::int64_t w, std::int64_t h, double degrees, std::int64_t& tw, std::int64_t& th)
{
    const double t = std::fmod(degrees, 360.0) * M_PI / 180.0;
    const double c = std::fabs(std::cos(t)), s = std::fabs(std::sin(t));
    // The 1e-6 absorbs floating-point noise before rounding up. At 90 degrees the cosine is about
    // 6e-17, so 100 x 50 gives a width a hair above 50, which would otherwise become 51.
    tw = std::int64_t(std::ceil(double(w) * c + double(h) * s - 1e-6));
    th = std::int64_t(std::ceil(double(w) * s + double(h) * c - 1e-6));
}

bool may_turn(TIXBitmap& from, double degrees)
{
    std::int64_t tw = 0, th = 0;
    turned_size(from.Width(), from.Height(), degrees, tw, th);
    // A page without pixels turns to 0 x 0, which is raised to 1 x 1 before the test.
    return may_make(from, std::max<std::int64_t>(tw, 1), std::max<std::int64_t>(th, 1));
}

TPagePixels read_pixels(TIXBitmap& page)
{
    TPagePixels p;
    p.w = page.Width();
    p.h = page.Height();
    // The buffer is packed, w pixels to a row with no padding, which is what row() and at() count
    // on. Rows are therefore copied one by one through ScanLine.
    p.px.resize(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h));
    for (int y = 0; y < p.h; ++y)
        std::memcpy(p.row(y), page.ScanLine(y), sizeof(TRGB) * static_cast<std::size_t>(p.w));
    return p;
}

// The page must still have at least the size of p and the same 24-bit format; neither is checked
// here.
void write_pixels(const TPagePixels& p, TIXBitmap& page)
{
    for (int y = 0; y < p.h; ++y)
        std::memcpy(page.ScanLine(y), p.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.w),
                    sizeof(TRGB) * static_cast<std::size_t>(p.w));
}

bool load_picture(const std::string& file, TIXBitmap& into)
{
    if (file.empty())
        return fail_because("no picture file is given"), false;
    if (!plat::file_exists(file))
        return fail_because("the picture " + file + " is not there"), false;
    auto io = TImageIO::CreateFromBitmap(&into);
    io->LoadFromFile(file);
    // A load can end without an exception and still have failed, so both the abort flag and the
    // resulting size are looked at.
    if (!io->Aborting() && has_size(into))
        return true;
    return fail_because("the picture " + file + " cannot be read"), false;
}

bool write_tiff_page(TImageIO& io, const std::string& file, int n)
{
    if (n == 1) {
        io.SaveToFile(file);
    } else {
        // Pages count from 1 but image indexes from 0: page 3 is inserted at index 2.
        io.Params().SetImageIndex(n - 1);
        io.InsertToFileTIFF(file);
    }
    return !io.Aborting();
}

bool scale_picture(TIXBitmap& picture)
{
    if (edit_scale == 1.0)
        return true;
    // Halves go to the even neighbour and nothing falls below 1: at a scale of 2 a width of 5
    // gives 2.5 and then 2, while a width of 1 gives 0.5, then 0, and is raised to 1.
    const int w = std::max(1, round_even(picture.Width() / edit_scale));
    const int h = std::max(1, round_even(picture.Height() / edit_scale));
    if (!may_make(picture, w, h))
        return false;
    proc_on(picture)->Resample(w, h, rfLinear, false);
    return true;
}

void random_below(int n, int* out, std::size_t count)
{
    // All draws are fetched in one call and mapped afterwards; with n = 10 a draw of 0.75 becomes
    // 7. `out` must have room for `count` values.
    std::vector<double> units(count);
    plat::random_units(units.data(), count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = unit_below(n, units[i]);
}

void random_reseed()
{
    plat::random_seed(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
}

} // namespace tv::edit
