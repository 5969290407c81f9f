#pragma once
/// BMP: Windows and OS/2 device-independent bitmap files, read and written.
///
/// Both functions report failure only through Progress.Aborting and raise
/// nothing for malformed data.
#include <cstdint>
#include <memory>

class TStream;
class TIXBitmap;
class TIXMask;
class TIOParamBlock;
struct TProgressRec;

/// Reads one image beginning at the stream's position. StreamSize: bytes that
/// belong to the image (0 or less: unknown). Preview fills IOParams only.
/// SkipFileHeader: the stream begins with the information header. AlphaMask
/// receives the alpha of a 32-bit file (created when empty, released again when
/// the alpha tells nothing); IgnoreAlpha leaves it untouched. A malformed file
/// leaves the bitmap empty; a stop request keeps the rows decoded so far.
void IXBMPRead(TStream* Stream, TIXBitmap* Bitmap, std::int64_t StreamSize, TIOParamBlock& IOParams,
               TProgressRec& Progress, bool Preview, bool SkipFileHeader, std::shared_ptr<TIXMask>& AlphaMask,
               bool IgnoreAlpha);

/// Writes the bitmap as one BMP at the stream's position, in the depth, header
/// version and compression IOParams asks for; the palette depths leave the
/// written palette in IOParams' colour map. SaveAlpha writes the alpha channel
/// into a 32-bit file (255 otherwise).
void IXBMPWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress,
                bool SaveAlpha);
