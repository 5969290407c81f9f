#pragma once
/// The small class-library layer the imaging core is written against: colour
/// values, rectangles, the stream classes, the exceptions they raise, and a plain
/// in-memory platform bitmap (TBitmap) that stands where the imaging core keeps
/// pixels in "platform bitmap" storage.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

/// 32-bit colour: red in the low byte, green, blue; a value with the high byte
/// set names a system colour (see IXColorToRGB).
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

struct TPoint { int X = 0, Y = 0; };
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }

// ---- exceptions ---------------------------------------------------------------

class EStreamError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };
class EFOpenError : public EStreamError { using EStreamError::EStreamError; };
class EReadError : public EStreamError { using EStreamError::EStreamError; };
class EWriteError : public EStreamError { using EStreamError::EStreamError; };
class EInOutError : public std::runtime_error { using std::runtime_error::runtime_error; };
class EListError : public std::runtime_error { using std::runtime_error::runtime_error; };
/// A bitmap operation that the pixel format cannot take.
class EIXBitmapError : public std::runtime_error { using std::runtime_error::runtime_error; };

// ---- streams ------------------------------------------------------------------

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

/// Abstract byte stream: Read/Write return the bytes moved, Seek the new position.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
  virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
  /// Default: seeks to the end and back.
  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t NewSize);

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, soBeginning); }
  std::int64_t Size() { return GetSize(); }
  /// Exactly Count bytes or EReadError "Stream read error".
  void ReadBuffer(void* Buffer, std::int32_t Count);
  /// Exactly Count bytes or EWriteError "Stream write error".
  void WriteBuffer(const void* Buffer, std::int32_t Count);
  /// Copies Count bytes from Source (0: all of Source from its start); returns Count.
  std::int64_t CopyFrom(TStream* Source, std::int64_t Count);
};

/// Stream over an operating-system file descriptor. Does not own it.
class THandleStream : public TStream {
 public:
  explicit THandleStream(int AHandle) : fHandle(AHandle) {}
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  /// Raises EStreamError when the file cannot be resized.
  void SetSize(std::int64_t NewSize) override;
  int Handle() const { return fHandle; }

 protected:
  int fHandle = -1;
};

/// Stream over a block of memory; reading and seeking only.
class TCustomMemoryStream : public TStream {
 public:
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return fSize; }
  void* Memory() const { return fMemory; }

 protected:
  void SetPointer(void* Ptr, std::int64_t Size) { fMemory = Ptr; fSize = Size; }
  void* fMemory = nullptr;
  std::int64_t fSize = 0;
  std::int64_t fPosition = 0;
};

/// Growable memory stream that owns its block.
class TMemoryStream : public TCustomMemoryStream {
 public:
  TMemoryStream() = default;
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  /// Raises EStreamError "Out of memory while expanding memory stream" on failure.
  void SetSize(std::int64_t NewSize) override;
  void Clear();
  void LoadFromStream(TStream* Stream);
  void SaveToStream(TStream* Stream);

 private:
  void SetCapacity(std::int64_t NewCapacity);
  std::unique_ptr<std::uint8_t[]> fData;
  std::int64_t fCapacity = 0;
};

// ---- platform bitmap ------------------------------------------------------------

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TBitmapHandleType { bmDIB, bmDDB };

struct TRGBQuad { std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0; };

/// An in-memory platform bitmap: rows of RowLen bytes (32-bit aligned) stored
/// bottom-up like a device-independent bitmap, ScanLine(0) being the top row,
/// plus a colour table for the 1-, 4- and 8-bit formats. pfDevice is held as
/// 32 bits per pixel. Size changes keep the common part of the rows; format
/// changes clear the pixels. Allocation failures raise std::bad_alloc.
class TCanvas;

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }
  void SetWidth(int Value) { SetSize(Value, fHeight); }
  void SetHeight(int Value) { SetSize(fWidth, Value); }
  void SetSize(int AWidth, int AHeight);
  TPixelFormat PixelFormat() const { return fPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  bool Monochrome() const { return fMonochrome; }
  void SetMonochrome(bool Value) { fMonochrome = Value; }
  TBitmapHandleType HandleType() const { return fHandleType; }
  void SetHandleType(TBitmapHandleType Value) { fHandleType = Value; }
  bool Empty() const { return fWidth == 0 || fHeight == 0; }

  int BitsPerPixel() const;
  std::int64_t RowLen() const;
  /// Address of row Row, 0 = top.
  std::uint8_t* ScanLine(int Row);
  /// Colour table: 2, 16 or 256 entries for the palette formats, empty otherwise.
  std::vector<TRGBQuad>& ColorTable() { return fColorTable; }
  const std::vector<TRGBQuad>& ColorTable() const { return fColorTable; }
  /// The drawing surface over the pixels, created on first use.
  TCanvas* Canvas();

 private:
  void Reshape(int AWidth, int AHeight, TPixelFormat AFormat, bool KeepPixels);
  std::unique_ptr<TCanvas> fCanvas;
  int fWidth = 0, fHeight = 0;
  TPixelFormat fPixelFormat = pfDevice;
  bool fMonochrome = false;
  TBitmapHandleType fHandleType = bmDIB;
  std::vector<std::uint8_t> fBits;
  std::vector<TRGBQuad> fColorTable;
};

// ---- canvas -----------------------------------------------------------------------------

struct TSize { int cx = 0, cy = 0; };

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle,
                                psAlternate };
/// The binary raster operations of the pen.
enum TPenMode : std::uint8_t { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                               pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };
enum TBrushStyle : std::uint8_t { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                                  bsDiagCross };
/// Set of font styles: fsBold | fsItalic ...
using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;
enum TFontQuality : std::uint8_t { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType,
                                   fqClearTypeNatural };
enum TCanvasOrientation : std::uint8_t { coLeftToRight, coRightToLeft };
/// Options of ExtTextOut.
constexpr int ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_RTLREADING = 0x80;

/// A world transform: device x = eM11 x + eM21 y + eDx, device y = eM12 x + eM22 y + eDy.
struct TXForm {
  float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

class TPen {
 public:
  TColor Color() const { return fColor; }
  void SetColor(TColor Value) { fColor = Value; }
  int Width() const { return fWidth; }
  void SetWidth(int Value) { fWidth = Value < 0 ? 0 : Value; }
  TPenStyle Style() const { return fStyle; }
  void SetStyle(TPenStyle Value) { fStyle = Value; }
  TPenMode Mode() const { return fMode; }
  void SetMode(TPenMode Value) { fMode = Value; }

 private:
  TColor fColor = clBlack;
  int fWidth = 1;
  TPenStyle fStyle = psSolid;
  TPenMode fMode = pmCopy;
};

class TBrush {
 public:
  TColor Color() const { return fColor; }
  void SetColor(TColor Value) { fColor = Value; }
  TBrushStyle Style() const { return fStyle; }
  void SetStyle(TBrushStyle Value) { fStyle = Value; }
  /// A pattern bitmap (the caller's); this platform fills with the colour instead.
  TBitmap* Bitmap() const { return fBitmap; }
  void SetBitmap(TBitmap* Value) { fBitmap = Value; }

 private:
  TColor fColor = clWhite;
  TBrushStyle fStyle = bsSolid;
  TBitmap* fBitmap = nullptr;
};

/// A font by family name: any installed family, unknown ones fall back to a similar
/// one. Height in pixels (negative: the em size; positive: the cell height); Size in
/// points at PixelsPerInch; Orientation in tenths of a degree, counter-clockwise.
class TFont {
 public:
  TFont();
  const std::string& Name() const { return fName; }
  void SetName(const std::string& Value) { fName = Value; }
  int Height() const { return fHeight; }
  void SetHeight(int Value) { fHeight = Value; }
  int Size() const;
  void SetSize(int Value);
  TColor Color() const { return fColor; }
  void SetColor(TColor Value) { fColor = Value; }
  TFontStyles Style() const { return fStyle; }
  void SetStyle(TFontStyles Value) { fStyle = Value; }
  int Orientation() const { return fOrientation; }
  void SetOrientation(int Value) { fOrientation = Value; }
  TFontQuality Quality() const { return fQuality; }
  void SetQuality(TFontQuality Value) { fQuality = Value; }
  int PixelsPerInch() const { return fPixelsPerInch; }
  void SetPixelsPerInch(int Value) { fPixelsPerInch = Value > 0 ? Value : 96; }
  std::uint8_t Charset() const { return fCharset; }
  void SetCharset(std::uint8_t Value) { fCharset = Value; }
  void Assign(const TFont& Source) { *this = Source; }

 private:
  std::string fName = "Tahoma";
  int fHeight = -11;
  TColor fColor = clBlack;
  TFontStyles fStyle = 0;
  int fOrientation = 0;
  TFontQuality fQuality = fqDefault;
  int fPixelsPerInch = 96;
  std::uint8_t fCharset = 1;
};

typedef struct _cairo cairo_t;
struct TIXDrawTarget;
struct TIXDrawMatrix;
struct TIXTextStyle;

/// The drawing surface of a TBitmap, with the conventions of the platform's plain
/// canvas: no anti-aliasing for lines and shapes, right and bottom edges of
/// rectangles and ellipses excluded, a line leaving out its last pixel, the pen's
/// raster operation, hatch brushes that leave the background alone.
class TCanvas {
 public:
  explicit TCanvas(TBitmap* Bitmap) : fBitmap(Bitmap) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen* Pen() { return &fPen; }
  TBrush* Brush() { return &fBrush; }
  TFont* Font() { return &fFont; }
  TBitmap* Bitmap() const { return fBitmap; }
  TPoint PenPos() const { return fPenPos; }
  void SetPenPos(TPoint Value) { fPenPos = Value; }
  int TextFlags() const { return fTextFlags; }
  void SetTextFlags(int Value) { fTextFlags = Value; }
  TCanvasOrientation CanvasOrientation() const { return fOrientation; }
  void SetCanvasOrientation(TCanvasOrientation Value) { fOrientation = Value; }

  /// Advanced mode with a world transform applied to every later drawing call.
  void SetWorldTransform(const TXForm& Value);
  /// Back to the identity; the canvas stays in advanced mode.
  void ResetWorldTransform();
  bool AdvancedMode() const { return fAdvanced; }
  const TXForm& WorldTransform() const { return fTransform; }

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Polyline(const std::vector<TPoint>& Points);
  void Polygon(const std::vector<TPoint>& Points);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  /// Counter-clockwise from the radial through (X3, Y3) to the one through (X4, Y4).
  void Arc(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  void Pie(int X1, int Y1, int X2, int Y2, int X3, int Y3, int X4, int Y4);
  TColor Pixels(int X, int Y);
  void SetPixels(int X, int Y, TColor Value);

  /// Text with the top-left of its cell at (X, Y); an opaque brush fills the cell first.
  void TextOut(int X, int Y, const std::string& Text);
  /// Text clipped to R, which an opaque brush fills first.
  void TextRect(const TRect& R, int X, int Y, const std::string& Text);
  /// The extended text output: ETO_CLIPPED clips to R, ETO_OPAQUE fills R.
  void ExtTextOut(int X, int Y, int Options, const TRect* R, const std::string& Text);
  TSize TextExtent(const std::string& Text);
  int TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) { return TextExtent(Text).cy; }

  void Lock();
  void Unlock();

  /// Copies the area into / out of a 24-bit bottom-up block of rows (a device-independent bitmap's bits).
  void CopyToDIBBits(std::uint8_t* Bits, std::int64_t RowLen, int X, int Y, int W, int H);
  void CopyFromDIBBits(const std::uint8_t* Bits, std::int64_t RowLen, int X, int Y, int W, int H);

  // The drawing core's view of this canvas.
  TIXDrawTarget DrawTarget();
  TIXDrawMatrix DrawMatrix() const;
  TIXTextStyle TextStyle() const;

  /// Lays out a path on a cairo context.
  using TPath = std::function<void(cairo_t*)>;

 private:
  void Fill(const TPath& Path, bool EvenOdd);
  void Stroke(const TPath& Path);
  void StrokeLines(const std::vector<TPoint>& Points, bool Closed);
  void DrawText(int X, int Y, int Options, const TRect* R, const std::string& Text);
  TBitmap* fBitmap;
  TPen fPen;
  TBrush fBrush;
  TFont fFont;
  TPoint fPenPos;
  int fTextFlags = 0;
  TCanvasOrientation fOrientation = coLeftToRight;
  bool fAdvanced = false;
  TXForm fTransform;
  std::recursive_mutex fLock;
};
