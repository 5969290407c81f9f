#pragma once
/// Processing routines that the image container hands its geometry, 1-bit and
/// palette work to. The bodies here are the plain, exact forms; the processing
/// unit keeps their names and arguments when it adds its faster and filtered ones.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixquantizer.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixrotate.h"
#include "imaging/processing/ixtone.h"

struct TProgressRec;
class TIXDibbitmap;

/// Exact copy of a platform bitmap (an empty source gives a 1 x 1 bitmap of its format).
void IXCopyTBitmap(TBitmap* Source, TBitmap* Dest);
std::unique_ptr<TBitmap> IXCloneTBitmap(TBitmap* Source);
/// Copies the part of Source inside the polygons (even-odd, runs split at points whose
/// X is TIXMask::kPolygonSeparator) to Dest with the polygons' box corner at Target;
/// Dest grows to hold the copy and takes Source's format. Fewer than 3 points do nothing.
void IXCopyFromPolygon(TBitmap* Source, const TPoint* Points, int Count, TPoint Target, TBitmap* Dest);
/// The reverse: the box-sized rectangle of Source at SourcePoint fills the polygons'
/// place in Dest (grown to the box when needed).
void IXCopyToPolygon(TBitmap* Source, const TPoint* Points, int Count, TPoint SourcePoint, TBitmap* Dest);

/// A packed device-independent bitmap in one owned block: the 40-byte header, the
/// colour table and the rows, bottom row first.
using TIXPackedDIB = std::vector<std::uint8_t>;

/// Re-allocates Bitmap from a packed DIB (1-bit stays ix1g, others become ix24RGB).
/// Bits empty: the rows follow the header and colour table; YUV frames are read
/// from Bits only. Result: the DIB's bit count, or 0 (Bitmap unchanged) when the
/// block cannot be read: too short for what its header says, run-length coded,
/// unusable masks or an unknown layout.
int IXCopyDIBToBitmap(std::span<const std::uint8_t> DIB, TIXBitmap* Bitmap, std::span<const std::uint8_t> Bits = {});
/// As IXCopyDIBToBitmap into a 1-bit (1-bit DIBs) or 24-bit DIB section.
int IXDrawDIBToDibbitmap(std::span<const std::uint8_t> DIB, TIXDibbitmap* Dest,
                         std::span<const std::uint8_t> Bits = {});
/// A packed DIB of x1 .. x2 - 1, y1 .. y2 - 1 (x2 or y2 0: up to the width or height),
/// clipped to the image; empty when nothing is left or memory runs out. ix1g, ix8p,
/// ix8g and ix24RGB keep their depth, others become 24 bits.
TIXPackedDIB _CopyBitmaptoDIBEx(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, int DPIX, int DPIY);

// ---- rendering support ----------------------------------------------------------------
/// Table[i] = 255 x (i / 255)^(1 / Gamma), rounded; Gamma above 0.
void IXGammaTable(double Gamma, std::uint8_t (&Table)[256]);
/// Maps every byte of an uncompressed 24-bit packed DIB through IXGammaTable; other DIBs stay.
void IXGammaCorrectDIB(TIXPackedDIB& DIB, double Gamma);

// ---- byte order ------------------------------------------------------------------------
/// Exchange the first and third byte (IXBGRToRGB48: 16-bit sample) of Count pixels.
void IXBGRToRGB(void* Pixels, int Count);
void IXBGRToRGB48(void* Pixels, int Count);
void IXBGRToRGBPalette(void* Entries, int Count);
/// Copies Count 3-byte pixels exchanging their first and third byte (Dest may be Source).
void IXCopyBGRToRGB(void* Dest, const void* Source, int Count);
/// Same size, depth, alpha presence, pixels and alpha values.
bool IXBitmapsEqual(TIXBitmap* A, TIXBitmap* B);

/// The processing unit's start-up and shut-down, run by the library's.
void IXProcInitialize();
void IXProcFinalize();
