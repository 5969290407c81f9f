#pragma once
/// Helpers of the vector, CAD and document readers.
#include <string>

namespace tv {

/// Enlargement of a drawing by its measured content width in millimetres:
/// 1 for KML and for drawings over 99 mm or not measured, else 100 / width,
/// but no more than brings the page (`page_mm` wide; 0 when not known) to
/// 100 mm: a drawing on a wide page is not narrow, whatever of it shows (a
/// board outline of no width draws nothing).
int vector_zoom_factor(const std::string& key, int width_mm, int page_mm = 0);

/// Converts a DXF or DWG into `target` (its extension names the output type)
/// at a DXF version code (1 ACAD12 ... 8 ACAD2013; others ACAD2010). 0 when
/// the target exists afterwards, else 1.
int dxf_dwg_convert_version(const std::string& source, const std::string& target, int version);

} // namespace tv
