#include "imaging/container/ixmask.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/container/ixbitmap.h"

bool TIXMask::AllocateBits(int Width, int Height, int Bits) {
  FreeBits();
  if (Width <= 0 || Height <= 0 || (Bits != 1 && Bits != 8)) return false;
  const std::int64_t rowLen = Bits == 8 ? std::int64_t(Width) : (std::int64_t(Width) + 7) / 8;
  try {
    fBitsData.assign(std::size_t(rowLen * Height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  fWidth = Width;
  fHeight = Height;
  fBits = Bits;
  fRowLen = rowLen;
  fFull = false;
  return true;
}

void TIXMask::FreeBits() {
  std::vector<std::uint8_t>().swap(fBitsData);
  fWidth = fHeight = 0;
  fRowLen = 0;
  fFull = false;
  fX1 = fY1 = 0;
  fX2 = fY2 = -1;
}

void TIXMask::Fill(int Value) {
  const std::uint8_t v = fBits == 8 ? std::uint8_t(std::clamp(Value, 0, 255)) : (Value != 0 ? 0xFF : 0x00);
  std::fill(fBitsData.begin(), fBitsData.end(), v);
  fFull = Value >= 255 || (fBits == 1 && Value != 0);
}

void TIXMask::SetPixel(int x, int y, int Value) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
  std::uint8_t* row = fBitsData.data() + std::size_t(std::int64_t(y) * fRowLen);
  if (fBits == 8) {
    row[x] = std::uint8_t(std::clamp(Value, 0, 255));
    if (Value < 255) fFull = false;
  } else {
    const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
    if (Value != 0) {
      row[x >> 3] |= bit;
    } else {
      row[x >> 3] &= std::uint8_t(~bit);
      fFull = false;
    }
  }
}

int TIXMask::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
  const std::uint8_t* row = fBitsData.data() + std::size_t(std::int64_t(y) * fRowLen);
  if (fBits == 8) return row[x];
  return (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
}

std::uint8_t* TIXMask::GetScanLine(int Row) {
  if (Row < 0 || Row >= fHeight) return nullptr;
  return fBitsData.data() + std::size_t(std::int64_t(Row) * fRowLen);
}

void TIXMask::SyncFull() {
  fFull = fWidth > 0;
  for (int y = 0; y < fHeight && fFull; ++y)
    for (int x = 0; x < fWidth; ++x)
      if (GetPixel(x, y) != 255) {
        fFull = false;
        break;
      }
}

void TIXMask::SyncRect() {
  fX1 = fWidth;
  fY1 = fHeight;
  fX2 = fY2 = -1;
  for (int y = 0; y < fHeight; ++y)
    for (int x = 0; x < fWidth; ++x)
      if (GetPixel(x, y) != 0) {
        fX1 = std::min(fX1, x);
        fX2 = std::max(fX2, x);
        fY1 = std::min(fY1, y);
        fY2 = std::max(fY2, y);
      }
}

bool TIXMask::IsEmpty() const {
  return std::all_of(fBitsData.begin(), fBitsData.end(), [](std::uint8_t v) { return v == 0; });
}

void IXMaskToAlphaChannel(TIXMask& Mask, TIXBitmap& Bitmap) {
  if (Mask.Width() <= 0 || Bitmap.IsEmpty() || Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height())
    return;
  TIXBitmap* alpha = Bitmap.AlphaChannel();
  if (!alpha || alpha->Width() != Mask.Width() || alpha->Height() != Mask.Height()) return;
  const int w = Mask.Width();
  bool full = true;
  for (int y = 0; y < Mask.Height(); ++y) {
    std::uint8_t* dst = alpha->GetScanLine(y);
    if (Mask.BitsPerPixel() == 8) {
      const std::uint8_t* src = Mask.GetScanLine(y);
      std::memcpy(dst, src, std::size_t(w));
    } else {
      for (int x = 0; x < w; ++x) dst[x] = std::uint8_t(Mask.GetPixel(x, y));
    }
    for (int x = 0; x < w && full; ++x) full = dst[x] == 255;
  }
  alpha->SetFull(full);
}
