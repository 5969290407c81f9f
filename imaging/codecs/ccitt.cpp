// Fax run-length codec. The code trees are walked one bit per step over a
// 32-bit window; the rows are painted and searched a byte (or word) at a time.
#include "imaging/codecs/ccitt.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>

#include "imaging/codecs/tiff/tiffbits.h"
#include "imaging/container/ixdefs.h"

// Length, right-aligned code and run of every code of T.4 (generated from the
// standard's tables; together they form a complete prefix code except 32 zeros).
const TIXCCITTRunCode IXCCITTRunCodes[2][128] = {
    {  // white
      {8, 0x35, 0}, {6, 0x7, 1}, {4, 0x7, 2}, {4, 0x8, 3}, {4, 0xB, 4}, {4, 0xC, 5}, {4, 0xE, 6}, {4, 0xF, 7},
      {5, 0x13, 8}, {5, 0x14, 9}, {5, 0x7, 10}, {5, 0x8, 11}, {6, 0x8, 12}, {6, 0x3, 13}, {6, 0x34, 14},
      {6, 0x35, 15}, {6, 0x2A, 16}, {6, 0x2B, 17}, {7, 0x27, 18}, {7, 0xC, 19}, {7, 0x8, 20}, {7, 0x17, 21},
      {7, 0x3, 22}, {7, 0x4, 23}, {7, 0x28, 24}, {7, 0x2B, 25}, {7, 0x13, 26}, {7, 0x24, 27}, {7, 0x18, 28},
      {8, 0x2, 29}, {8, 0x3, 30}, {8, 0x1A, 31}, {8, 0x1B, 32}, {8, 0x12, 33}, {8, 0x13, 34}, {8, 0x14, 35},
      {8, 0x15, 36}, {8, 0x16, 37}, {8, 0x17, 38}, {8, 0x28, 39}, {8, 0x29, 40}, {8, 0x2A, 41}, {8, 0x2B, 42},
      {8, 0x2C, 43}, {8, 0x2D, 44}, {8, 0x4, 45}, {8, 0x5, 46}, {8, 0xA, 47}, {8, 0xB, 48}, {8, 0x52, 49},
      {8, 0x53, 50}, {8, 0x54, 51}, {8, 0x55, 52}, {8, 0x24, 53}, {8, 0x25, 54}, {8, 0x58, 55}, {8, 0x59, 56},
      {8, 0x5A, 57}, {8, 0x5B, 58}, {8, 0x4A, 59}, {8, 0x4B, 60}, {8, 0x32, 61}, {8, 0x33, 62}, {8, 0x34, 63},
      {5, 0x1B, 64}, {5, 0x12, 128}, {6, 0x17, 192}, {7, 0x37, 256}, {8, 0x36, 320}, {8, 0x37, 384},
      {8, 0x64, 448}, {8, 0x65, 512}, {8, 0x68, 576}, {8, 0x67, 640}, {9, 0xCC, 704}, {9, 0xCD, 768},
      {9, 0xD2, 832}, {9, 0xD3, 896}, {9, 0xD4, 960}, {9, 0xD5, 1024}, {9, 0xD6, 1088}, {9, 0xD7, 1152},
      {9, 0xD8, 1216}, {9, 0xD9, 1280}, {9, 0xDA, 1344}, {9, 0xDB, 1408}, {9, 0x98, 1472}, {9, 0x99, 1536},
      {9, 0x9A, 1600}, {6, 0x18, 1664}, {9, 0x9B, 1728}, {11, 0x8, 1792}, {11, 0xC, 1856}, {11, 0xD, 1920},
      {12, 0x12, 1984}, {12, 0x13, 2048}, {12, 0x14, 2112}, {12, 0x15, 2176}, {12, 0x16, 2240},
      {12, 0x17, 2304}, {12, 0x1C, 2368}, {12, 0x1D, 2432}, {12, 0x1E, 2496}, {12, 0x1F, 2560}, {12, 0x1, -3},
      {9, 0x1, -1}, {10, 0x1, -1}, {11, 0x1, -1}, {13, 0x1, -3}, {14, 0x1, -3}, {15, 0x1, -3}, {16, 0x1, -3},
      {17, 0x1, -3}, {18, 0x1, -3}, {19, 0x1, -3}, {20, 0x1, -3}, {21, 0x1, -3}, {22, 0x1, -3}, {23, 0x1, -3},
      {24, 0x1, -3}, {25, 0x1, -3}, {26, 0x1, -3}, {27, 0x1, -3}, {28, 0x1, -3}, {29, 0x1, -3}, {30, 0x1, -3},
      {31, 0x1, -3}, {32, 0x1, -3},
    },
    {  // black
      {10, 0x37, 0}, {3, 0x2, 1}, {2, 0x3, 2}, {2, 0x2, 3}, {3, 0x3, 4}, {4, 0x3, 5}, {4, 0x2, 6},
      {5, 0x3, 7}, {6, 0x5, 8}, {6, 0x4, 9}, {7, 0x4, 10}, {7, 0x5, 11}, {7, 0x7, 12}, {8, 0x4, 13},
      {8, 0x7, 14}, {9, 0x18, 15}, {10, 0x17, 16}, {10, 0x18, 17}, {10, 0x8, 18}, {11, 0x67, 19},
      {11, 0x68, 20}, {11, 0x6C, 21}, {11, 0x37, 22}, {11, 0x28, 23}, {11, 0x17, 24}, {11, 0x18, 25},
      {12, 0xCA, 26}, {12, 0xCB, 27}, {12, 0xCC, 28}, {12, 0xCD, 29}, {12, 0x68, 30}, {12, 0x69, 31},
      {12, 0x6A, 32}, {12, 0x6B, 33}, {12, 0xD2, 34}, {12, 0xD3, 35}, {12, 0xD4, 36}, {12, 0xD5, 37},
      {12, 0xD6, 38}, {12, 0xD7, 39}, {12, 0x6C, 40}, {12, 0x6D, 41}, {12, 0xDA, 42}, {12, 0xDB, 43},
      {12, 0x54, 44}, {12, 0x55, 45}, {12, 0x56, 46}, {12, 0x57, 47}, {12, 0x64, 48}, {12, 0x65, 49},
      {12, 0x52, 50}, {12, 0x53, 51}, {12, 0x24, 52}, {12, 0x37, 53}, {12, 0x38, 54}, {12, 0x27, 55},
      {12, 0x28, 56}, {12, 0x58, 57}, {12, 0x59, 58}, {12, 0x2B, 59}, {12, 0x2C, 60}, {12, 0x5A, 61},
      {12, 0x66, 62}, {12, 0x67, 63}, {10, 0xF, 64}, {12, 0xC8, 128}, {12, 0xC9, 192}, {12, 0x5B, 256},
      {12, 0x33, 320}, {12, 0x34, 384}, {12, 0x35, 448}, {13, 0x6C, 512}, {13, 0x6D, 576}, {13, 0x4A, 640},
      {13, 0x4B, 704}, {13, 0x4C, 768}, {13, 0x4D, 832}, {13, 0x72, 896}, {13, 0x73, 960}, {13, 0x74, 1024},
      {13, 0x75, 1088}, {13, 0x76, 1152}, {13, 0x77, 1216}, {13, 0x52, 1280}, {13, 0x53, 1344},
      {13, 0x54, 1408}, {13, 0x55, 1472}, {13, 0x5A, 1536}, {13, 0x5B, 1600}, {13, 0x64, 1664},
      {13, 0x65, 1728}, {11, 0x8, 1792}, {11, 0xC, 1856}, {11, 0xD, 1920}, {12, 0x12, 1984}, {12, 0x13, 2048},
      {12, 0x14, 2112}, {12, 0x15, 2176}, {12, 0x16, 2240}, {12, 0x17, 2304}, {12, 0x1C, 2368},
      {12, 0x1D, 2432}, {12, 0x1E, 2496}, {12, 0x1F, 2560}, {12, 0x1, -3}, {9, 0x1, -1}, {10, 0x1, -1},
      {11, 0x1, -1}, {13, 0x1, -3}, {14, 0x1, -3}, {15, 0x1, -3}, {16, 0x1, -3}, {17, 0x1, -3}, {18, 0x1, -3},
      {19, 0x1, -3}, {20, 0x1, -3}, {21, 0x1, -3}, {22, 0x1, -3}, {23, 0x1, -3}, {24, 0x1, -3}, {25, 0x1, -3},
      {26, 0x1, -3}, {27, 0x1, -3}, {28, 0x1, -3}, {29, 0x1, -3}, {30, 0x1, -3}, {31, 0x1, -3}, {32, 0x1, -3},
    },
};

namespace {

// Marks a node where no code ends. It lies just past the table indices 0 to 127, so it can't be
// mistaken for an entry.
constexpr int kInner = 128;
constexpr int kEntryEOL = 104;

// Value is the index of the table entry whose code ends here, not the run itself, so a decoder
// also finds the code's length. Children are indices into the same vector and therefore survive
// its growth.
struct TCCITTNode {
  std::int16_t Value = kInner;
  std::int32_t Child[2] = {0, 0};  // 0 = no child (the root is never a child)
};

struct TCCITTTrees {
  std::vector<TCCITTNode> Nodes[2];
};

// Readers load this pointer without the lock; building and freeing take gTreesLock.
std::atomic<TCCITTTrees*> gTrees{nullptr};
std::mutex gTreesLock;

// The caller holds gTreesLock. Each code is threaded from the root, most significant bit first,
// creating nodes where the path is new: white run 2 (length 4, code 0x7) follows children 0, 1, 1,
// 1 and its last node gets Value 2.
TCCITTTrees* BuildTreesLocked() {
  auto* t = new TCCITTTrees;  // owned by gTrees until IXCCITTFreeTrees
  for (int c = 0; c < 2; ++c) {
    auto& nodes = t->Nodes[c];
    nodes.reserve(512);
    nodes.emplace_back();  // root
    for (int e = 0; e < 128; ++e) {
      const TIXCCITTRunCode& rc = IXCCITTRunCodes[c][e];
      std::size_t n = 0;
      for (int i = rc.Len - 1; i >= 0; --i) {
        int bit = (rc.Code >> i) & 1;
        if (nodes[n].Child[bit] == 0) {
          // The size before the append is the index the new node will have, so the link must be
          // set first.
          nodes[n].Child[bit] = std::int32_t(nodes.size());
          nodes.emplace_back();
        }
        n = std::size_t(nodes[n].Child[bit]);
      }
      nodes[n].Value = std::int16_t(e);
    }
  }
  return t;
}

// Builds the trees on first use; after that one acquire load is enough. The pointer is good until
// IXCCITTFreeTrees runs.
const TCCITTTrees* Trees() {
  TCCITTTrees* t = gTrees.load(std::memory_order_acquire);
  if (t) return t;
  IXCCITTBuildTrees();
  return gTrees.load(std::memory_order_acquire);
}

/// 32 bits starting at bit Pos, the bit at Pos being the most significant; bytes
/// outside the data read as zero.
inline std::uint32_t Peek32(const std::uint8_t* In, std::int64_t InLen, std::int64_t Pos, int FillOrder) {
  std::int64_t byte = Pos >> 3;
  int shift = int(Pos & 7);
  std::uint64_t v = 0;
  // A window that starts inside a byte can touch five bytes (7 + 32 = 39 bits), so five are
  // gathered. This branch skips the bounds test per byte when they all lie within the data.
  if (byte >= 0 && byte + 5 <= InLen) {
    for (int i = 0; i < 5; ++i) {
      std::uint8_t b = In[byte + i];
      v = (v << 8) | (FillOrder == 2 ? tiffbits::Reverse[b] : b);
    }
  } else {
    for (int i = 0; i < 5; ++i) {
      std::int64_t k = byte + i;
      std::uint8_t b = (k >= 0 && k < InLen) ? In[k] : 0;
      v = (v << 8) | (FillOrder == 2 ? tiffbits::Reverse[b] : b);
    }
  }
  // Of the 40 bits gathered, the right shift drops the surplus at the end and the cast drops the
  // bits before Pos. At Pos 11, shift is 3: v moves right by 5 and the top 3 bits fall away.
  return std::uint32_t(v >> (8 - shift));
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
inline int GetBit(const std::uint8_t* Row, int x) { return (Row[x >> 3] >> (7 - (x & 7))) & 1; }

/// Clears the bits [s, e) (black in decoder rows).
void PaintBlack(std::uint8_t* Row, int s, int e) {
  if (s < 0) s = 0;
  if (e <= s) return;
  int sb = s >> 3, eb = (e - 1) >> 3;
  // smask covers s to the end of its byte, emask the start of the last byte up to e - 1. For s = 3
  // and e = 6 they are 0x1F and 0xFC; their common bits 0x1C are pixels 3, 4 and 5.
  std::uint8_t smask = std::uint8_t(0xFF >> (s & 7));
  std::uint8_t emask = std::uint8_t(0xFF << (7 - ((e - 1) & 7)));
  if (sb == eb) {
    Row[sb] &= std::uint8_t(~(smask & emask));
  } else {
    Row[sb] &= std::uint8_t(~smask);
    if (eb - sb > 1) std::memset(Row + sb + 1, 0, std::size_t(eb - sb - 1));
    Row[eb] &= std::uint8_t(~emask);
  }
}

// Widened before the addition, so a width near the int limit does not overflow.
inline std::size_t RowBytes(int Width) { return std::size_t((std::int64_t(Width) + 7) / 8); }

// ---- 2-D mode table ----------------------------------------------------------

struct TMode { int Len; std::uint32_t Code; };
// Searched in this order; the first code equal to the window's top bits wins.
constexpr TMode kModes[13] = {
    {12, 0x000}, {4, 0x1}, {3, 0x1}, {7, 0x2}, {6, 0x2}, {3, 0x2}, {1, 0x1},
    {3, 0x3},    {6, 0x3}, {7, 0x3}, {10, 0x0F}, {12, 0x00F}, {12, 0x001},
};
// These are indices into kModes. Indices 3 to 9 are the vertical modes, where index minus mV0 is
// the distance a1 - b1: 5 puts a1 one pixel left of b1, 9 three pixels right.
enum { mZero = 0, mPass = 1, mHoriz = 2, mV0 = 6, mUncomp2D = 10, mUncomp1D = 11, mEOL = 12 };

// Len receives the number of bits to consume. A window that matches no code is reported like a run
// of zeros, 12 bits long, so the caller still moves forward.
int MatchMode(std::uint32_t Window, int& Len) {
  for (int m = 0; m < 13; ++m) {
    if ((Window >> (32 - kModes[m].Len)) == kModes[m].Code) {
      Len = kModes[m].Len;
      return m;
    }
  }
  Len = 12;
  return mZero;
}

// ---- encoder bit writer ---------------------------------------------------------

class TBitWriter {
 public:
  // Takes up the unfinished byte of the previous row, so that rows can follow each other without
  // padding. The reserved size is just a starting capacity; the buffer grows when a row needs
  // more.
  TBitWriter(int Width, int FillOrder, int PendingBits, std::uint8_t PendingByte)
      : fFillOrder(FillOrder), fBits(PendingBits & 7), fByte(PendingByte) {
    fBuf.reserve(std::max<std::size_t>(4, std::size_t(Width / 8) * 12 + 1));
  }
  // Sends the low Len bits of Code, highest first. FillOrder decides from which end a byte fills:
  // code 0x7 with length 4 in an empty byte gives 0x70 normally and 0x0E with FillOrder 2.
  void Put(std::uint32_t Code, int Len) {
    for (int i = Len - 1; i >= 0; --i) {
      std::uint8_t bit = std::uint8_t((Code >> i) & 1);
      if (bit) fByte |= std::uint8_t(fFillOrder == 2 ? (1 << fBits) : (0x80 >> fBits));
      if (++fBits == 8) {
        fBuf.push_back(fByte);
        fByte = 0;
        fBits = 0;
      }
    }
  }
  void PutCode(int Colour, int Entry) {
    const TIXCCITTRunCode& rc = IXCCITTRunCodes[Colour][Entry];
    Put(rc.Code, rc.Len);
  }
  /// Make-up codes while the run is 64 or more, then the terminating code.
  void PutRun(int Colour, int Run) {
    while (Run >= 64) {
      if (Run <= 2560) {
        PutCode(Colour, 63 + Run / 64);
        Run -= (Run / 64) * 64;
      } else {
        PutCode(Colour, 103);
        Run -= 2560;
      }
    }
    PutCode(Colour, Run);
  }
  void PutEOL() { Put(1, 12); }
  /// Completes the pending byte with zero bits.
  void Align() {
    if (fBits > 0) {
      fBuf.push_back(fByte);
      fByte = 0;
      fBits = 0;
    }
  }
  /// Writes the full bytes; the partial byte stays pending.
  void Flush(TStream* Out, bool& Abort, int& PendingBits, std::uint8_t& PendingByte) {
    if (!fBuf.empty()) IXStreamWriteChecked(Out, Abort, fBuf.data(), int(fBuf.size()));
    fBuf.clear();
    PendingBits = fBits;
    PendingByte = fByte;
  }

 private:
  std::vector<std::uint8_t> fBuf;
  int fFillOrder;
  int fBits;
  std::uint8_t fByte;
};

// Encoder rows: 1 = black, so a white run ends at the first 1 bit.
void EncodeRuns1D(const std::uint8_t* Row, int Width, TBitWriter& W) {
  int x = 0, colour = 0;
  while (x < Width) {
    int next = IXCCITTFindColor(Row, x, Width, colour == 0 ? 1 : 0);
    W.PutRun(colour, next - x);
    x = next;
    colour ^= 1;
  }
}

// A distance b1 - a1 of -2, the change lying two pixels right of the reference, picks index 1: six
// bits, 000011. The order is the reverse of the vertical codes in kModes.
constexpr TMode kVertical[7] = {  // index b1 - a1 + 3
    {7, 0x3}, {6, 0x3}, {3, 0x3}, {1, 0x1}, {3, 0x2}, {6, 0x2}, {7, 0x2}};

/// First changing element right of a0 on Ref whose colour is the opposite of
/// Colour (pixel values: 1 = black).
int NextB1(const std::uint8_t* Ref, int a0, int Width, int Colour) {
  int x = a0 + 1;
  if (x >= Width) return Width;
  if (x > 0 && GetBit(Ref, x - 1) != Colour) x = IXCCITTFindColor(Ref, x, Width, Colour);
  return IXCCITTFindColor(Ref, x, Width, Colour ^ 1);
}

// Codes a row by the distance of its colour changes from those of the row above. In both rows 1 is
// black. a0 is the position coded so far, a1 the next change in Row, b1 and b2 the next two
// changes in Ref.
void EncodeRuns2D(const std::uint8_t* Row, const std::uint8_t* Ref, int Width, TBitWriter& W) {
  int a0 = 0, colour = 0;
  // The first searches include pixel 0, since the row notionally starts after a white pixel to its
  // left. Later searches begin at a0 + 1.
  int a1 = IXCCITTFindColor(Row, 0, Width, 1);
  int b1 = IXCCITTFindColor(Ref, 0, Width, 1);
  for (;;) {
    int b2 = b1 < Width ? IXCCITTFindColor(Ref, b1, Width, colour) : Width;
    // Pass mode: the reference run b1 to b2 ends before the next change here. The colour stays,
    // because no change has been coded. With b2 equal to a1 this does not apply.
    if (b2 < a1) {
      W.Put(0x1, 4);
      a0 = b2;
    } else if (a1 - b1 > 3 || b1 - a1 > 3) {
      // Horizontal mode: beyond three pixels no vertical code exists, so two whole runs are
      // written. After two runs the colour is the same again, hence no flip.
      int a2 = a1 < Width ? IXCCITTFindColor(Row, a1, Width, colour) : Width;
      W.Put(0x1, 3);
      W.PutRun(colour, a1 - a0);
      W.PutRun(colour ^ 1, a2 - a1);
      a0 = a2;
    } else {
      const TMode& v = kVertical[b1 - a1 + 3];
      W.Put(v.Code, v.Len);
      a0 = a1;
      colour ^= 1;
    }
    if (a0 >= Width) break;
    a1 = IXCCITTFindColor(Row, a0 + 1, Width, colour ^ 1);
    b1 = NextB1(Ref, a0, Width, colour);
  }
}

}  // namespace

// ---- trees -----------------------------------------------------------------------

void IXCCITTBuildTrees() {
  // The pointer is tested again under the lock, because another thread may have built the trees
  // meanwhile. The release store publishes the finished nodes together with the pointer.
  std::lock_guard<std::mutex> lock(gTreesLock);
  if (gTrees.load(std::memory_order_acquire)) return;
  gTrees.store(BuildTreesLocked(), std::memory_order_release);
}

// Decoding does not take the lock, so no row may be in the middle of decoding when this runs. A
// later decode builds the trees anew.
void IXCCITTFreeTrees() {
  std::lock_guard<std::mutex> lock(gTreesLock);
  delete gTrees.exchange(nullptr, std::memory_order_acq_rel);
}

// ---- decoding ----------------------------------------------------------------------

int IXCCITTDecodeRun(const std::uint8_t* In, std::int64_t InLen, std::int64_t Pos, int FillOrder, int Colour) {
  // Behind the data the result is entry 127, whose Run of -3 makes row decoders treat it as an end
  // of line and stop.
  if (Pos < 0 || (Pos >> 3) >= InLen) return 127;
  const std::vector<TCCITTNode>& nodes = Trees()->Nodes[Colour & 1];
  std::uint32_t w = Peek32(In, InLen, Pos, FillOrder);
  std::size_t n = 0;
  for (int step = 0; step < 32; ++step) {
    if (nodes[n].Value != kInner) return nodes[n].Value;
    std::int32_t c = nodes[n].Child[(w >> 31) & 1];
    if (c == 0) return kInner;
    n = std::size_t(c);
    w <<= 1;
  }
  // Reached after 32 steps, where the longest codes end.
  return nodes[n].Value;
}

// Decodes alternating runs from bit Pos into a row where 1 is white, and returns the bit position
// reached, which can lie past the data. Row needs (Width + 7) / 8 bytes; starting it all white
// means that just black runs are painted.
std::int64_t IXCCITTDecodeRow1D(std::uint8_t* Row, const std::uint8_t* In, std::int64_t InLen, int FillOrder,
                                std::int64_t Pos, int Width) {
  std::memset(Row, 0xFF, RowBytes(Width));
  int a0 = 0, colour = 0;
  std::int64_t rowStart = Pos;
  bool makeupPending = false;
  // A make-up code can fill the row by itself, yet its terminating code must still be consumed. At
  // width 1728, the code for 1728 is followed by the one for 0; stopping early would leave that to
  // the next row.
  while (a0 < Width || makeupPending) {
    int e = IXCCITTDecodeRun(In, InLen, Pos, FillOrder, colour);
    if (e == kInner) {
      // No code fits, as in a long stretch of zero fill, so one bit is skipped. rowStart moves
      // along, which keeps an end of line behind leading fill recognisable as standing before the
      // row.
      ++Pos;
      ++rowStart;
      continue;
    }
    const TIXCCITTRunCode& rc = IXCCITTRunCodes[colour][e];
    if (rc.Run == -3) {
      // The end of the data ends the row too, but leaves its undecoded part white.
      if ((Pos >> 3) >= InLen && Pos != rowStart) break;
      // An end of line before the first run belongs in front of this row and is skipped. rowStart
      // stays behind, so a second one ends the row.
      if (Pos == rowStart) {
        Pos += rc.Len;
        continue;
      }
      // An early end of line leaves the rest of the row in the colour that was due next.
      if (colour == 1) PaintBlack(Row, a0, Width);
      Pos += rc.Len;
      break;
    }
    Pos += rc.Len;
    // The short codes with Run -1 add no pixels and keep the colour; reading goes on until a
    // terminating code.
    if (rc.Run == -1) {
      makeupPending = true;
      continue;
    }
    if (colour == 1) PaintBlack(Row, a0, std::min<std::int64_t>(std::int64_t(a0) + rc.Run, Width));
    // Capping at Width + 1 keeps a long chain of make-up codes from overflowing a0.
    a0 = int(std::min<std::int64_t>(std::int64_t(a0) + rc.Run, std::int64_t(Width) + 1));
    // Entries below 64 are terminating codes and switch the colour; a make-up code leaves it for
    // the code that follows.
    if (e >= 64) {
      makeupPending = true;
    } else {
      makeupPending = false;
      colour ^= 1;
    }
  }
  return Pos;
}

std::int64_t IXCCITTDecodeRowMH(std::uint8_t* Row, const std::uint8_t* In, std::int64_t InLen, int FillOrder,
                                int Width) {
  std::int64_t p = IXCCITTDecodeRow1D(Row, In, InLen, FillOrder, 0, Width);
  // Rows of this kind start on byte boundaries, so the result counts whole bytes: 17 bits used
  // give 3.
  return (p + 7) / 8;
}

// RefLine holds the previous decoded row, 1 being white, and receives this one at the end; the
// caller passes the same buffer from row to row. Each turn of the loop takes at least one bit or
// leaves it, so damaged data cannot keep it running.
std::int64_t IXCCITTDecodeRow2D(std::uint8_t* Row, const std::uint8_t* In, std::int64_t InLen, bool EOLMode,
                                int FillOrder, std::int64_t Pos, std::uint8_t* RefLine, int Width) {
  const std::size_t bytes = RowBytes(Width);
  std::memset(Row, 0xFF, bytes);
  const std::int64_t end = InLen * 8;
  std::int64_t p = Pos;
  int a0 = -1, colour = 0;  // a0 = -1: the imaginary white pixel before the row
  bool firstCode = true;

  // Reads make-up codes and a terminating code of one colour; false (p unchanged
  // past the last complete run) when the data cannot complete a run.
  auto readRun = [&](int c, int& run) {
    std::int64_t q = p, total = 0;
    for (;;) {
      if (q >= end) return false;
      int e = IXCCITTDecodeRun(In, InLen, q, FillOrder, c);
      if (e == kInner) return false;
      const TIXCCITTRunCode& rc = IXCCITTRunCodes[c][e];
      if (rc.Run < 0) return false;
      q += rc.Len;
      // The cap holds the sum within int however many make-up codes follow each other.
      total = std::min<std::int64_t>(total + rc.Run, std::int64_t(1) << 30);
      if (e < 64) {
        p = q;
        run = int(total);
        return true;
      }
    }
  };

  while (a0 < Width && p < end) {
    const std::int64_t codeStart = p;
    int len = 0;
    int mode = MatchMode(Peek32(In, InLen, p, FillOrder), len);
    p += len;
    // Twelve zeros can be fill before an end of line. Everything up to and including the next 1
    // bit is consumed, and the whole is handled as one end of line.
    if (EOLMode && mode == mZero) {
      while (p < end) {
        int bit = int(Peek32(In, InLen, p, FillOrder) >> 31);
        ++p;
        if (bit) break;
      }
      mode = mEOL;
    }
    // b1 and b2 on the reference line; RefLine and Row use 1 = white.
    const int cur = colour == 0 ? 1 : 0, opp = cur ^ 1;
    auto findB1B2 = [&](int& b1, int& b2) {
      int x = std::max(a0 + 1, 0);
      if (x >= Width) {
        b1 = b2 = Width;
        return;
      }
      // The pixel left of the row counts as white. When the pixel before x differs from the
      // current colour, the search first goes to the next pixel of that colour, so b1 is a change
      // away from it, as in NextB1.
      int prev = x == 0 ? 1 : GetBit(RefLine, x - 1);
      if (prev != cur) x = IXCCITTFindColor(RefLine, x, Width, cur);
      b1 = IXCCITTFindColor(RefLine, x, Width, opp);
      b2 = b1 < Width ? IXCCITTFindColor(RefLine, b1, Width, cur) : Width;
    };

    if (mode == mPass) {
      int b1, b2;
      findB1B2(b1, b2);
      // The run continues under the reference run, so the stretch is painted but the colour is
      // kept.
      if (colour == 1) PaintBlack(Row, std::max(a0, 0), b2);
      a0 = b2;
    } else if (mode == mHoriz) {
      int r1 = 0, r2 = 0;
      // If either run cannot be completed, a0 stays where it is and decoding goes on with the bits
      // that follow.
      if (readRun(colour, r1) && readRun(colour ^ 1, r2)) {
        int x = std::max(a0, 0);
        // Both runs are clipped to what is left of the row. At x = 90 in a row of 100, a run of 30
        // counts as 10 and the second becomes 0.
        r1 = std::min(r1, Width - x);
        if (colour == 1) PaintBlack(Row, x, x + r1);
        x += r1;
        r2 = std::min(r2, Width - x);
        if (colour == 0) PaintBlack(Row, x, x + r2);
        a0 = x + r2;
      }
    } else if (mode >= 3 && mode <= 9) {
      int b1, b2;
      findB1B2(b1, b2);
      // Mode 8 gives b1 + 2. The sum may fall below 0 or beyond Width, which is why painting
      // limits both ends.
      int a1 = b1 + (mode - mV0);
      if (colour == 1) PaintBlack(Row, std::max(a0, 0), std::min(a1, Width));
      a0 = a1;
      colour ^= 1;
    } else if (mode == mUncomp2D || mode == mUncomp1D) {
      // T.4 uncompressed mode: n-1 white and a black pixel, five white, or an exit
      // with n-7 white pixels and the colour of the next run as a tag bit.
      a0 = std::max(a0, 0);
      while (a0 < Width && p < end) {
        std::uint32_t w = Peek32(In, InLen, p, FillOrder);
        // n counts the bits up to and including the first 1. 001 gives 3: two white pixels and a
        // black one. 000001 gives 6: five white. With n = 9 the mode ends after two white pixels,
        // and one more bit sets the colour.
        int n = std::countl_zero(w) + 1;
        if (n > 11) break;
        p += n;
        if (n <= 5) {
          a0 += n - 1;
          if (a0 < Width) PaintBlack(Row, a0, a0 + 1);
          ++a0;
        } else if (n == 6) {
          a0 += 5;
        } else {
          a0 += n - 7;
          int tag = int(Peek32(In, InLen, p, FillOrder) >> 31);
          ++p;
          colour = tag ? 1 : 0;
          break;
        }
      }
    } else if (mode == mEOL) {
      // An end of line in front of the row is followed by a tag bit: 1 means the row is coded
      // one-dimensionally, 0 that two-dimensional codes follow for this same row.
      if (firstCode) {
        int tag = int(Peek32(In, InLen, p, FillOrder) >> 31);
        ++p;
        if (tag == 1) {
          p = IXCCITTDecodeRow1D(Row, In, InLen, FillOrder, p, Width);
          break;
        }
      } else {
        if (colour == 1) PaintBlack(Row, std::max(a0, 0), Width);
        // The end of line is handed back, so that the next call finds it as its first code
        // together with its tag bit.
        p = codeStart;
        break;
      }
    }
    // mZero without EOL handling: its 12 bits are skipped.
    firstCode = false;
  }
  std::memcpy(RefLine, Row, bytes);
  return p;
}

// Returns the first position in [From, Count) whose pixel equals Value, or Count if there is none.
// Encoder and decoder both rely on it, with opposite meanings of 1.
int IXCCITTFindColor(const std::uint8_t* Row, int From, int Count, int Value) {
  if (From < 0) From = 0;
  if (From >= Count) return Count;
  const std::uint8_t skip = Value ? 0x00 : 0xFF;  // bytes that cannot hold the value
  int x = From;
  // Up to the byte boundary bit by bit.
  while ((x & 7) != 0 && x < Count) {
    if (GetBit(Row, x) == Value) return x;
    ++x;
  }
  if (x >= Count) return Count;
  const int lastByte = (Count - 1) >> 3;
  int b = x >> 3;
  const std::uint32_t skip32 = skip ? 0xFFFFFFFFu : 0u;
  // Four bytes are compared at once; as they must be all equal, byte order does not matter. The
  // last byte is left to the loops below, so nothing behind the row is read.
  while (b + 4 <= lastByte) {
    std::uint32_t w;
    std::memcpy(&w, Row + b, 4);
    if (w != skip32) break;
    b += 4;
  }
  while (b + 2 <= lastByte) {
    if (Row[b] != skip || Row[b + 1] != skip) break;
    b += 2;
  }
  while (b <= lastByte && Row[b] == skip) ++b;
  if (b > lastByte) return Count;
  // Inverting for Value 0 turns the pixel sought into a 1 bit. With byte 2 equal to 0xF7, the
  // inverse is 0x08, four leading zeros, position 20.
  std::uint8_t v = Value ? Row[b] : std::uint8_t(~Row[b]);
  int pos = b * 8 + std::countl_zero(v);
  // The last byte may contain matching padding bits behind the row; those count as not found.
  return pos < Count ? pos : Count;
}

// ---- encoding ------------------------------------------------------------------------

void IXCCITTEncodeRowMH(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort) {
  int bits = 0;
  std::uint8_t byte = 0;
  TBitWriter w(Width, FillOrder, 0, 0);
  EncodeRuns1D(Row, Width, w);
  w.Align();
  w.Flush(Out, Abort, bits, byte);
}

// Rows follow each other without padding through PendingBits and PendingByte. A null Row ends the
// data by padding and writing the last byte.
void IXCCITTEncodeRow1D(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                        int& PendingBits, std::uint8_t& PendingByte) {
  TBitWriter w(Width, FillOrder, PendingBits, PendingByte);
  if (Row == nullptr) {
    w.Align();
  } else {
    EncodeRuns1D(Row, Width, w);
  }
  w.Flush(Out, Abort, PendingBits, PendingByte);
}

void IXCCITTEncodeRowG31D(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                          int& PendingBits, std::uint8_t& PendingByte) {
  TBitWriter w(Width, FillOrder, PendingBits, PendingByte);
  if (Row == nullptr) {
    w.Align();
  } else {
    w.PutEOL();
    EncodeRuns1D(Row, Width, w);
  }
  w.Flush(Out, Abort, PendingBits, PendingByte);
}

// The first row after an empty RefLine is coded one-dimensionally with tag 1, later ones against
// RefLine with tag 0. A null Row writes a closing end of line and empties RefLine, so the next
// image starts afresh. Width must stay the same in between, because RefLine is sized at the first
// row.
void IXCCITTEncodeRowG3(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                        std::vector<std::uint8_t>& RefLine, int& PendingBits, std::uint8_t& PendingByte) {
  TBitWriter w(Width, FillOrder, PendingBits, PendingByte);
  if (Row == nullptr) {
    w.PutEOL();
    w.Align();
    RefLine.clear();
    RefLine.shrink_to_fit();
  } else {
    const std::size_t bytes = RowBytes(Width);
    w.PutEOL();
    if (RefLine.empty()) {
      w.Put(1, 1);
      EncodeRuns1D(Row, Width, w);
      // At least one byte is kept even for width 0, since an empty RefLine would mark the next row
      // as a first one.
      RefLine.assign(std::max<std::size_t>(bytes, 1), 0);
    } else {
      w.Put(0, 1);
      EncodeRuns2D(Row, RefLine.data(), Width, w);
    }
    std::memcpy(RefLine.data(), Row, bytes);
  }
  w.Flush(Out, Abort, PendingBits, PendingByte);
}

void IXCCITTEncodeRowG4(const std::uint8_t* Row, int Width, TStream* Out, int FillOrder, bool& Abort,
                        std::vector<std::uint8_t>& RefLine, int& PendingBits, std::uint8_t& PendingByte) {
  TBitWriter w(Width, FillOrder, PendingBits, PendingByte);
  if (Row == nullptr) {
    // Two end-of-line codes in a row close Group 4 data; the rows themselves carry none.
    w.PutEOL();
    w.PutEOL();
    w.Align();
    RefLine.clear();
    RefLine.shrink_to_fit();
  } else {
    const std::size_t bytes = RowBytes(Width);
    // The first row is coded against an imaginary white row, which is all zeros here because 1 is
    // black in encoder rows.
    if (RefLine.empty()) RefLine.assign(std::max<std::size_t>(bytes, 1), 0);
    EncodeRuns2D(Row, RefLine.data(), Width, w);
    std::memcpy(RefLine.data(), Row, bytes);
  }
  w.Flush(Out, Abort, PendingBits, PendingByte);
}
