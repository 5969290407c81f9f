#include "imaging/io/iosupport.h"

bool IXPlausibleImageSize(std::int64_t Width, std::int64_t Height, std::int64_t DataBytes,
                          double MaxPixelsPerByte, std::int64_t FloorPixels) {
  if (Width <= 0 || Height <= 0 || Width > IXMaxImageSide || Height > IXMaxImageSide) return false;
  const std::int64_t pixels = Width * Height;
  if (pixels <= FloorPixels) return true;
  if (DataBytes <= 0) return false;
  return double(pixels) <= MaxPixelsPerByte * double(DataBytes);
}
