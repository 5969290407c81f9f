// Work on whole TIFF files without decoding: page deletion, EXIF injection
// through the structure editor, the editor itself and the content tests.
#include <gtest/gtest.h>

#include "imaging/io/iotiffhandler.h"
#include "tests/tiff/tiff_fixture.h"

using namespace tifftest;

namespace {

/// A gray page whose every pixel is Level, Width wide.
std::unique_ptr<TIXBitmap> Flat(int Level, int Width) {
  // Level is cut to one byte, so callers keep it within 0 to 255; Pages(5) goes no higher than 40
  // * 4 = 160.
  auto b = std::make_unique<TIXBitmap>();
  b->Allocate(Width, 6, ix8g);
  b->Fill(std::uint8_t(Level));
  return b;
}

/// A file of pages 0..N-1, page i Flat(40 * i, 10 + i), made by our writer.
std::vector<std::uint8_t> Pages(int N) {
  InitIO();
  TMemoryStream s;
  for (int i = 0; i < N; ++i) {
    auto b = Flat(40 * i, 10 + i);
    TIOParamBlock p;
    // The index lies far beyond the pages present, and the tests find each new page last, so the
    // order of writing is the page order.
    p.SetTIFF_ImageIndex(99);
    p.SetTIFF_Compression(i % 2 ? ioTIFF_LZW : ioTIFF_UNCOMPRESSED);
    p.SetTIFF_PageName("page " + std::to_string(i));
    TProgressRec pr;
    // Each write has to begin where the TIFF begins, wherever the round before left the stream.
    s.SetPosition(0);
    // The second argument is false for page 0, which starts the file, and true afterwards, so that
    // the pages already written stay.
    IXTIFFWrite(&s, i > 0, b.get(), p, pr);
  }
  return BytesOf(s);
}

/// Width and first pixel of every page, as ImageMagick sees them.
std::string Describe(const std::vector<std::uint8_t>& Data) {
  ScratchDir dir;
  WriteFileBytes(dir / "f.tif", Data);
  const std::string out = dir / "d.txt";
  // The red value is a fraction of 1, so it is scaled to 255 and 0.5 is added before int() cuts
  // it; a product just under 40 still prints as 40. Error output is dropped, so a page that cannot
  // be read shows as a missing item in the compared string.
  std::system(("identify -format '%w:%[fx:int(p{0,0}.r*255+0.5)] ' '" + dir / "f.tif" + "' > '" + out + "' 2>/dev/null").c_str());
  auto b = ReadFileBytes(out);
  return std::string(b.begin(), b.end());
}

std::string TiffinfoErrors(const std::vector<std::uint8_t>& Data) {
  ScratchDir dir;
  WriteFileBytes(dir / "f.tif", Data);
  // With -D the image data is decoded as well as the tags. The listing is thrown away and stderr
  // kept, so an empty result means libtiff had no complaint.
  std::system(("tiffinfo -D '" + dir / "f.tif" + "' >/dev/null 2>'" + dir / "e.txt" + "'").c_str());
  auto b = ReadFileBytes(dir / "e.txt");
  return std::string(b.begin(), b.end());
}

TEST(TIFFPages, DeletionKeepsTheOtherPagesWhole) {
  const auto five = Pages(5);
  ASSERT_EQ(Describe(five), "10:0 11:40 12:80 13:120 14:160 ");
  auto s = StreamOf(five);
  const std::int32_t drop[] = {1, 3};
  EXPECT_EQ(IXTIFFDeletePages(s.get(), drop, 2), 3);
  const auto kept = BytesOf(*s);
  EXPECT_EQ(Describe(kept), "10:0 12:80 14:160 ");
  EXPECT_EQ(TiffinfoErrors(kept), "");
  // Page 2 of the result was page 4 of the source. With its NUL the name takes 7 bytes, more than
  // the 4 an entry can hold, so it lies outside the directory and its offset must follow the move.
  TReadResult r = ReadTIFF(kept, 2);
  EXPECT_EQ(r.Params->TIFF_PageName(), "page 4");  // a 6-character text moved with its page
  EXPECT_EQ(r.Pages, 3);

  // Indexes out of order: only those met in order are dropped.
  s = StreamOf(five);
  const std::int32_t unordered[] = {3, 1};
  // Page 1 goes by while 3 is still awaited, and once 3 is dropped the 1 after it can no longer
  // match, so four of the five pages stay.
  EXPECT_EQ(IXTIFFDeletePages(s.get(), unordered, 2), 4);
  EXPECT_EQ(Describe(BytesOf(*s)), "10:0 11:40 12:80 14:160 ");

  // Not a TIFF: nothing changes.
  std::vector<std::uint8_t> junk{'X', 'Y', 1, 2, 3, 4, 5, 6, 7};
  s = StreamOf(junk);
  EXPECT_EQ(IXTIFFDeletePage(s.get(), 0), 0);
  EXPECT_EQ(BytesOf(*s), junk);
}

TEST(TIFFPages, DeletionInABigEndianFile) {
  ScratchDir dir;
  WriteFileBytes(dir / "le.tif", Pages(3));
  ASSERT_TRUE(tifftest::Run("tiffcp -B '" + dir / "le.tif" + "' '" + dir / "be.tif" + "'"));
  auto s = StreamOf(ReadFileBytes(dir / "be.tif"));
  EXPECT_EQ(IXTIFFDeletePage(s.get(), 0), 2);
  const auto kept = BytesOf(*s);
  // The result must still start with MM: its links and counts are read in the order the header
  // names.
  EXPECT_EQ(kept[0], 'M');
  EXPECT_EQ(Describe(kept), "11:40 12:80 ");
  EXPECT_EQ(TiffinfoErrors(kept), "");
}

TEST(TIFFPages, InjectedEXIFReachesOnlyItsPage) {
  const auto two = Pages(2);
  TIOParamBlock p;
  p.SetEXIF_HasEXIFData(true);
  p.SetEXIF_Make("Injected");
  p.SetEXIF_ExposureTime(1.0 / 250);
  p.SetEXIF_GPSVersionID("2.2.0.0");
  p.SetEXIF_GPSLatitudeRef("N");
  auto in = StreamOf(two);
  TMemoryStream out;
  // The page index is zero-based, so 1 means the second page; page 0 is read back below to show it
  // got no EXIF.
  EXPECT_EQ(IXTIFFInjectEXIF(in.get(), &out, "", "", 1, p), 1);
  const auto done = BytesOf(out);
  EXPECT_EQ(Describe(done), "10:0 11:40 ");
  EXPECT_EQ(TiffinfoErrors(done), "");
  TReadResult page0 = ReadTIFF(done, 0), page1 = ReadTIFF(done, 1);
  EXPECT_EQ(page0.Params->EXIF_Make(), "");
  EXPECT_EQ(page1.Params->EXIF_Make(), "Injected");
  EXPECT_NEAR(page1.Params->EXIF_ExposureTime(), 0.004, 1e-9);
  EXPECT_EQ(page1.Params->EXIF_GPSVersionID(), "2.2");
  EXPECT_EQ(page1.Params->EXIF_GPSLatitudeRef(), "N");

  // In place: the stream is rewritten from where the TIFF started.
  auto same = StreamOf(two);
  IXTIFFInjectEXIF(same.get(), same.get(), "", "", 0, p);
  EXPECT_EQ(ReadTIFF(BytesOf(*same), 0).Params->EXIF_Make(), "Injected");
}

TEST(TIFFHandler, StructureEditing) {
  const auto three = Pages(3);
  auto in = StreamOf(three);
  TIXTIFFHandler h(in.get());
  ASSERT_EQ(h.GetPagesCount(), 3);
  // Pages 0 to 2 exist, so a lookup on page 3 answers -1.
  EXPECT_EQ(h.FindTag(3, 256), -1);
  EXPECT_EQ(h.GetTagDescription(0, h.FindTag(0, 256)), "ImageWidth");
  // The swap turns widths 10, 11, 12 into 12, 11, 10, and deleting index 1 then leaves 12, 10. The
  // indexes of later calls refer to this new order, so both values set below land on the page of
  // width 12.
  h.ExchangePage(0, 2);
  h.DeletePage(1);
  h.SetValue(0, 282, ttRational, 0.5);
  h.SetValue(0, 305, ttAscii, std::string("abc"));
  TMemoryStream out;
  h.WriteStream(&out);
  const auto data = BytesOf(out);
  EXPECT_EQ(Describe(data), "12:80 10:0 ");
  EXPECT_EQ(TiffinfoErrors(data), "");
  TIXTIFFHandler back;
  auto s = StreamOf(data);
  ASSERT_TRUE(back.ReadStream(s.get()));
  const int res = back.FindTag(0, 282), sw = back.FindTag(0, 305);
  EXPECT_EQ(back.GetFloat(0, res, 0), 0.5);
  EXPECT_EQ(back.GetTagLength(0, sw), 4);  // three characters and the NUL, held in the entry
  EXPECT_EQ(back.GetString(0, sw), "abc");
  // One page alone.
  TMemoryStream one;
  back.WriteStream(&one, 1);
  EXPECT_EQ(Describe(BytesOf(one)), "10:0 ");
  // Not a TIFF.
  auto junk = StreamOf({'P', 'K', 3, 4, 0, 0, 0, 0});
  // The handler held two pages before this call; a failed read must leave none of them behind.
  EXPECT_FALSE(back.ReadStream(junk.get()));
  EXPECT_EQ(back.GetPagesCount(), 0);
}

TEST(TIFFProbe, ContentTests) {
  auto probe = [](const std::vector<std::uint8_t>& d, bool (*f)(TStream*)) {
    auto s = StreamOf(d);
    return f(s.get());
  };
  EXPECT_TRUE(probe(Pages(1), IXTIFFProbe));
  EXPECT_FALSE(probe(TBuilder().Page().Long(256, {4}).Long(277, {1}).Build(), IXTIFFProbe));  // no ImageLength
  auto be = TBuilder(true).Page().Long(256, {4}).Long(257, {4}).Build();
  EXPECT_TRUE(probe(be, IXTIFFProbe));
  // Byte 8 is the first after the 8-byte header. The header itself stays valid, so the probe has
  // to look beyond it to refuse this file.
  be[8] = 0xBA;
  EXPECT_FALSE(probe(be, IXTIFFProbe));
  const auto dng = TBuilder().Page().Long(256, {4}).Long(257, {4}).Raw(50706, 1, 4, {1, 4, 0, 0}).Build();
  EXPECT_TRUE(probe(dng, IXTIFFCameraRawProbe));
  EXPECT_FALSE(probe(Pages(1), IXTIFFCameraRawProbe));
}

}  // namespace

namespace {

TEST(TIFFPages, MalformedDirectoriesEndQuietly) {
  // Page 1 links back to page 0; a value claims a gigabyte past the end; strips point nowhere.
  TBuilder b;
  b.Page().Long(256, {4}).Long(257, {2}).Short(258, {8}).Short(262, {1}).Strip({1, 2, 3, 4, 5, 6, 7, 8});
  b.Page().Long(256, {4}).Long(257, {2}).Raw(270, 2, 0x40000000, {0x10, 0, 0, 0}).Long(273, {0x7FFFFFF0})
      .Long(279, {0x7FFFFFF0});
  auto first = b.Build();
  // The map replaces the next-directory link of page 1 with the offset of page 0, so a walk
  // without a check for visited directories would never end.
  const auto loop = b.Build({{1, b.IFDs()[0]}});
  for (const auto& data : {first, loop}) {
    auto s = StreamOf(data);
    // There is no page 5, so nothing is dropped and the result is the plain count of 2, for the
    // looping file too.
    EXPECT_EQ(IXTIFFDeletePage(s.get(), 5), 2);
    s = StreamOf(data);
    TIXTIFFHandler h(s.get());
    EXPECT_EQ(h.GetPagesCount(), 2);
    TMemoryStream out;
    h.WriteStream(&out);
    // The claimed text and strip sizes add up to gigabytes; an output under 4096 bytes shows that
    // they were not taken at their word.
    EXPECT_LT(out.Size(), 4096);
    s = StreamOf(data);
    EXPECT_TRUE(IXTIFFProbe(s.get()));
    auto page = Flat(9, 3);
    TIOParamBlock p;
    p.SetTIFF_ImageIndex(99);
    bool aborted = false;
    TProgressRec pr;
    pr.Aborting = &aborted;
    s = StreamOf(data);
    // The new page must be linked after the two existing ones, giving 3, even where the last link
    // pointed back to page 0.
    EXPECT_EQ(IXTIFFWrite(s.get(), true, page.get(), p, pr), 3) << aborted << " " << page->Width();
  }
}

}  // namespace
