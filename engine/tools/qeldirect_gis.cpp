// Geographic data and MicroStation drawings through GDAL's ogr2ogr: DGN,
// shapefile, DXF and PDF output; Garmin FIT activities go through GPSBabel's
// GPX first.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"

#include <filesystem>

namespace tv {

using namespace direct;

namespace {

void run_in(const std::string& folder, const std::string& command)
{
    try {
        run_batch_in_folder(command, folder);
    } catch (...) {
        // The output stays missing, and that is what the caller judges.
    }
}

/// The ogr2ogr command up to its format: a GPX source converts only its
/// tracks, not its waypoints and routes.
std::string ogr2ogr(const std::string& source)
{
    std::string c = utl_program("ogr/ogr2ogr.exe");
    if (file_ext_lower(source) == ".gpx")
        c += " -sql " + q("SELECT * FROM tracks");
    return c;
}

/// A FIT activity as GPX (the GPX is one of the temporaries), any other
/// source as it is.
std::string gis_source(const std::string& apppath, const std::string& source, Temps& t)
{
    if (file_ext_lower(source) != ".fit")
        return source;
    const std::string gpx = t.file(".gpx");
    run_in(apppath + "utl/g_fit/", utl_program("g_fit/gpsbabel.exe") + " -i garmin_fit -f " + q(source) +
                                       " -o gpx -F " + q(gpx));
    return exists(gpx) ? gpx : source;
}

} // namespace

int TQelDirect::convert_dxf_shp2dgn(const std::string& source, const std::string& output)
{
    apppath = with_backslash(app_path());
    run_in(apppath + "utl/ogr/", ogr2ogr(source) + " -f " + q("dgn") + " " + q(output) + " " + q(source));
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::tab2vec(const std::string& source, const std::string& output)
{
    Temps t;
    const std::string dgn = t.file(".dgn");
    if (convert_dxf_shp2dgn(source, dgn) != kOk)
        return kFailed;
    return vec2vec(dgn, output);
}

int TQelDirect::convert_gis2pdf(const std::string& source, const std::string& output)
{
    apppath = with_backslash(app_path());
    const std::string ogr = apppath + "utl/ogr/";
    Temps t;
    const std::string src = gis_source(apppath, source, t);
    run_in(ogr, ogr2ogr(src) + " -f " + q("pdf") + " " + q(output) + " " + q(src));
    if (exists(output))
        return kOk;
    const std::string dxf = t.file(".dxf");
    run_in(ogr, ogr2ogr(src) + " -f " + q("dxf") + " " + q(dxf) + " " + q(src));
    if (!exists(dxf))
        return kFailed;
    return convert_dwg2pdf(dxf, output, false, true);
}

int TQelDirect::convert_dgn_dxf2shp(const std::string& source, const std::string& output)
{
    apppath = with_backslash(app_path());
    const std::string ogr = apppath + "utl/ogr/";
    const int prj = S().shp_prj;
    const std::string srs = " -a_srs EPSG:" + std::to_string(prj < 0 ? 4326 : prj);
    const std::string shapefile = " -f " + q("ESRI Shapefile");
    Temps t;

    const std::string family = family_of(source);
    if (family == ";dxf;" || in_list(kGis, family)) {
        const std::string src = gis_source(apppath, source, t);
        run_in(ogr, ogr2ogr(src) + shapefile + srs + " " + q(output) + " " + q(src));
        // A coordinate system GDAL does not know: the shapefile without one.
        // A folder of that name is ogr2ogr's success with several layers; a
        // second run would add every feature to it once more.
        if (!exists(output) && !plat::directory_exists(output))
            run_in(ogr, ogr2ogr(src) + shapefile + " " + q(output) + " " + q(src));
    } else {
        // Drawings GDAL cannot read travel through PDF and DXF.
        const std::string pdf = t.file(".pdf");
        const std::string dxf = t.file(".dxf");
        if (vec2adobe(source, pdf, true) == kOk && adobe2vec(pdf, dxf) == kOk)
            run_in(ogr, ogr2ogr(dxf) + shapefile + srs + " " + q(output) + " " + q(dxf));
    }

    // Several layers make ogr2ogr write a folder of that name: its shapefile
    // and companions are put beside the output under the output's name.
    if (plat::directory_exists(output)) {
        const std::string moved = temp_path();
        std::error_code ec;
        std::filesystem::rename(output, moved, ec);
        if (!ec) {
            const std::string shp = find_shp_file(moved);
            if (!shp.empty())
                for (const char* ext : {".cpg", ".dbf", ".prj", ".shx", ".shp"}) {
                    const std::string from = plat::change_file_ext(shp, ext);
                    if (exists(from))
                        plat::copy_file(from, plat::change_file_ext(output, ext));
                }
            delete_tree(moved);
        }
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_dgn_shp2dxf(const std::string& source, const std::string& output)
{
    apppath = with_backslash(app_path());
    const std::string ext = file_ext_lower(source);
    if (ext == ".shp")
        run_in(apppath + "utl/ogr/", ogr2ogr(source) + " -f " + q("dxf") + " " + q(output) + " " + q(source));
    else if (ext == ".dgn")
        convert_dgn2dwgdxf(source, output);
    if (!exists(output))
        return kFailed;

    // GDAL writes one DXF version; the job may want another.
    const std::string folder = temp_folder();
    const std::string f = folder + "/tvp123.dxf";
    if (convert_dwg_dxf(output, f, S().dxf_version) == kOk)
        plat::copy_file(f, output);
    clean_temp_tree(folder);
    return exists(output) ? kOk : kFailed;
}

} // namespace tv
