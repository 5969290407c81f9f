#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"

namespace {

using Picture = std::vector<std::string>;

// A mask drawn as text: '#' fully selected, '.' unselected, a digit d the 8-bit value d x 17.
void Draw(TIXMask& m, int Bits, const Picture& rows) {
  m.AllocateBits(int(rows[0].size()), int(rows.size()), Bits);
  for (int y = 0; y < int(rows.size()); ++y)
    for (int x = 0; x < int(rows[0].size()); ++x) {
      const char ch = rows[std::size_t(y)][std::size_t(x)];
      const int v = ch == '#' ? 255 : ch == '.' ? 0 : (ch - '0') * 17;
      m.SetPixel(x, y, Bits == 1 ? (v != 0) : v);
    }
}

Picture Show(TIXMask& m) {
  Picture out;
  for (int y = 0; y < m.Height(); ++y) {
    std::string row;
    for (int x = 0; x < m.Width(); ++x) {
      const int v = m.GetPixel(x, y);
      row += v == 0 ? '.' : (m.BitsPerPixel() == 1 || v == 255) ? '#' : char('0' + v / 17);
    }
    out.push_back(row);
  }
  return out;
}

struct Box {
  int x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};
Box BoxOf(const TIXMask& m) { return {m.X1(), m.Y1(), m.X2(), m.Y2()}; }
constexpr int kNone = 2147483647;
const Box kEmpty{kNone, kNone, 0, 0};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "(" << b.x1 << "," << b.y1 << ")-(" << b.x2 << "," << b.y2 << ")";
}

}  // namespace

TEST(MaskPixels, LifecycleFullFlagAndPadding) {
  TIXMask m;
  m.AllocateBits(6, 4, 8);
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_FALSE(m.IsPointInside(0, 0));  // no plane yet
  m.Fill(255);
  EXPECT_TRUE(m.Full());
  EXPECT_TRUE(m.IsEmpty());  // Fill leaves the box alone
  m.SetPixel(2, 1, 0);
  EXPECT_FALSE(m.Full());
  m.Fill(0);
  EXPECT_FALSE(m.Full());
  m.Fill(255);
  m.Empty();
  EXPECT_FALSE(m.Full());
  EXPECT_EQ(Show(m), Picture(4, "......"));

  // Ten pixels set in every row of a 1-bit mask: full, whatever the padding bits hold.
  TIXMask bw;
  bw.AllocateBits(10, 3, 1);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) bw.SetPixel(x, y, 1);
    EXPECT_EQ(bw.GetScanLine(y)[1], 0xC0);
  }
  bw.SyncFull();
  EXPECT_TRUE(bw.Full());
  bw.SetPixel(9, 2, 0);
  bw.SyncFull();
  EXPECT_FALSE(bw.Full());
  // Padding bits set by Fill do not count as selected pixels.
  bw.Fill(255);
  for (int x = 0; x < 10; ++x) bw.SetPixel(x, 1, 0);
  for (int y : {0, 2})
    for (int x = 0; x < 10; ++x) bw.SetPixel(x, y, 0);
  bw.SyncRect();
  EXPECT_TRUE(bw.IsEmpty());
  EXPECT_EQ(bw.GetPixel(3, 0), 0);
  EXPECT_EQ(bw.GetPixel(-1, 0), 0);
  bw.SetPixel(3, 0, 1);
  EXPECT_EQ(bw.GetPixel(3, 0), 0x10);  // the bit's weight
  EXPECT_TRUE(bw.IsPointInside(3, 0));
}

TEST(MaskPixels, WritesKnownAnswers) {
  struct Case {
    const char* name;
    int bits;
    void (*draw)(TIXMask&);
    Picture want;
    Box box;
  };
  const Case cases[] = {
      {"SetPixel 0 clears without shrinking the box", 1,
       [](TIXMask& m) {
         m.SetPixel(1, 1, 1);
         m.SetPixel(4, 2, 1);
         m.SetPixel(4, 2, 0);
       },
       {"......", ".#....", "......"},
       {1, 1, 4, 2}},
      {"SetRectangle with Alpha 0 clears and still widens the box", 8,
       [](TIXMask& m) {
         m.SetRectangle(0, 0, 5, 2, 255);
         m.Empty();
         m.SetPixel(0, 0, 255);
         m.SetRectangle(2, 1, 9, 9, 0);
       },
       {"#.....", "......", "......"},
       {0, 0, 5, 2}},
      {"rows above the mask land on row 0", 8, [](TIXMask& m) { m.SetRectangle(Rect(1, -4, 2, -1), 255); },
       {".##...", "......", "......"},
       {1, 0, 2, 0}},
      {"1-bit: Alpha 1 selects", 1, [](TIXMask& m) { m.SetRectangle(-3, 1, 3, 1, 1); },
       {"......", "####..", "......"},
       {0, 1, 3, 1}},
      {"1-bit: Alpha 255 clears", 1,
       [](TIXMask& m) {
         m.SetRectangle(0, 0, 5, 2, 1);
         m.SetRectangle(1, 1, 4, 1, 255);
       },
       {"######", "#....#", "######"},
       {0, 0, 5, 2}},
      {"8-bit partial values", 8, [](TIXMask& m) { m.SetRectangle(2, 0, 3, 2, 8 * 17); },
       {"..88..", "..88..", "..88.."},
       {2, 0, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIXMask m;
    m.AllocateBits(6, 3, c.bits);
    c.draw(m);
    EXPECT_EQ(Show(m), c.want);
    EXPECT_EQ(BoxOf(m), c.box);
  }
}

TEST(MaskShapes, EllipseKnownAnswersAndLimits) {
  TIXMask m;
  m.AllocateBits(11, 9, 8);
  m.SetEllipse(5, 4, 10, 8, 255);
  const Picture want = {
      "...#####...",
      "..#######..",
      ".#########.",
      "###########",
      "###########",
      "###########",
      ".#########.",
      "..#######..",
      "...#####...",
  };
  EXPECT_EQ(Show(m), want);
  EXPECT_EQ(BoxOf(m), (Box{0, 0, 10, 8}));

  // Centre above the mask: the widest span, from the centre row, lands on row 0.
  m.AllocateBits(11, 4, 8);
  m.SetEllipse(5, -1, 10, 8, 255);
  EXPECT_EQ(Show(m)[0], "###########");
  EXPECT_EQ(BoxOf(m), (Box{0, 0, 10, 3}));

  // Half-axes of 0 make the centre pixel (the stepping loops never advance there).
  for (int size : {0, 1}) {
    m.AllocateBits(3, 3, 1);
    m.SetEllipse(1, 1, size, size, 1);
    EXPECT_EQ(Show(m), (Picture{"...", ".#.", "..."}));
  }

  // Large enough for 2b²a to leave 32 bits (about 2050 across): full extent, symmetric.
  m.AllocateBits(3001, 3001, 8);
  m.SetEllipse(1500, 1500, 3000, 3000, 255);
  EXPECT_EQ(m.GetPixel(0, 1500), 255);
  EXPECT_EQ(m.GetPixel(3000, 1500), 255);
  EXPECT_EQ(m.GetPixel(1500, 0), 255);
  EXPECT_EQ(m.GetPixel(1500, 3000), 255);
  EXPECT_EQ(m.GetPixel(1500, 1500), 255);
  EXPECT_EQ(m.GetPixel(40, 40), 0);
  for (int y = 0; y < 3001; y += 97)
    for (int x = 0; x < 3001; x += 89) ASSERT_EQ(m.GetPixel(x, y), m.GetPixel(3000 - x, 3000 - y)) << x << "," << y;
}

TEST(MaskShapes, PolygonKnownAnswers) {
  const TPoint sep{TIXMask::kPolygonSeparator, 0};
  struct Case {
    const char* name;
    std::vector<TPoint> points;
    Picture want;
    Box box;
  };
  const Case cases[] = {
      {"rectangle: right and bottom edges excluded",
       {{1, 1}, {5, 1}, {5, 4}, {1, 4}},
       {"........", ".####...", ".####...", ".####...", "........", "........", "........", "........"},
       {1, 1, 4, 3}},
      {"triangle of slope 1",
       {{0, 0}, {8, 0}, {0, 8}},
       {"########", "#######.", "######..", "#####...", "####....", "###.....", "##......", "#......."},
       {0, 0, 7, 7}},
      {"triangle of slope 1/2",
       {{0, 0}, {4, 0}, {0, 8}},
       {"####....", "####....", "###.....", "###.....", "##......", "##......", "#.......", "#......."},
       {0, 0, 3, 7}},
      {"bow tie: crossing edges swap",
       {{0, 0}, {8, 8}, {8, 0}, {0, 8}},
       {"........", "#......#", "##....##", "###..###", "########", "###..###", "##....##", "#......#"},
       {0, 0, 7, 7}},
      {"two polygons in one call",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, sep, {5, 5}, {8, 5}, {8, 8}, {5, 8}},
       {"##......", "##......", "........", "........", "........", ".....###", ".....###", ".....###"},
       {0, 0, 7, 7}},
      {"a trailing separator keeps the selection",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, sep},
       {"##......", "##......", "........", "........", "........", "........", "........", "........"},
       {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIXMask m;
    m.AllocateBits(8, 8, 1);
    m.DrawPolygon(1, c.points, int(c.points.size()));
    EXPECT_EQ(Show(m), c.want);
    EXPECT_EQ(BoxOf(m), c.box);
  }

  // Nothing drawn cancels the selection: its box is emptied, the pixels stay.
  for (const std::vector<TPoint>& points :
       {std::vector<TPoint>{{1, 1}, {6, 6}}, std::vector<TPoint>{{0, 0}, {4, 0}, {4, 4}, sep, {1, 1}, {6, 6}}}) {
    TIXMask m;
    m.AllocateBits(8, 8, 8);
    m.SetRectangle(2, 2, 3, 3, 255);
    m.DrawPolygon(255, points, int(points.size()));
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetPixel(2, 2), 255);
  }
  // The count limits the points used; a whole-mask polygon makes the mask full.
  TIXMask m;
  m.AllocateBits(4, 4, 8);
  m.DrawPolygon(255, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {9, 9}}, 4);
  EXPECT_TRUE(m.Full());
}

TEST(MaskSelection, RectNegativeIntersect) {
  TIXMask m;
  Draw(m, 8, {"......", "..55..", "..55..", "......"});
  m.SyncRect();
  EXPECT_EQ(BoxOf(m), (Box{2, 1, 3, 2}));
  // Partly selected pixels become unselected, not 255 minus their value.
  m.Negative(255);
  EXPECT_EQ(Show(m), (Picture{"######", "##..##", "##..##", "######"}));
  EXPECT_EQ(BoxOf(m), (Box{0, 0, 5, 3}));
  EXPECT_FALSE(m.Full());

  // All 128 and boxed by SyncRect: everything goes to 0 and the box is emptied.
  m.AllocateBits(5, 3, 8);
  m.Fill(128);
  m.SyncRect();
  m.Negative(255);
  EXPECT_EQ(Show(m), Picture(3, "....."));
  EXPECT_TRUE(m.IsEmpty());

  // An empty box: nothing changes, not even the pixels.
  m.Fill(255);
  m.Negative(255);
  EXPECT_EQ(m.GetPixel(2, 2), 255);

  TIXMask bw;
  Draw(bw, 1, {"..........", ".########.", ".########.", ".........."});
  bw.SyncRect();
  bw.Negative(1);
  EXPECT_EQ(Show(bw), (Picture{"##########", "#........#", "#........#", "##########"}));

  Draw(bw, 1, {"..........", ".########.", ".########.", ".........."});
  bw.Intersect(3, 0, 20, 1);
  EXPECT_EQ(Show(bw), (Picture{"..........", "...######.", "..........", ".........."}));
  EXPECT_EQ(BoxOf(bw), (Box{3, 1, 8, 1}));
  EXPECT_FALSE(bw.Full());
  Draw(bw, 1, {"####", "####"});
  bw.Intersect(0, 0, 3, 1);
  EXPECT_TRUE(bw.Full());
}

TEST(MaskSelection, CombineWithAlpha) {
  TIXBitmap alpha(3, 2, ix8g);
  const std::uint8_t a[2][3] = {{0, 100, 255}, {30, 0, 200}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) alpha.SetPixels_ix8(x, y, a[y][x]);
  // The alpha image lies at (3, -1): its top row and right column fall outside.
  TIXMask m;
  Draw(m, 8, {"#####", "#####"});
  m.SyncRect();
  m.CombineWithAlpha(&alpha, 3, -1, true);
  EXPECT_EQ(m.GetPixel(3, 0), 30);
  EXPECT_EQ(m.GetPixel(4, 0), 0);
  EXPECT_EQ(Show(m)[1], "#####");
  EXPECT_EQ(BoxOf(m), (Box{0, 0, 4, 1}));

  TIXMask bw;
  Draw(bw, 1, {"###", "###"});
  bw.CombineWithAlpha(&alpha, 0, 0, true);
  EXPECT_EQ(Show(bw), (Picture{".##", "#.#"}));
  EXPECT_FALSE(bw.Full());
  // Only 8-bit alpha images take part.
  TIXBitmap rgb(3, 2, ix24RGB);
  rgb.Fill(0);
  Draw(bw, 1, {"###", "###"});
  bw.SetFull(false);
  bw.CombineWithAlpha(&rgb, 0, 0, true);
  EXPECT_EQ(Show(bw), (Picture{"###", "###"}));
  EXPECT_FALSE(bw.Full());  // not even SyncFull ran
}

TEST(MaskSelection, TranslateBitmap) {
  for (int bits : {1, 8}) {
    SCOPED_TRACE(bits);
    // Without CutSel the offset shrinks until the box fits: 10 from the edge, 50 asked.
    TIXMask m;
    m.AllocateBits(40, 3, bits);
    m.SetRectangle(20, 1, 29, 1, bits == 1 ? 1 : 255);
    int ox = 50, oy = 0;
    m.TranslateBitmap(ox, oy, false);
    EXPECT_EQ(ox, 10);
    EXPECT_EQ(Show(m)[1], std::string(30, '.') + std::string(10, '#'));
    EXPECT_EQ(BoxOf(m), (Box{30, 1, 39, 1}));

    // With CutSel the offset stays and what leaves the mask is cut off.
    Draw(m, bits, {"..........", ".####.....", ".#..#.....", ".####....."});
    m.SyncRect();
    ox = 7;
    oy = -1;
    m.TranslateBitmap(ox, oy, true);
    EXPECT_EQ(ox, 7);
    EXPECT_EQ(oy, -1);
    EXPECT_EQ(Show(m), (Picture{"........##", "........#.", "........##", ".........."}));
    EXPECT_EQ(BoxOf(m), (Box{8, 0, 9, 2}));

    // An empty box is first found by SyncRect; odd offsets move single bits.
    Draw(m, bits, {"#.#...", "......"});
    m.SetX1(kNone);
    m.SetY1(kNone);
    m.SetX2(0);
    m.SetY2(0);
    ox = 3;
    oy = 1;
    m.TranslateBitmap(ox, oy, false);
    EXPECT_EQ(Show(m), (Picture{"......", "...#.#"}));

    // Everything cut away: the mask is empty.
    Draw(m, bits, {"##....", "......"});
    m.SyncRect();
    ox = -5;
    oy = 0;
    m.TranslateBitmap(ox, oy, true);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(Show(m), Picture(2, "......"));

    // Offsets at the ends of the integer range.
    for (bool cut : {false, true}) {
      Draw(m, bits, {"......", ".##..."});
      m.SyncRect();
      ox = INT32_MIN;
      oy = INT32_MAX;
      m.TranslateBitmap(ox, oy, cut);
      EXPECT_EQ(Show(m), (cut ? Picture(2, "......") : Picture{"......", "##...."}));
    }
  }
}

namespace {
// Source and destination of one pixel format; the source's bytes are coded by position.
struct ImagePair {
  TIXBitmap src, dst;
  ImagePair(int w, int h, TIXPixelFormat pf) : src(w, h, pf), dst(w, h, pf) {
    for (int y = 0; y < h; ++y) {
      std::uint8_t* s = src.GetScanLine(y);
      for (std::int64_t i = 0; i < src.RowLen(); ++i) s[i] = std::uint8_t(0x5A ^ (i * 7 + y * 31 + 1));
      std::memset(dst.GetScanLine(y), 0, std::size_t(dst.RowLen()));
    }
  }
};
bool PixelEq(TIXBitmap& a, int ax, int ay, TIXBitmap& b, int bx, int by) {
  if (a.PixelFormat() == ix1g) return a.GetPixels_ix1g(ax, ay) == b.GetPixels_ix1g(bx, by);
  const int n = a.BitCount() / 8;
  return std::memcmp(a.GetScanLine(ay) + ax * n, b.GetScanLine(by) + bx * n, std::size_t(n)) == 0;
}
}  // namespace

TEST(MaskCopy, OneBitMaskCopiesSelectedPixelsOfEachFormat) {
  const struct {
    TIXPixelFormat pf;
    bool copied;
  } formats[] = {{ix1g, true},  {ix8p, true},    {ix8g, true},    {ix16g, true},     {ix24RGB, true},
                 {ix32f, true}, {ixCMYK, true},  {ix48RGB, true}, {ixCIELab, true}, {ix32RGB, false}};
  TIXMask m;
  Draw(m, 1, {"..........", ".###......", ".#.#......", "......#..."});
  m.SyncRect();
  for (const auto& f : formats) {
    SCOPED_TRACE(int(f.pf));
    ImagePair p(10, 4, f.pf);
    TIXBitmap blank(10, 4, f.pf);
    for (int y = 0; y < 4; ++y) std::memset(blank.GetScanLine(y), 0, std::size_t(blank.RowLen()));
    m.CopyIXBitmap(&p.dst, &p.src, false, false, false);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool from = f.copied && m.GetPixel(x, y) != 0;
        ASSERT_TRUE(PixelEq(p.dst, x, y, from ? p.src : blank, x, y)) << x << "," << y;
      }
    EXPECT_FALSE(p.dst.HasAlphaChannel());
  }
  // Pairs of different formats copy nothing.
  TIXBitmap g(10, 4, ix8g), c(10, 4, ix24RGB);
  g.Fill(7);
  c.Fill(0);
  m.CopyIXBitmap(&c, &g, false, false, false);
  EXPECT_TRUE(c.IsAllBlack());
}

TEST(MaskCopy, EightBitMaskBlends) {
  // d += floor((s - d) x m / 256): 255 stops one step short upward, reaches s downward.
  const struct {
    int m, s, d, want;
  } cases[] = {{255, 200, 100, 199}, {255, 100, 200, 100}, {128, 200, 100, 150},
               {128, 100, 201, 150}, {1, 255, 0, 0},       {0, 255, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "m=" << c.m << " s=" << c.s << " d=" << c.d);
    TIXMask m;
    m.AllocateBits(2, 1, 8);
    m.SetPixel(1, 0, c.m);
    m.SetPixel(0, 0, 255);
    TIXBitmap s(2, 1, ix24RGB), d(2, 1, ix24RGB), gs(2, 1, ix8g), gd(2, 1, ix8g);
    s.SetPixels_ix24RGB(1, 0, IXMakeRGB(std::uint8_t(c.s), std::uint8_t(c.s), 0));
    d.SetPixels_ix24RGB(1, 0, IXMakeRGB(std::uint8_t(c.d), std::uint8_t(c.d), 0));
    gs.SetPixels_ix8(1, 0, std::uint8_t(c.s));
    gd.SetPixels_ix8(1, 0, std::uint8_t(c.d));
    m.CopyIXBitmap(&d, &s, false, false, false);
    m.CopyIXBitmap(&gd, &gs, false, false, false);
    EXPECT_EQ(d.GetPixels_ix24RGB(1, 0).r, c.want);
    EXPECT_EQ(d.GetPixels_ix24RGB(1, 0).b, 0);
    EXPECT_EQ(gd.GetPixels_ix8(1, 0), c.want);
  }
  TIXMask m;
  Draw(m, 8, {"1#8."});
  m.SyncRect();
  // 1-bit images take the bit wherever the mask is not 0; 16-bit gray is not blended.
  TIXBitmap bs(4, 1, ix1g), bd(4, 1, ix1g), ws(4, 1, ix16g), wd(4, 1, ix16g);
  bs.Fill(1);
  bd.Fill(0);
  ws.Fill(1);
  wd.Fill(0);
  m.CopyIXBitmap(&bd, &bs, false, false, false);
  m.CopyIXBitmap(&wd, &ws, false, false, false);
  EXPECT_EQ(std::string() + char('0' + bd.GetPixels_ix1g(0, 0)) + char('0' + bd.GetPixels_ix1g(1, 0)) +
                char('0' + bd.GetPixels_ix1g(2, 0)) + char('0' + bd.GetPixels_ix1g(3, 0)),
            "1110");
  EXPECT_EQ(wd.GetPixels_ix16g(1, 0), 0);
  // Palette indices cannot be mixed: from half selection up the source index is taken.
  TIXBitmap ps(4, 1, ix8p), pd(4, 1, ix8p);
  for (int x = 0; x < 4; ++x) {
    ps.SetPixels_ix8(x, 0, 200);
    pd.SetPixels_ix8(x, 0, 10);
  }
  m.CopyIXBitmap(&pd, &ps, false, false, false);
  EXPECT_EQ(pd.GetPixels_ix8(0, 0), 10);
  EXPECT_EQ(pd.GetPixels_ix8(1, 0), 200);
  EXPECT_EQ(pd.GetPixels_ix8(2, 0), 200);
  EXPECT_EQ(pd.GetPixels_ix8(3, 0), 10);
}

TEST(MaskCopy, BoxSizedImagesAndClipping) {
  TIXMask m;
  Draw(m, 1, {"......", "..##..", "..#...", "......"});
  m.SyncRect();
  // dstonlymask: Dest holds only the box (2 x 2).
  ImagePair whole(6, 4, ix24RGB);
  TIXBitmap box(2, 2, ix24RGB);
  box.Fill(0);
  m.CopyIXBitmap(&box, &whole.src, true, false, false);
  EXPECT_TRUE(PixelEq(box, 0, 0, whole.src, 2, 1));
  EXPECT_TRUE(PixelEq(box, 1, 0, whole.src, 3, 1));
  EXPECT_TRUE(PixelEq(box, 0, 1, whole.src, 2, 2));
  EXPECT_EQ(box.GetPixels_ix24RGB(1, 1).r, 0);
  // srconlymask: the box-sized image goes back into the selected pixels.
  m.CopyIXBitmap(&whole.dst, &box, false, true, false);
  for (auto [x, y] : {std::pair{2, 1}, {3, 1}, {2, 2}}) EXPECT_TRUE(PixelEq(whole.dst, x, y, whole.src, x, y));
  EXPECT_EQ(whole.dst.GetPixels_ix24RGB(3, 2).r, 0);

  // A box larger than the images: only pixels inside both are touched.
  TIXMask big;
  big.AllocateBits(50, 50, 8);
  big.SetRectangle(0, 0, 49, 49, 255);
  TIXBitmap s(7, 3, ix24RGB), d(4, 9, ix24RGB);
  s.Fill(0xFFFFFF);
  d.Fill(0);
  big.CopyIXBitmap(&d, &s, false, false, true);
  big.CopyIXBitmap(&d, &s, true, true, true);
  EXPECT_EQ(d.GetPixels_ix24RGB(3, 2).r, 254);
  EXPECT_EQ(d.GetPixels_ix24RGB(3, 3).r, 0);
  TBitmap vs, vd;
  vs.SetPixelFormat(pf24bit);
  vs.SetSize(3, 3);
  vd.SetPixelFormat(pf24bit);
  vd.SetSize(2, 5);
  std::memset(vs.ScanLine(0), 0xFF, 9);
  big.CopyBitmap(&vd, &vs, false, false);
  EXPECT_EQ(vd.ScanLine(0)[5], 254);
}

TEST(MaskCopy, AlphaThroughTheMask) {
  TIXMask m;
  Draw(m, 8, {"#8.", "##."});
  m.SyncRect();
  // Formats that copy no pixels still get their alpha written.
  TIXBitmap s(3, 2, ix32RGB), d(3, 2, ix32RGB);
  s.Fill(0xFFFFFF);
  d.Fill(0);
  s.SetAlpha(0, 0, 100);
  s.SetAlpha(1, 0, 200);
  m.CopyIXBitmap(&d, &s, false, false, true);
  EXPECT_EQ(d.GetPixels_ix32RGB(0, 0).r, 0);
  ASSERT_TRUE(d.HasAlphaChannel());
  EXPECT_EQ(d.GetAlpha(0, 0), 100);
  EXPECT_EQ(d.GetAlpha(1, 0), 8 * 17);  // min(200, mask)
  EXPECT_EQ(d.GetAlpha(0, 1), 255);
  EXPECT_EQ(d.GetAlpha(2, 0), 255);  // outside the box: left alone
  EXPECT_FALSE(d.AlphaChannel()->Full());

  // A source without alpha counts as opaque; unselected box pixels become transparent.
  TIXMask bw;
  Draw(bw, 1, {"#.", "##"});
  bw.SyncRect();
  TIXBitmap g(2, 2, ix8g), gd(2, 2, ix8g);
  g.Fill(9);
  gd.Fill(0);
  bw.CopyIXBitmapAlpha(&gd, &g, false, false);
  EXPECT_EQ(gd.GetAlpha(0, 0), 255);
  EXPECT_EQ(gd.GetAlpha(1, 0), 0);
  EXPECT_EQ(gd.GetAlpha(1, 1), 255);
  EXPECT_FALSE(g.HasAlphaChannel());
}

TEST(MaskCopy, PlatformBitmaps) {
  TIXMask m;
  Draw(m, 8, {"#8..", "..#."});
  m.SyncRect();
  TBitmap s, d;
  for (TBitmap* b : {&s, &d}) {
    b->SetPixelFormat(pf24bit);
    b->SetSize(4, 2);
  }
  for (int y = 0; y < 2; ++y) {
    std::memset(s.ScanLine(y), 200, 12);
    std::memset(d.ScanLine(y), 100, 12);
  }
  m.CopyBitmap(&d, &s, false, false);
  EXPECT_EQ(d.ScanLine(0)[0], 199);
  EXPECT_EQ(d.ScanLine(0)[3], 100 + (100 * 136 >> 8));
  EXPECT_EQ(d.ScanLine(0)[6], 100);
  EXPECT_EQ(d.ScanLine(1)[6], 199);

  TBitmap bs, bd;
  for (TBitmap* b : {&bs, &bd}) {
    b->SetPixelFormat(pf1bit);
    b->SetSize(4, 2);
  }
  bs.ScanLine(0)[0] = 0xF0;
  bs.ScanLine(1)[0] = 0xF0;
  m.CopyBitmap(&bd, &bs, false, false);
  EXPECT_EQ(bd.ScanLine(0)[0], 0xC0);
  EXPECT_EQ(bd.ScanLine(1)[0], 0x20);
  // Mixed formats do nothing.
  m.CopyBitmap(&d, &bs, false, false);
  EXPECT_EQ(d.ScanLine(0)[9], 100);
}

TEST(MaskGeometry, ResampleResizeAssign) {
  TIXMask m;
  Draw(m, 1, {"#.#.", "....", ".#.#", "...."});
  m.SyncRect();
  m.SetFull(true);  // copied as it stands
  auto half = m.CreateResampledMask(2, 2);
  EXPECT_EQ(half->BitsPerPixel(), 1);
  // Columns and rows 0 and 2 of the source.
  EXPECT_EQ(Show(*half), (Picture{"##", ".."}));
  EXPECT_EQ(BoxOf(*half), (Box{0, 0, 1, 1}));
  EXPECT_TRUE(half->Full());

  TIXMask g;
  Draw(g, 8, {"12", "34"});
  g.SyncRect();
  auto twice = g.CreateResampledMask(4, 3);
  EXPECT_EQ(Show(*twice), (Picture{"1122", "1122", "3344"}));

  // Resize keeps the top-left overlap and brings the box inside.
  Draw(g, 8, {"1234", "5678", "9###"});
  g.SyncRect();
  g.Resize(2, 2);
  EXPECT_EQ(Show(g), (Picture{"12", "56"}));
  EXPECT_EQ(BoxOf(g), (Box{0, 0, 1, 1}));
  g.Resize(3, 3);
  EXPECT_EQ(Show(g), (Picture{"12.", "56.", "..."}));  // what the shrink cut off stays gone
  TIXMask bw;
  Draw(bw, 1, {"##########"});
  bw.Resize(3, 1);
  bw.Resize(10, 1);
  EXPECT_EQ(Show(bw)[0], "###.......");

  TIXMask copy;
  copy.Assign(&g);
  EXPECT_EQ(Show(copy), Show(g));
  EXPECT_EQ(BoxOf(copy), BoxOf(g));
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Width(), 3);
}

namespace {
// A 24-bit platform bitmap of one grey value (the class cannot be copied or moved).
void Canvas(TBitmap& b, int w, int h, std::uint8_t v) {
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) std::memset(b.ScanLine(y), v, std::size_t(w) * 3);
}
// One character per pixel: the value of its blue byte mapped through a legend.
Picture ShowCanvas(TBitmap& b, char (*legend)(const std::uint8_t*)) {
  Picture out;
  for (int y = 0; y < b.Height(); ++y) {
    std::string row;
    for (int x = 0; x < b.Width(); ++x) row += legend(b.ScanLine(y) + x * 3);
    out.push_back(row);
  }
  return out;
}
}  // namespace

TEST(MaskDisplay, OutlineOuterAndInvert) {
  TIXMask m;
  Draw(m, 1, {"..........", "..........", "..#####...", "..#####...", "..#####...", "..#####...",
              "..........", ".........."});
  m.SyncRect();

  // 1:1 outline: only the ring of the selection, in dashes of four.
  TBitmap c;
  Canvas(c, 10, 8, 0);
  TRect inner;
  m.DrawOutline(&c, 0, 0, 10, 8, 0, 0, 10, 8, 0, 0x0000FF, 0xFF0000, &inner);
  auto dash = [](const std::uint8_t* p) { return p[2] == 255 ? 'r' : p[0] == 255 ? 'b' : '.'; };
  EXPECT_EQ(ShowCanvas(c, dash), (Picture{"..........", "..........", "..rrrrb...", "..r...b...", "..r...b...",
                                          "..rbbbb...", "..........", ".........."}));
  EXPECT_EQ(inner.Left, 3);
  EXPECT_EQ(inner.Top, 3);
  EXPECT_EQ(inner.Right, 7);
  EXPECT_EQ(inner.Bottom, 6);
  // The dashes move with the counter.
  TBitmap c2;
  Canvas(c2, 10, 8, 0);
  m.DrawOutline(&c2, 0, 0, 10, 8, 0, 0, 10, 8, 4, 0x0000FF, 0xFF0000, nullptr);
  EXPECT_EQ(ShowCanvas(c2, dash)[2], "..bbbbr...");

  // Marking the outside: a checkerboard, or the colour blended in.
  TBitmap o;
  Canvas(o, 10, 8, 200);
  m.DrawOuter(&o, 0, 0, 10, 8, 0, 0, 10, 8, -1, 0);
  auto gray = [](const std::uint8_t* p) { return p[0] == 97 ? 'x' : p[0] == 200 ? '.' : '?'; };
  EXPECT_EQ(ShowCanvas(o, gray), (Picture{"x.x.x.x.x.", ".x.x.x.x.x", "x.......x.", ".x.....x.x", "x.......x.",
                                          ".x.....x.x", "x.x.x.x.x.", ".x.x.x.x.x"}));
  TBitmap blend;
  Canvas(blend, 10, 8, 200);
  m.DrawOuter(&blend, 0, 0, 10, 8, 0, 0, 10, 8, 51, 0x000000);
  EXPECT_EQ(blend.ScanLine(0)[0], 160);  // trunc(0.2 x 0 + 0.8 x 200)
  EXPECT_EQ(blend.ScanLine(3)[9], 200);
  // A destination starting above the bitmap skips the mask rows it would show there.
  TBitmap shifted;
  Canvas(shifted, 10, 8, 200);
  m.DrawOuter(&shifted, 0, -2, 10, 10, 0, 0, 10, 10, 255, 0x000000);
  EXPECT_EQ(shifted.ScanLine(0)[3 * 3], 200);  // mask row 2 is selected at column 3
  EXPECT_EQ(shifted.ScanLine(4)[3 * 3], 0);    // mask row 6 is not

  // Inverting, stretched twice in width.
  TBitmap inv;
  Canvas(inv, 20, 8, 0x30);
  m.InvertCanvas(&inv, 0, 0, 20, 8, 0, 0, 10, 8);
  EXPECT_EQ(inv.ScanLine(2)[3 * 3], 0x30);
  EXPECT_EQ(inv.ScanLine(2)[4 * 3], 0xCF);
  EXPECT_EQ(inv.ScanLine(2)[13 * 3], 0xCF);
  EXPECT_EQ(inv.ScanLine(2)[14 * 3], 0x30);
  // 8-bit masks do not invert.
  TIXMask g;
  Draw(g, 8, {"##", "##"});
  g.SyncRect();
  TBitmap none;
  Canvas(none, 2, 2, 0x30);
  g.InvertCanvas(&none, 0, 0, 2, 2, 0, 0, 2, 2);
  EXPECT_EQ(none.ScanLine(0)[0], 0x30);
}
