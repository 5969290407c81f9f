#pragma once
/// Copies of platform bitmaps, whole or through polygons.
#include <memory>

#include "imaging/container/ixbitmap.h"

/// Exact copy of a platform bitmap (an empty source gives a 1 x 1 bitmap of its format).
void IXCopyTBitmap(TBitmap* Source, TBitmap* Dest);
std::unique_ptr<TBitmap> IXCloneTBitmap(TBitmap* Source);
/// Copies the part of Source inside the polygons (even-odd, runs split at points whose
/// X is TIXMask::kPolygonSeparator) to Dest with the polygons' box corner at Target;
/// Dest grows to hold the copy and takes Source's format. Fewer than 3 points do nothing.
void IXCopyFromPolygon(TBitmap* Source, const TPoint* Points, int Count, TPoint Target, TBitmap* Dest);
/// The reverse: the box-sized rectangle of Source at SourcePoint fills the polygons'
/// place in Dest (grown to the box when needed).
void IXCopyToPolygon(TBitmap* Source, const TPoint* Points, int Count, TPoint SourcePoint, TBitmap* Dest);
