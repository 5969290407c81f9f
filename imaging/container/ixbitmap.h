#pragma once
/// TIXBitmap, the image of the whole imaging core: eleven pixel formats, pixels in
/// one memory block, in row fragments, in a self-deleting temporary file or in a
/// platform bitmap, and an alpha channel held as a second (ix8g) TIXBitmap.
///
/// Rows are reached only through GetScanLine (row 0 = top row). A row of a
/// file-backed image stays valid only until the next GetScanLine on that image;
/// code that needs several rows at once uses GetRow / FreeRow.
///
/// Properties of the class are methods: X() reads, SetX(v) writes.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixvcl.h"

class TIXFileBuffer;
class TIXBitmap;
class TIXDibbitmap;
class TIXMask;
class TIOParamBlock;
class TIXCanvas;

/// How a rendered source pixel combines with the destination pixel (BlendPixel).
/// The ordinals are part of the interface: never reorder.
enum TIXRenderOperation : std::uint8_t {
  ixlNormal, ixlAdd, ixlSub, ixlDiv, ixlMul, ixlOR, ixlAND, ixlXOR, ixlMAX, ixlMIN, ixlAverage, ixlScreen,
  ixlNegation, ixlExclusion, ixlOverlay, ixlHardLight, ixlSoftLight, ixlXFader, ixlColorEdge, ixlColorBurn,
  ixlInverseColorDodge, ixlInverseColorBurn, ixlSoftDodge, ixlSoftBurn, ixlReflect, ixlGlow, ixlFreeze, ixlEat,
  ixlSubtractive, ixlInterpolation, ixlStamp, ixlRed, ixlGreen, ixlBlue, ixlHue, ixlSaturation, ixlColor,
  ixlLuminosity, ixlStereoBW, ixlStereoColor, ixlStereoColorDubois, ixlStereoEven, ixlStereoOdd, ixlLuminosity2
};
constexpr int IXRenderOperationCount = 44;

/// Replaces *Dst by its combination with *Src under Operation; Row (the destination
/// row) matters only to the stereo interlace operations. Other values leave *Dst alone.
void BlendPixel(const TRGB* Src, TRGB* Dst, TIXRenderOperation Operation, int Row);

/// The contrast factor of a Contrast setting: Contrast / 10 + 1, or 1 - sqrt(-Contrast) / 10 below 0.
double IXContrastFactor(int Contrast);

/// What a row renderer is asked to draw: destination rows y1..y2 and columns x1..x2
/// (inclusive) of the scanline table, fed by source row YLUT[y - yDst] and column
/// XLUT[x - xDst]; the tables are empty for an unscaled ix24RGB copy.
struct TIXRenderRowArgs {
  std::uint8_t* const* Scanlines = nullptr;
  std::int64_t DestRowLen = 0;
  double Opacity = 1;
  TIXRenderOperation RenderOperation = ixlNormal;
  bool SolidBackground = false;
  int yStep = 16384, xStep = 16384;
  int y2 = -1, x2 = -1, y1 = 0, x1 = 0;
  int yDst = 0, xDst = 0, ySrc = 0, xSrc = 0;
  const int* YLUT = nullptr;
  const int* XLUT = nullptr;
  bool UseAlpha = false;
  int Transparency = 255;
};

/// The abstract bitmap: the 13 operations every bitmap kind implements.
class TIXBaseBitmap {
 public:
  virtual ~TIXBaseBitmap() = default;

  virtual std::uint8_t* GetScanLine(int Row) = 0;
  virtual int GetBitCount() = 0;
  virtual int GetHeight() = 0;
  virtual int GetWidth() = 0;
  virtual TIXPixelFormat GetPixelFormat() = 0;
  virtual std::int64_t GetRowLen() = 0;
  virtual TRGB* GetPaletteBuffer() = 0;
  virtual TRGB GetPalette(int index) = 0;
  virtual void SetPalette(int index, TRGB Value) = 0;
  virtual int GetPaletteLength() = 0;
  virtual bool Allocate(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat) = 0;
  virtual void Assign(TIXBaseBitmap* Source) = 0;
  virtual void CopyPaletteTo(TIXBaseBitmap* Dest) = 0;

  std::uint8_t* ScanLine(int Row) { return GetScanLine(Row); }
  TIXDataAccess Access() const { return fAccess; }
  void SetAccess(TIXDataAccess Value) { fAccess = Value; }

 protected:
  TIXDataAccess fAccess = ixdRead | ixdWrite;
};

/// Sets the access of a bitmap for a scope and restores it, also on errors.
class TIXAccessScope {
 public:
  TIXAccessScope(TIXBaseBitmap* B, TIXDataAccess A) : fB(B), fSaved(B->Access()) { B->SetAccess(A); }
  ~TIXAccessScope() { fB->SetAccess(fSaved); }
  TIXAccessScope(const TIXAccessScope&) = delete;
  TIXAccessScope& operator=(const TIXAccessScope&) = delete;

 private:
  TIXBaseBitmap* fB;
  TIXDataAccess fSaved;
};

/// Supplier of a virtual image's rows. Nothing in this system makes an image
/// virtual; the image only honours a provider when one is set.
class TIXVirtualBitmapRenderer {
 public:
  virtual ~TIXVirtualBitmapRenderer() = default;
  virtual void Render(TIXBitmap* Container, std::uint8_t** DestScanlines, int DestX1, int DestY1, int DestX2,
                      int DestY2, const int* SrcCols, const int* SrcRows, int Transparency,
                      TIXRenderOperation RenderOperation, double Opacity) = 0;
  virtual std::uint8_t* GetSegment(TIXBitmap* Container, int Row, int Col, int Width) = 0;
};

/// Allocator of image blocks: below 1 MiB from the heap, from 1 MiB up (or when the
/// heap fails) zero-filled system memory; nullptr when no memory can be had.
void* IXAutoAlloc(std::int64_t Size);
/// Frees a block of IXAutoAlloc through the allocator that served it; P := nullptr.
void IXAutoFree(void*& P);
/// Keeps up to Blocks freed system blocks of IXAutoAlloc (at most 64) for later
/// allocations of about their size, which get them zero-filled instead of fresh
/// memory; 0, the default, keeps none and frees what is kept.
void IXSetBlockReuse(int Blocks);
/// A heap block, nullptr on failure (no exception).
void IXGetMemNil(void*& P, std::int64_t Size);

class TIXBitmap : public TIXBaseBitmap {
 public:
  TIXBitmap();
  TIXBitmap(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat);
  /// Loads the file through the input/output front door (see Read).
  TIXBitmap(const std::string& FileName, TIOParamBlock* IOParams);
  TIXBitmap(const void* Buffer, int BufferSize, int Format);
  explicit TIXBitmap(TIXBitmap* image);
  /// A copy of the inclusive rectangle of image.
  TIXBitmap(TIXBitmap* image, const TRect& Rect);
  /// A copy of the inclusive rectangle of a platform bitmap.
  TIXBitmap(TBitmap* image, const TRect& Rect);
  static std::unique_ptr<TIXBitmap> CreateAsAlphaChannel(int ImageWidth, int ImageHeight, TIXLocation ImageLocation);
  ~TIXBitmap() override;
  TIXBitmap(const TIXBitmap&) = delete;
  TIXBitmap& operator=(const TIXBitmap&) = delete;

  // ---- persistence ----
  // These five and the two loading constructors are defined with the input/output
  // front door (imaging/io), over a temporary TImageIO bound to this image.
  /// True when the load failed or was aborted.
  bool Read(const std::string& FileName, TIOParamBlock* IOParams = nullptr);
  bool Read(TStream* Stream, TIOParamBlock* IOParams = nullptr);
  bool Read(const void* Buffer, int BufferSize, int Format, TIOParamBlock* IOParams = nullptr);
  /// True when the save succeeded.
  bool Write(const std::string& FileName, TIOParamBlock* IOParams = nullptr);
  bool Write(TStream* Stream, int FileType, TIOParamBlock* IOParams = nullptr);

  // ---- the abstract operations ----
  std::uint8_t* GetScanLine(int Row) override;
  int GetBitCount() override;
  int GetHeight() override;
  int GetWidth() override;
  TIXPixelFormat GetPixelFormat() override;
  std::int64_t GetRowLen() override;
  TRGB* GetPaletteBuffer() override;
  TRGB GetPalette(int index) override;
  void SetPalette(int index, TRGB Value) override;
  int GetPaletteLength() override;
  /// False (and a 0 x 0 image) when no storage can be had; never raises for a
  /// bad size, ixnull or an allocation failure.
  bool Allocate(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat) override;
  /// Allocate, then every pixel byte 0. Storage that comes zero-filled (system
  /// blocks, temporary files) is not written over, so rows a reader never
  /// reaches cost no memory.
  bool AllocateCleared(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat);
  /// A TIXBitmap source: full copy with settings; anything else: nothing.
  void Assign(TIXBaseBitmap* Source) override;
  void CopyPaletteTo(TIXBaseBitmap* Dest) override;

  // ---- properties ----
  int Width() { return GetWidth(); }
  int Height() { return GetHeight(); }
  TIXPixelFormat PixelFormat() { return GetPixelFormat(); }
  int BitCount() { return GetBitCount(); }
  int ChannelCount() { return GetChannelCount(); }
  int GetChannelCount();
  std::int64_t RowLen() { return GetRowLen(); }
  std::int64_t Rowlen() { return GetRowLen(); }
  void SetWidth(int Value);
  void SetHeight(int Value);
  /// Converts the pixels (nothing when Value is the current format).
  void SetPixelFormat(TIXPixelFormat Value);
  std::uint8_t* Memory() const { return fMemory; }
  const std::vector<std::uint8_t*>& TBitmapScanlines() const { return fBitmapScanlines; }
  bool EncapsulatedFromTBitmap() const { return fEncapsulatedFromTBitmap; }
  bool EncapsulatedFromMemory() const { return fEncapsulatedFromMemory; }
  bool Full() const { return fFull; }
  void SetFull(bool Value) { fFull = Value; }
  std::int64_t MinFileSize() const { return fMinFileSize; }
  void SetMinFileSize(std::int64_t Value) { fMinFileSize = Value; }
  TIXDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
  void SetDefaultDitherMethod(TIXDitherMethod Value) { fDefaultDitherMethod = Value; }
  double BlackValue() const { return fBlackValue; }
  void SetBlackValue(double Value) { fBlackValue = Value; }
  double WhiteValue() const { return fWhiteValue; }
  void SetWhiteValue(double Value) { fWhiteValue = Value; }
  int Contrast() const { return fContrast; }
  void SetContrast(int Value) { fContrast = Value; }
  int PaletteUsed() const { return fPaletteUsed; }
  void SetPaletteUsed(int Value) { fPaletteUsed = Value; }
  TIXMemoryAllocator MemoryAllocator() const { return fMemoryAllocator; }
  /// Only while the image holds no memory block.
  void SetMemoryAllocator(TIXMemoryAllocator Value) { fMemoryAllocator = Value; }
  void* UndoInfo() const { return fUndoInfo; }
  void SetUndoInfo(void* Value) { fUndoInfo = Value; }
  const TIXRenderVirtualPixel& OnRenderVirtualPixel() const { return fOnRenderVirtualPixel; }
  void SetOnRenderVirtualPixel(TIXRenderVirtualPixel Value) { fOnRenderVirtualPixel = std::move(Value); }
  /// The alpha channel, created fully opaque on first access (nullptr for an alpha channel).
  TIXBitmap* AlphaChannel() { return GetAlphaChannel(); }
  TIXBitmap* GetAlphaChannel();
  /// Adopts Value as the alpha channel; the previous channel is handed back to the caller.
  std::unique_ptr<TIXBitmap> SetAlphaChannel(std::unique_ptr<TIXBitmap> Value);
  TIXBitmap* AlphaChannelOpt() const { return fAlphaChannel.get(); }
  bool HasAlphaChannel() const { return GetHasAlphaChannel(); }
  bool GetHasAlphaChannel() const { return fAlphaChannel != nullptr; }
  bool IsAlpha() const { return fIsAlpha; }
  TIXLocation Location() const { return fLocation; }
  /// Moves the pixels to another kind of storage (which Allocate may overrule by size).
  /// False, with the image left where it was, when the new storage cannot be had.
  bool SetLocation(TIXLocation Value);
  TIXBitmapOrigin Origin() const { return fOrigin; }
  /// Reverses the stored rows; the picture seen through GetScanLine stays the same.
  void SetOrigin(TIXBitmapOrigin Value);
  /// Moves the image to platform-bitmap storage and returns that bitmap.
  TBitmap* VclBitmap() { return GetVclBitmap(); }
  TBitmap* GetVclBitmap();
  void SetVclBitmap(TBitmap* Value) { fBitmap = Value; }
  int BitAlignment() const { return fBitAlignment; }
  void SetBitAlignment(int Value);
  int CanvasCurrentAlpha() const { return fCanvasCurrentAlpha; }
  void SetCanvasCurrentAlpha(int Value);
  int FragmentsCount() const { return fFragmentsCount; }
  bool IsVirtual() const { return GetIsVirtual(); }
  bool GetIsVirtual() const { return bool(fOnRenderVirtualPixel) || fVirtualBitmapProvider != nullptr; }
  TIXVirtualBitmapRenderer* VirtualBitmapProvider() const { return fVirtualBitmapProvider.get(); }
  void SetVirtualBitmapProvider(std::unique_ptr<TIXVirtualBitmapRenderer> Value);
  /// Full name of the temporary file of a file-backed image ("" otherwise).
  std::string TempFileName() const;

  // ---- storage and rows ----
  /// Releases everything the image holds; keeps PixelFormat, Location, Origin,
  /// BitAlignment and the settings.
  void FreeImage(bool freeAlpha);
  bool IsEmpty();
  /// Like GetScanLine, but a file-backed row stays valid until FreeRow(Row) or FreeImage.
  std::uint8_t* GetRow(int Row);
  void FreeRow(int Row);
  /// GetScanLine(Row) + (BitCount div 8) x Col (the row start for ix1g).
  std::uint8_t* GetSegment(int Row, int Col, int Width);
  /// Makes a caller's block the store without copying; the block stays the caller's.
  void EncapsulateMemory(void* mem, int bmpWidth, int bmpHeight, TIXPixelFormat bmpPixelFormat, bool DoFreeImage,
                         TIXBitmapOrigin Origin);
  /// Makes a caller's platform bitmap the store without copying.
  void EncapsulateTBitmap(TBitmap* obj, bool DoFreeImage);
  /// Hands the whole image to Target and leaves this one empty.
  void SwitchTo(TIXBitmap* Target);
  void UpdateFromTBitmap();
  /// Row length of an encapsulated caller's block (its owner may lay rows out wider).
  void SetEncapsulatedRowLen(std::int64_t Value);

  // ---- alpha ----
  /// With Merge on an ix24RGB image, blends every pixel over the background first.
  void RemoveAlphaChannel(bool Merge = false, TColor BackgroundColor = 0);
  /// Makes this image a copy of the mask (ix1g or ix8g); nullptr fills it with 255.
  void CopyFromTIXMask(TIXMask* Source);
  /// Makes the mask a copy of this ix1g or ix8g image (ix24RGB: gray shr 2).
  void CopyToTIXMask(TIXMask* Dest);

  // ---- pixels ----
  bool GetPixels_ix1g(int x, int y);
  void SetPixels_ix1g(int x, int y, bool Value);
  std::uint8_t GetPixels_ix8(int x, int y);
  void SetPixels_ix8(int x, int y, std::uint8_t Value);
  std::uint16_t GetPixels_ix16g(int x, int y);
  void SetPixels_ix16g(int x, int y, std::uint16_t Value);
  TRGB GetPixels_ix24RGB(int x, int y);
  void SetPixels_ix24RGB(int x, int y, TRGB Value);
  TRGBA GetPixels_ix32RGB(int x, int y);
  void SetPixels_ix32RGB(int x, int y, TRGBA Value);
  float GetPixels_ix32f(int x, int y);
  void SetPixels_ix32f(int x, int y, float Value);
  TCMYK GetPixels_ixCMYK(int x, int y);
  void SetPixels_ixCMYK(int x, int y, TCMYK Value);
  TCIELab GetPixels_ixCIELab(int x, int y);
  void SetPixels_ixCIELab(int x, int y, TCIELab Value);
  TRGB48 GetPixels_ix48RGB(int x, int y);
  void SetPixels_ix48RGB(int x, int y, TRGB48 Value);
  TRGB* GetPPixels_ix24RGB(int x, int y);
  TRGBA* GetPPixels_ix32RGB(int x, int y);
  TRGB48* GetPPixels_ix48RGB(int x, int y);
  /// The pixel's colour whatever the format.
  TRGB GetPixels(int x, int y);
  /// Stores the colour converted to the pixel format (nothing for ix8p).
  void SetPixels(int x, int y, TRGB value);
  std::uint8_t GetAlpha(int x, int y);
  void SetAlpha(int x, int y, std::uint8_t Value);

  // ---- whole image ----
  void Fill(double Value);
  /// Inclusive rectangle, clipped to the image.
  void FillRect(int x1, int y1, int x2, int y2, double Value);
  int GetChannelOffset(int idx) const;
  void SetChannelOffset(int idx, int value);
  bool EnableChannelOffset() const { return fEnableChannelOffset; }
  void SyncFull();
  bool IsAllBlack();
  bool IsGrayScale();
  void AutoCalcBWValues();
  void StretchValues();
  void FixContrast();
  void FixChannelOffset();
  void SynchronizeRGBA(bool RGBAtoAlpha);

  // ---- copies and conversion ----
  /// Size, pixel format, pixels and palette only; keeps this image's alpha channel and settings.
  void AssignImage(TIXBitmap* Source);
  /// This image, allocated at Source's size in the wanted format, receives Source's
  /// pixels converted. Conversions via ix24RGB leave Source in ix24RGB.
  void CopyAndConvertFormat(TIXBitmap* Source);
  /// Copies a rectangle into Dest, clipped to both images; no palette, no alpha.
  void CopyRectTo(TIXBitmap* Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight);
  /// Dest's alpha rectangle keeps the larger of its own and this image's alpha.
  void MergeAlphaRectTo(TIXBitmap* Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight);
  void CopyFromMemory(const void* SrcBuffer, int SrcWidth, int SrcHeight, TIXPixelFormat SrcPixelFormat,
                      TIXBitmapOrigin SrcOrigin, int SrcRowLen);
  /// Raises EIXBitmapError for ixCMYK, ix48RGB and ixCIELab.
  void CopyToTBitmap(TBitmap* Dest);
  void CopyFromTBitmap(TBitmap* Source);
  void Assign(TBitmap* Source) { CopyFromTBitmap(Source); }
  void CopyFromTDibBitmap(TIXDibbitmap* Source);
  void MergeFromTDibBitmap(TIXDibbitmap* Source, int x, int y);
  void CopyToTDibBitmap(TIXDibbitmap* Dest, int source_x, int source_y, int sourceWidth, int sourceHeight);
  /// A packed DIB (40-byte header, colour table, bottom-up rows) is a plain memory block here.
  /// Bits empty: the rows follow the header and colour table.
  void CopyFromDIB(std::span<const std::uint8_t> DIB, std::span<const std::uint8_t> Bits = {});
  std::vector<std::uint8_t> CreateDIB();
  /// x1 .. x2 - 1, y1 .. y2 - 1 (x2 or y2 0: up to the width or height).
  std::vector<std::uint8_t> CreateDIB(int x1, int y1, int x2, int y2);

  // ---- size and geometry ----
  void Resize(int NewWidth, int NewHeight, double BackgroundValue, int AlphaValue, TIXHAlign HorizAlign,
              TIXVAlign VertAlign);
  void MoveRegion(int x1, int y1, int x2, int y2, int DstX, int DstY, double BackgroundValue, bool FillSource);
  void Flip(TFlipDir Dir);
  void Rotate(double Angle, bool AntiAlias, TIXAntialiasMode AntialiasMode, TColor BackgroundColor);
  void RotateEx(double Angle, bool AntiAlias, TIXAntialiasMode AntialiasMode, TColor BackgroundColor,
                const TIXProgressEvent& OnProgress, void* Sender);
  void Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool bMaintainAspectRatio);

  // ---- drawing surfaces ----
  /// The platform canvas over the image; moves a memory or file image to platform-bitmap storage.
  TCanvas* Canvas() { return GetCanvas(); }
  TCanvas* GetCanvas();
  /// The anti-aliased canvas, created on first use and freed by every storage change.
  TIXCanvas* IXCanvas() { return GetIXCanvas(); }
  TIXCanvas* GetIXCanvas();
  void AdjustCanvasOrientation();

  // ---- rendering ----
  /// Draws the source rectangle (xSrc, ySrc, dxSrc, dySrc) scaled into the rectangle
  /// (xDst, yDst, dxDst, dyDst) of ABitmap (ix24RGB, rows addressable at once).
  /// Empty tables are built here and, unless FreeTables, handed back through them
  /// for the next call with the same geometry; tables passed in are only read.
  void RenderToTIXBitmap(TIXBitmap* ABitmap, std::vector<std::uint8_t*>& ABitmapScanline, std::vector<int>& XLUT,
                         std::vector<int>& YLUT, const TRect* UpdRect, int xDst, int yDst, int dxDst, int dyDst,
                         int xSrc, int ySrc, int dxSrc, int dySrc, bool EnableAlpha, bool SolidBackground,
                         int Transparency, TResampleFilter Filter, bool FreeTables,
                         TIXRenderOperation RenderOperation, double Opacity);
  /// The same onto a platform bitmap, wrapped for the call.
  void RenderToTBitmap(TBitmap* ABitmap, std::vector<std::uint8_t*>& ABitmapScanline, std::vector<int>& XLUT,
                       std::vector<int>& YLUT, const TRect* UpdRect, int xDst, int yDst, int dxDst, int dyDst,
                       int xSrc, int ySrc, int dxSrc, int dySrc, bool EnableAlpha, bool SolidBackground,
                       int Transparency, TResampleFilter Filter, bool FreeTables, TIXRenderOperation RenderOperation,
                       double Opacity);
  /// RenderToTIXBitmap with fresh tables, no update rectangle, alpha on, no solid background.
  void RenderToTIXBitmapEx(TIXBitmap* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc,
                           int dySrc, int Transparency = 255, TResampleFilter Filter = rfNone,
                           TIXRenderOperation RenderOperation = ixlNormal, double Opacity = 1.0);
  void RenderToTBitmapEx(TBitmap* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc,
                         int dySrc, int Transparency = 255, TResampleFilter Filter = rfNone,
                         TIXRenderOperation RenderOperation = ixlNormal, double Opacity = 1.0);
  /// Renders with alpha over what the canvas already shows in (xDst, yDst, dxDst, dyDst).
  void RenderToCanvasWithAlpha(TCanvas* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                               int dxSrc, int dySrc, int Transparency = 255, TResampleFilter Filter = rfNone,
                               TIXRenderOperation RenderOperation = ixlNormal, double Opacity = 1.0);
  /// The printing path: the whole image stretched onto the canvas rectangle.
  void RenderToCanvas(TCanvas* DestCanvas, int xDst, int yDst, int dxDst, int dyDst, TResampleFilter Filter,
                      double Gamma);
  void DrawToCanvas(TCanvas* DestCanvas, int xDst, int yDst);
  /// Copies the scaled rectangle and its alpha into Dest (ix24RGB).
  void StretchRectTo(TIXBitmap* Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc, int dxSrc,
                     int dySrc, TResampleFilter Filter, int Transparency, double Opacity);
  /// Composites Bitmap, with its alpha, over this image and its alpha (both ix24RGB).
  void MergeWithAlpha(TIXBitmap* Bitmap, int DstX = 0, int DstY = 0, int DstWidth = -1, int DstHeight = -1,
                      int Transparency = 255, TResampleFilter ResampleFilter = rfNone,
                      TIXRenderOperation Operation = ixlNormal, bool Resample = false, int SrcX = 0, int SrcY = 0,
                      double Opacity = 1.0);

  // ---- row renderers: a plain and a weighted one per source pixel format ----
  virtual void Render_ix24RGB(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix24RGB(const TIXRenderRowArgs& A);
  virtual void Render_ix32RGB(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix32RGB(const TIXRenderRowArgs& A);
  virtual void Render_ix1g(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix1g(const TIXRenderRowArgs& A);
  virtual void Render_ix8g(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix8g(const TIXRenderRowArgs& A);
  virtual void Render_ix8p(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix8p(const TIXRenderRowArgs& A);
  virtual void Render_ix16g(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix16g(const TIXRenderRowArgs& A);
  virtual void Render_ix32f(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix32f(const TIXRenderRowArgs& A);
  virtual void Render_ixCMYK(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ixCMYK(const TIXRenderRowArgs& A);
  virtual void Render_ixCIELab(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ixCIELab(const TIXRenderRowArgs& A);
  virtual void Render_ix48RGB(const TIXRenderRowArgs& A);
  virtual void RenderBlend_ix48RGB(const TIXRenderRowArgs& A);
  virtual void Render_Virtual(const TIXRenderRowArgs& A);
  virtual void RenderBlend_Virtual(const TIXRenderRowArgs& A);

  // ---- RAW buffer and digest ----
  /// Bytes the RAW form of this image takes: the block SaveRAWToBufferOrStream needs.
  std::int64_t CalcRAWSize();
  /// Writes the RAW form to Buffer (from its start) when given, else to Stream at its
  /// position (growing a sized stream once before the rows), else nowhere. A short
  /// stream write raises EWriteError.
  void SaveRAWToBufferOrStream(void* Buffer, TStream* Stream, bool StreamHasSize);
  /// Reads a RAW form from Buffer (from its start) when given, else from Stream at its
  /// position; true when an image was read. BufferLength bounds the reads in Buffer
  /// (negative: the caller vouches for a complete block). A wrong tag or header, or
  /// data that cannot hold the rows, leaves the image as it was; data that ends
  /// inside the rows leaves it empty.
  bool LoadRAWFromBufferOrStream(const void* Buffer, TStream* Stream, std::int64_t BufferLength = -1);
  /// Digest (lower-case hexadecimal) of the rows, bottom row first, and the palette of
  /// an ix8p image; Algorithm is a hash identifier of ixhash.h (CALG_MD5, ...).
  std::string GetHash(std::uint16_t Algorithm);

 private:
  int RAWPaletteLength();
  void CopyRowsFrom(TIXBitmap* Source);
  bool AllocateImage();
  bool AllocateBuffer(std::int64_t S);
  void FreeBuffer();
  bool AllocateFragments();
  void FreeFragments();
  bool AllocateFile(std::int64_t S);
  void UnmapRows();
  void BuildScanlineTable();
  void FreeScanlineTable();
  std::int64_t StorageRow(int Row) const;
  std::uint8_t* MemoryRow(std::int64_t r) const;
  std::uint8_t* VirtualRow(int r, int Col, int Count);
  void ResetStorageFields();
  void PaletteToTBitmap();
  void PaletteFromTBitmap(TBitmap* Bitmap, int Count);
  void AllocatePalette(int Count);
  void FreePalette();
  void ConvertToPixelFormat(TIXPixelFormat Value);
  void ConvertRows(TIXBitmap* Source);
  void ReshapeTBitmap(int AWidth, int AHeight, TIXPixelFormat AFormat);
  void ResizeKeepPart(double BackgroundValue, TIXHAlign HorizAlign, TIXVAlign VertAlign, int NewWidth,
                      int NewHeight);
  void ResizePlaceOld(double BackgroundValue, TIXHAlign HorizAlign, TIXVAlign VertAlign, int OldWidth,
                      int OldHeight);
  void ChangeSize(int NewWidth, int NewHeight);

  std::unique_ptr<TIXFileBuffer> fmemmap;
  std::uint8_t* fWorkingMap = nullptr;
  std::unique_ptr<TRGB[]> fRGBPalette;
  int fRGBPaletteLen = 0;
  std::unique_ptr<TIXBitmap> fAlphaChannel;
  std::uint8_t* fMemory = nullptr;
  void* fRealMemory = nullptr;
  TIXMemoryAllocator fRealMemoryAllocator = ixmaAuto;  // allocator that served fRealMemory
  TBitmap* fBitmap = nullptr;
  std::unique_ptr<TBitmap> fOwnedBitmap;  // fBitmap when it is not encapsulated
  std::vector<std::uint8_t*> fBitmapScanlines;
  std::vector<std::uint8_t*> fScanlinesToUnMapPtr;
  std::vector<int> fScanlinesToUnMapRow;
  TIXBitmapOrigin fOrigin = ixboBOTTOMLEFT;
  int fWidth = 0, fHeight = 0;
  int fBitCount = 0;
  int fChannelCount = 0;
  std::int64_t fRowLen = 0;
  TIXPixelFormat fPixelFormat = ixnull;
  bool fIsAlpha = false;
  TIXLocation fLocation = ixFile;
  bool fFull = false;
  bool fEncapsulatedFromTBitmap = false;
  bool fEncapsulatedFromMemory = false;
  std::int64_t fMinFileSize = 0;
  TIXDitherMethod fDefaultDitherMethod = ixThreshold;
  int fPaletteUsed = 256;
  double fBlackValue = 0, fWhiteValue = 0;
  int fChannelOffset[4] = {0, 0, 0, 0};
  bool fEnableChannelOffset = false;
  int fContrast = 0;
  int fBitAlignment = 32;
  TIXMemoryAllocator fMemoryAllocator = ixmaAuto;
  bool fFullReallocate = true;
  bool fZeroStorage = false;  // the last AllocateImage got zero-filled storage
  void* fUndoInfo = nullptr;
  int fCanvasCurrentAlpha = -1;
  int fFragmentsCount = 0;
  int fRowsPerFragment = 0;
  std::vector<std::uint8_t*> fFragments;
  TIXRenderVirtualPixel fOnRenderVirtualPixel;
  std::unique_ptr<TIXVirtualBitmapRenderer> fVirtualBitmapProvider;
  std::unique_ptr<std::uint8_t[]> fVirtualBitmapRowBuffer;
  std::unique_ptr<TIXCanvas> fIXCanvas;
};
