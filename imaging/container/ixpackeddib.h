#pragma once
/// Packed device-independent bitmaps (written from an image, read back in every
/// layout a platform or a video codec hands over, gamma-corrected in place) and
/// the byte-order helpers of 3-byte pixels.
#include <cstdint>
#include <span>
#include <vector>

class TIXBitmap;
class TIXDibbitmap;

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
