// Vector and CAD output by tracing the page image: the DXF tracer, the SVG or
// PDF tracer, and the routes that bring their drawings into the destination
// format through the whole-file converters.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace tv {

using direct::exists;
using direct::q;

namespace {

/// Deletes a file named by an outside program when the scope ends.
struct DeleteOnExit {
    // The name is taken before the program runs, so the file may not exist yet.
    std::string path;
    ~DeleteOnExit() { plat::delete_file(path); }
};

// Clamping to 1..100 keeps the `101 - p` used by both tracers within 1..100, so it never reaches
// zero or goes negative.
int precision_of(const TMainSettings& s) { return std::clamp(s.ras2vec_precision, 1, 100); }

/// The number written with `decimals` places, cut (not rounded) after them.
std::string truncated(double value, int decimals)
{
    // With 25.4 / 300 and four places, 846.67 is cut to 846 and printed as 0.0846, where plain
    // printf rounding would give 0.0847.
    const double factor = std::pow(10.0, decimals);
    // A hair above the value so that 0.0846666 does not become 0.0845 by
    // binary rounding.
    const double cut = std::floor(value * factor + 1e-9) / factor;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, cut);
    return text;
}

// Unlike `truncated`, this rounds: 0.51 with one place becomes 0.5.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

/// Resolution of a page; pages that carry none are taken at 300 dpi so the
/// scale never divides by zero.
int page_dpi(int dpi) { return dpi > 0 ? dpi : 300; }

// Only TIFF and GIF are asked for a count; other types are one page. Exceptions from reading the
// file pass to the caller, and `trace_pages` then assumes one page.
int page_count_of(TImageIO& io, const std::string& path)
{
    io.ParamsFromFile(path);
    const std::string ext = file_ext_lower(path);
    int count = 1;
    if (ext == ".tif" || ext == ".tiff")
        count = io.Params().TIFF_ImageCount();
    else if (ext == ".gif")
        count = io.Params().GIF_ImageCount();
    return std::max(count, 1);
}

} // namespace

// Chooses the tracer and the route by destination extension first, then by `ras2vec_option`. The
// order of the tests matters: DXF, DWG, MIF and CGM are settled before option 3 is looked at, and
// what no test claims goes to `vec_write`.
int TQelConvert::vec_write_new()
{
    TMainSettings& s = *pSettings;
    direct1.pSettings = pSettings;
    direct1.CS_pstoedit = CS_pstoedit;
    const std::string ext = file_ext_lower(o_file);
    const int option = s.ras2vec_option;

    if (ext == ".gbr" && s.gbr_type == 1)
        return kFailed;
    if (ext == ".dxf" || ext == ".dwg")
        return vec_write_old();
    if (ext == ".mif") {
        const int result = vec_write_old();
        // A .mif drawing can come with a .mid data file of the same name, which is not wanted as
        // output.
        plat::delete_file(plat::change_file_ext(o_file, ".mid"));
        return result;
    }
    if (ext == ".plt" && option != 1)
        return vec_write_old();
    // A route through an intermediate drawing: `writer` draws the page into
    // `file` in place of the destination, which is restored afterwards.
    const auto drawn_into = [this](const std::string& file, int (TQelConvert::*writer)()) {
        // The writers read the extension of `o_file` for each page, so swapping the name also
        // selects the branch they take. Only the first page lands in `file`; `trace_pages` names
        // later pages by `dest_ext`, and the writer converts those directly.
        const std::string saved = o_file;
        o_file = file;
        const bool drawn = (this->*writer)() == kOk && exists(file);
        o_file = saved;
        return drawn;
    };
    // CGM is reached in steps: traced DXF, then PDF, then PLT, then CGM. If no DXF comes out,
    // `vec_write` tries the restored destination instead. After that point the result rests only
    // on whether the destination exists.
    if (ext == ".cgm") {
        direct::Temps t;
        const std::string dxf = t.file(".dxf");
        if (!drawn_into(dxf, &TQelConvert::vec_write_old))
            return vec_write();
        const std::string pdf = t.file(".pdf");
        if (direct1.convert_dwg2pdf(dxf, pdf, false, true) == TQelDirect::kOk) {
            const std::string plt = t.file(".plt");
            run_and_wait_stoppable(utl_program("sc/sc.exe") + " " + q(pdf) + " " + q(plt) + " plt");
            if (exists(plt))
                run_and_wait_stoppable(utl_program("sc/sc.exe") + " " + q(plt) + " " + q(o_file) + " cgm");
        }
        return exists(o_file) ? kOk : kFailed;
    }
    // Fill strokes are appended to .plt files alone, so for other formats the page is first drawn
    // as a .plt, where `vec_write` adds the strokes, and then converted. Gerber stays out because
    // the tracers make it straight from the bitmap.
    if (option == 3 && ext != ".plt" && ext != ".gbr") {
        direct::Temps t;
        const std::string plt = t.file(".plt");
        if (!drawn_into(plt, &TQelConvert::vec_write))
            return vec_write();
        return direct1.vec2vec(plt, o_file);
    }
    return vec_write();
}

/// The page loop of both tracers: each page loaded, traced into o_file, and
/// every page after the first given a file of its own. 0 when every page's
/// drawing was written.
static int trace_pages(TQelConvert& w, const std::function<void(TIXBitmap&, TImageIO&, TImageProc&)>& trace)
{
    TMainSettings& s = *w.pSettings;
    TIXBitmap bmp;
    auto io = TImageIO::CreateFromBitmap(&bmp);
    // `io` and `proc` share one bitmap: a page loaded through `io` is at once what `proc` works on
    // and what `trace` receives.
    auto proc = TImageProc::CreateFromBitmap(&bmp);
    int count = 1;
    try {
        count = page_count_of(*io, w.s_file);
    } catch (...) {
        count = 1;
    }
    int result = TQelConvert::kFailed;
    for (int i = 1; i <= count; ++i) {
        bool written = false;
        try {
            io->Params().SetImageIndex(i - 1);
            io->LoadFromFileAuto(w.s_file);
            if (!io->Aborting() && !bmp.IsEmpty()) {
                trace(bmp, *io, *proc);
                // The callbacks return nothing; they report failure by leaving `o_file` unwritten.
                // Every early return in them therefore ends up here as a failed page.
                written = exists(w.o_file);
            }
        } catch (...) {
            written = false;
        }
        // A page without its drawing fails the file instead of leaving a
        // listed result that does not exist.
        if (!written)
            return TQelConvert::kFailed;
        result = TQelConvert::kOk;
        // The new name must be set before the next round, since the callbacks read `o_file`
        // afresh. For three pages, page 1 keeps the original name and the list gains entries with
        // indexes 1 and 2. The caller finds `o_file` at the last page's name.
        if (i < count && count >= 2) {
            w.o_file = temp_path() + "." + s.dest_ext;
            w.TempFiles.push_back({w.o_file, i, ""});
        }
    }
    return result;
}

/// Plotter output traced with fill: the page's black areas appended as pen strokes.
static void append_fill_strokes(const TMainSettings& s, const std::string& plt, TIXBitmap& bmp, TImageIO& io)
{
    // Both tracers call this for each page they finish, and it does nothing unless the output is a
    // .plt, option 3 is set and the drawing was written.
    if (file_ext_lower(plt) != ".plt" || s.ras2vec_option != 3 || !exists(plt))
        return;
    direct::Temps t;
    const std::string tif = t.file(".tif");
    (void)bmp;
    TIOParamBlock& p = io.Params();
    // The tracer has already made the bitmap black and white, so one bit per pixel loses nothing,
    // and the fax compression requires it. After `vec_write_old` the bitmap is also cropped, which
    // keeps the strokes in line with the traced drawing.
    p.SetBitsPerSample(1);
    p.SetSamplesPerPixel(1);
    p.SetTIFF_Compression(ioTIFF_G3FAX1D);
    io.SaveToFile(tif);
    if (exists(tif))
        raster2hpgl_strokes(plt, tif);
}

// Traces each page to a DXF with an outside program, then converts that DXF to the format of
// `o_file`. Gerber is the exception and is made from the bitmap without a DXF.
int TQelConvert::vec_write_old()
{
    TMainSettings& s = *pSettings;
    direct1.pSettings = pSettings;
    direct1.CS_pstoedit = CS_pstoedit;
    const int option = s.ras2vec_option;
    const int p = precision_of(s);
    // Higher precision gives a smaller value: 100 gives "-e 0.14", 50 gives "-e 7.14" and 1 gives
    // "-e 14.00". Options other than 1 ignore the precision and pass "-n".
    const std::string smoothing = option == 1 ? "-e " + fixed((101 - p) * 14 / 100.0, 2) : "-n";

    return trace_pages(*this, [&](TIXBitmap& bmp, TImageIO& io, TImageProc& proc) {
        const std::string ext = file_ext_lower(o_file);
        const int dpi = page_dpi(io.Params().DpiX());
        // The scale is the size of one pixel in drawing units: millimetres for 1, inches for 2,
        // otherwise one unit per pixel. At 300 dpi that is 0.0846 or 0.0033.
        std::string scale = "1.0";
        if (s.dxf_dwg_units == 1)
            scale = truncated(25.4 / dpi, 4);
        else if (s.dxf_dwg_units == 2)
            scale = truncated(1.0 / dpi, 4);

        direct::Temps t;
        // Thresholding comes before the crop, so the background is pure white when the crop
        // compares against white.
        proc.ConvertToBWThreshold(-1);
        proc.AutoCrop(10, TRGB{255, 255, 255}, true);
        const std::string bmp_file = t.file(".bmp");
        io.Params().SetBitsPerSample(1);
        io.Params().SetSamplesPerPixel(1);
        io.SaveToFile(bmp_file);
        if (!exists(bmp_file))
            return;
        if (ext == ".gbr") {
            raster2gerber(option, bmp_file, o_file, static_cast<float>(dpi),
                          s.vector_zoom == 1000 && s.adobe_res == 3000);
            return;
        }
        // With option 1 the tracer is given only an output folder and names the DXF after the
        // bitmap, so the name must be derived from `bmp_file`. The other tracer is told the same
        // name outright.
        const std::string dxf = plat::change_file_ext(bmp_file, ".dxf");
        // This name did not come from `t`, so it needs its own clean-up on each way out of the
        // callback.
        const DeleteOnExit drawing{dxf};
        if (option == 1)
            run_and_wait_stoppable(utl_program("tovec.bin") + " " + smoothing + " -X " + scale + " -Y " + scale +
                                   " -c -o " + q(plat::extract_file_dir(bmp_file)) + " " + q(bmp_file));
        else
            run_and_wait_stoppable(utl_program("tovec1.bin") + " " + smoothing + " -x " + scale + " -b dxf -o " +
                                   q(dxf) + " " + q(bmp_file));
        plat::delete_file(bmp_file);
        if (!exists(dxf))
            return;

        // Even a DXF destination goes through the converter once. If that gives nothing, the
        // tracer's own DXF is delivered as it is.
        if (ext == ".dxf") {
            const std::string folder = direct::temp_folder();
            const std::string f = folder + "/1.dxf";
            direct1.convert_vec2vec(dxf, f);
            if (exists(f))
                plat::copy_file(f, o_file);
            else
                plat::copy_file(dxf, o_file);
            plat::delete_file(f);
            clean_temp_tree(folder);
            delete_tree(folder);
        } else if (ext == ".plt" && (option == 2 || option == 3)) {
            const std::string pdf = t.file(".pdf");
            direct1.vec2adobe(dxf, pdf, true);
            if (exists(pdf)) {
                // `direct1` keeps this name between calls; clearing it stops a value from an
                // earlier conversion reaching this one.
                direct1.adobe2plt_pdf_file.clear();
                direct1.adobe2vec(pdf, o_file);
            }
        } else if (ext == ".wpg") {
            // WPG goes by way of EMF and PCL, and each step runs only if the one before it
            // succeeded.
            const std::string emf = t.file(".emf");
            const std::string pcl = t.file(".pcl");
            if (direct1.convert_vec2vec(dxf, emf) == TQelDirect::kOk &&
                direct1.convert_vec2vec(emf, pcl) == TQelDirect::kOk)
                direct1.convert_vec2vec(pcl, o_file);
        } else if (ext == ".stl") {
            direct1.convert_3d_stl(dxf, o_file);
        } else {
            direct1.convert_vec2vec(dxf, o_file);
        }
        append_fill_strokes(s, o_file, bmp, io);
    });
}

// Traces each page to SVG directly, or to a PDF that is fitted to the page size and then
// converted. SVG keeps its colours; the other formats are traced from a black and white bitmap.
int TQelConvert::vec_write()
{
    TMainSettings& s = *pSettings;
    direct1.pSettings = pSettings;
    direct1.CS_pstoedit = CS_pstoedit;
    const int option = s.ras2vec_option;
    // One decimal makes this coarse: precision 100 gives 0.0, 50 gives 0.5 and 1 gives 1.0, and
    // neighbouring precisions often share a value.
    const std::string threshold = fixed((101 - precision_of(s)) / 100.0, 1);

    return trace_pages(*this, [&](TIXBitmap& bmp, TImageIO& io, TImageProc& proc) {
        const std::string ext = file_ext_lower(o_file);
        const int width = bmp.Width();
        const int height = bmp.Height();
        // Pixels become points at 72 to the inch: 2480 pixels at 300 dpi are 595.2, so 595. Each
        // axis uses its own resolution, so pages with unequal dpi keep their proportions.
        const int width_pt =
            static_cast<int>(std::lround(width * 72.0 / page_dpi(io.Params().DpiX())));
        const int height_pt =
            static_cast<int>(std::lround(height * 72.0 / page_dpi(io.Params().DpiY())));
        const bool svg = ext == ".svg";

        direct::Temps t;
        const std::string bmp_file = t.file(".bmp");
        if (svg) {
            if (bmp.PixelFormat() != ix24RGB)
                bmp.SetPixelFormat(ix24RGB);
            // The SVG trace takes a three-sample bitmap without alpha, so clear areas are set
            // against white first.
            bmp.RemoveAlphaChannel(true, 0xFFFFFF);
            io.Params().SetBitsPerSample(8);
            io.Params().SetSamplesPerPixel(3);
        } else {
            proc.ConvertToBWThreshold(-1);
            io.Params().SetBitsPerSample(1);
            io.Params().SetSamplesPerPixel(1);
        }
        io.SaveToFile(bmp_file);
        if (!exists(bmp_file))
            return;
        if (ext == ".gbr") {
            raster2gerber(option, bmp_file, o_file, static_cast<float>(page_dpi(io.Params().DpiX())),
                          s.vector_zoom == 1000 && s.adobe_res == 3000);
            return;
        }

        std::string cmd = utl_program("tovec2.bin") + " -line-threshold " + threshold;
        const std::string traced = t.file(".pdf");
        // Both SVG commands write straight to `o_file`, while the PDF ones write to `traced` for
        // the steps below. Option 1 adds centre line tracing in either case.
        if (svg && option == 1)
            cmd += " -line-reversion-threshold 0.1 -error-threshold 0.5 -despeckle-level 10 -despeckle-tightness 0.1"
                   " -centerline -output-format SVG -output-file " + q(o_file) + " " + q(bmp_file);
        else if (svg)
            cmd += " -color-count 256 -output-format SVG -line-reversion-threshold 0.1 -error-threshold 0.5"
                   " -despeckle-level 10 -despeckle-tightness 0.1 -output-file " + q(o_file) + " " + q(bmp_file);
        else if (option == 1)
            cmd += " -corner-threshold 80 -background-color FFFFFF -centerline -output-format PDF -output-file " +
                   q(traced) + " " + q(bmp_file);
        else
            cmd += " -corner-threshold 80 -background-color FFFFFF -output-format PDF -output-file " + q(traced) +
                   " " + q(bmp_file);
        run_and_wait_stoppable(cmd);

        if (svg) {
            // The view box spans the traced pixels, width first.
            if (exists(o_file))
                svg_set_traced_header(o_file, width_pt, height_pt, width, height);
            return;
        }
        if (!exists(traced))
            return;
        const std::string fitted = t.file(".pdf");
        // Ghostscript redraws the traced PDF at the scan's physical size: the fixed media holds
        // the page to the given points, and the fit option scales the drawing into it.
        run_and_wait_stoppable(utl_program("pdfpsai.bin") + " -dDEVICEWIDTHPOINTS=" + std::to_string(width_pt) +
                               " -dDEVICEHEIGHTPOINTS=" + std::to_string(height_pt) + gs_safety() +
                               " -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dFIXEDMEDIA"
                               " -dCompatibilityLevel=1.4 -dPDFFitPage -o " +
                               q(fitted) + " " + q(traced));
        plat::delete_file(traced);
        if (!exists(fitted))
            return;
        // The PostScript and PDF family is made directly from the fitted PDF. Other formats go
        // through a .plt, because `convert_vec2vec` is given that drawing as its source.
        if (ext == ".pdf" || ext == ".eps" || ext == ".ps" || ext == ".ai") {
            direct1.adobe(fitted, o_file);
        } else {
            const std::string plt = t.file(".plt");
            direct1.adobe2vec(fitted, plt);
            if (exists(plt))
                direct1.convert_vec2vec(plt, o_file);
            if (ext == ".mif")
                plat::delete_file(plat::change_file_ext(o_file, ".mid"));
        }
        // This takes effect for the .plt that `vec_write_new` requests on its option 3 route.
        append_fill_strokes(s, o_file, bmp, io);
    });
}

} // namespace tv
