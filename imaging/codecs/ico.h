#pragma once
/// Windows icons (ICO) read and written, cursors (CUR) read. An icon file that
/// begins with a BMP file header goes to the BMP reader, and an icon or cursor
/// image stored as a PNG datastream to the PNG reader.
#include <cstdint>
#include <memory>

class TStream;
class TIXBitmap;
class TIXMask;
class TIOParamBlock;
struct TProgressRec;
struct TIOICOSize;

/// Content tests: a directory of the type (1 icon, 2 cursor) with at least one
/// entry, every entry with a zero reserved byte, a byte count and an offset behind
/// itself. The stream position is restored.
bool IXICOProbe(TStream* Stream);
bool IXCURProbe(TStream* Stream);

/// The image count of the directory at the stream's position (restored).
std::int32_t IXICOImageCount(TStream* Stream);

/// Reads image ICO_ImageIndex (CUR_ImageIndex) of the icon (cursor) at the
/// stream's position; Preview fills IOParams only. Unless IgnoreAlpha the
/// transparency comes back in AlphaMask (an icon's is released when fully
/// opaque). A short or implausible directory, an index past the images, image
/// data past the file or a missing depth set the abort flag and leave the bitmap
/// empty; a depth without a decoding raises "Unsupported pixel format" with
/// IsNativePixelFormat and sets the abort flag without it.
void IXICORead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, bool Preview, TProgressRec& Progress,
               std::shared_ptr<TIXMask>& AlphaMask, bool IgnoreAlpha);
void IXCURRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, bool Preview, TProgressRec& Progress,
               std::shared_ptr<TIXMask>& AlphaMask, bool IgnoreAlpha);

/// Writes an icon file with one image per size, Sizes[i] at depth BitCounts[i]
/// (1, 4, 8, 24 or 32; 0 takes the depth from SamplesPerPixel and BitsPerSample),
/// the bitmap resampled to each size; the alpha channel becomes the AND mask
/// and, at 32 bits, the alpha bytes.
void IXICOWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress,
                const TIOICOSize* Sizes, const std::int32_t* BitCounts, std::int32_t Count);
