// Soft and inner shadows from the alpha channel, and the line-pair warp.
#include <cstdint>

#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixproc.h"
#include "imaging/processing/ixneighbour.h"
#include "proc_fixture.h"
#include "proc_ops.h"

namespace {
int AlphaAt(TIXBitmap* b, int x, int y) { return b->AlphaChannel()->GetScanLine(y)[x]; }
const TRGB kRed{0, 0, 255};
}  // namespace

using Shadow = ProcTest;

TEST_F(Shadow, SoftShadowNeedsTransparency) {
  // An opaque image has nowhere to show a shadow; AdaptSize adds the transparent
  // border where it falls, below and right of the object for a positive offset.
  auto b = MakeRGB(10, 10, [](int, int) { return kRed; });
  Apply(b.get(), [](TImageProc& p) { p.AddSoftShadow(1, 2, 2, false, 0, 100); });
  EXPECT_TRUE(Uniform(b.get(), kRed));
  EXPECT_EQ(AlphaAt(b.get(), 0, 0), 255);

  Apply(b.get(), [](TImageProc& p) { p.AddSoftShadow(1, 2, 2, true, 0x00FF00, 100); });
  const int g = 2 * 2 + 5;  // twice the offset plus five radii
  ASSERT_EQ(b->Width(), 10 + g);
  ASSERT_EQ(b->Height(), 10 + g);
  const int o = g / 2;
  EXPECT_TRUE(IXSameRGB(b->GetPixels(o + 5, o + 5), kRed));
  EXPECT_EQ(AlphaAt(b.get(), o + 5, o + 5), 255);
  // Just below and right of the object: the shadow colour, partly opaque.
  EXPECT_TRUE(IXSameRGB(b->GetPixels(o + 11, o + 11), (TRGB{0, 255, 0})));
  EXPECT_GT(AlphaAt(b.get(), o + 11, o + 11), 100);
  // Above and left, beyond the blur's reach: still transparent.
  EXPECT_EQ(AlphaAt(b.get(), 0, 0), 0);
  EXPECT_EQ(AlphaAt(b.get(), o - 2, o + 5), 0);
}

TEST_F(Shadow, SoftShadowIntensityLightensTheShadow) {
  int alpha[2];
  for (int i : {0, 1}) {
    auto b = MakeRGB(6, 6, [](int, int) { return kRed; });
    Apply(b.get(), [i](TImageProc& p) { p.AddSoftShadow(1, 1, 1, true, 0, i ? 100 : 0); });
    alpha[i] = AlphaAt(b.get(), b->Width() - 4, b->Height() - 4);
  }
  EXPECT_GT(alpha[1], 0);
  EXPECT_EQ(alpha[0], alpha[1] / 3);  // Intensity 0 divides the alpha by 3
}

TEST_F(Shadow, InnerShadowOnlyNearTheEdges) {
  auto b = MakeRGB(30, 30, [](int, int) { return TRGB{200, 200, 200}; });
  Apply(b.get(), [](TImageProc& p) { p.AddInnerShadow(1, 0, 0, 0); });
  EXPECT_TRUE(IXSameRGB(b->GetPixels(15, 15), (TRGB{200, 200, 200})));
  const TRGB corner = b->GetPixels(0, 0), edge = b->GetPixels(0, 15);
  EXPECT_LT(corner.g, edge.g);
  EXPECT_LT(edge.g, 200);
}

TEST_F(Shadow, SoftShadowOfARectangle) {
  // An opaque object in the middle of a transparent 1-bit image and a colour one.
  for (TIXPixelFormat pf : {ix24RGB, ix1g}) {
    auto b = MakeImage(40, 40, pf);
    b->Fill(0xFFFFFF);
    b->AlphaChannel()->Fill(0);
    b->AlphaChannel()->FillRect(15, 15, 24, 24, 255);
    for (double radius : {0.0, 1.5}) {
      auto c = Copy(b.get());
      const int g = IXSoftShadowRect(c.get(), 3, 3, 15, 15, 24, 24, 0, 100, radius);
      EXPECT_EQ(g, 2 * 3 + int((radius == 0 ? 2 : radius) * 5));
      EXPECT_EQ(AlphaAt(c.get(), 20, 20), 255);
      EXPECT_EQ(c->GetPixels(20, 20).g, 255) << "the object keeps its colour";
      EXPECT_GT(AlphaAt(c.get(), 26, 26), 0) << "shadow below right";
      EXPECT_EQ(c->GetPixels(26, 26).g, 0) << "in black";
      EXPECT_EQ(AlphaAt(c.get(), 13, 13), 0) << "nothing above left";
      EXPECT_EQ(AlphaAt(c.get(), 2, 2), 0) << "nothing outside the margin";
    }
  }
}

TEST_F(Shadow, OtherFormatsKeepTheirPixelsAndTransparency) {
  // Only colour and 1-bit images receive a shadow; a gray object stays as it was.
  for (TIXPixelFormat pf : {ix8g, ix48RGB}) {
    auto b = MakeImage(20, 20, pf);
    b->Fill(0x808080);
    b->AlphaChannel()->Fill(0);
    b->AlphaChannel()->FillRect(6, 6, 12, 12, 255);
    auto before = Copy(b.get());
    EXPECT_GT(IXSoftShadowRect(b.get(), 2, 2, 6, 6, 12, 12, 0, 100, 1), 0);
    EXPECT_TRUE(IXBitmapsEqual(b.get(), before.get())) << int(pf);
    Apply(b.get(), [](TImageProc& p) { p.AddSoftShadow(1, 2, 2, false, 0, 100); });
    EXPECT_TRUE(IXBitmapsEqual(b.get(), before.get())) << int(pf);
  }
}

TEST_F(Shadow, WarpFollowsTheLines) {
  auto b = MakeRGB(20, 12, [](int x, int y) { return TRGB{std::uint8_t(x * 10), std::uint8_t(y * 10), 7}; });
  std::vector<std::unique_ptr<TIXBitmap>> frames;
  // One line moved 4 pixels right: halfway it stands 2 right, so the picture follows it.
  const TIXWarpLine from{0, 5, 10, 5}, to{4, 5, 14, 5};
  IXWarpFrames(b.get(), &from, &to, frames, 2, 1);
  ASSERT_EQ(frames.size(), 1u);
  int wrong = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) wrong += !IXSameRGB(frames[0]->GetPixels(x, y), b->GetPixels(std::max(x - 2, 0), y));
  EXPECT_EQ(wrong, 0);

  // Fewer than two frames: none; lines of length 0, or none at all: plain copies.
  frames.clear();
  IXWarpFrames(b.get(), &from, &to, frames, 1, 1);
  EXPECT_TRUE(frames.empty());
  const TIXWarpLine dot{3, 3, 3, 3};
  IXWarpFrames(b.get(), &dot, &dot, frames, 3, 1);
  IXWarpFrames(b.get(), nullptr, nullptr, frames, 2, 0);
  ASSERT_EQ(frames.size(), 3u);
  for (auto& f : frames) EXPECT_EQ(Bytes(f.get()), Bytes(b.get()));
}
