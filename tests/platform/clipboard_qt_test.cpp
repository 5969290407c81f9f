// The image operations over the desktop clipboard, through the Qt adapter, offscreen.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixview.h"
#include "platform/ui/clipboard_qt.h"

namespace {

// Each of the 35 pixels gets its own colour, so a shifted, mirrored or flipped copy fails the
// comparison. Blue grows by 30 per row and red by 35 per column, at most 120 and 210, so no byte
// overflows.
std::unique_ptr<TIXBitmap> Picture() {
  auto b = std::make_unique<TIXBitmap>(7, 5, ix24RGB);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      reinterpret_cast<TRGB*>(b->GetScanLine(y))[x] = TRGB{std::uint8_t(30 * y), std::uint8_t(200 - x), std::uint8_t(35 * x)};
  return b;
}

// Must stay in step with Picture(): qRgb takes red first, while the TRGB initialisers list blue
// first, so the same three formulas appear in reverse order.
QImage PictureAsQImage() {
  QImage q(7, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) q.setPixel(x, y, qRgb(35 * x, 200 - x, 30 * y));
  return q;
}

// The sizes are compared first, which keeps the reads from c within its bounds. Alpha is not
// looked at separately, so tests that care about it check the alpha channel themselves.
bool SamePixels(TIXBitmap* b, TIXBitmap* c) {
  if (b->Width() != c->Width() || b->Height() != c->Height()) return false;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x)
      if (!IXSameRGB(b->GetPixels(x, y), c->GetPixels(x, y))) return false;
  return true;
}

// A false result means no image was on offer and no paste was tried. True says only that the paste
// was called, so callers still compare the pixels.
bool Paste(TIXBitmap* into) {
  auto p = TImageProc::CreateFromBitmap(into);
  if (!p->IsClipboardAvailable()) return false;
  p->PasteFromClipboard();
  return true;
}

/// A view holding an image and a 1-bit selection mask of its size.
class SelectionView : public TIXView {
 public:
  bool IsLayerView() override { return true; }
  // The view only points at the image, which must outlive it. Tests set just the mask pixels they
  // want and rely on the rest being unselected.
  explicit SelectionView(TIXBitmap* Image) : image(Image) { mask.AllocateBits(Image->Width(), Image->Height(), 1); }
  TIXBitmap* GetIXBitmap() override { return image; }
  // Answers from the flag alone, so a test can switch the selection off while the mask still has
  // pixels set.
  bool Selected() override { return selected; }
  TIXMask* SelectionMask() override { return &mask; }
  TIXBitmap* image;
  TIXMask mask;
  bool selected = true;
};

/// Puts q on the clipboard in one format only ("image/bmp" or "image/png").
void PutAs(const QImage& q, const char* mime) {
  // With a single format on offer, the paste cannot fall back on another one, and each decoding
  // path is tested by itself. Any type not ending in "bmp" is written as PNG.
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  q.save(&buf, QByteArray(mime).endsWith("bmp") ? "BMP" : "PNG");
  auto* m = new QMimeData;
  m->setData(mime, bytes);
  // The clipboard takes ownership of the QMimeData, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(m);
}

// TRGB is initialised blue, green, red, so the 255 in last place makes red.
const TRGB kRed{0, 0, 255}, kBlue{255, 0, 0};

/// A w x h clip whose left half is red and right half blue.
QImage RedBlue(int w, int h) {
  QImage q(w, h, QImage::Format_RGB32);
  // The integer division puts the middle column of an odd width in the blue half; with w = 2,
  // column 0 is red and column 1 blue.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) q.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  return q;
}

// The installed clipboard is shared by the whole process, so it is put in place before each test
// of this fixture and taken out afterwards.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override { ui::install_qt_clipboard(); }
  void TearDown() override { plat::install_clipboard(nullptr); }
};

}  // namespace

TEST(ClipboardNone, OperationsDoNothingWithoutOne) {
  plat::install_clipboard(nullptr);
  // The desktop clipboard does hold an image here, so the refusals below come from the missing
  // adapter and not from an empty clipboard.
  QGuiApplication::clipboard()->setImage(PictureAsQImage());
  auto b = Picture();
  auto p = TImageProc::CreateFromBitmap(b.get());
  EXPECT_FALSE(p->CopyToClipboard(true));
  EXPECT_FALSE(p->SelCopyToClip(false));
  EXPECT_FALSE(p->IsClipboardAvailable());
  // The picture on the clipboard is 7 wide, so a width still at 2 shows that nothing was pasted.
  TIXBitmap small(2, 2, ix8g);
  auto q = TImageProc::CreateFromBitmap(&small);
  q->PasteFromClipboard();
  EXPECT_EQ(small.Width(), 2);
}

TEST_F(Clipboard, CopiedImageIsOnTheDesktopClipboard) {
  auto b = Picture();
  ASSERT_TRUE(TImageProc::CreateFromBitmap(b.get())->CopyToClipboard(false));
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->hasFormat("image/bmp"));
  EXPECT_FALSE(m->hasFormat(kIXClipboardRawFormat));
  // Both sides are brought to one pixel format, as the image read back may arrive in another one
  // and the comparison should concern colours only.
  const QImage q = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(q, PictureAsQImage().convertToFormat(QImage::Format_RGB32));
  // And back, from the bitmap.
  TIXBitmap back;
  ASSERT_TRUE(Paste(&back));
  EXPECT_TRUE(SamePixels(&back, b.get()));
}

TEST_F(Clipboard, RawFormKeepsAlphaAndDepth) {
  auto b = Picture();
  // Transparent everywhere except a block of 200 around the middle. Pixel (2, 2) lies inside the
  // block and (0, 0) outside, so the two checks below tell a kept channel from a constant one.
  b->AlphaChannel()->Fill(0);
  b->AlphaChannel()->FillRect(1, 1, 3, 3, 200);
  ASSERT_TRUE(TImageProc::CreateFromBitmap(b.get())->CopyToClipboard(true));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kIXClipboardRawFormat));
  TIXBitmap back;
  ASSERT_TRUE(Paste(&back));
  ASSERT_TRUE(back.HasAlphaChannel());
  EXPECT_EQ(back.AlphaChannel()->GetScanLine(2)[2], 200);
  EXPECT_EQ(back.AlphaChannel()->GetScanLine(0)[0], 0);
  EXPECT_TRUE(SamePixels(&back, b.get()));
}

TEST_F(Clipboard, PicturesOfOtherProgramsPaste) {
  auto want = Picture();
  // An image as such, PNG bytes alone, and a bitmap file alone.
  QByteArray png, bmp;
  {
    // The buffers write straight into the two byte arrays, and the block ends them before the
    // arrays go on the clipboard.
    QBuffer a(&png), c(&bmp);
    a.open(QIODevice::WriteOnly);
    c.open(QIODevice::WriteOnly);
    ASSERT_TRUE(PictureAsQImage().save(&a, "PNG"));
    ASSERT_TRUE(PictureAsQImage().save(&c, "BMP"));
  }
  for (int kind = 0; kind < 3; ++kind) {
    if (kind == 0) {
      QGuiApplication::clipboard()->setImage(PictureAsQImage());
    } else {
      auto* m = new QMimeData;
      m->setData(kind == 1 ? "image/png" : "image/bmp", kind == 1 ? png : bmp);
      QGuiApplication::clipboard()->setMimeData(m);
    }
    // Starts with another size and pixel format than the picture, so the paste has to replace
    // both.
    TIXBitmap back(1, 1, ix8g);
    ASSERT_TRUE(Paste(&back)) << kind;
    EXPECT_TRUE(SamePixels(&back, want.get())) << kind;
  }
}

TEST_F(Clipboard, TextIsNoImage) {
  QGuiApplication::clipboard()->setText("no picture here");
  TIXBitmap b(3, 3, ix8g);
  EXPECT_FALSE(TImageProc::CreateFromBitmap(&b)->IsClipboardAvailable());
  // Called without asking for availability first: the paste itself must also leave the image alone
  // when the clipboard holds only text.
  TImageProc::CreateFromBitmap(&b)->PasteFromClipboard();
  EXPECT_EQ(b.Width(), 3);
}

TEST_F(Clipboard, SelectionCopyAndCutUseTheMask) {
  auto b = Picture();
  auto orig = Picture();
  SelectionView view(b.get());
  view.SetBackground(0x00FF00);  // green
  // The two selected pixels span columns 1 to 3 and rows 1 to 2, which is why the clip below is 3
  // x 2.
  view.mask.SetPixel(1, 1, 1);
  view.mask.SetPixel(3, 2, 1);
  TImageProc p;
  p.SetAttachedImageView(&view);
  ASSERT_TRUE(p.SelCopyToClip(false));
  TIXBitmap clip;
  ASSERT_TRUE(Paste(&clip));
  ASSERT_EQ(clip.Width(), 3);
  ASSERT_EQ(clip.Height(), 2);
  const TRGB green{0, 255, 0};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Clip coordinates are image coordinates less the box's corner (1, 1): image (1, 1) becomes
      // clip (0, 0) and image (3, 2) becomes clip (2, 1). The other four pixels of the box hold
      // the background.
      const bool in = (x == 0 && y == 0) || (x == 2 && y == 1);
      EXPECT_TRUE(IXSameRGB(clip.GetPixels(x, y), in ? orig->GetPixels(x + 1, y + 1) : green)) << x << "," << y;
    }
  // The cut puts the same box there and leaves the background in the selected pixels only.
  QGuiApplication::clipboard()->clear();
  // With the clipboard emptied beforehand, the paste below cannot succeed on what the earlier copy
  // left there.
  ASSERT_TRUE(p.SelCutToClip(false));
  TIXBitmap cut;
  ASSERT_TRUE(Paste(&cut));
  EXPECT_TRUE(SamePixels(&cut, &clip));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      // Image coordinates this time, without the shift by the box's corner.
      const bool in = (x == 1 && y == 1) || (x == 3 && y == 2);
      EXPECT_TRUE(IXSameRGB(b->GetPixels(x, y), in ? green : orig->GetPixels(x, y))) << x << "," << y;
    }
  // Without a selection there is nothing to cut.
  view.selected = false;
  // The mask still has its two pixels set, so the refusal depends on Selected().
  EXPECT_FALSE(p.SelCutToClip(false));
}

TEST_F(Clipboard, PointPasteIsClippedToTheImage) {
  PutAs(RedBlue(2, 2), "image/bmp");
  auto b = Picture();
  auto orig = Picture();
  auto p = TImageProc::CreateFromBitmap(b.get());
  p->PointPasteFromClip(-1, 4, false);  // only the clip's top-right pixel lands
  // Fits completely: columns 5 and 6, rows 0 and 1, red on the left and blue on the right.
  p->PointPasteFromClip(5, 0, false);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      TRGB want = orig->GetPixels(x, y);
      if (x == 0 && y == 4) want = kBlue;
      if (y <= 1 && x >= 5) want = x == 5 ? kRed : kBlue;
      EXPECT_TRUE(IXSameRGB(b->GetPixels(x, y), want)) << x << "," << y;
    }
  // A paste wholly outside changes nothing.
  auto before = Picture();
  // The snapshot is taken after the two pastes above, so it holds their pixels as well.
  before->Assign(b.get());
  // Column 7 is the first one past the right edge, and a clip 2 high placed at row -2 ends at row
  // -1, so both just miss the image.
  p->PointPasteFromClip(7, 0, false);
  p->PointPasteFromClip(0, -2, false);
  EXPECT_TRUE(SamePixels(b.get(), before.get()));
}

TEST_F(Clipboard, PointPasteMergesOrCarriesTheClipsAlpha) {
  // A 3 x 1 red clip, alpha 0, 128 and 255, in the RAW form.
  TIXBitmap clip(3, 1, ix24RGB);
  // Fill takes red in the lowest byte, so 0x0000FF is red here and 0xFF0000 below is blue,
  // although TRGB lists blue first.
  clip.Fill(double(0x0000FF));
  for (int x = 0; x < 3; ++x) clip.AlphaChannel()->GetScanLine(0)[x] = std::uint8_t(x == 0 ? 0 : x == 1 ? 128 : 255);
  ASSERT_TRUE(TImageProc::CreateFromBitmap(&clip)->CopyToClipboard(true));
  for (bool merge : {true, false}) {
    TIXBitmap b(3, 1, ix24RGB);
    b.Fill(double(0xFF0000));  // blue
    auto p = TImageProc::CreateFromBitmap(&b);
    p->PointPasteFromClip(0, 0, merge);
    if (merge) {
      EXPECT_TRUE(IXSameRGB(b.GetPixels(0, 0), kBlue));
      // Alpha 128 of 255 mixes red over blue to about 128 red and 127 blue; the tolerance of 2
      // allows for rounding.
      EXPECT_NEAR(b.GetPixels(1, 0).r, 128, 2);
      EXPECT_NEAR(b.GetPixels(1, 0).b, 127, 2);
      EXPECT_GE(b.GetPixels(2, 0).r, 254);  // an 8-bit mask blends 255 one step short
      // The merged result may have an alpha channel or none, but where there is one the pixel must
      // be opaque.
      EXPECT_FALSE(b.HasAlphaChannel() && b.GetAlpha(0, 0) != 255);
    } else {
      // Without merging, the clip's colour replaces the pixel whatever its alpha, even at alpha 0,
      // and the alpha values move into the target.
      for (int x = 0; x < 3; ++x) EXPECT_TRUE(IXSameRGB(b.GetPixels(x, 0), kRed)) << x;
      ASSERT_TRUE(b.HasAlphaChannel());
      EXPECT_EQ(b.GetAlpha(0, 0), 0);
      EXPECT_EQ(b.GetAlpha(1, 0), 128);
    }
  }
}

TEST_F(Clipboard, SelectionPasteStretchesIntoTheSelection) {
  // The selection: the box (1, 1) .. (4, 4) without its pixel (4, 1).
  struct Case {
    const char* name;
    const char* mime;
    int kind;  // 0 stretch into the mask, 1 keep proportions, 2 always stretched
    // What pixel (x, y) of the box holds: 'r', 'b', or '.' unchanged.
    const char* rows[4];
  } cases[] = {
      {"stretched", "image/png", 0, {"rrb.", "rrbb", "rrbb", "rrbb"}},
      {"proportions", "image/png", 1, {"rrb.", "rrbb", "....", "...."}},
      {"always stretched", "image/png", 2, {"rrb.", "rrbb", "rrbb", "rrbb"}},
      {"bitmap as rectangle", "image/bmp", 2, {"rrbb", "rrbb", "rrbb", "rrbb"}},
  };
  // The 2 x 1 clip stretched over the 4 x 4 box gives two red and two blue columns. With its
  // proportions kept it becomes 4 x 2 and fills only the top two rows. The bitmap case also covers
  // the unselected pixel (4, 1).
  for (const Case& c : cases) {
    PutAs(RedBlue(2, 1), c.mime);
    auto b = Picture();
    auto orig = Picture();
    SelectionView view(b.get());
    view.mask.SetRectangle(1, 1, 4, 4, 1);
    view.mask.SetPixel(4, 1, 0);
    TImageProc p;
    p.SetAttachedImageView(&view);
    if (c.kind == 2) p.SelPasteFromClipStretch(false);
    else p.SelPasteFromClip(false, c.kind == 1);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const bool box = x >= 1 && x <= 4 && y >= 1 && y <= 4;
        // The box test comes first, because outside the box the indexes could be negative or run
        // past the rows.
        const char k = box ? c.rows[y - 1][x - 1] : '.';
        const TRGB want = k == 'r' ? kRed : k == 'b' ? kBlue : orig->GetPixels(x, y);
        EXPECT_TRUE(IXSameRGB(b->GetPixels(x, y), want)) << c.name << " " << x << "," << y;
      }
  }
  // Without a selection the clip replaces the image.
  PutAs(RedBlue(2, 1), "image/png");
  auto b = Picture();
  SelectionView view(b.get());
  view.selected = false;
  TImageProc p;
  p.SetAttachedImageView(&view);
  p.SelPasteFromClip(false, false);
  // The image has taken the clip's size of 2 x 1 in place of 7 x 5.
  EXPECT_EQ(b->Width(), 2);
  EXPECT_EQ(b->Height(), 1);
}

// A main of its own is needed because the clipboard can be used only once the QGuiApplication
// exists, and it must live until the tests have run.
int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The platform plugin is chosen while this object is built, so the variable had to be set
  // earlier. The 0 passed to setenv lets a value from the environment win.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
