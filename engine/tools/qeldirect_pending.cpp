// Routes of the whole-file step that are not built yet. Each one fails
// without writing anything, so a pair routed to it gets the worker's failure
// line and leaves no file behind. A family's routes move out of this file
// into their own file as they are built.
#include "engine/tools/qeldirect.h"

namespace tv {

namespace {
constexpr int kNotBuilt = TQelDirect::kFailed;
} // namespace

// 3D model conversions
int TQelDirect::convert_3d_stl(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_3d_x3d(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_3d_vec(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_stl2dxf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::vec2stl(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::adobe2stl(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::ai2stl(const std::string&, const std::string&) { return kNotBuilt; }

// GIS conversions
int TQelDirect::convert_dxf_shp2dgn(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::tab2vec(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_gis2pdf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_dgn_dxf2shp(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_dgn_shp2dxf(const std::string&, const std::string&) { return kNotBuilt; }

// Tiled and pyramid images
int TQelDirect::convert_svs(const std::string&, const std::string&, int) { return kNotBuilt; }
int TQelDirect::convert_jp2(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_scn(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_psb(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_vsi(const std::string&, const std::string&) { return kNotBuilt; }

} // namespace tv
