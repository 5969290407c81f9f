#pragma once
/// Whole-pixel mirrors and quarter turns of any pixel format: exact, so the
/// image's own orientation handling and the rotations share them.
#include <type_traits>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdefs.h"

/// Bytes per pixel of a format of whole bytes (0 for ix1g).
inline int IXPixelBytes(TIXBitmap* b) { return b->BitCount() / 8; }

/// Runs F with the pixel size in bytes as a compile-time constant (1, 2, 3, 4 or 6).
template <class F>
inline void IXWithPixelSize(int Bytes, F&& f) {
  switch (Bytes) {
    case 1: f(std::integral_constant<int, 1>()); break;
    case 2: f(std::integral_constant<int, 2>()); break;
    case 3: f(std::integral_constant<int, 3>()); break;
    case 4: f(std::integral_constant<int, 4>()); break;
    case 6: f(std::integral_constant<int, 6>()); break;
    default: break;
  }
}

/// Dest receives Source turned by Turns quarter turns counter-clockwise (1, 2 or 3),
/// pixel for pixel, for every pixel format.
bool IXTurnInto(TIXBitmap* Source, TIXBitmap* Dest, int Turns);
/// The image turned in place by Turns quarter turns counter-clockwise (1, 2 or 3);
/// an empty image, or one that cannot be allocated, stays.
void IXTurnBitmap(TIXBitmap* Bitmap, int Turns);

/// Mirrors the picture of any pixel format, then its alpha channel alike; the
/// image keeps its size, format and storage.
void IXFlipBitmap(TIXBitmap* Bitmap, TFlipDir Dir);
