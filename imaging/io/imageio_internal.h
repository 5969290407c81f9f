#pragma once
// What the front door's load and save files share.
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/io/imageio.h"

class TIXBitmap;
class TIXMask;

struct TImageIO::TLoadFrame {
  std::int32_t FileType = 0;
  /// The file entry sets Aborting before it checks the bitmap and opens the file.
  bool SetAbortingFirst = false;
  /// Buffered reader over a file (bytes; 0: the file stream itself).
  std::int32_t FileBuffer = 0;
  bool DefaultDPI = true;
  bool AdjustDPI = true;
  bool SyncView = true;
  /// The reader; false when the format has no codec here.
  std::function<bool(TStream* Stream, TProgressRec& Progress, TIXMaskOut& Mask)> Read;
};

struct TImageIO::TSaveFrame {
  std::int32_t FileType = 0;
  /// The file entry sets Aborting before it checks the bitmap.
  bool SetAbortingFirst = true;
  /// The writer exists here.
  bool Available = false;
  /// Pixel formats the writer takes as they are; others become ix24RGB first (empty: any).
  std::vector<TIXPixelFormat> Takes;
  /// The file is created before the bitmap is checked (an empty file stays without a bitmap).
  bool CreateBeforeCheck = false;
  std::function<void(TStream* Stream, TProgressRec& Progress)> Write;
};

/// The bitmap's alpha channel takes the mask's values (same size); a 1-bit mask
/// gives 0 and 255.
void IXMaskToAlphaChannel(TIXMask& Mask, TIXBitmap& Bitmap);
