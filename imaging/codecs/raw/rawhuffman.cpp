// Camera RAW: the Huffman node pool and the loaders of Huffman-coded sensors
// (Canon CRW, lossless JPEG of Canon and Kodak, Nikon compressed NEF).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"

void raw_corrupt(const char* Name) { throw EReadError(std::string("Corrupt data in ") + Name); }

// ---- node pool ------------------------------------------------------------------------

void reset_huffman_pool(TIXRawDecoder& D) {
  D.Nodes.fill(TIXRawHuffNode{});
  D.FreeNode = 0;
}

int take_huffman_node(TIXRawDecoder& D) {
  if (D.FreeNode >= kRawHuffPoolSize) throw std::runtime_error(": decoder table overflow");
  return D.FreeNode++;
}

namespace {

void build_canonical(TIXRawDecoder& D, const std::uint8_t* Source, int Level) {
  const int node = take_huffman_node(D);
  int sum = 0, i = 0;
  bool found = false;
  while (i < 16) {
    sum += Source[i++];
    if (sum > D.LeafCounter) {
      found = true;
      break;
    }
  }
  if (!found) return;
  if (Level < i) {
    D.Nodes[std::size_t(node)].Left = D.FreeNode;
    build_canonical(D, Source, Level + 1);
    D.Nodes[std::size_t(node)].Right = D.FreeNode;
    build_canonical(D, Source, Level + 1);
  } else {
    D.Nodes[std::size_t(node)].Leaf = Source[16 + D.LeafCounter++];
  }
}

}  // namespace

const std::uint8_t* build_huffman_tree(TIXRawDecoder& D, const std::uint8_t* Source, int Level) {
  if (Level == 0) D.LeafCounter = 0;
  build_canonical(D, Source, Level);
  return Source + 16 + D.LeafCounter;
}

int huffman_decode(TIXRawDecoder& D, int Root) {
  int n = Root;
  while (D.Nodes[std::size_t(n)].Left) n = read_bits(D, 1) ? D.Nodes[std::size_t(n)].Right : D.Nodes[std::size_t(n)].Left;
  return D.Nodes[std::size_t(n)].Leaf;
}

namespace {

// ---- a faster reader of the same bits ---------------------------------------------------

/// The bits read_bits gives (most significant first, a byte after 0xFF dropped
/// when SkipFF), read in blocks from the stream: bytes past the end are zeros
/// that fail the read only when a code takes them.
class TRawBits {
 public:
  TRawBits(TIXRawDecoder& D, bool SkipFF) : fD(D), fSkipFF(SkipFF), fChunk(65536) {}

  /// Drops the bits held, as read_bits (-1) does, and goes on from the stream's position.
  void Restart() {
    fAcc = 0;
    fCount = 0;
    fPastEnd = 0;
    fPos = fEnd = 0;
    fill();
  }

  std::uint32_t Peek(int N) const { return N ? std::uint32_t(fAcc >> (64 - N)) : 0; }

  [[gnu::always_inline]] void Skip(int N) {
    fAcc <<= N;
    fCount -= N;
    if (fCount < 32) refill();
  }

  std::uint32_t Get(int N) {
    const std::uint32_t v = Peek(N);
    Skip(N);
    return v;
  }

  /// Fails when bits from past the end were taken since the last refill.
  void Finish() const {
    if (fCount < fPastEnd) throw EReadError("Stream read error");
  }

  /// Where the next byte not yet taken into the bits would be read (for a detour).
  std::int64_t StreamPosition() const { return fD.Stream->Position(); }
  void ResumeAt(std::int64_t Position) { raw_seek(fD, Position); }

 private:
  std::uint32_t next_byte(bool Counted) {
    if (fPos == fEnd) {
      fPos = 0;
      fEnd = std::size_t(raw_read_some(fD, fChunk.data(), std::int32_t(fChunk.size())));
      if (fEnd == 0) {
        if (Counted) fPastEnd += 8;
        return 0;
      }
    }
    return fChunk[fPos++];
  }

  // Bits taken from past the end are a short file; the check waits for the refill,
  // since the zeros past the end only ever enter here.
  [[gnu::noinline]] void refill() {
    if (fCount < fPastEnd) throw EReadError("Stream read error");
    fill();
  }

  void fill() {
    while (fCount <= 56) {
      const bool before = fPastEnd == 0;
      const std::uint32_t c = next_byte(true);
      if (fSkipFF && c == 0xFF && before && fPastEnd == 0) next_byte(false);
      fAcc |= std::uint64_t(c) << (56 - fCount);
      fCount += 8;
    }
  }

  TIXRawDecoder& fD;
  bool fSkipFF;
  std::vector<std::uint8_t> fChunk;
  std::size_t fPos = 0, fEnd = 0;
  std::uint64_t fAcc = 0;
  int fCount = 0, fPastEnd = 0;
};

/// The CRW codes: the first kBits bits of every code looked up at once, with the
/// difference that follows where code and difference both fit; longer codes go
/// on node by node from where the table ends.
class TRawHuffTable {
 public:
  static constexpr int kBits = 12;

  TRawHuffTable(const TIXRawDecoder& D, int Root) : fNodes(D.Nodes), fEntry(std::size_t(1) << kBits) {
    fill(Root, 0, 0);
  }

  /// The next leaf into Leaf, and the difference of its low nibble's length that
  /// follows it (none for 0xFF, which only moves on).
  std::int32_t DecodeDiff(TRawBits& B, int& Leaf) const {
    const TEntry& e = fEntry[B.Peek(kBits)];
    if (e.Node < 0) {
      Leaf = e.Value;
      if (e.Whole) {
        B.Skip(e.Bits);
        return e.Diff;
      }
      B.Skip(e.CodeBits);
    } else {
      B.Skip(kBits);
      int n = e.Node;
      while (fNodes[std::size_t(n)].Left) n = B.Get(1) ? fNodes[std::size_t(n)].Right : fNodes[std::size_t(n)].Left;
      Leaf = fNodes[std::size_t(n)].Leaf;
    }
    if (Leaf == 0xFF) return 0;
    const int len = Leaf & 15;
    return signed_difference(B.Get(len), len);
  }

 private:
  struct TEntry {
    std::int32_t Value = 0, Diff = 0;
    std::uint8_t Bits = 0, CodeBits = 0;  // code and difference, the code alone
    bool Whole = false;
    std::int16_t Node = -1;
  };

  void fill(int Node, int Depth, std::uint32_t Prefix) {
    const TIXRawHuffNode& n = fNodes[std::size_t(Node)];
    const std::uint32_t span = std::uint32_t(1) << (kBits - Depth);
    if (!n.Left || Depth == kBits) {
      TEntry e;
      if (n.Left) {
        e.Node = std::int16_t(Node);
        std::fill_n(fEntry.begin() + std::ptrdiff_t(Prefix * span), span, e);
        return;
      }
      e.Value = n.Leaf;
      e.CodeBits = std::uint8_t(Depth);
      const int len = n.Leaf == 0xFF ? 0 : (n.Leaf & 15);
      e.Whole = Depth + len <= kBits;
      e.Bits = std::uint8_t(e.Whole ? Depth + len : Depth);
      for (std::uint32_t i = 0; i < span; ++i) {
        if (e.Whole) e.Diff = signed_difference((i >> (kBits - Depth - len)) & ((std::uint32_t(1) << len) - 1), len);
        fEntry[Prefix * span + i] = e;
      }
      return;
    }
    fill(n.Left, Depth + 1, Prefix << 1);
    fill(n.Right, Depth + 1, (Prefix << 1) | 1);
  }

  const std::array<TIXRawHuffNode, kRawHuffPoolSize>& fNodes;
  std::vector<TEntry> fEntry;
};

/// Codes whose symbol is the length of a difference that follows: the first
/// kBits bits give code and difference at once where both fit, else the length.
/// An entry is worked out the first time its bits come up, so a short frame
/// costs a few entries rather than the whole table.
class TRawDiffTable {
 public:
  static constexpr int kBits = 12;

  TRawDiffTable(const TIXRawDecoder& D, int Root, int MaxLength, const char* Name)
      : fNodes(D.Nodes), fRoot(Root), fMax(MaxLength), fName(Name), fEntry(std::size_t(1) << kBits) {}

  std::int32_t Decode(TRawBits& B) const {
    const std::uint32_t bits = B.Peek(kBits);
    TEntry& e = fEntry[bits];
    if (e.Kind == kUnset) e = entry_of(bits);
    if (e.Kind == kWhole) {
      B.Skip(e.Bits);
      return e.Value;
    }
    int len;
    if (e.Kind == kLength) {
      B.Skip(e.Bits);
      len = e.Value;
    } else {
      B.Skip(kBits);
      int n = e.Value;
      while (fNodes[std::size_t(n)].Left) n = B.Get(1) ? fNodes[std::size_t(n)].Right : fNodes[std::size_t(n)].Left;
      len = fNodes[std::size_t(n)].Leaf;
    }
    // A length the difference reader cannot take comes only from a damaged table.
    if (len > fMax) raw_corrupt(fName);
    return signed_difference(B.Get(len), len);
  }

 private:
  enum : std::uint8_t { kUnset, kWhole, kLength, kNode };
  struct TEntry {
    std::int32_t Value = 0;
    std::uint8_t Bits = 0, Kind = kUnset;
  };

  /// The entry of the kBits bits Prefix: the tree walked along them to a leaf,
  /// or to the node where they run out.
  TEntry entry_of(std::uint32_t Prefix) const {
    int node = fRoot, depth = 0;
    for (; fNodes[std::size_t(node)].Left && depth < kBits; ++depth) {
      const TIXRawHuffNode& n = fNodes[std::size_t(node)];
      node = (Prefix >> (kBits - 1 - depth)) & 1 ? n.Right : n.Left;
    }
    const TIXRawHuffNode& n = fNodes[std::size_t(node)];
    const int len = n.Leaf;
    if (n.Left) return {node, 0, kNode};
    if (len >= 0 && len <= fMax && depth + len <= kBits) {
      const std::uint32_t bits = (Prefix >> (kBits - depth - len)) & ((std::uint32_t(1) << len) - 1);
      return {signed_difference(bits, len), std::uint8_t(depth + len), kWhole};
    }
    return {len, std::uint8_t(depth), kLength};
  }

  const std::array<TIXRawHuffNode, kRawHuffPoolSize>& fNodes;
  int fRoot, fMax;
  const char* fName;
  mutable std::vector<TEntry> fEntry;
};

// ---- CRW tables -----------------------------------------------------------------------

const std::uint8_t kCrwFirstTree[3][29] = {
    {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x03, 0x05, 0x06, 0x02, 0x07, 0x01, 0x08, 0x09, 0x00, 0x0A, 0x0B, 0xFF},
    {0, 2, 2, 3, 1, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x02, 0x04, 0x01, 0x05, 0x00, 0x06, 0x07, 0x09, 0x08, 0x0A, 0x0B, 0xFF},
    {0, 0, 6, 3, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x06, 0x05, 0x07, 0x04, 0x08, 0x03, 0x09, 0x02, 0x00, 0x0A, 0x01, 0x0B, 0xFF},
};

const std::uint8_t kCrwSecondTree[3][180] = {
    {0,    2,    2,    2,    1,    4,    2,    1,    2,    5,    1,    1,    0,    0,    0,    139,  0x03, 0x04, 0x02, 0x05,
     0x01, 0x06, 0x07, 0x08, 0x12, 0x13, 0x11, 0x14, 0x09, 0x15, 0x22, 0x00, 0x21, 0x16, 0x0A, 0xF0, 0x23, 0x17, 0x24, 0x31,
     0x32, 0x18, 0x19, 0x33, 0x25, 0x41, 0x34, 0x42, 0x35, 0x51, 0x36, 0x37, 0x38, 0x29, 0x79, 0x26, 0x1A, 0x39, 0x56, 0x57,
     0x28, 0x27, 0x52, 0x55, 0x58, 0x43, 0x76, 0x59, 0x77, 0x54, 0x61, 0xF9, 0x71, 0x78, 0x75, 0x96, 0x97, 0x49, 0xB7, 0x53,
     0xD7, 0x74, 0xB6, 0x98, 0x47, 0x48, 0x95, 0x69, 0x99, 0x91, 0xFA, 0xB8, 0x68, 0xB5, 0xB9, 0xD6, 0xF7, 0xD8, 0x67, 0x46,
     0x45, 0x94, 0x89, 0xF8, 0x81, 0xD5, 0xF6, 0xB4, 0x88, 0xB1, 0x2A, 0x44, 0x72, 0xD9, 0x87, 0x66, 0xD4, 0xF5, 0x3A, 0xA7,
     0x73, 0xA9, 0xA8, 0x86, 0x62, 0xC7, 0x65, 0xC8, 0xC9, 0xA1, 0xF4, 0xD1, 0xE9, 0x5A, 0x92, 0x85, 0xA6, 0xE7, 0x93, 0xE8,
     0xC1, 0xC6, 0x7A, 0x64, 0xE1, 0x4A, 0x6A, 0xE6, 0xB3, 0xF1, 0xD3, 0xA5, 0x8A, 0xB2, 0x9A, 0xBA, 0x84, 0xA4, 0x63, 0xE5,
     0xC5, 0xF3, 0xD2, 0xC4, 0x82, 0xAA, 0xDA, 0xE4, 0xF2, 0xCA, 0x83, 0xA3, 0xA2, 0xC3, 0xEA, 0xC2, 0xE2, 0xE3},
    {0,    2,    2,    1,    4,    1,    4,    1,    3,    3,    1,    0,    0,    0,    0,    140,  0x02, 0x03, 0x01, 0x04,
     0x05, 0x12, 0x11, 0x06, 0x13, 0x07, 0x08, 0x14, 0x22, 0x09, 0x21, 0x00, 0x23, 0x15, 0x31, 0x32, 0x0A, 0x16, 0xF0, 0x24,
     0x33, 0x41, 0x42, 0x19, 0x17, 0x25, 0x18, 0x51, 0x34, 0x43, 0x52, 0x29, 0x35, 0x61, 0x39, 0x71, 0x62, 0x36, 0x53, 0x26,
     0x38, 0x1A, 0x37, 0x81, 0x27, 0x91, 0x79, 0x55, 0x45, 0x28, 0x72, 0x59, 0xA1, 0xB1, 0x44, 0x69, 0x54, 0x58, 0xD1, 0xFA,
     0x57, 0xE1, 0xF1, 0xB9, 0x49, 0x47, 0x63, 0x6A, 0xF9, 0x56, 0x46, 0xA8, 0x2A, 0x4A, 0x78, 0x99, 0x3A, 0x75, 0x74, 0x86,
     0x65, 0xC1, 0x76, 0xB6, 0x96, 0xD6, 0x89, 0x85, 0xC9, 0xF5, 0x95, 0xB4, 0xC7, 0xF7, 0x8A, 0x97, 0xB8, 0x73, 0xB7, 0xD8,
     0xD9, 0x87, 0xA7, 0x7A, 0x48, 0x82, 0x84, 0xEA, 0xF4, 0xA6, 0xC5, 0x5A, 0x94, 0xA4, 0xC6, 0x92, 0xC3, 0x68, 0xB5, 0xC8,
     0xE4, 0xE5, 0xE6, 0xE9, 0xA2, 0xA3, 0xE3, 0xC2, 0x66, 0x67, 0x93, 0xAA, 0xD4, 0xD5, 0xE7, 0xF8, 0x88, 0x9A, 0xD7, 0x77,
     0xC4, 0x64, 0xE2, 0x98, 0xA5, 0xCA, 0xDA, 0xE8, 0xF3, 0xF6, 0xA9, 0xB2, 0xB3, 0xF2, 0xD2, 0x83, 0xBA, 0xD3},
    {0,    0,    6,    2,    1,    3,    3,    2,    5,    1,    2,    2,    8,    10,   0,    117,  0x04, 0x05, 0x03, 0x06,
     0x02, 0x07, 0x01, 0x08, 0x09, 0x12, 0x13, 0x14, 0x11, 0x15, 0x0A, 0x16, 0x17, 0xF0, 0x00, 0x22, 0x21, 0x18, 0x23, 0x19,
     0x24, 0x32, 0x31, 0x25, 0x33, 0x38, 0x37, 0x34, 0x35, 0x36, 0x39, 0x79, 0x57, 0x58, 0x59, 0x28, 0x56, 0x78, 0x27, 0x41,
     0x29, 0x77, 0x26, 0x42, 0x76, 0x99, 0x1A, 0x55, 0x98, 0x97, 0xF9, 0x48, 0x54, 0x96, 0x89, 0x47, 0xB7, 0x49, 0xFA, 0x75,
     0x68, 0xB6, 0x67, 0x69, 0xB9, 0xB8, 0xD8, 0x52, 0xD7, 0x88, 0xB5, 0x74, 0x51, 0x46, 0xD9, 0xF8, 0x3A, 0xD6, 0x87, 0x45,
     0x7A, 0x95, 0xD5, 0xF6, 0x86, 0xB4, 0xA9, 0x94, 0x53, 0x2A, 0xA8, 0x43, 0xF5, 0xF7, 0xD4, 0x66, 0xA7, 0x5A, 0x44, 0x8A,
     0xC9, 0xE8, 0xC8, 0xE7, 0x9A, 0x6A, 0x73, 0x4A, 0x61, 0xC7, 0xF4, 0xC6, 0x65, 0xE9, 0x72, 0xE6, 0x71, 0x91, 0x93, 0xA6,
     0xDA, 0x92, 0x85, 0x62, 0xF3, 0xC5, 0xB2, 0xA4, 0x84, 0xBA, 0x64, 0xA5, 0xB3, 0xD2, 0x81, 0xE5, 0xD3, 0xAA, 0xC4, 0xCA,
     0xF2, 0xB1, 0xE4, 0xD1, 0x83, 0x63, 0xEA, 0xC3, 0xE2, 0x82, 0xF1, 0xA3, 0xC2, 0xA1, 0xC1, 0xE3, 0xA2, 0xE1},
};

const std::uint8_t kNikonTree[30] = {0,    1,    5,    1,    1,    1,    1,    1,    1,    2,    0,    0,    0,    0, 0,
                                     0,    0x05, 0x04, 0x03, 0x06, 0x02, 0x07, 0x01, 0x00, 0x08, 0x09, 0x0B, 0x0A, 0x0C, 0x00};

constexpr std::int64_t kCrwLowBitsScan = 16384;

// ---- loaders --------------------------------------------------------------------------

void canon_compressed_load_raw(TIXRawDecoder& D) {
  const std::size_t band = std::size_t(8) * std::size_t(std::max(D.RawWidth, 0));
  std::vector<std::uint16_t> pixel;
  try {
    pixel.resize(band);
  } catch (const std::bad_alloc&) {
    raw_out_of_memory("canon_compressed_load_raw()");
  }
  const int lowbits = crw_has_low_bits(D);
  const int shift = 4 - 2 * lowbits;
  raw_seek(D, 540 + std::int64_t(lowbits) * D.RawHeight * D.RawWidth / 4);
  D.SkipAfterFF = true;
  TRawBits bits(D, true);
  bits.Restart();
  const TRawHuffTable first(D, 0), second(D, D.SecondTree);
  std::int32_t carry = 0, base[2] = {};
  std::int64_t black = 0;
  int column = 0;
  std::vector<std::uint8_t> low(std::size_t(std::max(D.RawWidth, 0)) * 2);
  set_progress_rows(D, D.RawHeight);
  for (int row = 0; row < D.RawHeight; row += 8) {
    raw_loader_progress(D, row);
    std::uint16_t* p = pixel.data();
    for (int block = 0; block < D.RawWidth / 8; ++block) {
      std::int32_t diff[64] = {};
      for (int i = 0; i < 64; ++i) {
        int leaf;
        // A leaf 0 past the first position ends the block; its length 0 took no bits.
        const std::int32_t d = (i == 0 ? first : second).DecodeDiff(bits, leaf);
        if (leaf == 0 && i) break;
        if (leaf == 0xFF) continue;
        i += leaf >> 4;
        if (i < 64) diff[i] = d;
      }
      diff[0] = raw_wrap_add(diff[0], carry);
      carry = diff[0];
      for (int i = 0; i < 64; ++i) {
        // The predictors restart with every sensor row, which may begin inside a block.
        if (column == 0) base[0] = base[1] = 512;
        if (++column == D.RawWidth) column = 0;
        base[i & 1] = raw_wrap_add(base[i & 1], diff[i]);
        *p++ = std::uint16_t(base[i & 1]);
      }
    }
    if (lowbits) {
      // The two low bits of each sample sit in a block of their own before the coded data.
      const std::int64_t back = bits.StreamPosition();
      raw_seek(D, 26 + std::int64_t(row) * D.RawWidth / 4);
      raw_read_exact(D, low.data(), std::int64_t(low.size()));
      std::uint16_t* q = pixel.data();
      for (std::uint8_t c : low)
        for (int r = 0; r < 8; r += 2, ++q) {
          std::uint32_t v = (std::uint32_t(*q) << 2) | ((c >> r) & 3);
          if (D.RawWidth == 2672 && v < 512) v += 2;
          *q = std::uint16_t(v);
        }
      bits.ResumeAt(back);
    }
    // The active columns straight into Image with the row's two pattern colours
    // (the row stays inside Image: the stored width holds Width + LeftMargin).
    const int left = D.LeftMargin, right = std::min(D.RawWidth, D.LeftMargin + D.Width);
    for (int y = 0; y < 8; ++y) {
      const int r = row + y - D.TopMargin;
      if (r < 0 || r >= D.Height) continue;
      const std::uint16_t* q = &pixel[std::size_t(y) * std::size_t(D.RawWidth)];
      for (int x = 0; x < left; ++x) black += q[x];
      for (int x = right; x < D.RawWidth; ++x) black += q[x];
      std::uint16_t* out = &D.Image[std::size_t(r >> D.Shrink) * std::size_t(D.ImageWidth) * 4];
      const std::size_t colour[2] = {std::size_t(cfa_colour(D, r, 0)), std::size_t(cfa_colour(D, r, 1))};
      for (int c = 0, x = left; x < right; ++c, ++x)
        out[std::size_t(c >> D.Shrink) * 4 + colour[c & 1]] = std::uint16_t(std::uint32_t(q[x]) << shift);
    }
  }
  bits.Finish();
  if (D.Width < D.RawWidth && D.Height > 0)
    D.Black = std::int32_t((black << shift) / (std::int64_t(D.Height) * (D.RawWidth - D.Width)));
}

void jpeg_lossless_load_raw(TIXRawDecoder& D) {
  static const char* const kName = "jpeg_lossless_load_raw()";
  std::uint16_t curve[kRawCurveSize];
  read_tone_curve(D, curve);
  D.ByteOrder = 0x4D4D;
  if (read_order16(D) != 0xFFD8) raw_corrupt(kName);
  int jh = 0, jw = 0, tree[2] = {0, 0};
  bool tables = false;
  std::uint8_t data[256];
  std::uint32_t mark;
  do {
    mark = read_order16(D);
    const std::uint32_t len = read_order16(D);
    if (mark <= 0xFF00 || len > 257 || len < 2) raw_corrupt(kName);
    const int size = int(len) - 2;
    raw_read_exact(D, data, size);
    if (mark == 0xFFC3 && size >= 5) {
      jh = (data[1] << 8) | data[2];
      jw = ((data[3] << 8) | data[4]) * 2;
    } else if (mark == 0xFFC4) {
      reset_huffman_pool(D);
      tree[0] = tree[1] = D.FreeNode;
      const std::uint8_t* dp = data;
      while (dp < data + size && *dp < 2) {
        // The counts must fit the segment, with their symbols; a length above 16 cannot be read.
        if (data + size - dp < 17) raw_corrupt(kName);
        int symbols = 0;
        for (int i = 1; i <= 16; ++i) symbols += dp[i];
        if (symbols == 0 || data + size - (dp + 17) < symbols) raw_corrupt(kName);
        for (int i = 0; i < symbols; ++i)
          if (dp[17 + i] > 16) raw_corrupt(kName);
        tree[*dp] = D.FreeNode;
        dp = build_huffman_tree(D, dp + 1, 0);
        tables = true;
      }
    }
  } while (mark != 0xFFDA);
  if (!tables || jh <= 0 || jw <= 0) raw_corrupt(kName);

  D.SkipAfterFF = true;
  TRawBits bits(D, true);
  bits.Restart();
  const TRawDiffTable table0(D, tree[0], 16, kName), table1(D, tree[1], 16, kName);
  std::int32_t vpred[2] = {2048, 2048};
  std::int64_t black = 0;
  int least = 0x10000;
  // The frame's values in order fill the stored rows, or, for RawWidth 5108, two
  // slices of 1680 columns and one of 1748, each slice's rows whole before the next.
  const bool slices = D.RawWidth == 5108;
  int slice = 0, start = 0, width = slices ? 1680 : std::max(D.RawWidth, 1);
  std::int64_t row = 0, col = 0;
  const int top = D.TopMargin, left = D.LeftMargin, height = D.Height, activeWidth = D.Width;
  set_progress_rows(D, jh);
  for (int jrow = 0; jrow < jh; ++jrow) {
    raw_loader_progress(D, jrow);
    std::int32_t even = 0, odd = 0;
    // A frame row is even and odd columns in turn, each with its own table and predictor.
    for (int jcol = 0; jcol < jw; ++jcol) {
      std::int32_t pred;
      if (jcol & 1) {
        const std::int32_t diff = table1.Decode(bits);
        pred = odd = jcol == 1 ? (vpred[1] = raw_wrap_add(vpred[1], diff)) : raw_wrap_add(odd, diff);
      } else {
        const std::int32_t diff = table0.Decode(bits);
        pred = even = jcol == 0 ? (vpred[0] = raw_wrap_add(vpred[0], diff)) : raw_wrap_add(even, diff);
      }
      const std::uint32_t c = curve[std::clamp(pred, 0, kRawCurveSize - 1)];
      const std::int64_t r = row - top, k = col - left;
      if (++col == start + width) {
        col = start;
        if (++row == jh && slices && slice < 2) {
          ++slice;
          row = 0;
          col = start = slice * 1680;
          width = slice < 2 ? 1680 : 1748;
        }
      }
      if (r >= height) continue;
      if (k < activeWidth) {
        if (r >= 0 && k >= 0) {
          sensor_sample(D, int(r), int(k), c << 2);
          least = std::min(least, int(c));
        }
      } else {
        black += c;
      }
    }
  }
  bits.Finish();
  if (D.Width < D.RawWidth && D.Height > 0) D.Black = std::int32_t(black * 4 / (std::int64_t(D.RawWidth - D.Width) * D.Height));
  std::string make = D.Make;
  for (char& ch : make) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  if (make == "KODAK" && least != 0x10000) D.Black = least * 4;
}

void nikon_compressed_load_raw(TIXRawDecoder& D) {
  static const char* const kName = "nikon_compressed_load_raw()";
  reset_huffman_pool(D);
  build_huffman_tree(D, kNikonTree, 0);
  raw_seek(D, D.CurveOffset);
  std::int32_t vpred[4];
  for (std::int32_t& v : vpred) v = std::int32_t(read_order16(D));
  const int csize = int(read_order16(D));
  // An empty curve has no value to give: a damaged file.
  if (csize == 0) raw_corrupt(kName);
  std::vector<std::uint16_t> curve;
  try {
    curve.resize(std::size_t(csize));
  } catch (const std::bad_alloc&) {
    raw_out_of_memory(kName);
  }
  std::vector<std::uint8_t> raw(std::size_t(csize) * 2);
  raw_read_exact(D, raw.data(), std::int64_t(raw.size()));
  for (int i = 0; i < csize; ++i) {
    const std::uint8_t* p = &raw[std::size_t(i) * 2];
    curve[std::size_t(i)] = std::uint16_t(D.ByteOrder == 0x4949 ? (p[0] | (p[1] << 8)) : ((p[0] << 8) | p[1]));
  }
  raw_seek(D, D.DataOffset);
  TRawBits bits(D, false);
  bits.Restart();
  const TRawDiffTable table(D, 0, 16, kName);
  std::int32_t hpred[2] = {};
  set_progress_rows(D, D.Height);
  for (int row = 0; row < D.Height; ++row) {
    raw_loader_progress(D, row);
    for (int col = 0; col < D.RawWidth; ++col) {
      const std::int32_t diff = table.Decode(bits);
      if (col < 2) {
        std::int32_t& v = vpred[2 * (row & 1) + col];
        v = raw_wrap_add(v, diff);
        hpred[col] = v;
      } else {
        hpred[col & 1] = raw_wrap_add(hpred[col & 1], diff);
      }
      const int c = col - D.LeftMargin;
      if (c >= 0 && c < D.Width)
        sensor_sample(D, row, c, std::uint32_t(curve[std::size_t(std::clamp(hpred[col & 1], 0, csize - 1))]) << 2);
    }
  }
  bits.Finish();
}

}  // namespace

void crw_select_tables(TIXRawDecoder& D, std::uint32_t Table) {
  if (Table > 2) Table = 2;
  reset_huffman_pool(D);
  build_huffman_tree(D, kCrwFirstTree[Table], 0);
  D.SecondTree = D.FreeNode;
  build_huffman_tree(D, kCrwSecondTree[Table], 0);
}

const std::uint8_t* crw_table_source(bool Second, int Table) {
  return Second ? kCrwSecondTree[std::clamp(Table, 0, 2)] : kCrwFirstTree[std::clamp(Table, 0, 2)];
}
const std::uint8_t* nikon_tree_source() { return kNikonTree; }

int crw_has_low_bits(TIXRawDecoder& D) {
  std::vector<std::uint8_t> test(kCrwLowBitsScan);
  raw_seek(D, 0);
  // A short file is scanned only as far as it goes.
  const int got = raw_read_some(D, test.data(), std::int32_t(test.size()));
  int answer = 1;
  for (int i = 540; i + 1 < got && i < kCrwLowBitsScan - 1; ++i)
    if (test[std::size_t(i)] == 0xFF) {
      if (test[std::size_t(i) + 1]) return 1;
      answer = 0;
    }
  return answer;
}

namespace rawloader {
// Huffman-coded data can be far denser than any packing.
const TIXRawLoader canon_compressed{canon_compressed_load_raw, "canon_compressed_load_raw", 64};
const TIXRawLoader jpeg_lossless{jpeg_lossless_load_raw, "jpeg_lossless_load_raw", 64};
const TIXRawLoader nikon_compressed{nikon_compressed_load_raw, "nikon_compressed_load_raw", 64};
}  // namespace rawloader
