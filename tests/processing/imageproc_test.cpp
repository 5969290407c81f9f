// The processing object: format preference, the selection frame, undo and redo,
// and its resampling and colour-depth operations.
#include <cstring>

#include "imaging/container/ixmask.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixview.h"
#include "proc_fixture.h"

namespace {
// A layer view with a selection, for the frame's selection and layer paths.
class TTestLayer : public TIXLayer {
 public:
  // Bitmap points at this object's own image member, so a layer has to stay where it was built;
  // the tests hold layers through unique_ptr for that reason.
  explicit TTestLayer(std::uint8_t id) { GUID.fill(id); Bitmap = &image; }
  // Writes one self-describing record: 4 bytes of length, 16 of GUID and 4 of value. The stored
  // length of 24 counts its own 4 bytes as well, so a reader that doesn't know the layer can step
  // from the record's start to the next one.
  void SaveInfo(TStream* s, bool saveBitmap) override {
    const std::uint32_t len = 20 + 4;
    s->WriteBuffer(&len, 4);
    s->WriteBuffer(GUID.data(), 16);
    s->WriteBuffer(&value, 4);
    (void)saveBitmap;
  }
  // Reads the fields in the order SaveInfo wrote them. The length is read only to move the stream
  // on to the GUID.
  void LoadInfo(TStream* s) override {
    std::uint32_t len;
    s->ReadBuffer(&len, 4);
    s->ReadBuffer(GUID.data(), 16);
    s->ReadBuffer(&value, 4);
  }
  TIXBitmap image;
  std::int32_t value = 0;
};

// An in-memory layer view whose state the tests set directly. It reports itself as a layer view
// because selection undo entries are recorded only for such views. The selection is reduced to one
// integer tag, so a restore shows up as a changed number, and Update only counts its calls.
class TTestView : public TIXView {
 public:
  bool IsLayerView() override { return true; }
  // The remainder keeps the gradient within a byte: at 12 by 10 the last pixel would be 220 + 63 =
  // 283 and wraps to 27.
  TTestView(int w, int h) : image(MakeGrayRGB(w, h, [](int x, int y) { return (x * 20 + y * 7) % 256; })) {}
  TIXBitmap* GetIXBitmap() override { return image.get(); }
  bool Selected() override { return selected; }
  TIXMask* SelectionMask() override { return &mask; }
  void SaveSelectionToStream(TStream* s) override { s->WriteBuffer(&selectionTag, 4); }
  void LoadSelectionFromStream(TStream* s, TIXSelectionRestore) override { s->ReadBuffer(&selectionTag, 4); }
  int LayersCurrent() override { return 0; }
  int GetLayersCount() override { return int(layers.size()); }
  // An index outside the list gives a null pointer, which matters because LayersCurrent returns 0
  // even while the view has no layers.
  TIXLayer* GetLayer(int i) override { return i >= 0 && i < int(layers.size()) ? layers[std::size_t(i)].get() : nullptr; }
  void Update() override { ++updates; }
  std::unique_ptr<TIXBitmap> image;
  TIXMask mask;
  bool selected = false;
  std::int32_t selectionTag = 0;
  std::vector<std::unique_ptr<TTestLayer>> layers;
  int updates = 0;
};

// Collects the pixel bytes row by row and leaves out row padding, so two images compare by content
// alone. The row length is in whole bytes, so width times bit count should be a multiple of 8: 8
// pixels at 24 bits give 24 bytes.
std::vector<std::uint8_t> Bytes(TIXBitmap* b) {
  std::vector<std::uint8_t> v;
  for (int y = 0; y < b->Height(); ++y) {
    const std::uint8_t* p = b->GetScanLine(y);
    v.insert(v.end(), p, p + b->Width() * b->BitCount() / 8);
  }
  return v;
}
}  // namespace

using Proc = ProcTest;

// Each case gives a source format, the formats an operation accepts and the one expected. Palette
// images prefer colour to gray, 16-bit gray prefers 8-bit gray to 24-bit colour but 48-bit to
// 24-bit, and an empty set of 0 accepts the image as it is.
TEST_F(Proc, PreferenceTableChoosesTheConversion) {
  struct Case {
    TIXPixelFormat from;
    TIXPixelFormatSet allowed;
    TIXPixelFormat to;
  } cases[] = {{ix8p, IXPixelFormats({ix8g, ix24RGB}), ix24RGB},   {ix16g, IXPixelFormats({ix8g, ix24RGB}), ix8g},
               {ix16g, IXPixelFormats({ix24RGB, ix48RGB}), ix48RGB}, {ix32RGB, IXPixelFormats({ix1g}), ix1g},
               {ix24RGB, IXPixelFormats({ix8g, ix1g}), ix8g},       {ix1g, IXPixelFormats({ix24RGB, ix48RGB}), ix24RGB},
               {ix8g, 0, ix8g},                                    {ixCMYK, IXPixelFormats({ix8g, ix1g}), ix8g}};
  for (const Case& c : cases) {
    auto img = MakeImage(4, 3, c.from);
    img->Fill(0);
    auto p = TImageProc::CreateFromBitmap(img.get());
    // The check converts the attached image in place, which is why the result is read back from
    // img.
    EXPECT_TRUE(p->CheckPixelFormat(c.allowed)) << int(c.from);
    EXPECT_EQ(img->PixelFormat(), c.to) << int(c.from);
  }
  // Without automatic conversion the operation does nothing and signals nothing.
  auto one = MakeImage(8, 8, ix1g);
  one->Fill(1);
  auto p = TImageProc::CreateFromBitmap(one.get());
  p->SetAutoConvertFormat(false);
  int finished = 0;
  p->SetOnFinishWork([&](void*) { ++finished; });
  p->ConvertToBWOrdered();
  p->ConvertToGray();
  EXPECT_EQ(one->PixelFormat(), ix1g);
  EXPECT_EQ(finished, 0);
  // The same call now goes through: the 1-bit image is first brought to a format the operation
  // accepts and is then processed, giving exactly one finish signal.
  p->SetAutoConvertFormat(true);
  p->ConvertToGray();
  EXPECT_EQ(one->PixelFormat(), ix24RGB) << "the conversion stays";
  EXPECT_EQ(finished, 1);
}

TEST_F(Proc, OperationsChangeOnlyTheSelection) {
  // A 1-bit mask switches pixels on or off, while an 8-bit mask weights the change, so the two
  // depths have separate expectations below.
  for (int depth : {1, 8}) {
    TTestView view(12, 10);
    view.mask.AllocateBits(12, 10, depth);
    // An L-shaped selection: its bounding box holds unselected pixels too.
    const int m = depth == 1 ? 1 : 100;
    view.mask.SetRectangle(2, 2, 8, 3, m);
    view.mask.SetRectangle(2, 4, 3, 7, depth == 1 ? 1 : 255);
    view.mask.SyncRect();
    view.selected = true;
    // Colour the picture so that gray differs from it.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) view.image->SetPixels_ix24RGB(x, y, IXMakeRGB(std::uint8_t(x * 20), 40, std::uint8_t(y * 25)));
    // The operation works in place, so a copy of the picture is needed to compute the expected
    // values.
    TIXBitmap original(view.image.get());
    TImageProc p;
    // Attaching the view also attaches its bitmap; no separate SetAttachedIXBitmap call is needed.
    p.SetAttachedImageView(&view);
    ASSERT_EQ(p.AttachedIXBitmap(), view.image.get());
    p.ConvertToGray();
    EXPECT_GT(view.updates, 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const TRGB s = original.GetPixels(x, y), d = view.image->GetPixels(x, y);
        // The expected gray comes from the library's own conversion, so this test checks the
        // masking and not the gray weights.
        const int gray = IXRGBToGray(s);
        const int mv = view.mask.GetPixel(x, y);
        // This also covers the unselected pixels inside the bounding box of the L.
        if (mv == 0) {
          ASSERT_TRUE(IXSameRGB(s, d)) << depth << " " << x << "," << y;
        } else if (depth == 1) {
          ASSERT_EQ(d.r, gray);
          ASSERT_EQ(d.b, gray);
        } else {
          // 8-bit masks blend: d + floor((s - d) m / 256).
          auto blend = [&](int old) { return old + (((gray - old) * mv) >> 8); };
          // The shift rounds towards minus infinity: for old 140, gray 40 and mask 100, -10000 >>
          // 8 is -40, giving 100. Even mask 255 stops short of the full change: from 0 to gray 100
          // it gives 99.
          ASSERT_EQ(d.r, blend(s.r)) << x << "," << y;
          ASSERT_EQ(d.b, blend(s.b)) << x << "," << y;
        }
      }
  }
}

TEST_F(Proc, UndoWithLimitsOneAndZero) {
  auto img = MakeGrayRGB(6, 4, [](int x, int y) { return x * 40 + y; });
  // The owner is the address of the unique_ptr and not the image, so the bitmap still has to be
  // attached separately.
  TImageProc p(&img);  // an owner turns automatic undo on
  ASSERT_TRUE(p.AutoUndo());
  p.SetAttachedIXBitmap(img.get());
  // Counts stored undo steps. The three conversions before the limit drops to 0 each add one; the
  // Undo calls add none.
  int saves = 0;
  p.SetOnSaveUndo([&](void*, TIXUndoSource s) {
    ++saves;
    EXPECT_EQ(s, ixuImage);
  });
  p.ConvertToBWThreshold(100);
  EXPECT_EQ(p.UndoCount(), 1);
  EXPECT_EQ(p.GetUndoCaptions(0), "ConvertToBWThreshold 100");
  p.ConvertTo24Bit();
  EXPECT_EQ(p.UndoCount(), 1) << "limit 1: the single undo image is replaced";
  EXPECT_EQ(p.GetUndoCaptions(0), "ConvertTo24Bit");
  EXPECT_EQ(p.UndoPeekAt(0), ixuImage);
  // The single entry now holds the 1-bit picture saved before ConvertTo24Bit; the 24-bit original
  // was dropped when that entry replaced it.
  p.Undo();
  EXPECT_EQ(img->PixelFormat(), ix1g) << "back to the state before the last operation";
  p.ConvertTo24Bit();  // replaces the entry again with the 1-bit state
  // Undo leaves its entry in the list, so the second call finds the same 1-bit state and the count
  // stays at 1.
  p.Undo();
  p.Undo();
  EXPECT_EQ(img->PixelFormat(), ix1g) << "undo twice restores the same image twice";
  EXPECT_EQ(p.UndoCount(), 1);
  EXPECT_EQ(saves, 3);

  p.ClearAllUndo();
  p.SetUndoLimit(0);
  p.ConvertTo24Bit();
  EXPECT_EQ(p.UndoCount(), 0);
  EXPECT_EQ(saves, 3) << "limit 0: nothing stored and no event";

  // Several entries: peek counts from the oldest, undo from the newest.
  auto g = MakeGrayRGB(6, 4, [](int x, int) { return x * 40; });
  TImageProc q(&g);
  q.SetAttachedIXBitmap(g.get());
  q.SetUndoLimit(3);
  q.ConvertToGray();
  q.SaveUndoCaptioned("selection", ixuSelection);  // no layer view: no entry
  q.ConvertToBWOrdered();
  EXPECT_EQ(q.UndoCount(), 2);
  // Captions are indexed from the newest entry, the opposite direction to UndoPeekAt. An index
  // past the end gives an empty caption or ixuUnknown.
  EXPECT_EQ(q.GetUndoCaptions(0), "ConvertToBWOrdered");
  EXPECT_EQ(q.GetUndoCaptions(1), "ConvertToGray");
  EXPECT_EQ(q.GetUndoCaptions(5), "");
  q.SetUndoCaptions(1, "renamed");
  EXPECT_EQ(q.GetUndoCaptions(1), "renamed");
  EXPECT_EQ(q.UndoPeekAt(7), ixuUnknown);
  // Index 1 is the state before ConvertToGray, so this goes back two operations at once. Passing
  // true stores the current 1-bit picture as a redo entry first.
  q.UndoAt(1, true);
  EXPECT_EQ(g->PixelFormat(), ix24RGB);
  EXPECT_EQ(q.RedoCount(), 1);
  q.Redo();
  EXPECT_EQ(g->PixelFormat(), ix1g) << "the redo entry holds the state before the undo";
  // Removing the newest entry moves the older one from index 1 to 0, which also shows that UndoAt
  // did not discard the entries.
  q.ClearUndoAt(0);
  EXPECT_EQ(q.GetUndoCaptions(0), "renamed");
}

TEST_F(Proc, UndoEdgeCases) {
  // An image 1 pixel wide gets no undo entry.
  auto thin = MakeGrayRGB(1, 100, [](int, int y) { return y; });
  TImageProc p(&thin);
  p.SetAttachedIXBitmap(thin.get());
  p.ConvertToGray();
  EXPECT_EQ(p.UndoCount(), 0);
  // UndoRect with corners in reverse order restores the same rectangle.
  auto colour = [] { return MakeRGB(8, 8, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 30), 200, std::uint8_t(y * 30)); }); };
  // Green is fixed at 200 while red and blue are multiples of 30, so no pixel starts out gray and
  // ConvertToGray changes each one. Otherwise a pixel outside the rectangle could match the
  // original by chance.
  auto i1 = colour(), i2 = colour();
  TImageProc a(&i1), b(&i2);
  a.SetAttachedIXBitmap(i1.get());
  b.SetAttachedIXBitmap(i2.get());
  a.ConvertToGray();
  b.ConvertToGray();
  a.UndoRect(5, 6, 2, 1);
  b.UndoRect(2, 1, 5, 6);
  EXPECT_EQ(Bytes(i1.get()), Bytes(i2.get()));
  auto fresh = colour();
  // Both corners belong to the rectangle: columns 2 to 5 and rows 1 to 6 come back, while column 6
  // stays gray.
  EXPECT_TRUE(IXSameRGB(i1->GetPixels(2, 1), fresh->GetPixels(2, 1)));
  EXPECT_TRUE(IXSameRGB(i1->GetPixels(5, 6), fresh->GetPixels(5, 6)));
  EXPECT_FALSE(IXSameRGB(i1->GetPixels(6, 6), fresh->GetPixels(6, 6)));
  // Without an image every operation does nothing.
  TImageProc none;
  none.SetAttachedIXBitmap(nullptr);
  int finished = 0;
  none.SetOnFinishWork([&](void*) { ++finished; });
  none.ConvertToGray();
  none.Resample(10, 10, rfLanczos3);
  none.Undo();
  EXPECT_EQ(finished, 0);
}

TEST_F(Proc, SelectionAndLayerUndo) {
  TTestView view(6, 6);
  view.layers.push_back(std::make_unique<TTestLayer>(1));
  view.layers.push_back(std::make_unique<TTestLayer>(2));
  view.layers[0]->value = 10;
  view.layers[1]->value = 20;
  view.selectionTag = 5;
  TImageProc p(&view);
  p.SetAttachedImageView(&view);
  // Both entries below must fit; with the limit of 1 the layer entry would replace the selection
  // entry.
  p.SetUndoLimit(4);
  p.SaveUndo(ixuSelection);
  p.SaveUndo(ixuLayer);
  view.selectionTag = 6;
  view.layers[0]->value = 11;
  view.layers[1]->value = 21;
  // A layer removed since: its record is skipped by its length.
  view.layers.erase(view.layers.begin());
  // The newest entry is the layer one. Its first record, for GUID 1, has no layer left to go to,
  // so the second record must still reach the remaining layer and turn 21 back into 20.
  p.Undo();
  EXPECT_EQ(view.layers[0]->value, 20);
  // Undo kept the layer entry, so the selection entry is at index 1 counted from the newest.
  // UndoPeekAt counts from the oldest and finds it at 0.
  p.UndoAt(1);
  EXPECT_EQ(view.selectionTag, 5);
  EXPECT_EQ(p.UndoPeekAt(0), ixuSelection);
  EXPECT_EQ(p.UndoPeekAt(1), ixuLayer);
}

TEST_F(Proc, FollowsTheViewAndSurvivesIt) {
  auto view = std::make_unique<TTestView>(4, 4);
  TImageProc p;
  p.SetAttachedImageView(view.get());
  auto other = MakeGrayRGB(3, 3, [](int, int) { return 1; });
  // The swap keeps the old bitmap alive in other, so the processor's pointer stays valid until the
  // change event makes it fetch the new one.
  view->image.swap(other);
  view->CallBitmapChangeEvents();
  EXPECT_EQ(p.AttachedIXBitmap(), view->image.get());
  view.reset();
  EXPECT_EQ(p.AttachedImageView(), nullptr);
  ASSERT_NE(p.AttachedIXBitmap(), nullptr);
  EXPECT_TRUE(p.AttachedIXBitmap()->IsEmpty()) << "an empty image of its own, not the view's freed one";
  // Nothing is asserted here: the call only has to get through on an empty image.
  p.ConvertToGray();
  // A platform bitmap is wrapped.
  TBitmap tb;
  tb.SetPixelFormat(pf1bit);
  // A 9-pixel row ends inside its second byte, so the width has to come from the bitmap and not
  // from the row's byte count.
  tb.SetSize(9, 2);
  auto q = TImageProc::CreateFromBitmap(&tb);
  EXPECT_EQ(q->AttachedIXBitmap()->PixelFormat(), ix1g);
  EXPECT_EQ(q->AttachedIXBitmap()->Width(), 9);
}

TEST_F(Proc, ResampleOperation) {
  auto img = MakeGrayRGB(80, 60, [](int x, int y) { return x + y; });
  TImageProc p(&img);
  p.SetAttachedIXBitmap(img.get());
  int finished = 0;
  std::vector<int> progress;
  p.SetOnFinishWork([&](void*) { ++finished; });
  p.SetOnProgress([&](void*, int per) { progress.push_back(per); });
  p.Resample(80, 60, rfLanczos3);
  EXPECT_EQ(finished, 0) << "the image's own size does nothing";
  EXPECT_EQ(p.UndoCount(), 0);
  // A negative side follows from the other one in proportion: 30 x 80 / 60 = 40.
  p.Resample(-1, 30, rfLanczos3);
  EXPECT_EQ(img->Width(), 40);
  EXPECT_EQ(img->Height(), 30);
  EXPECT_EQ(finished, 2) << "ResampleTo's notification, then Resample's";
  EXPECT_EQ(p.GetUndoCaptions(0), "Resample -1, 30");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // The last two reports are left out of the order check. Writing i + 2 < size also avoids the
  // unsigned wrap that size - 2 would give for a single report.
  for (std::size_t i = 1; i + 2 < progress.size(); ++i) EXPECT_LE(progress[i - 1], progress[i]);
  p.Resample(0, 0, rfTriangle);
  EXPECT_EQ(finished, 4) << "0, 0 completes to the same size and still runs";
  // With the last argument true the picture is fitted inside the box: 40 by 30 is bound by the
  // height of 10, and 10 x 40 / 30 is cut to 13.
  p.Resample(20, 10, rfFastLinear, true);
  EXPECT_EQ(img->Width(), 13);
  EXPECT_EQ(img->Height(), 10);
  p.Resample(-5, -5, rfTriangle);
  EXPECT_EQ(img->Width(), 13) << "both sides negative: nothing";
  TIXBitmap target;
  // A side of 0 takes the source's own length and is not scaled in proportion, so 13 by 10 becomes
  // 26 by 10. The result goes to target and the attached image keeps its size.
  p.ResampleTo(&target, 26, 0, rfNone);
  EXPECT_EQ(target.Width(), 26);
  EXPECT_EQ(target.Height(), 10);
  EXPECT_EQ(img->Width(), 13);
}

TEST_F(Proc, ColourDepthOperations) {
  auto img = MakeRGB(40, 40, [](int x, int y) { return IXMakeRGB(std::uint8_t(x * 6), std::uint8_t(y * 6), std::uint8_t(x * y)); });
  TImageProc p(&img);
  p.SetAttachedIXBitmap(img.get());
  p.SetUndoLimit(5);
  p.ConvertTo(1025);
  EXPECT_EQ(img->PixelFormat(), ix24RGB);
  EXPECT_EQ(p.UndoCount(), 1) << "nothing changes, the undo step is still recorded";
  p.ConvertToPalette(0, nullptr);
  EXPECT_EQ(p.UndoCount(), 1) << "0 colours: nothing at all";
  TRGB pal[8];
  // The caller supplies the palette array, with room for as many entries as the colours asked for.
  p.ConvertToPalette(8, pal);
  EXPECT_EQ(p.GetUndoCaptions(0), "ConvertToPalette");
  std::vector<std::uint32_t> seen;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const TRGB c = img->GetPixels(x, y);
      const std::uint32_t k = IXRGBToColor(c);
      if (std::find(seen.begin(), seen.end(), k) == seen.end()) seen.push_back(k);
    }
  // The count is an upper bound, since the picture need not use each palette entry.
  EXPECT_LE(seen.size(), 8u);
  TRGB bw[2];
  p.ConvertToPalette(2, bw, ixThreshold);
  EXPECT_EQ(img->PixelFormat(), ix1g);
  EXPECT_TRUE(IXSameRGB(bw[1], IXMakeRGB(255, 255, 255)));
  p.ConvertTo24Bit();
  EXPECT_EQ(img->PixelFormat(), ix24RGB);
  // Must still be below the undo limit of 5, or the later check for a higher count could not hold.
  const int undos = p.UndoCount();
  auto g8 = MakeGray8(4, 4, [](int, int) { return 9; });
  TImageProc q(&g8);
  q.SetAttachedIXBitmap(g8.get());
  // Eight-bit gray is left as it is and, unlike ConvertTo(1025) above, no undo step is recorded.
  q.ConvertTo24Bit();
  EXPECT_EQ(g8->PixelFormat(), ix8g);
  EXPECT_EQ(q.UndoCount(), 0);
  p.ConvertToBW_FloydSteinberg();
  EXPECT_EQ(img->PixelFormat(), ix1g);
  // Goes back to the 24-bit picture so that the local threshold starts from colour and not from
  // the dithered result.
  p.Undo();
  p.ConvertToBWLocalThreshold(7, ixtMedian, 0);
  EXPECT_EQ(img->PixelFormat(), ix1g);
  EXPECT_GT(p.UndoCount(), undos);
  TRGB calc[4];
  auto three = MakeRGB(3, 3, [](int x, int) { return IXMakeRGB(std::uint8_t(x * 100), 0, 0); });
  auto r = TImageProc::CreateFromBitmap(three.get());
  // The image has three reds, 0, 100 and 200, fewer than the 4 entries asked for, so they can be
  // kept exactly.
  r->CalcImagePalette(calc, 4);
  EXPECT_EQ(calc[1].r, 100);
}

namespace {
/// A pf24bit platform bitmap of one gray value.
std::unique_ptr<TBitmap> GrayTBitmap(int w, int h, std::uint8_t v) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(w, h);
  // Fills only the 3 x w pixel bytes of a row. Equal bytes make the channel order irrelevant.
  for (int y = 0; y < h; ++y) std::memset(b->ScanLine(y), v, std::size_t(3 * w));
  return b;
}
}  // namespace

TEST_F(Proc, TransitionCrossFadesTheFittedPictures) {
  TImageProc p;
  TBitmap out;
  try {
    p.CreateTransitionBitmap(0.5f, &out);
    ADD_FAILURE() << "no error before preparation";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Transition has not been prepared!");
  }
  // Both fitted at the larger width and height, centred on black.
  auto start = GrayTBitmap(100, 50, 200), end = GrayTBitmap(80, 60, 40);
  // Sizes of -1 take the larger sides, 100 by 60. The start picture then has black bands of 5 rows
  // above and below, the end picture bands of 10 columns left and right.
  p.PrepareTransitionBitmaps(start.get(), end.get(), ixttCrossFade, -1, -1, 0x000000, rfNearest);
  struct Case {
    float progress;
    int x, y, want;
  } cases[] = {
      {0.0f, 50, 30, 200}, {0.0f, 50, 2, 0},    // the start picture has bands above and below
      {1.0f, 50, 30, 40},  {1.0f, 5, 30, 0},    // the end picture has bands at the sides
      {0.5f, 50, 30, 120}, {0.5f, 5, 30, 100},  // halfway: the mean of the two
      {0.5f, 5, 2, 0},     {7.0f, 50, 30, 40},  // progress kept to 0 .. 1
  };
  // At (5, 30) halfway, the start gives 200 and the end's band 0, hence 100; at the centre (200 +
  // 40) / 2 is 120. Progress 7 acts as 1.
  for (const Case& c : cases) {
    p.CreateTransitionBitmap(c.progress, &out);
    ASSERT_EQ(out.Width(), 100);
    ASSERT_EQ(out.Height(), 60);
    ASSERT_EQ(out.PixelFormat(), pf24bit);
    EXPECT_EQ(out.ScanLine(c.y)[3 * c.x + 1], c.want) << c.progress << " at " << c.x << "," << c.y;
  }
}

TEST_F(Proc, PanZoomMovesOverTheStartPicture) {
  // Left half 0, right half 250; the pan runs from the left quarter to the right one.
  auto start = GrayTBitmap(40, 20, 0);
  for (int y = 0; y < 20; ++y) std::memset(start->ScanLine(y) + 3 * 20, 250, 3 * 20);
  TImageProc p;
  // This transition needs no end picture. Each 10 by 20 rectangle of the start picture fills the
  // 20 by 20 output.
  p.PrepareTransitionBitmapsEx(start.get(), nullptr, ixttPanZoom, TRect{0, 0, 10, 20}, TRect{30, 0, 40, 20}, false,
                               20, 20, false, kIXUseBackground, rfNearest, ixttLinear);
  TBitmap out;
  p.CreateTransitionBitmap(0, &out);
  ASSERT_EQ(out.Width(), 20);
  // The rightmost column at the start and the leftmost at the end are the ones nearest the
  // dark-light boundary, so a pan that reached too far would show there first.
  EXPECT_EQ(out.ScanLine(10)[3 * 19], 0);
  p.CreateTransitionBitmap(1, &out);
  EXPECT_EQ(out.ScanLine(10)[0], 250);
}
