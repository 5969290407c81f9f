// Work on TIFF files without decoding their images: the content tests, page
// deletion and the injection of EXIF data into a page.
#include <algorithm>
#include <cstring>

#include "imaging/codecs/tiff/tiff.h"
#include "imaging/codecs/tiff/tiffinternal.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/iotiffhandler.h"
#include "imaging/io/ioparams.h"

using namespace tiffint;

namespace {

// Each byte is widened to 32 bits before its shift, since a byte of 0x80 or more moved up 24
// places would not fit a signed int. The bytes 08 00 00 00 give 8 with le set and 0x08000000
// without it.
std::uint32_t Get32(const std::uint8_t* p, bool le) {
  return le ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24)
            : (std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24);
}

/// Restores the stream position on every way out of a content test.
struct TKeepPosition {
  TStream* S;
  std::int64_t Pos;
  explicit TKeepPosition(TStream* s) : S(s), Pos(s->Position()) {}
  ~TKeepPosition() { S->Seek(Pos, soBeginning); }
};

/// IFD 0 of the TIFF whose 8-byte header is at the stream's position (offsets
/// counted from that header, so that a TIFF inside a larger stream is found);
/// false when there is no readable one.
bool ReadFirstIFD(TStream* Stream, TTIFFIFD& IFD, std::uint8_t* Header, bool RequireLonger) {
  // The position on entry becomes the base of the TIFF, so size counts from the header to the end
  // of the stream and can be compared directly with the offset stored in the header.
  const std::int64_t base = Stream->Position();
  const std::int64_t size = Stream->Size() - base;
  if (RequireLonger && size <= 8) return false;
  if (Stream->Read(Header, 8) != 8) return false;
  if (Header[0] == 'I' && Header[1] == 'I') IFD.LittleEndian = true;
  else if (Header[0] == 'M' && Header[1] == 'M') IFD.LittleEndian = false;
  else return false;
  // Stream, Base and byte order have to be set before IXTIFFReadIFD gets the record. The record
  // keeps a plain pointer, so the stream must outlive any use of it.
  IFD.Stream = Stream;
  IFD.Base = base;
  const std::uint32_t first = Get32(Header + 4, IFD.LittleEndian);
  if (first >= size) return false;
  std::int32_t pages = 0;
  return IXTIFFReadIFD(0, first, IFD, pages);
}

}  // namespace

// ---- content tests --------------------------------------------------------------------

bool IXTIFFProbe(TStream* Stream) {
  try {
    // Declared before the buffered reader and so destroyed after it: the caller's stream is put
    // back once the reader is gone, on an early return or an exception alike.
    TKeepPosition keep(Stream);
    TIXBufferedReadStream in(Stream, 1024, IXGetGlobalSettings()->UseRelativeStreams());
    const std::int64_t start = in.Position();
    std::uint8_t h[9];
    // One byte more than the header is read because the ninth takes part in the test for the other
    // "MM" format below. A stream of exactly 8 bytes therefore fails here.
    if (in.Read(h, 9) != 9) return false;
    const bool le = h[0] == 'I' && h[1] == 'I';
    const bool be = h[0] == 'M' && h[1] == 'M';
    if (!le && !be) return false;
    if (be && h[8] == 0xBA) return false;  // another format behind an "MM" mark
    // ReadFirstIFD takes the current position as the base of all offsets, so the nine bytes just
    // read must be given back first.
    in.Seek(start, soBeginning);
    TTIFFIFD ifd;
    std::uint8_t hh[8];
    if (!ReadFirstIFD(&in, ifd, hh, true)) return false;
    // Being a TIFF here means that the first directory has both ImageWidth (256) and ImageLength
    // (257); their values are not looked at.
    return IXTIFFTagIndex(256, ifd) >= 0 && IXTIFFTagIndex(257, ifd) >= 0;
  } catch (...) {
    return false;
  }
}

// Three independent signs are tried on the first directory, from the most explicit to the weakest:
// a DNG version tag, a raw photometric value, then a small first image combined with the tags for
// sub-directories and TIFF/EP. An exception while reading counts as no.
bool IXTIFFCameraRawProbe(TStream* Stream) {
  try {
    TKeepPosition keep(Stream);
    TIXBufferedReadStream in(Stream, 1024, IXGetGlobalSettings()->UseRelativeStreams());
    TTIFFIFD ifd;
    std::uint8_t h[8];
    if (!ReadFirstIFD(&in, ifd, h, false)) return false;
    if (const int i = IXTIFFTagIndex(50706, ifd); i >= 0) {
      const TTIFFTag& t = ifd.Entries[std::size_t(i)];
      if (t.Type == 1 && t.Count == 4) return true;
    }
    if (const int i = IXTIFFTagIndex(262, ifd); i >= 0) {
      const TTIFFTag& t = ifd.Entries[std::size_t(i)];
      // 32803 is the colour filter array and 34892 the linear raw photometric of DNG. Type and
      // count are checked too, so a malformed entry does not decide the answer.
      const std::int64_t v = IXTIFFTagInteger(ifd, 262, 0);
      if (t.Type == 3 && t.Count == 1 && (v == 32803 || v == 34892)) return true;
    }
    // The default of 1 << 30 makes a missing width or height fail the "below 200" test, so an
    // absent size is not taken for a small preview.
    return IXTIFFTagIndex(330, ifd) >= 0 && IXTIFFTagIndex(37398, ifd) >= 0 &&
           IXTIFFTagInteger(ifd, 256, 1 << 30) < 200 && IXTIFFTagInteger(ifd, 257, 1 << 30) < 200;
  } catch (...) {
    return false;
  }
}

bool IXHDPProbe(TStream* Stream) {
  try {
    TKeepPosition keep(Stream);
    TIXBufferedReadStream in(Stream, 1024, IXGetGlobalSettings()->UseRelativeStreams());
    TTIFFIFD ifd;
    std::uint8_t h[8];
    // This container is accepted in little-endian order alone, and all five tags below must be
    // present in its first directory.
    if (!ReadFirstIFD(&in, ifd, h, true) || !ifd.LittleEndian) return false;
    for (int tag : {48256, 48257, 48129, 48320, 48321})
      if (IXTIFFTagIndex(tag, ifd) < 0) return false;
    return true;
  } catch (...) {
    return false;
  }
}

// ---- page deletion ----------------------------------------------------------------------

namespace {

// Bytes per value, indexed by TIFF field type 1 to 13. Type 0 and unknown types count as one byte,
// so an entry's size is zero only when its count is.
int TypeSize(int Type) {
  static const int sizes[14] = {1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  return Type >= 1 && Type <= 13 ? sizes[Type] : 1;
}

/// Bytes in the file's order.
struct TOrder {
  bool LE;
  std::uint16_t G16(const std::uint8_t* p) const { return LE ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[1] | p[0] << 8); }
  std::uint32_t G32(const std::uint8_t* p) const { return Get32(p, LE); }
  void P16(std::uint8_t* p, std::uint32_t v) const {
    if (LE) p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8);
    else p[1] = std::uint8_t(v), p[0] = std::uint8_t(v >> 8);
  }
  // Byte i of the value, counted from the lowest, goes to p[i] or p[3 - i]. The value 8 is stored
  // as 08 00 00 00 or 00 00 00 08.
  void P32(std::uint8_t* p, std::uint32_t v) const {
    for (int i = 0; i < 4; ++i) p[LE ? i : 3 - i] = std::uint8_t(v >> (8 * i));
  }
};

struct TEntry {
  std::uint16_t Tag, Type;
  std::uint32_t Count;
  std::uint8_t Value[4];  // as stored in the file
  // Calculated in 64 bits because Count comes from the file: 0x20000000 values of 8 bytes would
  // wrap to 0 in 32 bits and look like an inline value.
  std::uint64_t Bytes() const { return std::uint64_t(Count) * std::uint64_t(TypeSize(Type)); }
};

/// The values of a SHORT or LONG array entry (inline or at its offset).
bool EntryValues(TStream* In, const TOrder& O, const TEntry& E, std::int64_t InSize, std::vector<std::uint32_t>& V) {
  V.clear();
  if (E.Type != 3 && E.Type != 4) return false;
  const std::uint64_t n = E.Bytes();
  // Bounds the allocation by what the file could hold. The extra 4 allows for values stored inside
  // the entry itself.
  if (n > std::uint64_t(InSize) + 4) return false;
  // Zero-filled, so values lying past the end of the input come out as 0 when the read falls
  // short.
  std::vector<std::uint8_t> raw(std::size_t(n), 0);
  if (n <= 4) std::memcpy(raw.data(), E.Value, std::size_t(n));
  else ReadAt(In, O.G32(E.Value), raw.data(), std::int32_t(n));
  const int sz = TypeSize(E.Type);
  for (std::uint32_t i = 0; i < E.Count; ++i) V.push_back(sz == 2 ? O.G16(&raw[2 * i]) : O.G32(&raw[4 * i]));
  return true;
}

// Builds the new file in memory while the old one is still being read. Positions handed out are
// absolute in the stream, start plus bytes so far, because the result is written back at that
// start.
class TPageCopier {
 public:
  // Entries may point at the same data, and each reference is copied separately, so output can
  // outgrow input. CopyFrom stops at 16 times the input size plus 64 KB.
  TPageCopier(TStream* In, std::int64_t Start, bool LE)
      : fIn(In), fStart(Start), fO{LE}, fInSize(In->Size()), fLimit(16 * fInSize + 65536) {}

  std::vector<std::uint8_t> Out;
  bool Overflow = false;

  std::uint32_t Here() const { return std::uint32_t(fStart + std::int64_t(Out.size())); }
  void Align() {
    if (Out.size() & 1) Out.push_back(0);
  }
  /// Appends the Count bytes of the input at Pos (as far as the input holds them); returns their position.
  std::uint32_t CopyFrom(std::int64_t Pos, std::uint64_t Count) {
    Align();
    const std::uint32_t at = Here();
    // Data claimed beyond the end of the file is not there to copy.
    Count = std::min<std::uint64_t>(Count, Pos >= 0 && Pos < fInSize ? std::uint64_t(fInSize - Pos) : 0);
    if (Out.size() + Count > std::uint64_t(fLimit)) {
      // The returned position has no data behind it in this case, so the caller must check
      // Overflow and discard the whole output.
      Overflow = true;
      return at;
    }
    const std::size_t old = Out.size();
    Out.resize(old + std::size_t(Count), 0);
    if (Pos >= 0 && Pos < fInSize) {
      const std::int64_t avail = std::min<std::int64_t>(std::int64_t(Count), fInSize - Pos);
      ReadAt(fIn, Pos, Out.data() + old, std::int32_t(avail));
    }
    return at;
  }

  void CopyPage(std::vector<TEntry>& E) {
    std::vector<std::uint32_t> stripCounts, tileCounts, v;
    // The byte counts are collected in a pass of their own, because in tag order the offsets (273,
    // 324) come before the counts (279, 325) that CopyFrom needs.
    for (const TEntry& e : E) {
      if (e.Tag == 279) EntryValues(fIn, fO, e, fInSize, stripCounts);
      if (e.Tag == 325) EntryValues(fIn, fO, e, fInSize, tileCounts);
    }
    for (TEntry& e : E) {
      if (Overflow) return;
      if ((e.Tag == 273 || e.Tag == 324) && EntryValues(fIn, fO, e, fInSize, v)) {
        const std::vector<std::uint32_t>& counts = e.Tag == 273 ? stripCounts : tileCounts;
        for (std::size_t i = 0; i < v.size(); ++i)
          v[i] = CopyFrom(v[i], i < counts.size() ? counts[i] : 0);
        std::vector<std::uint8_t> raw(std::size_t(e.Bytes()));
        for (std::size_t i = 0; i < v.size(); ++i)
          e.Type == 3 ? fO.P16(&raw[2 * i], v[i]) : fO.P32(&raw[4 * i], v[i]);
        // The new offsets go back where the format expects them: one LONG strip takes 4 bytes and
        // stays in the entry, two take 8 and are appended after the copied strips, with the entry
        // pointing there.
        if (raw.size() <= 4) {
          std::memset(e.Value, 0, 4);
          std::memcpy(e.Value, raw.data(), raw.size());
        } else {
          Align();
          fO.P32(e.Value, Here());
          Out.insert(Out.end(), raw.begin(), raw.end());
        }
      } else if (e.Bytes() > 4) {
        if (e.Bytes() > std::uint64_t(fInSize)) {
          e.Count = 0;  // values the file cannot hold
          std::memset(e.Value, 0, 4);
          continue;
        }
        fO.P32(e.Value, CopyFrom(fO.G32(e.Value), e.Bytes()));
      }
    }
  }

  /// Appends the directory; returns the output index of its next link.
  std::size_t AppendIFD(const std::vector<TEntry>& E, std::size_t PrevLink) {
    Align();
    // The link left open by the header or the previous directory is filled in now, since the
    // position of this directory is known only after its page data has been appended.
    fO.P32(&Out[PrevLink], Here());
    std::uint8_t b[12];
    fO.P16(b, std::uint32_t(E.size()));
    Out.insert(Out.end(), b, b + 2);
    for (const TEntry& e : E) {
      fO.P16(b, e.Tag);
      fO.P16(b + 2, e.Type);
      fO.P32(b + 4, e.Count);
      std::memcpy(b + 8, e.Value, 4);
      Out.insert(Out.end(), b, b + 12);
    }
    const std::size_t link = Out.size();
    // The zero link ends the chain unless a later AppendIFD call overwrites it, so the last page
    // kept needs no extra step.
    Out.insert(Out.end(), 4, 0);
    return link;
  }

 private:
  TStream* fIn;
  std::int64_t fStart;
  TOrder fO;
  std::int64_t fInSize, fLimit;
};

}  // namespace

// Walks the directory chain, copies each page not listed into memory, then replaces the stream
// from its entry position on. Indexes must be ascending and without duplicates: next moves on only
// at a match, so with {3, 1} page 1 would be kept.
std::int32_t IXTIFFDeletePages(TStream* Stream, const std::int32_t* Indexes, std::int32_t Count) {
  const std::int64_t start = Stream->Position();
  std::uint8_t h[4];
  if (Stream->Read(h, 4) != 4) return 0;
  const bool le = h[0] == 'I' && h[1] == 'I';
  if (!le && !(h[0] == 'M' && h[1] == 'M')) return 0;
  const TOrder o{le};
  TPageCopier out(Stream, start, le);
  out.Out.assign(h, h + 4);
  // Room for the offset of the first directory; outLink = 4 names this place until the first kept
  // page fills it.
  out.Out.insert(out.Out.end(), 4, 0);
  std::size_t outLink = 4;
  std::int64_t inLink = start + 4;
  std::uint32_t previous = 0;
  std::vector<std::uint32_t> seen;
  std::int32_t kept = 0, next = 0;
  const std::int64_t size = Stream->Size();
  for (std::int32_t page = 0;; ++page) {
    std::uint8_t b[4];
    if (ReadAt(Stream, inLink, b, 4) != 4) break;
    const std::uint32_t off = o.G32(b);
    if (off == 0 || off == previous || off >= size ||
        std::find(seen.begin(), seen.end(), off) != seen.end())
      break;
    // Offsets already visited are remembered so that a chain leading back to an earlier directory
    // ends the loop.
    seen.push_back(off);
    previous = off;
    if (ReadAt(Stream, off, b, 2) != 2) break;
    const std::uint16_t n = o.G16(b);
    std::vector<std::uint8_t> raw(std::size_t(n) * 12);
    const std::int32_t got = ReadAt(Stream, std::int64_t(off) + 2, raw.data(), std::int32_t(raw.size()));
    std::vector<TEntry> entries(std::size_t(std::max(got, 0) / 12));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::uint8_t* e = &raw[12 * i];
      entries[i] = TEntry{o.G16(e), o.G16(e + 2), o.G32(e + 4), {e[8], e[9], e[10], e[11]}};
    }
    // Set before the deletion test, so the walk goes on past a dropped page. It uses the stated
    // count n, not the entries actually read, as that is where the link lies.
    inLink = std::int64_t(off) + 2 + std::int64_t(n) * 12;
    if (next < Count && Indexes[next] == page) {
      ++next;
      continue;
    }
    out.CopyPage(entries);
    // Leaving before SetSize keeps the old content of the stream intact.
    if (out.Overflow) return 0;
    outLink = out.AppendIFD(entries, outLink);
    ++kept;
  }
  // From here the old data is gone; whatever precedes start in the stream is untouched.
  Stream->SetSize(start);
  Stream->Seek(start, soBeginning);
  Stream->WriteBuffer(out.Out.data(), std::int32_t(out.Out.size()));
  return kept;
}

std::int32_t IXTIFFDeletePage(TStream* Stream, std::int32_t Index) { return IXTIFFDeletePages(Stream, &Index, 1); }

// ---- EXIF injection ------------------------------------------------------------------------

std::int32_t IXTIFFInjectEXIF(TStream* InputStream, TStream* OutputStream, const std::string& InputFileName,
                              const std::string& OutputFileName, std::int32_t PageIndex, TIOParamBlock& Params) {
  std::vector<std::uint8_t> block;
  // The EXIF fields are first built as a small TIFF of their own, so that injection becomes
  // copying tags from its page 0 to the chosen page. An empty block leaves source without pages,
  // which ends in the return of 0 below.
  IXSaveEXIFToBuffer(&Params, block, false);
  TMemoryStream ms;
  if (!block.empty()) ms.Write(block.data(), std::int32_t(block.size()));
  ms.SetPosition(0);
  TIXTIFFHandler source(&ms);
  TIXTIFFHandler dest;
  const std::int64_t start = InputStream ? InputStream->Position() : 0;
  const bool read = InputStream ? dest.ReadStream(InputStream) : dest.ReadFile(InputFileName);
  // Nothing is written when no tag can be copied: not a TIFF, no such page, a
  // byte order the built data does not share, or no data to copy.
  if (!read || PageIndex < 0 || PageIndex >= dest.GetPagesCount() || source.GetPagesCount() < 1 ||
      dest.LittleEndian() != source.LittleEndian())
    return 0;
  static const int tags[] = {271, 272, 306, 274, 282, 283, 296, 305, 315, 318, 531, 319, 529, 532, 33432, 18246,
                             40091, 40092, 40093, 40094, 40095, 34665, 34853};
  int copied = 0;
  for (int tag : tags) {
    // A tag the built data lacks is skipped, leaving the destination's own entry as it was.
    const int at = source.FindTag(0, tag);
    if (at < 0) continue;
    dest.CopyTag(0, at, source, PageIndex);
    ++copied;
  }
  if (copied == 0) return 0;
  if (OutputStream) {
    // Reading has moved the position, so an in-place rewrite must go back to where the TIFF began.
    if (OutputStream == InputStream) OutputStream->Seek(start, soBeginning);
    dest.WriteStream(OutputStream);
    // Rewritten in place: nothing of the longer old content may stay behind.
    if (OutputStream == InputStream) OutputStream->SetSize(OutputStream->Position());
  } else {
    dest.WriteFile(OutputFileName);
  }
  return 1;
}
