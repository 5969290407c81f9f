#pragma once
// The GIF block layout that the reader, the writer and the file operations share.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixdefs.h"

class TStream;
class TIXBitmap;
class TIXQuantizer;
class TIOParamBlock;

namespace ixgif {

/// Signature, version and logical screen descriptor.
constexpr int kHeaderSize = 13;

/// A colour table as the container keeps palettes (blue, green, red).
struct TColorTable {
  bool Present = false;
  int Count = 0;  ///< entries in the file: 2 to the power of Bits
  int Bits = 1;   ///< the table-size field + 1
  std::array<TRGB, 256> Entries{};
  bool Read(TStream* Stream);
};

struct THeader {
  std::array<std::uint8_t, kHeaderSize> Bytes{};
  TColorTable Table;
};

/// The 13 header bytes and the global table; false when the stream is short or
/// does not begin with "GIF".
bool ReadHeader(TStream* Stream, THeader& H);
/// Skips sub-blocks up to and including the zero-length one; false when the
/// stream ends first.
bool SkipSubBlocks(TStream* Stream);
/// Copies sub-blocks up to and including the zero-length one; false (with what
/// was copied so far) when the stream ends first.
bool CopySubBlocks(TStream* Source, TStream* Dest);

/// A bitmap made ready to be written as one frame: its index bytes and colour map.
struct TFrameImage {
  int Width = 0, Height = 0;
  int Bits = 8;            ///< table bits: 2 to the power of Bits entries are written
  int Colours = 0;         ///< entries the pixels use (one less than the table with transparency)
  bool Alpha = false;      ///< the bitmap's alpha channel decides transparency
  int TranspIndex = 0;     ///< the index written in the graphic control extension
  int BackgroundIndex = 0; ///< the entry nearest GIF_Background
  std::array<TRGB, 256> Map{};
  std::vector<std::uint8_t> Index;
};

/// Index bytes, colour map and transparency of Bitmap at the depth IOParams asks
/// for. InsertRule: a bitmap of more than two colours asked for at 1 bit is
/// written at 8 bits instead of being turned black and white. False when memory
/// or the conversion fails.
bool PrepareFrame(TIXBitmap* Bitmap, TIOParamBlock& IOParams, bool InsertRule, TFrameImage& F);

/// The colour map as a table of 2 to the power of F.Bits red, green, blue entries.
void WriteTable(TStream* Stream, const TFrameImage& F, bool& Aborting);
/// The graphic control extension of the frame.
void WriteControl(TStream* Stream, const TFrameImage& F, TIOParamBlock& IOParams, bool& Aborting);
/// The image descriptor of the frame at GIF_XPos, GIF_YPos; Table: a local
/// colour table follows.
void WriteDescriptor(TStream* Stream, const TFrameImage& F, TIOParamBlock& IOParams, bool Table, bool& Aborting);
/// The image data through IOParams' LZW compressor or the global one; false
/// (nothing written) when there is none.
bool WriteImageData(TStream* Stream, TFrameImage& F, TIOParamBlock& IOParams);

}  // namespace ixgif
