#pragma once
/// CAD hatch patterns (.pat): each line after the "*" header is a family of
/// parallel, optionally dashed lines, drawn onto a bitmap.
#include <string>
#include <vector>

class TIXBitmap;

namespace tv {

struct TPat_line {
    float angle = 0;        ///< degrees, counter-clockwise from the x axis
    float x = 0, y = 0;     ///< a point of the first line, in pattern units
    float dx = 0;           ///< shift along the lines from one to the next
    float dy = 0;           ///< distance between neighbouring lines
    std::vector<float> ds;  ///< dashes: > 0 drawn, < 0 a gap, 0 nothing
    float kk = 0;           ///< pattern units to pixels: L x 72 / kk (first family only)
};
using TPat_lines = std::vector<TPat_line>;

/// Fills `lines` from the pattern text at the zoom (percent). True on failure
/// (no line, or a first line that does not begin with "*").
bool ReadHatchPatternText(const std::string& text, TPat_lines& lines, int zoom);
/// As ReadHatchPatternText on the file's contents; an unreadable file fails.
bool ReadHatchPattern(const std::string& file_name, TPat_lines& lines, int zoom);
/// Draws family `index` with the bitmap's anti-aliasing canvas and its default
/// pen. Sweeps stop once their lines leave the image, a family whose lines do
/// not advance draws its first line only, and the drawing ends when the steps
/// of `budget` (lines and dashes; shared by the families of one pattern, or
/// the family's own when none is given) are used up.
void DrawHatchPattern(const TPat_lines& lines, int index, TIXBitmap* bitmap, long long* budget = nullptr);

/// True when the line through (px, py) in the direction (vx, vy) misses the
/// w x h image: every corner strictly on one side, or the line along an edge.
bool pat_line_misses(double px, double py, double vx, double vy, int w, int h);

} // namespace tv
