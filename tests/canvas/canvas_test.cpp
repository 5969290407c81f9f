// The image canvases: shapes against ImageMagick's -draw, text in several scripts,
// the smooth canvas's loader, pens and brushes, and canvases of images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdraw.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixsettings.h"
#include "tests/codecs/codec_fixture.h"


using codectest::ScratchDir;

namespace {
constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

TRGB Px(TIXBitmap& b, int x, int y) { return b.GetPixels(x, y); }
bool Same(TRGB a, TRGB b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// A white ix24RGB image whose canvas has a red brush and a blue pen of width 1.
std::unique_ptr<TIXBitmap> Sheet(int w, int h) {
  auto b = std::make_unique<TIXBitmap>(w, h, ix24RGB);
  b->Fill(kWhite);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(kRed);
  c->Pen()->SetColor(kBlue);
  return b;
}

// Pixels that differ from ImageMagick's drawing, split by whether some
// neighbour differs between the two pictures' colours (an edge) or not.
struct TDiff {
  int interior = 0, edge = 0;
};
TDiff Compare(TIXBitmap& mine, const std::vector<std::uint8_t>& ref) {
  TDiff d;
  const int w = mine.Width(), h = mine.Height();
  auto refPx = [&](int x, int y) {
    const std::uint8_t* p = &ref[(std::size_t(y) * w + x) * 3];
    return IXMakeRGB(p[0], p[1], p[2]);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (Same(Px(mine, x, y), refPx(x, y))) continue;
      bool nearEdge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          if (!Same(refPx(nx, ny), refPx(x, y)) || !Same(Px(mine, nx, ny), Px(mine, x, y))) nearEdge = true;
        }
      ++(nearEdge ? d.edge : d.interior);
    }
  return d;
}
}  // namespace

TEST(Canvas, ShapesMatchImageMagickDraw) {
  if (!codectest::Run("/usr/bin/convert -version")) GTEST_SKIP() << "ImageMagick missing";
  ScratchDir dir;
  struct Case {
    const char* name;
    std::function<void(TCanvas*)> draw;
    std::string magick;  // -draw primitive, inclusive corners
    int perimeter;       // length of the outline in pixels, the edge tolerance
  };
  const Case cases[] = {
      {"rectangle", [](TCanvas* c) { c->Rectangle(10, 12, 51, 43); }, "rectangle 10,12 50,42", 140},
      {"fillrect", [](TCanvas* c) { c->FillRect(TRect{5, 6, 30, 20}); }, "", 80},
      {"ellipse", [](TCanvas* c) { c->Ellipse(10, 10, 51, 41); }, "ellipse 30,25 20,15 0,360", 111},
      {"polygon", [](TCanvas* c) { c->Polygon({{5, 5}, {55, 10}, {30, 50}}); }, "polygon 5,5 55,10 30,50", 147},
      {"line", [](TCanvas* c) {
         c->MoveTo(3, 4);
         c->LineTo(57, 41);
       }, "line 3,4 57,41", 65},
  };
  for (const Case& k : cases) {
    auto mine = Sheet(60, 55);
    k.draw(mine->Canvas());
    std::string prim = k.magick;
    std::string style = "-fill red -stroke blue -strokewidth 1";
    if (prim.empty()) {
      prim = "rectangle 5,6 29,19";
      style = "-fill red -stroke none";
    }
    const std::string ref = dir / (std::string(k.name) + ".ppm");
    ASSERT_TRUE(codectest::Run("/usr/bin/convert -size 60x55 xc:white +antialias " + style + " -draw '" + prim + "' -depth 8 '" + ref + "'"));
    // A binary PPM: "P6", width, height, 255, one whitespace, then the pixels.
    std::vector<std::uint8_t> px = codectest::ReadFileBytes(ref);
    const std::size_t body = px.size() >= std::size_t(60 * 55 * 3) ? px.size() - 60 * 55 * 3 : 0;
    ASSERT_EQ(std::string(px.begin(), px.begin() + 2), "P6");
    px.erase(px.begin(), px.begin() + std::ptrdiff_t(body));
    const TDiff d = Compare(*mine, px);
    // Interiors match exactly. Along outlines the two rasterisers differ: a thin
    // line here steps one pixel per column or row as the platform's does, while
    // ImageMagick covers a band up to two pixels high; so every outline pixel may
    // differ once, and nothing farther than one pixel from an outline.
    EXPECT_EQ(d.interior, 0) << k.name;
    EXPECT_LE(d.edge, k.perimeter) << k.name;
  }
}

TEST(Canvas, PenModesHatchesAndPixels) {
  auto b = Sheet(16, 16);
  TCanvas* c = b->Canvas();
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetColor(kWhite);
  c->MoveTo(0, 3);
  c->LineTo(8, 3);  // the last point is left out
  EXPECT_TRUE(Same(Px(*b, 0, 3), IXMakeRGB(0, 0, 0)));
  EXPECT_TRUE(Same(Px(*b, 7, 3), IXMakeRGB(0, 0, 0)));
  EXPECT_TRUE(Same(Px(*b, 8, 3), IXMakeRGB(255, 255, 255)));
  EXPECT_EQ(c->PenPos().X, 8);
  // A hatch brush paints its lines and leaves the background alone.
  c->Brush()->SetStyle(bsCross);
  c->Brush()->SetColor(kRed);
  c->FillRect(TRect{0, 8, 16, 16});
  EXPECT_TRUE(Same(Px(*b, 0, 8), IXMakeRGB(255, 0, 0)));
  EXPECT_TRUE(Same(Px(*b, 3, 11), IXMakeRGB(255, 255, 255)));
  c->SetPixels(5, 5, kBlue);
  EXPECT_EQ(c->Pixels(5, 5), kBlue);
}

TEST(Canvas, TopLeftImagesKeepDrawingCoordinatesTopDown) {
  TIXBitmap b(10, 10, ix24RGB);
  b.SetOrigin(ixboTOPLEFT);
  b.Fill(kWhite);
  TCanvas* c = b.Canvas();
  EXPECT_EQ(b.Location(), ixTBitmap);
  c->Brush()->SetColor(kRed);
  c->FillRect(TRect{0, 0, 10, 2});
  EXPECT_TRUE(Same(Px(b, 4, 1), IXMakeRGB(255, 0, 0)));
  EXPECT_TRUE(Same(Px(b, 4, 8), IXMakeRGB(255, 255, 255)));
}

TEST(Canvas, AlphaImagesDrawTheCurrentLevel) {
  TIXBitmap a(8, 8, ix8g);
  a.Fill(0);
  a.SetCanvasCurrentAlpha(100);
  a.Canvas()->FillRect(TRect{2, 2, 6, 6});
  EXPECT_EQ(a.GetPixels_ix8(3, 3), 100);
  EXPECT_EQ(a.GetPixels_ix8(7, 7), 0);
}

TEST(Text, ScriptsShowWithoutMissingGlyphsAndFamiliesFallBack) {
  TIXTextStyle s;
  s.Family = "DejaVu Sans";
  s.PixelSize = 20;
  const char* samples[] = {"Tervalon converts", "Привет, мир", "שלום עולם", "مرحبا بالعالم"};
  for (const char* t : samples) {
    EXPECT_EQ(IXUnknownGlyphCount(s, t), 0) << t;
    EXPECT_EQ(IXResolvedFontFamily(s, t), "DejaVu Sans") << t;
  }
  TIXTextStyle unknown = s;
  unknown.Family = "No Such Family 4711";
  EXPECT_EQ(IXUnknownGlyphCount(unknown, "Tervalon"), 0);
  EXPECT_FALSE(IXResolvedFontFamily(unknown, "Tervalon").empty());
  int w = 0, h = 0;
  IXMeasureText(unknown, "Tervalon", w, h);
  EXPECT_GT(w, 40);
  EXPECT_GT(h, 15);
}

TEST(Text, CanvasTextDrawsInkInsideItsExtentAndTurns) {
  auto b = Sheet(200, 200);
  TCanvas* c = b->Canvas();
  c->Font()->SetName("DejaVu Sans");
  c->Font()->SetHeight(-24);
  c->Font()->SetColor(kBlue);
  c->Brush()->SetStyle(bsClear);
  const TSize e = c->TextExtent("Hello");
  c->TextOut(10, 10, "Hello");
  int inside = 0, outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      if (!Same(Px(*b, x, y), IXMakeRGB(255, 255, 255)))
        ++((x >= 10 && x < 10 + e.cx && y >= 10 && y < 10 + e.cy) ? inside : outside);
  EXPECT_GT(inside, 50);
  EXPECT_EQ(outside, 0);
  // Turned a quarter counter-clockwise, the text runs upward from its origin.
  auto r = Sheet(200, 200);
  r->Canvas()->Font()->Assign(*c->Font());
  r->Canvas()->Brush()->SetStyle(bsClear);
  r->Canvas()->Font()->SetOrientation(900);
  r->Canvas()->TextOut(50, 150, "Hello");
  int above = 0;
  for (int y = 0; y < 150; ++y)
    for (int x = 50; x < 50 + e.cy; ++x) above += !Same(Px(*r, x, y), IXMakeRGB(255, 255, 255));
  EXPECT_GT(above, 50);
}

TEST(Text, SampleSheet) {
  // Every script, aliased and smooth, on one sheet saved as PNG; set
  // TERVALON_SAMPLE_SHEET to keep it for a look.
  LibraryInitialize();
  IXGDIPlusLoad();
  auto b = Sheet(520, 330);
  TCanvas* c = b->Canvas();
  c->Font()->SetName("DejaVu Sans");
  c->Font()->SetHeight(-22);
  c->Brush()->SetStyle(bsClear);
  const char* lines[] = {"Latin: Tervalon converts every file", "Кириллица: Привет, мир", "עברית: שלום עולם",
                         "العربية: مرحبا بالعالم"};
  int y = 8;
  for (const char* t : lines) {
    c->Font()->SetQuality(fqNonAntialiased);
    c->TextOut(8, y, t);
    c->Font()->SetQuality(fqAntialiased);
    c->TextOut(8, y + 30, t);
    y += 62;
  }
  c->Font()->SetName("No Such Family 4711");
  c->TextOut(8, y, "Unknown family falls back");
  TIXCanvas smooth(c, true, true);
  smooth.Pen()->SetColor(kBlue);
  smooth.Pen()->SetWidth(3);
  smooth.Brush()->SetColor(0x00A000);
  smooth.Ellipse(400, 240, 500, 320);
  smooth.MoveTo(300, 250);
  smooth.LineTo(380, 320);
  const char* keep = std::getenv("TERVALON_SAMPLE_SHEET");
  ScratchDir dir;
  const std::string out = keep ? std::string(keep) : dir / "sheet.png";
  b->SetLocation(ixMemory);
  ASSERT_TRUE(b->Write(out));
  TIXBitmap back;
  EXPECT_FALSE(back.Read(out));
  EXPECT_EQ(back.Width(), 520);
  IXGDIPlusRelease();
  LibraryFinalize();
}

TEST(SmoothCanvas, LoaderPensAndBrushes) {
  IXGDIPlusReset();
  EXPECT_FALSE(IXGDIPlusAvailable());
  {
    // Without the smooth side a line goes through the plain pen and moves its position.
    auto b = Sheet(20, 20);
    TIXCanvas c(b->Canvas(), true, true);
    EXPECT_FALSE(c.UseGDIPlus());
    EXPECT_EQ(c.Pen()->GHandle(), nullptr);
    c.MoveTo(1, 1);
    c.LineTo(15, 9);
    EXPECT_EQ(b->Canvas()->PenPos().X, 15);
    for (int yy = 0; yy < 20; ++yy)
      for (int xx = 0; xx < 20; ++xx) {
        const TRGB p = Px(*b, xx, yy);
        ASSERT_TRUE(Same(p, IXMakeRGB(255, 255, 255)) || Same(p, IXMakeRGB(0, 0, 255))) << "aliased only";
      }
  }
  IXGDIPlusLoad();
  IXGDIPlusLoad();
  IXGDIPlusRelease();
  EXPECT_TRUE(IXGDIPlusLoaded());
  {
    auto b = Sheet(20, 20);
    b->Canvas()->MoveTo(2, 2);
    TIXCanvas c(b->Canvas(), true, true);
    EXPECT_TRUE(c.UseGDIPlus());
    c.Pen()->SetColor(kBlue);
    c.MoveTo(1, 1);
    c.LineTo(15, 9);
    EXPECT_EQ(b->Canvas()->PenPos().X, 2);  // the plain canvas's position is not touched
    bool partial = false;
    for (int yy = 0; yy < 20; ++yy)
      for (int xx = 0; xx < 20; ++xx) {
        const TRGB p = Px(*b, xx, yy);
        partial |= p.r > 0 && p.r < 255;
      }
    EXPECT_TRUE(partial) << "anti-aliased edges";
    c.Pen()->SetStyle(psClear);
    EXPECT_EQ(c.Pen()->GHandle()->ARGB >> 24, 0u);
    c.Pen()->SetStyle(psSolid);
    EXPECT_EQ(c.Pen()->GHandle()->ARGB >> 24, 255u);
    c.Brush()->SetStyle(bsCross);
    ASSERT_NE(c.Brush()->GHandle(), nullptr);
    EXPECT_TRUE(c.Brush()->GHandle()->Hatch);
    EXPECT_EQ(c.Brush()->GHandle()->HatchStyle, 4);
    EXPECT_EQ(c.Brush()->GHandle()->BackARGB, 0u);  // black, fully transparent
  }
  {
    // Straight on an image's rows: formats the smooth side cannot take are refused.
    TIXBitmap bw(8, 8, ix1g);
    try {
      TIXCanvas c(&bw, true, true);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Cannot create TIXCanvas. Unsupported pixel format.");
    }
    TIXBitmap g16(8, 8, ix16g);
    g16.Fill(0);
    TIXCanvas c(&g16, false, true);
    c.Brush()->SetColor(kWhite);
    c.Pen()->SetColor(kWhite);
    c.Rectangle(1, 1, 7, 7);
    EXPECT_EQ(g16.GetPixels_ix16g(3, 3), 65535);
    EXPECT_EQ(g16.GetPixels_ix16g(0, 0), 0);
    EXPECT_EQ(g16.Location(), ixMemory);
  }
  IXGDIPlusRelease();
  EXPECT_FALSE(IXGDIPlusLoaded());
}

TEST(SmoothCanvas, ImageCanvasLivesUntilTheStorageChanges) {
  TIXBitmap b(10, 10, ix24RGB);
  TIXCanvas* c = b.IXCanvas();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(b.IXCanvas(), c);
  EXPECT_EQ(b.Location(), ixTBitmap);
  c->Brush()->SetColor(kRed);
  c->FillRect(TRect{0, 0, 3, 3});
  EXPECT_TRUE(Same(Px(b, 1, 1), IXMakeRGB(255, 0, 0)));
  b.SetLocation(ixMemory);
  EXPECT_TRUE(Same(Px(b, 1, 1), IXMakeRGB(255, 0, 0)));
  b.Allocate(5, 5, ix24RGB);
  EXPECT_NE(b.IXCanvas(), nullptr);
}
