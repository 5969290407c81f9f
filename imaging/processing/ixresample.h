#pragma once
/// Resampling of TIXBitmap images.
#include "imaging/container/ixdefs.h"

class TIXBitmap;

/// Nearest-neighbour stretch of any pixel format into Dest, which already has the
/// wanted size and Source's pixel format (the palette of ix8p is copied too).
void IXStretchNearest(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress);

/// Resamples Source into Dest (already allocated at the target size) with Filter.
/// 8-bit and 16-bit gray keep their format; any other source goes through ix24RGB
/// and Dest becomes ix24RGB. SourceAlpha may be nullptr.
void ResampleBitmap(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, TResampleFilter Filter,
                    const TIXProgressEvent& OnProgress, void* Sender);
