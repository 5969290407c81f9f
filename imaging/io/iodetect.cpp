#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/container/ixstreams.h"
#include "imaging/io/ioformats.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"

namespace {

/// Reads Count bytes at P into Buf; false when the stream has fewer.
bool ReadAt(TStream* Stream, std::int64_t P, std::uint8_t* Buf, std::int32_t Count) {
  Stream->Seek(P, soBeginning);
  std::memset(Buf, 0, std::size_t(Count));
  return Stream->Read(Buf, Count) == Count;
}

/// The text of a stream header's magic: bytes up to the first 0, at most MaxLen.
std::string HeaderMagic(const std::uint8_t* Buf, int MaxLen) {
  std::string r;
  for (int i = 0; i < MaxLen && Buf[i] != 0; ++i) r += char(Buf[i]);
  return r;
}

/// The rows with a content test, in the order of their tests.
const std::vector<const TIXFormatRow*>& ProbeRows() {
  static const std::vector<const TIXFormatRow*> rows = [] {
    std::vector<const TIXFormatRow*> r;
    for (const TIXFormatRow& row : IXFormatRows())
      if (row.Probe) r.push_back(&row);
    std::stable_sort(r.begin(), r.end(),
                     [](const TIXFormatRow* a, const TIXFormatRow* b) { return a->ProbeOrder < b->ProbeOrder; });
    return r;
  }();
  return rows;
}

std::int32_t Detect(TStream* Stream, std::int64_t P) {
  const std::int64_t S = Stream->Size();
  std::uint8_t b[128];

  // The stream headers come first: behind a header the format tests below would
  // see the header bytes, so such a stream is recognised by its header or not at all.
  if (S > 12 && ReadAt(Stream, P, b, 12) && HeaderMagic(b, 5) == "JFIF") return ftJPEG;
  if (S > 13 && ReadAt(Stream, P, b, 13) && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return ftGIF;
  if (S > 12 && ReadAt(Stream, P, b, 12) && HeaderMagic(b, 5) == "PCX2") return ftPCX;
  if (S > 4 && ReadAt(Stream, P, b, 4) && HeaderMagic(b, 4) == "PCX") return ftPCX;
  if (S > 14 && ReadAt(Stream, P, b, 14) && b[0] == 'B' && b[1] == 'M') return ftBMP;
  if (S > 128 && ReadAt(Stream, P, b, 128) && b[0] == 0x0A && b[1] <= 5) return ftPCX;
  if (S > 12 && ReadAt(Stream, P, b, 12) && HeaderMagic(b, 5) == "TIFF") return ftTIFF;
  Stream->Seek(P, soBeginning);

  // The format tests restore the position themselves; the rows order them.
  const std::vector<const TIXFormatRow*>& rows = ProbeRows();
  auto row = rows.begin();
  for (; row != rows.end() && (*row)->ProbeOrder < ixpoAfterOutside; ++row)
    if ((*row)->Probe(Stream)) return (*row)->FileType;
  for (int i = 0; i < FileFormatsCount(); ++i) {
    const TIXFileFormatInfo* e = FileFormatAt(i);
    if (!e->TryFunction) continue;
    Stream->Seek(P, soBeginning);
    if (e->TryFunction(Stream, e->FileType)) return e->FileType;
  }
  Stream->Seek(P, soBeginning);
  for (; row != rows.end(); ++row)
    if ((*row)->Probe(Stream)) return (*row)->FileType;
  return ftUnknown;
}

}  // namespace

bool IXAVIProbe(TStream* Stream) {
  const std::int64_t p = Stream->Position();
  std::uint8_t b[12];
  std::memset(b, 0, sizeof b);
  const bool whole = Stream->Read(b, 12) == 12;
  Stream->Seek(p, soBeginning);
  return whole && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "AVI ", 4) == 0;
}

std::int32_t DetectStreamFileType(TStream* Stream) {
  if (!Stream) return ftUnknown;
  std::int64_t P = 0;
  std::int32_t r = ftUnknown;
  try {
    P = Stream->Position();
    r = Detect(Stream, P);
  } catch (...) {
    r = ftUnknown;
  }
  try {
    Stream->Seek(P, soBeginning);
  } catch (...) {
  }
  return r;
}

std::int32_t DetectFileType(const std::string& FileName, bool Verify) {
  if (FileName.empty() || !IXFileExists(FileName)) return ftUnknown;
  std::int32_t r = ftUnknown;
  try {
    TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    r = DetectStreamFileType(&f);
  } catch (...) {
    r = ftUnknown;
  }
  const TIXFileFormatInfo* e = FindFormatByExtension(IXExtractFileExtW(FileName, true));
  // A camera RAW file in TIFF form is known by its extension.
  if (e && r != ftUnknown) {
    const TIXFormatRow* named = IXFormatRowOf(e->FileType);
    if (named && named->ClaimsContentOf == r) r = e->FileType;
  }
  if (e && !e->InternalFormat) return e->FileType;
  if (Verify && r != ftUnknown) {
    const TIXFormatRow* found = IXFormatRowOf(r);
    if (!e) r = ftUnknown;
    else if (found && found->ExtensionDecides) r = e->FileType;  // icon and cursor share one layout
    else if (e->FileType != r) r = ftUnknown;
  }
  return r;
}
