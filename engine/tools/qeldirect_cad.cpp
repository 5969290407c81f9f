// AutoCAD drawings: versions and units of DWG and DXF files, DGN to DXF, and
// DWG, DXF and DWF drawings rendered into PDF (model space through an SVG
// of the drawing's size, layouts through DWF, one page per layer).
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/core/text_lines.h"
#include "engine/tools/qeldirect_util.h"
#include "platform/datetime.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tv {

using namespace direct;

namespace {

/// Width of the SVG page, in points, for a length in millimetres.
long mm_to_pt(int mm) { return std::lrint(static_cast<double>(mm) * 72.0 / 25.4); }

/// The scale that makes up for the CAD converter drawing slightly inside
/// its page, by the drawing's larger side in millimetres.
double page_scale(int w, int h) { return std::max(w, h) * 0.00008296 + 1.012112; }

/// The DXF codes whose values are coordinates or sizes.
bool is_scaled_code(const std::string& code)
{
    // Matched as exact text, so the caller has to trim the code first: " 10" would miss, "10"
    // matches. Codes outside the list, such as 50 (an angle) or 62 (a colour number), keep their
    // values unscaled.
    static const char* const codes[] = {"10", "20", "30", "11", "12", "13", "14", "15", "16", "17", "18", "21",
                                        "22", "23", "24", "25", "26", "27", "28", "31", "32", "33", "34", "35",
                                        "36", "37", "40", "41", "42", "43", "44", "45", "46", "47", "48"};
    for (const char* c : codes)
        if (code == c)
            return true;
    return false;
}

/// Six decimals, "." as separator, fixed notation.
std::string six_decimals(double v) { return dot_number_text("%.6f", v); }

// Two whole code and value pairs: the variable name under code 9, then 4 (millimetres) under code
// 70. They go in right after the value line AC1009, and being an even number of lines they keep
// the codes and values behind them in step.
const std::vector<std::string> kMillimetreUnits = {"9", "$INSUNITS", "70", "4"};

} // namespace

std::string TQelDirect::dxf_version_text(int _version)
{
    // Numbers outside 1 to 8 fall back to ACAD2010, the same as 7. Other methods here pass fixed
    // numbers, 3 for the ACAD14 retry and 4 for the copy that is measured, so renumbering the
    // cases would change those too.
    switch (_version) {
    case 1: return "ACAD12";
    case 2: return "ACAD13";
    case 3: return "ACAD14";
    case 4: return "ACAD2000";
    case 5: return "ACAD2004";
    case 6: return "ACAD2007";
    case 7: return "ACAD2010";
    case 8: return "ACAD2013";
    default: return "ACAD2010";
    }
}

// Success is judged by the output file being there, not by an exit code. A file that already has
// that name therefore ends the loop after the first run, so pass a fresh name where a new result
// must be told from an old one.
void TQelDirect::run_cad_converter(const std::string& command, const std::string& output)
{
    // One outside CAD converter at a time in the whole engine.
    std::unique_lock<plat::CriticalSection> lock;
    // Without the shared critical section the lock stays empty and runs are not serialised. With
    // it, the lock is held through all the attempts and pauses, and is released on return or on an
    // exception.
    if (CS_pstoedit)
        lock = std::unique_lock<plat::CriticalSection>(*CS_pstoedit);
    for (int attempt = 0; attempt < 5; ++attempt) {
        run_and_wait_stoppable(command);
        if (plat::file_exists(output))
            return;
        // The pause follows a failed check, so a success returns at once, while five failures add
        // half a second in all.
        plat::sleep_ms(100);
    }
}

int TQelDirect::convert_dwg_dxf(const std::string& _source, const std::string& _output, int _version)
{
    // A missing source is turned down here, before it can use up five converter runs and hold up
    // other workers waiting for the lock.
    if (!plat::file_exists(_source))
        return kFailed;
    const std::string version = plat::lower_ascii(dxf_version_text(_version));
    run_cad_converter(utl_program("ink/data1/ddxf.bin") + " /infile " + q(_source) + " /outfile " + q(_output) +
                          " /outver " + q(version) + " /hide",
                      _output);
    return plat::file_exists(_output) ? kOk : kFailed;
}

int TQelDirect::convert_dwg2dwf(const std::string& _source, const std::string& _output)
{
    run_cad_converter(utl_program("ddwf.bin") + " /infile " + q(_source) + " /outfile " + q(_output) + " /hide",
                      _output);
    return plat::file_exists(_output) ? kOk : kFailed;
}

// Works in two steps: the DGN becomes a temporary DXF, which is then either copied to the output
// or converted once more to the DXF or DWG version chosen in the settings.
int TQelDirect::convert_dgn2dwgdxf(const std::string& _source, const std::string& _output)
{
    const std::string folder = plat::extract_file_dir(temp_path());
    const std::string dxf = temp_file(".dxf");
    {
        // The inner block releases the lock before convert_dwg_dxf below asks for the same one
        // through run_cad_converter.
        std::unique_lock<plat::CriticalSection> lock;
        if (CS_pstoedit)
            lock = std::unique_lock<plat::CriticalSection>(*CS_pstoedit);
        run_batch_in_folder(utl_program("ink/data2/dgn2dwg.bin") + " " + q(_source) + " " + q(dxf) + " !", folder);
    }
    plat::delete_file(folder + "/CHAR_FAST_FONT.shx");
    int result = kFailed;
    if (plat::file_exists(dxf)) {
        // A target other than DXF or DWG gets the intermediate DXF unchanged, whatever the
        // output's extension. result stays kFailed on this path, and the file check further down
        // turns it into kOk.
        if (g_ext2 != ".dxf" && g_ext2 != ".dwg")
            plat::copy_file(dxf, _output);
        else
            result = convert_dwg_dxf(dxf, _output, S().dxf_version);
        plat::delete_file(dxf);
    }
    if (plat::file_exists(_output))
        return kOk;
    return result == kOk ? kFailed : result;
}

// Rewrites the file in place so that the drawing's largest x becomes _width. The factor is 1 until
// the $EXTMAX variable is met and applies from its own coordinates on. With _width 420 and a
// maximum x of 210 the factor is 2, and the 210 itself is written as 420.000000.
int TQelDirect::scale_dxf(const std::string& _file, double _width)
{
    TTextLines t;
    if (!t.load(_file))
        throw EInOutError("Cannot read " + _file);
    // Code and value lines come in pairs; the codes are compared trimmed,
    // since most writers pad them (" 10"), and a value is never taken for a
    // code, however it reads.
    const std::vector<std::string>& in = t.lines;
    // Gives an empty string past the end, so looking ahead from the last pairs just fails to
    // match.
    const auto code_at = [&](size_t i) { return i < in.size() ? plat::trim(in[i]) : std::string(); };
    std::vector<std::string> out;
    out.reserve(in.size() + 4);
    double factor = 1;
    size_t i = 0;
    for (; i + 1 < in.size(); i += 2) {
        const std::string code = plat::trim(in[i]);
        const std::string value = plat::trim(in[i + 1]);
        out.push_back(in[i]);
        // The variable name sits at i + 1, so its x code and value are at i + 2 and i + 3, and its
        // y code and value at i + 4 and i + 5. The last test covers the y value, which is read
        // directly and not through code_at.
        if (value == "$EXTMAX" && code_at(i + 2) == "10" && code_at(i + 4) == "20" && i + 5 < in.size()) {
            const double x = parse_float_any_separator(in[i + 3]);
            const double y = parse_float_any_separator(in[i + 5]);
            // Extents that are zero or negative leave the factor at 1, which also rules out
            // dividing by zero.
            if (x > 0 && y > 0)
                factor = _width / x;
        }
        // Scaled codes are rewritten even while the factor is 1, so a plain 10 comes out as
        // 10.000000. Other values pass through with their original padding.
        if (is_scaled_code(code))
            out.push_back(six_decimals(parse_float_any_separator(in[i + 1]) * factor));
        else
            out.push_back(in[i + 1]);
        if (value == "AC1009")
            out.insert(out.end(), kMillimetreUnits.begin(), kMillimetreUnits.end());
    }
    // An odd last line has no partner and is copied as it stands.
    for (; i < in.size(); ++i)
        out.push_back(in[i]);
    t.lines = std::move(out);
    t.save(_file);
    return 0;
}

// Adds the same unit lines as scale_dxf but leaves the coordinates alone. A file without an AC1009
// line is saved back with the same lines.
int TQelDirect::set_dxf_mm(const std::string& _file)
{
    TTextLines t;
    if (!t.load(_file))
        throw EInOutError("Cannot read " + _file);
    std::vector<std::string> out;
    out.reserve(t.lines.size() + 4);
    for (const std::string& line : t.lines) {
        out.push_back(line);
        if (plat::trim(line) == "AC1009")
            out.insert(out.end(), kMillimetreUnits.begin(), kMillimetreUnits.end());
    }
    t.lines = std::move(out);
    t.save(_file);
    return 0;
}

// Tries the routes in turn: a DWF directly, then model space merged with layouts when the layout
// setting is 0, then a single rendering, or one page per layer if the settings ask for it. A route
// that yields nothing falls through to the next, and the final answer rests on whether _output
// exists.
int TQelDirect::convert_dwg2pdf(const std::string& _source, const std::string& _output, bool _temp, bool _pages)
{
    const TMainSettings& s = S();
    const std::string ext = file_ext_lower(_source);
    if ((ext == ".dwf" || ext == ".dwfx") && convert_dwf2pdf(_source, _output) == kOk)
        return kOk;
    const int line_width = s.dxf_dwg_line_width;

    if (s.dxf_dwg_layout == 0 && !_temp) {
        // The model space first, then the layouts, merged in name order.
        const std::string folder = temp_folder();
        const std::string model = folder + "/file01.pdf", layouts = folder + "/file02.pdf";
        // The first true is the _temp argument, which picks the model space route in
        // convert_one_layer_dwg2pdf. The layouts call below passes false with layout 2 to reach
        // the DWF route instead.
        convert_one_layer_dwg2pdf(_source, model, true, true, 1, line_width);
        // A PDF this small counts as holding no drawing. The second try goes through a DXF of
        // version 3, ACAD14, in a folder of its own so that the DXF stays out of the folder to be
        // merged.
        if (plat::file_size_of(model) <= 999) {
            plat::delete_file(model);
            const std::string r14 = temp_folder();
            const std::string dxf = r14 + "/tvp123.dxf";
            if (convert_dwg_dxf(_source, dxf, 3) == kOk)
                convert_one_layer_dwg2pdf(dxf, model, true, true, 1, line_width);
            delete_tree(r14);
        }
        if (plat::file_exists(model)) {
            convert_one_layer_dwg2pdf(_source, layouts, false, true, 2, line_width);
            // Without a layouts file nothing is merged: the folder is dropped, and the drawing is
            // rendered again by the routes below.
            if (plat::file_exists(layouts)) {
                merge_folder_pdfs(folder, _output);
                delete_tree(folder);
                if (plat::file_exists(_output))
                    return kOk;
            }
        }
        delete_tree(folder);
    }

    if (_temp || !s.dxf_dwg_extract_layers) {
        int r = convert_one_layer_dwg2pdf(_source, _output, _temp, _pages, s.dxf_dwg_layout, line_width);
        // Layout 1 that fails is tried again as 2, the DWF route. This changes the route just when
        // _temp is false and _pages is true, since convert_one_layer_dwg2pdf tests those first.
        if (r != kOk && s.dxf_dwg_layout == 1)
            r = convert_one_layer_dwg2pdf(_source, _output, _temp, _pages, 2, line_width);
        return plat::file_exists(_output) ? kOk : (r == kOk ? kFailed : r);
    }

    // One page per layer, in layer order.
    std::vector<std::string> names;
    dxf_layer_names(_source, names);
    const std::string folder = temp_folder();
    // A drawing with no layer names counts as failed, so no empty folder is merged.
    bool failed = names.empty();
    for (size_t i = 0; i < names.size() && !failed; ++i) {
        const std::string layer = temp_file(".dxf");
        // Padding makes name order equal layer order for the merge. Unpadded, 10.pdf would sort
        // ahead of 2.pdf.
        const std::string page = folder + "/" + zero_pad(static_cast<long long>(i + 1), 10) + ".pdf";
        // dxf_extract_layer reports failure with a nonzero result, which skips the rendering. The
        // first failed layer ends the loop.
        failed = dxf_extract_layer(_source, layer, names[i]) ||
                 convert_one_layer_dwg2pdf(layer, page, true, false, s.dxf_dwg_layout, line_width) != kOk;
        plat::delete_file(layer);
    }
    // A PDF missing a layer's page is no result.
    if (!failed)
        merge_folder_pdfs(folder, _output);
    delete_tree(folder);
    // Pages are picked after the merge because their numbers count pages of the merged PDF. If the
    // picking fails, the whole PDF stays.
    if (plat::file_exists(_output) && _pages && s.multipage_loading == 1 && !s.loading_pages.empty()) {
        const std::string kept = temp_file(".pdf");
        if (pdf2pdf_pages(_output, kept, s.loading_pages) == kOk)
            plat::copy_file(kept, _output);
        plat::delete_file(kept);
    }
    return plat::file_exists(_output) ? kOk : kFailed;
}

// Three routes: _temp draws model space at its own size and records that size in width_for_plt and
// height_for_plt, layout 2 with _pages goes through DWF, and the rest is drawn and fitted onto
// paper. Scaling and the removal of blank pages follow for all three.
int TQelDirect::convert_one_layer_dwg2pdf(const std::string& _source, const std::string& _output, bool _temp,
                                          bool _pages, int _dxf_dwg_layout, int /*_line_width*/)
{
    const TMainSettings& s = S();
    int paper = g_ext2 == ".ai" ? s.ai_paper : s.pdf_paper;
    const int orientation = g_ext2 == ".pdf" ? s.pdf_orientation : 0;
    // Paper 12 means the drawing keeps its own size, as the fitting below is skipped for it. The
    // raster rule comes last so that it overrides both the settings and the .shp rule.
    if (g_ext1 == ".shp" && paper == 12)
        paper = 4;
    if (from_raster)
        paper = 12;
    double scale = 1.0;

    // The drawing's size in millimetres, from its extents in a DXF copy.
    const auto measure = [&](int& w, int& h) {
        // w and h are filled in just when the DXF copy could be made. On false the callers draw
        // nothing, and the missing _output then reports the failure.
        const std::string folder = temp_folder();
        const std::string dxf = folder + "/tvp123.dxf";
        const bool made = convert_dwg_dxf(_source, dxf, 4) == kOk;
        std::string extents;
        if (made)
            dxf_extents_mm(dxf, w, h, s.dxf_dwg_loading_units, extents);
        delete_tree(folder);
        return made;
    };
    // The drawing as an SVG page of w x h millimetres, turned into _output.
    const auto render = [&](int w, int h) {
        // The converter takes the page size in points: 210 x 297 mm becomes 595 x 842. If no SVG
        // appears, _output is left untouched and the caller finds out from the file.
        const std::string svg = temp_file(".svg");
        run_cad_converter(utl_program("dsvg.bin") + " /infile " + q(_source) + " /outfile " + q(svg) +
                              " /svgwidth " + std::to_string(mm_to_pt(w)) + " /svgheight " +
                              std::to_string(mm_to_pt(h)) + " /Hide /OutLayout Model",
                          svg);
        if (!plat::file_exists(svg))
            return;
        if (s.dxf_dwg_gray)
            svg_colors_to_black(svg);
        convert_svg2pdf_for_dxf(svg, _output);
        plat::delete_file(svg);
    };

    int w = 0, h = 0;
    if (_temp) {
        if (measure(w, h)) {
            width_for_plt = w;
            height_for_plt = h;
            if (w > 5000 || h > 5000) {
                // Huge drawings go on a 300 mm page as they are; the plotter
                // width gets the margin the converter leaves.
                const float k = static_cast<float>(std::max(w, h)) * 0.5f / 299.0f;
                width_for_plt = w + static_cast<int>(std::lrint(2 * k));
                height_for_plt = h + static_cast<int>(std::lrint(2 * k));
                w = h = 300;
            } else {
                scale = page_scale(w, h);
            }
            render(w, h);
        }
    } else if (_pages && _dxf_dwg_layout == 2) {
        // An _output that already has 1000 bytes or more is kept, and the DWF step is skipped.
        if (plat::file_size_of(_output) < 1000) {
            const std::string dwf = temp_file(".dwf");
            if (convert_dwg2dwf(_source, dwf) == kOk) {
                std::string args = q(dwf) + " " + q(_output) + " PDF";
                if (s.multipage_loading == 1 && !s.loading_pages.empty())
                    args += " " + q("p" + s.loading_pages);
                args += " -1p";
                if (s.dxf_dwg_gray)
                    args += " m";
                run_batch_in_folder(utl_program("sc/sc.exe") + " " + args, apppath + "utl/sc/");
            }
            plat::delete_file(dwf);
        }
    } else {
        // Drawn at its own size, then fitted onto the wanted paper.
        const std::string prefix = orientation == 0 ? "!" : "";
        const int wanted = paper;
        if (measure(w, h)) {
            // The real size is kept for the plotter, and the drawing goes on a 210 x 297 mm page.
            // The scale below is then worked out from that page: 297 * 0.00008296 + 1.012112 is
            // about 1.0368.
            if (w > 5000 || h > 5000) {
                width_for_plt = w;
                height_for_plt = h;
                w = 210;
                h = 297;
            }
            render(w, h);
            scale = page_scale(w, h);
            if (wanted != 12) {
                pdf_scale_to_paper(_output, prefix + std::to_string(wanted), w, h, static_cast<float>(scale));
                // The fitting has already applied the scale; resetting it keeps the step below
                // from applying it twice.
                scale = 1.0;
            }
        }
    }

    // The exact comparison holds because 1.0 is just the untouched or reset value; page_scale
    // gives at least 1.012112 for sizes from zero up. pdf_scale_pages returns zero on success, so
    // a failed scaling leaves the unscaled PDF in place.
    if (scale != 1.0 && plat::file_exists(_output)) {
        const std::string scaled = temp_file(".pdf");
        if (!pdf_scale_pages(_output, scaled, scale))
            plat::copy_file(scaled, _output);
        plat::delete_file(scaled);
    }
    if (_temp && plat::file_exists(_output))
        curve_pdf(_output);
    if (plat::file_exists(_output) && plat::file_size_of(_output) < 1000)
        pdf_remove_blank_pages(_output, 100);
    return plat::file_exists(_output) ? kOk : kFailed;
}

// Goes through up to three converters, moving on while the output is under 1000 bytes: the plotter
// converter, the XPS route, then the raster images.
int TQelDirect::convert_dwf2pdf(const std::string& _source, const std::string& _output)
{
    const TMainSettings& s = S();
    const std::string sc = apppath + "utl/sc/";
    std::string args = q(_source) + " " + q(_output) + (s.rasterize_vector ? " pdfraster" : " PDF");
    if (s.multipage_loading == 1) {
        args += " " + q("p" + s.loading_pages);
        if (s.dxf_dwg_gray)
            args += " m";
        run_batch_in_folder(utl_program("sc/sc.exe") + " " + args, sc);
    } else {
        // The program sets the colour here, scm.exe for mono and scc.exe otherwise, whereas the
        // page selection above uses sc.exe and asks for mono with the m argument.
        const char* program = sc_plt_mono || s.dxf_dwg_gray ? "sc/scm.exe" : "sc/scc.exe";
        run_batch_in_folder(utl_program(program) + " " + args, sc);
    }
    // Sheets the plotter converter cannot draw: as XPS, then as the raster
    // images the sheets hold.
    if (plat::file_size_of(_output) < 1000)
        convert_xps_pdf(_source, _output);
    if (plat::file_size_of(_output) < 1000) {
        const std::string tif = temp_file(".tif");
        // Zero from dwf2tif means the TIFF was written; otherwise there is nothing to hand to the
        // converter.
        if (!dwf2tif(_source, tif))
            run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(tif) + " " + q(_output) + " pdfraster", sc);
        plat::delete_file(tif);
    }
    return plat::file_exists(_output) ? kOk : kFailed;
}

int TQelDirect::convert_dxf2svg(const std::string& _source, const std::string& _output)
{
    std::string input = _source;
    std::string copy;
    // A path that is not plain is replaced by a temporary copy with the same extension, so
    // Inkscape gets a simple name and still sees the file type.
    if (!path_is_plain(_source)) {
        copy = temp_path() + file_ext(_source);
        plat::copy_file(_source, copy);
        input = copy;
    }
    run_batch_in_folder(utl_program("ink/inkscape.exe") + " -f " + q(input) +
                            " -z --export-area-drawing --export-plain-svg=" + q(_output),
                        apppath + "utl/");
    drop(copy);
    return plat::file_exists(_output) ? kOk : kFailed;
}

} // namespace tv
