// Thin lines of the plain canvas: the runs it lays down, cut to the bitmap, hit the
// very pixels of a step-by-step walk along the whole line, dashes included, and a
// line of any length costs only what it draws; many segments go through one pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdraw.h"
#include "imaging/container/ixvcl.h"

namespace {

// The walk the platform's thin lines take: one pixel per step along the longer
// axis, the last point left out, the dash phase running on across the points.
std::vector<bool> Walk(const std::vector<TPoint>& pts, const std::vector<int>& dashes, int w, int h) {
  std::vector<bool> on(std::size_t(w) * h, false);
  int period = 0;
  for (int d : dashes) period += d;
  long long phase = 0;
  for (std::size_t s = 0; s + 1 < pts.size(); ++s) {
    const long long x1 = pts[s].X, y1 = pts[s].Y, x2 = pts[s + 1].X, y2 = pts[s + 1].Y;
    const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1), sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long long err = (dx > dy ? dx : -dy) / 2, x = x1, y = y1;
    for (long long i = 0; i < std::max(dx, dy); ++i, ++phase) {
      bool drawn = true;
      if (period > 0) {
        long long p = phase % period;
        for (std::size_t k = 0; k < dashes.size(); ++k) {
          if (p < dashes[k]) {
            drawn = k % 2 == 0;
            break;
          }
          p -= dashes[k];
        }
      }
      if (drawn && x >= 0 && y >= 0 && x < w && y < h) on[std::size_t(y) * w + std::size_t(x)] = true;
      const long long e2 = err;
      if (e2 > -dx) {
        err -= dy;
        x += sx;
      }
      if (e2 < dy) {
        err += dx;
        y += sy;
      }
    }
  }
  return on;
}

std::vector<bool> Drawn(const std::vector<TPoint>& pts, TPenStyle style, int w, int h) {
  TIXBitmap b(w, h, ix24RGB);
  b.Fill(0xFFFFFF);
  TCanvas* c = b.Canvas();
  c->Pen()->SetColor(0);
  c->Pen()->SetStyle(style);
  c->Polyline(pts);
  std::vector<bool> on(std::size_t(w) * h, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) on[std::size_t(y) * w + std::size_t(x)] = b.GetPixels(x, y).r == 0;
  return on;
}

}  // namespace

TEST(ThinLines, RunsCutToTheBitmapHitTheWalksPixels) {
  const int w = 37, h = 23;
  const struct {
    TPenStyle style;
    std::vector<int> dashes;
  } pens[] = {{psSolid, {}}, {psDash, {18, 6}}, {psDot, {3, 3}}, {psDashDot, {9, 6, 3, 6}}};
  std::mt19937 rng(7);
  // Ends inside, near and far outside the bitmap, in every direction.
  const int spans[] = {30, 80, 400, 200000};
  for (int span : spans) {
    std::uniform_int_distribution<int> at(-span, span + 40);
    for (int n = 0; n < 60; ++n) {
      std::vector<TPoint> pts;
      for (int k = 0; k < 3; ++k) pts.push_back(TPoint{at(rng), at(rng)});
      if (n % 5 == 0) pts[1].Y = pts[0].Y;  // horizontal and vertical ones too
      if (n % 7 == 0) pts[2].X = pts[1].X;
      for (const auto& pen : pens) {
        SCOPED_TRACE(std::to_string(pts[0].X) + "," + std::to_string(pts[0].Y) + " " + std::to_string(pts[1].X) +
                     "," + std::to_string(pts[1].Y) + " " + std::to_string(pts[2].X) + "," +
                     std::to_string(pts[2].Y) + " style " + std::to_string(int(pen.style)));
        ASSERT_EQ(Drawn(pts, pen.style, w, h), Walk(pts, pen.dashes, w, h));
      }
    }
  }
}

TEST(ThinLines, LinesAcrossTheWholeCoordinateRange) {
  // Billions of steps, nearly all off the bitmap: only the few on it are visited
  // (a walk over the rest would take minutes) and no step count overflows.
  const int w = 16, h = 12;
  auto row = Drawn({TPoint{INT_MIN, 5}, TPoint{INT_MAX, 5}}, psSolid, w, h);
  for (int x = 0; x < w; ++x) EXPECT_TRUE(row[std::size_t(5) * w + std::size_t(x)]) << x;
  auto column = Drawn({TPoint{3, INT_MAX}, TPoint{3, INT_MIN}}, psDot, w, h);
  int dots = 0;
  for (int y = 0; y < h; ++y) dots += column[std::size_t(y) * w + 3];
  EXPECT_EQ(dots, 6);  // three on, three off
  // Corner to corner of the plane: the diagonal through the origin.
  auto diagonal = Drawn({TPoint{INT_MIN + 1, INT_MIN + 1}, TPoint{INT_MAX, INT_MAX}}, psSolid, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(diagonal[std::size_t(y) * w + std::size_t(x)], x == y) << x << "," << y;
  auto none = Drawn({TPoint{INT_MIN, INT_MIN}, TPoint{INT_MIN, INT_MAX}}, psSolid, w, h);
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
}

TEST(ThinLines, SegmentsInOnePassLookAsDrawnOneByOne) {
  // Crossing strokes: in copy mode the pass paints each pixel once, which looks
  // the same; in XOR mode a crossing pixel flips twice, so the strokes go one by one.
  const int w = 40, h = 30;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> at(-20, 60);
  std::vector<std::pair<TPoint, TPoint>> segments;
  for (int n = 0; n < 40; ++n) segments.emplace_back(TPoint{at(rng), at(rng)}, TPoint{at(rng), at(rng)});
  for (TPenMode mode : {pmCopy, pmXor}) {
    TIXBitmap one(w, h, ix24RGB), all(w, h, ix24RGB);
    for (TIXBitmap* b : {&one, &all}) {
      b->Fill(0xFFFFFF);
      b->Canvas()->Pen()->SetColor(0x123456);
      b->Canvas()->Pen()->SetMode(mode);
    }
    for (const auto& [from, to] : segments) {
      one.Canvas()->MoveTo(from.X, from.Y);
      one.Canvas()->LineTo(to.X, to.Y);
    }
    IXStrokeSegments(*all.Canvas(), segments);
    EXPECT_EQ(all.Canvas()->PenPos().X, segments.back().second.X);
    EXPECT_EQ(all.Canvas()->PenPos().Y, segments.back().second.Y);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TRGB a = one.GetPixels(x, y), b = all.GetPixels(x, y);
        ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << "mode " << int(mode) << " at " << x << "," << y;
      }
  }
}
