#pragma once
/// Tajima DST embroidery designs drawn as raster images: stitches as lines,
/// jumps moving the pen, colour changes taking the next thread colour.
#include <string>

class TBitmap;

namespace tv {

/// The extents, in pixels, of the points a pass reached.
struct DstExtents {
    int x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

/// One pass over the bytes of a DST file at the zoom (percent of one pixel per
/// stitch unit), every point shifted by (dx, dy), onto `out` (made 24-bit and
/// white here). False with a reason for a header shorter than 512 bytes, a
/// header value that is no number, extents that the records cannot reach, an
/// image too large to make, or a record cut short by the end of the data.
bool dst_draw(const std::string& data, int zoom, int dx, int dy, DstExtents& extents, TBitmap& out,
              std::string* why = nullptr);

} // namespace tv
