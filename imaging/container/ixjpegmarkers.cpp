/*
 * Keeps the markers of a JPEG file as two parallel vectors, one of payload streams and one of
 * marker bytes, so that one index names the same marker in both. Adding, replacing and deleting
 * change both vectors, and payload bytes are copied into streams that the list owns. Sort moves
 * those streams through temporary entries without copying them. SaveToStream and LoadFromStream
 * carry the list through a small binary form, and loading rebuilds it marker by marker through
 * AddMarker.
 */
#include "imaging/container/ixjpegmarkers.h"

#include <cstring>
#include <utility>

#include "imaging/container/ixexif.h"
#include "imaging/container/ixstoredint.h"

namespace {

// SetSize fixes the length first, so the bytes can be written straight into Memory(). With a
// length of 0 neither buffer is touched.
std::unique_ptr<TMemoryStream> MakePayload(const void* data, std::uint16_t datalen) {
  auto s = std::make_unique<TMemoryStream>();
  s->SetSize(datalen);
  if (datalen > 0) {
    if (data) std::memcpy(s->Memory(), data, datalen);
    else std::memset(s->Memory(), 0, datalen);
  }
  s->SetPosition(0);
  return s;
}

struct TEntry {
  std::uint8_t type;
  TMemoryStream* data;
};

// The 12-byte identifier includes its closing zero; the chunk number follows at offset 12 and the
// chunk count at 13. Asking for more than 13 bytes is what lets CompareMarkers read byte 12
// without a check of its own.
bool IsICCChunk(const TEntry& e) {
  static const char id[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  return e.type == IXJPEG_APP2 && e.data->Size() > 13 && std::memcmp(e.data->Memory(), id, 12) == 0;
}

// ICC chunks share one marker byte, so their chunk numbers decide: chunk 1 against chunk 3 gives
// -2. The operands are bytes, so the subtraction cannot overflow.
int CompareMarkers(const TEntry& a, const TEntry& b) {
  if (IsICCChunk(a) && IsICCChunk(b))
    return int(static_cast<const std::uint8_t*>(a.data->Memory())[12]) -
           int(static_cast<const std::uint8_t*>(b.data->Memory())[12]);
  return int(a.type) - int(b.type);
}

// The classic list quicksort with the middle element as pivot; equal keys may
// change order, as stored files sorted this way already show.
void QuickSort(std::vector<TEntry>& v, int L, int R) {
  int I;
  do {
    I = L;
    int J = R;
    // The pivot is a copy because the swaps below may move the element it came from.
    const TEntry P = v[(L + R) >> 1];
    do {
      while (CompareMarkers(v[I], P) < 0) ++I;
      while (CompareMarkers(v[J], P) > 0) --J;
      if (I <= J) {
        if (I != J) std::swap(v[I], v[J]);
        ++I;
        --J;
      }
    } while (I <= J);
    // Only the left part recurses; the right part is handled by the outer loop with L moved up to
    // I.
    if (L < J) QuickSort(v, L, J);
    L = I;
  } while (I < R);
}

}  // namespace

int TIXMarkerList::AddMarker(std::uint8_t marker, const void* data, std::uint16_t datalen) {
  fData.push_back(MakePayload(data, datalen));
  fType.push_back(marker);
  return Count() - 1;
}

void TIXMarkerList::InsertMarker(int idx, const void* data, std::uint8_t marker, std::uint16_t datalen) {
  // An index equal to Count() is accepted and appends.
  if (idx < 0 || idx > Count()) throw EListError("List index out of bounds (" + std::to_string(idx) + ")");
  fData.insert(fData.begin() + idx, MakePayload(data, datalen));
  fType.insert(fType.begin() + idx, marker);
}

void TIXMarkerList::SetMarker(int idx, std::uint8_t marker, const void* data, std::uint16_t datalen) {
  fData[idx] = MakePayload(data, datalen);
  fType[idx] = marker;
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
  fData.erase(fData.begin() + idx);
  fType.erase(fType.begin() + idx);
}

void TIXMarkerList::DeleteMarkerInstances(std::uint8_t markerType) {
  // Runs backwards, since a deletion shifts the later entries down and a forward loop would skip
  // one.
  for (int i = Count() - 1; i >= 0; --i)
    if (fType[i] == markerType) DeleteMarker(i);
}

void TIXMarkerList::Assign(const TIXMarkerList* Source) {
  // Assigning the list to itself must stop here, as Clear would destroy the source.
  if (!Source || Source == this) return;
  Clear();
  for (int i = 0; i < Source->Count(); ++i)
    AddMarker(Source->fType[i], Source->GetMarkerData(i), Source->GetMarkerLength(i));
}

std::uint8_t* TIXMarkerList::GetMarkerData(int idx) const {
  return static_cast<std::uint8_t*>(fData[idx]->Memory());
}

// The list keeps ownership. The pointer ends with its entry (SetMarker, DeleteMarker, Clear) but
// outlives a Sort.
TMemoryStream* TIXMarkerList::GetMarkerStream(int idx) const {
  fData[idx]->SetPosition(0);
  return fData[idx].get();
}

std::uint16_t TIXMarkerList::GetMarkerLength(int idx) const { return std::uint16_t(fData[idx]->Size()); }

void TIXMarkerList::Sort() {
  const int n = Count();
  if (n > 1) {
    std::vector<TEntry> v(n);
    // Ownership passes to the raw pointers while the entries are swapped; the loop after the sort
    // takes it back.
    for (int i = 0; i < n; ++i) v[i] = TEntry{fType[i], fData[i].release()};
    QuickSort(v, 0, n - 1);
    for (int i = 0; i < n; ++i) {
      fType[i] = v[i].type;
      fData[i].reset(v[i].data);
    }
  }
  // Equal marker bytes now lie side by side, so an EXIF block found after the first APP1 trades
  // places with it. With several EXIF blocks the last one ends up in front.
  const int first = IndexOf(IXJPEG_APP1);
  if (first < 0) return;
  for (int i = first + 1; i < n; ++i) {
    if (fType[i] == IXJPEG_APP1 && IXIsEXIFHeader(GetMarkerData(i), GetMarkerLength(i))) {
      std::swap(fData[first], fData[i]);
      std::swap(fType[first], fType[i]);
    }
  }
}

void TIXMarkerList::SaveToStream(TStream* Stream) const {
  const std::uint8_t version = 0;
  Stream->WriteBuffer(&version, 1);
  IXWriteInt32LE(Stream, Count());
  for (int i = 0; i < Count(); ++i) {
    Stream->WriteBuffer(&fType[i], 1);
    IXWriteInt32LE(Stream, GetMarkerLength(i));
    if (GetMarkerLength(i) > 0) Stream->WriteBuffer(GetMarkerData(i), GetMarkerLength(i));
  }
}

void TIXMarkerList::LoadFromStream(TStream* Stream) {
  Clear();
  std::uint8_t version;
  Stream->ReadBuffer(&version, 1);
  const std::int32_t count = IXReadInt32LE(Stream);
  // The stored form is our own, but a damaged one must not make the list
  // allocate what the stream cannot hold.
  if (count < 0) throw EReadError("Stream read error");
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint8_t type;
    Stream->ReadBuffer(&type, 1);
    const std::int32_t len = IXReadInt32LE(Stream);
    // The 65535 limit keeps the cast to a 16-bit length below lossless.
    if (len < 0 || len > 65535 || len > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(len));
    if (len > 0) Stream->ReadBuffer(buf.data(), len);
    AddMarker(type, buf.data(), std::uint16_t(len));
  }
}
