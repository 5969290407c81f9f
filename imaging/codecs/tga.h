#pragma once
/// Truevision Targa: colour-mapped, true-colour and grey images, plain or
/// run-length encoded, with the version 2 extension area and footer.
#include <memory>

class TStream;
class TIXBitmap;
class TIXMask;
class TIOParamBlock;
struct TProgressRec;

/// A plausible 18-byte header at the position (restored): image type 1, 2, 3,
/// 9, 10 or 11, pixel depth 1, 4, 8, 15, 16, 24 or 32, colour map type 0 or 1,
/// a size.
bool IXTGAProbe(TStream* Stream);

/// Reads the Targa data at the stream's position as ix24RGB (ix1g at depth 1);
/// Preview fills Params only. The alpha of 32-bit pixels or colour map entries
/// comes back in AlphaMask unless IgnoreAlpha (released when it selects nothing
/// or everything). A header outside the types and depths, run-length data of
/// less than 8 bits per pixel, or data that end early set the abort flag and
/// leave the bitmap empty.
void IXTGARead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool Preview,
               std::shared_ptr<TIXMask>& AlphaMask, bool IgnoreAlpha);

/// Writes an ix24RGB or ix1g bitmap at the depth Params asks for (1, 4 or 8 bits
/// with SamplesPerPixel 1, else 24, or 32 with AlphaMask), run-length encoded at
/// 8 and 24 bits when TGA_Compressed, with the extension area and footer. Any
/// other pixel format writes nothing and sets the abort flag.
void IXTGAWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, TIXMask* AlphaMask);
