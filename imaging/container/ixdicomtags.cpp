/*
 * Holds DICOM tags as a tree in which each tag owns its data block and, optionally, a list of
 * child tags. Tags are added one by one or loaded from a stream, found by group and element,
 * turned into text according to their two-letter type, and described from a sorted dictionary.
 * SaveToStream and Load recurse through the child lists with one shared binary layout, so a change
 * to one needs the matching change in the other. The lookups by group and element go through
 * IndexOf and the index versions, which accept its -1.
 */
#include "imaging/container/ixdicomtags.h"

#include <cstdio>
#include <cstring>

#include "imaging/container/ixvcl.h"

namespace {

/// Deeper child lists are refused on loading: the reader never nests further.
constexpr int kMaxNesting = 64;
// Fixed part of a stored tag: group at byte 0, element at 2, type letters at 4 and data length at
// 12. The remaining bytes are written as zero and ignored on loading.
constexpr int kRecordSize = 20;

// Built from single bytes, so neither the byte order of the machine nor the alignment of p
// matters.
std::uint16_t LE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t LE32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}

// Copies Len bytes and adds a zero, so the block can also be read as C text. Len must not be
// negative.
std::unique_ptr<std::uint8_t[]> TerminatedBlock(const std::uint8_t* Source, std::int32_t Len) {
  auto block = std::make_unique<std::uint8_t[]>(std::size_t(Len) + 1);
  if (Len > 0) std::memcpy(block.get(), Source, std::size_t(Len));
  block[std::size_t(Len)] = 0;
  return block;
}

void ReadOrFail(TStream* Stream, void* Buffer, std::int32_t Count) {
  if (Count > 0) Stream->ReadBuffer(Buffer, Count);
}

// Lets Load compare a stored count or length with what the stream can still hold before acting on
// it.
std::int64_t BytesLeft(TStream* Stream) { return Stream->Size() - Stream->Position(); }

}  // namespace

std::string TIXDICOMTag::DataTypeText() const {
  if (DataType[0] == 0 && DataType[1] == 0) return std::string();
  // DataType is two characters without a terminator, so the length has to be given.
  return std::string(DataType, 2);
}

TIXDICOMTags::~TIXDICOMTags() { Clear(); }

void TIXDICOMTags::Clear() { fTags.clear(); }

// Takes ownership of Data and Childs and returns the index of the new tag. Tags stay in the order
// they were added, and duplicates are accepted.
int TIXDICOMTags::AddTag(std::uint16_t Group, std::uint16_t Element, const std::string& DataType,
                         std::unique_ptr<std::uint8_t[]> Data, std::int32_t DataLen,
                         std::unique_ptr<TIXDICOMTags> Childs) {
  auto t = std::make_unique<TIXDICOMTag>();
  t->Group = Group;
  t->Element = Element;
  // A type that is not exactly two characters long is not stored.
  if (DataType.size() == 2) {
    t->DataType[0] = DataType[0];
    t->DataType[1] = DataType[1];
  }
  // With a negative length the tag gets no data, and the block passed in is freed on return.
  if (DataLen >= 0) {
    t->Data = std::move(Data);
    t->DataLen = DataLen;
  }
  t->Childs = std::move(Childs);
  fTags.push_back(std::move(t));
  return Count() - 1;
}

// Linear search in this list only, without the child lists. The first of several equal tags wins;
// -1 when there is none.
int TIXDICOMTags::IndexOf(std::uint16_t Group, std::uint16_t Element) const {
  for (int i = 0; i < Count(); ++i)
    if (fTags[std::size_t(i)]->Group == Group && fTags[std::size_t(i)]->Element == Element) return i;
  return -1;
}

TIXDICOMTag* TIXDICOMTags::GetTag(int Index) const {
  // This check turns the -1 of IndexOf into nullptr, which the overloads by group and element
  // depend on.
  if (Index < 0 || Index >= Count()) return nullptr;
  return fTags[std::size_t(Index)].get();
}

TIXDICOMTag* TIXDICOMTags::GetTag(std::uint16_t Group, std::uint16_t Element) const {
  return GetTag(IndexOf(Group, Element));
}

TIXDICOMTags* TIXDICOMTags::GetTagChilds(int Index) const {
  TIXDICOMTag* t = GetTag(Index);
  return t ? t->Childs.get() : nullptr;
}

TIXDICOMTags* TIXDICOMTags::GetTagChilds(std::uint16_t Group, std::uint16_t Element) const {
  return GetTagChilds(IndexOf(Group, Element));
}

// Numeric types show only their first value, and give an empty string when the data is shorter
// than one value. As US, the bytes 0, 2 read as 512. Every other type is taken as text.
std::string TIXDICOMTags::GetTagString(int Index) const {
  const TIXDICOMTag* t = GetTag(Index);
  if (!t || !t->Data || t->DataLen <= 0) return std::string();
  const std::uint8_t* d = t->Data.get();
  const std::string vr = t->DataTypeText();
  const bool two = t->DataLen >= 2, four = t->DataLen >= 4;
  char buf[64];
  if (vr == "FL") {
    if (!four) return std::string();
    float f = 0;
    const std::uint32_t bits = LE32(d);
    // Copying the bits avoids reading the byte block through a float pointer, which could break
    // alignment and aliasing rules.
    std::memcpy(&f, &bits, 4);
    std::snprintf(buf, sizeof buf, "%.6f", double(f));
    return buf;
  }
  // Signedness depends on the type: four bytes of 255 read as -1 here but as 4294967295 for UL.
  if (vr == "SL" || vr == "AT" || vr == "xs") return four ? std::to_string(std::int32_t(LE32(d))) : std::string();
  if (vr == "UL") return four ? std::to_string(LE32(d)) : std::string();
  if (vr == "SS") return two ? std::to_string(std::int16_t(LE16(d))) : std::string();
  if (vr == "US") return two ? std::to_string(LE16(d)) : std::string();
  // Text up to the first zero byte (blocks made by the reader end in one).
  std::size_t n = 0;
  while (n < std::size_t(t->DataLen) && d[n]) ++n;
  return std::string(reinterpret_cast<const char*>(d), n);
}

std::string TIXDICOMTags::GetTagString(std::uint16_t Group, std::uint16_t Element) const {
  return GetTagString(IndexOf(Group, Element));
}

std::string TIXDICOMTags::GetTagDescription(int Index) const {
  const TIXDICOMTag* t = GetTag(Index);
  // Unlike the other lookups by index, a bad index throws here instead of giving an empty result.
  if (!t) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return GetTagDescription(t->Group, t->Element);
}

// Binary search over the dictionary, comparing group first and element second. A pair that is not
// listed gives an empty string.
std::string TIXDICOMTags::GetTagDescription(std::uint16_t Group, std::uint16_t Element) {
  const TAltTagInfo* d = IXDICOMDictionary();
  int low = 0, high = IXDICOMDictionaryCount() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const TAltTagInfo& e = d[middle];
    if (e.Group == Group && e.Element == Element) return e.Description;
    if (e.Group < Group || (e.Group == Group && e.Element < Element))
      low = middle + 1;
    else
      high = middle - 1;
  }
  return std::string();
}

void TIXDICOMTags::DeleteTag(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Destroys the tag with its data and children, so pointers obtained from GetTag for it become
  // invalid, and later tags move down by one index.
  fTags.erase(fTags.begin() + Index);
}

void TIXDICOMTags::DeleteTag(std::uint16_t Group, std::uint16_t Element) { DeleteTag(IndexOf(Group, Element)); }

// Searches depth first: a tag is compared before its children, and its children before the next
// tag of the list. The result is the list that holds the match and Index the position inside it,
// so the tag itself is GetTag(Index) of the returned list. A null StartFrom means this list.
TIXDICOMTags* TIXDICOMTags::FindNestedTag(std::uint16_t Group, std::uint16_t Element, int& Index,
                                          TIXDICOMTags* StartFrom) {
  TIXDICOMTags* list = StartFrom ? StartFrom : this;
  for (int i = 0; i < list->Count(); ++i) {
    TIXDICOMTag* t = list->fTags[std::size_t(i)].get();
    if (t->Group == Group && t->Element == Element) {
      Index = i;
      return list;
    }
    if (t->Childs) {
      if (TIXDICOMTags* found = FindNestedTag(Group, Element, Index, t->Childs.get())) return found;
    }
  }
  // Failed branches set this too; a match found later overwrites it.
  Index = -1;
  return nullptr;
}

void TIXDICOMTags::Assign(const TIXDICOMTags* Source) {
  // Clear would otherwise destroy the tags about to be copied. For the same reason Source must not
  // be a list nested inside this one.
  if (Source == this) return;
  Clear();
  if (!Source) return;
  for (const auto& s : Source->fTags) {
    auto t = std::make_unique<TIXDICOMTag>();
    t->Group = s->Group;
    t->Element = s->Element;
    t->DataType[0] = s->DataType[0];
    t->DataType[1] = s->DataType[1];
    t->DataLen = s->DataLen;
    // The source block ends in its terminating 0 when this code made it; one
    // handed to AddTag may not, so the copy adds its own.
    if (s->Data) t->Data = TerminatedBlock(s->Data.get(), s->DataLen);
    if (s->Childs) {
      t->Childs = std::make_unique<TIXDICOMTags>();
      // Child lists are copied recursively, so the two trees share no memory.
      t->Childs->Assign(s->Childs.get());
    }
    fTags.push_back(std::move(t));
  }
}

// Writes a version byte, the tag count in four bytes, then per tag the fixed record, its data, a
// flag byte and, if the flag is 1, the child list in this same format with its own version and
// count.
void TIXDICOMTags::SaveToStream(TStream* Stream) const {
  const std::uint8_t version = 2;
  Stream->WriteBuffer(&version, 1);
  const std::int32_t count = Count();
  std::uint8_t c[4];
  // Lowest byte first, as LE32 reads it back.
  for (int i = 0; i < 4; ++i) c[i] = std::uint8_t(std::uint32_t(count) >> (8 * i));
  Stream->WriteBuffer(c, 4);
  for (const auto& t : fTags) {
    std::uint8_t r[kRecordSize] = {};
    r[0] = std::uint8_t(t->Group);
    r[1] = std::uint8_t(t->Group >> 8);
    r[2] = std::uint8_t(t->Element);
    r[3] = std::uint8_t(t->Element >> 8);
    r[4] = std::uint8_t(t->DataType[0]);
    r[5] = std::uint8_t(t->DataType[1]);
    // The two references (bytes 8 and 16) have no meaning outside this process: zero.
    for (int i = 0; i < 4; ++i) r[12 + i] = std::uint8_t(std::uint32_t(t->DataLen) >> (8 * i));
    Stream->WriteBuffer(r, kRecordSize);
    if (t->DataLen > 0 && t->Data) Stream->WriteBuffer(t->Data.get(), t->DataLen);
    const std::uint8_t flag = t->Childs ? 1 : 0;
    Stream->WriteBuffer(&flag, 1);
    if (t->Childs) t->Childs->SaveToStream(Stream);
  }
}

void TIXDICOMTags::LoadFromStream(TStream* Stream) { Load(Stream, 0); }

// Loaded tags are added behind those already in the list. If an error is thrown, the tags
// completed before it remain.
void TIXDICOMTags::Load(TStream* Stream, int Depth) {
  std::uint8_t version = 0;
  ReadOrFail(Stream, &version, 1);
  // Version 0 stands for an empty list with no count after it.
  if (version == 0) return;
  std::uint8_t c[4];
  ReadOrFail(Stream, c, 4);
  const std::int32_t count = std::int32_t(LE32(c));
  const std::int64_t perRecord = kRecordSize + (version >= 2 ? 1 : 0);
  // Each tag takes at least 20 bytes, or 21 with the child flag, so a damaged count is refused
  // before the loop starts. With 100 bytes left in version 2, 4 tags (84 bytes) pass and 5 (105
  // bytes) do not.
  if (count < 0 || std::int64_t(count) * perRecord > BytesLeft(Stream)) throw EReadError("Stream read error");
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t r[kRecordSize];
    ReadOrFail(Stream, r, kRecordSize);
    const std::int32_t len = std::int32_t(LE32(r + 12));
    std::unique_ptr<std::uint8_t[]> data;
    if (len > 0) {
      // Checked before allocating, so a damaged length cannot request up to 2 GB for data the
      // stream does not hold.
      if (len > BytesLeft(Stream)) throw EReadError("Stream read error");
      data = std::make_unique<std::uint8_t[]>(std::size_t(len) + 1);
      ReadOrFail(Stream, data.get(), len);
      // The extra byte is not counted in DataLen; it ends the block as TerminatedBlock does.
      data[std::size_t(len)] = 0;
    }
    std::unique_ptr<TIXDICOMTags> childs;
    // Streams below version 2 have no flag byte; reading one would shift every following record.
    if (version >= 2) {
      std::uint8_t flag = 0;
      ReadOrFail(Stream, &flag, 1);
      if (flag == 1) {
        // The outermost list has depth 0, so depth 64 is still read and depth 65 refused. This
        // bounds the recursion whatever the stream contains.
        if (Depth + 1 > kMaxNesting) throw EReadError("Stream read error");
        childs = std::make_unique<TIXDICOMTags>();
        childs->Load(Stream, Depth + 1);
      }
    }
    const char vr[2] = {char(r[4]), char(r[5])};
    auto t = std::make_unique<TIXDICOMTag>();
    t->Group = LE16(r);
    t->Element = LE16(r + 2);
    t->DataType[0] = vr[0];
    t->DataType[1] = vr[1];
    t->Data = std::move(data);
    // A zero or negative stored length becomes a tag without data.
    t->DataLen = len > 0 ? len : 0;
    t->Childs = std::move(childs);
    fTags.push_back(std::move(t));
  }
}

namespace {
// Entries must ascend by group, then element: the binary search in GetTagDescription could miss
// one that is out of place.
const TAltTagInfo kDictionary[] = {
#include "imaging/container/ixdicomdict.inc"
};
}  // namespace

const TAltTagInfo* IXDICOMDictionary() { return kDictionary; }
// Derived from the array, so entries added to the included table are counted without further
// changes.
int IXDICOMDictionaryCount() { return int(sizeof(kDictionary) / sizeof(kDictionary[0])); }
