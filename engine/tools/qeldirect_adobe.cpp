// PostScript, EPS, Illustrator and PDF among each other through Ghostscript;
// Illustrator files that are no PDF through the drawing converter.
#include "engine/tools/qeldirect.h"

#include "engine/tools/qeldirect_gs.h"

namespace tv {

using namespace direct;

namespace {

/// The drawing converter (xfig, CorelDRAW, old Illustrator) into `output`.
void uniconvertor(const std::string& apppath, const std::string& source, const std::string& output)
{
    run_batch_in_folder(utl_program("uni/uniconvertor.cmd") + "  " + q(source) + " " + q(output),
                        apppath + "utl/uni");
}

/// The output name less its last four characters (".eps", ".epi").
std::string stem4(const std::string& output) { return output.substr(0, output.size() >= 4 ? output.size() - 4 : 0); }

} // namespace

int TQelDirect::adobe(const std::string& _source, const std::string& _output)
{
    try {
        const TMainSettings& s = S();
        Temps t;
        const std::string D = file_ext_lower(_output);
        std::string src = _source;

        // 1. Blank pages out of a copy.
        if (s.skip_blank && file_ext_lower(src) == ".pdf" && exists(src)) {
            const std::string copy = t.file(".pdf");
            plat::copy_file(src, copy);
            wpdf(copy);
            src = copy;
        }
        // 2. PostScript and EPS in CMYK go through a CMYK PDF.
        if (s.eps_cmyk && (D == ".eps" || D == ".ps")) {
            const std::string pdf = t.file(".pdf");
            run_and_wait(gs_program() +
                         " -dAutoFilterColorImages=false -dAutoFilterGrayImages=false -dColorImageFilter=/FlateEncode "
                         "-dGrayImageFilter=/FlateEncode" +
                         font_path_option(s) + " -dAutoRotatePages=/None" + gs_safety() +
                         " -dBATCH -dNOPAUSE -sColorConversionStrategy=CMYK "
                         "-dProcessColorModel=/DeviceCMYK -sDEVICE=pdfwrite -sOutputFile=" +
                         q(pdf) + " " + q(src));
            if (exists(pdf))
                src = pdf;
        }
        const std::string S_ = file_ext_lower(src);

        // 3. Illustrator pages.
        if (D == ".ai") {
            const size_t before = TempFiles.size();
            for (int n = 1;; ++n) {
                if (s.pages_limit >= 1 && s.pages_limit < n)
                    break;
                const std::string page = temp_file(".ai");
                if (pdf_page(src, page, n) != kOk) {
                    plat::delete_file(page);
                    break;
                }
                const std::string svg = temp_file(".svg");
                if (pdf2svg_pop(page, svg) == kOk)
                    convert_svg2pdf(svg, page);
                plat::delete_file(svg);
                if (!exists(page)) {
                    // A page lost on the way is no result.
                    for (size_t i = before; i < TempFiles.size(); ++i)
                        plat::delete_file(TempFiles[i].name);
                    TempFiles.resize(before);
                    return kFailed;
                }
                TempFiles.push_back({page, n - 1, ""});
                if (s.ai_preview)
                    add_xmp_thumbnail(page);
            }
            if (TempFiles.size() > before) {
                plat::delete_file(_output);
                return kOk;
            }
            return exists(_output) ? kOk : kFailed;
        }

        // 4, 5. Illustrator files that are no PDF.
        if (S_ == ".ai" && !is_pdf(src)) {
            if (D == ".ps") {
                uniconvertor(apppath, src, _output);
                return exists(_output) ? kOk : kFailed;
            }
            if (D == ".pdf") {
                const std::string ps = t.file(".ps");
                uniconvertor(apppath, src, ps);
                if (exists(ps))
                    src = ps;
            }
        }
        const std::string S2 = file_ext_lower(src);
        const bool crop_ps = (S2 == ".eps" && s.adobe_crop_eps) || S2 == ".ai";

        // 6. The options for the destination.
        std::string o;
        std::string pattern;
        if (D == ".pdf") {
            o = pdf_image_part(s, compress_pdf) + pdf_colour_part(s, _output, src);
            if (crop_ps || S2 == ".ps")
                o = " -dEPSCrop" + o;
        } else if (D == ".ps") {
            o = " -dAutoRotatePages=/None" + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=ps2write -sOutputFile=" +
                q(_output) + " " + q(src);
            if (crop_ps)
                o = " -dEPSCrop" + o;
        } else if (D == ".eps" || D == ".epi") {
            pattern = stem4(_output) + "%03d" + D;
            o = " -dAutoRotatePages=/None" + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=eps2write -sOutputFile=" +
                q(pattern) + " " + q(src);
            if (crop_ps)
                o = " -dEPSCrop" + o;
        } else {
            return kFailed;
        }
        // 7.
        run_and_wait(gs_program() + font_path_option(s) + o);

        // A PostScript file that never ends a page still comes out of every
        // writer as one page, blank when it drew nothing: no result. One that
        // drew and then just ended keeps its drawing, as Ghostscript does.
        if (file_ext_lower(_source) == ".ps" && !postscript_names_page_end(_source)) {
            const std::string made = pattern.empty() ? _output : stem4(_output) + zero_pad(1, 3) + D;
            if (exists(made) && gs_draws_nothing(made)) {
                plat::delete_file(_output);
                for (int n = 1; !pattern.empty() && n <= 999 && exists(stem4(_output) + zero_pad(n, 3) + D); ++n)
                    plat::delete_file(stem4(_output) + zero_pad(n, 3) + D);
                note_tool_complaint("the PostScript file draws no page");
                return kFailed;
            }
        }

        // 8. One EPS a page.
        if (!pattern.empty()) {
            const size_t before = TempFiles.size();
            for (int n = 1; n <= 999; ++n) {
                const std::string page = stem4(_output) + zero_pad(n, 3) + D;
                if (!exists(page))
                    break;
                TempFiles.push_back({page, n - 1, ""});
                if (s.eps_preview)
                    add_eps_preview(page);
            }
            if (TempFiles.size() == before + 1) {
                plat::delete_file(_output);
                plat::copy_file(TempFiles.back().name, _output);
                plat::delete_file(TempFiles.back().name);
                TempFiles.back().name = _output;
            }
            if (TempFiles.size() > before + 1)
                return kOk;
        }
        return exists(_output) ? kOk : kFailed;
    } catch (...) {
        return kFailed;
    }
}

} // namespace tv
