/*
 * Holds the directories of a TIFF file in memory as pages of entries, lets callers inspect, edit,
 * move and copy them, and writes them out again with a new layout. Reading goes from ReadPages to
 * TReader, which follows the directory chain and pulls out-of-line values, subdirectories and
 * image data into the entries, so the source stream is not needed afterwards. Writing goes from
 * WriteStream to WriteIFD, which works out new offsets for all of these. Values stay as raw bytes
 * in the byte order of the header; fBigEndian tells the getters, the setters and the writer how to
 * interpret them, and fVersion decides which tags count as image data.
 */
#include "imaging/io/iotiffhandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"

namespace {

int TypeSize(int Type) {
  // Indexed by the TIFF type number: type 3 takes 2 bytes and type 5 takes 8. Slot 0 only pads the
  // table, since type 0 goes to the fallback.
  static const int sizes[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return Type >= 1 && Type <= 13 ? sizes[Type] : 1;  // unknown types count a byte per value
}

bool IsSubIFD(int Tag) { return Tag == 34665 || Tag == 34853 || Tag == 40965; }

/// The byte-count tag of an image-data offsets tag, 0 for any other tag.
int ByteCountTag(int Tag, std::uint16_t Version) {
  // The values of an offsets tag point at image data, and the matching tag gives the length of
  // each piece. The last two pairs have this meaning only under version 444; in other files they
  // are ordinary tags.
  switch (Tag) {
    case 273: return 279;
    case 324: return 325;
    case 513: return 514;
    case 48320: return Version == 444 ? 48321 : 0;
    case 48322: return Version == 444 ? 48323 : 0;
    default: return 0;
  }
}

[[noreturn]] void IndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

/// Reading and writing in the handler's byte order.
struct TOrder {
  bool BE;
  std::uint16_t G16(const std::uint8_t* p) const { return BE ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]); }
  std::uint32_t G32(const std::uint8_t* p) const {
    std::uint32_t v = 0;
    // The bytes 00 00 01 00 give 256 in big-endian order, where p[2] is shifted by 8, and 65536 in
    // little-endian order, where it is shifted by 16. The result does not depend on the machine's
    // own order.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[BE ? 3 - i : i]) << (8 * i);
    return v;
  }
  std::uint64_t G64(const std::uint8_t* p) const {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(p[BE ? 7 - i : i]) << (8 * i);
    return v;
  }
  void P16(std::uint8_t* p, std::uint32_t v) const {
    for (int i = 0; i < 2; ++i) p[BE ? 1 - i : i] = std::uint8_t(v >> (8 * i));
  }
  void P32(std::uint8_t* p, std::uint32_t v) const {
    for (int i = 0; i < 4; ++i) p[BE ? 3 - i : i] = std::uint8_t(v >> (8 * i));
  }
  void P64(std::uint8_t* p, std::uint64_t v) const {
    for (int i = 0; i < 8; ++i) p[BE ? 7 - i : i] = std::uint8_t(v >> (8 * i));
  }
};

using TEntry = TIXTIFFHandler::TEntry;
using TPage = TIXTIFFHandler::TPage;

// Multiplied in 64 bits: a count of 2^29 with 8-byte values is 2^32 bytes, which would wrap to 0
// in 32 bits and pass for an inline value.
std::uint64_t ByteLength(const TEntry& E) { return std::uint64_t(E.Count) * std::uint64_t(TypeSize(E.Type)); }

// Follows the TIFF rule that up to four bytes sit in the entry itself: two SHORTs are in Inline,
// three are in Data. Code that fills an entry has to choose the place by the same limit.
const std::uint8_t* Values(const TEntry& E) { return ByteLength(E) <= 4 ? E.Inline : E.Data.data(); }

/// Value i of a BYTE, SHORT or LONG entry.
std::uint32_t ValueAt(const TOrder& O, const TEntry& E, std::uint32_t i) {
  // Past the end the value is 0, so a strip without a matching byte count gets length 0 and an
  // empty block.
  if (i >= E.Count) return 0;
  const std::uint8_t* v = Values(E);
  if (!v) return 0;
  switch (TypeSize(E.Type)) {
    case 1: return v[i];
    case 2: return O.G16(v + 2 * i);
    default: return O.G32(v + 4 * std::size_t(i));
  }
}

const TEntry* FindIn(const TPage& P, int Tag) {
  for (const TEntry& e : P)
    if (e.Tag == Tag) return &e;
  return nullptr;
}

// TIFF wants entries in ascending tag order, while the setters append at the end. The sort is
// stable so that of two entries with the same tag the earlier one stays first, which is the one
// FindIn and FindTag return.
void SortPage(TPage& P) {
  std::stable_sort(P.begin(), P.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
}

void EraseTag(TPage& P, int Tag) {
  // Removes all entries with the tag, not just the first, and shifts the indexes of those behind
  // them.
  P.erase(std::remove_if(P.begin(), P.end(), [Tag](const TEntry& e) { return e.Tag == Tag; }), P.end());
}

/// Reads directories with every block they point to, within a byte budget so
/// that a malformed file cannot make the handler hold more than a few times its size.
class TReader {
 public:
  TReader(TStream* S, const TOrder& O, std::uint16_t Version)
      : fS(S), fO(O), fVersion(Version), fSize(S->Size()), fBudget(16 * fSize + (1 << 20)) {}

  /// The directory at Pos; Next receives its next-directory offset.
  std::unique_ptr<TPage> IFD(std::int64_t Pos, int Depth, std::uint32_t* Next) {
    // A page is returned in every case, empty when even the entry count cannot be read, so callers
    // can store the result without a null test. Next is zeroed first so that such a page also ends
    // the chain.
    auto page = std::make_unique<TPage>();
    if (Next) *Next = 0;
    std::uint8_t b[12];
    if (Read(Pos, b, 2) != 2) return page;
    const std::uint16_t n = fO.G16(b);
    std::int64_t p = Pos + 2;
    for (int i = 0; i < n; ++i, p += 12) {
      // A directory cut off by the end of the file keeps the entries read so far.
      if (Read(p, b, 12) != 12) break;
      TEntry e;
      e.Tag = fO.G16(b);
      e.Type = fO.G16(b + 2);
      e.Count = fO.G32(b + 4);
      std::memcpy(e.Inline, b + 8, 4);
      const std::uint64_t bytes = ByteLength(e);
      if (bytes > 4) {
        // Data as large as the whole file ends this directory's entries.
        if (bytes >= std::uint64_t(fSize)) break;
        e.Data = Block(fO.G32(e.Inline), bytes);
        // Inline held the old file offset, which means nothing once the bytes are in Data;
        // WriteIFD works out a new one.
        std::memset(e.Inline, 0, 4);
      }
      if (IsSubIFD(e.Tag) && Depth < 4) {
        const std::uint32_t off = ValueAt(fO, e, 0);
        // Offsets below 8 would point into the file header. fOpen holds the subdirectories now
        // being read, so one that leads back to itself is not entered again; taking the offset out
        // afterwards still lets two tags share a directory. The page itself is depth 0, so nesting
        // stops at depth 4.
        if (off >= 8 && off < fSize && fOpen.insert(off).second) {
          e.Sub = IFD(off, Depth + 1, nullptr);
          fOpen.erase(off);
        }
      }
      page->push_back(std::move(e));
    }
    // After the full loop p stands just behind the last entry: a directory at 8 with 10 entries
    // has its link at 8 + 2 + 120 = 130.
    if (Next && Read(p, b, 4) == 4) *Next = fO.G32(b);

    // Image data: each strip, tile or stream into a block of its own.
    for (TEntry& e : *page) {
      const int countTag = ByteCountTag(e.Tag, fVersion);
      if (!countTag || e.Sub) continue;
      // This pointer stays valid through the loop because no entry is added or removed here, and a
      // byte-count tag is never itself an offsets tag, so its values are not cleared.
      const TEntry* counts = FindIn(*page, countTag);
      for (std::uint32_t i = 0; i < e.Count; ++i) {
        const std::uint32_t len = counts ? ValueAt(fO, *counts, i) : 0;
        e.Blocks.push_back(Block(ValueAt(fO, e, i), len));
      }
      // Only after all blocks are read may the old offsets go, since ValueAt takes them from this
      // entry. The type becomes LONG because new offsets are written as 32 bits, even where the
      // file had SHORTs.
      e.Type = ttLong;
      e.Data.clear();
      std::memset(e.Inline, 0, 4);
    }
    // Old-style JPEG pages: the strips repeat the interchange stream and the table
    // offsets lose their meaning once the data moves.
    if (const TEntry* c = FindIn(*page, 259); c && ValueAt(fO, *c, 0) == 6 && FindIn(*page, 273) && FindIn(*page, 513))
      for (int tag : {273, 519, 520, 521}) EraseTag(*page, tag);
    SortPage(*page);
    return page;
  }

 private:
  std::int32_t Read(std::int64_t Pos, void* B, std::int32_t N) {
    // A position outside the file reads as nothing, and a negative result from the stream is
    // turned into 0, so callers need only compare the count.
    if (Pos < 0 || Pos >= fSize) return 0;
    fS->Seek(Pos, soBeginning);
    return std::max(fS->Read(B, N), 0);
  }
  std::vector<std::uint8_t> Block(std::int64_t Pos, std::uint64_t Len) {
    const std::uint64_t avail = Pos < fSize && Pos >= 0 ? std::uint64_t(fSize - Pos) : 0;
    // The length is cut to what the file and the budget still hold: 300 bytes asked for at 900 in
    // a file of 1000 give 100. The vector starts zeroed, so a short read leaves zeros at its end.
    const std::uint64_t take = std::min({Len, avail, fBudget});
    fBudget -= take;
    std::vector<std::uint8_t> v(std::size_t(take), 0);
    if (take) Read(Pos, v.data(), std::int32_t(take));
    return v;
  }

  TStream* fS;
  TOrder fO;
  std::uint16_t fVersion;
  // Must stay declared before fBudget, which is computed from it: members are initialised in
  // declaration order. A file of 1000 bytes gets a budget of 16000 + 1048576 bytes.
  std::int64_t fSize;
  std::uint64_t fBudget;
  std::set<std::uint32_t> fOpen;
};

/// Writes one directory at Pos with its data after it; returns the end of the data.
std::int64_t WriteIFD(TStream* S, const TOrder& O, const TPage& P, std::int64_t Pos, std::int64_t* NextField = nullptr) {
  // The reader removes tag 273 from old-style JPEG pages, so a page with the interchange stream
  // but no strips gets a strip offset made up here. Its row has to be counted before the table is
  // sized.
  const bool addStrip = FindIn(P, 513) && !FindIn(P, 273);
  const std::size_t n = P.size() + (addStrip ? 1 : 0);
  std::vector<std::uint8_t> table(2 + 12 * n + 4, 0);
  // Tells the caller where the link to the next directory is, so that it can be filled in once
  // that position is known. Until then the zeroed table marks this directory as the last.
  if (NextField) *NextField = Pos + 2 + 12 * std::int64_t(n);
  O.P16(table.data(), std::uint32_t(n));
  // The table size is fixed before anything is written, so the data can go out first: at Pos 8
  // with 10 entries the table takes 126 bytes and the data starts at 134.
  std::int64_t data = Pos + std::int64_t(table.size());
  auto put = [&](const void* b, std::size_t len) {
    S->Seek(data, soBeginning);
    if (len) S->WriteBuffer(b, std::int32_t(len));
    data += std::int64_t(len);
  };
  // TIFF wants values on even offsets, so one pad byte moves data from 135 to 136. Image blocks
  // are written without this.
  auto align = [&] {
    if (data & 1) put("", 1);
  };
  std::uint32_t stripAt = 0;
  for (std::size_t i = 0; i < P.size(); ++i) {
    const TEntry& e = P[i];
    std::uint8_t* t = &table[2 + 12 * i];
    std::uint16_t type = e.Type;
    std::uint32_t count = e.Count;
    std::uint8_t value[4];
    // Values of up to four bytes are already in file order and go out as they are; the branches
    // below replace them with an offset where the data lies elsewhere.
    std::memcpy(value, e.Inline, 4);
    if (!e.Blocks.empty()) {
      std::vector<std::uint32_t> at;
      for (const auto& b : e.Blocks) {
        at.push_back(std::uint32_t(data));
        put(b.data(), b.size());
      }
      if (e.Tag == 513) {
        // StripOffsets of an old-style JPEG page: its first start-of-scan marker.
        const TEntry* len = FindIn(P, 514);
        const std::vector<std::uint8_t>& j = e.Blocks[0];
        // The search covers the length given by tag 514, but no more than the bytes held.
        // Comparing d + 1 with limit, not d with limit - 1, avoids wrapping below zero when limit
        // is 0.
        std::size_t limit = std::min<std::size_t>(len ? ValueAt(O, *len, 0) : 0, j.size()), d = 0;
        while (d + 1 < limit && !(j[d] == 0xFF && j[d + 1] == 0xDA)) ++d;
        // Without a marker the loop stops at the last byte, and the offset then goes to the end of
        // the stream. With a marker at byte 600 of a block written at 1000, the strip starts at
        // 1600.
        if (d + 1 >= limit) d = limit;
        stripAt = at[0] + std::uint32_t(d);
      }
      type = ttLong;
      count = std::uint32_t(at.size());
      // One offset fits into the entry itself. Three strips need an array of 12 bytes, written
      // behind the blocks, and the entry then points to the array.
      if (at.size() == 1) {
        O.P32(value, at[0]);
      } else {
        std::vector<std::uint8_t> arr(at.size() * 4);
        for (std::size_t k = 0; k < at.size(); ++k) O.P32(&arr[4 * k], at[k]);
        align();
        O.P32(value, std::uint32_t(data));
        put(arr.data(), arr.size());
      }
    } else if (e.Sub) {
      align();
      O.P32(value, std::uint32_t(data));
      // The subdirectory writes its own table and data and returns their end, from which this
      // directory goes on. No link position is asked for, so its link stays zero.
      data = WriteIFD(S, O, *e.Sub, data);
    } else if (ByteLength(e) > 4) {
      align();
      O.P32(value, std::uint32_t(data));
      put(e.Data.data(), e.Data.size());
    }
    O.P16(t, e.Tag);
    O.P16(t + 2, type);
    O.P32(t + 4, count);
    std::memcpy(t + 8, value, 4);
  }
  if (addStrip) {
    std::uint8_t* t = &table[2 + 12 * P.size()];
    O.P16(t, 273);
    O.P16(t + 2, ttLong);
    O.P32(t + 4, 1);
    O.P32(t + 8, stripAt);
  }
  // The table goes out last because its offsets were known only after the data was placed. The
  // stream is then left at the end of the data, not behind the table.
  S->Seek(Pos, soBeginning);
  S->WriteBuffer(table.data(), std::int32_t(table.size()));
  S->Seek(data, soBeginning);
  return data;
}

}  // namespace

// An entry owns its subdirectory through a unique_ptr, so it is copied by hand and level by level;
// the copy shares nothing with the source. A field added to the entry has to be added here too.
TEntry TEntry::Clone() const {
  TEntry c;
  c.Tag = Tag, c.Type = Type, c.Count = Count;
  std::memcpy(c.Inline, Inline, 4);
  c.Data = Data;
  c.Blocks = Blocks;
  if (Sub) {
    c.Sub = std::make_unique<TPage>();
    for (const TEntry& e : *Sub) c.Sub->push_back(e.Clone());
  }
  return c;
}

// ---- construction and reading ------------------------------------------------------------

TIXTIFFHandler::TIXTIFFHandler() = default;
// The result of the read is dropped here, so after a failed read the caller finds a page count of
// zero.
TIXTIFFHandler::TIXTIFFHandler(const std::string& FileName) { ReadFile(FileName); }
TIXTIFFHandler::TIXTIFFHandler(TStream* Stream) { ReadStream(Stream); }
TIXTIFFHandler::~TIXTIFFHandler() { FreeData(); }

void TIXTIFFHandler::FreeData() { fPages.clear(); }

bool TIXTIFFHandler::ReadFile(const std::string& FileName) {
  // A missing file returns before ReadStream is reached, so the pages already loaded stay. Once
  // the file is open, they are dropped even if its content turns out not to be TIFF.
  if (!std::filesystem::is_regular_file(FileName)) return false;
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  return ReadStream(&f);
}

bool TIXTIFFHandler::ReadStream(TStream* Stream) {
  FreeData();
  return ReadPages(Stream, 0);
}

bool TIXTIFFHandler::InsertTIFFStream(TStream* Stream, int PageIndex) { return ReadPages(Stream, PageIndex); }

bool TIXTIFFHandler::InsertTIFFFile(const std::string& FileName, int PageIndex) {
  if (!std::filesystem::is_regular_file(FileName)) return false;
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  return InsertTIFFStream(&f, PageIndex);
}

// The header is read at the stream's current position, but the offsets in it count from the start
// of the stream. The result is false only for a short header or a wrong byte-order mark; a file
// without directories still gives true.
bool TIXTIFFHandler::ReadPages(TStream* Stream, int PageIndex) {
  std::uint8_t h[8];
  if (Stream->Read(h, 8) != 8) return false;
  if (!((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return false;
  fBigEndian = h[0] == 'M';
  const TOrder o{fBigEndian};
  fVersion = o.G16(h + 2);
  const std::int64_t size = Stream->Size();
  TReader reader(Stream, o, fVersion);
  // An index below 0 inserts in front and one past the end appends. As at moves on with each
  // directory, three pages inserted at 1 become pages 1, 2 and 3 in file order.
  std::size_t at = std::size_t(std::clamp(PageIndex, 0, GetPagesCount()));
  std::set<std::uint32_t> seen;
  // A chain that comes back to a directory read before ends there.
  for (std::uint32_t off = o.G32(h + 4); off != 0 && off < size && seen.insert(off).second;) {
    std::uint32_t next = 0;
    fPages.insert(fPages.begin() + std::ptrdiff_t(at++), reader.IFD(off, 0, &next));
    if (next == off) break;
    off = next;
  }
  return true;
}

bool TIXTIFFHandler::InsertPageAsStream(TStream* Stream, int PageIndex) {
  TImageIO io;
  io.LoadFromStream(Stream);
  // A failed or empty load returns before anything is inserted, so the pages stay as they were.
  if (io.Aborting() || !io.IXBitmap() || io.IXBitmap()->IsEmpty()) return false;
  return InsertPageAsImage(&io, PageIndex);
}

bool TIXTIFFHandler::InsertPageAsFile(const std::string& FileName, int PageIndex) {
  if (!std::filesystem::is_regular_file(FileName)) return false;
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  return InsertPageAsStream(&f, PageIndex);
}

// Saves the image as a TIFF in memory and reads that back as a page, so the new page has the same
// form as one loaded from a file.
bool TIXTIFFHandler::InsertPageAsImage(TImageIO* IO, int PageIndex) {
  if (!IO || !IO->IXBitmap()) return false;
  // A JPEG source stays JPEG-compressed inside the TIFF. The choice remains in the caller's
  // parameters; only the stream header setting is put back.
  if (IO->Params().FileType() == ftJPEG) IO->Params().SetTIFF_Compression(ioTIFF_JPEG);
  TMemoryStream ms;
  const bool headers = IO->StreamHeaders();
  // ReadPages expects the byte-order mark in the very first bytes, so nothing may be written in
  // front of it.
  IO->SetStreamHeaders(false);
  IO->SaveToStreamTIFF(&ms);
  IO->SetStreamHeaders(headers);
  if (IO->Aborting()) return false;
  // Saving leaves the position behind the data, and ReadPages reads its header from the current
  // position.
  ms.SetPosition(0);
  return InsertTIFFStream(&ms, PageIndex);
}

// ---- writing ---------------------------------------------------------------------------------

void TIXTIFFHandler::WriteFile(const std::string& FileName, int Page) {
  TIXWideFileStream f(FileName, fmCreate);
  WriteStream(&f, Page);
}

void TIXTIFFHandler::WriteStream(TStream* Stream, int Page) {
  const TOrder o{fBigEndian};
  const std::int64_t start = Stream->Position();
  std::uint8_t h[8] = {std::uint8_t(fBigEndian ? 'M' : 'I'), std::uint8_t(fBigEndian ? 'M' : 'I')};
  o.P16(h + 2, fVersion);
  // Offsets are positions in the whole stream, not relative to this header: when writing starts at
  // 100, the first directory is at 108. An offset of 0 says that there is no directory.
  o.P32(h + 4, fPages.empty() ? 0 : std::uint32_t(start + 8));
  Stream->WriteBuffer(h, 8);
  std::vector<TPage*> pages;
  // An index out of range, such as -1, selects all pages.
  if (Page >= 0 && Page < GetPagesCount()) pages.push_back(fPages[std::size_t(Page)].get());
  else for (auto& p : fPages) pages.push_back(p.get());
  std::int64_t pos = start + 8;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Sorts the stored page itself, so tag indexes obtained before writing may name other entries
    // afterwards.
    SortPage(*pages[i]);
    std::int64_t nextField = 0;
    std::int64_t end = WriteIFD(Stream, o, *pages[i], pos, &nextField);
    // Links this directory to the next one, whose position is known only now that the data has
    // been written. The last page keeps the zero link that WriteIFD left.
    if (i + 1 < pages.size()) {
      // Directories start on a word boundary, as TIFF asks.
      if (end & 1) {
        Stream->Seek(end, soBeginning);
        Stream->WriteBuffer("", 1);
        ++end;
      }
      std::uint8_t b[4];
      o.P32(b, std::uint32_t(end));
      Stream->Seek(nextField, soBeginning);
      Stream->WriteBuffer(b, 4);
      Stream->Seek(end, soBeginning);
    }
    pos = end;
  }
}

// ---- pages ----------------------------------------------------------------------------------

TPage& TIXTIFFHandler::Page(int PageIndex) {
  // The range check the page methods rely on: a bad index throws EListError before anything is
  // changed.
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) IndexError(PageIndex);
  return *fPages[std::size_t(PageIndex)];
}
const TPage& TIXTIFFHandler::Page(int PageIndex) const {
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) IndexError(PageIndex);
  return *fPages[std::size_t(PageIndex)];
}
const TEntry& TIXTIFFHandler::Entry(int PageIndex, int TagIndex) const {
  const TPage& p = Page(PageIndex);
  if (TagIndex < 0 || TagIndex >= int(p.size())) IndexError(TagIndex);
  return p[std::size_t(TagIndex)];
}

void TIXTIFFHandler::DeletePage(int PageIndex) {
  // Called only for its range check, which throws before erase could get a bad iterator.
  Page(PageIndex);
  fPages.erase(fPages.begin() + PageIndex);
}

void TIXTIFFHandler::ExchangePage(int Index1, int Index2) {
  Page(Index1);
  Page(Index2);
  std::swap(fPages[std::size_t(Index1)], fPages[std::size_t(Index2)]);
}

void TIXTIFFHandler::MovePage(int CurIndex, int NewIndex) {
  Page(CurIndex);
  // NewIndex is the final position, counted after the page was taken out: moving 0 to 2 in A B C D
  // gives B C A D. The last valid index then equals the shortened size, so the page is appended.
  if (NewIndex < 0 || NewIndex >= GetPagesCount()) IndexError(NewIndex);
  auto p = std::move(fPages[std::size_t(CurIndex)]);
  fPages.erase(fPages.begin() + CurIndex);
  fPages.insert(fPages.begin() + NewIndex, std::move(p));
}

int TIXTIFFHandler::InsertPage(int PageIndex) {
  // An index out of range appends instead of throwing; the returned value tells where the page
  // really went.
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) PageIndex = GetPagesCount();
  fPages.insert(fPages.begin() + PageIndex, std::make_unique<TPage>());
  return PageIndex;
}

int TIXTIFFHandler::InsertPage(int PageIndex, const TIXTIFFHandler& Source, int SourcePage) {
  const int at = InsertPage(PageIndex);
  const int n = Source.GetTagsCount(SourcePage);
  // CopyTag replaces an entry with the same tag, so of duplicates in the source the last one
  // remains. If the two handlers differ in byte order it copies nothing, and the new page stays
  // empty.
  for (int i = 0; i < n; ++i) CopyTag(SourcePage, i, Source, at);
  return at;
}

// ---- tags -------------------------------------------------------------------------------------

int TIXTIFFHandler::GetTagsCount(int PageIndex) const {
  // A bad page counts as one without tags, so a loop over its tags does nothing.
  return PageIndex >= 0 && PageIndex < GetPagesCount() ? int(fPages[std::size_t(PageIndex)]->size()) : 0;
}

int TIXTIFFHandler::GetTagCode(int PageIndex, int TagIndex) const {
  // The tag getters answer a bad page with a neutral value, but a bad TagIndex on a valid page
  // throws from Entry.
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) return -1;
  return Entry(PageIndex, TagIndex).Tag;
}

int TIXTIFFHandler::GetTagType(int PageIndex, int TagIndex) const {
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) return 0;
  return Entry(PageIndex, TagIndex).Type;
}

int TIXTIFFHandler::GetTagLength(int PageIndex, int TagIndex) const {
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) return 0;
  return int(Entry(PageIndex, TagIndex).Count);
}

int TIXTIFFHandler::GetTagLengthInBytes(int PageIndex, int TagIndex) const {
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) return 0;
  return int(ByteLength(Entry(PageIndex, TagIndex)));
}

// The index found holds only until the page is next edited or written, since edits shift entries
// and writing sorts them. The -1 for a missing tag must be tested before it is passed on, as Entry
// throws on it.
int TIXTIFFHandler::FindTag(int PageIndex, int TagCode) const {
  if (PageIndex < 0 || PageIndex >= GetPagesCount()) return -1;
  const TPage& p = *fPages[std::size_t(PageIndex)];
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i].Tag == TagCode) return int(i);
  return -1;
}

void TIXTIFFHandler::DeleteTag(int PageIndex, int TagIndex) {
  Entry(PageIndex, TagIndex);
  TPage& p = Page(PageIndex);
  p.erase(p.begin() + TagIndex);
}

void TIXTIFFHandler::ChangeTagCode(int PageIndex, int TagIndex, int NewCode) {
  Entry(PageIndex, TagIndex);
  TEntry& e = Page(PageIndex)[std::size_t(TagIndex)];
  // Entries that stand for a subdirectory or image data keep their code: under another one, the
  // offsets written for them would be read back as plain numbers.
  if (IsSubIFD(e.Tag) || ByteCountTag(e.Tag, fVersion) != 0) return;
  // The entry stays in its place, so TagIndex remains valid; the order is restored when the page
  // is written.
  e.Tag = std::uint16_t(NewCode);
}

std::string TIXTIFFHandler::GetTagDescription(int PageIndex, int TagIndex) const {
  static const std::pair<int, const char*> names[] = {
      {254, "NewSubfileType"}, {255, "SubfileType"}, {256, "ImageWidth"}, {257, "ImageLength"},
      {258, "BitsPerSample"}, {259, "Compression"}, {262, "PhotometricInterpretation"}, {263, "Thresholding"},
      {264, "CellWidth"}, {265, "CellHeight"}, {266, "FillOrder"}, {269, "DocumentName"},
      {270, "ImageDescription"}, {271, "Manufacturer"}, {272, "Model"}, {273, "StripOffsets"},
      {274, "Orientation"}, {277, "SamplesPerPixel"}, {278, "RowsPerStrip"}, {279, "StripByteCounts"},
      {280, "MinSampleValue"}, {281, "MaxSampleValue"}, {282, "XResolution"}, {283, "YResolution"},
      {284, "PlanarConfiguration"}, {285, "PageName"}, {286, "XPosition"}, {287, "YPosition"},
      {288, "FreeOffsets"}, {289, "FreeByteCounts"}, {290, "GratResponseUnit"}, {291, "GrayResponseCurve"},
      {292, "T4Options"}, {293, "T6Options"}, {296, "ResolutionUnit"}, {297, "PageNumber"},
      {301, "TransferFunction"}, {305, "Software"}, {306, "DateTime"}, {315, "Artist"}, {316, "HostComputer"},
      {317, "Predictor"}, {318, "WhitePoint"}, {319, "PrimaryChromaticities"}, {320, "ColorMap"},
      {321, "HalftoneHints"}, {322, "TileWidth"}, {323, "TileLength"}, {324, "TileOffsets"},
      {325, "TileByteCounts"}, {326, "BadFaxLines"}, {327, "CleanFaxData"}, {328, "ConsecutiveBadFaxLines"},
      {330, "SubIFDs"}, {332, "InkSet"}, {333, "InkNames"}, {334, "NumberOfInks"}, {336, "DotRange"},
      {337, "TargetPrinter"}, {338, "ExtraSamples"}, {339, "SampleFormat"}, {340, "SMinSampleValue"},
      {341, "SMaxSampleValue"}, {342, "TransferRange"}, {347, "JPEGTables"}, {512, "JPEGProc"},
      {513, "JPEGInterchangeFormat"}, {514, "JPEGInterchangeFormatLength"}, {515, "JPEGRestartInterval"},
      {517, "JPEGLosslessPredictors"}, {518, "JPEGPointTransforms"}, {519, "JPEGQTables"},
      {520, "JPEGDCTables"}, {521, "JPEGACTables"}, {529, "YCbCrCoefficients"}, {530, "YCbCrSubSampling"},
      {531, "YCbCrPositioning"}, {532, "ReferenceBlackWhite"}, {700, "XMP"}, {32932, "Imaging Wang annot."},
      {33432, "Copyright"}, {33723, "IPTC info"}, {34377, "PhotoshopTags"}, {34665, "Sub EXIF"},
      {34675, "ICC Color Profile"}, {34853, "GPS IFD"}, {37398, "EP Standard"}, {40965, "Interoperability IFD"},
      {50706, "DNGVersion"}};
  // A bad page gives code -1, which no row has, so the answer is "Unknown".
  const int code = GetTagCode(PageIndex, TagIndex);
  for (const auto& [c, n] : names)
    if (c == code) return n;
  return "Unknown";
}

// ---- values --------------------------------------------------------------------------------------

const std::uint8_t* TIXTIFFHandler::GetValueRAW(int PageIndex, int TagIndex, int ArrayIndex) const {
  const TEntry& e = Entry(PageIndex, TagIndex);
  if (ArrayIndex < 0 || std::uint32_t(ArrayIndex) >= e.Count) return nullptr;
  const std::uint8_t* v = Values(e);
  return v ? v + std::size_t(ArrayIndex) * std::size_t(TypeSize(e.Type)) : nullptr;
}

std::int64_t TIXTIFFHandler::GetInteger(int PageIndex, int TagIndex, int ArrayIndex) const {
  const std::uint8_t* v = GetValueRAW(PageIndex, TagIndex, ArrayIndex);
  if (!v) return 0;
  const TOrder o{fBigEndian};
  // Rational and floating types give 0 here and integer types give 0 in GetFloat; GetValue picks
  // the right one by type.
  switch (Entry(PageIndex, TagIndex).Type) {
    case ttByte: case ttAscii: case ttUndefined: return v[0];
    case ttShort: case ttSShort: return o.G16(v);
    case ttLong: case ttSLong: return std::int32_t(o.G32(v));
    case ttSByte: return std::int8_t(v[0]);
    default: return 0;
  }
}

double TIXTIFFHandler::GetFloat(int PageIndex, int TagIndex, int ArrayIndex) const {
  const std::uint8_t* v = GetValueRAW(PageIndex, TagIndex, ArrayIndex);
  if (!v) return 0;
  const TOrder o{fBigEndian};
  switch (Entry(PageIndex, TagIndex).Type) {
    case ttRational: {
      // A zero denominator counts as 1, so 72/0 reads as 72 and no division by zero occurs.
      const std::uint32_t d = o.G32(v + 4);
      return double(o.G32(v)) / double(d ? d : 1);
    }
    case ttSRational: {
      const std::int32_t d = std::int32_t(o.G32(v + 4));
      return double(std::int32_t(o.G32(v))) / double(d ? d : 1);
    }
    case ttFloat: {
      // The bits are first put together in the file's byte order and then copied into the float,
      // which avoids reading the buffer through a pointer of another type.
      const std::uint32_t bits = o.G32(v);
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case ttDouble: {
      const std::uint64_t bits = o.G64(v);
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default: return 0;
  }
}

std::string TIXTIFFHandler::GetString(int PageIndex, int TagIndex) const {
  const TEntry& e = Entry(PageIndex, TagIndex);
  const std::uint8_t* v = Values(e);
  // Data can hold fewer bytes than the count claims when the file was cut short, so the length is
  // limited to what is there. Closing zero bytes are then dropped: "abc" stored with a count of 4
  // returns three characters.
  std::size_t n = v ? std::size_t(std::min<std::uint64_t>(e.Count, ByteLength(e) <= 4 ? 4 : e.Data.size())) : 0;
  while (n > 0 && v[n - 1] == 0) --n;
  return std::string(reinterpret_cast<const char*>(v), n);
}

TIXTagValue TIXTIFFHandler::GetValue(int PageIndex, int TagIndex, int ArrayIndex) const {
  // A bad page has type 0 and so ends in the empty value. Text is returned whole, whatever
  // ArrayIndex says.
  switch (GetTagType(PageIndex, TagIndex)) {
    case ttAscii: return GetString(PageIndex, TagIndex);
    case ttRational: case ttSRational: case ttFloat: case ttDouble: return GetFloat(PageIndex, TagIndex, ArrayIndex);
    case ttByte: case ttShort: case ttLong: case ttSByte: case ttUndefined: case ttSShort: case ttSLong:
      return GetInteger(PageIndex, TagIndex, ArrayIndex);
    default: return std::monostate{};
  }
}

// Buffer must hold DataNum values already in the handler's byte order. It must not point into the
// entry being replaced, because that entry is erased before the bytes are copied. The new entry
// goes to the end of the page, so tag indexes change.
void TIXTIFFHandler::SetValueRAW(int PageIndex, int TagCode, TIXTagType TagType, std::uint32_t DataNum,
                                 const void* Buffer) {
  TPage& p = Page(PageIndex);
  EraseTag(p, TagCode);
  TEntry e;
  e.Tag = std::uint16_t(TagCode);
  e.Type = std::uint16_t(TagType);
  e.Count = DataNum;
  const std::size_t bytes = std::size_t(ByteLength(e));
  // The same four-byte limit as in Values: three SHORTs make 6 bytes and go to Data.
  if (bytes <= 4) {
    if (Buffer) std::memcpy(e.Inline, Buffer, bytes);
  } else {
    e.Data.assign(bytes, 0);
    if (Buffer) std::memcpy(e.Data.data(), Buffer, bytes);
  }
  p.push_back(std::move(e));
}

// Stores a single value, converted from whatever Value holds to what TagType needs; an empty Value
// becomes 0 or an empty text. For a type without a case the page stays untouched, since an old
// entry is removed only inside SetValueRAW.
void TIXTIFFHandler::SetValue(int PageIndex, int TagCode, TIXTagType TagType, const TIXTagValue& Value) {
  const TOrder o{fBigEndian};
  auto asInt = [&]() -> std::int64_t {
    if (auto* i = std::get_if<std::int64_t>(&Value)) return *i;
    if (auto* d = std::get_if<double>(&Value)) return IXTruncOr<std::int64_t>(*d, 0);
    if (auto* s = std::get_if<std::string>(&Value)) return IXStrToIntDefA(*s, 0);
    return 0;
  };
  auto asReal = [&]() -> double {
    if (auto* d = std::get_if<double>(&Value)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&Value)) return double(*i);
    if (auto* s = std::get_if<std::string>(&Value)) return double(IXStrToFloatDefA(*s, 0));
    return 0;
  };
  std::uint8_t b[8] = {};
  switch (TagType) {
    case ttByte: case ttSByte: b[0] = std::uint8_t(asInt()); SetValueRAW(PageIndex, TagCode, TagType, 1, b); break;
    case ttAscii: {
      std::string s;
      if (auto* t = std::get_if<std::string>(&Value)) s = *t;
      else if (auto* i = std::get_if<std::int64_t>(&Value)) s = std::to_string(*i);
      else if (auto* d = std::get_if<double>(&Value)) s = IXFloatToStrDot(*d);
      // The count includes the closing zero byte, so "abc" is stored with a count of 4 and still
      // fits into the entry.
      SetValueRAW(PageIndex, TagCode, TagType, std::uint32_t(s.size() + 1), s.c_str());
      break;
    }
    case ttShort: case ttSShort: o.P16(b, std::uint32_t(asInt())); SetValueRAW(PageIndex, TagCode, TagType, 1, b); break;
    case ttLong: case ttSLong: case ttLongOffset:
      o.P32(b, std::uint32_t(asInt()));
      SetValueRAW(PageIndex, TagCode, TagType, 1, b);
      break;
    case ttRational: case ttSRational:
      // Four decimals are kept by using a fixed denominator: 72.5 becomes 725000/10000, while
      // 0.00004 becomes 0. The numerator passes through a signed 32-bit integer, so values beyond
      // about 214748 do not fit.
      o.P32(b, std::uint32_t(IXTruncOr<std::int32_t>(asReal() * 10000, 0)));
      o.P32(b + 4, 10000);
      SetValueRAW(PageIndex, TagCode, TagType, 1, b);
      break;
    case ttFloat: {
      const float f = float(asReal());
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      o.P32(b, bits);
      SetValueRAW(PageIndex, TagCode, TagType, 1, b);
      break;
    }
    case ttDouble: {
      const double d = asReal();
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      o.P64(b, bits);
      SetValueRAW(PageIndex, TagCode, TagType, 1, b);
      break;
    }
    default: break;  // no value form for the other types
  }
}

void TIXTIFFHandler::SaveTagToFile(int PageIndex, int TagIndex, const std::string& FileName) const {
  // Accepts the -1 of FindTag for a missing tag and does nothing.
  if (TagIndex < 0) return;
  // Looked up before the file is created, so a bad index throws without leaving an empty file
  // behind.
  const TEntry& e = Entry(PageIndex, TagIndex);
  TIXWideFileStream f(FileName, fmCreate);
  if (!e.Blocks.empty()) {
    // Strips or tiles are written one after the other, without offsets or lengths between them.
    for (const auto& b : e.Blocks)
      if (!b.empty()) f.WriteBuffer(b.data(), std::int32_t(b.size()));
  } else if (e.Sub) {
    // The directory starts at byte 0 without a TIFF header, and its offsets count from the start
    // of this file.
    WriteIFD(&f, TOrder{fBigEndian}, *e.Sub, 0);
  } else {
    const std::size_t n = std::size_t(ByteLength(e));
    if (n) f.WriteBuffer(Values(e), std::int32_t(n <= 4 ? n : e.Data.size()));
  }
}

void TIXTIFFHandler::CopyTag(int SrcPageIndex, int SrcTagIndex, const TIXTIFFHandler& Source, int DstPageIndex) {
  // Values are copied as raw bytes, so handlers of different byte order cannot exchange tags. This
  // and a bad page or negative tag index are passed over silently; a tag index past the end throws
  // from Entry.
  if (SrcTagIndex < 0 || SrcPageIndex >= Source.GetPagesCount() || DstPageIndex >= GetPagesCount() ||
      SrcPageIndex < 0 || DstPageIndex < 0 || Source.fBigEndian != fBigEndian)
    return;
  // Cloned before the old entry is erased, so that copying still works when source and destination
  // are the same page.
  TEntry copy = Source.Entry(SrcPageIndex, SrcTagIndex).Clone();
  TPage& p = Page(DstPageIndex);
  EraseTag(p, copy.Tag);
  p.push_back(std::move(copy));
}
