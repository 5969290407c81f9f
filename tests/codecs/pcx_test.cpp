// PCX and DCX: ImageMagick's and GraphicsMagick's files decode as they decode
// them, 4-bit layouts made from bytes, what is written reads back, and pages
// of DCX files inserted and read.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/codecs/pcx.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

struct TPCXRead {
  TIXBitmap Bitmap;
  TIOParamBlock Params;
  bool Aborting = false;
};

std::unique_ptr<TPCXRead> Read(const std::vector<std::uint8_t>& data, int page = -1) {
  auto r = std::make_unique<TPCXRead>();
  auto s = StreamOf(data);
  TProgressRec p;
  p.Aborting = &r->Aborting;
  if (page >= 0) {
    r->Params.SetDCX_ImageIndex(page);
    IXDCXReadPage(s.get(), &r->Bitmap, r->Params, p, false);
  } else {
    IXPCXRead(s.get(), &r->Bitmap, r->Params, std::int64_t(data.size()), p, false);
  }
  return r;
}

std::vector<std::uint8_t> Write(TIXBitmap& b, int bits, int samples, bool packed, bool* aborted = nullptr) {
  TIOParamBlock P;
  P.SetBitsPerSample(bits);
  P.SetSamplesPerPixel(samples);
  P.SetPCX_Compression(packed ? ioPCX_RLE : ioPCX_UNCOMPRESSED);
  P.SetDpiX(150);
  P.SetDpiY(75);
  TMemoryStream s;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXPCXWrite(&s, &b, P, p);
  if (aborted) *aborted = aborting;
  return BytesOf(s);
}

/// A PCX header for the layout; palette entries i = (16 i, 255 - 16 i, 8 i).
std::vector<std::uint8_t> Header(int bits, int planes, int w, int h, int bpl, int encoding = 1) {
  std::vector<std::uint8_t> f(128, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = std::uint8_t(encoding);
  f[3] = std::uint8_t(bits);
  f[8] = std::uint8_t(w - 1);
  f[10] = std::uint8_t(h - 1);
  f[12] = 72;
  f[14] = 72;
  for (int i = 0; i < 16; ++i) {
    f[std::size_t(16 + 3 * i)] = std::uint8_t(16 * i);
    f[std::size_t(17 + 3 * i)] = std::uint8_t(255 - 16 * i);
    f[std::size_t(18 + 3 * i)] = std::uint8_t(8 * i);
  }
  f[65] = std::uint8_t(planes);
  f[66] = std::uint8_t(bpl);
  return f;
}

TRGB Entry(int i) { return IXMakeRGB(std::uint8_t(16 * i), std::uint8_t(255 - 16 * i), std::uint8_t(8 * i)); }

/// The pixels a peer decodes: ImageMagick, or for 1 bit GraphicsMagick (ImageMagick
/// shows the set bits of a 1-bit file black, against the format's white).
std::vector<std::uint8_t> Oracle(const std::string& path, int bits, const ScratchDir& dir) {
  if (bits == 1) return GraphicsMagickFrame(path, "rgb", dir).pixels;
  const auto frames = MagickFrames(path, "rgb", false, dir);
  return frames.empty() ? std::vector<std::uint8_t>{} : frames[0].pixels;
}

TEST(PCXRead, FilesOfImageMagickAndGraphicsMagick) {
  ScratchDir dir;
  ASSERT_TRUE(Convert("-size 37x23 gradient:red-blue -swirl 90 '" + dir / "src.png" + "'"));
  const struct {
    const char* name;
    std::string make;  // the tool and its arguments before the output name
    int bits, planes;
  } files[] = {
      {"24 bits", "/usr/bin/convert '" + dir / "src.png" + "'", 8, 3},
      {"24 bits plain", "/usr/bin/convert '" + dir / "src.png" + "' -compress none", 8, 3},
      {"8 bits", "/usr/bin/convert '" + dir / "src.png" + "' +dither -colors 100 -type palette", 8, 1},
      {"1 bit", "/usr/bin/gm convert '" + dir / "src.png" + "' -monochrome", 1, 1},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = dir / "image.pcx";
    ASSERT_TRUE(codectest::Run(f.make + " '" + path + "'"));
    const auto data = ReadFileBytes(path);
    ASSERT_EQ(data[3], f.bits);
    ASSERT_EQ(data[65], f.planes);
    auto r = Read(data);
    ASSERT_FALSE(r->Aborting);
    EXPECT_EQ(RGB(r->Bitmap), Oracle(path, f.bits, dir));
  }
}

TEST(PCXRead, FourBitLayoutsAndRunsAcrossLines) {
  // 4 bits in one plane, 5 pixels wide: the fifth pixel's partner nibble lies
  // past the row and is left alone.
  auto one = Header(4, 1, 5, 1, 4, 0);
  one.insert(one.end(), {0x12, 0x34, 0x5F, 0xEE});
  auto r = Read(one);
  ASSERT_FALSE(r->Aborting);
  EXPECT_EQ(r->Params.BitsPerSample(), 4);
  for (int x = 0; x < 5; ++x) EXPECT_TRUE(IXSameRGB(r->Bitmap.GetPixels(x, 0), Entry(x + 1))) << x;
  // 1 bit in four planes: line k gives bit k of the index; 4 bits, 1 sample.
  auto four = Header(1, 4, 8, 1, 2, 0);
  four.insert(four.end(), {0xF0, 0, 0xCC, 0, 0xAA, 0, 0x01, 0});
  auto q = Read(four);
  ASSERT_FALSE(q->Aborting);
  EXPECT_EQ(q->Params.BitsPerSample(), 4);
  EXPECT_EQ(q->Params.SamplesPerPixel(), 1);
  const int want[8] = {7, 3, 5, 1, 6, 2, 4, 8};
  for (int x = 0; x < 8; ++x) EXPECT_TRUE(IXSameRGB(q->Bitmap.GetPixels(x, 0), Entry(want[x]))) << x;
  // A run of 6 that crosses from the first line of 4 into the second.
  auto run = Header(8, 1, 4, 2, 4);
  run.insert(run.end(), {0xC6, 7, 8, 9});
  run.push_back(12);
  for (int i = 0; i < 256; ++i) run.insert(run.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
  auto rr = Read(run);
  ASSERT_FALSE(rr->Aborting);
  EXPECT_EQ(RGB(rr->Bitmap), (std::vector<std::uint8_t>{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                                        7, 7, 7, 7, 7, 7, 8, 8, 8, 9, 9, 9}));
  // No vertical resolution: the defaults in both directions.
  auto nodpi = one;
  nodpi[14] = 0;
  auto d = Read(nodpi);
  EXPECT_EQ(d->Params.DpiX(), IXGetGlobalSettings()->DefaultDPIX());
  EXPECT_EQ(d->Params.DpiY(), IXGetGlobalSettings()->DefaultDPIY());
  // Refused: lines shorter than the width needs, a layout without a decoding,
  // another maker, data that end early; each leaves no image.
  auto shortLine = Header(8, 1, 9, 1, 4, 0);
  auto twoBits = Header(2, 1, 4, 1, 2, 0);
  auto maker = one;
  maker[0] = 11;
  auto cut = Header(8, 3, 10, 10, 10);
  cut.insert(cut.end(), 20, 1);
  for (const auto& bad : {shortLine, twoBits, maker, cut}) {
    auto b = Read(bad);
    EXPECT_TRUE(b->Aborting);
    EXPECT_TRUE(b->Bitmap.IsEmpty());
  }
}

TEST(PCXWrite, EachLayoutReadsBackInImageMagick) {
  ScratchDir dir;
  auto pic = TestPicture(37, 23);
  auto two = TestBands(2, 37, 23);

  const struct {
    const char* name;
    TIXBitmap* bitmap;
    int bits, samples;
    bool packed;
    int fileBits, planes, bytesPerLine;
  } cases[] = {
      {"24", pic.get(), 8, 3, true, 8, 3, 38},        {"24 plain", pic.get(), 8, 3, false, 8, 3, 38},
      {"8", pic.get(), 8, 1, true, 8, 1, 38},          {"4", pic.get(), 4, 1, true, 4, 1, 20},
      {"1 of two colours", two.get(), 1, 1, true, 1, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool aborted = true;
    const auto data = Write(*c.bitmap, c.bits, c.samples, c.packed, &aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(data[2], c.packed ? 1 : 0);
    EXPECT_EQ(data[3], c.fileBits);
    EXPECT_EQ(data[65], c.planes);
    EXPECT_EQ(data[66], c.bytesPerLine) << "rounded up to an even count";
    EXPECT_EQ(data[12], 150);
    const std::string path = dir / "out.pcx";
    WriteFileBytes(path, data);
    const auto got = Oracle(path, c.fileBits, dir);
    std::vector<std::uint8_t> want = c.bits * c.samples == 24 ? RGB(*pic) : QuantizedRGB(*pic, 1 << c.bits);
    if (c.bitmap == two.get()) {
      // Readers show 1-bit files black and white: the darker colour black.
      want = RGB(*two);
      const TRGB first = two->GetPixels(0, 0), second = two->GetPixels(3, 0);
      const bool firstDarker = IXRGBToGray(first) < IXRGBToGray(second);
      for (std::size_t i = 0; i < want.size(); i += 3) {
        const bool isFirst = want[i] == first.r && want[i + 1] == first.g && want[i + 2] == first.b;
        want[i] = want[i + 1] = want[i + 2] = isFirst == firstDarker ? 0 : 255;
      }
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(RGB(Read(data)->Bitmap), want);
  }
}

TEST(DCX, PagesReadInsertedAndAppended) {
  ScratchDir dir;
  const std::string path = dir / "pages.dcx";
  ASSERT_TRUE(Convert("-size 9x5 xc:red -size 7x3 xc:lime -size 5x2 xc:blue '" + path + "'"));
  auto data = ReadFileBytes(path);
  EXPECT_TRUE(IXDCXProbe(StreamOf(data).get()));
  EXPECT_EQ(IXDCXPageCount(StreamOf(data).get()), 3);
  const auto want = MagickFrames(path, "rgb", false, dir);
  ASSERT_EQ(want.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    auto r = Read(data, k);
    ASSERT_FALSE(r->Aborting) << k;
    EXPECT_EQ(RGB(r->Bitmap), want[std::size_t(k)].pixels) << k;
    EXPECT_EQ(r->Params.ImageCount(), 3);
  }
  EXPECT_EQ(Read(data, 7)->Bitmap.Width(), 5) << "an index past the pages reads the last";

  // Insert a page first, then one far past the end: it goes last.
  auto pic = TestPicture(6, 4);
  TMemoryStream s;
  s.Write(data.data(), std::int32_t(data.size()));
  for (int at : {0, 99}) {
    TIOParamBlock P;
    P.SetBitsPerSample(8);
    P.SetSamplesPerPixel(3);
    P.SetDCX_ImageIndex(at);
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    s.SetPosition(0);
    IXDCXWrite(&s, pic.get(), P, p);
    ASSERT_FALSE(aborting) << at;
  }
  const auto grown = BytesOf(s);
  EXPECT_EQ(IXDCXPageCount(StreamOf(grown).get()), 5);
  WriteFileBytes(path, grown);
  const auto pages = MagickFrames(path, "rgb", false, dir);
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(pages[0].pixels, RGB(*pic));
  EXPECT_EQ(pages[1].pixels, want[0].pixels);
  EXPECT_EQ(pages[4].pixels, RGB(*pic));
  // A new file from an empty stream; a stream that holds something else is left alone.
  TMemoryStream fresh;
  TIOParamBlock P;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXDCXWrite(&fresh, pic.get(), P, p);
  fresh.SetPosition(0);
  EXPECT_EQ(IXDCXPageCount(&fresh), 1);
  TMemoryStream other;
  other.Write("not a page table", 16);
  other.SetPosition(0);
  IXDCXWrite(&other, pic.get(), P, p);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(other.Size(), 16);
  // A table without pages: reading fails.
  const std::vector<std::uint8_t> empty = {0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0};
  EXPECT_TRUE(Read(empty, 0)->Aborting);
}

}  // namespace
