#pragma once
/// An unchanged in-memory copy of every row of an image, for operations that read
/// pixels anywhere while they write the image itself. A row of an image stored in
/// a temporary file stays valid only until the next row is asked for, so such
/// operations cannot read the image's own rows at random.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"

class TIXRowCopy {
 public:
  /// Copies the rows' pixel bytes (without the row padding) of Bitmap.
  explicit TIXRowCopy(TIXBitmap* Bitmap)
      : fWidth(Bitmap->Width()),
        fHeight(Bitmap->Height()),
        fStride((std::size_t(fWidth) * std::size_t(Bitmap->BitCount()) + 7) / 8),
        fBytes(fStride * std::size_t(fHeight)) {
    for (int y = 0; y < fHeight; ++y) std::memcpy(fBytes.data() + fStride * std::size_t(y), Bitmap->GetScanLine(y), fStride);
  }
  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  const std::uint8_t* Row(int y) const { return fBytes.data() + fStride * std::size_t(y); }
  /// The pixel (x, y) of an ix24RGB copy.
  const TRGB& Pixel24(int x, int y) const { return reinterpret_cast<const TRGB*>(Row(y))[x]; }

 private:
  int fWidth, fHeight;
  std::size_t fStride;
  std::vector<std::uint8_t> fBytes;
};

/// Bitmap itself when it is ix24RGB, else an ix24RGB copy of it kept in Holder; the
/// caller's image is never converted.
inline TIXBitmap* IXAs24RGB(TIXBitmap* Bitmap, std::unique_ptr<TIXBitmap>& Holder) {
  if (Bitmap->PixelFormat() == ix24RGB) return Bitmap;
  Holder = std::make_unique<TIXBitmap>(Bitmap);
  Holder->SetPixelFormat(ix24RGB);
  return Holder.get();
}
