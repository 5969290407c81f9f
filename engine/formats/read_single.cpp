// Raster formats that one program of the tool folder decodes each: the
// program writes o_file itself, or a PNG that becomes o_file here.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_adobe.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <cmath>
#include <mutex>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

// The readers here judge success by the file on disk: 0 when it exists, 1 when not. An exception
// they have swallowed therefore does not matter once the tool has left its output.
int result_of(const std::string& file) { return plat::file_exists(file) ? 0 : 1; }

/// Loads the image file (content detection) and saves it as the TIFF `out`.
bool image_to_tiff(const std::string& image, const std::string& out)
{
    try {
        TIXBitmap bitmap;
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        io->LoadFromFileAuto(image);
        // A failed load can show as the abort flag or as an empty bitmap, and a failed decode may
        // also throw. All three end as false.
        if (io->Aborting() || bitmap.IsEmpty())
            return false;
        io->SaveToFile(out);
        return !io->Aborting() && plat::file_exists(out);
    } catch (const std::exception&) {
        return false;
    }
}

// Only page 0 is decoded, so for a TIFF of many pages the answer rests on its first one. An
// exception counts as unreadable, which sends tif_read to the rewriting tool.
bool library_reads_first_page(const std::string& file)
{
    try {
        TIXBitmap page;
        auto io = TImageIO::CreateFromBitmap(&page);
        io->Params().SetImageIndex(0);
        io->LoadFromFile(file);
        return !io->Aborting() && !page.IsEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

/// Fax pages may come white on black: such pages are turned over.
void upright_fax_pages(const std::string& file)
{
    // The pages are gathered in a temporary file, so `file` stays untouched until the loop is
    // through. An exception drops the partial copy and leaves the original as it was.
    const std::string turned = temp_path() + ".tif";
    try {
        TIXBitmap page;
        auto io = TImageIO::CreateFromBitmap(&page);
        io->ParamsFromFile(file);
        // A reported count of 0 is raised to 1, so the file is still tried as a single page.
        const int pages = std::max(1, static_cast<int>(io->Params().TIFF_ImageCount()));
        int written = 0;
        for (int i = 0; i < pages; ++i) {
            // Clears an abort left by the page before, so that one unreadable page is skipped
            // without counting against the next.
            io->SetAborting(false);
            io->Params().SetImageIndex(i);
            io->LoadFromFile(file);
            if (io->Aborting() || page.IsEmpty())
                continue;
            auto proc = TImageProc::CreateFromBitmap(&page);
            // The red average stands for the brightness of the page. A mostly black page averaging
            // 20 is inverted; a white one with black text averaging 240 stays.
            if (proc->CalcAverageRGB().r < 128)
                proc->Negative();
            // The first page creates the file and later ones are inserted into it. Only a save
            // that did not abort is counted, so if the first save fails, the next page creates the
            // file instead.
            if (written == 0) {
                io->SaveToFile(turned);
            } else {
                io->Params().SetTIFF_ImageIndex(i);
                io->InsertToFileTIFF(turned);
            }
            if (!io->Aborting())
                ++written;
        }
    } catch (const std::exception&) {
        plat::delete_file(turned);
        return;
    }
    // When no page could be written there is no new file, and the original is kept. Otherwise it
    // is deleted first, to free its name for the rename.
    if (plat::file_exists(turned)) {
        plat::delete_file(file);
        plat::rename_file(turned, file);
    }
}

} // namespace

// Shared by the readers whose tool writes a PNG: runs the command, turns the PNG into the TIFF
// o_file and removes the PNG. `wait` picks the stoppable run instead of the batch run.
int TQelRead::png_tool_read(const std::string& command, const std::string& png, bool wait)
{
    int result = 1;
    try {
        if (wait)
            run_and_wait_stoppable(command);
        else
            run_batch(command);
        // An empty PNG counts as no result, so a tool that created its output and then failed does
        // not reach the loader.
        if (plat::file_size_of(png) > 0 && image_to_tiff(png, o_file))
            result = 0;
    } catch (const std::exception&) {
        // Only the files decide.
    }
    plat::delete_file(png);
    // o_file is looked at only after a successful conversion; a file already lying there cannot
    // turn a failed run into a success.
    return result == 0 ? result_of(o_file) : 1;
}

int TQelRead::avif_read()
{
    const std::string t = temp_path() + ".png";
    // The PNG is read back once and then deleted, so compressing it would only cost time. The
    // depth option asks for 8-bit samples.
    return png_tool_read(utl_program("avifdec.exe") + " --png-compress 0 -d 8 " + q(s_file) + " " + q(t), t, false);
}

int TQelRead::bpg_read()
{
    const std::string t = temp_path() + ".png";
    return png_tool_read(utl_program("bpgdec.bin") + " -o " + q(t) + " " + q(s_file), t, false);
}

int TQelRead::webp_read()
{
    const std::string t = temp_path() + ".png";
    return png_tool_read(utl_program("webp_read.bin") + " " + q(s_file) + " -o " + q(t), t, false);
}

int TQelRead::dat_mpeg_read()
{
    const std::string t = temp_path() + ".png";
    // The image2 format makes ffmpeg write still pictures instead of a video.
    return png_tool_read(utl_program("ffmpeg.exe") + " -i " + q(s_file) + " -f image2 " + q(t), t, false);
}

int TQelRead::pcd_read()
{
    try {
        run_batch(utl_program("pcd_read.bin") + " " + q(s_file) + " " + q(o_file));
        if (plat::file_exists(o_file)) {
            const std::string again = temp_path() + ".tif";
            // The tool's TIFF is written anew by the image library. It is replaced only when the
            // new file is complete; if the rewrite fails, the tool's own file remains the result.
            if (image_to_tiff(o_file, again)) {
                plat::delete_file(o_file);
                plat::rename_file(again, o_file);
            }
            plat::delete_file(again);
        }
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::svg_read()
{
    const std::string t = temp_path() + ".png";
    const int zoom = pSettings ? pSettings->vector_zoom : 100;
    // 96 dpi is the natural size of an SVG, so the zoom scales it directly: 100 gives 96, 200
    // gives 192, and 130 gives 124.8, rounded to 125.
    const int dpi = static_cast<int>(std::nearbyint(zoom * 96.0 / 100.0));
    try {
        run_and_wait_stoppable(utl_program("resvg.exe") + " --background white --dpi " + std::to_string(dpi) + " " +
                               q(s_file) + " " + q(t));
        if (plat::file_exists(t))
            save_uncompressed_tiff(t, o_file);
    } catch (const std::exception&) {
    }
    plat::delete_file(t);
    return result_of(o_file);
}

// Two attempts, first the outside tool and then the image library. Either counts only when its
// file is larger than 1024 bytes.
int TQelRead::jp2000_read()
{
    try {
        run_and_wait_stoppable(utl_program("vips/vips.exe") + " tiffsave " + q(s_file) + " " + q(o_file) +
                               " --compression lzw");
        if (plat::file_size_of(o_file) > 1024)
            return 0;
        // The undersized result has to go before the second attempt, so that the next size check
        // measures only the library's file.
        plat::delete_file(o_file);
        if (image_to_tiff(s_file, o_file) && plat::file_size_of(o_file) > 1024)
            return 0;
    } catch (const std::exception&) {
    }
    // Reached when both attempts fell short or one threw. Removing the remains keeps a stub from
    // being taken for a picture.
    plat::delete_file(o_file);
    return 1;
}

int TQelRead::djvu_read()
{
    try {
        run_batch(utl_program("djvu_read.bin") + " -2 -quality=50 -format=tiff " + q(s_file) + " " + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::heic_read()
{
    try {
        run_batch(utl_program("convert.bin") + " " + q(s_file) + " -depth 8 " + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::dcm_read()
{
    try {
        run_and_wait_stoppable(utl_program("convert.bin") + " " + q(s_file) + " -depth 8 -compress lzw " + q(o_file));
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::tif_read()
{
    try {
        // The RGBA rewrite would turn black-and-white, grey, palette and deep
        // pages into 8-bit RGBA: only a TIFF the image library cannot read
        // goes through it; any other is taken as it is, as large ones are.
        if (file_size_mb(s_file) < 5 && !library_reads_first_page(s_file))
            run_batch(utl_program("libtiff/tiff2rgba.exe") + " -c zip " + q(s_file) + " " + q(o_file));
        else
            plat::copy_file(s_file, o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::cmp_read()
{
    try {
        run_and_wait_stoppable(utl_program("cmp_read.bin") + " " + q(s_file) + " " + q(o_file) + " 100");
        // Only .awd pages are checked for inversion; in other formats a dark page may simply be a
        // dark picture. The check edits o_file in place, so it has to follow the tool.
        if (file_ext_lower(s_file) == ".awd" && plat::file_exists(o_file))
            upright_fax_pages(o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::cmp_read_1b()
{
    try {
        run_and_wait_stoppable(utl_program("cmp/cmp_read.bin") + " " + q(s_file) + " " + q(o_file) + " 100");
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

// Works in two stages: the drawing becomes PostScript, which is then rendered to the TIFF. Without
// the PostScript file the second stage is skipped and the missing o_file reports the failure.
int TQelRead::uniconvertor_read()
{
    const std::string t = temp_path() + ".ps";
    try {
        run_batch_in_folder(utl_program("uni/uniconvertor.cmd") + "  " + q(s_file) + " " + q(t), apppath + "utl/uni/");
        if (plat::file_exists(t)) {
            const AdobeSettings s = AdobeSettings::of(pSettings);
            int res = 0;
            // The colour class found in the PostScript selects the output device: 1 gives
            // fax-compressed black and white, 8 gives grey, and any other value gives 24-bit
            // colour.
            const int color_class = get_colors(t, false, true, res);
            std::string a = gs_safety() + " -dBATCH -dNOPAUSE -dEPSCrop";
            a += color_class == 1   ? " -sDEVICE=tiffg4"
                 : color_class == 8 ? " -sDEVICE=tiffgray -sCompression=lzw"
                                    : " -sDEVICE=tiff24nc -sCompression=lzw";
            const std::string font = plat::trim(s.font_path);
            if (!font.empty())
                a += " -sFONTPATH=" + q(font);
            a += " -dGraphicsAlphaBits=4 -dTextAlphaBits=4 -r" + std::to_string(s.res) + " -sOutputFile=" + q(o_file) +
                 " " + q(t);
            run_and_wait_stoppable(utl_program("pdfpsai.bin") + a);
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(t);
    return result_of(o_file);
}

// Tries the whole file first and, if the picture comes out too small, a part extracted from its
// OLE container. The tool wants folder and name apart, so o_file is split for it.
int TQelRead::mix_fpx()
{
    const std::string out_folder = with_backslash(plat::extract_file_path(o_file));
    const std::string out_name = plat::extract_file_name(o_file);
    const auto convert = [&](const std::string& copy, bool locked) {
        const std::string command = utl_program("mixfpx/mix_fpx.bin") + " s=" + q(copy) + " d=" + q(out_folder) +
                                    " -namegen=" + q(out_name);
        if (!locked) {
            run_and_wait_stoppable(command);
            return;
        }
        // The lock starts out empty because CS_pstoedit may be null, in which case the tool runs
        // without it. Once taken, it is released when the lambda ends, by an exception too.
        std::unique_lock<plat::CriticalSection> lock;
        if (CS_pstoedit)
            lock = std::unique_lock<plat::CriticalSection>(*CS_pstoedit);
        run_batch(command);
    };
    try {
        const std::string copy = temp_path() + ".fpx";
        plat::copy_file(s_file, copy);
        // The names are masked inside the copy, so the source file is not altered.
        fpx_mask_resolution_names(copy);
        convert(copy, false);
        plat::delete_file(copy);
        // The first result has to reach 102400 bytes, which is 100 times 1024. A smaller one is
        // deleted and the extracted part is tried, whose result has no such limit.
        if (plat::file_size_of(o_file) > 102399)
            return 0;
        plat::delete_file(o_file);
        const std::string part = temp_path() + ".fpx";
        if (extract_ole_part(s_file, part) == 0)
            convert(part, true);
        plat::delete_file(part);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

} // namespace tv
