// The image operations over the desktop clipboard, through the Qt adapter, offscreen.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"
#include "platform/ui/clipboard_qt.h"

namespace {

std::unique_ptr<TIXBitmap> Picture() {
  auto b = std::make_unique<TIXBitmap>(7, 5, ix24RGB);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      reinterpret_cast<TRGB*>(b->GetScanLine(y))[x] = TRGB{std::uint8_t(30 * y), std::uint8_t(200 - x), std::uint8_t(35 * x)};
  return b;
}

QImage PictureAsQImage() {
  QImage q(7, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) q.setPixel(x, y, qRgb(35 * x, 200 - x, 30 * y));
  return q;
}

bool SamePixels(TIXBitmap* b, TIXBitmap* c) {
  if (b->Width() != c->Width() || b->Height() != c->Height()) return false;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x)
      if (!IXSameRGB(b->GetPixels(x, y), c->GetPixels(x, y))) return false;
  return true;
}

bool Paste(TIXBitmap* into) {
  auto p = TImageProc::CreateFromBitmap(into);
  if (!p->IsClipboardAvailable()) return false;
  p->PasteFromClipboard();
  return true;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override { ui::install_qt_clipboard(); }
  void TearDown() override { plat::install_clipboard(nullptr); }
};

}  // namespace

TEST(ClipboardNone, OperationsDoNothingWithoutOne) {
  plat::install_clipboard(nullptr);
  QGuiApplication::clipboard()->setImage(PictureAsQImage());
  auto b = Picture();
  auto p = TImageProc::CreateFromBitmap(b.get());
  EXPECT_FALSE(p->CopyToClipboard(true));
  EXPECT_FALSE(p->SelCopyToClip(false));
  EXPECT_FALSE(p->IsClipboardAvailable());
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
  const QImage q = QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(q, PictureAsQImage().convertToFormat(QImage::Format_RGB32));
  // And back, from the bitmap.
  TIXBitmap back;
  ASSERT_TRUE(Paste(&back));
  EXPECT_TRUE(SamePixels(&back, b.get()));
}

TEST_F(Clipboard, RawFormKeepsAlphaAndDepth) {
  auto b = Picture();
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
    TIXBitmap back(1, 1, ix8g);
    ASSERT_TRUE(Paste(&back)) << kind;
    EXPECT_TRUE(SamePixels(&back, want.get())) << kind;
  }
}

TEST_F(Clipboard, TextIsNoImage) {
  QGuiApplication::clipboard()->setText("no picture here");
  TIXBitmap b(3, 3, ix8g);
  EXPECT_FALSE(TImageProc::CreateFromBitmap(&b)->IsClipboardAvailable());
  TImageProc::CreateFromBitmap(&b)->PasteFromClipboard();
  EXPECT_EQ(b.Width(), 3);
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
