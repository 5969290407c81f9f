#pragma once
/// An editor of a whole TIFF file's structure: every page with all its tags and
/// the data they point to is held in memory; pages and tags can be inserted,
/// deleted, moved, read, set and copied between files, and the structure is
/// written back with new offsets. Nothing is decoded.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "imaging/container/ixvcl.h"

class TImageIO;

/// The TIFF field types; ttLongOffset is a 32-bit value that is already a file offset.
enum TIXTagType {
  ttUnknown, ttByte, ttAscii, ttShort, ttLong, ttRational, ttSByte, ttUndefined, ttSShort, ttSLong, ttSRational,
  ttFloat, ttDouble, ttLongOffset
};

/// A tag value read or set as a whole: nothing, an integer, a real or a text.
using TIXTagValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class TIXTIFFHandler {
 public:
  TIXTIFFHandler();
  explicit TIXTIFFHandler(const std::string& FileName);
  explicit TIXTIFFHandler(TStream* Stream);
  ~TIXTIFFHandler();
  TIXTIFFHandler(const TIXTIFFHandler&) = delete;
  TIXTIFFHandler& operator=(const TIXTIFFHandler&) = delete;

  bool LittleEndian() const { return !fBigEndian; }
  std::uint16_t Version() const { return fVersion; }
  void SetVersion(std::uint16_t Value) { fVersion = Value; }

  /// False when there is no such file (raises EFOpenError when it cannot be opened).
  bool ReadFile(const std::string& FileName);
  /// Replaces every page; false when the stream does not start with "II" or "MM".
  bool ReadStream(TStream* Stream);
  /// Like reading, but the pages are inserted from PageIndex on (the page count appends).
  bool InsertTIFFStream(TStream* Stream, int PageIndex);
  bool InsertTIFFFile(const std::string& FileName, int PageIndex);
  /// Any image file the library reads, as a new page (JPEG sources as JPEG pages).
  bool InsertPageAsFile(const std::string& FileName, int PageIndex);
  bool InsertPageAsStream(TStream* Stream, int PageIndex);
  /// The image of an IO object as a new page; false without one.
  bool InsertPageAsImage(TImageIO* IO, int PageIndex);

  /// Page Page alone, or all pages when Page is negative or not below the count.
  void WriteFile(const std::string& FileName, int Page = -1);
  void WriteStream(TStream* Stream, int Page = -1);

  void FreeData();

  // ---- pages ----
  int GetPagesCount() const { return int(fPages.size()); }
  void DeletePage(int PageIndex);
  void ExchangePage(int Index1, int Index2);
  void MovePage(int CurIndex, int NewIndex);
  /// A new empty page at PageIndex (appended when negative or beyond the count); its index.
  int InsertPage(int PageIndex);
  /// The same, filled with a copy of every tag of the source page.
  int InsertPage(int PageIndex, const TIXTIFFHandler& Source, int SourcePage);

  // ---- tags (a missing page answers 0, or -1 for the code) ----
  int GetTagsCount(int PageIndex) const;
  int GetTagCode(int PageIndex, int TagIndex) const;
  int GetTagType(int PageIndex, int TagIndex) const;
  int GetTagLength(int PageIndex, int TagIndex) const;
  int GetTagLengthInBytes(int PageIndex, int TagIndex) const;
  /// First index of the code, -1 when absent or when the page does not exist.
  int FindTag(int PageIndex, int TagCode) const;
  void DeleteTag(int PageIndex, int TagIndex);
  /// Renames an ordinary entry (sub-directory and image-data tags keep their code).
  void ChangeTagCode(int PageIndex, int TagIndex, int NewCode);
  std::string GetTagDescription(int PageIndex, int TagIndex) const;

  // ---- values (stored as in the file, converted on every access) ----
  const std::uint8_t* GetValueRAW(int PageIndex, int TagIndex, int ArrayIndex) const;
  std::int64_t GetInteger(int PageIndex, int TagIndex, int ArrayIndex) const;
  double GetFloat(int PageIndex, int TagIndex, int ArrayIndex) const;
  /// All value bytes as characters, cut after the last non-zero byte.
  std::string GetString(int PageIndex, int TagIndex) const;
  TIXTagValue GetValue(int PageIndex, int TagIndex, int ArrayIndex) const;
  /// Replaces any tag of the code with one value of the type.
  void SetValue(int PageIndex, int TagCode, TIXTagType TagType, const TIXTagValue& Value);
  /// Replaces any tag of the code with DataNum values copied from Buffer (in the
  /// handler's byte order; nullptr leaves them zero).
  void SetValueRAW(int PageIndex, int TagCode, TIXTagType TagType, std::uint32_t DataNum, const void* Buffer);
  void SaveTagToFile(int PageIndex, int TagIndex, const std::string& FileName) const;
  /// Replaces the destination page's tag of the same code with a copy of the
  /// source's tag and its data; nothing across byte orders or for a negative index.
  void CopyTag(int SrcPageIndex, int SrcTagIndex, const TIXTIFFHandler& Source, int DstPageIndex);

  struct TEntry;
  using TPage = std::vector<TEntry>;

 private:
  bool ReadPages(TStream* Stream, int PageIndex);
  const TEntry& Entry(int PageIndex, int TagIndex) const;
  TPage& Page(int PageIndex);
  const TPage& Page(int PageIndex) const;

  bool fBigEndian = false;
  std::uint16_t fVersion = 42;
  std::vector<std::unique_ptr<TPage>> fPages;
};

/// One directory entry with the data it owns.
struct TIXTIFFHandler::TEntry {
  std::uint16_t Tag = 0, Type = 0;
  std::uint32_t Count = 0;
  std::uint8_t Inline[4] = {0, 0, 0, 0};  ///< values of up to 4 bytes, as in the file
  std::vector<std::uint8_t> Data;         ///< longer values, as in the file
  std::vector<std::vector<std::uint8_t>> Blocks;  ///< image-data tags: one block per value
  std::unique_ptr<TPage> Sub;             ///< sub-directory tags: the nested directory
  TEntry() = default;
  TEntry(TEntry&&) = default;
  TEntry& operator=(TEntry&&) = default;
  TEntry Clone() const;
};
