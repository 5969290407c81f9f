// Gerber boards into DXF drawings of their true width, text reports laid out
// as PDF, blank pages taken out of a finished PDF and PDF pages cropped to
// what is drawn on them.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"

#include <cmath>

namespace tv {

using namespace direct;

int TQelDirect::gbr2dxf(const std::string& source, const std::string& output)
{
    Temps t;
    const std::string A = t.file(".pdf"), P = t.file(".plt"), X = t.file(".dxf");
    const std::string utl = apppath + "utl/";
    try {
        run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(source) + " " + q(P) + " PLT", utl + "sc/");
        int w = 0;
        if (exists(P)) {
            if (scConvert(source, A) == kOk && exists(A)) {
                w = content_width_mm(A);
                if (run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(P) + " " + q(X), utl) != 0)
                    plat::delete_file(X);
            }
            plat::delete_file(A);
            plat::delete_file(P);
        }
        if (exists(X) && w > 0) {
            scale_dxf(X, w);
            if (run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(X) + " " + q(output), utl) != 0)
                plat::delete_file(output);
            plat::delete_file(X);
            if (exists(output))
                set_dxf_mm(output);
        }
    } catch (...) {
        // A drawing that cannot be scaled or marked is no result.
        plat::delete_file(output);
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::text2pdf(const std::string& source, const std::string& output)
{
    const TMainSettings& s = S();
    Temps t;
    std::string text = source;
    if (file_ext_lower(source) == ".prt") {
        const std::string R = t.file(".prt");
        if (strip_leading_form_feed(source, R) == 0 && exists(R))
            text = R;
    }
    std::string options = " -c1500";
    if (s.txt_paper == 0)
        options += " -A4";
    options += " -s" + std::to_string(s.txt_font_size);
    options += " -v" + std::to_string(static_cast<long long>(std::nearbyint(s.txt_font_size * 1.2)));
    if (s.txt_landscape == 1)
        options += " -L";
    int rc = -1;
    try {
        rc = run_batch_in_folder(utl_program("text2pdf.exe") + options + " " + q(text) + " > " + q(output),
                                 apppath + "utl/");
    } catch (...) {
    }
    // The redirection makes the file even when the converter fails: an empty
    // or failed result is no PDF.
    if (rc != 0 || plat::file_size_of(output) <= 0)
        plat::delete_file(output);
    return exists(output) ? kOk : kFailed;
}

void TQelDirect::wpdf(const std::string& output)
{
    if (exists(output) && file_ext_lower(output) == ".pdf" && S().skip_blank)
        pdf_remove_blank_pages(output, S().skip_blank_accuracy);
}

void TQelDirect::crop_pdf(const std::string& file)
{
    Temps t;
    const std::string E = t.file(".eps"), P = t.file(".pdf");
    const std::string gs = utl_program("pdfpsai.bin");
    run_and_wait_stoppable(gs + " -dAutoRotatePages=/None" + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=" +
                           q(E) + " " + q(file));
    if (!exists(E))
        return;
    run_and_wait_stoppable(gs + " -dEPSCrop -dAutoRotatePages=/None" + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=pdfwrite "
                                "-sOutputFile=" +
                           q(P) + " " + q(E));
    if (exists(P) && plat::file_size_of(P) > 0)
        plat::copy_file(P, file);
}

} // namespace tv
