#pragma once
/// The small class-library layer the imaging core is written against: colour
/// values, rectangles, the stream classes, the exceptions they raise, and a plain
/// in-memory platform bitmap (TBitmap) that stands where the imaging core keeps
/// pixels in "platform bitmap" storage.
#include <cstdint>
#include <memory>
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
class TBitmap {
 public:
  TBitmap() = default;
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

 private:
  void Reshape(int AWidth, int AHeight, TPixelFormat AFormat, bool KeepPixels);
  int fWidth = 0, fHeight = 0;
  TPixelFormat fPixelFormat = pfDevice;
  bool fMonochrome = false;
  TBitmapHandleType fHandleType = bmDIB;
  std::vector<std::uint8_t> fBits;
  std::vector<TRGBQuad> fColorTable;
};
