/*
 * Defines a packed bitmap header and two classes that each own one block of pixel memory.
 * TIXDibbitmap implements the TIXBaseBitmap interface, so code written against that base can
 * allocate it and walk its rows, while BitmapInfo and Bits give drawing code the header and pixels
 * together. TIXWorkBitmap has no base class and hands out typed pointers straight into its rows.
 * Both must be allocated before a row is used, and neither can be copied, since a copied pointer
 * would give one block two owners.
 */
#pragma once
/// Two plain bitmaps beside TIXBitmap: TIXDibbitmap, a 1- or 24-bit device-independent
/// pixel block for drawing code, and TIXWorkBitmap, a bare buffer of typed elements
/// for intermediate images. Both keep their rows bottom-up.
#include <cstdint>
#include <memory>

#include "imaging/container/ixbitmap.h"

#pragma pack(push, 1)
// Has the field order of the Windows BITMAPINFOHEADER. A positive biHeight means rows run
// bottom-up, which is how the pixels are stored here.
struct TBitmapInfoHeader {
  std::uint32_t biSize;
  std::int32_t biWidth;
  std::int32_t biHeight;
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  std::uint32_t biCompression;
  std::uint32_t biSizeImage;
  std::int32_t biXPelsPerMeter;
  std::int32_t biYPelsPerMeter;
  std::uint32_t biClrUsed;
  std::uint32_t biClrImportant;
};
/// The 40-byte header followed by a colour table of two entries.
struct TBitmapInfoHeader256 {
  TBitmapInfoHeader Header;
  // Colours for bit values 0 and 1 of a 1-bit image; 24-bit pixels hold their colour directly and
  // need no table.
  TRGBQuad Colors[2];
};
#pragma pack(pop)
// Drawing code relies on this exact layout, and the constructor writes the same 40 into biSize.
static_assert(sizeof(TBitmapInfoHeader) == 40);

// A block of 1-bit or 24-bit pixels behind the TIXBaseBitmap interface. It has no palette, so the
// palette getters return empty answers and the setters do nothing.
class TIXDibbitmap : public TIXBaseBitmap {
 public:
  TIXDibbitmap();
  ~TIXDibbitmap() override;
  TIXDibbitmap(const TIXDibbitmap&) = delete;
  TIXDibbitmap& operator=(const TIXDibbitmap&) = delete;

  /// False at once for a zero size (the present bits stay).
  bool AllocateBits(std::uint32_t BmpWidth, std::uint32_t BmpHeight, std::uint32_t BmpBitCount);
  void FreeBits();
  void CopyToTBitmap(TBitmap* Dest);

  // Row 0 is the top of the image; nullptr while there are no bits.
  std::uint8_t* GetScanLine(int Row) override;
  int GetBitCount() override { return int(fBitCount); }
  int GetHeight() override { return int(fHeight); }
  int GetWidth() override { return int(fWidth); }
  // Depths other than 1 and 24 are reported as ixnull.
  TIXPixelFormat GetPixelFormat() override;
  std::int64_t GetRowLen() override { return fRowLen; }
  TRGB* GetPaletteBuffer() override { return nullptr; }
  TRGB GetPalette(int) override { return TRGB{0, 0, 0}; }
  void SetPalette(int, TRGB) override {}
  int GetPaletteLength() override { return 0; }
  // Accepts ix1g and ix24RGB with positive sizes; anything else returns false and keeps the
  // present image.
  bool Allocate(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat) override;
  void Assign(TIXBaseBitmap* Source) override;
  void CopyPaletteTo(TIXBaseBitmap*) override {}

  int Width() const { return int(fWidth); }
  int Height() const { return int(fHeight); }
  int BitCount() const { return int(fBitCount); }
  std::int64_t Rowlen() const { return fRowLen; }
  std::uint8_t* Bits() const { return fBits; }
  // AllocateBits writes the size fields once its limits are passed, and FreeBits leaves them
  // unchanged, so check Bits before drawing with this header.
  const TBitmapInfoHeader256& BitmapInfo() const { return fBitmapInfoHeader1; }

 private:
  std::uint32_t fWidth = 0, fHeight = 0;
  std::uint32_t fBitCount = 0;
  std::uint32_t fRowLen = 0;
  TBitmapInfoHeader256 fBitmapInfoHeader1{};
  // Points to the start of fBlock and must be reset together with it.
  std::uint8_t* fBits = nullptr;
  std::unique_ptr<std::uint8_t[]> fBlock;  // owns fBits
};

// A buffer whose element type is chosen by the caller through the accessor used. BmpBitCount must
// fit that type: 8 for bytes, 16 for words, 24 for TRGB, 32 for float or int, 64 for double.
// Nothing checks this.
class TIXWorkBitmap {
 public:
  TIXWorkBitmap(int BmpWidth, int BmpHeight, int BmpBitCount);
  ~TIXWorkBitmap();
  TIXWorkBitmap(const TIXWorkBitmap&) = delete;
  TIXWorkBitmap& operator=(const TIXWorkBitmap&) = delete;

  /// Nothing when all three equal the current values; a failed allocation leaves Bits nullptr.
  void AllocateBits(int BmpWidth, int BmpHeight, int BmpBitCount);
  void FreeBits();
  // With a height of 4, row 0 lies three row lengths into the buffer. There is no check for a
  // missing buffer or a row out of range. The 64-bit product lets buffers exceed 2 GB.
  std::uint8_t* GetScanline(int row) const { return fBits + std::int64_t(fRowLen) * (fHeight - row - 1); }
  std::uint8_t* GetPByte(int row, int col) const { return GetScanline(row) + col; }
  // col counts elements, not bytes, so each typed accessor scales it by its element size; column 5
  // starts at byte 10 here and at byte 40 for doubles.
  std::uint16_t* GetPWord(int row, int col) const { return reinterpret_cast<std::uint16_t*>(GetScanline(row) + 2 * std::int64_t(col)); }
  TRGB* GetPRGB(int row, int col) const { return reinterpret_cast<TRGB*>(GetScanline(row) + 3 * std::int64_t(col)); }
  float* GetPSingle(int row, int col) const { return reinterpret_cast<float*>(GetScanline(row) + 4 * std::int64_t(col)); }
  std::int32_t* GetPInteger(int row, int col) const { return reinterpret_cast<std::int32_t*>(GetScanline(row) + 4 * std::int64_t(col)); }
  double* GetPDouble(int row, int col) const { return reinterpret_cast<double*>(GetScanline(row) + 8 * std::int64_t(col)); }
  void SetBit(int row, int col, int value);

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  int BitCount() const { return fBitCount; }
  int Rowlen() const { return fRowLen; }
  std::uint8_t* Bits() const { return fBits; }

 private:
  int fWidth = 0, fHeight = 0;
  int fBitCount = 0;
  // Bytes per row including the padding to 32 bits, so it can exceed the bytes the pixels need.
  int fRowLen = 0;
  // Obtained from IXAutoAlloc and returned with IXAutoFree, so it must not be released with
  // delete.
  std::uint8_t* fBits = nullptr;
};
