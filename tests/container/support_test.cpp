/*
 * Pins down the edge behaviour of the small helpers that the container code builds on: number and
 * colour conversion, streams, files, names and lists. Most tests feed a helper boundary values and
 * compare exact results, while the stream and list tests run sequences in which later checks
 * depend on the state left by earlier calls. In-memory streams stand in for files, except in the
 * tests that use the temporary folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "container_fixture.h"
#include "imaging/container/ixdefs.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixlists.h"
#include "imaging/container/ixstreams.h"

TEST(PixelHelpers, RoundingClampsAndRowLengths) {
  EXPECT_EQ(IXCeilToInt(2.0), 2);
  EXPECT_EQ(IXCeilToInt(2.1), 3);
  EXPECT_EQ(IXCeilToInt(-2.1), -2);
  EXPECT_EQ(IXFloorToInt(-2.1), -3);
  EXPECT_EQ(IXFloorToInt(2.9), 2);
  EXPECT_EQ(IXClampWord(70000), 65535);
  EXPECT_EQ(IXClampByte(-1), 0);
  EXPECT_EQ(IXClampInt(5, 5, 10), 5);
  EXPECT_EQ(IXClampInt(10, 5, 10), 10);
  EXPECT_EQ(IXCalcRowLen(3, 1, 32), 4);
  // The row is rounded up to the alignment in bits and returned in bytes: 3 pixels of 24 bits are
  // 72 bits, padded to 96, which is 12 bytes.
  EXPECT_EQ(IXCalcRowLen(3, 24, 32), 12);
  EXPECT_EQ(IXCalcRowLen(10, 8, 16), 10);
  // The bit count here is far beyond 32 bits, so the calculation has to be done in 64.
  EXPECT_EQ(IXCalcRowLen(INT32_MAX, 48, 32), ((std::int64_t(INT32_MAX) * 48 + 31) / 32) * 4);
  int x1 = 10, y1 = 20, x2 = 0, y2 = 5;
  // The x pair and the y pair are ordered separately, so the result is the top left and bottom
  // right corner.
  IXOrderCoords(x1, y1, x2, y2);
  EXPECT_EQ(std::make_tuple(x1, y1, x2, y2), std::make_tuple(0, 5, 10, 20));
  EXPECT_EQ(IXPower(0, 0), 1);
  EXPECT_EQ(IXPower(2, -2), 0.25);
  EXPECT_NEAR(double(IXPower(4, 0.5)), 2.0, 1e-12);
}

TEST(PixelHelpers, FloatsFromFilesReachIntegersOnlyWhenTheyFit) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each row gives the truncated and the rounded result, with -1 as the fallback. Halves round to
  // the even neighbour: 2.5 gives 2, 3.5 gives 4. 2147483647.9 still fits when truncated, but
  // rounds up to 2147483648 and falls back.
  const struct {
    double Value;
    std::int32_t Trunc, Round;
  } cases32[] = {
      {2.5, 2, 2},           {3.5, 3, 4},          {-2.7, -2, -3},       {2147483647.9, INT32_MAX, -1},
      {-2147483648.9, INT32_MIN, -1}, {2147483648.0, -1, -1}, {4.32e9, -1, -1}, {-1e300, -1, -1},
      {nan, -1, -1},         {inf, -1, -1},        {-inf, -1, -1},
  };
  for (const auto& c : cases32) {
    SCOPED_TRACE(c.Value);
    EXPECT_EQ(IXTruncOr<std::int32_t>(c.Value, -1), c.Trunc);
    EXPECT_EQ(IXRoundOr<std::int32_t>(c.Value, -1), c.Round);
  }
  EXPECT_EQ(IXTruncOr<std::uint16_t>(65535.5, 7), 65535);
  EXPECT_EQ(IXTruncOr<std::uint16_t>(65536.0, 7), 7);
  // The range applies to the value after truncation: -0.5 becomes 0 and fits an unsigned type,
  // while -1.0 does not.
  EXPECT_EQ(IXTruncOr<std::uint32_t>(-0.5, 7), 0u);
  EXPECT_EQ(IXTruncOr<std::uint32_t>(-1.0, 7), 7u);
  EXPECT_EQ(IXTruncOr<std::int64_t>(9.3e18, 1), 1);
  EXPECT_EQ(IXTruncOr<std::int64_t>(-9.2e18, 1), std::int64_t(-9.2e18));
  EXPECT_EQ(IXTruncOr<int>(static_cast<long double>(1e10), 5), 5);

  // Rationals of values no 32-bit term holds.
  int n = 0, d = 0;
  // A value too large for the numerator is capped at 999999999 over 1 instead of overflowing.
  IXFloatToFraction(n, d, 5e-9, 4.32e9);
  EXPECT_EQ(std::make_pair(n, d), std::make_pair(999999999, 1));
  // For NaN only the denominator is checked; it has to stay usable for a division.
  IXFloatToFraction(n, d, 5e-9, -nan);
  EXPECT_EQ(d, 1);
  IXFloatToFraction(n, d, 5e-9, 1e6 + 0.123456789);
  EXPECT_GT(d, 0);
  EXPECT_NEAR(double(n) / d, 1e6 + 0.123456789, 1e-3);
}

TEST(PixelHelpers, CIELabEnds) {
  TCIELab black = IXRGBToCIELab(IXMakeRGB(0, 0, 0));
  EXPECT_EQ(black.l, 0);
  EXPECT_EQ(black.a, 0);
  EXPECT_EQ(black.b, 0);
  TCIELab white = IXRGBToCIELab(IXMakeRGB(255, 255, 255));
  EXPECT_EQ(white.a, 0);
  EXPECT_EQ(white.b, 0);
  EXPECT_TRUE(IXSameRGB(IXCIELabToRGB(TCIELab{0, 0, 0}), IXMakeRGB(0, 0, 0)));
  // Lightness runs from 0 to 255 here, not to 100, and a and b are 0 for neutral colours.
  EXPECT_TRUE(IXSameRGB(IXCIELabToRGB(TCIELab{255, 0, 0}), IXMakeRGB(255, 255, 255)));
}

namespace {
// Accepts only the first `room` bytes.
class ShortStream : public TMemoryStream {
 public:
  explicit ShortStream(int room) : room_(room) {}
  std::int32_t Write(const void* b, std::int32_t n) override {
    // Takes what still fits and returns that smaller count: with room for 5, a write of 8 stores 5
    // bytes and leaves no room.
    std::int32_t k = std::min(n, room_);
    room_ -= k;
    return TMemoryStream::Write(b, k);
  }
  int room_;
};
}  // namespace

TEST(PixelHelpers, CheckedWriteFlagsShortWrites) {
  ShortStream s(5);
  bool aborting = false;
  IXStreamWriteChecked(&s, aborting, "abcdefgh", 8);
  EXPECT_TRUE(aborting);
  // Even with room again the flag stays set, so a caller can check it once after a series of
  // writes.
  s.room_ = 100;
  IXStreamWriteChecked(&s, aborting, "ab", 2);
  EXPECT_TRUE(aborting);
}

TEST(Streams, BufferedReadStreamCutsAtTheEnd) {
  TMemoryStream in;
  in.Write("0123456789", 10);
  in.SetPosition(0);
  TIXBufferedReadStream b(&in, 4, false);
  char buf[8];
  EXPECT_EQ(b.Read(buf, 3), 3);
  // Longer than the 4 given to the constructor, so the result must be pieced together from more
  // than one fill.
  EXPECT_EQ(b.Read(buf, 5), 5);
  EXPECT_EQ(std::memcmp(buf, "34567", 5), 0);
  // Only 2 of the 10 bytes are left, so the read is cut short and the stream reports that it went
  // past the end.
  EXPECT_EQ(b.Read(buf, 4), 2);
  EXPECT_TRUE(b.OverPosition());
  EXPECT_EQ(b.Seek(0, soEnd), 10);
  EXPECT_TRUE(b.OverPosition());
  // A seek to before the start stops at 0.
  EXPECT_EQ(b.Seek(-5, soBeginning), 0);
  EXPECT_THROW(b.Write(buf, 1), EStreamError);
}

TEST(Streams, BufferedReadStreamWithRelativePositions) {
  TMemoryStream in;
  std::vector<std::uint8_t> bytes(150);
  for (int i = 0; i < 150; ++i) bytes[std::size_t(i)] = std::uint8_t(i);
  in.Write(bytes.data(), 150);
  // In relative mode the source's position at construction becomes 0 and the size counts from
  // there: 150 - 100 = 50. Each byte holds its own offset, so reading 100 proves the shift.
  in.SetPosition(100);
  TIXBufferedReadStream b(&in, 8, true);
  EXPECT_EQ(b.Size(), 50);
  EXPECT_EQ(b.Seek(0, soBeginning), 0);
  std::uint8_t c = 0;
  EXPECT_EQ(b.Read(&c, 1), 1);
  EXPECT_EQ(c, 100);
}

TEST(Streams, BufferedWriteStreamPassesEverythingOn) {
  TMemoryStream out;
  {
    // The inner scope destroys the writer before the output is checked, so whatever it still held
    // must have been passed on by then.
    TIXBufferedWriteStream w(&out, 4);
    w.Write("hello, world", 12);
    EXPECT_THROW(w.Read(nullptr, 1), EStreamError);
  }
  ASSERT_EQ(out.Size(), 12);
  EXPECT_EQ(std::memcmp(out.Memory(), "hello, world", 12), 0);
}

using FileStreams = TempFolderTest;

TEST_F(FileStreams, WideFileStreamOpensCreatesAndNamesFailures) {
  const std::string name = folder_ + "/a.bin";
  {
    // The scope closes the file, so its contents are on hand when it is opened again below.
    TIXWideFileStream f(name, fmCreate);
    f.WriteBuffer("xyz", 3);
  }
  {
    TIXWideFileStream f(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.Size(), 3);
  }
  try {
    TIXWideFileStream f(name, 3);
    FAIL() << "mode 3 must fail";
  } catch (const EFOpenError& e) {
    // Only the start of the message is compared; the text after it is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + name + "\". ", 0), 0u) << e.what();
  }
  EXPECT_THROW(TIXWideFileStream(folder_ + "/missing.bin", fmOpenRead), EFOpenError);
  // Failures to create a file raise a different exception type from failures to open one.
  EXPECT_THROW(TIXWideFileStream(folder_ + "/no/dir.bin", fmCreate), EFCreateError);
  EXPECT_TRUE(IXFileExists(name));
  EXPECT_FALSE(IXFileExists(folder_));
  plat::delete_file(name);
}

TEST_F(FileStreams, TemporaryNamesAndCopies) {
  const std::string n = IXMakeTempFileName("IMG", folder_ + "/");
  const std::string base = plat::extract_file_name(n);
  // The prefix, a dash, eight upper-case hex digits and .tmp make 3 + 1 + 8 + 4 = 16 characters.
  ASSERT_EQ(base.size(), 16u);
  EXPECT_EQ(base.substr(0, 4), "IMG-");
  EXPECT_EQ(base.substr(12), ".tmp");
  for (char c : base.substr(4, 8)) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << base;
  TMemoryStream src, dst;
  std::vector<std::uint8_t> data(300000, 9);
  src.Write(data.data(), std::int32_t(data.size()));
  src.SetPosition(5);
  // A count of 0 copies the whole source from its start, so the position 5 set above does not
  // shorten the copy to 299995.
  EXPECT_EQ(IXCopyStream(&dst, &src, 0), 300000);
  EXPECT_EQ(dst.Size(), 300000);
  TIXMemStream ro(data.data(), 10);
  // A stream laid over existing memory is read-only: writes store nothing and a resize is ignored.
  EXPECT_EQ(ro.Write("abc", 3), 0);
  ro.SetSize(2);
  EXPECT_EQ(ro.Size(), 10);
  EXPECT_GE(IXGetPhysicalMemory(false), IXGetPhysicalMemory(true));
}

TEST(SharedRoutines, NamesNumbersAndColours) {
  EXPECT_TRUE(IXExtInList("MPG", "*.AVI;*.MPG"));
  // The extension must match as a whole; the tail of a listed one is not enough.
  EXPECT_FALSE(IXExtInList("PG", "*.AVI;*.MPG"));
  EXPECT_FALSE(IXExtInList(".", "*.AVI;*.MPG"));
  EXPECT_EQ(IXExtractFileExtW("/a.b/C.TiF", true), ".tif");
  // The dot belongs to the folder name, so the file has no extension.
  EXPECT_EQ(IXExtractFileExtW("/a.b/c", false), "");
  EXPECT_EQ(IXGetURLTypeW("HTTPS://x"), 2);
  EXPECT_EQ(IXFormatFloat(2.5, 2, true), "2.5");
  EXPECT_EQ(IXFormatFloat(3, 2, true), "3");
  int n = 0, d = 0;
  IXFloatToFraction(n, d, 1e-6, 0.5);
  EXPECT_EQ(std::make_pair(n, d), std::make_pair(1, 2));
  IXFloatToFraction(n, d, 1e-6, 0.25);
  EXPECT_EQ(std::make_pair(n, d), std::make_pair(1, 4));
  // The sign is carried by the numerator and the denominator stays positive.
  IXFloatToFraction(n, d, 1e-6, -2);
  EXPECT_EQ(std::make_pair(n, d), std::make_pair(-2, 1));
  TRGB c;
  IXYCbCrToRGB(c, 128, 128, 128);
  EXPECT_TRUE(IXSameRGB(c, IXMakeRGB(128, 128, 128)));
  int y, cb, cr;
  IXRGBToYCbCr(IXMakeRGB(0, 0, 0), y, cb, cr);
  EXPECT_EQ(std::make_tuple(y, cb, cr), std::make_tuple(0, 128, 128));
  // Spaces are skipped and a fourth number is ignored; with fewer than three the result is black.
  EXPECT_TRUE(IXSameRGB(IXStrToRGB(" 1, 2 ,3,4"), IXMakeRGB(1, 2, 3)));
  EXPECT_TRUE(IXSameRGB(IXStrToRGB("1,2"), IXMakeRGB(0, 0, 0)));
  std::vector<std::uint8_t> app1;
  IXSaveXMPToAPP1("<x/>", app1);
  std::string xmp;
  ASSERT_TRUE(IXLoadXMPFromAPP1(app1.data(), int(app1.size()), xmp));
  EXPECT_EQ(xmp, "<x/>");
}

TEST(Lists, HashChainsKeepTheirOwnValues) {
  THash1 h(13);
  int p1;
  THash1Item* p2;
  EXPECT_FALSE(h.IterateBegin());
  ASSERT_TRUE(h.Insert2(5, p1, p2));
  h.SetValue(p1, p2, 50);
  // 8197 is 5 + 8192, and 8192 is 2 to the 13th, so both keys have the same low 13 bits.
  ASSERT_TRUE(h.Insert2(8197, p1, p2));
  h.SetValue(p1, p2, 81);
  EXPECT_EQ(h.nkeys, 2);
  EXPECT_FALSE(h.Insert(8197));
  // False means that the key was already there, yet p1 and p2 are still set to its item, so its
  // value can be read.
  EXPECT_FALSE(h.Insert2(8197, p1, p2));
  EXPECT_EQ(h.GetValue(p1, p2), 81);
  EXPECT_FALSE(h.Insert2(5, p1, p2));
  EXPECT_EQ(h.GetValue(p1, p2), 50);
  int seen = 0;
  for (bool more = h.IterateBegin(); more; more = h.IterateNext()) seen += h.IterateGetValue();
  // 50 + 81; a sum does not depend on the order of the iteration.
  EXPECT_EQ(seen, 131);
}

TEST(Lists, RecordListGrowsDeletesAndAssigns) {
  TIXRecordList a(4), b(4);
  std::int32_t v = 1;
  a.Add(&v);
  v = 2;
  a.Add(&v);
  // Made larger than the source first, to show that Assign also shrinks the capacity.
  b.SetCount(10);
  b.Assign(&a);
  EXPECT_EQ(b.Capacity(), 2);
  v = 3;
  EXPECT_EQ(b.Add(&v), 2);
  EXPECT_EQ(*static_cast<std::int32_t*>(b.GetItem(2)), 3);
  // An index equal to the count is past the last item, and the call changes nothing.
  b.Delete(b.Count());
  EXPECT_EQ(b.Count(), 3);
  b.Delete(0);
  EXPECT_EQ(*static_cast<std::int32_t*>(b.GetItem(0)), 2);
  v = 3;
  // Records are compared by content: v lies outside the list and still matches the stored 3.
  EXPECT_EQ(b.IndexOf(&v), 1);
}

TEST(Lists, ByteArrayReserves) {
  TIXByteArray a(1024);
  a.SetSize(10);
  EXPECT_EQ(a.Reserved(), 1024);
  a.SetSize(5000);
  // Growing reserves the size plus 1024, so 5000 gives 6024. Asking for the same size again
  // changes nothing, and going down to 4000 reduces the reserve to 5024.
  EXPECT_EQ(a.Reserved(), 6024);
  a.SetSize(5000);
  EXPECT_EQ(a.Reserved(), 6024);
  a.SetSize(4000);
  EXPECT_EQ(a.Reserved(), 5024);
}

TEST(Lists, StreamStringsAndBitHelpers) {
  TMemoryStream s;
  IXStreamWriteAnsiString(&s, "");
  // An empty string still takes 4 bytes, its length field.
  EXPECT_EQ(s.Size(), 4);
  IXStreamWriteWideString(&s, "Grüße");
  IXStreamWriteStringList(&s, {"a", "bc"});
  // The reads below must follow the order of the writes, as each one starts where the last ended.
  s.SetPosition(0);
  EXPECT_EQ(IXStreamReadAnsiString(&s), "");
  EXPECT_EQ(IXStreamReadWideString(&s), "Grüße");
  std::vector<std::string> l;
  IXStreamReadStringList(&s, l);
  EXPECT_EQ(l, (std::vector<std::string>{"a", "bc"}));
  // A length beyond the stream is a read error, not an allocation of that size.
  TMemoryStream bad;
  std::int32_t huge = 0x7FFFFFF0;
  bad.Write(&huge, 4);
  bad.SetPosition(0);
  EXPECT_THROW(IXStreamReadAnsiString(&bad), EReadError);
  EXPECT_EQ(IXBitMaskWidth(0x00F0), 4);
  EXPECT_EQ(IXBitMaskWidth(0), 0);
  EXPECT_EQ(IXBitMaskWidth(0xFFFFFFFF), 32);
  EXPECT_EQ(IXCeilLog2(1), 0);
  // The result is the smallest power of two that reaches the value: 3 needs 2 bits, 256 needs 8
  // and 257 needs 9.
  EXPECT_EQ(IXCeilLog2(3), 2);
  EXPECT_EQ(IXCeilLog2(256), 8);
  EXPECT_EQ(IXCeilLog2(257), 9);
  std::uint32_t r = 1;
  IXReverseBits32(r);
  EXPECT_EQ(r, 0x80000000u);
  // The rectangles share only the corner (10, 10), and touching counts as overlapping.
  EXPECT_TRUE(IXRectsOverlap(0, 0, 10, 10, 10, 10, 20, 20));
}
