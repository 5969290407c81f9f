/*
 * Buffers reads and writes between the imaging code and an underlying TStream, opens files, and
 * holds small converters for names, numbers, colours, XMP and gray palettes. The reader keeps a
 * window of the source and moves it with Refill when Read or Seek leaves it; the writers gather
 * bytes and pass them on when the buffer is full, on Flush and at destruction. A buffer borrows
 * its stream and never frees it, so the stream must outlive the buffer, whose destructor may still
 * write. The A and W forms of a routine share one body.
 */
#include "imaging/container/ixstreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "platform/paths.h"
#include "platform/text.h"

// ---- TIXBufferedReadStream ------------------------------------------------------------

TIXBufferedReadStream::TIXBufferedReadStream(TStream* InputStream, std::int32_t BufferSize, bool UseRelativePosition)
    : fStream(InputStream), fBufferSize(std::max<std::int32_t>(BufferSize, 1)) {
  fSize = fStream->Size();
  std::int64_t pos = fStream->Position();
  // With UseRelativePosition, data embedded at offset 500 sees its first byte as position 0.
  // fPosition and fSize stay absolute in the source.
  fRelativePosition = UseRelativePosition ? pos : 0;
  fPosition = pos;
  // A buffer larger than the whole stream would only be cleared for nothing.
  fBufferSize = std::int32_t(std::clamp<std::int64_t>(fSize, 1, fBufferSize));
  fMemory.assign(std::size_t(fBufferSize), 0);
  Refill();
}

// Loads the window that starts at fPosition, seeking first because the source may stand elsewhere.
// Near the end fewer than fBufferSize bytes are loaded; Read does not hand out the rest, as it
// first cuts Count to what is left before fSize.
void TIXBufferedReadStream::Refill() {
  fStream->Seek(fPosition, soBeginning);
  auto n = std::int32_t(std::max<std::int64_t>(0, std::min<std::int64_t>(fBufferSize, fSize - fPosition)));
  if (n > 0) fStream->Read(fMemory.data(), n);
  fPositionBuf = 0;
}

std::int32_t TIXBufferedReadStream::Read(void* Buffer, std::int32_t Count) {
  fOverPosition = false;
  std::int64_t left = fSize - fPosition;
  // A request past the end is cut, not refused: with 3 bytes left, a Read of 10 delivers 3 and
  // sets the flag that OverPosition reports until the next Read or Seek.
  if (Count > left) {
    fOverPosition = true;
    Count = std::int32_t(std::max<std::int64_t>(left, 0));
  }
  // A single byte skips the copy loop. A used-up window is replaced only when the next byte is
  // wanted, so a short Seek back can still use it.
  if (Count == 1) {
    if (fPositionBuf >= fBufferSize) Refill();
    *static_cast<std::uint8_t*>(Buffer) = fMemory[std::size_t(fPositionBuf)];
    ++fPositionBuf;
    ++fPosition;
    return 1;
  }
  if (Count < 1) return 0;
  auto* out = static_cast<std::uint8_t*>(Buffer);
  std::int32_t copied = 0;
  for (;;) {
    // With a 4-byte buffer standing at 3, a Read of 6 copies 1, 4 and 1 bytes, with a Refill
    // between. n is 0 on the first turn if the window was just used up.
    std::int32_t n = std::min(Count - copied, fBufferSize - fPositionBuf);
    std::memcpy(out + copied, fMemory.data() + fPositionBuf, std::size_t(n));
    copied += n;
    fPositionBuf += n;
    // Refill loads from fPosition, so it has to be moved on first.
    fPosition += n;
    if (copied == Count) return Count;
    Refill();
  }
}

std::int32_t TIXBufferedReadStream::Write(const void*, std::int32_t) {
  throw EStreamError("TIXBufferedReadStream cannot write!");
}

std::int64_t TIXBufferedReadStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  fOverPosition = false;
  // target is absolute in the source: soBeginning adds the start offset, and the return value
  // takes it off again.
  std::int64_t target = fPosition;
  switch (Origin) {
    case soBeginning: target = fRelativePosition + Offset; break;
    case soCurrent: target = fPosition + Offset; break;
    case soEnd: target = fSize - Offset; break;
  }
  if (target < 0) target = 0;
  // Landing exactly on the end also counts as over the position.
  if (target >= fSize) {
    target = fSize;
    fOverPosition = true;
  }
  // The window starts at fPosition - fPositionBuf, so this is the target's index in it: at
  // position 110 with fPositionBuf 10, a target of 105 gives 5 and needs no reading. It must be
  // worked out before fPosition changes.
  std::int64_t inBuf = fPositionBuf + target - fPosition;
  if (inBuf >= 0 && inBuf < fBufferSize) {
    fPositionBuf = std::int32_t(inBuf);
    fPosition = target;
  } else {
    fPosition = target;
    Refill();
  }
  return fPosition - fRelativePosition;
}

// ---- TIXBufferedWriteStream -------------------------------------------------------------

TIXBufferedWriteStream::TIXBufferedWriteStream(TStream* InputStream, std::int32_t BufferSize)
    : fStream(InputStream), fBufferSize(std::max<std::int32_t>(BufferSize, 1)) {
  fMemory.assign(std::size_t(fBufferSize), 0);
}

TIXBufferedWriteStream::~TIXBufferedWriteStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor must not throw; the short write surfaces through the writer's checks.
  }
}

void TIXBufferedWriteStream::Flush() {
  if (fBufferPos > 0) {
    std::int32_t n = fBufferPos;
    // Reset before the write, so that a write that raises is not repeated by the destructor.
    fBufferPos = 0;
    fStream->Write(fMemory.data(), n);
  }
}

std::int32_t TIXBufferedWriteStream::Read(void*, std::int32_t) {
  throw EStreamError("TIXBufferedWriteStream cannot read!");
}

std::int32_t TIXBufferedWriteStream::Write(const void* Buffer, std::int32_t Count) {
  auto* in = static_cast<const std::uint8_t*>(Buffer);
  std::int32_t done = 0;
  // A full buffer is flushed at once, so each turn starts with room for at least one byte. A zero
  // or negative Count writes nothing.
  while (done < Count) {
    std::int32_t n = std::min(Count - done, fBufferSize - fBufferPos);
    std::memcpy(fMemory.data() + fBufferPos, in + done, std::size_t(n));
    fBufferPos += n;
    done += n;
    if (fBufferPos == fBufferSize) Flush();
  }
  return Count < 0 ? 0 : Count;
}

std::int64_t TIXBufferedWriteStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  // Waiting bytes belong at the old position, so they go out before the stream moves. A position
  // asked for through Seek then includes them.
  Flush();
  return fStream->Seek(Offset, Origin);
}

// ---- TIXBlockWriteStream ---------------------------------------------------------------

TIXBlockWriteStream::TIXBlockWriteStream(TStream* Output, std::int32_t BlockSize)
    : fOut(Output), fBase(Output->Position()), fBlock(std::size_t(std::max<std::int32_t>(BlockSize, 1))) {
  fBuf.reserve(fBlock);
}

TIXBlockWriteStream::~TIXBlockWriteStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor must not throw; writers flush themselves to see the error.
  }
}

std::int32_t TIXBlockWriteStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  // Flushing first also keeps the order when a large piece bypasses the buffer: with 100 bytes
  // waiting and a block of 65536, a write of 65536 sends the 100 and then goes straight to fOut.
  if (fBuf.size() + std::size_t(Count) > fBlock) Flush();
  if (std::size_t(Count) >= fBlock) fOut->WriteBuffer(p, Count);
  else fBuf.insert(fBuf.end(), p, p + Count);
  // Counts waiting bytes too, since Seek reports fBase + fWritten as the position.
  fWritten += Count;
  return Count;
}

void TIXBlockWriteStream::Flush() {
  if (fBuf.empty()) return;
  // Emptied first, so a failing write is not tried again from the destructor.
  std::vector<std::uint8_t> block;
  block.swap(fBuf);
  // The swap left fBuf without its reserved room.
  fBuf.reserve(fBlock);
  fOut->WriteBuffer(block.data(), std::int32_t(block.size()));
}

// ---- TIXWideFileStream ----------------------------------------------------------------------

namespace {
// Serves the error messages only; the file is opened by the name as given.
std::string AbsoluteName(const std::string& FileName) {
  if (!FileName.empty() && FileName[0] == '/') return FileName;
  return plat::with_slash(plat::current_folder()) + FileName;
}
}  // namespace

TIXWideFileStream::TIXWideFileStream(const std::string& FileName, std::uint16_t Mode) : THandleStream(-1) {
  if (Mode == fmCreate) {
    // O_CLOEXEC keeps the handle from passing to programs started with exec; the process umask
    // narrows 0666.
    fHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fHandle < 0)
      throw EFCreateError("Cannot create file \"" + AbsoluteName(FileName) + "\". " + std::strerror(errno));
    return;
  }
  // fmOpenRead with fmShareDenyWrite is 0x0020, which gives access 0 and share 0x20. Access 3 and
  // sharing values above fmShareDenyNone are refused before the file is touched.
  int access = Mode & 3;
  int share = Mode & 0xF0;
  if (access == 3 || share > 0x40) {
    throw EFOpenError("Cannot open file \"" + AbsoluteName(FileName) + "\". " + std::strerror(EINVAL));
  }
  int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
  fHandle = ::open(FileName.c_str(), flags | O_CLOEXEC);
  if (fHandle >= 0) {
    // A folder can be opened for reading, so it is turned down here. errno is set after close,
    // which may change it, and the handle of -1 leads to the raise below.
    struct stat st {};
    if (::fstat(fHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fHandle);
      fHandle = -1;
      errno = EISDIR;
    }
  }
  if (fHandle < 0) throw EFOpenError("Cannot open file \"" + AbsoluteName(FileName) + "\". " + std::strerror(errno));
}

TIXWideFileStream::~TIXWideFileStream() {
  if (fHandle >= 0) ::close(fHandle);
}

// ---- IXCopyStream ------------------------------------------------------------------------

std::int64_t IXCopyStream(TStream* Dest, TStream* Source, std::int64_t Count) {
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  // Cut to what the source still holds from its present position; a negative Count copies nothing.
  Count = std::max<std::int64_t>(0, std::min(Count, Source->Size() - Source->Position()));
  constexpr std::int64_t kMax = 0x2FFFF;
  std::vector<std::uint8_t> buf(std::size_t(std::min(Count, kMax)));
  std::int64_t left = Count;
  while (left > 0) {
    // 400000 bytes go in pieces of 196607, 196607 and 6786.
    auto n = std::int32_t(std::min(left, kMax));
    Source->ReadBuffer(buf.data(), n);
    Dest->WriteBuffer(buf.data(), n);
    left -= n;
  }
  return Count;
}

// ---- names ---------------------------------------------------------------------------------

bool IXFileExists(const std::string& FileName) {
  struct stat st {};
  // This test follows links, so a dangling link counts as missing; the one below counts it as
  // present. A folder gives false in both.
  if (IXGetGlobalSettings()->UseDefaultFileExists()) return ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  // The attributes of the name itself: a dangling link still occupies the name.
  if (::lstat(FileName.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode) && ::stat(FileName.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  return !S_ISDIR(st.st_mode);
}

std::string IXExtractFileExtW(const std::string& FileName, bool WithDot) {
  std::size_t slash = FileName.find_last_of('/');
  std::size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder name: "a.b/c" has no extension, while
  // "x.TAR.GZ" gives ".gz".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return plat::lower_ascii(FileName.substr(WithDot ? dot : dot + 1));
}

std::string IXExtractFileExtA(const std::string& FileName, bool WithDot) { return IXExtractFileExtW(FileName, WithDot); }

// Tests for an entry in a list such as "*.jpg;*.png". The leading dot and the closing semicolon
// bound the match, so "jp" is not found in ".jpg;", and the semicolon added to the list lets its
// last entry match. An empty Ext or a lone dot gives false.
bool IXExtInList(const std::string& Ext, const std::string& List) {
  std::string e = plat::lower_ascii(Ext);
  if (e.empty() || e[0] != '.') e = "." + e;
  if (e.size() < 2) return false;
  std::string l = plat::lower_ascii(List) + ";";
  return l.find(e + ";") != std::string::npos;
}

int IXGetURLTypeW(const std::string& Name) {
  std::string n = plat::lower_ascii(Name.substr(0, 8));
  if (n.rfind("http://", 0) == 0) return 1;
  if (n.rfind("https://", 0) == 0) return 2;
  if (n.rfind("ftp://", 0) == 0) return 3;
  return 0;
}

int IXGetURLTypeA(const std::string& Name) { return IXGetURLTypeW(Name); }

// ---- texts -----------------------------------------------------------------------------------

namespace {
// snprintf writes the decimal point of the current C locale, so the caller has to know which
// character to replace.
char LocaleDecimalPoint() {
  const std::lconv* lc = std::localeconv();
  return (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
}
}  // namespace

// Keeps up to 15 significant digits and turns to an exponent for large values: 0.1 gives "0.1",
// 1e20 gives "1E+20".
std::string IXFloatToStrDot(double Value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", Value);
  std::string s = buf;
  char dp = LocaleDecimalPoint();
  for (char& c : s)
    if (c == ',' || c == dp) c = '.';
  return s;
}

std::string IXFloatToStrDotA(double Value) { return IXFloatToStrDot(Value); }
std::string IXFloatToStrDotW(double Value) { return IXFloatToStrDot(Value); }

std::string IXFormatFloat(double Value, int Decimals, bool RemoveTrailingZeros) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", std::max(Decimals, 0), Value);
  std::string s = buf;
  // Without a point the zeros are part of the number: "100" must not become "1". With one, "2.50"
  // becomes "2.5", and "3.00" becomes "3." and loses its point below.
  if (RemoveTrailingZeros && s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
  }
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Finds a fraction near Value by continued fractions, stopping once the error is below Accuracy.
// For 0.75 and a small Accuracy the steps are 1/1 and then 3/4. The numerator carries the sign;
// zero gives 0/1.
void IXFloatToFraction(int& Numerator, int& Denominator, double Accuracy, double Value) {
  int s = Value >= 0 ? 1 : -1;
  double f = std::fabs(Value);
  // Magnitudes no integer numerator holds (NaN among them) are treated as the
  // very large ones are.
  if (!(f < double(INT_MAX))) {
    Numerator = s * 999999999;
    Denominator = 1;
    return;
  }
  if (f == std::trunc(f)) {
    Numerator = int(f) * s;
    Denominator = 1;
    return;
  }
  // Zero was answered above, so f is positive here and gets the smallest fraction used.
  if (f < 1e-19) {
    Numerator = s;
    Denominator = 999999999;
    return;
  }
  double x = f;
  double previous = 0, den = 1, num = std::trunc(f + 0.5);
  for (int guard = 0; guard < 64; ++guard) {
    double d = den;
    // x has a fractional part on each turn: whole values of f returned earlier, and the loop ends
    // once x is whole. Otherwise this would divide by zero.
    x = 1.0 / (x - std::trunc(x));
    // The new denominator needs the last two, kept in previous and den; the numerator is simply f
    // times it, rounded.
    const double nextDen = previous + std::trunc(x) * den, nextNum = std::trunc(f * nextDen + 0.5);
    // A closer fraction whose terms no integer holds: the last one that fits stands.
    if (!(nextDen <= INT_MAX && nextNum <= INT_MAX)) break;
    den = nextDen;
    num = nextNum;
    if (std::fabs(f - num / den) < Accuracy || x == std::trunc(x)) break;
    previous = d;
  }
  Numerator = int(num) * s;
  Denominator = int(den);
}

// Drops tabs and line breaks as well. Bytes from 128 up stay, so UTF-8 sequences are kept whole.
std::string IXRemoveControlChars(const std::string& Text) {
  std::string r;
  r.reserve(Text.size());
  for (unsigned char c : Text)
    if (c >= 32 && c != 127) r.push_back(char(c));
  return r;
}

std::string IXRGBToStrW(const TRGB& RGB) {
  return std::to_string(RGB.r) + "," + std::to_string(RGB.g) + "," + std::to_string(RGB.b);
}

std::string IXBoolToStrW(bool Value) { return Value ? "1" : "0"; }

// Reads the "r,g,b" text that IXRGBToStrW writes. An item that is no number counts as 0, fewer
// than three items give black, and items after the third are ignored.
TRGB IXStrToRGBW(const std::string& Text) {
  int v[3] = {0, 0, 0};
  std::size_t start = 0;
  int items = 0;
  while (items < 3) {
    std::size_t comma = Text.find(',', start);
    std::string item = plat::trim(Text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    v[items++] = IXStrToIntDefA(item, 0);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (items < 3) return TRGB{0, 0, 0};
  // TRGB is filled in the order blue, green, red: "255,128,0" becomes {0, 128, 255}. The mask
  // keeps the low byte, so 256 turns into 0.
  return TRGB{std::uint8_t(v[2] & 0xFF), std::uint8_t(v[1] & 0xFF), std::uint8_t(v[0] & 0xFF)};
}

TRGB IXStrToRGB(const std::string& Text) { return IXStrToRGBW(Text); }

// Ignores case but not blanks; other texts give false.
bool IXStrToBoolW(const std::string& Text) {
  std::string u = plat::upper_ascii(Text);
  return u == "1" || u == "TRUE" || u == "T";
}

bool IXStrToBool(const std::string& Text) { return IXStrToBoolW(Text); }
std::string IXTrimA(const std::string& Text) { return plat::trim(Text); }
std::string IXUpperCaseA(const std::string& Text) { return plat::upper_ascii(Text); }
std::string IXLowerCaseA(const std::string& Text) { return plat::lower_ascii(Text); }
std::string IXIntToStrA(int Value) { return std::to_string(Value); }

// Takes decimal, "$1F" and "0x1F". Base 10 is explicit, so "010" is 10 and not octal.
int IXStrToIntDefA(const std::string& Text, int Default) {
  std::string t = plat::trim(Text);
  if (t.empty()) return Default;
  // strtoll reports overflow only through errno, so an older error has to be cleared first.
  errno = 0;
  char* end = nullptr;
  long long v;
  if (t[0] == '$') v = std::strtoll(t.c_str() + 1, &end, 16);
  else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) v = std::strtoll(t.c_str() + 2, &end, 16);
  else v = std::strtoll(t.c_str(), &end, 10);
  // The whole text must be a number that fits 32 bits: "12px" and "$FFFFFFFF" both give Default.
  if (errno != 0 || !end || *end != 0 || v < INT32_MIN || v > INT32_MAX) return Default;
  return int(v);
}

std::string IXCopyA(const std::string& Text, int Index, int Count) {
  // An Index below 1 moves to the start without shortening Count. A Count past the end is cut by
  // substr.
  if (Index < 1) Index = 1;
  if (Count <= 0 || std::size_t(Index) > Text.size()) return "";
  return Text.substr(std::size_t(Index - 1), std::size_t(Count));
}

// Digits is a minimum width: 10 with 4 digits gives "000A". Negative values show their 32-bit
// two's complement, so -1 is "FFFFFFFF".
std::string IXIntToHexA(int Value, int Digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*X", std::max(Digits, 0), unsigned(Value));
  return buf;
}

int IXPosA(const std::string& SubText, const std::string& Text) {
  // find would report an empty text at the start, which would come out as 1.
  if (SubText.empty()) return 0;
  std::size_t p = Text.find(SubText);
  return p == std::string::npos ? 0 : int(p) + 1;
}

// ---- colour --------------------------------------------------------------------------------------

void IXRGBToYCbCr(const TRGB& RGB, int& Y, int& Cb, int& Cr) {
  // Results are truncated, not rounded: pure red (255, 0, 0) gives 76.245, 84.97 and 255.5, hence
  // Y 76, Cb 84, Cr 255.
  double R = RGB.r, G = RGB.g, B = RGB.b;
  Y = IXClampByte(int(std::trunc(0.299 * R + 0.587 * G + 0.114 * B)));
  Cb = IXClampByte(int(std::trunc(-0.16874 * R - 0.33126 * G + 0.5 * B + 128)));
  Cr = IXClampByte(int(std::trunc(0.5 * R - 0.41869 * G - 0.08131 * B + 128)));
}

// The way back is not exact: 76, 84, 255 gives red 254.05, green 0.45 and blue -1.97. Results can
// thus leave the byte range, which is why they are clamped before the cast.
void IXYCbCrToRGB(TRGB& RGB, int Y, int Cb, int Cr) {
  RGB.r = std::uint8_t(IXClampByte(int(std::trunc(Y + 1.402 * (Cr - 128)))));
  RGB.g = std::uint8_t(IXClampByte(int(std::trunc(Y - 0.34414 * (Cb - 128) - 0.71414 * (Cr - 128)))));
  RGB.b = std::uint8_t(IXClampByte(int(std::trunc(Y + 1.772 * (Cb - 128)))));
}

// ---- XMP -------------------------------------------------------------------------------------------

const char IXXMPAPP1Identifier[29] = "http://ns.adobe.com/xap/1.0/";

const std::uint8_t* IXFindXMPPacket(const std::uint8_t* Payload, int Length) {
  // Thirty bytes are the 29 of the identifier and at least one more. Only the first 24 characters
  // are compared, so the version part after them may differ; the packet begins after the first
  // zero byte wherever that lies.
  if (!Payload || Length < 30 || std::memcmp(Payload, IXXMPAPP1Identifier, 24) != 0) return nullptr;
  const void* zero = std::memchr(Payload, 0, std::size_t(Length));
  if (!zero) return nullptr;
  return static_cast<const std::uint8_t*>(zero) + 1;
}

bool IXLoadXMPFromAPP1(const std::uint8_t* Payload, int Length, std::string& XMP_Info) {
  const std::uint8_t* p = IXFindXMPPacket(Payload, Length);
  if (!p) return false;
  XMP_Info.assign(reinterpret_cast<const char*>(p), std::size_t(Payload + Length - p));
  return true;
}

void IXSaveXMPToAPP1(const std::string& XMP_Info, std::vector<std::uint8_t>& Buffer) {
  // The 29 bytes include the closing zero that IXFindXMPPacket looks for. Old contents of Buffer
  // are replaced, and no marker or length is written.
  Buffer.assign(IXXMPAPP1Identifier, IXXMPAPP1Identifier + 29);
  Buffer.insert(Buffer.end(), XMP_Info.begin(), XMP_Info.end());
}

// ---- platform bitmap palettes ------------------------------------------------------------------------

void IXSetBitmapGrayPalette(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->PixelFormat() != pf8bit) return;
  auto& t = Bitmap->ColorTable();
  t.resize(256);
  for (int i = 0; i < 256; ++i) t[std::size_t(i)] = TRGBQuad{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
}

// Each entry must equal its own index in all three colours. A shorter table passes too, such as 16
// entries running from 0 to 15; an empty one does not.
bool IXIsBitmapGrayPalette(TBitmap* Bitmap) {
  if (!Bitmap) return false;
  const auto& t = Bitmap->ColorTable();
  if (t.empty()) return false;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].rgbRed != i || t[i].rgbGreen != i || t[i].rgbBlue != i) return false;
  return true;
}

// Copies as many entries as both palettes have and leaves further ones in IXBitmap alone. Does
// nothing unless both bitmaps are 8-bit palette ones.
void IXBitmapPaletteToIXBitmap(TBitmap* Bitmap, TIXBitmap* IXBitmap) {
  if (!Bitmap || !IXBitmap || Bitmap->PixelFormat() != pf8bit || IXBitmap->PixelFormat() != ix8p) return;
  const auto& t = Bitmap->ColorTable();
  for (std::size_t i = 0; i < t.size() && int(i) < IXBitmap->GetPaletteLength(); ++i)
    IXBitmap->SetPalette(int(i), TRGB{t[i].rgbBlue, t[i].rgbGreen, t[i].rgbRed});
}
