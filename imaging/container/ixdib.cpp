/*
 * Allocates, frees, copies and addresses the pixel blocks of the two bitmap classes. Rows are
 * padded to 32 bits and stored bottom-up, so logical row 0 lies at the end of the block.
 * TIXDibbitmap also fills a bitmap header to match its pixels and can copy itself to a TBitmap or
 * from another TIXDibbitmap; TIXWorkBitmap only manages raw memory through IXAutoAlloc and
 * IXAutoFree. Rows can be used only after an allocation has succeeded.
 */
#include "imaging/container/ixdib.h"

#include <cstring>
#include <new>

TIXDibbitmap::TIXDibbitmap() {
  fBitmapInfoHeader1.Header.biSize = 40;
  fBitmapInfoHeader1.Header.biPlanes = 1;
  fBitmapInfoHeader1.Header.biCompression = 0;
  // Entry 0 is black and entry 1 white, which matches ix1g, where a set bit is white.
  fBitmapInfoHeader1.Colors[0] = TRGBQuad{0, 0, 0, 0};
  fBitmapInfoHeader1.Colors[1] = TRGBQuad{255, 255, 255, 0};
}

TIXDibbitmap::~TIXDibbitmap() { FreeBits(); }

bool TIXDibbitmap::AllocateBits(std::uint32_t BmpWidth, std::uint32_t BmpHeight, std::uint32_t BmpBitCount) {
  if (BmpWidth == 0 || BmpHeight == 0) return false;
  FreeBits();
  // Capping the width at INT32_MAX keeps it positive in the cast to int; such a row is then
  // refused by the limit below.
  std::int64_t rl = IXCalcRowLen(int(std::min<std::uint32_t>(BmpWidth, INT32_MAX)), int(BmpBitCount), 32);
  std::int64_t size = rl * std::int64_t(BmpHeight);
  fWidth = BmpWidth;
  fHeight = BmpHeight;
  fBitCount = BmpBitCount;
  fRowLen = std::uint32_t(rl);
  // From here on a false result leaves the requested dimensions in place with no bits, so callers
  // must go by the result or by Bits.
  if (rl <= 0 || rl > INT32_MAX || size > INT32_MAX) return false;
  fBitmapInfoHeader1.Header.biBitCount = std::uint16_t(BmpBitCount);
  fBitmapInfoHeader1.Header.biWidth = std::int32_t(BmpWidth);
  fBitmapInfoHeader1.Header.biHeight = std::int32_t(BmpHeight);
  fBitmapInfoHeader1.Header.biSizeImage = std::uint32_t(size);
  // The trailing parentheses zero the block, so a new image starts black. The nothrow form turns
  // lack of memory into a false result instead of an exception.
  fBlock.reset(new (std::nothrow) std::uint8_t[std::size_t(size)]());
  if (!fBlock) return false;
  fBits = fBlock.get();
  return true;
}

void TIXDibbitmap::FreeBits() {
  fBlock.reset();
  fBits = nullptr;
  fWidth = fHeight = fBitCount = 0;
}

void TIXDibbitmap::CopyToTBitmap(TBitmap* Dest) {
  if (!Dest) return;
  Dest->SetSize(1, 1);
  Dest->SetPixelFormat(fBitCount == 1 ? pf1bit : pf24bit);
  Dest->SetSize(int(fWidth), int(fHeight));
  // Without bits Dest still gets the format and size, but no pixels are copied.
  if (!fBits) return;
  // The two bitmaps may pad their rows differently; copying the shorter length stays inside both.
  const auto n = std::size_t(std::min<std::int64_t>(fRowLen, Dest->RowLen()));
  for (int r = 0; r < int(fHeight); ++r) std::memcpy(Dest->ScanLine(r), GetScanLine(r), n);
}

std::uint8_t* TIXDibbitmap::GetScanLine(int Row) {
  if (!fBits) return nullptr;
  // With a height of 3, row 0 starts two row lengths into the block and row 2 at its beginning.
  // Row is not checked and must lie in 0..Height - 1.
  return fBits + (std::int64_t(fHeight) - 1 - Row) * fRowLen;
}

TIXPixelFormat TIXDibbitmap::GetPixelFormat() {
  return fBitCount == 1 ? ix1g : fBitCount == 24 ? ix24RGB : ixnull;
}

bool TIXDibbitmap::Allocate(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat) {
  if (ImageWidth <= 0 || ImageHeight <= 0) return false;
  if (ImagePixelFormat == ix1g) return AllocateBits(std::uint32_t(ImageWidth), std::uint32_t(ImageHeight), 1);
  if (ImagePixelFormat == ix24RGB) return AllocateBits(std::uint32_t(ImageWidth), std::uint32_t(ImageHeight), 24);
  return false;
}

void TIXDibbitmap::Assign(TIXBaseBitmap* Source) {
  auto* s = dynamic_cast<TIXDibbitmap*>(Source);
  // A source of another class, or a null one, changes nothing. Self-assignment must stop here
  // because AllocateBits would free the pixels about to be copied.
  if (!s || s == this) return;
  if (!AllocateBits(s->fWidth, s->fHeight, s->fBitCount)) return;
  // Equal width, height and depth give equal row lengths, so one copy moves all rows with their
  // padding.
  if (s->fBits) std::memcpy(fBits, s->fBits, std::size_t(fRowLen) * fHeight);
}

TIXWorkBitmap::TIXWorkBitmap(int BmpWidth, int BmpHeight, int BmpBitCount) {
  if (BmpWidth > 0 && BmpHeight > 0) AllocateBits(BmpWidth, BmpHeight, BmpBitCount);
}

TIXWorkBitmap::~TIXWorkBitmap() { FreeBits(); }

void TIXWorkBitmap::AllocateBits(int BmpWidth, int BmpHeight, int BmpBitCount) {
  if (BmpWidth == fWidth && BmpHeight == fHeight && BmpBitCount == fBitCount) return;
  FreeBits();
  fWidth = BmpWidth;
  fHeight = BmpHeight;
  fBitCount = BmpBitCount;
  std::int64_t rl = IXCalcRowLen(BmpWidth, BmpBitCount, 32);
  // The row length has to fit the int field fRowLen.
  if (rl <= 0 || BmpHeight <= 0 || rl > INT32_MAX) return;
  fRowLen = int(rl);
  void* p = IXAutoAlloc(rl * BmpHeight);
  fBits = static_cast<std::uint8_t*>(p);
}

void TIXWorkBitmap::FreeBits() {
  if (fBits) {
    void* p = fBits;
    IXAutoFree(p);
  }
  fBits = nullptr;
  fWidth = fHeight = fBitCount = fRowLen = 0;
}

// The leftmost pixel is the highest bit of its byte: col 10 is byte 1, mask 128 >> 2 = 32. Any
// nonzero value sets the bit. Neither row nor col is checked.
void TIXWorkBitmap::SetBit(int row, int col, int value) {
  std::uint8_t* p = GetScanline(row) + (col >> 3);
  const auto mask = std::uint8_t(128 >> (col & 7));
  if (value != 0) *p |= mask;
  else *p &= std::uint8_t(~mask);
}
