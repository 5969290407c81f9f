// The image's own uncompressed serialisation (the RAW buffer) and its digest.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixhash.h"

static_assert(std::endian::native == std::endian::little, "the RAW layout is stored little-endian");

namespace {

constexpr char RAWTag[12] = {'T', 'I', 'X', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};
// Tag, version, palette length, then the fixed fields after the palette, the has-alpha byte.
constexpr std::int64_t RAWFixedSize = 12 + 4 + 4 + 4 + 4 + 1 + 1 + 4 + 8 + 8 + 16 + 1 + 4 + 4 + 1;
static_assert(RAWFixedSize == 76);

// Streams move at most this much per call (their counts are 32-bit).
constexpr std::int64_t MaxTransfer = std::int64_t(1) << 30;

// One transfer per field, to the caller's block or to the stream.
class RAWWriter {
 public:
  RAWWriter(void* Buffer, TStream* Stream) : fBuf(static_cast<std::uint8_t*>(Buffer)), fStream(Stream) {}
  void Put(const void* Data, std::int64_t Count) {
    if (fBuf) {
      if (Count > 0) std::memcpy(fBuf, Data, std::size_t(Count));
      fBuf += Count;
      return;
    }
    // A short write (full disk) raises, so a cut-off image is never taken for saved.
    for (std::int64_t done = 0; done < Count;) {
      const auto part = std::int32_t(std::min(Count - done, MaxTransfer));
      fStream->WriteBuffer(static_cast<const std::uint8_t*>(Data) + done, part);
      done += part;
    }
  }
  template <class T>
  void Put(T Value) {
    Put(&Value, sizeof Value);
  }
  // Grows a sized stream once for what follows; a refusal is not an error.
  void Reserve(bool StreamHasSize, std::int64_t Count) {
    if (fBuf || !StreamHasSize) return;
    try {
      const std::int64_t want = fStream->Position() + Count;
      if (fStream->Size() < want) fStream->SetSize(want);
      fStream->SetPosition(want - Count);
    } catch (const std::exception&) {
    }
  }

 private:
  std::uint8_t* fBuf;
  TStream* fStream;
};

// Reads that stop at the end of the data: the caller's block when its length is
// known, the stream always; Get is false on a short read.
class RAWReader {
 public:
  RAWReader(const void* Buffer, std::int64_t BufferLength, TStream* Stream)
      : fBuf(static_cast<const std::uint8_t*>(Buffer)), fLength(BufferLength), fStream(Stream) {}
  bool Get(void* Data, std::int64_t Count) {
    if (fBuf) {
      if (fLength >= 0 && Count > fLength - fPos) return false;
      std::memcpy(Data, fBuf + fPos, std::size_t(Count));
      fPos += Count;
      return true;
    }
    for (std::int64_t done = 0; done < Count;) {
      const auto part = std::int32_t(std::min(Count - done, MaxTransfer));
      if (fStream->Read(static_cast<std::uint8_t*>(Data) + done, part) != part) return false;
      done += part;
    }
    return true;
  }
  template <class T>
  bool Get(T& Value) {
    return Get(&Value, sizeof Value);
  }
  // Bytes left, or -1 when the source cannot tell.
  std::int64_t Remaining() {
    if (fBuf) return fLength >= 0 ? fLength - fPos : -1;
    try {
      const std::int64_t pos = fStream->Position(), size = fStream->Size();
      return pos >= 0 && size >= pos ? size - pos : -1;
    } catch (const std::exception&) {
      return -1;
    }
  }

 private:
  const std::uint8_t* fBuf;
  std::int64_t fLength;
  std::int64_t fPos = 0;
  TStream* fStream;
};

}  // namespace

// Only palette images store their palette.
int TIXBitmap::RAWPaletteLength() { return PixelFormat() == ix8p ? GetPaletteLength() : 0; }

std::int64_t TIXBitmap::CalcRAWSize() {
  std::int64_t size = RAWFixedSize + 3 * std::int64_t(RAWPaletteLength()) + RowLen() * Height();
  if (TIXBitmap* alpha = AlphaChannelOpt()) size += alpha->RowLen() * alpha->Height() + 1;
  return size;
}

void TIXBitmap::SaveRAWToBufferOrStream(void* Buffer, TStream* Stream, bool StreamHasSize) {
  if (!Buffer && !Stream) return;
  RAWWriter out(Buffer, Stream);
  out.Put(RAWTag, sizeof RAWTag);
  out.Put(std::int32_t(0));
  const std::int32_t paletteLength = RAWPaletteLength();
  out.Put(paletteLength);
  out.Put(GetPaletteBuffer(), 3 * std::int64_t(paletteLength));
  out.Put(std::int32_t(Width()));
  out.Put(std::int32_t(Height()));
  out.Put(std::uint8_t(PixelFormat()));
  out.Put(std::uint8_t(fFull));
  out.Put(std::int32_t(fPaletteUsed));
  out.Put(fBlackValue);
  out.Put(fWhiteValue);
  for (int c : fChannelOffset) out.Put(std::int32_t(c));
  out.Put(std::uint8_t(fEnableChannelOffset));
  out.Put(std::int32_t(fContrast));
  out.Put(std::int32_t(fBitAlignment));
  const int height = Height();
  const std::int64_t rowLen = RowLen();
  out.Reserve(StreamHasSize, rowLen * height);
  for (int y = 0; y < height; ++y) out.Put(GetScanLine(y), rowLen);
  TIXBitmap* alpha = AlphaChannelOpt();
  out.Put(std::uint8_t(alpha != nullptr));
  if (!alpha) return;
  const int alphaHeight = alpha->Height();
  const std::int64_t alphaRowLen = alpha->RowLen();
  out.Reserve(StreamHasSize, alphaRowLen * alphaHeight);
  for (int y = 0; y < alphaHeight; ++y) out.Put(alpha->GetScanLine(y), alphaRowLen);
  out.Put(std::uint8_t(alpha->Full()));
}

bool TIXBitmap::LoadRAWFromBufferOrStream(const void* Buffer, TStream* Stream, std::int64_t BufferLength) {
  if (!Buffer && !Stream) return false;
  RAWReader in(Buffer, BufferLength, Stream);
  char tag[12];
  std::int32_t version = 0, paletteLength = 0;
  if (!in.Get(tag, sizeof tag) || std::memcmp(tag, RAWTag, sizeof tag) != 0) return false;
  if (!in.Get(version) || version < 0) return false;
  // A stored palette length is believed only within what a palette can hold.
  if (!in.Get(paletteLength) || paletteLength < 0 || paletteLength > 256) return false;
  TRGB palette[256];
  std::int32_t width = 0, height = 0, paletteUsed = 0, contrast = 0, bitAlignment = 0;
  std::int32_t channelOffset[4];
  std::uint8_t format = 0, full = 0, offsetsEnabled = 0;
  double blackValue = 0, whiteValue = 0;
  if (!in.Get(palette, 3 * std::int64_t(paletteLength)) || !in.Get(width) || !in.Get(height) || !in.Get(format) ||
      !in.Get(full) || !in.Get(paletteUsed) || !in.Get(blackValue) || !in.Get(whiteValue) ||
      !in.Get(channelOffset, sizeof channelOffset) || !in.Get(offsetsEnabled) || !in.Get(contrast) ||
      !in.Get(bitAlignment))
    return false;
  if (format >= IXPixelFormatCount || width < 0 || height < 0 || (bitAlignment != 8 && bitAlignment != 32))
    return false;
  // Display values the drawing code could not compute with belong to no image.
  if (!(std::fabs(blackValue) <= 16777216) || !(std::fabs(whiteValue) <= 16777216)) return false;
  for (std::int32_t c : channelOffset)
    if (c < -65535 || c > 65535) return false;
  if (contrast < -65535 || contrast > 65535) return false;
  // The rows as they were stored, which the data must hold before anything is allocated.
  const std::int64_t storedRowLen = IXCalcRowLen(width, IXPixelFormatBitCount[format], bitAlignment);
  std::int64_t rowsSize = 0;
  if (__builtin_mul_overflow(storedRowLen, std::int64_t(height), &rowsSize)) return false;
  const std::int64_t remaining = in.Remaining();
  if (remaining >= 0 && remaining - 1 < rowsSize) return false;

  SetBitAlignment(bitAlignment);
  const bool allocated = Allocate(width, height, TIXPixelFormat(format));
  if (!allocated && width > 0 && height > 0 && format != ixnull) return false;
  // From here the old pixels are gone: a failure leaves the image empty rather than half read.
  auto fail = [this] {
    FreeImage(true);
    return false;
  };
  const int count = std::min(paletteLength, GetPaletteLength());
  for (int i = 0; i < count; ++i) SetPalette(i, palette[i]);
  fFull = full != 0;
  fPaletteUsed = paletteUsed;
  fBlackValue = blackValue;
  fWhiteValue = whiteValue;
  std::memcpy(fChannelOffset, channelOffset, sizeof fChannelOffset);
  fEnableChannelOffset = offsetsEnabled != 0;
  fContrast = contrast;

  // A receiver whose storage kept another alignment takes each stored row over the
  // shorter of the two lengths, so the stream stays in step with the stored layout.
  const int rows = Height();
  const std::int64_t rowLen = RowLen();
  std::vector<std::uint8_t> scratch(rows == 0 || rowLen == storedRowLen ? 0 : std::size_t(storedRowLen));
  for (int y = 0; y < rows; ++y) {
    std::uint8_t* row = GetScanLine(y);
    if (scratch.empty()) {
      if (!in.Get(row, rowLen)) return fail();
    } else {
      if (!in.Get(scratch.data(), storedRowLen)) return fail();
      std::memcpy(row, scratch.data(), std::size_t(std::min(rowLen, storedRowLen)));
    }
  }
  std::uint8_t hasAlpha = 0;
  if (!in.Get(hasAlpha)) return fail();
  if (hasAlpha == 0) {
    fAlphaChannel.reset();
    return true;
  }
  TIXBitmap* alpha = GetAlphaChannel();
  if (!alpha || alpha->Height() != rows) return fail();
  const std::int64_t alphaRowLen = alpha->RowLen();
  for (int y = 0; y < rows; ++y)
    if (!in.Get(alpha->GetScanLine(y), alphaRowLen)) return fail();
  std::uint8_t alphaFull = 0;
  if (!in.Get(alphaFull)) return fail();
  alpha->SetFull(alphaFull != 0);
  return true;
}

std::string TIXBitmap::GetHash(std::uint16_t Algorithm) {
  TIXHashStream hash(Algorithm, false);
  const std::int64_t rowLen = RowLen();
  for (int y = Height() - 1; y >= 0; --y) {
    std::uint8_t* row = GetRow(y);
    try {
      for (std::int64_t done = 0; done < rowLen;) {
        const auto part = std::int32_t(std::min(rowLen - done, MaxTransfer));
        hash.Write(row + done, part);
        done += part;
      }
    } catch (...) {
      FreeRow(y);
      throw;
    }
    FreeRow(y);
  }
  if (PixelFormat() == ix8p && GetPaletteBuffer()) hash.Write(GetPaletteBuffer(), 3 * GetPaletteLength());
  return hash.GetHash();
}
