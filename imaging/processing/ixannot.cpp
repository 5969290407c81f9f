/*
 * Converts the binary annotation block of a TIFF page into a list of marks and back, and renders
 * the marks through a small set of vector objects. LoadFromStandardBuffer collects the named
 * blocks that follow a mark record and turns them into one object when the next mark or the end of
 * the data arrives. SaveToStandardBuffer does the reverse with TBlockWriter, unless fUserChanged,
 * fRead and fReadCount show that the bytes kept from loading still describe the list.
 * CopyToTImageVect and CopyFromTImageVect translate between marks, whose points are relative to
 * their bounds, and vector objects with absolute points. DrawToBitmap chains the first of these
 * with TImageVect::DrawTo.
 */
#include "imaging/processing/ixannot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/container/ixpackeddib.h"
#include "imaging/container/ixsettings.h"

// Only the mark record depends on this, as it is copied whole by memcpy on loading and by Bytes on
// saving. Other integers pass through Get32 and U32, which fix the byte order themselves.
static_assert(std::endian::native == std::endian::little, "the mark record is copied as stored");

namespace {

// Record types: the first holds defaults for the whole block, the second opens a mark, and the
// third adds a named block to the mark opened last.
constexpr std::uint32_t kDefaults = 2, kMark = 5, kMarkBlock = 6;

// Builds the value byte by byte, so p needs no alignment. Each byte is widened before the shift to
// keep the top one out of a signed int's sign bit.
std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

/// Reads a block without ever stepping outside it: every take is checked first.
class TBlockReader {
 public:
  TBlockReader(const std::uint8_t* Data, std::size_t Len) : fData(Data), fLen(Len) {}
  std::size_t Pos() const { return fPos; }
  // Cannot wrap below zero, because every change to fPos keeps it at or below fLen.
  std::size_t Left() const { return fLen - fPos; }
  bool AtEnd() const { return fPos >= fLen; }
  void SetPos(std::size_t P) { fPos = std::min(P, fLen); }
  bool U32(std::uint32_t& v) {
    if (Left() < 4) return false;
    v = Get32(fData + fPos);
    fPos += 4;
    return true;
  }
  bool Take(std::size_t n, const std::uint8_t*& p) {
    // Compares against what is left rather than adding n to fPos, so a huge n from the data cannot
    // overflow the check. On failure the position stays put; on success p points into the caller's
    // buffer and lives only as long as that does.
    if (Left() < n) return false;
    p = fData + fPos;
    fPos += n;
    return true;
  }

 private:
  const std::uint8_t* fData;
  std::size_t fLen;
  std::size_t fPos = 0;
};

using TNamedBlocks = std::map<std::string, std::vector<std::uint8_t>>;

/// Name (8 bytes), size, 4 more bytes in the old layout, then the data.
bool ReadNamedBlock(TBlockReader& R, bool OldLayout, TNamedBlocks& Into) {
  const std::uint8_t* name;
  std::uint32_t n;
  if (!R.Take(8, name) || !R.U32(n)) return false;
  if (OldLayout) {
    std::uint32_t extra;
    if (!R.U32(extra)) return false;
  }
  const std::uint8_t* data;
  // The size is checked against the remaining data before anything is allocated, so a false length
  // costs no memory.
  if (!R.Take(n, data)) return false;
  // A name that fills all 8 bytes, such as OiAnoDat, has no terminating zero, hence the bounded
  // length. If a name occurs twice, the later data replaces the earlier.
  std::string key(reinterpret_cast<const char*>(name), strnlen(reinterpret_cast<const char*>(name), 8));
  Into[key].assign(data, data + n);
  return true;
}

// Converting an out-of-range double to an integer is undefined behaviour, so the value is clamped
// first. NaN, the one value unequal to itself, becomes 0, since clamping would let it through.
std::int32_t ClampToInt32(double v) {
  if (!(v == v)) return 0;
  return std::int32_t(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                 double(std::numeric_limits<std::int32_t>::max())));
}

// ---- the block builder ----
class TBlockWriter {
 public:
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) fData.push_back(std::uint8_t(v >> (8 * i)));
  }
  void Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    fData.insert(fData.end(), b, b + n);
  }
  void Named(std::uint32_t RecordType, const char* Name, const void* Data, std::size_t Size) {
    U32(RecordType);
    // The 12 covers the 8 name bytes and the 4-byte data size, not the data that follows. Shorter
    // names are padded with zeros, longer ones cut at 8.
    U32(12);
    char name[8] = {};
    std::memcpy(name, Name, std::min<std::size_t>(std::strlen(Name), 8));
    Bytes(name, 8);
    U32(std::uint32_t(Size));
    Bytes(Data, Size);
  }
  void NamedText(std::uint32_t RecordType, const char* Name, const std::string& Text) {
    // The extra byte is the terminating zero, so the text "0" is stored with a size of 2.
    Named(RecordType, Name, Text.c_str(), Text.size() + 1);
  }
  std::vector<std::uint8_t> Take() { return std::move(fData); }
  std::vector<std::uint8_t> fData;
};

/// The editor's font height for a mark's, and back.
int EditorFontHeight(std::int32_t lfHeight) { return ClampToInt32(-std::trunc(double(lfHeight) * 1000 / kIXAnnotTextScale)); }
std::int32_t MarkFontHeight(int Height) { return ClampToInt32(-std::trunc(double(Height) * kIXAnnotTextScale / 1000)); }

}  // namespace

TFontStyles IXFontStylesFromLOGFONT(const TIXLogFontA* LogFont) {
  if (!LogFont) return 0;
  TFontStyles s = 0;
  // Weight is reduced to a single bold flag: 600 counts as normal, 700 and 900 both as bold.
  // CopyFromTImageVect writes 700 for bold, which meets this limit.
  if (LogFont->lfWeight >= 700) s |= fsBold;
  if (LogFont->lfItalic) s |= fsItalic;
  if (LogFont->lfUnderline) s |= fsUnderline;
  if (LogFont->lfStrikeOut) s |= fsStrikeOut;
  return s;
}

// A mark stores blue first, while TColor keeps red in its low byte. The bytes 0x10, 0x20, 0x30
// become 0x102030; the fourth byte is not read.
TColor IXAnnotColorToTColor(const std::uint8_t* c) { return TColor(c[2]) | TColor(c[1]) << 8 | TColor(c[0]) << 16; }

// Writes four bytes to c. The top byte of Color is dropped and the reserved byte set to zero.
void IXTColorToAnnotColor(TColor Color, std::uint8_t* c) {
  c[0] = std::uint8_t(Color >> 16);
  c[1] = std::uint8_t(Color >> 8);
  c[2] = std::uint8_t(Color);
  c[3] = 0;
}

// Defined here and not in the header, because destroying the unique_ptr to TIXBitmap needs the
// complete type, which the header only declares.
TIXImagingObject::TIXImagingObject() = default;
TIXImagingObject::~TIXImagingObject() = default;

TIXImagingAnnot::TIXImagingAnnot(TIOParamBlock* Parent) : fParent(Parent) {}
TIXImagingAnnot::~TIXImagingAnnot() = default;

// The kept bytes go together with the objects, so a later save cannot return a block for marks
// that are gone. fUserChanged is left as it was.
void TIXImagingAnnot::Clear() {
  fObjects.clear();
  fRead.clear();
  fReadCount = 0;
}

// The list owns the object. The pointer stays valid while the list grows, because the vector moves
// the unique_ptrs and not the objects, but Clear, Assign and CopyFromTImageVect end its life.
TIXImagingObject* TIXImagingAnnot::AddObject() {
  fObjects.push_back(std::make_unique<TIXImagingObject>());
  fUserChanged = true;
  return fObjects.back().get();
}

void TIXImagingAnnot::Assign(const TIXImagingAnnot* Source) {
  // Self-assignment must stop here, since Clear would empty the source before it is copied.
  if (!Source || Source == this) return;
  Clear();
  for (const auto& s : Source->fObjects) {
    auto o = std::make_unique<TIXImagingObject>();
    o->attrib = s->attrib;
    o->points = s->points;
    o->text = s->text;
    o->hasText = s->hasText;
    if (s->image) {
      o->image = std::make_unique<TIXBitmap>();
      o->image->Assign(s->image.get());
    }
    fObjects.push_back(std::move(o));
  }
  // The kept bytes and flags travel too, so an unchanged copy can also be written back exactly as
  // read.
  fUserChanged = Source->fUserChanged;
  fRead = Source->fRead;
  fReadCount = Source->fReadCount;
}

void TIXImagingAnnot::LoadFromStandardBuffer(const std::uint8_t* buffer, std::size_t buflen) {
  if (!buffer || buflen == 0) return;
  // Noted before parsing, because the buffer can stand for the whole list only if nothing was in
  // it beforehand.
  const bool wasEmpty = fObjects.empty();
  TBlockReader R(buffer, buflen);
  std::uint32_t reserved, format = 1;
  if (!R.U32(reserved) || !R.U32(format)) {
    fUserChanged = false;
    return;
  }
  // Format 0 means that named blocks carry an extra 4-byte word after their size.
  const bool oldLayout = format == 0;
  TNamedBlocks defaults, mark;
  OIAN_MARK_ATTRIBUTES attrib;

  // Turns the mark gathered so far into an object. It runs before each new mark and once after the
  // loop; the first call does nothing because uType is still 0.
  const auto finish = [&] {
    if (attrib.uType < 1) return;
    auto o = std::make_unique<TIXImagingObject>();
    o->attrib = attrib;
    const auto block = [&](const char* name) -> const std::vector<std::uint8_t>* {
      auto it = mark.find(name);
      return it == mark.end() ? nullptr : &it->second;
    };
    switch (attrib.uType) {
      case 1:
        if (const auto* dib = block("OiDIB")) {
          auto img = std::make_unique<TIXBitmap>();
          // A zero result means the conversion failed. The mark is then kept without an image, and
          // CopyToTImageVect passes over it.
          if (IXCopyDIBToBitmap(std::span<const std::uint8_t>(dib->data(), dib->size()), img.get()) != 0)
            o->image = std::move(img);
        }
        break;
      case 3:
      case 4:
        // The count sits at offset 4 and the points, 8 bytes each, start at offset 8. A 24-byte
        // block that claims 1000 points yields (24 - 8) / 8 = 2; the size test keeps that
        // subtraction from wrapping.
        if (const auto* d = block("OiAnoDat"); d && d->size() >= 8) {
          // The point count is held to the points the block really has.
          const std::size_t n = std::min<std::size_t>(Get32(d->data() + 4), (d->size() - 8) / 8);
          o->points.resize(n);
          for (std::size_t i = 0; i < n; ++i) {
            o->points[i].x = std::int32_t(Get32(d->data() + 8 + i * 8));
            o->points[i].y = std::int32_t(Get32(d->data() + 12 + i * 8));
          }
        }
        break;
      case 7:
      case 8:
      case 9:
      case 10:
        // The text starts after a 16-byte header and ends at the first zero or at the block's end,
        // whichever comes first.
        if (const auto* d = block("OiAnText"); d && d->size() >= 16) {
          const char* t = reinterpret_cast<const char*>(d->data() + 16);
          o->text.assign(t, strnlen(t, d->size() - 16));
          o->hasText = true;
          std::int32_t s = std::int32_t(Get32(d->data() + 8));
          // A stored scale of 0 would divide by zero below, so the default takes its place.
          if (s == 0) s = kIXAnnotTextScale;
          // Brings the height from the block's own scale to kIXAnnotTextScale, cutting fractions
          // twice. With scale 7500, a height of -100 gives -13.33, cut to -13, then -97.5, cut to
          // -97.
          const double inner = std::trunc(1000.0 / s * o->attrib.lfFont.lfHeight);
          o->attrib.lfFont.lfHeight = ClampToInt32(-std::trunc(-inner * kIXAnnotTextScale / 1000));
        }
        break;
      default: break;
    }
    fObjects.push_back(std::move(o));
  };

  while (!R.AtEnd()) {
    std::uint32_t type, size;
    if (!R.U32(type) || !R.U32(size)) break;
    bool ok = true;
    if (type == kDefaults) {
      ok = ReadNamedBlock(R, oldLayout, defaults);
    } else if (type == kMark) {
      finish();
      mark.clear();
      // Reset before the record is read, so that a record cut short leaves uType at 0 and the
      // final finish() adds nothing instead of repeating the previous mark.
      attrib = OIAN_MARK_ATTRIBUTES{};
      const std::uint8_t* p;
      ok = R.Take(sizeof(OIAN_MARK_ATTRIBUTES), p);
      if (ok) std::memcpy(&attrib, p, sizeof attrib);
    } else if (type == kMarkBlock) {
      ok = ReadNamedBlock(R, oldLayout, mark);
    }
    // Any other record: its data is read as further records.
    if (!ok) break;
  }
  // A block cut short keeps the marks read so far, the last with what it had whole.
  finish();
  fUserChanged = false;
  if (wasEmpty) {
    fRead.assign(buffer, buffer + buflen);
    fReadCount = fObjects.size();
  } else {
    // The list now mixes earlier objects with those of this buffer, so no single block matches it
    // and the next save must rebuild.
    fRead.clear();
  }
}

std::vector<std::uint8_t> TIXImagingAnnot::SaveToStandardBuffer() const {
  if (fObjects.empty()) return {};
  // Rebuilding loses what the list does not keep (image-reference names,
  // rotation, exact font heights): an unchanged list goes back as it came.
  if (!fUserChanged && !fRead.empty() && fReadCount == fObjects.size()) return fRead;
  TBlockWriter W;
  W.U32(0);
  // A nonzero format tells the loader that named blocks have no extra word, which is how
  // TBlockWriter::Named writes them.
  W.U32(1);
  W.NamedText(kDefaults, "OiGroup", "0");
  W.NamedText(kDefaults, "OiIndex", "1");
  const TIXImageGlobalSettings* g = IXGetGlobalSettings();
  for (std::size_t i = 0; i < fObjects.size(); ++i) {
    const TIXImagingObject& o = *fObjects[i];
    W.U32(kMark);
    W.U32(sizeof(OIAN_MARK_ATTRIBUTES));
    W.Bytes(&o.attrib, sizeof o.attrib);
    switch (o.attrib.uType) {
      case 1: {
        // The eight values fill the first 32 bytes, low byte first; the remaining 24 stay zero.
        std::uint8_t rot[56] = {};
        const std::uint32_t v[8] = {1, 1000, std::uint32_t(g->SystemDPIX()), std::uint32_t(g->SystemDPIY()),
                                    std::uint32_t(g->SystemDPIX()), std::uint32_t(g->SystemDPIY()), 0, 0};
        for (int k = 0; k < 8; ++k)
          for (int b = 0; b < 4; ++b) rot[k * 4 + b] = std::uint8_t(v[k] >> (8 * b));
        W.Named(kMarkBlock, "OiAnoDat", rot, sizeof rot);
        TIXPackedDIB dib;
        if (o.image) dib = _CopyBitmaptoDIBEx(o.image.get(), 0, 0, 0, 0, 200, 200);
        W.Named(kMarkBlock, "OiDIB", dib.data(), dib.size());
        break;
      }
      case 3:
      case 4: {
        TBlockWriter d;
        // The count is written twice, and the loader reads the second one, at offset 4. Two points
        // make a block of 8 + 2 * 8 = 24 bytes.
        d.U32(std::uint32_t(o.points.size()));
        d.U32(std::uint32_t(o.points.size()));
        for (const TIXAnnotPoint& p : o.points) {
          d.U32(std::uint32_t(p.x));
          d.U32(std::uint32_t(p.y));
        }
        W.Named(kMarkBlock, "OiAnoDat", d.fData.data(), d.fData.size());
        break;
      }
      case 7:
      case 8:
      case 9:
      case 10: {
        TBlockWriter d;
        // These four words form the 16-byte header the loader skips; it takes the scale from the
        // third, at offset 8. The length leaves out the zero byte that is written after the text.
        d.U32(0);
        d.U32(1000);
        d.U32(kIXAnnotTextScale);
        d.U32(std::uint32_t(o.text.size()));
        d.Bytes(o.text.c_str(), o.text.size() + 1);
        W.Named(kMarkBlock, "OiAnText", d.fData.data(), d.fData.size());
        break;
      }
      default: break;
    }
    W.NamedText(kMarkBlock, "OiGroup", "0");
    W.NamedText(kMarkBlock, "OiIndex", std::to_string(i));
  }
  return W.Take();
}

// Appends to Target without clearing it. Marks of other types and image marks without a bitmap are
// skipped, so positions in Target need not match those in this list.
void TIXImagingAnnot::CopyToTImageVect(TImageVect* Target) const {
  if (!Target) return;  // no editor of its own: a view here has none to lend
  for (const auto& po : fObjects) {
    const TIXImagingObject& o = *po;
    const OIAN_MARK_ATTRIBUTES& a = o.attrib;
    TIXVectObject v;
    v.Rect = TRect{a.lrBounds[0], a.lrBounds[1], a.lrBounds[2], a.lrBounds[3]};
    v.Highlight = a.bHighlighting != 0;
    const TColor c1 = IXAnnotColorToTColor(a.rgbColor1), c2 = IXAnnotColorToTColor(a.rgbColor2);
    // Adds in double, where two 32-bit values cannot overflow, then clamps. Point (5, 7) in a mark
    // whose top-left is (100, 200) becomes (105, 207).
    const auto absolute = [&](const TIXAnnotPoint& p) {
      return TPoint{ClampToInt32(double(p.x) + a.lrBounds[0]), ClampToInt32(double(p.y) + a.lrBounds[1])};
    };
    switch (a.uType) {
      case 1:
        if (!o.image) continue;
        v.Kind = ivkBitmap;
        v.Bitmap = std::make_shared<TIXBitmap>();
        v.Bitmap->Assign(o.image.get());
        break;
      case 3:
      case 4:
        v.Kind = a.uType == 3 ? ivkLine : ivkPolyLine;
        // A line takes at most its first two points, a poly-line all of them.
        for (std::size_t i = 0; i < o.points.size() && (a.uType == 4 || i < 2); ++i)
          v.Points.push_back(absolute(o.points[i]));
        v.PenColor = c1;
        v.PenWidth = int(a.uLineSize);
        v.Transparency = v.Highlight ? 127 : 255;
        break;
      case 5:
      case 6:
        v.Kind = ivkBox;
        v.Filled = a.uType == 6;
        v.Pen = a.uType == 5;
        v.PenColor = c1;
        v.PenWidth = int(a.uLineSize);
        v.FillColor = c1;
        break;
      case 7:
      case 8:
      case 9:
      case 10:
        v.Kind = ivkText;
        v.Pen = false;
        v.Filled = a.uType == 10;
        v.FillColor = c1;
        // Type 10 has a background in the first colour, so its text uses the second; the other
        // text types keep their text colour in the first.
        v.TextColor = a.uType == 10 ? c2 : c1;
        // A face name that fills all 32 bytes has no terminating zero.
        v.FontName.assign(a.lfFont.lfFaceName, strnlen(a.lfFont.lfFaceName, sizeof a.lfFont.lfFaceName));
        v.FontHeight = EditorFontHeight(a.lfFont.lfHeight);
        v.FontStyles = IXFontStylesFromLOGFONT(&a.lfFont);
        v.Text = o.text;
        break;
      default: continue;
    }
    Target->Objects().push_back(std::move(v));
  }
}

// Replaces the whole list. What vector objects do not carry is lost: mark types 8 and 9, for
// example, come back as 7.
void TIXImagingAnnot::CopyFromTImageVect(const TImageVect* Target) {
  if (!Target) return;
  Clear();
  for (const TIXVectObject& v : Target->Objects()) {
    auto o = std::make_unique<TIXImagingObject>();
    OIAN_MARK_ATTRIBUTES& a = o->attrib;
    a.dwReserved4 = kIXAnnotReserved4;
    a.bVisible = 1;
    // Bounds are put in order first, because relative() measures from this left and top; a
    // rectangle drawn from right to left would otherwise shift the points.
    a.lrBounds[0] = std::min(v.Rect.Left, v.Rect.Right);
    a.lrBounds[1] = std::min(v.Rect.Top, v.Rect.Bottom);
    a.lrBounds[2] = std::max(v.Rect.Left, v.Rect.Right);
    a.lrBounds[3] = std::max(v.Rect.Top, v.Rect.Bottom);
    const auto relative = [&](const TPoint& p) {
      return TIXAnnotPoint{ClampToInt32(double(p.X) - a.lrBounds[0]), ClampToInt32(double(p.Y) - a.lrBounds[1])};
    };
    switch (v.Kind) {
      case ivkLine:
      case ivkPolyLine:
        a.uType = v.Kind == ivkLine ? 3 : 4;
        for (std::size_t i = 0; i < v.Points.size() && (v.Kind == ivkPolyLine || i < 2); ++i)
          o->points.push_back(relative(v.Points[i]));
        IXTColorToAnnotColor(v.PenColor, a.rgbColor1);
        // A negative width would turn into a huge unsigned number, so it is raised to 0.
        a.uLineSize = std::uint32_t(std::max(v.PenWidth, 0));
        // Undoes the mapping in CopyToTImageVect, where a highlighted line gets 127 and a plain
        // one 255.
        a.bHighlighting = v.Transparency < 200;
        break;
      case ivkBox:
        a.uType = v.Filled ? 6 : 5;
        IXTColorToAnnotColor(v.Filled ? v.FillColor : v.PenColor, a.rgbColor1);
        if (!v.Filled) a.uLineSize = std::uint32_t(std::max(v.PenWidth, 0));
        a.bHighlighting = v.Highlight;
        break;
      case ivkBitmap:
        a.uType = 1;
        if (v.Bitmap) {
          o->image = std::make_unique<TIXBitmap>();
          o->image->Assign(v.Bitmap.get());
        }
        break;
      case ivkText: {
        a.uType = v.Filled ? 10 : 7;
        if (v.Filled) {
          IXTColorToAnnotColor(v.FillColor, a.rgbColor1);
          IXTColorToAnnotColor(v.TextColor, a.rgbColor2);
        } else {
          IXTColorToAnnotColor(v.TextColor, a.rgbColor1);
        }
        a.lfFont.lfHeight = MarkFontHeight(v.FontHeight);
        // Copies at most 31 characters; the last byte stays zero from the record's initializer, so
        // the name is always terminated.
        std::strncpy(a.lfFont.lfFaceName, v.FontName.c_str(), sizeof a.lfFont.lfFaceName - 1);
        a.lfFont.lfWeight = (v.FontStyles & fsBold) ? 700 : 400;
        a.lfFont.lfItalic = (v.FontStyles & fsItalic) ? 1 : 0;
        a.lfFont.lfUnderline = (v.FontStyles & fsUnderline) ? 1 : 0;
        a.lfFont.lfStrikeOut = (v.FontStyles & fsStrikeOut) ? 1 : 0;
        for (char ch : v.Text) {
          if (ch == '\n') o->text += '\r';
          o->text += ch;
        }
        o->hasText = true;
        break;
      }
    }
    fObjects.push_back(std::move(o));
  }
  fUserChanged = true;
}

void TIXImagingAnnot::DrawToBitmap(TIXBitmap* target, bool Antialias) const {
  if (!target || target->IsEmpty()) return;
  TImageVect vect;
  CopyToTImageVect(&vect);
  vect.DrawTo(target, Antialias);
}

namespace {

// Marks come from files: whatever their coordinates, pen widths and font sizes
// say, they are drawn on a plane the drawing library can hold, and no text is
// set taller than the picture it lands on.
constexpr int kPlane = 1 << 22;

// The limit is 4194304 either way, so the width or height of a clamped rectangle is at most
// 8388608 and cannot overflow an int. Values of this size are also exact as float, the type pen
// widths are passed in.
int OnPlane(int v) { return std::clamp(v, -kPlane, kPlane); }
TPoint OnPlane(const TPoint& p) { return TPoint{OnPlane(p.X), OnPlane(p.Y)}; }
TRect OnPlane(const TRect& r) { return TRect{OnPlane(r.Left), OnPlane(r.Top), OnPlane(r.Right), OnPlane(r.Bottom)}; }

}  // namespace

void TImageVect::DrawTo(TIXBitmap* Target, bool AntiAlias) const {
  if (!Target || Target->IsEmpty() || fObjects.empty()) return;
  if (Target->PixelFormat() != ix24RGB) Target->SetPixelFormat(ix24RGB);
  // Declared before the canvas and therefore destroyed after it, so GDI+ is released only once the
  // canvas is gone, also when drawing throws.
  struct TSmooth {
    TSmooth() { IXGDIPlusLoad(); }
    ~TSmooth() { IXGDIPlusRelease(); }
  } smooth;
  TIXCanvas c(Target, AntiAlias, true);
  const int tallest = std::max(Target->Width(), Target->Height());
  for (const TIXVectObject& object : fObjects) {
    // Works on a copy, so the limits applied for drawing do not alter the stored object.
    TIXVectObject v = object;
    v.Rect = OnPlane(object.Rect);
    for (TPoint& p : v.Points) p = OnPlane(p);
    v.PenWidth = std::clamp(object.PenWidth, 0, kPlane);
    // On an 800 x 600 target a height of 5000 is cut to 800. This also keeps std::abs below away
    // from the smallest int, whose absolute value does not fit.
    v.FontHeight = std::clamp(object.FontHeight, -tallest, tallest);
    const int alpha = v.Highlight ? 127 : v.Transparency;
    switch (v.Kind) {
      case ivkLine:
      case ivkPolyLine:
        if (v.Points.size() < 2) break;
        c.Pen()->SetStyle(psSolid);
        c.Pen()->SetColor(v.PenColor);
        c.Pen()->SetWidth(float(std::max(v.PenWidth, 1)));
        c.Pen()->SetTransparency(alpha);
        c.Polyline(v.Points);
        break;
      case ivkBox:
        c.Pen()->SetStyle(v.Pen ? psSolid : psClear);
        c.Pen()->SetColor(v.PenColor);
        c.Pen()->SetWidth(float(std::max(v.PenWidth, 1)));
        c.Pen()->SetTransparency(alpha);
        c.Brush()->SetStyle(v.Filled ? bsSolid : bsClear);
        c.Brush()->SetColor(v.FillColor);
        c.Brush()->SetTransparency(alpha);
        if (v.Filled && !v.Pen) c.FillRect(v.Rect);
        else c.Rectangle(v.Rect);
        break;
      case ivkBitmap:
        if (v.Bitmap && !v.Bitmap->IsEmpty())
          v.Bitmap->StretchRectTo(Target, v.Rect.Left, v.Rect.Top, v.Rect.Right - v.Rect.Left,
                                  v.Rect.Bottom - v.Rect.Top, 0, 0, v.Bitmap->Width(), v.Bitmap->Height(), rfNone,
                                  255, 1.0);
        break;
      case ivkText: {
        if (v.Filled) {
          c.Brush()->SetStyle(bsSolid);
          c.Brush()->SetColor(v.FillColor);
          c.Brush()->SetTransparency(alpha);
          c.FillRect(v.Rect);
        }
        c.Brush()->SetStyle(bsClear);
        if (!v.FontName.empty()) c.Font()->SetName(v.FontName);
        // The sign of the stored height is ignored, and a height of 0 is set as 1.
        c.Font()->SetHeight(-std::max(std::abs(v.FontHeight), 1));
        c.Font()->SetStyle(v.FontStyles);
        c.Font()->SetColor(v.TextColor);
        // One line per line break of the text, from the top-left of the box.
        int y = v.Rect.Top;
        std::size_t from = 0;
        // The test includes equality because a text ending in a line break leaves from at the
        // text's size, where substr still validly gives an empty last line. "a\r\nb" is split at
        // index 2 into "a", its carriage return removed, and "b".
        while (from <= v.Text.size()) {
          std::size_t to = v.Text.find('\n', from);
          std::string line = v.Text.substr(from, to == std::string::npos ? std::string::npos : to - from);
          if (!line.empty() && line.back() == '\r') line.pop_back();
          c.TextRect(v.Rect, v.Rect.Left, y, line);
          // Measures a fixed sample so that empty lines take up full height too. The minimum of 1
          // makes y grow with each line, and lines that would start below the target are not
          // drawn.
          y += std::max(c.TextHeight("Hg"), 1);
          if (to == std::string::npos || y >= Target->Height()) break;
          from = to + 1;
        }
        break;
      }
    }
  }
}
