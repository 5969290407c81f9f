#include "imaging/io/iometa.h"

#include <lcms2.h>

#include <cstring>
#include <stdexcept>

bool IXIsEXIFHeader(const void* Buffer, std::int32_t Length) {
  static const char id[5] = {'E', 'x', 'i', 'f', 0};
  return Buffer != nullptr && Length >= 5 && std::memcmp(Buffer, id, 5) == 0;
}

// ---- TIXMarkerList ------------------------------------------------------------

static std::vector<std::uint8_t> PayloadCopy(const void* data, std::uint16_t datalen) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return p ? std::vector<std::uint8_t>(p, p + datalen) : std::vector<std::uint8_t>(datalen, 0);
}

int TIXMarkerList::AddMarker(std::uint8_t marker, const void* data, std::uint16_t datalen) {
  fData.push_back(PayloadCopy(data, datalen));
  fType.push_back(marker);
  return Count() - 1;
}

void TIXMarkerList::InsertMarker(int idx, const void* data, std::uint8_t marker, std::uint16_t datalen) {
  if (idx < 0 || idx > Count()) throw std::out_of_range("List index out of bounds");
  fData.insert(fData.begin() + idx, PayloadCopy(data, datalen));
  fType.insert(fType.begin() + idx, marker);
}

void TIXMarkerList::SetMarker(int idx, std::uint8_t marker, const void* data, std::uint16_t datalen) {
  fData.at(idx) = PayloadCopy(data, datalen);
  fType.at(idx) = marker;
}

void TIXMarkerList::Clear() {
  fData.clear();
  fType.clear();
}

int TIXMarkerList::IndexOf(std::uint8_t marker) const {
  for (int i = 0; i < Count(); ++i)
    if (fType[i] == marker) return i;
  return -1;
}

void TIXMarkerList::DeleteMarker(int idx) {
  if (idx < 0 || idx >= Count()) throw std::out_of_range("List index out of bounds");
  fData.erase(fData.begin() + idx);
  fType.erase(fType.begin() + idx);
}

void TIXMarkerList::DeleteMarkerInstances(std::uint8_t markerType) {
  for (int i = Count() - 1; i >= 0; --i)
    if (fType[i] == markerType) DeleteMarker(i);
}

void TIXMarkerList::Assign(const TIXMarkerList* Source) {
  if (!Source || Source == this) return;
  fData = Source->fData;
  fType = Source->fType;
}

// ---- the other containers ------------------------------------------------------

void TIXIPTCInfoList::AddBufferItem(std::int32_t Rec, std::int32_t Item, const void* Buffer,
                                    std::int32_t BufferLen) {
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  TItem it{Rec, Item, {}};
  if (p && BufferLen > 0) it.Data.assign(p, p + BufferLen);
  fItems.push_back(std::move(it));
  fUserChanged = true;
}

void TIXIPTCInfoList::Clear() {
  fItems.clear();
  fUserChanged = true;
}

void TIXIPTCInfoList::Assign(const TIXIPTCInfoList* Source) {
  if (!Source || Source == this) return;
  fItems = Source->fItems;
  fUserChanged = Source->fUserChanged;
}

void TIXDICOMTags::AddTag(std::uint16_t Group, std::uint16_t Element, const std::string& Data) {
  fTags.push_back(TTag{Group, Element, Data});
}

int TIXDICOMTags::IndexOf(std::uint16_t Group, std::uint16_t Element) const {
  for (int i = 0; i < Count(); ++i)
    if (fTags[i].Group == Group && fTags[i].Element == Element) return i;
  return -1;
}

void TIXDICOMTags::Assign(const TIXDICOMTags* Source) {
  if (Source && Source != this) fTags = Source->fTags;
}

void TIXTagsHandler::Assign(const TIXTagsHandler* Source) {
  if (Source && Source != this) fData = Source->fData;
}

void TIXImagingAnnot::Assign(const TIXImagingAnnot* Source) {
  if (Source && Source != this) fData = Source->fData;
}

void TIXICC::Assign(const TIXICC* Source) {
  if (!Source) Clear();
  else if (Source != this) fRaw = Source->fRaw;
}

void TIXICC::LoadFromBuffer(const void* Buffer, std::int32_t BufferLength) {
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  if (!p || BufferLength <= 0) fRaw.clear();
  else fRaw.assign(p, p + BufferLength);
}

void TIXICC::Assign_sRGBProfile() {
  fRaw.clear();
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  if (!h) return;
  cmsUInt32Number n = 0;
  if (cmsSaveProfileToMem(h, nullptr, &n) && n > 0) {
    fRaw.resize(n);
    if (!cmsSaveProfileToMem(h, fRaw.data(), &n)) fRaw.clear();
  }
  cmsCloseProfile(h);
}
