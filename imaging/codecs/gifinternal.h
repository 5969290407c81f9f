#pragma once
// The GIF block layout that the reader, the writer and the file operations share.
#include <array>
#include <cstdint>

#include "imaging/container/ixdefs.h"

class TStream;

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

}  // namespace ixgif
