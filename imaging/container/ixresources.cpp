/*
 * Reads the resource directory of a PE file as plain bytes and answers queries by index or name.
 * The extractor's constructor loads the whole file into m_hlib; IXReadPEResources checks the
 * headers, collects the sections and lets ResourceWalker fill m_typesList, from which the lookups
 * then work. The list keeps file offsets, not copies, so returned buffers point into m_hlib, which
 * must stay unchanged after loading. Group resources hold 14-byte entries behind a 6-byte header;
 * the frame calls read such an entry and find the icon or cursor it refers to by number.
 */
#include "imaging/container/ixresources.h"

#include <algorithm>

#include "imaging/container/ixstreams.h"
#include "platform/text.h"

namespace {

// EntryText writes this prefix, FriendlyTypes strips it and GroupFrameName rebuilds it, so the
// three must agree for name lookups to match.
const std::string IntResource = "INTRESOURCE:";

// Little-endian, byte by byte, so p needs no alignment: bytes 34 12 give 0x1234. The caller checks
// that the bytes exist.
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Ties addresses of the loaded image to the file: VirtualAddress + n lies at RawOffset + n while n
// is below RawSize.
struct Section {
  std::uint32_t VirtualAddress, VirtualSize, RawSize, RawOffset;
};

// Walks the three levels of a resource directory (type, name, language) inside the
// bytes [Root, Limit) of the file.
class ResourceWalker {
 public:
  // Limit must not be below Root, or the budget would wrap. Sections is kept by reference and has
  // to outlive the walker.
  ResourceWalker(const std::uint8_t* Data, std::size_t Size, std::size_t Root, std::size_t Limit,
                 const std::vector<Section>& Sections)
      : fData(Data),
        fSize(Size),
        fRoot(Root),
        fLimit(Limit),
        fSections(Sections),
        // Every genuine directory entry and name takes bytes of its own; shared or
        // overlapping entries cannot make the listing grow past what the file holds.
        fBudget(Limit - Root) {}

  // The outer walk visits types, the inner one the names of each type. The high bit of a target
  // marks a directory, and the other 31 bits are its offset from fRoot.
  void Types(std::vector<TIXPEResourceType>& Out) {
    ForEachEntry(fRoot, [&](const std::string& type, std::uint32_t target) {
      if (!(target & 0x80000000u)) return;  // a type must lead to a directory of names
      TIXPEResourceType t{type, {}};
      ForEachEntry(fRoot + (target & 0x7FFFFFFFu), [&](const std::string& name, std::uint32_t nameTarget) {
        // Offset starts at -1, so a name whose data cannot be located is still listed but gives a
        // null buffer.
        TIXPEResource r{name, -1, 0};
        if (nameTarget & 0x80000000u) Data(fRoot + (nameTarget & 0x7FFFFFFFu), r);
        t.Names.push_back(std::move(r));
      });
      Out.push_back(std::move(t));
    });
  }

 private:
  // Count is compared with the space left instead of being added to At, so a huge Count cannot
  // wrap past the test.
  bool Fits(std::size_t At, std::size_t Count) const { return At >= fRoot && At <= fLimit && Count <= fLimit - At; }
  // The budget is shared by the whole walk: a directory that several entries point to is paid for
  // again on each visit.
  bool Spend(std::size_t Count) {
    if (Count > fBudget) return false;
    fBudget -= Count;
    return true;
  }

  // Calls F(text, target) for each entry of the directory at At that fits.
  template <class F>
  void ForEachEntry(std::size_t At, F&& Each) {
    if (!Fits(At, 16)) return;
    // Named entries and numbered entries form one array, so both counts are added: 2 named and 3
    // numbered give 5 entries of 8 bytes from At + 16.
    const std::size_t count = std::size_t(U16(fData + At + 12)) + U16(fData + At + 14);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t entry = At + 16 + 8 * i;
      // Later entries lie further on and the budget never grows back, so the walk ends here
      // instead of skipping one entry.
      if (!Fits(entry, 8) || !Spend(8)) return;
      std::string text;
      // An unreadable name drops only its own entry.
      if (!EntryText(U32(fData + entry), text)) continue;
      Each(text, U32(fData + entry + 4));
    }
  }

  // With the high bit clear the low 16 bits are a number, so 3 becomes "INTRESOURCE:3". With it
  // set, the other bits lead to UTF-16 text behind a 16-bit length.
  bool EntryText(std::uint32_t Field, std::string& Text) {
    if (!(Field & 0x80000000u)) {
      Text = IntResource + std::to_string(Field & 0xFFFFu);
      return true;
    }
    const std::size_t at = fRoot + (Field & 0x7FFFFFFFu);
    if (!Fits(at, 2)) return false;
    // The length counts 16-bit units, not bytes, hence the factor 2 below.
    const std::size_t length = U16(fData + at);
    if (!Fits(at + 2, 2 * length) || !Spend(2 * length)) return false;
    std::u16string wide(length, u'\0');
    for (std::size_t k = 0; k < length; ++k) wide[k] = char16_t(U16(fData + at + 2 + 2 * k));
    Text = plat::to_utf8(wide);
    return true;
  }

  // The first language's data entry of a name; its bytes must lie inside one section.
  void Data(std::size_t LanguageDir, TIXPEResource& R) {
    // An empty language directory leaves R as it came, with Offset -1.
    if (!Fits(LanguageDir, 16) || U16(fData + LanguageDir + 12) + U16(fData + LanguageDir + 14) == 0) return;
    if (!Fits(LanguageDir + 16, 8)) return;
    // The first entry starts at 16 and its target is the second field, so it lies at 20. At this
    // level it must lead to data, not to another directory.
    const std::uint32_t target = U32(fData + LanguageDir + 20);
    if (target & 0x80000000u) return;
    const std::size_t entry = fRoot + target;
    if (!Fits(entry, 16)) return;
    // The data entry holds an address in the loaded image, which the section search turns into a
    // file offset.
    const std::uint32_t rva = U32(fData + entry), size = U32(fData + entry + 4);
    // R.Size is a signed 32-bit number.
    if (size > 0x7FFFFFFFu) return;
    for (const Section& s : fSections) {
      if (rva < s.VirtualAddress || rva - s.VirtualAddress >= s.RawSize) continue;
      // With VirtualAddress 0x3000, RawOffset 0x1A00 and rva 0x3050, inSection is 0x50 and offset
      // 0x1A50. The 64-bit sum cannot wrap.
      const std::uint64_t inSection = rva - s.VirtualAddress;
      const std::uint64_t offset = std::uint64_t(s.RawOffset) + inSection;
      if (size <= s.RawSize - inSection && offset <= fSize && size <= fSize - offset) {
        R.Offset = std::int64_t(offset);
        R.Size = std::int32_t(size);
      }
      // The first section holding the address decides; if the data does not fit there, Offset
      // stays -1.
      return;
    }
  }

  const std::uint8_t* fData;
  std::size_t fSize, fRoot, fLimit;
  const std::vector<Section>& fSections;
  std::size_t fBudget;
};

// The index is the system's type number, so positions matter. IsGroup, IsGrouped and
// GetFrameBuffer compare against these exact spellings.
const char* const FriendlyNames[25] = {nullptr,  "Cursor",       "Bitmap",      "Icon",  "Menu",
                                       "Dialog", "String",       "FontDir",     "Font",  "Accelerator",
                                       "RCData", "MessageTable", "GroupCursor", nullptr, "GroupIcon",
                                       nullptr,  "Version",      "DlgInclude",  nullptr, "PlugPlay",
                                       "VXD",    "AniCursor",    "AniIcon",     "HTML",  "Manifest"};

}  // namespace

// Each check proves that the bytes read next exist, so their order matters. Types is cleared first
// and filled last, so it is empty whenever the result is false.
bool IXReadPEResources(const std::uint8_t* Data, std::size_t Size, std::vector<TIXPEResourceType>& Types) {
  Types.clear();
  if (Size < 64 || Data[0] != 'M' || Data[1] != 'Z') return false;
  const std::size_t pe = U32(Data + 0x3C);
  // 24 bytes are the 4-byte signature and the 20-byte file header.
  if (pe > Size || Size - pe < 24 || U32(Data + pe) != 0x00004550u) return false;  // "PE\0\0"
  const std::size_t sectionCount = U16(Data + pe + 6), optionalSize = U16(Data + pe + 20);
  const std::size_t opt = pe + 24;
  if (Size - opt < optionalSize || optionalSize < 2) return false;
  const std::uint16_t magic = U16(Data + opt);
  std::size_t countAt, dirsAt;
  // 0x10B is PE32 and 0x20B is PE32+, whose wider fields move the directory count and table 16
  // bytes further on.
  if (magic == 0x10B) {
    countAt = 92, dirsAt = 96;
  } else if (magic == 0x20B) {
    countAt = 108, dirsAt = 112;
  } else {
    return false;
  }
  const std::size_t sectionsAt = opt + optionalSize;
  // Dividing the space left avoids a product; the optional header check above keeps the
  // subtraction from wrapping.
  if (sectionCount > (Size - sectionsAt) / 40) return false;
  std::vector<Section> sections;
  for (std::size_t i = 0; i < sectionCount; ++i) {
    const std::uint8_t* s = Data + sectionsAt + 40 * i;
    sections.push_back({U32(s + 12), U32(s + 8), U32(s + 16), U32(s + 20)});
  }
  // A PE file without a resource directory is valid and has no resources.
  if (optionalSize < dirsAt + 24 || U32(Data + opt + countAt) < 3) return true;
  // Directories take 8 bytes each and the resources are the third, hence dirsAt + 16.
  const std::uint32_t rsrc = U32(Data + opt + dirsAt + 16);
  if (rsrc == 0) return true;
  for (const Section& s : sections) {
    if (rsrc < s.VirtualAddress || rsrc - s.VirtualAddress >= s.RawSize) continue;
    const std::uint64_t root = std::uint64_t(s.RawOffset) + (rsrc - s.VirtualAddress);
    // A section header may claim more raw data than the file has, so the limit is cut to Size.
    const std::uint64_t limit = std::min<std::uint64_t>(std::uint64_t(s.RawOffset) + s.RawSize, Size);
    if (root < limit) ResourceWalker(Data, Size, std::size_t(root), std::size_t(limit), sections).Types(Types);
    break;
  }
  return true;
}

// A std::exception while opening or reading is caught here and leaves an empty, invalid extractor,
// so callers learn of it through IsValid.
TIXResourceExtractor::TIXResourceExtractor(const std::string& Filename) {
  try {
    TIXWideFileStream file(Filename, fmOpenRead | fmShareDenyWrite);
    const std::int64_t size = file.Size();
    // ReadBuffer is given a 32-bit count.
    if (size < 0 || size > 0x7FFFFFFF) return;
    m_hlib.resize(std::size_t(size));
    file.ReadBuffer(m_hlib.data(), std::int32_t(size));
  } catch (const std::exception&) {
    m_hlib.clear();
    return;
  }
  m_Valid = IXReadPEResources(m_hlib.data(), m_hlib.size(), m_typesList);
  if (!m_Valid) m_hlib.clear();
}

TIXResourceExtractor::~TIXResourceExtractor() = default;

std::string TIXResourceExtractor::Types(int TypeIndex) const {
  return TypeIndex >= 0 && TypeIndex < TypesCount() ? m_typesList[TypeIndex].Type : std::string();
}

// "INTRESOURCE:14" gives 14 and so "GroupIcon"; a number without a table entry keeps its type
// text.
std::string TIXResourceExtractor::FriendlyTypes(int TypeIndex) const {
  const std::string type = Types(TypeIndex);
  if (type.rfind(IntResource, 0) == 0) {
    const std::string number = type.substr(IntResource.size());
    const int n = IXStrToIntDefA(number, -1);
    if (n > 0 && n < 25 && FriendlyNames[n]) return FriendlyNames[n];
  }
  return type;
}

int TIXResourceExtractor::NamesCount(int TypeIndex) const {
  return TypeIndex >= 0 && TypeIndex < TypesCount() ? int(m_typesList[TypeIndex].Names.size()) : 0;
}

// The index check behind Names and GetBuffer. NamesCount gives 0 for a bad type, so NameIndex then
// fails too.
const TIXPEResource* TIXResourceExtractor::Resource(int TypeIndex, int NameIndex) const {
  if (NameIndex < 0 || NameIndex >= NamesCount(TypeIndex)) return nullptr;
  return &m_typesList[TypeIndex].Names[NameIndex];
}

std::string TIXResourceExtractor::Names(int TypeIndex, int NameIndex) const {
  const TIXPEResource* r = Resource(TypeIndex, NameIndex);
  return r ? r->Name : std::string();
}

// Two passes let a type whose own text is "Icon" win over the numbered type 3, even when it comes
// later.
int TIXResourceExtractor::IndexOfType(const std::string& TypeName) const {
  for (int i = 0; i < TypesCount(); ++i)
    if (m_typesList[i].Type == TypeName) return i;
  for (int i = 0; i < TypesCount(); ++i)
    if (FriendlyTypes(i) == TypeName) return i;
  return -1;
}

bool TIXResourceExtractor::IsGroup(int TypeIndex) const {
  const std::string f = FriendlyTypes(TypeIndex);
  return f == "GroupIcon" || f == "GroupCursor";
}

bool TIXResourceExtractor::IsGrouped(int TypeIndex) const {
  const std::string f = FriendlyTypes(TypeIndex);
  return f == "Icon" || f == "Cursor";
}

int TIXResourceExtractor::GroupCountFrames(int TypeIndex, int NameIndex) {
  int length = 0;
  const std::uint8_t* data = IsGroup(TypeIndex) ? GetBuffer(TypeIndex, NameIndex, length) : nullptr;
  if (!data || length < 6) return 0;
  // Only the entries the data holds count, so callers never index past it.
  return std::min<int>(U16(data + 4), (length - 6) / 14);
}

// The frame count is 0 without a buffer and covers only whole entries, so the pointer arithmetic
// needs no further check. IsCursor is set only on success.
const std::uint8_t* TIXResourceExtractor::GroupEntry(int TypeIndex, int NameIndex, int FrameIndex, bool& IsCursor) {
  if (FrameIndex < 0 || FrameIndex >= GroupCountFrames(TypeIndex, NameIndex)) return nullptr;
  IsCursor = FriendlyTypes(TypeIndex) == "GroupCursor";
  int length = 0;
  return GetBuffer(TypeIndex, NameIndex, length) + 6 + 14 * FrameIndex;
}

int TIXResourceExtractor::GroupFrameWidth(int TypeIndex, int NameIndex, int FrameIndex) {
  bool cursor = false;
  const std::uint8_t* e = GroupEntry(TypeIndex, NameIndex, FrameIndex, cursor);
  if (!e) return 0;
  // Cursor entries hold the width in 16 bits; icon entries use one byte, where 0 means 256.
  if (cursor) return U16(e);
  return e[0] == 0 ? 256 : e[0];
}

int TIXResourceExtractor::GroupFrameHeight(int TypeIndex, int NameIndex, int FrameIndex) {
  bool cursor = false;
  const std::uint8_t* e = GroupEntry(TypeIndex, NameIndex, FrameIndex, cursor);
  if (!e) return 0;
  // A cursor entry stores the height of its image and mask together.
  if (cursor) return U16(e + 2) / 2;
  return e[1] == 0 ? 256 : e[1];
}

int TIXResourceExtractor::GroupFrameDepth(int TypeIndex, int NameIndex, int FrameIndex) {
  bool cursor = false;
  const std::uint8_t* e = GroupEntry(TypeIndex, NameIndex, FrameIndex, cursor);
  // Bits per pixel lie at the same offset in icon and cursor entries.
  return e ? U16(e + 6) : 0;
}

std::string TIXResourceExtractor::GroupFrameName(int TypeIndex, int NameIndex, int FrameIndex) {
  bool cursor = false;
  const std::uint8_t* e = GroupEntry(TypeIndex, NameIndex, FrameIndex, cursor);
  return e ? IntResource + std::to_string(U16(e + 12)) : std::string();
}

const std::uint8_t* TIXResourceExtractor::GetBuffer(int TypeIndex, int NameIndex, int& BufferLength) {
  const TIXPEResource* r = Resource(TypeIndex, NameIndex);
  BufferLength = 0;
  if (!r || r->Offset < 0) return nullptr;
  BufferLength = r->Size;
  return m_hlib.data() + r->Offset;
}

const std::uint8_t* TIXResourceExtractor::GetBuffer(const std::string& TypeStr, const std::string& NameStr,
                                                    int& BufferLength) {
  BufferLength = 0;
  // An unknown type gives -1, for which NamesCount is 0, so the loop does not run.
  const int type = IndexOfType(TypeStr);
  for (int n = 0; n < NamesCount(type); ++n)
    if (m_typesList[type].Names[n].Name == NameStr) return GetBuffer(type, n, BufferLength);
  return nullptr;
}

const std::uint8_t* TIXResourceExtractor::GetBuffer(TIXResourceBookmark* ResourceBookmark, int& BufferLength) {
  BufferLength = 0;
  if (!ResourceBookmark) return nullptr;
  if (ResourceBookmark->FrameIndex() < 0)
    return GetBuffer(ResourceBookmark->TypeIndex(), ResourceBookmark->NameIndex(), BufferLength);
  return GetFrameBuffer(ResourceBookmark->TypeIndex(), ResourceBookmark->NameIndex(), ResourceBookmark->FrameIndex(),
                        BufferLength);
}

const std::uint8_t* TIXResourceExtractor::GetFrameBuffer(int TypeIndex, int NameIndex, int FrameIndex,
                                                         int& BufferLength) {
  BufferLength = 0;
  // The text doubles as the resource name to search for; it is empty when there is no such frame.
  const std::string frame = GroupFrameName(TypeIndex, NameIndex, FrameIndex);
  if (frame.empty()) return nullptr;
  // The frames are the numbered system types 3 and 1.
  const char* type = FriendlyTypes(TypeIndex) == "GroupIcon" ? "INTRESOURCE:3" : "INTRESOURCE:1";
  return GetBuffer(type, frame, BufferLength);
}

void TIXResourceExtractor::GetGroupAndFrame(int TypeIndex, int NameIndex, int& GroupTypeIndex, int& GroupIndex,
                                            int& GroupFrameIndex) {
  if (!IsGrouped(TypeIndex)) return;
  GroupTypeIndex = IndexOfType(FriendlyTypes(TypeIndex) == "Icon" ? "GroupIcon" : "GroupCursor");
  const std::string name = Names(TypeIndex, NameIndex);
  // The caller's GroupIndex is the loop counter itself. Without a match GroupFrameIndex keeps its
  // old value.
  for (GroupIndex = 0; GroupIndex < NamesCount(GroupTypeIndex); ++GroupIndex)
    for (int f = 0; f < GroupCountFrames(GroupTypeIndex, GroupIndex); ++f)
      if (GroupFrameName(GroupTypeIndex, GroupIndex, f) == name) {
        GroupFrameIndex = f;
        return;
      }
}

// Indexes are not checked here. Each call adds a bookmark, and holding them by pointer keeps
// earlier results valid when the vector grows.
TIXResourceBookmark* TIXResourceExtractor::GetResourceBookmark(int TypeIndex, int NameIndex, int FrameIndex) {
  m_resourceBookmarks.push_back(std::make_unique<TIXResourceBookmark>(TypeIndex, NameIndex, FrameIndex));
  return m_resourceBookmarks.back().get();
}
