#include "imaging/codecs/gif/giflzw.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

int TIXGIFRowOrder::Next() {
  if (fGiven >= fHeight) return -1;
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  if (fRow < 0) {
    fRow = 0;
  } else if (!fInterlaced) {
    ++fRow;
  } else {
    fRow += kStep[fPass];
    while (fRow >= fHeight) {
      if (++fPass > 3) return -1;
      fRow = kStart[fPass];
    }
  }
  ++fGiven;
  return fRow;
}

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxBits = 12;

/// Decoded bytes into the frame, row after row in the stored order; bytes past
/// the last row are dropped.
class TPixelSink {
 public:
  TPixelSink(std::uint8_t* Data, int Width, int Height, bool Interlaced)
      : fData(Data), fWidth(Width), fOrder(Height, Interlaced) {
    NextRow();
  }
  void Put(const std::uint8_t* Bytes, int Count) {
    while (Count > 0 && fRow) {
      const int n = Count < fWidth - fX ? Count : fWidth - fX;
      std::memcpy(fRow + fX, Bytes, std::size_t(n));
      Bytes += n;
      Count -= n;
      fX += n;
      if (fX == fWidth) NextRow();
    }
  }

 private:
  void NextRow() {
    const int r = fWidth > 0 ? fOrder.Next() : -1;
    fRow = r < 0 ? nullptr : fData + std::size_t(r) * std::size_t(fWidth);
    fX = 0;
  }
  std::uint8_t* fData;
  int fWidth;
  TIXGIFRowOrder fOrder;
  std::uint8_t* fRow = nullptr;
  int fX = 0;
};

/// Decodes the gathered code bytes; false on a code the rules refuse.
bool DecodeCodes(const std::vector<std::uint8_t>& Codes, int CodeSize, TPixelSink& Sink) {
  const int clear = 1 << CodeSize, eoi = clear + 1;
  std::array<std::uint16_t, kMaxCodes> prefix{};
  std::array<std::uint8_t, kMaxCodes> suffix{};
  std::array<std::uint16_t, kMaxCodes> length{};
  for (int i = 0; i < clear && i < kMaxCodes; ++i) {
    suffix[std::size_t(i)] = std::uint8_t(i);
    length[std::size_t(i)] = 1;
  }
  std::array<std::uint8_t, kMaxCodes> stack{};
  const std::int64_t totalBits = std::int64_t(Codes.size()) * 8;
  std::int64_t bitPos = 0;
  int width = CodeSize + 1;
  int next = clear + 2;
  int prev = -1;  // -1: no string yet (start, or just after a clear code)
  // Bytes left behind the code just read.
  auto bytesRemain = [&] { return (bitPos + 7) / 8 < std::int64_t(Codes.size()); };
  // The string of a defined code, written into the stack from its end.
  auto expand = [&](int code) {
    const int len = length[std::size_t(code)];
    int at = len;
    while (at > 0) {
      stack[std::size_t(--at)] = suffix[std::size_t(code)];
      code = prefix[std::size_t(code)];
    }
    return len;
  };
  while (bitPos + width <= totalBits) {
    // Up to 12 bits from at most three bytes, least significant bit first.
    const std::size_t byte = std::size_t(bitPos >> 3);
    std::uint32_t acc = Codes[byte];
    if (byte + 1 < Codes.size()) acc |= std::uint32_t(Codes[byte + 1]) << 8;
    if (byte + 2 < Codes.size()) acc |= std::uint32_t(Codes[byte + 2]) << 16;
    int code = int((acc >> (bitPos & 7)) & ((1u << width) - 1));
    bitPos += width;

    if (code == clear) {
      width = CodeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (code == eoi) {
      if (prev < 0 && bytesRemain()) return false;
      return true;
    }
    if (prev < 0) {
      if (code >= next) code = 0;
      const int len = expand(code);
      Sink.Put(stack.data(), len);
      prev = code;
      continue;
    }
    if (code > next) return false;
    int len;
    if (code < next) {
      len = expand(code);
    } else if (next < kMaxCodes) {
      // The code being defined: the previous string and its own first byte.
      len = expand(prev);
      stack[std::size_t(len)] = stack[0];
      ++len;
    } else {
      return false;
    }
    // A full table stays as it is until the encoder sends a clear code, which
    // GIF89a allows it to defer.
    if (next < kMaxCodes) {
      prefix[std::size_t(next)] = std::uint16_t(prev);
      suffix[std::size_t(next)] = stack[0];
      length[std::size_t(next)] = std::uint16_t(length[std::size_t(prev)] + 1);
      ++next;
      if (next == (1 << width) && width < kMaxBits) ++width;
    }
    Sink.Put(stack.data(), len);
    prev = code;
  }
  return true;
}

}  // namespace

int IXGIFLZWDecompress(TStream* Stream, int Height, int Width, bool Interlaced, std::uint8_t* PixelData) {
  const std::int64_t p0 = Stream->Position();
  auto fail = [&] {
    Stream->Seek(p0, soBeginning);
    return 0;
  };
  std::uint8_t codeSize = 0;
  if (Stream->Read(&codeSize, 1) != 1 || codeSize < 2 || codeSize > 9) return fail();
  std::vector<std::uint8_t> codes;
  for (;;) {
    std::uint8_t n = 0;
    // Data that end before their terminator are a cut file, not an image.
    if (Stream->Read(&n, 1) != 1) return fail();
    if (n == 0) break;
    const std::size_t at = codes.size();
    codes.resize(at + n);
    if (Stream->Read(codes.data() + at, n) != n) return fail();
  }
  if (codes.empty()) return 1;
  TPixelSink sink(PixelData, Width, Height, Interlaced);
  if (!DecodeCodes(codes, codeSize, sink)) return fail();
  return 1;
}

namespace {

/// The classic compress encoder as GIF uses it: a table of (prefix code, pixel)
/// pairs, codes packed least significant bit first into packets of 254 bytes, a
/// clear code whenever the 4096 codes are used up. The table is open-addressed
/// and large enough to stay a quarter full; its entries carry the number of the
/// clear they belong to, so that a clear empties it without touching it.
class TGIFEncoder {
 public:
  TGIFEncoder(TStream* Stream, int CodeSize)
      : fStream(Stream), fInitBits(CodeSize + 1), fClear(1 << CodeSize), fEoi(fClear + 1) {
    fBits = fInitBits;
    fMaxCode = (1 << fBits) - 1;
    fFree = fClear + 2;
    ClearTable();
  }

  void Encode(std::uint8_t* Data, int Width, int Height, bool Interlaced) {
    Output(fClear);
    TIXGIFRowOrder order(Height, Interlaced);
    int ent = -1;
    for (int r = Width > 0 ? order.Next() : -1; r >= 0; r = order.Next()) {
      const std::uint8_t* row = Data + std::size_t(r) * std::size_t(Width);
      int x = 0;
      if (ent < 0) ent = row[x++];
      for (; x < Width; ++x) ent = Add(ent, row[x]);
    }
    if (ent >= 0) Output(ent);
    Output(fEoi);
    FlushPacket();
    const std::uint8_t zero = 0;
    fStream->WriteBuffer(&zero, 1);
  }

 private:
  static constexpr int kTableBits = 14;
  static constexpr std::uint32_t kTableMask = (1u << kTableBits) - 1;
  static constexpr int kKeyBits = 20;  // a 12-bit prefix code and an 8-bit pixel

  struct TSlot {
    std::uint32_t Tag = 0;  ///< generation << kKeyBits | key; generation 0 is never in use
    std::uint16_t Code = 0;
  };

  void ClearTable() {
    // Once the generations run out the slots are emptied for real.
    if (++fGeneration >= (1u << (32 - kKeyBits))) {
      fTable.fill(TSlot{});
      fGeneration = 1;
    }
  }

  /// The code of the string ent + p: found in the table, or ent is written and p
  /// starts the next string.
  int Add(int ent, int p) {
    const std::uint32_t key = (std::uint32_t(ent) << 8) | std::uint32_t(p);
    const std::uint32_t tag = (fGeneration << kKeyBits) | key;
    std::uint32_t i = (key * 0x9E3779B1u) >> (32 - kTableBits);
    while ((fTable[i].Tag >> kKeyBits) == fGeneration) {
      if (fTable[i].Tag == tag) return fTable[i].Code;
      i = (i + 1) & kTableMask;
    }
    Output(ent);
    if (fFree < kMaxCodes) {
      fTable[i].Tag = tag;
      fTable[i].Code = std::uint16_t(fFree++);
    } else {
      ClearTable();
      fFree = fClear + 2;
      fClearFlag = true;
      Output(fClear);
    }
    return p;
  }

  void Output(int Code) {
    fAccum |= std::uint32_t(Code) << fAccumBits;
    fAccumBits += fBits;
    while (fAccumBits >= 8) {
      PutByte(std::uint8_t(fAccum));
      fAccum >>= 8;
      fAccumBits -= 8;
    }
    if (fFree > fMaxCode || fClearFlag) {
      if (fClearFlag) {
        fBits = fInitBits;
        fMaxCode = (1 << fBits) - 1;
        fClearFlag = false;
      } else {
        ++fBits;
        fMaxCode = fBits == kMaxBits ? kMaxCodes : (1 << fBits) - 1;
      }
    }
    if (Code == fEoi && fAccumBits > 0) {
      PutByte(std::uint8_t(fAccum));
      fAccum = 0;
      fAccumBits = 0;
    }
  }

  void PutByte(std::uint8_t b) {
    fPacket[std::size_t(++fPacketLen)] = b;
    if (fPacketLen == 254) FlushPacket();
  }

  void FlushPacket() {
    if (fPacketLen == 0) return;
    fPacket[0] = std::uint8_t(fPacketLen);
    fStream->WriteBuffer(fPacket.data(), fPacketLen + 1);
    fPacketLen = 0;
  }

  TStream* fStream;
  const int fInitBits, fClear, fEoi;
  int fBits = 0, fMaxCode = 0, fFree = 0;
  bool fClearFlag = false;
  std::uint32_t fAccum = 0;
  int fAccumBits = 0;
  std::array<TSlot, std::size_t(1) << kTableBits> fTable{};
  std::uint32_t fGeneration = 0;
  std::array<std::uint8_t, 255> fPacket{};
  int fPacketLen = 0;
};

}  // namespace

void IXGIFLZWCompress(TStream* Stream, int Height, int Width, bool Interlaced, std::uint8_t* PixelData,
                      int BitsPerPixel) {
  const int s = BitsPerPixel < 2 ? 2 : BitsPerPixel;
  const std::uint8_t codeSize = std::uint8_t(s);
  Stream->WriteBuffer(&codeSize, 1);
  auto encoder = std::make_unique<TGIFEncoder>(Stream, s);
  encoder->Encode(PixelData, Width, Height, Interlaced);
}
