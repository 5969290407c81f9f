// The DICOM reader: files the test writes, turned into every transfer syntax
// by dcmtk and GDCM, read back against the values written and the peers'
// decodings; the element list against dcmdump; the decoders' failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

#include "imaging/codecs/dicom/dicom.h"
#include "imaging/container/ixdicomtags.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "tests/codecs/codec_fixture.h"
#include "tests/codecs/dicom_fixture.h"

using namespace codectest;
using dicomtest::Image;

namespace {

// The result of one read, held on the heap by ReadDicom because the progress record is given the
// address of aborted, so the object must stay put while the reader runs.
struct Read {
  TIXBitmap bitmap;
  TIOParamBlock params{nullptr};
  bool aborted = false;
};

// Runs the reader over bytes in memory. The range policy and the frame index reach it through the
// parameter block, and a failure comes back in the aborted flag, so a test checks that flag before
// it trusts the bitmap.
std::unique_ptr<Read> ReadDicom(const std::vector<std::uint8_t>& bytes, TIXDICOMRange range = ixdrAdjust,
                                int frame = 0) {
  auto r = std::make_unique<Read>();
  r->params.SetDICOM_Range(range);
  r->params.SetImageIndex(frame);
  auto s = StreamOf(bytes);
  TProgressRec p;
  p.Aborting = &r->aborted;
  IXDICOMRead(s.get(), r->params, &r->bitmap, p, false);
  return r;
}

// Flattens a bitmap into integers, row by row through ScanLine, so that nothing about how rows are
// laid out in memory enters the comparison. An ix16g sample is joined from two bytes, low byte
// first; other formats give one integer per channel byte.
std::vector<int> Samples(TIXBitmap& b) {
  std::vector<int> v;
  for (int y = 0; y < b.Height(); ++y) {
    const std::uint8_t* r = b.ScanLine(y);
    if (b.PixelFormat() == ix16g)
      for (int x = 0; x < b.Width(); ++x) v.push_back(r[2 * x] | (r[2 * x + 1] << 8));
    else
      for (int x = 0; x < b.Width() * b.ChannelCount(); ++x) v.push_back(r[x]);
  }
  return v;
}

/// Stored 16-bit values of a ramp with some structure, within Bits bits.
std::vector<int> Ramp(int w, int h, int bits, int frames = 1) {
  // The modulo keeps each value within 0 to 2^bits - 1. The frame term makes frames differ (911 *
  // 13 = 11843 per frame before the modulo), so reading the wrong frame shows up as wrong samples.
  // The first sample of frame 0 is 0.
  std::vector<int> v;
  const int top = (1 << bits) - 1;
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v.push_back(((x * 37 + y * 101 + f * 911) * 13 + (x ^ y) * 7) % (top + 1));
  return v;
}

// The mask keeps the two's complement pattern of negative samples: -1024 is stored as 0xFC00.
std::vector<std::uint8_t> Words(const std::vector<int>& v) {
  std::vector<std::uint8_t> o;
  for (int s : v) dicomtest::Put16(o, s & 0xFFFF);
  return o;
}

/// What the display mapping makes of stored values (no window, slope 1).
std::vector<int> Stretched16(const std::vector<int>& v) {
  // The input must be non-empty and hold at least two different values, since the spread is the
  // divisor. Results are truncated, not rounded: with values from 0 to 4095, a stored 2048 gives
  // 32775.5 and so 32775.
  const int lo = *std::min_element(v.begin(), v.end()), hi = *std::max_element(v.begin(), v.end());
  std::vector<int> o;
  for (int s : v) o.push_back(int(std::trunc(double(s - lo) / (hi - lo) * 65535.0)));
  return o;
}

// Returns the full path, ready to be quoted into a shell command for the peers' tools.
std::string WriteTemp(const ScratchDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string p = dir / name;
  WriteFileBytes(p, bytes);
  return p;
}

// A grey ramp of 40 x 30 samples per frame. Each sample takes a 16-bit word whatever bits says;
// bits limits the values and sets bitsStored. The ramp is built from the same arguments, so a test
// can call Ramp again for the expected values.
Image Gray16(int bits, int frames = 1) {
  Image im;
  im.width = 40;
  im.height = 30;
  im.bitsStored = bits;
  im.frames = frames;
  im.pixels = Words(Ramp(im.width, im.height, bits, frames));
  return im;
}

}  // namespace

// Exercises the tag list without any DICOM file: values are added as raw bytes, read back as text,
// then sent through the list's own stream format and through Assign.
TEST(DicomTags, ValuesDescriptionsAndNesting) {
  TIXDICOMTags t;
  // Copies the bytes into a block with one spare zero byte after them. The length given to AddTag
  // does not count that byte.
  auto block = [](std::vector<std::uint8_t> v) {
    auto b = std::make_unique<std::uint8_t[]>(v.size() + 1);
    std::memcpy(b.get(), v.data(), v.size());
    b[v.size()] = 0;
    return b;
  };
  // Numbers are little-endian: 0x34, 0x12 reads as 0x1234, which is 4660. The next two tags hold
  // only 0xFF bytes and tell signed from unsigned: SS must give -1, UL 4294967295.
  t.AddTag(0x0028, 0x0010, "US", block({0x34, 0x12}), 2, nullptr);
  t.AddTag(0x0028, 0x0106, "SS", block({0xFF, 0xFF}), 2, nullptr);
  t.AddTag(0x0018, 0x0001, "UL", block({0xFF, 0xFF, 0xFF, 0xFF}), 4, nullptr);
  t.AddTag(0x0018, 0x0002, "US", block({0x34}), 1, nullptr);  // too short for its number
  // Three letters are not a valid two-letter type. The tag is kept with an empty type, and its
  // value still reads as text.
  t.AddTag(0x0010, 0x0010, "ABC", block({'A', 'B'}), 2, nullptr);
  auto child = std::make_unique<TIXDICOMTags>();
  child->AddTag(0x0008, 0x0100, "SH", block({'T', '-', '1'}), 3, nullptr);
  // A negative length with no data must be stored as 0. The child list is moved in, so the parent
  // owns it from here on.
  t.AddTag(0x0008, 0x1032, "SQ", nullptr, -5, std::move(child));
  EXPECT_EQ(t.GetTagString(0x0028, 0x0010), "4660");
  EXPECT_EQ(t.GetTagString(0x0028, 0x0106), "-1");
  EXPECT_EQ(t.GetTagString(0x0018, 0x0001), "4294967295");
  EXPECT_EQ(t.GetTagString(0x0018, 0x0002), "");
  EXPECT_EQ(t.GetTag(0x0010, 0x0010)->DataType[0], 0);
  EXPECT_EQ(t.GetTag(0x0008, 0x1032)->DataLen, 0);
  EXPECT_EQ(t.GetTagString(0x0010, 0x0010), "AB");
  EXPECT_EQ(TIXDICOMTags::GetTagDescription(0x7FE0, 0x0010), "Pixel Data");
  EXPECT_EQ(TIXDICOMTags::GetTagDescription(0x0010, 0x1010), "Patient's Age");
  EXPECT_EQ(TIXDICOMTags::GetTagDescription(0x0009, 0x0010), "");
  // Six tags were added, so index 99 lies outside the list.
  EXPECT_THROW(t.GetTagDescription(99), EListError);
  // Starts at -2 so that the 0 expected below can only have been set by the call. It is the
  // position within the nested list that is returned, not within t.
  int idx = -2;
  TIXDICOMTags* in = t.FindNestedTag(0x0008, 0x0100, idx);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in, t.GetTagChilds(0x0008, 0x1032));
  EXPECT_EQ(idx, 0);

  TMemoryStream s;
  t.SaveToStream(&s);
  // Writing leaves the position at the end, so it must go back to the start before the list is
  // loaded.
  s.SetPosition(0);
  TIXDICOMTags back;
  back.LoadFromStream(&s);
  ASSERT_EQ(back.Count(), t.Count());
  for (int i = 0; i < t.Count(); ++i) EXPECT_EQ(back.GetTagString(i), t.GetTagString(i));
  EXPECT_EQ(back.GetTagChilds(0x0008, 0x1032)->GetTagString(0), "T-1");
  TIXDICOMTags copy;
  copy.Assign(&t);
  // Tags keep the order in which they were added, so index 5 is the sequence added last. Reading
  // through it shows that Assign carries the nested list along.
  EXPECT_EQ(copy.GetTagChilds(5)->GetTagString(0x0008, 0x0100), "T-1");

  TMemoryStream e;
  TIXDICOMTags().SaveToStream(&e);
  // An empty list still writes its leading byte and a four-byte count of zero.
  EXPECT_EQ(BytesOf(e), (std::vector<std::uint8_t>{2, 0, 0, 0, 0}));
  // A count, a length or a nesting the bytes cannot hold is refused.
  for (const std::vector<std::uint8_t>& bad :
       {std::vector<std::uint8_t>{2, 0xFF, 0xFF, 0xFF, 0x0F}, std::vector<std::uint8_t>{2, 1, 0, 0, 0, 1, 0, 1, 0, 'U',
                                                                                         'S', 0, 0, 0, 0, 0, 0, 0xFF,
                                                                                         0xFF, 0xFF, 0x7F, 0, 0, 0, 0}}) {
    auto in2 = StreamOf(bad);
    TIXDICOMTags x;
    EXPECT_THROW(x.LoadFromStream(in2.get()), EReadError);
  }
  // The same block is repeated 100 times, each one nested in the one before. The load has to end
  // in EReadError, not recurse as deep as the data asks.
  std::vector<std::uint8_t> deep;
  for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {2, 1, 0, 0, 0, 0, 0, 0, 0, 'S', 'Q', 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 1});
  auto in3 = StreamOf(deep);
  TIXDICOMTags x;
  EXPECT_THROW(x.LoadFromStream(in3.get()), EReadError);
}

// Uncompressed grey files under both range policies: the adjusting one stretches the samples to 16
// bits, the black-and-white one leaves them at their stored values.
TEST(DicomRead, NativeLayoutsMapToTheValuesWritten) {
  ScratchDir dir;
  struct Case {
    const char* name;
    Image im;
  };
  std::vector<Case> cases;
  cases.push_back({"12 bits", Gray16(12)});
  cases.push_back({"16 bits", Gray16(16)});
  {
    Image im = Gray16(16);
    im.photometric = "MONOCHROME1";
    cases.push_back({"monochrome1", im});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = dicomtest::File(c.im);
    // The redirections work in this order: stderr goes to the captured output first, then stdout
    // is thrown away. Only complaints are left, so an empty string means dcmdump accepts the file
    // the fixture wrote.
    EXPECT_EQ(RunOutput("dcmdump -q '" + WriteTemp(dir, "a.dcm", bytes) + "' 2>&1 >/dev/null"), "");
    auto r = ReadDicom(bytes);
    ASSERT_FALSE(r->aborted);
    ASSERT_EQ(r->bitmap.PixelFormat(), ix16g);
    // For MONOCHROME1 the inversion comes after the stretch, so black and white swap at the ends
    // of the 16-bit range.
    std::vector<int> want = Stretched16(Ramp(c.im.width, c.im.height, c.im.bitsStored));
    if (c.im.photometric == "MONOCHROME1")
      for (int& v : want) v = 65535 - v;
    EXPECT_EQ(Samples(r->bitmap), want);
    // No stretch takes place under this policy, so the samples must equal the ramp itself, or
    // 65535 minus it for MONOCHROME1.
    auto bw = ReadDicom(bytes, ixdrSetBlackWhite);
    std::vector<int> raw = Ramp(c.im.width, c.im.height, c.im.bitsStored);
    if (c.im.photometric == "MONOCHROME1")
      for (int& v : raw) v = 65535 - v;
    EXPECT_EQ(Samples(bw->bitmap), raw);
    // The parameters report the stored depth, 12 in the first case, although the bitmap is ix16g.
    EXPECT_EQ(r->params.BitsPerSample(), c.im.bitsStored);
    EXPECT_EQ(r->params.Width(), c.im.width);
  }
}

TEST(DicomRead, RescaleWindowSignedAndEightBit) {
  // Signed CT values from -1024: the black-and-white policy shifts them by 1024
  // and places the window there.
  Image ct;
  ct.width = 20;
  ct.height = 10;
  ct.pixelRep = 1;
  ct.windowCenter = "40";
  ct.windowWidth = "400";
  ct.intercept = "0";
  ct.slope = "1";
  std::vector<int> v;
  // Steps of 13 from -1024 reach 1563 at the last of the 200 samples, well past both ends of the
  // window.
  for (int i = 0; i < ct.width * ct.height; ++i) v.push_back(-1024 + i * 13);
  ct.pixels = Words(v);
  auto bw = ReadDicom(dicomtest::File(ct), ixdrSetBlackWhite);
  ASSERT_FALSE(bw->aborted);
  // The offset is what lifts the lowest value, -1024, to 0. The window 40 +/- 200 moves with it:
  // -160 + 1024 = 864 for black and 240 + 1024 = 1264 for white.
  EXPECT_DOUBLE_EQ(bw->params.DICOM_WindowCenterOffset(), 1024);
  EXPECT_DOUBLE_EQ(bw->bitmap.BlackValue(), 864);
  EXPECT_DOUBLE_EQ(bw->bitmap.WhiteValue(), 1264);
  std::vector<int> shifted;
  for (int s : v) shifted.push_back(s + 1024);
  EXPECT_EQ(Samples(bw->bitmap), shifted);
  // The adjusting policy clips to the window: below 40 - 200 black, above white.
  auto ad = ReadDicom(dicomtest::File(ct), ixdrAdjust);
  const auto out = Samples(ad->bitmap);
  // The samples nearest the lower end are -166 and -153, those nearest the upper end 237 and 250.
  // None sits on a limit, so the exact rounding there does not matter to these checks.
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] <= -161) EXPECT_EQ(out[i], 0) << v[i];
    if (v[i] >= 240) EXPECT_EQ(out[i], 65535) << v[i];
  }
  // A window centre of 0 is no window; rescaled values 100..200 fill the range.
  Image r = ct;
  r.pixelRep = 0;
  // The width of 400 is still set from ct; the centre alone switches the window off. Were it
  // applied as -200 to 200, the lowest value 100 would land at three quarters of the range and the
  // minimum check below would fail.
  r.windowCenter = "0";
  r.intercept = "-100";
  r.slope = "2";
  v.clear();
  // Stored values run from 100 to 199, each twice. Slope 2 and intercept -100 turn them into 100
  // to 298, and those ends must become 0 and 65535.
  for (int i = 0; i < 200; ++i) v.push_back(100 + i / 2);
  r.pixels = Words(v);
  auto rr = ReadDicom(dicomtest::File(r));
  const auto ro = Samples(rr->bitmap);
  EXPECT_EQ(*std::min_element(ro.begin(), ro.end()), 0);
  EXPECT_EQ(*std::max_element(ro.begin(), ro.end()), 65535);

  // 8 bits: native samples go in as they are, MONOCHROME1 inverted.
  Image e;
  e.width = 16;
  e.height = 16;
  e.bitsAllocated = e.bitsStored = 8;
  e.photometric = "MONOCHROME1";
  // Each possible byte value occurs once, so the whole inversion table is checked.
  for (int i = 0; i < 256; ++i) e.pixels.push_back(std::uint8_t(i));
  auto er = ReadDicom(dicomtest::File(e));
  ASSERT_EQ(er->bitmap.PixelFormat(), ix8g);
  const auto eo = Samples(er->bitmap);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(eo[std::size_t(i)], 255 - i);
}

// Layouts that need more than a grey mapping: colour by plane or by pixel, palette lookup, the
// choice of a frame, and samples that do not fill whole bytes.
TEST(DicomRead, ColourPaletteFramesAndPacked) {
  ScratchDir dir;
  // RGB in both planar configurations.
  for (int planar : {0, 1}) {
    Image im;
    im.width = 9;
    im.height = 7;
    im.spp = 3;
    im.planar = planar;
    im.bitsAllocated = im.bitsStored = 8;
    im.photometric = "RGB";
    // Samples per plane, here 63. The green sample of pixel 1 has the value 3 + 80 = 83 and is
    // stored at 63 + 1 = 64 when planar and at 3 + 1 = 4 when interleaved. Larger values wrap in
    // the cast, in the same way for the file and the expectation.
    const int n = im.width * im.height;
    im.pixels.resize(std::size_t(n) * 3);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c)
        im.pixels[planar ? std::size_t(c * n + i) : std::size_t(i * 3 + c)] = std::uint8_t(i * 3 + c * 80);
    auto r = ReadDicom(dicomtest::File(im));
    ASSERT_EQ(r->bitmap.PixelFormat(), ix24RGB);
    const auto rgb = RGB(r->bitmap);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(rgb[std::size_t(i * 3 + c)], std::uint8_t(i * 3 + c * 80));
  }
  // An 8-bit palette against dcm2pnm; a short red table repeats its last entry.
  Image p;
  p.width = 16;
  p.height = 16;
  p.bitsAllocated = p.bitsStored = 8;
  p.photometric = "PALETTE COLOR";
  for (int i = 0; i < 256; ++i) p.pixels.push_back(std::uint8_t(i));
  std::vector<std::uint8_t> desc, red, green, blue;
  // The three descriptor words are the number of entries, the first stored value mapped, and the
  // bits per entry.
  for (int v : {256, 0, 16}) dicomtest::Put16(desc, v);
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 puts the same byte in both halves of the word (0x12 becomes 0x1212), so
    // the high byte gives the intended 8-bit level. Green runs backwards and blue in steps of 7,
    // so swapped tables cannot go unnoticed.
    dicomtest::Put16(red, (i * 257) & 0xFFFF);
    dicomtest::Put16(green, ((255 - i) * 257) & 0xFFFF);
    dicomtest::Put16(blue, ((i * 7) % 256) * 257);
  }
  p.extra = {{0x0028, 0x1101, "US", desc}, {0x0028, 0x1102, "US", desc}, {0x0028, 0x1103, "US", desc},
             {0x0028, 0x1201, "OW", red},  {0x0028, 0x1202, "OW", green}, {0x0028, 0x1203, "OW", blue}};
  const std::string pf = WriteTemp(dir, "p.dcm", dicomtest::File(p));
  ASSERT_TRUE(codectest::Run("dcm2pnm --write-raw-pnm '" + pf + "' '" + (dir / "p.ppm") + "'"));
  int w = 0, h = 0;
  const auto want = MagickPixels(dir / "p.ppm", "rgb", w, h, dir);
  auto pr = ReadDicom(dicomtest::File(p));
  ASSERT_EQ(pr->bitmap.PixelFormat(), ix24RGB);
  const auto got = RGB(pr->bitmap);
  ASSERT_EQ(got.size(), want.size());
  // One level of difference is allowed for how each side brings 16-bit entries down to 8 bits.
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1) << i;
  // extra[3] is the red table; 20 bytes leave entries 0 to 9 while its descriptor still claims
  // 256. Pixel 200 has the value 200, so its red must come from entry 9, whose level is 9.
  p.extra[3].value.resize(20);  // ten red entries
  auto shortRed = ReadDicom(dicomtest::File(p));
  EXPECT_EQ(RGB(shortRed->bitmap)[3 * 200], 9);

  // Frames: frame k when asked, the last one past the end.
  const Image f = Gray16(16, 3);
  const auto fb = dicomtest::File(f);
  const auto all = Ramp(f.width, f.height, 16, 3);
  // Index 7 lies past the three frames: the reader must take frame 2 and write that index back
  // into the parameters.
  for (int k : {0, 2, 7}) {
    auto r = ReadDicom(fb, ixdrSetBlackWhite, k);
    const int kk = std::min(k, 2);
    EXPECT_EQ(r->params.ImageCount(), 3);
    EXPECT_EQ(r->params.ImageIndex(), kk);
    const std::vector<int> want(all.begin() + kk * f.width * f.height, all.begin() + (kk + 1) * f.width * f.height);
    EXPECT_EQ(Samples(r->bitmap), want) << k;
  }
  auto s = StreamOf(fb);
  EXPECT_EQ(IXDICOMFrameCount(s.get()), 3);
  // Counting the frames must put the stream back where it was, so that a read can follow.
  EXPECT_EQ(s->Position(), 0);

  // Packed 12-bit: two samples in three bytes.
  Image pk;
  pk.width = 4;
  pk.height = 2;
  pk.bitsAllocated = pk.bitsStored = 12;
  const std::vector<int> vals = {0x123, 0xABC, 0x001, 0xFFF, 0x800, 0x7FF, 0x000, 0x456};
  // The low byte of the first sample comes first, then its high four bits below the low four of
  // the second, then the rest of the second. 0x123 and 0xABC give 0x23, 0xC1, 0xAB.
  for (std::size_t i = 0; i < vals.size(); i += 2) {
    pk.pixels.push_back(std::uint8_t(vals[i] & 0xFF));
    pk.pixels.push_back(std::uint8_t((vals[i] >> 8) | ((vals[i + 1] & 0xF) << 4)));
    pk.pixels.push_back(std::uint8_t(vals[i + 1] >> 4));
  }
  auto pr12 = ReadDicom(dicomtest::File(pk), ixdrSetBlackWhite);
  EXPECT_EQ(Samples(pr12->bitmap), vals);
}

// The peers' encoders rewrite each source file in another transfer syntax, and the reader's result
// is compared with the values kept in Layout, not with another decoder's output.
TEST(DicomRead, EveryTransferSyntaxGivesTheNativeSamples) {
  ScratchDir dir;
  // Each layout through each lossless syntax: under the black-and-white policy
  // the samples are the stored values (shifted to non-negative, `shr Pt`), under
  // the adjusting one their stretch to the full range.
  struct Layout {
    const char* name;
    Image im;
    std::vector<int> values;  // stored, frame after frame
  };
  std::vector<Layout> layouts;
  {
    Image im = Gray16(12, 2);
    layouts.push_back({"12 bits, 2 frames", im, Ramp(im.width, im.height, 12, 2)});
  }
  {
    Image im;
    // 33 x 21 is an odd number of bytes, so the padding of the pixel data to an even length must
    // not turn into a sample.
    im.width = 33;
    im.height = 21;
    im.bitsAllocated = im.bitsStored = 8;
    std::vector<int> v = Ramp(im.width, im.height, 8);
    for (int s : v) im.pixels.push_back(std::uint8_t(s));
    layouts.push_back({"8 bits", im, v});
  }
  {
    Image im;
    im.width = 31;
    im.height = 19;
    im.pixelRep = 1;
    std::vector<int> v;
    // Moves the 16-bit ramp onto the signed range: 0 becomes -32768 and 65535 becomes 32767.
    for (int s : Ramp(im.width, im.height, 16)) v.push_back(s - 32768);
    im.pixels = Words(v);
    layouts.push_back({"16 bits signed", im, v});
  }
  {
    Image im;
    im.width = 29;
    im.height = 17;
    im.spp = 3;
    im.bitsAllocated = im.bitsStored = 8;
    im.photometric = "RGB";
    // A ramp three times as wide gives the interleaved R, G, B samples directly.
    std::vector<int> v = Ramp(im.width * 3, im.height, 8);
    for (int s : v) im.pixels.push_back(std::uint8_t(s));
    layouts.push_back({"RGB", im, v});
  }
  struct Case {
    std::string command;  // makes out.dcm from src.dcm
    // The point transform: how many low bits the encoder drops from each sample.
    int pt;
  };
  const std::string src = dir / "src.dcm", o = dir / "out.dcm";
  // dcmconv only changes the uncompressed encoding, implicit VR or big-endian. The dcmcjpeg lines
  // go through lossless predictors 1 to 7, with +fs 1 limiting fragments to 1 KB and -ot leaving
  // the offset table empty, so that frames must be found without it.
  const std::vector<Case> cases = {
      {"dcmconv +ti", 0},           {"dcmconv +tb", 0},
      {"dcmcjpeg +e1", 0},          {"dcmcjpeg +el +sv 1 +pt 0", 0},
      {"dcmcjpeg +el +sv 4 +pt 2", 2}, {"dcmcjpeg +el +sv 5", 0},
      {"dcmcjpeg +el +sv 6", 0},    {"dcmcjpeg +el +sv 7", 0},
      {"dcmcjpeg +el +sv 2", 0},    {"dcmcjpeg +el +sv 3", 0},
      {"dcmcjpeg +e1 +fs 1", 0},    {"dcmcjpeg +e1 -ot", 0},
      {"dcmcjpeg +e1 +fs 1 -ot", 0}, {"dcmcrle", 0},
      {"gdcmconv --j2k", 0},
  };
  for (const auto& l : layouts) {
    WriteTemp(dir, "src.dcm", dicomtest::File(l.im));
    // Samples per frame with all channels counted, so that k * n is where frame k starts in the
    // values.
    const int spp = l.im.spp, n = l.im.width * l.im.height * spp;
    const int frames = l.im.frames;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(l.name) + ": " + c.command);
      // Without this, a tool that wrote nothing could leave the previous case's file to be read in
      // its place.
      std::remove(o.c_str());
      ASSERT_TRUE(codectest::Run(c.command + " '" + src + "' '" + o + "'"));
      const auto bytes = ReadFileBytes(o);
      // True when the command starts with dcmconv, which leaves the pixels uncompressed; 8-bit
      // grey is expected differently for those files.
      const bool native = c.command.rfind("dcmconv", 0) == 0;
      if (c.command.find("+fs 1") != std::string::npos && l.im.frames > 1) {
        // Fragments of 1 KB: some frame spans several, which must be joined.
        const std::vector<std::uint8_t> item = {0xFE, 0xFF, 0x00, 0xE0};
        int items = 0;
        for (auto at = std::search(bytes.begin(), bytes.end(), item.begin(), item.end()); at != bytes.end();
             at = std::search(at + 4, bytes.end(), item.begin(), item.end()))
          ++items;
        // One item holds the offset table and each frame needs at least one more. Only a count
        // above frames + 1 shows that some frame really was split.
        EXPECT_GT(items, frames + 1);
      }
      for (int k = 0; k < frames; ++k) {
        // With +pt 2 an unsigned 200 is expected as 50. A signed -1 has the pattern 0xFFFF, which
        // becomes 0x3FFF, so 16383 and no longer negative.
        std::vector<int> want(l.values.begin() + k * n, l.values.begin() + (k + 1) * n);
        // The decoder gives the stored bit pattern shifted; a signed layout reads that pattern as signed.
        if (c.pt)
          for (int& v : want) v = l.im.pixelRep ? int(std::int16_t((v & 0xFFFF) >> c.pt)) : v >> c.pt;
        auto r = ReadDicom(bytes, ixdrSetBlackWhite, k);
        ASSERT_FALSE(r->aborted) << k;
        if (spp == 3) {
          const auto rgb = RGB(r->bitmap);
          EXPECT_EQ(std::vector<int>(rgb.begin(), rgb.end()), want) << k;
          continue;
        }
        const int lo = *std::min_element(want.begin(), want.end());
        std::vector<int> shifted = want;
        // Only a negative minimum causes a shift: with a lowest value of -32768 each sample rises
        // by 32768, while unsigned layouts stay as stored.
        for (int& v : shifted) v -= std::min(lo, 0);
        EXPECT_EQ(Samples(r->bitmap), shifted) << k;
        // The stretch to the full range is compared only where no bits were dropped.
        if (c.pt != 0) continue;
        auto a = ReadDicom(bytes, ixdrAdjust, k);
        std::vector<int> adjusted = Stretched16(want);
        if (l.im.bitsStored <= 8) {
          // Native 8-bit grey is not remapped; decoded grey is scaled by its highest value.
          const int hi = *std::max_element(want.begin(), want.end());
          // The ramp contains 0, so lo is 0 here and the highest value maps to 255. With a highest
          // value of 250, a sample of 125 would give 127.5 and so 127.
          adjusted = want;
          if (!native)
            for (int& v : adjusted) v = int(std::trunc(double(v - lo) / hi * 255.0));
        }
        EXPECT_EQ(Samples(a->bitmap), adjusted) << k;
      }
    }
  }
}

// A lossy file cannot be compared with its source. The peer decodes it to an uncompressed file
// instead, and both files go through ReadDicom, which leaves the decompression as the difference
// between them.
TEST(DicomRead, LossySyntaxesWithinOneOfThePeers) {
  ScratchDir dir;
  Image im;
  im.width = 48;
  im.height = 32;
  im.bitsAllocated = im.bitsStored = 8;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) im.pixels.push_back(std::uint8_t(x * 5 + y * 2));
  // Both extremes are set on purpose. Decoded grey is scaled by its highest value while native
  // 8-bit grey is not, so the picture needs to reach 255 for that factor to be about 1 and the two
  // results comparable.
  im.pixels[0] = 0;
  im.pixels[1] = 255;
  const std::string src = WriteTemp(dir, "src.dcm", dicomtest::File(im));
  const std::string lossy = dir / "lossy.dcm", raw = dir / "raw.dcm";
  struct Case {
    std::string make, undo;
  };
  for (const Case& c : {Case{"dcmcjpeg +eb", "dcmdjpeg"}, Case{"gdcmconv --j2k --lossy -q 30", "gdcmconv --raw"}}) {
    SCOPED_TRACE(c.make);
    ASSERT_TRUE(codectest::Run(c.make + " '" + src + "' '" + lossy + "'"));
    ASSERT_TRUE(codectest::Run(c.undo + " '" + lossy + "' '" + raw + "'"));
    auto a = ReadDicom(ReadFileBytes(lossy));
    auto b = ReadDicom(ReadFileBytes(raw));
    ASSERT_FALSE(a->aborted);
    const auto x = Samples(a->bitmap), y = Samples(b->bitmap);
    ASSERT_EQ(x.size(), y.size());
    int worst = 0;
    for (std::size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(x[i] - y[i]));
    EXPECT_LE(worst, 1);
  }
}

TEST(DicomRead, ColourJpegTakesTheTransformItsStreamAndLabelSay) {
  // One colour picture through the encoders and wrappers that write colour
  // JPEG into DICOM, each with its own mix of markers and label: every file
  // must come back as the picture, not as its colours run through a
  // transform the stream did not go through.
  ScratchDir dir;
  Image im;
  im.width = 48;
  im.height = 32;
  im.spp = 3;
  im.bitsAllocated = im.bitsStored = 8;
  im.photometric = "RGB";
  std::string ppm = "P6\n48 32\n255\n";
  // The three channels stay within 0 to 255 without wrapping (blue is lowest at 230 - 94 - 93 =
  // 43) and change smoothly, so subsampled chrominance costs little. The same samples go to the
  // DICOM source and to the PPM, because some of the tools start from a plain image.
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      for (int v : {40 + x * 4, 30 + y * 6, 230 - x * 2 - y * 3}) {
        im.pixels.push_back(std::uint8_t(v));
        ppm += char(v);
      }
  WriteTemp(dir, "src.dcm", dicomtest::File(im));
  WriteTemp(dir, "src.ppm", std::vector<std::uint8_t>(ppm.begin(), ppm.end()));
  const std::string src = dir / "src.dcm", pnm = dir / "src.ppm", jpg = dir / "src.jpg", out = dir / "out.dcm";
  // Quotes a path for the shell.
  auto q = [](const std::string& p) { return "'" + p + "'"; };
  struct Case {
    const char* name;
    std::string make;
  };
  // img2dcm wraps an existing JPEG stream without coding it again, so the encoder before it
  // decides how the colours are stored. In the last case dcmodify then changes only the
  // photometric label and leaves the stream alone.
  const Case cases[] = {
      {"YBR_FULL_422 with a JFIF header (dcmtk)", "dcmcjpeg +eb " + q(src) + " " + q(out)},
      {"YBR_FULL, chrominance not subsampled (dcmtk)", "dcmcjpeg +eb +s4 " + q(src) + " " + q(out)},
      {"RGB with an Adobe marker (dcmtk)", "dcmcjpeg +eb +cr " + q(src) + " " + q(out)},
      {"RGB label on subsampled YCbCr without markers (GDCM)", "gdcmconv --jpeg --lossy -q 95 " + q(src) + " " + q(out)},
      {"YBR label on components named R, G, B (img2dcm drops the Adobe marker)",
       "cjpeg -rgb -quality 95 " + q(pnm) + " > " + q(jpg) + " && img2dcm " + q(jpg) + " " + q(out)},
      {"YBR label, the JFIF header dropped (img2dcm)",
       "/usr/bin/convert " + q(pnm) + " -sampling-factor 1x1 -quality 95 " + q(jpg) + " && img2dcm " + q(jpg) + " " + q(out)},
      // ImageMagick stores the samples untransformed when told they are YCbCr
      // already; img2dcm drops the JFIF header: RGB samples with no marker,
      // labelled RGB as a device that stores them so labels them.
      {"RGB label on RGB samples without markers",
       "/usr/bin/convert " + q(pnm) + " -set colorspace YCbCr -sampling-factor 1x1 -quality 95 " + q(jpg) + " && img2dcm " +
           q(jpg) + " " + q(out) + " && dcmodify -nb -m '(0028,0004)=RGB' " + q(out)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(out.c_str());
    ASSERT_TRUE(codectest::Run(c.make)) << c.make;
    auto r = ReadDicom(ReadFileBytes(out));
    ASSERT_FALSE(r->aborted);
    const auto got = RGB(r->bitmap);
    ASSERT_EQ(got.size(), im.pixels.size());
    // A wrong transform moves every channel by tens of levels; the encoders'
    // own loss stays within a few.
    double sum = 0;
    // The mean runs over all samples of all channels, so a few larger errors at sharp places do
    // not decide the result.
    for (std::size_t i = 0; i < got.size(); ++i) sum += std::abs(int(got[i]) - int(im.pixels[i]));
    EXPECT_LT(sum / double(got.size()), 4.0);
  }
}

// Turns the element tree into lines of depth, tag, type and value, once from dcmdump's printout
// and once from the reader's tags. Comparing the two lists checks order and nesting as well as
// content.
TEST(DicomRead, ElementsMatchDcmdump) {
  ScratchDir dir;
  Image im = Gray16(16);
  im.extra = {{0x0008, 0x0020, "DA", dicomtest::Text("20240102")},
              dicomtest::Sequence(0x0008, 0x1032, {{0x0008, 0x0100, "SH", dicomtest::Text("CODE1")},
                                                   {0x0008, 0x0104, "LO", dicomtest::Text("Meaning")}}),
              {0x0018, 0x0050, "DS", dicomtest::Text("1.25")}};
  const auto bytes = dicomtest::File(im);
  const std::string f = WriteTemp(dir, "t.dcm", bytes);
  auto r = ReadDicom(bytes);
  // dcmdump lines: (gggg,eeee) VR [value] or value ...
  std::istringstream dump(RunOutput("dcmdump -q +L -Un '" + f + "'"));
  std::vector<std::string> want;
  std::string line;
  while (std::getline(dump, line)) {
    const auto p = line.find('(');
    if (p == std::string::npos || line.size() < p + 15) continue;
    // dcmdump indents by two columns per level. A top-level element at column 0 gives depth 0; an
    // element inside a sequence's item stands at column 4 and gives (2 + 1) / 2 = 1.
    const int depth = (int(p) / 2 + 1) / 2;  // an item line stands between a sequence and its elements
    const std::string tag = line.substr(p + 1, 9), vr = line.substr(p + 12, 2);
    // Item and delimiter lines are not elements of their own in the tag tree, and the pixel data
    // is not in the reader's list either.
    if (tag == "7fe0,0010" || tag == "fffe,e000" || tag == "fffe,e00d" || tag == "fffe,e0dd") continue;
    std::string value;
    const auto lb = line.find('[');
    // dcmdump puts text in brackets; for other elements the value stays empty.
    if (lb != std::string::npos && vr != "SQ") value = line.substr(lb + 1, line.find(']') - lb - 1);
    want.push_back(std::to_string(depth) + " " + tag + " " + vr + " " + value);
  }
  std::vector<std::string> got;
  // A std::function, because the lambda calls itself for nested lists.
  std::function<void(TIXDICOMTags&, int)> walk = [&](TIXDICOMTags& t, int depth) {
    for (int i = 0; i < t.Count(); ++i) {
      TIXDICOMTag* e = t.GetTag(i);
      char tag[16];
      std::snprintf(tag, sizeof tag, "%04x,%04x", e->Group, e->Element);
      std::string value;
      const std::string vr = e->DataTypeText();
      if (vr != "SQ" && vr != "OB" && vr != "OW" && vr != "US" && vr != "UL") {
        // Values are padded to an even length in the file, as the five letters of CODE1 are, and
        // dcmdump prints them without the padding.
        value = t.GetTagString(i);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
      }
      if (vr == "US" || vr == "UL") value = "";
      got.push_back(std::to_string(depth) + " " + tag + " " + vr + " " + value);
      if (e->Childs) walk(*e->Childs, depth + 1);
    }
  };
  walk(*r->params.DICOM_Tags(), 0);
  for (auto& w : want) {
    const auto sp = w.rfind(' ');
    // Depth is a single digit followed by a space, so the search from position 2 finds the space
    // after the tag, and the type begins right behind it. Numeric and binary types are then cut
    // down to an empty value to match what walk collects.
    const std::string vr = w.substr(w.find(' ', 2) + 1, 2);
    if (vr == "US" || vr == "UL" || vr == "OB" || vr == "OW") w = w.substr(0, sp + 1);
  }
  EXPECT_EQ(got, want);
}

// Each damaged file is made from a valid one by changing a few bytes, and the result is judged by
// the abort flag and by what was still read before it was set.
TEST(DicomRead, MalformedFilesAbortWithoutCrashing) {
  const Image im = Gray16(16, 2);
  const auto good = dicomtest::File(im);
  // Cut before the second frame ends: reading it aborts.
  for (std::size_t cut : {std::size_t(0), std::size_t(100), std::size_t(140), std::size_t(300), good.size() - 10}) {
    std::vector<std::uint8_t> b(good.begin(), good.begin() + std::ptrdiff_t(cut));
    // Frame 1 is asked for because the longest cut removes only the last 10 bytes, and frame 0
    // would still be complete there.
    auto r = ReadDicom(b, ixdrAdjust, 1);
    EXPECT_TRUE(r->aborted) << cut;
  }
  // A huge claimed size in a small file.
  auto big = good;
  // Finds the rows element (0028,0010) by its explicit VR bytes and sets its value, 8 bytes in, to
  // 65535. At 40 columns of 16 bits, one frame would then need more than 5 MB.
  for (std::size_t i = 0; i + 8 < big.size(); ++i)
    if (big[i] == 0x28 && big[i + 1] == 0 && big[i + 2] == 0x10 && big[i + 3] == 0 && big[i + 4] == 'U') {
      big[i + 8] = 0xFF;
      big[i + 9] = 0xFF;
    }
  EXPECT_TRUE(ReadDicom(big)->aborted);
  // An MPEG syntax: the elements and parameters, no pixels, the abort flag.
  auto mpeg = good;
  const std::string ts = "1.2.840.10008.1.2.1";
  auto it = std::search(mpeg.begin(), mpeg.end(), ts.begin(), ts.end());
  ASSERT_NE(it, mpeg.end());
  const std::string m = "1.2.840.10008.1.2.4.100";  // one odd length pads to the same even length
  ASSERT_EQ(m.size(), ts.size() + 4);
  // Puts the file together again around the longer UID. The old 19 characters had one padding
  // byte, which the + 1 below skips; the new 23 characters get their own.
  auto mr = std::vector<std::uint8_t>(mpeg.begin(), it);
  mr.insert(mr.end(), m.begin(), m.end());
  mr.push_back(0);
  mr.insert(mr.end(), it + std::ptrdiff_t(ts.size()) + 1, mpeg.end());
  // The element's length and the group length grow by 4.
  for (std::size_t i = 128; i + 8 < mr.size(); ++i)
    if (mr[i] == 2 && mr[i + 1] == 0 && mr[i + 2] == 0x10 && mr[i + 3] == 0 && mr[i + 4] == 'U') mr[i + 6] += 4;
  // The group length is the first element after the 128-byte preamble and the four-byte prefix,
  // with its value 8 bytes in. Only the low byte is raised, so the length must not carry into the
  // next one.
  mr[128 + 4 + 8] += 4;
  auto mres = ReadDicom(mr);
  EXPECT_TRUE(mres->aborted);
  EXPECT_EQ(mres->params.Width(), im.width);
  EXPECT_TRUE(mres->bitmap.IsEmpty());

  // An offset table whose second entry points past the end: that frame aborts, the first still reads.
  {
    ScratchDir dir;
    const std::string src = WriteTemp(dir, "s.dcm", good), enc = dir / "e.dcm";
    ASSERT_TRUE(codectest::Run("dcmcjpeg +e1 '" + src + "' '" + enc + "'"));
    auto e = ReadFileBytes(enc);
    // The first item with a length of 8: an offset table of two 32-bit entries, one per frame.
    const std::vector<std::uint8_t> bot = {0xFE, 0xFF, 0x00, 0xE0, 8, 0, 0, 0};
    auto at = std::search(e.begin(), e.end(), bot.begin(), bot.end());
    ASSERT_NE(at, e.end());
    // Entry two begins 12 bytes in, after the 8-byte item header and the first entry. Its new
    // value is 0x7FF0F0F0, far past the end of the file yet still positive as a signed 32-bit
    // number.
    at[12] = at[13] = at[14] = 0xF0;
    at[15] = 0x7F;
    EXPECT_FALSE(ReadDicom(e, ixdrAdjust, 0)->aborted);
    auto past = ReadDicom(e, ixdrAdjust, 1);
    EXPECT_TRUE(past->aborted);
    EXPECT_TRUE(past->bitmap.IsEmpty());
  }

  // Deep sequences: 200 nested defined-length sequences are passed over below 64.
  std::vector<dicomtest::Element> inner = {{0x0008, 0x0100, "SH", dicomtest::Text("X")}};
  dicomtest::Element seq = dicomtest::Sequence(0x0008, 0x1032, inner);
  // Each turn wraps the previous sequence in another, which gives 201 levels in all.
  for (int i = 0; i < 200; ++i) seq = dicomtest::Sequence(0x0008, 0x1032, {seq});
  Image d = Gray16(16);
  d.extra = {seq};
  auto dr = ReadDicom(dicomtest::File(d));
  // The pixel data follows the sequences, so a read that succeeds shows that the levels not listed
  // were still skipped by their correct length.
  EXPECT_FALSE(dr->aborted);
  int depth = 0;
  // Follows the first child at each level until there is none and counts the lists on the way.
  for (TIXDICOMTags* t = dr->params.DICOM_Tags()->GetTagChilds(0x0008, 0x1032); t; t = t->GetTagChilds(0)) ++depth;
  EXPECT_LE(depth, 64);
}

// Calls the two decoders directly on short hand-built streams, where the return value, the samples
// and the bytes beyond them can be checked exactly.
TEST(DicomDecoders, LosslessAndRleEdges) {
  // A fifth Huffman table, and data ending before the samples: false.
  std::vector<std::uint8_t> j = {0xFF, 0xD8, 0xFF, 0xC3, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0};
  std::vector<std::uint8_t> dht = {0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int k = 0; k < 5; ++k) {
    // The table's identifier, running from 0 to 4; JPEG allows four tables, 0 to 3.
    dht[4] = std::uint8_t(k);
    j.insert(j.end(), dht.begin(), dht.end());
  }
  j.insert(j.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 1, 0, 0, 0xFF, 0xD9});
  std::uint8_t out8[1];
  auto s = StreamOf(j);
  EXPECT_FALSE(IXDICOMDecodeLosslessJPEG(s.get(), nullptr, out8, std::int64_t(j.size()), nullptr, nullptr, 1, 1, 1));
  // One line of 20 samples, every difference 0 coded by the one-bit code "0":
  // decoded only into a bitmap of its own size, and not when its data is cut.
  auto frame = [](int P, int X, int Nf, int dataBytes) {
    std::vector<std::uint8_t> f = {0xFF, 0xD8, 0xFF, 0xC3, 0, std::uint8_t(8 + 3 * Nf), std::uint8_t(P), 0, 1, 0,
                                   std::uint8_t(X), std::uint8_t(Nf)};
    for (int c = 0; c < Nf; ++c) f.insert(f.end(), {std::uint8_t(c + 1), 0x11, 0});
    f.insert(f.end(), {0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    f.insert(f.end(), {0xFF, 0xDA, 0, std::uint8_t(6 + 2 * Nf), std::uint8_t(Nf)});
    for (int c = 0; c < Nf; ++c) f.insert(f.end(), {std::uint8_t(c + 1), 0});
    // Predictor 1 and no point transform.
    f.insert(f.end(), {1, 0, 0});
    f.insert(f.end(), std::size_t(dataBytes), 0);
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
  };
  struct Fit {
    int P, X, Nf, bytes, w, h, c;
    bool ok;
  };
  // Three data bytes hold 24 codes, enough for 20 samples, and eight hold 64, enough for three
  // components of 20. The size and depth cases therefore fail because of the mismatch, not for
  // lack of data.
  for (const Fit& c : {Fit{8, 20, 1, 3, 20, 1, 1, true}, Fit{8, 20, 1, 3, 19, 1, 1, false},
                       Fit{8, 20, 1, 3, 20, 2, 1, false}, Fit{8, 20, 3, 8, 20, 1, 1, false},
                       Fit{12, 20, 1, 3, 20, 1, 1, false} /* 12 bits into an 8-bit buffer */,
                       Fit{8, 20, 1, 1, 20, 1, 1, false} /* data ends after 8 samples */}) {
    const auto f = frame(c.P, c.X, c.Nf, c.bytes);
    // 64 bytes leave room even for the 60 samples of the three-component stream. The 0xEE filling
    // shows afterwards whether anything was written past the 20 samples the bitmap may receive.
    std::vector<std::uint8_t> out(64, 0xEE);
    auto fs = StreamOf(f);
    EXPECT_EQ(IXDICOMDecodeLosslessJPEG(fs.get(), nullptr, out.data(), std::int64_t(f.size()), nullptr, nullptr,
                                        c.w, c.h, c.c),
              c.ok)
        << c.P << " " << c.w << "x" << c.h << "x" << c.c << " " << c.bytes;
    // With each difference 0, all samples keep the starting prediction, half the 8-bit range: 1 <<
    // 7 = 128.
    if (c.ok) EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 20), std::vector<std::uint8_t>(20, 128));
    EXPECT_EQ(out[20], 0xEE) << "nothing past the bitmap";
  }
  // RLE: a run that would pass the count stops there; a short stream ends early.
  const std::vector<std::uint8_t> rle = {0xFB, 7, 2, 1, 2, 3};
  std::uint8_t buf[4] = {};
  auto rs = StreamOf(rle);
  // The result is the number of bytes consumed, not of samples written: the run is cut to 4
  // samples and only its two bytes are used.
  EXPECT_EQ(IXDICOMDecodeRLE(rs.get(), buf, 4), 2);
  EXPECT_EQ(buf[3], 7);
  std::uint8_t big[20] = {};
  // The first call moved the stream, so the second has to start again from the beginning. It asks
  // for 20 samples, gets 9, and reports all 6 bytes as consumed.
  rs->SetPosition(0);
  EXPECT_EQ(IXDICOMDecodeRLE(rs.get(), big, 20), 6);
}
