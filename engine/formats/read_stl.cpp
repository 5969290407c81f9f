/*
 * Renders a 3D model as the pages of a TIFF, handing it from one outside tool to the next through
 * temporary files. The model becomes an STL mesh once; then, for each frame, the mesh becomes a
 * POV-Ray include, a scene text with that frame's rotation is written around it, and the renderer
 * makes a TGA that is stored as a page of o_file. Each frame is rendered twice, first to learn the
 * renderer's default size and then at the final size derived from it. The mesh name read from the
 * include ties the scene to the mesh.
 */
#include "engine/formats/read_stl.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cmath>
#include <fstream>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

// A file that cannot be opened or is empty gives an empty line, which stl_mesh_name refuses.
std::string first_line_of(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

bool stl_mesh_name(const std::string& first_line, std::string& name)
{
    static const std::string kHead = "// Name of the solid:";
    const std::string line = plat::trim(first_line);
    if (line.rfind(kHead, 0) != 0)
        return false;
    // Trimming has removed the space after the colon, so a solid without a name leaves exactly the
    // 21 characters of the heading.
    if (line.size() == kHead.size()) {
        name = "m_";
        return true;
    }
    // The name starts at index 22, after the heading and one space. The minimum of 24 therefore
    // asks for two characters or more.
    if (line.size() < 24)
        return false;
    // For the line // Name of the solid: "cube" this takes "cube" with its quotes, strips one at
    // each end and yields m_cube.
    std::string solid = line.substr(22);
    if (!solid.empty() && solid.front() == '"')
        solid.erase(0, 1);
    if (!solid.empty() && solid.back() == '"')
        solid.pop_back();
    name = "m_" + solid;
    return true;
}

std::vector<StlAngles> stl_frame_angles(const TMainSettings& s)
{
    if (!s.stl_multi_frames)
        return {StlAngles{s.stl_x, s.stl_y, s.stl_z}};
    const int frames = s.stl_frames;
    // One frame has no spacing: each axis stays at its from angle.
    auto step = [&](bool change, int from, int to) {
        // The first and last frames fall on the two end angles, so there is one gap fewer than
        // frames: 0 to 90 in 4 frames gives steps of 30. The cast keeps fractions, as 0 to 100 in
        // 4 frames needs 33.33.
        return change && frames > 1 ? static_cast<double>(to - from) / (frames - 1) : 0.0;
    };
    const double sx = step(s.stl_change_x, s.stl_x_from, s.stl_x_to);
    const double sy = step(s.stl_change_y, s.stl_y_from, s.stl_y_to);
    const double sz = step(s.stl_change_z, s.stl_z_from, s.stl_z_to);
    std::vector<StlAngles> out;
    // Each angle is computed from the start and rounded only at the end, so rounding errors do not
    // add up: 0, 33, 67, 100. A frame count of 0 or less gives an empty list.
    for (int i = 1; i <= frames; ++i)
        out.push_back({static_cast<int>(std::nearbyint((i - 1) * sx + s.stl_x_from)),
                       static_cast<int>(std::nearbyint((i - 1) * sy + s.stl_y_from)),
                       static_cast<int>(std::nearbyint((i - 1) * sz + s.stl_z_from))});
    return out;
}

std::string stl_scene(const std::string& mesh, const std::string& include_name, const StlAngles& a)
{
    // The include comes first because it declares the mesh whose extents are measured below it.
    // The extents are taken before the rotation, so the frames of one model share one scale. A box
    // of 3 x 4 x 12 has a bottom diagonal of 5 and a box diagonal of 13, which makes the
    // orthographic view 26 units wide and high.
    return "#include \"./" + include_name + "\"\n"
           "background {color rgb 1}\n"
           "global_settings {\n"
           "  assumed_gamma 2\n"
           "}\n"
           "#declare Min = min_extent(" + mesh + ");\n"
           "#declare Max = max_extent(" + mesh + ");\n"
           "#declare bottom_diag = sqrt(pow(Max.y - Min.y, 2) + pow(Max.x - Min.x, 2));\n"
           "#debug concat(\"bottom_diag:\", str(bottom_diag, 5, 0))\n"
           "#declare box_diag = sqrt(pow(bottom_diag, 2) + pow(Max.z - Min.z, 2));\n"
           "#declare look_at_z = (Max.z - Min.z) / 2;\n"
           "light_source {\n"
           "  <0,0,10*look_at_z>\n"
           "  rgb 1\n"
           "  shadowless\n"
           "}\n"
           "camera {\n"
           "  orthographic\n"
           "  right <2*box_diag, 0, 0>\n"
           "  up <0, 2*box_diag, 0>\n"
           "  location <0, 0, 2*(box_diag + 1)>\n"
           "  look_at <(Max.x + Min.x)/2,(Max.y + Min.y)/2,(Max.z + Min.z)/2>\n"
           "}\n"
           "sky_sphere {\n"
           "  pigment {\n"
           "  gradient y\n"
           "  color_map {\n"
           "    [0.0 rgb <1.0,1.0,1.0>]\n"
           "    [0.0 rgb <1.0,1.0,1.0>]\n"
           "  }\n"
           "  scale 2\n"
           "  translate 1\n"
           "  }\n"
           "}\n"
           "object {\n"
           "  " + mesh + "\n"
           "  texture {\n"
           "    pigment {color <1,1,1>}\n"
           "    finish {phong 0.0}\n"
           "  }\n"
           "  rotate <" + std::to_string(a.x) + "," + std::to_string(a.y) + "," + std::to_string(a.z) + ">\n"
           "}\n";
}

int TQelRead::stl_read()
{
    const std::string utl = apppath + "utl";
    const std::string assimp = utl_program("assimp64/assimp.exe");
    const std::string S = s_file;
    const std::string T = temp_path() + ".stl";
    const std::string ext = file_ext_lower(S);
    // The comparison keeps the user's own file from being deleted should the mesh path ever equal
    // it.
    auto drop_mesh = [&] {
        if (T != s_file)
            plat::delete_file(T);
    };
    try {
        if (ext == ".stp" || ext == ".step") {
            const std::string C = temp_path() + ".stp";
            // The converter's output is looked for beside its input under the same name with .x3d,
            // so a copy in the temporary folder keeps it out of the source's folder.
            plat::copy_file(S, C);
            run_batch_in_folder(utl_program("stp/stp2x3d.exe") + " --input " + q(C), utl);
            plat::delete_file(C);
            const std::string X = plat::change_file_ext(C, ".x3d");
            if (plat::file_exists(X)) {
                // Has to run before the export, which reads the changed file.
                x3d_strip_ids_groups(X);
                run_batch_in_folder(assimp + " export " + q(X) + " " + q(T), utl);
                plat::delete_file(X);
            }
        } else if (ext != ".stl" && ext != ".glb") {
            // Through 3DS first, which flattens what the STL writer cannot take.
            const std::string D = temp_path() + ".3ds";
            run_batch_in_folder(assimp + " export " + q(S) + " " + q(D), utl);
            if (plat::file_exists(D)) {
                run_batch_in_folder(assimp + " export " + q(D) + " " + q(T), utl);
                plat::delete_file(D);
            } else {
                // When no 3DS file came out, the model is converted to STL directly as a last try.
                run_batch_in_folder(assimp + " export " + q(S) + " " + q(T), utl);
            }
            if (!plat::file_exists(T))
                return kFailed;
        } else {
            // An STL source is exported too, so the steps below can work on T whatever the source
            // was.
            run_batch_in_folder(assimp + " export " + q(S) + " " + q(T), utl);
        }
        // An empty mesh is treated as none; the include made from it then fails the check in the
        // loop.
        if (plat::file_exists(T) && plat::file_size_of(T) == 0)
            plat::delete_file(T);

        // The renderer runs in this folder because the scene includes its mesh by "./" and the
        // output is named without a path.
        const std::string temp_folder = plat::extract_file_path(temp_path());
        const int zoom = pSettings ? pSettings->vector_zoom : 100;
        const std::vector<StlAngles> frames =
            pSettings ? stl_frame_angles(*pSettings) : std::vector<StlAngles>{StlAngles{}};
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string inc = temp_path() + ".inc";
            const std::string pov = temp_path() + ".pov";
            const std::string tga = temp_path() + ".tga";
            const std::string tga_name = plat::extract_file_name(tga);
            auto drop_scene = [&] {
                plat::delete_file(inc);
                plat::delete_file(pov);
                plat::delete_file(tga);
            };
            run_batch(utl_program("stl2pov.bin") + " " + q(T) + " > " + q(inc));
            std::string mesh;
            // The first line of the include must yield the mesh name, since the scene refers to
            // the mesh by it.
            if (plat::file_size_of(inc) <= 0 || !stl_mesh_name(first_line_of(inc), mesh)) {
                drop_mesh();
                drop_scene();
                return kFailed;
            }
            if (!plat::write_file_bytes(pov, stl_scene(mesh, plat::extract_file_name(inc), frames[i]))) {
                drop_mesh();
                drop_scene();
                return kFailed;
            }
            const std::string render = utl_program("megapov.bin") + " +A " + q(pov) + " +o" + q(tga_name);
            run_batch_in_folder(render, temp_folder);
            if (!plat::file_exists(tga)) {
                drop_mesh();
                drop_scene();
                return kFailed;
            }
            int w = 0, h = 0;
            {
                TIXBitmap first;
                auto io = TImageIO::CreateFromBitmap(&first);
                io->LoadFromFile(tga);
                w = first.Width();
                h = first.Height();
            }
            // Removing the trial picture makes sure that the check after the second render sees
            // only that render's output.
            plat::delete_file(tga);
            // The final picture's size is settled before the renderer starts.
            const std::int64_t big_w = std::int64_t(w) * 10 * zoom / 100, big_h = std::int64_t(h) * 10 * zoom / 100;
            // At zoom 100 a trial of 320 x 240 leads to 3200 x 2400, at zoom 50 to 1600 x 1200. An
            // empty text accepts the size; any other is handed on in error_text.
            if (std::string why = page_size_refusal(big_w, big_h); !why.empty()) {
                error_text = why;
                drop_scene();
                drop_mesh();
                plat::delete_file(o_file);  // no document of fewer pages than asked
                return kFailed;
            }
            run_batch_in_folder(render + " +W" + std::to_string(big_w) + " +H" + std::to_string(big_h), temp_folder);
            if (plat::file_exists(tga)) {
                TIXBitmap page;
                auto io = TImageIO::CreateFromBitmap(&page);
                io->LoadFromFile(tga);
                plat::delete_file(tga);
                if (!io->Aborting() && !page.IsEmpty()) {
                    io->Params().SetTIFF_Compression(ioTIFF_LZW);
                    // Frame 0 creates o_file and later frames are inserted at their own index, so
                    // the pages follow the order of the angles.
                    if (i == 0) {
                        io->SaveToFile(o_file);
                    } else {
                        io->Params().SetImageIndex(static_cast<int>(i));
                        io->InsertToFileTIFF(o_file);
                    }
                }
            }
            drop_scene();
        }
    } catch (const std::exception&) {
    }
    drop_mesh();
    return plat::file_exists(o_file) ? kOk : kFailed;
}

} // namespace tv
