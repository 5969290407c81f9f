// Vector to vector: the decision tree over source and destination that
// chains the plotter, CAD, metafile and PDF converters, and the lower-level
// converter chain with DXF as the common intermediate format.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"

namespace tv {

using namespace direct;

namespace {

// Converts a drawing from one vector format to another, choosing external converters by the two
// file extensions and passing the work along through temporary files. vec2vec tries its routes in
// a fixed order, and a route that yields nothing usually lets the next one try; several routes
// make a DXF or PDF first, and some call vec2vec again on that DXF. convert_vec2vec is the lower
// layer: it breaks a pair of formats into converter steps, calling itself with DXF or CGM between
// them. Both share member state with the converters they call, such as width_for_plt and
// sc_paper_size, so it must be set before those calls.
bool is_plotter_ext(const std::string& ext) { return is_one_of(ext, {".hpgl", ".hpg", ".plt", ".hp2"}); }

} // namespace

// The order of the sections is part of the logic, since later ones rely on earlier ones having
// returned. The local d carries the last route's result from section to section. The nested calls
// pass a .dxf source, which is in neither the GIS nor the Gerber list and is no plotter type, so
// they go to the SVG, Gerber-out or drawing part and do not come back to the same section.
int TQelDirect::vec2vec(const std::string& _source, const std::string& _output)
{
    TMainSettings& s = S();
    const std::string S_ = file_ext_lower(_source), D = file_ext_lower(_output);
    const std::string src_family = family_of(_source);
    const bool plotter = is_plotter_ext(S_);
    const bool gerber_source = in_list(kGerber, src_family);
    const std::string utl = apppath + "utl/";
    int d = kFailed;
    Temps t;
    // The plotter converter makes an intermediate file of the source; the
    // next converter takes it to _output when it was made.
    const auto sc_then = [&](std::string_view ext, const auto& next) {
        // The result of scConvert is ignored and the presence of the middle file decides. The
        // lambda also writes the outer d, so a failed try leaves its code there for the sections
        // below.
        const std::string middle = t.file(ext);
        scConvert(_source, middle);
        if (exists(middle))
            d = next(middle);
        return d == kOk;
    };
    const auto to_vector = [&](const std::string& pdf) { return adobe2vec(pdf, _output); };

    // 1. Plotter sources through the plotter converter.
    if (plotter) {
        if (D == ".plt") {
            // This PDF is never delivered: it is made only to measure the drawing's width, which
            // has to be in width_for_plt before change_plt_from_sc works on the output.
            const std::string pdf = t.file(".pdf");
            scConvert(_source, pdf);
            width_for_plt = content_width_mm(pdf);
            scConvert(_source, _output);
            change_plt_from_sc(_output);
            if (exists(_output))
                return kOk;
        }
        if (D == ".dxf" || D == ".dwg") {
            const std::string dxf = t.file(".dxf");
            // The plotter converter's DXF is not handed over as it is; convert_dwg_dxf writes the
            // output in the version set for DXF or for DWG.
            scConvert(_source, dxf);
            if (exists(dxf))
                convert_dwg_dxf(dxf, _output, D == ".dxf" ? s.dxf_version : s.dwg_version);
            if (exists(_output))
                return kOk;
        }
        // For .plt, .dxf and .dwg outputs this is the fallback when the special route above left
        // no file; for other outputs it is the first try.
        if (sc_then(".pdf", to_vector))
            return kOk;
    }

    // 2. SVG out.
    if (D == ".svg") {
        // A plotter source arrives here only after the PDF route failed, so it is now tried
        // through a normalised .plt instead.
        if (plotter && sc_then(".plt", [&](const std::string& plt) { return convert_plt2svg(plt, _output); }))
            return kOk;
        if (gerber_source && sc_then(".pdf", to_vector))
            return kOk;
        // Sources of every kind get this try when SVG is wanted, DXF and DWG included. If it does
        // not succeed, control goes on and the later branches may still make the SVG.
        const std::string dxf = t.file(".dxf");
        if (convert_dwg_dxf(_source, dxf, 5) == kOk) {
            const std::string pdf = t.file(".pdf");
            vec2adobe(dxf, pdf, true);
            if (exists(pdf)) {
                d = adobe2vec(pdf, _output);
                // An SVG of 320 bytes is redrawn, one of 500 bytes is kept. The CGM is converted
                // back onto the same PDF name, so the last adobe2vec reads the redrawn page and
                // overwrites the small SVG.
                if (exists(_output) && plat::file_size_of(_output) < 500) {
                    // Nearly empty: drawn again through CGM.
                    const std::string cgm = t.file(".cgm");
                    adobe2vec(pdf, cgm);
                    scConvert(cgm, pdf);
                    d = adobe2vec(pdf, _output);
                }
            }
            if (d == kOk)
                return kOk;
        }
    }

    // 3. MapInfo through GDAL's DXF.
    if (S_ == ".mif") {
        const std::string dxf = t.file(".dxf");
        // The exit code is not looked at; whether the DXF exists decides. Without one, the source
        // goes on to the general drawing branch further down.
        run_batch_in_folder(utl_program("ogr/ogr2ogr.exe") + " -f " + q("dxf") + " " + q(dxf) + " " + q(_source),
                            utl + "ogr/");
        if (exists(dxf)) {
            if (D == ".dxf" || D == ".dwg") {
                d = convert_dwg_dxf(dxf, _output, D == ".dxf" ? s.dxf_version : s.dwg_version);
                if (d == kOk)
                    return kOk;
            } else {
                // Any other output restarts the whole tree with the DXF as source, so it gets the
                // same routes as a real DXF would.
                d = vec2vec(dxf, _output);
            }
        }
        if (exists(_output))
            return d;
    }

    // 4. Plotter sources once more, through DXF with the job's colour and paper.
    if (plotter) {
        // The two members stay set during the nested vec2vec as well, so plotter conversions made
        // inside it run under the same colour and paper. They go back to false and -1 afterwards
        // so that the next job does not inherit them.
        sc_plt_mono = s.dxf_dwg_gray;
        sc_paper_size = s.pdf_paper;
        const std::string dxf = t.file(".dxf");
        if (scConvert(_source, dxf) == kOk)
            d = vec2vec(dxf, _output);
        sc_plt_mono = false;
        sc_paper_size = -1;
        // Plotter sources end here whatever the result, so nothing below has to allow for them.
        return d;
    }

    // 5. DWF sheets.
    if (S_ == ".dwf" || S_ == ".dwfx") {
        const std::string pdf = t.file(".pdf");
        if (convert_dwf2pdf(_source, pdf) == kOk)
            d = adobe2vec(pdf, _output);
        return d;
    }

    // 6. Every other source.
    if (S_ == ".drw") {
        // Only a failed EMF step lets the source go on to the general routes; once the EMF is
        // made, the result is returned even if a later step failed.
        const std::string emf = t.file(".emf");
        if (convert_vec2vec(_source, emf) == kOk) {
            const std::string pdf = t.file(".pdf");
            if (convert_emf2pdf(emf, pdf) == kOk)
                d = adobe2vec(pdf, _output);
            return d;
        }
    }
    // The extension gml is in both the GIS and the Gerber list. As this test comes first and
    // returns, such a source never reaches the Gerber branch at the end.
    if (in_list(kGis, src_family)) {
        const std::string pdf = t.file(".pdf");
        if (convert_gis2pdf(_source, pdf) == kOk)
            d = adobe2vec(pdf, _output);
        // The second converter is asked only when d is still kFailed, which covers both a failed
        // PDF and a failed conversion from it.
        if (d == kFailed)
            d = tab2vec(_source, _output);
        return d;
    }
    if (S_ == ".stl") {
        const std::string dxf = t.file(".dxf");
        if (convert_stl2dxf(_source, dxf) == kOk)
            d = convert_vec2vec(dxf, _output);
        return d;
    }

    // Gerber out.
    if (D == ".gbr") {
        // Sources other than DXF and DWG become one Gerber file through PDF; splitting into layers
        // is possible only for those two, as it works on a DXF.
        if (S_ != ".dxf" && S_ != ".dwg") {
            const std::string pdf = t.file(".pdf");
            if (vec2adobe(_source, pdf, true) == kOk) {
                d = adobe2vec(pdf, _output);
                gerber_set_creator(_output);
            }
        } else if (s.dxf_dwg_extract_layers) {
            const std::string folder = t.folder();
            // The fixed file name cannot clash with another job's, because the folder around it is
            // new for this call.
            const std::string whole = folder + "/tvp123.dxf";
            if (convert_dwg_dxf(_source, whole, 4) == kOk) {
                std::vector<std::string> names;
                dxf_layer_names(whole, names);
                bool failed = false;
                for (size_t i = 0; i < names.size() && !failed; ++i) {
                    // Declared inside the loop so that each layer's DXF and PDF are deleted before
                    // the next layer starts; a board with many layers then holds one pair on disk
                    // at a time.
                    Temps layer_temps;
                    const std::string layer = layer_temps.file(".dxf");
                    const std::string pdf = layer_temps.file(".pdf");
                    // The first layer takes the requested name and the others get temporary names.
                    // With three layers, TempFiles ends up with _output as index 0 and two
                    // temporary .gbr files as 1 and 2. These names are not given to t, whose
                    // destructor would delete them before the caller could use them.
                    const std::string out = i == 0 ? _output : temp_file(".gbr");
                    // The steps run left to right and stop at the first failure. Mind the mixed
                    // conventions: dxf_extract_layer reports failure by a non-zero result, while
                    // the other two are compared with kOk.
                    failed = dxf_extract_layer(whole, layer, names[i]) || vec2adobe(layer, pdf, true) != kOk ||
                             scConvert(pdf, out) != kOk;
                    if (!failed) {
                        TempFiles.push_back({out, static_cast<std::int32_t>(i), names[i]});
                        gerber_set_creator(out);
                    } else {
                        plat::delete_file(out);
                    }
                }
                // A board missing one of its layers is no result.
                if (failed) {
                    for (const TTempFile& f : TempFiles)
                        plat::delete_file(f.name);
                    // Emptying the list also decides the result, because the test below takes a
                    // non-empty list as success. A drawing that yields no layer names leaves it
                    // empty too and returns kFailed.
                    TempFiles.clear();
                }
            }
            if (!TempFiles.empty())
                return kOk;
        } else {
            const std::string pdf = t.file(".pdf");
            // Here the whole drawing goes into a single Gerber file, and the creator is written
            // only after both conversions succeeded.
            if (vec2adobe(_source, pdf, true) == kOk && scConvert(pdf, _output) == kOk) {
                gerber_set_creator(_output);
                d = kOk;
            }
        }
        return d;
    }

    if (!gerber_source) {
        // Drawing branch.
        if (S_ == ".emf" || S_ == ".wmf") {
            // First try for metafiles; when it fails they are still in the list below and get a
            // second try through convert_svg2pdf.
            const std::string pdf = t.file(".pdf");
            if (convert_emf2pdf(_source, pdf) == kOk)
                d = adobe2vec(pdf, _output);
            if (d == kOk)
                return kOk;
        }
        const bool visio = is_one_of(S_, {".vsd", ".vss", ".vdx", ".vsdm", ".vsdx"});
        if (visio || is_one_of(S_, {".sk1", ".emf", ".wmf", ".cmx", ".cdr", ".svg", ".svgz"})) {
            const std::string pdf = t.file(".pdf");
            // For metafile and CGM output, Visio sources take the same convert_svg2pdf route as
            // the rest; the office converter is asked only for other outputs.
            if (D == ".emf" || D == ".wmf") {
                if (convert_svg2pdf(_source, pdf) == kOk)
                    d = adobe2vec(pdf, _output);
            } else if (D == ".cgm") {
                if (convert_svg2pdf(_source, pdf) == kOk)
                    d = scConvert(pdf, _output);
            } else if (!visio) {
                // Raised before the converters run, and only for CDR going to DXF or DWG.
                if (S_ == ".cdr" && (D == ".dxf" || D == ".dwg"))
                    from_cdr = true;
                if (convert_svg2pdf(_source, pdf) == kOk)
                    d = adobe2vec(pdf, _output);
            } else if (libre_office_to_pdf(_source, pdf) != kOk) {
                // The office converter cannot open it: Inkscape's reading,
                // with every line one unit wide.
                from_vsd = true;
                const std::string svg = t.file(".svg");
                inkscape2svg(_source, svg);
                if (exists(svg))
                    svg_set_stroke_width(svg, "1");
                // A second name is used so that anything the failed office conversion left under
                // the first one cannot be taken for this result.
                const std::string pdf2 = t.file(".pdf");
                convert_svg2pdf(svg, pdf2);
                d = adobe2vec(pdf2, _output);
            } else {
                d = adobe2vec(pdf, _output);
            }
            // Every source of this group returns here except a CDR that failed, which gets one
            // more try through UniConvertor and PostScript below.
            if (!(S_ == ".cdr" && d == kFailed))
                return d;
        }

        if (S_ == ".cmx" || S_ == ".cdr") {
            const std::string ps = t.file(".ps");
            run_batch_in_folder(utl_program("uni/uniconvertor.cmd") + "  " + q(_source) + " " + q(ps), utl + "uni");
            if (exists(ps))
                d = adobe2vec(ps, _output);
        } else if (D == ".dgn") {
            const std::string dxf = t.file(".dxf");
            if (convert_dwg_dxf(_source, dxf, 5) == kOk) {
                run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(dxf) + " " + q(_output), utl);
                // The file's presence is checked instead of the exit code, and the same DXF is
                // then given to the second converter if nothing was written.
                d = exists(_output) ? kOk : convert_dxf_shp2dgn(dxf, _output);
            }
        } else if (S_ != ".dwg" && S_ != ".dxf") {
            if (S_ == ".dgn") {
                const std::string dxf = t.file(".dxf");
                if (convert_dgn2dwgdxf(_source, dxf) == kOk) {
                    // The file on disk outweighs the returned code: if it exists, the job counts
                    // as done.
                    d = convert_vec2vec(dxf, _output);
                    if (exists(_output))
                        return kOk;
                }
            } else if (S_ == ".shp" && D == ".svg") {
                const std::string svg = t.file(".svg");
                if (convert_vec2vec(_source, svg) == kOk) {
                    const std::string pdf = t.file(".pdf");
                    inkscape2pdf(svg, pdf);
                    d = adobe2vec(pdf, _output);
                }
                if (!exists(_output))
                    d = convert_vec2vec(_source, _output);
            } else {
                d = convert_vec2vec(_source, _output);
            }
        } else if (D == ".plt") {
            const std::string pdf = t.file(".pdf");
            // The && chain makes the rewriting step depend on both conversions, on HPGL/2 being
            // off and on a width that is not negative. The width is tested last, after the
            // conversions have run.
            if (convert_dwg2pdf(_source, pdf, true, false) == kOk && scConvert(pdf, _output) == kOk &&
                !s.plt_hpgl2 && width_for_plt >= 0) {
                adobe2plt_pdf_file.clear();
                change_plt_from_sc(_output);
            }
            // A plot file counts as a result even when the rewriting step above was skipped, for
            // instance because HPGL/2 is on.
            if (exists(_output))
                d = kOk;
        } else if (D == ".dwf") {
            d = convert_dwg2dwf(_source, _output);
        } else if (D == ".drw") {
            const std::string folder = t.folder();
            const std::string whole = folder + "/tvp123.dxf";
            if (convert_dwg_dxf(_source, whole, 4) == kOk)
                d = convert_vec2vec(whole, _output);
        } else if (D == ".dxf") {
            d = convert_dwg_dxf(_source, _output, s.dxf_version);
        } else if (D == ".dwg") {
            d = convert_dwg_dxf(_source, _output, s.dwg_version);
        } else if (D != ".svg") {
            // Remaining outputs, such as .emf or .cgm, are drawn to PDF first and converted from
            // there.
            const std::string pdf = t.file(".pdf");
            if (convert_dwg2pdf(_source, pdf, true, true) == kOk)
                d = adobe2vec(pdf, _output);
        } else {
            // A DXF or DWG gets here for SVG only after the shorter route in section 2 did not
            // succeed.
            const std::string folder = t.folder();
            const std::string whole = folder + "/tvp123.dxf";
            if (convert_dwg_dxf(_source, whole, 7) == kOk) {
                std::string pdf = t.file(".pdf");
                if (convert_dwg2pdf(whole, pdf, true, true) == kOk) {
                    // Curves kept as splines, drawn again from that DXF.
                    const std::string dxf = t.file(".dxf");
                    if (convert_pdf2dxf(pdf, dxf, true, false) == kOk) {
                        // The name in pdf is switched only once the second drawing succeeded, so a
                        // failure on the way still leaves the first PDF to convert.
                        const std::string second = t.file(".pdf");
                        if (convert_dwg2pdf(dxf, second, true, true) == kOk)
                            pdf = second;
                    }
                    d = adobe2vec(pdf, _output);
                }
            }
        }
        return d;
    }

    // Gerber-source branch.
    const std::string sc = utl + "sc/";
    if (D == ".plt") {
        if (s.plt_hpgl2) {
            run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(_source) + " " + q(_output) + " plt", sc);
        } else {
            // As with plotter sources, the PDF serves only to measure the width. The plot itself
            // is made separately, passed through scConvert and then adjusted with that width.
            const std::string pdf = t.file(".pdf");
            run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(_source) + " " + q(pdf) + " pdf", sc);
            width_for_plt = content_width_mm(pdf);
            const std::string plt = t.file(".plt");
            run_batch_in_folder(utl_program("sc/sc.exe") + " " + q(_source) + " " + q(plt) + " plt", sc);
            scConvert(plt, _output);
            change_plt_from_sc(_output);
        }
        if (exists(_output))
            return kOk;
    }
    const std::string dxf = t.file(".dxf");
    // DXF and DWG outputs go straight to the lower converter, while other outputs run through the
    // whole tree again with the DXF as source.
    if (scConvert(_source, dxf) == kOk)
        d = D != ".dxf" && D != ".dwg" ? vec2vec(dxf, _output) : convert_vec2vec(dxf, _output);
    // The test is on the file and not on d, so the PDF route runs only when the DXF route wrote
    // nothing.
    if (!exists(_output)) {
        const std::string pdf = t.file(".pdf");
        if (convert_gbr2pdf(_source, pdf) == kOk)
            d = adobe2vec(pdf, _output);
    }
    return d;
}

// The branches are tested from special to general, and what none of them settles goes to the
// external converter at the end. Each nested call changes the source or the output type, and the
// conditions are cut so that this cannot go round in circles; check that before loosening one.
int TQelDirect::convert_vec2vec(const std::string& _source, const std::string& _output)
{
    const TMainSettings& s = S();
    const std::string S_ = file_ext_lower(_source), D = file_ext_lower(_output);
    const std::string utl = apppath + "utl/";
    // The answer comes from the output's presence, so results of inner calls may be ignored where
    // this is returned.
    const auto result = [&] { return exists(_output) ? kOk : kFailed; };
    Temps t;

    // A DXF made from the source by this routine first, unless it is one.
    const auto as_dxf = [&](std::string& dxf) {
        // A DXF source is used in place and must not be deleted. Otherwise a nested call writes
        // one: .cgm to .dwg becomes .cgm to .dxf, then .dxf to .dwg. A nested call with DXF output
        // matches none of the branches that use this lambda, so it does not ask for another DXF.
        // The file belongs to t and lives until this call returns.
        if (S_ == ".dxf") {
            dxf = _source;
            return true;
        }
        dxf = t.file(".dxf");
        return convert_vec2vec(_source, dxf) == kOk;
    };

    // DRW is reached in two steps, DXF to CGM and CGM to DRW, each by a nested call that ends at
    // the general converter.
    if (S_ == ".dxf" && D == ".drw") {
        const std::string cgm = t.file(".cgm");
        if (convert_vec2vec(_source, cgm) != kOk)
            return kFailed;
        return convert_vec2vec(cgm, _output);
    }
    if (D == ".svg" && S_ != ".shp") {
        const std::string pdf = t.file(".pdf");
        if (vec2adobe(_source, pdf, true) != kOk)
            return kFailed;
        return adobe2vec(pdf, _output);
    }
    if (D == ".dwg") {
        std::string dxf;
        if (!as_dxf(dxf))
            return kFailed;
        return convert_dwg_dxf(dxf, _output, s.dwg_version);
    }
    if (S_ == ".dxf" && D == ".dxf")
        return convert_dwg_dxf(_source, _output, s.dxf_version);
    // An .hpg source is left out here and goes to the general converter directly.
    if (D == ".dgn" && S_ != ".hpg") {
        std::string dxf;
        if (!as_dxf(dxf))
            return kFailed;
        return convert_dxf_shp2dgn(dxf, _output);
    }
    if (D == ".shp") {
        // DXF and GIS sources are read directly by the shapefile converter; the rest need a DXF
        // first.
        if (S_ == ".dxf" || in_list(kGis, family_of(_source)))
            return convert_dgn_dxf2shp(_source, _output);
        std::string dxf;
        if (!as_dxf(dxf))
            return kFailed;
        return convert_dgn_dxf2shp(dxf, _output);
    }
    // The nested call has a .dxf source, so it passes this test by and reaches the general
    // converter.
    if (D == ".dwf" && S_ != ".dxf") {
        std::string dxf;
        if (!as_dxf(dxf))
            return kFailed;
        return convert_vec2vec(dxf, _output);
    }

    // The three types left out are CGM, which the general converter makes from the plot file, and
    // EMF and WMF, which scConvert writes directly below. If no DXF can be made, the general
    // converter is still tried.
    if (S_ == ".plt" && !is_one_of(D, {".cgm", ".emf", ".wmf"})) {
        const std::string dxf = t.file(".dxf");
        if (scConvert(_source, dxf) == kOk) {
            convert_vec2vec(dxf, _output);
            return result();
        }
    }
    if (S_ == ".plt" && (D == ".emf" || D == ".wmf") && scConvert(_source, _output) == kOk)
        return result();

    // Any DXF written here is rewritten in the job's DXF version.
    const auto normalise_dxf = [&] {
        const std::string folder = t.folder();
        const std::string normal = folder + "/tvp123.dxf";
        // The new version is written beside the output and replaces it only on success, so a
        // failed rewrite leaves the DXF as it was.
        if (convert_dwg_dxf(_output, normal, s.dxf_version) == kOk) {
            plat::delete_file(_output);
            plat::copy_file(normal, _output);
            plat::delete_file(normal);
        }
    };
    // DRW has to stay out of this branch: going by DXF would lead to the DXF-to-DRW case above,
    // which makes a CGM again, and the calls would never end.
    if (S_ == ".cgm" && D != ".drw") {
        const std::string dxf = t.file(".dxf");
        if (scConvert(_source, dxf) == kOk) {
            if (D != ".dxf") {
                convert_vec2vec(dxf, _output);
            } else {
                plat::copy_file(dxf, _output);
                normalise_dxf();
            }
            return result();
        }
    }

    // The general converter; a failed run leaves no partial output.
    if (run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(_source) + " " + q(_output), utl) != 0)
        plat::delete_file(_output);
    if (D == ".plt" && !s.plt_hpgl2) {
        // A remembered PDF that is no longer on disk is forgotten before change_plt runs, so a
        // stale name is not left in the member.
        if (!exists(adobe2plt_pdf_file))
            adobe2plt_pdf_file.clear();
        change_plt(_output, _source);
    }
    // This also covers the DXF files made for as_dxf, so the later steps start from the job's
    // version where the rewrite succeeded.
    if (D == ".dxf" && exists(_output))
        normalise_dxf();
    return result();
}

} // namespace tv
