// The Fourier transform of images: size tables, a spectrum against a direct
// DFT by the definition, FFTW against the radix-2 reference, the round trip back
// to an image, spectrum edits and the processing object's entries.
#include <cmath>
#include <complex>
#include <cstring>

#include "imaging/container/ixmask.h"
#include "imaging/processing/imageproc.h"
#include "proc_fixture.h"

namespace {
using Fourier = ProcTest;

// The values depend on both x and y and differ between channels, so a swapped axis or a mixed-up
// channel shows. In the last one the % binds before the subtraction: (x ^ y) * 9 is reduced to
// 0..255 first, so the result cannot go below 0.
std::unique_ptr<TIXBitmap> Pattern(int w, int h) {
  return MakeRGB(w, h, [](int x, int y) {
    return TRGB{std::uint8_t((x * 37 + y * 11) % 200 + 20), std::uint8_t((x * x + 3 * y) % 256), std::uint8_t(255 - (x ^ y) * 9 % 256)};
  });
}

// The largest coefficient magnitude of a plane and the largest difference between two planes.
double MaxMagnitude(const TIXCOMPLEX_IMAGE& p) {
  const int n = p.N();
  double m = 0;
  // A row stores its N real parts first and the N imaginary parts after them, so coefficient x is
  // the pair at x and n + x.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) m = std::max(m, double(std::hypot(p.Row(y)[x], p.Row(y)[n + x])));
  return m;
}
double MaxDifference(const TIXCOMPLEX_IMAGE& a, const TIXCOMPLEX_IMAGE& b) {
  double d = 0;
  // Real and imaginary parts are compared as separate numbers, not as magnitudes. The loop runs
  // over a's count, so b must have at least the same size.
  for (std::size_t i = 0; i < a.Count(); ++i) d = std::max(d, double(std::fabs(a.Data()[i] - b.Data()[i])));
  return d;
}

// The transform by its definition: values over the plane's largest, the sign
// (-1)^(x + y) for centring, e^(-2 pi i (kx x + ky y) / N), and 1 / N in all.
std::vector<std::complex<double>> DirectDFT(TIXBitmap* img, int n, int ox, int oy, int channel) {
  // Everything the image does not cover stays 0, which is the black padding around an image placed
  // at (ox, oy). The four nested loops below cost N^4 steps, 65536 terms per plane at N = 16, so
  // this suits tiny images only.
  std::vector<double> v(std::size_t(n) * std::size_t(n), 0);
  // Starting at 1 keeps the division below defined for an all-black plane.
  double largest = 1;
  for (int y = 0; y < img->Height(); ++y)
    for (int x = 0; x < img->Width(); ++x) {
      const TRGB p = img->GetPixels_ix24RGB(x, y);
      const double value = channel == 0 ? p.b : channel == 1 ? p.g : channel == 2 ? p.r : IXRGBToGray(p);
      v[std::size_t(y + oy) * std::size_t(n) + std::size_t(x + ox)] = value;
      largest = std::max(largest, value);
    }
  std::vector<std::complex<double>> out(v.size());
  for (int ky = 0; ky < n; ++ky)
    for (int kx = 0; kx < n; ++kx) {
      std::complex<double> sum = 0;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          // The alternating sign moves the zero frequency to (N/2, N/2). With N = 16 and kx = ky =
          // 8 the exponential is itself (-1)^(x + y), so the two signs cancel and the plain sum of
          // all values lands there.
          const double s = ((x + y) & 1 ? -1 : 1) * v[std::size_t(y) * std::size_t(n) + std::size_t(x)] / largest;
          sum += s * std::polar(1.0, -2 * M_PI * double(kx * x + ky * y) / n);
        }
      out[std::size_t(ky) * std::size_t(n) + std::size_t(kx)] = sum / double(n);
    }
  return out;
}
}  // namespace

TEST_F(Fourier, SizeTables) {
  struct Fft {
    int w, h, n;
  } ffts[] = {{600, 400, 1024}, {512, 100, 512}, {1, 1, 1}, {2, 1, 2}, {3, 3, 4}, {100, 513, 1024}};
  // N is the smallest power of two that holds the longer side: 600 needs 1024, 512 fits exactly,
  // and 100 x 513 is decided by its height.
  for (const Fft& c : ffts) {
    int n = 0;
    TIXFtImage::CalcFFTImageSize(c.w, c.h, n);
    EXPECT_EQ(n, c.n) << c.w << "x" << c.h;
  }
  struct Suitable {
    int w, h, nw, nh;
  } suitable[] = {{600, 300, 200, 100}, {300, 600, 100, 200}, {90, 60, 128, 85}, {128, 128, 128, 128}};
  // The aspect ratio is kept and the fraction dropped: 90 x 60 grows to 128 wide, and 60 * 128 /
  // 90 = 85.3 gives 85.
  for (const Suitable& c : suitable) {
    int nw = 0, nh = 0;
    TIXFtImage::CalcSuitableSourceSize(c.w, c.h, nw, nh);
    EXPECT_EQ(nw, c.nw) << c.w << "x" << c.h;
    EXPECT_EQ(nh, c.nh) << c.w << "x" << c.h;
  }
  TIXFtImage ft;
  ft.BuildTables(16);
  EXPECT_EQ(ft.nn, 4);
  EXPECT_EQ(ft.powers, (std::vector<int>{1, 2, 4, 8, 16}));
  // The table reverses the 4 index bits of N = 16: 0001 becomes 1000 = 8, 0110 stays 6, and 1011
  // becomes 1101 = 13.
  EXPECT_EQ(ft.bittabpt[1], 8);
  EXPECT_EQ(ft.bittabpt[6], 6);
  EXPECT_EQ(ft.bittabpt[11], 13);
  // A quarter of the period: sin(2 pi * 4 / 16) = 1. The scale 0.25 equals 1 / sqrt(16), whose
  // square is the 1 / N that DirectDFT applies.
  EXPECT_NEAR(ft.sintabpt[4], 1, 1e-15);
  EXPECT_DOUBLE_EQ(ft.scalef, 0.25);
}

TEST_F(Fourier, SpectrumIsTheCentredScaledDFT) {
  struct Case {
    int w, h;
    TIXFtImageType type;
  } cases[] = {{8, 8, ixitRGB}, {16, 16, ixitGrayscale}, {16, 16, ixitRGB}, {5, 7, ixitRGB}, {11, 3, ixitGrayscale}};
  for (const Case& c : cases)
    for (const bool radix2 : {false, true}) {
      auto img = Pattern(c.w, c.h);
      TIXFtImage ft;
      ft.UseRadix2 = radix2;
      ft.BuildFT(img.get(), c.type);
      ASSERT_EQ(ft.fImageType, c.type);
      const int n = ft.FFTN;
      // The numbers must match the channel argument of DirectDFT. Planes that the image type does
      // not use are null and skipped below.
      const std::pair<TIXCOMPLEX_IMAGE*, int> planes[] = {
          {ft.fftb.get(), 0}, {ft.fftg.get(), 1}, {ft.fftr.get(), 2}, {ft.fftgray.get(), 3}};
      int checked = 0;
      for (const auto& [plane, channel] : planes) {
        if (!plane) continue;
        ++checked;
        const auto want = DirectDFT(img.get(), n, ft.fOX, ft.fOY, channel);
        double largest = 0, worst = 0;
        for (const auto& w : want) largest = std::max(largest, std::abs(w));
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x) {
            const std::complex<double> got(plane->Row(y)[x], plane->Row(y)[n + x]);
            worst = std::max(worst, std::abs(got - want[std::size_t(y) * std::size_t(n) + std::size_t(x)]));
          }
        // The tolerance is relative to the plane's strongest coefficient, so it means the same for
        // each size and type.
        EXPECT_LE(worst, 1e-4 * largest) << c.w << "x" << c.h << " channel " << channel << (radix2 ? " radix-2" : " FFTW");
      }
      // Without this count, a transform that built no planes at all would pass the loop above
      // unnoticed.
      EXPECT_EQ(checked, c.type == ixitRGB ? 3 : 1);
      EXPECT_FALSE(ft.NORMALIZE);
    }
}

TEST_F(Fourier, FFTWAgreesWithTheRadix2ReferenceOn512) {
  auto img = MakeRGB(512, 512, [](int x, int y) {
    return TRGB{std::uint8_t((x * y) >> 5), std::uint8_t(x ^ (y * 3)), std::uint8_t(std::sin(x * 0.05) * std::cos(y * 0.03) * 120 + 128)};
  });
  TIXFtImage fast, reference;
  reference.UseRadix2 = true;
  fast.BuildFT(img.get(), ixitRGB);
  reference.BuildFT(img.get(), ixitRGB);
  // Pointers to members pick the same plane from both objects, so red is compared with red and so
  // on.
  for (auto member : {&TIXFtImage::fftr, &TIXFtImage::fftg, &TIXFtImage::fftb}) {
    const TIXCOMPLEX_IMAGE& a = *(fast.*member);
    const TIXCOMPLEX_IMAGE& b = *(reference.*member);
    EXPECT_LE(MaxDifference(a, b), 1e-4 * MaxMagnitude(b));
  }
  // And back: the two inverse transforms give the same image within a level.
  TIXBitmap back1, back2;
  fast.BuildBitmap(&back1);
  reference.BuildBitmap(&back2);
  int worst = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512 * 3; ++x) worst = std::max(worst, std::abs(back1.GetScanLine(y)[x] - back2.GetScanLine(y)[x]));
  EXPECT_LE(worst, 1);
}

TEST_F(Fourier, BuildBitmapReturnsTheImageStretchedToFullRange) {
  // A 16 x 16 image fills its square: its own levels are stretched to 0..255. A
  // 13 x 9 one is padded with black, which counts as the darkest level.
  struct Case {
    int w, h;
    TIXFtImageType type;
  } cases[] = {{16, 16, ixitRGB}, {16, 16, ixitGrayscale}, {13, 9, ixitRGB}, {1, 1, ixitGrayscale}};
  for (const Case& c : cases)
    for (const bool radix2 : {false, true}) {
      auto img = MakeRGB(c.w, c.h, [](int x, int y) {
        return TRGB{std::uint8_t(40 + x * 9 + y), std::uint8_t(60 + (x * y) % 130), std::uint8_t(200 - y * 8 - x)};
      });
      // Only a square with a power-of-two side has no padding. w & (w - 1) clears the lowest set
      // bit: 16 & 15 = 0, but 13 & 12 = 12.
      const bool fills = c.w == c.h && (c.w & (c.w - 1)) == 0;
      TIXFtImage ft;
      ft.UseRadix2 = radix2;
      ft.BuildFT(img.get(), c.type);
      TIXBitmap back;
      ft.BuildBitmap(&back);
      ASSERT_EQ(back.Width(), c.w);
      ASSERT_EQ(back.Height(), c.h);
      ASSERT_EQ(back.PixelFormat(), ix24RGB);
      for (int ch = 0; ch < 3; ++ch) {
        auto level = [&](int x, int y) {
          const TRGB p = img->GetPixels_ix24RGB(x, y);
          // Channel 0 is blue because the scan line read below stores its bytes in the order blue,
          // green, red. For grayscale all three channels must show the same gray level.
          return c.type == ixitGrayscale ? IXRGBToGray(p) : ch == 0 ? p.b : ch == 1 ? p.g : p.r;
        };
        int lo = 255, hi = 0;
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) {
            lo = std::min(lo, level(x, y));
            hi = std::max(hi, level(x, y));
          }
        // Padding pulls the darkest level down to 0. A single pixel has no range at all, so lo =
        // hi and the expected level is 0.
        if (!fills || c.w == 1) lo = c.w == 1 ? hi : 0;
        for (int y = 0; y < c.h; ++y)
          for (int x = 0; x < c.w; ++x) {
            // In the 16 x 16 colour case the first value of the pattern runs from 40 to 190, so a
            // level of 90 must come back as (90 - 40) * 255 / 150 = 85.
            const double want = hi > lo ? (level(x, y) - lo) * 255.0 / (hi - lo) : 0;
            ASSERT_NEAR(back.GetScanLine(y)[x * 3 + ch], want, 1.01)
                << c.w << "x" << c.h << " ch " << ch << " at " << x << "," << y << (radix2 ? " radix-2" : "");
          }
      }
    }
}

TEST_F(Fourier, PassFiltersAndZones) {
  auto img = Pattern(16, 16);
  TIXFtImage ft;
  ft.BuildFT(img.get(), ixitRGB);
  // Samples four of the six components. The pointers are dereferenced unchecked, so f needs its
  // colour planes and (x, y) must lie inside the spectrum.
  auto zeroAt = [&](TIXFtImage& f, int x, int y) {
    const TIXComplexColor c = f.GetComplexImage(x, y);
    return *c.real_Red == 0 && *c.imag_Red == 0 && *c.real_Green == 0 && *c.imag_Blue == 0;
  };
  auto unchangedAt = [&](TIXFtImage& f, int x, int y) {
    const TIXComplexColor a = f.GetComplexImage(x, y), b = ft.GetComplexImage(x, y);
    return *a.real_Red == *b.real_Red && *a.imag_Green == *b.imag_Green && *a.real_Blue == *b.real_Blue;
  };
  TIXFtImage hi, lo, zone, masked;
  // Each edit works on its own copy. ft has to stay untouched, because unchangedAt and the checks
  // below use it as the reference.
  hi.Assign(&ft);
  lo.Assign(&ft);
  zone.Assign(&ft);
  masked.Assign(&ft);
  // Radius 0 is the narrowest case: HiPass removes just the centre coefficient (8, 8), and LoPass
  // keeps just that one.
  hi.HiPass(0);
  lo.LoPass(0);
  zone.ClearZone(2, 3, 4, 5, 0, 0);
  TIXMask mask;
  mask.AllocateBits(16, 16, 8);
  mask.Fill(0);
  // Values 1 and 200 must have the same effect: a nonzero mask pixel clears its coefficient
  // completely rather than weakening it.
  mask.SetPixel(7, 9, 1);
  mask.SetPixel(12, 1, 200);
  masked.ClearZone(&mask, 0, 0);
  // If the centre were 0 from the start, the HiPass check there would prove nothing.
  EXPECT_NE(*ft.GetComplexImage(8, 8).real_Red, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool centre = x == 8 && y == 8;
      // A coefficient that was already 0 in the source is allowed to be 0 here as well; the other
      // ones must survive.
      ASSERT_EQ(zeroAt(hi, x, y), centre || zeroAt(ft, x, y)) << x << "," << y;
      ASSERT_TRUE(centre ? unchangedAt(lo, x, y) : zeroAt(lo, x, y)) << x << "," << y;
      // Both corners belong to the zone, so ClearZone(2, 3, 4, 5) covers 3 x 3 coefficients.
      const bool inZone = x >= 2 && x <= 4 && y >= 3 && y <= 5;
      ASSERT_TRUE(inZone ? zeroAt(zone, x, y) : unchangedAt(zone, x, y)) << x << "," << y;
      const bool inMask = (x == 7 && y == 9) || (x == 12 && y == 1);
      ASSERT_TRUE(inMask ? zeroAt(masked, x, y) : unchangedAt(masked, x, y)) << x << "," << y;
    }
  TIXFtImage gray;
  gray.BuildFT(img.get(), ixitGrayscale);
  const TIXComplexColor g = gray.GetComplexImage(3, 4);
  // A grayscale spectrum sets just the gray pointers and leaves the colour ones null, so callers
  // must know the type before dereferencing.
  EXPECT_TRUE(g.real_gray && g.imag_gray && !g.real_Red && !g.imag_Blue);
  // The valid range is 0..15, so 16 and -1 are the first positions outside; they give null
  // pointers instead of a neighbouring value.
  EXPECT_EQ(gray.GetComplexImage(16, 0).real_gray, nullptr);
  EXPECT_EQ(gray.GetComplexImage(-1, 0).real_gray, nullptr);
}

TEST_F(Fourier, ProcessingEntries) {
  auto img = Pattern(40, 20);
  auto p = TImageProc::CreateFromBitmap(img.get());
  // Sizes: a negative side follows the other by the aspect ratio.
  struct Case {
    int w, h, origW, origH;
  } cases[] = {{-1, -1, 40, 20}, {20, -1, 20, 10}, {-1, 30, 60, 30}, {64, 8, 64, 8}};
  for (const Case& c : cases) {
    std::unique_ptr<TIXFtImage> ft = p->FTCreateImage(ixitRGB, c.w, c.h);
    ASSERT_TRUE(ft);
    EXPECT_EQ(ft->fOrigBitmapWidth, c.origW);
    EXPECT_EQ(ft->fOrigBitmapHeight, c.origH);
  }
  // Display then convert back: the image becomes its spectrum (N x N), then the
  // stretched image again.
  std::unique_ptr<TIXFtImage> ft = p->FTCreateImage(ixitGrayscale, -1, -1);
  TIXBitmap expected;
  // Built before the image is overwritten by its spectrum. FTConvertFrom must later give the same
  // bytes from ft alone, since img no longer holds the picture by then.
  ft->BuildBitmap(&expected);
  int finished = 0;
  p->SetOnFinishWork([&](void*) { ++finished; });
  p->FTDisplayFrom(ft.get());
  // The longer side is 40, so N = 64 and the centre is at (32, 32).
  EXPECT_EQ(img->Width(), 64);
  EXPECT_GE(img->GetPixels_ix24RGB(32, 32).g, 254);  // the zero frequency is the strongest
  p->FTConvertFrom(ft.get());
  ASSERT_EQ(img->Width(), 40);
  // 120 bytes are the 40 pixels of a row at 3 bytes each.
  for (int y = 0; y < 20; ++y) ASSERT_EQ(std::memcmp(img->GetScanLine(y), expected.GetScanLine(y), 120), 0);
  TIXFtImage empty;
  p->FTConvertFrom(&empty);
  p->FTDisplayFrom(nullptr);
  // Only the two calls with a usable spectrum report completion; the empty and the null one
  // neither count nor touch the image.
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(img->Width(), 40);

  // FTClearZone outside its spectrum only stretches; gray makes three equal channels.
  auto zone = Pattern(40, 20);
  auto q = TImageProc::CreateFromBitmap(zone.get());
  std::unique_ptr<TIXFtImage> whole = q->FTCreateImage(ixitRGB, -1, -1);
  TIXBitmap stretched;
  whole->BuildBitmap(&stretched);
  // The zone lies wholly at negative coordinates, so no coefficient is cleared and the result must
  // equal a plain round trip.
  q->FTClearZone(-10, -10, -5, -5, false);
  for (int y = 0; y < 20; ++y) ASSERT_EQ(std::memcmp(zone->GetScanLine(y), stretched.GetScanLine(y), 120), 0);
  q->FTClearZone(20, 20, 30, 30, true);
  for (int x = 0; x < 40; ++x) {
    const TRGB c = zone->GetPixels_ix24RGB(x, 7);
    ASSERT_TRUE(c.r == c.g && c.g == c.b);
  }
}

TEST_F(Fourier, ProgressAtLeastOncePerPassAndDegenerateImages) {
  for (const bool radix2 : {false, true}) {
    auto img = Pattern(32, 32);
    TIXFtImage ft;
    ft.UseRadix2 = radix2;
    std::vector<int> seen;
    ft.fOnProgress = [&](void*, int per) { seen.push_back(per); };
    ft.BuildFT(img.get(), ixitRGB);
    // Three colour planes with a row pass and a column pass each make at least 6 reports.
    EXPECT_GE(seen.size(), 6u);
    // Progress may repeat a value but must not fall back when the next plane starts.
    for (std::size_t i = 1; i < seen.size(); ++i) ASSERT_LE(seen[i - 1], seen[i]);
    EXPECT_LE(seen.back(), 100);
  }
  // One pixel, a constant image and no image at all: no crash, nothing outside.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 7}, std::pair{33, 1}}) {
    auto img = MakeGrayRGB(w, h, [](int, int) { return 90; });
    TIXFtImage ft;
    ft.BuildFT(img.get(), ixitRGB);
    TIXBitmap back, spectrum;
    ft.BuildBitmap(&back);
    ft.GetFTImage(&spectrum);
    EXPECT_EQ(back.Width(), w);
    // Out-of-range arguments: a negative radius, a radius far beyond the plane, and a zone whose
    // width, 4294967294, does not fit in an int. Nothing is asserted afterwards; the calls just
    // have to return.
    ft.HiPass(-5);
    ft.LoPass(1000000);
    ft.ClearZone(-2147483647, -5, 2147483647, 2, 1, 1);
  }
  TIXFtImage nothing;
  nothing.BuildFT(nullptr, ixitRGB);
  TIXBitmap out;
  nothing.BuildBitmap(&out);
  nothing.GetFTImage(&out);
  EXPECT_TRUE(out.IsEmpty());
  TIXFtImage unknown;
  auto img = Pattern(4, 4);
  // An image without a known type leaves nothing to convert back, so out must still be empty, as
  // it was after the null image.
  unknown.BuildFT(img.get(), ixitUnknown);
  unknown.BuildBitmap(&out);
  EXPECT_TRUE(out.IsEmpty());
}
