// File routing: whether a file goes the raster way (read, edit, write), is
// converted whole by the direct-conversion step, or is copied unchanged.
#include "engine/core/declare.h"
#include "engine/core/image_info.h"
#include "engine/core/pthread.h"
#include "engine/formats/qelconvert.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tv {

namespace {

// Decides for one file which way it takes, by matching its extension and the wanted output
// extension, sometimes backed by a look at the content, against fixed lists. Positive rules run
// first and switch the direct way on, then corrections take it back for certain settings, and the
// copy test comes last and overrides both. The outcome is left in the worker's flags, which
// save_stage later reads, testing copy_same before direct. With neither set, the file goes the
// raster way.
constexpr const char* kFromRaw =
    ";heic;cr3;ai;eps;ps;pdf;ari;obm;3fr;cap;dcs;drf;eip;iiq;ptx;pxn;r3d;rwl;rwz;srw;cine;mef;nrw;qtk;rw2;arw;bay;"
    "bmq;cr2;crw;cs1;dc2;dcr;dng;erf;ia;k25;kc2;kdc;mdc;mos;mrw;nef;orf;pef;pxn;raf;raw;rdc;sr2;srf;x3f;sti;fff;";
// Differs from kFromRaw: tif is added, while heic, cr3, ai, eps, ps and pdf are absent, so those
// six do not switch on 16-bit reading.
constexpr const char* kCamera16 =
    ";ari;obm;3fr;cap;dcs;drf;eip;iiq;ptx;pxn;r3d;rwl;rwz;srw;cine;mef;nrw;qtk;rw2;arw;bay;bmq;cr2;crw;cs1;dc2;dcr;"
    "dng;erf;ia;k25;kc2;kdc;mdc;mos;mrw;nef;orf;pef;pxn;raf;raw;rdc;sr2;srf;x3f;sti;fff;tif;";
constexpr const char* kL3D1 =
    ";3d;3ds;ac;ac3d;acc;ase;ask;b3d;blend;bvh;cob;cms;dae;enff;fbx;hmp;ifc;ifczip;irr;irrmesh;lwo;lws;lxo;md2;md3;"
    "md5anim;md5camera;md5mesh;mdc;mdl;mesh;mot;ms3d;ndo;nff;obj;off;pk3;ply;prj;q3o;q3s;scn;smd;stl;";
constexpr const char* kL3D2 = ";ter;uc;vta;x;xgl;zgl;3mf;amj;ogex;pmx;sib;stp;step;x3d;glb;gltf;zae;";
constexpr const char* kRasterExts = ";jpeg;jpg;bmp;gif;pcx;png;tga;tif;tiff;ico;ppm;pbm;pgm;";
constexpr const char* kLV1 =
    ";tab;e00;bna;geojson;json;gxt;gmt;gtm;gtz;rec;000;ntf;gpx;kml;gml;kmz;fit;shp;ntf;;grb;gbp;gpb;gko;gm2;gbo;gtp;"
    "gml;gm1;gbr;gbx;art;sol;stc;sts;plc;pls;drd;top;bot;smt;smb;sst;ssb;tap;gtl;gbl;gts;gbs;gto;drl;gm4;xln;pho;"
    "spl;;tab;sk1;cdr;vsd;vss;vdx;vsdm;vsdx;e00;wmz;cgm;cmx;dgn;drw;dxf;dwg;dwf;dwfx;shp;gbr;gbs;pct;mif;nap;plt;"
    "pcl;hp2;svg;wpg;emf;wmf;hpg;hpgl;hp2;svgz;pxl;";
constexpr const char* kLVD = ";wmz;cgm;dgn;drw;dxf;dwg;dwf;shp;gbr;pct;mif;plt;pcl;svg;wpg;emf;wmf;hpg;hp2;stl;";
// Not interchangeable with kCamera16: nrw, kdc and orf are absent here, and tif is present, so a
// tif going to fits is converted directly.
constexpr const char* kCameraFits =
    ";ari;obm;3fr;cap;dcs;drf;eip;iiq;ptx;pxn;r3d;rwl;rwz;srw;cine;mef;qtk;rw2;arw;bay;bmq;cr2;crw;cs1;dc2;dcr;dng;"
    "erf;ia;k25;kc2;mdc;mos;mrw;nef;pef;pxn;raf;raw;rdc;sr2;srf;x3f;sti;fff;tif;iiq;";

// A plain substring search that matches whole extensions only because the key brings its own
// semicolons: ";ps;" is not found inside ";eps;". Every list must therefore begin and end with a
// semicolon, also where two literals are joined.
bool in(const std::string& list, const std::string& key) { return list.find(key) != std::string::npos; }

/// LV1 with ";stl" after ";sk1".
std::string lv2()
{
    std::string l = kLV1;
    const size_t p = l.find(";sk1");
    // Relies on ";sk1" being in kLV1: p + 4 is the position just behind it, giving
    // ";sk1;stl;cdr;". Without that entry p would be npos, p + 4 would wrap to 3 and the text
    // would land inside the first extension.
    l.insert(p + 4, ";stl");
    return l;
}

} // namespace

void TPThread::route()
{
    TMainSettings& s = S();
    // Cleared before the try block because an exception leaves the flags as they are at that
    // moment: thrown early, the file goes the raster way; thrown after a rule matched, direct
    // stays on and the remaining corrections are not applied.
    direct = false;
    vector2vector = false;
    copy_same = false;
    from_raw = false;
    std::string ext = file_ext_lower(file_name);
    // The leading dot is cut off, so ".pdf" becomes ";pdf;". The empty test is needed because
    // substr(1) on an empty string throws, and this line lies outside the try block.
    std::string src = ";" + (ext.empty() ? std::string() : ext.substr(1)) + ";";
    const std::string dst = ";" + plat::lower_ascii(s.dest_ext) + ";";
    try {
        from_raw = in(kFromRaw, src);
        // From here on a .dat file with PostScript content follows the ps rules. from_raw was
        // settled before this and stays false for it, although ps is in kFromRaw.
        if (src == ";dat;" && is_postscript_file(file_name))
            src = ";ps;";
        if (s.raw_16bit_now() && in(kCamera16, src))
            convert1->read_16_bit = true;

        // The extension is compared first, so the file is examined only when it is a .001.
        const auto new_001 = [&] { return src == ";001;" && is_new_001_file(file_name); };
        bool raster_by_content = false;
        // For the extensions named here the content is not examined and the rules below apply by
        // name. For others, content of a readable raster type skips all those rules, whatever the
        // extension says.
        if (!(in(kL3D1, src) || in(kL3D2, src) || src == ";scn;" || src == ";xps;" || src == ";svs;" ||
              src == ";vsi;" || in(kRasterExts, src)))
            raster_by_content = is_readable_raster_type(detect_file_type(file_name));

        if (!raster_by_content) {
            // First match ends the chain; the CR3 rule lets it go on.
            if (src == ";cr3;" && dst == ";jpg;")
                direct = true;
            const auto v2v = [&] { direct = true; vector2vector = true; };
            if (in(kLV1, src) && in(";wmz;cgm;dgn;drw;dxf;dwg;dwf;shp;gbr;pct;mif;plt;pcl;svg;wpg;emf;wmf;svg;", dst))
                v2v();
            else if (in(";txt;prt;001;rpt;ris;", src) && dst == ";pdf;") {
                // A new-style .001 still ends the chain here, without a flag being set; the later
                // alternatives are not tried for it.
                if (!new_001())
                    v2v();
            } else if (src == ";gif;" && dst == ";webp;")
                direct = true;
            else if (in(";pages;ai;pdf;eps;ps;001;", src) && dst == ";swf;") {
                if (!new_001())
                    direct = true;
            } else if (in(";pages;ai;pdf;eps;ps;epi;001;", src) && in(";ai;pdf;eps;ps;epi;", dst)) {
                if (!new_001())
                    v2v();
            } else if (in(";pages;ai;oxps;xps;pdf;eps;ps;001;", src) && in(kLVD, dst)) {
                if (!new_001())
                    v2v();
            } else if (src == ";nva;" && dst == ";pdf;")
                v2v();
            else if (in(";oxps;xps;", src) && dst == ";pdf;")
                v2v();
            else if (src == ";djvu;" && dst == ";pdf;")
                v2v();
            else if (in(";doc;docx;rtf;", src) && dst == ";pdf;")
                v2v();
            else if (in(";doc;docx;rtf;", src) && in(kLVD, dst))
                v2v();
            else if (in(lv2(), src) && in(";pdf;eps;ps;ai;swf;", dst))
                v2v();

            // Rules tested one after the other.
            if ((in(kL3D1, src) || in(kL3D2, src)) && in(";stl;dwg;dxf;stp;glb;gltf;x3d;html;", dst))
                v2v();
            // Assigns rather than only switching on; nothing is lost, since no earlier rule
            // matches scn with these three outputs.
            if (src == ";scn;" && in(";tif;png;jpg;", dst) && s.scn_level <= 4)
                direct = !is_mime_file(file_name);
            if (src == ";vsi;" && in(";tif;png;jpg;", dst)) {
                const std::string name = plat::extract_file_name(file_name);
                const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
                // For slide.vsi this gives the folder _slide_ beside the file. Without a frame
                // file in one of the two stack folders the slide is not converted directly.
                const std::string base = plat::extract_file_path(file_name) + "_" + stem + "_/";
                if (plat::file_exists(base + "stack10001/frame_t.ets") || plat::file_exists(base + "stack1/frame_t.ets"))
                    direct = true;
            }
            if (in(";oxps;xps;pdf;eps;ps;001;ai;", src) && dst == ";stl;" && !new_001())
                v2v();
            if (src == ";psd;" && dst == ";svg;" && s.svg_raster && s.psd_load_layers)
                direct = true;
            if (src == ";svs;" && in(";tif;png;jpg;", dst))
                direct = true;
            if (src == ";jp2;" && in(";tif;png;jpg;", dst))
                direct = true;
            if (src == ";psb;" && in(";tif;png;jpg;", dst))
                direct = true;
            if (in(";dcm;dic;dicom;", src) && dst == ";fits;")
                direct = true;
            if (in(";dxf;dwg;", src) && dst == ";stl;")
                v2v();
            if (in(kCameraFits, src) && dst == ";fits;")
                direct = true;
            if (src == ";001;" && is_new_001_file(file_name) && dst == ";tif;")
                direct = true;
            if (in(";fit;fits;fts;", src) && in(";fit;fits;fts;", dst))
                direct = true;
            if (src == ";cal;" && dst == ";pdf;" && is_dwg_signature(file_name))
                v2v();
        }

        // Corrections
        if (direct && dst == ";pcl;")
            direct = false;
        // Changes the job's settings through the reference, not a local copy, and only when a
        // direct conversion is really being withdrawn.
        if (direct && s.gbr_raster && dst == ";gbr;") {
            direct = false;
            s.vector_zoom = 100;
        }
        if (direct && s.create_searchable_pdf && src != ";pdf;" && dst == ";pdf;")
            direct = false;
        // psd is exempt because its own svg rule above requires svg_raster; without the exemption
        // that rule would always be undone.
        if (direct && src != ";psd;" && dst == ";svg;" && s.svg_raster)
            direct = false;
        // Spares only dwf to pdf. This is the one correction that also clears vector2vector; after
        // the others it can still be true while direct is false.
        if (s.rasterize_vector && (src != ";dwf;" || dst != ";pdf;")) {
            direct = false;
            vector2vector = false;
        }
        if (s.gbr_type == 1 && dst == ";gbr;")
            direct = false;
        // A PDF without vector content (the plotter converter draws nothing
        // from it) is rasterised.
        if (direct && src == ";pdf;" && !in(";dwf;eps;ps;svg;", dst) && sc_gerber_is_empty(original_file_name))
            direct = false;
        if (!act_file.empty())
            direct = false;
        copy_same = false;
        // Comes last so that a plain copy wins over every correction above. The comparison is
        // literal: jpg to jpeg is converted, not copied, while a PostScript .dat counts as ps.
        if (s.copy_if_same && src == dst) {
            direct = true;
            copy_same = true;
        }
    } catch (...) {
        // The flags stay as they stand.
    }
}

} // namespace tv
