/*
 * Checks where a bitmap's pixels live and who owns them: heap, system or temporary-file storage, a
 * platform bitmap, or memory lent by the caller. The tests write through row pointers and read
 * back through them, through raw memory or through the other owner's view, which shows that row
 * order and padding are handled alike everywhere. File stores are followed through /proc/self/fd,
 * because the temporary folder must look empty even while a store is in use. Thresholds, allocator
 * and location are set before Allocate, since they decide which storage it picks.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>

#include "container_fixture.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"

namespace {
// Pixel bytes of a row (without the alignment padding) get a pattern that tells
// the row and the byte apart.
std::uint8_t Pattern(int y, std::size_t i) { return std::uint8_t(y * 31 + i * 7 + 1); }

// Walks the process's first 1024 descriptors and returns the first link target that starts with
// the name, or an empty string if no such file is open. The name must not be empty, because an
// empty prefix matches whichever descriptor comes first.
std::string FdTarget(const std::string& name) {
  // The open descriptor of a self-deleting store points at "<name> (deleted)".
  for (int fd = 0; fd < 1024; ++fd) {
    char link[64], buf[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink adds no terminating zero, so one byte of the buffer is held back for the one
    // written below.
    ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    // A descriptor number that is not open makes readlink return -1 and is passed over.
    if (n <= 0) continue;
    buf[n] = 0;
    if (std::string(buf).rfind(name, 0) == 0) return buf;
  }
  return "";
}
}  // namespace

// Parameters in order: pixel format, file or memory storage, row origin, and whether an alpha
// channel is written too.
class BitmapStorage : public TempFolderTest,
                      public ::testing::WithParamInterface<std::tuple<TIXPixelFormat, bool, TIXBitmapOrigin, bool>> {};

TEST_P(BitmapStorage, RowsReadBackInEveryStorageAndOrigin) {
  const auto [pf, onFile, origin, withAlpha] = GetParam();
  // An odd width forces padding: at 1 bit, 37 pixels take 5 bytes in a row of 8, and at 24 bits
  // 111 bytes in a row of 112.
  const int W = 37, H = 23;
  TIXBitmap bmp;
  // Must precede Allocate. Even the smallest image here, 23 rows of 8 bytes, is above 10 bytes and
  // so goes to a file.
  if (onFile) bmp.SetMinFileSize(10);
  ASSERT_TRUE(bmp.Allocate(W, H, pf));
  bmp.SetOrigin(origin);
  EXPECT_EQ(bmp.Location(), onFile ? ixFile : ixMemory);
  EXPECT_EQ(bmp.Origin(), origin);
  EXPECT_EQ(bmp.RowLen(), IXCalcRowLen(W, IXPixelFormatBitCount[pf], 32));
  // Aligned to 8 bits instead of 32, this is the row length without padding, so the loops never
  // depend on what the padding holds.
  const auto n = std::size_t(IXCalcRowLen(W, IXPixelFormatBitCount[pf], 8));
  for (int y = 0; y < H; ++y) {
    std::uint8_t* p = bmp.GetScanLine(y);
    // Byte 2 of row 1 gets 31 + 14 + 1 = 46; larger sums wrap to 8 bits.
    for (std::size_t i = 0; i < n; ++i) p[i] = Pattern(y, i);
  }
  // Written after the pixels but before they are read back, so alpha that landed in the pixel
  // store would show up below.
  if (withAlpha) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) bmp.SetAlpha(x, y, std::uint8_t(x + y));
  }
  // Read in the opposite order to the writing, so a file-backed row has to be fetched again from
  // its own place.
  for (int y = H - 1; y >= 0; --y) {
    const std::uint8_t* p = bmp.GetScanLine(y);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], Pattern(y, i)) << "row " << y << " byte " << i;
  }
  // Two rows held at once.
  std::uint8_t* r0 = bmp.GetRow(0);
  // GetScanLine is used for one row at a time; rows held together go through GetRow, each paired
  // with a FreeRow. The first and last rows are the furthest apart in the store.
  std::uint8_t* r1 = bmp.GetRow(H - 1);
  EXPECT_EQ(r0[0], Pattern(0, 0));
  EXPECT_EQ(r1[0], Pattern(H - 1, 0));
  r0[0] = 0xAB;
  r1[0] = 0xCD;
  bmp.FreeRow(0);
  bmp.FreeRow(H - 1);
  // Read after both rows were released, so the edits must have reached the store itself.
  EXPECT_EQ(bmp.GetScanLine(0)[0], 0xAB);
  EXPECT_EQ(bmp.GetScanLine(H - 1)[0], 0xCD);
  // Without alpha this also shows that none of the calls above created a channel as a side effect.
  EXPECT_EQ(bmp.HasAlphaChannel(), withAlpha);
  if (withAlpha) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(bmp.GetAlpha(x, y), std::uint8_t(x + y));
  }
  if (onFile) {
    const std::string name = bmp.TempFileName();
    EXPECT_EQ(name.rfind(folder_ + "/IMG-", 0), 0u) << name;
    // Linux appends " (deleted)" to the link of a file that is open but no longer has a directory
    // entry.
    EXPECT_EQ(FdTarget(name), name + " (deleted)");
  }
  // The bitmap is still alive here, so an empty folder means its file was unlinked while in use,
  // not on destruction.
  EXPECT_TRUE(FolderEmpty());
}

// 10 formats x 2 storages x 2 origins x 2 alpha choices make 80 cases.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, BitmapStorage,
    ::testing::Combine(::testing::Values(ix1g, ix8p, ix8g, ix16g, ix24RGB, ix32f, ixCMYK, ix48RGB, ixCIELab, ix32RGB),
                       ::testing::Bool(), ::testing::Values(ixboBOTTOMLEFT, ixboTOPLEFT), ::testing::Bool()));

using TempFiles = TempFolderTest;

TEST_F(TempFiles, StoreIsGoneAfterFreeImageAndDestruction) {
  // Declared outside the block so that the store can still be looked up once the bitmap is
  // destroyed.
  std::string name;
  {
    TIXBitmap bmp;
    bmp.SetMinFileSize(100);
    ASSERT_TRUE(bmp.Allocate(100, 100, ix24RGB));
    // Taken while the store exists, and again after the second Allocate, because a new store need
    // not have the same name.
    name = bmp.TempFileName();
    ASSERT_FALSE(FdTarget(name).empty());
    bmp.FreeImage(true);
    EXPECT_TRUE(FdTarget(name).empty());
    ASSERT_TRUE(bmp.Allocate(100, 100, ix24RGB));
    name = bmp.TempFileName();
    ASSERT_FALSE(FdTarget(name).empty());
  }
  EXPECT_TRUE(FdTarget(name).empty());
  EXPECT_TRUE(FolderEmpty());
}

// SIGKILL runs no destructors, so the clean folder can only come from the file having been
// unlinked beforehand; the kernel drops its data with the last descriptor. This needs a real child
// process, since the killed one cannot report.
TEST_F(TempFiles, StoreIsGoneAfterTheProcessIsKilled) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TIXBitmap bmp;
    bmp.SetMinFileSize(100);
    // _exit skips the exit handlers inherited from the test runner. Code 3 means the allocation
    // failed, and 4 that the signal did not end the child.
    if (!bmp.Allocate(500, 500, ix24RGB)) ::_exit(3);
    // 1500 bytes are one full row, 500 pixels of 3 bytes. Asking for row 11 then moves on from the
    // written row before the kill.
    std::memset(bmp.GetScanLine(10), 7, 1500);
    bmp.GetScanLine(11);
    ::raise(SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(TempFiles, FileBufferMapsCopiesAndWritesBackByAccess) {
  TIXFileBuffer fb;
  ASSERT_TRUE(fb.AllocateFile(16, "IMG", true));
  EXPECT_TRUE(FolderEmpty());
  std::uint8_t* w = fb.Map(0, 8, ixdWrite);
  std::memset(w, 'a', 8);
  // Maps the same 8 bytes a second time while the write block is still out. Each block is a copy
  // of its own: the 'z' bytes vanish with this one, and the 'a' bytes reach the store when w is
  // returned.
  std::uint8_t* r = fb.Map(0, 8, ixdRead);
  std::memset(r, 'z', 8);  // read-only: never written back
  fb.UnMap(r);
  fb.UnMap(w);
  const std::uint8_t* check = fb.Map(0, 8, ixdRead);
  EXPECT_EQ(std::memcmp(check, "aaaaaaaa", 8), 0);
  // Overlapping write blocks are returned newest first, so the older one wins.
  std::uint8_t* older = fb.Map(4, 4, ixdWrite);
  std::uint8_t* newer = fb.Map(2, 4, ixdWrite);
  std::memset(older, 'o', 4);
  std::memset(newer, 'n', 4);
  // The newer block goes back first and puts 'n' at 2 to 5, then the older puts 'o' at 4 to 7.
  // Over the earlier 'a' bytes that leaves "aannoooo"; the opposite order would give "aannnnoo".
  fb.UnMapAll();
  TMemoryStream all;
  fb.CopyTo(&all, 7, 0);  // 0 bytes means the whole store from its start
  ASSERT_EQ(all.Size(), 16);
  EXPECT_EQ(std::memcmp(all.Memory(), "aannoooo", 8), 0);
  // An address that Map never handed out is refused with an exception instead of being ignored.
  EXPECT_THROW(fb.UnMap(all.Memory()), EListError);
  TIXFileBuffer empty;
  fb.CopyTo(&empty, 0, 16);  // no store on the other side: nothing happens
  EXPECT_FALSE(empty.IsAllocated());
}

class Allocation : public TempFolderTest {};

TEST_F(Allocation, BadRequestsFailAndLeaveAnEmptyImage) {
  // Zero and negative sides, no format, and sizes whose sides fit an int but whose bytes do not
  // fit a machine: INT_MAX squared at 6 bytes a pixel even exceeds 64 bits, and 2^20 x 2^20 at 3
  // bytes is 3 TiB.
  struct Case {
    int w, h;
    TIXPixelFormat pf;
  } cases[] = {{0, 10, ix8g},       {10, 0, ix24RGB},      {-5, 10, ix8g},           {10, -1, ix1g},
               {10, 10, ixnull},    {INT_MAX, INT_MAX, ix1g}, {INT_MAX, INT_MAX, ix48RGB},
               {1 << 20, 1 << 20, ix24RGB}};
  for (const Case& c : cases) {
    TIXBitmap bmp;
    EXPECT_FALSE(bmp.Allocate(c.w, c.h, c.pf)) << c.w << "x" << c.h << " fmt " << int(c.pf);
    EXPECT_TRUE(bmp.IsEmpty());
    EXPECT_EQ(bmp.Width(), 0);
    EXPECT_EQ(bmp.Height(), 0);
    // Asking an empty image for a row gives null, so callers can test for it.
    EXPECT_EQ(bmp.GetScanLine(0), nullptr);
  }
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(Allocation, FallbacksBetweenMemoryAndFile) {
  // No usable temporary folder: a large image stays in memory.
  IXGetGlobalSettings()->SetDefTempPath(folder_ + "/missing/");
  TIXBitmap a;
  a.SetMinFileSize(100);
  // 30000 bytes are above the threshold of 100, so a file is wanted first; the missing folder
  // makes the allocation fall back to memory.
  ASSERT_TRUE(a.Allocate(100, 100, ix24RGB));
  EXPECT_EQ(a.Location(), ixMemory);
  // More than the machine's memory, no disk allowed: refused.
  IXGetGlobalSettings()->SetAutoLocateOnDisk(false);
  TIXBitmap b;
  // With this threshold the size alone never selects a file, so the 3 TiB request has to be met
  // from memory and is refused there.
  b.SetMinFileSize(INT64_MAX);
  EXPECT_FALSE(b.Allocate(1 << 20, 1 << 20, ix24RGB));
  EXPECT_TRUE(b.IsEmpty());
}

TEST_F(Allocation, ClearedAllocationsReadZeroInEveryStorage) {
  // Every storage, and a same-size allocation that keeps the old block: after
  // AllocateCleared all pixel bytes are 0, whatever was written before.
  struct Case {
    const char* Name;
    TIXMemoryAllocator Allocator;
    std::int64_t MinFileSize;
    int W, H;
  } cases[] = {{"heap", ixmaVCL, INT64_MAX, 40, 30},       {"small automatic", ixmaAuto, INT64_MAX, 40, 30},
               {"large automatic", ixmaAuto, INT64_MAX, 700, 600}, {"system", ixmaSystem, INT64_MAX, 40, 30},
               {"file", ixmaAuto, 100, 40, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TIXBitmap bmp;
    bmp.SetMemoryAllocator(c.Allocator);
    bmp.SetMinFileSize(c.MinFileSize);
    // The second round asks for the same size right after every row was filled with 0x5A, so a
    // block that is kept must be cleared again.
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(bmp.AllocateCleared(c.W, c.H, ix24RGB));
      // Write access is needed for the fill below to go back to a file store; otherwise round two
      // would find nothing to clear.
      bmp.SetAccess(ixdRead | ixdWrite);
      for (int y = 0; y < c.H; ++y) {
        const std::uint8_t* row = bmp.GetScanLine(y);
        ASSERT_TRUE(std::all_of(row, row + bmp.RowLen(), [](std::uint8_t b) { return b == 0; })) << y;
      }
      for (int y = 0; y < c.H; ++y) std::memset(bmp.GetScanLine(y), 0x5A, std::size_t(bmp.RowLen()));
    }
  }
}

// 65536 x 32768 is 2^31, one more than an int can hold, so a pixel or bit offset computed in int
// would overflow. The bytes come to only 256 MiB. With the default origin row 0 lies at offset
// 32767 x 8192 and the last row at 0, so the two writes touch both ends.
TEST_F(Allocation, TwoToThe31PixelsAreAddressedWithoutOverflow) {
  TIXBitmap bmp;
  ASSERT_TRUE(bmp.Allocate(65536, 32768, ix1g));
  EXPECT_EQ(bmp.RowLen(), 8192);
  bmp.GetScanLine(32767)[8191] = 0x5A;
  bmp.GetScanLine(0)[0] = 0xA5;
  EXPECT_EQ(bmp.GetScanLine(32767)[8191], 0x5A);
  EXPECT_EQ(bmp.GetScanLine(0)[0], 0xA5);
}

TEST_F(Allocation, NewImageDefaultsAndRowAddresses) {
  TIXBitmap bmp;
  EXPECT_EQ(bmp.PixelFormat(), ixnull);
  // The location before any allocation is only a starting value; the small image allocated below
  // still ends up in memory.
  EXPECT_EQ(bmp.Location(), ixFile);
  EXPECT_EQ(bmp.Origin(), ixboBOTTOMLEFT);
  EXPECT_EQ(bmp.BitAlignment(), 32);
  EXPECT_EQ(bmp.PaletteUsed(), 256);
  EXPECT_EQ(bmp.CanvasCurrentAlpha(), -1);
  EXPECT_TRUE(bmp.IsEmpty());
  EXPECT_EQ(bmp.AlphaChannelOpt(), nullptr);
  ASSERT_TRUE(bmp.Allocate(100, 100, ix24RGB));
  EXPECT_EQ(bmp.Location(), ixMemory);
  EXPECT_EQ(bmp.RowLen(), 300);
  // With the bottom-left origin the top row is stored last, here at byte 29700; with the top-left
  // origin it is at the start of the memory.
  EXPECT_EQ(bmp.GetScanLine(0), bmp.Memory() + 99 * 300);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bmp.Memory()) % 64, 0u);
  TIXBitmap top;
  top.SetOrigin(ixboTOPLEFT);
  ASSERT_TRUE(top.Allocate(10, 10, ix8g));
  EXPECT_EQ(top.GetScanLine(0), top.Memory());
}

TEST_F(Allocation, PlatformBitmapStorage) {
  TIXBitmap a;
  a.SetLocation(ixTBitmap);
  EXPECT_FALSE(a.Allocate(10, 10, ix48RGB));
  EXPECT_TRUE(a.IsEmpty());
  TIXBitmap b;
  b.SetLocation(ixTBitmap);
  ASSERT_TRUE(b.Allocate(10, 10, ix16g));
  // Platform bitmaps take no 16-bit grey, so the request is lowered to 8 bits, whereas ix48RGB
  // above is refused outright. Callers must read the format back after Allocate.
  EXPECT_EQ(b.PixelFormat(), ix8g);
  EXPECT_EQ(b.Location(), ixTBitmap);
  b.GetScanLine(3)[4] = 200;
  // Both views share the same pixels: the write needs no copying step to be seen.
  EXPECT_EQ(b.VclBitmap()->ScanLine(3)[4], 200);

  // Declared before the wrapper so that it is destroyed after it and outlives its use.
  TBitmap own;
  own.SetPixelFormat(pf24bit);
  own.SetSize(5, 4);
  own.ScanLine(2)[3] = 99;
  TIXBitmap wrap;
  wrap.EncapsulateTBitmap(&own, true);
  EXPECT_TRUE(wrap.EncapsulatedFromTBitmap());
  EXPECT_EQ(wrap.PixelFormat(), ix24RGB);
  EXPECT_EQ(wrap.Width(), 5);
  EXPECT_EQ(wrap.GetScanLine(2)[3], 99);
  wrap.FreeImage(true);
  EXPECT_EQ(own.Width(), 5);  // the caller's bitmap survives
}

TEST_F(Allocation, EncapsulatedMemoryStaysTheCallers) {
  std::vector<std::uint8_t> block(4 * 3, 0);
  block[4] = 42;  // second row in memory = row 1 from the top with the default origin
  {
    TIXBitmap bmp;
    bmp.EncapsulateMemory(block.data(), 4, 3, ix8g, true, ixboBOTTOMLEFT);
    EXPECT_TRUE(bmp.EncapsulatedFromMemory());
    EXPECT_EQ(bmp.GetScanLine(1)[0], 42);
    // Row 2 from the top is the first row in memory with this origin, so the byte lands at
    // block[1].
    bmp.GetScanLine(2)[1] = 7;
  }
  EXPECT_EQ(block[1], 7);
}

TEST_F(Allocation, SwitchToHandsEverythingOver) {
  TIXBitmap src(8, 8, ix8p);
  src.SetPalette(3, IXMakeRGB(1, 2, 3));
  src.GetScanLine(5)[5] = 3;
  src.SetAlpha(1, 1, 9);
  // The origin changes after the pixels are written, yet row 5 must still be row 5 in dst: rows
  // keep their number from the top, whatever their order in memory.
  src.SetOrigin(ixboTOPLEFT);
  TIXBitmap dst;
  src.SwitchTo(&dst);
  EXPECT_TRUE(src.IsEmpty());
  // The source is reset to its defaults, not just emptied, so it can be used again like a new
  // bitmap.
  EXPECT_EQ(src.Origin(), ixboBOTTOMLEFT);
  EXPECT_FALSE(src.HasAlphaChannel());
  EXPECT_EQ(dst.GetScanLine(5)[5], 3);
  EXPECT_TRUE(IXSameRGB(dst.GetPalette(3), IXMakeRGB(1, 2, 3)));
  EXPECT_EQ(dst.GetAlpha(1, 1), 9);
  EXPECT_EQ(dst.Origin(), ixboTOPLEFT);
}

TEST_F(Allocation, AlphaChannelCreationAndMergedRemoval) {
  TIXBitmap bmp(3, 1, ix24RGB);
  EXPECT_EQ(bmp.AlphaChannelOpt(), nullptr);
  TIXBitmap* a = bmp.AlphaChannel();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(bmp.HasAlphaChannel());
  EXPECT_EQ(a->PixelFormat(), ix8g);
  EXPECT_TRUE(a->Full());
  EXPECT_EQ(a->AlphaChannel(), nullptr);  // an alpha channel has none of its own
  const std::uint8_t alphas[3] = {128, 255, 0};
  for (int x = 0; x < 3; ++x) {
    bmp.SetPixels_ix24RGB(x, 0, IXMakeRGB(255, 255, 255));
    bmp.SetAlpha(x, 0, alphas[x]);
  }
  bmp.RemoveAlphaChannel(true, clBlack);
  EXPECT_FALSE(bmp.HasAlphaChannel());
  // White over black leaves 255 x alpha / 256 rounded down: alpha 128 gives 127, and alpha 255
  // gives 254 instead of 255, so even an opaque pixel loses one level.
  EXPECT_EQ(bmp.GetPixels_ix24RGB(0, 0).r, 127);
  EXPECT_EQ(bmp.GetPixels_ix24RGB(1, 0).g, 254);
  EXPECT_EQ(bmp.GetPixels_ix24RGB(2, 0).b, 0);
}

TEST(AutoAlloc, SmallAndLargeBlocksAreFreed) {
  void* small = IXAutoAlloc(100);
  void* large = IXAutoAlloc(2 * 1048576);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  const auto* l = static_cast<const std::uint8_t*>(large);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[2 * 1048576 - 1], 0);
  IXAutoFree(small);
  IXAutoFree(large);
  // IXAutoFree takes the pointer by reference and clears it, so a caller is not left holding a
  // freed address.
  EXPECT_EQ(small, nullptr);
  EXPECT_EQ(large, nullptr);
}

// A kept block serves the next image of about its size, zero-filled like a
// fresh one; a much smaller image gets a block of its own.
TEST(AutoAlloc, KeptBlocksComeBackZeroFilledForImagesOfTheirSize) {
  // The setting is global; the last line puts it back to 0 so that kept blocks do not affect other
  // tests.
  IXSetBlockReuse(2);
  constexpr std::size_t kSize = 3 * 1048576;
  void* a = IXAutoAlloc(kSize);
  ASSERT_NE(a, nullptr);
  std::memset(a, 0xAB, kSize);
  // The address is copied first because freeing sets a to null. It is only compared later, never
  // read through.
  void* const was = a;
  IXAutoFree(a);
  void* b = IXAutoAlloc(kSize - 1000);
  // 1000 bytes less than 3 MiB is close enough to reuse the block, which still held 0xAB when it
  // was freed.
  ASSERT_EQ(b, was);
  const auto* p = static_cast<const std::uint8_t*>(b);
  EXPECT_EQ(std::count(p, p + kSize - 1000, 0), std::ptrdiff_t(kSize - 1000));
  IXAutoFree(b);
  void* c = IXAutoAlloc(kSize / 2);
  // Half the size must not take the kept block, or small images would tie up large ones.
  EXPECT_NE(c, was);
  IXAutoFree(c);
  IXSetBlockReuse(0);
}
