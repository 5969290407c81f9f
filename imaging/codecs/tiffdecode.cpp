// TIFF strip and tile decoding: locates the blocks of a page, decompresses them
// row by row, undoes the predictor, expands sub-byte samples and converts each
// row from the file's photometric interpretation into the bitmap's pixel format.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/codecs/ccitt.h"
#include "imaging/codecs/jpeg.h"
#include "imaging/codecs/tiff.h"
#include "imaging/codecs/tiffbits.h"
#include "imaging/codecs/tiffinternal.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"

using namespace tiffint;

namespace tiffint {

// Turns Count pixels into three bytes each, blue first. An installed conversion hook takes over
// completely, whatever the colour space; otherwise the switch does it. Interleaved RGB, BGR and
// gray input may share its start with Out: RGB reads a whole pixel before writing it, BGR uses
// memmove, and gray runs from the last pixel down.
void ConvertToBGR(const void* In, int InColorSpace, void* Out, int Count, TIOParamBlock* Params) {
  if (Count <= 0) return;
  if (TIXConvertColorFunction f = IXGetGlobalSettings()->ConvertColorFunction()) {
    f(const_cast<void*>(In), InColorSpace, Out, ixcmsBGR, Count, Params);
    return;
  }
  // Plain arithmetic when no conversion hook is installed.
  const auto* s = static_cast<const std::uint8_t*>(In);
  auto* d = static_cast<std::uint8_t*>(Out);
  switch (InColorSpace) {
    case ixcmsRGB:
      for (int i = 0; i < Count; ++i, s += 3, d += 3) {
        std::uint8_t r = s[0], g = s[1], b = s[2];
        d[0] = b, d[1] = g, d[2] = r;
      }
      break;
    case ixcmsBGR: std::memmove(d, s, std::size_t(Count) * 3); break;
    case ixcmsCMYK: IXConvertCMYKRowToRGB(static_cast<const TCMYK*>(In), static_cast<TRGB*>(Out), Count); break;
    case ixcmsGray8:
      // Backward order matters in place: pixel i is written at 3 * i, which is never below i, so
      // gray bytes still to be read are not overwritten.
      for (int i = Count - 1; i >= 0; --i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
      break;
    case ixcmsRGB48:
    case ixcmsRGB48_SE: {
      // With the high byte first it sits at offset 0 of each word, otherwise at offset 1. Only
      // that byte is kept, so 0xABCD becomes 0xAB in either order.
      const int hi = InColorSpace == ixcmsRGB48_SE ? 0 : 1;  // the high byte of each word
      for (int i = 0; i < Count; ++i) {
        const std::uint8_t* p = s + 6 * i;
        d[3 * i] = p[4 + hi], d[3 * i + 1] = p[2 + hi], d[3 * i + 2] = p[hi];
      }
      break;
    }
    case ixcmsCIELab:
      for (int i = 0; i < Count; ++i) {
        // L is unsigned while a and b are signed bytes, so a stored 0xF0 means -16.
        TCIELab lab{s[3 * i], std::int8_t(s[3 * i + 1]), std::int8_t(s[3 * i + 2])};
        TRGB c = IXCIELabToRGB(lab);
        std::memcpy(d + 3 * i, &c, 3);
      }
      break;
    case ixcmsYCBCR:
      for (int i = 0; i < Count; ++i) {
        TRGB c;
        IXYCbCrToRGB(c, s[3 * i], s[3 * i + 1], s[3 * i + 2]);
        std::memcpy(d + 3 * i, &c, 3);
      }
      break;
    // An unknown colour space leaves Out as it was.
    default: break;
  }
}

}  // namespace tiffint

namespace {

constexpr std::size_t kPad = 8;  // zero bytes behind every block: the bit windows look ahead

std::uint16_t Swap16(std::uint16_t v) { return std::uint16_t((v >> 8) | (v << 8)); }

// Gives the byte length of one decompressed row with interleaved samples. The same value sizes the
// row buffer, steps through raw data and slices inflated blocks, so all of them depend on it.
std::int64_t ChunkyRowBytes(const TTIFFVars& V, int Width) {
  // With 2x1 chroma subsampling two pixels share four bytes (two lumas, then Cb and Cr), and an
  // odd last pixel still takes a full group: width 5 gives 3 groups, 12 bytes.
  if (V.PhotometricInterpretation == 6 && V.SamplesPerPixel == 3 && V.BitsPerSample == 8 &&
      V.YCbCrSubSampling[0] == 2 && V.YCbCrSubSampling[1] == 1)
    return (std::int64_t(Width) + 1) / 2 * 4;
  // Rows end on a byte boundary: 10 bilevel pixels are 10 bits, and (10 + 7) / 8 gives 2 bytes.
  // The 64-bit product keeps wide pages from overflowing.
  return (std::int64_t(Width) * V.SamplesPerPixel * V.BitsPerSample + 7) / 8;
}

/// Decompresses the rows of one block (a strip, a tile, or one plane of a strip
/// group). The block data must be followed by kPad zero bytes.
class TRowSource {
 public:
  // Keeps a reference to V and a borrowed pointer to Data, so both must outlive the object. The
  // row buffer holds at least one bit per pixel of Width, as the fax decoders are given Width and
  // not RowBytes.
  TRowSource(const TTIFFVars& V, std::uint8_t* Data, std::int64_t Size, std::int64_t RowBytes, int Width, int Rows)
      : fV(V), fData(Data), fSize(Size), fRowBytes(RowBytes), fWidth(Width), fRows(Rows),
        fRow(std::size_t(std::max<std::int64_t>(RowBytes, (std::int64_t(Width) + 7) / 8)) + kPad, 0) {
    fFax = V.Compression >= 2 && V.Compression <= 4;
    // Two-dimensional fax coding describes each row by its differences from the row above; the
    // first row is compared with an imaginary white one, and set bits are white here.
    if (fFax) fRef.assign(fRow.size(), 0xFF);
    // Fax data hold one bilevel sample per pixel and nothing else.
    fFaxOK = V.BitsPerSample == 1 && V.SamplesPerPixel == 1;
  }
  ~TRowSource() {
    // The decoder keeps its state behind fLZW from row to row, so a last call without data closes
    // it. fLZW can only be set through LZWDecompFunc, which is therefore not null here.
    if (fLZW) fV.LZWDecompFunc(nullptr, 0, 0, &fLZW, fV.FillOrder);
  }
  // A copy would share fLZW and make the closing call a second time.
  TRowSource(const TRowSource&) = delete;
  TRowSource& operator=(const TRowSource&) = delete;

  // Tells corrupt LZW data apart from a block that simply ran out: callers abort the whole page
  // for the first and only leave the block for the second.
  bool Failed() const { return fFailed; }

  /// The next decompressed row, or nullptr when it cannot be decoded (the
  /// data are used up, the compression is unknown, or the LZW data are bad).
  std::uint8_t* Next() {
    const int fo = fV.FillOrder;
    std::uint8_t* row = fRow.data();
    if (fFax && !fFaxOK) return nullptr;
    switch (fV.Compression) {
      case 1: {
        if (fIn >= fSize) return nullptr;
        // A cut-off last row is still delivered, filled up with zeros. With 100-byte rows and 250
        // bytes of data, the third row has 50 real bytes and the fourth call returns nullptr.
        std::int64_t n = std::min(fRowBytes, fSize - fIn);
        std::memcpy(row, fData + fIn, std::size_t(n));
        std::memset(row + n, 0, std::size_t(fRowBytes - n));
        if (fo == 2 && fV.BitsPerSample <= 8)
          for (std::int64_t i = 0; i < fRowBytes; ++i) row[i] = tiffbits::Reverse[row[i]];
        // Steps a full row even after a short one, so that the check at the top ends the block on
        // the next call.
        fIn += fRowBytes;
        break;
      }
      case 2:
        if (fIn >= fSize) return nullptr;
        // Here each row starts on a byte boundary and the decoder's result is the number of bytes
        // used. The minimum of 1 guarantees progress even if a row yields nothing.
        fIn += std::max<std::int64_t>(1, IXCCITTDecodeRowMH(row, fData + fIn, fSize - fIn, fo, fWidth));
        break;
      case 3:
        // Bit 0 of T4Options selects two-dimensional coding. Rows follow each other without regard
        // to byte limits, so fBit carries the bit position from call to call and the decoder
        // always gets the whole block.
        if (fV.T4Options & 1)
          fBit = IXCCITTDecodeRow2D(row, fData, fSize, true, fo, fBit, fRef.data(), fWidth);
        else
          fBit = IXCCITTDecodeRow1D(row, fData, fSize, fo, fBit, fWidth);
        break;
      case 4:
        // Uses the same running bit position and reference row as the two-dimensional case above,
        // so rows can only be decoded in sequence.
        fBit = IXCCITTDecodeRow2D(row, fData, fSize, (fV.T4Options & 4) != 0, fo, fBit, fRef.data(), fWidth);
        break;
      case 5: {
        if (!fV.LZWDecompFunc) return nullptr;
        // Each call gets the whole block again but asks for one row; the state in fLZW remembers
        // where the previous row ended.
        std::uint8_t* r = fV.LZWDecompFunc(fData, int(std::min<std::int64_t>(fSize, INT32_MAX)), int(fRowBytes),
                                           &fLZW, fo);
        if (!r) {
          fFailed = true;
          return nullptr;
        }
        // The row is copied out because callers undo the predictor in place, which must not touch
        // the decoder's own buffer.
        std::memcpy(row, r, std::size_t(fRowBytes));
        break;
      }
      case 8:
      case 32946: {
        // Deflate data are expanded once, on the first call, and later calls only cut the next row
        // out of the result.
        if (!fInflated) Inflate();
        const std::int64_t at = fRowIndex * fRowBytes;
        // A request past the block's fRows rows clamps to 0 bytes and returns a zero row, not
        // nullptr.
        const std::int64_t have = std::clamp<std::int64_t>(std::int64_t(fInflate.size()) - at, 0, fRowBytes);
        if (have > 0) std::memcpy(row, fInflate.data() + at, std::size_t(have));
        std::memset(row + have, 0, std::size_t(fRowBytes - have));
        break;
      }
      case 32773:
        if (fIn >= fSize) return nullptr;
        UnpackBits(row);
        break;
      default: return nullptr;
    }
    // Counts delivered rows; the deflate case uses it to find its slice.
    ++fRowIndex;
    return row;
  }

 private:
  void Inflate() {
    // Set before anything can fail, so a failed start is not repeated for every row; the block
    // then reads as zeros.
    fInflated = true;
    // The expected size is fixed in advance by rows and row length, so a stream that expands to
    // more is cut off at the end of this buffer.
    fInflate.assign(std::size_t(fRowBytes * fRows), 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    z.next_in = fData;
    // zlib counts available bytes in 32 bits, hence the caps here and on the output size.
    z.avail_in = uInt(std::min<std::int64_t>(fSize, UINT32_MAX));
    z.next_out = fInflate.data();
    z.avail_out = uInt(std::min<std::size_t>(fInflate.size(), UINT32_MAX));
    inflate(&z, Z_FINISH);  // a damaged stream leaves the rest of the block zero
    inflateEnd(&z);
  }

  /// PackBits: one control byte, then a run or a literal; output beyond the row is
  /// dropped, and the input position runs on across the block's rows.
  void UnpackBits(std::uint8_t* row) {
    const bool rev = fV.FillOrder == 2;
    // With fill order 2 the bits of each byte are stored mirrored, so control bytes and data bytes
    // alike are turned round as they are read.
    auto in = [&](std::int64_t i) { return rev ? tiffbits::Reverse[fData[i]] : fData[i]; };
    std::int64_t out = 0;
    std::memset(row, 0, std::size_t(fRowBytes));
    while (out < fRowBytes && fIn < fSize) {
      // Read as signed: n from 0 to 127 means n + 1 literal bytes follow, n from -127 to -1 means
      // the next byte repeats 1 - n times, and -128 does nothing. So FE AA 02 80 00 2A gives AA AA
      // AA 80 00 2A.
      const int n = std::int8_t(in(fIn++));
      if (n == -128) continue;
      if (n < 0) {
        if (fIn >= fSize) break;
        const std::uint8_t b = in(fIn++);
        for (int k = 0; k < 1 - n; ++k, ++out)
          if (out < fRowBytes) row[out] = b;
      } else {
        // Literals beyond the row are still consumed, so that the next row starts at a control
        // byte and not in the middle of data.
        for (int k = 0; k <= n && fIn < fSize; ++k, ++out) {
          const std::uint8_t b = in(fIn++);
          if (out < fRowBytes) row[out] = b;
        }
      }
    }
  }

  const TTIFFVars& fV;
  std::uint8_t* fData;
  std::int64_t fSize, fRowBytes;
  int fWidth, fRows;
  std::vector<std::uint8_t> fRow, fRef, fInflate;
  // fIn is a byte position, used by the raw, PackBits and byte-aligned fax cases; fBit is a bit
  // position for compressions 3 and 4.
  std::int64_t fIn = 0, fBit = 0, fRowIndex = 0;
  void* fLZW = nullptr;
  bool fInflated = false, fFailed = false, fFax = false, fFaxOK = false;
};

/// Sub-byte samples to one byte each, and gray levels stretched to 0..255.
const std::uint8_t* ExpandSamples(const TTIFFVars& V, const std::uint8_t* row, std::int64_t RowBytes, int Width,
                                  std::vector<std::uint8_t>& buf) {
  // Returns row itself when nothing needs unpacking (1, 8, 12 or 16 bits), otherwise a pointer
  // into buf that holds until the next call with the same buffer.
  const int B = V.BitsPerSample, P = V.PhotometricInterpretation;
  const int C = V.Compression;
  const std::int64_t samples = std::int64_t(Width) * V.SamplesPerPixel;
  if (B == 4) {
    // Both halves of every byte are written, so an odd sample count needs one spare entry: 5
    // samples fill 3 bytes and produce 6 values.
    buf.resize(std::size_t(std::max<std::int64_t>(RowBytes * 2, samples)) + kPad);
    for (std::int64_t i = 0; i < RowBytes; ++i) {
      buf[2 * i] = row[i] >> 4;
      buf[2 * i + 1] = row[i] & 15;
    }
  } else if ((B == 2 || B == 3 || B == 5 || B == 6 || B == 7) && C != 2 && C != 3 && C != 4) {
    buf.resize(std::size_t(samples) + kPad);
    for (std::int64_t i = 0; i < samples; ++i) {
      std::uint32_t v = 0;
      // Samples are packed from the top bit down and may cross bytes. At 3 bits, sample 2 starts
      // at bit 6 and takes the last two bits of byte 0 and the first bit of byte 1.
      const std::int64_t bit = i * B;
      for (int k = 0; k < B; ++k) {
        const std::int64_t b = bit + k;
        v = (v << 1) | ((row[b >> 3] >> (7 - (b & 7))) & 1);
      }
      buf[i] = std::uint8_t(v);
    }
  } else {
    return row;
  }
  // Only gray levels are scaled; palette indexes must keep their value to find the right colour.
  if (P == 0 || P == 1) {
    // The factors map the largest sample to the top of the byte range: 15 * 17 and 3 * 85 are 255,
    // while 127 * 2 is 254. Depths 3, 5 and 6 are left unscaled.
    const int mul = B == 4 ? 17 : B == 2 ? 85 : B == 7 ? 2 : 1;
    if (mul != 1)
      for (int i = 0; i < Width; ++i) buf[i] = std::uint8_t(buf[i] * mul);
  }
  return buf.data();
}

/// Horizontal differencing undone in place, per channel.
void UndoPredictor(const TTIFFVars& V, std::uint8_t* row, int Width, int Samples) {
  const int B = V.BitsPerSample;
  if (B == 8) {
    // Each sample is stored as its difference from the same channel one pixel to the left, so the
    // loop must run left to right and skip the first pixel. Sums wrap at 256: 10, 5, 255 becomes
    // 10, 15, 14.
    for (std::int64_t i = Samples; i < std::int64_t(Width) * Samples; ++i) row[i] = std::uint8_t(row[i] + row[i - Samples]);
  } else if (B == 16) {
    // Summed as values, then stored back in the file's byte order.
    const bool swap = !V.intel;
    // The carry must pass between the bytes of a sample, so values are brought to native order
    // first: big-endian 01 FF plus 00 02 is 0x0201, stored as 02 01. memcpy avoids any alignment
    // demand on the row.
    for (std::int64_t i = Samples; i < std::int64_t(Width) * Samples; ++i) {
      std::uint16_t a, b;
      std::memcpy(&a, row + 2 * (i - Samples), 2);
      std::memcpy(&b, row + 2 * i, 2);
      if (swap) a = Swap16(a), b = Swap16(b);
      std::uint16_t s = std::uint16_t(a + b);
      if (swap) s = Swap16(s);
      std::memcpy(row + 2 * i, &s, 2);
    }
  }
}

bool PredictorApplies(const TTIFFVars& V) {
  // The predictor counts only with LZW (5) and deflate (8 and 32946); with other compressions the
  // tag is ignored.
  return V.Predictor == 2 && (V.Compression == 5 || V.Compression == 8 || V.Compression == 32946);
}

/// Writes one decompressed row into bitmap row y from pixel x0 on.
class TRowWriter {
 public:
  // Pixel format and width are read once here, so the bitmap must not change either while the
  // writer is in use.
  TRowWriter(TTIFFVars& V, TIXBitmap* B) : fV(V), fB(B), fFmt(B->PixelFormat()), fW(B->Width()) {}

  // Clips the row to the bitmap, then picks a conversion from photometric, samples per pixel and
  // bit depth. src must already have passed ExpandSamples, since most branches expect one byte per
  // sample. The order of the tests matters, as later ones rely on earlier ones having failed.
  void Write(const std::uint8_t* src, std::int64_t RowBytes, int Width, int y, int x0) {
    TTIFFVars& V = fV;
    const int S = V.SamplesPerPixel, B = V.BitsPerSample, P = V.PhotometricInterpretation;
    if (y < 0 || y >= fB->Height() || x0 >= fW) return;
    // Tiles on the right edge reach past the page, so only the pixels that fit in the bitmap are
    // converted.
    const int n = std::min(Width, fW - x0);
    if (n <= 0) return;
    std::uint8_t* dst = fB->GetScanLine(y);
    std::uint8_t* alpha = nullptr;
    int an = 0;
    // The alpha bitmap may be smaller than the picture, so its own size decides whether this row
    // has alpha and how far it goes.
    if (V.AlphaChannel && !V.IgnoreAlpha && y < V.AlphaChannel->Height() && x0 < V.AlphaChannel->Width()) {
      alpha = V.AlphaChannel->GetScanLine(y) + x0;
      an = std::min(n, V.AlphaChannel->Width() - x0);
    }
    // Without an alpha row an stays 0, so the test also keeps the null pointer from being used.
    auto setAlpha = [&](int x, std::uint8_t a) {
      if (x < an) alpha[x] = a;
    };
    auto markAlpha = [&] {
      if (alpha) V.AlphaChannel->SetFull(false);
    };
    std::uint8_t* rgb = fFmt == ix24RGB ? dst + std::size_t(x0) * 3 : nullptr;
    // Packs into fTmp, which the next use overwrites. gather(4, 3) turns R G B X R G B X into R G
    // B R G B, the tight layout ConvertToBGR reads.
    auto gather = [&](int stride, int count) {  // the first `count` samples of each pixel, packed
      fTmp.resize(std::size_t(n) * count + kPad);
      for (int x = 0; x < n; ++x)
        for (int k = 0; k < count; ++k) fTmp[std::size_t(x) * count + k] = src[std::size_t(x) * stride + k];
      return fTmp.data();
    };
    auto palette = [&](int idx) {
      // An index past the end of the colour map gives black instead of reading outside it.
      return idx >= 0 && std::size_t(idx) < V.ColorMap.size() ? V.ColorMap[std::size_t(idx)] : IXMakeRGB(0, 0, 0);
    };
    // Reads a 16-bit sample in the file's byte order; memcpy allows odd addresses.
    auto get16 = [&](const std::uint8_t* p) {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return V.intel ? v : Swap16(v);
    };

    if (P == 2 && (S == 3 || S == 4) && B == 8) {
      if (!rgb) return;
      if (S == 4 && alpha) {
        markAlpha();
        for (int x = 0; x < n; ++x) {
          const std::uint8_t* s = src + 4 * x;
          rgb[3 * x] = s[2], rgb[3 * x + 1] = s[1], rgb[3 * x + 2] = s[0];
          setAlpha(x, s[3]);
        }
      } else {
        ConvertToBGR(S == 3 ? src : gather(4, 3), ixcmsRGB, rgb, n, V.RefParams);
      }
    } else if (P == 2 && S >= 5 && V.ExtraSamplesCount >= 1 && B == 8) {
      if (!rgb) return;
      bool useAlpha = false;
      // Extra samples of type 1 (premultiplied alpha) and type 2 (plain alpha) count as alpha;
      // other types are ignored.
      for (int i = 0; i < V.ExtraSamplesCount; ++i) useAlpha |= V.ExtraSamplesVal[i] == 1 || V.ExtraSamplesVal[i] == 2;
      useAlpha = useAlpha && alpha;
      if (useAlpha) markAlpha();
      for (int x = 0; x < n; ++x) {
        const std::uint8_t* s = src + std::size_t(x) * S;
        int c[3] = {s[0], s[1], s[2]};
        if (useAlpha) {
          for (int e = 0; e < V.ExtraSamplesCount && 3 + e < S; ++e) {
            const std::uint8_t a = s[3 + e];
            if (V.ExtraSamplesVal[e] == 1) {
              setAlpha(x, a);
              // Premultiplied colours are divided by alpha to get the plain colour back: 64 at
              // alpha 128 gives 127. The floor of 1/255 prevents division by zero, and the cap of
              // 255 catches colours larger than their alpha.
              const double f = std::max(1.0 / 255.0, a / 255.0);
              for (int& v : c) v = std::min(255, int(std::trunc(v / f)));
            } else if (V.ExtraSamplesVal[e] == 2) {
              setAlpha(x, a);
            }
          }
        }
        rgb[3 * x] = std::uint8_t(c[2]), rgb[3 * x + 1] = std::uint8_t(c[1]), rgb[3 * x + 2] = std::uint8_t(c[0]);
      }
    } else if (P == 2 && (S == 3 || S == 4) && B == 16) {
      // A 48-bit bitmap keeps the full samples in red, green, blue order and native byte order,
      // without going through ConvertToBGR.
      if (fFmt == ix48RGB) {
        auto* d = reinterpret_cast<std::uint8_t*>(dst) + std::size_t(x0) * 6;
        for (int x = 0; x < n; ++x)
          for (int k = 0; k < 3; ++k) {
            std::uint16_t v = get16(src + (std::size_t(x) * S + k) * 2);
            std::memcpy(d + 6 * x + 2 * k, &v, 2);
          }
      } else if (rgb) {
        const std::uint8_t* s = src;
        if (S == 4) {
          fTmp.resize(std::size_t(n) * 6 + kPad);
          // Drops the fourth sample by copying 6 of every 8 bytes. The bytes stay in file order,
          // which is why the colour space passed below depends on V.intel.
          for (int x = 0; x < n; ++x) std::memcpy(fTmp.data() + 6 * x, src + 8 * x, 6);
          s = fTmp.data();
        }
        ConvertToBGR(s, V.intel ? ixcmsRGB48 : ixcmsRGB48_SE, rgb, n, V.RefParams);
      }
    } else if (P == 2 && S == 1 && B == 16) {
      if (!rgb) return;
      for (int x = 0; x < n; ++x) {
        std::uint16_t v;
        std::memcpy(&v, src + 2 * x, 2);
        // Five bits per channel with blue lowest, shifted up to a byte: 0x7C00 gives red 31 << 3 =
        // 248 and no green or blue.
        rgb[3 * x] = std::uint8_t((v & 31) << 3);
        rgb[3 * x + 1] = std::uint8_t(((v >> 5) & 31) << 3);
        rgb[3 * x + 2] = std::uint8_t(((v >> 10) & 31) << 3);
      }
    } else if (P == 3 && B == 1 && S == 1) {
      for (int x = 0; x < n; ++x) {
        const int bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
        // An indexed bitmap stores the index as it is; only a 24-bit one looks the colour up.
        if (fFmt == ix8p) dst[x0 + x] = std::uint8_t(bit);
        else if (rgb) SetRGB(rgb + 3 * x, palette(bit));
      }
    } else if (P == 3 && B <= 8 && !(S == 2 && B == 8)) {
      for (int x = 0; x < n; ++x) {
        // Indexes were already spread to one byte each, so stepping by S picks the first sample of
        // every pixel.
        const int idx = src[std::size_t(x) * S];
        if (fFmt == ix8p) dst[x0 + x] = std::uint8_t(idx);
        else if (rgb) SetRGB(rgb + 3 * x, palette(idx));
      }
    } else if (P == 3 && S == 2 && B == 8) {
      if (!rgb) return;
      if (alpha) markAlpha();
      for (int x = 0; x < n; ++x) {
        SetRGB(rgb + 3 * x, palette(src[2 * x]));
        if (alpha) setAlpha(x, std::uint8_t(255 - src[2 * x + 1]));
      }
    } else if ((P == 0 || P == 1) && S == 1 && (B == 8 || B == 4 || B == 2 || B == 7)) {
      for (int x = 0; x < n; ++x) {
        // Photometric 0 stores white as zero and is flipped. This follows the stretching of small
        // samples: a 2-bit 1 became 85 and ends as 170.
        const std::uint8_t v = P == 0 ? std::uint8_t(255 - src[x]) : src[x];
        if (fFmt == ix8g) dst[x0 + x] = v;
        else if (rgb) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
      }
    } else if ((P == 0 || P == 1) && S >= 2 && B == 8) {
      if (!rgb) return;
      if (alpha) {
        markAlpha();
        for (int x = 0; x < n; ++x) setAlpha(x, src[std::size_t(x) * S + 1]);
      }
      if (P == 1) {
        ConvertToBGR(gather(S, 1), ixcmsGray8, rgb, n, V.RefParams);
      } else {
        for (int x = 0; x < n; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = std::uint8_t(255 - src[std::size_t(x) * S]);
      }
    } else if ((P == 0 || P == 1) && S == 1 && B == 16) {
      const bool molli = V.Software.compare(0, 15, "Look@Molli v1.1") == 0;
      // The usual reduction to 8 bits keeps the high byte. For files whose Software text starts
      // with the string above, 4 bits are dropped instead, so 4095 becomes 255. A 16-bit gray
      // bitmap gets the unshifted value either way.
      const int shift = molli ? 4 : 8;
      for (int x = 0; x < n; ++x) {
        std::uint16_t v = get16(src + 2 * x);
        if (P == 0) v = std::uint16_t(65535 - v);
        if (fFmt == ix16g) {
          std::memcpy(dst + 2 * (std::size_t(x0) + x), &v, 2);
        } else if (rgb) {
          const std::uint8_t g = std::uint8_t(v >> shift);
          rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = g;
        }
      }
    } else if ((P == 0 || P == 1) && S == 1 && B == 12) {
      if (P != 1) return;
      for (int x = 0; x < n; ++x) {
        // Two 12-bit pixels share three bytes: AB CD EF holds 0xABC and 0xDEF, so the group starts
        // at x / 2 * 3 and the parity of x picks the half.
        const std::uint8_t* p = src + (x / 2) * 3;
        const std::uint16_t v = x % 2 == 0 ? std::uint16_t(p[0] << 4 | p[1] >> 4) : std::uint16_t((p[1] & 15) << 8 | p[2]);
        if (fFmt == ix16g) {
          // Moves the 12 bits to the top of the word, 0xABC to 0xABC0, so that the brightness
          // covers the 16-bit range.
          const std::uint16_t w = std::uint16_t(v << 4);
          std::memcpy(dst + 2 * (std::size_t(x0) + x), &w, 2);
        } else if (rgb) {
          rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = std::uint8_t(v >> 4);
        }
      }
    } else if ((P == 0 || P == 1) && S == 1 && B == 1) {
      if (fFmt != ix1g) return;
      const int C = V.Compression;
      // CCITT rows already hold 1 = white; raw rows hold the photometric's values.
      const bool invert = (P == 0 && (C == 1 || C >= 5)) || (P == 1 && C >= 2 && C <= 4);
      const std::int64_t bytes = std::min<std::int64_t>(RowBytes, (n + 7) / 8);
      // The flip works on a copy, because src belongs to the row source and is read-only here.
      fTmp.assign(src, src + bytes);
      if (invert)
        for (auto& b : fTmp) b = std::uint8_t(~b);
      // x0 counts bits in this format, so the copy may have to start in the middle of a
      // destination byte.
      IXCopyBits(dst, fTmp.data(), x0, 0, n, int(bytes));
    } else if (P == 5 && S >= 4 && B == 8) {
      const bool extraAlpha = S >= 5 && V.ExtraSamples == 2 && alpha;
      if (extraAlpha) markAlpha();
      fTmp.resize(std::size_t(n) * 4 + kPad);
      for (int x = 0; x < n; ++x) {
        // The file stores 255 as full ink, while the CMYK rows built here hold the complement. The
        // alpha sample below is taken over unchanged.
        for (int k = 0; k < 4; ++k) fTmp[4 * std::size_t(x) + k] = std::uint8_t(255 - src[std::size_t(x) * S + k]);
        if (extraAlpha) setAlpha(x, src[std::size_t(x) * S + 4]);
      }
      StoreCMYK(dst, x0, n);
    } else if (P == 5 && S == 4 && B == 16) {
      fTmp.resize(std::size_t(n) * 4 + kPad);
      for (int x = 0; x < n; ++x)
        for (int k = 0; k < 4; ++k) fTmp[4 * std::size_t(x) + k] = std::uint8_t(255 - (get16(src + (4 * std::size_t(x) + k) * 2) >> 8));
      StoreCMYK(dst, x0, n);
    } else if (P == 8 && S == 3 && B == 8) {
      if (rgb) ConvertToBGR(src, ixcmsCIELab, rgb, n, V.RefParams);
    } else if (P == 6 && S == 3 && B == 8 && V.YCbCrSubSampling[0] == 2 && V.YCbCrSubSampling[1] == 1) {
      if (!rgb) return;
      // Rounded up to whole pairs, since the loop writes two pixels per group: 5 pixels need room
      // for 6. Only n of them are converted afterwards.
      fTmp.resize(std::size_t((n + 1) / 2 * 2) * 3 + kPad);
      for (int g = 0; g < (n + 1) / 2; ++g) {
        const std::uint8_t* s = src + 4 * g;
        std::uint8_t* t = fTmp.data() + 6 * g;
        // Both pixels of a group get their own luma and the shared chroma pair, which makes
        // ordinary three-byte YCbCr.
        t[0] = s[0], t[1] = s[2], t[2] = s[3];
        t[3] = s[1], t[4] = s[2], t[5] = s[3];
      }
      ConvertToBGR(fTmp.data(), ixcmsYCBCR, rgb, n, V.RefParams);
    }
    // Any other combination: the row is not converted.
  }

 private:
  static void SetRGB(std::uint8_t* p, const TRGB& c) { std::memcpy(p, &c, 3); }
  // Expects n complemented pixels in fTmp. They are copied directly into a CMYK bitmap or
  // converted for a 24-bit one; any other format gets nothing.
  void StoreCMYK(std::uint8_t* dst, int x0, int n) {
    if (fFmt == ixCMYK) std::memcpy(dst + std::size_t(x0) * 4, fTmp.data(), std::size_t(n) * 4);
    else if (fFmt == ix24RGB) ConvertToBGR(fTmp.data(), ixcmsCMYK, dst + std::size_t(x0) * 3, n, fV.RefParams);
  }

  TTIFFVars& fV;
  TIXBitmap* fB;
  TIXPixelFormat fFmt;
  int fW;
  std::vector<std::uint8_t> fTmp;
};

// Without an abort flag the work can never be seen as aborted, and SetAborted has no effect.
bool Aborted(TProgressRec& P) { return P.Aborting && *P.Aborting; }
void SetAborted(TProgressRec& P) {
  if (P.Aborting) *P.Aborting = true;
}

/// Per row: the row counter and the percentage, when it changed.
struct TRowProgress {
  TProgressRec& P;
  // Starting at -1 makes the first row report even 0 percent. Each block has its own Last, so a
  // new block may repeat a percentage already reported.
  int Last = -1;
  void Row() {
    ++P.val;
    if (P.fOnProgress) {
      // With 200 rows per1 is 0.5, so rows 1 to 4 give 0, 1, 1, 2 and the callback is skipped for
      // the repeated 1.
      int pct = int(std::trunc(P.val * P.per1));
      if (pct != Last) {
        Last = pct;
        P.fOnProgress(P.Sender, pct);
      }
    }
  }
};

/// Decodes Rows rows of Width pixels held in Data (Size bytes, padded) into
/// bitmap rows FirstRow onward, starting at pixel X0 of each row.
void DecodeBlock(TTIFFVars& V, TIXBitmap* Bitmap, int FirstRow, TProgressRec& Progress, int Rows, int Width,
                 std::vector<std::uint8_t>& Data, std::int64_t Size, int X0) {
  if (V.Compression == 7) {
    // JPEG-compressed blocks go to the JPEG codec, which this build does not hold yet.
    SetAborted(Progress);
    return;
  }
  const std::int64_t rowBytes = ChunkyRowBytes(V, Width);
  // A new source for every block resets the decompression state, because strips and tiles are
  // coded independently.
  TRowSource source(V, Data.data(), Size, rowBytes, Width, Rows);
  TRowWriter writer(V, Bitmap);
  TRowProgress progress{Progress};
  std::vector<std::uint8_t> expand;
  for (int r = 0; r < Rows; ++r) {
    // Rows of a bottom tile that lie below the bitmap are not decoded.
    if (FirstRow + r >= Bitmap->Height()) break;
    std::uint8_t* row = source.Next();
    if (!row) {
      // Bad LZW data abort the page; a block that ends early just leaves its remaining rows
      // untouched.
      if (source.Failed()) SetAborted(Progress);
      break;
    }
    // Must come before ExpandSamples, as the differences were taken on the samples as the file
    // stores them.
    if (PredictorApplies(V)) UndoPredictor(V, row, Width, V.SamplesPerPixel);
    const std::uint8_t* src = ExpandSamples(V, row, rowBytes, Width, expand);
    writer.Write(src, rowBytes, Width, FirstRow + r, X0);
    progress.Row();
    if (Aborted(Progress)) break;
  }
}

/// Reads Count bytes at Pos into a padded buffer; returns the bytes read.
std::int64_t ReadBlock(TStream* S, std::int64_t Pos, std::int64_t Count, std::int64_t MinSize,
                       std::vector<std::uint8_t>& Buf) {
  const std::int64_t size = StreamSize(S);
  if (Pos < 0 || Pos >= size) Count = 0;
  Count = std::clamp<std::int64_t>(Count, 0, size - std::max<std::int64_t>(Pos, 0));
  // Leaves room for the padding within 32 bits, since ReadAt takes a 32-bit count.
  Count = std::min<std::int64_t>(Count, INT32_MAX - std::int64_t(kPad));
  // The buffer is zeroed, so whatever a short read leaves unfilled, up to MinSize and the padding,
  // reads as zero.
  Buf.assign(std::size_t(std::max(Count, MinSize)) + kPad, 0);
  return Count > 0 ? ReadAt(S, Pos, Buf.data(), std::int32_t(Count)) : 0;
}

// Handles pages whose colour planes lie in separate strips: one row source per plane runs in step,
// and each set of plane rows is merged into one bitmap row. Only 8-bit RGB and CMYK are handled;
// other layouts return with the bitmap untouched.
void ReadPlanarStrips(TTIFFIFD& IFD, TTIFFVars& V, TIXBitmap* Bitmap, TProgressRec& Progress) {
  const int S = V.SamplesPerPixel;
  const bool rgb = V.PhotometricInterpretation == 2 && S == 3 && V.BitsPerSample == 8;
  const bool cmyk = V.PhotometricInterpretation == 5 && S > 3 && V.BitsPerSample == 8;
  if ((!rgb && !cmyk) || S > 10) return;
  const int planes = rgb ? 3 : 4;
  // All strips of plane 0 come first, then those of plane 1, and so on. With 12 offsets and 3
  // samples there are 4 per plane, so strip 1 of plane 2 is entry 9.
  const std::size_t perPlane = V.StripOffsets.size() / std::size_t(S);
  const TIXPixelFormat fmt = Bitmap->PixelFormat();
  const int W = V.ImageWidth;
  const std::int64_t rowBytes = W;  // 8-bit samples, one per plane
  TRowProgress progress{Progress};
  std::vector<std::uint8_t> tmp(std::size_t(W) * 4 + kPad), bgr(std::size_t(W) * 3 + kPad);
  int row = 0;
  for (std::size_t k = 0; k < perPlane && row < V.ImageHeight; ++k) {
    const int rows = std::min(V.RowsPerStrip, V.ImageHeight - row);
    std::vector<std::uint8_t> data[4];
    std::int64_t sizes[4];
    // Declared after data, so the sources are destroyed before the buffers they point into.
    std::unique_ptr<TRowSource> src[4];
    for (int p = 0; p < planes; ++p) {
      const std::size_t i = k + std::size_t(p) * perPlane;
      const std::int64_t count = i < V.StripByteCounts.size() ? V.StripByteCounts[i] : 0;
      sizes[p] = ReadBlock(IFD.Stream, IFD.Base + V.StripOffsets[i], count, 0, data[p]);
      src[p] = std::make_unique<TRowSource>(V, data[p].data(), sizes[p], rowBytes, W, rows);
    }
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* pr[4] = {};
      bool ok = true;
      for (int p = 0; p < planes && ok; ++p) {
        pr[p] = src[p]->Next();
        ok = pr[p] != nullptr;
        if (!ok && src[p]->Failed()) SetAborted(Progress);
      }
      // A missing plane row ends this strip only; the next strip still starts at its proper row.
      if (!ok) break;
      std::uint8_t* dst = Bitmap->GetScanLine(row + r);
      if (rgb) {
        for (int x = 0; x < W; ++x) bgr[3 * x] = pr[2][x], bgr[3 * x + 1] = pr[1][x], bgr[3 * x + 2] = pr[0][x];
        // Undoing it after merging gives the same result as plane by plane, because a distance of
        // 3 bytes is the same channel one pixel to the left.
        if (PredictorApplies(V)) UndoPredictor(V, bgr.data(), W, 3);
        if (fmt == ix24RGB) std::memcpy(dst, bgr.data(), std::size_t(W) * 3);
      } else {
        // The differences must be summed before the values are complemented below. The cast writes
        // into each source's own row buffer, which its next call refills.
        for (int p = 0; p < 4; ++p)
          if (PredictorApplies(V)) UndoPredictor(V, const_cast<std::uint8_t*>(pr[p]), W, 1);
        for (int x = 0; x < W; ++x)
          for (int p = 0; p < 4; ++p) tmp[4 * std::size_t(x) + p] = std::uint8_t(255 - pr[p][x]);
        if (fmt == ixCMYK) std::memcpy(dst, tmp.data(), std::size_t(W) * 4);
        else if (fmt == ix24RGB) ConvertToBGR(tmp.data(), ixcmsCMYK, dst, W, V.RefParams);
      }
      progress.Row();
      if (Aborted(Progress)) return;
    }
    row += V.RowsPerStrip;
  }
}

}  // namespace

void IXTIFFReadStrips(TTIFFIFD& IFD, TTIFFVars& V, TIXBitmap* Bitmap, TProgressRec& Progress) {
  Progress.val = 0;
  Progress.per1 = 100.0 / std::max(1, V.ImageHeight);
  Progress.per2 = 100.0 / std::max<std::size_t>(1, V.StripOffsets.size());
  // Must come before either strip loop, since both advance by RowsPerStrip and a zero would keep
  // them on the same row.
  if (V.RowsPerStrip <= 0) V.RowsPerStrip = V.ImageHeight;
  if (V.PlanarConfiguration == 2) {
    ReadPlanarStrips(IFD, V, Bitmap, Progress);
    return;
  }
  const std::int64_t rowBytes = ChunkyRowBytes(V, V.ImageWidth);
  const std::int64_t size = StreamSize(IFD.Stream);
  // Strips without a byte count run to the end of the stream; the reading budget
  // keeps a file of many such strips from being read over and over.
  std::int64_t budget = 2 * size + rowBytes * V.ImageHeight + 65536;
  std::vector<std::uint8_t> data;
  int row = 0;
  for (std::size_t i = 0; i < V.StripOffsets.size() && row < V.ImageHeight; ++i) {
    const int rows = std::min(V.RowsPerStrip, V.ImageHeight - row);
    const std::int64_t pos = IFD.Base + V.StripOffsets[i];
    std::int64_t count = i < V.StripByteCounts.size() ? V.StripByteCounts[i] : 0;
    // Raw data have a known size, so a byte count that is too small is raised to the full strip;
    // ReadBlock still stops at the end of the stream.
    if (V.Compression == 1) count = std::max<std::int64_t>(count, rowBytes * V.RowsPerStrip);
    if (count == 0) count = size - pos;
    if (V.Compression == 1 && V.BitsPerSample == 8 && V.RowsPerStrip == V.ImageHeight) {
      // One uncompressed strip: row by row, so the image is never held twice.
      for (int r = 0; r < rows; ++r) {
        std::int64_t got = ReadBlock(IFD.Stream, pos + r * rowBytes, rowBytes, 0, data);
        if (got <= 0) break;
        // Each row is handed over as a block of its own with one row, so its data start at offset
        // 0 of the buffer.
        DecodeBlock(V, Bitmap, r, Progress, 1, V.ImageWidth, data, got, 0);
        if (Aborted(Progress)) return;
      }
      return;
    }
    if (count > budget) count = budget;
    // Reached when the strip starts at or past the end of the stream, or when the budget is used
    // up.
    if (count <= 0) break;
    const std::int64_t got = ReadBlock(IFD.Stream, pos, count, 0, data);
    budget -= got;
    if (got > 0) DecodeBlock(V, Bitmap, row, Progress, rows, V.ImageWidth, data, got, 0);
    if (Aborted(Progress)) return;
    // Advances even if nothing was read, so later strips keep their place on the page.
    row += V.RowsPerStrip;
  }
}

// Decodes interleaved tiles from left to right and top to bottom. Layouts and bitmap formats it
// does not handle set the abort flag instead.
void IXTIFFReadTiles(TTIFFIFD& IFD, TTIFFVars& V, TIXBitmap* Bitmap, TProgressRec& Progress) {
  if (V.PlanarConfiguration != 1 || V.TileWidth <= 0 || V.TileLength <= 0) {
    SetAborted(Progress);
    return;
  }
  const TIXPixelFormat fmt = Bitmap->PixelFormat();
  if (fmt == ixnull || fmt == ix32f || fmt == ixCIELab || fmt == ix32RGB) {
    SetAborted(Progress);
    return;
  }
  Progress.val = 0;
  Progress.per1 = 100.0 / std::max(1, V.ImageHeight);
  Progress.per2 = 100.0 / std::max<std::size_t>(1, V.TileOffsets.size());
  const std::int64_t size = StreamSize(IFD.Stream);
  // Four bytes per pixel is the least buffer size for a tile, so short tile data are followed by
  // zeros.
  const std::int64_t minBuf = std::int64_t(V.TileWidth) * V.TileLength * 4;
  std::int64_t budget = 2 * size + minBuf + 65536;
  // A value of 0 or more selects a single tile: the loop starts there, draws it at the top left
  // corner because x and y are still 0, and stops after it. -1 means the whole page.
  const int getTile = V.RefParams ? V.RefParams->TIFF_GetTile() : -1;
  std::vector<std::uint8_t> data;
  int x = 0, y = 0;
  for (std::size_t i = getTile >= 0 ? std::size_t(getTile) : 0; i < V.TileOffsets.size(); ++i) {
    if (y >= V.ImageHeight) break;
    std::int64_t count = i < V.TileByteCounts.size() ? V.TileByteCounts[i] : 0;
    const std::int64_t pos = IFD.Base + V.TileOffsets[i];
    if (count == 0) count = size - pos;
    count = std::min(count, budget);
    const std::int64_t got = ReadBlock(IFD.Stream, pos, count, minBuf, data);
    budget -= got;
    if (got > 0) DecodeBlock(V, Bitmap, y, Progress, V.TileLength, V.TileWidth, data, got, x);
    if (Aborted(Progress) || getTile >= 0 || budget <= 0) break;
    x += V.TileWidth;
    // Tiles cover the page in full columns: at width 600 and tile width 256 they start at 0, 256
    // and 512, and the next one begins a new row of tiles.
    if (x >= V.ImageWidth) {
      x = 0;
      y += V.TileLength;
    }
  }
  // Edge tiles were decoded whole; the picture is cut back to the page size.
  Bitmap->SetWidth(V.ImageWidth);
  Bitmap->SetHeight(V.ImageHeight);
}

void IXTIFFReadOldJpeg(TTIFFIFD& IFD, TTIFFVars& V, TIXBitmap* Bitmap, TProgressRec& Progress) {
  // The whole-JPEG form (an EXIF thumbnail, a page without strip counts): one
  // complete JPEG stream at the interchange-format pointer. Pages split into
  // JPEG strips are not decoded.
  if (!V.StripByteCounts.empty() || !Bitmap) {
    SetAborted(Progress);
    return;
  }
  TStream* S = IFD.Stream;
  const std::int64_t size = StreamSize(S);
  // Going through uint32 keeps offsets above 2 GB positive. Without this pointer the first strip
  // offset is used.
  const std::int64_t rel = V.JPEGInterchangeFormat != 0 ? std::int64_t(std::uint32_t(V.JPEGInterchangeFormat))
                                                        : (V.StripOffsets.empty() ? 0 : std::int64_t(V.StripOffsets[0]));
  const std::int64_t start = IFD.Base + rel;
  // Offset 0 is the TIFF header, so it can only mean that no position was given.
  if (rel == 0 || start >= size) {
    SetAborted(Progress);
    return;
  }
  S->Seek(start, soBeginning);
  const std::int64_t len = IXJpegStreamLength(S);
  // The JPEG must end inside the stream, otherwise the copy below would come up short.
  if (len <= 0 || start + len > size) {
    SetAborted(Progress);
    return;
  }
  // The JPEG gets a stream of its own, so the reader sees it starting at position 0 with none of
  // the surrounding TIFF data.
  TMemoryStream jpeg;
  jpeg.SetSize(len);
  if (ReadAt(S, start, jpeg.Memory(), std::int32_t(len)) != len) {
    SetAborted(Progress);
    return;
  }
  jpeg.Seek(0, soBeginning);
  // A fresh parameter block is used for the embedded picture, leaving the caller's V.RefParams out
  // of this read.
  TIOParamBlock own;
  IXJpegRead(&jpeg, nullptr, Bitmap, own, Progress, false, false, false, false, true, true, -1, own.IsNativePixelFormat);
}
