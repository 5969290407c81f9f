#include "imaging/io/iometa.h"

#include <cstring>
#include <stdexcept>

#include "imaging/container/ixstoredint.h"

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

// A version byte, the count, then per element its group, element and text.
void TIXDICOMTags::SaveToStream(TStream* Stream) const {
  const std::uint8_t version = 2;
  Stream->WriteBuffer(&version, 1);
  IXWriteInt32LE(Stream, Count());
  for (const TTag& t : fTags) {
    IXWriteInt32LE(Stream, t.Group | (t.Element << 16));
    IXWriteInt32LE(Stream, std::int32_t(t.Data.size()));
    if (!t.Data.empty()) Stream->WriteBuffer(t.Data.data(), std::int32_t(t.Data.size()));
  }
}

void TIXDICOMTags::LoadFromStream(TStream* Stream) {
  std::uint8_t version = 0;
  Stream->ReadBuffer(&version, 1);
  if (version == 0) return;
  const std::int32_t n = IXReadInt32LE(Stream);
  if (n < 0 || std::int64_t(n) * 8 > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint32_t ge = std::uint32_t(IXReadInt32LE(Stream));
    const std::int32_t len = IXReadInt32LE(Stream);
    if (len < 0 || len > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
    std::string data(std::size_t(len), '\0');
    if (len > 0) Stream->ReadBuffer(data.data(), len);
    AddTag(std::uint16_t(ge), std::uint16_t(ge >> 16), data);
  }
}

void TIXTagsHandler::Assign(const TIXTagsHandler* Source) {
  if (Source && Source != this) fData = Source->fData;
}
