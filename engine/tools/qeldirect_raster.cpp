// DjVu documents into PDF, and raster conversions handed whole to the image
// converter: SVG to PNG, DICOM and FITS, camera RAW to FITS, EXR and HDR.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/formats/write_params.h"
#include "engine/tools/oo1_scan.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/text.h"

namespace tv {

using namespace direct;

namespace {

std::string convert_program() { return utl_program("convert.bin"); }

int made(const std::string& output) { return exists(output) ? TQelDirect::kOk : TQelDirect::kFailed; }

} // namespace

int TQelDirect::djvu2pdf(const std::string& source, const std::string& output)
{
    run_batch(utl_program("djvu_read.bin") + " -skip -format=pdf " + q(source) + " " + q(output));
    return made(output);
}

int TQelDirect::svg2png(const std::string& source, const std::string& output)
{
    const int density = 4 * S().vector_zoom;
    run_and_wait_stoppable(convert_program() + " " + " -density " + std::to_string(density) + " " + q(source) + " " +
                           q(output));
    return made(output);
}

int TQelDirect::i_magick(const std::string& source, const std::string& output)
{
    run_and_wait_stoppable(convert_program() + " " + " " + q(source) + " " + q(output));
    return made(output);
}

int TQelDirect::raw2fits(const std::string& source, const std::string& output)
{
    Temps t;
    const std::string C = t.file(file_ext_lower(source));
    if (!plat::copy_file(source, C))
        return kFailed;
    const std::string ppm = C + ".ppm";
    run_and_wait_stoppable(utl_program("raw_read.bin") + " " + " -4 " + q(C));
    // Without an outside developer the system's own reader decodes the file.
    if (!exists(ppm)) {
        try {
            TIXBitmap bmp;
            auto io = TImageIO::CreateFromBitmap(&bmp);
            io->LoadFromFileAuto(C);
            if (!io->Aborting() && !bmp.IsEmpty()) {
                if (bmp.PixelFormat() != ix24RGB)
                    bmp.SetPixelFormat(ix24RGB);
                if (write_ppm(bmp, ppm, 1))  // true: the write failed
                    plat::delete_file(ppm);
            }
        } catch (...) {
            plat::delete_file(ppm);
        }
    }
    plat::delete_file(C);
    if (exists(ppm)) {
        run_and_wait_stoppable(convert_program() + " " + " " + q(ppm) + " " + q(output));
        plat::delete_file(ppm);
    }
    return made(output);
}

int TQelDirect::convert_exr(const std::string& source, const std::string& output)
{
    // No detour through CMYK: it lightens the mid-tones of linear-light
    // images a second time, so the picture would not match its source.
    if (file_ext_lower(output) == ".png") {
        run_batch(convert_program() + " " + q(source) + " " + q(output));
    } else {
        Temps t;
        const std::string P = t.file(".png");
        run_batch(convert_program() + " " + q(source) + " " + q(P));
        if (exists(P))
            run_batch(convert_program() + " " + q(P) + " " + q(output));
    }
    return made(o_file);
}

int TQelDirect::cr3_to_jpg(const std::string& source, const std::string& output)
{
    const auto data = plat::read_file_bytes(source);
    if (!data)
        return kFailed;
    const std::string_view bytes(*data);
    const TMainSettings& s = S();
    // The preview JPEG sits in one of the media-data boxes, 12 bytes after
    // the box's name; the first that decodes to a real picture is taken.
    for (size_t at = bytes.find("mdat"); at != std::string_view::npos && at + 9 <= bytes.size();
         at = bytes.find("mdat", at + 1)) {
        const std::string jpg = temp_file(".jpg");
        const size_t from = std::min(bytes.size(), at + 12);
        bool done = false;
        if (plat::write_file_bytes(jpg, bytes.substr(from))) {
            try {
                TIXBitmap bmp;
                auto io = TImageIO::CreateFromBitmap(&bmp);
                io->LoadFromFile(jpg);
                if (!io->Aborting() && bmp.Width() > 1 && bmp.Height() > 1) {
                    io->Params().SetJPEG_Quality(s.jpg_quality);
                    io->Params().SetJPEG_Progressive(s.jpg_progressive);
                    io->Params().SetJPEG_CromaSubsampling(ioJPEG_NONE);
                    io->Params().SetJPEG_ColorSpace(jpeg_colour_space(s.jpg_color_space));
                    io->SaveToFile(output);
                    done = true;
                }
            } catch (...) {
                plat::delete_file(output);
            }
        }
        plat::delete_file(jpg);
        if (done)
            break;
    }
    return made(output);
}

int TQelDirect::oo1_to_tif(const std::string& source, const std::string& output)
{
    std::vector<TOo1Segment> segments;
    scan_001_segments(source, segments);
    // Every picture must become a page: a segment that does not decode fails
    // the whole file rather than leave a document with a page missing.
    bool complete = !segments.empty();
    for (const TOo1Segment& seg : segments) {
        Temps t;
        const std::string T = t.file(".tif");
        if (!oo1_segment_to_tiff(source, seg, T) || !exists(T) || !is_tiff_file(T)) {
            complete = false;
            break;
        }
        add_to_tiff(T, output);
    }
    if (!complete)
        plat::delete_file(output);
    return made(output);
}

} // namespace tv
