#pragma once
// Small pieces the whole-file routes share: quoting, temporary names, the
// extension families and the lists they are tested against.
#include "engine/core/declare.h"
#include "platform/cmdline.h"
#include "platform/paths.h"

#include <string>
#include <string_view>
#include <vector>

namespace tv::direct {

inline std::string q(const std::string& path) { return plat::quote_argument(path); }

/// A fresh temporary name with the extension (dot included).
inline std::string temp_file(std::string_view ext) { return temp_path() + std::string(ext); }

/// A fresh, existing temporary folder (without trailing separator).
inline std::string temp_folder()
{
    const std::string folder = temp_path();
    plat::force_directories(folder);
    return folder;
}

/// True when the family (";ext;") is a whole item of the list; a path
/// without an extension belongs to no list.
inline bool in_list(std::string_view list, const std::string& family)
{
    return family.size() > 2 && list.find(family) != std::string_view::npos;
}

/// Characters the outside converters take in a path without trouble; any
/// other makes the routes work on a temporary copy.
inline bool path_is_plain(std::string_view path)
{
    if (path.empty())
        return false;
    for (const char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == ':' || c == '/' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

inline bool exists(const std::string& path) { return plat::file_exists(path); }

/// Temporary files and folders of one routine, deleted when it returns.
class Temps {
public:
    Temps() = default;
    Temps(const Temps&) = delete;
    Temps& operator=(const Temps&) = delete;
    ~Temps()
    {
        for (const std::string& f : files_)
            plat::delete_file(f);
        for (const std::string& d : folders_)
            delete_tree(d);
    }
    std::string file(std::string_view ext) { return files_.emplace_back(temp_file(ext)); }
    std::string folder() { return folders_.emplace_back(temp_folder()); }

private:
    std::vector<std::string> files_;
    std::vector<std::string> folders_;
};

inline bool is_one_of(const std::string& ext, std::initializer_list<std::string_view> exts)
{
    for (const std::string_view e : exts)
        if (ext == e)
            return true;
    return false;
}

/// Deletes the file when the name is not empty.
inline void drop(const std::string& path)
{
    if (!path.empty())
        plat::delete_file(path);
}

// Extension families, each name followed by ";".
inline constexpr std::string_view kGis =
    ";tab;e00;bna;geojson;json;gxt;gmt;gtm;gtz;rec;000;ntf;gpx;kml;gml;kmz;fit;shp;";
inline constexpr std::string_view kGerber =
    ";grb;gbp;gpb;gko;gm2;gbo;gtp;gml;gm1;gbr;gbx;art;sol;stc;sts;plc;pls;drd;top;bot;smt;smb;sst;ssb;tap;gtl;gbl;"
    "gts;gbs;gto;drl;gm4;xln;pho;spl;";
inline constexpr std::string_view kDrawingNoWmf =
    ";sk1;cdr;cmx;stl;vsd;vss;vdx;vsdm;vsdx;wmz;cgm;dgn;drw;dxf;dwg;dwf;dwfx;pct;mif;nap;plt;pcl;svg;svgz;wpg;emf;"
    "hpg;hpgl;hp2;";
inline constexpr std::string_view kVectorDest = ";wmz;cgm;dgn;drw;dxf;dwg;dwf;shp;gbr;pct;mif;plt;pcl;svg;wpg;emf;wmf;";
inline constexpr std::string_view k3D =
    ";3d;3ds;ac;ac3d;acc;ase;ask;b3d;blend;bvh;cob;cms;dae;enff;fbx;hmp;ifc;ifczip;irr;irrmesh;lwo;lws;lxo;md2;md3;"
    "md5anim;md5camera;md5mesh;mdc;mdl;mesh;mot;ms3d;ndo;nff;obj;off;pk3;ply;prj;q3o;q3s;scn;smd;stl;ter;uc;vta;x;"
    "xgl;zgl;3mf;amj;ogex;pmx;sib;stp;step;x3d;glb;gltf;zae;";
inline constexpr std::string_view kCameraRawFits =
    ";ari;obm;3fr;cap;dcs;drf;eip;iiq;ptx;pxn;r3d;rwl;rwz;srw;cine;mef;qtk;rw2;arw;bay;bmq;cr2;crw;cs1;dc2;dcr;dng;"
    "erf;ia;k25;kc2;mdc;mos;mrw;nef;pef;raf;raw;rdc;sr2;srf;x3f;sti;fff;tif;";
inline constexpr std::string_view kSheetLike = ";sk1;cmx;cdr;svg;svgz;vsd;vss;vdx;vsdm;vsdx;";

/// Drawing extensions (with wmf).
inline std::string drawing_list() {
    // Appended in place: gcc 12 warns falsely (-Warray-bounds) on the copy of a temporary.
    std::string list(kDrawingNoWmf);
    list += "wmf;";
    return list;
}
/// GIS, Gerber and drawing extensions together.
inline std::string vector_sources() { return std::string(kGis) + std::string(kGerber) + drawing_list(); }
/// Gerber, the drawings without wmf, e00 and shp.
inline std::string stl_sources() { return std::string(kGerber) + std::string(kDrawingNoWmf) + "e00;shp;"; }

} // namespace tv::direct
