#pragma once
/// PDF writer: raster images as PDF documents, one image per page, drawn at the
/// page's top-left corner and scaled to fit it. The document is built as PDF
/// objects in memory and written in one pass when it is closed; each page's
/// image data goes to a temporary file as soon as the page is added, so a long
/// document holds at most one page's pixels in memory.
#include "imaging/io/iodocwriters.h"

class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// A new document: catalog and resources. Writes nothing.
TIXPDFWriterHandle IXPDFWriterOpen(TIOParamBlock& IOParams);
/// Adds one page holding the bitmap (ix1g or ix24RGB) with the PDF_ options of
/// IOParams. A 1-bit page under JPEG compression is coded Group 3 2-D, that
/// page only. A failed JPEG page (abort flag, or the writer's exception, which
/// passes on) adds nothing; the earlier pages stay.
void IXPDFWriterAddPage(TIXPDFWriter* Handle, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
/// Completes the document (page tree, information), writes all of it at the
/// stream position and frees the handle. An empty handle writes nothing.
void IXPDFWriterClose(TIXPDFWriterHandle Handle, TStream* Stream, TIOParamBlock& IOParams);
/// A one-page document: open, add the bitmap, close; nothing is written when
/// the page failed.
void IXPDFWriteImage(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
