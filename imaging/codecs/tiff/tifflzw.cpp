// TIFF LZW. The decoder keeps its string table as prefix chains (a string is
// written backwards from its last byte); the encoder is the LZW of the classic
// compress program with TIFF's code widths, its table hashed more sparsely.
#include "imaging/codecs/tiff/tifflzw.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/tiff/tiffbits.h"

namespace {

constexpr int kClear = 256;
constexpr int kEOI = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

struct TLZWDecoder {
  const std::uint8_t* Comp = nullptr;
  std::int64_t CompBits = 0;
  std::int64_t BitPos = 0;
  int LineSize = 0;
  int FillOrder = 1;
  std::vector<std::uint8_t> Out;
  int Held = 0;
  int Prev = -1;
  int NextFree = kFirstFree;
  int Width = 9;
  bool Error = false;
  std::uint16_t Prefix[kTableSize];
  std::uint8_t Suffix[kTableSize];
  std::uint8_t First[kTableSize];
  std::uint16_t Len[kTableSize];

  TLZWDecoder(const std::uint8_t* buf, int size, int lineSize, int fillOrder)
      : Comp(buf), CompBits(std::int64_t(std::max(size, 0)) * 8), LineSize(std::max(lineSize, 0)),
        FillOrder(fillOrder), Out(std::size_t(LineSize) + 1, 0) {
    for (int i = 0; i < 256; ++i) {
      Prefix[i] = 0;
      Suffix[i] = First[i] = std::uint8_t(i);
      Len[i] = 1;
    }
  }

  void Reset() {
    NextFree = kFirstFree;
    Width = 9;
  }

  /// EndOfInformation once the data cannot hold a whole code.
  int ReadCode() {
    if (BitPos + Width > CompBits) return kEOI;
    std::int64_t byte = BitPos >> 3;
    std::int64_t bytes = CompBits >> 3;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      std::uint8_t b = byte + i < bytes ? Comp[byte + i] : 0;
      v = (v << 8) | (FillOrder == 2 ? tiffbits::Reverse[b] : b);
    }
    v <<= (BitPos & 7);
    BitPos += Width;
    return int(v >> (32 - Width));
  }

  void Emit(int code) {
    int n = Len[code];
    if (std::size_t(Held) + std::size_t(n) > Out.size()) Out.resize(std::size_t(Held) + std::size_t(n) + 1024, 0);
    std::uint8_t* p = Out.data() + Held;
    for (int i = n - 1; i >= 0; --i) {
      p[i] = Suffix[code];
      code = Prefix[code];
    }
    Held += n;
  }

  void AddEntry(int prefix, std::uint8_t byte) {
    if (NextFree >= kTableSize) {
      Error = true;
      return;
    }
    Prefix[NextFree] = std::uint16_t(prefix);
    Suffix[NextFree] = byte;
    First[NextFree] = First[prefix];
    Len[NextFree] = std::uint16_t(Len[prefix] + 1);
    ++NextFree;
    if (NextFree == 511) Width = 10;
    else if (NextFree == 1023) Width = 11;
    else if (NextFree == 2047) Width = 12;
  }

  std::uint8_t* DecodeRow() {
    if (Held > LineSize) {
      std::memmove(Out.data(), Out.data() + LineSize, std::size_t(Held - LineSize));
      Held -= LineSize;
    } else {
      Held = 0;
    }
    while (Held < LineSize) {
      int c = ReadCode();
      if (c == kClear) {
        Reset();
        do {
          c = ReadCode();
        } while (c == kClear);
        if (c == kEOI) break;
        if (c >= NextFree) return nullptr;
        Emit(c);
        Prev = c;
        continue;
      }
      if (c == kEOI) break;
      if (Prev < 0) {
        // A strip that does not start with Clear: its first code starts the table.
        if (c >= 256) break;
        Emit(c);
        Prev = c;
        continue;
      }
      if (c < NextFree) {
        Emit(c);
        AddEntry(Prev, First[c]);
      } else if (c == NextFree) {
        AddEntry(Prev, First[Prev]);
        if (Error) return nullptr;
        Emit(c);
      } else {
        break;
      }
      if (Error) return nullptr;
      Prev = c;
    }
    // Data that end inside the row leave the rest of it zero, not the bytes of
    // an earlier row.
    if (Held < LineSize) std::memset(Out.data() + Held, 0, std::size_t(LineSize - Held));
    return Out.data();
  }
};

// The string table of the encoder: (prefix, byte) -> code, open addressing
// in a table twice the size of the code space, so a lookup rarely probes more
// than one slot. Each slot carries the table's generation: a Clear starts a
// new generation instead of emptying 32 KB every few thousand bytes.
constexpr int kSlotBits = 13;
constexpr std::uint32_t kSlots = 1u << kSlotBits;
constexpr std::uint32_t kKeyBits = 20;  // byte << 12 | prefix
constexpr std::uint32_t kGenerations = 1u << (32 - kKeyBits);

struct TLZWEncoder {
  TStream* Out = nullptr;
  std::uint8_t Buf[254];
  int BufLen = 0;
  std::uint32_t Acc = 0;
  int AccBits = 0;
  int Width = 9;
  int MaxCode = 511;
  bool ClearPending = false;
  int NextFree = kFirstFree;
  int Prefix = -1;
  std::uint32_t Generation = 1;
  std::uint32_t Slot[kSlots];  ///< generation << 20 | key; another generation: empty
  std::uint16_t Code[kSlots];

  explicit TLZWEncoder(TStream* out) : Out(out) { std::fill(std::begin(Slot), std::end(Slot), 0u); }

  void ClearTable() {
    if (++Generation == kGenerations) {
      std::fill(std::begin(Slot), std::end(Slot), 0u);
      Generation = 1;
    }
  }

  void FlushBuf() {
    if (BufLen > 0) Out->WriteBuffer(Buf, BufLen);
    BufLen = 0;
  }

  void Output(int code) {
    Acc = (Acc << Width) | std::uint32_t(code);
    AccBits += Width;
    while (AccBits >= 8) {
      Buf[BufLen++] = std::uint8_t(Acc >> (AccBits - 8));
      AccBits -= 8;
      if (BufLen == int(sizeof(Buf))) FlushBuf();
    }
    Acc &= (1u << AccBits) - 1;
    if (NextFree >= MaxCode || ClearPending) {
      if (ClearPending) {
        Width = 9;
        MaxCode = 511;
        ClearPending = false;
      } else if (Width < 12) {
        ++Width;
        MaxCode = Width == 12 ? 4095 : (1 << Width) - 1;
      }
    }
  }

  void Compress(const std::uint8_t* data, int len) {
    int k = 0;
    if (Prefix < 0 && len > 0) Prefix = data[k++];
    std::uint32_t tag = Generation << kKeyBits;
    for (; k < len; ++k) {
      const std::uint32_t c = data[k];
      const std::uint32_t key = (c << 12) | std::uint32_t(Prefix);
      const std::uint32_t want = tag | key;
      std::uint32_t i = (key * 0x9E3779B1u) >> (32 - kSlotBits);
      std::uint32_t e;
      while ((e = Slot[i]) != want && (e & ~((1u << kKeyBits) - 1)) == tag) i = (i + 1) & (kSlots - 1);
      if (e == want) {
        Prefix = Code[i];
        continue;
      }
      Output(Prefix);
      Prefix = int(c);
      if (NextFree > 4093) {
        ClearTable();
        tag = Generation << kKeyBits;
        NextFree = kFirstFree;
        ClearPending = true;
        Output(kClear);
      } else {
        Slot[i] = want;
        Code[i] = std::uint16_t(NextFree++);
      }
    }
  }

  void Finish() {
    if (Prefix >= 0) Output(Prefix);
    Output(kEOI);
    if (AccBits > 0) {
      Buf[BufLen++] = std::uint8_t(Acc << (8 - AccBits));
      AccBits = 0;
      if (BufLen == int(sizeof(Buf))) FlushBuf();
    }
    FlushBuf();
  }
};

}  // namespace

std::uint8_t* IXTIFFLZWDecompress(std::uint8_t* CompBuf, int CompSize, int LineSize, void** Id, int FillOrder) {
  if (Id == nullptr) return nullptr;
  if (*Id == nullptr) {
    if (CompBuf == nullptr) return nullptr;
    // The state belongs to the caller's Id until the call with CompBuf nullptr.
    *Id = std::make_unique<TLZWDecoder>(CompBuf, CompSize, LineSize, FillOrder).release();
  } else if (CompBuf == nullptr) {
    std::unique_ptr<TLZWDecoder> gone(static_cast<TLZWDecoder*>(*Id));
    *Id = nullptr;
    return nullptr;
  }
  return static_cast<TLZWDecoder*>(*Id)->DecodeRow();
}

void IXTIFFLZWCompress(const std::uint8_t* indata, int inputlen, TStream* outstream, void** id) {
  if (id == nullptr) return;
  if (*id == nullptr) {
    if (indata == nullptr) return;
    auto enc = std::make_unique<TLZWEncoder>(outstream);
    enc->Output(kClear);
    enc->Compress(indata, inputlen);
    *id = enc.release();
    return;
  }
  auto* enc = static_cast<TLZWEncoder*>(*id);
  if (indata != nullptr) {
    enc->Compress(indata, inputlen);
    return;
  }
  std::unique_ptr<TLZWEncoder> owned(enc);
  *id = nullptr;
  owned->Finish();
}
