#pragma once
/// GIF LZW: the default decompressor and compressor of GIF image data, installed
/// as the global GIF LZW routines at library start-up. Both work on one index
/// byte per pixel, row after row, and handle the interlaced row order themselves.
#include <cstdint>

#include "imaging/container/ixvcl.h"

/// Decodes the image data at the stream's position (code-size byte, sub-blocks,
/// zero-length terminator) into PixelData (Width x Height bytes). On success the
/// stream is left behind the terminator and 1 is returned; on bad data, or a
/// stream that ends before the terminator, the position is set back to where it
/// was and 0 is returned: the caller tells failure by the unmoved position.
/// Pixels the codes never reach keep what PixelData held.
int IXGIFLZWDecompress(TStream* Stream, int Height, int Width, bool Interlaced, std::uint8_t* PixelData);

/// Writes the code-size byte (BitsPerPixel, at least 2), the compressed data in
/// sub-blocks of 254 bytes and the zero-length terminator. Stream failures raise
/// EWriteError.
void IXGIFLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, std::uint8_t* PixelData,
                      int BitsPerPixel);

/// Row r of the stored order of an interlaced frame of Height rows: 0, 8, 16, ...
/// then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
class TIXGIFRowOrder {
 public:
  TIXGIFRowOrder(int Height, bool Interlaced) : fHeight(Height), fInterlaced(Interlaced) {}
  /// The row the next stored row goes to; -1 once every row was given.
  int Next();

 private:
  int fHeight;
  bool fInterlaced;
  int fRow = -1;
  int fPass = 0;
  int fGiven = 0;
};
