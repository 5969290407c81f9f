// Icons and cursors read; icons written.
#include "imaging/codecs/ico.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

#include "imaging/codecs/bmp.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/png.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioparams.h"

namespace {

constexpr int kDirHeader = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeader = 40;
const std::uint8_t kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

/// One directory entry; for cursors Planes and Bits hold the hot spot.
struct TEntry {
  int Width = 0, Height = 0, Colors = 0, Reserved = 0, Planes = 0, Bits = 0;
  std::uint32_t Bytes = 0, Offset = 0;
};

TEntry ParseEntry(const std::uint8_t* b) {
  TEntry e;
  e.Width = b[0];
  e.Height = b[1];
  e.Colors = b[2];
  e.Reserved = b[3];
  e.Planes = IXGetLE16(b + 4);
  e.Bits = IXGetLE16(b + 6);
  e.Bytes = IXGetLE32(b + 8);
  e.Offset = IXGetLE32(b + 12);
  return e;
}

bool Probe(TStream* Stream, int Type) {
  const std::int64_t at = Stream->Position();
  bool ok = false;
  try {
    if (Stream->Size() - at > 22) {
      std::uint8_t h[kDirHeader];
      const int count = IXReadExact(Stream, h, kDirHeader) ? IXGetLE16(h + 4) : 0;
      ok = IXGetLE16(h) == 0 && IXGetLE16(h + 2) == Type && count >= 1;
      for (int i = 0; ok && i < count; ++i) {
        std::uint8_t b[kEntrySize];
        if (!IXReadExact(Stream, b, kEntrySize)) {
          ok = false;
          break;
        }
        const TEntry e = ParseEntry(b);
        ok = e.Reserved == 0 && e.Bytes != 0 && std::int64_t(e.Offset) >= Stream->Position() - at;
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  Stream->Seek(at, soBeginning);
  return ok;
}

/// The exponent of the smallest power of two that holds Count colours.
int BitsForCount(int Count) {
  int e = 0;
  while ((1 << e) < Count && e < 30) ++e;
  return e;
}

std::int64_t ColourRowBytes(int Width, int Bits) { return (std::int64_t(Width) * Bits + 31) / 32 * 4; }

class TIconReader {
 public:
  TIconReader(TStream* S, TIXBitmap* B, TIOParamBlock& P, bool Preview, TProgressRec& Progress,
              std::shared_ptr<TIXMask>& Mask, bool IgnoreAlpha, bool Cursor, bool& Aborting)
      : fS(S), fB(B), fP(P), fPreview(Preview), fProgress(Progress), fMask(Mask), fIgnoreAlpha(IgnoreAlpha),
        fCursor(Cursor), fAborting(Aborting) {}

  void Run() {
    const std::int64_t S = fS->Position();
    const std::int64_t size = fS->Size();
    TEntry e;
    const bool resource = fP.IsResource();
    if (!resource) {
      std::uint8_t h[kDirHeader];
      if (!IXReadExact(fS, h, kDirHeader)) return Fail();
      if (!fCursor && h[0] == 0x42 && h[1] == 0x4D) {
        fS->Seek(S, soBeginning);
        IXBMPRead(fS, fB, size - S, fP, fProgress, fPreview, false, fMask, fIgnoreAlpha);
        return;
      }
      const int count = IXGetLE16(h + 4);
      const int index = fCursor ? fP.CUR_ImageIndex() : fP.ICO_ImageIndex();
      // An image that is not there: nothing of another may pass for it.
      if (index < 0 || index >= count) return fPreview ? void() : Fail();
      fP.SetImageCount(count);
      std::vector<std::uint8_t> dir(std::size_t(index + 1) * kEntrySize);
      if (!IXReadExact(fS, dir.data(), std::int64_t(dir.size()))) return Fail();
      if (!fCursor) {
        fP.ICO_Sizes.fill({});
        fP.ICO_BitCount.fill(0);
        // The sizes of the first 16 entries, also those behind the one read.
        fS->Seek(S + kDirHeader, soBeginning);
        for (int i = 0; i < std::min(count, 16); ++i) {
          std::uint8_t b[kEntrySize];
          if (!IXReadExact(fS, b, kEntrySize)) break;
          const TEntry x = ParseEntry(b);
          fP.ICO_Sizes[std::size_t(i)] = {x.Width ? x.Width : 256, x.Height ? x.Height : 256};
          fP.ICO_BitCount[std::size_t(i)] = x.Bits ? x.Bits : x.Colors ? BitsForCount(x.Colors) : 24;
        }
      }
      e = ParseEntry(&dir[std::size_t(index) * kEntrySize]);
      if (size <= S + std::int64_t(e.Offset) + kInfoHeader) return Fail();
      fS->Seek(S + std::int64_t(e.Offset), soBeginning);
      if (fCursor) {
        fP.SetCUR_XHotSpot(e.Planes);
        fP.SetCUR_YHotSpot(e.Bits);
      }
    } else if (fCursor) {
      std::uint8_t hot[4];
      if (!IXReadExact(fS, hot, 4)) return Fail();
      fP.SetCUR_XHotSpot(IXGetLE16(hot));
      fP.SetCUR_YHotSpot(IXGetLE16(hot + 2));
    }

    std::uint8_t ih[kInfoHeader];
    if (!IXReadExact(fS, ih, kInfoHeader)) return Fail();
    if (std::memcmp(ih, kPNGSignature, 8) == 0) {
      fS->Seek(-kInfoHeader, soCurrent);
      IXPNGRead(fS, fB, fP, fProgress, fPreview);
      return;
    }
    // Icon rows are plain: run-length data would be read as pixels.
    const std::uint32_t compression = IXGetLE32(ih + 16);
    if (compression != 0 && compression != 3) return Fail();
    const int hw = std::int32_t(IXGetLE32(ih + 4)), hh = std::int32_t(IXGetLE32(ih + 8)) / 2;
    const int headerBits = IXGetLE16(ih + 14);
    if (resource) {
      if (fCursor) fP.SetCUR_ImageIndex(0);
      else fP.SetICO_ImageIndex(0);
      if (!fCursor) fP.ICO_Sizes[0] = {hw, hh};
      e.Width = hw;
      e.Height = hh;
    }
    TIXImageGlobalSettings* g = IXGetGlobalSettings();
    const auto dpi = [](std::int32_t ppm, int def) { return ppm > 0 ? int(std::lround(ppm / 100.0 * 2.54)) : def; };
    fP.SetDpiX(dpi(std::int32_t(IXGetLE32(ih + 24)), g->DefaultDPIX()));
    fP.SetDpiY(dpi(std::int32_t(IXGetLE32(ih + 28)), g->DefaultDPIY()));

    // Depth, colours, size.
    int depth = 0, colours = 0, w = 0, h = 0;
    if (!fCursor) {
      depth = headerBits ? headerBits : e.Bits;
      if (depth == 0) {
        if (e.Colors == 0) return Fail();
        depth = BitsForCount(e.Colors);
      }
      colours = depth <= 8 ? 1 << depth : 0;
      fP.SetBitsPerSample(depth <= 8 ? depth : 8);
      fP.SetSamplesPerPixel(depth <= 8 ? 1 : depth == 32 ? 4 : 3);
      w = e.Width ? e.Width : hw;
      h = e.Height ? e.Height : hh;
      if (e.Width && hw && e.Width != hw && hw < 2048 && hh * 2 < 2048) {
        w = hw;
        h = hh;
      }
    } else {
      const int entryColours = e.Colors == 255 ? 256 : e.Colors;
      depth = headerBits;
      if (depth == 0) {
        if (entryColours == 0) return Fail();
        depth = BitsForCount(entryColours);
      }
      // Only palette depths have a palette; a count beyond the depth's reach
      // would run into the pixel rows.
      colours = depth <= 8 ? std::min(entryColours ? entryColours : 1 << depth, 1 << depth) : 0;
      fP.SetBitsPerSample(depth);
      fP.SetSamplesPerPixel(1);
      w = resource ? hw : e.Width ? e.Width : 256;
      h = resource ? hh : e.Height ? e.Height : 256;
    }
    // A header that names fewer colours than the depth holds (a short
    // palette) has only those entries before the rows.
    const int used = std::int32_t(IXGetLE32(ih + 32));
    if (colours > 0 && used > 0 && used < colours) colours = used;
    fP.FreeColorMap();
    // Entries the file does not hold stay black.
    std::array<TRGB, 256> pal{};
    if (colours > 0) {
      std::vector<std::uint8_t> quads(std::size_t(colours) * 4);
      if (!IXReadExact(fS, quads.data(), std::int64_t(quads.size()))) return Fail();
      TRGB* map = fP.NewColorMap(colours);
      for (int i = 0; i < colours; ++i) {
        pal[std::size_t(i)] = IXMakeRGB(quads[std::size_t(i) * 4 + 2], quads[std::size_t(i) * 4 + 1], quads[std::size_t(i) * 4]);
        map[i] = pal[std::size_t(i)];
      }
    }
    fP.SetWidth(w);
    fP.SetHeight(h);
    fP.SetOriginalWidth(w);
    fP.SetOriginalHeight(h);
    if (fPreview || !fB) return;

    const bool decodable = depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32;
    TIXPixelFormat fmt = depth == 1 ? ix1g : ix24RGB;
    if (!fCursor && fP.IsNativePixelFormat) {
      if (!decodable) {
        Fail();
        throw EIXUnsupportedPixelFormat();
      }
      if (depth == 4 || depth == 8) fmt = ix8p;
    }
    if (!decodable) return Fail();

    const std::int64_t rowBytes = ColourRowBytes(w, depth), maskBytes = ColourRowBytes(w, 1);
    const std::int64_t left = IXStreamBytesLeft(fS);
    if (!IXPlausibleImageSize(w, h, left, 8.0 / depth) || left < rowBytes * h) return Fail();
    // Palette depths need their AND mask; 24 and 32 bits use it when it is there.
    const bool maskThere = left >= (rowBytes + maskBytes) * h;
    if (depth <= 8 && !maskThere) return Fail();
    std::vector<std::uint8_t> colour(std::size_t(rowBytes * h)), andMask;
    if (!IXReadExact(fS, colour.data(), rowBytes * h)) return Fail();
    if (maskThere) {
      andMask.resize(std::size_t(maskBytes * h));
      if (!IXReadExact(fS, andMask.data(), maskBytes * h)) return Fail();
    }
    if (!fB->Allocate(w, h, fmt)) return Fail();
    if (fmt == ix8p) {
      for (int i = 0; i < 256; ++i) fB->SetPalette(i, pal[std::size_t(i)]);
      fB->SetPaletteUsed(1 << depth);
    }
    TIXMask* mask = nullptr;
    if (!fIgnoreAlpha) {
      if (!fMask) fMask = std::make_shared<TIXMask>();
      fMask->AllocateBits(w, h, 8);
      fMask->Fill(255);
      fMask->SetFull(false);
      mask = fMask.get();
    }
    const TRGB background = fCursor ? fP.CUR_Background() : fP.ICO_Background();
    const bool whiteBackground = IXSameRGB(background, IXMakeRGB(255, 255, 255));
    auto andBit = [&](int r, int x) {
      return !andMask.empty() && ((andMask[std::size_t(r * maskBytes + (x >> 3))] >> (7 - (x & 7))) & 1);
    };
    bool allAlphaZero = true;
    for (int r = 0; r < h; ++r) {
      const int y = h - 1 - r;
      const std::uint8_t* src = colour.data() + r * rowBytes;
      std::uint8_t* dst = fB->GetScanLine(y);
      std::uint8_t* alpha = mask ? mask->GetScanLine(y) : nullptr;
      switch (depth) {
        case 1:
          std::memcpy(dst, src, std::size_t((w + 7) / 8));
          for (int x = 0; x < w; ++x) {
            if (!andBit(r, x)) continue;
            if (alpha) alpha[x] = 0;
            // The screen shows the background combined with the colour bit.
            const bool bit = ((src[x >> 3] >> (7 - (x & 7))) & 1) != whiteBackground;
            if (bit) dst[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            else dst[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
          }
          break;
        case 4:
        case 8:
          for (int x = 0; x < w; ++x) {
            const int i = depth == 8 ? src[x] : (x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4;
            const bool clear = andBit(r, x);
            if (clear && alpha) alpha[x] = 0;
            if (fmt == ix8p) dst[x] = std::uint8_t(i);
            else std::memcpy(dst + 3 * x, clear ? &background : &pal[std::size_t(i)], 3);
          }
          break;
        case 24:
          std::memcpy(dst, src, std::size_t(w) * 3);
          if (alpha && !andMask.empty())
            for (int x = 0; x < w; ++x) alpha[x] = andBit(r, x) ? 0 : 255;
          break;
        default:
          for (int x = 0; x < w; ++x) {
            std::memcpy(dst + 3 * x, src + 4 * x, 3);
            if (alpha) alpha[x] = src[4 * x + 3];
            allAlphaZero = allAlphaZero && src[4 * x + 3] == 0;
          }
          break;
      }
    }
    // Alpha bytes all 0 are an unused fourth byte: the AND mask tells, or,
    // without one, the image is opaque.
    if (mask && depth == 32 && allAlphaZero) {
      for (int r = 0; r < h; ++r) {
        std::uint8_t* alpha = mask->GetScanLine(h - 1 - r);
        for (int x = 0; x < w; ++x) alpha[x] = andBit(r, x) ? 0 : 255;
      }
    }
    if (mask) {
      mask->SyncFull();
      if (!fCursor && mask->Full()) fMask.reset();
    }
  }

 private:
  void Fail() {
    fAborting = true;
    if (!fPreview && fB) fB->FreeImage(true);
    if (!fIgnoreAlpha) fMask.reset();
  }

  TStream* fS;
  TIXBitmap* fB;
  TIOParamBlock& fP;
  bool fPreview;
  TProgressRec& fProgress;
  std::shared_ptr<TIXMask>& fMask;
  bool fIgnoreAlpha, fCursor;
  bool& fAborting;
};

void ReadIconOrCursor(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, bool Preview,
                      TProgressRec& Progress, std::shared_ptr<TIXMask>& AlphaMask, bool IgnoreAlpha, bool Cursor) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  TIconReader r(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, Cursor, aborting);
  try {
    r.Run();
  } catch (const EIXUnsupportedPixelFormat&) {
    throw;
  } catch (const std::exception&) {
    aborting = true;
    if (!Preview && Bitmap) Bitmap->FreeImage(true);
  }
}

}  // namespace

bool IXICOProbe(TStream* Stream) { return Probe(Stream, 1); }
bool IXCURProbe(TStream* Stream) { return Probe(Stream, 2); }

std::int32_t IXICOImageCount(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  std::uint8_t h[kDirHeader];
  const bool ok = IXReadExact(Stream, h, kDirHeader);
  Stream->Seek(at, soBeginning);
  return ok ? IXGetLE16(h + 4) : 0;
}

void IXICORead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, bool Preview, TProgressRec& Progress,
               std::shared_ptr<TIXMask>& AlphaMask, bool IgnoreAlpha) {
  ReadIconOrCursor(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, false);
}

void IXCURRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, bool Preview, TProgressRec& Progress,
               std::shared_ptr<TIXMask>& AlphaMask, bool IgnoreAlpha) {
  ReadIconOrCursor(Stream, Bitmap, IOParams, Preview, Progress, AlphaMask, IgnoreAlpha, true);
}
