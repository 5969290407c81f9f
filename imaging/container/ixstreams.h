#pragma once
/// Buffered and file streams of the imaging core and the routines its units share:
/// stream copy, file-name tests, locale-free number texts, YCbCr, XMP in APP1.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixvcl.h"

/// Read-only buffer over an input stream, so that byte-wise parsing costs no system calls.
class TIXBufferedReadStream : public TStream {
 public:
  TIXBufferedReadStream(TStream* InputStream, std::int32_t BufferSize, bool UseRelativePosition);
  ~TIXBufferedReadStream() override = default;
  TIXBufferedReadStream(const TIXBufferedReadStream&) = delete;
  TIXBufferedReadStream& operator=(const TIXBufferedReadStream&) = delete;

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  /// Raises EStreamError "TIXBufferedReadStream cannot write!".
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  /// soEnd counts backwards from the end: Seek(n, soEnd) goes to size - n.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return fSize - fRelativePosition; }
  bool OverPosition() const { return fOverPosition; }

 private:
  void Refill();
  TStream* fStream;
  std::int32_t fBufferSize;
  std::vector<std::uint8_t> fMemory;
  std::int64_t fPosition = 0;
  std::int32_t fPositionBuf = 0;
  std::int64_t fSize = 0;
  std::int64_t fRelativePosition = 0;
  bool fOverPosition = false;
};

/// Write buffer over an output stream; what waits is passed on at Seek and destruction.
class TIXBufferedWriteStream : public TStream {
 public:
  TIXBufferedWriteStream(TStream* InputStream, std::int32_t BufferSize);
  ~TIXBufferedWriteStream() override;
  TIXBufferedWriteStream(const TIXBufferedWriteStream&) = delete;
  TIXBufferedWriteStream& operator=(const TIXBufferedWriteStream&) = delete;

  /// Raises EStreamError "TIXBufferedWriteStream cannot read!".
  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  /// Passes on what waits in the buffer.
  void Flush();

 private:
  TStream* fStream;
  std::vector<std::uint8_t> fMemory;
  std::int32_t fBufferSize;
  std::int32_t fBufferPos = 0;
};

/// Write buffer over an output stream for writers that make many small writes:
/// blocks are passed on with WriteBuffer (a short write raises EWriteError), and
/// the position is counted here, so asking for it costs no system call. Only
/// forward writing: Seek reports the position and moves nothing.
class TIXBlockWriteStream : public TStream {
 public:
  explicit TIXBlockWriteStream(TStream* Output, std::int32_t BlockSize = 1 << 16);
  /// Passes on what waits; an error there is lost, so writers call Flush first.
  ~TIXBlockWriteStream() override;
  TIXBlockWriteStream(const TIXBlockWriteStream&) = delete;
  TIXBlockWriteStream& operator=(const TIXBlockWriteStream&) = delete;
  std::int32_t Read(void*, std::int32_t) override { return 0; }
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return fBase + fWritten; }
  void Flush();

 private:
  TStream* fOut;
  std::int64_t fBase;
  std::int64_t fWritten = 0;
  std::size_t fBlock;
  std::vector<std::uint8_t> fBuf;
};

/// File modes: fmCreate replaces or creates for reading and writing; otherwise the
/// low two bits give the access (0 read, 1 write, 2 both) and bits 4..7 the sharing.
constexpr std::uint16_t fmCreate = 0xFF00;
constexpr std::uint16_t fmOpenRead = 0x0000;
constexpr std::uint16_t fmOpenWrite = 0x0001;
constexpr std::uint16_t fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareExclusive = 0x0010;
constexpr std::uint16_t fmShareDenyWrite = 0x0020;
constexpr std::uint16_t fmShareDenyRead = 0x0030;
constexpr std::uint16_t fmShareDenyNone = 0x0040;

/// A file stream that owns its handle. Raises EFCreateError "Cannot create file
/// \"%s\". %s" or EFOpenError "Cannot open file \"%s\". %s".
class TIXWideFileStream : public THandleStream {
 public:
  TIXWideFileStream(const std::string& FileName, std::uint16_t Mode);
  ~TIXWideFileStream() override;
  TIXWideFileStream(const TIXWideFileStream&) = delete;
  TIXWideFileStream& operator=(const TIXWideFileStream&) = delete;
};

/// Copies Count bytes (0: the whole source from its start); returns the count copied.
std::int64_t IXCopyStream(TStream* Dest, TStream* Source, std::int64_t Count);

bool IXFileExists(const std::string& FileName);
std::string IXExtractFileExtW(const std::string& FileName, bool WithDot);
std::string IXExtractFileExtA(const std::string& FileName, bool WithDot);
bool IXExtInList(const std::string& Ext, const std::string& List);
int IXGetURLTypeW(const std::string& Name);
int IXGetURLTypeA(const std::string& Name);

std::string IXFloatToStrDot(double Value);
std::string IXFloatToStrDotA(double Value);
std::string IXFloatToStrDotW(double Value);
std::string IXFormatFloat(double Value, int Decimals, bool RemoveTrailingZeros);
void IXFloatToFraction(int& Numerator, int& Denominator, double Accuracy, double Value);
std::string IXRemoveControlChars(const std::string& Text);
std::string IXRGBToStrW(const TRGB& RGB);
std::string IXBoolToStrW(bool Value);
TRGB IXStrToRGBW(const std::string& Text);
TRGB IXStrToRGB(const std::string& Text);
bool IXStrToBoolW(const std::string& Text);
bool IXStrToBool(const std::string& Text);
std::string IXTrimA(const std::string& Text);
std::string IXUpperCaseA(const std::string& Text);
std::string IXLowerCaseA(const std::string& Text);
std::string IXIntToStrA(int Value);
int IXStrToIntDefA(const std::string& Text, int Default);
/// 1-based Index, as the string routines of the format code count.
std::string IXCopyA(const std::string& Text, int Index, int Count);
std::string IXIntToHexA(int Value, int Digits);
/// 1-based position, 0 when absent.
int IXPosA(const std::string& SubText, const std::string& Text);

void IXRGBToYCbCr(const TRGB& RGB, int& Y, int& Cb, int& Cr);
void IXYCbCrToRGB(TRGB& RGB, int Y, int Cb, int Cr);

/// The XMP namespace identifier of JPEG APP1 markers, with its zero byte (29 bytes).
extern const char IXXMPAPP1Identifier[29];
/// Address just after the identifier's zero byte, or nullptr.
const std::uint8_t* IXFindXMPPacket(const std::uint8_t* Payload, int Length);
/// XMP_Info receives the packet; false (and nothing changed) when there is none.
bool IXLoadXMPFromAPP1(const std::uint8_t* Payload, int Length, std::string& XMP_Info);
/// Identifier, zero byte, then the packet.
void IXSaveXMPToAPP1(const std::string& XMP_Info, std::vector<std::uint8_t>& Buffer);

/// An 8-bit platform bitmap gets the 256-level gray colour table.
void IXSetBitmapGrayPalette(TBitmap* Bitmap);
bool IXIsBitmapGrayPalette(TBitmap* Bitmap);
class TIXBitmap;
void IXBitmapPaletteToIXBitmap(TBitmap* Bitmap, TIXBitmap* IXBitmap);
template <class L>
void IXCopyList(const L& Source, L& Dest) { Dest = Source; }
