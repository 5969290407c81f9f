#pragma once
/// ZSoft PCX images, and DCX files that keep several PCX pages behind a page table.
#include <cstdint>

class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// Reads the PCX image that starts at the stream's position and spans Size
/// bytes; Preview fills Params only. A header that fails its checks, a layout
/// without a decoding, lines shorter than the width needs, or data that end
/// early set the abort flag and leave the bitmap empty.
void IXPCXRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, std::int64_t Size, TProgressRec& Progress,
               bool Preview);

/// Writes the bitmap as one PCX image at the stream's position: 1, 4 or 8 bits
/// in one plane, or 24 bits in three, run-length encoded unless PCX_Compression
/// says otherwise.
void IXPCXWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress);

/// The DCX magic at the position with every page offset inside the stream (any
/// offset in a stream of 4 GiB or more); the position is restored.
bool IXDCXProbe(TStream* Stream);
/// The entries of the page table (at most 1024); the position is restored.
std::int32_t IXDCXPageCount(TStream* Stream);
/// Reads page DCX_ImageIndex (clamped to the pages there are) and sets the page
/// count; a stream that is not DCX or has no pages sets the abort flag.
void IXDCXReadPage(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool Preview);
/// Inserts the bitmap as page DCX_ImageIndex (at or past the end: appended) into
/// the DCX file the stream holds; an empty stream becomes a one-page file. A
/// stream that holds something else sets the abort flag and stays as it was.
void IXDCXWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress);
