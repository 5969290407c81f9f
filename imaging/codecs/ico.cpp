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
#include "imaging/codecs/png/png.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioparams.h"
#include "imaging/container/ixquantizer.h"
#include "imaging/processing/ixresample.h"

namespace {

// The directory header is three little-endian words: zero, the type (1 icon, 2 cursor) and the
// image count. Entry i follows at byte 6 + 16 * i, so entry 2 starts at byte 38.
constexpr int kDirHeader = 6;
constexpr int kEntrySize = 16;
constexpr int kInfoHeader = 40;
// Compared with the first 8 bytes of an image. An information header opens with its own size, 40,
// so its first byte is 0x28 and cannot match 0x89.
const std::uint8_t kPNGSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

/// One directory entry; for cursors Planes and Bits hold the hot spot.
struct TEntry {
  // The bytes as stored: a Width or Height of 0 is kept here, and the code that uses the entry
  // decides what it stands for.
  int Width = 0, Height = 0, Colors = 0, Reserved = 0, Planes = 0, Bits = 0;
  std::uint32_t Bytes = 0, Offset = 0;
};

// Needs 16 readable bytes at b and checks none of the values; Probe and Run do that for the fields
// they rely on.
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
    // A header and one entry take 6 + 16 = 22 bytes, so a stream with nothing behind them cannot
    // hold an image.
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
        // Offsets count from the start of the directory, and Position() - at is the end of the
        // entries read so far. The first entry must therefore point to byte 22 or later, the
        // second to byte 38 or later.
        ok = e.Reserved == 0 && e.Bytes != 0 && std::int64_t(e.Offset) >= Stream->Position() - at;
      }
    }
  } catch (const std::exception&) {
    ok = false;
  }
  // Stands outside the try block, so the position is put back after a match, a mismatch and a
  // failed read alike.
  Stream->Seek(at, soBeginning);
  return ok;
}

/// The exponent of the smallest power of two that holds Count colours.
int BitsForCount(int Count) {
  // Counts of 0 and 1 give 0, 16 gives 4, 17 gives 5. The limit of 30 keeps the shift within an
  // int.
  int e = 0;
  while ((1 << e) < Count && e < 30) ++e;
  return e;
}

// Rows are padded to whole 32-bit units: 33 pixels at 1 bit take (33 + 31) / 32 = 2 units, 8
// bytes; 3 pixels at 24 bits take 12 bytes. The product is formed in 64 bits so that a wide row
// cannot overflow.
std::int64_t ColourRowBytes(int Width, int Bits) { return (std::int64_t(Width) * Bits + 31) / 32 * 4; }

// Reads one image per object. Run goes through directory, image header, depth and size, palette,
// colour rows and mask in stream order, and leaves early through Fail or at the end of a preview.
// The bitmap, parameters, mask pointer and abort flag belong to the caller and must outlive the
// object.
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
    int count = 1;
    // A resource has no directory: the stream stands directly at the image header, or for a cursor
    // at the 4 hot spot bytes before it.
    const bool resource = fP.IsResource();
    if (!resource) {
      std::uint8_t h[kDirHeader];
      if (!IXReadExact(fS, h, kDirHeader)) return Fail(IXCutShortIn("directory"));
      // The bytes "BM" open a BMP file. The header bytes already taken are given back first, since
      // the BMP reader expects to start at them.
      if (!fCursor && h[0] == 0x42 && h[1] == 0x4D) {
        fS->Seek(S, soBeginning);
        IXBMPRead(fS, fB, size - S, fP, fProgress, fPreview, false, fMask, fIgnoreAlpha);
        return;
      }
      // Some writers put a cursor's type in an icon and back: either passes.
      if (IXGetLE16(h) != 0 || (IXGetLE16(h + 2) != 1 && IXGetLE16(h + 2) != 2))
        return Fail(fCursor ? "not a CUR file" : "not an ICO file");
      count = IXGetLE16(h + 4);
      const int index = fCursor ? fP.CUR_ImageIndex() : fP.ICO_ImageIndex();
      // An image that is not there: nothing of another may pass for it.
      if (index < 0 || index >= count) return fPreview ? void() : Fail();
      // Set only once the index is known to be in range. A preview with an index out of range ends
      // before this, without touching the abort flag; a full read fails.
      fP.SetImageCount(count);
      // Only the entries up to the wanted one are required, 48 bytes for index 2, so a directory
      // cut behind that entry can still be read.
      std::vector<std::uint8_t> dir(std::size_t(index + 1) * kEntrySize);
      if (!IXReadExact(fS, dir.data(), std::int64_t(dir.size()))) return Fail(IXCutShortIn("directory"));
      if (!fCursor) {
        // Cleared first, so that slots past this file's count do not keep the values of a file
        // read earlier.
        fP.ICO_Sizes.fill({});
        fP.ICO_BitCount.fill(0);
        // The sizes of the first 16 entries, also those behind the one read.
        fS->Seek(S + kDirHeader, soBeginning);
        for (int i = 0; i < std::min(count, 16); ++i) {
          std::uint8_t b[kEntrySize];
          // Not an error: the wanted entry is already held in dir, and the remaining slots stay
          // cleared.
          if (!IXReadExact(fS, b, kEntrySize)) break;
          const TEntry x = ParseEntry(b);
          fP.ICO_Sizes[std::size_t(i)] = {x.Width ? x.Width : 256, x.Height ? x.Height : 256};
          // The bit count comes from the entry's depth, else from its colour count (16 colours
          // give 4), else it is taken as 24.
          fP.ICO_BitCount[std::size_t(i)] = x.Bits ? x.Bits : x.Colors ? BitsForCount(x.Colors) : 24;
        }
      }
      e = ParseEntry(&dir[std::size_t(index) * kEntrySize]);
      // The offset counts from S, not from the start of the stream, so an icon embedded in a
      // larger stream is found. It is widened to 64 bits before the sum, and at least one byte
      // must follow the 40-byte header.
      if (size <= S + std::int64_t(e.Offset) + kInfoHeader) return Fail(std::string(kIXCutShort) + " before its image");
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
    if (!IXReadExact(fS, ih, kInfoHeader)) return Fail(IXCutShortIn("image header"));
    if (std::memcmp(ih, kPNGSignature, 8) == 0) {
      // The PNG reader needs the signature, so the 40 bytes just read are given back.
      fS->Seek(-kInfoHeader, soCurrent);
      IXPNGRead(fS, fB, fP, fProgress, fPreview);
      // The PNG reader counts its own one image, not the icon's.
      if (!resource) fP.SetImageCount(count);
      return;
    }
    // Icon rows are plain: run-length data would be read as pixels.
    const std::uint32_t compression = IXGetLE32(ih + 16);
    if (compression != 0 && compression != 3)
      return Fail("icon rows compressed by method " + std::to_string(compression) + ", which icons do not use");
    // The stored height covers the colour rows and the mask rows together: 64 means an image 32
    // rows high.
    const int hw = std::int32_t(IXGetLE32(ih + 4)), hh = std::int32_t(IXGetLE32(ih + 8)) / 2;
    const int headerBits = IXGetLE16(ih + 14);
    if (resource) {
      if (fCursor) fP.SetCUR_ImageIndex(0);
      else fP.SetICO_ImageIndex(0);
      if (!fCursor) fP.ICO_Sizes[0] = {hw, hh};
      // With no directory entry, the header's size stands in for it, so that the code below serves
      // both cases. Depth and colour count stay 0, which means a resource must give its depth in
      // the header.
      e.Width = hw;
      e.Height = hh;
    }
    TIXImageGlobalSettings* g = IXGetGlobalSettings();
    // Pixels per metre to dots per inch: 3780 / 100 * 2.54 = 96.01, rounded to 96. Zero or a
    // negative value gives the default from the global settings.
    const auto dpi = [](std::int32_t ppm, int def) { return ppm > 0 ? int(std::lround(ppm / 100.0 * 2.54)) : def; };
    fP.SetDpiX(dpi(std::int32_t(IXGetLE32(ih + 24)), g->DefaultDPIX()));
    fP.SetDpiY(dpi(std::int32_t(IXGetLE32(ih + 28)), g->DefaultDPIY()));

    // Depth, colours, size.
    int depth = 0, colours = 0, w = 0, h = 0;
    if (!fCursor) {
      // The header's depth goes before the entry's, and the colour count is the last resort. If
      // all three are 0 the row length cannot be worked out, so the read fails.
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
      // Where both widths are known and differ, the header wins if its size is below 2048, with
      // the height taken doubled. An entry of 32 x 32 with a header of 48 x 96 is read as 48 x 48.
      // A difference in height alone leaves the entry's size in force.
      if (e.Width && hw && e.Width != hw && hw < 2048 && hh * 2 < 2048) {
        w = hw;
        h = hh;
      }
    } else {
      // A colour count is one byte and cannot hold 256, so 255 is taken as the full palette.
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
      // Unlike an icon, a cursor with a zero in its entry is taken as 256 wide or high, without
      // asking the image header.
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
      if (!IXReadExact(fS, quads.data(), std::int64_t(quads.size()))) return Fail(IXCutShortIn("colour table"));
      TRGB* map = fP.NewColorMap(colours);
      for (int i = 0; i < colours; ++i) {
        // Palette entries are stored as blue, green, red and a spare byte, hence the reversed
        // indices.
        pal[std::size_t(i)] = IXMakeRGB(quads[std::size_t(i) * 4 + 2], quads[std::size_t(i) * 4 + 1], quads[std::size_t(i) * 4]);
        map[i] = pal[std::size_t(i)];
      }
    }
    IXSetReadSize(fP, w, h);
    // A preview ends here with size, resolution, depth and palette filled in; no pixel has been
    // read and neither bitmap nor mask touched.
    if (fPreview || !fB) return;

    const bool decodable = depth == 1 || depth == 4 || depth == 8 || depth == 24 || depth == 32;
    TIXPixelFormat fmt = depth == 1 ? ix1g : ix24RGB;
    if (!fCursor && fP.IsNativePixelFormat) {
      if (!decodable) {
        // Fail goes first because ReadIconOrCursor passes this exception on without any clean-up
        // of its own.
        Fail();
        throw EIXUnsupportedPixelFormat();
      }
      // Both depths keep their palette in a bitmap with one byte per pixel; without the native
      // format they are expanded to 24 bits.
      if (depth == 4 || depth == 8) fmt = ix8p;
    }
    if (!decodable) return Fail(std::to_string(depth) + " bits per pixel, which icons do not use");

    const std::int64_t rowBytes = ColourRowBytes(w, depth), maskBytes = ColourRowBytes(w, 1);
    const std::int64_t left = IXStreamBytesLeft(fS);
    // Checked before the buffers are sized, so that a header with a huge size cannot ask for
    // memory the remaining bytes do not justify. 8.0 / depth is the number of pixels in a byte,
    // 0.25 at 32 bits.
    if (!IXPlausibleImageSize(w, h, left, 8.0 / depth) || left < rowBytes * h) return Fail(IXCutShortIn("pixel data"));
    // Palette depths need their AND mask; 24 and 32 bits use it when it is there.
    const bool maskThere = left >= (rowBytes + maskBytes) * h;
    // At 32 x 32 and 4 bits the colour rows take 16 * 32 = 512 bytes and the mask 4 * 32 = 128, so
    // 640 bytes must be left.
    if (depth <= 8 && !maskThere) return Fail(IXCutShortIn("transparency mask"));
    std::vector<std::uint8_t> colour(std::size_t(rowBytes * h)), andMask;
    if (!IXReadExact(fS, colour.data(), rowBytes * h)) return Fail();
    if (maskThere) {
      andMask.resize(std::size_t(maskBytes * h));
      if (!IXReadExact(fS, andMask.data(), maskBytes * h)) return Fail();
    }
    if (!fB->Allocate(w, h, fmt)) return Fail();
    if (fmt == ix8p) {
      for (int i = 0; i < 256; ++i) fB->SetPalette(i, pal[std::size_t(i)]);
      // The whole range of the depth is declared used, even after a short colour table, because a
      // pixel may hold any index in it; the entries the table lacked are black.
      fB->SetPaletteUsed(1 << depth);
    }
    TIXMask* mask = nullptr;
    if (!fIgnoreAlpha) {
      if (!fMask) fMask = std::make_shared<TIXMask>();
      // An existing mask object is reused. Depths up to 8 bits write only the zeros of transparent
      // pixels, so the rows have to start out at 255.
      fMask->AllocateBits(w, h, 8);
      fMask->Fill(255);
      fMask->SetFull(false);
      mask = fMask.get();
    }
    const TRGB background = fCursor ? fP.CUR_Background() : fP.ICO_Background();
    const bool whiteBackground = IXSameRGB(background, IXMakeRGB(255, 255, 255));
    // Takes the row in file order, bottom row first, not the bitmap's y. The leftmost pixel is the
    // highest bit: x = 10 is bit 5 of byte 1. Without a mask each pixel counts as opaque.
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
            // Over a white background a masked colour bit of 0 shows white and 1 shows black, the
            // inversion the screen would give. Over any other background the colour bit stays as
            // it was copied.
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
            // At 4 bits the left pixel of a pair is the high half of the byte: 0x3A holds index 3,
            // then 10.
            const int i = depth == 8 ? src[x] : (x & 1) ? src[x >> 1] & 15 : src[x >> 1] >> 4;
            const bool clear = andBit(r, x);
            if (clear && alpha) alpha[x] = 0;
            // A palette bitmap keeps the index even of a transparent pixel, whereas a 24-bit one
            // is painted with the background colour there.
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
          // Only depth 32 gets here, as the other depths were turned away above. The fourth byte
          // is taken as alpha, and the AND mask plays no part unless all of those bytes turn out
          // to be 0.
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
      // The full flag was set to false by hand before the rows were written, so it is brought up
      // to date before it is asked. An icon without transparency then hands back no mask at all,
      // while a cursor keeps its mask.
      mask->SyncFull();
      if (!fCursor && mask->Full()) fMask.reset();
    }
  }

 private:
  // Does not throw, so the caller has to return at once. A preview leaves the bitmap alone, and
  // with IgnoreAlpha the caller's mask is left as it was.
  void Fail(const std::string& Why = {}) {
    if (!Why.empty()) IXFailReason(fProgress, Why);
    fAborting = true;
    if (!fPreview && fB) fB->FreeImage(true);
    if (!fIgnoreAlpha) fMask.reset();
  }

  TStream* fS;
  TIXBitmap* fB;
  TIOParamBlock& fP;
  bool fPreview;
  TProgressRec& fProgress;
  // A reference to the caller's pointer: creating or resetting the mask here takes effect there.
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
    // Other exceptions, such as a failing stream or a lack of memory, end here as an ordinary
    // failed read.
    IXFailRead(aborting, Bitmap, Preview);
  }
}

}  // namespace

bool IXICOProbe(TStream* Stream) { return Probe(Stream, 1); }
bool IXCURProbe(TStream* Stream) { return Probe(Stream, 2); }

std::int32_t IXICOImageCount(TStream* Stream) {
  // Looks at neither the type nor the entries, so the result means something only for a stream
  // that passed the probe. A header cut short gives 0.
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

// ---- writing ---------------------------------------------------------------------------------

namespace {

/// The depth an image is written at: from the bit count, or from the samples
/// and bits per sample when it is 0.
int IconDepth(int BitCount, const TIOParamBlock& P) {
  if (BitCount == 1 || BitCount == 4 || BitCount == 8 || BitCount == 32) return BitCount;
  // Any other count, such as 16, is written at 24 bits.
  if (BitCount != 0) return 24;
  const int spp = P.SamplesPerPixel(), bps = P.BitsPerSample();
  if (spp == 3 && bps == 8) return 24;
  if (spp == 4 && bps == 8) return 32;
  if (spp == 1 && bps == 1) return 1;
  if (spp == 1 && bps == 4) return 4;
  return 8;
}

/// One image of the icon at the stream's position: information header, palette,
/// colour rows and AND mask, all bottom row first.
void WriteIconImage(TStream* Stream, TIXBitmap& Work, int Depth, TIOParamBlock& P, bool& Aborting) {
  // Work must already be in a format that suits Depth: ix1g for 1, ix8p or ix24RGB for 8, ix24RGB
  // for the rest. IXICOWrite converts it beforehand.
  const int w = Work.Width(), h = Work.Height();
  TIXBitmap* alpha = Work.HasAlphaChannel() ? Work.AlphaChannel() : nullptr;
  const std::int64_t rowBytes = ColourRowBytes(w, Depth), maskBytes = ColourRowBytes(w, 1);
  std::uint8_t ih[kInfoHeader] = {};
  IXPutLE32(ih, kInfoHeader);
  IXPutLE32(ih + 4, std::uint32_t(w));
  IXPutLE32(ih + 8, std::uint32_t(2 * h));
  IXPutLE16(ih + 12, 1);
  IXPutLE16(ih + 14, std::uint32_t(Depth));
  // The image size includes the mask: 32 x 32 at 24 bits gives (96 + 4) * 32 = 3200 bytes.
  IXPutLE32(ih + 20, std::uint32_t((rowBytes + maskBytes) * h));
  // Dots per inch to pixels per metre: 96 / 2.54 * 100 = 3779.5, written as 3780, which the reader
  // turns back into 96.
  IXPutLE32(ih + 24, std::uint32_t(std::lround(P.DpiX() / 2.54 * 100)));
  IXPutLE32(ih + 28, std::uint32_t(std::lround(P.DpiY() / 2.54 * 100)));
  IXStreamWriteChecked(Stream, Aborting, ih, kInfoHeader);

  // Palette depths: index 0 black and kept for transparent pixels of a colour
  // image, its colours after it; a palette image keeps its own entries.
  std::array<TRGB, 256> map{};
  std::unique_ptr<TIXQuantizer> q;
  const bool palette = Depth <= 8;
  const bool own = Work.PixelFormat() == ix8p;
  if (Depth == 1) {
    map[1] = IXMakeRGB(255, 255, 255);
  } else if (palette && own) {
    for (int i = 0; i < (1 << Depth); ++i) map[std::size_t(i)] = Work.GetPalette(i);
  } else if (palette) {
    // Transparent pixels are written as entry 0: their colours take no room.
    TIXQuantizer::TAlphaRows opaque;
    if (alpha) opaque = [alpha](int y) -> const std::uint8_t* { return alpha->GetScanLine(y); };
    // The quantizer works on the map from entry 1 on, with one colour fewer than the depth holds,
    // 15 at 4 bits. Its indices therefore need 1 added before they are written.
    q = std::make_unique<TIXQuantizer>(&Work, map.data() + 1, (1 << Depth) - 1, opaque);
    std::copy(map.begin(), map.end(), P.NewColorMap(256));
  }
  if (palette) {
    std::vector<std::uint8_t> quads;
    for (int i = 0; i < (1 << Depth); ++i) quads.insert(quads.end(), {map[std::size_t(i)].b, map[std::size_t(i)].g, map[std::size_t(i)].r, 0});
    IXStreamWriteChecked(Stream, Aborting, quads.data(), int(quads.size()));
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
  for (int y = h - 1; y >= 0 && !Aborting; --y) {
    // The 4-bit case ORs its halves into the row, and the padding has to be zero, so nothing of
    // the previous row may remain.
    std::fill(row.begin(), row.end(), 0);
    const std::uint8_t* src = Work.GetScanLine(y);
    const std::uint8_t* a = alpha ? alpha->GetScanLine(y) : nullptr;
    // Any alpha below 255 counts as transparent, the same test the mask loop uses, so entry 0 and
    // a set mask bit go together.
    auto index = [&](int x) {
      if (own) return int(src[x]);
      if (a && a[x] != 255) return 0;
      return q->GetRGBIndex(*reinterpret_cast<const TRGB*>(src + 3 * x)) + 1;
    };
    switch (Depth) {
      case 1:
        std::memcpy(row.data(), src, std::size_t((w + 7) / 8));
        // Clears the bits behind the last pixel: for w = 10, 0xFF00 >> 2 is 0x3FC0, whose low byte
        // 0xC0 keeps the two leftmost bits.
        if (w & 7) row[std::size_t(w >> 3)] &= std::uint8_t(0xFF00 >> (w & 7));
        break;
      case 4:
        for (int x = 0; x < w; ++x) row[std::size_t(x >> 1)] |= std::uint8_t((index(x) & 15) << ((x & 1) ? 0 : 4));
        break;
      case 8:
        for (int x = 0; x < w; ++x) row[std::size_t(x)] = std::uint8_t(index(x));
        break;
      case 24: std::memcpy(row.data(), src, std::size_t(w) * 3); break;
      default:
        for (int x = 0; x < w; ++x) {
          std::memcpy(&row[std::size_t(x) * 4], src + 3 * x, 3);
          // Opaque is written out as 255, because the reader takes alpha bytes that are all 0 for
          // an unused channel.
          row[std::size_t(x) * 4 + 3] = a ? a[x] : 255;
        }
        break;
    }
    IXStreamWriteChecked(Stream, Aborting, row.data(), int(rowBytes));
  }
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(maskBytes));
  for (int y = h - 1; y >= 0 && !Aborting; --y) {
    // Without an alpha channel the rows stay zero, meaning opaque, but they are still written: the
    // reader requires the mask at palette depths.
    std::fill(mask.begin(), mask.end(), 0);
    if (alpha) {
      const std::uint8_t* a = alpha->GetScanLine(y);
      for (int x = 0; x < w; ++x)
        if (a[x] != 255) mask[std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
    }
    IXStreamWriteChecked(Stream, Aborting, mask.data(), int(maskBytes));
  }
}

}  // namespace

void IXICOWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress,
                const TIOICOSize* Sizes, const std::int32_t* BitCounts, std::int32_t Count) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (!Bitmap || Bitmap->IsEmpty() || Count <= 0 || Count > 16) {
    aborting = true;
    return;
  }
  try {
    const std::int64_t start = Stream->Position();
    // A directory with empty entries reserves the room, 38 bytes for two images, since offsets and
    // sizes are known only after the images are written. The stream must therefore be able to seek
    // back.
    std::vector<std::uint8_t> dir(kDirHeader + std::size_t(Count) * kEntrySize, 0);
    IXPutLE16(dir.data() + 2, 1);
    IXPutLE16(dir.data() + 4, std::uint32_t(Count));
    IXStreamWriteChecked(Stream, aborting, dir.data(), int(dir.size()));
    // A bit count of 0 then makes IconDepth choose 1 for a bitmap that is not 24-bit, whatever the
    // parameters said before.
    if (Bitmap->PixelFormat() != ix24RGB) {
      IOParams.SetBitsPerSample(1);
      IOParams.SetSamplesPerPixel(1);
    }
    IOParams.FreeColorMap();
    const double per1 = 100.0 / Count;
    for (int i = 0; i < Count && !aborting; ++i) {
      if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(i * per1));
      const int depth = IconDepth(BitCounts[i], IOParams);
      // A working copy at the size, in the pixel format the depth takes.
      TIXBitmap work;
      // Each size starts from the original bitmap, so losses from one resampling do not carry over
      // to the next.
      work.Assign(Bitmap);
      const TIXPixelFormat pf = work.PixelFormat();
      const bool wants1 = depth == 1;
      const bool fits = wants1 ? pf == ix1g : pf == ix24RGB || (pf == ix8p && depth == 8);
      if (!fits) {
        TIXBitmap converted;
        converted.Allocate(work.Width(), work.Height(), wants1 ? ix1g : ix24RGB);
        converted.CopyAndConvertFormat(&work);
        if (work.HasAlphaChannel()) converted.AlphaChannel()->Assign(work.AlphaChannel());
        work.Assign(&converted);
      }
      const int sw = Sizes[i].Width, sh = Sizes[i].Height;
      // A size of zero or less keeps the bitmap's own size. Black and white pixels have no values
      // in between, so they are resampled without a filter.
      if (sw > 0 && sh > 0 && (sw != work.Width() || sh != work.Height()))
        IXResampleInPlace(&work, work.PixelFormat() == ix1g ? rfNone : IXGetGlobalSettings()->DefaultResampleFilter(),
                          sw, sh);
      const std::int64_t at = Stream->Position();
      WriteIconImage(Stream, work, depth, IOParams, aborting);
      const std::int64_t bytes = Stream->Position() - at;
      std::uint8_t* e = dir.data() + kDirHeader + std::size_t(i) * kEntrySize;
      // 256 becomes 0 in a byte, which the reader resolves to 256 again.
      e[0] = std::uint8_t(work.Width());
      e[1] = std::uint8_t(work.Height());
      if (depth <= 8) {
        e[2] = std::uint8_t(std::min(1 << depth, 255));
      } else {
        IXPutLE16(e + 4, 1);
        IXPutLE16(e + 6, std::uint32_t(depth));
      }
      IXPutLE32(e + 8, std::uint32_t(bytes));
      IXPutLE32(e + 12, std::uint32_t(at - start));
    }
    // After an abort the entries in the stream remain zero, and the position stays where writing
    // stopped.
    if (aborting) return;
    const std::int64_t end = Stream->Position();
    Stream->Seek(start, soBeginning);
    IXStreamWriteChecked(Stream, aborting, dir.data(), int(dir.size()));
    // Leaves the stream behind the icon, so that a caller can go on writing there.
    Stream->Seek(end, soBeginning);
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, 100);
  } catch (const std::exception&) {
    aborting = true;
  }
}
