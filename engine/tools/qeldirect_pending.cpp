// Routes of the whole-file step that are not built yet. Each one fails
// without writing anything, so a pair routed to it gets the worker's failure
// line and leaves no file behind. A family's routes move out of this file
// into their own file as they are built.
#include "engine/tools/qeldirect.h"

namespace tv {

namespace {
constexpr int kNotBuilt = TQelDirect::kFailed;
} // namespace

// Plotter file to SVG
int TQelDirect::convert_plt2svg(const std::string&, const std::string&) { return kNotBuilt; }

// Photoshop layers to SVG
int TQelDirect::convert_psd2svg(const std::string&, const std::string&) { return kNotBuilt; }

// Outlining a PDF
void TQelDirect::curve_pdf(const std::string&) {}

// Document conversions to PDF
int TQelDirect::pages2pdf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::libre_office_to_pdf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::emf_raster_pdf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_pcl_pdf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_gbr2pdf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::cal2pdf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_xps_pdf(const std::string&, const std::string&) { return kNotBuilt; }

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

// SVG, PCL, SVGZ and EPS
int TQelDirect::svg2swf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_pdf2pcl(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::extract_from_svgz(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_eps2emf(const std::string&, const std::string&) { return kNotBuilt; }

} // namespace tv
