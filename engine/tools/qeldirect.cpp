// The whole-file step's entry: the source and destination are classified by
// extension family, the source is prepared (a temporary stand-in where a
// converter needs one), exactly one route of the table runs, and everything
// the preparation made is removed again.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"
#include "platform/text.h"

#include <functional>

namespace tv {

using namespace direct;

namespace {

/// Copies the source to o_file: 0 when o_file exists afterwards, else 99.
int copy_to_output(const std::string& source, const std::string& output, bool replace)
{
    // Success is judged by the output's existence alone, so an older file has to go first or it
    // would pass for the new copy.
    if (replace)
        plat::delete_file(output);
    plat::copy_file(source, output);
    return plat::file_exists(output) ? TQelDirect::kOk : TQelDirect::kNothing;
}

// One line of the route table. The row number is what route_row returns and what Direct tests for
// row 1, so it has to stay with its route when lines are moved or added.
struct RouteRow {
    int row;
    std::string src;  ///< families the source must belong to
    std::string dst;  ///< families the destination must belong to
    std::function<int(TQelDirect&)> run;
};

/// The route table: the first row whose source and destination tests hold
/// is the one route run (row 1 lets the search go on when it fails).
const std::vector<RouteRow>& route_table()
{
    using D = TQelDirect;
    // The lists and the table are built once, on the first call, and then shared by every
    // TQelDirect object. The lambdas capture nothing and get the object as an argument, so no
    // job's state stays in the table.
    static const std::string vs = vector_sources();
    static const std::string vd(kVectorDest);
    static const std::string gis(kGis);
    // Order matters where rows overlap: a .pdf to .pdf job fits rows 26 and 27 and has to meet 26
    // first, or the searchable-text option would be passed over.
    static const std::vector<RouteRow> rows = {
        {1, ";svgz;", ";svg;", [](D& d) { return d.extract_from_svgz(d.s_file, d.o_file); }},
        {2, ";pdf;", ";pcl;", [](D& d) { return d.convert_pdf2pcl(d.s_file, d.o_file); }},
        {3, ";psd;", ";svg;", [](D& d) { return d.convert_psd2svg(d.s_file, d.o_file); }},
        {4, ";svg;", ";svg;", [](D& d) { return copy_to_output(d.s_file, d.o_file, false); }},
        {5, ";plt;hpgl;hpg;dwf;dwfx;", ";dwf;", [](D& d) { return d.scConvert(d.s_file, d.o_file); }},
        {6, ";cgm;", ";plt;", [](D& d) { return d.scConvert(d.s_file, d.o_file); }},
        {7, ";dxf;dwg;", ";dwg;",
         [](D& d) {
             // With layer extraction on, the result is a list of files in TempFiles; otherwise it
             // is the single o_file. The version code comes from the setting for the destination
             // format, dwg_version here and dxf_version in the next row.
             const TMainSettings& s = *d.pSettings;
             return s.dxf_dwg_extract_layers ? d.layered_cad_route(d.s_file, s.dwg_version, ".dwg")
                                             : d.convert_dwg_dxf(d.s_file, d.o_file, s.dwg_version);
         }},
        {8, ";dxf;dwg;", ";dxf;",
         [](D& d) {
             const TMainSettings& s = *d.pSettings;
             return s.dxf_dwg_extract_layers ? d.layered_cad_route(d.s_file, s.dxf_version, ".dxf")
                                             : d.convert_dwg_dxf(d.s_file, d.o_file, s.dxf_version);
         }},
        {9, ";stl;", ";dxf;", [](D& d) { return d.convert_stl2dxf(d.s_file, d.o_file); }},
        {10, ";dgn;shp;", ";dxf;", [](D& d) { return d.convert_dgn_shp2dxf(d.s_file, d.o_file); }},
        {11, ";dgn;dxf;" + gis, ";shp;", [](D& d) { return d.convert_dgn_dxf2shp(d.s_file, d.o_file); }},
        {12, ";dxf;shp;" + gis, ";dgn;", [](D& d) { return d.convert_dxf_shp2dgn(d.s_file, d.o_file); }},
        {13, std::string(k3D), ";stl;stp;glb;gltf;", [](D& d) { return d.convert_3d_stl(d.s_file, d.o_file); }},
        {14, std::string(k3D), ";x3d;html;", [](D& d) { return d.convert_3d_x3d(d.s_file, d.o_file); }},
        {15, std::string(k3D), vd, [](D& d) { return d.convert_3d_vec(d.s_file, d.o_file); }},
        {16, std::string(kSheetLike), ";svg;",
         [](D& d) {
             const std::string pdf = temp_file(".pdf");
             // This code is overwritten by the next step, so the PDF stage is judged only through
             // what adobe2vec makes of its file.
             int r = d.vec2adobe(d.s_file, pdf, true);
             r = d.adobe2vec(pdf, d.o_file);
             plat::delete_file(pdf);
             // The fallback starts again from the sheet itself, not from the temporary PDF, which
             // is already deleted.
             return r == TQelDirect::kOk ? r : d.inkscape2svg(d.s_file, d.o_file);
         }},
        {17, ";txt;prt;001;rpt;ris;", ";pdf;", [](D& d) { return d.text2pdf(d.s_file, d.o_file); }},
        {18, stl_sources(), ";stl;", [](D& d) { return d.vec2stl(d.s_file, d.o_file); }},
        {19, ";oxps;xps;pdf;eps;ps;001;", ";stl;", [](D& d) { return d.adobe2stl(d.s_file, d.o_file); }},
        {20, ";ai;", ";stl;", [](D& d) { return d.ai2stl(d.s_file, d.o_file); }},
        {21, ";gbr;", ";dxf;", [](D& d) { return d.gbr2dxf(d.s_file, d.o_file); }},
        {22, ";dxf;dwg;", ";svg;svgz;", [](D& d) { return d.vec2vec(d.s_file, d.o_file); }},
        {23, vs, vd, [](D& d) { return d.vec2vec(d.s_file, d.o_file); }},
        {24, ";gif;", ";webp;", [](D& d) { return d.gif2webp(); }},
        {25, ";ai;pdf;eps;ps;001;", ";swf;", [](D& d) { return d.pdf2swf(d.s_file, d.o_file); }},
        {26, ";pdf;001;", ";pdf;",
         [](D& d) {
             const TMainSettings& s = *d.pSettings;
             // The searchable PDF comes first: on this path compress_pdf stays false, even with
             // compression 4 chosen.
             if (s.create_searchable_pdf)
                 return d.pdf2pdf_with_ocr(d.s_file, d.o_file);
             // The choice travels in a field because pdf2pdf takes only the two paths. Direct
             // clears the field at the start of each job, so it does not carry over.
             if (s.pdf_compression == 4)
                 d.compress_pdf = true;
             return d.pdf2pdf(d.s_file, d.o_file);
         }},
        {27, ";ai;pdf;eps;ps;epi;001;", ";ai;pdf;eps;ps;epi;",
         [](D& d) {
             if (d.pSettings->pdf_compression == 4)
                 d.compress_pdf = true;
             const std::string ext = file_ext_lower(d.o_file);
             // PDF, AI and EPI are written in one pass; EPS and PS take two, through a temporary
             // PDF.
             if (ext != ".eps" && ext != ".ps")
                 return d.adobe(d.s_file, d.o_file);
             const std::string pdf = temp_file(".pdf");
             int r = d.adobe(d.s_file, pdf);
             // Without the intermediate PDF the first pass's code stands; with it, the second pass
             // alone decides.
             if (plat::file_exists(pdf))
                 r = d.adobe(pdf, d.o_file);
             plat::delete_file(pdf);
             return r;
         }},
        {28, ";oxps;xps;pdf;eps;ps;001;", vd, [](D& d) { return d.adobe2vec(d.s_file, d.o_file); }},
        {29, ";ai;", vd, [](D& d) { return d.ai2vec(d.s_file, d.o_file); }},
        {30, ";nva;", ";pdf;", [](D& d) { return d.nva2pdf(); }},
        {31, ";oxps;xps;", ";pdf;", [](D& d) { return d.convert_xps_pdf(d.s_file, d.o_file); }},
        {32, ";doc;docx;rtf;", ";pdf;", [](D& d) { return d.doc2pdf(d.s_file, d.o_file); }},
        {33, ";doc;docx;rtf;", ";eps;ps;", [](D& d) { return d.doc2eps_ps(d.s_file, d.o_file); }},
        {34, ";doc;docx;rtf;", vd, [](D& d) { return d.doc2vec(d.s_file, d.o_file); }},
        {35, vs, ";pdf;eps;ps;ai;", [](D& d) { return d.vector_to_document_route(); }},
        {36, ";svg;svgz;", ";swf;", [](D& d) { return d.svg2swf(d.s_file, d.o_file); }},
        {37, vs, ";swf;", [](D& d) { return d.vec2swf(d.s_file, d.o_file); }},
        {38, ";cal;", ";pdf;", [](D& d) { return d.cal2pdf(d.s_file, d.o_file); }},
        {39, ";djvu;", ";pdf;", [](D& d) { return d.djvu2pdf(d.s_file, d.o_file); }},
        {40, ";pages;", vd, [](D& d) { return d.pages2vec(d.s_file, d.o_file); }},
        {41, ";pages;", ";ai;pdf;eps;ps;epi;", [](D& d) { return d.pages2adobe(d.s_file, d.o_file); }},
        {42, ";svs;", ";tif;png;jpg;",
         [](D& d) {
             // From the chosen level down to the whole image (-1), until one works.
             int r = TQelDirect::kNothing;
             // A chosen level of 2 tries 2, 1, 0 and then -1. A setting below -1 tries nothing and
             // leaves kNothing.
             for (int level = d.pSettings->svs_level; level >= -1; --level) {
                 r = d.convert_svs(d.s_file, d.o_file, level);
                 if (r == TQelDirect::kOk)
                     break;
             }
             return r;
         }},
        {43, ";jp2;", ";tif;png;jpg;", [](D& d) { return d.convert_jp2(d.s_file, d.o_file); }},
        {44, ";psb;", ";tif;png;jpg;", [](D& d) { return d.convert_psb(d.s_file, d.o_file); }},
        {45, ";exr;hdr;", ";tif;png;", [](D& d) { return d.convert_exr(d.s_file, d.o_file); }},
        {46, ";scn;", ";tif;png;jpg;", [](D& d) { return d.convert_scn(d.s_file, d.o_file); }},
        {47, ";vsi;", ";tif;png;jpg;", [](D& d) { return d.convert_vsi(d.s_file, d.o_file); }},
        {48, std::string(kCameraRawFits), ";fits;", [](D& d) { return d.raw2fits(d.s_file, d.o_file); }},
        {49, ";dcm;dic;dicom;", ";fits;", [](D& d) { return d.i_magick(d.s_file, d.o_file); }},
        {50, ";fit;fits;fts;", ";tif;", [](D& d) { return d.i_magick(d.s_file, d.o_file); }},
        {51, ";001;", ";tif;", [](D& d) { return d.oo1_to_tif(d.s_file, d.o_file); }},
        {52, ";cr3;", ";jpg;", [](D& d) { return d.cr3_to_jpg(d.s_file, d.o_file); }},
        {53, ";fit;fits;fts;", ";fit;fits;fts;", [](D& d) { return copy_to_output(d.s_file, d.o_file, true); }},
        {54, ";svg;", ";png;", [](D& d) { return d.svg2png(d.s_file, d.o_file); }},
    };
    return rows;
}

} // namespace

std::string TQelDirect::family_of(const std::string& path)
{
    const std::string ext = file_ext_lower(path);
    // The extension still has its dot here, so fewer than two characters means no extension or a
    // lone dot. Otherwise ".DWG" becomes ";dwg;", the form the route lists are written in.
    if (ext.size() < 2)
        return {};
    return ";" + ext.substr(1) + ";";
}

int TQelDirect::route_row(const std::string& src_family, const std::string& dst_family)
{
    // The search order is that of Direct, but nothing is prepared and row 1 has no second chance.
    // An .ai source is looked up as ";ai;" here, while Direct looks it up as ";pdf;" once its
    // preparation has made a PDF.
    for (const RouteRow& r : route_table())
        if (in_list(r.src, src_family) && in_list(r.dst, dst_family))
            return r.row;
    return 0;
}

// Works as a chain: each step reads s_file as the step before left it and offers its result to
// take, which makes it the new s_file. src_family is changed apart from that, only where the
// routes should treat the source as another type. The order of the steps counts, since later ones
// test the family and the substitute flag set by earlier ones.
TQelDirect::TPrepared TQelDirect::prepare_source()
{
    TPrepared p;
    p.src_family = family_of(s_file);
    const std::string caller_source = s_file;
    const TMainSettings& s = S();
    const std::string utl = apppath + "utl/";
    // A new stand-in replaces the one before it, which was ours to delete.
    const auto take = [&](const std::string& file) {
        // The file's existence is the test of whether a tool worked. If it is missing, s_file and
        // p stay untouched and the next step goes on with the source it had.
        if (!plat::file_exists(file))
            return false;
        if (p.substitute && s_file != file)
            plat::delete_file(s_file);
        s_file = file;
        p.substitute = true;
        return true;
    };
    // A step whose tool fails leaves the source as it was.
    const auto guarded = [](const std::function<void()>& step) {
        // What take recorded before an exception stays in p, so release_source can still remove
        // it.
        try {
            step();
        } catch (...) {
        }
    };

    // Runs before the PDF step below, so a PDF made here is checked there too. The ";ai;" entries
    // of the route table apply only when no PDF came out, because the family changes to ";pdf;"
    // otherwise.
    if (p.src_family == ";ai;")
        guarded([&] {
            const std::string pdf = temp_file(".pdf");
            adobe(s_file, pdf);
            if (take(pdf)) {
                p.src_family = family_of(pdf);
                g_ext1 = ".pdf";
            }
        });

    if (p.src_family == ";cgm;")
        guarded([&] {
            if (!is_unigraphics_cgm(s_file))
                return;
            const std::string cgm = temp_file(".cgm");
            run_batch_in_folder(utl_program("vec2vec_direct.bin") + " " + q(s_file) + " " + q(cgm), utl);
            take(cgm);
        });

    if (p.src_family == ";svg;")
        guarded([&] {
            const std::string fonts = temp_file(".svg");
            // svg_replace_fonts returns -1 when it meets a "viewbox" line, so the flag becomes
            // true only for a drawing without one.
            svg_without_wh = svg_replace_fonts(s_file, fonts) != -1;
            take(fonts);
            const std::string styled = temp_file(".svg");
            svg_move_style_block(s_file, styled);
            take(styled);
            if (s.svg_remove_back) {
                const std::string plain = temp_file(".svg");
                svg_remove_background_rect(s_file, plain);
                take(plain);
            }
        });

    if (p.src_family == ";pxl;" || p.src_family == ";prn;")
        guarded([&] {
            // The bytes stay the same; the copy only gives them the .pcl name that goes with the
            // new family.
            const std::string pcl = temp_file(".pcl");
            plat::copy_file(s_file, pcl);
            if (take(pcl))
                p.src_family = ";pcl;";
        });

    // For the destinations listed here the PDF is handed on as it is. For others, a file that
    // is_pdf1_567 picks out is replaced by its rewritten form, if one was produced.
    if (p.src_family == ";pdf;" && !in_list(";ai;pdf;dxf;dwg;svg;dwf;plt;", family_of(o_file)))
        guarded([&] {
            if (!is_pdf1_567(s_file))
                return;
            const std::string pdf = temp_file(".pdf");
            pdf_rewrite_14(s_file, pdf);
            take(pdf);
        });

    if (p.src_family != ";vsi;" && !p.substitute)
        guarded([&] {
            // A DGN or GIS source is copied even from a plain path; other families only when
            // path_is_plain rejects the path.
            if (!(p.src_family == ";dgn;" || !path_is_plain(s_file) || in_list(kGis, p.src_family)))
                return;
            if (p.src_family == ";gltf;") {
                // The model names its buffer file, so both keep their names.
                const std::string folder = temp_folder();
                const std::string copy = folder + "/" + plat::extract_file_name(s_file);
                // The buffer is looked for under the model's own stem: for model.gltf that is
                // model.bin in the same folder.
                const std::string buffer = plat::change_file_ext(s_file, ".bin");
                plat::copy_file(s_file, copy);
                if (plat::file_exists(buffer)) {
                    plat::copy_file(buffer, plat::change_file_ext(copy, ".bin"));
                    p.companions.push_back(plat::change_file_ext(copy, ".bin"));
                }
                if (take(copy)) {
                    p.copy_folder = folder;
                } else {
                    // The folder goes at once with all it holds, so no companion may stay listed
                    // for release_source.
                    p.companions.clear();
                    delete_tree(folder);
                }
                return;
            }
            const std::string copy = temp_path() + file_ext(s_file);
            // take changes s_file to the copy, but the companions have to be sought beside the
            // caller's file.
            const std::string original = s_file;
            plat::copy_file(original, copy);
            if (!take(copy))
                return;
            if (p.src_family == ";shp;")
                for (const char* ext : {".cpg", ".dbf", ".prj", ".shx"}) {
                    // Both spellings are tried and the first one found is used. ROADS.DBF beside
                    // ROADS.SHP is copied under the copy's stem as .dbf, in lower case.
                    for (const std::string& e : {std::string(ext), plat::upper_ascii(ext)}) {
                        const std::string companion = plat::change_file_ext(original, e);
                        if (!plat::file_exists(companion))
                            continue;
                        const std::string beside = plat::change_file_ext(copy, ext);
                        plat::copy_file(companion, beside);
                        p.companions.push_back(beside);
                        break;
                    }
                }
        });

    if (p.src_family == ";wmz;" || p.src_family == ";emz;") {
        const std::string folder = temp_path();
        guarded([&] { run_batch(utl_program("7za.bin") + " x -y " + q(s_file) + " -o" + q(folder)); });
        // The unpacked file is expected under the archive's own stem: drawing.wmz should give
        // drawing.wmf. The family stays ";wmz;" or ";emz;", so the route is still chosen by the
        // packed type.
        const std::string stem = plat::change_file_ext(plat::extract_file_name(s_file), "");
        const std::string member = folder + "/" + stem + (p.src_family == ";wmz;" ? ".wmf" : ".emf");
        if (take(member))
            p.unpack_folder = folder;
        else
            delete_tree(folder);
    }

    if (p.src_family == ";plt;")
        guarded([&] {
            const std::string ext = file_ext(s_file);
            const std::string pens = temp_file(ext);
            const std::string arcs = temp_file(ext);
            // A listing names its own file, so it is judged under the
            // caller's name, not a safe copy's; it is only read.
            plt_fix_sp(caller_source, pens);
            // The arc repair builds on the pen repair when that wrote a file, so arcs holds both
            // and pens can go. If arcs is missing, pens is offered instead; with neither, the
            // source stays.
            plt_fix_aa(plat::file_exists(pens) ? pens : s_file, arcs);
            if (plat::file_exists(arcs)) {
                plat::delete_file(pens);
                take(arcs);
            } else {
                take(pens);
            }
        });

    // The content decides here: PostScript under a .dat name gets a .ps copy and the PostScript
    // routes, while other .dat files keep their family.
    if (p.src_family == ";dat;")
        guarded([&] {
            if (!is_postscript_file(s_file))
                return;
            const std::string ps = temp_file(".ps");
            plat::copy_file(s_file, ps);
            if (take(ps))
                p.src_family = ";ps;";
        });
    return p;
}

void TQelDirect::release_source(const TPrepared& p)
{
    if (p.substitute)
        plat::delete_file(s_file);
    // Companions of a shapefile copy lie beside it with no folder of their own, so they are
    // deleted one by one.
    for (const std::string& c : p.companions)
        plat::delete_file(c);
    // Its own folder, holding copies under the user's names: removed whole.
    if (!p.copy_folder.empty() && with_backslash(p.copy_folder) != with_backslash(get_declare_temp_folder()))
        delete_tree(p.copy_folder);
    // The archive may have held more than the one picture used, so the whole folder goes.
    if (!p.unpack_folder.empty())
        delete_tree(p.unpack_folder);
}

int TQelDirect::Direct()
{
    // One object can serve several jobs, so what a route may have set is cleared first.
    // from_raster, from_vsd and rtf2tif are left alone and keep the values they came with.
    simple_conversion = svg_without_wh = adobe2plt = from_cdr = compress_pdf = sc_plt_mono = false;
    width_for_plt = height_for_plt = sc_paper_size = -1;
    param2 = 0;
    // This code stands when a route throws before it can return one.
    int result = kNothing;

    apppath = with_backslash(app_path());
    g_ext1 = file_ext_lower(s_file);
    g_ext2 = file_ext_lower(o_file);
    if (path_source.empty())
        path_source = plat::extract_file_path(s_file);
    const std::string caller_source = s_file;

    TPrepared prepared;
    try {
        prepared = prepare_source();
    } catch (...) {
    }
    // Cleared after the preparation, so only files added by the route count as results.
    TempFiles.clear();

    const std::string dst = family_of(o_file);
    bool routed = false;
    try {
        for (const RouteRow& r : route_table()) {
            // The prepared family is used, not the extension of s_file, because the two can
            // differ: an unpacked WMZ is a .wmf file but still looks for ";wmz;".
            if (!in_list(r.src, prepared.src_family) || !in_list(r.dst, dst))
                continue;
            // Set before the run, so a route that throws or fails is not reported as a missing
            // route. If row 1 fails and no later row fits, its own code is returned.
            routed = true;
            result = r.run(*this);
            // A compressed SVG that cannot be unpacked tries the other rows.
            if (r.row == 1 && result != kOk)
                continue;
            break;
        }
        if (!routed)
            result = kNoRoute;
    } catch (...) {
    }

    try {
        // Runs on whatever PDF exists, even after a non-zero code, and a failure here leaves the
        // result as it was. A document split into pages has no o_file left and is passed over.
        if (S().skip_blank && g_ext2 == ".pdf" && plat::file_exists(o_file))
            wpdf(o_file);
    } catch (...) {
    }
    release_source(prepared);
    s_file = caller_source;
    return result;
}

// The drawing is first converted whole to a DXF, even if it is one already. Each layer is then cut
// from that file and converted to the wanted format and version. The caller gets kNothing when the
// first conversion fails or no layer is listed, and kFailed when a layer fails.
int TQelDirect::layered_cad_route(const std::string& _source, int _version, const std::string& _ext)
{
    const std::string folder = temp_folder();
    const std::string whole = folder + "/tvp123.dxf";
    if (convert_dwg_dxf(_source, whole, 4) != kOk) {
        delete_tree(folder);
        return kNothing;
    }
    std::vector<std::string> names;
    dxf_layer_names(whole, names);
    bool failed = false;
    for (size_t i = 0; i < names.size() && !failed; ++i) {
        const std::string layer = temp_file(".dxf");
        // Zero means success here, so the negated test is the good case.
        if (!dxf_extract_layer(whole, layer, names[i])) {
            // With three layers, the first goes to o_file and the others to temporary names,
            // listed with pages 0, 1 and 2.
            const std::string out = i == 0 ? o_file : temp_file(_ext);
            if (convert_dwg_dxf(layer, out, _version) == kOk)
                TempFiles.push_back({out, static_cast<std::int32_t>(i), names[i]});
            else
                failed = true;
        } else {
            failed = true;
        }
        plat::delete_file(layer);
    }
    delete_tree(folder);
    // A drawing missing one of its layers is no result: nothing is kept.
    if (failed) {
        // The first entry is o_file itself, so the destination is removed together with the other
        // layers.
        for (const TTempFile& f : TempFiles)
            plat::delete_file(f.name);
        TempFiles.clear();
        return kFailed;
    }
    return TempFiles.empty() ? kNothing : kOk;
}

int TQelDirect::vector_to_document_route()
{
    const TMainSettings& s = S();
    const std::string src_family = family_of(s_file);
    // Set before vec2adobe runs, whose arguments do not carry it; Direct clears it for each job.
    if (src_family == ";svg;")
        simple_conversion = true;
    int result = vec2adobe(s_file, o_file, false);
    const bool to_pdf = file_ext_lower(o_file) == ".pdf";

    if (!from_raster && result == kOk && to_pdf && s.pdf_paper != 12 &&
        !in_list(";dgn;dxf;dwg;dwf;dwfx;", src_family)) {
        const std::string fitted = temp_file(".pdf");
        // Zero means the fitted file was made. On any other code the unfitted PDF stays in place
        // and the result remains kOk.
        if (!gs_pdf_to_paper(o_file, fitted, s.pdf_paper)) {
            // The old file goes first, so the existence test below can only be met by the fitted
            // copy.
            plat::delete_file(o_file);
            plat::copy_file(fitted, o_file);
            result = plat::file_exists(o_file) ? kOk : kFailed;
        }
        plat::delete_file(fitted);
    }

    // Comes after the fitting, so the single pages are taken from the fitted document.
    if (!from_raster && s.multipage_option == 3 && to_pdf && result == kOk) {
        // The page count is not asked for; the first number pdf_page refuses ends the loop. A
        // two-page PDF gives pages 1 and 2, and the attempt at 3 is deleted.
        for (int n = 1;; ++n) {
            const std::string page = temp_file(".pdf");
            if (pdf_page(o_file, page, n) != kOk) {
                plat::delete_file(page);
                break;
            }
            TempFiles.push_back({page, n, ""});
        }
        // The pages take the place of the whole document. If none could be taken out, o_file stays
        // as the single result.
        if (!TempFiles.empty())
            plat::delete_file(o_file);
    }
    return result;
}

} // namespace tv
