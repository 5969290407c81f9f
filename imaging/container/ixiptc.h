#pragma once
/// IPTC-IIM datasets (record number, dataset number, data) as found in a JPEG
/// APP13 Photoshop resource, a TIFF tag or a Photoshop file.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/container/ixvcl.h"

/// Texts are kept as their 8-bit bytes (UTF-8 here), without terminator.
/// Every change sets UserChanged; LoadFromStandardBuffer clears it.
/// The number accessors do not check their index.
class TIXIPTCInfoList {
 public:
  TIXIPTCInfoList() = default;
  TIXIPTCInfoList(const TIXIPTCInfoList&) = delete;
  TIXIPTCInfoList& operator=(const TIXIPTCInfoList&) = delete;

  int Count() const { return int(fItems.size()); }
  int AddStringItem(std::int32_t ARecordNumber, std::int32_t ADataSet, const std::string& Value);
  int AddBufferItem(std::int32_t ARecordNumber, std::int32_t ADataSet, const void* Buffer, std::int32_t BufferLength);
  void InsertStringItem(int idx, std::int32_t ARecordNumber, std::int32_t ADataSet, const std::string& Value);
  void Clear();
  /// First dataset with both numbers equal, -1 when none.
  int IndexOf(std::int32_t ARecordNumber, std::int32_t ADataSet) const;
  void DeleteItem(int idx);
  /// nullptr does nothing; otherwise this list becomes a copy of Source.
  void Assign(const TIXIPTCInfoList* Source);
  /// nullptr for an index out of range.
  const std::uint8_t* GetItemData(int idx) const;
  /// 0 for an index out of range.
  std::int32_t GetItemLength(int idx) const;
  /// Empty for an index out of range.
  std::string GetStrings(int idx) const;
  void SetStrings(int idx, const std::string& Value);
  std::int32_t GetRecordNumber(int idx) const { return fItems[idx].RecordNumber; }
  void SetRecordNumber(int idx, std::int32_t Value);
  std::int32_t GetDataSet(int idx) const { return fItems[idx].DataSet; }
  void SetDataSet(int idx, std::int32_t Value);
  bool UserChanged() const { return fUserChanged; }
  void SetUserChanged(bool Value) { fUserChanged = Value; }

  /// Little-endian: 0, count, then per dataset record, dataset, length, data.
  void SaveToStream(TStream* Stream) const;
  /// Replaces the list. Raises EReadError on a short or malformed stream.
  void LoadFromStream(TStream* Stream);
  /// The IPTC-IIM byte form: with WriteHeader inside a Photoshop "8BIM" 0x0404
  /// resource, otherwise behind a Record Version dataset; empty for an empty list.
  void SaveToStandardBuffer(std::vector<std::uint8_t>& Buffer, bool WriteHeader) const;
  /// Replaces the list with the datasets of an IPTC-IIM byte form (bare or in a
  /// Photoshop resource block); true when at least one was read. Never raises:
  /// a malformed dataset ends the reading and keeps what came before it.
  bool LoadFromStandardBuffer(const void* Buffer, std::int32_t BufferLength);

 private:
  struct TItem {
    std::int32_t RecordNumber = 0;
    std::int32_t DataSet = 0;
    std::vector<std::uint8_t> Data;
  };
  std::vector<TItem> fItems;
  bool fUserChanged = false;
};
