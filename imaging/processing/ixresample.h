#pragma once
/// Resampling of TIXBitmap images into a destination of the target size.
#include "imaging/container/ixdefs.h"
#include "imaging/processing/ixproc.h"

class TIXBitmap;

/// Resamples Source into Dest (already allocated at the target size) with Filter.
/// 8-bit and 16-bit gray keep their format; any other source goes through ix24RGB
/// and Dest becomes ix24RGB. SourceAlpha may be nullptr.
void ResampleBitmap(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, TResampleFilter Filter,
                    const TIXProgressEvent& OnProgress, void* Sender);
