#pragma once
/// 3D models rendered as raster pages: the model becomes an STL mesh, the mesh
/// a POV-Ray include, and a scene around it is rendered once per frame.
#include <string>
#include <vector>

namespace tv {

class TMainSettings;

/// The mesh name from the include file's first line "// Name of the solid:
/// NAME" (trimmed): "m_" alone for no name, "m_" + NAME (one pair of double
/// quotes taken off) for a name of two characters or more. False otherwise.
bool stl_mesh_name(const std::string& first_line, std::string& name);

/// The rotations (x, y, z) of the frames: one frame at the single-frame angles,
/// or Frames evenly spaced from the from angles to the to angles of the axes
/// that change. A single changing frame stays at its from angles.
struct StlAngles {
    int x = 0, y = 0, z = 0;
};
std::vector<StlAngles> stl_frame_angles(const TMainSettings& s);

/// The scene file's text for the mesh, its include file and the rotation.
std::string stl_scene(const std::string& mesh, const std::string& include_name, const StlAngles& a);

} // namespace tv
