// The camera RAW reader from stream to bitmap: the colour stages' known
// answers, the tone curve, the output options, CRW metadata and JPEGs, and
// damaged or foreign files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "imaging/codecs/raw/raw.h"
#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixthreadpool.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/ixproc.h"
#include "raw_files.h"
#include "raw_test_util.h"

namespace {

using namespace rawtest;

TEST(RawColour, FilterPatternAndPlanarRampInterpolation) {
  TIXRawDecoder D;
  D.Filters = 0x94949494;
  EXPECT_EQ(cfa_colour(D, 0, 0), 0);  // R G
  EXPECT_EQ(cfa_colour(D, 0, 1), 1);  // G B
  EXPECT_EQ(cfa_colour(D, 1, 0), 1);
  EXPECT_EQ(cfa_colour(D, 1, 1), 2);
  // Every colour a plane over the sensor: interpolation must give back the plane
  // (integer division: within 1) whatever the pattern.
  for (std::uint32_t filters : {0x94949494u, 0x16161616u, 0x61616161u, 0x49494949u}) {
    SCOPED_TRACE(filters);
    D.Filters = filters;
    D.Colors = 3;
    D.Height = 10;
    D.Width = 12;
    D.Image.assign(10 * 12 * 4, 0);
    const auto plane = [](int c, int r, int x) { return 500 + 300 * c + 7 * x + 11 * r; };
    for (int r = 0; r < 10; ++r)
      for (int x = 0; x < 12; ++x) D.Image[std::size_t(r * 12 + x) * 4 + std::size_t(cfa_colour(D, r, x))] = std::uint16_t(plane(cfa_colour(D, r, x), r, x));
    interpolate_bilinear(D);
    for (int r = 1; r < 9; ++r)
      for (int x = 1; x < 11; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(D.Image[std::size_t(r * 12 + x) * 4 + std::size_t(c)], plane(c, r, x), 1) << r << "," << x << "," << c;
  }
  // On noise, exactly: a green pixel takes red and blue from its two edge neighbours
  // of each, a red or blue pixel green from its four edges and the other from its four corners.
  D.Filters = 0x94949494;
  std::vector<std::uint16_t> own(10 * 12);
  for (std::size_t i = 0; i < own.size(); ++i) own[i] = std::uint16_t((i * 7919 + 13) % 4096);
  D.Image.assign(10 * 12 * 4, 0);
  for (int r = 0; r < 10; ++r)
    for (int x = 0; x < 12; ++x) D.Image[std::size_t(r * 12 + x) * 4 + std::size_t(cfa_colour(D, r, x))] = own[std::size_t(r * 12 + x)];
  interpolate_bilinear(D);
  const auto at = [&](int r, int x) { return int(own[std::size_t(r * 12 + x)]); };
  for (int r = 1; r < 9; ++r)
    for (int x = 1; x < 11; ++x) {
      const std::uint16_t* p = &D.Image[std::size_t(r * 12 + x) * 4];
      const int edgesH = (at(r, x - 1) + at(r, x + 1)) / 2, edgesV = (at(r - 1, x) + at(r + 1, x)) / 2;
      const int edges = (at(r, x - 1) + at(r, x + 1) + at(r - 1, x) + at(r + 1, x)) / 4;
      const int corners = (at(r - 1, x - 1) + at(r - 1, x + 1) + at(r + 1, x - 1) + at(r + 1, x + 1)) / 4;
      const int own_ = cfa_colour(D, r, x);
      if (own_ == 1) {
        EXPECT_EQ(p[0], (r & 1) ? edgesV : edgesH) << r << "," << x;  // red beside or above
        EXPECT_EQ(p[2], (r & 1) ? edgesH : edgesV) << r << "," << x;
      } else {
        EXPECT_EQ(p[1], edges) << r << "," << x;
        EXPECT_EQ(p[2 - own_], corners) << r << "," << x;
      }
    }
}

TEST(RawColour, MatricesAndBalance) {
  TIXRawDecoder D;
  D.Height = D.Width = 1;
  D.Colors = 4;
  D.WhiteLevel = 16384;
  D.Image = {100, 200, 300, 400};
  coolpix_e950_matrix(D);
  build_rgb_and_histogram(D);
  EXPECT_EQ(D.Image[0], 765);
  EXPECT_EQ(D.Image[1], 112);
  EXPECT_EQ(D.Image[2], 250);

  // The four-colour matrix: each row sums to one, so a flat sensor stays flat.
  TIXRawDecoder M;
  cmy_colour_matrix(M);
  EXPECT_TRUE(M.UseMatrix);
  for (auto& row : M.ColourMatrix) EXPECT_NEAR(row[0] + row[1] + row[2] + row[3], 1.0, 1e-5);

  // Automatic balance leaves a channel without samples (and the near-white ones) alone.
  TIXRawDecoder B;
  B.Height = 1;
  B.Width = 3;
  B.Colors = 3;
  B.WhiteLevel = 4000;
  B.RedScale = B.BlueScale = 1;
  B.UseAutoWB = true;
  for (float& g : B.ChannelGain) g = 1;
  B.ChannelGain[2] = 1.5f;
  B.Image = {1000, 2000, 0, 0, 1000, 2000, 0, 0, 3950, 2000, 0, 0};
  apply_white_balance(B);
  EXPECT_FLOAT_EQ(B.ChannelGain[0], 2);
  EXPECT_FLOAT_EQ(B.ChannelGain[1], 1);
  EXPECT_FLOAT_EQ(B.ChannelGain[2], 1.5f);
  EXPECT_EQ(B.Image[0], 2000);
  EXPECT_EQ(B.Image[8], 4000);  // limited to the white level

  // A white level beyond the sample range ends at the range instead of wrapping.
  B.WhiteLevel = 100000;
  B.UseAutoWB = false;
  B.Image = {60000, 60000, 60000, 0};
  B.Width = 1;
  B.ChannelGain[0] = 1.5f;
  apply_white_balance(B);
  EXPECT_EQ(B.Image[0], 65535);
}

/// A Minolta sensor whose colours sit at the levels 1000, 2000, 500.
Bytes three_levels_mrw(const std::uint16_t (&Balance)[4]) {
  TIXRawDecoder p;
  p.Filters = 0x94949494;
  return mrw_file("DiMAGE 7", 12, 10, Balance, [p](int r, int c) {
    static const std::uint32_t level[3] = {1000, 2000, 500};
    return level[cfa_colour(p, r, c)] >> 2;
  });
}

bool grey(TIXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TRGB c = b.GetPixels(x, y);
      if (c.r != c.g || c.g != c.b) return false;
    }
  return true;
}

TEST(RawRead, CameraAndAutomaticBalanceTurnTheLevelsGrey) {
  const std::uint16_t wb[4] = {512, 256, 256, 1024};  // multipliers 2 and 4
  const Bytes file = three_levels_mrw(wb);
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    Decoded d = decode(file, [&](TIOParamBlock& p) {
      p.SetRAW_UseCameraWB(mode == 1);
      p.SetRAW_UseAutoWB(mode == 2);
    });
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.bitmap->Width(), 10);
    EXPECT_EQ(d.bitmap->Height(), 8);
    EXPECT_EQ(grey(*d.bitmap), mode != 0);  // the table's own gains are not the camera's
  }
}

/// A Nucore sensor of one value everywhere.
Bytes flat_nucore(std::uint32_t Word) { return nucore_file(8, 8, [Word](int, int) { return Word; }); }

TEST(RawRead, ToneCurveOfAFlatImageAndAnAllBlackOne) {
  Decoded d = decode(flat_nucore(1000), [](TIOParamBlock& p) { p.SetRAW_Bright(0.5); });
  ASSERT_FALSE(d.aborted);
  ASSERT_EQ(d.bitmap->Width(), 6);
  ASSERT_EQ(d.bitmap->Height(), 6);
  // Sample 4000 in every channel: luminance 4000 x sqrt 3 / 2, and the brightest
  // one per cent of the histogram (every pixel) becomes white.
  const int lum = int(std::sqrt(3.0 * 4000 * 4000) / 2);
  const double white = (lum >> 3) * 16;
  const int want = int(4000 * std::pow(2.0 * lum / white, 0.6 - 1) * 0.5 * 442 / white);
  ASSERT_LT(want, 255);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const TRGB c = d.bitmap->GetPixels(x, y);
      EXPECT_EQ(c.r, want);
      EXPECT_EQ(c.g, want);
      EXPECT_EQ(c.b, want);
    }

  d = decode(flat_nucore(0));
  ASSERT_FALSE(d.aborted);
  EXPECT_TRUE(d.bitmap->IsAllBlack());
}

TEST(RawRead, PreviewHalfSizeSixteenBitsAndDoubledRows) {
  const Bytes leaf = leaf_file(16, 12, ramp(60000));
  Decoded p = decode(leaf, {}, true);
  EXPECT_FALSE(p.aborted);
  EXPECT_EQ(p.params->RAW_Camera(), "Leaf  ");
  EXPECT_EQ(p.params->Width(), 14);
  EXPECT_EQ(p.params->Height(), 10);
  EXPECT_EQ(p.params->DpiX(), IXGetGlobalSettings()->DefaultDPIX());
  EXPECT_TRUE(p.bitmap->IsEmpty());

  Decoded half = decode(leaf, [](TIOParamBlock& q) { q.SetRAW_HalfSize(true); });
  EXPECT_EQ(half.bitmap->Width(), 8);
  EXPECT_EQ(half.bitmap->Height(), 6);

  Decoded eight = decode(leaf);
  Decoded sixteen = decode(leaf, [](TIOParamBlock& q) { q.IsNativePixelFormat = true; });
  ASSERT_EQ(sixteen.bitmap->PixelFormat(), ix48RGB);
  EXPECT_EQ(sixteen.params->BitsPerSample(), 16);
  ASSERT_EQ(eight.bitmap->Width(), sixteen.bitmap->Width());
  for (int y = 0; y < eight.bitmap->Height(); ++y)
    for (int x = 0; x < eight.bitmap->Width(); ++x) {
      const TRGB a = eight.bitmap->GetPixels(x, y);
      const TRGB48 b = sixteen.bitmap->GetPixels_ix48RGB(x, y);
      EXPECT_NEAR(b.r / 257.0, a.r, 1);
      EXPECT_NEAR(b.g / 257.0, a.g, 1);
      EXPECT_NEAR(b.b / 257.0, a.b, 1);
    }

  // The D1X writes every row twice.
  Decoded d1x = decode(nikon_file("NIKON D1X", 4030, 5, 1, packed12(5, 4030, ramp(4000))));
  ASSERT_FALSE(d1x.aborted);
  EXPECT_EQ(d1x.bitmap->Width(), 4022);
  ASSERT_EQ(d1x.bitmap->Height(), 6);
  for (int y = 0; y < 6; y += 2)
    EXPECT_EQ(std::memcmp(d1x.bitmap->ScanLine(y), d1x.bitmap->ScanLine(y + 1), 4022 * 3), 0) << y;
}

TEST(RawRead, WithoutAThumbnailTheThumbnailModeDecodesAndProgressRunsToTheEnd) {
  LibraryInitialize();
  const Bytes leaf = leaf_file(16, 12, ramp(60000));
  Decoded plain = decode(leaf);
  Decoded thumb = decode(leaf, [](TIOParamBlock& p) { p.SetRAW_GetExifThumbnail(true); });
  ASSERT_FALSE(thumb.aborted);
  EXPECT_TRUE(IXBitmapsEqual(plain.bitmap.get(), thumb.bitmap.get()));
  // Neither a white patch nor multipliers in the file: the camera balance keeps the table's gains.
  Decoded camera = decode(leaf, [](TIOParamBlock& p) { p.SetRAW_UseCameraWB(true); });
  EXPECT_TRUE(IXBitmapsEqual(plain.bitmap.get(), camera.bitmap.get()));

  std::vector<int> seen;
  TIXBitmap b;
  TIOParamBlock params;
  bool aborted = false;
  TProgressRec p;
  p.Aborting = &aborted;
  p.fOnProgress = [&](void*, int percent) { seen.push_back(percent); };
  auto s = memory(leaf);
  IXRAWRead(s.get(), &b, params, p, false);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LT(*std::max_element(seen.begin(), seen.end() - 4), 50);  // the loader's half
  EXPECT_EQ(std::vector<int>(seen.end() - 4, seen.end()), (std::vector<int>{70, 85, 90, 100}));
}

TEST(RawRead, RowBandsOnLentCoresGiveTheSingleThreadResult) {
  // 300 rows make several bands; every balance and output mode.
  const Bytes leaf = leaf_file(200, 300, ramp(60000));
  const auto all = [&](bool sixteen, bool autoWB) {
    return decode(leaf, [&](TIOParamBlock& p) {
      p.IsNativePixelFormat = sixteen;
      p.SetRAW_UseAutoWB(autoWB);
    });
  };
  for (int mode = 0; mode < 2; ++mode) {
    IXSetCoreBudget(0);
    Decoded one = all(mode == 1, mode == 1);
    IXSetCoreBudget(4);
    Decoded many = all(mode == 1, mode == 1);
    IXSetCoreBudget(0);
    ASSERT_FALSE(one.aborted);
    EXPECT_TRUE(IXBitmapsEqual(one.bitmap.get(), many.bitmap.get())) << mode;
  }
}

TEST(RawRead, ImageMemoryStartsZeroAtEverySizeAndAfterAnEarlierImage) {
  // Small blocks come from the heap, large ones are mapped on their own; both
  // must be zero though the memory of the image before was written all over.
  for (const std::size_t n : {std::size_t(1000), std::size_t(6) << 20}) {
    for (int round = 0; round < 2; ++round) {
      std::vector<std::uint16_t, TIXZeroedAllocator<std::uint16_t>> image;
      image.resize(n);
      EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint16_t v) { return v == 0; })) << n << " " << round;
      std::fill(image.begin(), image.end(), std::uint16_t(0xFFFF));
    }
  }
}

TEST(RawRead, ALargeImageGivesBackItsRowsOnlyOnceTheyAreWritten) {
  // Over 8 MB of Image, whose rows are given back band by band during the write:
  // a sensor repeating every 16 rows must give output rows repeating the same way.
  const Bytes leaf = leaf_file(1100, 1000, [](int r, int c) { return std::uint32_t((r % 16) * 2311 + (c % 16) * 977 + 500); });
  for (const int cores : {0, 4}) {
    SCOPED_TRACE(cores);
    IXSetCoreBudget(cores);
    Decoded d = decode(leaf, [](TIOParamBlock&) {});
    IXSetCoreBudget(0);
    ASSERT_FALSE(d.aborted);
    TIXBitmap& b = *d.bitmap;
    ASSERT_EQ(b.Height(), 998);
    bool lit = false;
    for (int y = 1; y + 16 < b.Height() - 1; ++y) {
      const std::uint8_t *p = b.ScanLine(y), *q = b.ScanLine(y + 16);
      ASSERT_EQ(std::memcmp(p + 3, q + 3, std::size_t(b.Width() - 2) * 3), 0) << "row " << y;
      lit = lit || std::any_of(p, p + std::size_t(b.Width()) * 3, [](std::uint8_t v) { return v != 0; });
    }
    EXPECT_TRUE(lit);
  }
}

TEST(RawRead, DiagonalPictureStandsUpright) {
  // A filled rectangle of sensor positions laid on the diagonal grid.
  const int ncol = 40, icol = 39, nrow = 60;
  TIXBitmap b;
  ASSERT_TRUE(b.AllocateCleared(icol + nrow / 2 + 3, icol + nrow / 2 + 3, ix24RGB));
  for (int r = 0; r < nrow; ++r)
    for (int c = 0; c <= icol && c < ncol; ++c) b.SetPixels_ix24RGB(c + (r + 1) / 2, icol - c + r / 2, IXMakeRGB(200, 100, 50));
  // The picture's top corner touches the first row, as in a decoded file.
  unrotate_diagonal24(&b);
  ASSERT_GT(b.Width(), 0);

  // A filled rectangle: only its frayed first rows and columns and the unwritten last row are dark.
  EXPECT_GT(b.Width(), b.Height());
  int black = 0;
  for (int y = 3; y < b.Height() - 1; ++y)
    for (int x = 2; x < b.Width() - 1; ++x) black += b.GetPixels(x, y).r == 0;
  EXPECT_EQ(black, 0);
  EXPECT_TRUE(b.GetPixels(b.Width() / 2, b.Height() - 1).r == 0);
  // No lit pixel in the first row: nothing to un-rotate, the bitmap stays.
  TIXBitmap dark;
  ASSERT_TRUE(dark.AllocateCleared(5, 4, ix24RGB));
  dark.SetPixels_ix24RGB(2, 2, IXMakeRGB(9, 9, 9));
  unrotate_diagonal24(&dark);
  EXPECT_EQ(dark.Width(), 5);
  EXPECT_EQ(dark.Height(), 4);
}

}  // namespace
