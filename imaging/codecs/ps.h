#pragma once
/// PostScript writer (language level 2): raster images as PostScript documents,
/// one image per page, drawn at the page's top-left corner and scaled to fit.
/// Each page goes to the stream as it is added; the header's page count is
/// rewritten in place, so the stream must allow reading back and overwriting.
#include "imaging/io/iodocwriters.h"

class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// Writes the header at the stream position.
TIXPSWriterHandle IXPSWriterOpen(TStream* Stream, TIOParamBlock& IOParams);
/// Counts the page in the header and appends it (ix1g or ix24RGB) with the PS_
/// options of IOParams. A 1-bit page under JPEG compression is coded Group 3 2-D.
void IXPSWriterAddPage(TIXPSWriter* Handle, TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                       TProgressRec& Progress);
/// Writes the trailer after the last page and frees the handle; an empty handle
/// writes nothing.
void IXPSWriterClose(TIXPSWriterHandle Handle, TStream* Stream);
/// A one-page document: open, add the bitmap, close; an empty bitmap writes nothing.
void IXPSWriteImage(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
