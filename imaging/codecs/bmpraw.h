#pragma once
/// Raw bitmaps: headerless pixel data laid out as the BMPRAW_ parameters say
/// (header bytes skipped, row alignment, interleaved or planar channels, channel
/// order, binary or text samples), in the pixel format of the bitmap.
class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// Fills the bitmap, which the caller allocated at the data's width, height and
/// pixel format. A pixel format without a layout (ixnull, ixCIELab, ix32RGB), an
/// alignment that is not a positive multiple of 8 bits, or data that end early
/// set the abort flag (the last leaves the bitmap empty). Hexadecimal text with
/// ix32f raises "Format unsupported".
void IXBMPRAWRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);

/// Writes the bitmap as raw data (no header); refuses the same layouts as the reader.
void IXBMPRAWWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
