/*
 * Reads DICOM files: IXDICOMRead walks the data elements into the tag list, while ReadElement
 * copies those that describe the picture into one shared TDICOMContext. Reaching the pixel data
 * normally ends the walk; ImageFound then publishes size and frame count and, unless only
 * parameters are wanted, DecodeFrame picks a decoder by transfer syntax. The decoders depend on
 * the elements before the pixel data, since size, bit depth, byte order and palettes come from
 * there. They report failure through the abort flag, not a return value.
 */
#include "imaging/codecs/dicom/dicom.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/codecs/jpeg2000.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdicomtags.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixtone.h"

namespace {

// Rows must be in ascending order of group, then element, because LookupVR finds them by binary
// search. VR holds two letters without a terminator, so it is read with an explicit length.
struct TVRRow {
  std::uint16_t Group;
  std::uint16_t Element;
  char VR[2];
};

const TVRRow kVRTable[] = {
#include "imaging/codecs/dicom/dicomvr.inc"
};

/// Sequences nest no deeper than this; deeper ones are passed over.
constexpr int kMaxDepth = 64;

const char* kExplicitBig = "1.2.840.10008.1.2.2";

// Gives the table's representation of an element, or "xs" when it has no row; ReadElement then
// takes the file's own letters, if there are any. The match is tested again after the search
// because lower_bound gives the first row not below the key, which may be another element's.
std::string LookupVR(std::uint16_t Group, std::uint16_t Element) {
  const TVRRow* b = std::begin(kVRTable);
  const TVRRow* e = std::end(kVRTable);
  const TVRRow* it = std::lower_bound(b, e, std::make_pair(Group, Element), [](const TVRRow& r, const auto& k) {
    return r.Group < k.first || (r.Group == k.first && r.Element < k.second);
  });
  if (it != e && it->Group == Group && it->Element == Element) return std::string(it->VR, 2);
  return "xs";
}

/// The two letters of a value representation as one number: an element's
/// representation is compared against a dozen, and there are thousands of
/// elements in a file.
constexpr std::uint16_t VRCode(char A, char B) { return std::uint16_t((std::uint8_t(A) << 8) | std::uint8_t(B)); }
// Takes a two-letter literal, which is three chars with its terminator. Being constexpr, the
// result can serve as a case label.
constexpr std::uint16_t VRCode(const char (&Letters)[3]) { return VRCode(Letters[0], Letters[1]); }

std::uint16_t Swap16(std::uint16_t v) { return std::uint16_t((v >> 8) | (v << 8)); }
std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

bool Read(TDICOMContext& C, void* Buf, int Count) { return C.Stream->Read(Buf, Count) == Count; }

std::string UpperTrim(const std::string& s) { return IXUpperCaseA(IXTrimA(s)); }

/// The text before the first backslash as a real; -1 when it does not parse.
double FirstReal(const std::string& Text) {
  // "40\80" gives 40; without a backslash, find returns npos and the whole text is taken.
  const std::string first = Text.substr(0, Text.find('\\'));
  return double(IXStrToFloatDefA(IXTrimA(first), -1));
}

// Stops at the first zero byte or at Len, so a value padded with a zero to an even length comes
// out without the padding.
std::string BlockText(const std::uint8_t* Data, std::int32_t Len) {
  std::int32_t n = 0;
  while (n < Len && Data[n]) ++n;
  return std::string(reinterpret_cast<const char*>(Data), std::size_t(n));
}

// Sets the abort flag and nothing else: the stream position and whatever the bitmap already holds
// stay as they are. The decoders return right after it.
void Fail(TDICOMContext& C) {
  bool local = false;
  IXAbortFlag(*C.Progress, local) = true;
}

bool Aborting(TDICOMContext& C) { return C.Progress->Aborting && *C.Progress->Aborting; }

void DecodeFrame(TDICOMContext& C);

// Runs with the stream at the first byte of the pixel data value, where DecodeFrame goes on
// reading. The parameters are set first, so a caller whose decode then fails still gets size and
// depth; a negative side is reported as 0.
void ImageFound(TDICOMContext& C) {
  TIOParamBlock& P = *C.IOParams;
  P.SetBitsPerSample(C.BitsStored);
  P.SetSamplesPerPixel(C.SamplesPerPixel);
  IXSetReadSize(P, std::max(C.Width, 0), std::max(C.Height, 0));
  P.SetImageCount(C.FrameCount);
  if (!C.Preview) DecodeFrame(C);
}

void FillMap(TDICOMContext& C, std::vector<std::uint16_t>& Map, const std::uint8_t* Data, std::int32_t Len) {
  // 2^BitsAllocated entries; the value gives what it holds, the last entry stands for the rest.
  const int bits = std::clamp(C.BitsAllocated, 1, 16);
  // With 8 allocated bits the map gets 256 entries. If the value holds only 200, entries 200 to
  // 255 repeat entry 199; an empty value leaves zeros. BitsAllocated must therefore have been read
  // before the map.
  Map.assign(std::size_t(1) << bits, 0);
  const std::size_t have = std::min(Map.size(), std::size_t(Len / 2));
  for (std::size_t i = 0; i < have; ++i) {
    std::uint16_t v = std::uint16_t(Data[2 * i] | (Data[2 * i + 1] << 8));
    Map[i] = C.LittleEndian ? v : Swap16(v);
  }
  for (std::size_t i = have; i < Map.size() && have > 0; ++i) Map[i] = Map[have - 1];
}

/// One element into List; true when the image was reached.
bool ReadElement(TDICOMContext& C, TIXDICOMTags& List, int Depth) {
  // A header is group, element, an optional two-letter representation and a length of 2 or 4
  // bytes. When it is cut off, the stream is moved to its end, which stops the calling loops, as
  // they run only while the position is below it.
  std::uint8_t h[4];
  if (!Read(C, h, 4)) {
    C.Stream->SetPosition(C.StreamSize);
    return false;
  }
  std::uint16_t group = std::uint16_t(h[0] | (h[1] << 8)), element = std::uint16_t(h[2] | (h[3] << 8));
  // Group 2 is read as little-endian with explicit representations whatever the data set uses, so
  // a change of LittleEndian in the middle of it does not affect its remaining elements.
  const bool meta = group == 2;
  const bool swap = !meta && !C.LittleEndian;
  if (swap) {
    group = Swap16(group);
    element = Swap16(element);
  }
  // Where the table knows the element, its representation wins over the file's letters, which then
  // only help to decide how wide the length field is.
  std::string vr = LookupVR(group, element);
  std::uint16_t code = VRCode(vr[0], vr[1]);
  std::uint8_t cv[2];
  if (!Read(C, cv, 2)) {
    C.Stream->SetPosition(C.StreamSize);
    return false;
  }
  // Decided for each element, not from the transfer syntax: the letters "US" mean an explicit
  // representation, while bytes such as 02 00 are already the start of a 4-byte length and are
  // given back below.
  const bool explicitVR = meta || (cv[0] >= 'A' && cv[0] <= 'Z' && cv[1] >= 'A' && cv[1] <= 'Z');
  bool long4;
  if (explicitVR) {
    const std::uint16_t fileCode = VRCode(char(cv[0]), char(cv[1]));
    if (code == VRCode("xs")) {
      vr.assign(reinterpret_cast<const char*>(cv), 2);
      code = fileCode;
    }
    // For rows marked "!!" the two bytes count as part of the length even when they look like
    // letters, so they are given back.
    if (code == VRCode("!!")) {
      C.Stream->Seek(-2, soCurrent);
      long4 = true;
    } else {
      switch (fileCode) {
        // The representations with a 4-byte length (the newer ones too, or their lengths misparse).
        case VRCode("OB"): case VRCode("UN"): case VRCode("OW"): case VRCode("SQ"): case VRCode("UT"):
        case VRCode("OF"): case VRCode("OD"): case VRCode("OL"): case VRCode("OV"): case VRCode("UC"):
        case VRCode("UR"): case VRCode("SV"): case VRCode("UV"):
          // Two reserved bytes stand between these representations and their 4-byte length.
          C.Stream->Seek(2, soCurrent);
          long4 = true;
          break;
        default: long4 = false;
      }
    }
  } else {
    C.Stream->Seek(-2, soCurrent);
    long4 = true;
  }
  std::int64_t length;
  if (long4) {
    std::uint8_t l[4];
    if (!Read(C, l, 4)) {
      C.Stream->SetPosition(C.StreamSize);
      return false;
    }
    std::uint32_t v = IXGetLE32(l);
    if (swap) v = Swap32(v);
    // Taken as signed, so the undefined length 0xFFFFFFFF becomes -1. No value is read then, and
    // the stream stays right behind the length: what follows is read as further elements.
    length = std::int32_t(v);
  } else {
    std::uint8_t l[2];
    if (!Read(C, l, 2)) {
      C.Stream->SetPosition(C.StreamSize);
      return false;
    }
    std::uint16_t v = IXGetLE16(l);
    if (swap) v = Swap16(v);
    length = v;
  }
  // The item size decides when a value counts as a single number: a US of 2 bytes is one item,
  // while one of 6 bytes is three and leaves number at 0.
  int itemSize = 1;
  if (code == VRCode("SS") || code == VRCode("US")) itemSize = 2;
  else if (code == VRCode("UL") || code == VRCode("SL") || code == VRCode("FL")) itemSize = 4;
  else if (code == VRCode("FD")) itemSize = 8;
  const std::int64_t itemCount = length > 0 ? length / itemSize : 0;
  const std::int64_t valueStart = C.Stream->Position();

  if (group == 0x7FE0 && element == 0x0010) {
    // Peeks at the first four bytes. A plain JFIF stream, also one with the bytes of each pair
    // exchanged, is only remembered in ThumbPos and then read like an ordinary element. Other
    // content is the image and ends the walk. IXDICOMRead comes back to ThumbPos when no such
    // image turns up.
    std::uint8_t j[4] = {};
    const bool got = Read(C, j, 4);
    C.Stream->SetPosition(valueStart);
    const bool jfif = got && ((j[0] == 0xFF && j[1] == 0xD8 && j[2] == 0xFF && j[3] == 0xE0) ||
                              (j[0] == 0xD8 && j[1] == 0xFF && j[2] == 0xE0 && j[3] == 0xFF));
    if (jfif) {
      C.ThumbPos = valueStart;
    } else {
      C.ImagePos = valueStart;
      ImageFound(C);
      return true;
    }
  }

  std::unique_ptr<std::uint8_t[]> block;
  std::unique_ptr<TIXDICOMTags> childs;
  std::int32_t stored = 0;
  std::uint32_t number = 0;
  // A value is read only when the bytes left hold it.
  if (length > 0 && valueStart + length <= C.StreamSize) {
    // A single number is read ahead and the stream set back, because the block below must hold the
    // value from its start. Only number is brought into the right byte order; the block handed to
    // AddTag keeps the file's.
    if (itemCount == 1 && (itemSize == 1 || itemSize == 2 || itemSize == 4)) {
      std::uint8_t nb[4] = {};
      Read(C, nb, itemSize);
      C.Stream->SetPosition(valueStart);
      if (itemSize == 1) number = nb[0];
      else if (itemSize == 2) number = swap ? Swap16(IXGetLE16(nb)) : IXGetLE16(nb);
      else number = swap ? Swap32(IXGetLE32(nb)) : IXGetLE32(nb);
    }
    // Only the first item of a sequence is opened, and only when its length is defined and not
    // zero; its elements form a child list. Sequences nested too deep, or starting with anything
    // else, are stored without children.
    if (code == VRCode("SQ")) {
      std::uint8_t it[8];
      if (Depth < kMaxDepth && Read(C, it, 8)) {
        std::uint16_t ig = IXGetLE16(it), ie = IXGetLE16(it + 2);
        std::uint32_t il = IXGetLE32(it + 4);
        if (swap) {
          ig = Swap16(ig);
          ie = Swap16(ie);
          il = Swap32(il);
        }
        if (ig == 0xFFFE && ie == 0xE000 && il != 0 && il != 0xFFFFFFFFu) {
          childs = std::make_unique<TIXDICOMTags>();
          // The item's content starts 8 bytes into the value, behind its tag and length. An end
          // claimed past the file is cut to the file's size.
          const std::int64_t end = std::min<std::int64_t>(valueStart + 8 + std::int64_t(il), C.StreamSize);
          while (C.Stream->Position() < end) {
            if (ReadElement(C, *childs, Depth + 1)) {
              // The image lay inside the item (an icon): the reading ends there.
              List.AddTag(group, element, vr, nullptr, 0, std::move(childs));
              return true;
            }
            if (Aborting(C)) break;
          }
        }
      }
      // Wherever the item's elements left the stream, the next element starts behind the whole
      // sequence; this also passes over its further items.
      C.Stream->SetPosition(valueStart + length);
    } else {
      block = std::make_unique<std::uint8_t[]>(std::size_t(length) + 1);
      if (!Read(C, block.get(), std::int32_t(length))) {
        block.reset();
        C.Stream->SetPosition(C.StreamSize);
      } else {
        stored = std::int32_t(length);
        // Clears the byte after the last whole item: five bytes of 2-byte items hold two of them,
        // so index 4 is cleared. The extra byte allocated behind the value is then cleared too, so
        // the block ends in a zero when read as text.
        block[std::size_t(std::min<std::int64_t>(itemCount * itemSize, length))] = 0;
        block[std::size_t(length)] = 0;
      }
    }
  }
  const std::uint8_t* data = block.get();
  std::string text;
  // The text has to be taken here, because the next step hands the block over to AddTag and data
  // must not be used after that.
  if (data) text = BlockText(data, stored);
  List.AddTag(group, element, vr, std::move(block), stored, std::move(childs));

  if (group == 0x0002 && element == 0x0010) {
    // From here on, the groups other than 2 are read with swapped bytes if the big-endian syntax
    // is named, so this element must come before the data set. Blanks are trimmed for the
    // comparison only; the stored text keeps them.
    C.TransferSyntax = text;
    if (IXTrimA(C.TransferSyntax) == kExplicitBig) C.LittleEndian = false;
  } else if (group == 0x0028) {
    // The context is shared by all nesting depths, so elements inside a sequence item set the same
    // fields. The decoders see the values read last before the pixel data.
    switch (element) {
      case 0x0002: C.SamplesPerPixel = std::int32_t(number); break;
      case 0x0004: C.PhotometricInterpretation = text; break;
      case 0x0006: C.PlanarConfiguration = std::int32_t(number); break;
      case 0x0008: C.FrameCount = IXStrToIntDefA(IXTrimA(text), 1); break;
      case 0x0010: C.Height = std::int32_t(number); break;
      case 0x0011: C.Width = std::int32_t(number); break;
      case 0x0100:
        // Whichever of allocated and stored bits comes first also stands for the other while that
        // is still 0. BytesPerChannel only grows: 12 bits give (12 + 7) / 8 = 2, and a later 8
        // leaves it at 2.
        C.BitsAllocated = std::int32_t(number);
        C.BytesPerChannel = std::max(C.BytesPerChannel, (C.BitsAllocated + 7) / 8);
        if (C.BitsStored == 0) C.BitsStored = C.BitsAllocated;
        break;
      case 0x0101:
        C.BitsStored = std::int32_t(number);
        C.BytesPerChannel = std::max(C.BytesPerChannel, (C.BitsStored + 7) / 8);
        if (C.BitsAllocated == 0) C.BitsAllocated = C.BitsStored;
        break;
      case 0x0103: C.PixelRepresentation = std::int32_t(number); break;
      case 0x1050:
        C.WindowCenter = FirstReal(text);
        if (C.WindowCenter == 0) C.WindowCenter = -1;
        break;
      case 0x1051: C.WindowWidth = FirstReal(text); break;
      case 0x1052: C.RescaleIntercept = FirstReal(text); break;
      case 0x1053: C.RescaleSlope = FirstReal(text); break;
      case 0x1201:
      case 0x1202:
      case 0x1203: {
        // The block now belongs to the list, so the map is filled from the tag just added, which
        // is the last one.
        TIXDICOMTag* t = List.GetTag(List.Count() - 1);
        if (t && t->Data) {
          auto& map = element == 0x1201 ? C.RMap : element == 0x1202 ? C.GMap : C.BMap;
          FillMap(C, map, t->Data.get(), t->DataLen);
        }
        break;
      }
      default: break;
    }
  }
  return false;
}

// ---- frame decoding -----------------------------------------------------------------------------

bool IsSyntax(const std::string& ts, std::initializer_list<const char*> list) {
  // The comparison is exact, so the caller has to trim the text first.
  for (const char* s : list)
    if (ts == s) return true;
  return false;
}

// Pos is the first byte behind the fragment's 8-byte item header, and Len does not count that
// header.
struct TFragment {
  std::int64_t Pos, Len;
};

/// The bytes of frame ImageIndex of encapsulated data: the fragments the offset
/// table gives it (or, without one, the frame's share of the fragments), joined.
bool EncapsulatedFrame(TDICOMContext& C, int Index, bool JpegFamily, std::vector<std::uint8_t>& Out) {
  TIXBufferedReadStream& S = *C.Stream;
  std::uint8_t h[8];
  // The first item is the offset table. It may be empty: its length is then 0 and offsets stays
  // empty. The numbers of the encapsulation are read as little-endian, whatever C.LittleEndian
  // says.
  if (!Read(C, h, 8)) return false;
  const std::int64_t botLen = std::int64_t(IXGetLE32(h + 4));
  const std::int64_t botStart = S.Position();
  if (botStart + botLen > C.StreamSize) return false;
  std::vector<std::uint32_t> offsets;
  // At most one entry per frame is taken, so a table longer than the frame count is not read in
  // full.
  const std::int64_t entries = std::min<std::int64_t>(botLen / 4, std::max(C.FrameCount, 1));
  for (std::int64_t i = 0; i < entries; ++i) {
    std::uint8_t o[4];
    if (!Read(C, o, 4)) return false;
    offsets.push_back(IXGetLE32(o));
  }
  const std::int64_t first = botStart + botLen;
  S.SetPosition(first);
  std::vector<TFragment> frags;
  // Notes where the fragments lie without reading their bytes. The list ends at the first tag that
  // is not an item, normally the sequence delimiter, or when too few bytes are left for a header.
  for (;;) {
    std::uint8_t t[8];
    if (S.Position() + 8 > C.StreamSize || !Read(C, t, 8)) break;
    if (IXGetLE16(t) != 0xFFFE || IXGetLE16(t + 2) != 0xE000) break;
    const std::int64_t len = std::int64_t(IXGetLE32(t + 4));
    const std::int64_t at = S.Position();
    if (at + len > C.StreamSize) return false;  // a fragment past the end
    frags.push_back({at, len});
    S.SetPosition(at + len);
  }
  if (frags.empty()) return false;
  std::vector<TFragment> mine;
  if (!offsets.empty() && std::size_t(Index) < offsets.size()) {
    const std::int64_t from = offsets[std::size_t(Index)];
    const std::int64_t to = std::size_t(Index) + 1 < offsets.size() ? std::int64_t(offsets[std::size_t(Index) + 1])
                                                                     : INT64_MAX;
    for (const TFragment& f : frags) {
      // Table offsets count from the header of the first fragment, so the 8 header bytes are taken
      // off Pos. If the first fragment has 1000 bytes, the second has rel 1008; a table of 0 and
      // 1008 gives frame 0 the first fragment and frame 1 everything from the second on.
      const std::int64_t rel = f.Pos - 8 - first;
      if (rel >= from && rel < to) mine.push_back(f);
    }
  } else if (C.FrameCount <= 1) {
    mine = frags;
  } else if (std::int64_t(frags.size()) == C.FrameCount || !JpegFamily) {
    // One fragment for each frame; data outside the JPEG family has no start marker to count by.
    // An index past the list leaves mine empty, which fails below.
    if (std::size_t(Index) < frags.size()) mine.push_back(frags[std::size_t(Index)]);
  } else {
    // More fragments than frames and no table: each frame begins with its start-of-image marker.
    int frame = -1;
    for (const TFragment& f : frags) {
      std::uint8_t m[2] = {};
      S.SetPosition(f.Pos);
      // FF D8 opens a JPEG stream and FF 4F a JPEG 2000 codestream. A fragment with neither
      // continues the current frame; fragments before the first marker stay at frame -1 and go to
      // no frame.
      if (f.Len >= 2 && Read(C, m, 2) && m[0] == 0xFF && (m[1] == 0xD8 || m[1] == 0x4F)) ++frame;
      if (frame == Index) mine.push_back(f);
      if (frame > Index) break;
    }
  }
  if (mine.empty()) return false;
  std::int64_t total = 0;
  for (const TFragment& f : mine) total += f.Len;
  // Read takes its count as a 32-bit signed number, and the callers pass the joined size on, so a
  // frame must stay within that range.
  if (total > 0x7FFFFFFF) return false;
  Out.resize(std::size_t(total));
  std::int64_t at = 0;
  for (const TFragment& f : mine) {
    S.SetPosition(f.Pos);
    if (f.Len > 0 && !Read(C, Out.data() + at, std::int32_t(f.Len))) return false;
    at += f.Len;
  }
  return true;
}

/// Rows of Samples (top row first, Width x Spp each) into the bitmap.
template <typename T>
void PutRows(TIXBitmap* B, const T* Samples, int Width, int Height, int Spp) {
  // The bitmap must already be allocated in a format whose pixels are Spp samples of T. Each row
  // goes to its own ScanLine, so nothing is assumed about how the lines lie in memory.
  const std::size_t rowBytes = std::size_t(Width) * std::size_t(Spp) * sizeof(T);
  for (int y = 0; y < Height; ++y)
    std::memcpy(B->ScanLine(y), reinterpret_cast<const std::uint8_t*>(Samples) + rowBytes * std::size_t(y), rowBytes);
}

// The mapping runs before the inversion, so the inversion works on mapped values. The flag true
// stands for 16-bit samples; After8 passes false.
void After16(TDICOMContext& C) {
  IXDICOMMapValues16(C);
  IXDICOMInvertMonochrome1(C, true);
}
void After8(TDICOMContext& C) {
  IXDICOMMapValues8(C);
  IXDICOMInvertMonochrome1(C, false);
}

// An index past the map takes the last entry and a missing map gives 0, so a short or absent
// palette does not lead to a read outside the vector.
std::uint16_t MapAt(const std::vector<std::uint16_t>& M, std::size_t i) {
  if (M.empty()) return 0;
  return M[std::min(i, M.size() - 1)];
}

TRGB PaletteRGB8(TDICOMContext& C, std::size_t i) {
  // Dividing by 257 brings the 16-bit range exactly to 8 bits: 65535 becomes 255 and 32896 becomes
  // 128.
  return IXMakeRGB(std::uint8_t(MapAt(C.RMap, i) / 257), std::uint8_t(MapAt(C.GMap, i) / 257),
                   std::uint8_t(MapAt(C.BMap, i) / 257));
}

// Picks the pixel format from samples per pixel and stored bits; other combinations fail. The
// claimed size is tested against the data before buffers of that size are made, and the bitmap is
// allocated only after the decoding succeeded, so a damaged stream leaves it untouched.
void DecodeLossless(TDICOMContext& C, const std::vector<std::uint8_t>& Data) {
  TIXBitmap* B = C.Bitmap;
  const int spp = C.SamplesPerPixel;
  TIXPixelFormat pf;
  if (spp == 1 && C.BitsStored <= 8) pf = ix8g;
  else if (spp == 1 && C.BitsStored <= 16) pf = ix16g;
  else if (spp == 3 && C.BitsStored <= 8) pf = ix24RGB;
  else return Fail(C);
  if (!IXPlausibleImageSize(C.Width, C.Height, std::int64_t(Data.size()), 8.0 / spp)) return Fail(C);
  const std::size_t n = std::size_t(C.Width) * std::size_t(C.Height) * std::size_t(spp);
  const std::int64_t len = std::int64_t(Data.size());
  bool ok;
  // The fragment is decoded where it lies, into samples the decoder fills itself.
  if (pf == ix16g) {
    // The buffer starts uninitialised, so its content counts only when ok is true. 16-bit samples
    // go through the first pointer and 8-bit samples through the second, the other one being null.
    auto s = std::make_unique_for_overwrite<std::uint16_t[]>(n);
    ok = IXDICOMDecodeLosslessJPEGMemory(Data.data(), len, s.get(), nullptr, C.Progress->fOnProgress,
                                         C.Progress->Sender, C.Width, C.Height, spp);
    if (!ok || !B->Allocate(C.Width, C.Height, pf)) return Fail(C);
    PutRows(B, s.get(), C.Width, C.Height, 1);
    return After16(C);
  }
  auto s = std::make_unique_for_overwrite<std::uint8_t[]>(n);
  ok = IXDICOMDecodeLosslessJPEGMemory(Data.data(), len, nullptr, s.get(), C.Progress->fOnProgress,
                                       C.Progress->Sender, C.Width, C.Height, spp);
  if (!ok || !B->Allocate(C.Width, C.Height, pf)) return Fail(C);
  PutRows(B, s.get(), C.Width, C.Height, spp);
  if (pf == ix8g) return After8(C);
  IXDICOMMapValues8(C);
  IXDisposeChannels(B, "RGB");  // the decoder keeps the file's red, green, blue order
}

void DecodeRLE(TDICOMContext& C, const std::vector<std::uint8_t>& Data) {
  // An RLE frame starts with a 64-byte header: the segment count and room for 15 offsets, each a
  // little-endian 32-bit number, 4 + 15 * 4 = 64.
  if (Data.size() < 64) return Fail(C);
  const std::uint8_t* d = Data.data();
  const std::int64_t len = std::int64_t(Data.size());
  const std::uint32_t segments = IXGetLE32(d);
  const std::string pi = UpperTrim(C.PhotometricInterpretation);
  const int spp = C.SamplesPerPixel;
  int need;
  TIXPixelFormat pf;
  // need is the number of byte planes, one segment each: one for 8-bit samples, two for 16-bit
  // samples, three for colour.
  if (spp == 1 && C.BitsStored <= 8) {
    need = 1;
    pf = pi == "PALETTE COLOR" ? ix24RGB : ix8g;
  } else if (spp == 1 && C.BitsStored <= 16) {
    need = 2;
    pf = ix16g;
  } else if (spp == 3 && C.BitsStored <= 8) {
    need = 3;
    pf = ix24RGB;
  } else {
    return Fail(C);
  }
  if (segments < std::uint32_t(need) || segments > 15) return Fail(C);
  if (!IXPlausibleImageSize(C.Width, C.Height, len, 64)) return Fail(C);
  const std::size_t plane = std::size_t(C.Width) * std::size_t(C.Height);
  // Starts as zeros, so samples that a short segment does not supply come out as 0.
  std::vector<std::uint8_t> planes(plane * std::size_t(need), 0);
  for (int s = 0; s < need; ++s) {
    // Offsets count from the first byte of the frame, so one below 64 would point into the header.
    // The header gives no segment lengths: the decoder gets everything up to the frame's end, and
    // the plane size limits its output.
    const std::uint32_t off = IXGetLE32(d + 4 + 4 * s);
    if (off < 64 || std::int64_t(off) >= len) return Fail(C);
    IXDICOMDecodeRLEMemory(d + off, len - off, planes.data() + plane * std::size_t(s), std::int64_t(plane));
  }
  TIXBitmap* B = C.Bitmap;
  if (!B->Allocate(C.Width, C.Height, pf)) return Fail(C);
  TIXRowProgress progress(*C.Progress, *C.Progress->Aborting);
  for (int y = 0; y < C.Height; ++y) {
    std::uint8_t* row = B->ScanLine(y);
    const std::size_t at = std::size_t(y) * std::size_t(C.Width);
    for (int x = 0; x < C.Width; ++x) {
      const std::size_t i = at + std::size_t(x);
      if (pf == ix16g) {
        // The first segment holds the high bytes: 0x12 and 0x34 make 0x1234, stored low byte first
        // as 34 12.
        const std::uint16_t v = std::uint16_t((planes[i] << 8) | planes[plane + i]);
        row[2 * x] = std::uint8_t(v);
        row[2 * x + 1] = std::uint8_t(v >> 8);
      } else if (pf == ix8g) {
        row[x] = planes[i];
      } else if (need == 1) {
        reinterpret_cast<TRGB*>(row)[x] = PaletteRGB8(C, planes[i]);
      } else if (pi == "YBR_FULL") {
        IXYCbCrToRGB(reinterpret_cast<TRGB*>(row)[x], planes[i], planes[plane + i], planes[2 * plane + i]);
      } else {
        reinterpret_cast<TRGB*>(row)[x] = IXMakeRGB(planes[i], planes[plane + i], planes[2 * plane + i]);
      }
    }
    if (C.Progress->Aborting && !progress.Step(double(y + 1) / C.Height * 100)) return;
  }
  // Palette images are left out here: their samples have already been turned into colours.
  if (pf == ix16g) After16(C);
  else if (need == 1 && pf == ix8g) After8(C);
  else if (need == 3) After8(C);
}

/// Whether the three components of a colour JPEG stream are red, green and
/// blue as they stand (true) or luminance and chrominance (false). The stream's
/// own word comes first, as every JPEG decoder takes it: a JFIF header means
/// YCbCr, an Adobe marker's transform flag says which, components named 'R',
/// 'G', 'B' are RGB. A stream that says nothing is YCbCr when its chrominance
/// is subsampled (nobody subsamples green and blue; encoders that label such
/// streams RGB exist). Otherwise the file's photometric interpretation holds:
/// the standard labels an untransformed stream RGB and a transformed one YBR.
bool JpegHoldsRGB(const std::uint8_t* Data, std::size_t Size, const std::string& Photometric) {
  bool jfif = false, adobe = false, colour = false, rgbIds = false, subsampled = false;
  int transform = 1;
  // At the top of the loop, at should stand on a marker's 0xFF byte; 2 is just behind the
  // start-of-image marker.
  std::size_t at = 2;
  if (Size < 4 || Data[0] != 0xFF || Data[1] != 0xD8) return false;
  while (at + 4 <= Size) {
    if (Data[at] != 0xFF) break;
    const std::uint8_t m = Data[at + 1];
    if (m == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone, without a length field, so only their own two bytes are skipped.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      at += 2;
      continue;
    }
    // End of image or start of scan: compressed data follows, and the segments looked for here
    // come before it.
    if (m == 0xD9 || m == 0xDA) break;
    const std::size_t len = std::size_t(Data[at + 2] << 8 | Data[at + 3]);
    // The length counts its own two bytes but not the marker. Less than 2 is therefore invalid,
    // the payload is len - 2 bytes, and the next marker lies 2 + len further on.
    if (len < 2 || at + 2 + len > Size) break;
    const std::uint8_t* seg = Data + at + 4;
    const std::size_t n = len - 2;
    if (m == 0xE0 && n >= 5 && std::memcmp(seg, "JFIF\0", 5) == 0) jfif = true;
    if (m == 0xEE && n >= 12 && std::memcmp(seg, "Adobe", 5) == 0) {
      adobe = true;
      transform = seg[11];
    }
    const bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    // A frame header has 6 fixed bytes and then 3 for each component: identifier, sampling
    // factors, table number. The sampling bytes are c[1], c[4] and c[7]: 0x22, 0x11, 0x11 counts
    // as subsampled, three times 0x11 does not.
    if (sof && n >= 6 + 9 && seg[5] == 3) {
      const std::uint8_t* c = seg + 6;
      colour = true;
      rgbIds = c[0] == 'R' && c[3] == 'G' && c[6] == 'B';
      subsampled = c[1] != c[4] || c[1] != c[7];
    }
    at += 2 + len;
  }
  if (!colour || jfif) return false;
  if (adobe) return transform == 0;
  if (rgbIds) return true;
  if (subsampled) return false;
  return IXUpperCaseA(IXTrimA(Photometric)) == "RGB";
}

// Uses a parameter block and an abort flag of its own, so the JPEG reader does not overwrite the
// DICOM parameters or set the caller's flag directly; a failure is passed on through Fail. The
// local progress record has no callback set here.
void DecodeJpeg(TDICOMContext& C, const std::vector<std::uint8_t>& Data) {
  TIXMemStream in(Data.data(), std::int64_t(Data.size()));
  TIOParamBlock temp(C.IOParams->ImageIO());
  bool aborted = false;
  TProgressRec p;
  p.Aborting = &aborted;
  // RGB samples are taken as stored; the library's own guess would turn some
  // of them through a YCbCr transform. Every stream it takes for RGB is RGB here too.
  const bool rgb =
      C.SamplesPerPixel == 3 && JpegHoldsRGB(Data.data(), Data.size(), C.PhotometricInterpretation);
  try {
    IXJpegRead(&in, nullptr, C.Bitmap, temp, p, false, rgb, false, false, true, false, -1, true);
  } catch (const std::exception&) {
    aborted = true;
  }
  if (aborted || C.Bitmap->IsEmpty()) return Fail(C);
  if (rgb && C.Bitmap->PixelFormat() == ix24RGB) IXDisposeChannels(C.Bitmap, "RGB");  // stored red, green, blue
  if (C.SamplesPerPixel == 1) {
    // After8 expects one grey byte per pixel, so any other format the reader delivered is
    // converted first.
    if (C.Bitmap->PixelFormat() != ix8g) C.Bitmap->SetPixelFormat(ix8g);
    After8(C);
  }
}

void DecodeJ2000(TDICOMContext& C, const std::vector<std::uint8_t>& Data) {
  TIXMemStream in(Data.data(), std::int64_t(Data.size()));
  if (C.SamplesPerPixel == 1) {
    // Grey keeps its precision: the samples go in as native data would.
    int w = 0, h = 0;
    std::vector<std::int32_t> s;
    // A stream whose own size differs from the size in the DICOM elements is refused, not cropped
    // or scaled.
    if (!IXJ2000ReadGraySamples(&in, w, h, s) || w != C.Width || h != C.Height) return Fail(C);
    const bool wide = C.BitsStored > 8;
    if (!C.Bitmap->Allocate(w, h, wide ? ix16g : ix8g)) return Fail(C);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = C.Bitmap->ScanLine(y);
      const std::int32_t* src = s.data() + std::size_t(y) * std::size_t(w);
      for (int x = 0; x < w; ++x) {
        if (wide) {
          // Keeps the low 16 bits, low byte first. A negative sample keeps its bit pattern: -1 is
          // stored as FF FF.
          row[2 * x] = std::uint8_t(src[x]);
          row[2 * x + 1] = std::uint8_t(src[x] >> 8);
        } else {
          row[x] = std::uint8_t(src[x]);
        }
      }
    }
    return wide ? After16(C) : After8(C);
  }
  // Colour goes through the general reader, with its own parameter block and abort flag as in
  // DecodeJpeg.
  TIOParamBlock temp(C.IOParams->ImageIO());
  bool aborted = false;
  TProgressRec p;
  p.Aborting = &aborted;
  IXJ2000Read(&in, C.Bitmap, temp, p, false);
  if (aborted || C.Bitmap->IsEmpty()) return Fail(C);
}

std::uint16_t Word(TDICOMContext& C, const std::uint8_t* p) {
  const std::uint16_t v = IXGetLE16(p);
  return C.LittleEndian ? v : Swap16(v);
}

// Needs the stream at the first byte of the wanted frame, where DecodeFrame has put it. It picks
// layout, pixel format and byte count, makes sure the bytes are there and only then allocates.
// Packed and planar frames are read whole, the others row by row.
void DecodeNative(TDICOMContext& C) {
  const std::string pi = UpperTrim(C.PhotometricInterpretation);
  const int spp = C.SamplesPerPixel, bs = C.BitsStored, ba = C.BitsAllocated;
  const bool palette = pi == "PALETTE COLOR";
  const bool packed12 = spp == 1 && ba == 12 && bs == 12;
  const std::int64_t pixels = std::int64_t(C.Width) * C.Height;
  enum { kNone, kPacked, kPal16, kGray16, kPal8, kGray8, kPlanar, kInterleaved } layout = kNone;
  TIXPixelFormat pf = ixnull;
  std::int64_t bytes = 0;
  // Has to come before the next case, which 12 allocated and 12 stored bits would match too, but
  // at two full bytes a sample.
  if (packed12) {
    layout = kPacked;
    pf = ix16g;
    // Rounds up for an odd count: 3 samples take (9 + 1) / 2 = 5 bytes.
    bytes = (pixels * 3 + 1) / 2;
  } else if (spp == 1 && bs >= 9 && bs <= 16 && ba >= 9 && ba <= 16) {
    layout = palette ? kPal16 : kGray16;
    pf = palette ? ix48RGB : ix16g;
    bytes = pixels * 2;
  } else if (spp == 1 && bs >= 1 && bs <= 8 && ba >= 1 && ba <= 16) {
    layout = palette ? kPal8 : kGray8;
    pf = palette ? ix24RGB : ix8g;
    bytes = pixels * (ba > 8 ? 2 : 1);
  } else if (spp == 3 && bs >= 1 && bs <= 8 && ba == 8) {
    layout = C.PlanarConfiguration == 1 ? kPlanar : kInterleaved;
    pf = ix24RGB;
    bytes = pixels * 3;
  }
  // Layouts outside the table, and frames the bytes left cannot hold, decode nothing.
  if (layout == kNone || C.Stream->Position() + bytes > C.StreamSize) return Fail(C);
  TIXBitmap* B = C.Bitmap;
  if (!B->Allocate(C.Width, C.Height, pf)) return Fail(C);
  // Used only by the layouts read row by row, where bytes is a whole multiple of the height.
  const std::int64_t rowBytes = layout == kPlanar ? C.Width : (bytes / C.Height);
  std::vector<std::uint8_t> buf;
  TIXRowProgress progress(*C.Progress, *C.Progress->Aborting);
  // Moves samples of fewer than 8 stored bits to the top of the byte: with 6 bits, 63 becomes 252.
  // It is negative for deeper samples, whose layouts do not use it.
  const int shift = 8 - bs;
  if (layout == kPacked) {
    // Two samples in three bytes; the pairs run on across row ends.
    std::vector<std::uint8_t> all = std::vector<std::uint8_t>(std::size_t(bytes));
    if (!Read(C, all.data(), std::int32_t(bytes))) return Fail(C);
    // One spare element, because the loop writes samples in pairs and an odd count would otherwise
    // write one past the end.
    std::vector<std::uint16_t> s(std::size_t(pixels + 1));
    for (std::int64_t i = 0, k = 0; i < pixels; i += 2, k += 3) {
      const std::uint8_t b0 = all[std::size_t(k)];
      const std::uint8_t b1 = std::size_t(k + 1) < all.size() ? all[std::size_t(k + 1)] : 0;
      const std::uint8_t b2 = std::size_t(k + 2) < all.size() ? all[std::size_t(k + 2)] : 0;
      // The bytes AB CD EF give 0xDAB and 0xEFC: the middle byte lends its low half to the top of
      // the first sample and its high half to the bottom of the second.
      s[std::size_t(i)] = std::uint16_t(b0 + (b1 & 0x0F) * 256);
      s[std::size_t(i + 1)] = std::uint16_t((b1 >> 4) + b2 * 16);
    }
    PutRows(B, s.data(), C.Width, C.Height, 1);
    return After16(C);
  }
  if (layout == kPlanar) {
    std::vector<std::uint8_t> all = std::vector<std::uint8_t>(std::size_t(bytes));
    if (!Read(C, all.data(), std::int32_t(bytes))) return Fail(C);
    // The three planes follow one another, so a pixel's red, green and blue lie pixels bytes
    // apart: in a 2 x 2 image, pixel 1 takes bytes 1, 5 and 9.
    for (int y = 0; y < C.Height; ++y) {
      TRGB* row = reinterpret_cast<TRGB*>(B->ScanLine(y));
      const std::size_t at = std::size_t(y) * std::size_t(C.Width);
      for (int x = 0; x < C.Width; ++x)
        row[x] = IXMakeRGB(all[at + x], all[std::size_t(pixels) + at + x], all[2 * std::size_t(pixels) + at + x]);
    }
    return;
  }
  buf.resize(std::size_t(rowBytes));
  for (int y = 0; y < C.Height; ++y) {
    if (!Read(C, buf.data(), std::int32_t(rowBytes))) return Fail(C);
    std::uint8_t* row = B->ScanLine(y);
    const std::uint8_t* b = buf.data();
    switch (layout) {
      case kGray16:
        for (int x = 0; x < C.Width; ++x) {
          const std::uint16_t v = Word(C, b + 2 * x);
          row[2 * x] = std::uint8_t(v);
          row[2 * x + 1] = std::uint8_t(v >> 8);
        }
        break;
      case kPal16: {
        TRGB48* o = reinterpret_cast<TRGB48*>(row);
        for (int x = 0; x < C.Width; ++x) {
          const std::size_t i = Word(C, b + 2 * x);
          o[x] = TRGB48{MapAt(C.RMap, i), MapAt(C.GMap, i), MapAt(C.BMap, i)};
        }
        break;
      }
      case kGray8:
      case kPal8: {
        const int step = ba > 8 ? 2 : 1;
        for (int x = 0; x < C.Width; ++x) {
          // The sample's own byte: the low one of a little-endian word, the high one of a big-endian word.
          const std::uint8_t s = b[x * step + ((step == 2 && !C.LittleEndian) ? 1 : 0)];
          const std::uint8_t v = std::uint8_t(shift > 0 ? (s << shift) : s);
          if (layout == kGray8) row[x] = v;
          else reinterpret_cast<TRGB*>(row)[x] = PaletteRGB8(C, v);
        }
        break;
      }
      case kInterleaved: {
        TRGB* o = reinterpret_cast<TRGB*>(row);
        for (int x = 0; x < C.Width; ++x) o[x] = IXMakeRGB(b[3 * x], b[3 * x + 1], b[3 * x + 2]);
        break;
      }
      default: break;
    }
    // A stop request leaves the remaining rows undecoded and skips the steps after the loop.
    if (!progress.Step(double(y + 1) / C.Height * 100)) return;
  }
  if (layout == kGray16) After16(C);
  else if (layout == kGray8) IXDICOMInvertMonochrome1(C, false);
}

// Starts at the first byte of the pixel data value. The frame index is clamped and written back,
// so asking for index 9 of 4 frames decodes index 3 and tells the caller so; a frame count of 0 or
// less is treated as 1.
void DecodeFrame(TDICOMContext& C) {
  TIOParamBlock& P = *C.IOParams;
  P.SetDICOM_WindowCenterOffset(0);
  const std::int32_t frames = std::max(C.FrameCount, 1);
  const std::int32_t index = std::clamp(P.ImageIndex(), 0, frames - 1);
  P.SetImageIndex(index);
  if (C.Width <= 0 || C.Height <= 0 || C.Width > IXMaxImageSide || C.Height > IXMaxImageSide) return Fail(C);
  const std::string ts = IXTrimA(C.TransferSyntax);
  // Peeks at the first tag and steps back. Encapsulated data begins with the item tag FFFE,E000,
  // and a compressed syntax without it fails below.
  std::uint8_t w[4] = {};
  const std::int64_t start = C.Stream->Position();
  const bool got = Read(C, w, 4);
  C.Stream->SetPosition(start);
  const bool encapsulated = got && IXGetLE16(w) == 0xFFFE && IXGetLE16(w + 2) == 0xE000;
  const bool jpeg = IsSyntax(ts, {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51"});
  const bool j2k = IsSyntax(ts, {"1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.91"});
  const bool lossless = IsSyntax(ts, {"1.2.840.10008.1.2.4.70", "1.2.840.10008.1.2.4.57"});
  const bool rle = ts == "1.2.840.10008.1.2.5";
  // A file that names no transfer syntax is taken as native.
  const bool native = ts.empty() || IsSyntax(ts, {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", kExplicitBig});
  if (!(jpeg || j2k || lossless || rle || native)) return Fail(C);  // MPEG, JPEG-LS, deflate and others
  if (native) {
    if (!ts.empty()) {
      const bool packed = C.SamplesPerPixel == 1 && C.BitsAllocated == 12 && C.BitsStored == 12;
      const std::int64_t pixels = std::int64_t(C.Width) * C.Height;
      if (C.SamplesPerPixel != 1 && C.SamplesPerPixel != 3) return Fail(C);
      // Native frames lie one after another: 512 x 512 with one channel of two bytes takes 524288
      // bytes, so index 2 starts 1048576 bytes behind the first.
      const std::int64_t frameBytes =
          packed ? (pixels * 3 + 1) / 2 : pixels * C.SamplesPerPixel * std::clamp(C.BytesPerChannel, 1, 4);
      // A frame past the end (or an index whose offset would not even fit) decodes nothing.
      if (frameBytes > C.StreamSize || (index > 0 && frameBytes > (C.StreamSize - start) / index)) return Fail(C);
      C.Stream->SetPosition(start + std::int64_t(index) * frameBytes);
    }
    return DecodeNative(C);
  }
  if (!encapsulated) return Fail(C);
  std::vector<std::uint8_t> data;
  try {
    if (!EncapsulatedFrame(C, index, jpeg || lossless || j2k, data)) return Fail(C);
  } catch (const std::bad_alloc&) {
    return Fail(C);
  }
  if (lossless) return DecodeLossless(C, data);
  if (rle) return DecodeRLE(C, data);
  if (jpeg) return DecodeJpeg(C, data);
  return DecodeJ2000(C, data);
}

}  // namespace

void IXDICOMRead(TStream* Stream, TIOParamBlock& Params, TIXBitmap* Bitmap, TProgressRec& Progress, bool Preview) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  // The copy has an abort flag in every case, the caller's or the local one, so the decoders may
  // dereference progress.Aborting without a test.
  TProgressRec progress = Progress;
  progress.Aborting = &aborting;
  TDICOMContext C;
  C.IOParams = &Params;
  C.Progress = &progress;
  C.Preview = Preview || !Bitmap;
  std::unique_ptr<TIXBitmap> temp;
  // For a bitmap with this location the decoders fill a temporary one, as they allocate formats
  // such as 16-bit grey; the result is converted and assigned at the end.
  if (Bitmap && Bitmap->Location() == ixTBitmap) temp = std::make_unique<TIXBitmap>();
  C.Bitmap = temp ? temp.get() : Bitmap;
  try {
    TIXBufferedReadStream in(Stream, 65536, IXGetGlobalSettings()->UseRelativeStreams());
    C.Stream = &in;
    C.StreamSize = in.Size();
    const std::int64_t at = in.Position();
    std::uint8_t magic[4] = {};
    // When the mark is found behind the 128-byte preamble, the stream stands at at + 132, on the
    // first element.
    in.SetPosition(at + 128);
    if (!(Read(C, magic, 4) && std::memcmp(magic, "DICM", 4) == 0)) {
      // A data set without the preamble starts with one of the low groups
      // (command, file meta, directory, identification), in either byte order.
      in.SetPosition(at);
      std::uint8_t group[2] = {};
      const bool low = Read(C, group, 2) && ((group[1] == 0 && group[0] <= 8) || (group[0] == 0 && group[1] <= 8));
      if (!low) {
        IXFailReason(progress, IXNotFormat("DICOM"));
        // Caught below like any other stream error, so the caller sees the abort flag and the
        // reason just given, not the exception.
        throw EStreamError("not a DICOM file");
      }
      in.SetPosition(at);
    }
    TIXDICOMTags& tags = *Params.DICOM_Tags();
    bool found = false;
    while (!found && in.Position() < C.StreamSize && !aborting) found = ReadElement(C, tags, 0);
    if (!found && C.ThumbPos != -1 && !aborting) {
      // The only picture is a plain JFIF stream in the Pixel Data value.
      in.SetPosition(C.ThumbPos);
      C.ImagePos = C.ThumbPos;
      const bool preview = C.Preview;
      // Forced on so that ImageFound only sets the parameters. DecodeFrame would go by the
      // transfer syntax, while this stream is known to be JPEG and goes straight to DecodeJpeg.
      C.Preview = true;
      ImageFound(C);
      C.Preview = preview;
      if (!C.Preview) {
        // Takes everything up to the end of the file, as only the position of the value was kept,
        // not its length.
        std::vector<std::uint8_t> data = std::vector<std::uint8_t>(std::size_t(C.StreamSize - C.ThumbPos));
        if (!data.empty() && Read(C, data.data(), std::int32_t(data.size()))) DecodeJpeg(C, data);
        else aborting = true;
      }
      found = true;
    }
    // No pixel data at all: nothing to show, which is a failure unless only the elements were wanted.
    if (!found && !C.Preview) aborting = true;
    Params.SetImageCount(C.FrameCount);
  } catch (const std::bad_alloc&) {
    aborting = true;
  } catch (const EStreamError&) {
    aborting = true;
  }
  if (temp) {
    // Also reached after an aborted read, so whatever the temporary bitmap holds by then is handed
    // over.
    if (!temp->IsEmpty()) {
      if (temp->PixelFormat() != ix1g && temp->PixelFormat() != ix24RGB) temp->SetPixelFormat(ix24RGB);
      Bitmap->Assign(temp.get());
    }
  }
}

// Looks only for the mark behind the preamble. IXDICOMRead also takes data sets without one, so
// false does not mean that the file cannot be read. The position is put back in either case.
bool IXDICOMProbe(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  bool ok = false;
  try {
    std::uint8_t m[4];
    Stream->SetPosition(at + 128);
    ok = Stream->Read(m, 4) == 4 && std::memcmp(m, "DICM", 4) == 0;
  } catch (const std::exception&) {
    ok = false;
  }
  Stream->SetPosition(at);
  return ok;
}

// Runs the reader without a bitmap, so elements are read but no frame is decoded. A failed read
// gives 0, and the stream goes back to where it was.
std::int32_t IXDICOMFrameCount(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  std::int32_t n = 0;
  try {
    TIOParamBlock p(nullptr);
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    IXDICOMRead(Stream, p, nullptr, pr, true);
    n = aborting ? 0 : p.ImageCount();
  } catch (const std::exception&) {
    n = 0;
  }
  Stream->SetPosition(at);
  return n;
}

// A file that cannot be opened gives 0 as well, so the caller cannot tell it from one that is not
// DICOM.
std::int32_t IXDICOMFrameCountOfFile(const std::string& FileName) {
  try {
    TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return IXDICOMFrameCount(&f);
  } catch (const std::exception&) {
    return 0;
  }
}
