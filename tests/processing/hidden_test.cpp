// Hidden data in the low bits of an image and the scrambling cipher.
#include <cstring>
#include <random>

#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixhidden.h"
#include "proc_fixture.h"

namespace {
using Hidden = ProcTest;

std::unique_ptr<TIXBitmap> Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  return MakeRGB(w, h, [&](int, int) { return TRGB{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())}; });
}

std::vector<std::uint8_t> Payload(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = std::uint8_t(rng());
  return v;
}

// The bytes of every row that hold pixels (a last partial byte included).
std::vector<std::uint8_t> RowBytes(TIXBitmap* b) {
  std::vector<std::uint8_t> v;
  const std::size_t n = (std::size_t(b->Width()) * std::size_t(b->BitCount()) + 7) / 8;
  for (int y = 0; y < b->Height(); ++y) v.insert(v.end(), b->GetScanLine(y), b->GetScanLine(y) + n);
  return v;
}

// Writes a header of the given marker and length by hand (the documented layout).
void PlantHeader(TIXBitmap* b, std::uint8_t marker, std::int32_t length) {
  std::uint8_t h[8] = {marker, marker, marker, marker};
  std::memcpy(h + 4, &length, 4);  // little-endian on this platform
  std::vector<std::uint8_t*> carrier;
  for (int y = 0; y < b->Height() && carrier.size() < 64; ++y)
    for (int i = 0; i < b->Width() * 3 && carrier.size() < 64; ++i) carrier.push_back(b->GetScanLine(y) + i);
  ASSERT_EQ(carrier.size(), 64u);
  for (int i = 0; i < 64; ++i) *carrier[std::size_t(i)] = std::uint8_t((*carrier[std::size_t(i)] & ~1) | ((h[i / 8] >> (i % 8)) & 1));
}
}  // namespace

TEST_F(Hidden, PayloadsRoundTripByteForByte) {
  struct Case {
    int w, h;
    std::size_t size;
  } cases[] = {{100, 100, 0}, {100, 100, 1}, {100, 100, 3742}, {2, 11, 0}, {2, 40, 22}, {1, 64, 16}, {7, 5, 5}};
  for (const Case& c : cases) {
    auto img = Noise(c.w, c.h, 11);
    const std::vector<std::uint8_t> before = RowBytes(img.get());
    const std::vector<std::uint8_t> data = Payload(c.size, unsigned(c.size) + 3);
    auto p = TImageProc::CreateFromBitmap(img.get());
    ASSERT_EQ(p->WriteHiddenData(data.data(), int(c.size)), int(c.size)) << c.w << "x" << c.h << " " << c.size;
    // Every carrier byte moves by at most one, and only the header and data bytes' carriers.
    const std::vector<std::uint8_t> after = RowBytes(img.get());
    for (std::size_t i = 0; i < after.size(); ++i) {
      ASSERT_LE(std::abs(after[i] - before[i]), 1) << i;
      if (i >= (8 + c.size) * 8) { ASSERT_EQ(after[i], before[i]) << i; }
    }
    std::vector<std::uint8_t> got(c.size + 4, 0xEE);
    EXPECT_EQ(p->ReadHiddenData(got.data(), int(got.size())), int(c.size));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
    EXPECT_EQ(got[c.size], 0xEE);  // nothing past the stored length
    EXPECT_EQ(p->ReadHiddenData(nullptr, 0), int(c.size));
  }
  auto img = Noise(40, 30, 5);
  auto p = TImageProc::CreateFromBitmap(img.get());
  const std::string text("caf\xc3\xa9 \0 and more", 16);
  EXPECT_EQ(p->WriteHiddenText(text), 16);
  EXPECT_EQ(p->ReadHiddenText(), text);
  std::uint8_t part[4];
  EXPECT_EQ(p->ReadHiddenData(part, 4), 16);
  EXPECT_EQ(std::memcmp(part, "caf\xc3", 4), 0);
}

TEST_F(Hidden, CapacityRefusesDataThatDoesNotFit) {
  auto img = Noise(100, 100, 2);
  auto p = TImageProc::CreateFromBitmap(img.get());
  EXPECT_EQ(p->GetHiddenDataSpace(), 3742);
  ASSERT_EQ(p->WriteHiddenText("kept"), 4);
  const std::vector<std::uint8_t> before = RowBytes(img.get());
  for (const int size : {3743, 4000, -2}) {
    const std::vector<std::uint8_t> data = Payload(std::size_t(std::max(size, 0)), 1);
    EXPECT_EQ(p->WriteHiddenData(data.data(), size), 0) << size;
    EXPECT_EQ(RowBytes(img.get()), before) << size;
    EXPECT_EQ(p->ReadHiddenText(), "kept");
  }
  EXPECT_EQ(p->WriteHiddenData(nullptr, 3), 0);
  // Images too small for the header hold nothing: 21 pixels are 63 carrier bytes.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{3, 7}}) {
    auto small = Noise(w, h, 3);
    const std::vector<std::uint8_t> pixels = RowBytes(small.get());
    auto q = TImageProc::CreateFromBitmap(small.get());
    EXPECT_EQ(q->GetHiddenDataSpace(), 0);
    EXPECT_EQ(q->WriteHiddenData("ab", 2), 0);
    EXPECT_EQ(q->WriteHiddenData(nullptr, -1), 0);
    q->ClearHiddenText();
    EXPECT_EQ(RowBytes(small.get()), pixels);
    EXPECT_EQ(q->ReadHiddenText(), "");
  }
  auto exact = Noise(22, 1, 4);  // 66 carrier bytes: the header and nothing more
  auto q = TImageProc::CreateFromBitmap(exact.get());
  EXPECT_EQ(q->WriteHiddenData("x", 1), 0);
  EXPECT_EQ(q->WriteHiddenData(nullptr, -1), -1);
}

TEST_F(Hidden, ClearingInvalidatingAndForeignHeaders) {
  auto img = Noise(30, 30, 8);
  auto p = TImageProc::CreateFromBitmap(img.get());
  p->WriteHiddenText("secret words");
  p->ClearHiddenText();
  EXPECT_EQ(p->ReadHiddenText(), "");
  EXPECT_EQ(p->ReadHiddenData(nullptr, 0), 0);
  // After clearing every carrier byte of the capacity holds a 0 bit.
  const std::vector<std::uint8_t> bytes = RowBytes(img.get());
  for (int i = 64; i < (8 + p->GetHiddenDataSpace()) * 8; ++i) ASSERT_EQ(bytes[std::size_t(i)] & 1, 0) << i;

  p->WriteHiddenText("abc");
  const std::vector<std::uint8_t> before = RowBytes(img.get());
  EXPECT_EQ(p->WriteHiddenData(nullptr, -1), -1);
  EXPECT_EQ(p->ReadHiddenText(), "");
  // Invalidating sets the marker and three length bytes to 255 and leaves the
  // length's last byte (0 for "abc") and the data as they were.
  const std::vector<std::uint8_t> after = RowBytes(img.get());
  for (int i = 0; i < 56; ++i) ASSERT_EQ(after[std::size_t(i)] & 1, 1) << i;
  for (std::size_t i = 56; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << i;

  // Random low bits, a marker that is not zero, and lengths no image of this size
  // can hold read as nothing stored; the buffer is left alone.
  struct Case {
    std::uint8_t marker;
    std::int32_t length;
  } forged[] = {{0, -1}, {0, INT32_MIN}, {0, 30 * 30 * 3 / 8 - 7}, {0, 30 * 30 * 3}, {255, 5}, {1, 0}};
  for (const Case& c : forged) {
    auto f = Noise(30, 30, 9);
    PlantHeader(f.get(), c.marker, c.length);
    auto q = TImageProc::CreateFromBitmap(f.get());
    std::uint8_t buffer[16];
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(q->ReadHiddenData(buffer, 16), 0) << c.length;
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(q->ReadHiddenText(), "");
  }
  auto f = Noise(30, 30, 9);
  PlantHeader(f.get(), 0, 30 * 30 * 3 / 8 - 8);  // exactly the capacity is fine
  EXPECT_EQ(TImageProc::CreateFromBitmap(f.get())->ReadHiddenData(nullptr, 0), 329);
  for (unsigned seed = 20; seed < 40; ++seed) {
    auto r = Noise(50, 20, seed);
    EXPECT_EQ(TImageProc::CreateFromBitmap(r.get())->ReadHiddenText(), "");
  }
}

TEST_F(Hidden, CipherBlocksMatchTheXTEAVectors) {
  // Published XTEA vectors (32 cycles), words written big-endian there, loaded
  // little-endian here.
  auto le = [](std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t w : words)
      for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(w >> (8 * i)));
    return v;
  };
  struct Vector {
    std::vector<std::uint8_t> key, plain, cipher;
  } vectors[] = {{le({0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f}), le({0x41424344, 0x45464748}), le({0x497df3d0, 0x72612cb5})},
                 {le({0, 0, 0, 0}), le({0, 0}), le({0xdee9d4d8, 0xf7131ed9})}};
  for (const Vector& v : vectors) {
    TIXScrambleKey key;
    std::copy(v.key.begin(), v.key.end(), key.begin());
    std::uint8_t block[8];
    std::copy(v.plain.begin(), v.plain.end(), block);
    IXEncipherBlock(block, key);
    EXPECT_TRUE(std::equal(v.cipher.begin(), v.cipher.end(), block));
    IXDecipherBlock(block, key);
    EXPECT_TRUE(std::equal(v.plain.begin(), v.plain.end(), block));
  }
  // Pass phrases: every byte counts, and the same phrase gives the same key.
  EXPECT_EQ(IXScrambleKeyFromPassPhrase("open sesame"), IXScrambleKeyFromPassPhrase("open sesame"));
  EXPECT_NE(IXScrambleKeyFromPassPhrase("open sesame"), IXScrambleKeyFromPassPhrase("open sesamf"));
  EXPECT_NE(IXScrambleKeyFromPassPhrase("ab"), IXScrambleKeyFromPassPhrase("ba"));
}

TEST_F(Hidden, EncryptDecryptRestoresEveryPixelFormat) {
  TIXScrambleKey key;
  for (int i = 0; i < 16; ++i) key[std::size_t(i)] = std::uint8_t(i * 17 + 3);
  TIXScrambleKey near = key;
  near[9] ^= 0x04;
  struct Case {
    TIXPixelFormat pf;
    int w;
  } cases[] = {{ix1g, 40}, {ix1g, 13}, {ix8p, 5}, {ix8g, 5}, {ix8g, 37}, {ix16g, 9}, {ix24RGB, 7}, {ix32f, 3},
               {ixCMYK, 6}, {ix48RGB, 4}, {ixCIELab, 5}, {ix32RGB, 11}, {ix24RGB, 1}};
  std::mt19937 rng(77);
  for (const Case& c : cases)
    for (const bool alpha : {false, true}) {
      auto img = MakeImage(c.w, 6, c.pf);
      for (int y = 0; y < 6; ++y) {
        const std::size_t n = std::size_t(img->RowLen());
        for (std::size_t i = 0; i < n; ++i) img->GetScanLine(y)[i] = std::uint8_t(rng());
      }
      if (alpha)
        for (int y = 0; y < 6; ++y)
          for (int x = 0; x < c.w; ++x) img->SetAlpha(x, y, std::uint8_t(rng()));
      const std::vector<std::uint8_t> pixels = RowBytes(img.get());
      const std::vector<std::uint8_t> alphas = alpha ? RowBytes(img->AlphaChannel()) : std::vector<std::uint8_t>();
      auto p = TImageProc::CreateFromBitmap(img.get());
      p->Encrypt(key);
      ASSERT_EQ(img->PixelFormat(), c.pf);
      EXPECT_NE(RowBytes(img.get()), pixels) << int(c.pf) << " width " << c.w;
      if (alpha) { EXPECT_NE(RowBytes(img->AlphaChannel()), alphas); }
      // A row shorter than a block is only combined with the first key bytes.
      if (c.pf == ix8g && c.w == 5) {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(img->GetScanLine(0)[i], pixels[std::size_t(i)] ^ key[std::size_t(i)]);
      }
      p->Decrypt(key);
      EXPECT_EQ(RowBytes(img.get()), pixels) << int(c.pf) << " width " << c.w;
      if (alpha) { EXPECT_EQ(RowBytes(img->AlphaChannel()), alphas); }
      // A key one bit off leaves the full blocks scrambled.
      p->Encrypt(key);
      p->Decrypt(near);
      if (std::size_t(c.w) * std::size_t(img->BitCount()) >= 64) { EXPECT_NE(RowBytes(img.get()), pixels) << int(c.pf); }
    }
  auto img = Noise(33, 9, 12);
  const std::vector<std::uint8_t> pixels = RowBytes(img.get());
  auto p = TImageProc::CreateFromBitmap(img.get());
  p->Encrypt(std::string("pass phrase"));
  EXPECT_NE(RowBytes(img.get()), pixels);
  p->Decrypt(std::string("pass phrasf"));
  EXPECT_NE(RowBytes(img.get()), pixels);
  p->Encrypt(std::string("pass phrasf"));
  p->Decrypt(std::string("pass phrase"));
  EXPECT_EQ(RowBytes(img.get()), pixels);
}
