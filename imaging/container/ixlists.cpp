/*
 * Holds the containers and small helpers that the imaging code shares. THash1 keeps a lone key
 * directly in its slot and turns the slot into a linked chain once a second key lands there.
 * TIXList treats records as raw bytes of fItemSize each, so its adding, inserting and searching
 * work by memcpy and memcmp, while TIXByteArray grows and shrinks with one spare block in reserve.
 * The stream functions put a 32-bit little-endian length or count before the data, and the readers
 * check string lengths against the rest of the stream before allocating. The remaining functions
 * are stateless bit, rounding and rectangle arithmetic.
 */
#include "imaging/container/ixlists.h"

#include <cmath>
#include <cstring>

#include "platform/text.h"

// ---- THash1 -----------------------------------------------------------------------------------

THash1::THash1(int Hbits) : fHbits(Hbits), fHdim(1 << Hbits) {
  // The table size is a power of two, so masking with fHdim - 1 picks the slot: Hbits 4 gives 16
  // slots, and the keys 3 and 19 share slot 3. In fMainKeysUse 0 marks an empty slot, 1 a key
  // stored in place and 2 a pointer to a chain.
  fMainKeys.assign(std::size_t(fHdim), 0);
  fMainKeysUse.assign(std::size_t(fHdim), 0);
  fMainKeysValue.assign(std::size_t(fHdim), 0);
}

THash1::~THash1() {
  for (int i = 0; i < fHdim; ++i) {
    // Only slots in state 2 own heap items. In state 1 the same field holds a plain key and must
    // not be read as a pointer.
    if (fMainKeysUse[std::size_t(i)] != 2) continue;
    auto* it = reinterpret_cast<THash1Item*>(fMainKeys[std::size_t(i)]);
    while (it) {
      THash1Item* next = it->nextitem;
      delete it;
      it = next;
    }
  }
}

// The value of kk lies in item ptr2 when that is set, otherwise in slot ptr1. A pair with a null
// ptr2 holds only until another key enters the same slot, because the stored value then moves into
// a chain item and the key has to be looked up again.
bool THash1::Insert2(std::int32_t kk, int& ptr1, THash1Item*& ptr2) {
  ptr2 = nullptr;
  // The unsigned casts give negative keys a valid slot too: with 16 slots, -1 goes to slot 15.
  ptr1 = int(std::uint32_t(kk) & std::uint32_t(fHdim - 1));
  const auto s = std::size_t(ptr1);
  switch (fMainKeysUse[s]) {
    case 0:
      fMainKeys[s] = kk;
      fMainKeysUse[s] = 1;
      ++nkeys;
      return true;
    case 1: {
      if (std::int32_t(fMainKeys[s]) == kk) return false;
      // The key already in the slot moves with its value into the first item, and kk follows with
      // value 0. Both items are allocated before the slot changes, so a failed allocation leaves
      // the table as it was.
      auto first = std::make_unique<THash1Item>();
      first->key = std::int32_t(fMainKeys[s]);
      first->value = fMainKeysValue[s];
      auto second = std::make_unique<THash1Item>();
      second->key = kk;
      ptr2 = second.get();
      first->nextitem = second.release();
      fMainKeys[s] = reinterpret_cast<std::intptr_t>(first.release());
      fMainKeysUse[s] = 2;
      ++nkeys;
      return true;
    }
    default: {
      auto* it = reinterpret_cast<THash1Item*>(fMainKeys[s]);
      for (;;) {
        if (it->key == kk) {
          ptr2 = it;
          return false;
        }
        if (!it->nextitem) break;
        it = it->nextitem;
      }
      // The loop stopped at the last item, so the new key goes to the end of the chain.
      auto added = std::make_unique<THash1Item>();
      added->key = kk;
      ptr2 = added.get();
      it->nextitem = added.release();
      ++nkeys;
      return true;
    }
  }
}

bool THash1::Insert(std::int32_t kk) {
  int p1;
  THash1Item* p2;
  return Insert2(kk, p1, p2);
}

bool THash1::KeyPresent(std::int32_t kk) const {
  const auto s = std::size_t(std::uint32_t(kk) & std::uint32_t(fHdim - 1));
  if (fMainKeysUse[s] == 1) return std::int32_t(fMainKeys[s]) == kk;
  if (fMainKeysUse[s] == 2)
    for (auto* it = reinterpret_cast<THash1Item*>(fMainKeys[s]); it; it = it->nextitem)
      if (it->key == kk) return true;
  return false;
}

void THash1::SetValue(int ptr1, THash1Item* ptr2, std::int32_t Value) {
  if (ptr2) ptr2->value = Value;
  else fMainKeysValue[std::size_t(ptr1)] = Value;
}

std::int32_t THash1::GetValue(int ptr1, THash1Item* ptr2) const {
  return ptr2 ? ptr2->value : fMainKeysValue[std::size_t(ptr1)];
}

bool THash1::IterateBegin() {
  // Starts one before the first slot because IterateNext increments before it looks.
  fIteratePtr1 = -1;
  fIteratePtr2 = nullptr;
  return IterateNext();
}

// Finishes the current chain before moving to the next used slot. IterateGetValue may be called
// only after a true result; at the end fIteratePtr1 equals fHdim, one past the last slot.
bool THash1::IterateNext() {
  if (fIteratePtr2) {
    fIteratePtr2 = fIteratePtr2->nextitem;
    if (fIteratePtr2) return true;
  }
  while (++fIteratePtr1 < fHdim) {
    const auto s = std::size_t(fIteratePtr1);
    if (fMainKeysUse[s] == 1) {
      fIteratePtr2 = nullptr;
      return true;
    }
    if (fMainKeysUse[s] == 2) {
      fIteratePtr2 = reinterpret_cast<THash1Item*>(fMainKeys[s]);
      return true;
    }
  }
  return false;
}

std::int32_t THash1::IterateGetValue() const {
  if (fIteratePtr2) return fIteratePtr2->value;
  return fMainKeysValue[std::size_t(fIteratePtr1)];
}

// ---- TIXList -------------------------------------------------------------------------------------

TIXList::TIXList(TIXListCurrentValueEvent OnGetCurrentValue, TIXListCurrentValueEvent OnSetCurrentValue)
    : fOnGetCurrentValue(std::move(OnGetCurrentValue)), fOnSetCurrentValue(std::move(OnSetCurrentValue)) {
  TIXList::Clear();
}

void TIXList::Clear() {
  fCapacity = 0;
  fCount = 0;
  fData.reset();
  fChanged = 0;
}

// Growth at least doubles the capacity, so going from 4 to 5 items reserves 8. Shrinking keeps the
// buffer, and items gained by growing hold indeterminate bytes until they are written.
void TIXList::SetCount(int Value) {
  if (Value < 0) Value = 0;
  if (fCapacity < Value) {
    const int cap = std::max(fCapacity * 2, Value);
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::size_t(cap) * std::size_t(fItemSize) + 1]);
    const int keep = std::min(fCount, Value);
    if (keep > 0) std::memcpy(data.get(), fData.get(), std::size_t(keep) * std::size_t(fItemSize));
    fData = std::move(data);
    fCapacity = cap;
  }
  fCount = Value;
  fChanged |= ixlItems;
}

// Rebuilds the buffer at the exact new size, so no spare capacity remains and the next added item
// reallocates. An index out of range is ignored.
void TIXList::Delete(int idx) {
  if (idx < 0 || idx >= fCount) return;
  const auto sz = std::size_t(fItemSize);
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::size_t(fCount - 1) * sz + 1]);
  if (idx > 0) std::memcpy(data.get(), fData.get(), std::size_t(idx) * sz);
  if (idx < fCount - 1) std::memcpy(data.get() + std::size_t(idx) * sz, fData.get() + std::size_t(idx + 1) * sz, std::size_t(fCount - 1 - idx) * sz);
  fData = std::move(data);
  fCount -= 1;
  fCapacity = fCount;
  fChanged |= ixlItems;
}

// Takes over the record size and the change flags as well as the items, but keeps this list's own
// event handlers.
void TIXList::Assign(const TIXList* Source) {
  if (!Source || Source == this) return;
  fCount = Source->fCount;
  fItemSize = Source->fItemSize;
  fChanged = Source->fChanged;
  const std::size_t bytes = std::size_t(fCount) * std::size_t(fItemSize);
  fData.reset(new std::uint8_t[bytes + 1]);
  if (bytes) std::memcpy(fData.get(), Source->fData.get(), bytes);
  fCapacity = fCount;
}

// Item must not point into this list, since SetCount may free the old buffer before the copy is
// made.
int TIXList::AddItem(const void* Item) {
  SetCount(fCount + 1);
  std::memcpy(GetItemPtr(fCount - 1), Item, std::size_t(fItemSize));
  fChanged |= ixlItems;
  return fCount - 1;
}

// An index at or past the end appends and a negative one inserts at the front. The new buffer is
// filled in three parts: the items before idx, the new item, then the rest one place further on.
void TIXList::InsertItem(int idx, const void* Item) {
  if (idx >= fCount) {
    AddItem(Item);
    return;
  }
  if (idx < 0) idx = 0;
  const auto sz = std::size_t(fItemSize);
  std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::size_t(fCount + 1) * sz + 1]);
  if (idx > 0) std::memcpy(data.get(), fData.get(), std::size_t(idx) * sz);
  std::memcpy(data.get() + std::size_t(idx) * sz, Item, sz);
  std::memcpy(data.get() + std::size_t(idx + 1) * sz, fData.get() + std::size_t(idx) * sz, std::size_t(fCount - idx) * sz);
  fData = std::move(data);
  fCount += 1;
  fCapacity = fCount;
  fChanged |= ixlItems;
}

// Compares raw bytes, so padding inside a record counts too and has to be set consistently by the
// caller.
int TIXList::IndexOfItem(const void* Item) const {
  for (int i = 0; i < fCount; ++i)
    if (std::memcmp(GetItemPtr(i), Item, std::size_t(fItemSize)) == 0) return i;
  return -1;
}

void TIXList::SetItemData(int idx, const void* Item) {
  if (idx < 0 || idx >= fCount) return;
  std::memcpy(GetItemPtr(idx), Item, std::size_t(fItemSize));
  fChanged |= ixlItems;
}

void TIXList::DoGetCurrentValue(void* Value) {
  if (fOnGetCurrentValue) fOnGetCurrentValue(this, Value);
}

void TIXList::DoSetCurrentValue(void* Value) {
  if (fOnSetCurrentValue) fOnSetCurrentValue(this, Value);
}

// The base class starts with a record size of 0, so the size has to be set here, before any item
// is added.
TIXRecordList::TIXRecordList(int RecordSize) : TIXList(nullptr, nullptr) { fItemSize = RecordSize; }

// ---- TIXByteArray ----------------------------------------------------------------------------------

TIXByteArray::TIXByteArray(int InitBlockSize)
    : fRSize(InitBlockSize), fBlockSize(InitBlockSize), fData(new std::uint8_t[std::size_t(std::max(InitBlockSize, 1))]) {}

void TIXByteArray::AddByte(std::uint8_t v) {
  SetSize(fSize + 1);
  fData[std::size_t(fSize - 1)] = v;
}

// Returns to a single block of the current block size, which is where a changed SetBlockSize takes
// full effect.
void TIXByteArray::Clear() {
  fData.reset(new std::uint8_t[std::size_t(std::max(fBlockSize, 1))]);
  fSize = 0;
  fRSize = fBlockSize;
}

// Reallocates only when the reserve is too small or exceeds the need by more than one block. With
// a block of 100, growing from 100 to 101 bytes reserves 201; shrinking to 150 then keeps that
// buffer, while shrinking to 50 replaces it with one of 150.
void TIXByteArray::SetSize(int Value) {
  if (Value < 0) Value = 0;
  if (Value > fSize) {
    if (Value > fRSize) {
      const int reserve = Value + fBlockSize;
      std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::size_t(reserve)]);
      if (fSize) std::memcpy(data.get(), fData.get(), std::size_t(fSize));
      fData = std::move(data);
      fRSize = reserve;
    }
  } else if (Value < fRSize - fBlockSize) {
    const int reserve = Value + fBlockSize;
    std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::size_t(std::max(reserve, 1))]);
    if (Value) std::memcpy(data.get(), fData.get(), std::size_t(Value));
    fData = std::move(data);
    fRSize = reserve;
  }
  fSize = Value;
}

// Grows by the full Count so that Read can write straight into the buffer, then trims to what
// arrived. A short read is reported by the result, not by an exception.
int TIXByteArray::AppendFromStream(TStream* Stream, int Count) {
  if (Count <= 0) return 0;
  const int old = fSize;
  SetSize(fSize + Count);
  const int got = std::max(0, Stream->Read(fData.get() + old, Count));
  SetSize(old + got);
  return got;
}

// ---- stream strings --------------------------------------------------------------------------------

namespace {
// Splits the number by shifts, so the stored order does not depend on the processor.
void WriteLen(TStream* s, std::int32_t n) {
  std::uint8_t b[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
  s->WriteBuffer(b, 4);
}
std::int32_t ReadLen(TStream* s) {
  std::uint8_t b[4];
  s->ReadBuffer(b, 4);
  return std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                      (std::uint32_t(b[3]) << 24));
}
}  // namespace

void IXStreamWriteAnsiString(TStream* Stream, const std::string& Text) {
  WriteLen(Stream, std::int32_t(Text.size()));
  if (!Text.empty()) Stream->WriteBuffer(Text.data(), std::int32_t(Text.size()));
}

std::string IXStreamReadAnsiString(TStream* Stream) {
  const std::int32_t n = ReadLen(Stream);
  if (n <= 0) return {};
  // Never believe a length beyond what the stream still holds.
  if (n > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
  std::string s(std::size_t(n), '\0');
  Stream->ReadBuffer(s.data(), n);
  return s;
}

void IXStreamWriteWideString(TStream* Stream, const std::string& Text) {
  std::u16string w = plat::to_utf16(Text);
  // The prefix counts UTF-16 units, not bytes: a character outside the basic plane counts as 2 and
  // takes 4 bytes.
  WriteLen(Stream, std::int32_t(w.size()));
  std::string bytes;
  bytes.reserve(w.size() * 2);
  for (char16_t c : w) {
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
}

std::string IXStreamReadWideString(TStream* Stream) {
  const std::int32_t n = ReadLen(Stream);
  if (n <= 0) return {};
  // Widened to 64 bits because twice a large unit count would overflow 32.
  if (std::int64_t(n) * 2 > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
  std::string bytes(std::size_t(n) * 2, '\0');
  Stream->ReadBuffer(bytes.data(), n * 2);
  std::u16string w(std::size_t(n), u'\0');
  for (std::size_t i = 0; i < w.size(); ++i)
    w[i] = char16_t(std::uint8_t(bytes[i * 2]) | (std::uint8_t(bytes[i * 2 + 1]) << 8));
  return plat::to_utf8(w);
}

void IXStreamWriteStringList(TStream* Stream, const std::vector<std::string>& List) {
  WriteLen(Stream, std::int32_t(List.size()));
  for (const std::string& s : List) IXStreamWriteAnsiString(Stream, s);
}

void IXStreamReadStringList(TStream* Stream, std::vector<std::string>& List) {
  List.clear();
  const std::int32_t n = ReadLen(Stream);
  // A zero or negative count leaves the list empty. Nothing is reserved from the count, so a count
  // that is too large ends in a read error instead of a huge allocation.
  for (std::int32_t i = 0; i < n; ++i) List.push_back(IXStreamReadAnsiString(Stream));
}

// ---- bits and rectangles ---------------------------------------------------------------------------------

int IXBitMaskWidth(std::uint32_t Mask) {
  // Start 31 covers a mask with only the top bit, which the loop does not test. Only the lowest
  // run of set bits is counted: 0x7E0 starts at bit 5 and gives 6, 0x5 gives 1 and 0 gives 0.
  int start = 31;
  for (int i = 0; i <= 30; ++i)
    if (Mask & (1u << i)) {
      start = i;
      break;
    }
  int n = 0;
  for (int i = start; i < 32 && (Mask & (1u << i)); ++i) ++n;
  return n;
}

// Zero is answered first because __builtin_clz is undefined for it. For 5 the highest bit is 2 and
// other bits are set, so the result is 3; 8 is a power of two and also gives 3.
int IXCeilLog2(std::uint32_t Value) {
  if (Value == 0) return -1;
  int hi = 31 - __builtin_clz(Value);
  return (Value & (Value - 1)) == 0 ? hi : hi + 1;
}

namespace {
// Bit b of the index becomes bit 7 - b of the entry, so entry 6 (bits 1 and 2) is 0x60.
struct BitReverseTable {
  std::uint8_t t[256];
  BitReverseTable() {
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) r |= 0x80 >> b;
      t[i] = std::uint8_t(r);
    }
  }
};
const BitReverseTable kReverse;
}  // namespace

void IXReverseByteBits(std::uint8_t& b) { b = kReverse.t[b]; }

// Reverses the bytes, then swaps neighbouring bits, pairs and nibbles inside each. The value 1
// passes through 0x01000000, 0x02000000 and 0x08000000 to 0x80000000.
void IXReverseBits32(std::uint32_t& v) {
  v = __builtin_bswap32(v);
  v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
  v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
  v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
}

// Count is the number of 16-bit values, not of bytes.
void IXSwap16Buffer(void* Buffer, int Count) {
  auto* p = static_cast<std::uint8_t*>(Buffer);
  for (int i = 0; i < Count; ++i) std::swap(p[i * 2], p[i * 2 + 1]);
}

// trunc rounds toward zero, so a negative fraction needs one more step down: -2.5 gives -2 and
// then -3, while -2.0 stays -2.
int IXFloor(double x) {
  double t = std::trunc(x);
  return int(t) - ((x - t) < 0 ? 1 : 0);
}

// The first rectangle may have its corners in any order, but the second must be ordered. Edges are
// inclusive, so rectangles that only touch overlap.
bool IXRectsOverlap(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
  return !(std::max(ax1, ax2) < bx1 || std::min(ax1, ax2) > bx2 || std::max(ay1, ay2) < by1 ||
           std::min(ay1, ay2) > by2);
}

// Returns 2 when the second rectangle lies within the first, 1 when an edge of the first cuts off
// part of it, and 0 otherwise. With the first at 0..10 both ways, a second at x 5..15, y 2..4 has
// its left side inside and its right side outside, which gives 1.
int IXRectInclusion(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
  if (ax1 > ax2) std::swap(ax1, ax2);
  if (ay1 > ay2) std::swap(ay1, ay2);
  const bool L = bx1 >= ax1 && bx1 <= ax2, R = bx2 >= ax1 && bx2 <= ax2;
  const bool T = by1 >= ay1 && by1 <= ay2, B = by2 >= ay1 && by2 <= ay2;
  if ((L != R && (T || B)) || ((L || R) && T != B)) return 1;
  if (L && R && T && B) return 2;
  return 0;
}
