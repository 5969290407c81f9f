// HD Photo against the JPEG XR reference tools: files JxrEncApp makes must read
// (native or as colour) as JxrDecApp decodes them, what the codec writes must
// decode in JxrDecApp (exactly when lossless) and carry its EXIF data for
// ExifTool, and damaged files must only fail.
#include <gtest/gtest.h>

#include "imaging/codecs/hdphoto.h"
#include "imaging/codecs/jxr/jxrcodec.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Single quotes keep the shell from splitting or expanding a path, so the path itself must not
// contain a single quote.
std::string Q(const std::string& p) { return "'" + p + "'"; }

// Bitmap and parameters are held by pointer so that ReadOurs can hand the result back by moving
// it. A result counts as failed until a read has ended without raising the abort flag.
struct Decoded {
  bool ok = false;
  std::unique_ptr<TIXBitmap> b = std::make_unique<TIXBitmap>();
  std::unique_ptr<TIOParamBlock> params = std::make_unique<TIOParamBlock>(nullptr);
};

// Each call reads from a fresh stream with fresh parameters, so no result depends on an earlier
// read. Here ok means only that the abort flag stayed down; callers check size, layout and samples
// themselves.
Decoded ReadOurs(const Bytes& data, bool native, int index = 0) {
  Decoded d;
  auto s = StreamOf(data);
  bool aborting = false;
  TProgressRec p;
  // The flag is the way a failed read is noticed here, so it has to be connected before the call.
  // It is a local, and the progress record must not outlive it.
  p.Aborting = &aborting;
  d.params->IsNativePixelFormat = native;
  d.params->SetImageIndex(index);
  IXHDPRead(s.get(), d.b.get(), *d.params, p, false);
  d.ok = !aborting;
  return d;
}

/// Samples of a picture file as ImageMagick gives them: Map channels ("gray",
/// "rgb", "cmyk"), 8 or 16 bits (16: little-endian pairs joined).
std::vector<int> Samples(const std::string& file, const std::string& map, int depth, const ScratchDir& dir) {
  const std::string raw = dir / "samples.raw";
  // When the conversion fails the result is empty, which callers either assert against or see as
  // the huge difference MaxDiff gives for empty input.
  if (!codectest::Run("/usr/bin/convert " + Q(file) + " -depth " + std::to_string(depth) + " -endian LSB " + map + ":" +
                      Q(raw)))
    return {};
  const Bytes b = ReadFileBytes(raw);
  std::vector<int> out;
  if (depth == 8) {
    out.assign(b.begin(), b.end());
  } else {
    // The bytes 0x34 0x12 become 0x1234, that is 4660. Stopping at i + 1 drops an odd last byte
    // rather than reading past the end.
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(b[i] | (b[i + 1] << 8));
  }
  return out;
}

/// The bitmap's samples in the same order (ixCMYK given back as ink amounts).
std::vector<int> OurSamples(TIXBitmap& b) {
  std::vector<int> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      switch (b.PixelFormat()) {
        // A set bit becomes 255, not 1, because the reference is read as 8-bit gray, where white
        // is 255.
        case ix1g: out.push_back(b.GetPixels_ix1g(x, y) ? 255 : 0); break;
        case ix8g: out.push_back(b.GetPixels_ix8(x, y)); break;
        case ix16g: out.push_back(b.GetPixels_ix16g(x, y)); break;
        case ix48RGB: {
          // The cast comes before the addition, so x steps over whole pixels of three 16-bit
          // samples and not over bytes.
          const auto* p = reinterpret_cast<const TRGB48*>(b.ScanLine(y)) + x;
          out.insert(out.end(), {p->r, p->g, p->b});
          break;
        }
        case ixCMYK: {
          const std::uint8_t* p = b.ScanLine(y) + x * 4;
          // The bitmap stores the complement of the ink: a stored 200 comes out as 55, and a
          // stored 0 as full ink, 255.
          for (int c = 0; c < 4; ++c) out.push_back(255 - p[c]);
          break;
        }
        default: {
          const TRGB c = b.GetPixels(x, y);
          out.insert(out.end(), {c.r, c.g, c.b});
        }
      }
    }
  return out;
}

// Vectors of different length, or empty ones, give 1048576. That is above the largest possible
// 16-bit difference, 65535, so a decode that produced nothing can never pass as equal.
int MaxDiff(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size() || a.empty()) return 1 << 20;
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// Signal-to-noise ratio in decibels. Mismatched or empty input gives 0, which fails a lower bound,
// and identical input gives 1000 to avoid dividing by zero. With peak 255 and a mean squared error
// of 4 it is 10 * log10(65025 / 4), about 42.1.
double Psnr(const std::vector<int>& a, const std::vector<int>& b, double peak) {
  if (a.size() != b.size() || a.empty()) return 0;
  double se = 0;
  for (std::size_t i = 0; i < a.size(); ++i) se += double(a[i] - b[i]) * double(a[i] - b[i]);
  return se == 0 ? 1000 : 10 * std::log10(peak * peak / (se / double(a.size())));
}

// A skip in SetUp keeps the test body from running, so without the helper program these tests are
// reported as skipped, not failed. Each test gets its own fixture object and so its own scratch
// directory.
class HDPhoto : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!IXHDPCodecAvailable()) GTEST_SKIP() << "the HD Photo helper program is not built";
  }
  ScratchDir dir;
};

struct ForeignCase {
  const char* name;
  const char* make;  // ImageMagick arguments after the generated picture, then the file
  // The extension matters: ImageMagick chooses the format it writes from it, and with that the
  // kind of file JxrEncApp is given.
  const char* src;   // file name of the source
  const char* jxr;   // JxrEncApp arguments after -i and -o
  TIXPixelFormat native;
  const char* map;
  int depth;
  bool lossy;
};

// The fixture adds only the parameter; the skip and the scratch directory come from HDPhoto.
class HDPhotoForeign : public HDPhoto, public ::testing::WithParamInterface<ForeignCase> {};

// A generated picture goes through JxrEncApp, and the resulting file is decoded twice, by
// JxrDecApp into a TIFF and by the codec. The two decodings are compared with each other, not with
// the source picture, which is why the cases coded with loss can also demand equal samples.
TEST_P(HDPhotoForeign, ReadAsJxrDecAppDecodesThem) {
  const ForeignCase c = GetParam();
  const std::string src = dir / c.src, jxr = dir / "f.jxr", ref = dir / "ref.tif";
  // The fixed seed makes the same picture on each run. Neither 67 nor 45 is a multiple of 16, so
  // the last column and row of macroblocks are only partly covered by the picture.
  ASSERT_TRUE(Convert("-seed 3 -size 67x45 plasma:fractal " + std::string(c.make) + " " + Q(src)));
  ASSERT_TRUE(codectest::Run("JxrEncApp -i " + Q(src) + " -o " + Q(jxr) + " " + c.jxr));
  ASSERT_TRUE(codectest::Run("JxrDecApp -i " + Q(jxr) + " -o " + Q(ref)));
  const Bytes data = ReadFileBytes(jxr);
  const auto want = Samples(ref, c.map, c.depth, dir);
  ASSERT_FALSE(want.empty());
  // Native: the file's own layout, sample for sample.
  Decoded n = ReadOurs(data, true);
  ASSERT_TRUE(n.ok);
  EXPECT_EQ(n.b->PixelFormat(), c.native);
  EXPECT_EQ(n.b->Width(), 67);
  EXPECT_EQ(n.params->OriginalHeight(), 45);
  EXPECT_EQ(n.params->BitsPerSample(), c.depth);
  // The map is turned into a std::string so that its text is compared; two char pointers would
  // compare addresses.
  EXPECT_EQ(n.params->SamplesPerPixel(), std::string(c.map) == "gray" ? 1 : 3);
  EXPECT_EQ(MaxDiff(OurSamples(*n.b), want), 0);
  // Otherwise colour of 8 bits: the top 8 bits of each sample.
  Decoded rgb = ReadOurs(data, false);
  ASSERT_TRUE(rgb.ok);
  EXPECT_EQ(rgb.b->PixelFormat(), ix24RGB);
  EXPECT_EQ(rgb.params->BitsPerSample(), 8);
  EXPECT_EQ(rgb.params->SamplesPerPixel(), 3);
  std::vector<int> want8;
  // Read as "rgb" even for gray files, so that each pixel has three samples as in the ix24RGB
  // bitmap; with one sample the lengths would differ and MaxDiff would fail.
  const auto gray8 = Samples(ref, "rgb", 8, dir);
  // The sample 0x12FF shows the allowed difference: its top byte is 18, while rounding 4863 / 257
  // gives 19.
  EXPECT_EQ(MaxDiff(OurSamples(*rgb.b), gray8), c.depth == 16 ? 1 : 0) << "16-bit samples are rounded by ImageMagick";
}

INSTANTIATE_TEST_SUITE_P(
    JxrEncApp, HDPhotoForeign,
    ::testing::Values(ForeignCase{"gray8", "-colorspace gray -depth 8", "g.pgm", "-c 2", ix8g, "gray", 8, false},
                      ForeignCase{"gray16", "-colorspace gray -depth 16", "g.tif", "-c 3", ix16g, "gray", 16, false},
                      ForeignCase{"bgr24", "-type truecolor", "c.bmp", "-c 0", ix24RGB, "rgb", 8, false},
                      ForeignCase{"rgb24_q08", "-depth 8", "c.pnm", "-c 9 -q 0.8", ix24RGB, "rgb", 8, true},
                      ForeignCase{"rgb48", "-depth 16", "c.tif", "-c 10", ix48RGB, "rgb", 16, false},
                      ForeignCase{"rgb48_q08", "-depth 16", "c.tif", "-c 10 -q 0.8", ix48RGB, "rgb", 16, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The map and depth say how the reference TIFF must be read so that its samples line up with those
// OurSamples takes from a bitmap of this format.
struct OursCase {
  const char* name;
  TIXPixelFormat format;
  const char* map;
  int depth;
};

class HDPhotoOurs : public HDPhoto, public ::testing::WithParamInterface<OursCase> {};

// Makes a 70 x 50 picture in the given format, with smooth ramps except for the bilevel checks and
// the fourth CMYK channel. As the picture is computed, a lossless round trip can be checked
// exactly.
std::unique_ptr<TIXBitmap> Source(TIXPixelFormat f) {
  const int w = 70, h = 50;
  auto b = std::make_unique<TIXBitmap>(w, h, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = (x * 255) / w, u = (y * 255) / h;
      switch (f) {
        // Checks of 4 x 3 pixels, so that edges fall at many different bit positions within the
        // bytes.
        case ix1g: b->SetPixels_ix1g(x, y, (x / 4 + y / 3) % 2 == 0); break;
        case ix8g: b->SetPixels_ix8(x, y, std::uint8_t((v + u) / 2)); break;
        // The factors keep the sum within 16 bits: the largest value is 69 * 900 + 49 * 37 =
        // 63913. A larger picture would wrap around and put jumps into the ramp.
        case ix16g: b->SetPixels_ix16g(x, y, std::uint16_t(x * 900 + y * 37)); break;
        case ix48RGB: {
          auto* p = reinterpret_cast<TRGB48*>(b->ScanLine(y)) + x;
          *p = TRGB48{std::uint16_t(x * 930), std::uint16_t(y * 1300), std::uint16_t((x + y) * 500)};
          break;
        }
        case ixCMYK: {
          std::uint8_t* p = b->ScanLine(y) + x * 4;
          p[0] = std::uint8_t(v);
          p[1] = std::uint8_t(u);
          p[2] = std::uint8_t(255 - v);
          // Runs from 200 to 249 and falls back to 200 at x = 50, so this channel has one sharp
          // edge where the others are smooth.
          p[3] = std::uint8_t(200 + (x % 50));
          break;
        }
        default: b->SetPixels_ix24RGB(x, y, IXMakeRGB(std::uint8_t(v), std::uint8_t(u), std::uint8_t((v + u) / 2)));
      }
    }
  return b;
}

// Each format is written twice, and each file is checked three ways: pixels through JxrDecApp,
// tags through ExifTool, and both again through the codec's own reader.
TEST_P(HDPhotoOurs, DecodeInJxrDecApp) {
  const OursCase c = GetParam();
  auto src = Source(c.format);
  const auto want = OurSamples(*src);
  for (bool lossless : {true, false}) {
    SCOPED_TRACE(lossless ? "lossless" : "quality 0.9");
    TIOParamBlock params(nullptr);
    params.SetHDP_Lossless(lossless);
    // Set in the lossless pass as well, where the exact comparison below shows that the lossless
    // setting wins over the quality.
    params.SetHDP_ImageQuality(0.9);
    // The two resolutions differ so that swapping them would be noticed.
    params.SetDpiX(150);
    params.SetDpiY(200);
    params.SetEXIF_HasEXIFData(true);
    params.SetEXIF_Artist("Codec test");
    params.SetEXIF_Make(std::string("Maker ") + c.name);
    TMemoryStream out;
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    IXHDPWrite(&out, src.get(), params, p);
    ASSERT_FALSE(aborting);
    const std::string file = dir / "o.jxr", ref = dir / "ref.tif";
    WriteFileBytes(file, BytesOf(out));
    ASSERT_TRUE(codectest::Run("JxrDecApp -i " + Q(file) + " -o " + Q(ref)));
    const auto got = Samples(ref, c.map, c.depth, dir);
    // Bilevel pictures must come back exactly in the lossy pass too; only the other formats are
    // given a margin.
    if (lossless || c.format == ix1g) {
      EXPECT_EQ(MaxDiff(got, want), 0);
    } else {
      // The peak has to match the sample depth. For 8 bits, 35 dB allows a mean squared error of
      // about 20.6, or roughly 4.5 levels per sample.
      EXPECT_GE(Psnr(got, want, c.depth == 16 ? 65535.0 : 255.0), 35.0);
    }
    // Three -s options make ExifTool print bare values, one to a line, in the order asked for.
    EXPECT_EQ(RunOutput("exiftool -s -s -s -Artist -Make " + Q(file)),
              std::string("Codec test\nMaker ") + c.name + "\n");
    // Read back here: the layout, the resolution and the EXIF data.
    Decoded back = ReadOurs(BytesOf(out), true);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.b->PixelFormat(), c.format);
    EXPECT_EQ(back.params->DpiX(), 150);
    EXPECT_EQ(back.params->DpiY(), 200);
    EXPECT_EQ(back.params->EXIF_Artist(), "Codec test");
    if (lossless) {
      EXPECT_EQ(MaxDiff(OurSamples(*back.b), want), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, HDPhotoOurs,
                         ::testing::Values(OursCase{"bilevel", ix1g, "gray", 8}, OursCase{"gray8", ix8g, "gray", 8},
                                           OursCase{"gray16", ix16g, "gray", 16}, OursCase{"rgb24", ix24RGB, "rgb", 8},
                                           OursCase{"cmyk", ixCMYK, "cmyk", 8}, OursCase{"rgb48", ix48RGB, "rgb", 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HDPhoto, EncoderOptionsFollowTheQuality) {
  TIXWICWriter w;
  EXPECT_EQ(w.fCompressionQuality, -1);
  struct Case {
    double quality;
    bool lossless;
    int qp, overlap, subsampling;
  } cases[] = {{0.9, true, 1, 1, 3}, {1.0, false, 1, 1, 3}, {0.9, false, 5, 1, 3}, {0.5, false, 37, 1, 3},
               {0.3, false, 50, 2, 1}};
  // One writer serves all the cases, so EncodeOptions must work from the current fields. The first
  // and third rows share quality 0.9 and differ only in the lossless flag, which turns QP 5 into
  // 1.
  for (const auto& c : cases) {
    w.fImageQuality = c.quality;
    w.fLossless = c.lossless;
    const auto o = w.EncodeOptions();
    EXPECT_EQ(o.QP, c.qp) << c.quality;
    EXPECT_EQ(o.Overlap, c.overlap) << c.quality;
    EXPECT_EQ(o.Subsampling, c.subsampling) << c.quality;
  }
  // Codec options, tiles and spatial order reach the file.
  w.fLossless = false;
  // The image quality is still 0.3 from the last case, which alone would give QP 50, overlap 2 and
  // subsampling 1. The values 30, 0 and 2 expected below show that the codec options replace it.
  w.fUseCodecOptions = true;
  w.fQuality = 30;
  w.fOverlap = 0;
  w.fSubsampling = 2;
  w.fVerticalTileSlices = 1;
  w.fHorizontalTileSlices = 2;
  w.fFrequencyOrder = false;
  const auto o = w.EncodeOptions();
  EXPECT_EQ(o.QP, 30);
  EXPECT_EQ(o.Overlap, 0);
  EXPECT_EQ(o.Subsampling, 2);
  EXPECT_EQ(o.VerticalTiles, 1u);
  EXPECT_EQ(o.HorizontalTiles, 2u);
  EXPECT_FALSE(o.FrequencyOrder);
  auto src = Source(ix24RGB);
  TMemoryStream out;
  ASSERT_TRUE(w.Open(&out, ftHDP));
  ASSERT_TRUE(w.PutFrame(src.get(), nullptr));
  // The frame is closed off before the bytes are taken from the stream, so the file is complete
  // when JxrDecApp gets it.
  w.Close();
  const std::string file = dir / "tiles.jxr";
  WriteFileBytes(file, BytesOf(out));
  EXPECT_TRUE(codectest::Run("JxrDecApp -i " + Q(file) + " -o " + Q(dir / "tiles.tif")));
  // Another container or format is refused.
  TMemoryStream other;
  // The writer refuses a container at Open but a pixel format only at PutFrame. It must also be
  // usable again after Close and after a refused Open.
  EXPECT_FALSE(w.Open(&other, ftTIFF));
  TIXBitmap pal(4, 4, ix8p);
  ASSERT_TRUE(w.Open(&other, ftHDP));
  EXPECT_FALSE(w.PutFrame(&pal, nullptr));
}

TEST_F(HDPhoto, DamagedFilesAndMissingFramesOnlyFail) {
  auto src = Source(ix24RGB);
  TIOParamBlock params(nullptr);
  TMemoryStream out;
  TProgressRec p;
  IXHDPWrite(&out, src.get(), params, p);
  const Bytes good = BytesOf(out);
  // The write above has no abort flag connected, so this read is what proves the sample good
  // before it is damaged.
  ASSERT_TRUE(ReadOurs(good, false).ok);
  EXPECT_FALSE(ReadOurs(good, false, 1).ok) << "a frame past the count";
  TIXWICReader r;
  auto s = StreamOf(good);
  ASSERT_TRUE(r.Open(s.get(), ftHDP));
  EXPECT_EQ(r.FrameCount(), 1);
  // Starts non-empty so that the check below can tell a cleared string from one left untouched.
  std::string meta = "x";
  EXPECT_FALSE(r.QueryMetadata("/ifd/{ushort=315}", meta));
  EXPECT_TRUE(meta.empty());
  EXPECT_FALSE(r.Open(s.get(), ftJPEG));
  // Cut short, and bytes overwritten through the image data: a failure, never a crash.
  std::vector<Bytes> bad = {Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)),
                            Bytes(good.begin(), good.begin() + 40), Bytes{'I', 'I', 0xBC, 0x01}};
  // The damaged windows start a third of the way in and advance by a seventh of the file, which
  // gives about five copies, each with up to 64 changed bytes.
  for (std::size_t at = good.size() / 3; at < good.size(); at += good.size() / 7) {
    Bytes b = good;
    // This changes every byte it touches: the difference, 30 * b + 7, is odd and so never a
    // multiple of 256. For example 0x00 becomes 0x07 and 0xFF becomes 0xE8.
    for (std::size_t i = at; i < std::min(b.size(), at + 64); ++i) b[i] = std::uint8_t(b[i] * 31 + 7);
    bad.push_back(b);
  }
  for (const auto& b : bad) {
    Decoded d = ReadOurs(b, false);
    // An overwritten file may still decode, so success is accepted here; what is required is that
    // a failed read leaves no partial picture behind.
    if (!d.ok) {
      EXPECT_TRUE(d.b->IsEmpty());
    }
  }
  // The first three entries are the truncated files, which must fail. Keep them at the front when
  // adding others.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(ReadOurs(bad[i], false).ok) << i;
  }
}

/// The file with one directory entry set to the given one: the entry of that
/// tag when there is one, else the vertical resolution's (a value of more than
/// four bytes goes at the end of the file).
Bytes WithEntry(Bytes file, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const Bytes& value) {
  auto le32 = [&](std::size_t at) {
    // The top byte is widened before the shift, since a value of 0x80 or more would not fit in a
    // signed int.
    return std::uint32_t(file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (std::uint32_t(file[at + 3]) << 24));
  };
  const std::size_t ifd = le32(4), n = std::size_t(file[ifd] | (file[ifd + 1] << 8));
  std::size_t at = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Entries are 12 bytes each and follow the two-byte count, so with the directory at 100 the
    // entry of index 3 starts at 138.
    const std::size_t e = ifd + 2 + 12 * i;
    const int t = file[e] | (file[e + 1] << 8);
    // The resolution entry is only remembered as a fallback; a later entry with the wanted tag
    // replaces it and ends the search. Offset 0 can mean "none found" because the file header lies
    // there.
    if (t == tag || (t == 0xBC83 && at == 0)) at = e;
    if (t == tag) break;
  }
  if (at == 0) return {};
  std::uint32_t v = 0;
  if (value.size() <= 4) {
    // Short values sit in the entry itself, lowest byte first: {1, 0, 2, 0} becomes 0x00020001.
    for (std::size_t i = 0; i < value.size(); ++i) v |= std::uint32_t(value[i]) << (8 * i);
  } else {
    // The old size is the offset of the appended value, so it must be taken before the insert.
    v = std::uint32_t(file.size());
    file.insert(file.end(), value.begin(), value.end());
  }
  const std::uint8_t entry[12] = {std::uint8_t(tag), std::uint8_t(tag >> 8), std::uint8_t(type), std::uint8_t(type >> 8),
                                  std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16),
                                  std::uint8_t(count >> 24), std::uint8_t(v), std::uint8_t(v >> 8),
                                  std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  std::copy(std::begin(entry), std::end(entry), file.begin() + std::ptrdiff_t(at));
  return file;
}

TEST_F(HDPhoto, MetadataEntriesTheDecoderStopsOnFailTheFileAndTheirSoundFormsRead) {
  // libjxr ends the process on these entries; the well-formed neighbours of
  // each must still read.
  auto src = Source(ix24RGB);
  TIOParamBlock params(nullptr);
  TMemoryStream out;
  TProgressRec p;
  IXHDPWrite(&out, src.get(), params, p);
  const Bytes good = BytesOf(out);
  struct Case {
    const char* what;
    std::uint16_t tag, type;
    std::uint32_t count;
    Bytes value;
    bool reads;
  } cases[] = {
      {"artist", 0x013B, 2, 3, {'a', 'b', 0}, true},
      {"software, at an offset", 0x0131, 2, 6, {'a', 'b', 'c', 'd', 'e', 0}, true},
      {"artist without its NUL", 0x013B, 2, 3, {'a', 'b', 'c'}, false},
      {"description without its NUL, at an offset", 0x010E, 2, 6, {'a', 'b', 'c', 'd', 'e', 'f'}, false},
      {"artist as undefined bytes", 0x013B, 7, 2, {'a', 0}, false},
      {"empty copyright", 0x8298, 2, 0, {}, false},
      {"page number and count", 0x0129, 3, 2, {1, 0, 2, 0}, true},
      {"page number alone", 0x0129, 3, 1, {1, 0}, false},
      {"rating", 0x4746, 3, 1, {1, 0}, true},
      {"rating as a long", 0x4746, 4, 1, {1, 0, 0, 0}, false},
      {"title", 0x9C9B, 1, 6, {'a', 0, 'b', 0, 0, 0}, true},
      {"title without its NUL", 0x9C9B, 1, 6, {'a', 0, 'b', 0, 'c', 0}, false},
      {"orientation 3", 0xBC02, 4, 1, {3, 0, 0, 0}, true},
      {"orientation 8", 0xBC02, 4, 1, {8, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    const Bytes file = WithEntry(good, c.tag, c.type, c.count, c.value);
    ASSERT_FALSE(file.empty()) << c.what;
    const Decoded d = ReadOurs(file, false);
    EXPECT_EQ(d.ok, c.reads) << c.what;
    if (!d.ok) {
      EXPECT_TRUE(d.b->IsEmpty()) << c.what;
    } else {
      EXPECT_EQ(d.b->Width(), src->Width()) << c.what;
    }
  }
  // A directory claiming more entries than the file has room for.
  Bytes counted = good;
  const std::size_t ifd = std::size_t(good[4] | (good[5] << 8) | (good[6] << 16) | (good[7] << 24));
  // A count of 65535 would need 786420 bytes of entries.
  counted[ifd] = counted[ifd + 1] = 0xFF;
  EXPECT_FALSE(ReadOurs(counted, false).ok);
  // Values that run past the end of the file: the decoder would first allocate
  // and clear all that the count claims (a gigabyte here), and fail the file
  // for a damaged title; its copy holds them under a tag it passes over, and
  // the picture reads.
  const Bytes text = {'a', 'b', 'c', 'd', 'e', 0};
  for (const auto& [what, tag, type, count] : {std::tuple{"software", 0x0131, 2, 0x40000000u},
                                               std::tuple{"title", 0x9C9B, 1, 0x40000000u}}) {
    const Bytes file = WithEntry(good, std::uint16_t(tag), std::uint16_t(type), count, text);
    ASSERT_FALSE(file.empty()) << what;
    // The setting is global to the process. It is put back straight after the read, before the
    // assertion, because a failed ASSERT leaves the test at once and would leave it on for later
    // tests.
    for (const bool forked : {false, true}) {
      IXHDPSetDecodeInForkedCopy(forked);
      const Decoded d = ReadOurs(file, false);
      IXHDPSetDecodeInForkedCopy(false);
      ASSERT_TRUE(d.ok) << what << (forked ? ", in a forked copy" : ", in the helper");
      EXPECT_EQ(d.b->Width(), src->Width()) << what;
    }
  }
}

TEST_F(HDPhoto, AFrameClaimingMorePixelsThanItsFileCanHoldFails) {
  auto src = Source(ix24RGB);
  TIOParamBlock params(nullptr);
  TMemoryStream out;
  TProgressRec p;
  IXHDPWrite(&out, src.get(), params, p);
  Bytes b = BytesOf(out);
  // The image header's sides, in its short form: 65536 x 65536 from a file of
  // a few hundred bytes.
  const char sig[] = "WMPHOTO";
  const auto at = std::search(b.begin(), b.end(), sig, sig + 7);
  ASSERT_NE(at, b.end());
  const std::size_t h = std::size_t(at - b.begin());
  ASSERT_TRUE(b[h + 10] & 0x80) << "a short header";
  // The two 16-bit sides are stored less one, so 0xFFFF stands for 65536.
  for (std::size_t i = 12; i < 16; ++i) b[h + i] = 0xFF;
  TIXWICReader r;
  auto s = StreamOf(b);
  ASSERT_TRUE(r.Open(s.get(), ftHDP));
  int w = 0, hgt = 0;
  // Opening the file and asking for its size still succeed with the claimed sides; the refusal is
  // expected only when the pixels are read.
  ASSERT_TRUE(r.FrameSize(0, w, hgt));
  EXPECT_EQ(w, 65536);
  EXPECT_EQ(hgt, 65536);
  const Decoded d = ReadOurs(b, false);
  EXPECT_FALSE(d.ok);
  EXPECT_TRUE(d.b->IsEmpty());
}

TEST_F(HDPhoto, DecodingInAForkedCopyGivesTheHelpersResults) {
  // The fuzzing harness decodes in a copy of its own process: it must see what
  // the helper gives, good files and damaged ones alike, and a file on which
  // libjxr aborts (an entry of a type it does not know) only fails.
  struct TRestore {
    // Runs on every way out of the test, including a failed ASSERT in the loop, so later tests do
    // not inherit the forked mode.
    ~TRestore() { IXHDPSetDecodeInForkedCopy(false); }
  } restore;
  std::vector<Bytes> files = {
      ReadFileBytes(std::string(TERVALON_SOURCE_DIR) + "/tests/crashers/fuzz_hdp_read/container-entry-of-unknown-type.jxr")};
  ASSERT_FALSE(files[0].empty());
  for (TIXPixelFormat f : {ix24RGB, ix8g, ix48RGB, ixCMYK}) {
    auto src = Source(f);
    TIOParamBlock params(nullptr);
    TMemoryStream out;
    TProgressRec p;
    IXHDPWrite(&out, src.get(), params, p);
    const Bytes good = BytesOf(out);
    Bytes damaged = good;
    for (std::size_t i = good.size() / 2; i < std::min(good.size(), good.size() / 2 + 64); ++i)
      damaged[i] = std::uint8_t(damaged[i] * 31 + 7);
    // Three files per format, after the one loaded above, make 1 + 4 * 3 = 13, each read with and
    // without the native layout. The loaded file must stay first, as index 0 is tested by itself
    // below.
    files.insert(files.end(), {good, damaged, Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2))});
  }
  for (std::size_t k = 0; k < files.size(); ++k)
    for (bool native : {false, true}) {
      SCOPED_TRACE("file " + std::to_string(k) + (native ? " native" : ""));
      IXHDPSetDecodeInForkedCopy(false);
      Decoded helper = ReadOurs(files[k], native);
      IXHDPSetDecodeInForkedCopy(true);
      Decoded copy = ReadOurs(files[k], native);
      ASSERT_EQ(copy.ok, helper.ok);
      if (k == 0) {
        EXPECT_FALSE(copy.ok);
      }
      // Once both ways have failed alike there is no picture to compare.
      if (!helper.ok) continue;
      EXPECT_EQ(copy.b->PixelFormat(), helper.b->PixelFormat());
      EXPECT_EQ(OurSamples(*copy.b), OurSamples(*helper.b));
      EXPECT_EQ(copy.params->DpiX(), helper.params->DpiX());
    }
}

}  // namespace
TEST_F(HDPhoto, EveryOrientationTurnsAndFlipsThePictureAsImageMagickDoes) {
  // The container's orientation: a quarter turn clockwise first (4..7), then
  // the flips its lower bits ask for (1 top to bottom, 2 left to right). Files
  // of JxrEncApp, and a bilevel one of ours, as JxrEncApp reads no bilevel
  // source; JxrDecApp decodes each unturned, and ImageMagick turns that.
  struct Made {
    const char* name;
    std::string file;
    const char* map;
    // The size before turning; for bilevel it is the 70 x 50 of Source.
    int depth, width, height;
  };
  const std::string bgr = dir / "c.bmp", gray = dir / "g.tif";
  ASSERT_TRUE(Convert("-seed 3 -size 67x45 plasma:fractal -type truecolor " + Q(bgr)));
  ASSERT_TRUE(Convert("-seed 3 -size 67x45 plasma:fractal -colorspace gray -depth 16 " + Q(gray)));
  // The order matters: the files are filled in below by index, 0 and 1 by JxrEncApp and 2 by the
  // codec.
  std::vector<Made> made = {{"bgr24", dir / "c.jxr", "rgb", 8, 67, 45}, {"gray16", dir / "g.jxr", "gray", 16, 67, 45},
                            {"bilevel", dir / "b.jxr", "gray", 8, 70, 50}};
  ASSERT_TRUE(codectest::Run("JxrEncApp -i " + Q(bgr) + " -o " + Q(made[0].file) + " -c 0"));
  ASSERT_TRUE(codectest::Run("JxrEncApp -i " + Q(gray) + " -o " + Q(made[1].file) + " -c 3"));
  {
    TIOParamBlock params(nullptr);
    TMemoryStream out;
    TProgressRec p;
    IXHDPWrite(&out, Source(ix1g).get(), params, p);
    WriteFileBytes(made[2].file, BytesOf(out));
  }
  // Indexed by the orientation value. ImageMagick applies its options from left to right, so the
  // rotation has to stand before the flips: 5 is 4 + 1, a quarter turn and then top to bottom.
  // Swapping them would give a different picture.
  const char* turns[8] = {"", "-flip", "-flop", "-flip -flop", "-rotate 90", "-rotate 90 -flip", "-rotate 90 -flop",
                          "-rotate 90 -flip -flop"};
  for (const Made& m : made) {
    const std::string ref = dir / "ref.tif", want = dir / "want.tif";
    ASSERT_TRUE(codectest::Run("JxrDecApp -i " + Q(m.file) + " -o " + Q(ref))) << m.name;
    const Bytes coded = ReadFileBytes(m.file);
    for (std::uint8_t o = 0; o < 8; ++o) {
      SCOPED_TRACE(std::string(m.name) + ", orientation " + std::to_string(o));
      ASSERT_TRUE(Convert(Q(ref) + " " + turns[o] + " " + Q(want)));
      // Starts from the unturned file each time, so orientations do not add up. Only the directory
      // entry changes, not the coded pixels, so one reference decoding serves all eight values.
      const Bytes file = WithEntry(coded, 0xBC02, 4, 1, {o, 0, 0, 0});
      ASSERT_FALSE(file.empty());
      const Decoded d = ReadOurs(file, true);
      ASSERT_TRUE(d.ok);
      // A quarter turn swaps the sides: 67 x 45 reads as 45 x 67 from orientation 4 on.
      EXPECT_EQ(d.b->Width(), o >= 4 ? m.height : m.width);
      EXPECT_EQ(MaxDiff(OurSamples(*d.b), Samples(want, m.map, m.depth, dir)), 0);
    }
  }
}
