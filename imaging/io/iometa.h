#pragma once
/// The metadata containers a parameter block owns, in the small form the block
/// itself needs: create, clear, deep copy and the marker access used when EXIF
/// data is dropped. The metadata, TIFF-tag, DICOM and annotation code extends
/// these classes in place.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TIOParamBlock;

/// True when the buffer begins with the four letters "Exif" and a zero byte.
bool IXIsEXIFHeader(const void* Buffer, std::int32_t Length);

/// The application markers (APP0..APP15) and comments of a JPEG file, as raw
/// payloads (the bytes after the segment's length field), in file order.
class TIXMarkerList {
 public:
  int Count() const { return int(fType.size()); }
  /// Appends a copy of the payload; returns its index.
  int AddMarker(std::uint8_t marker, const void* data, std::uint16_t datalen);
  void InsertMarker(int idx, const void* data, std::uint8_t marker, std::uint16_t datalen);
  void SetMarker(int idx, std::uint8_t marker, const void* data, std::uint16_t datalen);
  void Clear();
  /// First entry with that marker byte, -1 when none.
  int IndexOf(std::uint8_t marker) const;
  void DeleteMarker(int idx);
  void DeleteMarkerInstances(std::uint8_t markerType);
  /// nullptr does nothing; otherwise this list becomes a copy of Source.
  void Assign(const TIXMarkerList* Source);
  const std::uint8_t* GetMarkerData(int idx) const { return fData.at(idx).data(); }
  std::uint16_t GetMarkerLength(int idx) const { return std::uint16_t(fData.at(idx).size()); }
  std::uint8_t GetMarkerType(int idx) const { return fType.at(idx); }

 private:
  std::vector<std::vector<std::uint8_t>> fData;
  std::vector<std::uint8_t> fType;
};

/// IPTC-IIM datasets: record number, dataset number and data.
class TIXIPTCInfoList {
 public:
  struct TItem {
    std::int32_t Rec = 0;
    std::int32_t Item = 0;
    std::vector<std::uint8_t> Data;
  };
  int Count() const { return int(fItems.size()); }
  void AddBufferItem(std::int32_t Rec, std::int32_t Item, const void* Buffer, std::int32_t BufferLen);
  const TItem& Items(int idx) const { return fItems.at(idx); }
  void Clear();
  void Assign(const TIXIPTCInfoList* Source);
  bool UserChanged() const { return fUserChanged; }
  void SetUserChanged(bool Value) { fUserChanged = Value; }

 private:
  std::vector<TItem> fItems;
  bool fUserChanged = false;
};

/// Every data element of a DICOM file: group, element and the element's text.
class TIXDICOMTags {
 public:
  struct TTag {
    std::uint16_t Group = 0;
    std::uint16_t Element = 0;
    std::string Data;
  };
  int Count() const { return int(fTags.size()); }
  void AddTag(std::uint16_t Group, std::uint16_t Element, const std::string& Data);
  /// Index of the element, -1 when the file has none.
  int IndexOf(std::uint16_t Group, std::uint16_t Element) const;
  const TTag& Tags(int idx) const { return fTags.at(idx); }
  void Clear() { fTags.clear(); }
  void Assign(const TIXDICOMTags* Source);

 private:
  std::vector<TTag> fTags;
};

/// The maker-note tags of a camera, held as a raw tag block.
class TIXTagsHandler {
 public:
  void Clear() { fData.clear(); }
  void Assign(const TIXTagsHandler* Source);
  std::vector<std::uint8_t>& Data() { return fData; }
  const std::vector<std::uint8_t>& Data() const { return fData; }

 private:
  std::vector<std::uint8_t> fData;
};

/// Imaging annotations of a TIFF page, held as the raw annotation block.
class TIXImagingAnnot {
 public:
  explicit TIXImagingAnnot(TIOParamBlock* Parent) : fParent(Parent) {}
  TIOParamBlock* Parent() const { return fParent; }
  void Clear() { fData.clear(); }
  void Assign(const TIXImagingAnnot* Source);
  std::vector<std::uint8_t>& Data() { return fData; }
  const std::vector<std::uint8_t>& Data() const { return fData; }

 private:
  TIOParamBlock* fParent;
  std::vector<std::uint8_t> fData;
};

/// An ICC profile, held as the profile's bytes.
class TIXICC {
 public:
  bool IsValid() const { return fRaw.size() >= 128; }
  void Clear() { fRaw.clear(); }
  void Assign(const TIXICC* Source);
  void LoadFromBuffer(const void* Buffer, std::int32_t BufferLength);
  /// Holds the standard sRGB profile.
  void Assign_sRGBProfile();
  const std::vector<std::uint8_t>& Raw() const { return fRaw; }

 private:
  std::vector<std::uint8_t> fRaw;
};
