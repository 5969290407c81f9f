/*
 * Implements byte streams over file descriptors and memory blocks, and an in-memory bitmap with
 * bottom-up rows. The stream helpers are built on the virtual Read, Write and Seek, so ReadBuffer,
 * WriteBuffer and CopyFrom work over either kind of storage and turn a short transfer into an
 * exception. Memory streams share a block pointer, size and position between the reading base
 * class and the growing subclass, which has to keep them in step. Bitmap size and format changes
 * both go through Reshape, which replaces the pixel storage, so row addresses taken earlier no
 * longer hold.
 */
#include "imaging/container/ixvcl.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

// ---- TStream ----------------------------------------------------------------------

std::int64_t TStream::GetSize() {
  std::int64_t pos = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// The default ignores the request without an error; a stream that can be resized overrides this.
void TStream::SetSize(std::int64_t) {}

void TStream::ReadBuffer(void* Buffer, std::int32_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int32_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream* Source, std::int64_t Count) {
  // Zero stands for the whole source, which is rewound first and so must be seekable; any other
  // count copies from the source's current position.
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  const std::int64_t total = Count;
  // Bounds the memory used: 100000 bytes go as one part of 61440 and one of 38560.
  std::vector<std::uint8_t> buf(std::size_t(std::min<std::int64_t>(Count, 0xF000)));
  while (Count > 0) {
    auto n = std::int32_t(std::min<std::int64_t>(Count, std::int64_t(buf.size())));
    Source->ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return total;
}

// ---- THandleStream -------------------------------------------------------------------

std::int32_t THandleStream::Read(void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  auto* p = static_cast<std::uint8_t*>(Buffer);
  std::int32_t done = 0;
  while (done < Count) {
    ssize_t n = ::read(fHandle, p + done, std::size_t(Count - done));
    // A signal that arrives before any byte has moved is no failure, so the call is repeated.
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both end the loop with a short count, which ReadBuffer reports
    // as EReadError.
    if (n <= 0) break;
    done += std::int32_t(n);
  }
  return done;
}

std::int32_t THandleStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  auto* p = static_cast<const std::uint8_t*>(Buffer);
  std::int32_t done = 0;
  while (done < Count) {
    ssize_t n = ::write(fHandle, p + done, std::size_t(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::int32_t(n);
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(fHandle, off_t(Offset), whence);
  return r < 0 ? -1 : std::int64_t(r);
}

std::int64_t THandleStream::GetSize() {
  std::int64_t pos = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void THandleStream::SetSize(std::int64_t NewSize) {
  std::int64_t pos = Seek(0, soCurrent);
  if (NewSize < 0 || ::ftruncate(fHandle, off_t(NewSize)) != 0)
    throw EStreamError(std::string("Stream size error: ") + std::strerror(errno));
  // ftruncate leaves the file offset alone, so a position beyond the new end is pulled back to it.
  if (pos > NewSize) Seek(NewSize, soBeginning);
}

// ---- memory streams -------------------------------------------------------------------

std::int32_t TCustomMemoryStream::Read(void* Buffer, std::int32_t Count) {
  if (Count <= 0 || fPosition >= fSize || fPosition < 0) return 0;
  std::int64_t n = std::min<std::int64_t>(Count, fSize - fPosition);
  std::memcpy(Buffer, static_cast<std::uint8_t*>(fMemory) + fPosition, std::size_t(n));
  fPosition += n;
  return std::int32_t(n);
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: fPosition = Offset; break;
    case soCurrent: fPosition += Offset; break;
    case soEnd: fPosition = fSize + Offset; break;
  }
  // Only the lower bound is clamped: a position past the end is allowed, where Read returns 0 and
  // Write fills the gap.
  if (fPosition < 0) fPosition = 0;
  return fPosition;
}

void TMemoryStream::SetCapacity(std::int64_t NewCapacity) {
  if (NewCapacity <= fCapacity) return;
  // Growing by at least a quarter keeps many small writes from copying the block each time. The
  // result is rounded up to a multiple of 8192: from 8192, a request for 8193 gives 10240, then
  // 16384.
  std::int64_t cap = std::max<std::int64_t>(NewCapacity, fCapacity + fCapacity / 4);
  cap = (cap + 0x1FFF) & ~std::int64_t(0x1FFF);
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[std::size_t(cap)]);
  if (!data) throw EStreamError("Out of memory while expanding memory stream");
  if (fSize > 0) std::memcpy(data.get(), fData.get(), std::size_t(fSize));
  fData = std::move(data);
  fCapacity = cap;
  // The base class reads through fMemory, so it must follow every new block; pointers obtained
  // earlier from Memory() are stale from here on.
  fMemory = fData.get();
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  SetCapacity(NewSize);
  // New blocks are uninitialised and shrinking keeps old bytes in place, so the added range is
  // cleared explicitly.
  if (NewSize > fSize) std::memset(fData.get() + fSize, 0, std::size_t(NewSize - fSize));
  fSize = NewSize;
  if (fPosition > fSize) fPosition = fSize;
}

std::int32_t TMemoryStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  std::int64_t end = fPosition + Count;
  if (end > fSize) {
    SetCapacity(end);
    // With size 10 and position 15, a 4-byte write clears bytes 10 to 14 and leaves the size at
    // 19.
    if (fPosition > fSize) std::memset(fData.get() + fSize, 0, std::size_t(fPosition - fSize));
    fSize = end;
  }
  std::memcpy(fData.get() + fPosition, Buffer, std::size_t(Count));
  fPosition = end;
  return Count;
}

void TMemoryStream::Clear() {
  fData.reset();
  fCapacity = 0;
  fMemory = nullptr;
  fSize = 0;
  fPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  Stream->SetPosition(0);
  std::int64_t n = Stream->Size();
  SetSize(n);
  std::int64_t done = 0;
  while (done < n) {
    // ReadBuffer takes a 32-bit count, so larger contents are loaded in parts of at most 1 GiB.
    auto part = std::int32_t(std::min<std::int64_t>(n - done, 1 << 30));
    Stream->ReadBuffer(fData.get() + done, part);
    done += part;
  }
  fPosition = 0;
}

// Writes the whole block at the target's current position, leaving this stream's own position
// unchanged.
void TMemoryStream::SaveToStream(TStream* Stream) {
  std::int64_t done = 0;
  while (done < fSize) {
    auto part = std::int32_t(std::min<std::int64_t>(fSize - done, 1 << 30));
    Stream->WriteBuffer(fData.get() + done, part);
    done += part;
  }
}

// ---- TBitmap -----------------------------------------------------------------------

TBitmap::TBitmap() = default;
// Defined here because TCanvas is still incomplete where the header declares TBitmap, and
// destroying fCanvas needs the full type.
TBitmap::~TBitmap() = default;

TCanvas* TBitmap::Canvas() {
  if (!fCanvas) fCanvas = std::make_unique<TCanvas>(this);
  return fCanvas.get();
}

int TBitmap::BitsPerPixel() const {
  switch (fPixelFormat) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit:
    case pf16bit: return 16;
    case pf24bit: return 24;
    default: return 32;
  }
}

std::int64_t TBitmap::RowLen() const {
  // Rounds up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, giving 8 words or 32
  // bytes.
  return ((std::int64_t(fWidth) * BitsPerPixel() + 31) / 32) * 4;
}

std::uint8_t* TBitmap::ScanLine(int Row) {
  if (fBits.empty()) return nullptr;
  // The top row is stored last, so Row must lie between 0 and fHeight - 1.
  return fBits.data() + std::size_t(fHeight - 1 - Row) * std::size_t(RowLen());
}

void TBitmap::Reshape(int AWidth, int AHeight, TPixelFormat AFormat, bool KeepPixels) {
  if (AWidth < 0) AWidth = 0;
  if (AHeight < 0) AHeight = 0;
  TBitmap old;
  old.fWidth = fWidth;
  old.fHeight = fHeight;
  old.fPixelFormat = fPixelFormat;
  old.fBits.swap(fBits);
  fWidth = AWidth;
  fHeight = AHeight;
  fPixelFormat = AFormat;
  std::int64_t rl = RowLen();
  fBits.assign(std::size_t(rl) * std::size_t(fHeight), 0);
  if (KeepPixels && !old.fBits.empty()) {
    // Counts bytes, not pixels, which is meaningful only while the format is unchanged; SetSize is
    // the caller that keeps pixels. Copying through ScanLine keeps the top-left corner in place
    // although storage is bottom-up.
    std::int64_t n = std::min(rl, old.RowLen());
    int rows = std::min(fHeight, old.fHeight);
    for (int r = 0; r < rows; ++r) std::memcpy(ScanLine(r), old.ScanLine(r), std::size_t(n));
  }
  std::size_t entries = AFormat == pf1bit ? 2 : AFormat == pf4bit ? 16 : AFormat == pf8bit ? 256 : 0;
  // The table is rebuilt only when its length changes, so resizing keeps the palette; a new
  // two-entry table starts as black and white.
  if (fColorTable.size() != entries) {
    fColorTable.assign(entries, TRGBQuad{});
    if (entries == 2) fColorTable[1] = TRGBQuad{255, 255, 255, 0};
  }
}

void TBitmap::SetSize(int AWidth, int AHeight) {
  if (AWidth == fWidth && AHeight == fHeight) return;
  Reshape(AWidth, AHeight, fPixelFormat, true);
}

void TBitmap::SetPixelFormat(TPixelFormat Value) {
  if (Value == fPixelFormat) return;
  Reshape(fWidth, fHeight, Value, false);
}
