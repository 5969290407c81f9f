// Colour and tone adjustments: the colour spaces, the point operations of the
// processing object, channel routines and filter files; ImageMagick as the peer
// of the negative and the gamma curve.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging/container/ixstreams.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixtone.h"
#include "proc_fixture.h"
#include "proc_ops.h"
#include "proc_peer.h"

namespace {
// The byte casts wrap modulo 256, so large sizes stay valid: at x 29, y 0 red is 261 and is stored
// as 5. At 20 x 10 red and blue never wrap, since red peaks at 180 and blue bottoms out at 137.
std::unique_ptr<TIXBitmap> Picture(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) {
    return IXMakeRGB(std::uint8_t(x * 9 + y), std::uint8_t((x * y * 5) % 256), std::uint8_t(255 - y * 11 - x));
  });
}

// Runs one operation on a fresh 2 x 2 image of a single colour and reads back the last pixel, so
// the operation has to get past the first row and column to pass.
TRGB ApplyToColour(TRGB c, const std::function<void(TImageProc&)>& op) {
  auto b = MakeRGB(2, 2, [&](int, int) { return c; });
  Apply(b.get(), op);
  return b->GetPixels(1, 1);
}

// Hue is in degrees, saturation and value run from 0 to 99.
TRGB HSV(int h, int s, int v) {
  TRGB c;
  IXHSVToRGB(c, h, s, v);
  return c;
}
// Unlike HSV above, all three inputs are fractions, and hue is a part of a full turn: 2/3 stands
// for 240 degrees.
TRGB HSL(double h, double s, double l) {
  TRGB c;
  IXHSLToRGB(c, h, s, l);
  return c;
}

// The argument is evaluated once into c_, and the do-while makes the macro a single statement. The
// casts to int make a failure print numbers instead of characters. EXPECT rather than ASSERT lets
// all three channels report.
#define EXPECT_RGB(c, R, G, B)   \
  do {                           \
    const TRGB c_ = (c);         \
    EXPECT_EQ(int(c_.r), R);     \
    EXPECT_EQ(int(c_.g), G);     \
    EXPECT_EQ(int(c_.b), B);     \
  } while (0)
}  // namespace

using Tone = ProcTest;

TEST_F(Tone, HsvAndHslConversions) {
  int h, s, v;
  IXRGBToHSV(IXMakeRGB(255, 0, 0), h, s, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 99);
  EXPECT_EQ(v, 99);
  IXRGBToHSV(IXMakeRGB(0, 0, 255), h, s, v);
  EXPECT_EQ(h, 240);
  IXRGBToHSV(IXMakeRGB(80, 80, 80), h, s, v);
  // A gray has no hue of its own; the conversion must give 0 rather than leave h at the 240 of the
  // call before.
  EXPECT_EQ(h, 0);
  EXPECT_EQ(s, 0);
  EXPECT_RGB(HSV(120, 99, 99), 0, 255, 0);
  EXPECT_RGB(HSV(-240, 120, 99), 0, 255, 0);  // one step of 360, saturation clamped
  // 50 x 255 / 99 is 128.8, which comes out as 129. The scale of 100 levels is coarser than a
  // byte, so not every gray survives a trip through HSV.
  EXPECT_RGB(HSV(0, 0, 50), 129, 129, 129);
  double H, S, L;
  IXRGBToHSL(IXMakeRGB(0, 0, 255), H, S, L);
  EXPECT_DOUBLE_EQ(H, 2.0 / 3);
  EXPECT_DOUBLE_EQ(S, 1);
  EXPECT_DOUBLE_EQ(L, 0.5);
  EXPECT_RGB(HSL(2.0 / 3, 1, 0.5), 0, 0, 255);
  // Saturation 2 gives the same cyan that saturation 1 would.
  EXPECT_RGB(HSL(0.5, 2, 0.5), 0, 255, 255);
  // Every colour survives HSL and back.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51) {
        // The steps 15, 17 and 51 all divide 255, so the grid of 18 x 16 x 6 colours includes both
        // 0 and 255 in each channel.
        IXRGBToHSL(IXMakeRGB(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)), H, S, L);
        EXPECT_RGB(HSL(H, S, L), r, g, b);
      }
}

// Expected values follow from the scales. Gamma 2 takes 64 to 255 x sqrt(64 / 255) = 127.7, so
// 128. A hue shift of 840 is two full turns plus 120, which takes red to green. Gray 128 becomes
// value 50 and returns as 129 even with no change asked for, while 90 becomes 35 and returns as
// 90. Full desaturation keeps the value, so pure red ends up white, not a mid gray.
TEST_F(Tone, PointOperationsOnKnownColours) {
  struct Case {
    const char* name;
    TRGB in;
    std::function<void(TImageProc&)> op;
    int r, g, b;
  } cases[] = {
      {"Contrast 0", IXMakeRGB(10, 130, 250), [](TImageProc& p) { p.Contrast(0); }, 10, 130, 250},
      {"IntensityRGBAll", IXMakeRGB(10, 130, 250), [](TImageProc& p) { p.IntensityRGBAll(300, 0, -300); }, 255, 130, 0},
      {"HSVvar 0 (0..99 scale)", IXMakeRGB(128, 128, 128), [](TImageProc& p) { p.HSVvar(0, 0, 0); }, 129, 129, 129},
      {"HSVvar desaturate", IXMakeRGB(255, 0, 0), [](TImageProc& p) { p.HSVvar(0, -99, 0); }, 255, 255, 255},
      {"HSVvar 360", IXMakeRGB(255, 0, 0), [](TImageProc& p) { p.HSVvar(360, 0, 0); }, 255, 0, 0},
      {"HSVvar 840 wraps", IXMakeRGB(255, 0, 0), [](TImageProc& p) { p.HSVvar(840, 0, 0); }, 0, 255, 0},
      {"HSVvar gray keeps", IXMakeRGB(90, 90, 90), [](TImageProc& p) { p.HSVvar(100, 0, 0); }, 90, 90, 90},
      {"HSLvar 180", IXMakeRGB(255, 0, 0), [](TImageProc& p) { p.HSLvar(180, 0, 0); }, 0, 255, 255},
      {"Gamma 1", IXMakeRGB(10, 130, 250), [](TImageProc& p) { p.GammaCorrect(1, ixcAll); }, 10, 130, 250},
      {"Gamma 2 red", IXMakeRGB(64, 64, 64), [](TImageProc& p) { p.GammaCorrect(2, ixcRed); }, 128, 64, 64},
      {"Threshold full range", IXMakeRGB(100, 150, 201),
       [](TImageProc& p) { p.Threshold(IXMakeRGB(0, 0, 0), IXMakeRGB(255, 255, 255), {}, {}); }, 100, 150, 201},
      {"Threshold", IXMakeRGB(100, 150, 201),
       [](TImageProc& p) {
         // Red 100 equals the lower limit and already takes the low replacement 0; green 150 lies
         // between the limits and stays; blue 201 is past the upper limit 200 and takes 255.
         p.Threshold(IXMakeRGB(100, 100, 100), IXMakeRGB(200, 200, 200), IXMakeRGB(0, 0, 0), IXMakeRGB(255, 255, 255));
       },
       0, 150, 255},
      {"CastColorRange", IXMakeRGB(100, 150, 201),
       [](TImageProc& p) { p.CastColorRange(IXMakeRGB(90, 140, 200), IXMakeRGB(110, 160, 210), IXMakeRGB(1, 2, 3)); }, 1,
       2, 3},
      {"CastColorRange outside", IXMakeRGB(100, 150, 211),
       [](TImageProc& p) { p.CastColorRange(IXMakeRGB(90, 140, 200), IXMakeRGB(110, 160, 210), IXMakeRGB(1, 2, 3)); },
       100, 150, 211},
      {"Contrast3 0", IXMakeRGB(10, 130, 250), [](TImageProc& p) { p.Contrast3(0, 0, true, true, true); }, 10, 130, 250},
      {"Contrast3 50 green", IXMakeRGB(50, 50, 150),
       [](TImageProc& p) { p.Contrast3(50, 0, false, true, true); }, 50, 0, 200},  // k 2, pivot 100
      {"Threshold2", IXMakeRGB(100, 100, 100), [](TImageProc& p) { p.Threshold2(0, 0, true, false, false); }, 0, 100,
       100},
      {"Intensity 1 apart", IXMakeRGB(100, 100, 100),
       [](TImageProc& p) { p.Intensity(100, 101, 50, false, true, true, true); }, 100, 100, 100},
      {"Intensity", IXMakeRGB(100, 50, 200),
       [](TImageProc& p) { p.Intensity(0, 200, 100, false, true, true, false); }, 201, 101, 200},  // level i: 2 i + 1
      {"Intensity limits outside", IXMakeRGB(100, 50, 200),
       [](TImageProc& p) { p.Intensity(-20, 300, 100, false, true, true, true); }, 100, 50, 200},
      {"ShiftChannel bad channel", IXMakeRGB(1, 2, 3), [](TImageProc& p) { p.ShiftChannel(1, 1, 7, 0); }, 1, 2, 3},
  };
  // All rows share these three checks, so the case name is what identifies a failing row.
  for (const Case& c : cases) {
    const TRGB out = ApplyToColour(c.in, c.op);
    EXPECT_EQ(int(out.r), c.r) << c.name;
    EXPECT_EQ(int(out.g), c.g) << c.name;
    EXPECT_EQ(int(out.b), c.b) << c.name;
  }
}

// Contrast -100 flattens the picture to its average colour, which exposes exactly how that average
// is rounded.
TEST_F(Tone, ContrastWorksAroundTheAverageColour) {
  auto b = Picture(20, 10);
  int r = 0, g = 0, bl = 0;
  for (int y = 0; y < 10; ++y) {
    int sr = 0, sg = 0, sb = 0;
    for (int x = 0; x < 20; ++x) {
      const TRGB p = b->GetPixels(x, y);
      sr += p.r;
      sg += p.g;
      sb += p.b;
    }
    // The average is truncated once per row and again over the rows, and the order matters. Red in
    // row y averages 85.5 + y, cut to 85 + y; the ten rows add up to 895, which gives 89, whereas
    // one division of the whole sum would give 90.
    r += sr / 20;
    g += sg / 20;
    bl += sb / 20;
  }
  Apply(b.get(), [](TImageProc& p) { p.Contrast(-100); });
  EXPECT_TRUE(Uniform(b.get(), IXMakeRGB(std::uint8_t(r / 10), std::uint8_t(g / 10), std::uint8_t(bl / 10))));
}

TEST_F(Tone, NegativeAndGammaMatchImageMagick) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick missing";
  auto src = Picture(40, 30);
  auto neg = MakeImage(40, 30, ix24RGB);
  // The operations work in place, so each runs on a copy and src stays untouched as input for
  // ImageMagick.
  neg->Assign(src.get());
  Apply(neg.get(), [](TImageProc& p) { p.Negative(); });
  // Inverting is exact integer arithmetic, so the bytes must be identical; the gamma curve below
  // may differ by one level of rounding.
  EXPECT_EQ(proctest::RawPixels(neg.get(), "rgb"), proctest::MagickRaw(src.get(), "rgb", {"-negate"}));
  auto gam = MakeImage(40, 30, ix24RGB);
  gam->Assign(src.get());
  Apply(gam.get(), [](TImageProc& p) { p.GammaCorrect(2, ixcAll); });
  const std::string ours = proctest::RawPixels(gam.get(), "rgb"), peer = proctest::MagickRaw(src.get(), "rgb", {"-gamma", "2"});
  // The loop indexes both strings by the length of ours, so a size mismatch has to stop the test
  // first.
  ASSERT_EQ(ours.size(), peer.size());
  // Where char is signed, 127 and 128 would appear 255 apart, so each byte goes through uint8_t
  // before the subtraction.
  for (std::size_t i = 0; i < ours.size(); ++i)
    ASSERT_LE(std::abs(int(std::uint8_t(ours[i])) - int(std::uint8_t(peer[i]))), 1) << i;
}

TEST_F(Tone, NegativeOnEveryFormat) {
  for (TIXPixelFormat pf : {ix1g, ix8g, ix16g, ix24RGB, ix48RGB, ix32RGB}) {
    auto b = Picture(13, 4);
    b->SetPixelFormat(pf);
    // Taken after the format conversion, so that what the conversion loses does not count against
    // the round trip.
    const auto before = Bytes(b.get());
    Apply(b.get(), [](TImageProc& p) { p.Negative(); });
    EXPECT_EQ(b->PixelFormat(), pf);
    // Without this check an operation that did nothing would pass the round trip below.
    EXPECT_NE(Bytes(b.get()), before) << pf;
    Apply(b.get(), [](TImageProc& p) { p.Negative(); });
    EXPECT_EQ(Bytes(b.get()), before) << pf;
  }
  // 1 bit: every pixel flips, the bits after the last pixel of a row stay.
  auto one = MakeImage(13, 1, ix1g);
  std::memset(one->GetScanLine(0), 0, 4);
  Apply(one.get(), [](TImageProc& p) { p.Negative(); });
  EXPECT_EQ(one->GetScanLine(0)[0], 0xFF);
  // Thirteen pixels fill the first byte and the top five bits of the second, so 0xF8 means the
  // three spare bits kept their 0.
  EXPECT_EQ(one->GetScanLine(0)[1], 0xF8);
  // A palette image inverts its palette and keeps its indexes.
  auto pal = MakeImage(3, 1, ix8p);
  pal->SetPalette(5, IXMakeRGB(10, 20, 30));
  pal->Fill(5);
  Apply(pal.get(), [](TImageProc& p) { p.Negative(); });
  EXPECT_EQ(pal->GetPixels_ix8(1, 0), 5);
  EXPECT_RGB(pal->GetPalette(5), 245, 235, 225);
  // CMYK and CIELab go through RGB and come out inverted there.
  for (TIXPixelFormat pf : {ixCMYK, ixCIELab}) {
    auto c = MakeRGB(2, 1, [](int, int) { return IXMakeRGB(40, 40, 40); });
    c->SetPixelFormat(pf);
    // Read back after the conversion, because the expected inverse is that of the colour the
    // format really holds, not of 40. The tolerance of 6 allows for rounding on the way through
    // RGB and back.
    const int before = c->GetPixels(0, 0).g;
    Apply(c.get(), [](TImageProc& p) { p.Negative(); });
    EXPECT_NEAR(c->GetPixels(0, 0).g, 255 - before, 6) << int(pf) << " from " << before;
  }
}

TEST_F(Tone, GammaOf16BitChannelsAndRefusedGamma) {
  auto b = MakeImage(2, 1, ix48RGB);
  b->SetPixels_ix48RGB(0, 0, IXMakeRGB48(16384, 16384, 16384));
  // Red is left out of the channel mask and must keep its 16384.
  Apply(b.get(), [](TImageProc& p) { p.GammaCorrect(2, ixcGreen | ixcBlue); });
  const TRGB48 p = b->GetPixels_ix48RGB(0, 0);
  EXPECT_EQ(p.r, 16384);
  EXPECT_EQ(p.g, 32768);  // Round(sqrt(16384 / 65535) x 65535)
  EXPECT_EQ(p.b, 32768);
  auto c = Picture(4, 4);
  const auto before = Bytes(c.get());
  auto proc = TImageProc::CreateFromBitmap(c.get());
  EXPECT_THROW(proc->GammaCorrect(0, ixcAll), std::domain_error);
  EXPECT_THROW(proc->GammaCorrect(-1, ixcAll), std::domain_error);
  // The refusal has to come before any pixel is written, so both failed calls leave the image
  // bytes as they were.
  EXPECT_EQ(Bytes(c.get()), before);
}

TEST_F(Tone, MatchHsvRangeCountsAndColours) {
  auto b = MakeRGB(4, 2, [](int x, int) { return x < 3 ? IXMakeRGB(255, 0, 0) : IXMakeRGB(0, 0, 255); });
  int n = 0;
  Apply(b.get(), [&](TImageProc& p) {
    n = p.MatchHSVRange(0, 10, 50, 99, 50, 99, true, IXMakeRGB(1, 1, 1), true, IXMakeRGB(2, 2, 2));
  });
  // Three red columns over two rows make 6 matches; blue, at hue 240, falls outside 0 to 10.
  EXPECT_EQ(n, 6);
  EXPECT_RGB(b->GetPixels(0, 0), 1, 1, 1);
  EXPECT_RGB(b->GetPixels(3, 1), 2, 2, 2);
  // No wrap-around of the hue.
  Apply(b.get(), [&](TImageProc& p) { n = p.MatchHSVRange(350, 10, 0, 99, 0, 99, false, {}, false, {}); });
  // The recoloured pixels are grays with hue 0, and the saturation and value ranges are fully
  // open. A range wrapping from 350 to 10 would count them all, so only the hue test can bring
  // this to 0.
  EXPECT_EQ(n, 0);
}

TEST_F(Tone, ShiftChannelMovesOneChannel) {
  auto b = MakeRGB(10, 2, [](int x, int) { return IXMakeRGB(std::uint8_t(x * 10), 7, 9); });
  auto c = MakeImage(10, 2, ix24RGB);
  c->Assign(b.get());
  Apply(b.get(), [](TImageProc& p) { p.ShiftChannel(5, 0, 2, -1); });
  Apply(c.get(), [](TImageProc& p) { p.ShiftChannel(5, 0, 2, 0); });
  for (int x = 0; x < 10; ++x) {
    // Channel 2 is red. Its leftmost value is 0, so a repeated edge and a fill with 0 look the
    // same on this ramp; the image further down starts at 100 to tell them apart.
    EXPECT_EQ(b->GetPixels(x, 1).r, x < 5 ? 0 : (x - 5) * 10);
    EXPECT_EQ(c->GetPixels(x, 1).r, x < 5 ? 0 : (x - 5) * 10);
    EXPECT_EQ(b->GetPixels(x, 1).g, 7);
  }
  auto d = MakeRGB(10, 1, [](int x, int) { return IXMakeRGB(std::uint8_t(100 + x), 7, 9); });
  Apply(d.get(), [](TImageProc& p) { p.ShiftChannel(3, 0, 2, -1); });
  // An unshifted channel would read 101 here and a zero fill 0.
  EXPECT_EQ(d->GetPixels(1, 0).r, 100);  // the leftmost column repeats
}

TEST_F(Tone, DisposeChannelsAndGrayMap) {
  auto b = MakeRGB(2, 1, [](int, int) { return IXMakeRGB(10, 20, 30); });
  // Each character names the source for one channel, in the order blue, green, red, and lower case
  // works too. Here blue takes red's 10 and red takes blue's 30. The calls that follow build on
  // this result.
  IXDisposeChannels(b.get(), "rgb");
  EXPECT_RGB(b->GetPixels(0, 0), 30, 20, 10);
  IXDisposeChannels(b.get(), "BGR");
  EXPECT_RGB(b->GetPixels(0, 0), 30, 20, 10);
  IXDisposeChannels(b.get(), "0GR");
  EXPECT_RGB(b->GetPixels(0, 0), 30, 20, 0);
  // The single character sets blue from green, 20.
  IXDisposeChannels(b.get(), "G");  // the two missing characters keep their channels
  EXPECT_RGB(b->GetPixels(0, 0), 30, 20, 20);
  auto w = MakeImage(1, 1, ix48RGB);
  w->SetPixels_ix48RGB(0, 0, IXMakeRGB48(1000, 2000, 3000));
  Apply(w.get(), [](TImageProc& p) { p.DisposeChannels("RGB"); });
  EXPECT_EQ(w->GetPixels_ix48RGB(0, 0).r, 3000);
  EXPECT_EQ(w->GetPixels_ix48RGB(0, 0).b, 1000);
  // A gray map turns the image into its gray version; a short map leaves the
  // levels it does not reach.
  std::vector<TRGB> gray(256);
  for (int i = 0; i < 256; ++i) gray[std::size_t(i)] = IXMakeRGB(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i));
  auto g = Picture(8, 8);
  auto expect = MakeImage(8, 8, ix24RGB);
  // MapGrayToColor overwrites its image, so the original colours are kept here to work out the
  // expected gray levels.
  expect->Assign(g.get());
  Apply(g.get(), [&](TImageProc& p) { p.MapGrayToColor(gray); });
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int v = IXRGBToGray(expect->GetPixels(x, y));
      EXPECT_RGB(g->GetPixels(x, y), v, v, v);
    }
  auto s = MakeRGB(2, 1, [](int x, int) { return x ? IXMakeRGB(250, 250, 250) : IXMakeRGB(3, 3, 3); });
  // Ten entries cover levels 0 to 9: gray 3 is mapped, gray 250 lies beyond the map and keeps its
  // colour.
  Apply(s.get(), [&](TImageProc& p) { p.MapGrayToColor(std::vector<TRGB>(10, IXMakeRGB(0, 0, 99))); });
  EXPECT_RGB(s->GetPixels(0, 0), 0, 0, 99);
  EXPECT_RGB(s->GetPixels(1, 0), 250, 250, 250);
}

TEST_F(Tone, FilterFilesRoundTrip) {
  proctest::TTempFile file(".flt"), other(".flt");
  // The coefficients differ from one another and mix signs, so a swapped position or a lost sign
  // shows in the comparison.
  const TGraphFilter f = {{{1, -2, 3}, {-4, 5, -6}, {7, -8, 9}}, -11};
  IXWriteGraphFilter(file.Path(), f);
  TGraphFilter r{};
  IXReadGraphFilter(file.Path(), r);
  EXPECT_EQ(std::memcmp(&r, &f, sizeof f), 0);
  // Another kind of file leaves the record; a missing one raises.
  std::FILE* fp = std::fopen(other.Path().c_str(), "wb");
  std::fputs("not a filter file at all, forty-three bytes long.", fp);
  // Closing flushes the text to disk, which must happen before the reader opens the file.
  std::fclose(fp);
  TGraphFilter keep = f;
  // A file of the wrong kind is ignored without an exception, so a caller can only notice it by
  // the record staying unchanged.
  IXReadGraphFilter(other.Path(), keep);
  EXPECT_EQ(std::memcmp(&keep, &f, sizeof f), 0);
  EXPECT_THROW(IXReadGraphFilter(other.Path() + ".missing", keep), EFOpenError);
}
