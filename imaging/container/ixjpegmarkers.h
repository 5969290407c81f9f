#pragma once
/// The application markers (APP0..APP15) and comments of a JPEG file, kept as raw
/// payloads so that they survive a load, an edit and a save.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixvcl.h"

/// Marker bytes the metadata code looks for.
constexpr std::uint8_t IXJPEG_APP1 = 225;
constexpr std::uint8_t IXJPEG_APP2 = 226;
constexpr std::uint8_t IXJPEG_APP13 = 237;
constexpr std::uint8_t IXJPEG_APP14 = 238;
constexpr std::uint8_t IXJPEG_COM = 254;

/// One payload per marker: the segment's bytes after its 2-byte length field.
/// Payloads are at most 65535 bytes. Indexed accessors do not check the index.
class TIXMarkerList {
 public:
  TIXMarkerList() = default;
  TIXMarkerList(const TIXMarkerList&) = delete;
  TIXMarkerList& operator=(const TIXMarkerList&) = delete;

  int Count() const { return int(fType.size()); }
  /// Appends a copy of the payload (zeros when data is nullptr); returns its index.
  int AddMarker(std::uint8_t marker, const void* data, std::uint16_t datalen);
  void InsertMarker(int idx, const void* data, std::uint8_t marker, std::uint16_t datalen);
  void SetMarker(int idx, std::uint8_t marker, const void* data, std::uint16_t datalen);
  void Clear();
  /// First entry with that marker byte, -1 when none.
  int IndexOf(std::uint8_t marker) const;
  void DeleteMarker(int idx);
  /// Removes every entry with that marker byte, keeping the others in order.
  void DeleteMarkerInstances(std::uint8_t markerType);
  /// nullptr does nothing; otherwise this list becomes a copy of Source.
  void Assign(const TIXMarkerList* Source);
  std::uint8_t* GetMarkerData(int idx) const;
  /// The payload stream, positioned at 0.
  TMemoryStream* GetMarkerStream(int idx) const;
  std::uint16_t GetMarkerLength(int idx) const;
  std::uint8_t GetMarkerType(int idx) const { return fType[idx]; }
  /// Orders by marker byte, ICC profile chunks in chunk order, an EXIF block
  /// before the other APP1 markers.
  void Sort();
  /// Little-endian: version byte 0, count, then per marker type, length, payload.
  void SaveToStream(TStream* Stream) const;
  /// Replaces the list. Raises EReadError on a short or malformed stream.
  void LoadFromStream(TStream* Stream);

 private:
  std::vector<std::unique_ptr<TMemoryStream>> fData;
  std::vector<std::uint8_t> fType;
};
