// TIXBitmap: copies between images, the conversion between pixel formats, rectangle
// copies and the exchange with platform bitmaps, DIB bitmaps and caller buffers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixdib.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/container/ixbitmapcopy.h"
#include "imaging/container/ixbitrows.h"
#include "imaging/container/ixpackeddib.h"
#include "imaging/container/ixquantizer.h"

namespace {
// Truncation toward zero of a real, kept to its low bits; non-finite and huge values give 0.
inline std::int64_t TruncI(double v) { return IXTruncOr<std::int64_t>(v, 0); }

// The table holds each value from 0 to 63 once. A pixel turns white when its entry is below the
// gray level divided by 4, so level 32 whitens the 32 cells holding 0 to 31, spread evenly over
// the 8 by 8 tile. The first index is x & 7 and the second is y & 7.
const int kOrdered[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                            {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                            {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                            {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// The leftmost pixel sits in the top bit of a byte: x = 10 gives byte 1 and mask 0x20. The other
// seven bits are kept, so the row must be readable as well as writable.
inline void PutBit(std::uint8_t* row, int x, bool white) {
  if (white) row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
  else row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
}
inline bool GetBit(const std::uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }
// Going through memcpy lets a sample be read at any byte address without breaking alignment or
// aliasing rules. The value is taken in the byte order of the machine.
inline std::uint16_t Rd16(const std::uint8_t* p) { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void Wr16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
inline float RdF(const std::uint8_t* p) { float v; std::memcpy(&v, p, 4); return v; }
inline void WrF(std::uint8_t* p, float v) { std::memcpy(p, &v, 4); }
// Red goes first here, while ix24RGB and ix32RGB pixels keep blue first. Converting between them
// therefore has to swap channels and cannot just widen bytes in place.
inline void Wr48(std::uint8_t* p, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  Wr16(p, r);
  Wr16(p + 2, g);
  Wr16(p + 4, b);
}
// Multiplying by 257 widens 0..255 to exactly 0..65535, and the weights 212, 713 and 75 add up to
// 1000. The largest sum is 65535 * 1000, which fits in 32 unsigned bits. These weights are fixed,
// unlike the configurable ones used for 8-bit gray.
inline std::uint16_t Gray16(unsigned r, unsigned g, unsigned b) {
  return std::uint16_t((r * 257u * 212u + g * 257u * 713u + b * 257u * 75u) / 1000u);
}
// The weights add up to 1, so dividing by 255 gives a sample between 0 for black and 1 for white.
inline float GrayF(int r, int g, int b) { return float((r * 0.2126 + g * 0.7152 + b * 0.0722) / 255.0); }

// Pairs that go through an ix24RGB copy of the source first.
bool ViaRGB24(TIXPixelFormat s, TIXPixelFormat d, TIXDitherMethod dither) {
  switch (s) {
    case ix1g:
    case ix8p:
    case ix8g:
    case ix16g:
    case ix32f: return d == ixCMYK || d == ixCIELab;
    // This false ends the detour: CopyAndConvertFormat calls itself once its source is ix24RGB,
    // and a true here would make it recurse without end.
    case ix24RGB: return false;
    case ixCMYK:
    case ixCIELab: return d != ix24RGB && d != ix32RGB;
    // The ix1g case depends on the dither method: thresholding takes the detour, other methods are
    // dithered straight from the 48-bit samples.
    case ix48RGB: return d == ix8p || d == ixCMYK || d == ixCIELab || (d == ix1g && dither == ixThreshold);
    case ix32RGB: return d != ix24RGB;
    default: return false;
  }
}
}  // namespace

// ---- Assign and AssignImage ---------------------------------------------------------------------------

void TIXBitmap::ReshapeTBitmap(int AWidth, int AHeight, TIXPixelFormat AFormat) {
  // Creates an owned bitmap only when none is attached; an attached one is reshaped in place, so
  // whoever else holds it sees the new size and format.
  if (!fBitmap) {
    fOwnedBitmap = std::make_unique<TBitmap>();
    fBitmap = fOwnedBitmap.get();
  }
  fWidth = AWidth;
  fHeight = AHeight;
  fPixelFormat = AFormat;
  // The format is switched while the bitmap is a single pixel, so there is no full-size image to
  // carry through the change. The real size follows once the format is set.
  fBitmap->SetSize(1, 1);
  switch (AFormat) {
    case ix1g: fBitmap->SetPixelFormat(pf1bit); break;
    case ix8p:
    case ix8g: fBitmap->SetPixelFormat(pf8bit); break;
    case ix24RGB: fBitmap->SetPixelFormat(pf24bit); break;
    case ix32RGB: fBitmap->SetPixelFormat(pf32bit); break;
    default: break;
  }
  fBitmap->SetSize(AWidth, AHeight);
  // An 8-bit platform bitmap shows its samples through a color table, so ix8g needs a gray one for
  // a sample to appear as its own gray level.
  if (AFormat == ix8g) IXSetBitmapGrayPalette(fBitmap);
  fBitCount = IXPixelFormatBitCount[AFormat];
  fChannelCount = IXPixelFormatChannelCount[AFormat];
  fRowLen = fBitmap->RowLen();
  fIXCanvas.reset();
  // Comes last because the row addresses depend on the size, format and row length settled above.
  BuildScanlineTable();
}

// Copies the pixel rows of a source of the same size and format: file to file
// in one block when both are stored alike, else row by row.
void TIXBitmap::CopyRowsFrom(TIXBitmap* Source) {
  if (IsEmpty()) return;
  // Both access modes are set for the copy and put back at the end, so the caller finds the two
  // images in the modes they had.
  const TIXDataAccess sa = Source->fAccess, da = fAccess;
  Source->fAccess = ixdRead;
  fAccess = ixdWrite;
  // The block copy moves bytes as they are stored, so it is right only when both files use the
  // same row length and the same row order. A virtual source also has to take the row path.
  if (fLocation == ixFile && Source->fLocation == ixFile && fRowLen == Source->fRowLen &&
      fOrigin == Source->fOrigin && !Source->IsVirtual()) {
    // Rows still mapped on either side are released before the files are copied as a whole.
    Source->UnmapRows();
    UnmapRows();
    Source->fmemmap->CopyTo(fmemmap.get(), 0, fRowLen * fHeight);
  } else {
    // Row lengths can differ through alignment, for example 30 bytes of pixels against the same
    // row padded to 32. Taking the smaller one stays inside both rows.
    const auto n = std::size_t(std::min(fRowLen, Source->RowLen()));
    for (int i = 0; i < fHeight; ++i) {
      const std::uint8_t* s = Source->GetScanLine(i);
      std::uint8_t* d = GetScanLine(i);
      if (s && d) std::memcpy(d, s, n);
    }
    UnmapRows();
    Source->UnmapRows();
  }
  Source->fAccess = sa;
  fAccess = da;
}

// Makes this image a full copy: storage is rebuilt in the shape of the source, then pixels, alpha
// channel, palette and display settings follow. The location of the storage stays that of this
// image. A null source, one of another class or the image itself is ignored.
void TIXBitmap::Assign(TIXBaseBitmap* SourceBase) {
  auto* Source = dynamic_cast<TIXBitmap*>(SourceBase);
  if (!Source || Source == this) return;
  fFullReallocate = true;
  fOrigin = Source->fOrigin;  // rows below are copied in storage order, so the order goes first
  if (fLocation == ixTBitmap) {
    if (Source->IsEmpty()) return;
    fBitAlignment = Source->fBitAlignment;
    ReshapeTBitmap(Source->Width(), Source->Height(), Source->PixelFormat());
    fFull = Source->fFull;
  } else {
    FreeImage(true);
    fWidth = Source->Width();
    fHeight = Source->Height();
    fPixelFormat = Source->PixelFormat();
    fFull = Source->fFull;
    fBitAlignment = Source->fBitAlignment;
    // When allocation fails the size is set to zero, so the image does not announce rows it has no
    // storage for.
    if (!AllocateImage()) {
      fWidth = fHeight = 0;
      fRowLen = 0;
    } else {
      // Set again after the allocation, so that the value of the source stands whatever
      // AllocateImage did to the flag.
      fFull = Source->fFull;
    }
  }
  CopyRowsFrom(Source);
  // An image that serves as an alpha channel gets none of its own. The channel is copied by this
  // same method, and this test keeps the copying from nesting further. When the source has no
  // channel, an old one here is dropped.
  if (!fIsAlpha) {
    if (Source->fAlphaChannel) GetAlphaChannel()->Assign(Source->fAlphaChannel.get());
    else RemoveAlphaChannel(false);
  }
  Source->CopyPaletteTo(this);
  fDefaultDitherMethod = Source->fDefaultDitherMethod;
  fBlackValue = Source->fBlackValue;
  fWhiteValue = Source->fWhiteValue;
  for (int i = 0; i < 4; ++i) fChannelOffset[i] = Source->fChannelOffset[i];
  fEnableChannelOffset = Source->fEnableChannelOffset;
  fContrast = Source->fContrast;
}

// Takes over size, format, pixels and palette only. Unlike Assign it leaves the row order,
// alignment, alpha channel, dither method and display points of this image as they are. An empty
// source changes nothing.
void TIXBitmap::AssignImage(TIXBitmap* Source) {
  if (!Source || Source == this || Source->IsEmpty()) return;
  fFullReallocate = true;
  if (fLocation == ixTBitmap) {
    ReshapeTBitmap(Source->Width(), Source->Height(), Source->PixelFormat());
    fFull = false;
  } else {
    FreeImage(false);
    fWidth = Source->Width();
    fHeight = Source->Height();
    fPixelFormat = Source->PixelFormat();
    fFull = false;
    if (!AllocateImage()) {
      fWidth = fHeight = 0;
      fRowLen = 0;
    }
  }
  CopyRowsFrom(Source);
  // The palette is needed as much as the rows: ix8p pixels are only indices into it.
  Source->CopyPaletteTo(this);
}

// ---- pixel-format conversion ------------------------------------------------------------------------------

void TIXBitmap::SetPixelFormat(TIXPixelFormat Value) {
  if (Value == PixelFormat()) return;
  ConvertToPixelFormat(Value);
}

// Memory and file images hand their content to a temporary, allocate storage in the new format and
// convert back from the temporary. Platform-bitmap storage is converted through the bitmap itself,
// and the fields derived from the format are then refreshed.
void TIXBitmap::ConvertToPixelFormat(TIXPixelFormat Value) {
  if (fLocation == ixMemory || fLocation == ixFile) {
    TIXBitmap temp;
    SwitchTo(&temp);
    // The size is read back from temp because it now holds the image. AllocateImage works from
    // these fields, so size and format must be set before it is called.
    fWidth = temp.fWidth;
    fHeight = temp.fHeight;
    fPixelFormat = Value;
    // The old pixels now belong to temp and go away with it, so after a failed allocation this
    // image is left empty instead of keeping its former content.
    if (!AllocateImage()) {
      fWidth = fHeight = 0;
      fRowLen = 0;
      fFullReallocate = true;
      return;
    }
    fFullReallocate = false;
    // A temporary without a format has no pixels to convert; the fresh storage is then the whole
    // result.
    if (temp.fPixelFormat != ixnull) CopyAndConvertFormat(&temp);
    return;
  }
  // Platform-bitmap storage.
  if (fBitmap && !fBitmap->Empty()) {
    const TPixelFormat bpf = fBitmap->PixelFormat();
    if (bpf == pf1bit && Value == ix24RGB) {
      // The bitmap is both source and target of this conversion, so the 1-bit pixels are read from
      // a clone while the original is rewritten as 24-bit.
      std::unique_ptr<TBitmap> copy = IXCloneTBitmap(fBitmap);
      IXConvertTBitmap1To24(copy.get(), fBitmap);
    } else if (bpf == pf24bit && Value == ix1g) {
      TIXBitmap wrap;
      wrap.AssignImage(this);
      // Only ixOrdered selects ordered dithering here; each other dither method ends in
      // thresholding.
      if (fDefaultDitherMethod == ixOrdered) IXConvertToBWOrdered(&wrap);
      else IXConvertToBWThreshold(&wrap, -1);
      AssignImage(&wrap);
    } else if (bpf == pf24bit && Value == ix8g) {
      // The gray conversion runs on a separate image. AssignImage then brings the result back and,
      // through ReshapeTBitmap, gives the platform bitmap its 8-bit format and gray color table.
      TIXBitmap temp;
      temp.AssignImage(this);
      temp.SetPixelFormat(ix8g);
      AssignImage(&temp);
    }
  } else if (fBitmap) {
    if (Value == ix1g) fBitmap->SetPixelFormat(pf1bit);
    else if (Value == ix24RGB) fBitmap->SetPixelFormat(pf24bit);
  }
  fPixelFormat = Value;
  fBitCount = IXPixelFormatBitCount[Value];
  fChannelCount = IXPixelFormatChannelCount[Value];
  // With a bitmap attached its own row length counts; without one the length is computed from
  // width, bit count and alignment. The scanline table is rebuilt from it afterwards.
  fRowLen = fBitmap ? fBitmap->RowLen() : IXCalcRowLen(fWidth, fBitCount, fBitAlignment);
  BuildScanlineTable();
}

// Fills this image, already allocated in its target format, from a source of the same size. Pairs
// without a direct conversion pass through ix24RGB. A size mismatch or platform-bitmap storage on
// this side makes the call do nothing.
void TIXBitmap::CopyAndConvertFormat(TIXBitmap* Source) {
  if (!Source || Source == this) return;
  if (Width() != Source->Width() || Height() != Source->Height() || fLocation == ixTBitmap) return;
  const TIXPixelFormat sp = Source->PixelFormat(), dp = PixelFormat();
  if (sp != ixnull && sp != dp) {
    if (ViaRGB24(sp, dp, fDefaultDitherMethod)) {
      // This converts the source itself, not a copy, so the caller's image stays ix24RGB
      // afterwards. ConvertToPixelFormat can accept that because it passes its own temporary.
      Source->SetPixelFormat(ix24RGB);
      if (Source->PixelFormat() != ix24RGB) return;  // the source could not be converted
      // The nested call goes no deeper, since ViaRGB24 is false for an ix24RGB source. It also
      // handles the alpha channel and palette, hence the return right after it.
      CopyAndConvertFormat(Source);
      return;
    }
    ConvertRows(Source);
  }
  if (Source->fAlphaChannel && !fIsAlpha) GetAlphaChannel()->Assign(Source->fAlphaChannel.get());
  PaletteToTBitmap();
}

// Row-by-row conversion of every direct pair.
void TIXBitmap::ConvertRows(TIXBitmap* Source) {
  const TIXPixelFormat sp = Source->PixelFormat(), dp = PixelFormat();
  const int w = Width(), h = Height();
  const TIXImageGlobalSettings* gs = IXGetGlobalSettings();
  const int cr = gs->RedToGrayCoef(), cg = gs->GreenToGrayCoef(), cb = gs->BlueToGrayCoef();
  // The coefficients are percentages and the division truncates. With 30, 59 and 11, the color
  // 200, 100, 50 gives 12450 / 100 = 124. White stays at 255 only if the three add up to 100.
  auto gray = [&](int r, int g, int b) { return (r * cr + g * cg + b * cb) / 100; };

  // Thresholding is finished here, so the ix1g branches in the row loop below serve only the other
  // dither methods, all by the ordered table.
  if (dp == ix1g && fDefaultDitherMethod == ixThreshold) {
    IXThresholdToBW(Source, this, -1, nullptr);
    return;
  }
  // The palette is set before the rows because the loop below only writes indices: 0 and 1 for a
  // 1-bit source, the gray level itself for gray sources.
  if (dp == ix8p) {
    if (sp == ix1g) {
      fRGBPalette[0] = TRGB{0, 0, 0};
      fRGBPalette[1] = TRGB{255, 255, 255};
    } else if (sp == ix8g || sp == ix16g || sp == ix32f) {
      for (int i = 0; i < 256; ++i) fRGBPalette[std::size_t(i)] = TRGB{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    } else if (sp == ix24RGB) {
      TRGB map[256];
      // The quantizer is given the whole source before the first pixel is written, as every index
      // refers to the finished color map. The map is copied only as far as this image's palette
      // reaches.
      TIXQuantizer q(Source, map, fPaletteUsed);
      for (int i = 0; i < 256 && i < fRGBPaletteLen; ++i) fRGBPalette[std::size_t(i)] = map[i];
      for (int y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const TRGB*>(Source->GetScanLine(y));
        std::uint8_t* d = GetScanLine(y);
        for (int x = 0; x < w; ++x) d[x] = std::uint8_t(q.GetRGBIndex(s[x]));
      }
      return;
    }
  }

  // The display points of this image stretch gray sources into ix24RGB.
  const double D = fWhiteValue - fBlackValue;
  // Equal black and white points mean no stretch, which also keeps the division by D away from
  // zero.
  const bool stretch = dp == ix24RGB && (sp == ix8g || sp == ix16g) && D != 0;
  const auto sb = TruncI(fBlackValue), sw = TruncI(fWhiteValue);
  // Maps the black point to 0 and the white point to 255 and clamps what lies outside. With points
  // 50 and 200, a sample of 125 gives 75 / 150 * 255 = 127.5, stored as 127. The min and max allow
  // a black point above the white one, which inverts the image. For ix16g the points are on the
  // 16-bit scale.
  auto stretched = [&](std::int64_t s) -> std::uint8_t {
    s = std::clamp(s, std::min(sb, sw), std::max(sb, sw));
    return std::uint8_t(TruncI(double(s - sb) / D * 255.0) & 0xFF);
  };

  const TRGB* pal = Source->fRGBPalette.get();
  const int palLen = Source->fRGBPaletteLen;
  // An index beyond the palette of the source yields black instead of reading past the array.
  auto palEntry = [&](int i) { return i < palLen ? pal[i] : TRGB{0, 0, 0}; };

  const TIXDataAccess da = fAccess, sa = Source->fAccess;
  // A 1-bit target also needs read access, because PutBit changes one bit and keeps the rest of
  // the byte.
  fAccess = dp == ix1g ? (ixdRead | ixdWrite) : ixdWrite;
  Source->fAccess = ixdRead;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = Source->GetScanLine(y);
    std::uint8_t* d = GetScanLine(y);
    if (!s || !d) continue;
    switch (sp) {
      case ix1g:
        for (int x = 0; x < w; ++x) {
          const bool b = GetBit(s, x);
          switch (dp) {
            case ix8p: d[x] = b ? 1 : 0; break;
            case ix8g: d[x] = b ? 255 : 0; break;
            case ix16g: Wr16(d + x * 2, b ? 65535 : 0); break;
            case ix24RGB: std::memset(d + x * 3, b ? 255 : 0, 3); break;
            case ix32f: WrF(d + x * 4, b ? 1.0f : 0.0f); break;
            // Filling by bytes works for 16-bit samples too: two bytes of 255 make 65535.
            case ix48RGB: std::memset(d + x * 6, b ? 255 : 0, 6); break;
            case ix32RGB:
              std::memset(d + x * 4, b ? 255 : 0, 3);
              d[x * 4 + 3] = 255;
              break;
            default: break;
          }
        }
        break;
      case ix8p:
        for (int x = 0; x < w; ++x) {
          const TRGB c = palEntry(s[x]);
          switch (dp) {
            // The shift brings gray down to 0..63, the range of the table. Gray 130 gives 32: at x
            // = 0, y = 0 the entry 0 is below it and the pixel is white, at x = 1, y = 0 the entry
            // 48 is not and the pixel is black.
            case ix1g: PutBit(d, x, kOrdered[x & 7][y & 7] < (gray(c.r, c.g, c.b) >> 2)); break;
            case ix8g: d[x] = std::uint8_t(gray(c.r, c.g, c.b)); break;
            case ix16g: Wr16(d + x * 2, Gray16(c.r, c.g, c.b)); break;
            case ix24RGB: std::memcpy(d + x * 3, &c, 3); break;
            case ix32f: WrF(d + x * 4, GrayF(c.r, c.g, c.b)); break;
            case ix48RGB: Wr48(d + x * 6, std::uint16_t(c.r * 257), std::uint16_t(c.g * 257), std::uint16_t(c.b * 257)); break;
            case ix32RGB:
              std::memcpy(d + x * 4, &c, 3);
              d[x * 4 + 3] = 255;
              break;
            default: break;
          }
        }
        break;
      case ix8g:
        if (dp == ix8p) {
          // The palette was filled above with entry i equal to gray i, so gray samples serve
          // unchanged as indices and the row can be copied whole.
          std::memcpy(d, s, std::size_t(std::min(fRowLen, Source->fRowLen)));
          break;
        }
        for (int x = 0; x < w; ++x) {
          const std::uint8_t v = s[x];
          switch (dp) {
            case ix1g: PutBit(d, x, kOrdered[x & 7][y & 7] < (v >> 2)); break;
            // Multiplying by 257 repeats the byte in both halves, so 128 becomes 0x8080 and 255
            // becomes 65535, covering the full range.
            case ix16g: Wr16(d + x * 2, std::uint16_t(v * 257)); break;
            case ix24RGB: std::memset(d + x * 3, stretch ? stretched(v) : v, 3); break;
            case ix32f: WrF(d + x * 4, float(v / 255.0)); break;
            case ix48RGB: Wr48(d + x * 6, std::uint16_t(v * 257), std::uint16_t(v * 257), std::uint16_t(v * 257)); break;
            case ix32RGB:
              std::memset(d + x * 4, v, 3);
              d[x * 4 + 3] = 255;
              break;
            default: break;
          }
        }
        break;
      case ix16g:
        for (int x = 0; x < w; ++x) {
          const std::uint16_t v = Rd16(s + x * 2);
          const auto hi = IXWordTo8(v);
          switch (dp) {
            // Dropping ten bits takes a 16-bit sample straight to the 0..63 levels of the table.
            case ix1g: PutBit(d, x, kOrdered[x & 7][y & 7] < (v >> 10)); break;
            case ix8p:
            case ix8g: d[x] = hi; break;
            // The stretch works on the full 16-bit sample, not on its 8-bit reduction, since the
            // display points are on that scale.
            case ix24RGB: std::memset(d + x * 3, stretch ? stretched(v) : hi, 3); break;
            case ix32f: WrF(d + x * 4, float(v / 65535.0)); break;
            case ix48RGB: Wr48(d + x * 6, v, v, v); break;
            case ix32RGB:
              std::memset(d + x * 4, hi, 3);
              d[x * 4 + 3] = 255;
              break;
            default: break;
          }
        }
        break;
      case ix24RGB: {
        const auto* px = reinterpret_cast<const TRGB*>(s);
        switch (dp) {
          case ix1g:
            for (int x = 0; x < w; ++x) PutBit(d, x, kOrdered[x & 7][y & 7] < (gray(px[x].r, px[x].g, px[x].b) >> 2));
            break;
          case ix8g:
            for (int x = 0; x < w; ++x) d[x] = std::uint8_t(gray(px[x].r, px[x].g, px[x].b));
            break;
          case ix16g:
            for (int x = 0; x < w; ++x) Wr16(d + x * 2, Gray16(px[x].r, px[x].g, px[x].b));
            break;
          case ix32f:
            for (int x = 0; x < w; ++x) WrF(d + x * 4, GrayF(px[x].r, px[x].g, px[x].b));
            break;
          case ixCMYK:
            for (int x = 0; x < w; ++x) {
              TCMYK k = IXConvertRGBToCMYK(px[x]);
              std::memcpy(d + x * 4, &k, 4);
            }
            break;
          case ix48RGB:
            for (int x = 0; x < w; ++x)
              Wr48(d + x * 6, std::uint16_t(px[x].r * 257), std::uint16_t(px[x].g * 257), std::uint16_t(px[x].b * 257));
            break;
          case ixCIELab:
            for (int x = 0; x < w; ++x) {
              TCIELab l = IXRGBToCIELab(px[x]);
              std::memcpy(d + x * 3, &l, 3);
            }
            break;
          case ix32RGB:
            for (int x = 0; x < w; ++x) {
              // Blue, green and red keep their order from ix24RGB; the added fourth byte is 255,
              // as in each branch here that writes ix32RGB.
              d[x * 4] = px[x].b;
              d[x * 4 + 1] = px[x].g;
              d[x * 4 + 2] = px[x].r;
              d[x * 4 + 3] = 255;
            }
            break;
          default: break;
        }
        break;
      }
      case ix32f:
        for (int x = 0; x < w; ++x) {
          const double f = RdF(s + x * 4);
          // Samples are expected in 0..1. Others keep only the low bits of the scaled value: 1.5
          // gives 382, stored as 126. The 1-bit branch below clamps instead.
          const auto v8 = std::uint8_t(TruncI(f * 255) & 0xFF);
          const auto v16 = std::uint16_t(TruncI(f * 65535) & 0xFFFF);
          switch (dp) {
            case ix1g: {
              // The ordered level of a real sample: its 8-bit level, limited to 0..255, divided by 4.
              const int lv = int(std::clamp<std::int64_t>(TruncI(f * 255), 0, 255)) >> 2;
              PutBit(d, x, kOrdered[x & 7][y & 7] < lv);
              break;
            }
            case ix8p:
            case ix8g: d[x] = v8; break;
            case ix16g: Wr16(d + x * 2, v16); break;
            case ix24RGB: std::memset(d + x * 3, v8, 3); break;
            case ix48RGB: Wr48(d + x * 6, v16, v16, v16); break;
            case ix32RGB:
              std::memset(d + x * 4, v8, 3);
              d[x * 4 + 3] = 255;
              break;
            default: break;
          }
        }
        break;
      case ixCMYK:
        for (int x = 0; x < w; ++x) {
          TCMYK k;
          std::memcpy(&k, s + x * 4, 4);
          TRGB c;
          IXConvertCMYKToRGB(k, c);
          // These two targets suffice, because ViaRGB24 sends the remaining ones through ix24RGB
          // before the rows are reached. The same holds for ixCIELab further down.
          if (dp == ix24RGB) {
            std::memcpy(d + x * 3, &c, 3);
          } else if (dp == ix32RGB) {
            std::memcpy(d + x * 4, &c, 3);
            d[x * 4 + 3] = 255;
          }
        }
        break;
      case ix48RGB:
        for (int x = 0; x < w; ++x) {
          const unsigned R = Rd16(s + x * 6), G = Rd16(s + x * 6 + 2), B = Rd16(s + x * 6 + 4);
          switch (dp) {
            case ix1g:
              // Dividing by 256 keeps the high byte of each channel, so the 8-bit gray formula and
              // the table range apply unchanged.
              PutBit(d, x, kOrdered[x & 7][y & 7] < (gray(int(R / 256), int(G / 256), int(B / 256)) >> 2));
              break;
            case ix8g: d[x] = std::uint8_t(gray(IXWordTo8(R), IXWordTo8(G), IXWordTo8(B))); break;
            case ix16g: Wr16(d + x * 2, std::uint16_t((R * 212u + G * 713u + B * 75u) / 1000u)); break;
            case ix24RGB:
              // Samples are read red first and written blue first, so the channels are reversed
              // here.
              d[x * 3] = IXWordTo8(B);
              d[x * 3 + 1] = IXWordTo8(G);
              d[x * 3 + 2] = IXWordTo8(R);
              break;
            case ix32f: WrF(d + x * 4, float((R * 0.2126 / 256 + G * 0.7152 / 256 + B * 0.0722 / 256) / 255)); break;
            case ix32RGB:
              d[x * 4] = IXWordTo8(B);
              d[x * 4 + 1] = IXWordTo8(G);
              d[x * 4 + 2] = IXWordTo8(R);
              d[x * 4 + 3] = 255;
              break;
            default: break;
          }
        }
        break;
      case ixCIELab:
        for (int x = 0; x < w; ++x) {
          TCIELab l;
          std::memcpy(&l, s + x * 3, 3);
          TRGB c = IXCIELabToRGB(l);
          if (dp == ix24RGB) {
            std::memcpy(d + x * 3, &c, 3);
          } else if (dp == ix32RGB) {
            std::memcpy(d + x * 4, &c, 3);
            d[x * 4 + 3] = 255;
          }
        }
        break;
      case ix32RGB:
        // Both formats begin with blue, green and red, so copying three of the four bytes is
        // enough and the fourth is dropped.
        if (dp == ix24RGB)
          for (int x = 0; x < w; ++x) std::memcpy(d + x * 3, s + x * 4, 3);
        break;
      default: break;
    }
  }
  // The rows are released while the conversion's access modes still apply; only then do both
  // images get their own modes back.
  UnmapRows();
  Source->UnmapRows();
  fAccess = da;
  Source->fAccess = sa;
  // The stretch is now part of the pixels. Setting both points to 0 makes their difference zero,
  // so the same correction is not applied a second time.
  if (stretch) {
    fBlackValue = 0;
    fWhiteValue = 0;
  }
}

// ---- rectangles ---------------------------------------------------------------------------------------------

namespace {
// Clips a rectangle copy between images of the given sizes; false when nothing remains.
bool ClipRect(int SrcW, int SrcH, int DstW, int DstH, int& SrcX, int& SrcY, int& DstX, int& DstY, int& RW, int& RH) {
  if (SrcW <= 0 || SrcH <= 0 || DstW <= 0 || DstH <= 0) return false;
  // A negative target start cuts off the part outside and moves the source start by the same
  // amount, so the rest stays in register. DstX = -5, SrcX = 0, RW = 20 becomes DstX = 0, SrcX =
  // 5, RW = 15.
  if (DstX < 0) {
    SrcX -= DstX;
    RW += DstX;
    DstX = 0;
  }
  if (DstY < 0) {
    SrcY -= DstY;
    RH += DstY;
    DstY = 0;
  }
  DstX = std::min(DstX, DstW - 1);
  DstY = std::min(DstY, DstH - 1);
  SrcX = std::min(std::max(SrcX, 0), SrcW - 1);
  SrcY = std::min(std::max(SrcY, 0), SrcH - 1);
  // The sum is formed in 64 bits, since a start plus a very large width could overflow an int.
  // With a source 100 wide and SrcX = 90, a width of 20 shrinks to 10. The later limits can only
  // shrink it further.
  if (std::int64_t(SrcX) + RW > SrcW) RW = SrcW - SrcX;
  if (std::int64_t(SrcY) + RH > SrcH) RH = SrcH - SrcY;
  if (std::int64_t(DstX) + RW > DstW) RW = DstW - DstX;
  if (std::int64_t(DstY) + RH > DstH) RH = DstH - DstY;
  // Sizes that were zero or negative from the start, or became so by clipping, are refused here.
  return RW > 0 && RH > 0;
}
}  // namespace

// Copies the clipped rectangle between images of equal format, from ix1g into ix24RGB, or through
// the render callback into ix24RGB. With any other pair the target is left alone. No palette is
// passed on, so ix8p indices then refer to the target's own palette.
void TIXBitmap::CopyRectTo(TIXBitmap* Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth, int RectHeight) {
  if (!Dest) return;
  if (Dest == this) {
    // One image on both sides: copy from a snapshot so rows never overlap mid-copy.
    TIXBitmap snap;
    snap.AssignImage(this);
    snap.CopyRectTo(this, SrcX, SrcY, DstX, DstY, RectWidth, RectHeight);
    return;
  }
  if (!ClipRect(Width(), Height(), Dest->Width(), Dest->Height(), SrcX, SrcY, DstX, DstY, RectWidth, RectHeight)) return;
  const TIXPixelFormat sp = PixelFormat(), dp = Dest->PixelFormat();
  // The callback takes precedence over stored pixels and over the format of this image, provided
  // the target is ix24RGB.
  const bool virtualPixels = bool(fOnRenderVirtualPixel) && dp == ix24RGB;
  if (!virtualPixels && sp != dp && !(sp == ix1g && dp == ix24RGB)) return;
  const TIXDataAccess da = Dest->fAccess;
  // Rows are changed only in part, so their present content must be readable for the pixels beside
  // the rectangle to survive.
  Dest->fAccess = ixdRead | ixdWrite;
  for (int i = 0; i < RectHeight; ++i) {
    if (virtualPixels) {
      auto* d = reinterpret_cast<TRGB*>(Dest->GetScanLine(DstY + i));
      // The callback receives source coordinates and a reference to the target pixel, so it writes
      // straight into the target row.
      for (int c = SrcX; c < SrcX + RectWidth; ++c) fOnRenderVirtualPixel(this, c, SrcY + i, d[DstX + (c - SrcX)]);
    } else if (sp == ix1g && dp == ix1g) {
      std::uint8_t* d = Dest->GetRow(DstY + i);
      // The two bit offsets need not agree within a byte, so 1-bit rows go through IXCopyBits
      // instead of memcpy.
      IXCopyBits(d, GetScanLine(SrcY + i), DstX, SrcX, RectWidth, int(RowLen()));
      Dest->FreeRow(DstY + i);
    } else if (sp == ix1g) {
      auto* d = reinterpret_cast<TRGB*>(Dest->GetRow(DstY + i)) + DstX;
      const std::uint8_t* s = GetScanLine(SrcY + i);
      for (int c = 0; c < RectWidth; ++c) {
        const std::uint8_t v = GetBit(s, SrcX + c) ? 255 : 0;
        d[c] = TRGB{v, v, v};
      }
      Dest->FreeRow(DstY + i);
    } else {
      // Formats reaching this branch use whole bytes per pixel, so offsets can be counted in
      // bytes: for ix24RGB, DstX = 10 starts at byte 30.
      const auto n = std::size_t(RectWidth) * std::size_t(BitCount() / 8);
      std::uint8_t* d = Dest->GetRow(DstY + i);
      std::memcpy(d + std::size_t(DstX) * std::size_t(BitCount() / 8), GetSegment(SrcY + i, SrcX, RectWidth), n);
      Dest->FreeRow(DstY + i);
    }
  }
  Dest->fAccess = da;
}

// Combines the alpha channels of two images and leaves their color pixels alone. Both channels
// must be ix8g, and the rectangle is clipped to the sizes of the channels, not of the images.
void TIXBitmap::MergeAlphaRectTo(TIXBitmap* Dest, int SrcX, int SrcY, int DstX, int DstY, int RectWidth,
                                 int RectHeight) {
  if (!Dest || Dest == this) return;
  TIXBitmap* sa = GetAlphaChannel();
  TIXBitmap* dA = Dest->GetAlphaChannel();
  if (!sa || !dA || sa->PixelFormat() != ix8g || dA->PixelFormat() != ix8g) return;
  if (!ClipRect(sa->Width(), sa->Height(), dA->Width(), dA->Height(), SrcX, SrcY, DstX, DstY, RectWidth, RectHeight))
    return;
  for (int i = 0; i < RectHeight; ++i) {
    const std::uint8_t* s = sa->GetScanLine(SrcY + i) + SrcX;
    std::uint8_t* d = dA->GetScanLine(DstY + i) + DstX;
    // The larger value wins: 100 and 180 give 180. Merging can therefore only raise the target's
    // alpha, and doing it twice changes nothing more.
    for (int c = 0; c < RectWidth; ++c) d[c] = std::max(d[c], s[c]);
  }
}

// Wraps the caller's buffer in a temporary image, which applies the given row order and row
// length, and copies it row by row into storage owned by this image. The buffer need only live
// until the call returns.
void TIXBitmap::CopyFromMemory(const void* SrcBuffer, int SrcWidth, int SrcHeight, TIXPixelFormat SrcPixelFormat,
                               TIXBitmapOrigin SrcOrigin, int SrcRowLen) {
  if (!SrcBuffer || SrcRowLen <= 0) return;
  TIXBitmap temp;
  // The cast only satisfies the parameter type; the rows of temp are read here and not written.
  temp.EncapsulateMemory(const_cast<void*>(SrcBuffer), SrcWidth, SrcHeight, SrcPixelFormat, false, SrcOrigin);
  // Replaces the row length of the wrapped image with the caller's, so buffers with their own
  // padding are stepped through correctly.
  temp.SetEncapsulatedRowLen(SrcRowLen);
  if (!Allocate(SrcWidth, SrcHeight, SrcPixelFormat)) return;
  // Never more than a row of this image holds, whatever the caller claims.
  const auto n = std::size_t(std::min<std::int64_t>(SrcRowLen, RowLen()));
  for (int i = 0; i < SrcHeight; ++i) {
    std::uint8_t* d = GetRow(i);
    std::memcpy(d, temp.GetScanLine(i), n);
    FreeRow(i);
  }
  fFull = false;
}

// ---- platform bitmaps ----------------------------------------------------------------------------------------

void TIXBitmap::CopyToTBitmap(TBitmap* Dest) {
  if (!Dest) return;
  // This happens before the format is examined, so when one of the exceptions below is thrown the
  // target has already been cut down to one pixel.
  Dest->SetSize(1, 1);
  const TIXPixelFormat pf = PixelFormat();
  bool rows = true;
  switch (pf) {
    case ix1g:
      Dest->SetPixelFormat(pf1bit);
      // Index 0 is black and 1 is white, matching the meaning of the bits in ix1g, so the rows
      // need no inversion.
      Dest->ColorTable() = {TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
      Dest->SetMonochrome(true);
      break;
    case ix8p:
      Dest->SetPixelFormat(pf8bit);
      for (int i = 0; i < 256; ++i) {
        TRGB c = GetPalette(i);
        Dest->ColorTable()[std::size_t(i)] = TRGBQuad{c.b, c.g, c.r, 0};
      }
      break;
    case ix8g:
    case ix16g:
    case ix32f:
      Dest->SetPixelFormat(pf8bit);
      IXSetBitmapGrayPalette(Dest);
      // Only ix8g has the target's layout; for the other two the row loop computes each byte.
      rows = pf == ix8g;
      break;
    case ix24RGB: Dest->SetPixelFormat(pf24bit); break;
    case ix32RGB: Dest->SetPixelFormat(pf32bit); break;
    case ixCMYK: throw EIXBitmapError("CMYK to TBitmap not supported");
    case ix48RGB: throw EIXBitmapError("RGB48 to TBitmap not supported");
    case ixCIELab: throw EIXBitmapError("CIELab to TBitmap not supported");
    default: return;
  }
  const int w = Width(), h = Height();
  Dest->SetSize(w, h);
  // The smaller of both row lengths is used, because the padding of the two images may differ.
  const auto n = std::size_t(std::min(RowLen(), IXVclRowLen(Dest->Width(), Dest->PixelFormat())));
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = GetScanLine(y);
    std::uint8_t* d = Dest->ScanLine(y);
    if (rows) {
      std::memcpy(d, s, n);
    } else if (pf == ix16g) {
      // Takes the second byte of each sample, which is the high one in little-endian storage:
      // 0x1234 gives 0x12.
      for (int x = 0; x < w; ++x) d[x] = s[x * 2 + 1];
    } else {
      for (int x = 0; x < w; ++x) d[x] = std::uint8_t(TruncI(double(RdF(s + x * 4)) * 255) & 0xFF);
    }
  }
}

void TIXBitmap::CopyFromTBitmap(TBitmap* Source) {
  if (!Source) return;
  if (fLocation == ixTBitmap) {
    if (!fBitmap) {
      fOwnedBitmap = std::make_unique<TBitmap>();
      fBitmap = fOwnedBitmap.get();
    }
    const TPixelFormat pf = Source->PixelFormat();
    // Formats without a counterpart in this storage are first turned into 24-bit. That changes the
    // caller's bitmap itself, which is why the format is asked of the source again below.
    if (pf != pf1bit && pf != pf24bit && pf != pf32bit) Source->SetPixelFormat(pf24bit);
    IXCopyTBitmap(Source, fBitmap);
    fWidth = fBitmap->Width();
    fHeight = fBitmap->Height();
    fPixelFormat = Source->PixelFormat() == pf1bit ? ix1g : Source->PixelFormat() == pf32bit ? ix32RGB : ix24RGB;
    fBitCount = IXPixelFormatBitCount[fPixelFormat];
    fChannelCount = IXPixelFormatChannelCount[fPixelFormat];
    fRowLen = fBitmap->RowLen();
    BuildScanlineTable();
    return;
  }
  const int w = Source->Width(), h = Source->Height();
  const auto& table = Source->ColorTable();
  // A color table shorter than the format allows is filled up with black instead of being read
  // past its end.
  auto entry = [&](std::size_t i) {
    return i < table.size() ? TRGB{table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed} : TRGB{0, 0, 0};
  };
  auto copyRows = [&]() {
    const auto n = std::size_t(std::min(RowLen(), Source->RowLen()));
    for (int y = 0; y < h; ++y) {
      std::uint8_t* d = GetRow(y);
      std::memcpy(d, Source->ScanLine(y), n);
      FreeRow(y);
    }
  };
  switch (Source->PixelFormat()) {
    case pf1bit:
      // Only a monochrome bitmap becomes ix1g. Other 1-bit bitmaps may use two arbitrary colors,
      // which ix1g cannot store, so they become ix8p with these colors as entries 0 and 1.
      if (Source->Monochrome()) {
        if (Allocate(w, h, ix1g)) copyRows();
      } else if (Allocate(w, h, ix8p)) {
        SetPalette(0, entry(0));
        SetPalette(1, entry(1));
        for (int y = 0; y < h; ++y) {
          std::uint8_t* d = GetRow(y);
          const std::uint8_t* s = Source->ScanLine(y);
          for (int x = 0; x < w; ++x) d[x] = GetBit(s, x) ? 1 : 0;
          FreeRow(y);
        }
      }
      break;
    case pf4bit:
      if (Allocate(w, h, ix8p)) {
        for (int i = 0; i < 16; ++i) SetPalette(i, entry(std::size_t(i)));
        for (int y = 0; y < h; ++y) {
          std::uint8_t* d = GetRow(y);
          const std::uint8_t* s = Source->ScanLine(y);
          // Two pixels share a byte, the left one in the high half: 0x3A gives index 3 and then
          // 10.
          for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4);
          FreeRow(y);
        }
      }
      break;
    case pf8bit:
      if (Allocate(w, h, ix8p)) {
        for (int i = 0; i < 256; ++i) SetPalette(i, entry(std::size_t(i)));
        copyRows();
      }
      break;
    case pf15bit:
    case pf16bit:
      if (Allocate(w, h, ix24RGB)) {
        // With pf16bit green has six bits and red starts at bit 11; with pf15bit each channel has
        // five bits and red starts at bit 10. Scaling is by 8 or 4, so the 16-bit value 0xFFFF
        // becomes blue 248, green 252, red 248.
        const bool is565 = Source->PixelFormat() == pf16bit;
        for (int y = 0; y < h; ++y) {
          auto* d = reinterpret_cast<TRGB*>(GetRow(y));
          const std::uint8_t* s = Source->ScanLine(y);
          for (int x = 0; x < w; ++x) {
            const unsigned v = Rd16(s + x * 2);
            if (is565) d[x] = TRGB{std::uint8_t((v & 31) * 8), std::uint8_t(((v >> 5) & 63) * 4), std::uint8_t((v >> 11) * 8)};
            else d[x] = TRGB{std::uint8_t((v & 31) * 8), std::uint8_t(((v >> 5) & 31) * 8), std::uint8_t(((v >> 10) & 31) * 8)};
          }
          FreeRow(y);
        }
      }
      break;
    case pf24bit:
      if (Allocate(w, h, ix24RGB)) copyRows();
      break;
    case pf32bit:
    // A pfDevice bitmap is read as if its rows held four bytes per pixel.
    case pfDevice:
      if (Allocate(w, h, ix32RGB)) copyRows();
      break;
    default: break;
  }
  fFull = false;
}

// ---- DIB bitmaps ------------------------------------------------------------------------------------------------

void TIXBitmap::CopyFromTDibBitmap(TIXDibbitmap* Source) {
  if (!Source || !Source->Bits()) return;
  const int w = Source->Width(), h = Source->Height(), bits = Source->BitCount();
  if (fLocation == ixTBitmap) {
    // Platform-bitmap storage accepts only 1-bit and 24-bit sources here; others leave the image
    // as it was.
    if (bits != 1 && bits != 24) return;
    ReshapeTBitmap(w, h, bits == 1 ? ix1g : ix24RGB);
  } else {
    // An 8-bit source is taken as gray and its color table is not consulted. An unsupported depth
    // returns before Allocate, so the present image survives.
    TIXPixelFormat pf = bits == 1 ? ix1g : bits == 8 ? ix8g : bits == 24 ? ix24RGB : ixnull;
    if (pf == ixnull || !Allocate(w, h, pf)) return;
  }
  const auto n = std::size_t(std::min(RowLen(), Source->Rowlen()));
  for (int y = 0; y < h; ++y) {
    std::uint8_t* d = GetRow(y);
    std::memcpy(d, Source->GetScanLine(y), n);
    FreeRow(y);
  }
}

// Places the DIB with its first pixel at x, y and cuts off what reaches beyond the width or
// height. Only 1-bit onto ix1g and 24-bit onto ix24RGB are merged; no format is converted.
void TIXBitmap::MergeFromTDibBitmap(TIXDibbitmap* Source, int x, int y) {
  if (!Source || !Source->Bits()) return;
  // Placement outside the image would write outside its rows: nothing is merged there.
  if (x < 0 || y < 0) return;
  // At x = 90 in an image 100 wide, a DIB 20 wide contributes 10 columns. A position beyond the
  // image gives a negative size and ends the call.
  const int w = std::min(Source->Width(), Width() - x), h = std::min(Source->Height(), Height() - y);
  if (w <= 0 || h <= 0) return;
  if (Source->BitCount() == 1 && PixelFormat() == ix1g) {
    for (int i = 0; i < h; ++i) {
      std::uint8_t* d = GetRow(y + i);
      IXCopyBits(d, Source->GetScanLine(i), x, 0, w, int(Source->Rowlen()));
      FreeRow(y + i);
    }
  } else if (Source->BitCount() == 24 && PixelFormat() == ix24RGB) {
    for (int i = 0; i < h; ++i) {
      std::uint8_t* d = GetRow(y + i);
      std::memcpy(d + 3 * std::size_t(x), Source->GetScanLine(i), 3 * std::size_t(w));
      FreeRow(y + i);
    }
  }
}

// Copies part of this image to the start of the DIB, whose size and depth stay as they are. The
// depths must match, 1-bit with ix1g or 24-bit with ix24RGB, otherwise nothing is written.
void TIXBitmap::CopyToTDibBitmap(TIXDibbitmap* Dest, int source_x, int source_y, int sourceWidth, int sourceHeight) {
  if (!Dest || !Dest->Bits() || source_x < 0 || source_y < 0) return;
  // Limited to this image too, so that a rectangle reaching outside reads no foreign memory.
  const int w = std::min({Dest->Width(), sourceWidth, Width() - source_x});
  const int h = std::min({Dest->Height(), sourceHeight, Height() - source_y});
  if (w <= 0 || h <= 0) return;
  if (Dest->BitCount() == 1 && PixelFormat() == ix1g) {
    // The target bits start at offset 0 while the source may start inside a byte, so the bits have
    // to be shifted on the way.
    for (int i = 0; i < h; ++i) IXCopyBits(Dest->GetScanLine(i), GetScanLine(source_y + i), 0, source_x, w, int(RowLen()));
  } else if (Dest->BitCount() == 24 && PixelFormat() == ix24RGB) {
    for (int i = 0; i < h; ++i) std::memcpy(Dest->GetScanLine(i), GetSegment(source_y + i, source_x, w), 3 * std::size_t(w));
  }
}

// ---- packed DIBs ---------------------------------------------------------------------------------------------------

void TIXBitmap::CopyFromDIB(std::span<const std::uint8_t> DIB, std::span<const std::uint8_t> Bits) {
  IXCopyDIBToBitmap(DIB, this, Bits);
}

// The resolution passed on comes from the global settings at the time of the call, not from a
// field of this image.
std::vector<std::uint8_t> TIXBitmap::CreateDIB() {
  const TIXImageGlobalSettings* s = IXGetGlobalSettings();
  return _CopyBitmaptoDIBEx(this, 0, 0, 0, 0, s->DefaultDPIX(), s->DefaultDPIY());
}

// The corners are handed on exactly as given; they are neither ordered nor clipped here.
std::vector<std::uint8_t> TIXBitmap::CreateDIB(int x1, int y1, int x2, int y2) {
  const TIXImageGlobalSettings* s = IXGetGlobalSettings();
  return _CopyBitmaptoDIBEx(this, x1, y1, x2, y2, s->DefaultDPIX(), s->DefaultDPIY());
}
