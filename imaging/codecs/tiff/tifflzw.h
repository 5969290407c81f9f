#pragma once
/// TIFF LZW (Compression 5): codes written most significant bit first, 9 to 12
/// bits wide, Clear 256, EndOfInformation 257, the width growing one code early.
/// Both routines work row by row; one call sequence handles one strip.
#include <cstdint>

#include "imaging/container/ixvcl.h"

/// With *Id nullptr the decoder state is created for CompBuf (CompSize bytes),
/// LineSize and FillOrder, and the first row decoded; with CompBuf nullptr and
/// *Id set the state is freed (result nullptr); otherwise the next row is decoded.
/// Returns the row (LineSize bytes, valid until the next call; zero where the
/// data ended before it was full), or nullptr when the data refer to a code not
/// yet defined or overfill the table.
std::uint8_t* IXTIFFLZWDecompress(std::uint8_t* CompBuf, int CompSize, int LineSize, void** Id, int FillOrder);

/// With *id nullptr the encoder state is created, Clear written and the bytes
/// compressed; with *id set the code stream continues; with indata nullptr the
/// pending code and EndOfInformation are written, the last byte completed and
/// the state freed (*id becomes nullptr). Stream failures raise EWriteError.
void IXTIFFLZWCompress(const std::uint8_t* indata, int inputlen, TStream* outstream, void** id);
