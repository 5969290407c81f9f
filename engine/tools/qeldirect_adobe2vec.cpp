// PDF, PostScript, EPS, Illustrator and XPS documents into the vector
// formats, page by page: each page into a PDF of its own, raster content
// traced or dropped, then the destination's own route.
#include "engine/tools/qeldirect.h"

#include "engine/tools/qeldirect_gs.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/sync.h"

#include <mutex>

namespace tv {

using namespace direct;

namespace {

// Turns paged documents into one vector file a page by handing a single PDF through a chain of
// rewrites. adobe2vec settles on a working PDF, cuts page n out of it and lets each step replace
// that page file only when the step delivered something, so a failed refinement leaves the earlier
// page in use. The destination's route then writes the output, and its existence decides success.
// Finished pages collect in the shared TempFiles list, which must be rolled back to its entry
// length on failure. ai2vec prepares Illustrator input and ends in adobe2vec, while eps2dxf goes
// by way of EMF instead.
void replace_with(const std::string& from, const std::string& to)
{
    // The old target goes first, so a copy that fails leaves no stale file behind under that name.
    plat::delete_file(to);
    plat::copy_file(from, to);
}

} // namespace

// Page 1 is written to _output itself and later pages to temporary files. A document of several
// pages is reported through TempFiles, with _output as its first new entry; a single page leaves
// the list as it was.
int TQelDirect::adobe2vec(const std::string& _source, const std::string& _output)
{
    // Entries below this index belong to earlier work and must survive a failure here.
    const size_t before = TempFiles.size();
    // A page that fails fails the document: nothing of it is kept.
    const auto fail = [&] {
        // The files go before the list is cut, since the list holds their names. _output is passed
        // over because it is deleted separately below, whether or not page 1 was ever listed.
        for (size_t i = before; i < TempFiles.size(); ++i)
            if (TempFiles[i].name != _output)
                plat::delete_file(TempFiles[i].name);
        TempFiles.resize(before);
        plat::delete_file(_output);
        return kFailed;
    };
    try {
        TMainSettings& s = S();
        const std::string S_ = file_ext_lower(_source), D = file_ext_lower(_output);
        // Relies on the member apppath being set already and ending in a slash, because folder
        // names are appended to it directly.
        const std::string utl = apppath + "utl/";
        Temps t;

        // 1. The working PDF.
        std::string W = _source;
        if (is_one_of(S_, {".eps", ".ps", ".ai"})) {
            W = t.file(".pdf");
            // With a .pdf destination adobe() adds nothing to TempFiles, so the index taken above
            // still marks the first entry of this run.
            adobe(_source, W);
        } else if (S_ == ".xps" || S_ == ".oxps") {
            W = t.file(".pdf");
            // A plain return is enough here: no page has been listed or written yet.
            if (convert_xps_pdf(_source, W) != kOk)
                return kFailed;
        }

        int taken = 0;
        // The page count is not asked for beforehand; the loop runs until a page lies past the end
        // or the limit is reached. With pages_limit 3 it stops at n = 4, and a limit of 0 or less
        // means no limit.
        for (int n = 1;; ++n) {
            if (s.pages_limit >= 1 && s.pages_limit < n)
                break;
            // Declared inside the loop, so each page has its own set of working files, while t and
            // the working PDF last until the method returns.
            Temps pt;
            std::string page = pt.file(".pdf");
            const PageRun run = run_gs_page(s, page_range(n) + pdf_colour_part(s, page, W), page);
            // Running past the last page is the normal way out and keeps the pages made so far,
            // unlike Failed, which discards them all.
            if (run == PageRun::PastEnd)
                break;
            if (run == PageRun::Failed)
                return fail();
            ++taken;
            const std::string out = n == 1 ? _output : temp_file(D);

            // 3. Raster content.
            if (s.ignore_raster == 1) {
                const std::string plain = pt.file(".pdf");
                run_and_wait(gs_program() + font_path_option(s) + gs_safety() + " -o " + q(plain) +
                             " -dAutoRotatePages=/None -sDEVICE=pdfwrite -dFILTERIMAGE " + q(page));
                if (exists(plain))
                    replace_with(plain, page);
            } else if (file_ext_lower(s_file) != ".svg" &&
                       !is_one_of(D, {".svg", ".dwf", ".emf", ".cgm", ".dxf", ".dwg"}) && pdf_has_images(page)) {
                // The page is drawn in grey at 300 dpi, reduced to black and white, traced into
                // centre lines and fitted back to its former size. If any of these files is
                // missing, the page goes on with its images still in it.
                const std::string tif = pt.file(".tif");
                run_and_wait(gs_program() + font_path_option(s) + " -sCIDFSubstPath=" + q(fonts_folder()) +
                             " -sCIDFSubstFont=" + q("arial.ttf") + " -sFONTPATH=" + q(fonts_folder()) +
                             gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=tiffgray -dAutoRotatePages=/None "
                             "-dGraphicsAlphaBits=1 -dTextAlphaBits=1 -r300 -sOutputFile=" +
                             q(tif) + " " + q(page));
                if (exists(tif)) {
                    TIXBitmap bmp;
                    auto io = TImageIO::CreateFromBitmap(&bmp);
                    io->LoadFromFile(tif);
                    if (!io->Aborting() && !bmp.IsEmpty()) {
                        // The fallback of 300 matches the -r300 the TIFF was drawn with.
                        const int dx = io->Params().DpiX() > 0 ? io->Params().DpiX() : 300;
                        const int dy = io->Params().DpiY() > 0 ? io->Params().DpiY() : 300;
                        // Pixels become points, 72 to the inch: 2480 by 3508 pixels at 300 dpi
                        // give 595.2 and 841.92, rounded to 595 by 842.
                        const long wpt = std::lround(bmp.Width() * 72.0 / dx);
                        const long hpt = std::lround(bmp.Height() * 72.0 / dy);
                        TImageProc::CreateFromBitmap(&bmp)->ConvertToBWThreshold(-1);
                        const std::string bmpfile = pt.file(".bmp");
                        // The writer was created over bmp, so saving after the threshold step puts
                        // the black and white picture into the file the tracer reads.
                        io->SaveToFile(bmpfile);
                        const int p10 = s.ras2vec_precision / 10;
                        // Higher precision means a lower line threshold. The division drops the
                        // remainder: 57 gives 5 and so "5", 95 gives 9 and so "1", while 100 gives
                        // 10, where the subtraction would reach 0, and "0.9" is used instead.
                        const std::string L = p10 > 9 ? "0.9" : std::to_string(10 - p10);
                        const std::string T = pt.file(".pdf");
                        run_and_wait(utl_program("tovec2.bin") + " -line-threshold " + L +
                                     " -background-color FFFFFF -centerline -output-format PDF -output-file " + q(T) +
                                     " " + q(bmpfile));
                        if (exists(T)) {
                            const std::string fitted = pt.file(".pdf");
                            // The tracer's page need not have the original size, so the medium is
                            // fixed at the points worked out above and the tracing is scaled to
                            // fit it.
                            run_and_wait(gs_program() + font_path_option(s) + " -dDEVICEWIDTHPOINTS=" +
                                         std::to_string(wpt) + " -dDEVICEHEIGHTPOINTS=" + std::to_string(hpt) +
                                         gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dFIXEDMEDIA "
                                         "-dCompatibilityLevel=1.4 -dPDFFitPage -o " +
                                         q(fitted) + " " + q(T));
                            if (exists(fitted) && plat::file_size_of(fitted) > 0)
                                replace_with(fitted, page);
                        }
                    }
                }
            }

            // 4. The page by the destination.
            if (D == ".plt") {
                adobe2plt = true;
                if (!adobe2plt_pdf_file.empty() && exists(adobe2plt_pdf_file)) {
                    const std::string pdf = pt.file(".pdf");
                    const std::string dxf = pt.file(".dxf");
                    const std::string folder = pt.folder();
                    // Each step reads the file the one before it wrote, so the chain stops at the
                    // first failure and the last conversion runs only on a complete DXF.
                    if (convert_dwg2pdf(adobe2plt_pdf_file, pdf, true, false) == kOk &&
                        convert_pdf2dxf(pdf, dxf, true, false) == kOk &&
                        convert_dwg_dxf(dxf, folder + "/tvp123.dxf", 4) == kOk)
                        convert_vec2vec(folder + "/tvp123.dxf", out);
                } else if (!exists(out)) {
                    const std::string svg = pt.file(".svg");
                    const std::string pdf = pt.file(".pdf");
                    // The page is redrawn by way of SVG; only when both halves succeed does the
                    // redrawn PDF take its place.
                    if (pdf2svg_pop(page, svg) == kOk && convert_svg2pdf(svg, pdf) == kOk)
                        replace_with(pdf, page);
                    // Set only while this page is converted and cleared again below, so the next
                    // page does not take the branch above because of it.
                    adobe2plt_pdf_file = page;
                    if (s.plt_hpgl2) {
                        scConvert(page, out);
                    } else {
                        const std::string dxf = pt.file(".dxf");
                        if (scConvert(page, dxf) == kOk)
                            convert_vec2vec(dxf, out);
                    }
                    // The page file goes with this page.
                    adobe2plt_pdf_file.clear();
                }
            } else if (D == ".pcl") {
                const std::string dxf = pt.file(".dxf");
                if (convert_pdf2dxf(page, dxf, false, false) == kOk)
                    convert_vec2vec(dxf, out);
            } else if (D == ".cgm") {
                // The page passes through SVG and back into PDF before the plotter converter sees
                // it. The units must be stripped before the SVG is rendered, as the PDF is made
                // from the edited file.
                const std::string svg = pt.file(".svg");
                if (pdf2svg_pop(page, svg) == kOk) {
                    svg_strip_pt(svg);
                    const std::string pdf = pt.file(".pdf");
                    run_batch_in_folder(utl_program("svg/rsvgconvert.bin") + " -f pdf -o " + q(pdf) + " " + q(svg),
                                        utl + "svg/");
                    if (exists(pdf))
                        scConvert(pdf, out);
                }
            } else if (D == ".gbr") {
                // The direct conversion is tried first; only its failure leads to the longer way
                // through DXF and PLT.
                if (scConvert(page, out) != kOk) {
                    adobe2plt = true;
                    const std::string dxf = pt.file(".dxf");
                    const std::string plt = pt.file(".plt");
                    if (convert_pdf2dxf(page, dxf, false, false) == kOk && convert_vec2vec(dxf, plt) == kOk)
                        scConvert(plt, out);
                }
                if (exists(out))
                    gerber_set_creator(out);
            } else if (D == ".wpg") {
                const std::string emf = pt.file(".emf");
                const std::string pcl = pt.file(".pcl");
                if (convert_pdf2emfwmf(page, emf) == kOk && convert_vec2vec(emf, pcl) == kOk)
                    convert_vec2vec(pcl, out);
            } else if (D == ".dwf") {
                scConvert(page, out);
            } else if (D == ".svg") {
                if (s.svg_units == 1) {
                    const std::string mm = pt.file(".pdf");
                    // The factor is 25.4 / 72, millimetres to a point: a page 720 points wide
                    // becomes 254 units wide, so the SVG numbers can then be labelled as
                    // millimetres.
                    pdf_scale_pages(page, mm, 0.35277777777);
                    if (pdf2svg_pop(exists(mm) ? mm : page, out) == kOk)
                        svg_pt_to_mm(out);
                } else {
                    pdf2svg_pop(page, out);
                }
                if (exists(out)) {
                    // These edits rewrite the same file one after another. The background comes
                    // after the fills are turned into outlines, so it is not caught by that step.
                    if (s.svg_remove_fill)
                        svg_fills_to_outlines(out);
                    if (s.svg_set_sw)
                        svg_set_stroke_width(out, s.svg_sw);
                    if (s.svg_set_color)
                        svg_add_background(out, s.svg_color_r, s.svg_color_g, s.svg_color_b);
                    if (s.emf_rclbounds && g_ext1 == ".emf" && g_ext2 == ".svg")
                        svg_strip_pt(out);
                }
            } else if (D == ".emf" || D == ".wmf") {
                if (pdf_has_images(page)) {
                    run_batch_in_folder(utl_program("ink/inkscape.exe") + " -f " + q(page) +
                                            " -z --export-area-drawing --export-emf=" + q(out),
                                        utl);
                } else if (D == ".wmf") {
                    const std::string dwf = pt.file(".dwf");
                    run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(s_file) + " " + q(dwf) + " DWF",
                                        utl + "sc/");
                    if (exists(dwf))
                        run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(dwf) + " " + q(out) + " WMF",
                                            utl + "sc/");
                    // The plotter converter has no metafile output here:
                    // the page is drawn into it directly.
                    if (!exists(out))
                        convert_pdf2emfwmf(page, out);
                } else {
                    convert_pdf2emfwmf(page, out);
                }
            } else {
                // E is the DXF that all the remaining destinations are made from; the blocks below
                // only differ in how they obtain it.
                const std::string E = pt.file(".dxf");
                const std::string svg = pt.file(".svg");
                const std::string again = pt.file(".pdf");
                // A redrawn PDF of 1000 bytes or less is not accepted as a replacement, and the
                // page stays as it was.
                if (pdf2svg_pop(page, svg) == kOk && convert_svg2pdf(svg, again) == kOk &&
                    plat::file_size_of(again) > 1000)
                    replace_with(again, page);
                const bool dxf_text = (D == ".dxf" && s.dxf_text == 1) || (D == ".dwg" && s.dwg_text == 1);
                // DWG has its own spline setting; every other destination here takes the DXF one.
                const bool dxf_spline = D == ".dwg" ? s.dwg_spline == 1 : s.dxf_spline == 1;
                if (D == ".dxf" || D == ".dwg") {
                    // With text switched off nothing is made at this point, and the fallback below
                    // writes E with the same spline choice. With text on, that fallback is a
                    // second attempt.
                    if (dxf_text)
                        convert_pdf2dxf(page, E, dxf_spline, true);
                } else if (D == ".dgn") {
                    const std::string sk = pt.file(".sk");
                    {
                        // The lock is optional: when CS_pstoedit is null the tool runs without
                        // one. The inner block releases it before the slower chain goes on, so
                        // only pstoedit itself is serialised.
                        std::unique_lock<plat::CriticalSection> lock;
                        if (CS_pstoedit)
                            lock = std::unique_lock<plat::CriticalSection>(*CS_pstoedit);
                        run_batch_in_folder(utl_program("pstoedit/pstoedit.bin") + " -gs " +
                                                q(apppath + "utl/pstoedit/gswin32c.exe") + " -dt -f sk " + q(page) +
                                                " " + q(sk),
                                            utl + "pstoedit/");
                    }
                    // An sk file of 200 bytes or less is ignored; E then stays missing and the
                    // fallback below makes it straight from the page.
                    if (exists(sk) && plat::file_size_of(sk) > 200) {
                        const std::string ps = pt.file(".ps");
                        run_batch_in_folder(utl_program("uni/uniconvertor.cmd") + "  " + q(sk) + " " + q(ps),
                                            utl + "uni");
                        if (exists(ps))
                            convert_pdf2dxf(ps, E, s.dxf_spline == 1, false);
                    }
                } else {
                    convert_pdf2dxf(page, E, true, true);
                }
                // Catches every route above that left no DXF. Destinations other than DXF and DWG,
                // first tried with splines and text both on or through sk, now follow the DXF
                // spline setting without text.
                if (!exists(E)) {
                    if (D == ".dxf" || D == ".dwg")
                        convert_pdf2dxf(page, E, dxf_spline, dxf_text);
                    else
                        convert_pdf2dxf(page, E, s.dxf_spline == 1, false);
                }
                if (exists(E)) {
                    if (D == ".dgn")
                        convert_dxf_shp2dgn(E, out);
                    else if (D == ".shp")
                        convert_dgn_dxf2shp(E, out);
                    else if (D == ".dxf")
                        convert_dwg_dxf(E, out, s.dxf_version);
                    else if (D == ".dwg")
                        convert_dwg_dxf(E, out, s.dwg_version);
                    else
                        convert_vec2vec(E, out);
                }
            }

            // 5.
            if (!exists(out)) {
                // This file is not in TempFiles yet, so fail() would not find it. For page 1 the
                // name is _output, which fail() deletes itself.
                if (n != 1)
                    plat::delete_file(out);
                return fail();
            }
            // Pages are numbered from 0 in the list: page 1 is stored as 0. The entry is added
            // only once the file exists.
            TempFiles.push_back({out, n - 1, ""});
        }
        // 6.
        if (taken <= 1) {
            // A single page already sits in _output, so its entry is taken off again and the
            // caller sees an ordinary one-file result.
            TempFiles.resize(before);
            return exists(_output) ? kOk : kFailed;
        }
        return TempFiles.size() > before ? kOk : kFailed;
    } catch (...) {
        return fail();
    }
}

// A file that is a PDF inside is first rewritten in RGB; otherwise it becomes PostScript through
// adobe(). Both ways end in adobe2vec, whose failures delete _output, so checking for that file is
// enough to judge the result.
int TQelDirect::ai2vec(const std::string& _source, const std::string& _output)
{
    try {
        const TMainSettings& s = S();
        Temps t;
        if (is_pdf(_source)) {
            const std::string pdf = t.file(".pdf");
            // The art box becomes the page size, so the drawing keeps the bounds of the artwork
            // rather than those of the whole medium.
            run_and_wait(gs_program() + font_path_option(s) + " -dUseArtBox" + gs_safety() +
                         " -dBATCH -dNOPAUSE -sColorConversionStrategyForImages=RGB "
                         "-sColorConversionStrategy=RGB -dProcessColorModel=/DeviceRGB -sDEVICE=pdfwrite "
                         "-sOutputFile=" +
                         q(pdf) + " " + q(_source));
            if (exists(pdf))
                adobe2vec(pdf, _output);
        } else {
            const std::string ps = t.file(".ps");
            // For a source that is no PDF, a .ps destination sends adobe() to the drawing
            // converter; adobe2vec then makes its working PDF from that PostScript.
            if (adobe(_source, ps) == kOk)
                adobe2vec(ps, _output);
        }
        return exists(_output) ? kOk : kFailed;
    } catch (...) {
        return kFailed;
    }
}

// Draws the EPS into an EMF and converts that, without the page loop of adobe2vec, so nothing is
// split or traced here.
int TQelDirect::eps2dxf(const std::string& _source, const std::string& _output)
{
    Temps t;
    const std::string emf = t.file(".emf");
    if (convert_eps2emf(_source, emf) == kOk)
        emf2vec(emf, _output);
    return exists(_output) ? kOk : kFailed;
}

} // namespace tv
