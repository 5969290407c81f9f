// TIXBitmap: palette, single-pixel access, fills, storage moves, whole-image tests
// and the display adjustments.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/container/ixturn.h"

// ---- palette -----------------------------------------------------------------------------

TRGB* TIXBitmap::GetPaletteBuffer() { return fRGBPalette.get(); }

// An index outside the palette reads as black, which also covers a bitmap that has no palette.
TRGB TIXBitmap::GetPalette(int index) {
  if (index >= 0 && index < fRGBPaletteLen) return fRGBPalette[std::size_t(index)];
  return TRGB{0, 0, 0};
}

// Indexes outside the palette are ignored. Each accepted change is passed on at once, so a
// platform bitmap's colour table doesn't fall behind.
void TIXBitmap::SetPalette(int index, TRGB Value) {
  if (index < 0 || index >= fRGBPaletteLen) return;
  fRGBPalette[std::size_t(index)] = Value;
  PaletteToTBitmap();
}

int TIXBitmap::GetPaletteLength() { return fRGBPaletteLen; }

void TIXBitmap::CopyPaletteTo(TIXBaseBitmap* Dest) {
  auto* d = dynamic_cast<TIXBitmap*>(Dest);
  // Copying onto itself must stop here, because the next step frees the destination's palette.
  if (!d || d == this) return;
  d->FreePalette();
  // This value stays when the source has no palette; the destination then ends up without one too.
  d->fPaletteUsed = 256;
  if (fRGBPaletteLen > 0 && fRGBPalette) {
    d->fRGBPalette = std::make_unique<TRGB[]>(std::size_t(fRGBPaletteLen));
    std::memcpy(d->fRGBPalette.get(), fRGBPalette.get(), std::size_t(fRGBPaletteLen) * sizeof(TRGB));
    d->fRGBPaletteLen = fRGBPaletteLen;
    d->fPaletteUsed = fPaletteUsed;
    d->PaletteToTBitmap();
  }
}

void TIXBitmap::PaletteToTBitmap() {
  // Other storage kinds have no platform colour table to update, so callers may call this after
  // any palette change.
  if (fLocation != ixTBitmap || fRGBPaletteLen < 1 || !fBitmap) return;
  auto& t = fBitmap->ColorTable();
  for (int i = 0; i < fRGBPaletteLen && std::size_t(i) < t.size(); ++i) {
    const TRGB& c = fRGBPalette[std::size_t(i)];
    t[std::size_t(i)] = TRGBQuad{c.b, c.g, c.r, 0};
  }
}

void TIXBitmap::PaletteFromTBitmap(TBitmap* Bitmap, int Count) {
  // A missing palette is created with 256 entries. The loop stops at the shortest of Count,
  // palette and colour table, and later entries keep their values.
  if (!fRGBPalette) AllocatePalette(256);
  const auto& t = Bitmap->ColorTable();
  for (int i = 0; i < Count && i < fRGBPaletteLen && std::size_t(i) < t.size(); ++i)
    fRGBPalette[std::size_t(i)] = TRGB{t[std::size_t(i)].rgbBlue, t[std::size_t(i)].rgbGreen, t[std::size_t(i)].rgbRed};
}

// ---- typed pixels ----------------------------------------------------------------------------

bool TIXBitmap::GetPixels_ix1g(int x, int y) { return (GetScanLine(y)[x >> 3] & (0x80 >> (x & 7))) != 0; }

// The leftmost pixel is the highest bit: x = 10 lies in byte 1 under mask 0x20. Setting a bit
// never raises fFull, since one pixel says nothing about the rest.
void TIXBitmap::SetPixels_ix1g(int x, int y, bool Value) {
  std::uint8_t* p = GetScanLine(y) + (x >> 3);
  if (Value) {
    *p |= std::uint8_t(0x80 >> (x & 7));
  } else {
    *p &= std::uint8_t(~(0x80 >> (x & 7)));
    fFull = false;
  }
}

// GetSegment takes the row before the column, the reverse of this method's own arguments.
std::uint8_t TIXBitmap::GetPixels_ix8(int x, int y) { return *GetSegment(y, x, 1); }

void TIXBitmap::SetPixels_ix8(int x, int y, std::uint8_t Value) {
  GetScanLine(y)[x] = Value;
  // fFull states that all samples are at their maximum. A pixel write can disprove that but not
  // prove it, so the setters just clear it; Fill and SyncFull can raise it.
  if (Value != 255) fFull = false;
}

std::uint16_t TIXBitmap::GetPixels_ix16g(int x, int y) {
  std::uint16_t v;
  // Copying the bytes avoids reading a 16-bit value through a pointer that may not be aligned for
  // it.
  std::memcpy(&v, GetSegment(y, x, 1), 2);
  return v;
}

void TIXBitmap::SetPixels_ix16g(int x, int y, std::uint16_t Value) {
  std::memcpy(GetScanLine(y) + std::size_t(x) * 2, &Value, 2);
  if (Value != 65535) fFull = false;
}

TRGB TIXBitmap::GetPixels_ix24RGB(int x, int y) {
  TRGB v;
  std::memcpy(&v, GetSegment(y, x, 1), 3);
  return v;
}

void TIXBitmap::SetPixels_ix24RGB(int x, int y, TRGB Value) {
  std::memcpy(GetScanLine(y) + std::size_t(x) * 3, &Value, 3);
  // White needs all three components at 255; one lower component is enough to clear the flag.
  if (Value.r != 255 || Value.g != 255 || Value.b != 255) fFull = false;
}

TRGBA TIXBitmap::GetPixels_ix32RGB(int x, int y) {
  TRGBA v;
  std::memcpy(&v, GetSegment(y, x, 1), 4);
  return v;
}

void TIXBitmap::SetPixels_ix32RGB(int x, int y, TRGBA Value) {
  std::memcpy(GetScanLine(y) + std::size_t(x) * 4, &Value, 4);
  // The fourth byte has no say in this test, though it is stored with the pixel.
  if (Value.r != 255 || Value.g != 255 || Value.b != 255) fFull = false;
}

float TIXBitmap::GetPixels_ix32f(int x, int y) {
  float v;
  std::memcpy(&v, GetSegment(y, x, 1), 4);
  return v;
}

void TIXBitmap::SetPixels_ix32f(int x, int y, float Value) {
  std::memcpy(GetScanLine(y) + std::size_t(x) * 4, &Value, 4);
  // Written as a negation so that NaN clears the flag as well, which a plain "less than 1" test
  // would not do.
  if (!(Value >= 1.0f)) fFull = false;
}

TCMYK TIXBitmap::GetPixels_ixCMYK(int x, int y) {
  TCMYK v;
  std::memcpy(&v, GetSegment(y, x, 1), 4);
  return v;
}

void TIXBitmap::SetPixels_ixCMYK(int x, int y, TCMYK Value) { std::memcpy(GetScanLine(y) + std::size_t(x) * 4, &Value, 4); }

TCIELab TIXBitmap::GetPixels_ixCIELab(int x, int y) {
  TCIELab v;
  std::memcpy(&v, GetSegment(y, x, 1), 3);
  return v;
}

void TIXBitmap::SetPixels_ixCIELab(int x, int y, TCIELab Value) {
  std::memcpy(GetScanLine(y) + std::size_t(x) * 3, &Value, 3);
}

TRGB48 TIXBitmap::GetPixels_ix48RGB(int x, int y) {
  TRGB48 v;
  std::memcpy(&v, GetScanLine(y) + std::size_t(x) * 6, 6);
  return v;
}

void TIXBitmap::SetPixels_ix48RGB(int x, int y, TRGB48 Value) {
  std::memcpy(GetScanLine(y) + std::size_t(x) * 6, &Value, 6);
  if (Value.r != 65535 || Value.g != 65535 || Value.b != 65535) fFull = false;
}

// Writes through this pointer leave fFull as it was, unlike SetPixels_ix24RGB. A caller that
// changes pixels this way must bring the flag up to date itself.
TRGB* TIXBitmap::GetPPixels_ix24RGB(int x, int y) { return reinterpret_cast<TRGB*>(GetScanLine(y) + std::size_t(x) * 3); }
TRGBA* TIXBitmap::GetPPixels_ix32RGB(int x, int y) { return reinterpret_cast<TRGBA*>(GetScanLine(y) + std::size_t(x) * 4); }
TRGB48* TIXBitmap::GetPPixels_ix48RGB(int x, int y) { return reinterpret_cast<TRGB48*>(GetScanLine(y) + std::size_t(x) * 6); }

// ---- generic pixels ------------------------------------------------------------------------------

TRGB TIXBitmap::GetPixels(int x, int y) {
  // Each format is reduced to an 8-bit colour; gray formats repeat their value in all three
  // components, and a bitmap without a format reads as black.
  switch (PixelFormat()) {
    case ix1g: {
      std::uint8_t v = GetPixels_ix1g(x, y) ? 255 : 0;
      return TRGB{v, v, v};
    }
    case ix8p: return GetPalette(GetPixels_ix8(x, y));
    case ix8g: {
      std::uint8_t v = GetPixels_ix8(x, y);
      return TRGB{v, v, v};
    }
    case ix16g: {
      const std::uint8_t v = IXWordTo8(GetPixels_ix16g(x, y));
      return TRGB{v, v, v};
    }
    case ix24RGB: return GetPixels_ix24RGB(x, y);
    case ix32f: {
      // Float samples use 0 to 1 as their range: 1.0 gives 255, and 0.5 gives 127 because 127.5 is
      // truncated.
      auto v = std::uint8_t(IXTruncOr<std::int64_t>(double(GetPixels_ix32f(x, y)) * 255.0, 0) & 0xFF);
      return TRGB{v, v, v};
    }
    case ixCMYK: {
      TRGB r;
      IXConvertCMYKToRGB(GetPixels_ixCMYK(x, y), r);
      return r;
    }
    case ix48RGB: {
      TRGB48 p = GetPixels_ix48RGB(x, y);
      // TRGB is initialised in the order blue, green, red, hence the reversed list.
      return TRGB{IXWordTo8(p.b), IXWordTo8(p.g), IXWordTo8(p.r)};
    }
    case ixCIELab: return IXCIELabToRGB(GetPixels_ixCIELab(x, y));
    case ix32RGB: {
      TRGBA p = GetPixels_ix32RGB(x, y);
      return TRGB{p.b, p.g, p.r};
    }
    default: return TRGB{0, 0, 0};
  }
}

void TIXBitmap::SetPixels(int x, int y, TRGB value) {
  const int k = IXRGBToGray(value);
  switch (PixelFormat()) {
    case ix1g: {
      std::uint8_t* p = GetScanLine(y) + (x >> 3);
      // No brightness threshold is used: a colour with one nonzero component, even (1, 0, 0), sets
      // the bit.
      if (value.r || value.g || value.b) *p |= std::uint8_t(0x80 >> (x & 7));
      else *p &= std::uint8_t(~(0x80 >> (x & 7)));
      break;
    }
    case ix8g: SetPixels_ix8(x, y, std::uint8_t(k)); break;
    // Multiplying by 257 repeats the byte in both halves of the word, so 0 stays 0, 128 becomes
    // 32896 and 255 becomes exactly 65535.
    case ix16g: SetPixels_ix16g(x, y, std::uint16_t(k * 257)); break;
    case ix24RGB: SetPixels_ix24RGB(x, y, value); break;
    case ix32f: SetPixels_ix32f(x, y, float(k / 255.0)); break;
    case ixCMYK: SetPixels_ixCMYK(x, y, IXConvertRGBToCMYK(value)); break;
    case ix48RGB:
      SetPixels_ix48RGB(x, y, TRGB48{std::uint16_t(value.r * 257), std::uint16_t(value.g * 257), std::uint16_t(value.b * 257)});
      break;
    case ixCIELab: SetPixels_ixCIELab(x, y, IXRGBToCIELab(value)); break;
    // The colour has no alpha of its own, so the fourth byte is set to 255 and its former value is
    // lost.
    case ix32RGB: SetPixels_ix32RGB(x, y, TRGBA{value.b, value.g, value.r, 255}); break;
    default: break;  // ix8p: no colour can be stored without a palette search
  }
}

std::uint8_t TIXBitmap::GetAlpha(int x, int y) {
  // A bitmap that is itself a mask answers from its own pixels; otherwise the question goes to the
  // attached channel.
  if (fIsAlpha) return GetPixels_ix8(x, y);
  return GetAlphaChannel()->GetPixels_ix8(x, y);
}

void TIXBitmap::SetAlpha(int x, int y, std::uint8_t Value) {
  if (fIsAlpha) SetPixels_ix8(x, y, Value);
  else GetAlphaChannel()->SetPixels_ix8(x, y, Value);
  // The image's own flag is cleared too, even when the value went to the attached channel: one
  // pixel below 255 means the picture is no longer fully opaque.
  if (Value < 255) fFull = false;
}

// ---- fills -------------------------------------------------------------------------------------

namespace {
template <class T>
void FillRow(std::uint8_t* row, int from, int count, const T& v) {
  // The offset counts pixels of type T, not bytes, so T must be exactly as large as one stored
  // pixel. Copying with memcpy avoids typed writes to unaligned rows.
  T* p = reinterpret_cast<T*>(row) + from;
  for (int i = 0; i < count; ++i) std::memcpy(p + i, &v, sizeof(T));
}
}  // namespace

void TIXBitmap::Fill(double Value) {
  const TIXPixelFormat pf = PixelFormat();
  if (pf == ixnull) return;
  const TIXDataAccess saved = fAccess;
  // Most formats overwrite whole rows, so old contents need not be read. The caller's access mode
  // is put back at the end, which is why the cases leave with break and not return.
  fAccess = ixdWrite;
  const auto v64 = IXTruncOr<std::int64_t>(Value, 0);
  // The low 32 bits serve two readings: a raw sample for the gray and palette formats, and a
  // TColor for the colour formats.
  const auto v = std::uint32_t(v64);
  const TRGB c = IXColorToRGB(TColor(v));
  const bool white = c.r == 255 && c.g == 255 && c.b == 255;
  const int w = Width(), h = Height();
  const auto rl = std::size_t(RowLen());
  switch (pf) {
    case ix1g:
      // Whole rows are set, padding included; a nonzero value turns all bits on.
      for (int y = 0; y < h; ++y) std::memset(GetScanLine(y), v != 0 ? 255 : 0, rl);
      fFull = v != 0;
      break;
    case ix8p:
    case ix8g:
      for (int y = 0; y < h; ++y) std::memset(GetScanLine(y), int(v & 0xFF), rl);
      // The untruncated number is compared, not the stored byte: 511 also writes bytes of 255 but
      // leaves the flag false.
      fFull = v64 == 255;
      break;
    case ix16g: {
      auto s = std::uint16_t(v & 0xFFFF);
      for (int y = 0; y < h; ++y) FillRow(GetScanLine(y), 0, w, s);
      fFull = v64 == 65535;
      break;
    }
    case ix24RGB: {
      if (h == 0) break;
      // One finished row is built and copied to all others, which also gives the padding a fixed
      // value of 0.
      std::vector<std::uint8_t> row(rl, 0);
      FillRow(row.data(), 0, w, c);
      for (int y = 0; y < h; ++y) std::memcpy(GetScanLine(y), row.data(), rl);
      fFull = white;
      break;
    }
    case ix32f: {
      // The float format takes Value itself, so fractions such as 0.5 survive here.
      auto f = float(Value);
      for (int y = 0; y < h; ++y) FillRow(GetScanLine(y), 0, w, f);
      fFull = Value == 1.0;
      break;
    }
    case ixCMYK: {
      TCMYK k = IXConvertRGBToCMYK(c);
      for (int y = 0; y < h; ++y) FillRow(GetScanLine(y), 0, w, k);
      fFull = white;
      break;
    }
    case ix48RGB: {
      TRGB48 p{std::uint16_t(c.r * 257), std::uint16_t(c.g * 257), std::uint16_t(c.b * 257)};
      for (int y = 0; y < h; ++y) FillRow(GetScanLine(y), 0, w, p);
      fFull = white;
      break;
    }
    case ixCIELab: {
      TCIELab l = IXRGBToCIELab(c);
      for (int y = 0; y < h; ++y) FillRow(GetScanLine(y), 0, w, l);
      fFull = white;
      break;
    }
    case ix32RGB: {
      // The fourth byte keeps its value, so file-backed rows must be read first.
      fAccess = ixdRead | ixdWrite;
      for (int y = 0; y < h; ++y) {
        std::uint8_t* p = GetScanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
          p[0] = c.b;
          p[1] = c.g;
          p[2] = c.r;
        }
      }
      fFull = white;
      break;
    }
    default: break;
  }
  fAccess = saved;
}

void TIXBitmap::FillRect(int x1, int y1, int x2, int y2, double Value) {
  const TIXPixelFormat pf = PixelFormat();
  // Both corners are inclusive and are clipped to the image: x1 = -5 with x2 = 3 becomes 0 to 3,
  // so n is 4. Reversed corners or a rectangle wholly outside leave nothing to fill.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, Width() - 1);
  y2 = std::min(y2, Height() - 1);
  if (y2 < y1 || x2 < x1 || pf == ixnull) return;
  const auto v64 = IXTruncOr<std::int64_t>(Value, 0);
  const auto v = std::uint32_t(v64);
  const TRGB c = IXColorToRGB(TColor(v));
  const int n = x2 - x1 + 1;
  for (int y = y1; y <= y2; ++y) {
    // One-bit rows are set pixel by pixel, since the rectangle may begin or end inside a byte
    // whose other pixels must stay.
    if (pf == ix1g) {
      std::uint8_t* row = GetScanLine(y);
      for (int x = x1; x <= x2; ++x) {
        if (v != 0) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        else row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
      }
      continue;
    }
    // The segment begins at x1, so the fills below count from 0 and not from x1.
    std::uint8_t* seg = GetSegment(y, x1, n);
    switch (pf) {
      case ix8p:
      case ix8g: std::memset(seg, int(v & 0xFF), std::size_t(n)); break;
      case ix16g: FillRow(seg, 0, n, std::uint16_t(v & 0xFFFF)); break;
      case ix32f: FillRow(seg, 0, n, float(v64)); break;
      case ix24RGB: FillRow(seg, 0, n, c); break;
      case ix32RGB:
        // The fourth byte is skipped, as in Fill, so stored alpha values survive.
        for (int i = 0; i < n; ++i) {
          seg[i * 4] = c.b;
          seg[i * 4 + 1] = c.g;
          seg[i * 4 + 2] = c.r;
        }
        break;
      case ixCMYK: FillRow(seg, 0, n, IXConvertRGBToCMYK(c)); break;
      case ix48RGB:
        FillRow(seg, 0, n, TRGB48{std::uint16_t(c.r * 257), std::uint16_t(c.g * 257), std::uint16_t(c.b * 257)});
        break;
      case ixCIELab: FillRow(seg, 0, n, IXRGBToCIELab(c)); break;
      default: break;
    }
  }
  // On a mask a fill can either break or complete the all-255 state, so the flag is worked out
  // again from the pixels.
  if (fIsAlpha && (pf == ix8p || pf == ix8g)) SyncFull();
}

// ---- storage kind and row order ------------------------------------------------------------------------

bool TIXBitmap::SetLocation(TIXLocation Value) {
  if (Value == fLocation) return true;
  fFullReallocate = true;
  TIXBitmap temp;
  // The old image is parked in temp until the new storage is known to work, so both early exits
  // below can hand it back.
  SwitchTo(&temp);
  fLocation = Value;
  Allocate(temp.fWidth, temp.fHeight, temp.fPixelFormat);
  if (IsEmpty() && !temp.IsEmpty()) {
    // The new storage could not be had: the image stays where it was, whole.
    temp.SwitchTo(this);
    return false;
  }
  if (!IsEmpty() && fLocation == temp.fLocation) {
    // The size rules kept the storage kind: take the old image back unchanged.
    temp.SwitchTo(this);
    return true;
  }
  if (!IsEmpty()) {
    const int h = fHeight;
    // The storage kinds may pad rows differently, so just the bytes common to both are copied.
    const auto n = std::size_t(std::min(fRowLen, temp.fRowLen));
    temp.fAccess = ixdRead;
    const TIXDataAccess saved = fAccess;
    fAccess = ixdWrite;
    for (int i = 0; i < h; ++i) std::memcpy(GetScanLine(i), temp.GetScanLine(i), n);
    // Rows written to a file-backed image are released before the caller's access mode returns, so
    // none stay mapped under the write mode.
    if (fLocation == ixFile) UnmapRows();
    fAccess = saved;
    for (int i = 0; i < fRGBPaletteLen && i < temp.fRGBPaletteLen; ++i) fRGBPalette[std::size_t(i)] = temp.fRGBPalette[std::size_t(i)];
    PaletteToTBitmap();
  }
  fIsAlpha = temp.fIsAlpha;
  // The alpha channel is handed over as it is, without being converted to the new storage kind. An
  // empty bitmap also gets here, having changed little more than its location.
  fAlphaChannel = std::move(temp.fAlphaChannel);
  return true;
}

void TIXBitmap::SetOrigin(TIXBitmapOrigin Value) {
  if (Value == fOrigin) return;
  // Flip the stored rows (the alpha channel keeps its own rows, so it stays aligned),
  // then read them in the other order: the picture is unchanged.
  std::unique_ptr<TIXBitmap> alpha = std::move(fAlphaChannel);
  IXFlipBitmap(this, fdVertical);
  fAlphaChannel = std::move(alpha);
  fOrigin = Value;
  AdjustCanvasOrientation();
}

// ---- display adjustments and whole-image tests ----------------------------------------------------------

int TIXBitmap::GetChannelOffset(int idx) const { return (idx >= 0 && idx <= 3) ? fChannelOffset[idx] : 0; }

void TIXBitmap::SetChannelOffset(int idx, int value) {
  if (idx >= 0 && idx <= 3) fChannelOffset[idx] = value;
  // The flag is derived from all four entries each time, so setting the last nonzero offset back
  // to 0 turns it off. Entries 0, 1 and 2 are red, green and blue; an index outside 0 to 3 changes
  // nothing.
  fEnableChannelOffset = fChannelOffset[0] || fChannelOffset[1] || fChannelOffset[2] || fChannelOffset[3];
}

void TIXBitmap::SyncFull() {
  const int h = Height();
  // The row length is taken with 8-bit alignment to leave padding out: 5 pixels of 24 bits give 15
  // bytes, even if the stored row has 16. Padding bytes would otherwise spoil the result.
  const auto n = std::size_t(IXCalcRowLen(Width(), BitCount(), 8));
  // Starts from true and is disproved by the first byte below 255, which ends both loops. An image
  // with no rows therefore counts as full.
  fFull = true;
  for (int y = 0; y < h && fFull; ++y) {
    const std::uint8_t* p = GetScanLine(y);
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != 255) {
        fFull = false;
        break;
      }
  }
}

bool TIXBitmap::IsAllBlack() {
  const int h = Height();
  // Padding is left out here as in SyncFull. The test looks at stored bytes, not colours, so for
  // ix8p it means that all indexes are 0.
  const auto n = std::size_t(IXCalcRowLen(Width(), BitCount(), 8));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = GetScanLine(y);
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] != 0) return false;
  }
  return true;
}

bool TIXBitmap::IsGrayScale() {
  const TIXPixelFormat pf = PixelFormat();
  const int w = Width(), h = Height();
  switch (pf) {
    case ix8p:
      // The palette alone decides: a coloured entry gives false even if no pixel uses it, and the
      // pixels need not be read.
      for (int i = 0; i < fRGBPaletteLen; ++i) {
        const TRGB& c = fRGBPalette[std::size_t(i)];
        if (c.r != c.g || c.g != c.b) return false;
      }
      return true;
    case ix24RGB:
    case ix32RGB: {
      // The step passes over the fourth byte of ix32RGB, so alpha doesn't affect the answer.
      const int step = pf == ix24RGB ? 3 : 4;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = GetScanLine(y);
        for (int x = 0; x < w; ++x, p += step)
          if (p[0] != p[1] || p[1] != p[2]) return false;
      }
      return true;
    }
    case ix48RGB:
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* p = GetScanLine(y);
        for (int x = 0; x < w; ++x) {
          TRGB48 v;
          std::memcpy(&v, p + std::size_t(x) * 6, 6);
          if (v.r != v.g || v.g != v.b) return false;
        }
      }
      return true;
    default: return true;
  }
}

void TIXBitmap::AutoCalcBWValues() {
  const TIXPixelFormat pf = PixelFormat();
  const int w = Width(), h = Height();
  double lo, hi;
  switch (pf) {
    case ix8g:
    // The limits start crossed over so that the first sample replaces both. Samples from 40 to 200
    // end as lo = 40 and hi = 200, ready for StretchValues.
    case ix24RGB: lo = 255; hi = -255; break;
    case ix16g: lo = 65535; hi = -65535; break;
    case ix32f: lo = 100000000; hi = -100000000; break;
    default: return;
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = GetScanLine(y);
    if (pf == ix8g || pf == ix24RGB) {
      // All three channels of ix24RGB share one range, so a later stretch treats them alike and
      // gray pixels stay gray.
      const int n = pf == ix8g ? w : w * 3;
      for (int i = 0; i < n; ++i) {
        lo = std::min<double>(lo, p[i]);
        hi = std::max<double>(hi, p[i]);
      }
    } else if (pf == ix16g) {
      for (int x = 0; x < w; ++x) {
        std::uint16_t s;
        std::memcpy(&s, p + std::size_t(x) * 2, 2);
        lo = std::min<double>(lo, s);
        hi = std::max<double>(hi, s);
      }
    } else {
      for (int x = 0; x < w; ++x) {
        float s;
        std::memcpy(&s, p + std::size_t(x) * 4, 4);
        // A NaN sample fails both comparisons and leaves lo and hi unchanged.
        lo = std::min<double>(lo, s);
        hi = std::max<double>(hi, s);
      }
    }
  }
  fBlackValue = lo;
  fWhiteValue = hi;
}

void TIXBitmap::StretchValues() {
  const double d = fWhiteValue - fBlackValue;
  // Equal limits give no range to stretch and would divide by zero. Since both are reset to 0 at
  // the end, a second call stops here too.
  if (d == 0) return;
  const TIXPixelFormat pf = PixelFormat();
  const int w = Width(), h = Height();
  // The values may come from float samples of any size.
  const auto b = IXTruncClamp<std::int64_t>(fBlackValue), wv = IXTruncClamp<std::int64_t>(fWhiteValue);
  auto stretch = [&](std::int64_t s, double range) {
    // The limits are ordered first because std::clamp needs low before high, while black may lie
    // above white; d is then negative and the result is inverted. With black 50 and white 200,
    // sample 125 becomes 75 / 150 * 255, truncated to 127.
    s = std::clamp(s, std::min(b, wv), std::max(b, wv));
    return IXTruncClamp<std::int64_t>((double(s) - double(b)) / d * range);
  };
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = GetScanLine(y);
    switch (pf) {
      case ix8g:
      case ix24RGB: {
        const int n = pf == ix8g ? w : w * 3;
        for (int i = 0; i < n; ++i) p[i] = std::uint8_t(stretch(p[i], 255));
        break;
      }
      case ix16g:
        for (int x = 0; x < w; ++x) {
          std::uint16_t s;
          std::memcpy(&s, p + std::size_t(x) * 2, 2);
          s = std::uint16_t(stretch(s, 65535));
          std::memcpy(p + std::size_t(x) * 2, &s, 2);
        }
        break;
      case ix32f:
        for (int x = 0; x < w; ++x) {
          float s;
          std::memcpy(&s, p + std::size_t(x) * 4, 4);
          // Float samples use the limits with their fractions and end between 0 and 1, so no range
          // factor is needed.
          double v = std::clamp<double>(s, std::min(fBlackValue, fWhiteValue), std::max(fBlackValue, fWhiteValue));
          s = float((v - fBlackValue) / d);
          std::memcpy(p + std::size_t(x) * 4, &s, 4);
        }
        break;
      default: break;
    }
  }
  fBlackValue = 0;
  fWhiteValue = 0;
}

double IXContrastFactor(int Contrast) {
  // Both branches meet at factor 1 for contrast 0. Positive values grow evenly, 10 giving 2.0;
  // negative ones fall by a square root, -25 giving 0.5 and -100 giving 0, which flattens the
  // picture to mid-gray.
  return Contrast >= 0 ? Contrast / 10.0 + 1.0 : 1.0 - std::sqrt(double(-Contrast)) / 10.0;
}

void TIXBitmap::FixContrast() {
  const TIXPixelFormat pf = PixelFormat();
  const int w = Width(), h = Height();
  const double f = IXContrastFactor(fContrast);
  if (pf == ix24RGB || pf == ix32RGB) {
    // The factor is held as a 16-bit fixed-point number so the byte loop works in integers; 64
    // bits leave ample room for the product.
    const auto A = std::int64_t(std::trunc(f * 65536));
    const int step = pf == ix24RGB ? 3 : 4;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* p = GetScanLine(y);
      // Samples spread around 128. At factor 2, 150 becomes 172 and 100 becomes 72, while 20 would
      // become -88 and is clamped to 0, so the change can't be undone exactly.
      for (int x = 0; x < w; ++x, p += step)
        for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(IXClampByte(int((p[c] - 128) * A / 65536 + 128)));
    }
  } else if (pf == ix48RGB) {
    for (int y = 0; y < h; ++y) {
      std::uint8_t* p = GetScanLine(y);
      for (int i = 0; i < w * 3; ++i) {
        std::uint16_t s;
        std::memcpy(&s, p + std::size_t(i) * 2, 2);
        // The same spread around the middle of the 16-bit range: at factor 0.5, 40000 becomes
        // 36384.
        s = IXClampWord(int(std::trunc(f * (s - 32768) + 32768)));
        std::memcpy(p + std::size_t(i) * 2, &s, 2);
      }
    }
  }
  // The contrast now lives in the pixels, so the setting is cleared; otherwise a second call would
  // apply it again.
  fContrast = 0;
}

void TIXBitmap::FixChannelOffset() {
  const TIXPixelFormat pf = PixelFormat();
  const int w = Width(), h = Height();
  // Memory order is b, g, r for the 8-bit formats and r, g, b for ix48RGB.
  if (pf == ix24RGB || pf == ix32RGB) {
    const int step = pf == ix24RGB ? 3 : 4;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* p = GetScanLine(y);
      for (int x = 0; x < w; ++x, p += step) {
        // Offset 0 belongs to red, which is byte 2 in memory. Sums are clamped, not wrapped: 250
        // plus 20 stays at 255.
        p[2] = std::uint8_t(IXClampByte(p[2] + fChannelOffset[0]));
        p[1] = std::uint8_t(IXClampByte(p[1] + fChannelOffset[1]));
        p[0] = std::uint8_t(IXClampByte(p[0] + fChannelOffset[2]));
      }
    }
  } else if (pf == ix48RGB) {
    for (int y = 0; y < h; ++y) {
      std::uint8_t* p = GetScanLine(y);
      for (int x = 0; x < w; ++x) {
        TRGB48 v;
        std::memcpy(&v, p + std::size_t(x) * 6, 6);
        // The 16-bit samples get the offset unscaled, so a given number shifts them far less,
        // relative to their range, than it shifts 8-bit samples.
        v.r = IXClampWord(v.r + fChannelOffset[0]);
        v.g = IXClampWord(v.g + fChannelOffset[1]);
        v.b = IXClampWord(v.b + fChannelOffset[2]);
        std::memcpy(p + std::size_t(x) * 6, &v, 6);
      }
    }
  }
  // Cleared once they are in the pixels, so that a repeated call doesn't shift the colours twice.
  for (int& o : fChannelOffset) o = 0;
}

void TIXBitmap::SynchronizeRGBA(bool RGBAtoAlpha) {
  if (PixelFormat() != ix32RGB) return;
  const int w = Width(), h = Height();
  TIXBitmap* a = GetAlphaChannel();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* p = GetScanLine(y);
    std::uint8_t* q = a->GetScanLine(y);
    for (int x = 0; x < w; ++x) {
      // True copies the fourth byte of each pixel into the alpha channel, false copies the other
      // way. Colour bytes are untouched, and the channel's rows must be at least as wide as the
      // image.
      if (RGBAtoAlpha) q[x] = p[x * 4 + 3];
      else p[x * 4 + 3] = q[x];
    }
  }
  // The mask was written through raw row pointers, which bypass its fFull flag, so the flag is
  // worked out anew. The other direction leaves the mask as it was.
  if (RGBAtoAlpha) a->SyncFull();
}
