/*
 * These tests drive the bitmap containers from outside: they write known pixels, run one operation
 * and read single pixels, row bytes or flags back. They go from pixel and rectangle access through
 * display adjustments, storage moves and exchange with platform and DIB bitmaps to resizing,
 * turning and orientation. Many pictures encode their own coordinates in the pixel values, so an
 * expected number can be worked out from the place it came from. Tests build their own images and
 * share no state, but within a test the order matters, because later checks often rely on the
 * image left by earlier calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "container_fixture.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdib.h"
#include "imaging/container/ixencoders.h"

namespace {
// Coordinate-coded image: the pixel at (x, y) is x + 10 y, so a wrong pixel says where it came from.
void Code(TIXBitmap& b) {
  // The largest image coded here is 30 by 20, giving at most 29 + 190 = 219, so no value wraps.
  // Past ten columns values repeat: (10, 0) and (0, 1) both hold 10.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixels_ix8(x, y, std::uint8_t(x + 10 * y));
}
}  // namespace

TEST(PixelAccess, FillsSetFullExactly) {
  TIXBitmap bw(11, 3, ix1g);
  bw.Fill(0);
  EXPECT_FALSE(bw.Full());
  EXPECT_TRUE(bw.IsAllBlack());
  TIXBitmap g(5, 5, ix8g);
  g.Fill(255);
  EXPECT_TRUE(g.Full());
  // Every pixel ends up 255, yet the image does not count as full: the flag follows the value
  // passed in, not the byte stored.
  g.Fill(511);
  EXPECT_EQ(g.GetPixels_ix8(4, 4), 255);
  EXPECT_FALSE(g.Full());
  TIXBitmap f(3, 3, ix32f);
  f.Fill(0.5);
  EXPECT_EQ(f.GetPixels_ix32f(2, 2), 0.5f);
  // On a float image FillRect reduces 0.5 to 0, while Fill above stores the fraction.
  f.FillRect(0, 0, 2, 2, 0.5);
  EXPECT_EQ(f.GetPixels_ix32f(1, 1), 0.0f);
  TIXBitmap q(4, 2, ix32RGB);
  for (int x = 0; x < 4; ++x) q.SetPixels_ix32RGB(x, 1, IXMakeRGBA(1, 2, 3, std::uint8_t(x + 40)));
  // The fill colour sets only red, green and blue; the fourth byte of pixel 3 stays 3 + 40 = 43.
  q.Fill(0x00FF00);
  EXPECT_EQ(q.GetPixels_ix32RGB(3, 1).g, 255);
  EXPECT_EQ(q.GetPixels_ix32RGB(3, 1).a, 43);
  // 1-bit rows count the padding bits in the last byte too.
  TIXBitmap odd(9, 2, ix1g);
  // Nine pixels take two bytes and leave 7 spare bits. If Fill left those at 0, SyncFull would
  // find the image not full.
  odd.Fill(1);
  EXPECT_TRUE(odd.Full());
  odd.SyncFull();
  EXPECT_TRUE(odd.Full());
}

TEST(PixelAccess, GenericAndAlphaAccess) {
  TIXBitmap p(2, 2, ix8p);
  p.SetPalette(5, IXMakeRGB(9, 8, 7));
  p.SetPixels_ix8(0, 0, 5);
  p.SetPixels(0, 0, IXMakeRGB(1, 1, 1));  // no palette search: nothing changes
  EXPECT_EQ(p.GetPixels_ix8(0, 0), 5);
  EXPECT_TRUE(IXSameRGB(p.GetPixels(0, 0), IXMakeRGB(9, 8, 7)));
  TIXBitmap c(2, 2, ix24RGB);
  c.Fill(0xFFFFFF);
  EXPECT_TRUE(c.Full());
  // The first SetAlpha creates the channel with 255 everywhere else, and one lower value is enough
  // to clear Full for both the image and its channel.
  c.SetAlpha(1, 1, 200);
  EXPECT_FALSE(c.Full());
  EXPECT_FALSE(c.AlphaChannel()->Full());
  EXPECT_EQ(c.GetAlpha(0, 0), 255);
  TIXBitmap g16(1, 1, ix16g);
  g16.SetPixels(0, 0, IXMakeRGB(255, 0, 0));
  // Pure red weighs in as gray 53 of 255, and the factor 257 widens that to 16 bits: 53 * 257 =
  // 13621.
  EXPECT_EQ(g16.GetPixels_ix16g(0, 0), 53 * 257);
  TIXBitmap lab(1, 1, ixCIELab);
  lab.SetPixels(0, 0, IXMakeRGB(255, 255, 255));
  EXPECT_TRUE(IXSameRGB(lab.GetPixels(0, 0), IXMakeRGB(255, 255, 255)));
}

TEST(PixelAccess, RectanglesOutsideAreClippedOrIgnored) {
  TIXBitmap g(6, 4, ix8g);
  g.Fill(0);
  // Both corners belong to the rectangle, so this clips to (0, 0) to (1, 1), and the next call to
  // columns 4 and 5 of rows 2 and 3.
  g.FillRect(-100, -100, 1, 1, 9);
  g.FillRect(4, 2, 100, 100, 7);
  g.FillRect(3, 0, 2, 3, 5);            // x1 > x2
  g.FillRect(50, 50, 60, 60, 5);        // wholly outside
  g.FillRect(-10, -10, -5, -5, 5);
  EXPECT_EQ(g.GetPixels_ix8(0, 0), 9);
  EXPECT_EQ(g.GetPixels_ix8(1, 1), 9);
  EXPECT_EQ(g.GetPixels_ix8(2, 2), 0);
  EXPECT_EQ(g.GetPixels_ix8(5, 3), 7);
  // The three ignored calls all use 5, so a single count over the image covers them together.
  int fives = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) fives += g.GetPixels_ix8(x, y) == 5;
  EXPECT_EQ(fives, 0);

  TIXBitmap src(10, 10, ix8g), dst(4, 4, ix8g);
  Code(src);
  dst.Fill(0);
  // The arguments are source corner, target corner, then size. Target column -5 moves the source
  // start from 2 to 7 and cuts the width from 8 to 3, so (0, 0) receives source (7, 3) = 37 and
  // column 3 stays untouched.
  src.CopyRectTo(&dst, 2, 3, -5, 0, 8, 2);  // starts 5 columns further right, 5 narrower
  EXPECT_EQ(dst.GetPixels_ix8(0, 0), 7 + 30);
  EXPECT_EQ(dst.GetPixels_ix8(2, 1), 9 + 40);
  EXPECT_EQ(dst.GetPixels_ix8(3, 0), 0);
  // Huge and negative sizes never read or write outside either image.
  src.CopyRectTo(&dst, -50, -50, 2, 2, 1 << 30, 1 << 30);
  src.CopyRectTo(&dst, 9, 9, 3, 3, -7, 100);
  src.CopyRectTo(&dst, 0, 0, 1000, 1000, 5, 5);
  TIXBitmap rgb(4, 4, ix24RGB);
  rgb.Fill(0);
  src.CopyRectTo(&rgb, 0, 0, 0, 0, 4, 4);  // different formats: nothing
  EXPECT_EQ(rgb.GetPixels_ix24RGB(1, 1).r, 0);
  TIXBitmap bw(16, 2, ix1g);
  bw.Fill(0);
  bw.SetPixels_ix1g(9, 1, true);
  // A 1-bit source is the exception to the equal-format rule: set bits become white. Source (9, 1)
  // lands on (1, 1), and the 4 requested rows shrink to the 2 that exist.
  bw.CopyRectTo(&rgb, 8, 0, 0, 0, 4, 4);
  EXPECT_EQ(rgb.GetPixels_ix24RGB(1, 1).r, 255);
  EXPECT_EQ(rgb.GetPixels_ix24RGB(0, 1).r, 0);

  TIXBitmap a(3, 3, ix24RGB), b(3, 3, ix24RGB);
  a.SetAlpha(0, 0, 10);
  a.SetAlpha(1, 0, 250);
  b.SetAlpha(0, 0, 200);
  b.SetAlpha(1, 0, 200);
  // Merging keeps the larger alpha of the two: 10 against 200 leaves 200, 250 against 200 gives
  // 250. The size of 30 is clipped to the images.
  a.MergeAlphaRectTo(&b, 0, 0, 0, 0, 30, 30);
  EXPECT_EQ(b.GetAlpha(0, 0), 200);
  EXPECT_EQ(b.GetAlpha(1, 0), 250);
}

TEST(PixelAccess, DisplayAdjustments) {
  TIXBitmap g(2, 2, ix16g);
  g.Fill(1000);
  g.AutoCalcBWValues();
  EXPECT_EQ(g.BlackValue(), 1000);
  EXPECT_EQ(g.WhiteValue(), 1000);
  // Black and white are equal here, so the range to stretch over is zero; the call must get by
  // without dividing by it and leaves the values alone.
  g.StretchValues();
  EXPECT_EQ(g.BlackValue(), 1000);
  TIXBitmap s(3, 1, ix8g);
  s.SetPixels_ix8(0, 0, 5);
  s.SetPixels_ix8(1, 0, 15);
  s.SetPixels_ix8(2, 0, 30);
  s.SetBlackValue(10);
  s.SetWhiteValue(20);
  // Values map by (v - 10) * 255 / (20 - 10), cut off at both ends: 5 goes to 0, 15 to 127.5 and
  // so 127, 30 to 255.
  s.StretchValues();
  EXPECT_EQ(s.GetPixels_ix8(0, 0), 0);
  EXPECT_EQ(s.GetPixels_ix8(1, 0), 127);
  EXPECT_EQ(s.GetPixels_ix8(2, 0), 255);
  TIXBitmap c(2, 1, ix24RGB);
  c.SetPixels_ix24RGB(0, 0, IXMakeRGB(0, 255, 17));
  c.SetContrast(-100);
  // SetContrast only records the setting; FixContrast writes it into the pixels. At -100 every
  // channel collapses to the middle value 128.
  c.FixContrast();
  EXPECT_TRUE(IXSameRGB(c.GetPixels_ix24RGB(0, 0), IXMakeRGB(128, 128, 128)));
  c.SetChannelOffset(3, 5);
  EXPECT_TRUE(c.EnableChannelOffset());
  c.SetChannelOffset(0, 200);
  // Red goes from 128 to 328 and is held at 255. The offset then returns to 0, otherwise it would
  // be applied a second time on display.
  c.FixChannelOffset();
  EXPECT_EQ(c.GetPixels_ix24RGB(0, 0).r, 255);
  EXPECT_EQ(c.GetChannelOffset(0), 0);
}

TEST(PixelAccess, GrayTestAndRGBASync) {
  TIXBitmap c(2, 1, ix24RGB);
  c.Fill(0x808080);
  EXPECT_TRUE(c.IsGrayScale());
  c.SetPixels_ix24RGB(1, 0, IXMakeRGB(1, 2, 3));
  EXPECT_FALSE(c.IsGrayScale());
  TIXBitmap q(2, 1, ix32RGB);
  q.SetPixels_ix32RGB(0, 0, IXMakeRGBA(0, 0, 0, 255));
  q.SetPixels_ix32RGB(1, 0, IXMakeRGBA(0, 0, 0, 255));
  q.SynchronizeRGBA(true);
  EXPECT_TRUE(q.AlphaChannel()->Full());
  q.SetAlpha(1, 0, 3);
  // The argument picks the direction: true passes the pixels' fourth byte to the alpha channel,
  // false writes the channel back into the pixels.
  q.SynchronizeRGBA(false);
  EXPECT_EQ(q.GetPixels_ix32RGB(1, 0).a, 3);
}

class StorageMoves : public TempFolderTest {};

TEST_F(StorageMoves, LocationChangesKeepThePicture) {
  TIXBitmap b;
  ASSERT_TRUE(b.Allocate(30, 20, ix8g));
  Code(b);
  b.SetAlpha(3, 4, 77);
  // The limit must be low before the file is requested, since smaller images stay in memory. This
  // one has 600 pixels of one byte, well over 100.
  b.SetMinFileSize(100);
  b.SetLocation(ixFile);
  EXPECT_EQ(b.Location(), ixFile);
  b.SetLocation(ixTBitmap);
  EXPECT_EQ(b.Location(), ixTBitmap);
  // No image reaches this limit, so both the move to memory and the later file request end in
  // memory.
  b.SetMinFileSize(INT64_MAX);
  b.SetLocation(ixMemory);
  EXPECT_EQ(b.Location(), ixMemory);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(b.GetPixels_ix8(x, y), std::uint8_t(x + 10 * y));
  EXPECT_EQ(b.GetAlpha(3, 4), 77);
  // A small image asked to go to a file stays in memory.
  b.SetLocation(ixFile);
  EXPECT_EQ(b.Location(), ixMemory);
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(StorageMoves, FailedMoveKeepsTheImageWhereItWas) {
  // A platform bitmap holds none of these formats: the move fails, nothing is lost,
  // and a canvas request (which moves the image first) fails the same way.
  for (TIXPixelFormat f : {ix48RGB, ixCMYK}) {
    SCOPED_TRACE(int(f));
    // Filling whole rows by byte, padding included, lets the later check notice any change to the
    // buffer after the failed move.
    TIXBitmap b(7, 5, f);
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < b.RowLen(); ++i) b.GetScanLine(y)[i] = std::uint8_t(i * 3 + y);
    b.SetAlpha(2, 1, 9);
    EXPECT_FALSE(b.SetLocation(ixTBitmap));
    EXPECT_EQ(b.GetCanvas(), nullptr);
    EXPECT_EQ(b.Location(), ixMemory);
    ASSERT_EQ(b.PixelFormat(), f);
    ASSERT_EQ(b.Width(), 7);
    ASSERT_EQ(b.Height(), 5);
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < b.RowLen(); ++i) ASSERT_EQ(b.GetScanLine(y)[i], std::uint8_t(i * 3 + y));
    EXPECT_EQ(b.GetAlpha(2, 1), 9);
    EXPECT_TRUE(b.SetLocation(ixMemory));
  }
}

TEST_F(StorageMoves, OriginSwitchKeepsPictureAndCopiesWork) {
  TIXBitmap b(5, 4, ix8g);
  Code(b);
  b.SetOrigin(ixboTOPLEFT);
  // With a top-left origin, row 0 is the first row in memory; reading by coordinates must give the
  // same picture as before the switch.
  EXPECT_EQ(b.GetScanLine(0), b.Memory());
  EXPECT_EQ(b.GetPixels_ix8(4, 3), 34);
  TIXBitmap file;
  // A limit of one byte sends any picture assigned afterwards to a file, so it has to be set
  // before Assign.
  file.SetMinFileSize(1);
  file.Assign(&b);
  EXPECT_EQ(file.Location(), ixFile);
  TIXBitmap file2;
  file2.SetMinFileSize(1);
  file2.Assign(&file);  // file to file
  EXPECT_EQ(file2.GetPixels_ix8(4, 3), 34);
  EXPECT_EQ(file2.GetPixels_ix8(0, 0), 0);
  TIXBitmap img(2, 2, ix8g);
  img.SetAlpha(0, 0, 5);
  img.AssignImage(&b);
  EXPECT_EQ(img.Width(), 5);
  EXPECT_EQ(img.AlphaChannel()->Width(), 2);  // AssignImage keeps the alpha channel as it was
  TIXBitmap full(&b);
  EXPECT_FALSE(full.HasAlphaChannel());
}

TEST(PlatformBitmaps, ExchangeAndRefusals) {
  TIXBitmap g(3, 2, ix16g);
  // Going to 8 bits keeps the high byte, so 0x1234 becomes 0x12.
  g.Fill(0x1234);
  TBitmap out;
  g.CopyToTBitmap(&out);
  EXPECT_EQ(out.PixelFormat(), pf8bit);
  EXPECT_EQ(out.ScanLine(1)[2], 0x12);
  TIXBitmap back;
  back.CopyFromTBitmap(&out);
  // Eight-bit platform bitmaps come back as palette images, not gray ones, so the colour is
  // checked through the palette.
  EXPECT_EQ(back.PixelFormat(), ix8p);
  EXPECT_TRUE(IXSameRGB(back.GetPixels(2, 1), IXMakeRGB(0x12, 0x12, 0x12)));
  TIXBitmap deep(2, 2, ix48RGB);
  try {
    deep.CopyToTBitmap(&out);
    FAIL();
  } catch (const EIXBitmapError& e) {
    EXPECT_STREQ(e.what(), "RGB48 to TBitmap not supported");
  }
  TBitmap v16;
  v16.SetPixelFormat(pf16bit);
  v16.SetSize(1, 1);
  const std::uint16_t red565 = 31 << 11;
  std::memcpy(v16.ScanLine(0), &red565, 2);
  TIXBitmap r;
  r.CopyFromTBitmap(&v16);
  // The 5-bit red is widened by a shift alone: 31 * 8 = 248, not 255.
  EXPECT_EQ(r.GetPixels_ix24RGB(0, 0).r, 248);
}

TEST(DibBitmaps, LayoutAndCopies) {
  TIXDibbitmap d;
  EXPECT_EQ(d.GetPixelFormat(), ixnull);
  EXPECT_FALSE(d.Allocate(3, 2, ix8g));
  ASSERT_TRUE(d.AllocateBits(3, 2, 24));
  // Three 24-bit pixels need 9 bytes, rounded up to 12, which makes 24 for two rows. Rows are
  // stored bottom up, so row 0 starts 12 bytes in.
  EXPECT_EQ(d.Rowlen(), 12);
  EXPECT_EQ(d.BitmapInfo().Header.biSizeImage, 24u);
  EXPECT_EQ(d.GetScanLine(0), d.Bits() + 12);
  // Byte 3 is the first byte of pixel 1, its blue value, because pixels are stored as blue, green,
  // red.
  d.GetScanLine(1)[3] = 50;
  TIXDibbitmap e;
  e.Assign(&d);
  EXPECT_EQ(e.GetScanLine(1)[3], 50);
  TIXBitmap b;
  b.CopyFromTDibBitmap(&d);
  EXPECT_EQ(b.GetPixels_ix24RGB(1, 1).b, 50);
  TIXBitmap big(10, 10, ix24RGB);
  big.Fill(0);
  big.MergeFromTDibBitmap(&d, 8, 9);  // clipped at the right and bottom
  big.MergeFromTDibBitmap(&d, -2, 0); // refused: would write before the row
  EXPECT_EQ(big.GetPixels_ix24RGB(9, 9).b, 0);
  TIXDibbitmap out;
  ASSERT_TRUE(out.AllocateBits(4, 4, 24));
  big.CopyToTDibBitmap(&out, 8, 8, 4, 4);  // limited to the image
  TIXWorkBitmap w(10, 0, 8);
  EXPECT_EQ(w.Bits(), nullptr);
  w.AllocateBits(10, 5, 8);
  std::uint8_t* first = w.Bits();
  // Asking for the same size again keeps the existing buffer, so pointers into it stay valid.
  w.AllocateBits(10, 5, 8);
  EXPECT_EQ(w.Bits(), first);
  std::memset(w.Bits(), 0, std::size_t(w.Rowlen()) * 5);
  w.SetBit(0, 9, 1);
  // Row 0 is last in memory, at 4 * Rowlen. Column 9 falls in byte 1 as its second highest bit,
  // which is 64.
  EXPECT_EQ(w.Bits()[4 * w.Rowlen() + 1], 64);
}

TEST(PackedDIBs, RoundTripKeepsDepthAndPixels) {
  TIXBitmap p(5, 3, ix8p);
  for (int i = 0; i < 256; ++i) p.SetPalette(i, IXMakeRGB(std::uint8_t(i), 0, std::uint8_t(255 - i)));
  Code(p);
  std::vector<std::uint8_t> dib = p.CreateDIB();
  // The block starts with a 40-byte header and 256 palette entries of 4 bytes; byte 14 of the
  // header holds the bit count.
  ASSERT_GE(dib.size(), 40u + 1024u);
  EXPECT_EQ(dib[14], 8);
  TIXBitmap back;
  back.CopyFromDIB(dib);
  // Reading back resolves the palette into 24-bit colour, so colours are compared rather than
  // indices.
  EXPECT_EQ(back.PixelFormat(), ix24RGB);
  EXPECT_TRUE(IXSameRGB(back.GetPixels(4, 2), p.GetPixels(4, 2)));
  TIXBitmap bw(9, 2, ix1g);
  bw.Fill(0);
  bw.SetPixels_ix1g(8, 1, true);
  TIXBitmap bw2;
  // The right and bottom edges are exclusive: columns 8 to 9 give a width of 1, and source (8, 1)
  // becomes (0, 1).
  bw2.CopyFromDIB(bw.CreateDIB(8, 0, 9, 2));
  EXPECT_EQ(bw2.Width(), 1);
  EXPECT_TRUE(bw2.GetPixels_ix1g(0, 1));
  EXPECT_FALSE(bw2.GetPixels_ix1g(0, 0));
}

TEST(Geometry, SizesAlignmentAndResize) {
  TIXBitmap b(3, 1, ix24RGB);
  EXPECT_EQ(b.RowLen(), 12);
  b.SetPixels_ix24RGB(2, 0, IXMakeRGB(7, 8, 9));
  // Byte alignment drops the 3 padding bytes of the row, and the pixels have to be carried over to
  // the new layout.
  b.SetBitAlignment(8);
  EXPECT_EQ(b.RowLen(), 9);
  EXPECT_TRUE(IXSameRGB(b.GetPixels_ix24RGB(2, 0), IXMakeRGB(7, 8, 9)));
  TIXBitmap f;
  f.SetMinFileSize(1);
  ASSERT_TRUE(f.Allocate(3, 1, ix24RGB));
  // An image kept in a file ignores the request and stays at 32-bit alignment.
  f.SetBitAlignment(8);
  EXPECT_EQ(f.BitAlignment(), 32);
  EXPECT_EQ(f.RowLen(), 12);

  TIXBitmap r(10, 4, ix8g);
  Code(r);
  r.SetAlpha(0, 0, 100);
  // Centring leaves (30 - 10) / 2 = 10 new columns on each side, so the picture fills columns 10
  // to 19. New area gets alpha 0, while old pixels without a set alpha read 255.
  r.Resize(30, 4, 0, 0, ixhCenter, ixvTop);
  EXPECT_EQ(r.Width(), 30);
  EXPECT_EQ(r.GetPixels_ix8(10, 2), 20);
  EXPECT_EQ(r.GetPixels_ix8(19, 3), 39);
  EXPECT_EQ(r.GetPixels_ix8(9, 3), 0);
  EXPECT_EQ(r.GetPixels_ix8(20, 3), 0);
  EXPECT_EQ(r.GetAlpha(10, 0), 100);
  EXPECT_EQ(r.GetAlpha(5, 0), 0);
  EXPECT_EQ(r.GetAlpha(11, 0), 255);
  TIXBitmap k(10, 2, ix8g);
  Code(k);
  // Right alignment drops the 3 leftmost columns when shrinking, so new column 0 is old column 3.
  k.Resize(7, 2, 0, 255, ixhRight, ixvTop);
  EXPECT_EQ(k.GetPixels_ix8(0, 1), 13);
  EXPECT_EQ(k.GetPixels_ix8(6, 1), 19);
  TIXBitmap p(4, 4, ix8p);
  p.SetPalette(9, IXMakeRGB(1, 2, 3));
  p.SetWidth(8);
  EXPECT_TRUE(IXSameRGB(p.GetPalette(9), IXMakeRGB(1, 2, 3)));
  TIXBitmap h(4, 4, ix8g);
  Code(h);
  h.SetAlpha(1, 1, 9);
  h.SetHeight(9);
  EXPECT_EQ(h.Height(), 9);
  EXPECT_EQ(h.GetPixels_ix8(3, 3), 33);
  EXPECT_EQ(h.AlphaChannel()->Height(), 9);
  EXPECT_EQ(h.GetAlpha(1, 1), 9);
  h.MoveRegion(3, 3, 0, 0, 0, 0, 0, true);  // reversed corners: nothing
  EXPECT_EQ(h.GetPixels_ix8(3, 3), 33);
}

TEST(Geometry, FlipsAndQuarterTurnsOnEveryFormat) {
  for (TIXPixelFormat pf : {ix1g, ix8p, ix8g, ix16g, ix24RGB, ix32f, ixCMYK, ix48RGB, ixCIELab, ix32RGB}) {
    TIXBitmap b(7, 5, pf);
    // This is the row length without padding, so only bytes that belong to pixels are compared.
    const auto n = std::size_t(IXCalcRowLen(7, IXPixelFormatBitCount[pf], 8));
    for (int y = 0; y < 5; ++y)
      for (std::size_t i = 0; i < n; ++i) b.GetScanLine(y)[i] = std::uint8_t(y * 37 + i * 11 + 3);
    b.SetAlpha(1, 0, 4);
    TIXBitmap orig(&b);
    b.Rotate(90, false, ixrFast, clWhite);
    EXPECT_EQ(b.Width(), 5) << int(pf);
    EXPECT_EQ(b.Height(), 7) << int(pf);
    EXPECT_EQ(b.AlphaChannel()->Width(), 5);
    // A counter-clockwise quarter turn sends (x, y) to (y, 6 - x), so (1, 0) goes to (0, 5).
    EXPECT_EQ(b.GetAlpha(0, 5), 4) << int(pf);  // (1, 0) turned counter-clockwise
    b.Rotate(90, false, ixrFast, clWhite);
    // Two quarter turns and -180 degrees cancel out, as does each pair of flips, so the picture
    // must match the copy taken before.
    b.Rotate(-180, false, ixrFast, clWhite);
    b.Flip(fdHorizontal);
    b.Flip(fdHorizontal);
    b.Flip(fdVertical);
    b.Flip(fdVertical);
    ASSERT_EQ(b.Width(), 7);
    // Seven 1-bit pixels leave a spare bit in the byte that turning need not preserve, so this
    // format is compared by pixel.
    if (pf == ix1g) {
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(b.GetPixels_ix1g(x, y), orig.GetPixels_ix1g(x, y)) << x << "," << y;
    } else {
      for (int y = 0; y < 5; ++y) ASSERT_EQ(std::memcmp(b.GetScanLine(y), orig.GetScanLine(y), n), 0) << int(pf);
    }
    EXPECT_EQ(b.GetAlpha(1, 0), 4);
  }
  TIXBitmap e(30, 20, ix24RGB);
  IXApplyEXIFOrientation(&e, 6);
  EXPECT_EQ(e.Width(), 20);
  EXPECT_EQ(e.Height(), 30);
  // Only 1 to 8 are orientations; any other number leaves the image alone.
  IXApplyEXIFOrientation(&e, 9);
  EXPECT_EQ(e.Width(), 20);
  TIXBitmap s(10, 10, ix8g);
  s.Resample(10, 10, rfBicubic, false);
  EXPECT_EQ(s.Width(), 10);
  // A height of -1 is worked out from the proportions: 10 * 5 / 10 = 5.
  s.Resample(5, -1, rfNone, false);
  EXPECT_EQ(s.Width(), 5);
  EXPECT_EQ(s.Height(), 5);
}

// Each orientation shows the stored picture upright: every pixel of the result,
// and of its alpha channel, comes from the stored place the orientation names.
TEST(Geometry, ExifOrientationsMoveEveryPixelAndItsAlpha) {
  constexpr int W = 4, H = 3;
  struct Case {
    int Orientation;
    bool Turned;  // width and height exchanged
    // Maps a place in the result back to the stored picture. For orientation 6, result (0, 0)
    // comes from stored (0, 2), the bottom left corner.
    std::function<void(int x, int y, int& sx, int& sy)> From;
  };
  const Case cases[] = {
      {1, false, [](int x, int y, int& sx, int& sy) { sx = x, sy = y; }},
      {2, false, [](int x, int y, int& sx, int& sy) { sx = W - 1 - x, sy = y; }},
      {3, false, [](int x, int y, int& sx, int& sy) { sx = W - 1 - x, sy = H - 1 - y; }},
      {4, false, [](int x, int y, int& sx, int& sy) { sx = x, sy = H - 1 - y; }},
      {5, true, [](int x, int y, int& sx, int& sy) { sx = y, sy = x; }},
      {6, true, [](int x, int y, int& sx, int& sy) { sx = y, sy = H - 1 - x; }},
      {7, true, [](int x, int y, int& sx, int& sy) { sx = W - 1 - y, sy = H - 1 - x; }},
      {8, true, [](int x, int y, int& sx, int& sy) { sx = W - 1 - y, sy = x; }},
  };
  for (const Case& c : cases) {
    TIXBitmap rgb(W, H, ix24RGB), bw(W, H, ix1g);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // TRGB lists blue first, so red holds x and green holds y: each pixel carries its own
        // stored position.
        rgb.SetPixels_ix24RGB(x, y, TRGB{7, std::uint8_t(y), std::uint8_t(x)});
        rgb.AlphaChannel()->SetPixels_ix8(x, y, std::uint8_t(x + 10 * y));
        // Sets (0, 0), (3, 0), (1, 1) and (2, 2), a pattern that changes under mirroring or a half
        // turn.
        bw.SetPixels_ix1g(x, y, (x + 2 * y) % 3 == 0);
      }
    // The orientation is applied in place, and one bit cannot name its origin, so the stored
    // picture is kept for comparison.
    TIXBitmap bwStored(&bw);
    IXApplyEXIFOrientation(&rgb, c.Orientation);
    IXApplyEXIFOrientation(&bw, c.Orientation);
    const int w = c.Turned ? H : W, h = c.Turned ? W : H;
    ASSERT_EQ(rgb.Width(), w) << c.Orientation;
    ASSERT_EQ(rgb.Height(), h) << c.Orientation;
    ASSERT_EQ(rgb.AlphaChannel()->Width(), w) << c.Orientation;
    ASSERT_EQ(bw.PixelFormat(), ix1g) << c.Orientation;
    ASSERT_EQ(bw.Width(), w) << c.Orientation;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sx = 0, sy = 0;
        c.From(x, y, sx, sy);
        const TRGB p = rgb.GetPixels_ix24RGB(x, y);
        EXPECT_EQ(p.r, sx) << c.Orientation << " at " << x << "," << y;
        EXPECT_EQ(p.g, sy) << c.Orientation << " at " << x << "," << y;
        EXPECT_EQ(rgb.AlphaChannel()->GetPixels_ix8(x, y), sx + 10 * sy) << c.Orientation;
        EXPECT_EQ(bw.GetPixels_ix1g(x, y), bwStored.GetPixels_ix1g(sx, sy)) << c.Orientation;
      }
  }
}
