#pragma once
/// Packed 1-bit rows, palette rows and the reductions to black and white and to a
/// palette that the image's own format conversion uses (and the codecs share).
///
/// Packed 1-bit rows: pixel x is bit 7 - (x mod 8) of byte x div 8; a set bit is
/// white (or the second colour of a two-colour image).
#include <cstdint>
#include <memory>

#include "imaging/container/ixdefs.h"

class TIXBitmap;
class TIXQuantizer;
class TBitmap;
struct TProgressRec;

/// The 8 x 8 ordered-dither matrix, indexed [x mod 8][y mod 8].
extern const std::uint8_t IXOrderedDitherMatrix[8][8];

/// ix24RGB to ix1g by the ordered dither of the gray level; pixels whose channels
/// are all 251 or more become white. An alpha channel stays.
void IXConvertToBWOrdered(TIXBitmap* Bitmap, TProgressRec* Progress = nullptr);
/// ix24RGB to ix1g through IXThresholdToBW. An alpha channel stays.
void IXConvertToBWThreshold(TIXBitmap* Bitmap, int Threshold, TProgressRec* Progress = nullptr);
/// Dest (ix1g, Source's size) is white where the gray level of Source is at least
/// the threshold: 0..255 as given, -1 the gray of the average colour, -2 the
/// maximum-entropy threshold of the gray histogram. An ix1g source is copied.
void IXThresholdToBW(TIXBitmap* Source, TIXBitmap* Dest, int Threshold, TProgressRec* Progress = nullptr);
/// The gray-level histogram of any format into 256 counters.
void IXGrayHistogram(TIXBitmap* Bitmap, std::int64_t* Histogram);
/// Dest becomes ix24RGB black and white from an ix1g source.
void IXConvert1To24(TIXBitmap* Source, TIXBitmap* Dest, TProgressRec* Progress = nullptr);
/// Count pixels of a packed 1-bit row as 3-byte black (0) and white (255) pixels.
void IXExpand1BitRowTo24(const std::uint8_t* Row, std::uint8_t* Out, int Count);
/// Builds the table behind IXExpand1BitRowTo24 (the library's start-up).
void IXBuildExpandTable();
void IXConvertTBitmap1To24(TBitmap* Source, TBitmap* Dest, TProgressRec* Progress = nullptr);
/// When the image holds exactly two colours: a new ix1g image with the darker
/// colour on the clear bits, Colour0 the darker and Colour1 the lighter. Else nullptr.
std::unique_ptr<TIXBitmap> IXConvertTwoColorsTo1Bit(TIXBitmap* Bitmap, TRGB& Colour0, TRGB& Colour1);
/// Converts Count pixels between 1, 4, 8, 24 (and from 32) bits per pixel;
/// palette entries (PaletteLen of them, the rest black) expand indices, the
/// quantiser (may be nullptr: index 0) reduces 24-bit pixels. 4-bit output is
/// or-ed into a cleared row. Result: the destination row length in bytes.
int IXConvertPixelRow(const std::uint8_t* Src, std::uint8_t* Dst, int SrcBits, int DstBits, int Count,
                      const TRGB* Palette, int PaletteLen, TIXQuantizer* Quantizer);
/// The palette of an ix24RGB image through the quantiser (MaxCol entries); the
/// image is not changed.
void IXCalcImagePalette(TIXBitmap* Bitmap, TRGB* Palette, int MaxCol);
/// Index of the entry nearest to Color (r << 16 | g << 8 | b) by the sum of
/// absolute differences; the first of equally near entries.
int IXFindNearestPaletteColor(const TRGB* Palette, int Count, int Color);

inline bool IXGetBit(const std::uint8_t* Row, int x) { return (Row[x >> 3] & (0x80 >> (x & 7))) != 0; }
inline void IXSetBit(std::uint8_t* Row, int x, bool Value) {
  if (Value) Row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
  else Row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
}
/// Copies Count bits (MSB first) from source bit SrcOffset to destination bit
/// DstOffset; other bits of the touched destination bytes stay; never reads past
/// SrcLen bytes (bits beyond it arrive clear). Nothing for Count < 1 or a
/// negative offset.
void IXCopyBits(std::uint8_t* Dest, const std::uint8_t* Src, int DstOffset, int SrcOffset, int Count, int SrcLen);
/// The same, one bit at a time.
void IXCopyBitsBitwise(std::uint8_t* Dest, const std::uint8_t* Src, int DstOffset, int SrcOffset, int Count);
void IXInvertBytes(std::uint8_t* Buffer, std::int64_t Length);
/// Complements every row over its whole length, which swaps black and white of ix1g.
void IXInvertBitmapBits(TIXBitmap* Bitmap);
