// Pages inserted into, replaced in, counted in and deleted from TIFF, GIF and
// DCX files, checked by libtiff's and ImageMagick's tools; PostScript and PDF
// documents written page by page.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "io_test_util.h"

namespace {

bool Sh(const std::string& c) { return iotest::Run(c); }
using iotest::RunOutput;
using iotest::TempDir;

// The quotes keep the shell from splitting paths with spaces, such as those made from the case
// names in the TIFF test, and from expanding brackets. A quote inside the path is not escaped, so
// paths must contain none.
std::string Q(const std::string& path) { return "'" + path + "'"; }

bool HavePeers() { return Sh("command -v /usr/bin/convert /usr/bin/tiffinfo /usr/bin/tiffcp /usr/bin/compare"); }

/// A w x h picture of two colours in vertical halves.
std::unique_ptr<TIXBitmap> Halves(int w, int h, TRGB left, TRGB right) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  // Columns below w / 2 take the left colour: at width 16 they are 0 to 7, so a probe at x = 12
  // sees the right colour.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixels_ix24RGB(x, y, x < w / 2 ? left : right);
  return b;
}

/// Pixels that differ between two pictures as ImageMagick counts them ("" on failure).
std::string AE(const std::string& a, const std::string& b) {
  // compare prints its count on stderr, hence the redirection. It also exits with a failure status
  // when pictures differ, and the closing "true" hides that, so a nonzero count still comes back
  // as text.
  return RunOutput("/usr/bin/compare -metric AE " + Q(a) + " " + Q(b) + " null: 2>&1; true");
}

/// tiffinfo's text of every directory without the lines that name offsets.
std::vector<std::string> Directories(const std::string& path, std::string* Errors = nullptr) {
  // Warnings go to a file beside the picture so that they cannot mix with the directory text, and
  // are handed back only when the caller asks for them.
  const std::string text = RunOutput("/usr/bin/tiffinfo " + Q(path) + " 2>" + Q(path + ".err"));
  if (Errors) *Errors = iotest::ReadBytes(path + ".err");
  std::vector<std::string> dirs;
  // Adding a page moves data around in the file, so lines with offsets, byte counts and directory
  // numbers would differ even for a page whose tags are unchanged.
  std::regex offsets("TIFF Directory at offset [^\n]*\n|=== TIFF directory [^\n]*\n|[^\n]*(Offsets|Byte Counts)[^\n]*\n");
  std::size_t at = 0;
  while ((at = text.find("TIFF Directory", at)) != std::string::npos) {
    // The search starts one past the current heading so as not to find it again. After the last
    // heading next is npos: substr then stops at the end of the text, and the following find fails
    // and ends the loop.
    const std::size_t next = text.find("TIFF Directory", at + 1);
    dirs.push_back(std::regex_replace(text.substr(at, next - at), offsets, ""));
    at = next;
  }
  return dirs;
}

class Multipage : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryInitialize();
    // A skip in SetUp also keeps the test body from running, so the tests need not check for the
    // tools themselves.
    if (!HavePeers()) GTEST_SKIP() << "needs ImageMagick and libtiff's tools";
  }
  TempDir dir;
  // The members of TRGB are given as blue, green, red, which is why kRed has its 255 last.
  const TRGB kRed{0, 0, 255}, kLime{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255};
};

TEST_F(Multipage, TIFFPagesInsertedAndReplaced) {
  const std::string three = dir.File("three.tif");
  ASSERT_TRUE(Sh("/usr/bin/convert -size 20x10 xc:red xc:lime xc:blue -compress none " + Q(three)));
  const std::vector<std::string> before = Directories(three);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(IXGetTIFFPageCount(three), 3);
  auto page = Halves(20, 10, kWhite, kBlue);
  const std::string expected = dir.File("page.png");
  ASSERT_TRUE(page->Write(expected));

  struct Case {
    const char* what;
    int index;
    bool replace;
    int pages;     // afterwards
    int at;        // where the new page is
  } cases[] = {{"insert past the end appends", 10, false, 4, 3},
               {"insert at 0 goes first", 0, false, 4, 0},
               {"replace page 1", 1, true, 3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = dir.File(std::string(c.what) + ".tif");
    // Each case starts from a fresh copy of the three pages, so no index depends on what an
    // earlier case did.
    std::filesystem::copy_file(three, f);
    auto io = TImageIO::CreateFromBitmap(page.get());
    // Page indexes start at 0. An index past the end is no error when inserting: 10 in a file of
    // three pages puts the new one at position 3.
    io->Params().SetTIFF_ImageIndex(c.index);
    const int got = c.replace ? io->ReplaceFileTIFF(f) : io->InsertToFileTIFF(f);
    ASSERT_FALSE(io->Aborting());
    // Both calls return the number of pages in the file afterwards, so 0 can stand for a refusal.
    EXPECT_EQ(got, c.pages);
    EXPECT_EQ(IXGetTIFFPageCount(f), c.pages);
    std::string errors;
    const std::vector<std::string> after = Directories(f, &errors);
    EXPECT_EQ(errors, "") << "tiffinfo reads every directory without a warning";
    ASSERT_EQ(int(after.size()), c.pages);
    EXPECT_EQ(AE(f + "[" + std::to_string(c.at) + "]", expected), "0");
    // The old pages keep their tags, in their order.
    std::vector<std::string> old;
    for (int i = 0; i < c.pages; ++i)
      if (i != c.at) old.push_back(after[std::size_t(i)]);
    std::vector<std::string> want = before;
    if (c.replace) want.erase(want.begin() + c.index);
    // With the new page left out, the rest must equal the original list. Inserting at 0 compares
    // pages 1, 2, 3 with the old 0, 1, 2; replacing page 1 compares 0 and 2 with the old 0 and 2,
    // which is why that entry is erased from the expected list.
    EXPECT_EQ(old, want);
  }
}

TEST_F(Multipage, RefusedTIFFPagesLeaveTheFileAsItWas) {
  const std::string little = dir.File("le.tif"), big = dir.File("be.tif");
  ASSERT_TRUE(Sh("/usr/bin/convert -size 20x10 xc:red xc:lime xc:blue -compress none " + Q(little)));
  // The -B option makes tiffcp write the same pages in big-endian order.
  ASSERT_TRUE(Sh("/usr/bin/tiffcp -B " + Q(little) + " " + Q(big)));
  // The bytes are kept before any call, since a refusal must leave the files identical and not
  // merely readable.
  const std::string bigBytes = iotest::ReadBytes(big), littleBytes = iotest::ReadBytes(little);
  auto page = Halves(20, 10, kWhite, kBlue);
  auto io = TImageIO::CreateFromBitmap(page.get());
  io->Params().SetTIFF_ImageIndex(1);
  // A big-endian file takes no page, neither inserted nor in place of another.
  EXPECT_EQ(io->InsertToFileTIFF(big), 0);
  EXPECT_TRUE(io->Aborting());
  EXPECT_EQ(io->ReplaceFileTIFF(big), 0);
  EXPECT_TRUE(io->Aborting());
  EXPECT_EQ(iotest::ReadBytes(big), bigBytes);
  // The byte order bars only changes to the file; its pages can still be counted.
  EXPECT_EQ(IXGetTIFFPageCount(big), 3);
  // Without a bitmap the page to replace stays.
  TImageIO empty;
  empty.SetAttachedIXBitmap(nullptr);
  empty.Params().SetTIFF_ImageIndex(1);
  // Replacing must notice the absent bitmap before it removes the old page, or the file would come
  // back one page short.
  EXPECT_EQ(empty.ReplaceFileTIFF(little), 0);
  EXPECT_TRUE(empty.Aborting());
  EXPECT_EQ(iotest::ReadBytes(little), littleBytes);
  // Streams behave like files.
  TMemoryStream s;
  s.WriteBuffer(bigBytes.data(), std::int32_t(bigBytes.size()));
  EXPECT_EQ(io->ReplaceStreamTIFF(&s), 0);
  EXPECT_EQ(s.Size(), std::int64_t(bigBytes.size()));
  // Counting the pages of a missing TIFF throws, whereas the GIF counter returns 0 for a missing
  // file.
  EXPECT_THROW(IXGetTIFFPageCount(dir.File("missing.tif")), EStreamError);
}

TEST_F(Multipage, DCXPageInsertedAmongTheOldOnes) {
  const std::string dcx = dir.File("three.dcx");
  ASSERT_TRUE(Sh("/usr/bin/convert -size 12x8 xc:red xc:lime xc:blue " + Q("DCX:" + dcx)));
  ASSERT_EQ(IXGetDCXPageCount(dcx), 3);
  const std::string old = dir.File("old.dcx");
  std::filesystem::copy_file(dcx, old);
  auto page = Halves(12, 8, kWhite, kRed);
  auto io = TImageIO::CreateFromBitmap(page.get());
  io->Params().SetDCX_ImageIndex(1);
  io->InsertToFileDCX(dcx);
  ASSERT_FALSE(io->Aborting());
  ASSERT_EQ(IXGetDCXPageCount(dcx), 4);
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%p,' " + Q(dcx)), "0,1,2,3,");
  // The new page takes index 1, so old pages 0, 1 and 2 are now found at 0, 2 and 3.
  const int oldAt[] = {0, 2, 3};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(AE("DCX:" + dcx + "[" + std::to_string(oldAt[i]) + "]", "DCX:" + old + "[" + std::to_string(i) + "]"),
              "0")
        << i;
  const std::string expected = dir.File("page.png");
  ASSERT_TRUE(page->Write(expected));
  EXPECT_EQ(AE("DCX:" + dcx + "[1]", expected), "0");
}

/// Frame k of the GIF as ImageMagick composes it, against the front door's frame k.
void ExpectFramesLikeImageMagick(const std::string& gif, const std::string& scratch, int frames) {
  // A GIF frame may hold only the part that changed. Coalescing writes each frame as the full
  // picture a viewer would show, numbered from 0 to match k.
  ASSERT_TRUE(Sh("/usr/bin/convert " + Q(gif) + " -coalesce " + Q(scratch + "/c%d.png")));
  for (int k = 0; k < frames; ++k) {
    TIXBitmap ours;
    auto io = TImageIO::CreateFromBitmap(&ours);
    io->Params().SetGIF_ImageIndex(k);
    io->LoadFromFile(gif);
    ASSERT_FALSE(io->Aborting()) << k;
    // Dropping the alpha channel leaves the comparison to the colours alone.
    ours.RemoveAlphaChannel(false);
    const std::string mine = scratch + "/m" + std::to_string(k) + ".png";
    ASSERT_TRUE(ours.Write(mine));
    EXPECT_EQ(AE(mine, scratch + "/c" + std::to_string(k) + ".png"), "0") << "frame " << k;
  }
}

TEST_F(Multipage, GIFFramesInsertedReplacedAndDeleted) {
  const std::string gif = dir.File("three.gif");
  ASSERT_TRUE(Sh("/usr/bin/convert -delay 10 -size 16x12 xc:red xc:lime xc:blue -loop 0 " + Q(gif)));
  ASSERT_EQ(IXGetGIFFrameCount(gif), 3);
  EXPECT_EQ(IXGetGIFFrameCount(dir.File("missing.gif")), 0);
  auto page = Halves(16, 12, kWhite, kBlue);
  auto io = TImageIO::CreateFromBitmap(page.get());
  io->Params().SetGIF_ImageIndex(1);
  io->Params().SetGIF_WinWidth(16);
  io->Params().SetGIF_WinHeight(12);
  EXPECT_EQ(io->InsertToFileGIF(gif), 4);
  ASSERT_FALSE(io->Aborting());
  // Column 12 lies in the right half, where the inserted page is blue. The expected order is red,
  // new page, lime, blue.
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%[pixel:p{12,2}],' " + Q(gif)),
            "srgb(255,0,0),srgb(0,0,255),srgb(0,255,0),srgb(0,0,255),");
  ExpectFramesLikeImageMagick(gif, dir.Path(), 4);

  // Past the end appends; in place of frame 0; frame 2 deleted.
  io->Params().SetGIF_ImageIndex(99);
  // Index 99 is past the end, so the page becomes the fifth frame: red, page, lime, blue, page.
  EXPECT_EQ(io->InsertToFileGIF(gif), 5);
  auto other = Halves(16, 12, kLime, kRed);
  auto io2 = TImageIO::CreateFromBitmap(other.get());
  io2->Params().SetGIF_ImageIndex(0);
  EXPECT_EQ(io2->ReplaceFileGIF(gif), 5);
  // Frame 0 has just been replaced, so frame 2 is the lime one. What remains is the other picture,
  // the page, blue and the page again, with the new frame count as the result.
  EXPECT_EQ(IXDeleteGIFFrame(gif, 2), 4);
  // Both halves are sampled because the page and the plain blue frame look the same at x = 12 and
  // differ only at x = 2.
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%[pixel:p{2,2}]/%[pixel:p{12,2}],' " + Q(gif)),
            "srgb(0,255,0)/srgb(255,0,0),srgb(255,255,255)/srgb(0,0,255),"
            "srgb(0,0,255)/srgb(0,0,255),srgb(255,255,255)/srgb(0,0,255),");
  EXPECT_EQ(IXGetGIFFrameCount(gif), 4);
  ExpectFramesLikeImageMagick(gif, dir.Path(), 4);

  // Appends go straight to the trailer of a file this process knows; a file
  // changed behind its back is read anew.
  for (int i = 0; i < 3; ++i) io->InsertToFileGIF(gif);
  // The index is still 99, so the three calls above append: 4 + 3 = 7.
  EXPECT_EQ(IXGetGIFFrameCount(gif), 7);
  ExpectFramesLikeImageMagick(gif, dir.Path(), 7);
  // The new name does not end in .gif, so the GIF: prefix sets the format. Moving the result over
  // the old file swaps the content without any call to the library.
  ASSERT_TRUE(Sh("/usr/bin/convert -size 16x12 xc:red xc:blue " + Q("GIF:" + gif + ".new") + " && mv " + Q(gif + ".new") + " " + Q(gif)));
  EXPECT_EQ(IXGetGIFFrameCount(gif), 2);
  // This append would go wrong if it relied on what was remembered of the seven-frame file: it
  // must land after the two frames now there and return 3.
  EXPECT_EQ(io->InsertToFileGIF(gif), 3);
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%[pixel:p{12,2}],' " + Q(gif)), "srgb(255,0,0),srgb(0,0,255),srgb(0,0,255),");
}

TEST_F(Multipage, GIFScreenGrowsForAFramePlacedBeyondIt) {
  const std::string gif = dir.File("small.gif");
  ASSERT_TRUE(Sh("/usr/bin/convert -size 100x100 xc:red " + Q(gif)));
  auto frame = Halves(200, 100, kWhite, kBlue);
  auto io = TImageIO::CreateFromBitmap(frame.get());
  io->Params().SetGIF_WinWidth(100);
  io->Params().SetGIF_WinHeight(100);
  io->Params().SetGIF_XPos(50);
  io->Params().SetGIF_ImageIndex(1);
  EXPECT_EQ(io->InsertToFileGIF(gif), 2);
  // The frame is 200 wide and starts at 50, so its right edge is at 250 and the screen of 100 has
  // to grow. The height of 100 already fits. The caller's parameters are updated along with the
  // file.
  EXPECT_EQ(io->Params().GIF_WinWidth(), 250);
  EXPECT_EQ(io->Params().GIF_WinHeight(), 100);
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%W,' " + Q(gif)), "250,250,");
  EXPECT_NE(RunOutput("/usr/bin/identify -verbose " + Q(gif)).find("Iterations: 0"), std::string::npos);
}

TEST_F(Multipage, RefusedGIFFramesSayAbortingAndChangeNothing) {
  const std::string gif = dir.File("two.gif"), png = dir.File("not.gif");
  ASSERT_TRUE(Sh("/usr/bin/convert -size 8x8 xc:red xc:blue " + Q(gif)));
  // A PNG under a .gif name, so the refusal has to come from the content and not from the
  // extension.
  ASSERT_TRUE(Sh("/usr/bin/convert -size 8x8 xc:red " + Q("PNG:" + png)));
  const std::string gifBytes = iotest::ReadBytes(gif), pngBytes = iotest::ReadBytes(png);
  TImageIO none;
  none.SetAttachedIXBitmap(nullptr);
  EXPECT_EQ(none.InsertToFileGIF(gif), 0);
  EXPECT_TRUE(none.Aborting()) << "no bitmap";
  EXPECT_EQ(none.ReplaceFileGIF(gif), 0);
  EXPECT_TRUE(none.Aborting());
  auto page = Halves(8, 8, kWhite, kBlue);
  auto io = TImageIO::CreateFromBitmap(page.get());
  EXPECT_EQ(io->InsertToFileGIF(png), 0);
  EXPECT_TRUE(io->Aborting()) << "not a GIF";
  EXPECT_EQ(io->ReplaceFileGIF(png), 0);
  EXPECT_TRUE(io->Aborting());
  EXPECT_EQ(iotest::ReadBytes(gif), gifBytes);
  EXPECT_EQ(iotest::ReadBytes(png), pngBytes);
}

TEST_F(Multipage, CountersAgreeWithImageMagick) {
  const std::string ico = dir.File("three.ico");
  ASSERT_TRUE(Sh("/usr/bin/convert -size 48x48 xc:red -define icon:auto-resize=16,32,48 " + Q(ico)));
  const std::string frames = RunOutput("/usr/bin/identify -format '%p,' " + Q(ico));
  // identify prints one comma per image, so counting commas counts images. The fixed 3 in the next
  // check keeps a shared miscount from passing.
  EXPECT_EQ(IXGetICOImageCount(ico), int(std::count(frames.begin(), frames.end(), ',')));
  EXPECT_EQ(IXGetICOImageCount(ico), 3);
  const std::string tif = dir.File("two.tif");
  ASSERT_TRUE(Sh("/usr/bin/convert -size 4x4 xc:red xc:blue " + Q(tif)));
  // Returns the number of pages left. Page 0 was red, so the one remaining must be blue.
  EXPECT_EQ(IXDeleteTIFFPage(tif, 0), 1);
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%[pixel:p{0,0}]' " + Q(tif)), "srgb(0,0,255)");
}

TEST(MultipageDocuments, PagesOfPostScriptAndPDF) {
  LibraryInitialize();
  TempDir dir;
  // Closing what was never opened does nothing.
  TImageIO idle;
  EXPECT_NO_THROW(idle.ClosePSFile());
  EXPECT_NO_THROW(idle.ClosePDFFile());
  // An 8-bit palette page is chosen on purpose: the last checks look at what writing does to its
  // pixel format.
  auto page = std::make_unique<TIXBitmap>(30, 20, ix8p);
  page->Fill(0);
  auto io = TImageIO::CreateFromBitmap(page.get());
  const std::string pdf = dir.File("three.pdf"), ps = dir.File("three.ps");
  // The writers are hooks that may be unset. In that case creating a document must abort, and
  // saving pages afterwards must not leave a file behind, before the rest of the test is skipped.
  if (!IXCodecs().PDFWriterOpen || !IXCodecs().PSWriterOpen) {
    // Without the writers no document is started.
    io->CreatePDFFile(pdf);
    EXPECT_TRUE(io->Aborting());
    io->CreatePSFile(ps);
    EXPECT_TRUE(io->Aborting());
    io->SaveToPDF();
    io->SaveToPS();
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(std::filesystem::exists(ps));
    GTEST_SKIP() << "the PostScript and PDF writers are not built yet";
  }
  io->CreatePDFFile(pdf);
  // The three saves between creating and closing add pages to one document rather than overwriting
  // each other.
  for (int i = 0; i < 3; ++i) io->SaveToPDF();
  // Set after the last page and before closing, so the title has to be taken no earlier than at
  // the close to show up in pdfinfo.
  io->Params().SetPDF_Title("Set last");
  io->ClosePDFFile();
  const std::string info = RunOutput("pdfinfo " + Q(pdf));
  EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +3\n"))) << info;
  EXPECT_NE(info.find("Set last"), std::string::npos) << info;
  io->CreatePSFile(ps);
  io->SaveToPS();
  io->ClosePSFile();
  // Saving converts the attached bitmap itself and not a copy, so a caller who needs the palette
  // must keep their own.
  EXPECT_EQ(page->PixelFormat(), ix24RGB) << "a palette page is written as colour";
  EXPECT_TRUE(std::filesystem::file_size(ps) > 0);
}

}  // namespace
