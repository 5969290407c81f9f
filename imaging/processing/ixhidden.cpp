// Hidden data in the lowest bits of an ix24RGB image, and scrambling the pixel
// bytes of any image with a 128-bit key.
#include "imaging/processing/ixhidden.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"

namespace {
// XTEA's round constant (2^32 / golden ratio) and its cycle count.
constexpr std::uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 32;
// Pass-phrase hashes: the first word is an FNV-1a hash (this is its prime), the
// other three shift-and-add hashes, each with its own left and right shift.
constexpr std::uint32_t kPhraseMultiplier = 16777619u;
constexpr int kPhraseShifts[3][2] = {{5, 2}, {7, 3}, {11, 5}};

std::uint32_t LoadLE(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void StoreLE(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
std::array<std::uint32_t, 4> KeyWords(const TIXScrambleKey& Key) {
  return {LoadLE(&Key[0]), LoadLE(&Key[4]), LoadLE(&Key[8]), LoadLE(&Key[12])};
}

// Walks the carrier bytes of an ix24RGB image row by row; only the current row is
// held, so an image stored in a temporary file is walked as well.
class TCarrier {
 public:
  explicit TCarrier(TIXBitmap* Bitmap)
      : fBitmap(Bitmap), fRowBytes(std::int64_t(Bitmap->Width()) * 3), fHeight(Bitmap->Height()) {}

  // The next carrier byte, nullptr past the image's end.
  std::uint8_t* Next() {
    while (fRowPtr == nullptr || fPos >= fRowBytes) {
      if (++fRow >= fHeight || fRowBytes == 0) return nullptr;
      fRowPtr = fBitmap->GetScanLine(fRow);
      fPos = 0;
    }
    return fRowPtr + fPos++;
  }

  bool WriteByte(std::uint8_t Value) {
    for (int bit = 0; bit < 8; ++bit) {
      std::uint8_t* c = Next();
      if (!c) return false;
      const bool one = (Value >> bit) & 1;
      if (one != bool(*c & 1)) *c = (!one && *c == 255) ? 254 : std::uint8_t(*c + 1);
    }
    return true;
  }

  bool ReadByte(std::uint8_t& Value) {
    Value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const std::uint8_t* c = Next();
      if (!c) return false;
      Value = std::uint8_t(Value | (*c & 1) << bit);
    }
    return true;
  }

 private:
  TIXBitmap* fBitmap;
  std::int64_t fRowBytes;
  int fHeight;
  int fRow = -1;
  std::int64_t fPos = 0;
  std::uint8_t* fRowPtr = nullptr;
};

std::array<std::uint8_t, kIXHiddenHeaderSize> Header(std::int32_t Length) {
  std::array<std::uint8_t, kIXHiddenHeaderSize> h{};
  if (Length < 0) std::fill(h.begin(), h.begin() + 4, std::uint8_t(255));
  StoreLE(&h[4], std::uint32_t(Length));
  return h;
}
}  // namespace

std::int64_t IXHiddenDataCapacity(int Width, int Height) {
  return std::int64_t(std::max(Width, 0)) * std::max(Height, 0) * 3 / 8 - kIXHiddenHeaderSize;
}

TIXScrambleKey IXScrambleKeyFromPassPhrase(const std::string& PassPhrase) {
  std::uint32_t k[4] = {0, 0, 0, 0};
  for (const char ch : PassPhrase) {
    const auto c = std::uint32_t(std::uint8_t(ch));
    k[0] = (k[0] ^ c) * kPhraseMultiplier;
    for (int i = 0; i < 3; ++i)
      k[i + 1] += (k[i + 1] << kPhraseShifts[i][0]) + (k[i + 1] >> kPhraseShifts[i][1]) + c;
  }
  TIXScrambleKey key;
  for (int i = 0; i < 4; ++i) StoreLE(&key[std::size_t(i) * 4], k[i]);
  return key;
}

void IXEncipherBlock(std::uint8_t* Block, const TIXScrambleKey& Key) {
  const auto k = KeyWords(Key);
  std::uint32_t v0 = LoadLE(Block), v1 = LoadLE(Block + 4), sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    sum += kDelta;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
  }
  StoreLE(Block, v0);
  StoreLE(Block + 4, v1);
}

void IXDecipherBlock(std::uint8_t* Block, const TIXScrambleKey& Key) {
  const auto k = KeyWords(Key);
  std::uint32_t v0 = LoadLE(Block), v1 = LoadLE(Block + 4), sum = kDelta * std::uint32_t(kCycles);
  for (int i = 0; i < kCycles; ++i) {
    v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    sum -= kDelta;
    v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
  }
  StoreLE(Block, v0);
  StoreLE(Block + 4, v1);
}

void IXScrambleBytes(std::uint8_t* Bytes, std::int64_t Length, const TIXScrambleKey& Key, bool Decipher) {
  std::int64_t i = 0;
  for (; i + 8 <= Length; i += 8) {
    if (Decipher) IXDecipherBlock(Bytes + i, Key);
    else IXEncipherBlock(Bytes + i, Key);
  }
  for (std::size_t k = 0; i < Length; ++i, ++k) Bytes[i] ^= Key[k];
}

// ---- the processing object's side ------------------------------------------------------

int TImageProc::WriteHiddenData(const void* data, int size) {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB}))) return 0;
  // Data that does not fit is refused whole: storing a part under the full length
  // would make a later read believe it got everything.
  const std::int64_t capacity = IXHiddenDataCapacity(fIXBitmap->Width(), fIXBitmap->Height());
  if (capacity < 0 || size < -1 || size > capacity || (size > 0 && !data)) return 0;
  if (fAutoUndo) SaveUndoCaptioned("WriteHiddenData", ixuImage);
  TCarrier carrier(fIXBitmap);
  // Invalidating writes the marker and three bytes of the length only; the marker
  // alone already makes the header unreadable.
  const auto header = Header(size);
  const int headerBytes = size < 0 ? kIXHiddenHeaderSize - 1 : kIXHiddenHeaderSize;
  for (int i = 0; i < headerBytes; ++i) carrier.WriteByte(header[std::size_t(i)]);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (int i = 0; i < size; ++i) carrier.WriteByte(bytes[i]);
  WholeImageDone();
  return size;
}

int TImageProc::WriteHiddenText(const std::string& Text) {
  if (Text.size() > std::size_t(INT32_MAX)) return 0;
  return WriteHiddenData(Text.data(), int(Text.size()));
}

void TImageProc::ClearHiddenText() {
  // Both writes are refused when the image cannot hold even the header.
  const int space = GetHiddenDataSpace();
  const std::vector<std::uint8_t> zeros(std::size_t(space), 0);
  WriteHiddenData(zeros.data(), space);
  WriteHiddenData(nullptr, 0);
}

int TImageProc::GetHiddenDataSpace() {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB}))) return 0;
  const std::int64_t capacity = IXHiddenDataCapacity(fIXBitmap->Width(), fIXBitmap->Height());
  return int(std::clamp<std::int64_t>(capacity, 0, INT32_MAX));
}

int TImageProc::ReadHiddenData(void* buffer, int maxlen) {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB}))) return 0;
  TCarrier carrier(fIXBitmap);
  std::array<std::uint8_t, kIXHiddenHeaderSize> h{};
  for (std::uint8_t& b : h)
    if (!carrier.ReadByte(b)) {
      NotifyWorkFinished();
      return 0;
    }
  const auto length = std::int32_t(LoadLE(&h[4]));
  // A length that is negative or beyond what the image can hold is not ours (or was
  // damaged): it reads as nothing stored, so no caller sizes a buffer from it.
  const bool valid = h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] == 0 && length >= 0 &&
                     length <= IXHiddenDataCapacity(fIXBitmap->Width(), fIXBitmap->Height());
  if (valid && buffer) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    const int n = std::min(std::max(maxlen, 0), length);
    for (int i = 0; i < n; ++i) carrier.ReadByte(out[i]);
  }
  NotifyWorkFinished();
  return valid ? length : 0;
}

std::string TImageProc::ReadHiddenText() {
  const int length = ReadHiddenData(nullptr, 0);
  if (length <= 0) return {};
  std::string text(std::size_t(length), '\0');
  ReadHiddenData(text.data(), length);
  return text;
}

void TImageProc::Scramble(const TIXScrambleKey& Key, bool Decipher) {
  if (!WholeImage(0, Decipher ? "Decrypt" : "Encrypt")) return;
  const int h = fIXBitmap->Height();
  const std::int64_t rowBytes = (std::int64_t(fIXBitmap->Width()) * fIXBitmap->BitCount() + 7) / 8;
  TIXBitmap* alpha = fIXBitmap->AlphaChannelOpt();
  for (int y = 0; y < h; ++y) {
    IXScrambleBytes(fIXBitmap->GetScanLine(y), rowBytes, Key, Decipher);
    if (alpha) IXScrambleBytes(alpha->GetScanLine(y), alpha->Width(), Key, Decipher);
    if (fOnProgress) fOnProgress(this, int(std::int64_t(y) * 100 / h));
  }
  if (alpha) alpha->SyncFull();
  WholeImageDone();
}

void TImageProc::Encrypt(const TIXScrambleKey& Key) { Scramble(Key, false); }
void TImageProc::Decrypt(const TIXScrambleKey& Key) { Scramble(Key, true); }
void TImageProc::Encrypt(const std::string& PassPhrase) { Scramble(IXScrambleKeyFromPassPhrase(PassPhrase), false); }
void TImageProc::Decrypt(const std::string& PassPhrase) { Scramble(IXScrambleKeyFromPassPhrase(PassPhrase), true); }
