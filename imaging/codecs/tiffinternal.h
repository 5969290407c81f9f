#pragma once
/// What the TIFF reader, decoder, writer and page tools share inside the codec.
#include <cstdint>
#include <vector>

#include "imaging/codecs/tiff.h"

namespace tiffint {

/// Reads up to Count bytes at Pos; returns the bytes read (0 for a bad position).
std::int32_t ReadAt(TStream* S, std::int64_t Pos, void* Buffer, std::int32_t Count);
std::int64_t StreamSize(TStream* S);

/// The EXIF fields of the main directory, the EXIF directory and the GPS
/// directory (either may be nullptr) into P.
void ReadEXIFGroups(const TTIFFIFD& Main, const TTIFFIFD* Exif, const TTIFFIFD* GPS, const TTIFFVars& V,
                    TIOParamBlock& P);

/// One row of Count pixels from a TIXColorSpace layout into B, G, R bytes, through
/// the global conversion hook (or plain arithmetic when none is installed).
void ConvertToBGR(const void* In, int InColorSpace, void* Out, int Count, TIOParamBlock* Params);

}  // namespace tiffint
