// Formats neither the image library nor the encoders write, handed to other
// outside programs: multi-size icons, old raster formats, GIMP brushes,
// WordPerfect graphics, CALS raster and PCL printer files.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/paths.h"

namespace tv {

using direct::exists;
using direct::q;

namespace {

// Judges an outside program by whether its output file exists, not by an exit code; this is why
// some callers below can swallow an exception and still give a result.
int result_of(const std::string& output) { return exists(output) ? TQelConvert::kOk : TQelConvert::kFailed; }

} // namespace

int TQelConvert::ico_write()
{
    const TMainSettings& s = *pSettings;
    const struct {
        bool on;
        const char* size;
    } sizes[] = {{s.ico_256p, "256"}, {s.ico_128p, "128"}, {s.ico_64p, "64"}, {s.ico_48p, "48"},
                 {s.ico_32p, "32"},   {s.ico_24p, "24"},   {s.ico_16p, "16"}};
    // With 256 and 32 chosen the list becomes "=256,32". With no size chosen it stays empty and
    // the bare option leaves the sizes to ImageMagick.
    std::string list;
    for (const auto& size : sizes)
        if (size.on)
            list += (list.empty() ? "=" : ",") + std::string(size.size);
    try {
        run_batch(utl_program("convert.bin") + " " + q(s_file) + " -define icon:auto-resize" + list + " " +
                  q(o_file));
    } catch (...) {
    }
    return result_of(o_file);
}

// Takes the converter's format name from the extension of o_file, apart from the two that are
// renamed. Unlike in ico_write, an exception fails the call even if an output file exists.
int TQelConvert::save_more()
{
    try {
        std::string format = file_ext_lower(o_file);
        if (!format.empty())
            format.erase(0, 1);
        if (format == "pic")
            format = "ray";
        else if (format == "dis")
            format = "dkb";
        // Only these two formats get a colour limit; the others pass no option.
        std::string options;
        if (format == "iff")
            options = " -colors 256";
        else if (format == "prc")
            options = " -colors 216";
        run_and_wait_stoppable(utl_program("f300_uni.exe") + options + " -quiet -out " + format + " -o " + q(o_file) +
                               " " + q(s_file));
    } catch (...) {
        return kFailed;
    }
    return result_of(o_file);
}

// Tries the source directly and goes through a TIFF only when that run ends without an output
// file. An exception in the first run skips the second try.
int TQelConvert::i_magick()
{
    try {
        run_and_wait_stoppable(utl_program("convert.bin") + " " + q(s_file) + " " + q(o_file));
        if (exists(o_file))
            return kOk;
        // The multi-format converter reads more than ImageMagick: a TIFF of it
        // is the second try.
        direct::Temps t;
        const std::string tif = t.file(".tif");
        run_and_wait_stoppable(utl_program("f300_uni.exe") + " -quiet -out tiff -o " + q(tif) + " " + q(s_file));
        if (!exists(tif))
            return kFailed;
        run_and_wait_stoppable(utl_program("convert.bin") + " " + q(tif) + " " + q(o_file));
    } catch (...) {
        return kFailed;
    }
    return result_of(o_file);
}

// Saves the source as PNG through the image library for the converter to read. If that load or
// save fails, the converter gets the source itself, so the first failure alone does not decide the
// result.
int TQelConvert::gimp_gbr_write()
{
    direct::Temps t;
    std::string input = s_file;
    try {
        const std::string png = t.file(".png");
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->LoadFromFile(s_file);
        if (!io->Aborting() && !bmp.IsEmpty())
            io->SaveToFile(png);
        if (exists(png))
            input = png;
    } catch (...) {
    }
    try {
        run_and_wait_stoppable(utl_program("f300_uni.exe") + " -quiet -out gbr -o " + q(o_file) + " " + q(input));
    } catch (...) {
    }
    return result_of(o_file);
}

int TQelConvert::wpg_write()
{
    // The program is given no output name, only this copy, which therefore carries the folder and
    // base name of o_file: "out/a.wpg" from "x.bmp" gives "out/a.bmp".
    const std::string copy = plat::change_file_ext(o_file, file_ext(s_file));
    // The copy is the converter's input and is deleted afterwards: never let
    // it be the source itself.
    if (copy == s_file)
        return kFailed;
    try {
        if (!plat::copy_file(s_file, copy)) {
            // A failed copy may have left a partial file behind.
            plat::delete_file(copy);
            return kFailed;
        }
        run_batch(utl_program("MakeWPG.exe") + " " + q(copy));
    } catch (...) {
        plat::delete_file(copy);
        return kFailed;
    }
    plat::delete_file(copy);
    return result_of(o_file);
}

// Prepares a one-bit fax-compressed TIFF with the image library and has the outside program turn
// it into CALS. An exception is not caught here and reaches the caller.
int TQelConvert::cal_write()
{
    direct::Temps t;
    const std::string tif = t.file(".tif");
    int dpi = 0;
    {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        auto proc = TImageProc::CreateFromBitmap(&bmp);
        io->LoadFromFileAuto(s_file);
        if (io->Aborting() || bmp.IsEmpty())
            return kFailed;
        // Group 3 fax coding holds only black and white, so the pixels are reduced before the
        // one-bit, one-sample format is set.
        proc->ConvertToBWThreshold(-1);
        bmp.RemoveAlphaChannel(false);
        TIOParamBlock& p = io->Params();
        // Kept outside the block because the program takes the resolution as an argument: 300 is
        // passed as "r300".
        dpi = p.DpiX();
        p.SetBitsPerSample(1);
        p.SetSamplesPerPixel(1);
        p.SetTIFF_PhotometInterpret(ioTIFF_RGB);
        p.SetTIFF_Compression(ioTIFF_G3FAX2D);
        io->SaveToFile(tif);
    }
    if (!exists(tif))
        return kFailed;
    run_batch(utl_program("sc/sc.exe") + " " + q(tif) + " " + q(o_file) + " CAL r" + std::to_string(dpi));
    return result_of(o_file);
}

// Goes from the image to a PDF and from there through Ghostscript to the printer language. A
// Ghostscript exception is swallowed, so the output file decides; an exception anywhere else fails
// the call.
int TQelConvert::pcl_write()
{
    const TMainSettings& s = *pSettings;
    direct::Temps t;
    const std::string pdf = t.file(".pdf");
    const int device = s.pcl_mono;
    try {
        if (tif2pdf(s_file, pdf, 0, s.pcl_paper, 100, s.output_dpi_x, s.dpi_option == 1, s.pcl_pos, 0, swf_zoom,
                    result_pages) != 0)
            return kFailed;
        static const char* const devices[] = {"pxlcolor", "pxlmono", "ljet4", "ljet3"};
        // A pcl_mono outside 0 to 3 falls back to "pxlcolor" instead of reading past the table.
        const char* name = device >= 0 && device <= 3 ? devices[device] : devices[0];
        try {
            run_and_wait_stoppable(utl_program("pdfpsai.bin") + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=" + name +
                                   " -sOutputFile=" + q(o_file) + " " + q(pdf));
        } catch (...) {
        }
        if ((device == 2 || device == 3) && exists(o_file)) {
            // The LaserJet drivers place the page by a fixed offset command;
            // the job's offsets replace it.
            const int x = device == 2 ? s.pcl4_x : s.pcl3_x;
            const int y = device == 2 ? s.pcl4_y : s.pcl3_y;
            const std::string moved = t.file(".pcl");
            // Offsets 75 and 60 turn "-180u36Z" into "75u60Z".
            replace_in_file_head(o_file, moved, "-180u36Z", std::to_string(x) + "u" + std::to_string(y) + "Z");
            // A failed copy may leave o_file damaged; deleting it makes result_of report failure.
            if (exists(moved) && !plat::copy_file(moved, o_file))
                plat::delete_file(o_file);
        }
    } catch (...) {
        return kFailed;
    }
    return result_of(o_file);
}

} // namespace tv
