#pragma once
/// The actions that hand the page to a program of the utl folder and take its
/// output back as the new page: automatic contrast, upscaling and drawn
/// shapes. Lens correction is TQelEdit::distort3. Each action's temporary
/// files live only while it runs.
#include <string>

class TIXBitmap;

namespace tv {

/// Automatic levels through utl/f300_uni.exe; without its output a plain
/// contrast step. Fails only when the page cannot be handed over.
int edit_auto_contrast(TIXBitmap& page);
/// Enlargement by 2 or 4 through utl/up/up.exe (model 1 chooses by how well
/// the page compresses, 3 is for drawings, any other for photographs);
/// without its output a linear resampling. Fails only when the page cannot be
/// handed over.
int edit_upscale(TIXBitmap& page, int factor, int model);

/// The drawing actions.
enum class TShapeKind { point = 0, line = 1, rectangle = 2, ellipse = 3 };
/// A point (round unless `round_point` is 0; of `size`), a line from (x, y)
/// by (w, h), or a rectangle or ellipse in the box (x, y, w, h), drawn by
/// utl/convert.bin in the pen colour with the pen width `size`; rectangles
/// and ellipses are filled when `filled`. Measures are divided by edit_scale
/// and at least 1. A point of size 1 is set without the program. Fails, the
/// page unchanged, when the program gives nothing back.
int edit_draw_shape(TIXBitmap& page, TShapeKind kind, int x, int y, int w, int h, int round_point, int red,
                    int green, int blue, int size, bool antialias, bool filled, int fill_red, int fill_green,
                    int fill_blue);

/// The lens-correction coefficient of a strength -100 to 100: barrel
/// correction (positive) gives "-0.0NN", pincushion "0.NNN", in thousandths.
std::string distortion_coefficient(int strength);
/// Lens correction of a strength through `program_folder`/utl/distort.bin; 0
/// leaves the page alone. Fails, the page unchanged, without its output.
int distort3(TIXBitmap& page, int strength, const std::string& program_folder);

} // namespace tv
