/*
 * Checks the hash stream against the coreutils digest tools and the RAW image format against byte
 * offsets, round trips and damaged data. The hash tests write the same bytes to a file in the
 * fixture's temporary folder, run a tool on it and compare the text. The RAW tests build an image
 * with FillImage, save it to a buffer or a stream, load it into a second image and compare the two
 * with ExpectSameImage. Both fixtures share the folder given by TempFolderTest, and several tests
 * end by checking that nothing was left in it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixhash.h"
#include "imaging/container/ixstreams.h"

namespace {

// ---- hash stream -----------------------------------------------------------------

std::string RunCommand(const std::string& command) {
  // A command that cannot be started gives an empty string, the same as one that prints nothing,
  // so callers have to check for empty output.
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  // fgets stops at a newline or after 255 characters, so a longer line arrives in several pieces
  // and is joined again by the appends.
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ::pclose(p);
  return out;
}

class HashStream : public TempFolderTest {
 protected:
  // The digest the coreutils tool gives for the bytes, as it prints it.
  std::string ToolDigest(const char* tool, const std::vector<std::uint8_t>& bytes) {
    const std::string file = folder_ + "/data.bin";
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before the tool reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The quotes keep a folder path with spaces in it as one shell argument.
    std::string out = RunCommand(std::string(tool) + " '" + file + "'");
    std::remove(file.c_str());
    // The tool prints the digest, blanks and the file name, so the text before the first blank is
    // the digest. With no output, find returns npos and the result is empty.
    return out.substr(0, out.find(' '));
  }
};

TEST_F(HashStream, DigestsEqualTheCoreutilsToolsWholeInPiecesBufferedOrNot) {
  // 100003 is no multiple of a hash block: it leaves 35 bytes over with blocks of 64 and also with
  // blocks of 128, so the final partial block is tested for every algorithm.
  std::vector<std::uint8_t> bytes(100003);
  // A fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (auto& b : bytes) b = std::uint8_t(rng());
  const struct {
    std::uint16_t alg;
    const char* tool;
  } cases[] = {
      {CALG_MD5, "md5sum"},        {CALG_SHA1, "sha1sum"},      {CALG_SHA_256, "sha256sum"},
      {CALG_SHA_384, "sha384sum"}, {CALG_SHA_512, "sha512sum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string want = ToolDigest(c.tool, bytes);
    // Stops here if the tool could not run; otherwise the comparisons below would fail with a
    // misleading message.
    ASSERT_FALSE(want.empty());
    TIXHashStream whole(c.alg, false);
    EXPECT_EQ(whole.Write(bytes.data(), std::int32_t(bytes.size())), std::int32_t(bytes.size()));
    EXPECT_EQ(whole.GetHash(), want);
    EXPECT_EQ(whole.GetHash(), want);  // asked again: the same text
    // Pieces of uneven sizes, one of them empty.
    TIXHashStream pieces(c.alg, false);
    std::size_t at = 0;
    // The 1 and 63 byte pieces together fill one 64-byte block across two writes. The five sizes
    // add up to 54160, which leaves 45843 bytes for the last write after the loop.
    for (std::size_t len : {std::size_t(1), std::size_t(0), std::size_t(63), std::size_t(4096), std::size_t(50000)}) {
      pieces.Write(bytes.data() + at, std::int32_t(len));
      at += len;
    }
    pieces.Write(bytes.data() + at, std::int32_t(bytes.size() - at));
    EXPECT_EQ(pieces.GetHash(), want);
    TIXHashStream buffered(c.alg, true);
    // Steps of 777 make 129 writes. The last starts at 99456 and has only 547 bytes, hence the
    // min, without which it would read past the vector.
    for (std::size_t i = 0; i < bytes.size(); i += 777)
      buffered.Write(bytes.data() + i, std::int32_t(std::min<std::size_t>(777, bytes.size() - i)));
    EXPECT_EQ(buffered.GetHash(), want);
  }
  // The empty input has its well-known digest.
  EXPECT_EQ(TIXHashStream(CALG_MD5, false).GetHash(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(HashStream, BufferedStreamReadsSeeksAndTravelsThroughFiles) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  TIXHashStream a(CALG_SHA_256, true);
  a.WriteBuffer(text.data(), std::int32_t(text.size()));
  // Offset 4 is just behind "The ", so the read below has to begin with the q.
  EXPECT_EQ(a.Seek(4, soBeginning), 4);
  char word[5] = {};
  EXPECT_EQ(a.Read(word, 5), 5);
  // The five characters fill the array and leave no terminating zero, so the length must be given.
  EXPECT_EQ(std::string(word, 5), "quick");
  const std::string file = folder_ + "/kept.bin";
  // The position is 9 after the read, yet the file must hold all 43 bytes: the save does not start
  // from the current position.
  a.SaveToFile(file);
  TIXHashStream b(CALG_SHA_256, true);
  b.LoadFromFile(file);
  std::remove(file.c_str());
  EXPECT_EQ(b.Size(), std::int64_t(text.size()));
  EXPECT_EQ(b.GetHash(), "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592");
  // The digest of the first stream also covers its whole content, although its position was moved
  // by the seek and the read.
  EXPECT_EQ(a.GetHash(), b.GetHash());
}

TEST_F(HashStream, RefusalsSayWhatIsMissing) {
  TIXHashStream s(CALG_MD5, false);
  char c = 0;
  TMemoryStream m;
  // Turns a refusal into its text so that it can be compared. Only EStreamError is caught; an
  // exception of an unrelated type escapes and fails the test.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const EStreamError& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { s.Read(&c, 1); }), "Read error. Hash stream not Buffered, please create Buffered stream.");
  EXPECT_EQ(message([&] { s.Seek(0, soBeginning); }),
            "Seek error. Hash stream not Buffered, please create Buffered stream.");
  EXPECT_EQ(message([&] { s.SaveToStream(&m); }),
            "SaveToStream error. Hash stream not Buffered, please create Buffered stream.");
  EXPECT_EQ(message([&] { s.LoadFromStream(&m); }),
            "LoadFromStream error. Hash stream not Buffered, please create Buffered stream.");
  // SaveToFile reports the text of SaveToStream, and the refusal has to come before the file is
  // created, which the folder check below proves.
  EXPECT_EQ(message([&] { s.SaveToFile(folder_ + "/never.bin"); }),
            "SaveToStream error. Hash stream not Buffered, please create Buffered stream.");
  EXPECT_TRUE(FolderEmpty());  // no file was created for the refused save
  try {
    TIXHashStream unknown(0x1234, false);
    FAIL();
  } catch (const EIXHashError& e) {
    EXPECT_STREQ(e.what(), "Unable to create Crypto Hash");
  }
  // This call must come before the write: asking for the digest is what completes the hash.
  s.GetHash();
  EXPECT_THROW(s.Write(&c, 1), EIXHashError);  // the hash is complete: nothing more goes in
}

TEST_F(HashStream, ImageDigestCoversRowsBottomUpThenThePalette) {
  TIXBitmap bmp;
  ASSERT_TRUE(bmp.Allocate(5, 3, ix8p));
  std::vector<std::uint8_t> expect;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < int(bmp.RowLen()); ++x) bmp.GetScanLine(y)[x] = std::uint8_t(10 * y + x);
  for (int i = 0; i < 256; ++i) bmp.SetPalette(i, TRGB{std::uint8_t(i), std::uint8_t(255 - i), 7});
  // The expected bytes are whole rows of RowLen, padding included, starting with row 2, whose
  // first byte is 20, and ending with row 0.
  for (int y = 2; y >= 0; --y) expect.insert(expect.end(), bmp.GetScanLine(y), bmp.GetScanLine(y) + bmp.RowLen());
  // The palette is hashed as it lies in memory, 256 entries of 3 bytes each, which makes the 768
  // bytes appended below.
  const auto* pal = reinterpret_cast<const std::uint8_t*>(bmp.GetPaletteBuffer());
  expect.insert(expect.end(), pal, pal + 768);
  EXPECT_EQ(bmp.GetHash(CALG_MD5), ToolDigest("md5sum", expect));
  // A file-backed image hashes alike.
  TIXBitmap onFile;
  // A limit of one byte sends even this tiny image to file storage; the Location check below
  // confirms it before the digest is compared.
  onFile.SetMinFileSize(1);
  ASSERT_TRUE(onFile.Allocate(5, 3, ix24RGB));
  ASSERT_EQ(onFile.Location(), ixFile);
  expect.clear();
  // Fills the padding as well, since it goes into the digest. This format has no palette, so the
  // expected bytes end with row 0.
  for (int y = 0; y < 3; ++y) std::memset(onFile.GetScanLine(y), 40 + y, onFile.RowLen());
  for (int y = 2; y >= 0; --y) expect.insert(expect.end(), onFile.RowLen(), std::uint8_t(40 + y));
  EXPECT_EQ(onFile.GetHash(CALG_SHA_256), ToolDigest("sha256sum", expect));
}

// ---- RAW buffer ------------------------------------------------------------------

class RAWBuffer : public TempFolderTest {};

// An image whose every stored byte (padding too) and display field is set.
void FillImage(TIXBitmap& bmp, int w, int h, TIXPixelFormat pf, bool alpha, unsigned seed) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
  // with an image that is not filled.
  ASSERT_TRUE(bmp.Allocate(w, h, pf));
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (std::int64_t i = 0; i < bmp.RowLen(); ++i) bmp.GetScanLine(y)[i] = std::uint8_t(rng());
  for (int i = 0; i < bmp.GetPaletteLength(); ++i)
    bmp.SetPalette(i, TRGB{std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i)});
  // The lowest seed bit chooses the flag: seed 1 sets it and seed 2 clears it. The layout test
  // relies on this for the byte at offset 29.
  bmp.SetFull(seed & 1);
  bmp.SetPaletteUsed(200);
  bmp.SetBlackValue(-1.25);
  bmp.SetWhiteValue(65535.5);
  // Gives -15, -5, 5 and 15, four different values, so swapped channels would show.
  for (int c = 0; c < 4; ++c) bmp.SetChannelOffset(c, c * 10 - 15);
  bmp.SetContrast(-42);
  if (alpha) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bmp.SetAlpha(x, y, std::uint8_t(x * 13 + y));
    bmp.AlphaChannel()->SetFull(false);
  }
}

// The order matters: sizes and format are asserted first because the loops below use the measures
// of a to read from b as well.
void ExpectSameImage(TIXBitmap& a, TIXBitmap& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
  ASSERT_EQ(a.RowLen(), b.RowLen());
  // Compares padding too, so it suits only images with equal row alignment; the alignment test
  // compares rows of unequal length by itself.
  for (int y = 0; y < a.Height(); ++y) ASSERT_EQ(std::memcmp(a.GetScanLine(y), b.GetScanLine(y), a.RowLen()), 0);
  ASSERT_EQ(a.GetPaletteLength(), b.GetPaletteLength());
  for (int i = 0; i < a.GetPaletteLength(); ++i) EXPECT_TRUE(IXSameRGB(a.GetPalette(i), b.GetPalette(i)));
  EXPECT_EQ(a.Full(), b.Full());
  EXPECT_EQ(a.PaletteUsed(), b.PaletteUsed());
  EXPECT_EQ(a.BlackValue(), b.BlackValue());
  EXPECT_EQ(a.WhiteValue(), b.WhiteValue());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(a.GetChannelOffset(c), b.GetChannelOffset(c));
  EXPECT_EQ(a.EnableChannelOffset(), b.EnableChannelOffset());
  EXPECT_EQ(a.Contrast(), b.Contrast());
  // Must stop on a mismatch, or the block below would use an alpha channel that b does not have.
  ASSERT_EQ(a.HasAlphaChannel(), b.HasAlphaChannel());
  if (a.HasAlphaChannel()) {
    TIXBitmap* aa = a.AlphaChannel();
    TIXBitmap* ba = b.AlphaChannel();
    for (int y = 0; y < a.Height(); ++y)
      ASSERT_EQ(std::memcmp(aa->GetScanLine(y), ba->GetScanLine(y), aa->RowLen()), 0);
    EXPECT_EQ(aa->Full(), ba->Full());
  }
}

TEST_F(RAWBuffer, EveryFormatRoundTripsThroughBufferAndStreamInEveryStorage) {
  for (int pf = 1; pf < IXPixelFormatCount; ++pf)
    for (bool alpha : {false, true})
      for (bool onFile : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << pf << " alpha " << alpha << " file " << onFile);
        TIXBitmap src;
        // Each combination gets its own seed. Its lowest bit is onFile, so the Full flag is set in
        // the file runs and clear in the memory runs.
        FillImage(src, 13, 7, TIXPixelFormat(pf), alpha, unsigned(pf * 4 + alpha * 2 + onFile));
        const std::int64_t size = src.CalcRAWSize();
        // The 16 extra bytes hold a marker value, so a save that writes past the calculated size
        // changes the first of them.
        std::vector<std::uint8_t> block(std::size_t(size) + 16, 0xEE);
        src.SaveRAWToBufferOrStream(block.data(), nullptr, false);
        EXPECT_EQ(block[std::size_t(size)], 0xEE);  // the block size is exact
        TMemoryStream stream;
        stream.WriteBuffer("pre", 3);  // written at the stream's position
        // The last argument differs from the buffer save above, yet the bytes must be identical.
        src.SaveRAWToBufferOrStream(nullptr, &stream, true);
        ASSERT_EQ(stream.Size(), size + 3);
        EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(stream.Memory()) + 3, block.data(), std::size_t(size)), 0);

        // Both images live inside the loop body, so they are destroyed, with any file behind them,
        // before the folder is checked at the end.
        TIXBitmap fromBuffer, fromStream;
        if (onFile) {
          fromBuffer.SetMinFileSize(1);
          fromStream.SetMinFileSize(1);
        }
        ASSERT_TRUE(fromBuffer.LoadRAWFromBufferOrStream(block.data(), nullptr, size));
        ExpectSameImage(src, fromBuffer);
        EXPECT_EQ(fromBuffer.Location(), onFile ? ixFile : ixMemory);
        stream.SetPosition(3);
        ASSERT_TRUE(fromStream.LoadRAWFromBufferOrStream(nullptr, &stream));
        // The load must stop right behind the image, so that data following it in a stream could
        // still be read.
        EXPECT_EQ(stream.Position(), size + 3);
        ExpectSameImage(src, fromStream);
      }
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(RAWBuffer, LayoutPutsEveryFieldAtItsOffset) {
  TIXBitmap bmp;
  FillImage(bmp, 3, 2, ix24RGB, false, 1);
  ASSERT_EQ(bmp.RowLen(), 12);
  // 75 bytes of fields, two rows of 12 and one closing alpha byte make 100. A row has 3 * 3 = 9
  // pixel bytes, rounded up to 12.
  ASSERT_EQ(bmp.CalcRAWSize(), 100);
  std::vector<std::uint8_t> b(100);
  bmp.SaveRAWToBufferOrStream(b.data(), nullptr, false);
  // The fields are packed without gaps, for example an integer at offset 30, so they are copied
  // out instead of read through a cast pointer. The lambda refers to b and therefore also sees the
  // second image saved into it below.
  auto i32 = [&](int at) {
    std::int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
  };
  auto f64 = [&](int at) {
    double v;
    std::memcpy(&v, &b[at], 8);
    return v;
  };
  EXPECT_EQ(std::string(b.begin(), b.begin() + 12), "TIXBITMAPRAW");
  EXPECT_EQ(i32(12), 0);
  EXPECT_EQ(i32(16), 0);
  EXPECT_EQ(i32(20), 3);
  EXPECT_EQ(i32(24), 2);
  EXPECT_EQ(b[28], ix24RGB);
  EXPECT_EQ(b[29], 1);
  EXPECT_EQ(i32(30), 200);
  EXPECT_EQ(f64(34), -1.25);
  EXPECT_EQ(f64(42), 65535.5);
  // Channel c lies at 50 + 4 * c, so the last one is at 62 and holds 3 * 10 - 15 = 15.
  EXPECT_EQ(i32(50), -15);
  EXPECT_EQ(i32(62), 15);
  EXPECT_EQ(b[66], 1);  // offsets were set
  EXPECT_EQ(i32(67), -42);
  EXPECT_EQ(i32(71), 32);
  EXPECT_EQ(std::memcmp(&b[75], bmp.GetScanLine(0), 12), 0);
  EXPECT_EQ(std::memcmp(&b[87], bmp.GetScanLine(1), 12), 0);
  EXPECT_EQ(b[99], 0);  // has alpha

  TIXBitmap pal;
  FillImage(pal, 3, 2, ix8p, true, 2);
  const std::int64_t size = pal.CalcRAWSize();
  // The palette adds 768 bytes, the rows and the alpha rows 8 each, and the last byte is the Full
  // flag of the alpha channel, 861 in all.
  EXPECT_EQ(size, 76 + 768 + 4 * 2 + 4 * 2 + 1);
  b.assign(std::size_t(size), 0);
  pal.SaveRAWToBufferOrStream(b.data(), nullptr, false);
  EXPECT_EQ(i32(16), 256);
  // The palette is stored at offset 20, directly behind its length, and moves all later fields up
  // by 768.
  EXPECT_EQ(b[20 + 3 * 5 + 0], 5);  // entry 5: blue, green, red
  EXPECT_EQ(b[20 + 3 * 5 + 1], 15);
  EXPECT_EQ(b[20 + 3 * 5 + 2], 250);
  EXPECT_EQ(b[76 + 768 - 1 + 8], 1);  // has alpha after the two 4-byte rows
  EXPECT_EQ(b[size - 1], 0);          // alpha full
}

TEST_F(RAWBuffer, AlphaIsRemovedAndEmptyImagesKeepOnlyTheHeader) {
  TIXBitmap plain, target;
  FillImage(plain, 4, 4, ix8g, false, 3);
  // The target starts larger, in another format and with alpha, so anything left over from it
  // would show in the comparison.
  FillImage(target, 9, 9, ix24RGB, true, 4);
  std::vector<std::uint8_t> b(std::size_t(plain.CalcRAWSize()));
  plain.SaveRAWToBufferOrStream(b.data(), nullptr, false);
  ASSERT_TRUE(target.LoadRAWFromBufferOrStream(b.data(), nullptr, std::int64_t(b.size())));
  EXPECT_FALSE(target.HasAlphaChannel());
  ExpectSameImage(plain, target);

  TIXBitmap empty;
  // 75 bytes of fields and the alpha byte: no palette and no rows.
  EXPECT_EQ(empty.CalcRAWSize(), 76);
  TMemoryStream s;
  empty.SaveRAWToBufferOrStream(nullptr, &s, false);
  EXPECT_EQ(s.Size(), 76);
  s.SetPosition(0);
  TIXBitmap back;
  EXPECT_TRUE(back.LoadRAWFromBufferOrStream(nullptr, &s));
  EXPECT_EQ(s.Position(), 76);
  EXPECT_TRUE(back.IsEmpty());
  // With neither a buffer nor a stream the load returns false.
  EXPECT_FALSE(back.LoadRAWFromBufferOrStream(nullptr, nullptr));
}

// Writes accept only the first `room` bytes.
class FullDisk : public TMemoryStream {
 public:
  explicit FullDisk(int room) : room_(room) {}
  std::int32_t Write(const void* b, std::int32_t n) override {
    // Once the room is used up k is 0, so later writes report that nothing was taken. The short
    // count is the only sign of trouble; nothing is thrown here.
    const std::int32_t k = std::min(n, room_);
    room_ -= k;
    return TMemoryStream::Write(b, k);
  }
  int room_;
};

TEST_F(RAWBuffer, BadDataIsRefusedWithoutCrashAndKeepsOrEmptiesTheImage) {
  TIXBitmap src;
  FillImage(src, 6, 5, ix8p, true, 5);
  const std::vector<std::uint8_t> good = [&] {
    std::vector<std::uint8_t> b(std::size_t(src.CalcRAWSize()));
    src.SaveRAWToBufferOrStream(b.data(), nullptr, false);
    return b;
  }();
  // The size of the palette. Fields behind it are patched at their plain offset plus n, for
  // example the width at 20 + 768 = 788.
  const int n = 256 * 3;
  // Works on a copy, so each case differs from the good data in one place only.
  auto patched = [&](int at, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    return b;
  };
  auto le32 = [](std::int32_t v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  // The last field tells what the target looks like after the refusal: true if it keeps its old
  // image, false if it is emptied. Only data that ends after the main rows, in the alpha part,
  // empties it.
  const struct {
    const char* what;
    std::vector<std::uint8_t> data;
    bool keeps;
  } cases[] = {
      {"last tag character", patched(11, {'w'}), true},
      {"negative version", patched(12, le32(-1)), true},
      {"palette length 300", patched(16, le32(300)), true},
      {"palette length -1", patched(16, le32(-1)), true},
      {"format byte 11", patched(28 + n, {11}), true},
      {"negative width", patched(20 + n, le32(-6)), true},
      {"absurd size", patched(20 + n, le32(100000)), true},
      {"absurd height", patched(24 + n, le32(0x7FFFFFFF)), true},
      {"alignment 7", patched(71 + n, le32(7)), true},
      {"black value no number", patched(34 + n, [] {
         std::vector<std::uint8_t> b(8);
         const double v = std::nan("");
         std::memcpy(b.data(), &v, 8);
         return b;
       }()), true},
      {"channel offset past any sample", patched(50 + n, le32(1 << 30)), true},
      {"contrast past any sample", patched(67 + n, le32(INT32_MIN)), true},
      {"white value past any sample", patched(42 + n, [] {
         std::vector<std::uint8_t> b(8);
         // A finite number, but below the lowest 32-bit integer of about -2.1e9.
         const double v = -3e9;
         std::memcpy(b.data(), &v, 8);
         return b;
       }()), true},
      {"cut in the rows", std::vector<std::uint8_t>(good.begin(), good.begin() + 75 + n + 10), true},
      {"cut in the alpha rows", std::vector<std::uint8_t>(good.begin(), good.end() - 5), false},
      {"no alpha full byte", std::vector<std::uint8_t>(good.begin(), good.end() - 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool viaStream : {false, true}) {
      TIXBitmap target;
      FillImage(target, 2, 2, ix24RGB, false, 6);
      // Remembered before the load, to prove that a refused load left the old pixels in place.
      const std::uint8_t before = target.GetScanLine(0)[0];
      TMemoryStream s;
      s.WriteBuffer(c.data.data(), std::int32_t(c.data.size()));
      s.SetPosition(0);
      const bool ok = viaStream ? target.LoadRAWFromBufferOrStream(nullptr, &s)
                                : target.LoadRAWFromBufferOrStream(c.data.data(), nullptr, std::int64_t(c.data.size()));
      EXPECT_FALSE(ok);
      if (c.keeps) {
        ASSERT_EQ(target.Width(), 2);
        EXPECT_EQ(target.PixelFormat(), ix24RGB);
        EXPECT_EQ(target.GetScanLine(0)[0], before);
      } else {
        EXPECT_TRUE(target.IsEmpty());
        EXPECT_FALSE(target.HasAlphaChannel());
      }
    }
  }
  // Every truncation of the data is refused, through both kinds of source.
  for (std::size_t len = 0; len < good.size(); ++len) {
    TIXBitmap t;
    TMemoryStream s;
    s.WriteBuffer(good.data(), std::int32_t(len));
    s.SetPosition(0);
    ASSERT_FALSE(t.LoadRAWFromBufferOrStream(nullptr, &s)) << len;
    // The memory behind len still holds the rest of the good image, so only the length passed in
    // can tell that the data is cut.
    ASSERT_FALSE(t.LoadRAWFromBufferOrStream(good.data(), nullptr, std::int64_t(len))) << len;
  }
  // A stream that takes only part of the image raises instead of passing for saved.
  FullDisk disk(500);
  EXPECT_THROW(src.SaveRAWToBufferOrStream(nullptr, &disk, false), EWriteError);
  EXPECT_TRUE(FolderEmpty());
}

TEST_F(RAWBuffer, AReceiverThatKeepsItsOwnAlignmentStillReadsTheStoredRows) {
  TIXBitmap src;
  src.SetLocation(ixMemory);
  // Set before FillImage allocates the rows. With 8-bit alignment a row is exactly 5 * 3 = 15
  // bytes, without padding.
  src.SetBitAlignment(8);
  FillImage(src, 5, 4, ix24RGB, true, 8);
  ASSERT_EQ(src.RowLen(), 15);
  std::vector<std::uint8_t> b(std::size_t(src.CalcRAWSize()));
  src.SaveRAWToBufferOrStream(b.data(), nullptr, false);
  TIXBitmap onFile;  // file storage keeps 32-bit rows
  onFile.SetMinFileSize(1);
  ASSERT_TRUE(onFile.LoadRAWFromBufferOrStream(b.data(), nullptr, std::int64_t(b.size())));
  ASSERT_EQ(onFile.RowLen(), 16);
  // Only the 15 pixel bytes are compared; the sixteenth byte in the receiver is padding that the
  // stored row does not have.
  for (int y = 0; y < 4; ++y) ASSERT_EQ(std::memcmp(onFile.GetScanLine(y), src.GetScanLine(y), 15), 0) << y;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(onFile.GetAlpha(x, y), src.GetAlpha(x, y));
  TIXBitmap inMemory;
  inMemory.SetLocation(ixMemory);
  ASSERT_TRUE(inMemory.LoadRAWFromBufferOrStream(b.data(), nullptr, std::int64_t(b.size())));
  // The alignment was never set on this image, so the 8 must have come from the stored data.
  EXPECT_EQ(inMemory.BitAlignment(), 8);
  ExpectSameImage(src, inMemory);
}

}  // namespace
