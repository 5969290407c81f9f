// Noise removal, fills, transparency, red eyes, deinterlacing and the
// separation of objects, on small drawn images with known answers.
#include <cstdint>
#include <random>
#include <string>

#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixnoise.h"
#include "proc_fixture.h"
#include "proc_ops.h"

namespace {
/// A 1-bit image from rows of text: '#' white (set), anything else black.
std::unique_ptr<TIXBitmap> Bits(const std::vector<std::string>& rows) {
  // The first row sets the width, so rows must not be empty and no later row may be shorter than
  // the first.
  auto b = MakeImage(int(rows[0].size()), int(rows.size()), ix1g);
  for (int y = 0; y < b->Height(); ++y) {
    std::uint8_t* p = b->GetScanLine(y);
    for (int x = 0; x < b->Width(); ++x) {
      // The leftmost pixel sits in the highest bit: x = 9 falls in byte 1 under mask 0x40.
      const auto m = std::uint8_t(0x80 >> (x & 7));
      // Both colours are written, set or cleared, so the picture does not depend on what the new
      // bitmap held. Padding bits after the last pixel are left as they were.
      p[x >> 3] = std::uint8_t(rows[std::size_t(y)][std::size_t(x)] == '#' ? p[x >> 3] | m : p[x >> 3] & ~m);
    }
  }
  return b;
}

// The inverse of Bits: a result goes back to '#' and '.' rows, so a test compares whole pictures
// and a failure prints them readably.
std::vector<std::string> Text(TIXBitmap* b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b->Height(); ++y) {
    std::string s;
    for (int v : BitRow(b, y)) s += v ? '#' : '.';
    rows.push_back(s);
  }
  return rows;
}

/// A white 1-bit page with black filled rectangles (inclusive corners).
std::unique_ptr<TIXBitmap> Page(int w, int h, const std::vector<TRect>& black) {
  // Starts all white and then blackens. Corners are inclusive, so {3, 4, 8, 10} covers 6 x 7
  // pixels and equals the box expected back from SeparateObjects.
  std::vector<std::string> rows(std::size_t(h), std::string(std::size_t(w), '#'));
  for (const TRect& r : black)
    for (int y = r.Top; y <= r.Bottom; ++y)
      for (int x = r.Left; x <= r.Right; ++x) rows[std::size_t(y)][std::size_t(x)] = '.';
  return Bits(rows);
}

// Compares position by position, so the same boxes in another order count as different. The size
// check comes first and keeps b[i] in range.
bool SameRects(const std::vector<TRect>& a, const std::vector<TRect>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].Left != b[i].Left || a[i].Top != b[i].Top || a[i].Right != b[i].Right || a[i].Bottom != b[i].Bottom)
      return false;
  return true;
}
std::string Show(const std::vector<TRect>& v) {
  std::string s;
  for (const TRect& r : v)
    s += "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom) + ") ";
  return s;
}
}  // namespace

using Noise = ProcTest;

// A pixel goes when the 3 x 3 block around it, itself included, holds at most count pixels of its
// colour. A lone pixel counts 1, each half of the speck 2, a corner of the blob 4 and its middle
// column 6.
TEST_F(Noise, IsolatedPixelsByBlockCount) {
  const std::vector<std::string> page = {
      "#.......",  // a corner pixel sees only its three neighbours inside
      "......#.",  // a lone pixel
      "..##....",  // a 2-pixel speck
      "........",
      ".###....",  // a 3 x 2 blob: block counts of 4 and more
      ".###....",
  };
  // The count 4 case also pins down that blocks are counted on the unchanged image. If removals
  // were seen at once, the lower middle pixel of the blob would drop to 3 and vanish, while the
  // expected picture keeps the whole middle column.
  struct Case {
    int count;
    std::vector<std::string> want;
  } cases[] = {
      {1, {"........", "........", "..##....", "........", ".###....", ".###...."}},
      {2, {"........", "........", "........", "........", ".###....", ".###...."}},
      {4, {"........", "........", "........", "........", "..#.....", "..#....."}},
      {9, {"........", "........", "........", "........", "........", "........"}},
      {0, page},
  };
  for (const Case& c : cases) {
    // The operation changes its bitmap in place, so each count starts from a new copy of the page.
    auto b = Bits(page);
    Apply(b.get(), [&](TImageProc& p) { p.RemoveIsolatedPixels(1, c.count); });
    EXPECT_EQ(Text(b.get()), c.want) << "PixelsCount " << c.count;
  }
  // Black noise on white: the roles change.
  auto w = Bits({"########", "###.####", "########"});
  // With 0 as the first argument black pixels are the ones counted: the black one has no black
  // neighbour, so its count is 1 and it turns white.
  Apply(w.get(), [](TImageProc& p) { p.RemoveIsolatedPixels(0, 1); });
  EXPECT_EQ(Text(w.get()), std::vector<std::string>(3, "########"));
}

TEST_F(Noise, KFillRemovesSpecksAndKeepsShapes) {
  const std::vector<std::string> page = {
      "............", "..#.........", "............", ".....######.", ".....######.",
      ".....######.", ".....###.##.", ".....######.", "............", "............",
  };
  auto b = Bits(page);
  Apply(b.get(), [](TImageProc& p) { p.RemoveNoise(10, false); });
  // The corners of the block must survive too, so a filter that rounds shapes off while it removes
  // specks would not pass.
  const std::vector<std::string> want = {
      "............", "............", "............", ".....######.", ".....######.",
      ".....######.", ".....######.", ".....######.", "............", "............",
  };
  EXPECT_EQ(Text(b.get()), want) << "the white speck goes, the hole in the block is filled";

  // Inverted roles: a black speck on white goes.
  auto inv = Bits({"######", "######", "##.###", "######", "######"});
  Apply(inv.get(), [](TImageProc& p) { p.RemoveNoise(4, true); });
  EXPECT_EQ(Text(inv.get()), std::vector<std::string>(5, "######"));

  // No iterations: nothing; a noisy page through many passes keeps its border bits.
  auto kept = Bits(page);
  Apply(kept.get(), [](TImageProc& p) { p.RemoveNoise(0, false); });
  EXPECT_EQ(Text(kept.get()), page);
  std::mt19937 rng(3);
  // A width of 50 ends two bits into the seventh byte, so the right border lies inside a byte. The
  // generator has a fixed seed, which makes the page the same on each run.
  std::vector<std::string> noisy(40, std::string(50, '.'));
  for (auto& row : noisy)
    for (char& c : row) c = rng() % 3 ? '.' : '#';
  auto n = Bits(noisy);
  // Up to 1000 passes give a mistake at the border time to spread. Only the four border lines are
  // compared afterwards; what happens inside is left open.
  Apply(n.get(), [](TImageProc& p) { p.RemoveNoise(1000, false); });
  const auto out = Text(n.get());
  EXPECT_EQ(out.front(), noisy.front());
  EXPECT_EQ(out.back(), noisy.back());
  for (std::size_t y = 0; y < out.size(); ++y) {
    EXPECT_EQ(out[y].front(), noisy[y].front());
    EXPECT_EQ(out[y].back(), noisy[y].back());
  }
}

TEST_F(Noise, FillAndTransparentColours) {
  auto bw = Bits({"#.#.", "####"});
  Apply(bw.get(), [](TImageProc& p) { p.Fill(IXMakeRGB(0, 0, 255)); });  // red 0 clears
  EXPECT_EQ(Text(bw.get()), std::vector<std::string>(2, "...."));
  auto gray = MakeGray8(3, 2, [](int, int) { return 7; });
  Apply(gray.get(), [](TImageProc& p) { p.Fill(IXMakeRGB(100, 100, 100)); });
  EXPECT_EQ(ByteRow(gray.get(), 1), (std::vector<int>{100, 100, 100}));
  auto rgb = MakeRGB(3, 2, [](int, int) { return IXMakeRGB(1, 2, 3); });
  // The three components differ, so a channel swapped on the way through IXRGBToColor would show
  // up.
  Apply(rgb.get(), [](TImageProc& p) { p.Fill(IXRGBToColor(IXMakeRGB(9, 8, 7))); });
  EXPECT_TRUE(Uniform(rgb.get(), IXMakeRGB(9, 8, 7)));
  auto wide = MakeImage(2, 2, ix48RGB);
  Apply(wide.get(), [](TImageProc& p) { p.Fill(IXMakeRGB(255, 0, 255)); });
  EXPECT_TRUE(Uniform(wide.get(), IXMakeRGB(255, 0, 255)));

  auto c = MakeRGB(4, 1, [](int x, int) { return IXMakeRGB(std::uint8_t(x * 50), 10, 10); });
  // Red runs 0, 50, 100, 150 and only 50 and 100 lie within 40 to 110, while green and blue 10 fit
  // their ranges. The alpha 0x180 is 384 and comes out as 128: its low byte is kept, it is not
  // limited to 255.
  Apply(c.get(), [](TImageProc& p) { p.SetTransparentColors(IXMakeRGB(40, 0, 0), IXMakeRGB(110, 20, 20), 0x180); });
  EXPECT_EQ(ByteRow(c->AlphaChannel(), 0), (std::vector<int>{255, 128, 128, 255}));
  EXPECT_FALSE(c->AlphaChannel()->Full());
  auto none = MakeRGB(4, 1, [](int x, int) { return IXMakeRGB(std::uint8_t(x * 50), 10, 10); });
  // The green range runs from 30 down to 20, which no value satisfies, so the pixels whose red
  // does match stay opaque as well.
  Apply(none.get(), [](TImageProc& p) { p.SetTransparentColors(IXMakeRGB(40, 30, 0), IXMakeRGB(110, 20, 20), 0); });
  EXPECT_EQ(ByteRow(none->AlphaChannel(), 0), (std::vector<int>(4, 255)));
  EXPECT_TRUE(none->AlphaChannel()->Full());
  auto page = Bits({"#..#"});
  // On a 1-bit page the range is compared with the colour a bit stands for: the two clear bits are
  // black and take alpha 5.
  Apply(page.get(), [](TImageProc& p) { p.SetTransparentColors(IXMakeRGB(0, 0, 0), IXMakeRGB(0, 0, 0), 5); });
  EXPECT_EQ(ByteRow(page->AlphaChannel(), 0), (std::vector<int>{255, 5, 5, 255}));
}

TEST_F(Noise, RedEyesAndDeinterlacing) {
  auto eye = MakeRGB(3, 1, [](int x, int) {
    return x == 0 ? IXMakeRGB(200, 40, 40) : (x == 1 ? IXMakeRGB(90, 90, 90) : IXMakeRGB(120, 60, 80));
  });
  // The redness figures below equal red over the sum of green and blue, times k: 200 / 80 = 2.5,
  // 90 / 180 = 0.5 and 120 / 140 x 1.155 = 0.99. The third pixel lies between the extremes and is
  // only partly changed.
  Apply(eye.get(), [](TImageProc& p) { p.RemoveRedEyes(); });
  EXPECT_TRUE(IXSameRGB(eye->GetPixels(0, 0), IXMakeRGB(0, 30, 20)));  // redness 2.5: the red goes
  EXPECT_TRUE(IXSameRGB(eye->GetPixels(1, 0), IXMakeRGB(90, 90, 90)));  // gray: redness 0.5
  // (120, 60, 80): k = sqrt(80 / 60), redness 0.99, o = 0.6126.
  EXPECT_TRUE(IXSameRGB(eye->GetPixels(2, 0), IXMakeRGB(74, 54, 65)));

  // Each row carries ten times its own index, so a level in the result tells which source row it
  // came from.
  auto rows = [](int h) { return MakeGrayRGB(3, h, [](int, int y) { return y * 10; }); };
  struct Case {
    int h;
    // Rows pair up from the bottom, and the lower of a pair takes the level of the upper. With 5
    // rows, row 4 copies 3 and row 2 copies 1, leaving row 0 alone; with 4 rows, 3 copies 2 and 1
    // copies 0.
    std::vector<int> want;  // level of each row afterwards
  } cases[] = {{1, {0}}, {2, {0, 0}}, {5, {0, 10, 10, 30, 30}}, {4, {0, 0, 20, 20}}};
  for (const Case& c : cases) {
    auto b = rows(c.h);
    Apply(b.get(), [](TImageProc& p) { p.Deinterlace(ixdDiscard); });
    std::vector<int> got;
    for (int y = 0; y < c.h; ++y) got.push_back(b->GetPixels(0, y).r);
    EXPECT_EQ(got, c.want) << c.h << " rows";
  }
  auto combed = MakeGrayRGB(4, 6, [](int, int y) { return y % 2 ? 200 : 20; });
  // Neighbouring rows differ by 180 here, and the odd ones are replaced. The ramp below steps by
  // only 10 per row and must come through byte for byte.
  Apply(combed.get(), [](TImageProc& p) { p.Deinterlace(ixdIntelliMerge); });
  EXPECT_TRUE(Uniform(combed.get(), IXMakeRGB(20, 20, 20)));
  auto smooth = rows(6);
  auto kept = Copy(smooth.get());
  Apply(smooth.get(), [](TImageProc& p) { p.Deinterlace(ixdIntelliMerge); });
  EXPECT_EQ(Bytes(smooth.get()), Bytes(kept.get()));
}

TEST_F(Noise, ChainCodes) {
  TIXChainCode c(3);
  EXPECT_EQ(c.length(), 512);
  // 600 codes overflow the first 512 places, so the buffer has to grow, here to 1024. alength
  // counts the codes stored and length the room for them.
  for (int i = 0; i < 600; ++i) c.add(char('0' + i % 8));
  EXPECT_EQ(c.alength(), 600);
  EXPECT_EQ(c.length(), 1024);
  // A zero must follow the last code, since the loop below reads code() as a C string.
  EXPECT_EQ(c.code()[600], 0);
  struct Case {
    int scale;
    std::string in, out;
  } cases[] = {{1, "0127", "0127"}, {3, "0001112", "012"}, {3, "00100", "1"}, {2, "0011223", "012"}, {3, "", ""}};
  for (const Case& k : cases) {
    TIXChainCode in(k.scale);
    for (char ch : k.in) in.add(ch);
    // The result is a separate chain that takes over the scale of its source.
    const TIXChainCode out = in.postProcess();
    EXPECT_EQ(std::string(out.code()), k.out) << k.in << " at " << k.scale;
    EXPECT_EQ(out.SCALE, k.scale);
  }
}

TEST_F(Noise, OutlinesAndObjects) {
  TIXMask empty;
  empty.AllocateBits(5, 4, 8);
  const auto none = IXMaskToPolygons(&empty, 0, 0, 4, 3, 1);
  // An empty mask yields one separator rather than an empty list, so callers cannot test for
  // "nothing found" with empty().
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].X, kIXPolySeparator.X);

  // A 3 x 2 block traced at scale 1: a closed outline of its own pixels.
  TIXMask block;
  block.AllocateBits(6, 5, 8);
  block.SetRectangle(1, 1, 3, 2, 255);
  const auto poly = IXMaskToPolygons(&block, 0, 0, 5, 4, 1);
  // Five is the two separators plus at least three points.
  ASSERT_GE(poly.size(), 5u);
  EXPECT_EQ(poly.front().X, kIXPolySeparator.X);
  EXPECT_EQ(poly.back().X, kIXPolySeparator.X);
  // Skips the separators at both ends. Writing i + 1 < size() avoids subtracting from an unsigned
  // size.
  for (std::size_t i = 1; i + 1 < poly.size(); ++i) {
    EXPECT_GE(poly[i].X, 1);
    EXPECT_LE(poly[i].X, 3);
    EXPECT_GE(poly[i].Y, 1);
    EXPECT_LE(poly[i].Y, 2);
  }

  // Objects come in the order their outlines start, row by row.
  const std::vector<TRect> black = {{3, 4, 8, 10}, {20, 5, 30, 7}, {24, 15, 25, 16}, {12, 20, 14, 25}};
  // The tops 4, 5, 15 and 20 rise while the left edges 3, 20, 24 and 12 do not, so sorting by
  // column would give another order.
  auto page = Page(40, 30, black);
  auto proc = TImageProc::CreateFromBitmap(page.get());
  auto found = proc->SeparateObjects(1, false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(SameRects(*found, black)) << Show(*found);

  // Three light columns apart the outlines stay apart; one column apart they
  // share it, so their boxes overlap and merge.
  const std::vector<TRect> pair = {{3, 3, 6, 8}, {10, 5, 12, 12}};
  auto apart = Page(20, 16, pair);
  proc = TImageProc::CreateFromBitmap(apart.get());
  found = proc->SeparateObjects(1, false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(SameRects(*found, pair)) << Show(*found);
  auto near = Page(20, 16, {{3, 3, 6, 8}, {8, 5, 12, 12}});
  proc = TImageProc::CreateFromBitmap(near.get());
  // The second argument now asks for overlapping boxes to be merged. The result is their union:
  // left and top 3 from the first, right and bottom 12 from the second.
  found = proc->SeparateObjects(1, true);
  ASSERT_TRUE(found);
  EXPECT_TRUE(SameRects(*found, {{3, 3, 12, 12}})) << Show(*found);

  // Colour images: the ground as a colour range, or what is darker than the average.
  auto colour = MakeRGB(20, 16, [](int x, int y) {
    return x >= 5 && x <= 9 && y >= 4 && y <= 6 ? IXMakeRGB(30, 40, 200) : IXMakeRGB(250, 240, 230);
  });
  proc = TImageProc::CreateFromBitmap(colour.get());
  found = proc->SeparateObjects(1, false);
  ASSERT_TRUE(found);
  EXPECT_TRUE(SameRects(*found, {{5, 4, 9, 6}})) << Show(*found);
  // The block's (30, 40, 200) lies inside this range in each channel and the page colour lies
  // outside, so the box found is that of the pixels in the range.
  found = proc->SeparateObjects(1, false, IXMakeRGB(0, 0, 150), IXMakeRGB(60, 60, 255));
  ASSERT_TRUE(found);
  EXPECT_TRUE(SameRects(*found, {{5, 4, 9, 6}})) << Show(*found);

  // Larger scales and tiny images do not fail.
  for (int q : {0, 2, 3}) {
    proc = TImageProc::CreateFromBitmap(page.get());
    EXPECT_TRUE(proc->SeparateObjects(q, true));
  }
  auto dot = Bits({"."});
  proc = TImageProc::CreateFromBitmap(dot.get());
  // Only the existence of a result is checked for a single black pixel, not how many boxes it
  // holds.
  found = proc->SeparateObjects(1, false);
  ASSERT_TRUE(found);
}

TEST_F(Noise, TinyImagesThroughEveryOperation) {
  // Only 3 x 3 has a pixel with all eight neighbours; in the smaller sizes each pixel touches the
  // border.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 3}, std::pair{3, 3}}) {
    auto b = Bits(std::vector<std::string>(std::size_t(h), std::string(std::size_t(w), '#')));
    Apply(b.get(), [](TImageProc& p) {
      p.RemoveIsolatedPixels(1, 9);
      p.RemoveNoise(5, true);
      p.Fill(IXMakeRGB(255, 0, 0));
      p.SetTransparentColors(IXMakeRGB(1, 0, 0), IXMakeRGB(1, 0, 0), 0);
    });
    // Pure red makes green plus blue zero, the awkward case for a redness that divides by them.
    auto c = MakeRGB(w, h, [](int, int) { return IXMakeRGB(255, 0, 0); });
    Apply(c.get(), [](TImageProc& p) {
      p.RemoveRedEyes();
      p.Deinterlace(ixdIntelliMerge);
      p.Deinterlace(ixdDiscard);
      EXPECT_TRUE(p.SeparateObjects(2, true));
    });
  }
}
