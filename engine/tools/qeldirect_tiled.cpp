// Very large images converted whole by outside programs instead of being
// loaded: slide pyramids and JPEG 2000 through libvips, Photoshop big
// documents through ImageMagick, and Olympus slides assembled from their
// tiles strip by strip.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"

namespace tv {

using namespace direct;

namespace {

void run_stoppable(const std::string& command)
{
    try {
        run_and_wait_stoppable(command);
    } catch (...) {
    }
}

/// libvips' save command for the output's type; false for a type it is not
/// asked to write here.
bool vips_save(const std::string& source, const std::string& output, int level)
{
    const std::string ext = file_ext_lower(output);
    std::string S = q(source);
    if (level >= 0)
        S += "[level=" + std::to_string(level) + "]";
    std::string args;
    if (ext == ".tif")
        args = " tiffsave " + S + " " + q(output) + " --compression deflate";
    else if (ext == ".png")
        args = " pngsave " + S + " " + q(output);
    else if (ext == ".jpg")
        args = " jpegsave " + S + " " + q(output);
    else
        return false;
    run_stoppable(utl_program("vips/vips.exe") + args);
    return true;
}

/// Anything under 1 KiB is a failed render, not a picture.
void drop_tiny(const std::string& output)
{
    const std::int64_t size = plat::file_size_of(output);
    if (size >= 0 && size < 1024)
        plat::delete_file(output);
}

constexpr int kTile = 512;
// The widest and highest mosaic: a damaged tile table must not make the
// strips fill the disk.
constexpr int kMaxTiles = 2048;

} // namespace

int TQelDirect::convert_svs(const std::string& source, const std::string& output, int level)
{
    vips_save(source, output, level);
    drop_tiny(output);
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_jp2(const std::string& source, const std::string& output)
{
    vips_save(source, output, -1);
    drop_tiny(output);
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_scn(const std::string& source, const std::string& output)
{
    vips_save(source, output, S().scn_level);
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_psb(const std::string& source, const std::string& output)
{
    const std::string ext = file_ext_lower(output);
    std::string options;
    if (ext == ".tif")
        options = " -depth 8 -compress lzw";
    else if (ext == ".png")
        options = " -depth 8";
    else if (ext == ".jpg")
        options = " -depth 8 -quality " + std::to_string(S().jpg_quality);
    else
        return kFailed;
    Temps t;
    const std::string folder = t.folder();
    // The first image is the merged picture; the layers after it would make
    // ImageMagick write one file per layer under other names.
    run_stoppable(utl_program("convert.bin") + " -define registry:temporary-path=" + q(folder) + " " + q(source) +
                  "[0]" + options + " " + q(output));
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_vsi(const std::string& source, const std::string& output)
{
    const std::string ext = file_ext_lower(output);
    std::string options;
    if (ext == ".tif")
        options = " -compress jpeg -quality " + std::to_string(S().tif_jpg_quality);
    else if (ext == ".png")
        options = "";
    else if (ext == ".jpg")
        options = " -quality " + std::to_string(S().jpg_quality);
    else
        return kFailed;

    // The pixels lie in "_<name>_/stack10001/frame_t.ets" (or stack1) beside
    // the slide file.
    const std::string name = plat::extract_file_name(source);
    const std::string base = plat::extract_file_path(source) + "_" + name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + "_/";
    std::string ets = base + "stack10001/frame_t.ets";
    if (!exists(ets))
        ets = base + "stack1/frame_t.ets";
    if (!exists(ets))
        return kFailed;

    Temps t;
    const std::string tiles = t.folder();
    const std::string strips = t.folder();
    int columns = 0, rows = 0;
    if (ets_tiles2jpg(ets, tiles, columns, rows))
        return kFailed;  // not a tile file
    if (columns <= 0 || rows <= 0 || columns > kMaxTiles || rows > kMaxTiles)
        return kFailed;

    try {
        for (int row = 0; row < rows; ++row) {
            TIXBitmap strip;
            if (!strip.Allocate(columns * kTile, kTile, ix24RGB))
                return kFailed;
            strip.Fill(0xFFFFFF);  // a missing tile stays white
            for (int col = 0; col < columns; ++col) {
                const std::string tile = plat::with_slash(tiles) + zero_pad(col, 4) + "_" + zero_pad(row, 4) + ".jpg";
                if (!exists(tile))
                    continue;
                try {
                    TIXBitmap bmp;
                    auto io = TImageIO::CreateFromBitmap(&bmp);
                    io->LoadFromFile(tile);
                    if (!io->Aborting() && !bmp.IsEmpty()) {
                        if (bmp.PixelFormat() != ix24RGB)
                            bmp.SetPixelFormat(ix24RGB);
                        bmp.CopyRectTo(&strip, 0, 0, col * kTile, 0, kTile, kTile);
                    }
                } catch (...) {
                    // A tile that does not decode stays white like a missing one.
                }
                plat::delete_file(tile);
            }
            const std::string jpg = plat::with_slash(strips) + zero_pad(row + 1, 4) + ".jpg";
            auto io = TImageIO::CreateFromBitmap(&strip);
            io->Params().SetJPEG_Quality(90);
            io->SaveToFile(jpg);
            // A strip short would stack the rows below it out of place.
            if (io->Aborting() || !exists(jpg))
                return kFailed;
        }
    } catch (...) {
        return kFailed;
    }

    try {
        run_batch_in_folder(utl_program("convert.bin") + " -define registry:temporary-path=" + q(strips) +
                                " *.jpg -append" + options + " " + q(output),
                            strips);
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

} // namespace tv
