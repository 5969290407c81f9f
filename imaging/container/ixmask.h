#pragma once
/// TIXMask: a 1-bit or 8-bit plane of an image's size saying how strongly each
/// pixel is selected (1-bit: set = selected; 8-bit: 0 unselected .. 255 fully
/// selected). The processing operations restrict their work to it and write
/// their result back through it; codecs use it to carry transparency between
/// files and alpha channels; selections are drawn into it as rectangles,
/// ellipses and polygons.
///
/// The plane is allocated, zero-filled, on first use; AllocateBits only records
/// the geometry. Rows are stored bottom-up like a device-independent bitmap;
/// GetScanLine(Row) is image row Row. The mask keeps an inclusive bounding box of
/// the selected pixels (an upper bound; SyncRect makes it exact) and a Full flag
/// (exact after SyncFull), so that callers can skip work when nothing or
/// everything is selected.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixvcl.h"

class TIXBitmap;

class TIXMask {
 public:
  TIXMask();
  ~TIXMask();
  TIXMask(const TIXMask&) = delete;
  TIXMask& operator=(const TIXMask&) = delete;

  // ---- geometry ----
  /// Records the geometry (the plane follows on first use); box empty, Full false.
  void AllocateBits(std::int32_t Width, std::int32_t Height, std::int32_t BitsPerPixel);
  /// Drops the plane, the display plane and the geometry; the box and Full stay.
  void FreeBits();
  /// Changes the size keeping the top-left overlap of the pixels.
  void Resize(std::int32_t NewWidth, std::int32_t NewHeight);
  /// Copies geometry, plane, box and Full of Source; nullptr does nothing.
  void Assign(TIXMask* Source);
  /// A new mask of the same depth, nearest-neighbour resampled (sizes of at least 1).
  std::unique_ptr<TIXMask> CreateResampledMask(std::int32_t NewWidth, std::int32_t NewHeight);

  // ---- pixels and shapes ----
  /// Writes one pixel (y from the top); pixels outside are ignored.
  void SetPixel(std::int32_t x, std::int32_t y, std::int32_t Alpha);
  /// 1-bit: 0 or the bit's weight (128 shr (x mod 8)); 8-bit: 0..255; 0 outside.
  std::int32_t GetPixel(std::int32_t x, std::int32_t y);
  /// True when the plane exists and the pixel is selected.
  bool IsPointInside(std::int32_t x, std::int32_t y);
  /// Fills the inclusive rectangle (rows outside the mask land on its first or
  /// last row) and widens the box to it whatever Alpha is. On a 1-bit mask only
  /// Alpha 1 selects; any other value clears.
  void SetRectangle(const TRect& Rect, std::int32_t Alpha);
  void SetRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t Alpha);
  /// Filled ellipse of the given centre and size (1-bit: Alpha 1 selects).
  void SetEllipse(std::int32_t CenterX, std::int32_t CenterY, std::int32_t Width, std::int32_t Height,
                  std::int32_t Alpha);
  /// X of a point that separates the polygons of one DrawPolygon call.
  static constexpr std::int32_t kPolygonSeparator = 1048575;
  /// Fills the polygons of the first SelPolyCount points (runs split at points
  /// whose X is kPolygonSeparator; right and bottom edges exclusive), then
  /// SyncFull. A run that fills nothing empties the box.
  void DrawPolygon(std::int32_t Alpha, const std::vector<TPoint>& SelPoly, std::int32_t SelPolyCount);
  /// Every byte of the plane becomes Alpha; Full := Alpha = 255. The box is not changed.
  void Fill(std::int32_t Alpha);
  /// Clears the plane (when there is one) and empties the box.
  void Empty();
  /// True when the bounding box is empty.
  bool IsEmpty() const { return fX1 == kEmptyBox; }
  /// Address of image row Row; no bounds check.
  std::uint8_t* GetScanLine(std::int32_t Row);
  /// Recomputes the bounding box of the selected pixels.
  void SyncRect();
  /// Recomputes Full: true when every pixel is fully selected.
  void SyncFull();

  // ---- selection operations ----
  /// Selects what was unselected (with MaxVal) and unselects the rest; an empty
  /// selection stays empty. Partly selected pixels become unselected.
  void Negative(std::int32_t MaxVal);
  /// Keeps only the selected pixels inside the inclusive rectangle.
  void Intersect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  /// Restricts the mask by an ix8g / ix8p alpha image lying at (ox, oy).
  void CombineWithAlpha(TIXBitmap* SourceAlpha, std::int32_t ox, std::int32_t oy, bool SynchronizeBoundingRect);
  /// Moves the selected pixels by (ox, oy). Without CutSel the offset is reduced
  /// so that the box stays inside; with CutSel the part that would leave the mask
  /// is cut off. ox and oy come back as the offset really applied.
  void TranslateBitmap(std::int32_t& ox, std::int32_t& oy, bool CutSel);

  // ---- copying images through the mask ----
  /// Copies the selected pixels (8-bit masks blend by the mask value) from Source
  /// to Dest, both of one pixel format. dstonlymask / srconlymask: that image holds
  /// only the box, at its origin; otherwise it is image-sized. Pixels outside
  /// either image are skipped. With UseAlphaChannel, CopyIXBitmapAlpha follows.
  void CopyIXBitmap(TIXBitmap* Dest, TIXBitmap* Source, bool dstonlymask, bool srconlymask, bool UseAlphaChannel);
  /// Writes Dest's alpha channel over the box: Source's alpha (255 without one)
  /// where selected, limited by an 8-bit mask's value, 0 where unselected.
  void CopyIXBitmapAlpha(TIXBitmap* Dest, TIXBitmap* Source, bool dstonlymask, bool srconlymask);
  /// CopyIXBitmap's rule for platform bitmaps, both pf24bit or both pf1bit.
  void CopyBitmap(TBitmap* Dest, TBitmap* Source, bool dstonlymask, bool srconlymask);

  // ---- showing the selection ----
  // The mask rectangle (xMask, yMask, dxMask, dyMask) is shown scaled into the
  // rectangle (xDst, yDst, dxDst, dyDst) of a platform bitmap (the surface a
  // canvas draws on); writes outside the bitmap are skipped.

  /// Inverts the colour bytes of the bitmap (pf24bit, pf32bit, pfDevice; the bit
  /// of pf1bit) where a 1-bit mask is selected.
  void InvertCanvas(TBitmap* Dest, std::int32_t xDst, std::int32_t yDst, std::int32_t dxDst, std::int32_t dyDst,
                    std::int32_t xMask, std::int32_t yMask, std::int32_t dxMask, std::int32_t dyMask);
  /// Paints the border pixels of the selection in dashes of four pixels of Color1
  /// and Color2 that move with AniCounter (pf24bit, pf32bit, pfDevice). actualRect,
  /// when given, receives the rectangle inside the border.
  void DrawOutline(TBitmap* Dest, std::int32_t xDst, std::int32_t yDst, std::int32_t dxDst, std::int32_t dyDst,
                   std::int32_t xMask, std::int32_t yMask, std::int32_t dxMask, std::int32_t dyMask,
                   std::int32_t AniCounter, TColor Color1, TColor Color2, TRect* actualRect);
  /// Marks the unselected area of a pf24bit bitmap: AlphaBlend -1 draws a gray
  /// checkerboard, 0..255 blends Color in by AlphaBlend / 255.
  void DrawOuter(TBitmap* Dest, std::int32_t xDst, std::int32_t yDst, std::int32_t dxDst, std::int32_t dyDst,
                 std::int32_t xMask, std::int32_t yMask, std::int32_t dxMask, std::int32_t dyMask,
                 std::int32_t AlphaBlend, TColor Color);

  // ---- properties ----
  std::int32_t Width() const { return fWidth; }
  std::int32_t Height() const { return fHeight; }
  std::int32_t BitsPerPixel() const { return fBitsperpixel; }
  std::int64_t Rowlen() const { return fRowlen; }
  /// The plane, allocated on first use.
  std::uint8_t* Bits();
  bool Full() const { return fFull; }
  void SetFull(bool Value) { fFull = Value; }
  std::int32_t X1() const { return fX1; }
  std::int32_t Y1() const { return fY1; }
  std::int32_t X2() const { return fX2; }
  std::int32_t Y2() const { return fY2; }
  void SetX1(std::int32_t Value) { fX1 = Value; }
  void SetY1(std::int32_t Value) { fY1 = Value; }
  void SetX2(std::int32_t Value) { fX2 = Value; }
  void SetY2(std::int32_t Value) { fY2 = Value; }

 private:
  static constexpr std::int32_t kEmptyBox = 2147483647;
  /// Mask columns x1..x2 and rows y1..y2 of a copy through the mask; the source
  /// pixel of mask pixel (x, y) is (x - sox, y - soy), the destination's (x - dox, y - doy).
  struct TCopyRegion {
    std::int32_t x1, y1, x2, y2, sox, soy, dox, doy;
  };

  void EnsureBits();
  void EmptyBox();
  void ClampBox();
  void WidenBox(std::int32_t x, std::int32_t y);
  bool IsSelected(const std::uint8_t* Row, std::int32_t x) const;
  /// Fills x1..x2 of row y (clamped into the mask); the number of pixels written.
  std::int64_t SetHorizLine(std::int32_t Alpha, std::int64_t x1, std::int64_t x2, std::int64_t y);
  std::int64_t FillPolygon(std::int32_t Alpha, const TPoint* Points, std::int32_t Count);
  bool GetCopyRegion(std::int32_t SrcWidth, std::int32_t SrcHeight, std::int32_t DstWidth, std::int32_t DstHeight,
                     bool dstonlymask, bool srconlymask, TCopyRegion& R) const;
  /// Stretches the mask rectangle into the display plane (dxDst x dyDst); false
  /// when the rectangles are degenerate.
  bool IXStretchMaskRegion(std::int32_t dxDst, std::int32_t dyDst, std::int32_t xMask, std::int32_t yMask,
                           std::int32_t dxMask, std::int32_t dyMask);
  /// 14-bit fixed-point step of dMask mask pixels over dDst destination pixels.
  static std::int64_t TmpStep(std::int32_t dMask, std::int32_t dDst);
  bool TmpSelected(std::int32_t c, std::int32_t r) const;
  void FreeTmpBmp();

  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
  std::int32_t fBitsperpixel = 0;
  std::int64_t fRowlen = 0;
  std::vector<std::uint8_t> fBits;
  std::int32_t fX1 = kEmptyBox, fY1 = kEmptyBox, fX2 = 0, fY2 = 0;
  // Display plane of DrawOutline / DrawOuter, kept while the destination size stays.
  std::vector<std::uint8_t> fTmpBmp;
  std::int32_t fTmpBmpWidth = 0, fTmpBmpHeight = 0;
  std::vector<std::uint8_t*> fTmpBmpScanline;
  bool fFull = false;
};
