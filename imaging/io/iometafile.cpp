/*
 * Recognises EMF and WMF data in a stream, loads either kind into one byte buffer and draws it
 * onto a 24-bit bitmap. Loading ends in LoadFromBytes, which checks the structure, works out the
 * size in pixels and notes where the WMF records start; Draw relies on those fields and does
 * nothing while the buffer is empty. EMF data is converted to SVG, rendered to a cairo surface and
 * blended in, while WMF records are played one by one on a canvas. The probes work without loading
 * and put the stream position back.
 */
#include "imaging/io/iometafile.h"

#include <exception>

#include "imaging/io/iosupport.h"

namespace {

/// Count bytes from the position, which is restored; false when fewer are there.
bool Peek(TStream* Stream, std::uint8_t* Buffer, int Count) {
  // The position is put back after a short or throwing read too, so a probe that says no leaves
  // the stream ready for the next one.
  const std::int64_t at = Stream->Position();
  bool ok = false;
  try {
    ok = IXReadExact(Stream, Buffer, Count);
  } catch (const std::exception&) {
    ok = false;
  }
  Stream->Seek(at, soBeginning);
  return ok;
}

}  // namespace

bool IXEMFProbe(TStream* Stream) {
  std::uint8_t b[108];
  return Peek(Stream, b, sizeof b) && IXGetLE32(b) == 1 && IXGetLE32(b + 40) == 0x464D4520;
}

bool IXWMFProbe(TStream* Stream) {
  // Room for the 22-byte placeable header and the 18-byte standard header behind it. The first
  // peek takes just 18 bytes, so that a bare WMF shorter than 40 bytes can still be recognised.
  std::uint8_t b[22 + 18];
  if (!Peek(Stream, b, 18)) return false;
  const std::uint8_t* h = b;
  if (IXGetLE32(b) == 0x9AC6CDD7u) {
    if (!Peek(Stream, b, sizeof b)) return false;
    h = b + 22;
  }
  // Stricter than LoadFromBytes, which takes types 0 to 2 and does not look at the word at offset
  // 16.
  return IXGetLE16(h) == 1 && IXGetLE16(h + 2) == 9 && IXGetLE16(h + 16) == 0;
}

// ---- TMetafile ---------------------------------------------------------------------------

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/container/ixstreams.h"

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("Invalid metafile"); }

std::int16_t S16(const std::uint8_t* p) { return std::int16_t(IXGetLE16(p)); }
std::int32_t S32(const std::uint8_t* p) { return std::int32_t(IXGetLE32(p)); }

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;

/// Every EMF record lies inside the data, is at least 8 bytes long and a whole
/// number of 32-bit words, and the last one is EMR_EOF: the converter is only
/// handed data it can walk.
bool EMFRecordsWhole(const std::vector<std::uint8_t>& d) {
  std::size_t at = 0;
  while (at + 8 <= d.size()) {
    const std::uint32_t type = IXGetLE32(&d[at]), size = IXGetLE32(&d[at + 4]);
    // The loop condition keeps the subtraction from wrapping. The minimum of 8 also makes each
    // step move forward: a size of 0 would loop for ever.
    if (size < 8 || size % 4 != 0 || size > d.size() - at) return false;
    if (type == 14) return true;  // EMR_EOF
    at += size;
  }
  return false;
}

}  // namespace

void TMetafile::LoadFromFile(const std::string& FileName) {
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f);
}

void TMetafile::LoadFromStream(TStream* Stream) {
  const std::int64_t n = Stream->Size() - Stream->Position();
  if (n <= 0 || n > 0x7FFFFFFF) Invalid();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
  Stream->ReadBuffer(bytes.data(), std::int32_t(n));
  LoadFromBytes(std::move(bytes));
}

void TMetafile::LoadFromBytes(std::vector<std::uint8_t> d) {
  // Emptied first and filled again only as the last step of either branch: when Invalid throws in
  // between, Draw finds no data instead of mixing old records with new sizes.
  fData.clear();
  fWidth = fHeight = 0;
  if (d.size() >= 88 && IXGetLE32(&d[0]) == 1 && IXGetLE32(&d[40]) == 0x464D4520) {
    if (!EMFRecordsWhole(d)) Invalid();
    // The frame, in hundredths of a millimetre, at 96 pixels per inch.
    const std::int64_t fw = std::int64_t(S32(&d[32])) - S32(&d[24]);
    const std::int64_t fh = std::int64_t(S32(&d[36])) - S32(&d[28]);
    fEnhanced = true;
    // A frame 25400 wide gives 25400 * 96 / 2540 = 960 pixels. A reversed frame comes out negative
    // and is clamped to 0, which Draw takes as nothing to draw.
    fWidth = int(std::clamp<std::int64_t>(fw * 96 / 2540, 0, 0x7FFFFFFF));
    fHeight = int(std::clamp<std::int64_t>(fh * 96 / 2540, 0, 0x7FFFFFFF));
    fData = std::move(d);
    return;
  }
  std::size_t at = 0;
  int left = 0, top = 0, right = 0, bottom = 0, inch = 0;
  const bool placeable = d.size() >= 22 && IXGetLE32(&d[0]) == kPlaceableKey;
  if (placeable) {
    left = S16(&d[6]), top = S16(&d[8]), right = S16(&d[10]), bottom = S16(&d[12]);
    inch = IXGetLE16(&d[14]);
    at = 22;
  }
  if (d.size() < at + 18 || IXGetLE16(&d[at]) > 2 || IXGetLE16(&d[at + 2]) != 9) Invalid();
  fObjects = IXGetLE16(&d[at + 10]);
  fRecords = at + 18;
  fEnhanced = false;
  if (placeable) {
    if (inch == 0) inch = 1440;
    fBoxLeft = std::min(left, right), fBoxTop = std::min(top, bottom);
    fBoxWidth = std::abs(right - left), fBoxHeight = std::abs(bottom - top);
    // A box 2880 units wide at 1440 units per inch becomes 2880 * 96 / 1440 = 192 pixels.
    fWidth = int(std::int64_t(fBoxWidth) * 96 / inch);
    fHeight = int(std::int64_t(fBoxHeight) * 96 / inch);
  } else {
    // Without the placeable header the window the drawing sets is its size.
    fBoxLeft = fBoxTop = fBoxWidth = fBoxHeight = 0;
    // Walks the records by the same rules as DrawWMF. The last origin and extent found win, and
    // one logical unit counts as one pixel; without an extent record the size stays 0 and nothing
    // is drawn.
    for (std::size_t r = fRecords; r + 6 <= d.size();) {
      const std::uint64_t words = IXGetLE32(&d[r]);
      const std::uint16_t fn = IXGetLE16(&d[r + 4]);
      if (words < 3 || words * 2 > d.size() - r || fn == 0) break;
      if (fn == 0x020B && words >= 5) fBoxTop = S16(&d[r + 6]), fBoxLeft = S16(&d[r + 8]);
      if (fn == 0x020C && words >= 5) fBoxHeight = std::abs(S16(&d[r + 6])), fBoxWidth = std::abs(S16(&d[r + 8]));
      r += std::size_t(words) * 2;
    }
    fWidth = fBoxWidth;
    fHeight = fBoxHeight;
  }
  fData = std::move(d);
}

void TMetafile::Draw(TIXBitmap* Target, int X, int Y) const {
  if (!Target || fData.empty() || fWidth <= 0 || fHeight <= 0 || Target->PixelFormat() != ix24RGB) return;
  if (fEnhanced) DrawEMF(Target, X, Y);
  else DrawWMF(Target, X, Y);
}

void TMetafile::DrawEMF(TIXBitmap* Target, int X, int Y) const {
  generatorOptions opt{};
  char ns[] = "";
  opt.nameSpace = ns;
  opt.svgDelimiter = true;
  opt.emfplus = true;
  opt.imgWidth = fWidth;
  opt.imgHeight = fHeight;
  char* svg = nullptr;
  std::size_t svgLen = 0;
  // The converter reads the header's description as a text up to its NUL when
  // the description has no length, wherever its offset points: a description
  // that is not inside the header is dropped from its copy. The zeros behind
  // the copy end any other such text at the end of the data.
  std::vector<char> copy(fData.begin(), fData.end());
  const std::uint32_t headerSize = IXGetLE32(&fData[4]), chars = IXGetLE32(&fData[60]),
                      offset = IXGetLE32(&fData[64]);
  // The sum is made in 64 bits so that it cannot wrap. With a 108-byte header, offset 100 and 10
  // characters end at 100 + 20 = 120, so both fields are zeroed; fData itself stays untouched.
  if (offset != 0 && (chars == 0 || offset < 88 || std::uint64_t(offset) + 2 * std::uint64_t(chars) > headerSize))
    std::fill(copy.begin() + 60, copy.begin() + 68, '\0');
  const std::size_t size = copy.size();
  copy.resize(size + 8, '\0');
  const int ok = emf2svg(copy.data(), size, &svg, &svgLen, &opt);
  std::unique_ptr<char, void (*)(void*)> svgOwner(svg, std::free);
  if (!ok || !svg || svgLen == 0) return;

  GError* err = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg), svgLen, &err);
  if (err) g_error_free(err);
  if (!h) return;
  std::unique_ptr<RsvgHandle, void (*)(gpointer)> handle(h, g_object_unref);

  // Only the part of the drawing that lands on the image is rendered.
  const int x0 = std::max(X, 0), y0 = std::max(Y, 0);
  // With X = -10, a width of 100 and a target 50 wide, columns 0 to 49 are rendered and the
  // viewport below starts at -10, which shifts the drawing without scaling it.
  const int x1 = std::min<std::int64_t>(std::int64_t(X) + fWidth, Target->Width());
  const int y1 = std::min<std::int64_t>(std::int64_t(Y) + fHeight, Target->Height());
  if (x0 >= x1 || y0 >= y1) return;
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(surf, cairo_surface_destroy);
  if (cairo_surface_status(surf) != CAIRO_STATUS_SUCCESS) return;
  {
    cairo_t* cr = cairo_create(surf);
    const RsvgRectangle viewport{double(X - x0), double(Y - y0), double(fWidth), double(fHeight)};
    rsvg_handle_render_document(h, cr, &viewport, &err);
    if (err) g_error_free(err), err = nullptr;
    cairo_destroy(cr);
  }
  // cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(surf);
  const unsigned char* px = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = static_cast<std::uint8_t*>(Target->GetScanLine(y));
    const std::uint32_t* src = reinterpret_cast<const std::uint32_t*>(px + std::size_t(y - y0) * stride);
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t s = src[x - x0];  // premultiplied
      const int a = int(s >> 24);
      if (a == 0) continue;
      std::uint8_t* d = row + std::size_t(x) * 3;
      const int inv = 255 - a;
      // The source is already multiplied by its alpha, so only the target is weighted. With alpha
      // 128, source 64 and target 200: (200 * 127 + 127) / 255 = 100, plus 64 gives 164. The min
      // keeps a component larger than its alpha from wrapping.
      d[0] = std::uint8_t(std::min(255, int(s & 0xFF) + (d[0] * inv + 127) / 255));
      d[1] = std::uint8_t(std::min(255, int((s >> 8) & 0xFF) + (d[1] * inv + 127) / 255));
      d[2] = std::uint8_t(std::min(255, int((s >> 16) & 0xFF) + (d[2] * inv + 127) / 255));
    }
  }
}

namespace {

/// One WMF object: a pen, a brush, a font, or a slot the player does not use.
struct TWMFObject {
  enum Kind { None, Pen, Brush, Font } kind = None;
  TColor color = clBlack;
  int style = 0;
  int width = 0;  // pens: logical width; fonts: logical height
  int weight = 400;
  bool italic = false, underline = false, strike = false;
  std::string face;
};

TColor ColorRef(const std::uint8_t* p) { return TColor(p[0]) | TColor(p[1]) << 8 | TColor(p[2]) << 16; }

}  // namespace

// Plays the records in order against local state. Objects are created into a table, selected from
// it by index, and put on the canvas just before something is drawn with them.
void TMetafile::DrawWMF(TIXBitmap* Target, int X, int Y) const {
  // Declared before the canvas, so that it is destroyed after it and the release waits until the
  // canvas is gone.
  struct TSmooth {
    TSmooth() { IXGDIPlusLoad(); }
    ~TSmooth() { IXGDIPlusRelease(); }
  } smooth;
  // Drawn as the system's device context draws: without anti-aliasing, so that
  // pixels keep the exact colours of the drawing.
  TIXCanvas c(Target, false, true);
  c.SetSmoothingMode(ixsmNone);

  std::vector<TWMFObject> objects(std::size_t(std::clamp(fObjects, 0, 65535)));
  TWMFObject pen{TWMFObject::Pen, clBlack, 0, 1}, brush{TWMFObject::Brush, clWhite, 0, 0}, font{TWMFObject::Font};
  font.width = 12;
  TColor textColor = clBlack, bkColor = clWhite;
  bool opaqueBk = true;
  int orgX = fBoxLeft, orgY = fBoxTop, extX = fBoxWidth, extY = fBoxHeight;
  struct TState {
    TWMFObject pen, brush, font;
    TColor text, bk;
    int orgX, orgY, extX, extY;
  };
  std::vector<TState> saved;
  int curX = 0, curY = 0;

  // Maps logical to target coordinates: with 2880 units shown 192 pixels wide and the origin at 0,
  // x = 1440 lands at X + 96. A negative extent mirrors, a zero one gives a scale of 1. Captured
  // by reference, a changed origin or extent affects everything after it.
  const auto dx = [&](double x) { return int(std::lround(X + (x - orgX) * fWidth / (extX ? extX : fWidth))); };
  const auto dy = [&](double y) { return int(std::lround(Y + (y - orgY) * fHeight / (extY ? extY : fHeight))); };
  // Lengths use the horizontal ratio, heights of fonts and corners included, and never fall below
  // one pixel.
  const auto scale = [&](int w) {
    return std::max(1.0, std::abs(w * double(fWidth) / (extX ? extX : fWidth)));
  };
  const auto usePen = [&] {
    const bool none = (pen.style & 0x0F) == 5;
    c.Pen()->SetStyle(none ? psClear : psSolid);
    c.Pen()->SetColor(pen.color);
    c.Pen()->SetWidth(float(pen.width <= 1 ? 1.0 : scale(pen.width)));
  };
  // Has to run before each filled shape, because text output leaves the canvas brush set to the
  // background colour.
  const auto useBrush = [&] {
    const bool none = brush.style == 1;
    c.Brush()->SetStyle(none ? bsClear : bsSolid);
    c.Brush()->SetColor(brush.color);
  };
  // Points hold x before y, unlike the single coordinates in other records. The caller must have
  // checked that n * 4 bytes are there.
  const auto points = [&](const std::uint8_t* p, std::size_t n) {
    std::vector<TPoint> pts(n);
    for (std::size_t i = 0; i < n; ++i) pts[i] = TPoint{dx(S16(p + i * 4)), dy(S16(p + i * 4 + 2))};
    return pts;
  };

  const std::vector<std::uint8_t>& d = fData;
  for (std::size_t r = fRecords; r + 6 <= d.size();) {
    const std::uint64_t words = IXGetLE32(&d[r]);
    const std::uint16_t fn = IXGetLE16(&d[r + 4]);
    if (fn == 0 || words < 3 || words * 2 > d.size() - r) break;
    const std::uint8_t* p = &d[r + 6];
    const std::size_t n = std::size_t(words) * 2 - 6;  // parameter bytes
    // Advanced before the switch, so that a record left early or unknown is simply passed over; p
    // and n still refer to the current one.
    r += std::size_t(words) * 2;
    const auto has = [&](std::size_t bytes) { return n >= bytes; };
    // Later records name objects by slot number, so each new one takes the lowest free slot. After
    // a pen and an object that is not drawn with, a brush must be number 2 counting from 0 only if
    // another came before it; here it gets 2 - 1 + 0 = 1 free slot further than both. With a full
    // table the object is dropped.
    const auto addObject = [&](const TWMFObject& o) {
      for (TWMFObject& slot : objects)
        if (slot.kind == TWMFObject::None && slot.style != -1) {
          slot = o;
          if (o.kind == TWMFObject::None) slot.style = -1;  // taken, but not drawn with
          return;
        }
    };
    switch (fn) {
      case 0x020B: if (has(4)) orgY = S16(p), orgX = S16(p + 2); break;
      case 0x020C: if (has(4)) extY = S16(p), extX = S16(p + 2); break;
      case 0x0201: if (has(4)) bkColor = ColorRef(p); break;
      case 0x0209: if (has(4)) textColor = ColorRef(p); break;
      case 0x0102: if (has(2)) opaqueBk = IXGetLE16(p) == 2; break;
      case 0x02FA:
        if (has(10)) addObject(TWMFObject{TWMFObject::Pen, ColorRef(p + 6), IXGetLE16(p), S16(p + 2)});
        break;
      case 0x02FC:
        if (has(6)) addObject(TWMFObject{TWMFObject::Brush, ColorRef(p + 2), IXGetLE16(p), 0});
        break;
      case 0x02FB:
        if (has(18)) {
          TWMFObject f{TWMFObject::Font};
          f.width = std::abs(S16(p));
          f.weight = S16(p + 8);
          f.italic = p[10], f.underline = p[11], f.strike = p[12];
          const char* face = reinterpret_cast<const char*>(p + 18);
          // The name may fill its 32 bytes without a NUL or be cut off by the record's end;
          // strnlen stops at whichever comes first.
          f.face.assign(face, strnlen(face, std::min<std::size_t>(32, n - 18)));
          addObject(f);
        }
        break;
      case 0x00F7: case 0x01F9: case 0x0142: case 0x06FF:
        addObject(TWMFObject{});
        break;
      case 0x012D:
        if (has(2) && IXGetLE16(p) < objects.size()) {
          // The object is copied, so deleting or reusing its slot later does not change the
          // current pen, brush or font. Selecting an empty slot changes nothing.
          const TWMFObject& o = objects[IXGetLE16(p)];
          if (o.kind == TWMFObject::Pen) pen = o;
          else if (o.kind == TWMFObject::Brush) brush = o;
          else if (o.kind == TWMFObject::Font) font = o;
        }
        break;
      case 0x01F0:
        if (has(2) && IXGetLE16(p) < objects.size()) objects[IXGetLE16(p)] = TWMFObject{};
        break;
      case 0x001E: saved.push_back(TState{pen, brush, font, textColor, bkColor, orgX, orgY, extX, extY}); break;
      case 0x0127:
        if (!saved.empty()) {
          const TState& s = saved.back();
          pen = s.pen, brush = s.brush, font = s.font, textColor = s.text, bkColor = s.bk;
          orgX = s.orgX, orgY = s.orgY, extX = s.extX, extY = s.extY;
          saved.pop_back();
        }
        break;
      case 0x0214: if (has(4)) curY = S16(p), curX = S16(p + 2); break;
      case 0x0213:
        if (has(4)) {
          const int y = S16(p), x = S16(p + 2);
          usePen();
          if ((pen.style & 0x0F) != 5) c.DrawLine(dx(curX), dy(curY), dx(x), dy(y));
          curX = x, curY = y;
        }
        break;
      case 0x041B:
      case 0x0418:
      case 0x061C: {
        const std::size_t o = fn == 0x061C ? 4 : 0;
        if (!has(o + 8)) break;
        // The corners come as bottom, right, top, left; a rounded rectangle has its corner height
        // and width in front, hence the offset of 4.
        const int b = dy(S16(p + o)), rt = dx(S16(p + o + 2)), t = dy(S16(p + o + 4)), l = dx(S16(p + o + 6));
        usePen();
        useBrush();
        if (fn == 0x0418) c.Ellipse(l, t, rt, b);
        else if (fn == 0x061C) c.RoundRect(l, t, rt, b, int(scale(S16(p + 2))), int(scale(S16(p))));
        else c.Rectangle(l, t, rt, b);
        break;
      }
      case 0x0324:
      case 0x0325:
        if (has(2)) {
          // A count larger than the record is cut to what is there: 14 parameter bytes hold (14 -
          // 2) / 4 = 3 points at most.
          const std::size_t k = std::min<std::size_t>(IXGetLE16(p), (n - 2) / 4);
          const auto pts = points(p + 2, k);
          usePen();
          useBrush();
          if (fn == 0x0324 && k >= 2) c.Polygon(pts);
          else if (k >= 2) c.Polyline(pts);
        }
        break;
      case 0x0538:
        if (has(2)) {
          const std::size_t polys = IXGetLE16(p);
          if (n < 2 + polys * 2) break;
          // All counts come first, then all points: with two polygons of 3 and 4 points, the
          // points start at 6 and 6 + 12 = 18.
          std::size_t at = 2 + polys * 2;
          usePen();
          useBrush();
          for (std::size_t i = 0; i < polys; ++i) {
            const std::size_t k = IXGetLE16(p + 2 + i * 2);
            if (at + k * 4 > n) break;
            if (k >= 2) c.Polygon(points(p + at, k));
            at += k * 4;
          }
        }
        break;
      case 0x041F:
        if (has(8)) {
          const int y = dy(S16(p + 4)), x = dx(S16(p + 6));
          // The pixel is written to the row directly and not through the canvas, so the clipping
          // has to be done here.
          if (x >= 0 && y >= 0 && x < Target->Width() && y < Target->Height()) {
            std::uint8_t* px = static_cast<std::uint8_t*>(Target->GetScanLine(y)) + std::size_t(x) * 3;
            px[0] = p[2], px[1] = p[1], px[2] = p[0];
          }
        }
        break;
      case 0x0521:
      case 0x0A32: {
        std::string text;
        int x = 0, y = 0;
        if (fn == 0x0521) {
          if (!has(2)) break;
          // The text is padded to an even length before the position: 5 characters take 6 bytes,
          // so y is at offset 8 and x at 10.
          const std::size_t len = IXGetLE16(p), padded = (len + 1) & ~std::size_t(1);
          if (n < 2 + padded + 4) break;
          text.assign(reinterpret_cast<const char*>(p + 2), len);
          y = S16(p + 2 + padded), x = S16(p + 4 + padded);
        } else {
          if (!has(8)) break;
          y = S16(p), x = S16(p + 2);
          const std::size_t len = IXGetLE16(p + 4);
          // Either of these option bits means that 8 more bytes stand before the text, which are
          // skipped.
          const std::size_t at = (IXGetLE16(p + 6) & 0x0006) ? 16 : 8;
          if (n < at + len) break;
          text.assign(reinterpret_cast<const char*>(p + at), len);
        }
        c.Font()->SetName(font.face.empty() ? "DejaVu Sans" : font.face);
        c.Font()->SetHeight(-int(scale(font.width)));
        c.Font()->SetColor(textColor);
        c.Font()->SetStyle(TFontStyles((font.weight >= 700 ? fsBold : 0) | (font.italic ? fsItalic : 0) |
                                       (font.underline ? fsUnderline : 0) | (font.strike ? fsStrikeOut : 0)));
        const bool fillBk = opaqueBk && !fTransparent;
        c.Brush()->SetStyle(fillBk ? bsSolid : bsClear);
        c.Brush()->SetColor(bkColor);
        c.TextOut(dx(x), dy(y), text);
        break;
      }
      default: break;  // records that do not draw, or are not played here
    }
  }
}
