// The raster drawing core: cairo records a drawing, its ink is rasterised into an
// 8-bit coverage mask of just the touched area, and the mask is painted into the
// target's rows with the paint's colour, hatch, alpha and raster operation.
#include "imaging/container/ixdraw.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging/container/ixdefs.h"

namespace {
// These deleters let the smart pointers below release cairo, GObject and pango objects on each
// early return.
struct TCairoSurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct TCairoFree {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct TGObjectFree {
  void operator()(void* o) const { g_object_unref(o); }
};
struct TFontDescFree {
  void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TCairoSurfaceFree>;
using TContext = std::unique_ptr<cairo_t, TCairoFree>;
using TLayoutPtr = std::unique_ptr<PangoLayout, TGObjectFree>;

// ---- raster operations and pixel painting ------------------------------------------------

// The 16 binary raster operations of the pen modes, on any width of integer.
inline std::uint32_t Rop(int Mode, std::uint32_t P, std::uint32_t D, std::uint32_t Mask) {
  std::uint32_t r;
  switch (Mode) {
    case 0: r = 0; break;
    case 1: r = ~0u; break;
    case 2: r = D; break;
    case 3: r = ~D; break;
    case 5: r = ~P; break;
    case 6: r = P | ~D; break;
    case 7: r = P & ~D; break;
    case 8: r = ~P | D; break;
    case 9: r = ~P & D; break;
    case 10: r = P | D; break;
    case 11: r = ~(P | D); break;
    case 12: r = P & D; break;
    case 13: r = ~(P & D); break;
    case 14: r = P ^ D; break;
    case 15: r = ~(P ^ D); break;
    // Mode 4, the plain copy, and an ordinal without a case of its own both land here.
    default: r = P; break;
  }
  // The complements set all 32 bits, so the mask cuts the result back to the sample width: ~0x0F
  // gives 0xF0 for a byte.
  return r & Mask;
}

// d moves toward v by a / 255, rounded.
inline std::uint32_t Lerp(std::uint32_t d, std::uint32_t v, int a) {
  // Full strength returns v itself, so raster operation results arrive exactly.
  if (a >= 255) return v;
  // Doubles keep the difference signed, since v - d would wrap in unsigned arithmetic. From 200
  // toward 100 with a = 128 gives 149.8, stored as 150.
  return std::uint32_t(std::lround(double(d) + (double(v) - double(d)) * a / 255.0));
}

// Compares squared RGB distances. On a tie the lower index wins, and an empty table gives 0, so
// callers check the count first.
int NearestEntry(const TRGBQuad* Pal, int Count, int r, int g, int b) {
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < Count; ++i) {
    const long dr = Pal[i].rgbRed - r, dg = Pal[i].rgbGreen - g, db = Pal[i].rgbBlue - b;
    const long dist = dr * dr + dg * dg + db * db;
    if (bestD < 0 || dist < bestD) {
      bestD = dist;
      best = i;
    }
  }
  return best;
}

// The pattern repeats every 8 pixels from the target's origin, not the shape's, so the hatches of
// neighbouring shapes line up.
bool OnHatch(int Hatch, int x, int y) {
  const int hx = x & 7, hy = y & 7;
  switch (Hatch) {
    case 0: return hy == 0;
    case 1: return hx == 0;
    case 2: return hx == hy;
    // The sum of the two offsets is at most 14, so only a sum of exactly 7 matches: one pixel per
    // row, moving left as y grows.
    case 3: return ((hx + hy) & 7) == 7;
    case 4: return hx == 0 || hy == 0;
    case 5: return hx == hy || ((hx + hy) & 7) == 7;
    default: return true;
  }
}

// Paints one covered pixel x of a row with colour c and effective alpha a (0..255).
void PaintPixel(const TIXDrawTarget& T, std::uint8_t* row, int x, TRGB c, int a, int Mode) {
  switch (T.Layout) {
    case ixdl24:
    case ixdl32: {
      std::uint8_t* p = row + std::size_t(x) * (T.Layout == ixdl24 ? 3 : 4);
      // Samples lie in blue, green, red order. The fourth byte of a 32-bit pixel is left as it
      // was.
      const std::uint8_t src[3] = {c.b, c.g, c.r};
      for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(Lerp(p[k], Rop(Mode, src[k], p[k], 0xFF), a));
      break;
    }
    case ixdl48: {
      auto* p = reinterpret_cast<std::uint16_t*>(row + std::size_t(x) * 6);
      // Here the order is red, green, blue. The factor 257 spreads a byte over the full 16-bit
      // range: 255 becomes 65535 and 0x80 becomes 0x8080.
      const std::uint32_t src[3] = {c.r * 257u, c.g * 257u, c.b * 257u};
      for (int k = 0; k < 3; ++k) p[k] = std::uint16_t(Lerp(p[k], Rop(Mode, src[k], p[k], 0xFFFF), a));
      break;
    }
    case ixdl16Gray: {
      auto* p = reinterpret_cast<std::uint16_t*>(row + std::size_t(x) * 2);
      *p = std::uint16_t(Lerp(*p, Rop(Mode, std::uint32_t(IXRGBToGray(c)) * 257u, *p, 0xFFFF), a));
      break;
    }
    case ixdl8Gray: row[x] = std::uint8_t(Lerp(row[x], Rop(Mode, std::uint32_t(IXRGBToGray(c)), row[x], 0xFF), a)); break;
    case ixdl8Palette: {
      // Without palette entries there is no index to choose, so the pixel stays as it is.
      if (!T.Palette || T.PaletteCount <= 0) break;
      int r = c.r, g = c.g, b = c.b;
      if (a < 255) {
        // A partly covered pixel takes the entry nearest to the blended colour.
        const TRGBQuad& q = T.Palette[std::min<int>(row[x], T.PaletteCount - 1)];
        r = int(Lerp(q.rgbRed, std::uint32_t(r), a));
        g = int(Lerp(q.rgbGreen, std::uint32_t(g), a));
        b = int(Lerp(q.rgbBlue, std::uint32_t(b), a));
        row[x] = std::uint8_t(NearestEntry(T.Palette, T.PaletteCount, r, g, b));
      } else {
        // The operation combines palette indices, not colours; painting the same pixel twice with
        // mode 14 brings its old index back.
        row[x] = std::uint8_t(Rop(Mode, std::uint32_t(NearestEntry(T.Palette, T.PaletteCount, r, g, b)), row[x], 0xFF));
      }
      break;
    }
    case ixdl1Bit: {
      // One bit cannot hold a blend, so the pixel is painted from half strength up. This counts
      // the paint's alpha too: a paint with Alpha below 128 leaves such a bitmap unchanged.
      if (a < 128) break;
      std::uint32_t bit = 1;
      if (T.Palette && T.PaletteCount >= 2) bit = std::uint32_t(NearestEntry(T.Palette, 2, c.r, c.g, c.b));
      // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20.
      const std::uint8_t m = std::uint8_t(0x80 >> (x & 7));
      const std::uint32_t d = (row[x >> 3] & m) ? 1 : 0;
      if (Rop(Mode, bit, d, 1)) row[x >> 3] |= m;
      else row[x >> 3] &= std::uint8_t(~m);
      break;
    }
  }
}

// A palette-relative colour (high byte 2) names the palette entry nearest to its RGB,
// which painting picks anyway; system colours are resolved.
TRGB PaintRGB(TColor Color) { return IXColorToRGB((Color >> 24) == 0x02 ? (Color & 0xFFFFFF) : Color); }

// ---- text ----------------------------------------------------------------------------------------------

std::unique_ptr<PangoFontDescription, TFontDescFree> FontDescription(const TIXTextStyle& S) {
  std::unique_ptr<PangoFontDescription, TFontDescFree> d(pango_font_description_new());
  pango_font_description_set_family(d.get(), S.Family.empty() ? "Sans" : S.Family.c_str());
  // An absolute size is in device units, so the screen resolution does not change it. Sizes below
  // one pixel are raised to one.
  pango_font_description_set_absolute_size(d.get(), std::max(1.0, S.PixelSize) * PANGO_SCALE);
  pango_font_description_set_weight(d.get(), S.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d.get(), S.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// Measuring and drawing both build their layout here, so they share the same font settings.
TLayoutPtr MakeLayout(cairo_t* cr, const TIXTextStyle& S, const std::string& Text) {
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, S.AntiAlias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, fo);
  TLayoutPtr layout(pango_cairo_create_layout(cr));
  // The layout's pango context gets the same options as the cairo context, so antialiasing and
  // metric hinting apply to layout as well as drawing.
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), fo);
  cairo_font_options_destroy(fo);
  const auto desc = FontDescription(S);
  pango_layout_set_font_description(layout.get(), desc.get());
  if (S.Underline || S.StrikeOut) {
    // A new attribute covers the whole text by default. The layout takes its own reference to the
    // list, so ours is dropped afterwards.
    PangoAttrList* attrs = pango_attr_list_new();
    if (S.Underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (S.StrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout.get(), Text.c_str(), int(Text.size()));
  return layout;
}

// A context for measuring only.
TContext MeasureContext(TSurface& Keep) {
  // One pixel is enough, because nothing is drawn on this surface.
  Keep.reset(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1));
  return TContext(cairo_create(Keep.get()));
}
}  // namespace

void IXDrawCoverage(const TIXDrawTarget& Target, const TIXDrawMatrix& Matrix, bool AntiAlias,
                    const TIXPathBuilder& Build, const TIXDrawPaint& Paint, const TRect* Clip) {
  if (Target.Width <= 0 || Target.Height <= 0 || !Target.Row || !Build) return;
  // A recording surface without bounds accepts ink anywhere, so the mask can be sized from the
  // real extents and Build runs only once.
  TSurface rec(cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr));
  {
    TContext cr(cairo_create(rec.get()));
    cairo_set_antialias(cr.get(), AntiAlias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_matrix_t m;
    cairo_matrix_init(&m, Matrix.xx, Matrix.yx, Matrix.xy, Matrix.yy, Matrix.x0, Matrix.y0);
    cairo_set_matrix(cr.get(), &m);
    // With an opaque source the recorded alpha is pure coverage; colour and transparency come from
    // Paint later.
    cairo_set_source_rgba(cr.get(), 0, 0, 0, 1);
    Build(cr.get());
  }
  double ex, ey, ew, eh;
  cairo_recording_surface_ink_extents(rec.get(), &ex, &ey, &ew, &eh);
  // Written as a negated test so that NaN extents also leave here, along with drawings that have
  // no ink.
  if (!(ew > 0 && eh > 0)) return;
  // The ink's pixels, kept inside the target and the clip; huge coordinates stay in range.
  double lx = 0, ly = 0, rx = Target.Width, ry = Target.Height;
  if (Clip) {
    lx = std::max(lx, double(Clip->Left));
    ly = std::max(ly, double(Clip->Top));
    rx = std::min(rx, double(Clip->Right));
    ry = std::min(ry, double(Clip->Bottom));
  }
  // Edges round outward so that partly touched pixels are kept: ink from 3.4 to 5.6 takes columns
  // 3 to 5, with x1 = 6 exclusive.
  const int x0 = int(std::max(lx, std::floor(ex))), y0 = int(std::max(ly, std::floor(ey)));
  const int x1 = int(std::min(rx, std::ceil(ex + ew))), y1 = int(std::min(ry, std::ceil(ey + eh)));
  if (x1 <= x0 || y1 <= y0) return;
  const int w = x1 - x0, h = y1 - y0;
  TSurface mask(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  // A mask that cairo cannot create leaves the target unpainted.
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return;
  {
    TContext cr(cairo_create(mask.get()));
    // The offset puts target pixel (x0, y0) at the mask's corner, which is why the loop below adds
    // x0 and y0 back.
    cairo_set_source_surface(cr.get(), rec.get(), -x0, -y0);
    cairo_paint(cr.get());
  }
  // Cairo requires a flush before the pixels are read directly.
  cairo_surface_flush(mask.get());
  const unsigned char* data = cairo_image_surface_get_data(mask.get());
  // Rows may be padded, so they are stepped by the stride and not by w.
  const int stride = cairo_image_surface_get_stride(mask.get());
  const TRGB fore = PaintRGB(Paint.Color), back = PaintRGB(Paint.BackColor);
  for (int y = 0; y < h; ++y) {
    const unsigned char* cov = data + std::size_t(y) * std::size_t(stride);
    std::uint8_t* row = nullptr;
    for (int x = 0; x < w; ++x) {
      const int c = AntiAlias ? cov[x] : (cov[x] >= 128 ? 255 : 0);
      if (c == 0) continue;
      const int px = x0 + x, py = y0 + y;
      const bool onLine = Paint.Hatch < 0 || OnHatch(Paint.Hatch, px, py);
      // Pixels between hatch lines take the back colour with its own alpha; the default BackAlpha
      // of 0 leaves them untouched.
      const int alpha = onLine ? Paint.Alpha : Paint.BackAlpha;
      // Coverage and alpha multiply, rounding down: 128 and 128 give 64. A product below 255
      // becomes 0 and the pixel is skipped.
      const int a = c * alpha / 255;
      if (a == 0) continue;
      // The row is requested at its first painted pixel, so rows without paint are not asked for.
      // A null row is passed over.
      if (!row) row = Target.Row(py);
      if (!row) break;
      PaintPixel(Target, row, px, onLine ? fore : back, a, Paint.Mode);
    }
  }
}

TIXTextStyle IXFontTextStyle(const TFont& Font) {
  TIXTextStyle s;
  s.Family = Font.Name();
  s.Bold = Font.Style() & fsBold;
  s.Italic = Font.Style() & fsItalic;
  s.Underline = Font.Style() & fsUnderline;
  s.StrikeOut = Font.Style() & fsStrikeOut;
  s.AntiAlias = Font.Quality() != fqNonAntialiased && Font.Quality() != fqDraft;
  // A height of 0 keeps the default pixel size of the style.
  const int h = Font.Height();
  if (h < 0) {
    s.PixelSize = -h;
  } else if (h > 0) {
    s.PixelSize = h;
    int w = 0, cell = 0;
    IXMeasureText(s, "Xg", w, cell);
    // Text height grows about linearly with the em size, so one trial measurement at h gives the
    // scale: h = 20 with a measured cell of 25 yields 16.
    if (cell > 0) s.PixelSize = double(h) * h / cell;
  }
  return s;
}

void IXMeasureText(const TIXTextStyle& Style, const std::string& Text, int& Width, int& Height) {
  TSurface keep;
  TContext cr = MeasureContext(keep);
  TLayoutPtr layout = MakeLayout(cr.get(), Style, Text);
  pango_layout_get_pixel_size(layout.get(), &Width, &Height);
}

void IXShowText(cairo_t* cr, const TIXTextStyle& Style, const std::string& Text) {
  TLayoutPtr layout = MakeLayout(cr, Style, Text);
  // Pango places the layout's top-left corner at the current point, so callers position text
  // through the context's transform.
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout.get());
}

int IXUnknownGlyphCount(const TIXTextStyle& Style, const std::string& Text) {
  TSurface keep;
  TContext cr = MeasureContext(keep);
  TLayoutPtr layout = MakeLayout(cr.get(), Style, Text);
  return pango_layout_get_unknown_glyphs_count(layout.get());
}

std::string IXResolvedFontFamily(const TIXTextStyle& Style, const std::string& Text) {
  TSurface keep;
  TContext cr = MeasureContext(keep);
  TLayoutPtr layout = MakeLayout(cr.get(), Style, Text);
  PangoLayoutIter* it = pango_layout_get_iter(layout.get());
  std::string family;
  // The first run of the first line carries the font chosen after fallback. Empty text has no run,
  // and the result stays empty.
  if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it)) {
    std::unique_ptr<PangoFontDescription, TFontDescFree> d(pango_font_describe(run->item->analysis.font));
    // The name belongs to the description, so it is copied before the description is freed.
    if (const char* f = pango_font_description_get_family(d.get())) family = f;
  }
  pango_layout_iter_free(it);
  return family;
}
