#include "imaging/container/ixmask.h"

#include <algorithm>
#include <cstring>

#include "imaging/container/ixdefs.h"

TIXMask::TIXMask() = default;
TIXMask::~TIXMask() = default;

void TIXMask::AllocateBits(std::int32_t Width, std::int32_t Height, std::int32_t BitsPerPixel) {
  FreeBits();
  fWidth = std::max(0, Width);
  fHeight = std::max(0, Height);
  fBitsperpixel = BitsPerPixel;
  fRowlen = IXCalcRowLen(fWidth, fBitsperpixel, 32);
  EmptyBox();
  fFull = false;
}

void TIXMask::FreeBits() {
  std::vector<std::uint8_t>().swap(fBits);
  fWidth = fHeight = fBitsperpixel = 0;
  fRowlen = 0;
}

void TIXMask::EnsureBits() {
  if (fBits.empty() && fRowlen > 0 && fHeight > 0) fBits.assign(std::size_t(fRowlen) * std::size_t(fHeight), 0);
}

void TIXMask::EmptyBox() {
  fX1 = fY1 = kEmptyBox;
  fX2 = fY2 = 0;
}

void TIXMask::WidenBox(std::int32_t x, std::int32_t y) {
  fX1 = std::min(fX1, x);
  fY1 = std::min(fY1, y);
  fX2 = std::max(fX2, x);
  fY2 = std::max(fY2, y);
}

std::uint8_t* TIXMask::Bits() {
  EnsureBits();
  return fBits.empty() ? nullptr : fBits.data();
}

std::uint8_t* TIXMask::GetScanLine(std::int32_t Row) {
  EnsureBits();
  if (fBits.empty()) return nullptr;
  return fBits.data() + std::size_t(fHeight - 1 - Row) * std::size_t(fRowlen);
}

void TIXMask::Fill(std::int32_t Alpha) {
  EnsureBits();
  if (!fBits.empty()) std::memset(fBits.data(), Alpha & 0xFF, fBits.size());
  fFull = Alpha == 255;
}

void TIXMask::SetPixel(std::int32_t x, std::int32_t y, std::int32_t Alpha) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return;
  EnsureBits();
  if (Alpha != 0) WidenBox(x, y);
  std::uint8_t* row = GetScanLine(y);
  if (fBitsperpixel == 1) {
    if (fFull && Alpha == 0) fFull = false;
    const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
    if (Alpha != 0) row[x >> 3] |= bit;
    else row[x >> 3] &= std::uint8_t(~bit);
  } else if (fBitsperpixel == 8) {
    if (fFull && Alpha != 255) fFull = false;
    row[x] = std::uint8_t(Alpha);
  }
}

std::int32_t TIXMask::GetPixel(std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
  const std::uint8_t* row = GetScanLine(y);
  if (fBitsperpixel == 1) return row[x >> 3] & (0x80 >> (x & 7));
  if (fBitsperpixel == 8) return row[x];
  return 0;
}

void TIXMask::SyncFull() {
  EnsureBits();
  for (std::int32_t y = 0; y < fHeight; ++y) {
    const std::uint8_t* row = GetScanLine(y);
    if (fBitsperpixel == 8) {
      for (std::int32_t x = 0; x < fWidth; ++x)
        if (row[x] != 255) {
          fFull = false;
          return;
        }
    } else if (fBitsperpixel == 1) {
      for (std::int32_t x = 0; x < fWidth; ++x)
        if ((row[x >> 3] & (0x80 >> (x & 7))) == 0) {
          fFull = false;
          return;
        }
    }
  }
  fFull = true;
}

void TIXMask::SyncRect() {
  EnsureBits();
  EmptyBox();
  for (std::int32_t y = 0; y < fHeight; ++y)
    for (std::int32_t x = 0; x < fWidth; ++x)
      if (GetPixel(x, y) != 0) WidenBox(x, y);
}

// ---- exchange with images -------------------------------------------------------------

#include "imaging/container/ixbitmap.h"

void TIXBitmap::CopyFromTIXMask(TIXMask* Source) {
  if (!Source) {
    Fill(255);
    return;
  }
  const int bits = Source->BitsPerPixel();
  if (bits != 1 && bits != 8) return;
  if (!Allocate(Source->Width(), Source->Height(), bits == 1 ? ix1g : ix8g)) return;
  const std::size_t n = std::size_t(std::min<std::int64_t>(RowLen(), Source->Rowlen()));
  for (int y = 0; y < Height(); ++y) std::memcpy(GetScanLine(y), Source->GetScanLine(y), n);
  SetFull(Source->Full());
}

void TIXBitmap::CopyToTIXMask(TIXMask* Dest) {
  if (!Dest) return;
  const TIXPixelFormat pf = PixelFormat();
  if (pf == ix1g || pf == ix8g) {
    Dest->AllocateBits(Width(), Height(), pf == ix1g ? 1 : 8);
    const std::size_t n = std::size_t(std::min<std::int64_t>(RowLen(), Dest->Rowlen()));
    for (int y = 0; y < Height(); ++y) std::memcpy(Dest->GetScanLine(y), GetScanLine(y), n);
    Dest->SetFull(Full());
  } else if (pf == ix24RGB) {
    Dest->AllocateBits(Width(), Height(), 8);
    for (int y = 0; y < Height(); ++y) {
      const auto* px = reinterpret_cast<const TRGB*>(GetScanLine(y));
      std::uint8_t* m = Dest->GetScanLine(y);
      for (int x = 0; x < Width(); ++x) m[x] = std::uint8_t(IXRGBToGray(px[x]) >> 2);
    }
  }
}
