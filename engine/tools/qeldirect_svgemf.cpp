// SVG drawings (and what else Inkscape opens) into PDF, EPS or plain SVG
// through Inkscape or rsvg-convert, and Windows metafiles into PDF or SVG
// through the metafile converters.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"
#include "platform/sync.h"

#include <mutex>

namespace tv {

using namespace direct;

namespace {

// Drives external converters through two small launchers, one for Inkscape and one for
// rsvg-convert, and judges the results by whether the output file exists. An SVG is first checked
// for embedded drawings, which are converted one by one and merged into a single PDF; the renderer
// for one drawing depends on what wrote it and on flags of the object. Metafiles travel through
// temporary EPS, PDF, XPS or CGM files, and the last step of each chain writes the output.
const char* const kAreaPagePdf = " -z --export-area-page --export-pdf-version=1.4 --export-pdf=";
// Crops to the drawn objects, where the page variant above keeps the page size the document
// declares.
const char* const kAreaDrawingPdf = " -z --export-area-drawing --export-pdf-version=1.4 --export-pdf=";

/// Inkscape on the input with an export option ending in "=", the output
/// directly after it.
void inkscape(const std::string& apppath, const std::string& input, const std::string& export_option,
              const std::string& output, const std::string& folder)
{
    run_batch_in_folder(utl_program("ink/inkscape.exe") + " -f " + q(input) + export_option + q(output),
                        apppath + folder);
}

// The options are glued straight to the program name, so they must begin with a blank.
void rsvg(const std::string& apppath, const std::string& options)
{
    run_batch_in_folder(utl_program("svg/rsvgconvert.bin") + options, apppath + "utl/svg/");
}

// Exit codes are not looked at, so a file left from an earlier run would count as success; the
// one-page conversion deletes its output first for that reason.
int made(const std::string& output) { return exists(output) ? TQelDirect::kOk : TQelDirect::kFailed; }

} // namespace

int TQelDirect::convert_svg2pdf(const std::string& _source, const std::string& _output)
{
    bool nested = false;
    svg_count_embedded(_source, nested);
    if (!nested)
        return convert_one_page_svg2pdf(_source, _output);
    Temps t;
    const std::string folder = t.folder();
    svg_split_embedded(_source, folder);
    // Counts up from 1 and stops at the first number without a file, so the split drawings must be
    // numbered without a gap.
    for (int n = 1;; ++n) {
        const std::string svg = folder + "/" + zero_pad(n, 10) + ".svg";
        if (!exists(svg))
            break;
        // One drawing lost would be a document short of a page.
        if (convert_one_page_svg2pdf(svg, plat::change_file_ext(svg, ".pdf")) != kOk)
            return kFailed;
        // Once its PDF exists the SVG part is removed, which leaves the folder to the PDFs for the
        // merge.
        plat::delete_file(svg);
    }
    merge_folder_pdfs(folder, _output);
    return made(_output);
}

// Picks the renderer in a fixed order: EMF output, sources other than SVG, Inkscape's own files,
// then the raster and simple flags, with Inkscape on the drawing area as the default.
int TQelDirect::convert_one_page_svg2pdf(const std::string& _source, const std::string& _output)
{
    plat::delete_file(_output);
    const std::string S_ = file_ext_lower(_source), D = file_ext_lower(_output);
    if (S_ == ".svg" && D == ".emf") {
        rsvg(apppath, " -z 10 -f emf -o " + q(_output) + " " + q(_source));
        return made(_output);
    }
    if (S_ != ".svg") {
        inkscape(apppath, _source, kAreaDrawingPdf, _output, "utl/ink/");
        return made(_output);
    }
    if (svg_is_inkscape(_source)) {
        inkscape(apppath, _source, kAreaPagePdf, _output, "utl/ink/");
        // For these files the first PDF is turned back into SVG, gets its fonts replaced and is
        // exported again. If a step yields nothing, the first PDF stays as the result.
        if (exists(_output) && svg_is_inkscape_v1(_source)) {
            Temps t;
            const std::string svg = t.file(".svg");
            // pdf2svg's page size is in points, as it stands: the same numbers
            // read as millimetres would draw the page 2.8 times too large.
            if (pdf2svg_pop(_output, svg) == kOk) {
                const std::string fonts = t.file(".svg");
                // The return value tells about a viewBox, not about success, so the presence of
                // the file is tested instead.
                svg_replace_fonts(svg, fonts);
                if (exists(fonts))
                    plat::copy_file(fonts, svg);
                const std::string again = t.file(".pdf");
                inkscape(apppath, svg, kAreaPagePdf, again, "utl/ink/");
                // The first PDF is given up only when its replacement is there.
                if (exists(again)) {
                    plat::delete_file(_output);
                    plat::copy_file(again, _output);
                }
            }
        }
        return made(_output);
    }
    if (from_raster) {
        // With svg_without_wh set the drawn objects define the page; otherwise the page area of
        // the SVG does.
        inkscape(apppath, _source, svg_without_wh ? kAreaDrawingPdf : kAreaPagePdf, _output, "utl/ink/");
    } else if (simple_conversion) {
        // The drawing's size in its own units: a bare number would be pixels.
        std::string w, h;
        svg_root_lengths(_source, w, h);
        // Both lengths are needed, or neither is passed. A root of 210mm by 297mm gives -w and -h
        // with those values, units included.
        const std::string size = !w.empty() && !h.empty() ? " -w " + q(w) + " -h " + q(h) : "";
        rsvg(apppath, size + " -f pdf -o " + q(_output) + " " + q(_source));
    } else {
        inkscape(apppath, _source, kAreaDrawingPdf, _output, "utl/ink/");
    }
    return made(_output);
}

// Unlike the one-page conversion it makes no choice of renderer and does not ask what wrote the
// SVG.
int TQelDirect::convert_svg2pdf_for_dxf(const std::string& _source, const std::string& _output)
{
    // The page area: the CAD renderer sized the SVG page to the drawing.
    plat::delete_file(_output);
    inkscape(apppath, _source, kAreaPagePdf, _output, "utl/ink/");
    return made(_output);
}

namespace {

/// Inkscape on a drawing, a Visio stencil read as the drawing it holds.
int inkscape_export(const std::string& apppath, const std::string& source, const std::string& option,
                    const std::string& output)
{
    Temps t;
    std::string input = source;
    if (file_ext_lower(source) == ".vss") {
        // Only the name changes, the bytes are copied as they are; the new extension makes the
        // input a drawing for Inkscape.
        input = t.file(".vsd");
        plat::copy_file(source, input);
    }
    inkscape(apppath, input, option, output, "utl/");
    return made(output);
}

} // namespace

int TQelDirect::inkscape2svg(const std::string& _source, const std::string& _output)
{
    return inkscape_export(apppath, _source, " -z --export-area-drawing --export-plain-svg=", _output);
}

int TQelDirect::inkscape2eps(const std::string& _source, const std::string& _output)
{
    return inkscape_export(apppath, _source, " -z --export-area-drawing --export-eps=", _output);
}

int TQelDirect::inkscape2pdf(const std::string& _source, const std::string& _output)
{
    // Leaves the PDF version to Inkscape, whereas the two shared PDF options fix it at 1.4.
    return inkscape_export(apppath, _source, " -z --export-area-drawing --export-pdf=", _output);
}

// Without emf_xps the metafile becomes a temporary PDF that adobe() turns into the output. With
// it, an EMF with usable bounds goes through XPS, and everything else through EPS.
int TQelDirect::convert_emf2pdf(const std::string& _source, const std::string& _output)
{
    const std::string utl = apppath + "utl/";
    const std::string S_ = file_ext_lower(_source);
    Temps t;
    if (!S().emf_xps) {
        const std::string pdf = t.file(".pdf");
        {
            // A default-constructed lock owns nothing, so without a critical section the converter
            // simply runs unguarded. The inner block releases the lock before adobe() starts.
            std::unique_lock<plat::CriticalSection> lock;
            if (CS_pstoedit)
                lock = std::unique_lock<plat::CriticalSection>(*CS_pstoedit);
            run_batch_in_folder(utl_program("emf2eps.bin") + " -unicode -rclbounds " + q(_source) + " " + q(pdf), utl);
        }
        if (exists(pdf))
            adobe(pdf, _output);
        return made(_output);
    }
    std::string meta = _source;
    std::int32_t right = 0, bottom = 0;
    if (S_ == ".emf") {
        const std::string fixed = t.file(".emf");
        emf_fix_bounds_origin(_source, fixed);
        if (exists(fixed))
            meta = fixed;
        // Read from the corrected copy when there is one. Both values stay 0 for other metafiles,
        // which sends them to the EPS route.
        emf_bounds_right_bottom(meta, right, bottom);
    }
    if (S_ != ".emf" || right <= 0 || bottom <= 0) {
        const std::string eps = t.file(".eps");
        run_batch_in_folder(utl_program("emf2eps.bin") + " -unicode -eps " + q(meta) + " " + q(eps), utl);
        if (exists(eps))
            adobe(eps, _output);
        return made(_output);
    }
    const std::string xps = t.file(".xps");
    // The right and bottom bounds serve as width and height, which is only true of a drawing whose
    // bounds start at 0; hence the origin fix before.
    run_batch_in_folder(utl_program("emf2eps.bin") + " -width " + std::to_string(right) + " -height " +
                            std::to_string(bottom) + " -unicode " + q(meta) + " " + q(xps),
                        utl);
    if (!exists(xps))
        return kFailed;
    const std::string pdf = t.file(".pdf");
    if (convert_xps_pdf(xps, pdf) == kOk) {
        const std::string svg = t.file(".svg");
        if (pdf2svg_pop(pdf, svg) == kOk) {
            svg_fit_letter_page(svg, right, bottom);
            // At 72 dots per inch a pixel is as long as a point, so the page is not rescaled on
            // the way to PDF.
            rsvg(apppath, " -d 72 -p 72 -f pdf -o " + q(_output) + " " + q(svg));
        }
    } else {
        // When the temporary PDF fails, the conversion is tried once more straight into the
        // output.
        convert_xps_pdf(xps, _output);
    }
    return made(_output);
}

int TQelDirect::emf2pdf(const std::string& _source, const std::string& _output)
{
    if (!exists(_source))
        return kFailed;
    try {
        run_and_wait(utl_program("emf2pdf.bin") + " " + q(_source) + " " + q(_output) + " !");
    } catch (...) {
    }
    // A PDF that contains images is not kept as it is: the metafile goes to emf_raster_pdf with
    // the same output path.
    if (exists(_output) && pdf_has_images(_output))
        emf_raster_pdf(_source, _output);
    return made(_output);
}

int TQelDirect::emf2vec(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string pdf = t.file(".pdf");
    if (convert_emf2pdf(_source, pdf) != kOk)
        return kFailed;
    return adobe2vec(pdf, _output);
}

int TQelDirect::convert_emf2svg(const std::string& _source, const std::string& _output)
{
    // The converter gets the output path without its extension, so "a/b.svg" is passed as "a/b";
    // the check at the end expects the file under the full name.
    run_batch_in_folder(utl_program("meta/meta.bin") + " " + q(_source) + " SVG " +
                            q(plat::change_file_ext(_output, "")) + " +P4",
                        apppath + "utl/");
    // The log is named after the source with its extension kept: x.emf leaves x.emf.log in the
    // temporary folder.
    plat::delete_file(with_backslash(get_declare_temp_folder()) + plat::extract_file_name(_source) + ".log");
    return made(_output);
}

int TQelDirect::emf2pdf_for_drw(const std::string& _source, const std::string& _output)
{
    if (!exists(_source))
        return kFailed;
    Temps t;
    const std::string cgm = t.file(".cgm");
    const std::string pdf = t.file(".pdf");
    // The chain runs metafile, CGM, PDF, and stops at the first failure, so adobe() sees only a
    // finished PDF.
    if (convert_vec2vec(_source, cgm) == kOk && scConvert(cgm, pdf) == kOk)
        adobe(pdf, _output);
    return made(_output);
}

int TQelDirect::convert_svg2svg(const std::string& _source, const std::string& _output)
{
    Temps t;
    std::string input = _source;
    // A path that is not plain is replaced by a temporary copy with the same extension, so
    // Inkscape never gets the original name.
    if (!path_is_plain(_source)) {
        input = t.file(file_ext(_source));
        plat::copy_file(_source, input);
    }
    inkscape(apppath, input, " --export-plain-svg=", _output, "utl/");
    return made(_output);
}

int TQelDirect::fix_svg(const std::string& _source, const std::string& _output)
{
    // Crops to the drawn objects, which the plain SVG conversion above does not, and passes the
    // source path on unchanged.
    inkscape(apppath, _source, " --export-area-drawing --export-plain-svg=", _output, "utl/");
    return made(_output);
}

} // namespace tv
