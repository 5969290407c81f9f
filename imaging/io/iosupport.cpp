/*
 * Tests whether a declared image size is believable for the bytes behind it, and reads exact byte
 * counts.
 */
#include "imaging/io/iosupport.h"

#include <climits>

#include "imaging/container/ixstreams.h"

bool IXPlausibleImageSize(std::int64_t Width, std::int64_t Height, std::int64_t DataBytes,
                          double MaxPixelsPerByte, std::int64_t FloorPixels) {
  if (Width <= 0 || Height <= 0 || Width > IXMaxImageSide || Height > IXMaxImageSide) return false;
  // Both sides are at most 2^20 here, so the product stays within 2^40 and cannot overflow.
  const std::int64_t pixels = Width * Height;
  if (pixels <= FloorPixels) return true;
  if (DataBytes <= 0) return false;
  return double(pixels) <= MaxPixelsPerByte * double(DataBytes);
}

bool IXReadExact(TStream* Stream, void* Buffer, std::int64_t Count) {
  // Read takes a 32-bit count, so a larger one is refused, not cut.
  if (Count < 0 || Count > INT32_MAX) return false;
  return Count == 0 || Stream->Read(Buffer, std::int32_t(Count)) == Count;
}
