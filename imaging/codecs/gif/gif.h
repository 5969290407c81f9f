#pragma once
/// GIF: one frame of a GIF87a/GIF89a stream read, a bitmap written as a
/// one-frame GIF89a stream, and the block-by-block file operations on existing
/// files (frame count, deletion, insertion, looping animation).
///
/// The codec reports failure only through Progress.Aborting and raises nothing
/// for malformed data; only the file operations raise the file stream's errors
/// when a file cannot be opened.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/iocodecs.h"

class TStream;
class TIXBitmap;
class TIXMask;
class TIOParamBlock;
struct TProgressRec;

/// Reads frame GIF_ImageIndex of the GIF at the stream's position; FrameCount
/// receives the number of image descriptors before the trailer. Preview fills
/// IOParams only. Unless NoMask, a frame with a transparent colour hands back an
/// 8-bit mask of its size (255 opaque, 0 transparent), released again when no
/// pixel is transparent. Data the reader refuses (no signature, LZW data that
/// do not decode or end early, a frame the stream cannot hold) set the abort
/// flag and leave the bitmap empty.
void IXGIFRead(TStream* Stream, TIXBitmap* Bitmap, std::int32_t& FrameCount, TIOParamBlock& IOParams,
               TProgressRec& Progress, bool Preview, std::shared_ptr<TIXMask>& Mask, bool NoMask);

/// Maps the GIF at the stream's position (the position is restored); false when
/// the stream does not hold a GIF.
bool IXGIFMapFrames(TStream* Stream, TIXGIFFrameMap& Map);

/// IXGIFRead of frame Index with the same results, the stream positioned at the
/// start of the GIF that Map describes; it goes straight to the frame's blocks,
/// so reading every frame in turn costs one pass over the file, not one per frame.
void IXGIFReadMapped(TStream* Stream, const TIXGIFFrameMap& Map, std::int32_t Index, TIXBitmap* Bitmap,
                     TIOParamBlock& IOParams, TProgressRec& Progress, std::shared_ptr<TIXMask>& Mask, bool NoMask);

/// Writes the bitmap (ix1g, ix8p or ix24RGB) as a complete one-frame GIF: depth
/// from BitsPerSample, transparency from its alpha channel (or from
/// GIF_FlagTranspColor and GIF_TranspColor), and always a graphic control and a
/// comment extension.
void IXGIFWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);

/// Copies the file block by block, leaving out frame SkipIndex (-1: none), and
/// returns the number of frames copied; with Rewrite the copy replaces the file.
/// A file that is not a GIF, or whose data end inside a frame, gives 0 and is
/// left as it is.
std::int32_t IXGIFScanFrames(const std::string& FileName, std::int32_t SkipIndex, bool Rewrite);

/// Inserts the bitmap as frame GIF_ImageIndex into the GIF the stream holds (from
/// its position on, read and rewritten in place); an index at or past the frame
/// count appends. Returns the frames passed, the new one included; 0 when nothing
/// was inserted (not a GIF, or data that end inside a frame: the stream is then
/// unchanged).
std::int32_t IXGIFInsertFrame(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
std::int32_t IXGIFInsertFrameInFile(const std::string& FileName, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                                    TProgressRec& Progress);

/// Rewrites the file as GIF89a with a logical screen of at least Width x Height
/// and one NETSCAPE2.0 looping extension holding LoopCount (0 loops for ever).
void IXGIFMakeAnimated(const std::string& FileName, std::uint16_t LoopCount, std::int32_t Width,
                       std::int32_t Height);
