#pragma once
/// Processing routines that the image container hands its geometry, 1-bit and
/// palette work to. The bodies here are the plain, exact forms; the processing
/// unit keeps their names and arguments when it adds its faster and filtered ones.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixquantizer.h"
#include "imaging/processing/ixresample.h"

/// Mirrors the picture; the alpha channel is mirrored alike. fdVertical works for
/// every pixel format, fdHorizontal for ix24RGB, ix8p, ix8g and ix1g (and, here,
/// every other format too).
void IXFlipBitmap(TIXBitmap* Bitmap, TFlipDir Dir);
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
/// Maps every byte of an uncompressed 24-bit packed DIB through 255 x (i / 255)^(1 / Gamma).
void IXGammaCorrectDIB(std::vector<std::uint8_t>& DIB, double Gamma);
/// The processing unit's start-up and shut-down, run by the library's.
void IXProcInitialize();
void IXProcFinalize();
