// TIXBitmap: construction, storage choice, allocation, rows and the alpha channel.
#include "imaging/container/ixbitmap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"

// ---- allocators ------------------------------------------------------------------------

namespace {
constexpr std::int64_t kOneMiB = 1048576;
// The tag sits in front of the block; 16 bytes keep the block aligned for any sample type.
constexpr std::size_t kTagSize = 16;

// Zero-filled "system" memory. A block larger than the machine's physical memory
// is refused outright: the system would promise it and kill the process later.
void* SystemAllocZero(std::int64_t Size) {
  if (Size <= 0) return nullptr;
  // A result of 0 or less sets no limit here; the request then goes straight to calloc.
  std::int64_t phys = IXGetPhysicalMemory(false);
  if (phys > 0 && Size > phys) return nullptr;
  return std::calloc(1, std::size_t(Size));
}

// Lets AllocateImage refuse a size before trying any allocator, since malloc itself does not make
// this comparison.
bool FitsInMemory(std::int64_t Size) {
  std::int64_t phys = IXGetPhysicalMemory(false);
  return phys <= 0 || Size <= phys;
}
}  // namespace

// Freed system blocks kept for the next image: a batch allocates images of one
// size again and again, and every fresh block costs a page fault per page on
// first use and a flush of every thread's address cache when it is freed.
namespace {
// Block is the raw address with the tag in front, and Size counts the tag too.
struct TKeptBlock {
  void* Block;
  std::size_t Size;
};
constexpr int kMaxKeptBlocks = 64;
std::mutex gKeptLock;
TKeptBlock gKept[kMaxKeptBlocks] = {};
// Entries 0 to gKeptCount - 1 are filled. The array, the count and the limit are touched only
// under gKeptLock.
int gKeptCount = 0;
// With 0 nothing is kept and each block is freed at once, until IXSetBlockReuse raises the limit.
int gKeptLimit = 0;

/// A kept block of at least Size bytes and not much more, zero-filled; nullptr when none fits.
void* TakeKeptBlock(std::size_t Size) {
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> l(gKeptLock);
    // The smallest block that fits wins, with at most an eighth to spare: a request for 8,000,000
    // bytes takes blocks of up to 9,000,000.
    int best = -1;
    for (int i = 0; i < gKeptCount; ++i)
      if (gKept[i].Size >= Size && gKept[i].Size - Size <= Size / 8 &&
          (best < 0 || gKept[i].Size < gKept[best].Size))
        best = i;
    if (best < 0) return nullptr;
    block = gKept[best].Block;
    gKept[best] = gKept[--gKeptCount];
  }
  // Clearing happens after the lock is released: the block has left the list, and other threads
  // need not wait for a large memset.
  std::memset(block, 0, Size);
  return block;
}

/// Keeps the block when there is room (the oldest kept one makes way).
bool KeepBlock(void* Block, std::size_t Size) {
  void* gone = nullptr;
  {
    std::lock_guard<std::mutex> l(gKeptLock);
    // On false the block still belongs to the caller, who has to free it.
    if (gKeptLimit == 0) return false;
    if (gKeptCount == gKeptLimit) {
      gone = gKept[0].Block;
      std::copy(gKept + 1, gKept + gKeptCount, gKept);
      --gKeptCount;
    }
    gKept[gKeptCount++] = TKeptBlock{Block, Size};
  }
  // Freed outside the lock; with no block pushed out this is free(nullptr), which does nothing.
  std::free(gone);
  return true;
}
}  // namespace

void IXSetBlockReuse(int Blocks) {
  std::vector<void*> gone;
  {
    std::lock_guard<std::mutex> l(gKeptLock);
    // Values outside 0 to 64 are pulled to the nearest end. Lowering the limit releases the
    // surplus at once, and 0 empties the list.
    gKeptLimit = std::clamp(Blocks, 0, kMaxKeptBlocks);
    while (gKeptCount > gKeptLimit) gone.push_back(gKept[--gKeptCount].Block);
  }
  for (void* b : gone) std::free(b);
}

// Layout of the block: the tag in byte 0, the total size in bytes 8 to 15, the caller's memory
// from byte 16. Tag 0 is plain malloc memory with undefined contents, used below 1 MiB. Tag 1 is
// zero-filled and may be kept for reuse on release. A small request whose malloc fails also tries
// the second way.
void* IXAutoAlloc(std::int64_t Size) {
  if (Size < 0 || Size > INT64_MAX - std::int64_t(kTagSize)) return nullptr;
  std::int64_t total = Size + std::int64_t(kTagSize);
  std::uint8_t* p = nullptr;
  std::uint8_t tag = 0;
  if (Size < kOneMiB) p = static_cast<std::uint8_t*>(std::malloc(std::size_t(total)));
  if (!p) {
    p = static_cast<std::uint8_t*>(TakeKeptBlock(std::size_t(total)));
    if (!p) p = static_cast<std::uint8_t*>(SystemAllocZero(total));
    tag = 1;
  }
  if (!p) return nullptr;
  p[0] = tag;
  // This is the size asked for, which can be less than that of a reused block. As a lower bound it
  // stays valid when the block is kept again.
  const std::uint64_t size = std::uint64_t(total);
  std::memcpy(p + 8, &size, sizeof size);
  return p + kTagSize;
}

// P must come from IXAutoAlloc, because the tag and size are read from the 16 bytes in front of
// it. P is cleared, so a second call with the same variable does nothing.
void IXAutoFree(void*& P) {
  if (!P) return;
  std::uint8_t* block = static_cast<std::uint8_t*>(P) - kTagSize;
  P = nullptr;
  std::uint64_t size = 0;
  std::memcpy(&size, block + 8, sizeof size);
  // Both allocators of this platform release through free().
  if (block[0] != 1 || !KeepBlock(block, std::size_t(size))) std::free(block);
}

void IXGetMemNil(void*& P, std::int64_t Size) {
  // A request for 0 bytes still gets one byte, so nullptr means a failure or a negative size.
  P = Size >= 0 ? std::malloc(std::size_t(std::max<std::int64_t>(Size, 1))) : nullptr;
}

// ---- construction --------------------------------------------------------------------------

TIXBitmap::TIXBitmap() : fmemmap(std::make_unique<TIXFileBuffer>()) {
  // fMinFileSize is the byte count above which AllocateImage moves an image from memory to a
  // temporary file; -1 in the settings asks for the value derived below.
  std::int64_t def = IXGetGlobalSettings()->DefMinFileSize();
  if (def != -1) {
    fMinFileSize = def;
  } else {
    std::int64_t m = IXGetPhysicalMemory(false);
    // About 91 percent of physical memory, or 32 MiB when its size is not known.
    fMinFileSize = m > 0 ? std::int64_t(double(m) / 1.1) : 33554432;
  }
}

// A failed allocation is not reported here; it leaves an image for which IsEmpty is true.
TIXBitmap::TIXBitmap(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat) : TIXBitmap() {
  Allocate(ImageWidth, ImageHeight, ImagePixelFormat);
}

TIXBitmap::TIXBitmap(TIXBitmap* image) : TIXBitmap() { Assign(image); }

// Right and Bottom belong to the rectangle: Left 10 and Right 19 give a width of 10.
TIXBitmap::TIXBitmap(TIXBitmap* image, const TRect& Rect) : TIXBitmap() {
  if (!image) return;
  if (Allocate(Rect.Right - Rect.Left + 1, Rect.Bottom - Rect.Top + 1, image->PixelFormat()))
    image->CopyRectTo(this, Rect.Left, Rect.Top, 0, 0, Width(), Height());
}

TIXBitmap::TIXBitmap(TBitmap* image, const TRect& Rect) : TIXBitmap() {
  if (!image) return;
  TIXBitmap wrap;
  // A temporary view of the caller's bitmap, so that CopyRectTo can read it like any other image.
  wrap.EncapsulateTBitmap(image, false);
  if (Allocate(Rect.Right - Rect.Left + 1, Rect.Bottom - Rect.Top + 1, IXVclToIXPixelFormat(image->PixelFormat())))
    wrap.CopyRectTo(this, Rect.Left, Rect.Top, 0, 0, Width(), Height());
  // The wrapper must not touch the caller's bitmap when it goes.
  wrap.fBitmap = nullptr;
  wrap.fEncapsulatedFromTBitmap = false;
  wrap.fLocation = ixMemory;
}

std::unique_ptr<TIXBitmap> TIXBitmap::CreateAsAlphaChannel(int ImageWidth, int ImageHeight, TIXLocation ImageLocation) {
  auto a = std::make_unique<TIXBitmap>();
  a->fEncapsulatedFromMemory = false;
  a->fEncapsulatedFromTBitmap = false;
  a->fIsAlpha = true;
  // An alpha channel does not start on a platform bitmap even when its image does. Every other
  // location is passed on, and AllocateImage may still change it by size.
  a->fLocation = ImageLocation == ixTBitmap ? ixMemory : ImageLocation;
  a->Allocate(ImageWidth, ImageHeight, ix8g);
  // 255 is opaque, so adding an alpha channel does not alter how the image looks until someone
  // writes into it.
  a->Fill(255);
  return a;
}

TIXBitmap::~TIXBitmap() {
  FreeImage(true);
  if (fmemmap) fmemmap->DeAllocate();
}

// ---- simple getters -------------------------------------------------------------------------------

int TIXBitmap::GetBitCount() {
  // A platform bitmap can be resized or reformatted from outside, so this and the getters below
  // first bring the fields up to date. Code that reads the fields directly sees the state of the
  // last update.
  if (fLocation == ixTBitmap) UpdateFromTBitmap();
  return fBitCount;
}
int TIXBitmap::GetHeight() {
  if (fLocation == ixTBitmap) UpdateFromTBitmap();
  return fHeight;
}
int TIXBitmap::GetWidth() {
  if (fLocation == ixTBitmap) UpdateFromTBitmap();
  return fWidth;
}
TIXPixelFormat TIXBitmap::GetPixelFormat() {
  if (fLocation == ixTBitmap) UpdateFromTBitmap();
  return fPixelFormat;
}
std::int64_t TIXBitmap::GetRowLen() {
  if (fLocation == ixTBitmap) UpdateFromTBitmap();
  return fRowLen;
}
int TIXBitmap::GetChannelCount() {
  if (fLocation == ixTBitmap) UpdateFromTBitmap();
  return fChannelCount;
}

std::string TIXBitmap::TempFileName() const {
  return (fLocation == ixFile && fmemmap->IsAllocated()) ? fmemmap->FileName() : std::string();
}

bool TIXBitmap::IsEmpty() { return Width() == 0 || Height() == 0 || RowLen() == 0 || BitCount() == 0; }

// ---- allocation ------------------------------------------------------------------------------------

bool TIXBitmap::Allocate(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat) {
  // An image that already has this size and format keeps its pixels, its alpha channel and its
  // storage. fFullReallocate forces the long way once.
  if (!fFullReallocate && ImageWidth == fWidth && ImageHeight == fHeight && ImagePixelFormat == fPixelFormat &&
      !IsEmpty())
    return true;
  // fBitmap stays in place here, so AllocateImage resizes the caller's bitmap instead of making a
  // new one. FreeImage would drop the link to it.
  if (fEncapsulatedFromTBitmap) {
    fAlphaChannel.reset();
  } else {
    FreeImage(true);
  }
  fWidth = ImageWidth;
  fHeight = ImageHeight;
  fPixelFormat = ImagePixelFormat;
  bool ok = AllocateImage();
  if (!ok) {
    // Zero sizes make IsEmpty true, so a failed image cannot pass for a usable one.
    fWidth = 0;
    fHeight = 0;
    fRowLen = 0;
  }
  fFullReallocate = false;
  return ok;
}

bool TIXBitmap::AllocateCleared(int ImageWidth, int ImageHeight, TIXPixelFormat ImagePixelFormat) {
  // Allocate keeps the pixels of an image that already has this size and format.
  const bool kept = !fFullReallocate && ImageWidth == fWidth && ImageHeight == fHeight &&
                    ImagePixelFormat == fPixelFormat && !IsEmpty();
  if (!Allocate(ImageWidth, ImageHeight, ImagePixelFormat)) return false;
  // Fresh storage known to be zero needs no second pass. The flag says nothing about a kept image,
  // which may have been drawn on since.
  if ((kept || !fZeroStorage) && !IsVirtual()) {
    const TIXDataAccess saved = fAccess;
    // GetScanLine maps file rows with fAccess, so write access has to be set before the loop and
    // the old mode put back after it.
    fAccess = ixdWrite;
    for (int y = 0; y < fHeight; ++y) std::memset(GetScanLine(y), 0, std::size_t(fRowLen));
    fAccess = saved;
  }
  return true;
}

bool TIXBitmap::AllocateImage() {
  fZeroStorage = false;
  // Checked before the format is used as an index into the tables below.
  if (fWidth <= 0 || fHeight <= 0 || fPixelFormat == ixnull || fPixelFormat >= IXPixelFormatCount) return false;
  if (fPixelFormat == ix8p) AllocatePalette(256);
  fBitCount = IXPixelFormatBitCount[fPixelFormat];
  fChannelCount = IXPixelFormatChannelCount[fPixelFormat];
  fRowLen = IXCalcRowLen(fWidth, fBitCount, fBitAlignment);
  if (!IsVirtual()) {
    std::int64_t S = 0;
    // No machine holds an image whose byte count does not even fit in 63 bits.
    if (__builtin_mul_overflow(fRowLen, std::int64_t(fHeight), &S) || S > INT64_MAX - 4096) return false;
    // Size overrules the requested location in both directions: an image of up to fMinFileSize
    // bytes goes to memory, a larger one to a file. ixTBitmap is left alone.
    if (fLocation == ixFile && S <= fMinFileSize) fLocation = ixMemory;
    if (fLocation == ixMemory && S > fMinFileSize) fLocation = ixFile;
    // A new temporary file reads as zeros.
    if (fLocation == ixFile) {
      // When no file can be made, the image falls back to memory and goes through the attempts
      // below.
      if (!AllocateFile(S)) fLocation = ixMemory;
      else fZeroStorage = true;
    }
    if (fLocation == ixMemory) {
      // The order is one block, then fragments, then a temporary file if the settings allow it.
      // Fragments help when the memory is there but not in one piece.
      bool got = FitsInMemory(S) && AllocateBuffer(S);
      if (!got && FitsInMemory(S)) got = AllocateFragments();
      if (!got) {
        if (!IXGetGlobalSettings()->AutoLocateOnDisk()) return false;
        fLocation = ixFile;
        if (!AllocateFile(S)) return false;
        fZeroStorage = true;
      }
    } else if (fLocation == ixTBitmap) {
      if (!FitsInMemory(S)) return false;
      TPixelFormat pf;
      switch (fPixelFormat) {
        case ix1g: pf = pf1bit; break;
        case ix8p:
        case ix8g: pf = pf8bit; break;
        case ix16g:
          pf = pf8bit;
          // The platform bitmap gets 8 bits for 16-bit gray, so the image ends up in another
          // format than the one asked for, and the derived fields must follow.
          fPixelFormat = ix8g;
          fBitCount = 8;
          fChannelCount = 1;
          fRowLen = IXCalcRowLen(fWidth, fBitCount, fBitAlignment);
          break;
        case ix24RGB: pf = pf24bit; break;
        case ix32RGB: pf = pf32bit; break;
        default: return false;
      }
      try {
        if (!fBitmap) {
          fOwnedBitmap = std::make_unique<TBitmap>();
          fBitmap = fOwnedBitmap.get();
        }
        // The bitmap holds a single pixel while its format is switched, so there is no old picture
        // to convert; the real size comes last.
        fBitmap->SetSize(1, 1);
        fBitmap->SetPixelFormat(pfDevice);
        fBitmap->SetPixelFormat(pf);
        fBitmap->SetSize(fWidth, fHeight);
        if (fPixelFormat == ix8g) IXSetBitmapGrayPalette(fBitmap);
        // Rows of a platform bitmap are always 32-bit aligned.
        fRowLen = fBitmap->RowLen();
        BuildScanlineTable();
      } catch (...) {
        // Only a bitmap made here is released. One that belongs to the caller stays linked.
        if (fOwnedBitmap) {
          fOwnedBitmap.reset();
          fBitmap = nullptr;
        }
        return false;
      }
    }
  }
  fFull = false;
  return true;
}

bool TIXBitmap::AllocateBuffer(std::int64_t S) {
  // Aligning to 64 can skip up to 63 bytes, which the extra 128 cover. AllocateImage keeps S at
  // least 4096 below the 63-bit limit, so the sum cannot overflow.
  std::int64_t total = S + 128;
  void* block = nullptr;
  switch (fMemoryAllocator) {
    case ixmaVCL: block = std::malloc(std::size_t(total)); break;
    case ixmaSystem: block = SystemAllocZero(total); break;
    case ixmaAuto: block = IXAutoAlloc(total); break;
  }
  fRealMemory = block;
  // Remembered apart from fMemoryAllocator, which may be set to something else before FreeBuffer
  // has to release this block the matching way.
  fRealMemoryAllocator = fMemoryAllocator;
  if (!block) {
    fMemory = nullptr;
    return false;
  }
  // System blocks come zero-filled (the tag of an automatic block says which it got).
  fZeroStorage = fMemoryAllocator == ixmaSystem ||
                 (fMemoryAllocator == ixmaAuto && static_cast<const std::uint8_t*>(block)[-std::ptrdiff_t(kTagSize)] == 1);
  auto addr = reinterpret_cast<std::uintptr_t>(block);
  // Rounds up to the next multiple of 64: 0x1010 becomes 0x1040. fRealMemory keeps the address
  // that must be freed.
  fMemory = reinterpret_cast<std::uint8_t*>((addr + 63) & ~std::uintptr_t(63));
  return true;
}

void TIXBitmap::FreeBuffer() {
  // Encapsulated memory belongs to the caller; only the pointers to it are dropped.
  if (fRealMemory && !fEncapsulatedFromMemory) {
    if (fRealMemoryAllocator == ixmaAuto) IXAutoFree(fRealMemory);
    else std::free(fRealMemory);
  }
  fRealMemory = nullptr;
  fMemory = nullptr;
}

bool TIXBitmap::AllocateFragments() {
  // Splits the rows over several blocks, starting with 4 and doubling the number after each
  // failure. It gives up once a block would be under 10 MiB or the number reaches the height.
  if (!IXGetGlobalSettings()->AutoFragmentBitmap()) return false;
  int n = 4;
  for (;;) {
    fFragmentsCount = n;
    // Rounded up, so the last blocks may have unused rows: 10 rows in 4 blocks give 3 rows each,
    // and the last one holds a single row.
    fRowsPerFragment = IXCeilToInt((long double)fHeight / n);
    std::int64_t B = std::int64_t(fRowsPerFragment) * fRowLen;
    if (B < 10485760 && n > 4) {
      fFragmentsCount = 0;
      fRowsPerFragment = 0;
      return false;
    }
    bool ok = true;
    try {
      // All entries start as nullptr, so FreeFragments can release a set that was only partly
      // allocated.
      fFragments.assign(std::size_t(n), nullptr);
    } catch (...) {
      ok = false;
    }
    for (int i = 0; ok && i < n; ++i) {
      fFragments[std::size_t(i)] = static_cast<std::uint8_t*>(SystemAllocZero(B));
      if (!fFragments[std::size_t(i)]) ok = false;
    }
    if (ok) return true;
    FreeFragments();
    n *= 2;
    if (n >= fHeight) return false;
  }
}

void TIXBitmap::FreeFragments() {
  for (std::uint8_t* f : fFragments) std::free(f);
  fFragments.clear();
  fFragmentsCount = 0;
  fRowsPerFragment = 0;
}

bool TIXBitmap::AllocateFile(std::int64_t S) { return fmemmap->AllocateFile(S, "IMG", true); }

void TIXBitmap::AllocatePalette(int Count) {
  // A palette of the same length keeps its colours; a new one starts with all entries zero.
  if (fRGBPalette && fRGBPaletteLen == Count) return;
  fRGBPalette = std::make_unique<TRGB[]>(std::size_t(Count));
  fRGBPaletteLen = Count;
}

void TIXBitmap::FreePalette() {
  fRGBPalette.reset();
  fRGBPaletteLen = 0;
}

// ---- rows -------------------------------------------------------------------------------------------

std::int64_t TIXBitmap::StorageRow(int Row) const {
  // Turns an image row into a storage row. With a height of 100, row 0 stays 0 for a bottom-left
  // origin and becomes 99 for the other.
  return fOrigin == ixboBOTTOMLEFT ? Row : std::int64_t(fHeight) - 1 - Row;
}

std::uint8_t* TIXBitmap::MemoryRow(std::int64_t r) const {
  // Fragments hold storage rows in ascending order: with 100 rows each, row 250 is row 50 of
  // fragment 2.
  if (fFragmentsCount > 0) {
    return fFragments[std::size_t(r / fRowsPerFragment)] + (r % fRowsPerFragment) * fRowLen;
  }
  if (!fMemory) return nullptr;
  // A single block holds them in descending order: storage row 0 lies at the end of the buffer and
  // row height - 1 at its start.
  return fMemory + (std::int64_t(fHeight) - 1 - r) * fRowLen;
}

std::uint8_t* TIXBitmap::VirtualRow(int r, int Col, int Count) {
  // A provider takes precedence over the callback, and its pointer is passed on as it is.
  if (fVirtualBitmapProvider) return fVirtualBitmapProvider->GetSegment(this, r, Col, Count);
  if (!fOnRenderVirtualPixel) return nullptr;
  if (!fVirtualBitmapRowBuffer) {
    fVirtualBitmapRowBuffer = std::make_unique<std::uint8_t[]>(std::size_t(std::max<std::int64_t>(fRowLen, 3)));
  }
  auto* px = reinterpret_cast<TRGB*>(fVirtualBitmapRowBuffer.get());
  int n = std::min<std::int64_t>(Count, fRowLen / 3);
  // The segment starts at the beginning of the buffer whatever Col is. The next call uses the same
  // buffer again, so a caller must finish with one segment before asking for another.
  for (int i = 0; i < n; ++i) fOnRenderVirtualPixel(this, Col + i, r, px[i]);
  return fVirtualBitmapRowBuffer.get();
}

std::uint8_t* TIXBitmap::GetScanLine(int Row) {
  if (IsVirtual()) return VirtualRow(int(StorageRow(Row)), 0, fWidth);
  const std::int64_t r = StorageRow(Row);
  switch (fLocation) {
    case ixMemory: return MemoryRow(r);
    case ixFile:
      // File storage has one working map. Each call releases the previous one, so a pointer from
      // an earlier GetScanLine no longer holds; GetRow is the way to have several rows open.
      if (fWorkingMap) {
        std::uint8_t* w = fWorkingMap;
        fWorkingMap = nullptr;
        fmemmap->UnMap(w);
      }
      if (!fmemmap->IsAllocated()) return nullptr;
      // In the file, storage rows ascend from offset 0, unlike in a single memory block.
      fWorkingMap = fmemmap->Map(r * fRowLen, fRowLen, fAccess);
      return fWorkingMap;
    case ixTBitmap:
      // The table can be shorter than the image expects, so a row outside it gives nullptr.
      if (r < 0 || std::size_t(r) >= fBitmapScanlines.size()) return nullptr;
      return fBitmapScanlines[std::size_t(r)];
  }
  return nullptr;
}

std::uint8_t* TIXBitmap::GetRow(int Row) {
  if (IsVirtual()) return GetScanLine(Row);
  // Only file rows need a mapping of their own; elsewhere the plain row pointer does.
  if (fLocation != ixFile) return GetScanLine(Row);
  const std::int64_t r = StorageRow(Row);
  if (fWorkingMap) {
    std::uint8_t* w = fWorkingMap;
    fWorkingMap = nullptr;
    fmemmap->UnMap(w);
  }
  if (!fmemmap->IsAllocated()) return nullptr;
  std::uint8_t* p = fmemmap->Map(r * fRowLen, fRowLen, fAccess);
  // The mapping stays open until FreeRow or UnmapRows finds it in these two lists. They run in
  // parallel, so an entry must be added to or removed from both.
  fScanlinesToUnMapPtr.push_back(p);
  fScanlinesToUnMapRow.push_back(int(r));
  return p;
}

void TIXBitmap::FreeRow(int Row) {
  // Rows that were not mapped need no release, so callers can pair GetRow with FreeRow without
  // asking where the image lives.
  if (fLocation != ixFile || IsVirtual()) return;
  const int r = int(StorageRow(Row));
  // Found by storage row, so the origin must not change between GetRow and FreeRow. A row taken
  // twice has two entries, and each call releases one.
  auto it = std::find(fScanlinesToUnMapRow.begin(), fScanlinesToUnMapRow.end(), r);
  if (it == fScanlinesToUnMapRow.end()) return;
  auto idx = std::size_t(it - fScanlinesToUnMapRow.begin());
  std::uint8_t* p = fScanlinesToUnMapPtr[idx];
  fScanlinesToUnMapRow.erase(it);
  fScanlinesToUnMapPtr.erase(fScanlinesToUnMapPtr.begin() + std::ptrdiff_t(idx));
  fmemmap->UnMap(p);
}

void TIXBitmap::UnmapRows() {
  if (fWorkingMap) {
    std::uint8_t* w = fWorkingMap;
    fWorkingMap = nullptr;
    if (fmemmap->IsAllocated()) fmemmap->UnMap(w);
  }
  // Mappings are released only while the file is still there; the lists are emptied in either
  // case.
  if (fmemmap->IsAllocated()) {
    for (std::size_t i = fScanlinesToUnMapPtr.size(); i-- > 0;) fmemmap->UnMap(fScanlinesToUnMapPtr[i]);
  }
  fScanlinesToUnMapPtr.clear();
  fScanlinesToUnMapRow.clear();
}

std::uint8_t* TIXBitmap::GetSegment(int Row, int Col, int Width) {
  if (IsVirtual()) return VirtualRow(Row, Col, Width);
  std::uint8_t* p = GetScanLine(Row);
  if (!p) return nullptr;
  // Meant for pixels of whole bytes: with 24 bits, column 10 lies 30 bytes into the row.
  return p + std::int64_t(fBitCount / 8) * Col;
}

// The table caches addresses inside the platform bitmap, so it must be rebuilt whenever that
// bitmap gets new storage. Without a bitmap it ends up empty.
void TIXBitmap::BuildScanlineTable() {
  FreeScanlineTable();
  if (!fBitmap) return;
  int h = fBitmap->Height();
  fBitmapScanlines.resize(std::size_t(h));
  for (int i = 0; i < h; ++i) fBitmapScanlines[std::size_t(i)] = fBitmap->ScanLine(i);
}

void TIXBitmap::FreeScanlineTable() { fBitmapScanlines.clear(); }

// ---- release and hand-over -----------------------------------------------------------------------------

void TIXBitmap::FreeImage(bool freeAlpha) {
  fIXCanvas.reset();  // it draws on the storage that goes now
  if (freeAlpha) fAlphaChannel.reset();
  FreePalette();
  // Must come before DeAllocate: once the file is gone, UnmapRows only forgets its pointers and
  // releases nothing.
  UnmapRows();
  fmemmap->DeAllocate();
  FreeBuffer();
  fOwnedBitmap.reset();  // a caller's (encapsulated) bitmap is never held here
  fBitmap = nullptr;
  FreeScanlineTable();
  FreeFragments();
  // The pixel format, location and origin are left as they were; only the size and storage go, and
  // IsEmpty becomes true.
  fWidth = fHeight = 0;
  fRowLen = 0;
  fBitCount = fChannelCount = 0;
  fFull = false;
  fEncapsulatedFromTBitmap = false;
  fEncapsulatedFromMemory = false;
  fVirtualBitmapRowBuffer.reset();
}

void TIXBitmap::SwitchTo(TIXBitmap* Target) {
  if (!Target || Target == this) return;
  // What Target held is released first, as the assignments below overwrite its raw pointers.
  Target->FreeImage(true);
  Target->fWidth = fWidth;
  Target->fHeight = fHeight;
  Target->fBitCount = fBitCount;
  Target->fChannelCount = fChannelCount;
  Target->fWorkingMap = fWorkingMap;
  Target->fRowLen = fRowLen;
  Target->fPixelFormat = fPixelFormat;
  Target->fRGBPalette = std::move(fRGBPalette);
  Target->fRGBPaletteLen = fRGBPaletteLen;
  Target->fAlphaChannel = std::move(fAlphaChannel);
  Target->fIsAlpha = fIsAlpha;
  // Raw pointers are copied, so for a moment both images refer to the same storage.
  // ResetStorageFields at the end clears them here, which leaves Target as the one that frees it.
  Target->fMemory = fMemory;
  Target->fRealMemory = fRealMemory;
  Target->fRealMemoryAllocator = fRealMemoryAllocator;
  Target->fBitmap = fBitmap;
  Target->fOwnedBitmap = std::move(fOwnedBitmap);
  Target->fLocation = fLocation;
  Target->fFull = fFull;
  Target->fEncapsulatedFromTBitmap = fEncapsulatedFromTBitmap;
  Target->fEncapsulatedFromMemory = fEncapsulatedFromMemory;
  Target->fBitmapScanlines = std::move(fBitmapScanlines);
  Target->fFragmentsCount = fFragmentsCount;
  Target->fFragments = std::move(fFragments);
  Target->fRowsPerFragment = fRowsPerFragment;
  Target->fOrigin = fOrigin;
  // The file buffer moves together with the rows mapped from it. This image has none until
  // ResetStorageFields makes a new one.
  Target->fmemmap = std::move(fmemmap);
  Target->fScanlinesToUnMapPtr = std::move(fScanlinesToUnMapPtr);
  Target->fScanlinesToUnMapRow = std::move(fScanlinesToUnMapRow);
  Target->fDefaultDitherMethod = fDefaultDitherMethod;
  Target->fBitAlignment = fBitAlignment;
  Target->fMemoryAllocator = fMemoryAllocator;
  Target->fOnRenderVirtualPixel = std::move(fOnRenderVirtualPixel);
  Target->fVirtualBitmapProvider = std::move(fVirtualBitmapProvider);
  Target->fVirtualBitmapRowBuffer = std::move(fVirtualBitmapRowBuffer);
  Target->fIXCanvas = std::move(fIXCanvas);
  ResetStorageFields();
}

// Forgets the storage without freeing it, so it is for use after a hand-over. Called on an image
// that still holds its own memory block, it would leak that block.
void TIXBitmap::ResetStorageFields() {
  fWidth = fHeight = 0;
  fBitCount = fChannelCount = 0;
  fWorkingMap = nullptr;
  fRowLen = 0;
  fPixelFormat = ixnull;
  fRGBPalette.reset();
  fRGBPaletteLen = 0;
  fAlphaChannel.reset();
  fMemory = nullptr;
  fRealMemory = nullptr;
  fBitmap = nullptr;
  fOwnedBitmap.reset();
  fBitmapScanlines.clear();
  fFragmentsCount = 0;
  fFragments.clear();
  fRowsPerFragment = 0;
  fScanlinesToUnMapPtr.clear();
  fScanlinesToUnMapRow.clear();
  fmemmap = std::make_unique<TIXFileBuffer>();
  fFull = false;
  fEncapsulatedFromTBitmap = false;
  fEncapsulatedFromMemory = false;
  // Makes the next Allocate take the long way.
  fFullReallocate = true;
  fOrigin = ixboBOTTOMLEFT;
  fOnRenderVirtualPixel = nullptr;
  fVirtualBitmapProvider.reset();
  fVirtualBitmapRowBuffer.reset();
  fIXCanvas.reset();
}

// ---- encapsulation -----------------------------------------------------------------------------------------

void TIXBitmap::EncapsulateMemory(void* mem, int bmpWidth, int bmpHeight, TIXPixelFormat bmpPixelFormat,
                                  bool DoFreeImage, TIXBitmapOrigin Origin) {
  if (DoFreeImage) FreeImage(true);
  if (!mem) return;
  fWidth = bmpWidth;
  fHeight = bmpHeight;
  fPixelFormat = bmpPixelFormat;
  fBitCount = IXPixelFormatBitCount[bmpPixelFormat];
  fChannelCount = IXPixelFormatChannelCount[bmpPixelFormat];
  fRowLen = IXCalcRowLen(fWidth, fBitCount, fBitAlignment);
  fLocation = ixMemory;
  // Used where it is, without the 64-byte alignment of own buffers. The caller keeps ownership and
  // must keep the memory alive while the image uses it.
  fMemory = static_cast<std::uint8_t*>(mem);
  fRealMemory = mem;
  fEncapsulatedFromMemory = true;
  // Decides which end of mem is image row 0: with ixboTOPLEFT it is the first row of the memory,
  // with ixboBOTTOMLEFT the last.
  fOrigin = Origin;
  if (bmpPixelFormat == ix8p && !fRGBPalette) AllocatePalette(256);
  fIXCanvas.reset();
  BuildScanlineTable();
}

void TIXBitmap::SetEncapsulatedRowLen(std::int64_t Value) {
  // For caller's memory whose rows are padded differently; to be set after EncapsulateMemory,
  // which computes the length anew. Own storage was sized with its row length, so there the call
  // is ignored.
  if (fEncapsulatedFromMemory) fRowLen = Value;
}

void TIXBitmap::EncapsulateTBitmap(TBitmap* obj, bool DoFreeImage) {
  if (DoFreeImage) FreeImage(true);
  if (!obj) return;
  // The same bitmap with size and format unchanged needs no new setup.
  if (obj == fBitmap && obj->Width() == fWidth && obj->Height() == fHeight &&
      IXVclToIXPixelFormat(obj->PixelFormat()) == fPixelFormat)
    return;
  if (fBitmap != obj) {
    // A bitmap this image made itself is released before the link moves to another one.
    fOwnedBitmap.reset();
  }
  fWidth = obj->Width();
  fHeight = obj->Height();
  switch (obj->PixelFormat()) {
    case pf1bit: fPixelFormat = ix1g; break;
    case pf8bit:
      fPixelFormat = ix8p;
      PaletteFromTBitmap(obj, 256);
      break;
    case pf24bit: fPixelFormat = ix24RGB; break;
    case pf32bit: fPixelFormat = ix32RGB; break;
    default: break;
  }
  fBitCount = IXPixelFormatBitCount[fPixelFormat];
  fChannelCount = IXPixelFormatChannelCount[fPixelFormat];
  fRowLen = obj->RowLen();
  fLocation = ixTBitmap;
  // Makes Allocate resize this bitmap in place. As fOwnedBitmap does not hold it, FreeImage drops
  // the link without deleting it.
  fEncapsulatedFromTBitmap = true;
  fBitmap = obj;
  fIXCanvas.reset();
  BuildScanlineTable();
}

void TIXBitmap::UpdateFromTBitmap() {
  if (!fBitmap) return;
  TIXPixelFormat pf;
  switch (fBitmap->PixelFormat()) {
    case pf1bit: pf = ix1g; break;
    // Eight bits can mean gray or palette: an alpha channel is gray by definition, otherwise the
    // bitmap's palette decides.
    case pf8bit: pf = (fIsAlpha || IXIsBitmapGrayPalette(fBitmap)) ? ix8g : ix8p; break;
    case pf32bit: pf = ix32RGB; break;
    default: pf = ix24RGB; break;
  }
  bool rebuild = false;
  if (fBitmap->Width() != fWidth || fBitmap->Height() != fHeight || pf != fPixelFormat) {
    fWidth = fBitmap->Width();
    fHeight = fBitmap->Height();
    fPixelFormat = pf;
    fBitCount = IXPixelFormatBitCount[pf];
    fChannelCount = IXPixelFormatChannelCount[pf];
    fRowLen = fBitmap->RowLen();
    if (fAlphaChannel && (fAlphaChannel->fWidth != fWidth || fAlphaChannel->fHeight != fHeight))
      fAlphaChannel->Allocate(fWidth, fHeight, ix8g);
    rebuild = true;
  }
  // Size and format can stay the same while the bitmap gets new storage; a different address of
  // the first row gives that away.
  if (!rebuild && fHeight > 0 && !fBitmapScanlines.empty() && fBitmap->ScanLine(0) != fBitmapScanlines[0])
    rebuild = true;
  if (rebuild) BuildScanlineTable();
  // Read again on each update, since the owner can change colours without changing size or format.
  if (fPixelFormat == ix8p) PaletteFromTBitmap(fBitmap, 256);
}

TBitmap* TIXBitmap::GetVclBitmap() {
  // The image moves to a platform bitmap and is not moved back. The returned pointer stays linked
  // to the image, so the caller must not delete it.
  SetLocation(ixTBitmap);
  return fBitmap;
}

void TIXBitmap::SetCanvasCurrentAlpha(int Value) {
  // -1 means that alpha drawing is off. The first call turns the image into 8-bit gray with a gray
  // palette; later calls change only the pen and brush, until -1 ends the mode.
  if (fCanvasCurrentAlpha == -1) {
    SetLocation(ixTBitmap);
    SetPixelFormat(ix8g);
    if (fBitmap) {
      fBitmap->SetPixelFormat(pf8bit);
      IXSetBitmapGrayPalette(fBitmap);
      BuildScanlineTable();
    }
  }
  if (Value != -1 && fBitmap) {
    // A palette-relative colour: the gray entry Value of the gray colour table.
    const TColor c = TColor(Value) | (TColor(Value) << 8) | (TColor(Value) << 16) | 0x02000000u;
    fBitmap->Canvas()->Pen()->SetColor(c);
    fBitmap->Canvas()->Brush()->SetColor(c);
  }
  fCanvasCurrentAlpha = Value;
}

TCanvas* TIXBitmap::GetCanvas() {
  // Memory and file storage have no platform canvas to draw on, so the image moves first.
  if (fLocation == ixMemory || fLocation == ixFile) SetLocation(ixTBitmap);
  if (!fBitmap) return nullptr;
  AdjustCanvasOrientation();
  return fBitmap->Canvas();
}

TIXCanvas* TIXBitmap::GetIXCanvas() {
  // Made once and kept until FreeImage or another change of storage drops it, because it draws on
  // the canvas of the present bitmap.
  if (!fIXCanvas) {
    TCanvas* c = GetCanvas();
    if (!c) return nullptr;
    fIXCanvas = std::make_unique<TIXCanvas>(c, true, true);
  }
  return fIXCanvas.get();
}

void TIXBitmap::AdjustCanvasOrientation() {
  if (!fBitmap) return;
  TCanvas* c = fBitmap->Canvas();
  if (fOrigin == ixboTOPLEFT) {
    // Rows are stored the other way round on the platform bitmap: flip the drawing
    // so that its coordinates stay top-down.
    TXForm f;
    // Drawing row y lands on height - 1 - y: with a height of 100, row 0 goes to 99.
    f.eM22 = -1;
    f.eDy = float(fHeight - 1);
    c->SetWorldTransform(f);
  } else if (c->AdvancedMode()) {
    // Takes back a flip that an earlier origin may have left on the canvas.
    c->ResetWorldTransform();
  }
}

void TIXBitmap::SetVirtualBitmapProvider(std::unique_ptr<TIXVirtualBitmapRenderer> Value) {
  // Both pointers hold the same object. Releasing Value keeps its destructor from deleting the
  // provider that stays in use.
  if (Value.get() == fVirtualBitmapProvider.get()) {
    (void)Value.release();
    return;
  }
  fVirtualBitmapProvider = std::move(Value);
}

// ---- alpha channel ---------------------------------------------------------------------------------------------

TIXBitmap* TIXBitmap::GetAlphaChannel() {
  // An alpha channel has none of its own. For other images it is made on first use, opaque and in
  // the size of the image.
  if (fIsAlpha) return nullptr;
  if (!fAlphaChannel) fAlphaChannel = CreateAsAlphaChannel(Width(), Height(), fLocation);
  return fAlphaChannel.get();
}

std::unique_ptr<TIXBitmap> TIXBitmap::SetAlphaChannel(std::unique_ptr<TIXBitmap> Value) {
  // A null Value changes nothing; RemoveAlphaChannel is the way to drop the channel. Otherwise the
  // image takes ownership, and the previous channel goes to the caller.
  if (!Value) return nullptr;
  Value->fIsAlpha = true;
  std::unique_ptr<TIXBitmap> previous = std::move(fAlphaChannel);
  fAlphaChannel = std::move(Value);
  return previous;
}

void TIXBitmap::RemoveAlphaChannel(bool Merge, TColor BackgroundColor) {
  if (fIsAlpha || !fAlphaChannel) return;
  // Merging needs 24-bit colour and a channel of the same size. In other cases the channel is
  // dropped and the colours stay as they are.
  if (Merge && PixelFormat() == ix24RGB && fAlphaChannel->Width() == Width() && fAlphaChannel->Height() == Height()) {
    const TRGB bg = IXColorToRGB(BackgroundColor);
    const int w = Width(), h = Height();
    for (int y = 0; y < h; ++y) {
      auto* px = reinterpret_cast<TRGB*>(GetRow(y));
      const std::uint8_t* a = fAlphaChannel->GetScanLine(y);
      for (int x = 0; x < w; ++x) {
        const int al = a[x];
        // The weight is al / 256: 200 over a background of 100 at alpha 128 gives 100 + (100 * 128
        // * 1024 >> 18) = 150. The largest product, 255 * 255 * 1024, still fits in an int.
        px[x].r = std::uint8_t(bg.r + ((((px[x].r - bg.r) * al * 1024)) >> 18));
        px[x].g = std::uint8_t(bg.g + ((((px[x].g - bg.g) * al * 1024)) >> 18));
        px[x].b = std::uint8_t(bg.b + ((((px[x].b - bg.b) * al * 1024)) >> 18));
      }
      FreeRow(y);
    }
  }
  fAlphaChannel.reset();
}
