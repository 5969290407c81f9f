// Canvas operations: canvas size, the crops, clearing, tiling, blending, marks
// and noise, and the rotate, rotate-and-crop and flip operations.
#include <cmath>

#include "imaging/container/ixgdiplus.h"
#include "imaging/processing/imageproc.h"
#include "proc_fixture.h"
#include "proc_ops.h"

namespace {
const TRGB kWhite = IXMakeRGB(255, 255, 255), kBlack = IXMakeRGB(0, 0, 0);

std::unique_ptr<TIXBitmap> Picture(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 3 + 1), std::uint8_t(y * 5 + 2), 77); });
}

std::unique_ptr<TIXBitmap> Page(int w, int h, const std::function<bool(int, int)>& ink) {
  return MakeRGB(w, h, [&](int x, int y) { return ink(x, y) ? kBlack : kWhite; });
}

/// A processing object with automatic undo (as an owned one has) on the image.
std::unique_ptr<TImageProc> UndoProc(TIXBitmap* b) {
  static const int owner = 0;
  auto p = std::make_unique<TImageProc>(&owner);
  p->SetAttachedIXBitmap(b);
  return p;
}

bool SameRect(const TRect& r, int l, int t, int rr, int b) {
  return r.Left == l && r.Top == t && r.Right == rr && r.Bottom == b;
}
}  // namespace

using Canvas = ProcTest;

TEST_F(Canvas, ImageResizePlacesTheOldPixels) {
  auto b = Picture(8, 5);
  auto src = Copy(b.get());
  auto proc = UndoProc(b.get());
  proc->SetBackground(0x0000FF);  // red
  proc->ImageResize(28, 5, ixhCenter, ixvTop, 255);
  ASSERT_EQ(b->Width(), 28);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 28; ++x) {
      const TRGB want = x >= 10 && x < 18 ? src->GetPixels(x - 10, y) : IXMakeRGB(255, 0, 0);
      ASSERT_TRUE(IXSameRGB(b->GetPixels(x, y), want)) << x << "," << y;
    }
  EXPECT_EQ(proc->GetUndoCaptions(0), "ImageResize 28,5");
  // The same size, a side of 0 or a negative side change nothing and save no undo.
  const int undo = proc->UndoCount();
  proc->ClearAllUndo();
  proc->ImageResize(28, 5);
  proc->ImageResize(0, 9);
  proc->ImageResize(-4, 9);
  EXPECT_EQ(proc->UndoCount(), 0);
  EXPECT_EQ(undo, 1);
  EXPECT_EQ(b->Width(), 28);
  // Below 255 the new area becomes transparent and the old stays opaque.
  auto a = Picture(4, 4);
  Apply(a.get(), [](TImageProc& p) { p.ImageResize(6, 6, ixhLeft, ixvTop, 0); });
  EXPECT_EQ(a->GetAlpha(3, 3), 255);
  EXPECT_EQ(a->GetAlpha(5, 5), 0);
}

TEST_F(Canvas, CropKeepsTheRectangle) {
  auto b = Picture(40, 40);
  auto src = Copy(b.get());
  b->SetAlpha(12, 13, 9);
  auto proc = UndoProc(b.get());
  proc->Crop(0, 0, 39, 39);
  EXPECT_EQ(proc->UndoCount(), 0);
  proc->Crop(10, 10, 19, 29);
  ASSERT_EQ(b->Width(), 10);
  ASSERT_EQ(b->Height(), 20);
  EXPECT_TRUE(IXSameRGB(b->GetPixels(3, 4), src->GetPixels(13, 14)));
  EXPECT_EQ(b->AlphaChannel()->Width(), 10);
  EXPECT_EQ(b->GetAlpha(2, 3), 9);
  EXPECT_EQ(proc->GetUndoCaptions(0), "Crop 10, 10, 19, 29");
  // A reversed rectangle keeps everything; one reaching outside keeps its inside part.
  proc->Crop(5, 5, 2, 8);
  EXPECT_EQ(b->Width(), 10);
  proc->Crop(-5, 15, 4, 99);
  EXPECT_EQ(b->Width(), 5);
  EXPECT_EQ(b->Height(), 5);
}

TEST_F(Canvas, AutoCropFindsTheContent) {
  auto page = Page(300, 200, [](int x, int y) { return x >= 100 && x <= 199 && y >= 50 && y <= 149; });
  // Near-white stays background within the tolerance.
  page->SetPixels_ix24RGB(5, 5, IXMakeRGB(245, 250, 255));
  auto proc = TImageProc::CreateFromBitmap(page.get());
  EXPECT_TRUE(SameRect(proc->AutoCrop(10, kWhite, false), 100, 50, 199, 149));
  page->SetPixels_ix24RGB(5, 5, IXMakeRGB(244, 255, 255));
  EXPECT_TRUE(SameRect(proc->AutoCrop(10, kWhite, false), 5, 5, 199, 149));
  page->SetPixels_ix24RGB(5, 5, kWhite);
  proc->AutoCrop(10, clWhite, true);
  EXPECT_EQ(page->Width(), 100);
  EXPECT_EQ(page->Height(), 100);
  // An L shape keeps the union of its rows' content.
  auto l = Page(50, 40, [](int x, int y) { return (x >= 10 && x < 15 && y >= 5 && y < 30) || (y >= 25 && y < 30 && x < 40 && x >= 10); });
  EXPECT_TRUE(SameRect(TImageProc::CreateFromBitmap(l.get())->AutoCrop(10, kWhite, false), 10, 5, 39, 29));
  // A page of background only stays whole.
  auto blank = Page(30, 20, [](int, int) { return false; });
  EXPECT_TRUE(SameRect(TImageProc::CreateFromBitmap(blank.get())->AutoCrop(10, kWhite, true), 0, 0, 29, 19));
  EXPECT_EQ(blank->Width(), 30);
  // Other formats are read as colours.
  auto gray = Page(30, 20, [](int x, int y) { return x == 7 && y == 9; });
  gray->SetPixelFormat(ix8g);
  EXPECT_TRUE(SameRect(TImageProc::CreateFromBitmap(gray.get())->AutoCrop(10, kWhite, false), 7, 9, 7, 9));
}

TEST_F(Canvas, AutoCrop2FromTheBrightnessProfile) {
  auto plain = MakeGrayRGB(30, 20, [](int, int) { return 180; });
  EXPECT_TRUE(SameRect(TImageProc::CreateFromBitmap(plain.get())->AutoCrop2(5, false), 0, 0, 29, 19));
  // Dark bands along the left and right edges are cut away.
  auto banded = MakeGrayRGB(40, 30, [](int x, int) { return x < 4 || x >= 36 ? 0 : 200; });
  auto proc = TImageProc::CreateFromBitmap(banded.get());
  // Flat means within mean / rate of the mean column sum (4800): light columns (6000) at rate 2.
  EXPECT_TRUE(SameRect(proc->AutoCrop2(2, false), 4, 0, 35, 29));
  EXPECT_TRUE(SameRect(proc->AutoCrop2(5, false), 0, 0, 39, 29));  // nothing flat at rate 5: whole
  EXPECT_TRUE(SameRect(proc->AutoCrop2(0, false), 0, 0, 0, 0));   // a rate of 0 does nothing
  proc->AutoCrop2(2, true);
  EXPECT_EQ(banded->Width(), 32);
  // A black page has no flat line: it stays as it is.
  auto black = MakeGrayRGB(10, 10, [](int, int) { return 0; });
  TImageProc::CreateFromBitmap(black.get())->AutoCrop2(5, true);
  EXPECT_EQ(black->Width(), 10);
}

TEST_F(Canvas, CropTransparentBorder) {
  auto b = Picture(20, 15);
  b->AlphaChannel()->Fill(0);
  for (int y = 3; y <= 9; ++y)
    for (int x = 5; x <= 11; ++x) b->SetAlpha(x, y, 200);
  auto proc = UndoProc(b.get());
  proc->CropTransparentBorder();
  EXPECT_EQ(b->Width(), 7);
  EXPECT_EQ(b->Height(), 7);
  EXPECT_EQ(proc->UndoCount(), 0);
  EXPECT_TRUE(proc->AutoUndo());
  // Fully transparent, or without alpha: unchanged.
  b->AlphaChannel()->Fill(0);
  proc->CropTransparentBorder();
  EXPECT_EQ(b->Width(), 7);
  auto noAlpha = Picture(6, 6);
  Apply(noAlpha.get(), [](TImageProc& p) { p.CropTransparentBorder(); });
  EXPECT_EQ(noAlpha->Width(), 6);
  EXPECT_FALSE(noAlpha->HasAlphaChannel());
}

TEST_F(Canvas, ClearAndSelections) {
  auto b = Picture(10, 8);
  auto src = Copy(b.get());
  TSelectionView view(b.get());
  view.Mask.SetRectangle(2, 2, 4, 5, 255);
  TImageProc proc;
  proc.SetAttachedImageView(&view);
  view.SetBackground(0x00FF00);  // green
  proc.ClearSel();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool in = x >= 2 && x <= 4 && y >= 2 && y <= 5;
      if (in) EXPECT_GE(b->GetPixels(x, y).g, 250) << x << "," << y;
      else EXPECT_TRUE(IXSameRGB(b->GetPixels(x, y), src->GetPixels(x, y)));
    }
  // CropSel keeps the selection's box; its unselected pixels become transparent.
  view.Mask.Empty();
  view.Mask.SetPixel(6, 1, 255);
  view.Mask.SetPixel(8, 3, 255);
  proc.CropSel(false);
  ASSERT_EQ(b->Width(), 3);
  ASSERT_EQ(b->Height(), 3);
  ASSERT_TRUE(b->HasAlphaChannel());
  EXPECT_GE(b->GetAlpha(0, 0), 254);
  EXPECT_EQ(b->GetAlpha(1, 1), 0);
  // Only the alpha channel: the size stays and the mask becomes the alpha.
  auto c = Picture(10, 8);
  TSelectionView view2(c.get());
  view2.Mask.SetRectangle(1, 1, 3, 3, 255);
  TImageProc proc2;
  proc2.SetAttachedImageView(&view2);
  proc2.CropSel(true);
  EXPECT_EQ(c->Width(), 10);
  EXPECT_EQ(c->GetAlpha(2, 2), 255);
  EXPECT_EQ(c->GetAlpha(7, 7), 0);
  // Without a selection nothing changes; Clear fills the whole image.
  auto d = Picture(5, 5);
  const auto before = Bytes(d.get());
  Apply(d.get(), [](TImageProc& p) {
    p.ClearSel();
    p.CropSel(false);
  });
  EXPECT_EQ(Bytes(d.get()), before);
  Apply(d.get(), [](TImageProc& p) {
    p.SetBackground(0x102030);
    p.Clear();
  });
  EXPECT_TRUE(Uniform(d.get(), IXMakeRGB(0x30, 0x20, 0x10)));
}

TEST_F(Canvas, TilesMergesAndMarks) {
  auto b = Picture(10, 10);
  auto src = Copy(b.get());
  b->SetAlpha(1, 2, 33);
  Apply(b.get(), [](TImageProc& p) { p.MakeTile(3, 2); });
  ASSERT_EQ(b->Width(), 30);
  ASSERT_EQ(b->Height(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_TRUE(IXSameRGB(b->GetPixels(x, y), src->GetPixels(x % 10, y % 10)));
  EXPECT_EQ(b->GetAlpha(21, 12), 33);

  auto m = Picture(8, 6);
  auto other = MakeGrayRGB(4, 3, [](int x, int) { return x * 60; });
  auto keep = Copy(m.get());
  Apply(m.get(), [&](TImageProc& p) { p.MergeIXBitmap(other.get(), 100); });
  EXPECT_EQ(Bytes(m.get()), Bytes(keep.get()));
  Apply(m.get(), [&](TImageProc& p) { p.MergeIXBitmap(other.get(), 0); });
  EXPECT_EQ(m->GetPixels(7, 5).r, 180);  // the other image stretched by two
  EXPECT_EQ(m->GetPixels(2, 0).r, 60);
  auto half = Copy(keep.get());
  Apply(half.get(), [&](TImageProc& p) { p.MergeIXBitmap(other.get(), 50); });
  EXPECT_EQ(half->GetPixels(7, 5).b, 128);  // Round(77 x 0.5 + 180 x 0.5), halves to even

  auto mark = MakeGrayRGB(12, 12, [](int, int) { return 0; });
  const TRGB c = IXMakeRGB(9, 99, 199);
  Apply(mark.get(), [&](TImageProc& p) { p.PaintMark(4, c); });
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(IXSameRGB(mark->GetPixels(x, y), c), x % 5 == 0 && y % 5 == 0) << x << "," << y;
  Apply(mark.get(), [&](TImageProc& p) { p.PaintMark(0, c); });
  EXPECT_TRUE(Uniform(mark.get(), c));
}

namespace {
/// The box around the pixels that are not white, and whether any of them is neither
/// black nor white (anti-aliased edges).
struct TInk {
  TRect Box{1 << 30, 1 << 30, -1, -1};
  bool Grays = false;
};
TInk InkOf(TIXBitmap* b) {
  TInk ink;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const TRGB c = b->GetPixels(x, y);
      if (IXSameRGB(c, kWhite)) continue;
      ink.Box = TRect{std::min(ink.Box.Left, x), std::min(ink.Box.Top, y), std::max(ink.Box.Right, x),
                      std::max(ink.Box.Bottom, y)};
      if (!IXSameRGB(c, kBlack)) ink.Grays = true;
    }
  return ink;
}
}  // namespace

TEST_F(Canvas, TextOutPlacesAndTurnsTheText) {
  TFont font;
  font.SetName("DejaVu Sans");
  font.SetHeight(-30);
  font.SetColor(clBlack);
  const auto blank = [](int, int) { return false; };

  auto b = Page(400, 200, blank);
  auto proc = UndoProc(b.get());
  proc->TextOut(-902, -902, "Tervalon", &font, 0, true);
  EXPECT_EQ(proc->GetUndoCaptions(0), "TextOut");
  TInk ink = InkOf(b.get());
  ASSERT_LE(ink.Box.Left, ink.Box.Right);
  EXPECT_NEAR((ink.Box.Left + ink.Box.Right) / 2.0, 200, 4);
  EXPECT_NEAR((ink.Box.Top + ink.Box.Bottom) / 2.0, 100, 10);
  EXPECT_TRUE(ink.Grays);
  // The image's canvas keeps its own font and brush.
  EXPECT_EQ(b->Canvas()->Font()->Name(), TFont().Name());
  EXPECT_EQ(b->Canvas()->Brush()->Style(), bsSolid);

  // Far side with a margin of a twentieth of the width, aliased: pure black ink.
  auto right = Page(400, 200, blank);
  Apply(right.get(), [&](TImageProc& p) { p.TextOut(-903, 0, "Tervalon", &font, 0, false); });
  ink = InkOf(right.get());
  EXPECT_LE(ink.Box.Right, 400 - 20);
  EXPECT_GE(ink.Box.Right, 400 - 20 - 6);
  EXPECT_LT(ink.Box.Top, 15);
  EXPECT_FALSE(ink.Grays);

  // A quarter turn stands the line on its end, reading upwards.
  auto turned = Page(200, 400, blank);
  Apply(turned.get(), [&](TImageProc& p) { p.TextOut(-902, -902, "Tervalon", &font, 90, true); });
  ink = InkOf(turned.get());
  EXPECT_GT(ink.Box.Bottom - ink.Box.Top, 2 * (ink.Box.Right - ink.Box.Left));

  // The name-and-size form draws the same as a font of that name and size.
  auto named = Page(400, 200, blank);
  TFont sized = font;
  sized.SetSize(20);
  Apply(named.get(), [&](TImageProc& p) { p.TextOut(10, 10, "Tervalon", "DejaVu Sans", 20, clBlack, 0, 0, true); });
  auto byFont = Page(400, 200, blank);
  Apply(byFont.get(), [&](TImageProc& p) { p.TextOut(10, 10, "Tervalon", &sized, 0, true); });
  EXPECT_EQ(Bytes(named.get()), Bytes(byFont.get()));

  // Gray images take the text in their own format.
  auto gray = MakeGray8(300, 80, [](int, int) { return 255; });
  Apply(gray.get(), [&](TImageProc& p) { p.TextOut(5, 5, "Tervalon", &font, 0, true); });
  EXPECT_EQ(gray->PixelFormat(), ix8g);
  EXPECT_LE(InkOf(gray.get()).Box.Left, InkOf(gray.get()).Box.Right);

  // Sixteen-bit channels are drawn on straight, so they keep their depth; formats no
  // canvas draws on stay as they were.
  IXGDIPlusLoad();
  TIXBitmap deep(300, 80, ix48RGB);
  deep.Fill(double(clWhite));
  Apply(&deep, [&](TImageProc& p) { p.TextOut(5, 5, "Tervalon", &font, 0, true); });
  IXGDIPlusRelease();
  EXPECT_EQ(deep.PixelFormat(), ix48RGB);
  EXPECT_LE(InkOf(&deep).Box.Left, InkOf(&deep).Box.Right);
  TIXBitmap cmyk(300, 80, ixCMYK);
  const auto before = Bytes(&cmyk);
  Apply(&cmyk, [&](TImageProc& p) { p.TextOut(5, 5, "Tervalon", &font, 0, true); });
  EXPECT_EQ(Bytes(&cmyk), before);
}

TEST_F(Canvas, PenMarkerSparesInk) {
  auto b = Page(21, 21, [](int x, int) { return x == 12; });
  auto proc = TImageProc::CreateFromBitmap(b.get());
  proc->PaintPenMarker(10, 10, 1, 0x00FFFF, clWhite, 5);  // yellow, width 1: the centre only
  EXPECT_TRUE(IXSameRGB(b->GetPixels(10, 10), IXMakeRGB(255, 255, 0)));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(11, 10), kWhite));
  proc->PaintPenMarker(10, 10, 8, 0x00FFFF, clWhite, 5);
  EXPECT_TRUE(IXSameRGB(b->GetPixels(14, 10), IXMakeRGB(255, 255, 0)));
  EXPECT_TRUE(IXSameRGB(b->GetPixels(12, 10), kBlack));  // the black line stays
  proc->PaintPenMarker(-1, 50, 8, 0, clWhite, 5);         // outside: nothing
}

TEST_F(Canvas, RandomNoise) {
  auto b = Picture(16, 16);
  Apply(b.get(), [](TImageProc& p) { p.Random(0.5, 0); });
  EXPECT_TRUE(Uniform(b.get(), IXMakeRGB(128, 128, 128)));  // Round(127.5) is 128, halves to even
  auto g = MakeGray8(200, 100, [](int, int) { return 0; });
  Apply(g.get(), [](TImageProc& p) { p.Random(0.5, 0.1); });
  double sum = 0, sq = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const double v = g->GetPixels_ix8(x, y);
      sum += v;
      sq += v * v;
    }
  const double mean = sum / 20000, sd = std::sqrt(sq / 20000 - mean * mean);
  EXPECT_NEAR(mean, 127.5, 1.5);
  EXPECT_NEAR(sd, 25.5, 1.5);
}

TEST_F(Canvas, RotateOperations) {
  auto b = Picture(30, 20);
  auto proc = UndoProc(b.get());
  proc->Rotate(0);
  EXPECT_EQ(proc->UndoCount(), 0);
  const auto before = Bytes(b.get());
  proc->Rotate(360, true, ixrFast);
  EXPECT_EQ(Bytes(b.get()), before);
  EXPECT_EQ(proc->GetUndoCaptions(0), "Rotate 360.00");
  proc->SetBackground(0x0000FF);
  proc->Rotate(30, false);
  EXPECT_TRUE(IXSameRGB(b->GetPixels(0, 0), IXMakeRGB(255, 0, 0)));  // the Background property
  proc->Flip(fdVertical);
  EXPECT_EQ(proc->GetUndoCaptions(0), "Flip");
  // Rotate and crop with 0 cuts one pixel off each side's length, centred.
  auto c = Picture(30, 20);
  auto cp = Copy(c.get());
  Apply(c.get(), [](TImageProc& p) { p.RotateAndCrop(0); });
  EXPECT_EQ(c->Width(), 29);
  EXPECT_EQ(c->Height(), 19);
  EXPECT_TRUE(IXSameRGB(c->GetPixels(0, 0), cp->GetPixels(0, 0)));
  auto d = Picture(40, 30);
  Apply(d.get(), [](TImageProc& p) { p.RotateAndCrop(10); });
  EXPECT_LE(d->Width(), 40);
  EXPECT_LE(d->Height(), 30);
  EXPECT_GT(d->Width(), 20);
  // A long thin image at a large angle has no such size: it stays turned and whole.
  auto thin = Picture(200, 2);
  Apply(thin.get(), [](TImageProc& p) { p.RotateAndCrop(60); });
  EXPECT_GT(thin->Height(), 100);
}
