#pragma once
/// PostScript writer (language level 2): raster images as PostScript documents,
/// one image per page, drawn at the page's top-left corner and scaled to fit.
/// Each page goes to the stream as it is added; the header's page count is
/// rewritten in place, so the stream must allow reading back and overwriting.
#include <cstdint>
#include <memory>

class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// One open document: where the "%%Pages: " line starts and where the next page
/// (or the trailer) goes.
struct TIXPSWriter {
  std::int64_t PagesLine = 0;
  std::int64_t NextPage = 0;
};
/// Handed out by IXPSWriterOpen, taken back (and freed) by IXPSWriterClose.
using TIXPSWriterHandle = std::unique_ptr<TIXPSWriter>;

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
