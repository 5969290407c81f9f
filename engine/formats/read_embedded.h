#pragma once
/// Helpers of the readers that find an ordinary image stream inside a wrapper.
#include <string>

namespace tv
{

/// Copies the source's tags into the written TIFF with ExifTool, the
/// original's date as the creation date; a left-over temporary copy of
/// ExifTool's replaces the TIFF.
void copy_camera_tags(const std::string& source, const std::string& tiff);

/// Joins the pages of a TIFF of horizontal strips: consecutive pages of one
/// width make one image, each later strip above the earlier ones; the images
/// are written to `out` in the order they are completed. True when written.
bool join_strips(const std::string& strips, const std::string& out);

/// The cut position of the TIFF inside a picture archive's "contents": the
/// first signature at or beyond 2000, else the last one before; npos when none.
std::size_t tiff_cut_position(const std::string& data);

} // namespace tv
