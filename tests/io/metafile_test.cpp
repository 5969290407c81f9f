// Metafiles rendered into images: sizes, the size limit, alpha, the key colour and merging.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/io/iometafile.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "io_test_util.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Writes the low 16 bits, low byte first, the order both metafile formats use. Higher bits are
// dropped.
void P16(Bytes& b, int v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); }
// Takes a 64-bit value so that constants above the signed 32-bit range, such as 0x80000008, pass
// through brace lists without a narrowing error. The low four bytes are written, lowest first.
void P32(Bytes& b, std::int64_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

/// A placeable WMF of Width x Height logical units at 96 per inch: a null pen,
/// the left half painted red, and a 4 x 4 square painted in the key colour.
Bytes WMF(int Width, int Height) {
  Bytes b;
  P32(b, 0x9AC6CDD7);
  P16(b, 0);
  P16(b, 0), P16(b, 0), P16(b, Width), P16(b, Height);
  P16(b, 96);
  P32(b, 0);
  P16(b, 0);
  Bytes r;  // records
  auto rec = [&](int fn, std::initializer_list<int> words) {
    // A WMF record gives its size in 16-bit words and counts its own header: two words of size and
    // one of function number. The rectangle with four parameters therefore says 7.
    P32(r, 3 + std::int64_t(words.size()));
    P16(r, fn);
    for (int w : words) P16(r, w);
  };
  rec(0x020B, {0, 0});
  // WMF parameters are stored in reverse order, so the height comes before the width.
  rec(0x020C, {Height, Width});
  rec(0x02FA, {5, 0, 0, 0, 0});          // null pen
  rec(0x02FC, {0, 0x00FF, 0x0000, 0});   // solid red brush (COLORREF 0x0000FF)
  rec(0x02FC, {0, 0x0203, 0x0001, 0});   // solid R=3 G=2 B=1
  // Objects are selected by the slot they were created in: the pen is 0, the red brush 1, the key
  // colour brush 2. Moving a creation record changes what these selections mean.
  rec(0x012D, {0});
  rec(0x012D, {1});
  rec(0x041B, {Height, Width / 2, 0, 0});  // bottom, right, top, left
  rec(0x012D, {2});
  // Painted after the red half, so it covers pixels 4 to 7 of it in both directions at 96 per
  // inch. The alpha test probes (5, 5) for this reason.
  rec(0x041B, {8, 8, 4, 4});
  rec(0x0000, {});
  Bytes h;
  P16(h, 1), P16(h, 9), P16(h, 0x300);
  // The size is in words and leaves out the 22-byte placeable header: 9 for this header and 61 for
  // the records make 70. It can only be written once the records are complete.
  P32(h, std::int64_t(9 + r.size() / 2));
  P16(h, 3);
  // The largest record in words, which is the pen with 3 + 5. A longer record added above must
  // raise this number, and another object the count before it.
  P32(h, 8);
  P16(h, 0);
  b.insert(b.end(), h.begin(), h.end());
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

/// An EMF of 400 x 300 pixels at 96 per inch with a blue rectangle.
Bytes EMF() {
  Bytes r;
  auto rec = [&](std::uint32_t type, std::initializer_list<std::int64_t> v) {
    P32(r, type);
    // EMF sizes are in bytes, unlike WMF's words, and include the type and size fields: the
    // rectangle with four values says 24.
    P32(r, 8 + 4 * std::int64_t(v.size()));
    for (std::int64_t x : v) P32(r, x);
  };
  rec(39, {1, 0, 0xFF0000, 0});   // brush 1: solid blue
  rec(37, {1});
  rec(37, {0x80000008});          // NULL_PEN
  rec(43, {50, 40, 250, 200});    // rectangle
  // The last value repeats this record's own size, 8 + 3 * 4 = 20.
  rec(14, {0, 16, 20});
  Bytes h;
  P32(h, 1), P32(h, 108);
  P32(h, 0), P32(h, 0), P32(h, 399), P32(h, 299);      // bounds
  // 400 pixels at 96 per inch are 105.83 mm, hence 10584 rounded up; 300 pixels give 7938 in the
  // same way.
  P32(h, 0), P32(h, 0), P32(h, 10584), P32(h, 7938);   // frame, 0.01 mm
  P32(h, 0x464D4520), P32(h, 0x10000);
  P32(h, std::int64_t(108 + r.size()));
  // The header counts as a record, so five calls of rec make 6. The handle count that follows is 2
  // because slot 0 is reserved and the brush uses slot 1.
  P32(h, 6);
  P16(h, 2), P16(h, 0);
  P32(h, 0), P32(h, 0), P32(h, 0);
  P32(h, 1024), P32(h, 768), P32(h, 271), P32(h, 203);  // device: 96 per inch
  P32(h, 0), P32(h, 0), P32(h, 0), P32(h, 270933), P32(h, 203200);
  h.insert(h.end(), r.begin(), r.end());
  return h;
}

// The string is built from iterators, so the many zero bytes in a metafile do not end it early.
std::string Save(const iotest::TempDir& d, const char* name, const Bytes& b) {
  iotest::WriteBytes(d.File(name), std::string(b.begin(), b.end()));
  return d.File(name);
}

// Valid for 24-bit bitmaps only, as it steps three bytes per pixel. The bytes are blue, green,
// red, so index 2 is red throughout these tests.
const std::uint8_t* Px(TIXBitmap& b, int x, int y) { return static_cast<std::uint8_t*>(b.GetScanLine(y)) + x * 3; }

TEST(Metafiles, SizesFromTheRequestAndTheDrawing) {
  iotest::TempDir dir;
  const std::string f = Save(dir, "a.wmf", WMF(400, 300));
  struct Case {
    int W, H, ExpW, ExpH;
  };
  // A side of -1 follows from the other by the drawing's 4:3 ratio: height 150 gives 150 * 400 /
  // 300 = 200. With both at -1 the drawing's own size counts, and with both given the ratio is
  // ignored.
  for (const Case c : {Case{-1, 150, 200, 150}, Case{600, -1, 600, 450}, Case{-1, -1, 400, 300}, Case{50, 20, 50, 20}}) {
    TImageIO io;
    io.ImportMetafile(f, c.W, c.H, false);
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.IXBitmap()->Width(), c.ExpW) << c.W << "x" << c.H;
    EXPECT_EQ(io.IXBitmap()->Height(), c.ExpH) << c.W << "x" << c.H;
    EXPECT_EQ(io.Params().DpiX(), IXGetGlobalSettings()->DefaultDPIX());
    EXPECT_EQ(io.Params().FileType(), ftWMF);
    EXPECT_EQ(io.Params().FileName(), f);
  }
  TImageIO zero;
  // Zero does not mean "work it out" as -1 does: the import ends without aborting and the width is
  // 0.
  zero.ImportMetafile(f, 0, 10, true);
  EXPECT_FALSE(zero.Aborting());
  EXPECT_EQ(zero.IXBitmap()->Width(), 0);
}

TEST(Metafiles, TheSizeLimit) {
  iotest::TempDir dir;
  const std::string f = Save(dir, "wide.wmf", WMF(20000, 100));
  TImageIO p;
  TIXWideFileStream s(f, fmOpenRead);
  // Reading the parameters alone reports the drawing's full size; the limit shows only in the
  // import below, where 20000 x 100 shrinks by 0.4 on both sides.
  p.ParamsFromMetafileStream(&s);
  EXPECT_EQ(p.Params().Width(), 20000);
  EXPECT_EQ(p.Params().Height(), 100);
  TImageIO io;
  io.ImportMetafile(f, -1, -1, false);
  EXPECT_EQ(io.IXBitmap()->Width(), 8000);
  EXPECT_EQ(io.IXBitmap()->Height(), 40);

  // The settings are shared by the whole process, so the old limit is put back at the end. The
  // loop uses EXPECT rather than ASSERT so that a failed check still reaches that line.
  const int keep = IXGetGlobalSettings()->MaxImageEMFSize();
  IXGetGlobalSettings()->SetMaxImageEMFSize(800);
  // The longer side is brought down to 800 and the other follows in proportion, whichever of the
  // two is longer.
  for (auto [w, h, ew, eh] : {std::tuple{2000, 1000, 800, 400}, std::tuple{1000, 2000, 400, 800}}) {
    TImageIO l;
    l.ImportMetafile(f, w, h, false);
    EXPECT_EQ(l.IXBitmap()->Width(), ew);
    EXPECT_EQ(l.IXBitmap()->Height(), eh);
  }
  IXGetGlobalSettings()->SetMaxImageEMFSize(keep);
}

TEST(Metafiles, AlphaMarksWhatTheDrawingLeftAndTheKeyColour) {
  iotest::TempDir dir;
  TImageIO io;
  io.SetBackground(0x00FF00);  // green canvas
  io.LoadFromFile(Save(dir, "a.wmf", WMF(40, 30)));
  ASSERT_FALSE(io.Aborting());
  TIXBitmap& b = *io.IXBitmap();
  ASSERT_EQ(b.Width(), 40);
  ASSERT_TRUE(b.HasAlphaChannel());
  TIXBitmap& a = *b.AlphaChannel();
  const auto alpha = [&](int x, int y) { return static_cast<std::uint8_t*>(a.GetScanLine(y))[x]; };
  EXPECT_EQ(alpha(15, 15), 255);
  EXPECT_EQ(Px(b, 15, 15)[2], 255);  // red
  EXPECT_EQ(Px(b, 15, 15)[1], 0);
  // Nothing was drawn in the right half, so the pixel is transparent yet still holds the green
  // canvas.
  EXPECT_EQ(alpha(30, 15), 0);
  EXPECT_EQ(Px(b, 30, 15)[1], 255);  // the canvas colour
  // The drawing did paint this pixel, but its colour matches the key colour, which makes it
  // transparent. The colour itself stays in the bitmap, as the red value of 3 shows.
  EXPECT_EQ(alpha(5, 5), 0);         // painted in the key colour
  EXPECT_EQ(Px(b, 5, 5)[2], 3);
}

TEST(Metafiles, MergeChangesOnlyTheAreaAndKeepsTheUntouchedPixels) {
  iotest::TempDir dir;
  const std::string f = Save(dir, "a.wmf", WMF(400, 300));
  TIXBitmap bmp;
  bmp.Allocate(200, 200, ix24RGB);
  for (int y = 0; y < 200; ++y) std::memset(bmp.GetScanLine(y), 200, 600);
  auto io = TImageIO::CreateFromBitmap(&bmp);
  io->MergeMetafile(f, 10, 10, 100, 100);
  ASSERT_FALSE(io->Aborting());
  int changed = 0, outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (Px(bmp, x, y)[0] != 200 || Px(bmp, x, y)[1] != 200 || Px(bmp, x, y)[2] != 200) {
        ++changed;
        // Changes may reach from 10 to 108, one short of 109, the last pixel of an area 100 wide
        // that starts at 10.
        if (x < 10 || y < 10 || x > 108 || y > 108) ++outside;
      }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(Px(bmp, 30, 50)[2], 255);  // the red half
  EXPECT_EQ(Px(bmp, 90, 50)[2], 200);  // the drawing left it alone
}

TEST(Metafiles, DamagedAndEmptyDrawings) {
  iotest::TempDir dir;
  TImageIO io;
  Bytes cut = WMF(40, 30);
  // Keeps the 22-byte placeable header and 8 of the 18 bytes of the header after it, so no record
  // is left.
  cut.resize(30);
  io.LoadFromFile(Save(dir, "cut.wmf", cut));
  EXPECT_TRUE(io.Aborting());
  TImageIO none;
  none.ImportMetafile(Save(dir, "flat.wmf", WMF(0, 30)), -1, -1, true);
  EXPECT_TRUE(none.Aborting());
  // Content that is no metafile at all raises an exception, whereas the two cases above only set
  // Aborting.
  EXPECT_THROW(none.ImportMetafile(Save(dir, "x.emf", Bytes(64, 1)), -1, -1, true), std::exception);
}

TEST(Metafiles, EMFAsTheSVGConverterAndRendererDrawIt) {
  iotest::TempDir dir;
  const std::string f = Save(dir, "a.emf", EMF());
  TImageIO io;
  io.SetBackground(0xFFFFFF);
  io.LoadFromFile(f);
  ASSERT_FALSE(io.Aborting());
  ASSERT_EQ(io.IXBitmap()->Width(), 400);
  ASSERT_EQ(io.IXBitmap()->Height(), 300);
  EXPECT_EQ(io.Params().FileType(), ftEMF);
  ASSERT_TRUE(iotest::Run("emf2svg-conv -w 400 -h 300 -i " + f + " -o " + dir.File("a.svg")));
  ASSERT_TRUE(iotest::Run("rsvg-convert -w 400 -h 300 -b white " + dir.File("a.svg") + " -o " + dir.File("a.png")));
  TImageIO ref;
  ref.LoadFromFile(dir.File("a.png"));
  ASSERT_FALSE(ref.Aborting());
  // Px steps three bytes per pixel, so the reference must be 24-bit whatever format the PNG was
  // loaded in.
  ref.IXBitmap()->SetPixelFormat(ix24RGB);
  int compared = 0, differ = 0;
  for (int y = 0; y < 300; y += 3)
    for (int x = 0; x < 400; x += 3) {
      // Interiors only: away from the rectangle's edges.
      if (std::abs(x - 50) < 3 || std::abs(x - 250) < 3 || std::abs(y - 40) < 3 || std::abs(y - 200) < 3) continue;
      ++compared;
      if (std::memcmp(Px(*io.IXBitmap(), x, y), Px(*ref.IXBitmap(), x, y), 3) != 0) ++differ;
    }
  // Guards against a loop that skips nearly everything: of 134 x 100 sampled points, 130 x 96 =
  // 12480 lie away from the edges.
  EXPECT_GT(compared, 10000);
  EXPECT_EQ(differ, 0);
  // Two equally blank pictures would pass the comparison, so one pixel inside the rectangle is
  // checked by value.
  EXPECT_EQ(Px(*io.IXBitmap(), 150, 120)[0], 255);  // blue inside
  EXPECT_EQ(Px(*io.IXBitmap(), 150, 120)[2], 0);
}

}  // namespace
