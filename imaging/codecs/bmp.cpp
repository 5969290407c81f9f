/*
 * Reads and writes Windows and OS/2 bitmaps, moving pixels between file rows and ix1g, ix8p or
 * ix24RGB images. The reader turns the headers and the palette into parameters, checks depth,
 * compression and the bytes left before it allocates, and then hands a shared read state to the
 * run decoder or the row decoder. The writer picks a depth from the parameters, sends unfinished
 * headers, then palette and rows from the bottom up, and goes back to complete the headers, so its
 * stream must be able to seek. Both signal failure through the abort flag and turn a
 * std::exception into such a failure.
 */
#include "imaging/codecs/bmp.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlists.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"

namespace {

constexpr int kFileHeaderSize = 14;
// The headers are told apart by the length in their own first four bytes, so these sizes also
// serve as the test for which layout follows.
constexpr int kCoreHeaderSize = 12;
constexpr int kInfoHeaderSize = 40;
constexpr int kOS2V2HeaderSize = 64;
// Headers from the V2 information header on hold the bit-field masks at offset 40;
// the 64-byte OS/2 header has other fields there.
constexpr std::uint32_t kMasksInHeaderFrom = 52;

// Bytes of one stored row, rounded up to whole 32-bit words. Five pixels of 24 bits are 120 bits,
// (120 + 31) / 32 = 3 + 1 words is wrong by hand rounding, so count 151 / 32 = 4 words, 16 bytes.
// The 64-bit width keeps the product from overflowing an int.
std::int64_t RowBytes(std::int64_t Width, int Bits) { return ((Width * Bits + 31) / 32) * 4; }

// ---- reading ---------------------------------------------------------------------------

/// 16-bit pixels: each mask's value scaled to 8 bits over the full range, so
/// that a full channel reads as 255 and every level keeps its place.
class TWordDecoder {
 public:
  // Finds the lowest set bit of each mask as its shift; 0x03E0 gives 5. Bits above 16 are cut off
  // because a pixel is one 16-bit word. The search tests for an empty mask first, as it would
  // otherwise not end, and such a channel gets width 0.
  TWordDecoder(std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    const std::uint32_t masks[3] = {R & 0xFFFF, G & 0xFFFF, B & 0xFFFF};
    for (int c = 0; c < 3; ++c) {
      fMask[c] = masks[c];
      fShift[c] = 0;
      while (fMask[c] && !(fMask[c] & (1u << fShift[c]))) ++fShift[c];
      fWidth[c] = fMask[c] ? IXBitMaskWidth(fMask[c]) : 0;
    }
  }
  TRGB operator()(std::uint16_t Word) const {
    return IXMakeRGB(Channel(Word, 0), Channel(Word, 1), Channel(Word, 2));
  }

 private:
  // An empty mask reads as 0. With mask 0x03E0 the word 0x0200 gives 0x0200 >> 5 = 16, a value on
  // the scale 0 to 31, which IXSampleTo8 then brings to 8 bits.
  std::uint8_t Channel(std::uint16_t Word, int c) const {
    const int w = fWidth[c];
    if (w == 0) return 0;
    const std::uint32_t v = ((Word & fMask[c]) >> fShift[c]) & ((1u << w) - 1);
    return IXSampleTo8(v, w);
  }
  std::uint32_t fMask[3];
  int fShift[3];
  int fWidth[3];
};

// What IXBMPRead works out and both decoders use. Stream and Bitmap are borrowed. Size, direction,
// palette, Indexed24 and Per1 must be final before a decoder runs, since Row and PutIndex depend
// on them.
struct TReadState {
  TStream* Stream;
  TIXBitmap* Bitmap;
  int Width = 0, Height = 0, Bits = 0;
  bool TopDown = false;
  std::uint32_t Compression = 0;
  std::array<TRGB, 256> Palette{};
  bool Indexed24 = false;  ///< palette indices are stored as colours (ix24RGB target)
  // Progress in percent that one row is worth: 2 for an image of 50 rows.
  double Per1 = 0;

  std::uint8_t* Row(int StoredRow) { return Bitmap->GetScanLine(TopDown ? StoredRow : Height - 1 - StoredRow); }
  // Writes one palette pixel, as three colour bytes or as the index itself. Palette has 256
  // entries, so no index can fall outside it.
  void PutIndex(std::uint8_t* Dest, int x, std::uint8_t Index) {
    if (Indexed24) std::memcpy(Dest + std::size_t(x) * 3, &Palette[Index], 3);
    else Dest[x] = Index;
  }
};

/// Runs of indices (RLE8 and RLE4) into the bitmap. True when the data ended
/// before the image did (no end-of-bitmap escape and rows left).
bool DecodeRLE(TReadState& St, const std::vector<std::uint8_t>& Data, bool RLE4, TProgressRec& Progress,
               bool& Aborting) {
  const int w = St.Width, h = St.Height;
  const std::size_t n = Data.size();
  const std::uint8_t* d = Data.data();
  int x = 0, r = 0;
  // Needs at least one row. IXBMPRead returns before decoding when a side is zero.
  std::uint8_t* row = St.Row(0);
  // Pixels past the width are dropped: writers that encode the row padding as
  // pixels must not overwrite the row's last column with it.
  auto put = [&](std::uint8_t v) {
    if (x < w) St.PutIndex(row, x++, v);
  };
  std::size_t p = 0;
  // Codes come in pairs of bytes, so a lone last byte ends the loop and counts as data that ran
  // out.
  while (p + 1 < n) {
    const std::uint8_t a = d[p], b = d[p + 1];
    p += 2;
    if (a > 0) {
      // A 4-bit run alternates between the two halves of its byte: count 5 with 0x12 gives 1, 2,
      // 1, 2, 1.
      for (int i = 0; i < a; ++i) put(RLE4 ? std::uint8_t((i & 1) ? (b & 15) : (b >> 4)) : b);
    } else if (b == 0) {
      // End of line. Stepping past the last row is a normal end, so the end-of-bitmap escape that
      // may follow need not be read.
      if (++r >= h) return false;
      x = 0;
      row = St.Row(r);
      if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int((r + 1) * St.Per1));
      if (Aborting) return false;
    } else if (b == 1) {
      return false;
    } else if (b == 2) {
      // Delta escape: two more bytes move the position right and down. x is held at the width,
      // where put drops whatever follows, and unlike an end of line this does not go back to
      // column 0.
      if (p + 1 >= n) break;
      x = std::min(x + d[p], w);
      r += d[p + 1];
      p += 2;
      if (r >= h) return false;
      row = St.Row(r);
    } else {
      // Literal pixels, padded in the file to an even number of bytes. Five 4-bit pixels take 3
      // bytes and one of padding; seven take 4 and none.
      const std::size_t bytes = RLE4 ? (std::size_t(b) + 1) / 2 : b;
      const std::size_t have = std::min(bytes, n - p);
      for (int i = 0; i < b; ++i) {
        const std::size_t at = RLE4 ? std::size_t(i) / 2 : std::size_t(i);
        // A literal block that is cut off still draws the pixels it has before the cut is
        // reported.
        if (at >= have) break;
        put(RLE4 ? std::uint8_t((i & 1) ? (d[p + at] & 15) : (d[p + at] >> 4)) : d[p + at]);
      }
      if (have < bytes) return true;
      // Skipping the padding can put p one past the end, which the loop condition allows for.
      p += bytes + (bytes & 1);
    }
  }
  return true;
}

/// Decodes the uncompressed rows. False when the data is cut short.
bool DecodeRows(TReadState& St, bool Invert1, bool IgnoreAlpha, std::shared_ptr<TIXMask>& AlphaMask,
                std::uint32_t const Masks[3], TProgressRec& Progress, bool& Aborting) {
  const int w = St.Width, h = St.Height, bits = St.Bits;
  const std::int64_t rowLen = RowBytes(w, bits);
  // The bytes that hold pixels, without the padding: three 4-bit pixels need 2 of the row's 4
  // bytes. A read that brings at least these is enough.
  const std::int64_t pixelBytes = (std::int64_t(w) * bits + 7) / 8;
  std::vector<std::uint8_t> buf(static_cast<std::size_t>(rowLen));
  const bool wantAlpha = bits == 32 && !IgnoreAlpha;
  // Both stay true until a pixel disproves them, so a stop before the first row drops the mask as
  // well.
  bool all0 = true, all255 = true;
  // A mask handed in by the caller is reused at the new size. It starts opaque, so rows left
  // unread after a stop do not turn transparent.
  if (wantAlpha) {
    if (!AlphaMask) AlphaMask = std::make_shared<TIXMask>();
    AlphaMask->AllocateBits(w, h, 8);
    if (!AlphaMask->Bits()) return false;
    AlphaMask->Fill(255);
  }
  // The file's masks count only with compression 3 and when at least one is not zero. Otherwise
  // the layout is five bits per channel with red on top.
  const bool masks16 = bits == 16 && St.Compression == 3 && (Masks[0] | Masks[1] | Masks[2]) != 0;
  const TWordDecoder words(masks16 ? Masks[0] : 0x7C00, masks16 ? Masks[1] : 0x03E0, masks16 ? Masks[2] : 0x001F);
  const bool oneBitDirect = bits == 1 && St.Bitmap->PixelFormat() == ix1g;
  TIXRowProgress progress(Progress, Aborting);
  for (int y = h - 1; y >= 0; --y) {
    // A stop still ends in true, because false tells IXBMPRead to discard the image as cut short.
    if (!progress.Step((h - 1 - y) * St.Per1)) break;
    // The last row may lack its padding.
    const std::int32_t got = St.Stream->Read(buf.data(), std::int32_t(rowLen));
    if (got < pixelBytes) return false;
    const int stored = h - 1 - y;
    std::uint8_t* dst = St.Row(stored);
    const std::uint8_t* src = buf.data();
    switch (bits) {
      case 1:
        // An ix1g row packs its pixels as the file does, leftmost in the highest bit, so whole
        // bytes can be copied.
        if (oneBitDirect) {
          std::memcpy(dst, src, std::size_t(pixelBytes));
          if (Invert1)
            for (std::int64_t i = 0; i < pixelBytes; ++i) dst[i] = std::uint8_t(~dst[i]);
        } else {
          // Pixel 10 lies in byte 1 and is bit 2 from the left, so the shift is 7 - 2 = 5.
          for (int x = 0; x < w; ++x) St.PutIndex(dst, x, (src[x >> 3] >> (7 - (x & 7))) & 1);
        }
        break;
      case 4:
        for (int x = 0; x < w; ++x) St.PutIndex(dst, x, (x & 1) ? (src[x >> 1] & 15) : (src[x >> 1] >> 4));
        break;
      case 8:
        if (!St.Indexed24) std::memcpy(dst, src, std::size_t(w));
        else
          for (int x = 0; x < w; ++x) St.PutIndex(dst, x, src[x]);
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          const TRGB c = words(IXGetLE16(src + 2 * x));
          std::memcpy(dst + 3 * x, &c, 3);
        }
        break;
      case 24:
        // File rows and ix24RGB rows share one byte order, so no channel needs swapping.
        std::memcpy(dst, src, std::size_t(w) * 3);
        break;
      case 32: {
        // The mask line must follow the same rule as TReadState::Row, or the mask would lie upside
        // down against the image.
        std::uint8_t* alpha = wantAlpha ? AlphaMask->GetScanLine(St.TopDown ? stored : h - 1 - stored) : nullptr;
        for (int x = 0; x < w; ++x) {
          std::memcpy(dst + 3 * x, src + 4 * x, 3);
          if (alpha) {
            const std::uint8_t a = src[4 * x + 3];
            alpha[x] = a;
            all0 = all0 && a == 0;
            all255 = all255 && a == 255;
          }
        }
        break;
      }
    }
  }
  // Values that are all 255 are fully opaque and add nothing, so that mask is dropped too.
  if (wantAlpha) {
    // Alpha bytes all 0 are the unused fourth byte of plain 32-bit files.
    if (all0 || all255) AlphaMask.reset();
    else AlphaMask->SyncFull();
  }
  return true;
}

}  // namespace

// Fills IOParams before it touches pixels, so a preview gets size, depth, resolution and palette
// without a decode. For a resource, or with SkipFileHeader, the stream must start at the
// information header. A StreamSize of zero or less means unknown, and the size from the file
// header or the stream stands in. IgnoreAlpha leaves the caller's AlphaMask alone, on failure too.
void IXBMPRead(TStream* Stream, TIXBitmap* Bitmap, std::int64_t StreamSize, TIOParamBlock& IOParams,
               TProgressRec& Progress, bool Preview, bool SkipFileHeader, std::shared_ptr<TIXMask>& AlphaMask,
               bool IgnoreAlpha) {
  bool localAborting = false;
  bool& aborting = IXAbortFlag(Progress, localAborting);
  // A malformed file leaves no image behind, so that no caller takes a previous
  // or half-filled bitmap for the result.
  auto fail = [&](const std::string& Why = {}) {
    if (!Why.empty()) IXFailReason(Progress, Why);
    IXFailRead(aborting, Bitmap, Preview);
    if (!IgnoreAlpha) AlphaMask.reset();
  };
  try {
    // The data offset in the file counts from here, so a bitmap that starts in the middle of a
    // stream reads correctly.
    const std::int64_t S = Stream->Position();
    std::uint32_t fileSize = 0, dataOffset = 0;
    bool signature = true;
    if (IOParams.IsResource() || SkipFileHeader) {
      // Without a file header there is no data offset. It stays 0, and the pixels are taken to
      // follow the header and palette directly.
      fileSize = std::uint32_t(Stream->Size());
    } else {
      std::uint8_t fh[kFileHeaderSize];
      if (!IXReadExact(Stream, fh, kFileHeaderSize)) return fail(IXCutShortIn("header"));
      signature = fh[0] == 0x42 && fh[1] == 0x4D;
      fileSize = IXGetLE32(fh + 2);
      dataOffset = IXGetLE32(fh + 10);
    }
    if (fileSize > 0 && StreamSize <= 0) StreamSize = fileSize;
    if (!signature) return fail(IXNotFormat("BMP"));

    std::uint8_t hs[4];
    if (!IXReadExact(Stream, hs, 4)) return fail(IXCutShortIn("header"));
    // Only a look at the length: both branches below read the header again from its start, length
    // field included.
    Stream->Seek(-4, soCurrent);
    const std::uint32_t headerSize = IXGetLE32(hs);
    if (headerSize > IXStreamBytesLeft(Stream)) return fail(IXCutShortIn("header"));
    // A palette left from an earlier image would otherwise be taken for this file's when its
    // entries are counted further down.
    IOParams.FreeColorMap();

    TReadState St{Stream, Bitmap};
    std::int64_t width = 0, height = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    TIXImageGlobalSettings* g = IXGetGlobalSettings();
    // The core header has unsigned 16-bit sides and no resolution, so the default DPI is used. It
    // has no colour count either: 4 bits mean 16 entries of three bytes, 48 in all.
    if (headerSize == kCoreHeaderSize) {
      std::uint8_t core[kCoreHeaderSize];
      if (!IXReadExact(Stream, core, kCoreHeaderSize)) return fail(IXCutShortIn("header"));
      IOParams.SetBMP_Version(ioBMP_BMOS2V1);
      width = IXGetLE16(core + 4);
      height = IXGetLE16(core + 6);
      St.Bits = IXGetLE16(core + 10);
      IOParams.SetDpiX(g->DefaultDPIX());
      IOParams.SetDpiY(g->DefaultDPIY());
      if (St.Bits <= 8) {
        const int count = 1 << St.Bits;
        TRGB* map = IOParams.NewColorMap(count);
        if (!IXReadExact(Stream, map, std::int64_t(count) * 3)) return fail(IXCutShortIn("colour table"));
      }
    } else {
      // Shorter headers cannot even hold the bit count.
      if (headerSize < 16) return fail("its header is damaged");
      // Zeroed first, so that fields a short header lacks read as uncompressed, default DPI and a
      // full palette.
      std::uint8_t ih[kOS2V2HeaderSize] = {};
      const std::uint32_t n = std::min<std::uint32_t>(kOS2V2HeaderSize, headerSize);
      if (!IXReadExact(Stream, ih, n)) return fail(IXCutShortIn("header"));
      // Longer headers have to be skipped to their end, because the palette starts there: 124
      // bytes leave 60 to pass over.
      if (headerSize > kOS2V2HeaderSize) Stream->Seek(std::int64_t(headerSize) - kOS2V2HeaderSize, soCurrent);
      IOParams.SetBMP_Version(headerSize == kOS2V2HeaderSize ? ioBMP_BMOS2V2
                              : headerSize == kInfoHeaderSize ? ioBMP_BM3
                                                              : ioBMP_BM);
      width = std::int32_t(IXGetLE32(ih + 4));
      height = std::int32_t(IXGetLE32(ih + 8));
      // A negative height marks rows stored from the top down. The 64-bit variable can hold the
      // negation of the smallest 32-bit value, which the size check below then turns down.
      if (height < 0) {
        height = -height;
        St.TopDown = true;
      }
      St.Bits = IXGetLE16(ih + 14);
      St.Compression = IXGetLE32(ih + 16);
      dataSize = IXGetLE32(ih + 20);
      // Pixels per metre to dots per inch: 2835 / 100 * 2.54 = 72.009, which rounds to 72. A
      // result of 0 takes the default.
      const auto dpi = [](std::int32_t ppm, std::int32_t def) {
        const int v = int(std::nearbyint(double(ppm) / 100.0 * 2.54));
        return v == 0 ? def : v;
      };
      IOParams.SetDpiX(dpi(std::int32_t(IXGetLE32(ih + 24)), g->DefaultDPIX()));
      IOParams.SetDpiY(dpi(std::int32_t(IXGetLE32(ih + 28)), g->DefaultDPIY()));
      std::uint32_t count = IXGetLE32(ih + 32);
      // A count above 256 is treated as not given, and no count means the full table for the
      // depth: 16 entries at 4 bits.
      if (count > 256) count = 0;
      if (count == 0 && St.Bits <= 8) count = 1u << St.Bits;
      if (St.Bits <= 8 && count > 0) {
        // File entries take four bytes and a TRGB three, so they go through a buffer and the
        // fourth byte is left behind.
        std::vector<std::uint8_t> quads(std::size_t(count) * 4);
        if (!IXReadExact(Stream, quads.data(), std::int64_t(quads.size()))) return fail(IXCutShortIn("colour table"));
        TRGB* map = IOParams.NewColorMap(std::int32_t(count));
        for (std::uint32_t i = 0; i < count; ++i) std::memcpy(&map[i], &quads[std::size_t(i) * 4], 3);
      }
      if (St.Compression == 3) {
        std::uint8_t m[12];
        // Headers long enough carry the masks inside; otherwise they are the 12 bytes that follow
        // in the stream.
        if (headerSize >= kMasksInHeaderFrom && headerSize != kOS2V2HeaderSize) {
          std::memcpy(m, ih + 40, 12);
        } else if (!IXReadExact(Stream, m, 12)) {
          return fail(IXCutShortIn("header"));
        }
        for (int i = 0; i < 3; ++i) masks[i] = IXGetLE32(m + 4 * i);
      }
    }
    if (width < 0 || height > INT32_MAX) return fail("its header gives an impossible size");
    St.Width = int(width);
    St.Height = int(height);
    IXSetReadSize(IOParams, St.Width, St.Height);
    IOParams.SetImageCount(1);
    if (St.Compression == 0 || St.Compression == 3) IOParams.SetBMP_Compression(ioBMP_UNCOMPRESSED);
    else if (St.Compression == 1 || St.Compression == 2) IOParams.SetBMP_Compression(ioBMP_RLE);

    if (dataOffset > 0) Stream->Seek(S + std::int64_t(dataOffset), soBeginning);
    // Bytes the file claims for its pixels: the total less what lies before them, so 1000 bytes
    // with pixels at 54 give 946. With no total known, the header's own data size is used.
    const std::int64_t declared = StreamSize > 0 ? StreamSize - (Stream->Position() - S) : std::int64_t(dataSize);

    // An unlisted depth is no error yet. The check for supported kinds comes after the preview
    // return, so a preview still gets the header's values.
    switch (St.Bits) {
      case 1: IOParams.SetBitsPerSample(1), IOParams.SetSamplesPerPixel(1); break;
      case 4: IOParams.SetBitsPerSample(4), IOParams.SetSamplesPerPixel(1); break;
      case 8: IOParams.SetBitsPerSample(8), IOParams.SetSamplesPerPixel(1); break;
      case 16: IOParams.SetBitsPerSample(5), IOParams.SetSamplesPerPixel(3); break;
      case 24: IOParams.SetBitsPerSample(8), IOParams.SetSamplesPerPixel(3); break;
      case 32: IOParams.SetBitsPerSample(8), IOParams.SetSamplesPerPixel(4); break;
      default: break;
    }
    // An empty image has no rows to decode and would divide by zero in Per1, so it ends like a
    // preview, without an error.
    if (St.Width == 0 || St.Height == 0) Preview = true;
    if (Preview || !Bitmap) return;

    // Only the depth and compression pairs that have a decoding here; any other
    // would give an image that was never filled.
    const bool rle8 = St.Bits == 8 && St.Compression == 1;
    const bool rle4 = St.Bits == 4 && St.Compression == 2;
    bool supported = false;
    switch (St.Bits) {
      case 1: supported = St.Compression == 0; break;
      case 4: supported = St.Compression == 0 || rle4; break;
      case 8: supported = St.Compression == 0 || rle8; break;
      case 16: supported = St.Compression == 0 || St.Compression == 3; break;
      case 24:
      case 32: supported = true; break;
      default: break;
    }
    if (!supported)
      return fail("a kind of BMP this reader does not take (" + std::to_string(St.Bits) + " bits per pixel, compression " +
                  std::to_string(St.Compression) + ")");

    // Look at what the file can hold before allocating for it.
    const std::int64_t available = IXStreamBytesLeft(Stream);
    const bool rle = rle8 || rle4;
    if (rle) {
      // A run of 255 pixels takes two bytes.
      if (!IXPlausibleImageSize(St.Width, St.Height, available, 128.0))
        return fail(fileSize > Stream->Size() - S ? IXCutShortIn("pixel data") : std::string());
    } else {
      // Sides near the limits need more bytes than the count holds, and more
      // than any file has.
      std::int64_t need = 0;
      // All rows but the last count with their padding: 3 by 2 pixels at 24 bits need 12 + 9 = 21
      // bytes. An overflow becomes the largest value, which no stream can satisfy.
      if (__builtin_mul_overflow(RowBytes(St.Width, St.Bits), std::int64_t(St.Height) - 1, &need) ||
          __builtin_add_overflow(need, (std::int64_t(St.Width) * St.Bits + 7) / 8, &need))
        need = INT64_MAX;
      if (available < need) return fail(IXCutShortIn("pixel data"));
      if (!IXPlausibleImageSize(St.Width, St.Height, std::max<std::int64_t>(available, 1), 8.0 / St.Bits))
        return fail();
    }

    // Palette: the file's entries, black beyond them.
    const std::int32_t mapCount = std::min<std::int32_t>(IOParams.ColorMapCount(), 256);
    for (std::int32_t i = 0; i < mapCount; ++i) St.Palette[std::size_t(i)] = IOParams.ColorMap()[i];
    bool invert1 = false;
    TIXPixelFormat fmt = ix24RGB;
    if (St.Bits == 1) {
      const TRGB black = IXMakeRGB(0, 0, 0), white = IXMakeRGB(255, 255, 255);
      // ix1g has black at 0 and white at 1. A palette in that order is copied as it is, and the
      // reverse order needs its bits flipped.
      const bool blackWhite = mapCount == 2 && IXSameRGB(St.Palette[0], black) && IXSameRGB(St.Palette[1], white);
      invert1 = mapCount == 2 && IXSameRGB(St.Palette[0], white) && IXSameRGB(St.Palette[1], black);
      // A two-colour palette other than black and white keeps its colours.
      if (blackWhite || invert1) fmt = ix1g;
      else fmt = IOParams.IsNativePixelFormat ? ix8p : ix24RGB;
    } else if (St.Bits <= 8 && IOParams.IsNativePixelFormat) {
      fmt = ix8p;
    }
    if (!Bitmap->Allocate(St.Width, St.Height, fmt)) {
      aborting = true;
      return;
    }
    // Also true for 16 to 32 bits, where it has no effect: only the paths for palette indices look
    // at it.
    St.Indexed24 = fmt == ix24RGB;
    St.Per1 = 100.0 / St.Height;
    if (fmt == ix8p) {
      for (int i = 0; i < 256; ++i) Bitmap->SetPalette(i, St.Palette[std::size_t(i)]);
      // Set by depth and not by the file's count, since a pixel may use an index beyond the
      // entries the file gave.
      Bitmap->SetPaletteUsed(St.Bits == 1 ? 2 : St.Bits == 4 ? 16 : 256);
    }

    if (rle) {
      // Pixels the runs never reach keep index 0.
      for (int y = 0; y < St.Height; ++y) {
        std::uint8_t* row = Bitmap->GetScanLine(y);
        if (St.Indexed24)
          for (int x = 0; x < St.Width; ++x) std::memcpy(row + 3 * x, &St.Palette[0], 3);
        else
          std::memset(row, 0, std::size_t(St.Width));
      }
      // want may exceed what the stream has. It keeps the larger value so that the check after
      // decoding can notice the missing bytes.
      const std::int64_t want = declared > 0 ? declared : available;
      std::vector<std::uint8_t> data(std::size_t(std::min(want, available)));
      const std::int32_t got = data.empty() ? 0 : Stream->Read(data.data(), std::int32_t(data.size()));
      data.resize(std::size_t(std::max<std::int32_t>(got, 0)));
      const bool ranOut = DecodeRLE(St, data, rle4, Progress, aborting);
      // Runs that simply end are a complete image; data cut shorter than the
      // file says it is are not.
      if (ranOut && !aborting && std::int64_t(data.size()) < want) return fail(IXCutShortIn("pixel data"));
    } else if (!DecodeRows(St, invert1, IgnoreAlpha, AlphaMask, masks, Progress, aborting)) {
      return fail(aborting ? std::string() : IXCutShortIn("pixel data"));
    }
  } catch (const std::exception&) {
    fail("the file is damaged");
  }
}

// ---- writing -------------------------------------------------------------------------------

namespace {

/// One row of indices as runs; every row ends with the end-of-line escape.
void EncodeRLERow(const std::uint8_t* idx, int w, bool RLE4, std::vector<std::uint8_t>& out) {
  out.clear();
  // Pixels that do not repeat wait here. They must be flushed before a run is written and at the
  // end of the row, or pixels would change order. In 8 bits the row 7 7 7 1 2 3 becomes 3 7, then
  // 0 3 1 2 3 0, then 0 0.
  std::vector<std::uint8_t> lit;
  auto flush = [&] {
    std::size_t at = 0;
    while (at < lit.size()) {
      const std::size_t n = std::min<std::size_t>(255, lit.size() - at);
      const std::uint8_t* p = lit.data() + at;
      // Literal blocks of one or two pixels cannot be written, since 0 1 and 0 2 are the
      // end-of-bitmap and delta escapes. They go out as runs instead, and in 4 bits a single run
      // of two can hold both values.
      if (n == 1) {
        out.insert(out.end(), {1, std::uint8_t(RLE4 ? p[0] << 4 : p[0])});
      } else if (n == 2) {
        if (RLE4) out.insert(out.end(), {2, std::uint8_t((p[0] << 4) | (p[1] & 15))});
        else out.insert(out.end(), {1, p[0], 1, p[1]});
      } else {
        out.insert(out.end(), {0, std::uint8_t(n)});
        std::size_t bytes = 0;
        if (RLE4) {
          for (std::size_t i = 0; i < n; i += 2, ++bytes)
            out.push_back(std::uint8_t((p[i] << 4) | (i + 1 < n ? (p[i + 1] & 15) : 0)));
        } else {
          out.insert(out.end(), p, p + n);
          bytes = n;
        }
        // DecodeRLE expects literals to fill an even number of bytes and skips this one.
        if (bytes & 1) out.push_back(0);
      }
      at += n;
    }
    lit.clear();
  };
  int i = 0;
  while (i < w) {
    int run = 1;
    while (i + run < w && run < 255 && idx[i + run] == idx[i]) ++run;
    if (run >= 2) {
      flush();
      const std::uint8_t v = idx[i];
      out.insert(out.end(), {std::uint8_t(run), std::uint8_t(RLE4 ? (v << 4) | (v & 15) : v)});
      i += run;
    } else {
      lit.push_back(idx[i++]);
      // Bounds the buffer. The flush then writes a block of 255, the most a count byte holds, and
      // a run of one.
      if (lit.size() == 256) flush();
    }
  }
  flush();
  out.insert(out.end(), {0, 0});
}

/// The image in ix24RGB: the bitmap itself or a converted copy kept in Holder.
TIXBitmap* As24(TIXBitmap* Bitmap, std::unique_ptr<TIXBitmap>& Holder) {
  // The result may point into Holder, which must live as long as it is used. Null means that the
  // copy could not be allocated.
  if (Bitmap->PixelFormat() == ix24RGB) return Bitmap;
  Holder = std::make_unique<TIXBitmap>();
  if (!Holder->Allocate(Bitmap->Width(), Bitmap->Height(), ix24RGB)) return nullptr;
  Holder->CopyAndConvertFormat(Bitmap);
  return Holder.get();
}

// Goes through the map for the smallest squared distance in red, green and blue. On a tie the
// lower index wins, and bestD stays negative until the first entry has been measured.
int NearestIndex(const TRGB* Map, int Count, const TRGB& c) {
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < Count; ++i) {
    const long dr = long(Map[i].r) - c.r, dg = long(Map[i].g) - c.g, db = long(Map[i].b) - c.b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

// Writes at the stream's current position and, for 8 bits or fewer, also stores the palette it
// used in IOParams. A missing or empty bitmap sets the abort flag before anything is written; a
// later failure can leave a partial file.
void IXBMPWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress,
                bool SaveAlpha) {
  bool localAborting = false;
  bool& aborting = IXAbortFlag(Progress, localAborting);
  if (!Stream || !Bitmap || Bitmap->IsEmpty()) {
    aborting = true;
    return;
  }
  const int w = Bitmap->Width(), h = Bitmap->Height();
  int bits = 24;
  // The order decides: 1 or 4 bits per sample win over a single sample per pixel, and that wins
  // over the alpha channel.
  if (IOParams.BitsPerSample() == 1 || IOParams.BitsPerSample() == 4) bits = IOParams.BitsPerSample();
  else if (IOParams.SamplesPerPixel() == 1) bits = 8;
  else if (Bitmap->HasAlphaChannel()) bits = 32;
  const TIOBMPVersion version = IOParams.BMP_Version();
  const bool core = version == ioBMP_BMOS2V1;
  // The core header holds 16-bit sizes.
  if (core && (w > 0xFFFF || h > 0xFFFF)) {
    aborting = true;
    return;
  }
  // Runs exist for 4 and 8 bits and need a header with a compression field. In other cases the
  // request is ignored and plain rows are written.
  const bool rle = !core && IOParams.BMP_Compression() == ioBMP_RLE && (bits == 4 || bits == 8);

  try {
    const std::int64_t S = Stream->Position();
    std::uint8_t fh[kFileHeaderSize] = {0x42, 0x4D};
    // Holds the place for now. Sizes, data offset and bit count are filled in and both headers
    // written again at the end, so their lengths must not change in between.
    IXStreamWriteChecked(Stream, aborting, fh, kFileHeaderSize);
    std::uint8_t hd[kOS2V2HeaderSize] = {};
    int headerSize = kCoreHeaderSize;
    if (core) {
      IXPutLE32(hd, kCoreHeaderSize);
      IXPutLE16(hd + 4, std::uint32_t(w));
      IXPutLE16(hd + 6, std::uint32_t(h));
      IXPutLE16(hd + 8, 1);
    } else {
      headerSize = version == ioBMP_BMOS2V2 ? kOS2V2HeaderSize : kInfoHeaderSize;
      IXPutLE32(hd, std::uint32_t(headerSize));
      IXPutLE32(hd + 4, std::uint32_t(w));
      // A positive height means rows from the bottom up, which is why the row loops below run from
      // h - 1 down to 0.
      IXPutLE32(hd + 8, std::uint32_t(h));
      IXPutLE16(hd + 12, 1);
      IXPutLE32(hd + 16, rle ? (bits == 4 ? 2 : 1) : 0);
      // The reverse of the reader's conversion: 72 / 2.54 * 100 = 2834.6, stored as 2835.
      IXPutLE32(hd + 24, std::uint32_t(std::int32_t(std::nearbyint(IOParams.DpiX() / 2.54 * 100))));
      IXPutLE32(hd + 28, std::uint32_t(std::int32_t(std::nearbyint(IOParams.DpiY() / 2.54 * 100))));
      IXPutLE32(hd + 32, bits <= 8 ? (1u << bits) : 0);
      // The remainder keeps the shift below 32, where it would be undefined; 32 bits give 1.
      IXPutLE32(hd + 36, 1u << (bits % 32));
    }
    IXStreamWriteChecked(Stream, aborting, hd, headerSize);

    const double per1 = 100.0 / h;
    const std::int64_t rowLen = RowBytes(w, bits);
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(rowLen));
    TIXRowProgress progress(Progress, aborting);
    // Entries are blue, green, red, followed by a zero byte except under the core header, which
    // has three-byte entries.
    auto writePalette = [&](const TRGB* map, int count) {
      std::vector<std::uint8_t> pal;
      for (int i = 0; i < count; ++i) {
        pal.insert(pal.end(), {map[i].b, map[i].g, map[i].r});
        if (!core) pal.push_back(0);
      }
      IXStreamWriteChecked(Stream, aborting, pal.data(), int(pal.size()));
    };
    auto setColorMap = [&](const TRGB* map, int count) {
      TRGB* dst = IOParams.NewColorMap(count);
      std::copy(map, map + count, dst);
    };
    std::int64_t dataStart = 0;

    if (bits == 4 || bits == 8) {
      const int colours = 1 << bits;
      std::unique_ptr<TIXBitmap> holder;
      TIXBitmap* src = Bitmap;
      const TIXPixelFormat pf = Bitmap->PixelFormat();
      if (pf != ix8p && pf != ix8g && pf != ix24RGB) src = As24(Bitmap, holder);
      if (!src) {
        aborting = true;
        return;
      }
      // Palette images keep their first entries and gray images a gray ramp, as
      // the quantizer gives them; every other image is quantized.
      std::array<TRGB, 256> map{};
      std::unique_ptr<TIXQuantizer> q;
      // Takes a pixel's byte to its index in the written palette. It serves palette and gray
      // images; the others ask the quantizer.
      std::array<std::uint8_t, 256> lut{};
      if (src->PixelFormat() == ix8p && bits == 4) {
        // Indices above 15 cannot be packed: such an image is quantized by colour.
        bool high = false;
        for (int y = 0; y < h && !high; ++y) {
          const std::uint8_t* row = src->GetScanLine(y);
          for (int x = 0; x < w && !high; ++x) high = row[x] >= colours;
        }
        // The copy is ix24RGB, so the branches below pass it on to the quantizer.
        if (high) src = As24(Bitmap, holder);
        if (!src) {
          aborting = true;
          return;
        }
      }
      if (src->PixelFormat() == ix8p) {
        for (int i = 0; i < colours; ++i) map[std::size_t(i)] = src->GetPalette(i);
        for (int i = 0; i < 256; ++i)
          lut[std::size_t(i)] = std::uint8_t(i < colours ? i : NearestIndex(map.data(), colours, src->GetPalette(i)));
      } else if (src->PixelFormat() == ix8g) {
        for (int i = 0; i < colours; ++i) {
          // With 16 colours the ramp goes 0, 16, up to 240, and gray 250 lands on index 15. With
          // 256 colours each value is its own index.
          const std::uint8_t v = std::uint8_t(256 / colours * i);
          map[std::size_t(i)] = IXMakeRGB(v, v, v);
        }
        for (int i = 0; i < 256; ++i)
          lut[std::size_t(i)] = std::uint8_t(
              colours == 256 ? i : NearestIndex(map.data(), colours, IXMakeRGB(std::uint8_t(i), std::uint8_t(i), std::uint8_t(i))));
      } else {
        // Must be made before the palette is written, because map receives its colours.
        q = std::make_unique<TIXQuantizer>(src, map.data(), colours);
      }
      setColorMap(map.data(), colours);
      writePalette(map.data(), colours);
      dataStart = Stream->Position();
      std::vector<std::uint8_t> idx(static_cast<std::size_t>(w));
      std::vector<std::uint8_t> enc;
      for (int y = h - 1; y >= 0 && !aborting; --y) {
        if (!progress.Step((h - 1 - y) * per1, false)) break;
        const std::uint8_t* row = src->GetScanLine(y);
        if (q) {
          // The quantiser remembers its answers per colour.
          for (int x = 0; x < w; ++x) {
            TRGB c;
            std::memcpy(&c, row + 3 * x, 3);
            idx[std::size_t(x)] = std::uint8_t(q->GetRGBIndex(c));
          }
        } else {
          for (int x = 0; x < w; ++x) idx[std::size_t(x)] = lut[row[x]];
        }
        if (rle) {
          EncodeRLERow(idx.data(), w, bits == 4, enc);
          IXStreamWriteChecked(Stream, aborting, enc.data(), int(enc.size()));
        } else {
          // Nibbles are merged in with OR, so the last row's bits have to go first; this also
          // keeps the padding zero.
          std::fill(buf.begin(), buf.end(), 0);
          if (bits == 8) {
            std::memcpy(buf.data(), idx.data(), std::size_t(w));
          } else {
            for (int x = 0; x < w; ++x) buf[std::size_t(x) >> 1] |= std::uint8_t((x & 1) ? idx[std::size_t(x)] & 15 : idx[std::size_t(x)] << 4);
          }
          IXStreamWriteChecked(Stream, aborting, buf.data(), int(rowLen));
        }
      }
      // Closes the data after the last row's own end-of-line escape.
      if (rle && !aborting) {
        const std::uint8_t eob[2] = {0, 1};
        IXStreamWriteChecked(Stream, aborting, eob, 2);
      }
    } else if (bits == 1) {
      std::array<TRGB, 2> map{IXMakeRGB(0, 0, 0), IXMakeRGB(255, 255, 255)};
      std::unique_ptr<TIXBitmap> holder;
      TIXBitmap* src = Bitmap;
      bool twoColours = false;
      if (Bitmap->PixelFormat() != ix1g) {
        // Exactly two colours keep them, the darker at index 0.
        TRGB found[2]{};
        // Counts different colours and stops at the third. Any result but two sends the image
        // through the conversion to ix1g.
        int n = 0;
        for (int y = 0; y < h && n <= 2; ++y)
          for (int x = 0; x < w && n <= 2; ++x) {
            const TRGB c = Bitmap->GetPixels(x, y);
            if ((n > 0 && IXSameRGB(c, found[0])) || (n > 1 && IXSameRGB(c, found[1]))) continue;
            if (n < 2) found[n] = c;
            ++n;
          }
        if (n == 2) {
          twoColours = true;
          if (IXRGBToGray(found[1]) < IXRGBToGray(found[0])) std::swap(found[0], found[1]);
          map = {found[0], found[1]};
        } else {
          holder = std::make_unique<TIXBitmap>();
          if (!holder->Allocate(w, h, ix1g)) {
            aborting = true;
            return;
          }
          holder->CopyAndConvertFormat(Bitmap);
          src = holder.get();
        }
      }
      setColorMap(map.data(), 2);
      writePalette(map.data(), 2);
      dataStart = Stream->Position();
      const std::int64_t pixelBytes = (std::int64_t(w) + 7) / 8;
      for (int y = h - 1; y >= 0 && !aborting; --y) {
        if (!progress.Step((h - 1 - y) * per1)) break;
        std::fill(buf.begin(), buf.end(), 0);
        if (twoColours) {
          // Only two colours occur here, so whatever differs from map[0] is index 1.
          for (int x = 0; x < w; ++x)
            if (!IXSameRGB(Bitmap->GetPixels(x, y), map[0])) buf[std::size_t(x) >> 3] |= std::uint8_t(0x80 >> (x & 7));
        } else {
          // At a width of 11, w & 7 is 3 and 0xFF00 >> 3 = 0x1FE0. Its low byte 0xE0 keeps the
          // three leftmost bits of the last byte.
          std::memcpy(buf.data(), src->GetScanLine(y), std::size_t(pixelBytes));
          // Bits past the width stay clear.
          if (w & 7) buf[std::size_t(pixelBytes - 1)] &= std::uint8_t(0xFF00 >> (w & 7));
        }
        IXStreamWriteChecked(Stream, aborting, buf.data(), int(rowLen));
      }
    } else {
      std::unique_ptr<TIXBitmap> holder;
      TIXBitmap* src = As24(Bitmap, holder);
      if (!src) {
        aborting = true;
        return;
      }
      // Without a mask to save, a 32-bit file gets 255 in each fourth byte, which DecodeRows reads
      // as no alpha at all.
      TIXBitmap* alpha = bits == 32 && SaveAlpha && Bitmap->HasAlphaChannel() ? Bitmap->AlphaChannel() : nullptr;
      dataStart = Stream->Position();
      for (int y = h - 1; y >= 0 && !aborting; --y) {
        if (!progress.Step((h - 1 - y) * per1, false)) break;
        const std::uint8_t* row = src->GetScanLine(y);
        if (bits == 24) {
          // The padding behind the pixels keeps the zeros buf was created with.
          std::memcpy(buf.data(), row, std::size_t(w) * 3);
        } else {
          const std::uint8_t* a = alpha ? alpha->GetScanLine(y) : nullptr;
          for (int x = 0; x < w; ++x) {
            std::memcpy(&buf[std::size_t(x) * 4], row + 3 * x, 3);
            buf[std::size_t(x) * 4 + 3] = a ? a[x] : 255;
          }
        }
        IXStreamWriteChecked(Stream, aborting, buf.data(), int(rowLen));
      }
    }

    // A stopped write ends here, with the sizes and the data offset in the headers still zero.
    if (aborting) return;
    const std::int64_t E = Stream->Position();
    // Both values count from the start of this image and not of the stream, as the reader expects.
    IXPutLE32(fh + 2, std::uint32_t(E - S));
    IXPutLE32(fh + 10, std::uint32_t(dataStart - S));
    if (core) {
      IXPutLE16(hd + 10, std::uint32_t(bits));
    } else {
      IXPutLE16(hd + 14, std::uint32_t(bits));
      IXPutLE32(hd + 20, std::uint32_t(E - dataStart));
    }
    Stream->Seek(S, soBeginning);
    IXStreamWriteChecked(Stream, aborting, fh, kFileHeaderSize);
    IXStreamWriteChecked(Stream, aborting, hd, headerSize);
    // Leaves the stream behind the image, so that whatever is written next does not overwrite it.
    Stream->Seek(E, soBeginning);
  } catch (const std::exception&) {
    aborting = true;
  }
}
