#pragma once
/// General pieces the imaging units share: an integer hash, growable record and
/// byte arrays, the stream string formats and bit, byte-order and rectangle helpers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixvcl.h"

class THash1Item {
 public:
  std::int32_t key = 0;
  THash1Item* nextitem = nullptr;
  std::int32_t value = 0;
};

/// Integer-key hash with chained overflow; a key's slot is its low Hbits bits.
class THash1 {
 public:
  explicit THash1(int Hbits);
  ~THash1();
  THash1(const THash1&) = delete;
  THash1& operator=(const THash1&) = delete;

  /// True when kk was added; ptr1 / ptr2 locate its value either way.
  bool Insert2(std::int32_t kk, int& ptr1, THash1Item*& ptr2);
  bool Insert(std::int32_t kk);
  bool KeyPresent(std::int32_t kk) const;
  void SetValue(int ptr1, THash1Item* ptr2, std::int32_t Value);
  std::int32_t GetValue(int ptr1, THash1Item* ptr2) const;
  bool IterateBegin();
  bool IterateNext();
  std::int32_t IterateGetValue() const;

  std::int32_t nkeys = 0;

 private:
  std::vector<std::intptr_t> fMainKeys;  // the key itself, or the chain's first item
  std::vector<std::uint8_t> fMainKeysUse;
  std::vector<std::int32_t> fMainKeysValue;
  int fHbits;
  int fHdim;
  int fIteratePtr1 = -1;
  THash1Item* fIteratePtr2 = nullptr;
};

enum TIXListChange : std::uint8_t { ixlItems = 1, ixlRange = 2, ixlCurrentValue = 4 };
using TIXListChanges = std::uint8_t;
class TIXList;
using TIXListCurrentValueEvent = std::function<void(TIXList* Sender, void* Value)>;

/// Growable array of fixed-size records.
class TIXList {
 public:
  TIXList(TIXListCurrentValueEvent OnGetCurrentValue = nullptr, TIXListCurrentValueEvent OnSetCurrentValue = nullptr);
  virtual ~TIXList() = default;
  TIXList(const TIXList&) = delete;
  TIXList& operator=(const TIXList&) = delete;

  virtual void SetCount(int Value);
  virtual void Delete(int idx);
  virtual void Clear();
  virtual void Assign(const TIXList* Source);

  int Count() const { return fCount; }
  int Capacity() const { return fCapacity; }
  int ItemSize() const { return fItemSize; }
  TIXListChanges Changed() const { return fChanged; }
  void SetChanged(TIXListChanges Value) { fChanged = Value; }

 protected:
  int AddItem(const void* Item);
  void InsertItem(int idx, const void* Item);
  int IndexOfItem(const void* Item) const;
  std::uint8_t* GetItemPtr(int idx) const { return fData.get() + std::size_t(idx) * std::size_t(fItemSize); }
  void SetItemData(int idx, const void* Item);
  void DoGetCurrentValue(void* Value);
  void DoSetCurrentValue(void* Value);

  int fCapacity = 0;
  int fCount = 0;
  TIXListCurrentValueEvent fOnGetCurrentValue;
  TIXListCurrentValueEvent fOnSetCurrentValue;
  int fItemSize = 0;
  std::unique_ptr<std::uint8_t[]> fData;
  TIXListChanges fChanged = 0;
};

class TIXRecordList : public TIXList {
 public:
  explicit TIXRecordList(int RecordSize);
  static std::unique_ptr<TIXRecordList> CreateList(int RecordSize) { return std::make_unique<TIXRecordList>(RecordSize); }
  int Add(const void* Item) { return AddItem(Item); }
  void Insert(int idx, const void* Item) { InsertItem(idx, Item); }
  int IndexOf(const void* Item) const { return IndexOfItem(Item); }
  /// No bounds check.
  void* GetItem(int idx) const { return GetItemPtr(idx); }
  void SetItem(int idx, const void* Item) { SetItemData(idx, Item); }
};

/// Growable byte buffer.
class TIXByteArray {
 public:
  explicit TIXByteArray(int InitBlockSize);
  TIXByteArray(const TIXByteArray&) = delete;
  TIXByteArray& operator=(const TIXByteArray&) = delete;
  void AddByte(std::uint8_t v);
  void Clear();
  void SetSize(int Value);
  int Size() const { return fSize; }
  int Reserved() const { return fRSize; }
  int BlockSize() const { return fBlockSize; }
  void SetBlockSize(int Value) { fBlockSize = Value; }
  int AppendFromStream(TStream* Stream, int Count);
  std::uint8_t* Data() const { return fData.get(); }

 private:
  int fSize = 0;
  int fRSize = 0;
  int fBlockSize = 0;
  std::unique_ptr<std::uint8_t[]> fData;
};

/// Length (32-bit LE) then the bytes; nothing is validated on reading beyond the stream's own errors.
void IXStreamWriteAnsiString(TStream* Stream, const std::string& Text);
std::string IXStreamReadAnsiString(TStream* Stream);
/// Length in UTF-16 units, then UTF-16LE; the text is UTF-8 in memory.
void IXStreamWriteWideString(TStream* Stream, const std::string& Text);
std::string IXStreamReadWideString(TStream* Stream);
void IXStreamWriteStringList(TStream* Stream, const std::vector<std::string>& List);
void IXStreamReadStringList(TStream* Stream, std::vector<std::string>& List);

int IXBitMaskWidth(std::uint32_t Mask);
int IXCeilLog2(std::uint32_t Value);
void IXReverseByteBits(std::uint8_t& b);
void IXReverseBits32(std::uint32_t& v);
inline std::uint16_t IXSwap16(std::uint16_t v) { return std::uint16_t((v >> 8) | (v << 8)); }
void IXSwap16Buffer(void* Buffer, int Count);
inline std::uint32_t IXSwap32(std::uint32_t v) { return __builtin_bswap32(v); }
int IXFloor(double x);
bool IXRectsOverlap(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2);
int IXRectInclusion(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2);
inline bool IXPointInRect(int x, int y, int left, int top, int right, int bottom) {
  return left <= x && x <= right && top <= y && y <= bottom;
}
