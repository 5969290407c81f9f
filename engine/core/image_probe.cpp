// Header facts and page tools of image files for the engine, through the
// image library's front door.
#include "engine/core/image_info.h"
#include "engine/core/main_settings.h"
#include "engine/core/pthread_steps.h"
#include "engine/formats/library_io.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "imaging/container/ixbitmap.h"
#include "engine/core/declare.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>

namespace tv {

TImageInfo image_info_of(const std::string& path)
{
    TImageInfo i;
    try {
        TImageIO io;
        io.ParamsFromFile(path);
        const TIOParamBlock& p = io.Params();
        if (p.FileType() == 0) {
            i.fail_text = io.FailText();
            return i;
        }
        i.known = true;
        i.file_type = p.FileType();
        i.width = p.Width();
        i.height = p.Height();
        i.bits_per_sample = p.BitsPerSample();
        i.samples_per_pixel = p.SamplesPerPixel();
        i.dpi_x = p.DpiX();
        i.page_count = p.ImageCount();
        i.jpeg_compressed = i.file_type == kIXFileTIFF &&
                            (p.TIFF_Compression() == ioTIFF_JPEG || p.TIFF_Compression() == ioTIFF_OLDJPEG);
    } catch (...) {
        // A damaged header reads as unknown.
        i = TImageInfo{};
    }
    return i;
}

int detect_file_type(const std::string& path)
{
    try {
        return DetectFileType(path, false);
    } catch (...) {
        return 0;
    }
}

bool is_readable_raster_type(int t) { return (t >= 1 && t <= 6) || t == 8 || t == 11 || t == 12; }

TImageHeader image_header_of(const std::string& path)
{
    const TImageInfo i = image_info_of(path);
    TImageHeader h;
    h.known = i.known;
    h.file_type = i.file_type;
    h.width = i.width;
    h.height = i.height;
    return h;
}

namespace {

/// Walks the pages of `file` (every page of a TIFF or GIF, the one page of
/// any other image) in their own pixel format and writes those that `keep`
/// accepts into a new temporary TIFF. `kept` and `total` count them; the new
/// file's name, "" when no page was written.
std::string write_kept_pages(const std::string& file, const std::function<bool(int, TIXBitmap&)>& keep, int pause,
                             int& kept, int& total)
{
    kept = 0;
    total = 0;
    std::string out;
    try {
        TIXBitmap page;
        auto io = TImageIO::CreateFromBitmap(&page);
        io->SetNativePixelFormat(true);
        io->ParamsFromFile(file);
        const std::string ext = plat::lower_ascii(plat::extract_file_ext(file));
        const bool paged = ext == ".tif" || ext == ".tiff" || ext == ".gif";
        const int count = paged ? std::max(io->Params().ImageCount(), 1) : 1;
        for (int n = 1; n <= count; ++n) {
            plat::sleep_ms(pause);
            io->Params().SetImageIndex(n - 1);
            io->SetNativePixelFormat(true);
            io->LoadFromFileAuto(file);
            if (io->Aborting() || page.IsEmpty())
                break;
            ++total;
            if (!keep(n, page))
                continue;
            if (out.empty())
                out = temp_path() + ".tif";
            if (kept == 0) {
                io->SaveToFile(out);
            } else {
                io->Params().SetImageIndex(kept);
                io->InsertToFileTIFF(out);
            }
            if (io->Aborting())
                break;
            ++kept;
        }
    } catch (...) {
    }
    if (!out.empty() && !plat::file_exists(out))
        out.clear();
    return out;
}

} // namespace

std::string select_pages(const std::string& file, const std::function<bool(int)>& keep, int pause)
{
    const TImageInfo info = image_info_of(file);
    if (info.page_count <= 1)
        return std::string();
    int kept = 0, total = 0;
    return write_kept_pages(
        file, [&](int n, TIXBitmap&) { return keep(n); }, pause, kept, total);
}

std::string drop_blank_pages(const std::string& file, int accuracy, int pause, bool& any_kept)
{
    int kept = 0, total = 0;
    std::string out = write_kept_pages(
        file, [&](int, TIXBitmap& page) { return !page_is_blank(page, accuracy); }, pause, kept, total);
    // A page that could not be read is no blank page: the file goes on as it is.
    any_kept = kept > 0 || total == 0;
    if (kept == total && !out.empty()) {
        plat::delete_file(out);  // nothing was dropped
        out.clear();
    }
    return out;
}

} // namespace tv
