// Raw bitmaps by their layout settings, and the metafile content tests.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/codecs/bmpraw.h"
#include "imaging/io/iometafile.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"

using namespace codectest;

namespace {

// One way of laying out raw pixels. Tests fill it by position, so the field order matters. align
// counts bits, so 32 rounds rows up to 4 bytes, while header counts the bytes before the pixels.
struct TLayout {
  TIOBMPRAWPlanes planes = plInterleaved;
  TIOBMPRAWChannelOrder order = coRGB;
  TIOBMPRAWDataFormat data = dfBinary;
  int align = 8;
  int header = 0;
};

// Write and Read both set their parameters here, so a round trip uses the same layout on both
// sides. A field added to TLayout has no effect until it is passed on here.
void Apply(TIOParamBlock& P, const TLayout& l) {
  P.SetBMPRAW_Planes(l.planes);
  P.SetBMPRAW_ChannelOrder(l.order);
  P.SetBMPRAW_DataFormat(l.data);
  P.SetBMPRAW_RowAlign(l.align);
  P.SetBMPRAW_HeaderSize(l.header);
}

// Size and pixel format come from the bitmap itself. A refused layout returns no bytes and sets
// aborted, but an exception from the codec passes through to the caller.
std::vector<std::uint8_t> Write(TIXBitmap& b, const TLayout& l, bool* aborted = nullptr) {
  TIOParamBlock P;
  Apply(P, l);
  TMemoryStream s;
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXBMPRAWWrite(&s, &b, P, p);
  if (aborted) *aborted = aborting;
  return BytesOf(s);
}

/// Reads into a bitmap of the given size and format.
std::unique_ptr<TIXBitmap> Read(const std::vector<std::uint8_t>& d, int w, int h, TIXPixelFormat f, const TLayout& l,
                                bool* aborted = nullptr) {
  // Raw data carries neither size nor format, so the bitmap must have both before the read. After
  // a failed read it comes back empty.
  auto b = std::make_unique<TIXBitmap>(w, h, f);
  TIOParamBlock P;
  Apply(P, l);
  auto s = StreamOf(d);
  bool aborting = false;
  TProgressRec p;
  p.Aborting = &aborting;
  IXBMPRAWRead(s.get(), b.get(), P, p);
  if (aborted) *aborted = aborting;
  return b;
}

/// Every row's pixel bytes (no row padding).
std::vector<std::uint8_t> Rows(TIXBitmap& b) {
  std::vector<std::uint8_t> out;
  // Rounds up to whole bytes: 3 pixels of 1 bit take (3 + 7) / 8 = 1 byte, and 5 pixels of 24 bits
  // take 15.
  const std::size_t n = std::size_t((std::int64_t(b.Width()) * b.BitCount() + 7) / 8);
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* r = b.GetScanLine(y);
    // For a 1-bit row 5 pixels wide, the mask applied after this is 0xFF00 >> 5 = 0x07F8, cut to
    // 0xF8, which keeps the top five bits.
    out.insert(out.end(), r, r + n);
    // Bits past the width of a 1-bit row are no pixels.
    if (b.PixelFormat() == ix1g && b.Width() % 8) out.back() &= std::uint8_t(0xFF00 >> (b.Width() % 8));
  }
  return out;
}

/// A bitmap whose every byte says where it is.
std::unique_ptr<TIXBitmap> Coded(int w, int h, TIXPixelFormat f) {
  auto b = std::make_unique<TIXBitmap>(w, h, f);
  const std::size_t n = std::size_t((std::int64_t(w) * b->BitCount() + 7) / 8);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* r = b->GetScanLine(y);
    // Steps of 7 along a row and 31 between rows make shifted bytes or swapped rows show: byte 1
    // of row 0 is 8, byte 0 of row 1 is 32. Larger values wrap at 256.
    for (std::size_t i = 0; i < n; ++i) r[i] = std::uint8_t(i * 7 + std::size_t(y) * 31 + 1);
    // Arbitrary bytes could form NaNs, so float rows get multiples of 1/64 from -0.25 upwards
    // instead. These are exact in a float and include negative values.
    if (f == ix32f)
      for (int x = 0; x < w; ++x) reinterpret_cast<float*>(r)[x] = float(x + y * w) / 64.0f - 0.25f;
  }
  return b;
}

TEST(BMPRAW, EveryLayoutRoundTrips) {
  for (TIXPixelFormat f : {ix1g, ix8g, ix8p, ix16g, ix24RGB, ixCMYK, ix48RGB, ix32f})
    for (TIOBMPRAWDataFormat d : {dfBinary, dfTextDecimal, dfTextHex})
      for (TIOBMPRAWPlanes pl : {plInterleaved, plPlanar})
        for (TIOBMPRAWChannelOrder o : {coRGB, coBGR})
          for (int align : {8, 32}) {
            // Hex text does not exist for floats; RefusedLayoutsAndShortData checks that it
            // throws.
            if (d == dfTextHex && f == ix32f) continue;
            SCOPED_TRACE(testing::Message() << "format " << int(f) << " data " << int(d) << " planes " << int(pl)
                                            << " order " << int(o) << " align " << align);
            const TLayout l{pl, o, d, align, 0};
            // At 5 pixels, 24-bit rows hold 15 bytes and 1-bit rows end inside a byte, so the
            // 32-bit alignment really adds padding.
            auto src = Coded(5, 3, f);
            bool aborted = true;
            const auto bytes = Write(*src, l, &aborted);
            ASSERT_FALSE(aborted);
            auto back = Read(bytes, 5, 3, f, l, &aborted);
            ASSERT_FALSE(aborted);
            // Rows leaves out padding and spare bits, which the layout does not have to preserve.
            EXPECT_EQ(Rows(*back), Rows(*src));
          }
}

TEST(BMPRAW, KnownLayouts) {
  // 2 x 2 ix24RGB behind a 54-byte header: rows of 8 bytes at 32-bit
  // alignment, of 6 at 8-bit alignment.
  std::vector<std::uint8_t> file(54, 0xAA);
  for (int i = 0; i < 16; ++i) file.push_back(std::uint8_t(i + 1));
  // The 0xAA header bytes must be skipped. Each row then uses 6 of its 8 bytes, so 7 and 8 are
  // missing from the result.
  auto b = Read(file, 2, 2, ix24RGB, TLayout{plInterleaved, coBGR, dfBinary, 32, 54});
  EXPECT_EQ(Rows(*b), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14}));
  // Without padding the second row starts at 7, and the last four bytes of the file stay unused.
  auto c = Read(file, 2, 2, ix24RGB, TLayout{plInterleaved, coBGR, dfBinary, 8, 54});
  EXPECT_EQ(Rows(*c), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Planar RGB: the first plane is the red channel; coRGB files are red, green,
  // blue in the file whatever the memory order (both 8 and 16 bits).
  TIXBitmap px(2, 1, ix24RGB);
  px.SetPixels_ix24RGB(0, 0, IXMakeRGB(10, 20, 30));
  px.SetPixels_ix24RGB(1, 0, IXMakeRGB(11, 21, 31));
  EXPECT_EQ(Write(px, TLayout{plPlanar, coRGB}), (std::vector<std::uint8_t>{10, 11, 20, 21, 30, 31}));
  EXPECT_EQ(Write(px, TLayout{plInterleaved, coRGB}), (std::vector<std::uint8_t>{10, 20, 30, 11, 21, 31}));
  EXPECT_EQ(Write(px, TLayout{plInterleaved, coBGR}), (std::vector<std::uint8_t>{30, 20, 10, 31, 21, 11}));
  EXPECT_TRUE(IXSameRGB(px.GetPixels(0, 0), IXMakeRGB(10, 20, 30))) << "the bitmap is unchanged";
  TIXBitmap deep(1, 1, ix48RGB);
  deep.SetPixels_ix48RGB(0, 0, IXMakeRGB48(0x0102, 0x0304, 0x0506));
  // Samples are stored low byte first, so 0x0102 becomes 2, 1. The other channel order swaps whole
  // samples and keeps the bytes inside each one.
  EXPECT_EQ(Write(deep, TLayout{plInterleaved, coRGB}), (std::vector<std::uint8_t>{2, 1, 4, 3, 6, 5}));
  EXPECT_EQ(Write(deep, TLayout{plInterleaved, coBGR}), (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
  // Decimal text of 16-bit gray: one value per line; ix1g: one bit per value.
  TIXBitmap g(2, 1, ix16g);
  g.SetPixels_ix16g(0, 0, 65535);
  g.SetPixels_ix16g(1, 0, 7);
  const auto text = Write(g, TLayout{plInterleaved, coRGB, dfTextDecimal});
  EXPECT_EQ(std::string(text.begin(), text.end()), "65535\n7\n");
  EXPECT_EQ(Read(text, 2, 1, ix16g, TLayout{plInterleaved, coRGB, dfTextDecimal})->GetPixels_ix16g(0, 0), 65535);
  TIXBitmap bits(3, 1, ix1g);
  bits.Fill(0);
  bits.SetPixels_ix1g(1, 0, true);
  const auto hex = Write(bits, TLayout{plInterleaved, coRGB, dfTextHex});
  // Even a single bit is written as four hex digits, one value per line.
  EXPECT_EQ(std::string(hex.begin(), hex.end()), "0000\n0001\n0000\n");
}

TEST(BMPRAW, RefusedLayoutsAndShortData) {
  auto b = Coded(4, 4, ix24RGB);
  bool aborted = false;
  // An alignment of 0 would divide by zero; 12 bits is no whole byte.
  for (int align : {0, 12, -8}) {
    EXPECT_TRUE(Write(*b, TLayout{plInterleaved, coRGB, dfBinary, align}, &aborted).empty());
    EXPECT_TRUE(aborted) << align;
  }
  // A format without a raw layout is refused through the abort flag, not by an exception.
  TIXBitmap rgba(2, 2, ix32RGB);
  Write(rgba, TLayout{}, &aborted);
  EXPECT_TRUE(aborted) << "no layout for ix32RGB";
  // 4 x 4 pixels of 3 bytes need 48 bytes and only 40 are there. The rows that did arrive are
  // dropped too.
  auto cut = Read(std::vector<std::uint8_t>(40, 1), 4, 4, ix24RGB, TLayout{}, &aborted);
  EXPECT_TRUE(aborted);
  EXPECT_TRUE(cut->IsEmpty());
  TIXBitmap f(2, 2, ix32f);
  EXPECT_THROW(Write(f, TLayout{plInterleaved, coRGB, dfTextHex}), std::runtime_error);
}

TEST(Metafiles, ContentTests) {
  std::vector<std::uint8_t> emf(200, 0);
  emf[0] = 1;
  // The signature sits at byte 40 of the header; copying 4 bytes leaves out the string's
  // terminator.
  std::memcpy(&emf[40], " EMF", 4);
  auto s = StreamOf(emf);
  s->SetPosition(0);
  EXPECT_TRUE(IXEMFProbe(s.get()));
  // The probe must put the stream back where it was, so that a later reader starts at the
  // beginning.
  EXPECT_EQ(s->Position(), 0);
  emf[41] = 'X';
  EXPECT_FALSE(IXEMFProbe(StreamOf(emf).get()));
  // 16-bit fields, low byte first: type 1, a header of 9 words, version 0x0300.
  const std::vector<std::uint8_t> standard = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> placeable = {0xD7, 0xCD, 0xC6, 0x9A};
  // The 22-byte placeable header goes before the standard one. Past its first four bytes all is
  // zero here, and the probe accepts that.
  placeable.resize(22, 0);
  placeable.insert(placeable.end(), standard.begin(), standard.end());
  EXPECT_TRUE(IXWMFProbe(StreamOf(standard).get()));
  EXPECT_TRUE(IXWMFProbe(StreamOf(placeable).get()));
  auto type2 = standard;
  type2[0] = 2;
  EXPECT_FALSE(IXWMFProbe(StreamOf(type2).get()));
  // Three bytes cannot hold the header, so the probe has to answer false on short input.
  EXPECT_FALSE(IXWMFProbe(StreamOf({1, 0, 9}).get()));
}

}  // namespace
