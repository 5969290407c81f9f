// Camera-RAW files and high-speed cine frames through the raw developer of
// the tool folder, with the optional denoise and automatic levels.
#include "engine/formats/read_camera.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "engine/formats/qelread_library.h"
#include "engine/formats/read_embedded.h"
#include "engine/formats/read_pages.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace tv
{

namespace
{

// Paths are joined into command lines as plain text, so each one is quoted first; a blank in a
// folder name would otherwise split it in two.
std::string q(const std::string& path)
{
    return plat::quote_argument(path);
}

/// Filter preset "Low Pass 1".
constexpr int kDenoisePreset = 7;

bool raw_16bit(const TMainSettings& s)
{
    return s.raw_16bit_now();
}

/// Width and height of a written TIFF, 0 x 0 when it cannot be read.
bool has_size(const std::string& tiff)
{
    // A file that makes the library throw counts as having no size, so raw_read can delete it and
    // go on to its next way.
    try {
        TImageIO io;
        io.ParamsFromFile(tiff);
        return io.Params().Width() > 0 || io.Params().Height() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool is_camera_file(const std::string& path)
{
    try {
        return DetectFileType(path, false) == ftRAW;
    } catch (const std::exception&) {
        return false;
    }
}

std::string raw_developer_options(const TMainSettings& s)
{
    std::string o = "-W -T -o 1";
    if (raw_16bit(s))
        o += " -6";
    if (s.raw_half_size)
        o += " -h";
    // Any other white balance value adds no option and leaves the developer at its default.
    if (s.raw_white_balance == 2)
        o += " -a";
    else if (s.raw_white_balance == 3)
        o += " -w";
    // The setting is in hundredths and the fraction needs two digits: 105 gives " -b 1.05" and 150
    // gives " -b 1.50". Zero or less leaves the option out.
    if (const int b = s.raw_brightness; b > 0)
        o += " -b " + std::to_string(b / 100) + "." + (b % 100 < 10 ? "0" : "") + std::to_string(b % 100);
    if (s.raw_interpolation == 0)
        o += " -q 3";
    else if (s.raw_interpolation == 1)
        o += " -q 2";
    else if (s.raw_interpolation == 2)
        o += " -q 0";
    return o;
}

// Stretches the grey range between a dark and a bright cut point to 0..255, with one table for all
// three channels. The bitmap is changed in place, and the conversion to 24 bits must come first
// because the last loop walks three bytes per pixel.
void TQelRead::auto_levels(TIXBitmap& _pp)
{
    try {
        auto proc = TImageProc::CreateFromBitmap(&_pp);
        proc->ConvertTo24Bit();
        TIXHistogram hist{};
        proc->GetHistogram(&hist);
        const double n = double(_pp.Width()) * _pp.Height();
        if (n <= 0)
            return;
        // Half a percent of the pixels: 5000 for a picture of one million. The bright end uses
        // this count, the dark end a hundredth of it, here 50.
        const double t = std::nearbyint(n * 0.5 / 100);
        double weighted = 0;
        for (int i = 0; i < 256; ++i)
            weighted += double(i) * hist[i].Gray;
        const double mean = weighted / n;
        int low = 0;
        double sum = 0;
        for (int j = 0; j < 256; ++j) {
            sum += hist[j].Gray;
            if (sum > t / 100) {
                low = j;
                break;
            }
        }
        // A dark picture starts its search for the bright point lower: a mean of 100 gives 27, so
        // the scan begins at level 228, while a mean of 127 or more begins at 254. The mean lies
        // in 0..255, so the start stays between 128 and 255.
        const int e = mean >= 127 ? 1 : int(std::nearbyint(127 - mean));
        int high = 0;
        sum = 0;
        for (int k = 255 - e; k >= 0; --k) {
            sum += hist[k].Gray;
            if (sum > t) {
                high = k;
                break;
            }
        }
        // No stretch without a range: a high point at or below the low one
        // would invert or blank the picture.
        if (high <= low)
            return;
        // With low 50 and high 200 the factor is 1.7, so level 100 becomes 85. Levels below 50 or
        // above 200 fall outside 0..255 and are clamped.
        const double factor = 255.0 / (high - low);
        std::uint8_t map[256];
        for (int c = 0; c < 256; ++c)
            map[c] = std::uint8_t(std::clamp(std::nearbyint((c - low) * factor), 0.0, 255.0));
        for (int y = 0; y < _pp.Height(); ++y) {
            std::uint8_t* row = _pp.ScanLine(y);
            for (int x = 0; x < _pp.Width() * 3; ++x)
                row[x] = map[row[x]];
        }
    } catch (const std::exception&) {
        // Left as it was.
    }
}

// Tries one source after another until the output file holds a picture: the embedded preview if
// the settings ask for it, then the outside developer, then the library's camera reader. Each step
// judges the one before by the file on disk, so a bad file has to be deleted before the next step
// runs.
int TQelRead::raw_read()
{
    if (!pSettings)
        return kFailed;
    const TMainSettings& s = *pSettings;
    const bool sixteen = raw_16bit(s);
    try {
        bool developed = false;
        if (s.raw_jpeg) {
            run_batch(utl_program("f300_uni.exe") +
                      " -npcd 4 -ignore_errors -quiet -multi -out tiff -c 3 -o " + q(o_file) + " " +
                      q(s_file) + " -embedded_jpeg");
            // An unreadable file left by the tool would pass the existence test below and block
            // the fallback.
            if (plat::file_exists(o_file) && !has_size(o_file))
                plat::delete_file(o_file);
            if (!plat::file_exists(o_file)) {
                // No outside preview extractor here: the camera reader of the
                // image library gives the embedded preview, or the picture
                // itself when the file has none.
                TIXBitmap preview;
                auto io = TImageIO::CreateFromBitmap(&preview);
                io->Params().SetRAW_GetExifThumbnail(true);
                io->LoadFromFileAuto(s_file);
                if (!io->Aborting() && io->Params().FileType() == ftRAW && preview.Width() > 0 &&
                    preview.Height() > 0)
                    append_page(preview, o_file);
            }
            developed = plat::file_exists(o_file);
        }
        if (!developed) {
            // The developer writes its result beside its input as the input's name plus ".tiff",
            // so it works on a temporary copy and the source folder stays untouched. The copy
            // keeps the source's extension.
            const std::string copy = temp_path() + file_ext_lower(s_file);
            plat::copy_file(s_file, copy);
            const std::string options = raw_developer_options(s);
            // The older program is run with "-c" and its standard output is sent to the result
            // file; the newer one leaves a ".tiff" that is moved into place below.
            if (is_xp_or_vista())
                run_batch(utl_program("raw_read_old.bin") + " -c " + options + " " + q(copy) + " > " +
                          q(o_file));
            else
                run_batch(utl_program("raw_read.bin") + " " + options + " " + q(copy));
            plat::delete_file(copy);
            if (plat::file_exists(copy + ".tiff")) {
                plat::copy_file(copy + ".tiff", o_file);
                plat::delete_file(copy + ".tiff");
            }
            if (!has_size(o_file)) {
                plat::delete_file(o_file);
                // No outside developer here: the library's own camera reader
                // takes the files it knows, as the library step would, before
                // a camera ".raw" could pass for headerless pixels. It alone
                // can say why a camera file failed; the developer's stand-in
                // says only that it is one.
                clear_tool_complaint();
                if (is_camera_file(s_file)) {
                    std::string why;
                    if (library_to_tiff(s_file, o_file, &why))
                        return kOk;
                    error_text = why.empty() ? "the camera's picture could not be decoded" : why;
                }
                plat::delete_file(o_file);
                return kFailed;
            }
            // Levels work on 24-bit pixels, so a 16-bit result is left alone to keep its depth.
            // With the preview setting on, both corrections are skipped as well.
            if (!s.raw_jpeg && !sixteen && (s.raw_denoise || s.raw_auto_color)) {
                TIXBitmap image;
                if (load_page(o_file, image)) {
                    if (s.raw_denoise)
                        TImageProc::CreateFromBitmap(&image)->ApplyFilterPreset(kDenoisePreset);
                    if (s.raw_auto_color)
                        auto_levels(image);
                    // The corrected picture replaces the developed one; without this deletion it
                    // would be added as a further page.
                    plat::delete_file(o_file);
                    append_page(image, o_file);
                }
            }
        }
        if (plat::file_exists(o_file))
            copy_camera_tags(s_file, o_file);
    } catch (const std::exception&) {
    }
    // The file decides the result, so an exception after the picture was written, for example
    // while copying tags, still counts as success.
    return plat::file_exists(o_file) ? kOk : kFailed;
}

// Develops the frames one by one, numbered from 0, and adds each to the output as a page. It ends
// at the first number for which the developer writes nothing, or after 1000 frames.
int TQelRead::cine_read()
{
    if (is_xp_or_vista() || !pSettings)
        return kFailed;
    const TMainSettings& s = *pSettings;
    const std::string copy = temp_path() + file_ext_lower(s_file);
    const std::string frame = copy + ".tiff";
    try {
        plat::copy_file(s_file, copy);
        const std::string options = raw_developer_options(s);
        for (int n = 0; n < 1000; ++n) {
            // The previous frame has the same name. If it stayed, a run that wrote nothing would
            // look like a new frame and the end of the film would be missed.
            plat::delete_file(frame);
            run_batch(utl_program("raw_read.bin") + " -s " + std::to_string(n) + " " + options + " " +
                      q(copy));
            if (!plat::file_exists(frame))
                break;
            TIXBitmap image;
            // A frame that exists but cannot be loaded is passed over; a missing one ends the
            // loop.
            if (!load_page(frame, image))
                continue;
            if (s.raw_denoise)
                TImageProc::CreateFromBitmap(&image)->ApplyFilterPreset(kDenoisePreset);
            // Levels are worked out for each frame by itself, so the stretch can differ from one
            // page to the next.
            if (s.raw_auto_color)
                auto_levels(image);
            append_page(image, o_file);
        }
    } catch (const std::exception&) {
    }
    // Outside the try block, so the temporary files also go after an exception.
    plat::delete_file(copy);
    plat::delete_file(frame);
    return plat::file_exists(o_file) ? kOk : kFailed;
}

} // namespace tv
