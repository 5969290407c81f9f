#pragma once
/// Editing routines that the engine's saving steps call directly on a page:
/// blending over a colour, a new canvas, resizing into a box.
#include <cstdint>

class TIXBitmap;

namespace tv {

/// Blends an image with an alpha channel over the colour; the alpha channel
/// stays. Nothing for an image without one.
void edit_transparency(TIXBitmap* Bitmap, int Red, int Green, int Blue);
/// Places the image on a canvas of the new size and the same pixel format,
/// filled with the colour (a TColor: red in the low byte); anchor 1 is top
/// left, 5 the centre, 9 bottom right.
void edit_canvas_size(TIXBitmap* Bitmap, int NewWidth, int NewHeight, std::uint32_t FillColour, int Anchor);
/// Resizes the image to fit the box, keeping its proportions; with NoEnlarge
/// an image that already fits keeps its size. 0 on success, non-zero when
/// the box or the image is empty.
int edit_resize2(TIXBitmap* Bitmap, int Width, int Height, int Mode, bool NoEnlarge, int ResizeType, int P7, int P8,
                 int P9);

} // namespace tv
