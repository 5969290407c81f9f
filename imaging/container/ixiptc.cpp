/*
 * Keeps an ordered list of IPTC datasets and converts it to and from two byte forms. The stream
 * form stores full 32-bit numbers and lengths and brings back every item, empty ones included. The
 * standard form is the tagged IPTC layout, bare or wrapped in a Photoshop resource, and leaves
 * some items out when written. Editing methods mark the list as changed, while reading the
 * standard form marks it unchanged, even when that fails.
 */
#include "imaging/container/ixiptc.h"

#include <cstdlib>
#include <cstring>

#include "imaging/container/ixstoredint.h"

namespace {

// Overwrites four bytes that must already exist; it does not grow the vector.
void PutBE32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
  v[at] = std::uint8_t(x >> 24);
  v[at + 1] = std::uint8_t(x >> 16);
  v[at + 2] = std::uint8_t(x >> 8);
  v[at + 3] = std::uint8_t(x);
}

std::uint32_t GetBE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

constexpr std::uint8_t IPTCTag = 0x1C;
const char PhotoshopId[] = "Photoshop 3.0";           // 13 letters, then a zero byte
const std::uint8_t IPTCResource[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};

}  // namespace

int TIXIPTCInfoList::AddStringItem(std::int32_t ARecordNumber, std::int32_t ADataSet, const std::string& Value) {
  return AddBufferItem(ARecordNumber, ADataSet, Value.data(), std::int32_t(Value.size()));
}

// A null buffer or a length of 0 or less still adds an item, with empty data. Returns the index of
// the new item.
int TIXIPTCInfoList::AddBufferItem(std::int32_t ARecordNumber, std::int32_t ADataSet, const void* Buffer,
                                   std::int32_t BufferLength) {
  TItem it{ARecordNumber, ADataSet, {}};
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  if (p && BufferLength > 0) it.Data.assign(p, p + BufferLength);
  fItems.push_back(std::move(it));
  fUserChanged = true;
  return Count() - 1;
}

void TIXIPTCInfoList::InsertStringItem(int idx, std::int32_t ARecordNumber, std::int32_t ADataSet,
                                       const std::string& Value) {
  // An index equal to Count() is allowed and appends.
  if (idx < 0 || idx > Count()) throw EListError("List index out of bounds (" + std::to_string(idx) + ")");
  fItems.insert(fItems.begin() + idx, TItem{ARecordNumber, ADataSet, {Value.begin(), Value.end()}});
  fUserChanged = true;
}

void TIXIPTCInfoList::Clear() {
  fItems.clear();
  fUserChanged = true;
}

int TIXIPTCInfoList::IndexOf(std::int32_t ARecordNumber, std::int32_t ADataSet) const {
  for (int i = 0; i < Count(); ++i)
    if (fItems[i].RecordNumber == ARecordNumber && fItems[i].DataSet == ADataSet) return i;
  return -1;
}

// The index is not checked and must be within 0 to Count() - 1; the items behind it move down by
// one.
void TIXIPTCInfoList::DeleteItem(int idx) {
  fItems.erase(fItems.begin() + idx);
  fUserChanged = true;
}

void TIXIPTCInfoList::Assign(const TIXIPTCInfoList* Source) {
  if (!Source) return;
  // Assigning the list to itself copies nothing but still marks it changed.
  if (Source != this) fItems = Source->fItems;
  fUserChanged = true;
}

// The pointer goes into the item's own storage, so it lasts only until the item or the list is
// changed. Take the length from GetItemLength, as the data has no terminator.
const std::uint8_t* TIXIPTCInfoList::GetItemData(int idx) const {
  if (idx < 0 || idx >= Count()) return nullptr;
  return fItems[idx].Data.data();
}

std::int32_t TIXIPTCInfoList::GetItemLength(int idx) const {
  if (idx < 0 || idx >= Count()) return 0;
  return std::int32_t(fItems[idx].Data.size());
}

std::string TIXIPTCInfoList::GetStrings(int idx) const {
  if (idx < 0 || idx >= Count()) return {};
  return std::string(fItems[idx].Data.begin(), fItems[idx].Data.end());
}

void TIXIPTCInfoList::SetStrings(int idx, const std::string& Value) {
  fItems[idx].Data.assign(Value.begin(), Value.end());
  fUserChanged = true;
}

void TIXIPTCInfoList::SetRecordNumber(int idx, std::int32_t Value) {
  fItems[idx].RecordNumber = Value;
  fUserChanged = true;
}

void TIXIPTCInfoList::SetDataSet(int idx, std::int32_t Value) {
  fItems[idx].DataSet = Value;
  fUserChanged = true;
}

void TIXIPTCInfoList::SaveToStream(TStream* Stream) const {
  IXWriteInt32LE(Stream, 0);
  IXWriteInt32LE(Stream, Count());
  for (const TItem& it : fItems) {
    IXWriteInt32LE(Stream, it.RecordNumber);
    IXWriteInt32LE(Stream, it.DataSet);
    IXWriteInt32LE(Stream, std::int32_t(it.Data.size()));
    if (!it.Data.empty()) Stream->WriteBuffer(it.Data.data(), std::int32_t(it.Data.size()));
  }
}

void TIXIPTCInfoList::LoadFromStream(TStream* Stream) {
  fItems.clear();
  fUserChanged = true;
  // The leading number, written as 0, is read only to step over it.
  IXReadInt32LE(Stream);
  const std::int32_t count = IXReadInt32LE(Stream);
  if (count < 0) throw EReadError("Stream read error");
  for (std::int32_t i = 0; i < count; ++i) {
    TItem it;
    it.RecordNumber = IXReadInt32LE(Stream);
    it.DataSet = IXReadInt32LE(Stream);
    const std::int32_t len = IXReadInt32LE(Stream);
    // Checked before the resize, so a damaged length cannot cause a large allocation. Items read
    // before the error stay in the list.
    if (len < 0 || len > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
    it.Data.resize(std::size_t(len));
    if (len > 0) Stream->ReadBuffer(it.Data.data(), len);
    fItems.push_back(std::move(it));
  }
}

void TIXIPTCInfoList::SaveToStandardBuffer(std::vector<std::uint8_t>& Buffer, bool WriteHeader) const {
  Buffer.clear();
  if (fItems.empty()) return;
  if (WriteHeader) {
    Buffer.assign(PhotoshopId, PhotoshopId + 14);  // with its zero byte
    Buffer.insert(Buffer.end(), IPTCResource, IPTCResource + 6);
    // The wrapper is 14 + 6 + 2 + 4 = 26 bytes long, which puts the size field at offset 22, where
    // it is filled in at the end.
    Buffer.insert(Buffer.end(), {0, 0, 0, 0, 0, 0});  // empty name (padded), size
  } else {
    Buffer.assign({IPTCTag, 2, 0, 0, 2, 0, 2});  // Record Version 2
  }
  std::uint32_t resourceSize = 0;
  for (const TItem& it : fItems) {
    // The bare form has already written its own 2:0 dataset, and loading that form puts a 2:0 item
    // in the list, so writing the item again would double it. Items without data are dropped.
    if ((it.RecordNumber == 2 && it.DataSet == 0) || it.Data.empty()) continue;
    const std::uint32_t len = std::uint32_t(it.Data.size());
    Buffer.push_back(IPTCTag);
    Buffer.push_back(std::uint8_t(it.RecordNumber));
    Buffer.push_back(std::uint8_t(it.DataSet));
    // The top bit of the first length byte marks the extended form, so 32767 is the longest plain
    // length. A length of 300 is written as 01 2C; 40000 becomes 80 04 00 00 9C 40.
    if (len < 32768) {
      Buffer.push_back(std::uint8_t(len >> 8));
      Buffer.push_back(std::uint8_t(len));
      resourceSize += len + 5;
    } else {
      // Extended dataset: the length of the length (4 bytes) with the high bit set.
      Buffer.push_back(0x80);
      Buffer.push_back(0x04);
      Buffer.resize(Buffer.size() + 4);
      PutBE32(Buffer, Buffer.size() - 4, len);
      resourceSize += len + 9;
    }
    Buffer.insert(Buffer.end(), it.Data.begin(), it.Data.end());
  }
  // The padding byte is not counted in resourceSize: a single 4-byte item in the wrapper gives 26
  // + 9 = 35 bytes, padded to 36, with 9 stored as the size.
  if (Buffer.size() % 2 != 0) Buffer.push_back(0);
  if (WriteHeader) PutBE32(Buffer, 22, resourceSize);
}

// Buffer must not point into this list's own items, which are cleared first. Reading starts at the
// first tag byte found from the chosen position, or at the last one when several stand in a row.
bool TIXIPTCInfoList::LoadFromStandardBuffer(const void* Buffer, std::int32_t BufferLength) {
  fItems.clear();
  const auto* b = static_cast<const std::uint8_t*>(Buffer);
  if (!b || BufferLength <= 0) {
    fUserChanged = false;
    return false;
  }
  const std::int64_t len = BufferLength;
  std::int64_t pos = 0;
  if (len >= 13 && std::memcmp(b, PhotoshopId, 13) == 0) {
    pos = -1;
    // Other resources may come first, so the whole block is searched for the IPTC resource id.
    for (std::int64_t i = 0; i + 6 <= len; ++i)
      if (std::memcmp(b + i, IPTCResource, 6) == 0) {
        pos = i + 6;
        break;
      }
    if (pos < 0) {
      fUserChanged = false;
      return false;
    }
    // Behind the resource id come a padded name and the 4-byte size; when the
    // data starts where they say, start there, so that a size byte of 0x1C is
    // not taken for the first dataset.
    if (pos < len) {
      const std::int64_t nameLen = b[pos];
      // The length byte and the name together are padded to an even count: a name of 0 letters
      // takes 2 bytes, 3 letters take 4 and 4 letters take 6. The size field adds 4.
      const std::int64_t data = pos + ((nameLen + 2) & ~std::int64_t(1)) + 4;
      if (data < len && b[data] == IPTCTag) pos = data;
    }
  }
  while (pos < len && b[pos] != IPTCTag) ++pos;
  while (pos + 1 < len && b[pos + 1] == IPTCTag) ++pos;

  // A dataset needs at least its 5 header bytes. A padding zero at the end is no tag, so it ends
  // the loop.
  while (pos < len && b[pos] == IPTCTag && len - pos >= 5) {
    const std::int32_t rec = b[pos + 1];
    const std::int32_t ds = b[pos + 2];
    std::int64_t dlen, dstart;
    if (b[pos + 3] & 0x80) {
      if (len - pos < 9) break;
      // Widening to 64 bits before taking the magnitude keeps 0x80000000 from overflowing; it
      // becomes 2147483648 and then fails the end test below.
      dlen = std::llabs(std::int64_t(std::int32_t(GetBE32(b + pos + 5))));
      dstart = pos + 9;
    } else {
      dlen = (std::int64_t(b[pos + 3]) << 8) | b[pos + 4];
      dstart = pos + 5;
    }
    if (dstart + dlen > len) break;
    TItem it{rec, ds, {b + dstart, b + dstart + dlen}};
    fItems.push_back(std::move(it));
    pos = dstart + dlen;
  }
  fUserChanged = false;
  return !fItems.empty();
}
