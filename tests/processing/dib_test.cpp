// Packed DIBs: the blocks written, every layout read back, and blocks that lie.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "imaging/container/ixdib.h"
#include "imaging/processing/ixproc.h"
#include "proc_fixture.h"
#include "proc_ops.h"
#include "proc_peer.h"

namespace {
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) { std::memcpy(&v[at], &x, 4); }
void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) { std::memcpy(&v[at], &x, 2); }

/// A 40-byte header for w x h (negative: top row first) at Bits bits, then Extra bytes of zeros.
std::vector<std::uint8_t> Header(int w, int h, int bits, std::uint32_t comp, std::uint32_t used, std::size_t extra) {
  std::vector<std::uint8_t> v(40 + extra, 0);
  Put32(v, 0, 40);
  Put32(v, 4, std::uint32_t(w));
  Put32(v, 8, std::uint32_t(h));
  Put16(v, 12, 1);
  Put16(v, 14, std::uint16_t(bits));
  Put32(v, 16, comp);
  Put32(v, 32, used);
  return v;
}

std::uint32_t Code(const char* s) { return std::uint32_t(s[0]) | std::uint32_t(s[1]) << 8 | std::uint32_t(s[2]) << 16 | std::uint32_t(s[3]) << 24; }

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

/// Pixels as "r,g,b" per pixel, row after row, for readable failures.
std::vector<int> RGBs(TIXBitmap* b) {
  std::vector<int> v;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const TRGB c = b->GetPixels(x, y);
      v.insert(v.end(), {c.r, c.g, c.b});
    }
  return v;
}
}  // namespace

using PackedDIB = ProcTest;

TEST_F(PackedDIB, WrittenBlocksByteForByte) {
  auto rgb = MakeRGB(10, 3, [](int x, int y) { return TRGB{std::uint8_t(x), std::uint8_t(y), 9}; });
  TIXPackedDIB d = _CopyBitmaptoDIBEx(rgb.get(), 0, 0, 0, 0, 300, 300);
  std::vector<std::uint8_t> want = Header(10, 3, 24, 0, 0, 100);
  Put32(want, 24, 11811);
  Put32(want, 28, 11811);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) {
      const std::size_t at = 40 + std::size_t(2 - y) * 32 + std::size_t(x) * 3;  // bottom row first
      want[at] = std::uint8_t(x);
      want[at + 1] = std::uint8_t(y);
      want[at + 2] = 9;
    }
  EXPECT_EQ(d, want);

  auto bw = MakeImage(13, 2, ix1g);
  bw->Fill(0);
  bw->SetPixels_ix1g(0, 0, true);
  bw->SetPixels_ix1g(12, 1, true);
  want = Header(13, 2, 1, 0, 0, 20);
  Put32(want, 24, 2834);  // 72 dpi
  Put32(want, 28, 5669);
  Put32(want, 44, 0xFFFFFFFF);
  want[48] = 0x00;
  want[49] = 0x08;  // bottom row: pixel 12
  want[52] = 0x80;  // top row: pixel 0
  d = _CopyBitmaptoDIBEx(bw.get(), 0, 0, 0, 0, 72, 144);
  ASSERT_EQ(d.size(), 60u);
  // The bits past the row's width carry no meaning.
  d[49] &= 0xF8;
  d[53] &= 0xF8;
  d[50] = d[51] = d[54] = d[55] = 0;
  EXPECT_EQ(d, want);
}

TEST_F(PackedDIB, RectanglesAndDepths) {
  auto src = MakeRGB(7, 4, [](int x, int y) { return TRGB{std::uint8_t(10 * x), std::uint8_t(10 * y), 1}; });
  TIXBitmap out;
  // x2 and y2 exclusive; a rectangle touching the last row and column reads nothing past them.
  const struct {
    int x1, y1, x2, y2, w, h, fromX, fromY;
  } cases[] = {{2, 1, 5, 3, 3, 2, 2, 1}, {0, 0, 0, 0, 7, 4, 0, 0}, {4, 2, 0, 0, 3, 2, 4, 2},
               {5, 3, 99, 99, 2, 1, 5, 3}, {-3, -3, 2, 1, 2, 1, 0, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(IXCopyDIBToBitmap(_CopyBitmaptoDIBEx(src.get(), c.x1, c.y1, c.x2, c.y2, 96, 96), &out), 24);
    ASSERT_EQ(out.Width(), c.w);
    ASSERT_EQ(out.Height(), c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) EXPECT_TRUE(IXSameRGB(out.GetPixels(x, y), src->GetPixels(c.fromX + x, c.fromY + y)));
  }
  for (auto [x1, y1, x2, y2] : {std::array{3, 0, 3, 4}, std::array{0, 2, 7, 1}, std::array{7, 0, 9, 4}})
    EXPECT_TRUE(_CopyBitmaptoDIBEx(src.get(), x1, y1, x2, y2, 96, 96).empty());

  // Other depths become 24 bits; an empty image a header of 0 x 0 at 0 bits.
  for (TIXPixelFormat pf : {ix16g, ix48RGB, ix32RGB}) {
    TIXBitmap b(3, 2, pf);
    EXPECT_EQ(_CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96)[14], 24) << int(pf);
  }
  TIXBitmap empty;
  TIXPackedDIB e = _CopyBitmaptoDIBEx(&empty, 0, 0, 0, 0, 96, 96);
  ASSERT_EQ(e.size(), 44u);
  EXPECT_EQ(e[4] + e[8] + e[14], 0);
}

TEST_F(PackedDIB, WrittenBlocksDecodeInImageMagick) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  auto rgb = MakeRGB(11, 5, [](int x, int y) { return TRGB{std::uint8_t(x * 20), std::uint8_t(y * 50), std::uint8_t(x * y)}; });
  auto gray = MakeGray8(11, 5, [](int x, int y) { return x * 23 + y; });
  auto pal = MakeImage(11, 5, ix8p);
  for (int i = 0; i < 256; ++i) pal->SetPalette(i, IXMakeRGB(std::uint8_t(i), std::uint8_t(255 - i), 40));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 11; ++x) pal->GetScanLine(y)[x] = std::uint8_t(x * 7 + y * 3);
  auto bw = MakeImage(11, 5, ix1g);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 11; ++x) bw->SetPixels_ix1g(x, y, (x + y) % 3 == 0);
  for (TIXBitmap* b : {rgb.get(), gray.get(), pal.get(), bw.get()}) {
    TIXPackedDIB d = _CopyBitmaptoDIBEx(b, 0, 0, 0, 0, 96, 96);
    // Behind a file header: "BM", the size, two reserved words, the pixels' offset.
    std::vector<std::uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    Put32(file, 2, std::uint32_t(14 + d.size()));
    Put32(file, 10, 14 + 40 + (b->PixelFormat() == ix1g ? 8 : b->PixelFormat() == ix24RGB ? 0 : 1024));
    file.insert(file.end(), d.begin(), d.end());
    proctest::TTempFile f(".bmp");
    std::ofstream(f.Path(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const std::string got = tvtest::run_capture({tvtest::kConvert, f.Path(), "-depth", "8", "rgb:-"});
    std::string want;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 11; ++x) {
        const TRGB c = b->GetPixels(x, y);
        want += {char(c.r), char(c.g), char(c.b)};
      }
    EXPECT_EQ(got, want) << "format " << int(b->PixelFormat());
  }
}

TEST_F(PackedDIB, ReadsImageMagickBitmaps) {
  if (!proctest::HaveMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const struct {
    std::vector<std::string> args;
    int bits;
  } cases[] = {
      {{"-type", "bilevel", "-negate"}, 1},  // a white-first table, as ImageMagick writes it
      {{"-colors", "16", "-type", "palette"}, 4},
      {{"-colors", "200", "-type", "palette"}, 8},
      {{"-define", "bmp:subtype=RGB565"}, 16},
      {{"-define", "bmp:subtype=RGB555"}, 16},
      {{"-type", "truecolor"}, 24},
      {{"-alpha", "on", "-define", "bmp:subtype=ARGB8888"}, 32},
  };
  for (const auto& c : cases) {
    proctest::TTempFile f(".bmp");
    std::vector<std::string> argv{tvtest::kConvert, "-size", "13x6", "gradient:red-blue", "-swirl", "90", "-compress", "none"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(f.Path());
    tvtest::run_capture(argv);
    const std::vector<std::uint8_t> file = ReadFile(f.Path());
    ASSERT_GT(file.size(), 54u);
    const std::uint16_t bits = std::uint16_t(file[28] | file[29] << 8);
    ASSERT_EQ(bits, c.bits) << c.args.back();
    TIXBitmap out;
    const std::span<const std::uint8_t> dib(file.data() + 14, file.size() - 14);
    std::uint32_t offBits;
    std::memcpy(&offBits, &file[10], 4);
    // The pixels where the file header says, as a caller that knows them would pass them.
    ASSERT_EQ(IXCopyDIBToBitmap(dib, &out, std::span(file).subspan(offBits)), c.bits);
    ASSERT_EQ(out.Width(), 13);
    const std::string want = tvtest::run_capture({tvtest::kConvert, f.Path(), "-depth", "8", "rgb:-"});
    ASSERT_EQ(want.size(), 13u * 6 * 3);
    int wrong = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) {
        const TRGB g = out.GetPixels(x, y);
        const int got[3] = {g.r, g.g, g.b};
        for (int k = 0; k < 3; ++k) {
          int v = std::uint8_t(want[std::size_t((y * 13 + x) * 3 + k)]);
          // Bit fields are widened by a shift here, by scaling there: compare the field.
          if (c.bits == 16) {
            const int width = (k == 1 && c.args[1] == "bmp:subtype=RGB565") ? 6 : 5;
            v = ((v * ((1 << width) - 1) + 127) / 255) << (8 - width);
          }
          wrong += got[k] != v;
        }
      }
    EXPECT_EQ(wrong, 0) << c.args.back();
    // The block alone, pixels after the header and table, reads the same.
    TIXBitmap alone;
    ASSERT_EQ(IXCopyDIBToBitmap(dib, &alone), c.bits);
    EXPECT_TRUE(IXBitmapsEqual(&alone, &out)) << c.args.back();
  }
}

TEST_F(PackedDIB, LayoutsOfTheReader) {
  TIXBitmap out;
  // 16-bit 5-5-5 without masks.
  auto d = Header(1, 1, 16, 0, 0, 4);
  Put16(d, 40, 0x7FFF);
  ASSERT_EQ(IXCopyDIBToBitmap(d, &out), 16);
  EXPECT_TRUE(IXSameRGB(out.GetPixels(0, 0), (TRGB{248, 248, 248})));
  // 8-bit with 16 colours used: the pixels follow those 16 entries.
  d = Header(2, 1, 8, 0, 16, 16 * 4 + 4);
  d[40 + 4 * 15 + 2] = 200;  // entry 15 red
  d[40 + 64] = 15;
  d[40 + 65] = 3;
  ASSERT_EQ(IXCopyDIBToBitmap(d, &out), 8);
  EXPECT_TRUE(IXSameRGB(out.GetPixels(0, 0), (TRGB{0, 0, 200})));
  // 1-bit: a set bit is white, also when the table lists white first.
  d = Header(3, 1, 1, 0, 0, 8 + 4);
  Put32(d, 44, 0xFFFFFFFF);
  d[48] = 0xA0;
  ASSERT_EQ(IXCopyDIBToBitmap(d, &out), 1);
  EXPECT_EQ(BitRow(&out, 0), (std::vector<int>{1, 0, 1}));
  Put32(d, 40, 0xFFFFFFFF);
  Put32(d, 44, 0);
  ASSERT_EQ(IXCopyDIBToBitmap(d, &out), 1);
  EXPECT_EQ(BitRow(&out, 0), (std::vector<int>{0, 1, 0}));
  // 4-bit: five pixels from three bytes, four from two; rows bottom first.
  for (int w : {5, 4}) {
    d = Header(w, 2, 4, 0, 0, 64 + 8);
    for (int i = 0; i < 16; ++i) d[40 + 4 * i + 1] = std::uint8_t(i * 10);
    const std::uint8_t top[] = {0x12, 0x34, 0x5F}, bottom[] = {0x98, 0x76, 0x5F};
    std::memcpy(&d[104], bottom, 3);
    std::memcpy(&d[108], top, 3);
    ASSERT_EQ(IXCopyDIBToBitmap(d, &out), 4);
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(out.GetPixels(x, 0).g, (x + 1) * 10);
      EXPECT_EQ(out.GetPixels(x, 1).g, (9 - x) * 10);
    }
  }
  // A negative height stores the top row first.
  d = Header(1, -2, 24, 0, 0, 8);
  d[42] = 77;
  ASSERT_EQ(IXCopyDIBToBitmap(d, &out), 24);
  EXPECT_EQ(out.GetPixels(0, 0).r, 77);
  EXPECT_EQ(out.GetPixels(0, 1).r, 0);
  // 32-bit with masks after a 40-byte header: the masks are skipped.
  d = Header(1, 1, 32, 3, 0, 12 + 4);
  d[52] = 1;
  d[53] = 2;
  d[54] = 3;
  ASSERT_EQ(IXCopyDIBToBitmap(d, &out), 32);
  EXPECT_TRUE(IXSameRGB(out.GetPixels(0, 0), (TRGB{1, 2, 3})));
}

TEST_F(PackedDIB, YUVFrames) {
  // Colour bars of known BT.601 values (Y, U, V) -> (r, g, b).
  const int yuv[4][3] = {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {41, 240, 110}};
  const int rgb[4][3] = {{0, 0, 0}, {255, 255, 255}, {254, 0, 0}, {0, 0, 255}};
  TIXBitmap out;
  // IYU2: U Y V per pixel; 4 x 2, the second row mirrored.
  std::vector<std::uint8_t> bits;
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 4; ++x) {
      const int* p = yuv[r ? 3 - x : x];
      bits.insert(bits.end(), {std::uint8_t(p[1]), std::uint8_t(p[0]), std::uint8_t(p[2])});
    }
  auto hd = Header(4, 2, 24, Code("IYU2"), 0, 0);
  ASSERT_EQ(IXCopyDIBToBitmap(hd, &out, bits), 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const int* want = rgb[y ? 3 - x : x];
      const TRGB c = out.GetPixels(x, y);
      EXPECT_EQ((std::array{int(c.r), int(c.g), int(c.b)}), (std::array{want[0], want[1], want[2]})) << x << "," << y;
    }
  // YUY2: Y0 U Y1 V per pair; pairs black/white and red (Y 81 twice), every pixel filled.
  bits = {16, 128, 235, 128, 81, 90, 81, 240, 235, 128, 16, 128, 81, 90, 81, 240};
  hd = Header(4, 2, 16, Code("YUY2"), 0, 0);
  ASSERT_EQ(IXCopyDIBToBitmap(hd, &out, bits), 16);
  EXPECT_EQ(RGBs(&out), (std::vector<int>{0, 0, 0, 255, 255, 255, 254, 0, 0, 254, 0, 0,  //
                                          255, 255, 255, 0, 0, 0, 254, 0, 0, 254, 0, 0}));
  // Planar I420 (U plane first) and YV12 (V first); cyuv stores its bottom row first.
  bits = {16, 235, 90, 240};
  hd = Header(2, 1, 12, Code("I420"), 0, 0);
  for (const char* code : {"I420", "YV12"}) {
    Put32(hd, 16, Code(code));
    ASSERT_EQ(IXCopyDIBToBitmap(hd, &out, bits), 12);
    EXPECT_EQ(RGBs(&out), (std::vector<int>{179, 0, 0, 255, 179, 178})) << code;
    std::swap(bits[2], bits[3]);
  }
  bits = {128, 16, 128, 16, 128, 235, 128, 235};
  hd = Header(2, 2, 16, Code("cyuv"), 0, 0);
  ASSERT_EQ(IXCopyDIBToBitmap(hd, &out, bits), 16);
  EXPECT_EQ(out.GetPixels(0, 0).g, 255);
  EXPECT_EQ(out.GetPixels(0, 1).g, 0);
  // Without the caller's bits, or with too few, nothing is read.
  TIXBitmap keep(3, 3, ix8g);
  EXPECT_EQ(IXCopyDIBToBitmap(hd, &keep), 0);
  bits.pop_back();
  EXPECT_EQ(IXCopyDIBToBitmap(hd, &keep, bits), 0);
  EXPECT_EQ(keep.Width(), 3);
}

TEST_F(PackedDIB, BlocksThatLieAreRefused) {
  auto src = MakeRGB(9, 4, [](int x, int y) { return TRGB{std::uint8_t(x), std::uint8_t(y), 5}; });
  auto pal = MakeImage(5, 3, ix8g);
  const TIXPackedDIB good = _CopyBitmaptoDIBEx(src.get(), 0, 0, 0, 0, 96, 96);
  const TIXPackedDIB good8 = _CopyBitmaptoDIBEx(pal.get(), 0, 0, 0, 0, 96, 96);
  TIXBitmap out(2, 2, ix8g);
  // Every shortened block (header, table or rows cut) is refused and leaves the image.
  for (const TIXPackedDIB* g : {&good, &good8})
    for (std::size_t n = 0; n + 4 < g->size(); n += 7)
      EXPECT_EQ(IXCopyDIBToBitmap(std::span(g->data(), n), &out), 0) << n;
  EXPECT_EQ(out.Width(), 2);

  auto huge = Header(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, 16);
  auto wide = Header(0x40000000, 1, 32, 0, 0, 16);
  auto tall = Header(1, -0x7FFFFFFF, 8, 0, 0, 1024 + 4);
  auto table = Header(1, 1, 8, 0, 0xFFFFFFFF, 8);  // colours used past the block
  auto shortHeader = Header(1, 1, 24, 0, 0, 8);
  Put32(shortHeader, 0, 12);
  auto longHeader = Header(1, 1, 24, 0, 0, 8);
  Put32(longHeader, 0, 4000);
  auto rle = Header(2, 1, 8, 1, 0, 1024 + 4);
  auto masks = Header(1, 1, 16, 3, 0, 12 + 4);  // widths 2 + 0 + 0: a negative shift
  Put32(masks, 40, 0x3);
  auto wideBlue = Header(1, 1, 16, 3, 0, 12 + 4);  // a 9-bit blue field shifts left by -1
  Put32(wideBlue, 48, 0x1FF);
  auto bits7 = Header(1, 1, 7, 0, 0, 8);
  auto jpeg = Header(1, 1, 24, 4, 0, 8);
  for (auto* d : {&huge, &wide, &tall, &table, &shortHeader, &longHeader, &rle, &masks, &wideBlue, &bits7, &jpeg})
    EXPECT_EQ(IXCopyDIBToBitmap(*d, &out), 0) << d - &huge;
  EXPECT_EQ(out.Width(), 2);

  // An index past a short table is black.
  auto idx = Header(2, 1, 8, 0, 2, 8 + 4);
  idx[40 + 4 + 2] = 99;
  idx[48] = 1;
  idx[49] = 200;
  ASSERT_EQ(IXCopyDIBToBitmap(idx, &out), 8);
  EXPECT_TRUE(IXSameRGB(out.GetPixels(0, 0), (TRGB{0, 0, 99})));
  EXPECT_TRUE(IXSameRGB(out.GetPixels(1, 0), (TRGB{0, 0, 0})));
}

TEST_F(PackedDIB, GammaAndSections) {
  auto src = MakeGrayRGB(3, 2, [](int x, int) { return x == 1 ? 64 : 200; });
  TIXPackedDIB d = _CopyBitmaptoDIBEx(src.get(), 0, 0, 0, 0, 96, 96);
  const TIXPackedDIB before = d;
  IXGammaCorrectDIB(d, 1);
  EXPECT_EQ(d, before);
  IXGammaCorrectDIB(d, 2);
  EXPECT_EQ(d[40 + 3], 128);
  EXPECT_EQ(d[40 + 9], 0) << "row padding stays";
  for (double g : {0.0, -1.0}) {
    TIXPackedDIB e = before;
    IXGammaCorrectDIB(e, g);
    EXPECT_EQ(e, before);
  }
  TIXPackedDIB cut(before.begin(), before.end() - 8);
  IXGammaCorrectDIB(cut, 2);
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), before.begin()));

  // Into a DIB section: 24 bits for colour, 1 bit for 1-bit blocks.
  TIXDibbitmap s;
  ASSERT_EQ(IXDrawDIBToDibbitmap(before, &s), 24);
  EXPECT_EQ(s.BitCount(), 24);
  EXPECT_EQ(s.GetScanLine(1)[3], 64);
  auto bw = MakeImage(10, 2, ix1g);
  bw->Fill(0);
  bw->SetPixels_ix1g(9, 1, true);
  ASSERT_EQ(IXDrawDIBToDibbitmap(_CopyBitmaptoDIBEx(bw.get(), 0, 0, 0, 0, 96, 96), &s), 1);
  EXPECT_EQ(s.BitCount(), 1);
  EXPECT_EQ(s.GetScanLine(1)[1], 0x40);
}

TEST(ByteOrder, SwapsFirstAndThird) {
  std::uint8_t p[6] = {1, 2, 3, 4, 5, 6}, q[6];
  IXCopyBGRToRGB(q, p, 2);
  EXPECT_EQ(std::vector<int>(q, q + 6), (std::vector<int>{3, 2, 1, 6, 5, 4}));
  IXBGRToRGB(p, 2);
  EXPECT_EQ(std::memcmp(p, q, 6), 0);
  IXCopyBGRToRGB(p, p, 2);
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  IXBGRToRGB48(p, 1);
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{5, 6, 3, 4, 1, 2}));
}

namespace {
/// A platform bitmap whose pixel bytes are given by f(x, y, channel) (below 8 bits: whole row bytes f(0, y, 0)).
template <class F>
void FillTBitmap(TBitmap& b, int w, int h, TPixelFormat pf, F f) {
  b.SetPixelFormat(pf);
  b.SetSize(w, h);
  const int n = b.BitsPerPixel() / 8;
  for (int y = 0; y < h && n == 0; ++y) std::memset(b.ScanLine(y), f(0, y, 0), std::size_t(b.RowLen()));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) b.ScanLine(y)[x * n + c] = std::uint8_t(f(x, y, c));
}

/// The pixels of a 1-bit platform bitmap as rows of '#' and '.'.
std::vector<std::string> BitRows(TBitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string r;
    for (int x = 0; x < b.Width(); ++x) r += (b.ScanLine(y)[x / 8] & (0x80 >> (x % 8))) ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}
}  // namespace

TEST(PolygonCopies, FromPolygonKeepsTheEvenOddInside) {
  TBitmap src, dst;
  FillTBitmap(src, 8, 8, pf24bit, [](int x, int y, int c) { return 1 + x + 10 * y + 100 * (c == 2); });
  // One run traces an outer and an inner square: even-odd leaves the inner one out.
  const std::vector<TPoint> ring = {{1, 1}, {7, 1}, {7, 7}, {1, 7}, {1, 1}, {3, 3}, {5, 3}, {5, 5}, {3, 5}, {3, 3}};
  IXCopyFromPolygon(&src, ring.data(), int(ring.size()), TPoint{2, 0}, &dst);
  ASSERT_EQ(dst.PixelFormat(), pf24bit);
  ASSERT_EQ(dst.Width(), 8);  // grown to target + box
  ASSERT_EQ(dst.Height(), 6);
  for (int j = 0; j < 6; ++j)
    for (int i = 0; i < 8; ++i) {
      const bool in = i >= 2 && !(i >= 4 && i <= 5 && j >= 2 && j <= 3);
      const std::uint8_t* p = dst.ScanLine(j) + 3 * i;
      EXPECT_EQ(p[0], in ? 1 + (i - 2 + 1) + 10 * (j + 1) : 0) << i << "," << j;
      if (in) {
        EXPECT_EQ(p[2], 101 + (i - 2 + 1) + 10 * (j + 1));
      }
    }
  // Fewer than three points do nothing.
  TBitmap untouched;
  IXCopyFromPolygon(&src, ring.data(), 2, TPoint{0, 0}, &untouched);
  EXPECT_TRUE(untouched.Empty());
}

TEST(PolygonCopies, ToPolygonFillsEachPolygonOfTheRun) {
  TBitmap src, dst;
  FillTBitmap(src, 8, 4, pf1bit, [](int, int, int) { return 0xFF; });
  FillTBitmap(dst, 5, 2, pf1bit, [](int, int, int) { return 0; });
  const TPoint sep{TIXMask::kPolygonSeparator, 0};
  const std::vector<TPoint> two = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, sep, {4, 1}, {6, 1}, {6, 3}, {4, 3}};
  IXCopyToPolygon(&src, two.data(), int(two.size()), TPoint{1, 1}, &dst);
  EXPECT_EQ(BitRows(dst), (std::vector<std::string>{"##....", "##..##", "....##"}));
}
