// DjVu documents into PDF, and raster conversions handed whole to the image
// converter: SVG to PNG, DICOM and FITS, camera RAW to FITS, EXR and HDR.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"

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

} // namespace tv
