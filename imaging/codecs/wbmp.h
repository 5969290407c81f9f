#pragma once
/// WBMP, the wireless bitmap (type 0: black and white, bit 1 white).
class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// Reads the image at the stream's position (Preview: the parameter block only).
/// A header other than type 0, an empty size or rows that end early set the
/// abort flag and leave the bitmap empty.
void IXWBMPRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview);

/// Writes the bitmap (converted to black and white in a copy when it is not
/// ix1g). A side longer than 255 pixels makes the written copy keep only the
/// top-left part whose longer side is 255; the caller's bitmap stays whole.
void IXWBMPWrite(TStream* Stream, TIXBitmap* Bitmap, TProgressRec& Progress);
