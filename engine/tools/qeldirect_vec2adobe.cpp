// Vector drawings, metafiles, plotter, Gerber, GIS, CAD and office drawings
// into PDF, and through it into PostScript, EPS or Illustrator: every source
// family has its own way to a PDF, finished into the destination in one way.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"

namespace tv {

using namespace direct;

// Tries the ways from a source to a PDF in a fixed order. Each way writes P, and finish() then
// brings P to the destination. Success is judged by the files that exist, so most converter return
// codes are ignored. An exception from a step ends in kFailed.
int TQelDirect::vec2adobe(const std::string& _source, const std::string& _output, bool _temp)
{
    try {
        TMainSettings& s = S();
        const std::string S_ = file_ext_lower(_source), D = file_ext_lower(_output);
        const std::string src_family = family_of(_source);
        const std::string utl = apppath + "utl/";
        Temps t;
        // For a PDF destination P is the output itself, so the converters write straight to it.
        // For a.svg to a.eps, P is a temporary PDF that finish() turns into a.eps.
        const std::string P = D == ".pdf" ? _output : t.file(".pdf");
        const auto done = [&] { return exists(_output) ? kOk : kFailed; };
        // The PDF into the destination.
        const auto finish = [&] {
            // Without a PDF there is nothing to turn over, and done() alone decides the result.
            if (D != ".pdf" && exists(P)) {
                // Illustrator opens PDF content, so an .ai is the PDF copied under the new name,
                // with a thumbnail added only if the setting asks for it. Other destinations are
                // written by adobe().
                if (D == ".ai") {
                    plat::delete_file(_output);
                    plat::copy_file(P, _output);
                    if (s.ai_preview)
                        add_xmp_thumbnail(_output);
                } else {
                    adobe(P, _output);
                }
                // Reached only when P is the temporary file, so a PDF destination is not deleted
                // here.
                plat::delete_file(P);
            }
            return done();
        };

        // 1, 2. Printer language.
        if (S_ == ".pcl" && is_one_of(D, {".pdf", ".ps", ".eps"}))
            return convert_pcl_pdf(_source, _output) == kOk ? done() : kFailed;
        // 3. Metafiles through the metafile converter.
        const bool metafile = S_ == ".emf" || S_ == ".wmf";
        // A metafile that gives no output here goes on to the Inkscape step below.
        if (metafile) {
            convert_emf2pdf(_source, P);
            if (finish() == kOk)
                return kOk;
        }
        // 4. What Inkscape reads.
        if (is_one_of(S_, {".wpg", ".sk1", ".emf", ".wmf", ".cmx", ".cdr", ".svg", ".svgz", ".vsd", ".vss", ".vdx",
                           ".vsdm", ".vsdx"})) {
            // Visio drawings go to LibreOffice first. If it reports failure, Inkscape makes an
            // SVG, whose stroke width is set before it becomes the PDF.
            if (is_one_of(S_, {".vsd", ".vss", ".vdx", ".vsdm", ".vsdx"})) {
                if (libre_office_to_pdf(_source, P) != kOk) {
                    const std::string svg = t.file(".svg");
                    inkscape2svg(_source, svg);
                    if (exists(svg))
                        svg_set_stroke_width(svg, "1");
                    from_vsd = true;
                    convert_svg2pdf(svg, P);
                }
            } else if (S_ == ".cdr") {
                inkscape2pdf(_source, P);
                // Only a PDF that Inkscape wrote directly is cropped. Otherwise an EPS is tried as
                // the step between.
                if (exists(P)) {
                    crop_pdf(P);
                } else {
                    const std::string eps = t.file(".eps");
                    inkscape2eps(_source, eps);
                    if (exists(eps))
                        adobe(eps, P);
                }
            } else {
                convert_svg2pdf(_source, P);
            }
            if (exists(P))
                return finish();
            // Only .cdr and .cmx have another converter below, so the other formats of this list
            // end here.
            if (S_ != ".cdr" && S_ != ".cmx")
                return done();
        }
        // 5. CorelDRAW through the drawing converter.
        if (S_ == ".cmx" || S_ == ".cdr") {
            const std::string svg = t.file(".svg");
            // The drawing goes to SVG first, and Inkscape makes the PDF only if that SVG exists.
            // Its page is cut to the drawing's area.
            run_batch_in_folder(utl_program("uni/uniconvertor.cmd") + "  " + q(_source) + " " + q(svg), utl + "uni");
            if (exists(svg))
                run_batch_in_folder(utl_program("ink/inkscape.exe") + " -f " + q(svg) +
                                        " -z --export-area-drawing --export-pdf-version=1.4 --export-pdf=" + q(P),
                                    utl + "ink/");
            return finish();
        }
        // 6. DRW through a metafile.
        if (S_ == ".drw") {
            const std::string emf = t.file(".emf");
            if (convert_vec2vec(_source, emf) == kOk)
                convert_emf2pdf(emf, P);
            return finish();
        }
        // 7. Metafiles the first way could not take.
        if (metafile) {
            emf2pdf(_source, P);
            return finish();
        }
        // 8. GIS.
        if (in_list(kGis, src_family)) {
            // The PDF is written anew by adobe() into a second file and copied back over P, since
            // finish() looks only at P. If adobe() fails, the first PDF stays in use.
            if (convert_gis2pdf(_source, P) == kOk) {
                const std::string pdf = t.file(".pdf");
                if (adobe(P, pdf) == kOk) {
                    plat::delete_file(P);
                    plat::copy_file(pdf, P);
                }
            }
            return finish();
        }
        // 9, 10. STL and DGN through DXF.
        if (S_ == ".stl" || S_ == ".dgn") {
            const std::string dxf = t.file(".dxf");
            const int r = S_ == ".stl" ? convert_stl2dxf(_source, dxf) : convert_dgn2dwgdxf(_source, dxf);
            if (r == kOk)
                convert_dwg2pdf(dxf, P, _temp, false);
            return finish();
        }
        // 11. CAD drawings, once more as an R14 DXF when the renderer fails.
        if (is_one_of(S_, {".dxf", ".dwg", ".dwf", ".dwfx"})) {
            convert_dwg2pdf(_source, P, _temp, true);
            // The retry depends on the missing PDF, not on the renderer's return code.
            if (!exists(P)) {
                const std::string folder = t.folder();
                const std::string r14 = folder + "/tvp123.dxf";
                if (convert_dwg_dxf(_source, r14, 3) == kOk)
                    convert_dwg2pdf(r14, P, _temp, true);
            }
            return finish();
        }
        // 12. Plotter and Gerber through the plotter converter.
        const bool gerber = in_list(kGerber, src_family);
        if (gerber || is_one_of(S_, {".hp2", ".cgm", ".hpg", ".hpgl", ".plt"})) {
            // These two values live outside this method. They are set for scConvert and put back
            // to false and -1 once it returns, so that the next drawing does not start with them.
            sc_plt_mono = s.dxf_dwg_gray;
            sc_paper_size = s.pdf_paper;
            scConvert(_source, P);
            sc_plt_mono = false;
            sc_paper_size = -1;
            // Only Gerber sources have a second converter; plotter files end with the first.
            if (!exists(P) && gerber)
                convert_gbr2pdf(_source, P);
            return finish();
        }
        // 13. Anything else through DXF.
        const std::string dxf = t.file(".dxf");
        if (convert_vec2vec(_source, dxf) == kOk)
            convert_dwg2pdf(dxf, P, false, false);
        return finish();
    } catch (...) {
        return kFailed;
    }
}

} // namespace tv
