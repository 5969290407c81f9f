// TIFF reader: the directory walk, the tag accessors over one directory, and the
// page description that the strip and tile decoding works from.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/tiff/tiff.h"
#include "imaging/codecs/tiff/tiffinternal.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "platform/text.h"

using namespace tiffint;

namespace {

// Swaps the two bytes, so 0x0100 becomes 0x0001. IXTIFFReadIFD uses it on the Tag and Type of
// entries that came from a big-endian file.
std::uint16_t Swap16(std::uint16_t v) { return std::uint16_t((v >> 8) | (v << 8)); }

/// The i-th 16-bit half of an inline value in file order (the value was turned
/// into host order as one 32-bit word).
std::uint32_t InlineShort(const TTIFFIFD& IFD, std::uint32_t Value, int i) {
  // Where the first short sits depends on the file's byte order. The bytes 00 08 00 00 of a
  // big-endian file become the word 0x00080000, so the first short, 8, is the upper half. In a
  // little-endian file 08 00 00 00 becomes 0x00000008 and the first short is the lower half.
  if (IFD.LittleEndian) return i == 0 ? (Value & 0xFFFF) : (Value >> 16);
  return i == 0 ? (Value >> 16) : (Value & 0xFFFF);
}

/// The inline value field's bytes in file order.
void InlineBytes(const TTIFFIFD& IFD, std::uint32_t Value, std::uint8_t* out) {
  // Undoes the 32-bit conversion for values that are really byte strings. The file bytes 41 42 43
  // 00 are held as 0x41424300 when the file is big-endian and as 0x00434241 when it is
  // little-endian; both come out here as 41 42 43 00.
  for (int i = 0; i < 4; ++i) out[i] = IFD.LittleEndian ? std::uint8_t(Value >> (8 * i)) : std::uint8_t(Value >> (24 - 8 * i));
}

// Returns null for a missing tag. The pointer leads into IFD.Entries, so it holds only as long as
// that vector is not changed or moved from.
const TTIFFTag* Find(const TTIFFIFD& IFD, int Tag) {
  int i = IXTIFFTagIndex(Tag, IFD);
  return i < 0 ? nullptr : &IFD.Entries[std::size_t(i)];
}

// Builds the word byte by byte in the order the file declares, so p needs no alignment and the
// result does not depend on the host's byte order.
std::uint32_t Get32(const std::uint8_t* p, bool le) {
  return le ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24)
            : (std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24);
}
std::uint16_t Get16(const std::uint8_t* p, bool le) {
  return le ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[1] | p[0] << 8);
}

}  // namespace

namespace tiffint {

// Seeks and reads in one step and returns the bytes actually got, with failures folded into 0. A
// caller that needs the whole amount must compare the result with Count. The stream is left behind
// the bytes read, and the directory walk relies on that.
std::int32_t ReadAt(TStream* S, std::int64_t Pos, void* Buffer, std::int32_t Count) {
  if (Pos < 0 || Count <= 0) return 0;
  S->Seek(Pos, soBeginning);
  std::int32_t got = S->Read(Buffer, Count);
  return got < 0 ? 0 : got;
}

std::int64_t StreamSize(TStream* S) { return S->Size(); }

}  // namespace tiffint

// Bytes per value for the field types 1 to 9, for example 2 for SHORT (3) and 8 for RATIONAL (5).
// Other types give 0, so callers that multiply by the size raise it to at least 1 first.
int IXTIFFTypeSize(int Type) {
  static const int sizes[10] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4};
  return Type >= 1 && Type <= 9 ? sizes[Type] : 0;
}

// ---- directory walk -----------------------------------------------------------------

bool IXTIFFReadIFD(int Index, std::uint32_t FirstOffset, TTIFFIFD& IFD, std::int32_t& PageCount) {
  IFD.Entries.clear();
  IFD.ByTag.clear();
  IFD.EntryCount = 0;
  TStream* s = IFD.Stream;
  const std::int64_t size = StreamSize(s);
  std::unordered_set<std::uint32_t> visited;
  std::uint32_t offset = FirstOffset;
  bool found = false;
  for (int i = 0;; ++i) {
    // Each directory offset is remembered, so a chain such as 8, 200, 500, 200 ends after three
    // pages instead of running for ever.
    visited.insert(offset);
    std::uint8_t b[4];
    if (ReadAt(s, IFD.Base + offset, b, 2) != 2) break;
    std::uint16_t count = Get16(b, IFD.LittleEndian);
    if (count == 0) break;
    if (i == Index) {
      // No more entries than the stream holds behind the count.
      const std::int64_t held = (size - (IFD.Base + std::int64_t(offset) + 2)) / 12;
      // The count in the file is only a claim. With 5000 entries claimed but 240 bytes left behind
      // the count, room is made for 20 entries. Held may be negative, and the clamp turns that
      // into an empty list.
      std::vector<TTIFFTag> e(std::size_t(std::clamp<std::int64_t>(held, 0, count)));
      // The entries are read straight into the vector, which relies on TTIFFTag having the 12-byte
      // layout of a directory entry: tag, type, count, value. They are still in file byte order
      // here. ReadAt has left the stream just behind the count, so no seek is needed.
      std::int32_t got = s->Read(e.data(), std::int32_t(e.size()) * 12);
      // After a short read only whole entries are kept: 30 bytes give 2 entries and the last 6
      // bytes are dropped.
      e.resize(std::size_t(std::max(got, 0) / 12));
      IFD.Entries = std::move(e);
      IFD.EntryCount = std::uint16_t(IFD.Entries.size());
      found = true;
    } else {
      // Skips the 2-byte count and the 12-byte entries, so that both branches leave the stream at
      // the link to the next directory.
      s->Seek(IFD.Base + offset + 2 + std::int64_t(count) * 12, soBeginning);
    }
    // Counted before the link is read, so a last directory whose link is cut off still counts as a
    // page.
    ++PageCount;
    if (s->Position() >= size) break;
    if (s->Read(b, 4) != 4) break;
    std::uint32_t next = Get32(b, IFD.LittleEndian);
    // Chains that point back into themselves, below the header or past the end stop here.
    if (next == offset || next < 8 || IFD.Base + std::int64_t(next) >= size || visited.count(next)) break;
    offset = next;
  }
  // Only the wanted directory was kept, so the swap can wait until the walk is done. Value is
  // swapped as one 32-bit word whatever the type; shorter inline values therefore have to be taken
  // out with InlineShort or InlineBytes.
  if (!IFD.LittleEndian) {
    for (TTIFFTag& t : IFD.Entries) {
      t.Tag = Swap16(t.Tag);
      t.Type = Swap16(t.Type);
      t.Count = __builtin_bswap32(t.Count);
      t.Value = __builtin_bswap32(t.Value);
    }
  }
  std::vector<std::uint64_t>& keys = IFD.ByTag;
  keys.resize(IFD.Entries.size());
  // Each key holds the tag in its upper half and the entry's position in the lower. Tag 256 at
  // position 3 gives 0x0000010000000003. Sorting the keys orders the tags while Entries stays in
  // file order, and equal tags stay in order of position.
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = std::uint64_t(IFD.Entries[i].Tag) << 32 | std::uint32_t(i);
  // A well-formed directory is in tag order already. Any other is ordered by a
  // counting pass for each byte of the tag, which keeps the positions of equal
  // tags in order: a few passes over the entries, whatever the order.
  if (!std::is_sorted(keys.begin(), keys.end())) {
    std::vector<std::uint64_t> other(keys.size());
    // The low byte of the tag goes first and the high byte second. The second pass keeps the order
    // of the first among equal high bytes, so 0x0111, 0x0100, 0x0011 becomes 0x0100, 0x0111,
    // 0x0011 and then 0x0011, 0x0100, 0x0111.
    for (int shift : {32, 40}) {
      std::array<std::size_t, 257> start{};
      // Counts are stored one slot up, so that after the running sum start[b] is the number of
      // keys with a smaller byte, which is the first place for byte b. The array needs 257 slots
      // for that reason.
      for (std::uint64_t k : keys) ++start[((k >> shift) & 0xFF) + 1];
      for (std::size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
      for (std::uint64_t k : keys) other[start[(k >> shift) & 0xFF]++] = k;
      keys.swap(other);
    }
  }
  return found;
}

// ---- tag accessors ----------------------------------------------------------------------

int IXTIFFTagIndex(int Tag, const TTIFFIFD& IFD) {
  // The index is used only when it matches Entries in size; a directory filled without it is
  // searched entry by entry. Code that replaces Entries must replace ByTag too, since its keys
  // hold positions in Entries.
  if (!IFD.ByTag.empty() && IFD.ByTag.size() == IFD.Entries.size()) {
    if (Tag < 0 || Tag > 0xFFFF) return -1;
    // The key searched for has position 0, so the search lands on the first entry with this tag if
    // there is one, and otherwise on a larger tag or the end. The comparison of the upper halves
    // tells these apart.
    const auto at = std::lower_bound(IFD.ByTag.begin(), IFD.ByTag.end(), std::uint64_t(Tag) << 32);
    return at != IFD.ByTag.end() && *at >> 32 == std::uint64_t(Tag) ? int(std::uint32_t(*at)) : -1;
  }
  for (std::size_t i = 0; i < IFD.Entries.size(); ++i)
    if (IFD.Entries[i].Tag == Tag) return int(i);
  return -1;
}

std::uint32_t IXTIFFTagCount(const TTIFFIFD& IFD, int Tag) {
  const TTIFFTag* t = Find(IFD, Tag);
  return t ? t->Count : 0;
}

// Reads a single value held in the entry itself. BYTE and SHORT values sit at the front of the
// four-byte field, so they are picked out by file order; for the other types the whole word is
// returned. For arrays too long to be inline the word is an offset, and IXTIFFTagIntegerAt is the
// one to use.
std::int64_t IXTIFFTagInteger(const TTIFFIFD& IFD, int Tag, std::int64_t Default) {
  const TTIFFTag* t = Find(IFD, Tag);
  if (!t) return Default;
  switch (t->Type) {
    case 1: return IFD.LittleEndian ? (t->Value & 0xFF) : (t->Value >> 24);
    case 3: return InlineShort(IFD, t->Value, 0);
    default: return t->Value;
  }
}

namespace {

bool ReadRational(const TTIFFIFD& IFD, std::int64_t Pos, double& Result) {
  std::uint8_t b[8];
  if (ReadAt(IFD.Stream, Pos, b, 8) != 8) return false;
  std::int32_t num = std::int32_t(Get32(b, IFD.LittleEndian));
  std::int32_t den = std::int32_t(Get32(b + 4, IFD.LittleEndian));
  // A zero denominator counts as 1, so 72/0 reads as 72 and no infinity or NaN reaches the
  // resolution arithmetic.
  if (den == 0) den = 1;
  Result = double(num) / double(den);
  return true;
}

}  // namespace

double IXTIFFTagRational(const TTIFFIFD& IFD, int Tag, double Default) {
  const TTIFFTag* t = Find(IFD, Tag);
  double r;
  // A rational takes eight bytes and never fits the four-byte field, so Value is used as an offset
  // from Base. A missing tag or a short read gives Default.
  if (!t || !ReadRational(IFD, IFD.Base + t->Value, r)) return Default;
  return r;
}

double IXTIFFTagRationalAt(const TTIFFIFD& IFD, int Tag, int Index, double Default) {
  const TTIFFTag* t = Find(IFD, Tag);
  if (!t || Index < 0 || std::uint32_t(Index) >= t->Count) return Default;
  std::int64_t pos = IFD.Base + std::int64_t(t->Value) + 8 * std::int64_t(Index);
  double r;
  if (pos >= StreamSize(IFD.Stream) || !ReadRational(IFD, pos, r)) return Default;
  return r;
}

// Returns one element of a LONG or SHORT array, from the entry or from the stream. An index
// outside the count, another type or a short read gives Default, so callers can ask for optional
// elements without checking the count first.
std::int64_t IXTIFFTagIntegerAt(const TTIFFIFD& IFD, int Tag, int Index, std::int64_t Default) {
  const TTIFFTag* t = Find(IFD, Tag);
  if (!t || Index < 0 || std::uint32_t(Index) >= t->Count) return Default;
  std::uint8_t b[4];
  if (t->Type == 4) {
    if (t->Count == 1) return t->Value;  // held in the entry itself
    if (ReadAt(IFD.Stream, IFD.Base + std::int64_t(t->Value) + 4 * std::int64_t(Index), b, 4) != 4) return Default;
    return Get32(b, IFD.LittleEndian);
  }
  if (t->Type == 3) {
    // Up to two shorts fit in the four-byte field; from three on, Value is the offset of the array
    // and each element lies two bytes further.
    if (t->Count <= 2) return InlineShort(IFD, t->Value, Index);
    if (ReadAt(IFD.Stream, IFD.Base + std::int64_t(t->Value) + 2 * std::int64_t(Index), b, 2) != 2) return Default;
    return Get16(b, IFD.LittleEndian);
  }
  return Default;
}

// Reads a whole array with one read instead of one for each element, which matters for pages with
// many strips. Returns the count the tag claims; elements a short read did not reach are 0.
std::int32_t IXTIFFTagIntegerArray(const TTIFFIFD& IFD, int Tag, std::vector<std::uint32_t>& Values) {
  Values.clear();
  const TTIFFTag* t = Find(IFD, Tag);
  // Each element takes at least one byte in the file, so a count above the stream's size cannot be
  // genuine and is turned down before memory is set aside for it.
  if (!t || t->Count == 0 || std::int64_t(t->Count) > StreamSize(IFD.Stream)) return 0;
  Values.assign(t->Count, 0);
  if (t->Type == 4 && t->Count > 1) {
    std::vector<std::uint8_t> raw(std::size_t(t->Count) * 4, 0);
    ReadAt(IFD.Stream, IFD.Base + t->Value, raw.data(), std::int32_t(raw.size()));
    for (std::uint32_t i = 0; i < t->Count; ++i) Values[i] = Get32(raw.data() + 4 * i, IFD.LittleEndian);
  } else if (t->Type == 3 && t->Count > 2) {
    std::vector<std::uint8_t> raw(std::size_t(t->Count) * 2, 0);
    ReadAt(IFD.Stream, IFD.Base + t->Value, raw.data(), std::int32_t(raw.size()));
    for (std::uint32_t i = 0; i < t->Count; ++i) Values[i] = Get16(raw.data() + 2 * i, IFD.LittleEndian);
  } else {
    for (std::uint32_t i = 0; i < t->Count; ++i) Values[i] = std::uint32_t(IXTIFFTagIntegerAt(IFD, Tag, int(i), 0));
  }
  return std::int32_t(t->Count);
}

// Returns the tag's bytes in file order, from the entry when they fit in four and from the stream
// otherwise. The result is shortened to what was read, so a tag that points past the end gives an
// empty vector.
std::vector<std::uint8_t> IXTIFFTagRawData(const TTIFFIFD& IFD, int Tag) {
  std::vector<std::uint8_t> out;
  const TTIFFTag* t = Find(IFD, Tag);
  if (!t) return out;
  const std::int64_t bytes = std::int64_t(t->Count) * std::max(1, IXTIFFTypeSize(t->Type));
  if (bytes <= 4) {
    std::uint8_t b[4];
    InlineBytes(IFD, t->Value, b);
    out.assign(b, b + t->Count);  // the type's size is 1 for every tag read this way
    return out;
  }
  std::int64_t n = std::min<std::int64_t>(t->Count, StreamSize(IFD.Stream));
  out.assign(std::size_t(n), 0);
  std::int32_t got = ReadAt(IFD.Stream, IFD.Base + t->Value, out.data(), std::int32_t(n));
  out.resize(std::size_t(got));
  return out;
}

namespace {

void CutAtNul(std::string& Text) {
  std::size_t z = Text.find('\0');
  if (z != std::string::npos) Text.resize(z);
}

}  // namespace

// Handles only text of 1 to 4 characters, which is kept in the entry itself; any other count
// leaves Text empty. With Cut, the text ends before the first NUL, so the bytes 52 39 38 00 give
// the three characters "R98".
void IXTIFFTagInlineString(const TTIFFIFD& IFD, int Tag, bool Cut, std::string& Text) {
  Text.clear();
  const TTIFFTag* t = Find(IFD, Tag);
  if (!t || t->Count < 1 || t->Count > 4) return;
  std::uint8_t b[4];
  InlineBytes(IFD, t->Value, b);
  Text.assign(reinterpret_cast<const char*>(b), t->Count);
  if (Cut) CutAtNul(Text);
}

void IXTIFFTagString(const TTIFFIFD& IFD, int Tag, bool Cut, std::string& Text) {
  const TTIFFTag* t = Find(IFD, Tag);
  if (!t) {
    Text.clear();
    return;
  }
  if (t->Count <= 4) {
    IXTIFFTagInlineString(IFD, Tag, Cut, Text);
    return;
  }
  if (t->Count > 0xFFFFF) return;
  std::string s(t->Count, '\0');
  // Text is built in a local string cut to the bytes actually read, so a truncated file gives the
  // part that is there without trailing padding.
  std::int32_t got = ReadAt(IFD.Stream, IFD.Base + t->Value, s.data(), std::int32_t(t->Count));
  s.resize(std::size_t(got));
  if (Cut) CutAtNul(s);
  Text = std::move(s);
}

// Reads 16-bit text into UTF-8. The code units are put together low byte first whatever the byte
// order of the file.
void IXTIFFTagWideString(const TTIFFIFD& IFD, int Tag, std::string& Text) {
  const TTIFFTag* t = Find(IFD, Tag);
  if (!t) {
    Text.clear();
    return;
  }
  std::u16string w;
  if (t->Count <= 4) {
    std::uint8_t b[4];
    InlineBytes(IFD, t->Value, b);
    w.push_back(char16_t(b[0] | b[1] << 8));
  } else {
    if (t->Count > 0xFFFFF) return;
    // The last two bytes are left out as the terminator: a count of 12 gives 5 characters.
    std::uint32_t chars = (t->Count - 2) / 2;
    std::vector<std::uint8_t> raw(std::size_t(chars) * 2, 0);
    std::int32_t got = ReadAt(IFD.Stream, IFD.Base + t->Value, raw.data(), std::int32_t(raw.size()));
    for (std::int32_t i = 0; i + 1 < got; i += 2) w.push_back(char16_t(raw[i] | raw[i + 1] << 8));
  }
  std::size_t z = w.find(u'\0');
  if (z != std::u16string::npos) w.resize(z);
  Text = plat::to_utf8(w);
}

// ---- the reader ---------------------------------------------------------------------------

namespace {

// Maps the file's compression number to the public enumeration. Code 3 covers both Group 3
// variants, and bit 0 of T4Options tells the two-dimensional one. The result only goes into the
// parameters; decoding works from the number in TTIFFVars.
TIOTIFFCompression CompressionOf(int Code, int T4Options) {
  switch (Code) {
    case 1: return ioTIFF_UNCOMPRESSED;
    case 2: return ioTIFF_CCITT1D;
    case 3: return (T4Options & 1) ? ioTIFF_G3FAX2D : ioTIFF_G3FAX1D;
    case 4: return ioTIFF_G4FAX;
    case 5: return ioTIFF_LZW;
    case 6: return ioTIFF_OLDJPEG;
    case 7: return ioTIFF_JPEG;
    case 8: return ioTIFF_DEFLATE;
    case 32773: return ioTIFF_PACKBITS;
    case 32946: return ioTIFF_ZIP;
    default: return ioTIFF_UNKNOWN;
  }
}

/// Baseline tags of the main directory into Vars; false when the samples differ in depth.
bool ReadBaseline(const TTIFFIFD& IFD, TTIFFVars& V, TIOParamBlock* Params) {
  // The -1 marks an absent tile tag. IXTIFFRead treats the page as tiled when either of the two is
  // above 0.
  V.TileWidth = std::int32_t(IXTIFFTagInteger(IFD, 322, -1));
  V.TileLength = std::int32_t(IXTIFFTagInteger(IFD, 323, -1));
  V.ImageWidth = std::int32_t(std::min<std::int64_t>(IXTIFFTagInteger(IFD, 256, 0), INT32_MAX));
  V.ImageHeight = std::int32_t(std::min<std::int64_t>(IXTIFFTagInteger(IFD, 257, 0), INT32_MAX));
  // When a single tile is asked for, the tile's size stands in for the page size, so everything
  // derived below, such as RowsPerStrip, follows it.
  if (Params && Params->TIFF_GetTile() != -1) {
    V.ImageWidth = V.TileWidth;
    V.ImageHeight = V.TileLength;
  }
  V.SamplesPerPixel = std::int32_t(IXTIFFTagInteger(IFD, 277, 1));
  std::vector<std::uint32_t> bps;
  // BitsPerSample has one value per sample, such as 8, 8, 8. The decoding works with a single
  // depth, so 5, 6, 5 is refused, and a missing tag means 1 bit.
  IXTIFFTagIntegerArray(IFD, 258, bps);
  V.BitsPerSample = bps.empty() ? 1 : std::int32_t(bps[0]);
  for (std::uint32_t b : bps)
    if (std::int32_t(b) != V.BitsPerSample) return false;
  std::int64_t rps = IXTIFFTagInteger(IFD, 278, V.ImageHeight);
  // A value of 0, the "all rows" marker 0xFFFFFFFF or more rows than the page has all mean one
  // strip for the whole page. This must come after ImageHeight is settled.
  if (rps == 0 || rps == 0xFFFFFFFF || rps > V.ImageHeight) rps = V.ImageHeight;
  V.RowsPerStrip = std::int32_t(rps);
  V.PhotometricInterpretation = std::uint16_t(IXTIFFTagInteger(IFD, 262, 2));
  V.PlanarConfiguration = std::uint16_t(IXTIFFTagInteger(IFD, 284, 1));
  V.Orientation = std::uint16_t(IXTIFFTagInteger(IFD, 274, 1));
  V.Compression = std::uint16_t(IXTIFFTagInteger(IFD, 259, 1));
  V.Predictor = std::int32_t(IXTIFFTagInteger(IFD, 317, 1));
  V.ResolutionUnit = std::int32_t(IXTIFFTagInteger(IFD, 296, 2));
  V.XResolution = IXTIFFTagRational(IFD, 282, IXGetGlobalSettings()->DefaultDPIX());
  V.YResolution = IXTIFFTagRational(IFD, 283, IXGetGlobalSettings()->DefaultDPIY());
  V.T4Options = std::int32_t(IXTIFFTagInteger(IFD, 292, 0));
  V.T6Options = std::int32_t(IXTIFFTagInteger(IFD, 293, 0));
  V.FillOrder = std::int32_t(IXTIFFTagInteger(IFD, 266, 1));
  if (V.FillOrder != 1 && V.FillOrder != 2) V.FillOrder = 1;
  V.XPosition = IXTIFFTagRational(IFD, 286, 0);
  V.YPosition = IXTIFFTagRational(IFD, 287, 0);
  IXTIFFTagString(IFD, 269, true, V.DocumentName);
  IXTIFFTagString(IFD, 270, true, V.ImageDescription);
  IXTIFFTagString(IFD, 285, true, V.PageName);
  IXTIFFTagString(IFD, 305, true, V.Software);
  IXTIFFTagString(IFD, 315, true, V.Artist);
  V.PageNumber = std::int32_t(IXTIFFTagIntegerAt(IFD, 297, 0, 0));
  V.PageCount = std::int32_t(IXTIFFTagIntegerAt(IFD, 297, 1, 0));
  V.InkSet = std::int32_t(IXTIFFTagInteger(IFD, 332, 1));
  V.NumberOfInks = std::int32_t(IXTIFFTagInteger(IFD, 334, 4));
  V.JPEGProc = std::int32_t(IXTIFFTagInteger(IFD, 512, 0));
  V.JPEGInterchangeFormat = std::int32_t(IXTIFFTagInteger(IFD, 513, 0));
  V.JPEGInterchangeFormatLength = std::int32_t(IXTIFFTagInteger(IFD, 514, 0));
  V.JPEGRestartInterval = std::int32_t(IXTIFFTagInteger(IFD, 515, 0));
  // The per-component JPEG fields are filled for at most seven samples, however many
  // SamplesPerPixel claims.
  const int n7 = std::clamp(V.SamplesPerPixel, 0, 7);
  for (int i = 0; i < n7; ++i) {
    V.JPEGLosslessPredictors[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 517, i, 0));
    V.JPEGPointTransforms[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 518, i, 0));
    V.JPEGQTables[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 519, i, 0));
    V.JPEGDCTables[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 520, i, 0));
    V.JPEGACTables[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 521, i, 0));
  }
  V.ExtraSamples = std::int32_t(IXTIFFTagIntegerAt(IFD, 338, 0, 0));
  V.ExtraSamplesCount = std::int32_t(std::min<std::uint32_t>(IXTIFFTagCount(IFD, 338), 10));
  for (int i = 0; i < V.ExtraSamplesCount; ++i) V.ExtraSamplesVal[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 338, i, 0));
  for (int i = 0; i < 2; ++i) {
    V.YCbCrSubSampling[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 530, i, 2));
    // The subsampling factors act as divisors of the chroma size, so a stored 0 is replaced by the
    // default 2.
    if (V.YCbCrSubSampling[i] == 0) V.YCbCrSubSampling[i] = 2;
  }
  for (int i = 0; i < 8; ++i) V.DotRange[i] = std::int32_t(IXTIFFTagIntegerAt(IFD, 336, i, 0));
  IXTIFFTagIntegerArray(IFD, 273, V.StripOffsets);
  IXTIFFTagIntegerArray(IFD, 279, V.StripByteCounts);
  IXTIFFTagIntegerArray(IFD, 324, V.TileOffsets);
  IXTIFFTagIntegerArray(IFD, 325, V.TileByteCounts);
  V.JPEGTables = IXTIFFTagRawData(IFD, 347);

  // Bilevel data in a file that claims RGB.
  if (V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.Compression >= 1 && V.Compression <= 4 &&
      V.PhotometricInterpretation == 2)
    V.PhotometricInterpretation = 0;

  // ColorMap: 2^BitsPerSample entries of three SHORT planes; 8-bit maps are taken as they are.
  V.ColorMap.clear();
  // The depth is limited to 1 to 16 before it is used as a shift, which keeps the table at 65536
  // entries or fewer.
  if (IXTIFFTagIndex(320, IFD) >= 0 && V.BitsPerSample >= 1 && V.BitsPerSample <= 16) {
    const std::uint32_t n = 1u << V.BitsPerSample;
    std::vector<std::uint32_t> v;
    IXTIFFTagIntegerArray(IFD, 320, v);
    // Pads a short map with zeros so that the three planes can be indexed freely. At 4 bits n is
    // 16: red is v[0..15], green v[16..31] and blue v[32..47].
    v.resize(std::size_t(n) * 3, 0);
    std::uint32_t mx = 0;
    for (std::uint32_t x : v) mx = std::max(mx, x);
    // Colour map values are normally 16 bits wide and lose their low byte: 0xFF00 becomes 255. If
    // no value reaches 256 the map was written with 8-bit values, and shifting would turn all of
    // it black.
    const int shift = mx < 256 ? 0 : 8;
    V.ColorMap.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
      V.ColorMap[i] = IXMakeRGB(std::uint8_t(v[i] >> shift), std::uint8_t(v[n + i] >> shift),
                                std::uint8_t(v[2 * n + i] >> shift));
  }
  V.TransferFunction.clear();
  if (IXTIFFTagIndex(301, IFD) >= 0 && V.BitsPerSample >= 1 && V.BitsPerSample <= 16) {
    const std::uint32_t n = 1u << V.BitsPerSample;
    std::vector<std::uint32_t> v;
    IXTIFFTagIntegerArray(IFD, 301, v);
    v.resize(std::size_t(n) * 3, 0);
    V.TransferFunction.resize(n);
    for (std::uint32_t i = 0; i < n; ++i)
      V.TransferFunction[i] = TTIFFColor{std::uint16_t(v[3 * i]), std::uint16_t(v[3 * i + 1]), std::uint16_t(v[3 * i + 2])};
  }
  return true;
}

void ReadMetadata(const TTIFFIFD& IFD, TIOParamBlock& P) {
  // IPTC: Count values of the tag's type.
  if (const int i = IXTIFFTagIndex(33723, IFD); i >= 0) {
    const TTIFFTag& t = IFD.Entries[std::size_t(i)];
    // The length is worked out here from the type's size because this tag is often stored as LONG:
    // a count of 10 means 40 bytes, while IXTIFFTagRawData would read only 10.
    std::int64_t bytes = std::int64_t(t.Count) * std::max(1, IXTIFFTypeSize(t.Type));
    bytes = std::min<std::int64_t>(bytes, StreamSize(IFD.Stream));
    std::vector<std::uint8_t> buf(std::size_t(bytes), 0);
    std::int32_t got = bytes > 4 ? ReadAt(IFD.Stream, IFD.Base + t.Value, buf.data(), std::int32_t(bytes)) : 0;
    if (bytes <= 4) {
      buf = IXTIFFTagRawData(IFD, 33723);
      got = std::int32_t(buf.size());
    }
    P.IPTC_Info()->LoadFromStandardBuffer(buf.data(), got);
  } else {
    P.IPTC_Info()->Clear();
  }
  // Clears the text first, so that a page without XMP does not keep that of a page read earlier
  // into the same parameters.
  P.SetXMP_Info("");
  if (const int i = IXTIFFTagIndex(700, IFD); i >= 0) {
    const int type = IFD.Entries[std::size_t(i)].Type;
    if (type == 1 || type == 7) {
      auto raw = IXTIFFTagRawData(IFD, 700);
      P.SetXMP_Info(std::string(raw.begin(), raw.end()));
    }
  }
  if (IXTIFFTagIndex(32932, IFD) >= 0) {
    auto raw = IXTIFFTagRawData(IFD, 32932);
    P.ImagingAnnot()->LoadFromStandardBuffer(raw.data(), raw.size());
  }
  if (IXTIFFTagIndex(34675, IFD) >= 0) {
    auto raw = IXTIFFTagRawData(IFD, 34675);
    P.InputICCProfile()->LoadFromBuffer(raw.data(), std::int32_t(raw.size()));
  }
}

// Copies the page description into the caller's parameters. It runs before the decoding checks, so
// a preview call gets these values without any pixels being read, and IXTIFFRead itself tests the
// width and height set here.
void FillParams(const TTIFFIFD& IFD, const TTIFFVars& V, TIOParamBlock& P, std::int32_t PageCount) {
  P.SetBitsPerSample(V.BitsPerSample);
  P.SetSamplesPerPixel(V.SamplesPerPixel);
  P.SetWidth(V.ImageWidth);
  P.SetHeight(V.ImageHeight);
  P.SetOriginalWidth(V.ImageWidth);
  P.SetOriginalHeight(V.ImageHeight);
  P.SetTIFF_ByteOrder(IFD.LittleEndian ? ioLittleEndian : ioBigEndian);
  P.SetImageCount(PageCount);
  P.SetTIFF_Orientation(V.Orientation);
  P.SetTIFF_Compression(CompressionOf(V.Compression, V.T4Options));
  // Other values, 7 among them, leave the parameter as it was, since the cast is applied only to
  // numbers from 0 to 6 and 8 is named outright.
  if (V.PhotometricInterpretation <= 8 && V.PhotometricInterpretation != 7)
    P.SetTIFF_PhotometInterpret(V.PhotometricInterpretation == 8 ? ioTIFF_CIELAB
                                                                 : TIOTIFFPhotometInterpret(V.PhotometricInterpretation));
  P.SetTIFF_PlanarConf(V.PlanarConfiguration);
  P.SetTIFF_DocumentName(V.DocumentName);
  P.SetTIFF_ImageDescription(V.ImageDescription);
  P.SetTIFF_PageName(V.PageName);
  P.SetTIFF_PageNumber(V.PageNumber);
  P.SetTIFF_PageCount(V.PageCount);
  P.SetTIFF_FillOrder(V.FillOrder);
  P.SetTIFF_NewSubfileType(std::int32_t(IXTIFFTagInteger(IFD, 254, 0)));
  P.SetEXIF_ResolutionUnit(V.ResolutionUnit);

  // Colour map, resolution and position.
  P.FreeColorMap();
  if (!V.ColorMap.empty()) {
    TRGB* map = P.NewColorMap(std::int32_t(V.ColorMap.size()));
    std::copy(V.ColorMap.begin(), V.ColorMap.end(), map);
  }
  // Unit 3 means pixels per centimetre; 100 per centimetre becomes 254 per inch. Other units are
  // taken as they are.
  const double factor = V.ResolutionUnit == 3 ? 2.54 : 1.0;
  auto dpi = [](double v, std::int32_t def) {
    const std::int32_t r = IXRoundOr(v, def);  // ties to even
    // A resolution that rounds to 0 or below is replaced by the default. The unrounded values
    // still go to SetResolution beside the whole ones.
    return r <= 0 ? def : r;
  };
  const double xr = V.XResolution * factor, yr = V.YResolution * factor;
  P.SetResolution(dpi(xr, IXGetGlobalSettings()->DefaultDPIX()), dpi(yr, IXGetGlobalSettings()->DefaultDPIY()), xr,
                  yr);
  P.SetTIFF_XPos(IXTruncOr<std::int32_t>(V.XPosition * factor, 0));
  P.SetTIFF_YPos(IXTruncOr<std::int32_t>(V.YPosition * factor, 0));
}

/// Largest pixels-per-data-byte ratio a compression can reach on rows of Width
/// pixels (LZW about 1400 bytes out per byte in, Deflate 1032, PackBits 64, a fax
/// row at least one bit), so that a claimed size the file cannot hold takes the
/// failure path before any allocation. Uncompressed data cut to a quarter of the
/// page still load the rows they hold.
double MaxPixelsPerByte(const TTIFFVars& V, int Compression, std::int64_t Width) {
  // Pixels in one byte of decoded data: 8 for bilevel, 1 for 8-bit gray, one third for 24-bit RGB.
  // The max calls keep zero or negative tag values from causing a division by zero, since this
  // runs on unchecked numbers.
  const double pixelsPerByte = 8.0 / (double(std::max(1, V.BitsPerSample)) * std::max(1, V.SamplesPerPixel));
  switch (Compression) {
    case 1: return 4 * pixelsPerByte;
    // Fax codes hold bilevel pages only: deeper pixels under them decode nothing.
    case 2: case 3: case 4:
      // At one bit per row a byte holds at most 8 rows, so a page 1728 pixels wide allows 13824
      // pixels per byte. The cap of 50000 takes over above a width of 6250.
      return V.BitsPerSample == 1 && V.SamplesPerPixel == 1 ? std::min(50000.0, 8.0 * double(Width))
                                                            : 1500 * pixelsPerByte;
    case 6: case 7: return 5000;
    case 8: case 32946: return 1100 * pixelsPerByte;
    case 32773: return 64 * pixelsPerByte;
    default: return 1500 * pixelsPerByte;
  }
}

/// Bytes the page's strips (or tiles) can deliver as the decoding reads them: a
/// byte count of 0, and any uncompressed strip, run to the end of the stream; no
/// block reaches past it, and all of them together hold no more than the stream.
std::int64_t PageDataBytes(const TTIFFIFD& IFD, const TTIFFVars& V, bool Tiled) {
  const std::vector<std::uint32_t>& offsets = Tiled ? V.TileOffsets : V.StripOffsets;
  const std::vector<std::uint32_t>& counts = Tiled ? V.TileByteCounts : V.StripByteCounts;
  const std::int64_t size = StreamSize(IFD.Stream), all = std::max<std::int64_t>(size - IFD.Base, 0);
  std::int64_t total = 0;
  // Stops as soon as the sum reaches the whole stream, because the result is capped there anyway.
  // This keeps long lists of overlapping strips cheap.
  for (std::size_t i = 0; i < offsets.size() && total < all; ++i) {
    const std::int64_t left = std::max<std::int64_t>(size - (IFD.Base + offsets[i]), 0);
    const std::int64_t count = i < counts.size() ? counts[i] : 0;
    // In a stream of 1000 bytes with Base 0, a strip at 900 that claims 300 bytes counts as 100,
    // and one at 1200 counts as 0.
    total += count == 0 || (V.Compression == 1 && !Tiled) ? left : std::min(count, left);
  }
  return std::min(total, all);
}

}  // namespace

namespace tiffint {

/// Bytes of decoded page that any claim may reach before its data are weighed.
constexpr std::int64_t kSmallPageBytes = std::int64_t(1) << 18;

bool PlausiblePage(const TTIFFVars& V, std::int64_t Width, std::int64_t Height, std::int64_t DataBytes,
                   TIXPixelFormat Format, int Compression) {
  // What a pixel costs: its decoded samples or its place in the bitmap.
  const double decoded = double(std::max(1, V.BitsPerSample)) * std::max(1, V.SamplesPerPixel) / 8;
  // The larger of the two costs decides how many pixels pass as small. Three samples of 16 bits
  // take 6 bytes, so 262144 / 6 lets 43690 pixels through before the data are weighed.
  const double perPixel = std::max(decoded, IXPixelFormatBitCount[Format] / 8.0);
  // A Compression above 0 takes the place of the one in V, so a caller can weigh a page by the
  // codec that is really used.
  return IXPlausibleImageSize(Width, Height, DataBytes, MaxPixelsPerByte(V, Compression > 0 ? Compression : V.Compression, Width),
                              std::int64_t(double(kSmallPageBytes) / perPixel));
}

}  // namespace tiffint

namespace {

TIXPixelFormat PixelFormatFor(const TTIFFVars& V, bool Native) {
  const int S = V.SamplesPerPixel, B = V.BitsPerSample, P = V.PhotometricInterpretation;
  // The order of the tests matters: bilevel pages stay at one bit even when native formats are not
  // wanted, while a bilevel page with a palette is left out here because its two colours need not
  // be black and white.
  if (B == 1 && S == 1 && P != 3) return ix1g;
  if (!Native) return ix24RGB;
  if (B == 8 && S == 1 && P == 3) return ix8p;
  if (B == 8 && S == 1 && (P == 0 || P == 1)) return ix8g;
  if ((B == 16 || B == 12) && S == 1 && (P == 0 || P == 1)) return ix16g;
  if (P == 5 && ((B == 8 && S > 3) || (B == 16 && S == 4))) return ixCMYK;
  if (P == 2 && B == 16 && S == 3) return ix48RGB;
  // Whatever has no format of its own, such as a 4-bit palette or YCbCr, is converted to 24-bit
  // RGB by the decoding.
  return ix24RGB;
}

// Decides from the sample layout whether a page carries alpha, including pages that have the
// additional sample but no ExtraSamples tag, such as four-sample RGB. Four-sample CMYK without
// that tag gets none, because its fourth sample is an ink.
bool NeedsAlpha(const TTIFFVars& V) {
  const int S = V.SamplesPerPixel;
  return (S == 4 && V.ExtraSamples == 2) || (S >= 4 && V.ExtraSamplesCount >= 1) ||
         (S == 2 && (V.BitsPerSample == 8 || V.PhotometricInterpretation == 3)) ||
         (S >= 2 && V.ExtraSamplesCount >= 1 && V.ExtraSamplesVal[0] == 1) ||
         (S == 4 && V.PhotometricInterpretation == 2) ||
         (S == 2 && V.BitsPerSample < 8 && V.PhotometricInterpretation != 3);  // sub-byte gray and alpha
}

}  // namespace

void IXTIFFRead(TIXBitmap* Bitmap, TStream* Stream, std::int32_t& PageCount, TIOParamBlock* Params,
                TProgressRec& Progress, bool Preview, std::shared_ptr<TIXMask>* AlphaChannel, bool TranslateBase,
                bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData, const std::uint8_t* Header) {
  PageCount = 0;
  bool localAbort = false;
  // Progress may come without an abort flag; the local one lets the code below write to it without
  // a test each time.
  bool& aborting = Progress.Aborting ? *Progress.Aborting : localAbort;
  const auto fail = [&](const std::string& why) {
    IXFailReason(Progress, why);
    aborting = true;
  };

  TTIFFIFD ifd;
  ifd.Stream = Stream;
  // The position must be taken before the header is read, since a TIFF inside a larger stream
  // counts its offsets from its own first byte.
  ifd.Base = TranslateBase ? Stream->Position() : 0;
  std::uint8_t h[8];
  if (Header) {
    std::memcpy(h, Header, 8);
  } else if (Stream->Read(h, 8) != 8) {
    fail(kIXCutShort);
    return;
  }
  if (h[0] == 'I' && h[1] == 'I') {
    ifd.LittleEndian = true;
  } else if (h[0] == 'M' && h[1] == 'M') {
    ifd.LittleEndian = false;
  } else {
    fail(IXNotFormat("TIFF"));
    return;
  }
  const std::uint32_t first = Get32(h + 4, ifd.LittleEndian);
  // A header read from the stream that names no directory ends here with PageCount 0 and without a
  // failure.
  if (first == 0 && !Header) return;

  // Without Params the index is -1, so the walk counts the pages but loads none and the call
  // leaves through the failure branch below, with PageCount already set.
  const int index = Params ? Params->TIFF_ImageIndex() : -1;
  if (!IXTIFFReadIFD(index, first, ifd, PageCount)) {
    fail("its image directory lies outside the file");
    return;
  }
  if (Params && Params->TIFF_SubIndex() >= 0) {
    std::int64_t sub = IXTIFFTagIntegerAt(ifd, 330, Params->TIFF_SubIndex(), 0);
    if (sub != 0) {
      // The sub-directory is read into an object of its own, because IXTIFFReadIFD clears its
      // target first; if the read fails, the main directory is still whole. The dummy count keeps
      // PageCount at the number of main pages.
      TTIFFIFD subIfd;
      subIfd.Stream = Stream;
      subIfd.Base = ifd.Base;
      subIfd.LittleEndian = ifd.LittleEndian;
      std::int32_t dummy = 0;
      if (IXTIFFReadIFD(0, std::uint32_t(sub), subIfd, dummy)) {
        // Entries and ByTag move together, since the keys hold positions in exactly these entries.
        ifd.Entries = std::move(subIfd.Entries);
        ifd.ByTag = std::move(subIfd.ByTag);
      }
      ifd.EntryCount = std::uint16_t(ifd.Entries.size());
    }
  }
  if (!Params) return;  // counting mode
  TIOParamBlock& P = *Params;

  // EXIF and GPS directories.
  TTIFFIFD exif, gps;
  exif.Stream = gps.Stream = Stream;
  exif.LittleEndian = gps.LittleEndian = ifd.LittleEndian;
  // The sub-directories count their offsets from where the main one does (a
  // TIFF inside a larger stream, as camera RAW and metadata streams hold it).
  exif.Base = gps.Base = ifd.Base;
  bool hasExif = false;
  if (std::int64_t p = IXTIFFTagInteger(ifd, 34665, 0); p != 0) {
    std::int32_t dummy = 0;
    hasExif = IXTIFFReadIFD(0, std::uint32_t(p), exif, dummy);
    P.SetEXIF_HasEXIFData(true);
  } else if (IsEXIFData) {
    // The stream's main directory is itself the EXIF directory here. It is copied, not moved,
    // because ifd is still needed for the baseline tags.
    exif.Entries = ifd.Entries;
    exif.ByTag = ifd.ByTag;
    exif.EntryCount = ifd.EntryCount;
    exif.Base = ifd.Base;
    hasExif = true;
  }
  if (std::int64_t p = IXTIFFTagInteger(ifd, 34853, 0); p != 0) {
    std::int32_t dummy = 0;
    IXTIFFReadIFD(0, std::uint32_t(p), gps, dummy);
  }

  TTIFFVars V;
  if (!ReadBaseline(ifd, V, Params)) {
    fail("its image directory cannot be read");
    return;
  }
  ReadMetadata(ifd, P);
  FillParams(ifd, V, P, PageCount);
  tiffint::ReadEXIFGroups(ifd, hasExif ? &exif : nullptr, gps.Entries.empty() ? nullptr : &gps, V, P);

  // ---- decoding ----
  struct TEnd {
    TIOParamBlock& P;
    ~TEnd() {
      if (TIXICC* icc = P.InputICCProfileOpt(); icc && icc->IsTransforming()) icc->FreeTransform();
    }
  } end{P};
  if (!((P.Width() != 0 && P.Height() != 0) || IsExifThumb)) {
    fail("its page has no size");
    return;
  }
  if (V.Compression == 5) {
    // A decoder set on the parameters goes before the global one. The check stands ahead of the
    // preview return, so a preview also reports an LZW page that could not be decoded.
    V.LZWDecompFunc = P.TIFF_LZWDecompFunc() ? P.TIFF_LZWDecompFunc() : IXGetGlobalSettings()->DefTIFF_LZWDECOMPFUNC();
    if (!V.LZWDecompFunc) {
      fail("unsupported variant: LZW compression");
      return;
    }
  }
  // Preview calls end here with the parameters, metadata and EXIF groups filled and the bitmap
  // untouched.
  if (Preview || !Bitmap) return;

  V.intel = ifd.LittleEndian;
  V.RefParams = Params;
  // The AlphaChannel argument only says whether alpha is wanted; the mask itself is written to the
  // bitmap's own alpha channel further down.
  V.IgnoreAlpha = IgnoreAlpha || AlphaChannel == nullptr;
  const bool wantAlpha = !V.IgnoreAlpha && NeedsAlpha(V);
  if (!wantAlpha) V.IgnoreAlpha = true;

  TIXAccessGuard access(Bitmap, ixdWrite);
  if (IsExifThumb && (V.ImageWidth > 400 || V.ImageHeight > 400)) {
    aborting = true;
    return;
  }
  const bool oldJpeg = V.Compression == 6 || (V.JPEGInterchangeFormat != 0 && V.Compression != 5);
  // JPEGProc is 0 when the tag is missing, so 0 and the baseline process 1 go to the old-style
  // reader. Higher values, such as 14 for lossless, take the strip or tile path.
  if (oldJpeg && V.JPEGProc < 2) {
    IXTIFFReadOldJpeg(ifd, V, Bitmap, Progress);
  } else {
    // A palette page without its colour map has no colours to show.
    if (V.ImageWidth <= 0 || V.ImageHeight <= 0 || V.BitsPerSample < 1 || V.BitsPerSample > 32 ||
        V.SamplesPerPixel < 1 || V.SamplesPerPixel > 64 || (V.PhotometricInterpretation == 3 && V.ColorMap.empty())) {
      fail("unsupported variant: " + std::to_string(V.BitsPerSample) + " bits per sample, " +
           std::to_string(V.SamplesPerPixel) + " samples per pixel");
      return;
    }
    // ReadBaseline has already settled this case for compressions 1 to 4, so pages that get here
    // use another one, such as LZW or PackBits. They are read with 0 as black, and the parameter
    // set earlier is corrected to match.
    if (V.SamplesPerPixel == 1 && V.BitsPerSample == 1 && V.PhotometricInterpretation == 2) {
      V.PhotometricInterpretation = 1;
      P.SetTIFF_PhotometInterpret(ioTIFF_BLACKISZERO);
    }
    const bool tiled = V.TileWidth > 0 || V.TileLength > 0;
    if (tiled && (V.TileWidth <= 0 || V.TileLength <= 0)) {
      fail("unsupported variant: tiles without a size");
      return;
    }
    // Some tiled files list their tiles under the strip tags, so those are tried before the page
    // is said to have no data.
    if (tiled && V.TileOffsets.empty()) {
      IXTIFFTagIntegerArray(ifd, 273, V.TileOffsets);
      IXTIFFTagIntegerArray(ifd, 279, V.TileByteCounts);
    }
    if ((tiled ? V.TileOffsets : V.StripOffsets).empty()) {
      fail("its page has no image data");
      return;
    }
    // The page, and each tile of it, must be something its data can hold; edge
    // tiles are decoded into the page as far as they reach into it.
    const TIXPixelFormat fmt = PixelFormatFor(V, P.IsNativePixelFormat);
    // Must follow the fallback above, since it adds up the offsets and counts held in V at this
    // point.
    const std::int64_t dataBytes = PageDataBytes(ifd, V, tiled);
    // Rows no strip reaches stay black without being written (CMYK black is not
    // zero bytes).
    if (!PlausiblePage(V, V.ImageWidth, V.ImageHeight, dataBytes, fmt) ||
        (tiled && !PlausiblePage(V, V.TileWidth, V.TileLength, dataBytes, fmt)) ||
        !Bitmap->AllocateCleared(V.ImageWidth, V.ImageHeight, fmt)) {
      fail(IXTooLarge(V.ImageWidth, V.ImageHeight));
      return;
    }
    if (fmt == ixCMYK) Bitmap->Fill(0);
    // All 256 palette entries are set, so an index beyond the colour map shows black and not
    // whatever the palette held before.
    if (fmt == ix8p)
      for (std::size_t i = 0; i < 256; ++i)
        Bitmap->SetPalette(int(i), i < V.ColorMap.size() ? V.ColorMap[i] : IXMakeRGB(0, 0, 0));
    if (wantAlpha) {
      TIXBitmap* a = Bitmap->AlphaChannel();
      if (a) {
        // The mask starts out opaque, so pixels that no strip or tile reaches stay visible.
        a->Fill(255);
        a->SetFull(true);
      }
      V.AlphaChannel = a;
    }
    if (tiled) IXTIFFReadTiles(ifd, V, Bitmap, Progress);
    else IXTIFFReadStrips(ifd, V, Bitmap, Progress);
  }
  // Runs last because it works on the finished bitmap, whichever of the three readers filled it.
  if (P.TIFF_EnableAdjustOrientation() && !Bitmap->IsEmpty()) IXApplyEXIFOrientation(Bitmap, V.Orientation);
}

// Counts the pages of the TIFF that starts at the stream's current position and puts the position
// back afterwards. A stream that is not a TIFF gives 0.
std::int32_t IXTIFFPageCount(TStream* Stream) {
  std::int32_t pages = 0;
  bool abort = false;
  TProgressRec p;
  // Counting ends in the failure branch of IXTIFFRead, which raises the abort flag. This local
  // flag takes it, and the caller sees only the number.
  p.Aborting = &abort;
  const std::int64_t pos = Stream->Position();
  IXTIFFRead(nullptr, Stream, pages, nullptr, p, true, nullptr, true, true, false, false, nullptr);
  Stream->Seek(pos, soBeginning);
  return pages;
}
