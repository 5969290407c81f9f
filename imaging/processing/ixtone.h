#pragma once
/// Colour spaces and channel routines of the colour and tone adjustments: integer
/// HSV (hue 0..359, saturation and value 0..99), floating HSL (all three 0..1),
/// channel re-arrangement and the files of the 3 x 3 filters.
#include <cstdint>
#include <string>

#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixdefs.h"
#include "imaging/processing/ixfilters.h"

class TIXBitmap;

/// The channels an adjustment changes: a set of ixcRed, ixcGreen, ixcBlue.
using TIXChannels = std::uint8_t;
constexpr TIXChannels ixcRed = 1, ixcGreen = 2, ixcBlue = 4;
constexpr TIXChannels ixcAll = ixcRed | ixcGreen | ixcBlue;

void IXRGBToHSV(const TRGB& Color, int& H, int& S, int& V);
/// Any H, S, V: the hue is brought into range by one step of 360, S and V clamped.
void IXHSVToRGB(TRGB& RGB, int H, int S, int V);

/// Re-arranges the channels of an ix24RGB or ix48RGB image: the first three
/// characters of Code (any case) name where the new blue, green and red come from
/// ("B", "G", "R", or "0" for zero). "RGB" swaps red and blue. A missing or unknown
/// character leaves that channel as it was.
void IXDisposeChannels(TIXBitmap* Bitmap, const std::string& Code, void* Sender = nullptr,
                       const TIXProgressEvent& OnProgress = nullptr);

/// A filter file: the bytes 1, 3, 3, then the nine kernel values and the divisor
/// (32-bit little-endian). Reading another kind of file leaves Filter as it was;
/// a file that cannot be opened raises EFOpenError.
void IXReadGraphFilter(const std::string& FileName, TGraphFilter& Filter);
void IXWriteGraphFilter(const std::string& FileName, const TGraphFilter& Filter);
