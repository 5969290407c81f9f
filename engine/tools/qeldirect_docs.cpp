// Single conversions between document formats: SVG to Flash, PDF to a PCL
// printer file, compressed SVG to SVG, EPS and PostScript to metafiles.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect_util.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <mutex>

namespace tv {

using namespace direct;

namespace {

/// "-sFONTPATH=" and the quoted folder, then a blank; "" without a folder.
std::string font_path_arg(const TMainSettings& s)
{
    const std::string path = plat::trim(s.adobe_font_path);
    return path.empty() ? std::string() : "-sFONTPATH=" + q(path) + " ";
}

} // namespace

int TQelDirect::svg2swf(const std::string& source, const std::string& output)
{
    try {
        Temps t;
        const std::string png = t.file(".png");
        const std::string ink = apppath + "utl/ink/";
        try {
            run_batch_in_folder(utl_program("ink/inkscape.exe") + " -f " + q(source) +
                                    " -b rgb(255,255,255) -z --export-area-drawing --export-png=" + q(png),
                                ink);
        } catch (...) {
        }
        if (exists(png))
            run_and_wait_stoppable(utl_program("png2swf.bin") + " " + q(png) + " -o " + q(output));
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_pdf2pcl(const std::string& source, const std::string& output)
{
    try {
        const TMainSettings& s = S();
        Temps t;
        const std::string tif = t.file(".tif");
        try {
            run_batch(utl_program("pdfpsai.bin") + gs_safety() + " -dBATCH -dNOPAUSE " +
                      (s.pcl_mono == 0 ? "-sDEVICE=tiff24nc -sCompression=lzw " : "-sDEVICE=tiffgray -sCompression=lzw ") +
                      font_path_arg(s) + "-r" + std::to_string(s.output_dpi_x) + " -sOutputFile=" + q(tif) + " " +
                      q(source));
        } catch (...) {
        }
        if (!exists(tif))
            return kFailed;
        // The page raster goes on as the PCL writer takes any page: into a
        // PDF on the job's paper, printed by the chosen driver.
        TQelConvert writer;
        writer.pSettings = pSettings;
        writer.apppath = apppath;
        writer.s_file = tif;
        writer.o_file = output;
        if (writer.pcl_write() != TQelConvert::kOk)
            plat::delete_file(output);
    } catch (...) {
        plat::delete_file(output);
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::extract_from_svgz(const std::string& source, const std::string& output)
{
    try {
        apppath = app_path();
        Temps t;
        const std::string folder = t.folder();
        try {
            run_batch(utl_program("7za.bin") + " e -y " + q(source) + " -o" + q(folder));
        } catch (...) {
        }
        if (plat::directory_exists(folder)) {
            for (const std::string& name : plat::list_folder(folder)) {
                const std::string path = folder + "/" + name;
                if (plat::directory_exists(path))
                    continue;
                if (file_ext_lower(name) == ".svg" && !plat::copy_file(path, output))
                    plat::delete_file(output);
                break;
            }
        }
        // The member keeps its own name, so the whole folder goes, not just
        // the engine's temporary names.
    } catch (...) {
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_eps2emf(const std::string& source, const std::string& output)
{
    const TMainSettings& s = S();
    Temps t;
    const std::string utl = apppath + "utl/";
    std::string src = source;
    const std::string eps = t.file(".eps");
    run_batch(utl_program("pdfpsai.bin") + " " + font_path_arg(s) + "-dAutoRotatePages=/None" + gs_safety() +
              " -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=" + q(eps) + " " + q(source));
    if (exists(eps))
        src = eps;

    // pstoedit runs in its own folder, one at a time across the workers.
    const auto pstoedit = [&](const std::string& args) {
        std::unique_lock<plat::CriticalSection> lock;
        if (CS_pstoedit)
            lock = std::unique_lock<plat::CriticalSection>(*CS_pstoedit);
        run_batch_in_folder(utl_program("pstoedit/pstoedit.bin") + " " + args, utl + "pstoedit/");
    };
    const std::string gs = "-gs " + q(utl + "pstoedit/gswin32c.exe") + " ";
    if (file_ext_lower(output) == ".emf") {
        pstoedit(gs + "-dt -f emf " + q(src) + " " + q(output));
    } else {
        const std::string sk = t.file(".sk");
        pstoedit(gs + "-ssp -dt -f sk " + q(src) + " " + q(sk));
        if (exists(sk)) {
            run_batch_in_folder(utl_program("uni/uniconvertor.cmd") + " " + q(sk) + " " + q(output), utl + "uni");
            plat::delete_file(sk);
        }
        if (!exists(output))
            pstoedit("-f wmf " + q(src) + " " + q(output));
    }
    return exists(output) ? kOk : kFailed;
}

} // namespace tv
