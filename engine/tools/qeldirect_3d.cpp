// 3D models between formats through the asset importer's command line, STEP
// through its X3D translator, STL into DXF drawings through ADMesh, and flat
// drawings into STL through DXF.
#include "engine/tools/qeldirect.h"

#include "engine/core/main_settings.h"
#include "engine/tools/qeldirect_util.h"

namespace tv {

using namespace direct;

namespace {

/// Runs a tool of the utl folder there; a runner that cannot even start it
/// leaves the output missing, which is what the routes judge.
void run_in_utl(const std::string& apppath, const std::string& command)
{
    try {
        run_batch_in_folder(command, apppath + "utl/");
    } catch (...) {
    }
}

/// A result of 0 bytes is no model: it goes, and counts as missing.
bool made_model(const std::string& output)
{
    if (plat::file_size_of(output) == 0)
        plat::delete_file(output);
    return exists(output);
}

void assimp_export(const std::string& apppath, const std::string& source, const std::string& output)
{
    run_in_utl(apppath, utl_program("assimp64/assimp.exe") + " export " + q(source) + " " + q(output));
}

bool is_step(const std::string& ext) { return ext == ".stp" || ext == ".step"; }

} // namespace

int TQelDirect::convert_3d_stl(const std::string& source, const std::string& output)
{
    apppath = with_backslash(app_path());
    const std::string src_ext = file_ext_lower(source);
    const std::string out_ext = file_ext_lower(output);

    // The importer reads OBJ and writes glTF best in one step.
    if (src_ext == ".obj" || out_ext == ".glb" || out_ext == ".gltf") {
        assimp_export(apppath, source, output);
        if (made_model(output))
            return kOk;
    }

    if (is_step(src_ext)) {
        // The importer reads no STEP: the translator's X3D goes in its place.
        Temps t;
        const std::string copy = t.file(".stp");
        const std::string x3d = plat::change_file_ext(copy, ".x3d");
        if (plat::copy_file(source, copy)) {
            run_in_utl(apppath, utl_program("stp/stp2x3d.exe") + " --input " + q(copy));
            plat::delete_file(copy);
        }
        if (exists(x3d)) {
            x3d_strip_ids_groups(x3d);
            assimp_export(apppath, x3d, output);
            plat::delete_file(x3d);
        }
    } else if (src_ext != ".fbx" && out_ext != ".stp") {
        // Through 3DS, which the importer writes from nearly every format and
        // reads back cleanly.
        Temps t;
        const std::string tds = t.file(".3ds");
        assimp_export(apppath, source, tds);
        if (made_model(tds))
            assimp_export(apppath, tds, output);
    }

    if (!made_model(output)) {
        assimp_export(apppath, source, output);
        made_model(output);
    }
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_3d_x3d(const std::string& source, const std::string& output)
{
    apppath = with_backslash(app_path());
    Temps t;
    const std::string stp = t.file(".stp");
    if (is_step(file_ext_lower(source)))
        plat::copy_file(source, stp);
    else
        convert_3d_stl(source, stp);

    if (exists(stp)) {
        const bool html = S().x3d_html;
        run_in_utl(apppath, utl_program("stp/stp2x3d.exe") + " --input " + q(stp) + (html ? " --html 1" : ""));
        plat::delete_file(stp);
        const std::string result = plat::change_file_ext(stp, html ? ".html" : ".x3d");
        if (exists(result)) {
            x3d_set_generator(result);
            plat::copy_file(result, output);
            plat::delete_file(result);
        }
    }
    made_model(output);
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_3d_vec(const std::string& source, const std::string& output)
{
    Temps t;
    std::string stl = source;
    if (file_ext_lower(source) != ".stl") {
        stl = t.file(".stl");
        convert_3d_stl(source, stl);
    }
    if (!exists(stl))
        return kFailed;

    const std::string out_ext = file_ext_lower(output);
    if (out_ext == ".dxf")
        return convert_stl2dxf(stl, output);
    const std::string dxf = t.file(".dxf");
    if (convert_stl2dxf(stl, dxf) != kOk)
        return kFailed;
    if (out_ext == ".dwg")
        convert_dwg_dxf(dxf, output, 5);
    else
        vec2vec(dxf, output);
    return exists(output) ? kOk : kFailed;
}

int TQelDirect::convert_stl2dxf(const std::string& source, const std::string& output)
{
    apppath = with_backslash(app_path());
    const std::string args = " -c --write-dxf=" + q(output) + " " + q(source);
    run_in_utl(apppath, utl_program("admesh.bin") + args);
    if (!exists(output))
        run_in_utl(apppath, utl_program("admesh_old.bin") + args);
    return exists(output) ? kOk : kFailed;
}

namespace {

/// A drawing turned into a temporary DXF by `first`, then into the model.
template <class First>
int through_dxf(TQelDirect& d, const std::string& source, const std::string& output, First first)
{
    Temps t;
    const std::string dxf = t.file(".dxf");
    if (first(source, dxf) != TQelDirect::kOk)
        return TQelDirect::kFailed;
    return d.convert_3d_stl(dxf, output);
}

} // namespace

int TQelDirect::vec2stl(const std::string& source, const std::string& output)
{
    return through_dxf(*this, source, output, [this](const std::string& s, const std::string& o) { return vec2vec(s, o); });
}

int TQelDirect::adobe2stl(const std::string& source, const std::string& output)
{
    return through_dxf(*this, source, output,
                       [this](const std::string& s, const std::string& o) { return adobe2vec(s, o); });
}

int TQelDirect::ai2stl(const std::string& source, const std::string& output)
{
    return through_dxf(*this, source, output, [this](const std::string& s, const std::string& o) { return ai2vec(s, o); });
}

} // namespace tv
