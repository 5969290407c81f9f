// Header facts and page tools of image files for the engine, through the
// image library's front door.
#include "engine/core/image_info.h"
#include "engine/core/main_settings.h"
#include "engine/core/pthread_steps.h"
#include "engine/formats/library_io.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"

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

std::string select_pages(const std::string& /*file*/, const std::function<bool(int)>& /*keep*/, int /*pause*/)
{
    return std::string();
}

std::string drop_blank_pages(const std::string& /*file*/, int /*accuracy*/, int /*pause*/, bool& any_kept)
{
    // The blank-page test is not built yet: every page is kept.
    any_kept = true;
    return std::string();
}

int merge_one_pdf_folder(const std::string& /*folder*/, const std::string& /*destination*/)
{
    // The PDF page tools are not built yet: nothing is merged, and the save
    // step reports the missing file.
    return 1;
}

} // namespace tv
