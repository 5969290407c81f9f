#pragma once
/// Colour measurements shared by the adjustments and the thresholds.

class TIXBitmap;

/// Average colour of the whole image in any pixel format: each row's channel sums
/// divided by the width, the totals by the height. 128, 128, 128 when the image
/// cannot be read.
void IXAverageRGB(TIXBitmap* Bitmap, int& R, int& G, int& B);
