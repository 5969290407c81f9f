// Single documents into PDF (or PostScript) through one outside program each:
// Pages packages, word-processor files through LibreOffice, metafiles that
// hold a raster, PCL printer files, Gerber files, CALS raster and XPS.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/io/iometafile.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/text.h"

#include <cmath>

namespace tv {

using namespace direct;

// Lays out no pages itself: it unpacks the package and takes the preview.pdf stored inside. A
// package without one ends in kFailed.
int TQelDirect::pages2pdf(const std::string& source, const std::string& output)
{
    try {
        const std::string folder = temp_path();
        try {
            // The e command unpacks without subfolders, so the preview lands at the top of the
            // folder wherever it sat in the package. An exception here is swallowed because the
            // preview may have been unpacked before it.
            run_batch(utl_program("7za.bin") + " e -y " + q(source) + " -o" + q(folder));
        } catch (...) {
        }
        if (plat::directory_exists(folder)) {
            for (const std::string& name : plat::list_folder(folder)) {
                const std::string path = folder + "/" + name;
                if (plat::lower_ascii(name) == "preview.pdf" && plat::file_exists(path)) {
                    // A failed copy could leave part of a file, which the exists check at the end
                    // would take for success.
                    if (!plat::copy_file(path, output))
                        plat::delete_file(output);
                    break;
                }
            }
            delete_tree(folder);
        }
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::libre_office_to_pdf(const std::string& source, const std::string& output)
{
    try {
        const std::string folder = plat::extract_file_dir(temp_path());
        // LibreOffice names its result after the source, so report.docx becomes report.pdf in the
        // output folder, and it has to be copied to the wanted name afterwards.
        const std::string made = folder + "/" + plat::change_file_ext(plat::extract_file_name(source), ".pdf");
        const std::string args = " -headless -convert-to pdf:writer_pdf_Export -outdir " + q(folder) + " " + q(source);
        // The installed office of the 64-bit folder first, then the 32-bit
        // one, then whatever answers to the bare name.
        for (const char* office : {"C:\\Program Files\\LibreOffice\\program\\soffice.exe",
                                   "C:\\Program Files (x86)\\LibreOffice\\program\\soffice.exe", "soffice.bin"}) {
            if (exists(made))
                break;
            try {
                // The bare program name is the one entry starting with a small s and goes
                // unquoted. The full paths contain blanks and need quotes.
                const std::string program = office[0] == 's' ? std::string(office) : q(office);
                run_batch(program + args);
            } catch (...) {
            }
        }
        if (exists(made)) {
            if (!plat::copy_file(made, output))
                plat::delete_file(output);
            plat::delete_file(made);
        }
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

// Draws the metafile into a bitmap, reduces it to black and white, has tovec1 trace it into a DXF,
// and lets vec2adobe turn that into the output. A step that yields no file ends the chain.
int TQelDirect::emf_raster_pdf(const std::string& source, const std::string& output)
{
    try {
        Temps t;
        const std::string bmp_file = t.file(".bmp");
        {
            TMetafile meta;
            meta.LoadFromFile(source);
            if (meta.Width() <= 0 || meta.Height() <= 0)
                return kFailed;
            // The drawing's frame in hundredths of millimetres, at the 96
            // pixels per inch its pixel size is given in.
            const double mm_w = meta.Width() * 2540.0 / 96.0;
            const double mm_h = meta.Height() * 2540.0 / 96.0;
            // The width cancels out: 1 / (26.4583 * 0.00039380952) is about 95.97, which rounds to
            // 96 for any size. The check for positive sizes above keeps this from dividing zero by
            // zero.
            const int dpi_x = int(std::nearbyint(meta.Width() / (mm_w * 0.00039380952)));
            const int dpi_y = int(std::nearbyint(meta.Height() / (mm_h * 0.00039380952)));
            TIXBitmap bmp;
            auto io = TImageIO::CreateFromBitmap(&bmp);
            auto proc = TImageProc::CreateFromBitmap(&bmp);
            // Drawn at five times its pixel size, so 800 x 600 becomes 4000 x 3000, which gives
            // the tracing finer edges to follow.
            io->ImportMetafile(source, meta.Width() * 5, meta.Height() * 5, true);
            if (io->Aborting() || bmp.IsEmpty())
                return kFailed;
            TIOParamBlock& p = io->Params();
            p.SetDpiX(dpi_x);
            p.SetDpiY(dpi_y);
            proc->ConvertToBWThreshold(-1);
            bmp.RemoveAlphaChannel(false);
            // One bit and one sample per pixel match the picture that the threshold has just made
            // black and white, so these come after it and before the save.
            p.SetBitsPerSample(1);
            p.SetSamplesPerPixel(1);
            io->SaveToFile(bmp_file);
            if (io->Aborting())
                return kFailed;
        }
        if (!exists(bmp_file))
            return kFailed;
        const std::string dxf = t.file(".dxf");
        run_and_wait_stoppable(utl_program("tovec1.bin") + " -b dxf -o " + q(dxf) + " " + q(bmp_file));
        if (exists(dxf)) {
            // An old output is removed first, so that the final check cannot mistake it for a new
            // result.
            plat::delete_file(output);
            vec2adobe(dxf, output, false);
        }
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_pcl_pdf(const std::string& source, const std::string& output)
{
    try {
        const std::string ext = file_ext_lower(output);
        // The output's extension picks the Ghostscript device. For other extensions the pointer
        // stays null and nothing is run.
        const char* device = ext == ".pdf" ? "pdfwrite" : ext == ".ps" ? "ps2write" : ext == ".eps" ? "eps2write" : nullptr;
        if (device)
            run_batch(utl_program("pcl6.exe") + " -dNOPAUSE -sDEVICE=" + device + " -sOutputFile=" + q(output) + " " +
                      q(source));
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_gbr2pdf(const std::string& source, const std::string& output)
{
    try {
        // The converter adds the extension to the name it is given.
        const std::string base = output.size() > 4 ? output.substr(0, output.size() - 4) : output;
        try {
            run_batch(utl_program("gbs2pdf.bin") + " -silentexit -nowarnings -output=" + q(base) + " " + q(source));
        } catch (...) {
        }
        // If the first converter left nothing, scConvert makes a temporary PDF and adobe turns
        // that into the output.
        if (!exists(output)) {
            Temps t;
            const std::string pdf = t.file(".pdf");
            if (scConvert(source, pdf) == kOk)
                adobe(pdf, output);
        }
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

// The data is not converted here, just copied under a .dwg name for vec2adobe. There is no try
// block, so exceptions reach the caller.
int TQelDirect::cal2pdf(const std::string& source, const std::string& output)
{
    Temps t;
    const std::string copy = t.file(".dwg");
    if (!plat::copy_file(source, copy))
        return kFailed;
    vec2adobe(copy, output, false);
    return exists(output) ? kOk : kFailed;
}

// Two steps: the XPS is printed to a temporary PostScript file, from which adobe makes the output.
// convert_dwf2pdf also comes here with sheets its first converter could not draw.
int TQelDirect::convert_xps_pdf(const std::string& source, const std::string& output)
{
    try {
        Temps t;
        const std::string ps = t.file(".ps");
        try {
            run_batch(utl_program("gxpswin32.exe") + " -dNOPAUSE -sDEVICE=ps2write -sOutputFile=" + q(ps) + " " +
                      q(source));
        } catch (...) {
        }
        // Tested even after an exception from the run, so PostScript that did get written is still
        // used.
        if (exists(ps))
            adobe(ps, output);
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

} // namespace tv
