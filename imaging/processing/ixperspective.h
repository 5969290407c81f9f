#pragma once
/// Drawing a whole image into any four-cornered area of another (a projective
/// mapping), the quad worker behind TImageProc::PerspectiveDraw and ProjectDraw.
#include <cstdint>

class TIXBitmap;

/// Corner 0 receives the source's top-left corner, 1 its top-right, 2 its
/// bottom-right and 3 its bottom-left.
struct TIXQuadCoords {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
};

/// Draws Source (any format, read through an ix24RGB copy when it is another)
/// into the quad of the ix24RGB Target by nearest neighbour. Opacity 0..255;
/// alphaMin and alphaMax both 0 or more fade the source along its rows (most
/// opaque at its top when y0 < y3, else at its bottom) within those limits.
/// mergeAlpha blends into Target's pixels; otherwise the pixels are replaced and
/// Target's alpha channel is written. Degenerate quads (x0 = x1, y0 = y2, a
/// corner set that folds onto a line, or one wholly left of or above the target)
/// draw nothing. Source is not changed.
void IXDrawQuad(TIXBitmap* Target, TIXBitmap* Source, const TIXQuadCoords& Quad, int alphaMin, int alphaMax,
                bool mergeAlpha, int Opacity = 255);
