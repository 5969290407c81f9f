#pragma once
/// The actions that turn one page into several images or into a sheet: a
/// split into tiles, one gray page per colour channel or ink plane, and a grid
/// of copies on a new canvas. Split and separation write their pages into a
/// multi-page TIFF that the caller names and then writes in place of the page.
#include <cstdint>
#include <string>

class TIXBitmap;

namespace tv {

/// Black one-pixel lines where the page would be cut into rows x columns
/// tiles. Fails, drawing nothing, for fewer than one row or column.
int edit_split_grid(TIXBitmap& page, int rows, int columns);
/// The tiles, row by row, as the pages of a TIFF; the last row and column take
/// what is left of the page. Fails, writing nothing, for fewer than one row or
/// column or for a tile without pixels; fails when a tile cannot be written
/// (the tiles before it stay in the file).
int edit_split(TIXBitmap& page, int rows, int columns, const std::string& file);
/// One 8-bit gray page per channel whose flag is 1, red, green, blue in that
/// order, into the file. Without a file the first of them replaces the page.
/// Fails when no channel is chosen or nothing was written.
int edit_separate_rgb(TIXBitmap& page, int red, int green, int blue, const std::string& file);
/// As edit_separate_rgb for the cyan, magenta, yellow and black planes.
int edit_separate_cmyk(TIXBitmap& page, int cyan, int magenta, int yellow, int black, const std::string& file);
/// A 24-bit canvas of width x height (size unit 0 pixels, 1 inches, 2 cm; a
/// resolution of -1 is 300, per inch or, resolution unit 1, per cm) filled
/// with the colour (red in the low byte) and holding rows x columns copies of
/// the page, each scaled to fit its cell when fit is set. Fails, the page
/// unchanged, for fewer than one row or column or an empty canvas.
int edit_clone(TIXBitmap& page, int size_unit, int res_unit, float width, float height, float resolution, int rows,
               int columns, std::uint32_t colour, bool fit);

} // namespace tv
