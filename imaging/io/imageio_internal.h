#pragma once
// What the front door's load and save files share.
class TIXBitmap;
class TIXMask;

/// The bitmap's alpha channel takes the mask's values (same size); a 1-bit mask
/// gives 0 and 255.
void IXMaskToAlphaChannel(TIXMask& Mask, TIXBitmap& Bitmap);
