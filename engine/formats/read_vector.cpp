// Drawings, CAD, GIS, metafiles and documents: straight to raster through the
// plotter converters, or through a temporary PDF that the PDF reader renders.
#include "engine/formats/read_vector.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_adobe.h"
#include "engine/tools/qeldirect.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

// Every extension stands between semicolons, and `key_of` wraps its result the same way, so a
// search matches whole extensions only: ";gb;" does not hit ";gbr;". A new entry needs its closing
// semicolon, or it runs into the next one.
constexpr const char* kGerber =
    ";grb;gbp;gpb;gko;gm2;gbo;gtp;gml;gm1;gbr;gbx;art;sol;stc;sts;plc;pls;drd;top;bot;smt;smb;sst;ssb;tap;gtl;gbl;gts;"
    "gbs;gto;drl;gm4;xln;pho;spl;";
constexpr const char* kPlotter = ";hp;hpg;plo;hg;hgl;plt;hp1;hp2;hpgl;hpgl2;gl2;";

bool in_list(const char* list, const std::string& key) { return std::string_view(list).find(key) != std::string::npos; }

// Gives the extension in the form the lists use: "Board.GBR" becomes ";gbr;". A name without an
// extension yields ";;", which neither list contains.
std::string key_of(const std::string& file)
{
    const std::string ext = file_ext_lower(file);
    return ";" + (ext.size() > 1 ? ext.substr(1) : ext) + ";";
}

// False without settings, so callers may use `s` freely once this has returned true. `vec_read`
// also asks with the fixed keys ";gbr;" and ";plt;", which lets one entry in the settings switch
// the direct route off for a whole family of extensions.
bool improved(const TMainSettings* s, const std::string& key)
{
    return s && s->v2r_improve && s->v2r_formats.find(key) != std::string::npos;
}

/// Cuts the plotter converter's 10-pixel frame from every side.
void cut_frame(const std::string& file)
{
    try {
        TIXBitmap image;
        auto io = TImageIO::CreateFromBitmap(&image);
        io->LoadFromFileAuto(file);
        // With 20 pixels or fewer on a side nothing would be left inside the frame, so such an
        // image stays as it is; 21 x 21 is the smallest that is cut, to a single pixel.
        if (io->Aborting() || image.Width() <= 20 || image.Height() <= 20)
            return;
        TIXBitmap inner;
        inner.Allocate(image.Width() - 20, image.Height() - 20, image.PixelFormat());
        image.CopyRectTo(&inner, 10, 10, 0, 0, image.Width() - 20, image.Height() - 20);
        auto out = TImageIO::CreateFromBitmap(&inner);
        plat::delete_file(file);
        out->SaveToFile(file);
    } catch (const std::exception&) {
    }
}

} // namespace

int vector_zoom_factor(const std::string& key, int width_mm, int page_mm)
{
    if (key == ";kml;")
        return 1;
    // Nothing measured: drawn at the zoom as it stands.
    if (width_mm <= 0 || width_mm > 99)
        return 1;
    // Whole-number division: a drawing 30 mm wide gives 3, one of 60 mm gives 1.
    int f = 100 / width_mm;
    // The page caps the factor: 20 mm of content on a 40 mm page falls from 5 to 2. The inner
    // maximum matters for pages over 100 mm, where 100 / page_mm is 0 and would wipe out the zoom
    // it multiplies.
    if (page_mm > 0)
        f = std::min(f, std::max(1, 100 / page_mm));
    return f;
}

int dxf_dwg_convert_version(const std::string& source, const std::string& target, int version)
{
    if (!plat::file_exists(source))
        return 1;
    static const char* const kNames[] = {"ACAD12", "ACAD13", "ACAD14", "ACAD2000", "ACAD2004", "ACAD2007", "ACAD2010",
                                         "ACAD2013"};
    // Codes start at 1 and the table at 0, so code 4, which `dxf_read` passes, picks ACAD2000. The
    // range test also keeps the index inside the table.
    const std::string name = version >= 1 && version <= 8 ? kNames[version - 1] : "ACAD2010";
    std::string work = target;
    std::string folder;
    // The converter is given folders, not an output name, and its result is looked for under the
    // source's own name. With source and target in one folder, a DWG to DWG conversion would land
    // on the source, so the work then goes through a temporary folder.
    if (plat::lower_ascii(plat::extract_file_path(target)) == plat::lower_ascii(plat::extract_file_path(source))) {
        folder = temp_path();
        plat::force_directories(folder);
        work = with_backslash(folder) + plat::extract_file_name(target);
    }
    std::string type = file_ext(work);
    if (!type.empty())
        type = plat::upper_ascii(type.substr(1));
    // Drops trailing slashes from the folder arguments but leaves a lone "/" intact, since an
    // empty string would no longer name the root.
    const auto no_slash = [](std::string p) {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        return p;
    };
    const std::string in_folder = no_slash(plat::extract_file_path(source));
    const std::string out_folder = no_slash(plat::extract_file_path(work));
    run_and_wait_stoppable(utl_program("ink/data1/dxfdwg.bin") + " " + q(in_folder) + " " + q(out_folder) + " " +
                           q(name) + " " + q(type) + " " + q("0") + " " + q("1") + " " +
                           q(plat::extract_file_name(source)));
    // Works out the name to expect: the source's base name with the target's extension. For
    // plan.dwg converted to out.dxf this is plan.dxf in the output folder, copied to out.dxf
    // below.
    std::string written = with_backslash(out_folder) + plat::extract_file_name(source);
    written = written.substr(0, written.size() - file_ext(written).size()) + file_ext(work);
    // When both names are the same the result is already in place, and the delete would remove it.
    if (plat::file_exists(written) && written != target) {
        plat::copy_file(written, target);
        plat::delete_file(written);
    }
    if (!folder.empty())
        clean_temp_tree(folder);
    return plat::file_exists(target) ? 0 : 1;
}

// Tries routes in turn: Gerber straight to raster, plotter files through the pen table, then
// everything left over through a temporary PDF handed to `adobe_read`. Success is judged by
// whether `o_file` exists, not by the tools' exit codes. `s_file` is redirected on the way,
// because the nested reader takes its input from that member.
int TQelRead::vec_read()
{
    TMainSettings* s = pSettings;
    const int zoom = s ? s->vector_zoom : 100;
    // Taken before `s_file` is redirected, so later tests still see the original type; a .cal file
    // keeps ";cal;" although its copy is named .dwg.
    std::string key = key_of(s_file);
    const std::string sc_folder = apppath + "utl/sc/";

    if (!improved(s, ";gbr;") && in_list(kGerber, key)) {
        run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(s_file) + " " + q(o_file) + " tif s" +
                                std::to_string(zoom),
                            sc_folder);
        if (plat::file_exists(o_file))
            return 0;
    }

    const std::string remembered = s_file;
    std::string dwg_copy;
    std::string plotter;
    if (key == ";cal;") {
        dwg_copy = temp_path() + ".dwg";
        plat::copy_file(s_file, dwg_copy);
        s_file = dwg_copy;
    }
    const auto finish = [&](bool keep_source) {
        if (!keep_source)
            s_file = remembered;
        if (!dwg_copy.empty())
            plat::delete_file(dwg_copy);
        if (!plotter.empty() && !keep_source)
            plat::delete_file(plotter);
        return plat::file_exists(o_file) ? 0 : 1;
    };

    // The test for `s` is needed here: the block copies the whole settings object.
    if (!improved(s, ";plt;") && in_list(kPlotter, key) && s && s->plt_apply_pens) {
        plotter = temp_path() + ".plt";
        run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(s_file) + " " + q(plotter) + " plt", sc_folder);
        if (plat::file_exists(plotter)) {
            hpgl_add_corner_marks(plotter);
            s_file = plotter;
            const std::string cfg = temp_path() + ".cfg";
            // A private copy of the settings for the converter's pen table.
            TMainSettings pens = *s;
            pens.write_ini_settings(cfg, 0);
            run_batch_in_folder(utl_program("sc/sc_plt.exe") + " " + q(s_file) + " " + q(o_file) + " tif " + q(cfg) +
                                    " s" + std::to_string(zoom),
                                sc_folder);
            if (plat::file_exists(o_file))
                cut_frame(o_file);
            plat::delete_file(cfg);
        }
        const bool done = plat::file_exists(o_file);
        plat::delete_file(plotter);
        plotter.clear();
        if (done)
            return finish(true);
    }

    const std::string pdf = temp_path() + ".pdf";
    try {
        TQelDirect direct;
        direct.pSettings = s;
        direct.from_raster = !vector2vector;
        direct.rtf2tif = key == ";rtf;";
        direct.path_source = path_source;
        direct.s_file = s_file;
        direct.o_file = pdf;
        direct.CS_pstoedit = CS_pstoedit;
        direct.Direct();
        if (plat::file_exists(pdf)) {
            // The nested reading takes its values from a copy: the shared
            // settings stay as they are for every other worker.
            AdobeSettings nested = AdobeSettings::of(s);
            // Uses the remembered path because `s_file` may already name a working copy with
            // another extension.
            const std::string source_ext = file_ext_lower(remembered);
            s_file = pdf;
            nested.extract_images = false;
            if (source_ext == ".wmf" || source_ext == ".emf" || source_ext == ".svg")
                nested.alpha = true;
            // A page of 51 mm or more is not enlarged, whatever is drawn on it.
            const auto pages = gs_page_sizes(pdf, "-dFirstPage=1 -dLastPage=1");
            // Page widths come in points, 72 to the inch: 595 points become 210 mm.
            const int page_mm = pages.empty() ? 0 : static_cast<int>(std::lround(pages.front().first * 25.4 / 72.0));
            // Asks with a width of 1 mm, the largest factor possible, to learn whether the page
            // allows any enlargement. A 50 mm page gives 2 and a 51 mm page gives 1, so the
            // content is measured only when the answer can matter. An unknown page size (0) sets
            // no cap and is measured too.
            const bool narrow = key != ";kml;" && vector_zoom_factor(key, 1, page_mm) > 1;
            const int f = narrow ? vector_zoom_factor(key, content_width_mm(pdf), page_mm) : 1;
            if (improved(s, key)) {
                const std::string fitted = temp_path() + ".pdf";
                // The configured size is in pixels at 300 dpi and the PDF needs points: 2480
                // pixels become 595. `nested.res` is set to 300 below to match, so change both
                // together.
                gs_fit_pdf_to_page(pdf, fitted, static_cast<int>(std::nearbyint(s->v2r_width * 72.0 / 300.0)),
                                   static_cast<int>(std::nearbyint(s->v2r_height * 72.0 / 300.0)));
                if (plat::file_exists(fitted)) {
                    const std::string thin = temp_path() + ".pdf";
                    pdf_thin_lines(fitted, thin, s->v2r_line_width);
                    plat::delete_file(fitted);
                    // The PDF is replaced only once the thinned version exists; if either step
                    // yields no file, the earlier PDF is rendered.
                    if (plat::file_exists(thin)) {
                        plat::copy_file(thin, pdf);
                        plat::delete_file(thin);
                    }
                }
                nested.res = 300;
            }
            nested.color_res = 24;
            // The enlargement of a narrow drawing goes no further than a page
            // may be large; the job's own zoom stands.
            nested.least_zoom = zoom;
            if (!plat::file_exists(o_file))
                adobe_read(f * zoom, nested);
        }
    } catch (const std::exception&) {
        // The conversion failed; the later readers try.
    }
    // Placed after the catch so that the temporary PDF goes away on failure as well.
    plat::delete_file(pdf);

    // Last resort for RTF, given the remembered path because `s_file` may point at the PDF just
    // deleted.
    if (!plat::file_exists(o_file) && key == ";rtf;")
        rtf_wmf2tif(remembered, o_file, zoom);
    return finish(false);
}

// Converts the document to a temporary PDF and lets `adobe_read` render it at 300 dpi, with the
// job's zoom or 100 without settings.
int TQelRead::ms_read()
{
    const std::string pdf = temp_path() + ".pdf";
    const std::string remembered = s_file;
    try {
        TQelDirect direct;
        direct.pSettings = pSettings;
        direct.CS_pstoedit = CS_pstoedit;
        direct.path_source = path_source;
        direct.ms2pdf(s_file, pdf);
        if (plat::file_exists(pdf)) {
            AdobeSettings nested = AdobeSettings::of(pSettings);
            nested.extract_images = false;
            nested.res = 300;
            s_file = pdf;
            adobe_read(pSettings ? pSettings->vector_zoom : 100, nested);
        }
    } catch (const std::exception&) {
    }
    // Restored outside the try block, so an exception cannot leave `s_file` naming the deleted
    // PDF.
    s_file = remembered;
    plat::delete_file(pdf);
    return plat::file_exists(o_file) ? 0 : 1;
}

// Normalises the drawing to an ACAD2000 DXF in a temporary folder, then has a separate program
// rasterise that file.
int TQelRead::dxf_read()
{
    const std::string folder = temp_path();
    plat::force_directories(folder);
    const std::string dxf = folder + "/tvp123.dxf";
    try {
        // A result of 0 means the DXF exists, so the rasteriser is not started without input.
        if (dxf_dwg_convert_version(s_file, dxf, 4) == 0)
            run_and_wait_stoppable(utl_program("vec_read.bin") + " " + q(dxf) + " " + q(o_file) + " " +
                                   std::to_string(pSettings ? pSettings->vector_zoom : 100));
    } catch (const std::exception&) {
    }
    plat::delete_file(dxf);
    clean_temp_tree(folder);
    delete_tree(folder);
    return plat::file_exists(o_file) ? 0 : 1;
}

} // namespace tv
