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

// SVG, PCL, SVGZ and EPS
int TQelDirect::svg2swf(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_pdf2pcl(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::extract_from_svgz(const std::string&, const std::string&) { return kNotBuilt; }
int TQelDirect::convert_eps2emf(const std::string&, const std::string&) { return kNotBuilt; }

} // namespace tv
