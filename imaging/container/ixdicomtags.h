#pragma once
/// The data elements of a DICOM file kept beside its image, and the data
/// dictionary that names them. A list owns its records, their value blocks and
/// the child lists of sequence items.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TIXDICOMTags;

/// The value representations of the dictionary. ixdtxs: the element has
/// alternatives (US or SS, OB or OW); ixdtOther: items and delimiters, and the
/// representations added to the standard after the classic set.
enum TIXDicomType : std::uint8_t {
  ixdtAE, ixdtAS, ixdtAT, ixdtCS, ixdtDA, ixdtDS, ixdtDT, ixdtFD, ixdtFL, ixdtIS, ixdtLO, ixdtLT, ixdtOB, ixdtOF,
  ixdtOW, ixdtPN, ixdtSH, ixdtSL, ixdtSQ, ixdtSS, ixdtST, ixdtTM, ixdtUI, ixdtUL, ixdtUS, ixdtUT, ixdtxs, ixdtOther
};

/// One row of the data dictionary.
struct TAltTagInfo {
  std::uint16_t Group;
  std::uint16_t Element;
  TIXDicomType DataType;
  const char* Description;
  bool IsDeprecated;
};

/// The dictionary rows, ascending by group, then element.
const TAltTagInfo* IXDICOMDictionary();
int IXDICOMDictionaryCount();

/// One data element. Data holds DataLen bytes (blocks made here one more, a 0);
/// DataType is two zero bytes when no representation was given.
struct TIXDICOMTag {
  std::uint16_t Group = 0;
  std::uint16_t Element = 0;
  char DataType[2] = {0, 0};
  std::unique_ptr<std::uint8_t[]> Data;
  std::int32_t DataLen = 0;
  std::unique_ptr<TIXDICOMTags> Childs;
  std::string DataTypeText() const;
};

class TIXDICOMTags {
 public:
  TIXDICOMTags() = default;
  ~TIXDICOMTags();
  TIXDICOMTags(const TIXDICOMTags&) = delete;
  TIXDICOMTags& operator=(const TIXDICOMTags&) = delete;

  int Count() const { return int(fTags.size()); }
  void Clear();
  /// Appends a record and returns its index. DataType is kept only when it has two
  /// characters; a negative DataLen gives a record without data. The list takes
  /// Data (not copied) and Childs.
  int AddTag(std::uint16_t Group, std::uint16_t Element, const std::string& DataType,
             std::unique_ptr<std::uint8_t[]> Data, std::int32_t DataLen, std::unique_ptr<TIXDICOMTags> Childs);
  /// Index of the first record of the pair, -1 when none.
  int IndexOf(std::uint16_t Group, std::uint16_t Element) const;
  /// nullptr outside the list.
  TIXDICOMTag* GetTag(int Index) const;
  TIXDICOMTag* GetTag(std::uint16_t Group, std::uint16_t Element) const;
  TIXDICOMTags* GetTagChilds(int Index) const;
  TIXDICOMTags* GetTagChilds(std::uint16_t Group, std::uint16_t Element) const;
  /// The value as text by its representation; empty without the record, its data,
  /// or (numbers) the bytes the number needs.
  std::string GetTagString(int Index) const;
  std::string GetTagString(std::uint16_t Group, std::uint16_t Element) const;
  /// Raises EListError "List index out of bounds (%d)" outside the list.
  std::string GetTagDescription(int Index) const;
  /// The dictionary's name of the pair, empty when it is not there.
  static std::string GetTagDescription(std::uint16_t Group, std::uint16_t Element);
  void DeleteTag(int Index);
  void DeleteTag(std::uint16_t Group, std::uint16_t Element);
  /// Depth first from StartFrom (this list when nullptr), a record's children
  /// right after it: the list holding the first match, Index its position; nullptr
  /// and -1 when none.
  TIXDICOMTags* FindNestedTag(std::uint16_t Group, std::uint16_t Element, int& Index,
                              TIXDICOMTags* StartFrom = nullptr);
  /// Deep copy of Source (nullptr: cleared).
  void Assign(const TIXDICOMTags* Source);
  void SaveToStream(TStream* Stream) const;
  /// Appends the records of a list written by SaveToStream. Counts, lengths and
  /// nesting that the bytes left cannot hold raise EReadError; records read
  /// before stay.
  void LoadFromStream(TStream* Stream);

 private:
  void Load(TStream* Stream, int Depth);
  std::vector<std::unique_ptr<TIXDICOMTag>> fTags;
};
