#pragma once
/// TIXMask: an 8-bit (or 1-bit) transparency mask that readers hand back beside
/// the image, and its transfer into a bitmap's alpha channel.
#include <cstdint>
#include <vector>

class TIXBitmap;

class TIXMask {
 public:
  TIXMask() = default;
  TIXMask(const TIXMask&) = delete;
  TIXMask& operator=(const TIXMask&) = delete;

  /// Gives the mask that size (values 0); Bits is 1 or 8. False, and an empty
  /// mask, when the memory cannot be had or the size is not positive.
  bool AllocateBits(int Width, int Height, int Bits);
  void FreeBits();
  /// Sets every value; Full becomes Value == 255.
  void Fill(int Value);
  /// Sets one value (y counted from the top); positions outside are ignored.
  /// Full stays true only while every value set is 255.
  void SetPixel(int x, int y, int Value);
  /// The value at a position (0 or 255 for a 1-bit mask; 0 outside).
  int GetPixel(int x, int y) const;
  /// Row Row (0 = top) for direct writing, nullptr outside.
  std::uint8_t* GetScanLine(int Row);
  /// Recomputes Full from the values.
  void SyncFull();
  /// Recomputes the bounding box of the non-zero values (X1 > X2 when there is none).
  void SyncRect();
  /// True when every value is 0.
  bool IsEmpty() const;

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  int BitsPerPixel() const { return fBits; }
  std::int64_t RowLen() const { return fRowLen; }
  bool Full() const { return fFull; }
  int X1() const { return fX1; }
  int Y1() const { return fY1; }
  int X2() const { return fX2; }
  int Y2() const { return fY2; }

 private:
  int fWidth = 0, fHeight = 0, fBits = 8;
  std::int64_t fRowLen = 0;
  bool fFull = false;
  int fX1 = 0, fY1 = 0, fX2 = -1, fY2 = -1;
  std::vector<std::uint8_t> fBitsData;
};

/// Makes the mask the bitmap's alpha channel (8-bit values; a 1-bit mask as 0 and
/// 255). Nothing when the sizes differ or either is empty.
void IXMaskToAlphaChannel(TIXMask& Mask, TIXBitmap& Bitmap);
