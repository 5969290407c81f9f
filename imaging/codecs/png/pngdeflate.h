#pragma once
/// The image data of a PNG: rows filtered and compressed into one zlib stream.
/// The rows go in slices of a few megabytes, each compressed on its own by
/// libdeflate and joined into one stream, so a large image never needs its
/// whole filtered copy in memory and its slices can run on the cores the
/// process lends (see IXRunSlices). The slices depend only on the image, so
/// the stream is the same whatever the number of threads.
#include <cstddef>
#include <cstdint>
#include <functional>

/// What the encoder needs to know of the rows.
struct TPNGRows {
  int Height = 0;
  std::size_t RowBytes = 0;  ///< bytes of one row in the file, without its filter byte
  int PixelBytes = 1;        ///< bytes per complete pixel, at least 1 (the filters' distance)
  int Filters = 0;           ///< the libpng filter flags allowed (PNG_FILTER_NONE ...)
  int Level = 9;             ///< zlib's scale, 0 to 9
  /// Row y in the file's layout; may fill Scratch (RowBytes bytes) and return it.
  std::function<const std::uint8_t*(int y, std::uint8_t* Scratch)> Row;
  /// Row may be called from several threads at once.
  bool RowsThreadSafe = false;
};

/// Hands the zlib stream to Put in pieces, in order, on the calling thread,
/// with the number of rows the stream holds so far; Put returns false to stop.
/// False when Put stopped it or the compressor failed.
bool IXPNGDeflateRows(const TPNGRows& Rows,
                      const std::function<bool(const std::uint8_t* Data, std::size_t Size, int RowsDone)>& Put);

/// The libdeflate level that stands for a zlib level (0 to 9).
int IXPNGDeflateLevel(int ZlibLevel);
