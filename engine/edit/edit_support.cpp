// Helpers the action routines share.
#include "engine/edit/edit_support.h"

#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/random.h"

#include <chrono>
#include <cstring>

namespace tv::edit {

TPagePixels read_pixels(TIXBitmap& page)
{
    TPagePixels p;
    p.w = page.Width();
    p.h = page.Height();
    p.px.resize(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h));
    for (int y = 0; y < p.h; ++y)
        std::memcpy(p.row(y), page.ScanLine(y), sizeof(TRGB) * static_cast<std::size_t>(p.w));
    return p;
}

void write_pixels(const TPagePixels& p, TIXBitmap& page)
{
    for (int y = 0; y < p.h; ++y)
        std::memcpy(page.ScanLine(y), p.px.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.w),
                    sizeof(TRGB) * static_cast<std::size_t>(p.w));
}

bool load_picture(const std::string& file, TIXBitmap& into)
{
    if (file.empty() || !plat::file_exists(file))
        return false;
    auto io = TImageIO::CreateFromBitmap(&into);
    io->LoadFromFile(file);
    return !io->Aborting() && has_size(into);
}

bool write_tiff_page(TImageIO& io, const std::string& file, int n)
{
    if (n == 1) {
        io.SaveToFile(file);
    } else {
        io.Params().SetImageIndex(n - 1);
        io.InsertToFileTIFF(file);
    }
    return !io.Aborting();
}

void scale_picture(TIXBitmap& picture)
{
    if (edit_scale == 1.0)
        return;
    const int w = std::max(1, round_even(picture.Width() / edit_scale));
    const int h = std::max(1, round_even(picture.Height() / edit_scale));
    proc_on(picture)->Resample(w, h, rfLinear, false);
}

void random_below(int n, int* out, std::size_t count)
{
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
