// ICC profiles and the CMYK conversions. The colour results are checked against
// LittleCMS's own command-line tool (transicc) on the same pixels, as ΔE76 in
// CIE Lab: both sides use the same engine, so what remains is the 8/16-bit
// staging and the precalculation grid, well below 1.
#include <gtest/gtest.h>
#include "imaging/container/ixlibrary.h"
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixjpegmarkers.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/codecs/tiff/tiff.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "meta_test_util.h"

using namespace metatest;

namespace {

// The trailing slash matters, because file names are appended to this prefix directly. Tests that
// read a profile from here check its size before using the bytes.
const std::string kGsIcc = "/usr/share/color/icc/ghostscript/";

std::vector<std::uint8_t> FileBytes(const std::string& p) {
  const std::string s = ReadBytes(p);
  return {s.begin(), s.end()};
}

// ΔE76 between two sRGB colours.
double DeltaE(const TRGB& a, const TRGB& b) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  // A null white point selects D50, the white of the ICC connection space, so neither colour is
  // shifted before the difference is taken.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  // Both colours are packed as two consecutive pixels, so one transform call fills out[0] and
  // out[1]. Red comes first whatever the member order of TRGB, as TYPE_RGB_8 expects.
  const std::uint8_t in[6] = {a.r, a.g, a.b, b.r, b.g, b.b};
  cmsCIELab out[2];
  cmsDoTransform(t, in, out, 2);
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  cmsCloseProfile(srgb);
  return cmsDeltaE(&out[0], &out[1]);
}

// transicc on stored (inverted) CMYK pixels: ink in percent in, 0..255 reals out
// (its 16-bit encoded mode misreads some mid-range CMYK values).
std::vector<TRGB> TransiccCMYKToSRGB(const std::string& profile, const std::vector<TCMYK>& px, TempDir& dir) {
  std::ostringstream in;
  // Stored samples are inverted, so 255 means no ink and 0 means full ink. A stored 204 becomes
  // (255 - 204) / 2.55 = 20 percent, and a stored 0 becomes 100.
  for (const TCMYK& c : px)
    in << (255 - c.c) / 2.55 << ' ' << (255 - c.m) / 2.55 << ' ' << (255 - c.y) / 2.55 << ' ' << (255 - c.k) / 2.55
       << '\n';
  WriteBytes(dir / "in.txt", in.str());
  // The -n switch gives terse output, bare numbers that the extraction loop below can parse, and
  // -t0 asks for the perceptual intent.
  const RunResult r = RunTool({"transicc", "-i" + profile, "-o*sRGB", "-t0", "-n"}, dir / "in.txt");
  std::istringstream out(r.out);
  std::vector<TRGB> res;
  double R, G, B;
  // Clamping comes before the cast because reals slightly outside 0..255 would otherwise wrap:
  // -0.6 would round to -1 and turn into 255.
  auto byte = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
  while (out >> R >> G >> B) res.push_back(IXMakeRGB(byte(R), byte(G), byte(B)));
  // Parsing stops at the first text that is not a number, so a failed or partial tool run gives a
  // short list. Callers must compare its size with the pixel count before indexing.
  return res;
}

// Pixels are stored row by row from the top without padding, so pixel (x, y) is at y * width + x.
struct DecodedJpeg {
  int width = 0, height = 0;
  std::vector<TCMYK> pixels;
};

// The stored CMYK samples of a four-channel JPEG (the JPEG reader's job, done
// here with the same library so that both sides see the same pixels).
DecodedJpeg DecodeCMYKJpeg(const std::string& bytes) {
  DecodedJpeg d;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  // The standard error manager ends the process on a fatal error, so the bytes passed in have to
  // be a readable JPEG.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asking for CMYK makes the library convert YCCK files as well, while the sample polarity stays
  // as stored in the file. This has to be set between reading the header and starting
  // decompression.
  cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  d.width = int(cinfo.output_width);
  d.height = int(cinfo.output_height);
  d.pixels.resize(std::size_t(d.width) * d.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The library writes straight into the pixel vector, which relies on TCMYK being exactly four
    // bytes. output_scanline advances with each read, so the row pointer is worked out afresh
    // every time.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(&d.pixels[std::size_t(cinfo.output_scanline) * d.width]);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return d;
}

// The profile as the JPEG writer stores it: APP2 "ICC_PROFILE" chunks, joined
// in chunk order after the marker list's sort.
std::vector<std::uint8_t> ProfileFromMarkers(TIXMarkerList& markers) {
  markers.Sort();
  std::vector<std::uint8_t> icc;
  // 226 is 0xE2, the APP2 marker. The 12 compared bytes are the 11 letters and their terminating
  // zero; a chunk number and a chunk count follow, so profile data starts at byte 14. With no
  // matching chunk the result is empty.
  for (int i = 0; i < markers.Count(); ++i)
    if (markers.GetMarkerType(i) == 226 && markers.GetMarkerLength(i) > 14 &&
        std::memcmp(markers.GetMarkerData(i), "ICC_PROFILE", 12) == 0)
      icc.insert(icc.end(), markers.GetMarkerData(i) + 14, markers.GetMarkerData(i) + markers.GetMarkerLength(i));
  return icc;
}

// Sets the global colour management flag for one scope. The destructor puts the old value back
// even when a failed ASSERT leaves the test early, so later tests are not affected.
class CMSSwitch {
 public:
  // The old value is read in the initialiser list, before the body overwrites the setting.
  explicit CMSSwitch(bool on) : old_(IXGetGlobalSettings()->EnableCMS()) { IXGetGlobalSettings()->SetEnableCMS(on); }
  ~CMSSwitch() { IXGetGlobalSettings()->SetEnableCMS(old_); }

 private:
  bool old_;
};

// Does for the CMYK profile setting what CMSSwitch does for colour management, choosing between
// profile-based and arithmetic CMYK conversion within a scope.
class CMYKProfileSwitch {
 public:
  explicit CMYKProfileSwitch(bool on) : old_(IXGetGlobalSettings()->UseCMYKProfile()) {
    IXGetGlobalSettings()->SetUseCMYKProfile(on);
  }
  ~CMYKProfileSwitch() { IXGetGlobalSettings()->SetUseCMYKProfile(old_); }

 private:
  bool old_;
};

}  // namespace

TEST(ICCProfile, HeaderTextsLayoutsAndStoredForm) {
  const auto raw = FileBytes(kGsIcc + "default_cmyk.icc");
  ASSERT_GT(raw.size(), 1000u) << "libgs-common is not installed";
  TIXICC p;
  p.LoadFromBuffer(raw.data(), std::int32_t(raw.size()));
  ASSERT_TRUE(p.IsValid());
  EXPECT_EQ(p.Description(), "Artifex CMYK SWOP Profile");
  EXPECT_EQ(p.Copyright(), "Copyright Artifex Software 2011");
  EXPECT_EQ(p.InputColorSpace(), "CMYK");
  // ICC colour space signatures are four characters long, so the shorter name keeps its trailing
  // space.
  EXPECT_EQ(p.OutputColorSpace(), "Lab ");
  EXPECT_TRUE(p.CheckTransform(ixcmsCMYK));
  EXPECT_TRUE(p.CheckTransform(ixcmsCMYK6));
  EXPECT_FALSE(p.CheckTransform(ixcmsBGR));
  EXPECT_FALSE(p.CheckTransform(TIXColorSpace(9)));

  TIXICC srgb;
  srgb.Assign_sRGBProfile();
  const TCMYK noInk{255, 255, 255, 255};
  TRGB white{};
  ASSERT_TRUE(p.Transform(&srgb, ixcmsCMYK, ixcmsBGR, 0, 0, &noInk, &white, 1));
  // Taking the smallest channel makes the check independent of channel order. The limit is 250
  // rather than 255 because a profile conversion need not hit pure white exactly.
  EXPECT_GE(std::min({white.r, white.g, white.b}), 250);
  EXPECT_TRUE(p.IsTransforming());
  p.FreeTransform();
  // Releasing the transform does not clear the applied state: the object still records that its
  // profile was used on pixels.
  EXPECT_TRUE(p.IsApplied());
  EXPECT_FALSE(p.IsTransforming());

  TMemoryStream s;
  p.SaveToStream(&s, false);
  // Writing leaves the position behind the saved data, so it has to be rewound before q can load
  // the profile.
  s.SetPosition(0);
  TIXICC q;
  q.LoadFromStream(&s, false);
  ASSERT_EQ(q.RawLength(), std::int32_t(raw.size()));
  EXPECT_EQ(std::memcmp(q.Raw(), raw.data(), raw.size()), 0);
  EXPECT_TRUE(q.IsValid());
  // The applied state belongs to the object and does not travel with the saved bytes: p has been
  // applied, yet the profile read back has not.
  EXPECT_FALSE(q.IsApplied());

  // A copy of the sRGB profile (which keeps no bytes) is the sRGB profile again.
  TIXICC c;
  c.Assign(&srgb);
  EXPECT_TRUE(c.IsValid());
  // Assigning the Lab profile replaces the sRGB one held by c and leaves it neither valid nor
  // holding raw bytes.
  c.Assign_LabProfileD50();
  EXPECT_FALSE(c.IsValid());
  EXPECT_EQ(c.RawLength(), 0);
}

// Each case damages a good profile in one place. Loading has to survive it, give empty texts and
// still keep every byte it was handed.
TEST(ICCProfile, MalformedHeadersOnlyLeaveTextsEmpty) {
  const auto raw = FileBytes(kGsIcc + "default_cmyk.icc");
  ASSERT_GT(raw.size(), 1000u);
  // ICC numbers are big-endian, so the highest byte goes first: 5000 is 0x1388 and is written as
  // 00 00 13 88.
  auto put32 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = std::uint8_t(x >> (24 - 8 * i));
  };
  std::vector<std::vector<std::uint8_t>> cases;
  cases.emplace_back(raw.begin(), raw.begin() + 100);  // no header
  cases.emplace_back(raw.begin(), raw.begin() + 130);  // header without tag count
  cases.push_back(raw);
  put32(cases.back(), 128, 5000);  // tag count out of range
  cases.push_back(raw);
  // With this count, the table size of count * 12 no longer fits in 32 bits, so a bounds check
  // done in 32-bit arithmetic could wrap and pass.
  put32(cases.back(), 128, 0x7FFFFFFF);
  cases.push_back(raw);
  // The tag table starts at 132, after the 128-byte header and the 4-byte count. Its entries take
  // 12 bytes: signature, offset at +4, size at +8. The last write ends at byte 367, inside the
  // more than 1000 bytes checked above.
  for (std::uint32_t i = 0; i < 20; ++i) put32(cases.back(), 132 + 12 * i + 4, 0xFFFFFFF0u);  // offsets out of bounds
  cases.push_back(raw);
  // The offsets stay good here, but a size equal to the whole file makes a tag at any offset above
  // zero run past the end.
  for (std::uint32_t i = 0; i < 20; ++i) put32(cases.back(), 132 + 12 * i + 8, std::uint32_t(raw.size()));
  for (const auto& c : cases) {
    TIXICC p;
    p.LoadFromBuffer(c.data(), std::int32_t(c.size()));
    EXPECT_EQ(p.Description(), "");
    EXPECT_EQ(p.Copyright(), "");
    EXPECT_EQ(p.RawLength(), std::int32_t(c.size()));
  }
}

// With the profile off, the expected values fit channel = stored channel * k / 255. A stored k of
// 0 therefore gives black whatever the other inks are, as with 200, 100, 50.
TEST(CMYKConversion, ArithmeticWithoutProfile) {
  CMYKProfileSwitch off(false);
  struct Case {
    TCMYK in;
    TRGB out;
  };
  // Braces fill TRGB in its member order, which makes no difference for greys. Red goes through
  // IXMakeRGB so that the expected value does not depend on that order.
  for (const Case& c : {Case{{255, 255, 255, 255}, {255, 255, 255}}, Case{{0, 0, 0, 255}, {0, 0, 0}},
                        Case{{200, 100, 50, 0}, {0, 0, 0}}, Case{{255, 0, 0, 255}, IXMakeRGB(255, 0, 0)}}) {
    TRGB r;
    IXConvertCMYKToRGB(c.in, r);
    EXPECT_TRUE(IXSameRGB(r, c.out));
  }
  // Black is made from black ink alone: the other three channels stay at 255, meaning no ink.
  const TCMYK k = IXConvertRGBToCMYK(IXMakeRGB(0, 0, 0));
  EXPECT_EQ((std::vector<int>{k.c, k.m, k.y, k.k}), (std::vector<int>{255, 255, 255, 0}));
  const TCMYK red = IXConvertRGBToCMYK(IXMakeRGB(255, 0, 0));
  EXPECT_EQ((std::vector<int>{red.c, red.m, red.y, red.k}), (std::vector<int>{255, 0, 0, 255}));
  TRGB back;
  IXConvertCMYKToRGB(red, back);
  EXPECT_TRUE(IXSameRGB(back, IXMakeRGB(255, 0, 0)));

  // Weights: 0 keeps the row, 262144 stores the plain result, half blends.
  const std::vector<TCMYK> row = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  // The target row is filled beforehand because a weighted conversion mixes the new colour with
  // what is already there.
  std::vector<TRGB> plain(3), blended(3, IXMakeRGB(10, 20, 30));
  IXConvertCMYKRowToRGB(row.data(), plain.data(), 3);
  const std::int32_t w[3] = {0, 262144, 131072};
  IXConvertCMYKRowToRGB(row.data(), blended.data(), 3, w);
  EXPECT_TRUE(IXSameRGB(blended[0], IXMakeRGB(10, 20, 30)));
  EXPECT_TRUE(IXSameRGB(blended[1], plain[1]));
  // The plain result is white, so half weight gives (10 + 255) / 2 = 132.5, 137.5 and 142.5. The
  // expected values show that the fraction is dropped, not rounded.
  EXPECT_TRUE(IXSameRGB(blended[2], IXMakeRGB(132, 137, 142)));
}

TEST(CMYKConversion, BuiltInProfileMatchesLittleCMS) {
  if (!HaveTool("transicc")) GTEST_SKIP() << "transicc (liblcms2-utils) missing";
  CMYKProfileSwitch on(true);
  ASSERT_TRUE(IXInitCMYKProfiles()) << IXCMYKProfileFileName();
  std::vector<TCMYK> px;
  // The steps give 6 * 4 * 4 = 96 colours. Yellow has no loop of its own but follows cyan, falling
  // from 255 to 128 as c rises from 0 to 255.
  for (int c = 0; c < 256; c += 51)
    for (int m = 0; m < 256; m += 85)
      for (int k = 0; k < 256; k += 85) px.push_back(IXMakeCMYK(std::uint8_t(c), std::uint8_t(m), std::uint8_t(255 - c / 2), std::uint8_t(k)));
  TempDir dir;
  const auto ref = TransiccCMYKToSRGB(IXCMYKProfileFileName(), px, dir);
  ASSERT_EQ(ref.size(), px.size());
  std::vector<TRGB> row(px.size());
  IXConvertCMYKRowToRGB(px.data(), row.data(), int(px.size()));
  double worst = 0;
  for (std::size_t i = 0; i < px.size(); ++i) {
    TRGB one;
    IXConvertCMYKToRGB(px[i], one);
    // The single-pixel and row conversions must agree exactly, not just closely, so the comparison
    // with the tool below holds for both.
    EXPECT_TRUE(IXSameRGB(one, row[i])) << i;
    worst = std::max(worst, DeltaE(row[i], ref[i]));
  }
  EXPECT_LT(worst, 1.5);
  // Through the profile a colour goes to CMYK and back close to where it was.
  const TRGB orange = IXMakeRGB(230, 120, 40);
  TRGB back;
  IXConvertCMYKToRGB(IXConvertRGBToCMYK(orange), back);
  // The limit is wider than above because two conversions, each rounded to 8 bits, add up their
  // errors.
  EXPECT_LT(DeltaE(orange, back), 3.0);
}

TEST(CMYKConversion, EmbeddedProfileOfACMYKJpegMatchesLittleCMS) {
  if (!HaveTool("transicc") || !HaveTool("/usr/bin/convert")) GTEST_SKIP() << "transicc or convert missing";
  TempDir dir;
  const std::string jpg = dir / "cmyk.jpg";
  // The first -profile declares the generated image to be sRGB; the second converts it to CMYK and
  // embeds that profile. Multiplying by a rotated grey gradient makes the colours vary along both
  // axes.
  ASSERT_EQ(RunTool({"/usr/bin/convert", "-size", "40x30", "gradient:orange-navy", "(", "-size", "40x30", "gradient:", "-rotate",
                 "90", ")", "-compose", "multiply", "-composite", "-profile", kGsIcc + "srgb.icc", "-profile",
                 kGsIcc + "default_cmyk.icc", "-quality", "95", jpg})
                .exit,
            0);
  const std::string bytes = ReadBytes(jpg);
  TIXMarkerList markers;
  MarkersFromJpeg(bytes, markers);
  const auto icc = ProfileFromMarkers(markers);
  ASSERT_GT(icc.size(), 128u);
  TIXICC input;
  input.LoadFromBuffer(icc.data(), std::int32_t(icc.size()));
  ASSERT_TRUE(input.IsValid());
  EXPECT_EQ(input.InputColorSpace(), "CMYK");

  const DecodedJpeg img = DecodeCMYKJpeg(bytes);
  ASSERT_EQ(img.width, 40);
  // The tool gets the profile extracted from the JPEG, not the installed file, so both sides work
  // from the same bytes.
  const std::string iccPath = dir / "embedded.icc";
  WriteBytes(iccPath, std::string(icc.begin(), icc.end()));
  const auto ref = TransiccCMYKToSRGB(iccPath, img.pixels, dir);
  ASSERT_EQ(ref.size(), img.pixels.size());

  TIXICC srgb;
  srgb.Assign_sRGBProfile();
  std::vector<TRGB> out(img.pixels.size());
  for (int y = 0; y < img.height; ++y)
    ASSERT_TRUE(input.Transform(&srgb, ixcmsCMYK, ixcmsBGR, 0, 0, &img.pixels[std::size_t(y) * img.width],
                                &out[std::size_t(y) * img.width], img.width));
  double worst = 0, sum = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double d = DeltaE(out[i], ref[i]);
    worst = std::max(worst, d);
    sum += d;
  }
  // The mean shows a slight shift of the whole picture that the worst-case limit would let
  // through, and the worst case shows a single bad pixel that the mean would hide.
  EXPECT_LT(sum / double(out.size()), 0.5);
  EXPECT_LT(worst, 1.5);

  // The same file through the front door, colour management on.
  if (!IXCodecs().JpegRead) return;
  LibraryInitialize();
  CMSSwitch cms(true);
  TImageIO io;
  io.LoadFromFile(jpg);
  ASSERT_FALSE(io.Aborting());
  TIXBitmap* bmp = io.IXBitmap();
  ASSERT_EQ(bmp->PixelFormat(), ix24RGB);
  ASSERT_EQ(bmp->Width(), img.width);
  // The totals start again for the loaded bitmap. The reference still applies because it came from
  // the same file, and out.size() again serves as the pixel count.
  worst = sum = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const double d = DeltaE(bmp->GetPixels_ix24RGB(x, y), ref[std::size_t(y) * img.width + x]);
      worst = std::max(worst, d);
      sum += d;
    }
  EXPECT_LT(sum / double(out.size()), 0.5);
  EXPECT_LT(worst, 1.5);
}

TEST(ICCProfile, ConvertBitmapWholeImage) {
  const auto raw = FileBytes(kGsIcc + "default_cmyk.icc");
  ASSERT_GT(raw.size(), 1000u);
  TIXICC cmyk, srgb, empty;
  cmyk.LoadFromBuffer(raw.data(), std::int32_t(raw.size()));
  srgb.Assign_sRGBProfile();

  TIXBitmap pal(4, 3, ix8p);
  // A palette bitmap is refused as a source and must keep its format.
  EXPECT_FALSE(cmyk.ConvertBitmap(&pal, ix24RGB, &srgb));
  EXPECT_EQ(pal.PixelFormat(), ix8p);

  TIXBitmap img(4, 3, ixCMYK);
  // Column 0 has no ink and the other columns have full black only, so the two kinds of pixel are
  // easy to tell apart after conversion.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) img.SetPixels_ixCMYK(x, y, x == 0 ? IXMakeCMYK(255, 255, 255, 255) : IXMakeCMYK(255, 255, 255, 0));
  EXPECT_FALSE(cmyk.ConvertBitmap(&img, ix32RGB, &srgb));
  // A destination that yields no transform leaves the pixels as they were.
  EXPECT_FALSE(cmyk.ConvertBitmap(&img, ix24RGB, &empty));
  EXPECT_EQ(img.PixelFormat(), ixCMYK);
  EXPECT_EQ(img.GetPixels_ixCMYK(1, 1).k, 0);

  ASSERT_TRUE(cmyk.ConvertBitmap(&img, ix24RGB, &srgb));
  EXPECT_EQ(img.PixelFormat(), ix24RGB);
  EXPECT_EQ(img.Width(), 4);
  EXPECT_GE(img.GetPixels_ix24RGB(0, 2).g, 250);
  // Black ink alone prints as a dark grey under a press profile, so the check allows up to 60
  // instead of asking for 0.
  EXPECT_LE(img.GetPixels_ix24RGB(3, 2).g, 60);
  EXPECT_TRUE(cmyk.IsApplied());
  // Unlike a direct Transform call, which keeps its transform until FreeTransform, the bitmap
  // conversion leaves none open.
  EXPECT_FALSE(cmyk.IsTransforming());
}

TEST(CMYKConversion, CMYKTiffWithEmbeddedProfileLoadsAsLittleCMSConvertsIt) {
  if (!HaveTool("tificc")) GTEST_SKIP() << "tificc (liblcms2-utils) missing";
  LibraryInitialize();
  CMSSwitch cms(true);
  TempDir dir;
  const std::string tif = dir / "cmyk.tif", ref = dir / "ref.tif";
  ASSERT_EQ(RunTool({"/usr/bin/convert", "-size", "40x30", "gradient:orange-navy", "(", "-size", "40x30", "gradient:",
                     "-rotate", "90", ")", "-compose", "multiply", "-composite", "-profile", kGsIcc + "srgb.icc",
                     "-profile", kGsIcc + "default_cmyk.icc", "-depth", "8", "-compress", "lzw", tif})
                .exit,
            0);
  // LittleCMS's own tool applies the embedded profile towards sRGB.
  ASSERT_EQ(RunTool({"tificc", "-t0", tif, ref}).exit, 0);
  // The rgb:- output is raw samples without a header, three bytes per pixel, so its size also
  // proves that the tools produced the full picture.
  const std::string want = RunTool({"/usr/bin/convert", ref, "-depth", "8", "rgb:-"}).out;
  ASSERT_EQ(want.size(), 40u * 30u * 3u);

  TIXWideFileStream s(tif, fmOpenRead);
  TIOParamBlock params;
  TIXBitmap bmp;
  bool aborted = false;
  TProgressRec progress;
  // The record only points to the flag, so aborted has to outlive the read call and can be checked
  // after it.
  progress.Aborting = &aborted;
  std::int32_t pages = 0;
  IXTIFFRead(&bmp, &s, pages, &params, progress, false, nullptr, false, true, false, false, nullptr);
  ASSERT_FALSE(aborted);
  ASSERT_EQ(bmp.PixelFormat(), ix24RGB);
  ASSERT_EQ(bmp.Width(), 40);
  ASSERT_EQ(params.InputICCProfile()->InputColorSpace(), "CMYK");
  // The profile was applied to the pixels, so a writer does not embed it again.
  EXPECT_TRUE(params.InputICCProfile()->IsApplied());

  double worst = 0, sum = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // Three bytes per pixel in row order: x = 5, y = 2 gives (2 * 40 + 5) * 3 = 255.
      const std::size_t i = (std::size_t(y) * 40 + x) * 3;
      const TRGB r = IXMakeRGB(std::uint8_t(want[i]), std::uint8_t(want[i + 1]), std::uint8_t(want[i + 2]));
      const double d = DeltaE(bmp.GetPixels_ix24RGB(x, y), r);
      worst = std::max(worst, d);
      sum += d;
    }
  // 1200 is the pixel count, 40 * 30.
  EXPECT_LT(sum / 1200.0, 0.5);
  EXPECT_LT(worst, 1.5);
}
