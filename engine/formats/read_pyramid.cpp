// Whole-slide pyramids asked for one level at a time from vips, and FITS
// astronomy images through ImageMagick or the FITS converter.
#include "engine/formats/read_pyramid.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "engine/formats/qelread_library.h"
#include "platform/cmdline.h"
#include "platform/paths.h"

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

int result_of(const std::string& file) { return plat::file_exists(file) ? 0 : 1; }

/// A vips result this small holds no slide level.
constexpr std::int64_t kSmallestLevelFile = 1024;

} // namespace

// With from = 3 and last = 0, results 1, 1, 0 stop the loop at level 1, and level 0 is not tried.
int read_level_down(int from, int last, const std::function<int(int)>& read)
{
    int result = 1;
    for (int level = from; level >= last; --level) {
        result = read(level);
        if (result == 0)
            break;
    }
    return result;
}

std::string pyramid_source_argument(const std::string& source, int level)
{
    if (level < 0)
        return q(source);
    return q(source) + "[level=" + std::to_string(level) + "]";
}

int TQelRead::pyramid_level_read(int level)
{
    run_and_wait_stoppable(utl_program("vips/vips.exe") + " tiffsave " + pyramid_source_argument(s_file, level) +
                           " " + q(o_file) + " --compression deflate");
    // The tool's own result is not used. The output file alone tells success, so o_file must not
    // exist before the call.
    return result_of(o_file);
}

int TQelRead::scn_read(int level)
{
    // Level 0 in the settings leaves ".scn" to the image library.
    if (pSettings && pSettings->scn_level == 0)
        return 1;
    return pyramid_level_read(level);
}

int TQelRead::svs_read(int level)
{
    pyramid_level_read(level);
    // A tiny file is deleted before the check, so it counts as a failure; one of exactly 1024
    // bytes is kept.
    if (plat::file_exists(o_file) && plat::file_size_of(o_file) < kSmallestLevelFile)
        plat::delete_file(o_file);
    return result_of(o_file);
}

// Picks the file the converters work on: s_file itself, or for .cpa the converted .fit. made is
// set only for the latter and names a temporary file the caller has to delete.
bool TQelRead::fits_source(std::string& source, std::string& made)
{
    source = s_file;
    made.clear();
    if (file_ext_lower(s_file) != ".cpa")
        return true;
    const std::string copy = temp_path() + ".cpa";
    plat::copy_file(s_file, copy);
    // The converter gets a copy under a temporary name, and its result is expected beside that
    // copy with the extension .fit.
    run_batch(utl_program("bifsconv.exe") + " " + q(copy));
    const std::string fit = plat::change_file_ext(copy, ".fit");
    plat::delete_file(copy);
    if (!plat::file_exists(fit))
        return false;
    source = made = fit;
    return true;
}

int TQelRead::fits_read()
{
    std::string source, made;
    if (!fits_source(source, made))
        return 1;
    try {
        run_batch(utl_program("convert.bin") + " " + q(source) + " -depth 8 " + q(o_file));
    } catch (const std::exception&) {
        // Judged by the output file alone.
    }
    // Tests made, not source: source may be s_file itself, which must stay.
    if (!made.empty())
        plat::delete_file(made);
    return result_of(o_file);
}

// Goes in two steps: fits.exe makes a BMP, which the image library turns into o_file. The BMP and
// a converted .fit are deleted even when a step raised a std::exception.
int TQelRead::new_fits_read()
{
    std::string source, made;
    if (!fits_source(source, made))
        return 1;
    const std::string bmp = temp_path() + ".bmp";
    try {
        run_batch(utl_program("fits.exe") + " " + q(source) + " " + q(bmp));
        if (plat::file_exists(bmp))
            library_to_tiff(bmp, o_file);
    } catch (const std::exception&) {
    }
    plat::delete_file(bmp);
    if (!made.empty())
        plat::delete_file(made);
    return result_of(o_file);
}

} // namespace tv
