#pragma once
/// What the front door shares with every reader of outside data: the access
/// guard of a bitmap, the plausibility test of a declared image size against
/// the bytes that can hold it (so that a header claiming a gigapixel image in a
/// few bytes takes the failure path before any allocation), exact reads and
/// little-endian fields.
#include <cstdint>
#include <stdexcept>

#include "imaging/container/ixbitmap.h"

class TStream;

/// A graphic that cannot be made or read: the PNG writer's library errors, a
/// metafile that is neither kind.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Sets a bitmap's access mode for the length of a read or write and restores it
/// on every way out (Bitmap may be nullptr).
class TIXAccessGuard {
 public:
  TIXAccessGuard(TIXBitmap* Bitmap, TIXDataAccess Access) : fBitmap(Bitmap), fOld(Bitmap ? Bitmap->Access() : 0) {
    if (fBitmap) fBitmap->SetAccess(Access);
  }
  ~TIXAccessGuard() {
    if (fBitmap) fBitmap->SetAccess(fOld);
  }
  TIXAccessGuard(const TIXAccessGuard&) = delete;
  TIXAccessGuard& operator=(const TIXAccessGuard&) = delete;

 private:
  TIXBitmap* fBitmap;
  TIXDataAccess fOld;
};

/// Below this many pixels any declared size is accepted (small images are cheap
/// whatever the file claims).
constexpr std::int64_t IXPlausibleFloorPixels = std::int64_t(1) << 22;
/// No reader takes a side longer than this.
constexpr std::int64_t IXMaxImageSide = std::int64_t(1) << 20;

/// True when a Width x Height image can come from DataBytes bytes of a format
/// that stores at most MaxPixelsPerByte pixels in one byte of its data: both sides
/// positive and at most IXMaxImageSide, and the pixel count at most FloorPixels or
/// MaxPixelsPerByte x DataBytes.
bool IXPlausibleImageSize(std::int64_t Width, std::int64_t Height, std::int64_t DataBytes,
                          double MaxPixelsPerByte, std::int64_t FloorPixels = IXPlausibleFloorPixels);

/// Little-endian fields of file headers.
inline std::uint16_t IXGetLE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint32_t IXGetLE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
inline void IXPutLE16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void IXPutLE32(std::uint8_t* p, std::uint32_t v) {
  IXPutLE16(p, v);
  IXPutLE16(p + 2, v >> 16);
}

/// Exactly Count bytes read (Count 0: nothing to read), else false.
bool IXReadExact(TStream* Stream, void* Buffer, std::int64_t Count);
