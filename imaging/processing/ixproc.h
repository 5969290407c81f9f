#pragma once
/// Processing routines that the image container hands its geometry, 1-bit and
/// palette work to. The bodies here are the plain, exact forms; the processing
/// unit keeps their names and arguments when it adds its faster and filtered ones.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"

struct TProgressRec;

/// Mirrors the picture; the alpha channel is mirrored alike. fdVertical works for
/// every pixel format, fdHorizontal for ix24RGB, ix8p, ix8g and ix1g (and, here,
/// every other format too).
void IXFlipBitmap(TIXBitmap* Bitmap, TFlipDir Dir);
/// Copies Count bits (MSB first) from source bit SrcOffset to destination bit
/// DstOffset; other bits of the touched destination bytes stay; never reads past SrcLen bytes.
void IXCopyBits(std::uint8_t* Dest, const std::uint8_t* Src, int DstOffset, int SrcOffset, int Count, int SrcLen);
/// Dest (ix1g, same size) gets white where the gray level of Source is at least the
/// threshold (-1: gray of the average colour; -2: maximum-entropy threshold).
void IXThresholdToBW(TIXBitmap* Source, TIXBitmap* Dest, int Threshold, TProgressRec* Progress = nullptr);
void IXConvertToBWThreshold(TIXBitmap* Bitmap, int Threshold, TProgressRec* Progress = nullptr);
/// Ordered dither of the gray level; pixels whose channels are all 251 or more become white.
void IXConvertToBWOrdered(TIXBitmap* Bitmap, TProgressRec* Progress = nullptr);

/// Builds a palette of at most ColorCount colours for Source into ColorMap.
/// A gray source gets the gray ramp trunc(256 / ColorCount x i) and an ix8p source
/// its own first entries; a colour ix24RGB source its exact colours when few enough.
class TIXQuantizer {
 public:
  TIXQuantizer(TIXBitmap* Source, TRGB* ColorMap, int ColorCount);
  int GetRGBIndex(const TRGB& Color);
  /// The source counted as gray (TIXBitmap::IsGrayScale).
  bool GrayScale() const { return fGrayScale; }

 private:
  std::vector<TRGB> fMap;
  std::vector<std::int16_t> fCache;  // 32768 entries of 5-5-5 colours, -1 = not yet looked up
  bool fGrayScale = false;
  int fColorCount = 0;
};

/// When the image holds exactly two colours: a new ix1g image with the darker
/// colour (by the global gray weights) on the clear bits, Colour0 the darker and
/// Colour1 the lighter colour. Otherwise nullptr.
std::unique_ptr<TIXBitmap> IXConvertTwoColorsTo1Bit(TIXBitmap* Bitmap, TRGB& Colour0, TRGB& Colour1);

/// Completes a requested size: -1 proportional, 0 the source size, other negatives
/// their absolute value, at least 1; with the flag the source is fitted into the box.
void IXCalcResampleSize(int& NewWidth, int& NewHeight, int SrcWidth, int SrcHeight, bool KeepAspectRatio);
/// Stretches by pixel replication; Dest already allocated at the target size and format.
void IXStretchNearest(TIXBitmap* Source, TIXBitmap* Dest, void* Sender = nullptr,
                      const TIXProgressEvent& OnProgress = nullptr);
/// Resizes the bitmap (alpha alike, new alpha 255) and resamples its pixels into it.
/// Every filter is served by replication here.
void IXResampleInPlace(TIXBitmap* Bitmap, TResampleFilter Filter, int NewWidth, int NewHeight, void* Sender = nullptr,
                       const TIXProgressEvent& OnProgress = nullptr);

/// Rotation by any angle without anti-aliasing into the rotated bounding size,
/// the uncovered area in the background (a TColor, or a level for gray formats).
void IXRotateAnyFormat(TIXBitmap* Bitmap, TColor Background, double Angle, const TIXProgressEvent& OnProgress = nullptr,
                       void* Sender = nullptr);
/// Positive angles turn counter-clockwise. Whole quarter turns are exact.
void IXRotateShear24(TIXBitmap* Bitmap, bool AntiAlias, TRGB Background, double Angle,
                     const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
void IXRotateShear8(TIXBitmap* Alpha, bool AntiAlias, int Background, double Angle,
                    const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
void IXRotateInterpolated24(TIXBitmap* Bitmap, TColor Background, TIXAntialiasMode Mode, double Angle,
                            const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
void IXRotateInterpolated8(TIXBitmap* Alpha, int Background, TIXAntialiasMode Mode, double Angle);
void IXRotateNearest8(TIXBitmap* Alpha, int Background, double Angle);

/// Exact copy of a platform bitmap (an empty source gives a 1 x 1 bitmap of its format).
void IXCopyTBitmap(TBitmap* Source, TBitmap* Dest);
std::unique_ptr<TBitmap> IXCloneTBitmap(TBitmap* Source);
void IXConvertTBitmap1To24(TBitmap* Source, TBitmap* Dest, TProgressRec* Progress = nullptr);

/// Re-allocates Bitmap from a packed DIB (1-bit stays ix1g, others become ix24RGB);
/// Pixels nullptr means the rows follow the header and colour table. Result: the DIB's bit count.
int IXCopyDIBToBitmap(const void* BitmapInfo, TIXBitmap* Bitmap, const void* Pixels);
/// A packed DIB of the inclusive rectangle (all 0, or x2 and y2 0: the whole image);
/// ix1g, ix8p, ix8g and ix24RGB keep their depth, others become 24 bits.
std::vector<std::uint8_t> _CopyBitmaptoDIBEx(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, int DPIX, int DPIY);

// ---- rendering support ----------------------------------------------------------------
/// Hue, saturation and lightness in 0..1 (hue and saturation 0 for grays).
void IXRGBToHSL(const TRGB& RGB, double& H, double& S, double& L);
/// Hue wrapped into 0..1, saturation and lightness clamped to 0..1; channels rounded.
void IXHSLToRGB(TRGB& RGB, double H, double S, double L);
/// Dest (ix24RGB, the target size) gets, per pixel, the mean of 0 and 255 over the
/// pixels of its box in the inclusive source rectangle (x1, y1)-(x2, y2) of an ix1g Source.
void IXStretchBWToGray24(TIXBitmap* Source, int x1, int y1, int x2, int y2, TIXBitmap* Dest);
/// Resamples an ix1g Source into Dest (allocated at the target size): ix1g under
/// rfProjectBW (black wins) and rfProjectWB (white wins), else ix24RGB gray.
void IXResample1Bit(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter);
/// Resamples an 8-bit channel (gray image or alpha channel) into Dest at its size.
void IXResampleGray8(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter);
/// Dest (already sized) receives Source resampled with Filter, its alpha channel alongside.
void IXResample(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter, void* Sender = nullptr,
                const TIXProgressEvent& OnProgress = nullptr);
/// Expands Count pixels of a packed 1-bit row into 3-byte black (0) and white (255) pixels.
void IXExpand1BitRowTo24(const std::uint8_t* Row, std::uint8_t* Out, int Count);
/// Maps every byte of an uncompressed 24-bit packed DIB through 255 x (i / 255)^(1 / Gamma).
void IXGammaCorrectDIB(std::vector<std::uint8_t>& DIB, double Gamma);
/// The processing unit's start-up and shut-down, run by the library's.
void IXProcInitialize();
void IXProcFinalize();
