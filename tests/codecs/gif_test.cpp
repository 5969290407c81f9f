#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "imaging/codecs/gif/gif.h"
#include "imaging/codecs/gif/giflzw.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"
#include "tests/codecs/gif_fixture.h"

using namespace codectest;
using namespace giftest;

namespace {

// ---- LZW -----------------------------------------------------------------------------------

std::vector<std::uint8_t> Compress(std::vector<std::uint8_t> idx, int w, int h, int bits, bool interlaced = false) {
  TMemoryStream s;
  IXGIFLZWCompress(&s, h, w, interlaced, idx.data(), bits);
  return BytesOf(s);
}

/// Decodes; Consumed receives how far the stream moved.
std::vector<std::uint8_t> Decompress(const std::vector<std::uint8_t>& data, int w, int h, bool interlaced,
                                     std::int64_t& Consumed, std::uint8_t fill = 0xEE) {
  std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h), fill);
  auto s = StreamOf(data);
  IXGIFLZWDecompress(s.get(), h, w, interlaced, out.data());
  Consumed = s->Position();
  return out;
}

/// A plain LZW encoder that, unlike the codec's, never sends a clear code once
/// its table is full: it goes on with 12-bit codes, as GIF89a allows.
std::vector<std::uint8_t> EncodeDeferringClear(const std::vector<std::uint8_t>& px, int codeSize) {
  std::vector<std::uint8_t> bytes;
  std::uint32_t acc = 0;
  int accBits = 0, width = codeSize + 1;
  auto out = [&](int code) {
    acc |= std::uint32_t(code) << accBits;
    accBits += width;
    while (accBits >= 8) {
      bytes.push_back(std::uint8_t(acc));
      acc >>= 8;
      accBits -= 8;
    }
  };
  const int clear = 1 << codeSize;
  std::map<std::pair<int, int>, int> dict;
  int next = clear + 2;
  out(clear);
  int cur = px[0];
  for (std::size_t i = 1; i < px.size(); ++i) {
    const auto it = dict.find({cur, px[i]});
    if (it != dict.end()) {
      cur = it->second;
      continue;
    }
    out(cur);
    if (next < 4096) {
      dict[{cur, px[i]}] = next++;
      if (next > (1 << width) && width < 12) ++width;
    }
    cur = px[i];
  }
  out(cur);
  out(clear + 1);
  if (accBits > 0) bytes.push_back(std::uint8_t(acc));
  std::vector<std::uint8_t> f = {std::uint8_t(codeSize)};
  for (std::size_t at = 0; at < bytes.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, bytes.size() - at);
    f.push_back(std::uint8_t(n));
    f.insert(f.end(), bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
  }
  f.push_back(0);
  return f;
}

TEST(GIFLZW, RoundTripsNoiseAndRunsAtEveryCodeSize) {
  std::mt19937 rng(7);
  struct Case {
    int w, h, bits;
    bool interlaced, noise;
  } cases[] = {{1, 1, 1, false, true},   {9, 5, 2, true, true},    {64, 64, 4, false, true},
               {300, 200, 8, false, true}, {300, 200, 8, true, false}, {13, 700, 7, true, true}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> px(std::size_t(c.w) * std::size_t(c.h));
    for (std::size_t i = 0; i < px.size(); ++i)
      px[i] = std::uint8_t((c.noise ? rng() : i / 97) & ((1u << c.bits) - 1));
    const auto data = Compress(px, c.w, c.h, c.bits, c.interlaced);
    std::int64_t used = 0;
    EXPECT_EQ(Decompress(data, c.w, c.h, c.interlaced, used), px) << c.w << "x" << c.h << " at " << c.bits;
    EXPECT_EQ(used, std::int64_t(data.size()));
  }
}

TEST(GIFLZW, KnownStreams) {
  // 1 x 1: clear (4), the pixel, end (5) in 3-bit codes: one sub-block of two bytes.
  EXPECT_EQ(Compress({1}, 1, 1, 2), (std::vector<std::uint8_t>{2, 2, 4 | (1 << 3) | ((5 & 3) << 6), 5 >> 2, 0}));
  // One bit per pixel is written with a code size of 2.
  EXPECT_EQ(Compress({0, 1, 1, 0}, 4, 1, 1)[0], 2);
  // Interlaced rows go in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  TIXGIFRowOrder order(10, true);
  std::vector<int> rows;
  for (int r = order.Next(); r >= 0; r = order.Next()) rows.push_back(r);
  EXPECT_EQ(rows, (std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
}

TEST(GIFLZW, FullTableWithoutClearKeepsDecoding) {
  std::mt19937 rng(3);
  std::vector<std::uint8_t> px(60000);
  for (auto& p : px) p = std::uint8_t(rng() & 15);
  const auto data = EncodeDeferringClear(px, 4);
  std::int64_t used = 0;
  EXPECT_EQ(Decompress(data, 300, 200, false, used), px);
  EXPECT_EQ(used, std::int64_t(data.size()));
}

TEST(GIFLZW, RefusedDataLeaveThePositionWhereItWas) {
  const auto good = Compress(std::vector<std::uint8_t>(64, 3), 8, 8, 2);
  std::vector<std::vector<std::uint8_t>> bad;
  bad.push_back({1, 1, 0x44, 0});   // code size 1
  bad.push_back({10, 1, 0x44, 0});  // code size 10
  // Clear (4), pixel 1, then code 7: beyond the next free code (6).
  bad.push_back({2, 2, 4 | (1 << 3) | ((7 & 3) << 6), 7 >> 2, 0});
  bad.push_back(std::vector<std::uint8_t>(good.begin(), good.end() - 1));  // no terminator: the file was cut
  for (const auto& b : bad) {
    std::int64_t used = -1;
    const auto out = Decompress(b, 8, 8, false, used, 0xEE);
    EXPECT_EQ(used, 0) << int(b[0]);
    if (b[0] == 1 || b[0] == 10) {
      EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0xEE)) << "the buffer is untouched";
    }
  }
}

// ---- reading ---------------------------------------------------------------------------------

struct TGIFRead {
  TIXBitmap Bitmap;
  TIOParamBlock Params;
  std::shared_ptr<TIXMask> Mask;
  bool Aborting = false;
  std::int32_t Frames = 0;
};

std::unique_ptr<TGIFRead> Read(const std::vector<std::uint8_t>& data, int index = 0, bool native = false,
                               bool preview = false) {
  IXIOUnitInitialize();  // installs the LZW decoder the reader calls
  auto r = std::make_unique<TGIFRead>();
  r->Params.IsNativePixelFormat = native;
  r->Params.SetGIF_ImageIndex(index);
  auto s = StreamOf(data);
  TProgressRec p;
  p.Aborting = &r->Aborting;
  IXGIFRead(s.get(), &r->Bitmap, r->Frames, r->Params, p, preview, r->Mask, false);
  return r;
}

const std::vector<std::uint8_t> kFourColours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST(GIFRead, FrameFieldsComeFromTheWantedFrameOnly) {
  auto f = Begin(20, 10, kFourColours, 2);
  Comment(f, "first");
  for (int i = 0; i < 5; ++i) {
    Frame fr = Solid(i, 2 * i, 3 + i, 2, std::uint8_t(i & 3));
    fr.delay = 10 * (i + 1);
    fr.disposal = i % 4;
    fr.transparent = i == 2 ? 1 : -1;
    fr.control = i != 3;
    fr.interlaced = i == 2;
    AddFrame(f, fr, 2);
  }
  Comment(f, "after the frames");
  End(f);
  auto r = Read(f, 2);
  ASSERT_FALSE(r->Aborting);
  EXPECT_EQ(r->Frames, 5);
  EXPECT_EQ(r->Params.ImageCount(), 5);
  EXPECT_EQ(r->Params.GIF_DelayTime(), 30);
  EXPECT_EQ(r->Params.GIF_Action(), ioGIF_DrawBackground);
  EXPECT_TRUE(r->Params.GIF_FlagTranspColor());
  EXPECT_TRUE(IXSameRGB(r->Params.GIF_TranspColor(), IXMakeRGB(255, 0, 0)));
  EXPECT_TRUE(r->Params.GIF_Interlaced());
  EXPECT_EQ(r->Params.GIF_XPos(), 2);
  EXPECT_EQ(r->Params.GIF_YPos(), 4);
  EXPECT_EQ(r->Bitmap.Width(), 5);
  EXPECT_EQ(r->Params.GIF_WinWidth(), 20);
  EXPECT_TRUE(IXSameRGB(r->Params.GIF_Background(), IXMakeRGB(0, 255, 0)));
  EXPECT_EQ(r->Params.BitsPerSample(), 2);
  EXPECT_EQ(r->Params.ColorMapCount(), 4);
  EXPECT_EQ(r->Params.GIF_Comments(), (std::vector<std::string>{"first", "after the frames"}));
  // Index 2 everywhere, none transparent: no mask.
  EXPECT_EQ(r->Mask, nullptr);
  // Frame 3 has no control extension: nothing of frame 2's stays.
  auto r3 = Read(f, 3);
  EXPECT_EQ(r3->Params.GIF_DelayTime(), 0);
  EXPECT_FALSE(r3->Params.GIF_FlagTranspColor());
  EXPECT_EQ(r3->Params.GIF_Action(), ioGIF_None);
}

TEST(GIFRead, TwoColourTablesAndOneBitRows) {
  const std::vector<std::uint8_t> bw = {0, 0, 0, 255, 255, 255}, wb = {255, 255, 255, 0, 0, 0};
  Frame fr;
  fr.w = 9;
  fr.h = 2;
  fr.index = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  for (bool native : {false, true}) {
    auto a = Begin(9, 2, bw);
    AddFrame(a, fr, 1);
    End(a);
    auto r = Read(a, 0, native);
    ASSERT_EQ(r->Bitmap.PixelFormat(), ix1g);
    const std::uint8_t* row = r->Bitmap.GetScanLine(0);
    EXPECT_EQ(row[0], 0x80);
    EXPECT_EQ(row[1], 0x80) << "the ninth pixel in the top bit of the second byte";
    EXPECT_EQ(r->Bitmap.GetScanLine(1)[0], 0x55);
    auto b = Begin(9, 2, wb);
    AddFrame(b, fr, 1);
    End(b);
    auto r2 = Read(b, 0, native);
    EXPECT_EQ(r2->Bitmap.PixelFormat(), native ? ix8p : ix24RGB);
    EXPECT_TRUE(IXSameRGB(r2->Bitmap.GetPixels(0, 0), IXMakeRGB(0, 0, 0)));
    EXPECT_TRUE(IXSameRGB(r2->Bitmap.GetPixels(1, 0), IXMakeRGB(255, 255, 255)));
  }
}

TEST(GIFRead, IndicesPastTheTableTakeItsFirstEntry) {
  auto f = Begin(3, 1, kFourColours);
  Frame fr = Solid(0, 0, 3, 1, 0);
  fr.index = {1, 9, 200};
  fr.transparent = 200;
  AddFrame(f, fr, 8);
  End(f);
  for (bool native : {false, true}) {
    auto r = Read(f, 0, native);
    ASSERT_FALSE(r->Aborting);
    EXPECT_TRUE(IXSameRGB(r->Bitmap.GetPixels(0, 0), IXMakeRGB(255, 0, 0)));
    EXPECT_TRUE(IXSameRGB(r->Bitmap.GetPixels(1, 0), IXMakeRGB(0, 0, 0)));
    ASSERT_NE(r->Mask, nullptr);
    EXPECT_EQ(MaskBytes(*r->Mask), (std::vector<std::uint8_t>{255, 255, 0}));
    if (native) {
      EXPECT_EQ(r->Bitmap.GetScanLine(0)[1], 0);
    }
  }
}

TEST(GIFRead, MalformedFilesAbortAndLeaveNoImage) {
  auto f = Begin(16, 16, kFourColours);
  std::size_t lastStart = 0;
  for (int i = 0; i < 3; ++i) {
    Frame fr = Solid(0, 0, 16, 16, 0);
    for (std::size_t k = 0; k < fr.index.size(); ++k) fr.index[k] = std::uint8_t((k * (i + 1) / 5) & 3);
    lastStart = f.size();
    AddFrame(f, fr, 2);
  }
  End(f);
  // Every cut: no crash, and an abort leaves nothing; a cut inside the last
  // frame's data (behind its control extension and descriptor) fails it.
  for (std::size_t cut = 0; cut < f.size() - 1; ++cut) {
    std::vector<std::uint8_t> part(f.begin(), f.begin() + std::ptrdiff_t(cut));
    auto r = Read(part, 2);
    if (r->Aborting) {
      EXPECT_TRUE(r->Bitmap.IsEmpty()) << cut;
    }
    if (cut >= lastStart + 18) {
      EXPECT_TRUE(r->Aborting) << cut;
    }
  }
  // A claimed 65535 x 65535 frame in a few bytes is refused before anything is allocated.
  auto huge = Begin(65535, 65535, kFourColours);
  AddFrame(huge, Solid(0, 0, 2, 2, 1), 2);
  End(huge);
  // The frame's width and height fields, behind header, table, control extension and position.
  for (std::size_t k = 38; k < 42; ++k) huge[k] = 0xFF;
  auto r = Read(huge);
  EXPECT_TRUE(r->Aborting);
  EXPECT_TRUE(r->Bitmap.IsEmpty());
  // No signature.
  auto notGif = f;
  notGif[0] = 'X';
  EXPECT_TRUE(Read(notGif)->Aborting);
}

// ---- ImageMagick files ----------------------------------------------------------------------

class GIFFiles : public ::testing::Test {
 protected:
  void SetUp() override { IXIOUnitInitialize(); }
  /// Loads frame Index through the front door (composed unless Raw).
  void Load(TImageIO& io, const std::string& file, int index, bool raw = false) {
    io.Params().SetGIF_ImageIndex(index);
    io.Params().SetGIF_RAWLoad(raw);
    io.LoadFromFile(file);
  }
  /// Writes the file's bytes into the scratch folder and loads frame Index of it.
  void LoadBytes(TImageIO& io, const std::vector<std::uint8_t>& bytes, int index) {
    const std::string path = dir / "frames.gif";
    WriteFileBytes(path, bytes);
    Load(io, path, index);
  }
  /// The frame's pixels and alpha against ImageMagick's: alpha exact, colour where opaque.
  static ::testing::AssertionResult SameAsMagick(TIXBitmap& b, const MagickImage& want) {
    const int w = want.width, h = want.height;
    if (want.pixels.size() != std::size_t(w) * std::size_t(h) * 4) return ::testing::AssertionFailure() << "no oracle";
    if (b.Width() != w || b.Height() != h)
      return ::testing::AssertionFailure() << b.Width() << "x" << b.Height() << " instead of " << w << "x" << h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* m = &want.pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
        const int a = b.HasAlphaChannel() ? b.GetAlpha(x, y) : 255;
        if (a != m[3])
          return ::testing::AssertionFailure() << "alpha at " << x << "," << y << ": " << a << " instead of " << int(m[3]);
        const TRGB c = b.GetPixels(x, y);
        if (a != 0 && (c.r != m[0] || c.g != m[1] || c.b != m[2]))
          return ::testing::AssertionFailure() << "colour at " << x << "," << y << ": " << int(c.r) << " " << int(c.g)
                                               << " " << int(c.b) << " instead of " << int(m[0]) << " " << int(m[1])
                                               << " " << int(m[2]);
      }
    return ::testing::AssertionSuccess();
  }
  ScratchDir dir;
};

TEST_F(GIFFiles, StillImagesDecodeAsImageMagickDecodesThem) {
  const struct {
    const char* name;
    std::string make;
  } files[] = {
      {"plain", "-size 37x23 gradient:red-blue -swirl 90 +dither -colors 200"},
      {"interlaced", "-size 37x23 gradient:yellow-navy -interlace GIF +dither -colors 60"},
      {"transparent", "-size 37x23 gradient:red-blue -alpha set -channel A -fx 'i<18?0:1' +channel +dither -colors 30"},
      {"two colours", "-size 37x23 pattern:checkerboard -monochrome"},
  };
  for (const auto& f : files) {
    const std::string path = dir / (std::string(f.name) + ".gif");
    ASSERT_TRUE(Convert(f.make + " '" + path + "'")) << f.name;
    const auto want = MagickFrames(path, "rgba", false, dir);
    ASSERT_EQ(want.size(), 1u);
    for (bool native : {false, true}) {
      TImageIO io;
      io.SetNativePixelFormat(native);
      Load(io, path, 0);
      ASSERT_FALSE(io.Aborting()) << f.name;
      EXPECT_TRUE(SameAsMagick(*io.IXBitmap(), want[0])) << f.name << (native ? " native" : "");
    }
  }
}

TEST_F(GIFFiles, EveryFrameOfAnAnimationEqualsImageMagicksCoalescedFrame) {
  // Disposals none, background, previous and none again; frames at offsets, one
  // with transparent pixels, each with its own colours (local tables).
  const std::string path = dir / "anim.gif";
  ASSERT_TRUE(Convert("-dispose none -page 40x30+0+0 -size 40x30 gradient:red-blue "
                      "-dispose background -page +5+4 -size 12x9 xc:lime "
                      "-dispose previous -page +20+10 -size 14x12 xc:none -fill yellow -draw 'circle 7,6 7,1' "
                      "-dispose none -page +2+18 -size 30x8 gradient:white-black "
                      "-dispose none -page +30+0 -size 10x30 xc:none -fill magenta -draw 'rectangle 2,2 7,27' "
                      "-loop 0 '" + path + "'"));
  int frames = 0;
  {
    TImageIO io;
    io.ParamsFromFile(path);
    frames = io.Params().GIF_ImageCount();
  }
  ASSERT_EQ(frames, 5);
  const auto coalesced = MagickFrames(path, "rgba", true, dir), stored = MagickFrames(path, "rgba", false, dir);
  ASSERT_EQ(coalesced.size(), 5u);
  ASSERT_EQ(stored.size(), 5u);
  TImageIO inOrder;
  for (int k = 0; k < frames; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    // In order through one object (continuing the composition), and alone.
    Load(inOrder, path, k);
    ASSERT_FALSE(inOrder.Aborting());
    EXPECT_TRUE(SameAsMagick(*inOrder.IXBitmap(), coalesced[std::size_t(k)]));
    TImageIO alone;
    Load(alone, path, k);
    EXPECT_TRUE(SameAsMagick(*alone.IXBitmap(), coalesced[std::size_t(k)]));
    EXPECT_EQ(alone.Params().GIF_Action(), ioGIF_DrawBackground);
    EXPECT_EQ(alone.Params().GIF_XPos(), 0);
    // Raw: the frame as stored.
    TImageIO raw;
    Load(raw, path, k, true);
    EXPECT_TRUE(SameAsMagick(*raw.IXBitmap(), stored[std::size_t(k)]));
  }
  // Beyond the last frame: the last frame's composition, the asked index kept.
  TImageIO beyond;
  Load(beyond, path, 9);
  EXPECT_TRUE(SameAsMagick(*beyond.IXBitmap(), coalesced[4]));
  EXPECT_EQ(beyond.Params().GIF_ImageIndex(), 9);
  // Going back restarts from the first frame.
  Load(inOrder, path, 1);
  EXPECT_TRUE(SameAsMagick(*inOrder.IXBitmap(), coalesced[1]));
}

TEST_F(GIFFiles, RestoredFramesLeaveNothingBehind) {
  // Frames 0 and 1 restore what lay under them: frame 2 shows neither.
  auto f = Begin(8, 8, kFourColours, 0);
  Frame a = Solid(0, 0, 4, 4, 1), b = Solid(4, 4, 4, 4, 2), c = Solid(2, 2, 2, 2, 3);
  a.disposal = b.disposal = 3;
  AddFrame(f, a, 2);
  AddFrame(f, b, 2);
  AddFrame(f, c, 2);
  End(f);
  TImageIO io;
  LoadBytes(io, f, 2);
  TIXBitmap& bm = *io.IXBitmap();
  ASSERT_EQ(bm.Width(), 8);
  EXPECT_EQ(bm.GetAlpha(0, 0), 0);
  EXPECT_EQ(bm.GetAlpha(6, 6), 0);
  EXPECT_EQ(bm.GetAlpha(2, 2), 255);
  EXPECT_TRUE(IXSameRGB(bm.GetPixels(2, 2), IXMakeRGB(0, 0, 255)));
  // A frame larger than the screen enlarges it with opaque background.
  auto g = Begin(4, 4, kFourColours, 2);
  AddFrame(g, Solid(0, 0, 2, 2, 1), 2);
  AddFrame(g, Solid(0, 0, 6, 5, 3), 2);
  End(g);
  const std::string big = dir / "big.gif";
  WriteFileBytes(big, g);
  Load(io, big, 0);
  EXPECT_EQ(io.IXBitmap()->Width(), 4);
  Load(io, big, 1);
  EXPECT_EQ(io.IXBitmap()->Width(), 6);
  EXPECT_EQ(io.IXBitmap()->Height(), 5);
}

TEST_F(GIFFiles, AScreenItsFramesCannotPaintIsNotMade) {
  // Two 2 x 2 frames on screens of various sizes: a small screen is composed
  // with transparent background around them; millions of pixels of screen from a
  // file of a few dozen bytes are refused before anything is filled.
  const struct {
    int w, h;
    bool made;
  } screens[] = {{8, 8, true}, {250, 250, true}, {27136, 149, false}, {2000, 2000, false}};
  for (const auto& sc : screens) {
    SCOPED_TRACE(std::to_string(sc.w) + "x" + std::to_string(sc.h));
    auto f = Begin(sc.w, sc.h, kFourColours, 0);
    Frame a = Solid(0, 0, 2, 2, 1), b = Solid(1, 1, 2, 2, 2);
    a.disposal = 3;
    AddFrame(f, a, 2);
    AddFrame(f, b, 2);
    End(f);
    TImageIO io;
    LoadBytes(io, f, 1);
    EXPECT_EQ(io.Aborting(), !sc.made);
    if (!sc.made) {
      EXPECT_TRUE(io.IXBitmap()->IsEmpty());
      continue;
    }
    TIXBitmap& bm = *io.IXBitmap();
    ASSERT_EQ(bm.Width(), sc.w);
    EXPECT_EQ(bm.GetAlpha(0, 0), 0) << "frame 0 restored what lay under it";
    EXPECT_EQ(bm.GetAlpha(2, 2), 255);
    EXPECT_TRUE(IXSameRGB(bm.GetPixels(2, 2), IXMakeRGB(0, 255, 0)));
    EXPECT_EQ(bm.GetAlpha(sc.w - 1, sc.h - 1), 0);
  }
  // A restoring frame that lies partly off the screen puts back what lay under
  // its part on the screen.
  auto g = Begin(8, 8, kFourColours, 0);
  Frame under = Solid(0, 0, 8, 8, 1), over = Solid(6, 6, 4, 4, 2), last = Solid(0, 0, 1, 1, 3);
  over.disposal = 3;
  AddFrame(g, under, 2);
  AddFrame(g, over, 2);
  AddFrame(g, last, 2);
  End(g);
  TImageIO io;
  LoadBytes(io, g, 2);
  ASSERT_FALSE(io.Aborting());
  TIXBitmap& bm = *io.IXBitmap();
  ASSERT_EQ(bm.Width(), 8);
  EXPECT_TRUE(IXSameRGB(bm.GetPixels(7, 7), IXMakeRGB(255, 0, 0)));
  EXPECT_TRUE(IXSameRGB(bm.GetPixels(0, 0), IXMakeRGB(0, 0, 255)));
  EXPECT_EQ(bm.GetAlpha(7, 7), 255);
}

TEST_F(GIFFiles, ACutAnimationFailsAtTheCutFrame) {
  auto f = Begin(8, 8, kFourColours);
  for (int i = 0; i < 3; ++i) AddFrame(f, Solid(0, 0, 8, 8, std::uint8_t(i + 1)), 2);
  End(f);
  f.resize(f.size() - 4);
  const std::string path = dir / "cut.gif";
  WriteFileBytes(path, f);
  TImageIO io;
  Load(io, path, 1);
  EXPECT_FALSE(io.Aborting());
  Load(io, path, 2);
  EXPECT_TRUE(io.Aborting());
  EXPECT_TRUE(io.IXBitmap()->IsEmpty()) << "frame 1's picture does not pass for frame 2";
  // A screen of 65535 x 65535 claimed by a file of a few bytes is not allocated.
  auto huge = Begin(65535, 65535, kFourColours);
  AddFrame(huge, Solid(0, 0, 1, 1, 1), 2);
  AddFrame(huge, Solid(0, 0, 1, 1, 2), 2);
  End(huge);
  const std::string big = dir / "huge.gif";
  WriteFileBytes(big, huge);
  Load(io, big, 1);
  EXPECT_TRUE(io.Aborting());
  EXPECT_TRUE(io.IXBitmap()->IsEmpty());
}

}  // namespace

// ---- writing and file operations ------------------------------------------------------------


namespace {

struct TWriteResult {
  std::vector<std::uint8_t> Bytes;
  bool Aborting = false;
};

TWriteResult WriteGIF(TIXBitmap& b, int bits, const std::function<void(TIOParamBlock&)>& set = {}) {
  IXIOUnitInitialize();
  TIOParamBlock P;
  P.SetBitsPerSample(bits);
  if (set) set(P);
  TMemoryStream s;
  TWriteResult r;
  TProgressRec p;
  p.Aborting = &r.Aborting;
  IXGIFWrite(&s, &b, P, p);
  r.Bytes = BytesOf(s);
  return r;
}

/// The file's blocks by their introducer and label (0x2C frames, 0x21F9 control, ...).
std::vector<int> Blocks(const std::vector<std::uint8_t>& f) {
  std::vector<int> out;
  std::size_t at = 13;
  if (f[10] & 0x80) at += std::size_t(3) * (std::size_t(2) << (f[10] & 7));
  auto skip = [&] {
    while (at < f.size() && f[at] != 0) at += std::size_t(f[at]) + 1;
    ++at;
  };
  while (at < f.size()) {
    const int id = f[at++];
    if (id == 0x3B) {
      out.push_back(id);
      break;
    }
    if (id == 0x21) {
      out.push_back(0x2100 | f[at++]);
      skip();
    } else if (id == 0x2C) {
      out.push_back(id);
      const int flags = f[at + 8];
      at += 9;
      if (flags & 0x80) at += std::size_t(3) * (std::size_t(2) << (flags & 7));
      ++at;
      skip();
    }
  }
  return out;
}

}  // namespace

TEST_F(GIFFiles, WrittenFramesReadBackInImageMagick) {
  auto pic = TestPicture(37, 23);
  auto bands = TestBands(7, 37, 23);
  TIXBitmap bw(37, 23, ix1g);
  bw.Fill(0);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) bw.SetPixels_ix1g(x, y, (x + y) % 3 == 0);
  const struct {
    const char* name;
    TIXBitmap* bitmap;
    int bits;
    bool interlaced;
    int colours;  // quantizer colours the written pixels must show (0: exact)
  } cases[] = {{"8 bits", pic.get(), 8, false, 256}, {"4 bits interlaced", pic.get(), 4, true, 16},
               {"2 bits", pic.get(), 2, false, 4},   {"few colours exactly", bands.get(), 8, false, 0},
               {"one bit", &bw, 1, false, 0},          {"one-bit image at 8", &bw, 8, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto w = WriteGIF(*c.bitmap, c.bits, [&](TIOParamBlock& P) { P.SetGIF_Interlaced(c.interlaced); });
    ASSERT_FALSE(w.Aborting);
    const std::string path = dir / "out.gif";
    WriteFileBytes(path, w.Bytes);
    const auto got = MagickFrames(path, "rgb", false, dir);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pixels, c.colours ? QuantizedRGB(*c.bitmap, c.colours) : RGB(*c.bitmap));
    EXPECT_EQ(w.Bytes[10] & 7, (c.bits == 1 ? 1 : c.bits) - 1) << "table size";
    EXPECT_EQ(Blocks(w.Bytes), (std::vector<int>{0x21F9, 0x2C, 0x21FE, 0x3B})) << "control and comment always";
    if (c.interlaced) {
      EXPECT_NE(RunOutput("/usr/bin/identify -verbose '" + path + "'").find("Interlace: GIF"), std::string::npos);
    }
  }
}

TEST(GIFWrite, TransparencyTwoColoursAndComments) {
  // An alpha channel: 255 colours, a 256-entry table, index 255 where alpha is not 255.
  auto pic = TestPicture(37, 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) pic->SetAlpha(x, y, x < 5 ? 0 : x == 5 ? 254 : 255);
  const auto w = WriteGIF(*pic, 8);
  ASSERT_FALSE(w.Aborting);
  EXPECT_EQ(w.Bytes[10], 0xF7);
  const std::size_t gce = 13 + 768;
  EXPECT_EQ(w.Bytes[gce + 3] & 1, 1);
  EXPECT_EQ(w.Bytes[gce + 6], 255);
  auto r = Read(w.Bytes);
  ASSERT_NE(r->Mask, nullptr);
  for (int x : {0, 4, 5, 6}) EXPECT_EQ(r->Mask->GetPixel(x, 3), x <= 5 ? 0 : 255) << x;
  // Asked for 1 bit, two colours keep their colours; more become black and white.
  auto two = TestBands(2);
  auto r2 = Read(WriteGIF(*two, 1).Bytes);
  EXPECT_EQ(RGB(r2->Bitmap), RGB(*two));
  auto many = Read(WriteGIF(*TestPicture(), 1).Bytes);
  EXPECT_EQ(many->Params.BitsPerSample(), 1);
  // Comments: empty lines left out, a long line split at a character start.
  const std::string longLine = std::string(254, 'x') + "\xC3\xA9" + std::string(60, 'y');
  auto c = WriteGIF(*two, 8, [&](TIOParamBlock& P) { P.GIF_Comments() = {"first", "", longLine}; });
  auto back = Read(c.Bytes);
  EXPECT_EQ(back->Params.GIF_Comments(),
            (std::vector<std::string>{"first", std::string(254, 'x'), "\xC3\xA9" + std::string(60, 'y')}));
  // A stream that takes nothing: the abort flag.
  ShortWriteStream full(20);
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  TIOParamBlock P;
  IXGIFWrite(&full, two.get(), P, p);
  EXPECT_TRUE(aborting);
}

TEST_F(GIFFiles, FramesCountedDeletedInsertedAndLooped) {
  // Five frames of one colour each, every one behind its control extension.
  auto f = Begin(10, 8, kFourColours, 0);
  for (int i = 0; i < 5; ++i) {
    Frame fr = Solid(0, 0, 10, 8, std::uint8_t(i % 4));
    fr.delay = i + 1;
    AddFrame(f, fr, 2);
  }
  End(f);
  const std::string path = dir / "five.gif";
  WriteFileBytes(path, f);
  EXPECT_EQ(IXGIFScanFrames(path, -1, false), 5);
  EXPECT_EQ(ReadFileBytes(path), f) << "counting changes nothing";
  // Deleting frame 0: four frames, and its control extension went with it.
  EXPECT_EQ(IXGIFScanFrames(path, 0, true), 4);
  auto after = ReadFileBytes(path);
  EXPECT_EQ(Blocks(after), (std::vector<int>{0x21F9, 0x2C, 0x21F9, 0x2C, 0x21F9, 0x2C, 0x21F9, 0x2C, 0x3B}));
  EXPECT_EQ(Read(after, 0)->Params.GIF_DelayTime(), 2);
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%T,' '" + path + "'"), "2,3,4,5,");

  // Inserting at 2 puts the new frame in front of old frame 2's extension; at
  // the count, right behind the last frame.
  auto red = TestBands(1, 4, 4);
  IXIOUnitInitialize();
  for (int at : {2, 5}) {
    TIOParamBlock P;
    P.SetGIF_ImageIndex(at);
    P.SetGIF_DelayTime(77);
    bool aborting = false;
    TProgressRec p;
    p.Aborting = &aborting;
    EXPECT_EQ(IXGIFInsertFrameInFile(path, red.get(), P, p), at == 2 ? 5 : 6);
    ASSERT_FALSE(aborting);
    EXPECT_EQ(Read(ReadFileBytes(path), at)->Params.GIF_DelayTime(), 77) << at;
  }
  EXPECT_EQ(IXGIFScanFrames(path, -1, false), 6);
  EXPECT_EQ(RunOutput("/usr/bin/identify -format '%T,' '" + path + "'"), "2,3,77,4,5,77,");

  // A first frame without a control extension: inserting at 0 goes in front of it.
  auto g = Begin(4, 4, kFourColours);
  Frame plain = Solid(0, 0, 4, 4, 1);
  plain.control = false;
  AddFrame(g, plain, 2);
  End(g);
  const std::string single = dir / "single.gif";
  WriteFileBytes(single, g);
  TIOParamBlock P;
  P.SetGIF_ImageIndex(0);
  P.SetGIF_DelayTime(9);
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  EXPECT_EQ(IXGIFInsertFrameInFile(single, red.get(), P, p), 2);
  EXPECT_EQ(Read(ReadFileBytes(single), 0)->Params.GIF_DelayTime(), 9);

  // Looping: a 100 x 80 screen made animated at 120 x 60 becomes 120 x 80, and
  // doing it again replaces the looping extension.
  auto s = Begin(100, 80, kFourColours);
  AddFrame(s, Solid(0, 0, 2, 2, 1), 2);
  AddFrame(s, Solid(0, 0, 2, 2, 2), 2);
  End(s);
  const std::string loop = dir / "loop.gif";
  WriteFileBytes(loop, s);
  IXGIFMakeAnimated(loop, 0, 120, 60);
  const std::string verbose = RunOutput("/usr/bin/identify -verbose '" + loop + "'");
  EXPECT_NE(verbose.find("Iterations: 0"), std::string::npos) << "loops for ever";
  IXGIFMakeAnimated(loop, 3, 10, 10);
  const auto looped = ReadFileBytes(loop);
  EXPECT_EQ(Blocks(looped), (std::vector<int>{0x21FF, 0x21F9, 0x2C, 0x21F9, 0x2C, 0x3B}));
  EXPECT_EQ(looped[6] | (looped[7] << 8), 120);
  EXPECT_EQ(looped[8] | (looped[9] << 8), 80);
  EXPECT_EQ(looped[13 + 12 + 16], 3) << "the loop count";
}

TEST_F(GIFFiles, FilesThatEndInsideAFrameAreLeftAsTheyWere) {
  auto f = Begin(10, 8, kFourColours, 0);
  for (int i = 0; i < 3; ++i) AddFrame(f, Solid(0, 0, 10, 8, std::uint8_t(i)), 2);
  End(f);
  f.resize(f.size() - 5);
  const std::string path = dir / "cut.gif";
  WriteFileBytes(path, f);
  EXPECT_EQ(IXGIFScanFrames(path, 0, true), 0);
  auto red = TestBands(1, 4, 4);
  TIOParamBlock P;
  P.SetGIF_ImageIndex(1);
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  EXPECT_EQ(IXGIFInsertFrameInFile(path, red.get(), P, p), 0);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(ReadFileBytes(path), f);
  // Not a GIF: nothing changes, and it is no failure of the insertion.
  const std::string other = dir / "other.gif";
  WriteFileBytes(other, {'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  aborting = false;
  EXPECT_EQ(IXGIFInsertFrameInFile(other, red.get(), P, p), 0);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(IXGIFScanFrames(other, -1, false), 0);
}
