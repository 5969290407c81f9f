#pragma once
/// Fax run-length coding of bilevel rows: Modified Huffman, Group 3 one- and
/// two-dimensional, and Group 4. Used by the TIFF strips (Compression 2, 3, 4) and
/// by the PostScript and PDF writers.
///
/// Decoder rows: 1 bit per pixel, MSB leftmost, 1 = white (the ix1g layout).
/// Encoder rows: 1 bit per pixel, MSB leftmost, 1 = black, at least
/// ((Width + 31) div 32) x 4 bytes long.
#include <cstdint>
#include <vector>

#include "imaging/container/ixvcl.h"

/// One code of the run-length table.
struct TIXCCITTRunCode {
  std::int32_t Len;   ///< code length in bits
  std::uint32_t Code; ///< code value, right-aligned
  std::int32_t Run;   ///< run length; -3 = EOL, -1 = consumed without pixels
};

/// Two colours (0 white, 1 black) x 128 codes: terminating codes 0..63, make-up
/// codes 64..90, extended make-up codes 91..103, EOL 104, ignored codes 105..107,
/// EOL with 1 to 20 leading fill zeros 108..127.
extern const TIXCCITTRunCode IXCCITTRunCodes[2][128];

/// Builds the two code trees. Called once at library start-up; decoding builds
/// them on first use too, so a decoder never meets missing trees.
void IXCCITTBuildTrees();
/// Frees the trees (library shut-down).
void IXCCITTFreeTrees();

/// Entry index 0..127 of the code at bit Pos; 127 when Pos is past the data,
/// 128 when no code is recognised within 32 bits.
int IXCCITTDecodeRun(const std::uint8_t* In, std::int64_t InLen, std::int64_t Pos, int FillOrder, int Colour);
/// One row of one-dimensional coding from bit Pos; returns the new bit position.
std::int64_t IXCCITTDecodeRow1D(std::uint8_t* Row, const std::uint8_t* In, std::int64_t InLen, int FillOrder,
                                std::int64_t Pos, int Width);
/// One Modified Huffman row from bit 0; returns the bytes consumed.
std::int64_t IXCCITTDecodeRowMH(std::uint8_t* Row, const std::uint8_t* In, std::int64_t InLen, int FillOrder,
                                int Width);
/// One row of two-dimensional coding against RefLine (same layout as Row), which
/// receives the decoded row at the end; returns the new bit position.
std::int64_t IXCCITTDecodeRow2D(std::uint8_t* Row, const std::uint8_t* In, std::int64_t InLen, bool EOLMode,
                                int FillOrder, std::int64_t Pos, std::uint8_t* RefLine, int Width);
/// First position in [From, Count) whose bit equals Value (1 or 0); Count when none.
int IXCCITTFindColor(const std::uint8_t* Row, int From, int Count, int Value);

/// One Modified Huffman row, completed to a byte boundary.
void IXCCITTEncodeRowMH(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort);
/// One row of one-dimensional runs without EOL, continuing the previous row's bits.
/// Row nullptr with Width 0 writes the pending byte.
void IXCCITTEncodeRow1D(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                        int& PendingBits, std::uint8_t& PendingByte);
/// One row of Group 3 one-dimensional coding as TIFF Compression 3 wants it: an
/// EOL, then the row's runs. Rows without EOL are not found again by fax readers.
void IXCCITTEncodeRowG31D(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                          int& PendingBits, std::uint8_t& PendingByte);
/// One row of Group 3 two-dimensional coding; Row nullptr ends the block.
/// RefLine is empty at the start of a block and emptied at its end.
void IXCCITTEncodeRowG3(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                        std::vector<std::uint8_t>& RefLine, int& PendingBits, std::uint8_t& PendingByte);
/// One row of Group 4 coding; Row nullptr ends the block (EOFB).
void IXCCITTEncodeRowG4(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                        std::vector<std::uint8_t>& RefLine, int& PendingBits, std::uint8_t& PendingByte);
