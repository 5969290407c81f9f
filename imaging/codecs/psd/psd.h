#pragma once
/// Photoshop documents ("8BPS", version 1): the merged image and the layers
/// (with their user masks) read, and written with PackBits-packed channels.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixdefs.h"

class TStream;
class TIXBitmap;
class TIXLayer;
class TIOParamBlock;
struct TProgressRec;

using TIXPSDLayers = std::vector<std::shared_ptr<TIXLayer>>;

/// A header of the accepted values at the position (restored).
bool IXPSDProbe(TStream* Stream);

/// Reads the document at the position: the merged image into Bitmap (nullptr:
/// not read) unless layers are read, the layers into Layers (nullptr: none) when
/// LoadLayers or when the file holds a single layer, the header and resources
/// into Params. A header, depth or colour mode outside what this reader takes,
/// or data cut short, set the abort flag.
void IXPSDRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool LoadLayers,
               TIXPSDLayers* Layers);

/// One channel of Height rows of packed data placed into Bitmap as channel c
/// (-1: transparency) of the layout the depth and colour mode choose; Rows
/// holds Height rows of (Width x Depth + 7) / 8 bytes. Palette: 768 bytes or
/// nullptr.
void IXPSDReadChannel(TIXBitmap* Bitmap, int Width, int Height, int Channel, const std::uint8_t* Rows,
                      int TransparencyIndex, const std::uint8_t* Palette, int ColorMode, int Depth);

/// Writes Merged (or, when it is nullptr, the first layer's format) and the
/// layers; the layers' bitmaps are converted, resampled to their shown size and
/// given an alpha channel in place. A merged format Photoshop files cannot hold
/// sets the abort flag and writes nothing.
void IXPSDWrite(TStream* Stream, TIOParamBlock& Params, TProgressRec& Progress, TIXBitmap* Merged,
                const std::vector<TIXLayer*>& Layers);
