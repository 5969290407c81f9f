// Imaging annotations: the block of TIFF tag 32932, read, rebuilt and drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/ixannot.h"
#include "io_test_util.h"

namespace {

using Block = std::vector<std::uint8_t>;

// Low byte first whatever the machine's own order, because it shifts the value and does not copy
// memory.
void Put32(Block& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// Layout: type, 12, eight name bytes, data size, data. The 12 covers the name and the size field
// (8 + 4). The old layout puts four more bytes before the data, counted in neither size.
void Named(Block& b, std::uint32_t type, const char* name, const Block& data, bool oldLayout = false) {
  Put32(b, type);
  Put32(b, 12);
  char n[8] = {};
  // Shorter names are padded with zeros. A name of eight letters such as OiAnoDat fills the field
  // and has no closing zero.
  std::strncpy(n, name, 8);
  b.insert(b.end(), n, n + 8);
  Put32(b, std::uint32_t(data.size()));
  if (oldLayout) Put32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
}
// The closing zero is part of the data and so counts in the block's size.
Block Text(const char* t) { return Block(t, t + std::strlen(t) + 1); }
// The structure is copied as it lies in memory, so this relies on it being 164 bytes with the
// file's own field order.
void Mark(Block& b, const OIAN_MARK_ATTRIBUTES& a) {
  Put32(b, 5);
  Put32(b, 164);
  const auto* p = reinterpret_cast<const std::uint8_t*>(&a);
  b.insert(b.end(), p, p + 164);
}
// Eight bytes: a zero and the format number. Format 0 goes with the old layout of named blocks.
Block Header(std::uint32_t format = 1) {
  Block b;
  Put32(b, 0);
  Put32(b, format);
  return b;
}
OIAN_MARK_ATTRIBUTES Attr(std::uint32_t type, int l, int t, int r, int bo) {
  OIAN_MARK_ATTRIBUTES a;
  a.uType = type;
  a.lrBounds[0] = l, a.lrBounds[1] = t, a.lrBounds[2] = r, a.lrBounds[3] = bo;
  a.bVisible = 1;
  return a;
}
// The data of every named block called Name, in order.
std::vector<std::string> NamedData(const Block& b, const char* Name) {
  // Copied without a closing zero, so a name may have up to eight letters; a longer one would
  // overrun the array.
  char name[8] = {};
  std::memcpy(name, Name, std::strlen(Name));
  std::vector<std::string> out;
  // Searches byte by byte from behind the header and does not follow the block sizes, so a wrong
  // size written by the class cannot hide a later block.
  for (std::size_t i = 8; i + 12 <= b.size(); ++i)
    if (std::memcmp(&b[i], name, 8) == 0) {
      // The top byte is made unsigned before the shift, since shifting 0x80 or more by 24 would
      // overflow an int.
      const std::uint32_t n = b[i + 8] | b[i + 9] << 8 | b[i + 10] << 16 | std::uint32_t(b[i + 11]) << 24;
      if (i + 12 + n <= b.size()) out.emplace_back(reinterpret_cast<const char*>(&b[i + 12]), n);
    }
  return out;
}

// Three bytes per pixel are assumed, so it suits 24-bit bitmaps only. Rows are filled one by one,
// without relying on them lying next to each other.
void White(TIXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) std::memset(b.GetScanLine(y), 255, std::size_t(b.Width()) * 3);
}

TEST(Annotations, HeaderOnlyAndAttributeOnlyMarks) {
  TIXImagingAnnot a;
  Block h = Header();
  // Set on purpose, so that the check below proves that loading clears it.
  a.SetUserChanged(true);
  a.LoadFromStandardBuffer(h.data(), h.size());
  EXPECT_EQ(a.ObjectsCount(), 0);
  EXPECT_FALSE(a.UserChanged());
  // A list without marks saves as nothing, not as the bare eight-byte header it was loaded from.
  EXPECT_TRUE(a.SaveToStandardBuffer().empty());

  Block b = Header();
  Mark(b, Attr(2, 1, 2, 30, 40));  // an image reference with no blocks
  Mark(b, Attr(0, 0, 0, 0, 0));    // type 0: no mark
  Mark(b, Attr(99, 0, 0, 5, 5));   // unknown type: attributes only
  a.LoadFromStandardBuffer(b.data(), b.size());
  // Type 0 is dropped, while the unknown 99 is kept with its attributes. The assertion ends the
  // test before an index past the list could be used.
  ASSERT_EQ(a.ObjectsCount(), 2);
  EXPECT_EQ(a.Objects(0)->attrib.uType, 2u);
  EXPECT_EQ(a.Objects(0)->attrib.lrBounds[3], 40);
  EXPECT_FALSE(a.Objects(0)->hasText);
  EXPECT_EQ(a.Objects(1)->attrib.uType, 99u);
}

TEST(Annotations, PointsTextAndIndicesSurviveARebuild) {
  TIXImagingAnnot a;
  TIXImagingObject* line = a.AddObject();
  line->attrib = Attr(4, 10, 10, 60, 60);
  for (int i = 0; i < 5; ++i) line->points.push_back(TIXAnnotPoint{i * 10, i * 5});
  TIXImagingObject* note = a.AddObject();
  note->attrib = Attr(7, 0, 0, 100, 20);
  note->attrib.lfFont.lfHeight = -75;
  note->text = "Checked";
  note->hasText = true;
  const Block b = a.SaveToStandardBuffer();

  // The explicit length 2 keeps the zero behind the digit, which is part of the stored data.
  EXPECT_EQ(NamedData(b, "OiIndex"), (std::vector<std::string>{std::string("1\0", 2), std::string("0\0", 2),
                                                                  std::string("1\0", 2)}));
  const auto pts = NamedData(b, "OiAnoDat");
  ASSERT_EQ(pts.size(), 1u);
  // Two 4-byte counts, then x and y of 4 bytes each: 8 + 5 * 8 = 48. Both counts hold 5, read here
  // from their low bytes.
  EXPECT_EQ(pts[0].size(), 8u + 5 * 8);
  EXPECT_EQ(pts[0][0], 5);
  EXPECT_EQ(pts[0][4], 5);

  TIXImagingAnnot r;
  r.LoadFromStandardBuffer(b.data(), b.size());
  ASSERT_EQ(r.ObjectsCount(), 2);
  ASSERT_EQ(r.Objects(0)->pointsLen(), 5);
  EXPECT_EQ(r.Objects(0)->points[4].x, 40);
  EXPECT_EQ(r.Objects(0)->points[4].y, 20);
  EXPECT_EQ(r.Objects(1)->text, "Checked");
  // Written at scale 7500, read back through the same scale: -75 gives -10 in
  // the editor and stays -75 in the mark.
  EXPECT_EQ(r.Objects(1)->attrib.lfFont.lfHeight, -75);
  TImageVect v;
  r.CopyToTImageVect(&v);
  ASSERT_EQ(v.Objects().size(), 2u);
  EXPECT_EQ(v.Objects()[1].FontHeight, 10);
  // In the mark the points count from its left edge: 10 + 0 = 10.
  EXPECT_EQ(v.Objects()[0].Points[0].X, 10);  // points are absolute in the editor
}

TEST(Annotations, AnUnchangedListIsWrittenBackAsRead) {
  // An image reference with its file name and a text whose height the
  // scale formula would change (12 -> 7): both kept when nobody edited.
  Block b = Header();
  Named(b, 2, "OiGroup", Text("[Untitled]"));
  Mark(b, Attr(2, 0, 0, 50, 50));
  Named(b, 6, "OiFilNam", Text("/scans/ref.tif"));
  // A 56-byte block, all zero but for a 1 and, low byte first, 0x03E8 = 1000.
  Block rot(56, 0);
  rot[0] = 1, rot[4] = 0xE8, rot[5] = 0x03;
  Named(b, 6, "OiAnoDat", rot);
  OIAN_MARK_ATTRIBUTES t = Attr(7, 5, 5, 80, 30);
  t.lfFont.lfHeight = 12;
  Mark(b, t);
  Block txt;
  // Four numbers stand before the text. The last is its length, 2 for OK, without the closing zero
  // that follows.
  Put32(txt, 0), Put32(txt, 1000), Put32(txt, 7500), Put32(txt, 2);
  txt.push_back('O'), txt.push_back('K'), txt.push_back(0);
  Named(b, 6, "OiAnText", txt);

  TIXImagingAnnot a;
  a.LoadFromStandardBuffer(b.data(), b.size());
  ASSERT_EQ(a.ObjectsCount(), 2);
  // The loaded object shows the converted height 7, while the save below must still give 12. It
  // can therefore not be built from the objects; the bytes as read have to be kept.
  EXPECT_EQ(a.Objects(1)->attrib.lfFont.lfHeight, 7);
  EXPECT_EQ(a.SaveToStandardBuffer(), b);
  TIXImagingAnnot copy;
  // A copy has to take over the kept bytes as well, or it would be rebuilt with the changed
  // height.
  copy.Assign(&a);
  EXPECT_EQ(copy.SaveToStandardBuffer(), b);
  // The flag alone switches to rebuilding. Code that edits an object after loading must set it, or
  // the old bytes are written again.
  a.SetUserChanged(true);
  EXPECT_NE(a.SaveToStandardBuffer(), b);  // edited: rebuilt
}

TEST(Annotations, OldLayoutAndDamagedBlocks) {
  Block b = Header(0);
  OIAN_MARK_ATTRIBUTES l = Attr(3, 0, 0, 9, 9);
  Mark(b, l);
  Block pts;
  // Two counts of 2, then the points (1, 2) and (8, 9).
  Put32(pts, 2), Put32(pts, 2), Put32(pts, 1), Put32(pts, 2), Put32(pts, 8), Put32(pts, 9);
  Named(b, 6, "OiAnoDat", pts, true);
  TIXImagingAnnot a;
  a.LoadFromStandardBuffer(b.data(), b.size());
  ASSERT_EQ(a.ObjectsCount(), 1);
  ASSERT_EQ(a.Objects(0)->pointsLen(), 2);
  EXPECT_EQ(a.Objects(0)->points[1].y, 9);

  // Every truncation, a huge point count and a block size past the end.
  for (std::size_t n = 0; n < b.size(); ++n) {
    TIXImagingAnnot t;
    t.LoadFromStandardBuffer(b.data(), n);
    EXPECT_LE(t.ObjectsCount(), 1);
  }
  Block huge = b;
  // The last 24 bytes are the point data, and offset 4 is its second count, which becomes
  // 0x7F0000FF. Trusting it would read far past the 16 bytes of points.
  huge[huge.size() - 24 + 4] = 0xFF, huge[huge.size() - 24 + 7] = 0x7F;  // count of points
  TIXImagingAnnot h;
  h.LoadFromStandardBuffer(huge.data(), huge.size());
  ASSERT_EQ(h.ObjectsCount(), 1);
  EXPECT_EQ(h.Objects(0)->pointsLen(), 2);  // held to the points present
  Block past = Header();
  Mark(past, Attr(7, 0, 0, 5, 5));
  Named(past, 6, "OiAnText", Block(20, 'A'));
  // The size field lies 20 data bytes plus its own 4 from the end. It now claims 240 bytes; the
  // text is dropped, but the mark before it survives.
  past[past.size() - 24] = 0xF0;  // its data size now runs past the end
  TIXImagingAnnot p;
  p.LoadFromStandardBuffer(past.data(), past.size());
  ASSERT_EQ(p.ObjectsCount(), 1);
  EXPECT_FALSE(p.Objects(0)->hasText);
}

TEST(Annotations, MarksFromAnywhereAreDrawnOnABoundedPlane) {
  // Bounds and points at the ends of their range, a pen and a font of billions
  // of pixels: drawn without overflow or an endless glyph, beside a plain box.
  TIXImagingAnnot a;
  const std::int32_t big = std::numeric_limits<std::int32_t>::max(), low = std::numeric_limits<std::int32_t>::min();
  TIXImagingObject* line = a.AddObject();
  line->attrib = Attr(4, big - 5, low + 5, big, big);
  line->attrib.uLineSize = 0xFFFFFFF0u;
  line->points = {TIXAnnotPoint{big, low}, TIXAnnotPoint{low, big}, TIXAnnotPoint{3, 3}};
  TIXImagingObject* text = a.AddObject();
  text->attrib = Attr(10, low, low, big, big);
  text->attrib.lfFont.lfHeight = low;
  // A thousand wide letters on one line and then 1001 line breaks strain the text in both
  // directions.
  text->text = std::string(1000, 'W') + "\n" + std::string(1000, '\n');
  text->hasText = true;
  TIXImagingObject* box = a.AddObject();
  // Added last and so drawn over the two huge marks, which lets the pixel test below find it.
  box->attrib = Attr(6, 20, 20, 30, 30);
  box->attrib.rgbColor1[2] = 255;
  TImageVect v;
  a.CopyToTImageVect(&v);
  ASSERT_EQ(v.Objects().size(), 3u);
  EXPECT_EQ(v.Objects()[0].Points[0].X, big) << "held to the range, not wrapped";
  // The sum is taken in 64 bits: 2147483642 - 2147483648 = -6, which fits and is not held back.
  // The point before it would pass the range and stops at its end.
  EXPECT_EQ(v.Objects()[0].Points[1].X, big - 5 + std::int64_t(low));
  TIXBitmap target;
  target.Allocate(40, 40, ix24RGB);
  White(target);
  a.DrawToBitmap(&target, true);
  // Pixel (25, 25) lies in the middle of the box from 20 to 30, away from its border.
  const TRGB* in = reinterpret_cast<const TRGB*>(target.GetScanLine(25)) + 25;
  EXPECT_EQ(in->r, 255);
  EXPECT_EQ(in->g, 0);
}

TEST(Annotations, TravelThroughATIFFAsExifToolShowsThem) {
  iotest::TempDir dir;
  TIXBitmap bmp;
  bmp.Allocate(64, 48, ix24RGB);
  White(bmp);
  auto io = TImageIO::CreateFromBitmap(&bmp);
  // The list belongs to the parameters of io, so the pointer is good only while io lives. It is
  // used again after saving.
  TIXImagingAnnot* a = io->Params().ImagingAnnot();
  TIXImagingObject* box = a->AddObject();
  box->attrib = Attr(6, 4, 4, 20, 20);
  box->attrib.rgbColor1[2] = 255;  // red
  io->SaveToFile(dir.File("a.tif"));
  ASSERT_FALSE(io->Aborting());
  // The expected bytes come from the same list that was saved, so the test compares the tag in the
  // file with the class's own output.
  const Block expected = a->SaveToStandardBuffer();
  // ExifTool shows the BYTE values separated by blanks.
  const std::string shown = iotest::RunOutput("exiftool -b -WangAnnotation '" + dir.File("a.tif") + "'");
  std::string bytes;
  for (std::uint8_t v : expected) bytes += (bytes.empty() ? "" : " ") + std::to_string(v);
  EXPECT_EQ(shown, bytes);

  TImageIO back;
  back.LoadFromFile(dir.File("a.tif"));
  ASSERT_FALSE(back.Aborting());
  // Asked through the accessor that can give null, before the objects are reached through the
  // other one.
  ASSERT_NE(back.Params().ImagingAnnotOpt(), nullptr);
  ASSERT_EQ(back.Params().ImagingAnnot()->ObjectsCount(), 1);
  EXPECT_EQ(back.Params().ImagingAnnot()->Objects(0)->attrib.uType, 6u);

  // Drawn: the filled box is red inside, the rest stays white.
  TIXBitmap target;
  target.Allocate(32, 32, ix24RGB);
  White(target);
  // The box spans 4 to 20, so (10, 10) lies inside it and (28, 28) outside. The target is smaller
  // than the saved image, and the marks keep their own coordinates.
  back.Params().ImagingAnnot()->DrawToBitmap(&target, false);
  const TRGB* in = reinterpret_cast<const TRGB*>(target.GetScanLine(10)) + 10;
  EXPECT_EQ(in->r, 255);
  EXPECT_EQ(in->g, 0);
  const TRGB* out = reinterpret_cast<const TRGB*>(target.GetScanLine(28)) + 28;
  EXPECT_EQ(out->g, 255);
}

}  // namespace
