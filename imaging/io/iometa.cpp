#include "imaging/io/iometa.h"

#include <cstring>
#include <stdexcept>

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
