#pragma once
/// PNG codec over libpng: the library's stream and error callbacks, the choice of
/// library transformations from the image's layout, and the pixel formats,
/// palette, transparency, background, resolution and text chunks around them.
///
/// The reader reports failure through Progress.Aborting and raises nothing; a
/// file damaged in or behind its image data (cut short, a failed check) leaves
/// no image, as libpng's own reading and ImageMagick refuse it. The writer raises EInvalidGraphic "Error on creating PNG" for library errors and
/// sets Progress.Aborting when the stream takes fewer bytes than given.
#include "imaging/io/iosupport.h"

class TStream;
class TIXBitmap;
class TIXMask;
class TIOParamBlock;
struct TProgressRec;

/// Reads the PNG at the stream's position into Bitmap (with its alpha channel) and
/// IOParams; with Preview only IOParams is filled.
void IXPNGRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview);

/// Writes Bitmap as PNG at the stream's position with the options of IOParams.
/// AlphaMask (255 opaque) is the transparency to store, or nullptr.
void IXPNGWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress,
                TIXMask* AlphaMask);

/// True when the stream's position holds the PNG signature; the position is kept.
bool IXPNGProbe(TStream* Stream);
