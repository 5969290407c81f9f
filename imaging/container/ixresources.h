#pragma once
/// Resources (icons, cursors, bitmaps, any other type) of an executable or
/// library file in the PE format, read from the file as data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One resource of a PE file: its name text and where its data lies in the file.
struct TIXPEResource {
  std::string Name;
  std::int64_t Offset = -1;  ///< -1: the data lies outside the file
  std::int32_t Size = 0;
};

/// One resource type of a PE file with its resources, in directory order.
struct TIXPEResourceType {
  std::string Type;
  std::vector<TIXPEResource> Names;
};

/// Lists the resources of a PE file held in memory. Types and names given by
/// number are written "INTRESOURCE:" and the number; a resource's data is that of
/// its first language. False when the data is not a PE file; a damaged resource
/// directory lists what can be read of it. Every offset is checked against Size.
bool IXReadPEResources(const std::uint8_t* Data, std::size_t Size, std::vector<TIXPEResourceType>& Types);

/// Place of a resource or of one frame of a group resource.
class TIXResourceBookmark {
 public:
  TIXResourceBookmark(int TypeIndex, int NameIndex, int FrameIndex)
      : m_TypeIndex(TypeIndex), m_NameIndex(NameIndex), m_FrameIndex(FrameIndex) {}
  int TypeIndex() const { return m_TypeIndex; }
  int NameIndex() const { return m_NameIndex; }
  /// -1: the resource itself.
  int FrameIndex() const { return m_FrameIndex; }

 private:
  std::int32_t m_TypeIndex, m_NameIndex, m_FrameIndex;
};

/// Opens an .exe or .dll file as data and gives its resources by index or by name.
/// Indexes outside the lists give 0, empty texts and null buffers.
class TIXResourceExtractor {
 public:
  explicit TIXResourceExtractor(const std::string& Filename);
  ~TIXResourceExtractor();
  TIXResourceExtractor(const TIXResourceExtractor&) = delete;
  TIXResourceExtractor& operator=(const TIXResourceExtractor&) = delete;

  /// The file could be read and is a PE file.
  bool IsValid() const { return m_Valid; }
  int TypesCount() const { return int(m_typesList.size()); }
  std::string Types(int TypeIndex) const;
  /// "Icon", "GroupIcon", ... for the system's numbered types; else the type text.
  std::string FriendlyTypes(int TypeIndex) const;
  int NamesCount(int TypeIndex) const;
  std::string Names(int TypeIndex, int NameIndex) const;
  /// Exact type text first, then the first friendly name; -1 when none matches.
  int IndexOfType(const std::string& TypeName) const;
  bool IsGroup(int TypeIndex) const;
  bool IsGrouped(int TypeIndex) const;

  /// Entries of a group resource that its data holds; 0 for other types.
  int GroupCountFrames(int TypeIndex, int NameIndex);
  int GroupFrameWidth(int TypeIndex, int NameIndex, int FrameIndex);
  int GroupFrameHeight(int TypeIndex, int NameIndex, int FrameIndex);
  int GroupFrameDepth(int TypeIndex, int NameIndex, int FrameIndex);
  /// "INTRESOURCE:" and the number of the resource holding the frame.
  std::string GroupFrameName(int TypeIndex, int NameIndex, int FrameIndex);

  /// The resource's data, valid while the extractor lives; nullptr and length 0 when missing.
  const std::uint8_t* GetBuffer(int TypeIndex, int NameIndex, int& BufferLength);
  const std::uint8_t* GetBuffer(const std::string& TypeStr, const std::string& NameStr, int& BufferLength);
  const std::uint8_t* GetBuffer(TIXResourceBookmark* ResourceBookmark, int& BufferLength);
  /// The "Icon" (for a "GroupIcon") or "Cursor" resource that frame FrameIndex names.
  const std::uint8_t* GetFrameBuffer(int TypeIndex, int NameIndex, int FrameIndex, int& BufferLength);
  /// For an "Icon" or "Cursor" resource: the group type, group and entry that refer to
  /// it (GroupIndex ends at the number of groups when none does); others change nothing.
  void GetGroupAndFrame(int TypeIndex, int NameIndex, int& GroupTypeIndex, int& GroupIndex, int& GroupFrameIndex);
  /// Kept by the extractor and freed with it.
  TIXResourceBookmark* GetResourceBookmark(int TypeIndex, int NameIndex, int FrameIndex);

 private:
  const TIXPEResource* Resource(int TypeIndex, int NameIndex) const;
  // The group entry's 14 bytes, or nullptr when the type is no group or the entry does not fit.
  const std::uint8_t* GroupEntry(int TypeIndex, int NameIndex, int FrameIndex, bool& IsCursor);

  std::vector<std::uint8_t> m_hlib;  // the whole file
  bool m_Valid = false;
  std::vector<TIXPEResourceType> m_typesList;
  std::vector<std::unique_ptr<TIXResourceBookmark>> m_resourceBookmarks;
};
