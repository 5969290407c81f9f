#pragma once
/// TIXMask: a 1-bit or 8-bit plane of an image's size saying how strongly each
/// pixel is selected (8-bit: 0 unselected .. 255 fully selected). Codecs use it to
/// carry transparency between files and alpha channels.
///
/// The plane is allocated, zero-filled, on first use; AllocateBits only records
/// the geometry. Rows are stored bottom-up; GetScanLine(Row) is image row Row.
#include <cstdint>
#include <vector>

class TIXMask {
 public:
  TIXMask();
  ~TIXMask();
  TIXMask(const TIXMask&) = delete;
  TIXMask& operator=(const TIXMask&) = delete;

  /// Records the geometry (the plane follows on first use); box empty, Full false.
  void AllocateBits(std::int32_t Width, std::int32_t Height, std::int32_t BitsPerPixel);
  /// Drops the plane and the geometry; the box and Full stay.
  void FreeBits();
  /// Every byte of the plane becomes Alpha; Full := Alpha = 255. The box is not changed.
  void Fill(std::int32_t Alpha);
  /// Writes one pixel (y from the top); pixels outside are ignored.
  void SetPixel(std::int32_t x, std::int32_t y, std::int32_t Alpha);
  /// 1-bit: 0 or the bit's weight; 8-bit: 0..255; 0 outside.
  std::int32_t GetPixel(std::int32_t x, std::int32_t y);
  /// Address of image row Row; no bounds check.
  std::uint8_t* GetScanLine(std::int32_t Row);
  /// Recomputes Full: true when every pixel is fully selected.
  void SyncFull();
  /// Recomputes the bounding box of the selected pixels.
  void SyncRect();
  /// True when the bounding box is empty.
  bool IsEmpty() const { return fX1 == kEmptyBox; }

  std::int32_t Width() const { return fWidth; }
  std::int32_t Height() const { return fHeight; }
  std::int32_t BitsPerPixel() const { return fBitsperpixel; }
  std::int64_t Rowlen() const { return fRowlen; }
  std::uint8_t* Bits();
  bool Full() const { return fFull; }
  void SetFull(bool Value) { fFull = Value; }
  std::int32_t X1() const { return fX1; }
  std::int32_t Y1() const { return fY1; }
  std::int32_t X2() const { return fX2; }
  std::int32_t Y2() const { return fY2; }

 private:
  static constexpr std::int32_t kEmptyBox = 2147483647;
  void EnsureBits();
  void EmptyBox();
  void WidenBox(std::int32_t x, std::int32_t y);

  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
  std::int32_t fBitsperpixel = 0;
  std::int64_t fRowlen = 0;
  std::vector<std::uint8_t> fBits;
  std::int32_t fX1 = kEmptyBox, fY1 = kEmptyBox, fX2 = 0, fY2 = 0;
  bool fFull = false;
};
