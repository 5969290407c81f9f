// TIFF strip and tile decoding: locates the blocks of a page, decompresses them
// row by row, undoes the predictor, expands sub-byte samples and converts each
// row from the file's photometric interpretation into the bitmap's pixel format.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/codecs/ccitt.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/codecs/tiff/tiff.h"
#include "imaging/codecs/tiff/tiffbits.h"
#include "imaging/codecs/tiff/tiffinternal.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"

using namespace tiffint;

namespace tiffint {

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
      for (int i = Count - 1; i >= 0; --i) d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = s[i];
      break;
    case ixcmsRGB48:
    case ixcmsRGB48_SE: {
      const int hi = InColorSpace == ixcmsRGB48_SE ? 0 : 1;  // the high byte of each word
      const auto word = [&](const std::uint8_t* p) { return IXWordTo8(unsigned(p[hi] << 8 | p[1 - hi])); };
      for (int i = 0; i < Count; ++i) {
        const std::uint8_t* p = s + 6 * i;
        d[3 * i] = word(p + 4), d[3 * i + 1] = word(p + 2), d[3 * i + 2] = word(p);
      }
      break;
    }
    case ixcmsCIELab:
      for (int i = 0; i < Count; ++i) {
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
    default: break;
  }
}

}  // namespace tiffint

namespace {

constexpr std::size_t kPad = 8;  // zero bytes behind every block: the bit windows look ahead

std::uint16_t Swap16(std::uint16_t v) { return std::uint16_t((v >> 8) | (v << 8)); }

std::int64_t ChunkyRowBytes(const TTIFFVars& V, int Width) {
  if (V.PhotometricInterpretation == 6 && V.SamplesPerPixel == 3 && V.BitsPerSample == 8 &&
      V.YCbCrSubSampling[0] == 2 && V.YCbCrSubSampling[1] == 1)
    return (std::int64_t(Width) + 1) / 2 * 4;
  return (std::int64_t(Width) * V.SamplesPerPixel * V.BitsPerSample + 7) / 8;
}

/// Decompresses the rows of one block (a strip, a tile, or one plane of a strip
/// group). The block data must be followed by kPad zero bytes.
class TRowSource {
 public:
  TRowSource(const TTIFFVars& V, std::uint8_t* Data, std::int64_t Size, std::int64_t RowBytes, int Width, int Rows)
      : fV(V), fData(Data), fSize(Size), fRowBytes(RowBytes), fWidth(Width), fRows(Rows),
        fRow(std::size_t(std::max<std::int64_t>(RowBytes, (std::int64_t(Width) + 7) / 8)) + kPad, 0) {
    fFax = V.Compression >= 2 && V.Compression <= 4;
    if (fFax) fRef.assign(fRow.size(), 0xFF);
    // Fax data hold one bilevel sample per pixel and nothing else.
    fFaxOK = V.BitsPerSample == 1 && V.SamplesPerPixel == 1;
  }
  ~TRowSource() {
    if (fLZW) fV.LZWDecompFunc(nullptr, 0, 0, &fLZW, fV.FillOrder);
  }
  TRowSource(const TRowSource&) = delete;
  TRowSource& operator=(const TRowSource&) = delete;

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
        std::int64_t n = std::min(fRowBytes, fSize - fIn);
        std::memcpy(row, fData + fIn, std::size_t(n));
        std::memset(row + n, 0, std::size_t(fRowBytes - n));
        if (fo == 2 && fV.BitsPerSample <= 8)
          for (std::int64_t i = 0; i < fRowBytes; ++i) row[i] = tiffbits::Reverse[row[i]];
        fIn += fRowBytes;
        break;
      }
      case 2:
        if (fIn >= fSize) return nullptr;
        fIn += std::max<std::int64_t>(1, IXCCITTDecodeRowMH(row, fData + fIn, fSize - fIn, fo, fWidth));
        break;
      case 3:
        if (fBit >= fSize * 8) return nullptr;
        if (fV.T4Options & 1)
          fBit = IXCCITTDecodeRow2D(row, fData, fSize, true, fo, fBit, fRef.data(), fWidth);
        else
          fBit = IXCCITTDecodeRow1D(row, fData, fSize, fo, fBit, fWidth);
        break;
      case 4:
        if (fBit >= fSize * 8) return nullptr;
        fBit = IXCCITTDecodeRow2D(row, fData, fSize, (fV.T4Options & 4) != 0, fo, fBit, fRef.data(), fWidth);
        break;
      case 5: {
        if (!fV.LZWDecompFunc) return nullptr;
        std::uint8_t* r = fV.LZWDecompFunc(fData, int(std::min<std::int64_t>(fSize, INT32_MAX)), int(fRowBytes),
                                           &fLZW, fo);
        if (!r) {
          fFailed = true;
          return nullptr;
        }
        std::memcpy(row, r, std::size_t(fRowBytes));
        break;
      }
      case 8:
      case 32946: {
        if (!fInflated) Inflate();
        // Rows past the inflated data are not there: the page keeps its fill.
        const std::int64_t at = fRowIndex * fRowBytes;
        const std::int64_t have = std::min<std::int64_t>(std::int64_t(fInflate.size()) - at, fRowBytes);
        if (have <= 0) return nullptr;
        std::memcpy(row, fInflate.data() + at, std::size_t(have));
        std::memset(row + have, 0, std::size_t(fRowBytes - have));
        break;
      }
      case 32773:
        if (fIn >= fSize) return nullptr;
        UnpackBits(row);
        break;
      default: return nullptr;
    }
    ++fRowIndex;
    return row;
  }

 private:
  /// The block inflated at once, its output grown as the data deliver it (never
  /// sized by the rows the page claims) and cut where a damaged stream ends.
  void Inflate() {
    fInflated = true;
    const std::int64_t want = fRowBytes * fRows;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    z.next_in = fData;
    z.avail_in = uInt(std::min<std::int64_t>(fSize, UINT32_MAX));
    std::int64_t done = 0;
    int rc = Z_OK;
    while (rc == Z_OK && done < want) {
      const std::int64_t grow = std::min<std::int64_t>({want - done, std::max<std::int64_t>(done, 65536), UINT32_MAX});
      fInflate.resize(std::size_t(done + grow));
      z.next_out = fInflate.data() + done;
      z.avail_out = uInt(grow);
      rc = inflate(&z, Z_NO_FLUSH);
      done = std::int64_t(fInflate.size()) - z.avail_out;
    }
    fInflate.resize(std::size_t(done));
    inflateEnd(&z);
  }

  /// PackBits: one control byte, then a run or a literal; output beyond the row is
  /// dropped, and the input position runs on across the block's rows.
  void UnpackBits(std::uint8_t* row) {
    const bool rev = fV.FillOrder == 2;
    auto in = [&](std::int64_t i) { return rev ? tiffbits::Reverse[fData[i]] : fData[i]; };
    std::int64_t out = 0;
    std::memset(row, 0, std::size_t(fRowBytes));
    while (out < fRowBytes && fIn < fSize) {
      const int n = std::int8_t(in(fIn++));
      if (n == -128) continue;
      if (n < 0) {
        if (fIn >= fSize) break;
        const std::uint8_t b = in(fIn++);
        for (int k = 0; k < 1 - n; ++k, ++out)
          if (out < fRowBytes) row[out] = b;
      } else {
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
  std::int64_t fIn = 0, fBit = 0, fRowIndex = 0;
  void* fLZW = nullptr;
  bool fInflated = false, fFailed = false, fFax = false, fFaxOK = false;
};

/// A row's bytes as the row writer gets them: Size bytes from Data are the row's,
/// samples of Bits bits.
struct TRowBytes {
  const std::uint8_t* Data;
  std::int64_t Size;
  int Bits;
};

/// Sub-byte samples to one byte each. Palette indices keep their values; every
/// other sample is stretched to 0..255 and then counts as an 8-bit sample.
/// Bilevel samples stay packed unless a pixel holds several of them, which the
/// row writer then reads one byte per sample like every other sub-byte depth.
TRowBytes ExpandSamples(const TTIFFVars& V, const std::uint8_t* row, std::int64_t RowBytes, int Width,
                        std::vector<std::uint8_t>& buf) {
  const int B = V.BitsPerSample, P = V.PhotometricInterpretation;
  const int C = V.Compression;
  const std::int64_t samples = std::int64_t(Width) * V.SamplesPerPixel;
  if (B == 4) {
    buf.resize(std::size_t(std::max<std::int64_t>(RowBytes * 2, samples)) + kPad);
    for (std::int64_t i = 0; i < RowBytes; ++i) {
      buf[2 * i] = row[i] >> 4;
      buf[2 * i + 1] = row[i] & 15;
    }
  } else if ((B == 2 || B == 3 || B == 5 || B == 6 || B == 7 || (B == 1 && V.SamplesPerPixel > 1)) && C != 2 &&
             C != 3 && C != 4) {
    buf.resize(std::size_t(samples) + kPad);
    for (std::int64_t i = 0; i < samples; ++i) {
      std::uint32_t v = 0;
      const std::int64_t bit = i * B;
      for (int k = 0; k < B; ++k) {
        const std::int64_t b = bit + k;
        v = (v << 1) | ((row[b >> 3] >> (7 - (b & 7))) & 1);
      }
      buf[i] = std::uint8_t(v);
    }
  } else {
    return {row, RowBytes, B};
  }
  if (P == 3) return {buf.data(), std::int64_t(buf.size() - kPad), B};
  for (std::int64_t i = 0; i < samples; ++i) buf[std::size_t(i)] = IXSampleTo8(buf[std::size_t(i)], B);
  return {buf.data(), std::int64_t(buf.size() - kPad), 8};
}

/// Horizontal differencing undone in place, per channel, over the RowBytes bytes
/// of the row (fewer than Width pixels where the row is subsampled).
void UndoPredictor(const TTIFFVars& V, std::uint8_t* row, std::int64_t RowBytes, int Width, int Samples) {
  const int B = V.BitsPerSample;
  if (B == 8) {
    const std::int64_t end = std::min(std::int64_t(Width) * Samples, RowBytes);
    for (std::int64_t i = Samples; i < end; ++i) row[i] = std::uint8_t(row[i] + row[i - Samples]);
  } else if (B == 16) {
    // Summed as values, then stored back in the file's byte order.
    const bool swap = !V.intel;
    const std::int64_t end = std::min(std::int64_t(Width) * Samples, RowBytes / 2);
    for (std::int64_t i = Samples; i < end; ++i) {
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
  return V.Predictor == 2 && (V.Compression == 5 || V.Compression == 8 || V.Compression == 32946);
}

/// Writes one decompressed row into bitmap row y from pixel x0 on.
class TRowWriter {
 public:
  TRowWriter(TTIFFVars& V, TIXBitmap* B) : fV(V), fB(B), fFmt(B->PixelFormat()), fW(B->Width()) {}

  /// False when the conversion would need more bytes than the row holds: every
  /// case says what it reads before it reads, so a layout the row does not have
  /// fails the page instead of converting whatever memory follows the row.
  bool Write(TRowBytes Row, int Width, int y, int x0) {
    TTIFFVars& V = fV;
    const int S = V.SamplesPerPixel, B = Row.Bits, P = V.PhotometricInterpretation;
    if (y < 0 || y >= fB->Height() || x0 >= fW) return true;
    const int n = std::min(Width, fW - x0);
    if (n <= 0) return true;
    const std::uint8_t* src = Row.Data;
    // Bytes per pixel times n, or the bytes of n pixels packed (Bits per pixel).
    auto fits = [&](std::int64_t PerPixel) { return std::int64_t(n) * PerPixel <= Row.Size; };
    auto fitsBits = [&](std::int64_t Bits) { return (std::int64_t(n) * Bits + 7) / 8 <= Row.Size; };
    std::uint8_t* dst = fB->GetScanLine(y);
    std::uint8_t* alpha = nullptr;
    int an = 0;
    if (V.AlphaChannel && !V.IgnoreAlpha && y < V.AlphaChannel->Height() && x0 < V.AlphaChannel->Width()) {
      alpha = V.AlphaChannel->GetScanLine(y) + x0;
      an = std::min(n, V.AlphaChannel->Width() - x0);
    }
    auto setAlpha = [&](int x, std::uint8_t a) {
      if (x < an) alpha[x] = a;
    };
    auto markAlpha = [&] {
      if (alpha) V.AlphaChannel->SetFull(false);
    };
    std::uint8_t* rgb = fFmt == ix24RGB ? dst + std::size_t(x0) * 3 : nullptr;
    auto gather = [&](int stride, int count) {  // the first `count` samples of each pixel, packed
      fTmp.resize(std::size_t(n) * count + kPad);
      for (int x = 0; x < n; ++x)
        for (int k = 0; k < count; ++k) fTmp[std::size_t(x) * count + k] = src[std::size_t(x) * stride + k];
      return fTmp.data();
    };
    auto palette = [&](int idx) {
      return idx >= 0 && std::size_t(idx) < V.ColorMap.size() ? V.ColorMap[std::size_t(idx)] : IXMakeRGB(0, 0, 0);
    };
    auto get16 = [&](const std::uint8_t* p) {
      std::uint16_t v;
      std::memcpy(&v, p, 2);
      return V.intel ? v : Swap16(v);
    };

    if (P == 2 && (S == 3 || S == 4) && B == 8) {
      if (!fits(S)) return false;
      if (!rgb) return true;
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
      if (!fits(S)) return false;
      if (!rgb) return true;
      bool useAlpha = false;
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
      if (!fits(2 * S)) return false;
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
          for (int x = 0; x < n; ++x) std::memcpy(fTmp.data() + 6 * x, src + 8 * x, 6);
          s = fTmp.data();
        }
        ConvertToBGR(s, V.intel ? ixcmsRGB48 : ixcmsRGB48_SE, rgb, n, V.RefParams);
      }
      if (S == 4 && alpha) {
        // The fourth sample is the alpha, as on 8-bit pages: its high byte.
        markAlpha();
        for (int x = 0; x < n; ++x) setAlpha(x, IXWordTo8(get16(src + (std::size_t(x) * 4 + 3) * 2)));
      }
    } else if (P == 2 && S == 1 && B == 16) {
      if (!fits(2)) return false;
      if (!rgb) return true;
      for (int x = 0; x < n; ++x) {
        std::uint16_t v;
        std::memcpy(&v, src + 2 * x, 2);
        rgb[3 * x] = IXSampleTo8(v & 31, 5);
        rgb[3 * x + 1] = IXSampleTo8((v >> 5) & 31, 5);
        rgb[3 * x + 2] = IXSampleTo8((v >> 10) & 31, 5);
      }
    } else if (P == 3 && B == 1 && S == 1) {
      if (!fitsBits(1)) return false;
      for (int x = 0; x < n; ++x) {
        const int bit = (src[x >> 3] >> (7 - (x & 7))) & 1;
        if (fFmt == ix8p) dst[x0 + x] = std::uint8_t(bit);
        else if (rgb) SetRGB(rgb + 3 * x, palette(bit));
      }
    } else if (P == 3 && S == 2 && B <= 8) {
      // Index and alpha, sub-byte samples one byte each; the alpha sample is
      // an opacity like any other (0 transparent), stretched to 8 bits.
      if (!fits(2)) return false;
      if (!rgb) return true;
      if (alpha) markAlpha();
      const int top = (1 << B) - 1;
      for (int x = 0; x < n; ++x) {
        SetRGB(rgb + 3 * x, palette(src[2 * x]));
        if (alpha) setAlpha(x, IXSampleTo8(std::min(int(src[2 * x + 1]), top), B));
      }
    } else if (P == 3 && B <= 8) {
      // Sub-byte samples arrive one byte each.
      if (!fits(S)) return false;
      for (int x = 0; x < n; ++x) {
        const int idx = src[std::size_t(x) * S];
        if (fFmt == ix8p) dst[x0 + x] = std::uint8_t(idx);
        else if (rgb) SetRGB(rgb + 3 * x, palette(idx));
      }
    } else if ((P == 0 || P == 1) && S == 1 && B == 8) {
      if (!fits(1)) return false;
      for (int x = 0; x < n; ++x) {
        const std::uint8_t v = P == 0 ? std::uint8_t(255 - src[x]) : src[x];
        if (fFmt == ix8g) dst[x0 + x] = v;
        else if (rgb) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
      }
    } else if ((P == 0 || P == 1) && S >= 2 && B == 8) {
      if (!fits(S)) return false;
      if (!rgb) return true;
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
      if (!fits(2)) return false;
      // One program stores 12-bit levels in these words.
      const bool molli = V.Software.compare(0, 15, "Look@Molli v1.1") == 0;
      for (int x = 0; x < n; ++x) {
        std::uint16_t v = get16(src + 2 * x);
        if (P == 0) v = std::uint16_t(65535 - v);
        if (fFmt == ix16g) {
          std::memcpy(dst + 2 * (std::size_t(x0) + x), &v, 2);
        } else if (rgb) {
          const std::uint8_t g = molli ? IXSampleTo8(std::min<unsigned>(v, 4095), 12) : IXWordTo8(v);
          rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = g;
        }
      }
    } else if ((P == 0 || P == 1) && S == 1 && B == 12) {
      if (!fitsBits(12)) return false;
      if (P != 1) return true;
      for (int x = 0; x < n; ++x) {
        const std::uint8_t* p = src + (x / 2) * 3;
        const std::uint16_t v = x % 2 == 0 ? std::uint16_t(p[0] << 4 | p[1] >> 4) : std::uint16_t((p[1] & 15) << 8 | p[2]);
        if (fFmt == ix16g) {
          const auto w = std::uint16_t(IXRescaleSample(v, 4095, 65535));
          std::memcpy(dst + 2 * (std::size_t(x0) + x), &w, 2);
        } else if (rgb) {
          rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = IXSampleTo8(v, 12);
        }
      }
    } else if ((P == 0 || P == 1) && S == 1 && B == 1) {
      if (!fitsBits(1)) return false;
      if (fFmt != ix1g) return true;
      const int C = V.Compression;
      // CCITT rows already hold 1 = white; raw rows hold the photometric's values.
      const bool invert = (P == 0 && (C == 1 || C >= 5)) || (P == 1 && C >= 2 && C <= 4);
      const std::int64_t bytes = (n + 7) / 8;
      const std::uint8_t* bits = src;
      if (invert) {
        fTmp.resize(std::size_t(bytes));
        for (std::int64_t i = 0; i < bytes; ++i) fTmp[std::size_t(i)] = std::uint8_t(~src[i]);
        bits = fTmp.data();
      }
      if (x0 % 8 == 0) {
        // Strips and tiles (16-pixel multiples) start on a byte: whole bytes at once.
        std::memcpy(dst + x0 / 8, bits, std::size_t(n / 8));
        if (n % 8) IXCopyBits(dst, bits, x0 + n / 8 * 8, n / 8 * 8, n % 8, int(bytes));
      } else {
        IXCopyBits(dst, bits, x0, 0, n, int(bytes));
      }
    } else if (P == 5 && S >= 4 && B == 8) {
      if (!fits(S)) return false;
      const bool extraAlpha = S >= 5 && V.ExtraSamples == 2 && alpha;
      if (extraAlpha) markAlpha();
      fTmp.resize(std::size_t(n) * 4 + kPad);
      for (int x = 0; x < n; ++x) {
        for (int k = 0; k < 4; ++k) fTmp[4 * std::size_t(x) + k] = std::uint8_t(255 - src[std::size_t(x) * S + k]);
        if (extraAlpha) setAlpha(x, src[std::size_t(x) * S + 4]);
      }
      StoreCMYK(dst, x0, n);
    } else if (P == 5 && S == 4 && B == 16) {
      if (!fits(8)) return false;
      fTmp.resize(std::size_t(n) * 4 + kPad);
      for (int x = 0; x < n; ++x)
        for (int k = 0; k < 4; ++k) fTmp[4 * std::size_t(x) + k] = std::uint8_t(255 - IXWordTo8(get16(src + (4 * std::size_t(x) + k) * 2)));
      StoreCMYK(dst, x0, n);
    } else if (P == 8 && S == 3 && B == 8) {
      if (!fits(3)) return false;
      if (rgb) ConvertToBGR(src, ixcmsCIELab, rgb, n, V.RefParams);
    } else if (P == 6 && S == 3 && B == 8 && V.YCbCrSubSampling[0] == 2 && V.YCbCrSubSampling[1] == 1) {
      // Two pixels share one group of four bytes.
      if (std::int64_t(n + 1) / 2 * 4 > Row.Size) return false;
      if (!rgb) return true;
      fTmp.resize(std::size_t((n + 1) / 2 * 2) * 3 + kPad);
      for (int g = 0; g < (n + 1) / 2; ++g) {
        const std::uint8_t* s = src + 4 * g;
        std::uint8_t* t = fTmp.data() + 6 * g;
        t[0] = s[0], t[1] = s[2], t[2] = s[3];
        t[3] = s[1], t[4] = s[2], t[5] = s[3];
      }
      ConvertToBGR(fTmp.data(), ixcmsYCBCR, rgb, n, V.RefParams);
    }
    // Any other combination: the row is not converted.
    return true;
  }

 private:
  static void SetRGB(std::uint8_t* p, const TRGB& c) { std::memcpy(p, &c, 3); }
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

bool Aborted(TProgressRec& P) { return P.Aborting && *P.Aborting; }
void SetAborted(TProgressRec& P) {
  if (P.Aborting) *P.Aborting = true;
}

/// Per row: the row counter and the percentage, when it changed.
struct TRowProgress {
  TProgressRec& P;
  int Last = -1;
  void Row() {
    ++P.val;
    if (P.fOnProgress) {
      int pct = int(std::trunc(P.val * P.per1));
      if (pct != Last) {
        Last = pct;
        P.fOnProgress(P.Sender, pct);
      }
    }
  }
};

/// One JPEG stream into Dest through the JPEG codec, the page's size and count
/// fields of the parameter block kept; false when nothing was decoded. With
/// MaxWidth given, a stream whose header claims more than MaxWidth x MaxHeight
/// fails the page undecoded: a strip or tile holds no larger picture, and the
/// decoder would allocate for the size claimed before reading any of its data.
bool DecodeJpeg(TTIFFVars& V, TStream* Data, TStream* Tables, bool Raw, TIXBitmap& Dest, TProgressRec& Progress,
                int MaxRows, bool Native, int MaxWidth = 0, int MaxHeight = 0) {
  TIOParamBlock& P = *V.RefParams;
  const std::int32_t dx = P.DpiX(), dy = P.DpiY(), w = P.Width(), h = P.Height(), ow = P.OriginalWidth(),
                     oh = P.OriginalHeight(), n = P.ImageCount();
  const double ex = P.EXIF_XResolution(), ey = P.EXIF_YResolution();
  bool failed = false;
  TProgressRec quiet;  // shares nothing but the caller's stop request
  quiet.Aborting = &failed;
  if (Aborted(Progress)) return false;
  std::int32_t claimedW = 0, claimedH = 0;
  const bool tooLarge = MaxWidth > 0 && IXJpegFrameSize(Data, claimedW, claimedH) &&
                        (claimedW > MaxWidth || claimedH > MaxHeight);
  try {
    if (!tooLarge) IXJpegRead(Data, Tables, &Dest, P, quiet, false, Raw, false, true, false, true, MaxRows, Native);
  } catch (...) {
    failed = true;
  }
  if (tooLarge) SetAborted(Progress);
  P.SetResolution(dx, dy, ex, ey);
  P.SetWidth(w), P.SetHeight(h), P.SetOriginalWidth(ow), P.SetOriginalHeight(oh), P.SetImageCount(n);
  if (Raw && Dest.PixelFormat() == ix24RGB)
    for (int y = 0; y < Dest.Height(); ++y) {
      std::uint8_t* r = Dest.GetScanLine(y);
      for (int x = 0; x < Dest.Width(); ++x) std::swap(r[3 * x], r[3 * x + 2]);
    }
  return !Dest.IsEmpty() && (!failed || Dest.Height() > 0);
}

/// Copies a decoded block into the page at (X, Y), in the page's pixel format.
void PlaceBlock(TIXBitmap& Block, TIXBitmap* Bitmap, int X, int Y) {
  if (Block.PixelFormat() != Bitmap->PixelFormat()) Block.SetPixelFormat(Bitmap->PixelFormat());
  if (Block.PixelFormat() != Bitmap->PixelFormat()) return;
  Block.CopyRectTo(Bitmap, 0, 0, X, Y, Block.Width(), Block.Height());
}

/// Decodes the block of Width x Rows pixels held in Data (Size bytes, padded) into
/// bitmap rows FirstRow onward, starting at pixel X0 of each row.
void DecodeBlock(TTIFFVars& V, TIXBitmap* Bitmap, int FirstRow, TProgressRec& Progress, int Rows, int Width,
                 std::vector<std::uint8_t>& Data, std::int64_t Size, int X0) {
  // Only rows that land in the page are decoded (an edge tile's lower part is not).
  const int rows = std::clamp(Rows, 0, std::max(Bitmap->Height() - FirstRow, 0));
  if (V.Compression == 7) {
    TMemoryStream data, tables;
    data.Write(Data.data(), std::int32_t(Size));
    data.SetPosition(0);
    if (!V.JPEGTables.empty()) {
      tables.Write(V.JPEGTables.data(), std::int32_t(V.JPEGTables.size()));
      tables.SetPosition(0);
    }
    // Components that hold R, G, B come without colour conversion.
    const bool raw = !V.JPEGTables.empty() && V.PhotometricInterpretation == 2;
    TIXBitmap block;
    if (rows > 0 && DecodeJpeg(V, &data, V.JPEGTables.empty() ? nullptr : &tables, raw, block, Progress, rows,
                               V.RefParams->IsNativePixelFormat, Width, Rows))
      PlaceBlock(block, Bitmap, X0, FirstRow);
    ++Progress.val;
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(std::trunc(Progress.val * Progress.per2)));
    return;
  }
  const std::int64_t rowBytes = ChunkyRowBytes(V, Width);
  TRowSource source(V, Data.data(), Size, rowBytes, Width, rows);
  TRowWriter writer(V, Bitmap);
  TRowProgress progress{Progress};
  std::vector<std::uint8_t> expand;
  for (int r = 0; r < rows; ++r) {
    std::uint8_t* row = source.Next();
    if (!row) {
      if (source.Failed()) SetAborted(Progress);
      break;
    }
    if (PredictorApplies(V)) UndoPredictor(V, row, rowBytes, Width, V.SamplesPerPixel);
    if (!writer.Write(ExpandSamples(V, row, rowBytes, Width, expand), Width, FirstRow + r, X0)) {
      SetAborted(Progress);
      break;
    }
    progress.Row();
    if (Aborted(Progress)) break;
  }
}

/// Reads Count bytes at Pos into a padded buffer; returns the bytes read.
std::int64_t ReadBlock(TStream* S, std::int64_t Pos, std::int64_t Count, std::vector<std::uint8_t>& Buf) {
  const std::int64_t left = Pos < 0 ? 0 : std::max<std::int64_t>(StreamSize(S) - Pos, 0);
  Count = std::clamp<std::int64_t>(Count, 0, std::min<std::int64_t>(left, INT32_MAX - std::int64_t(kPad)));
  Buf.assign(std::size_t(Count) + kPad, 0);
  return Count > 0 ? ReadAt(S, Pos, Buf.data(), std::int32_t(Count)) : 0;
}

/// What one page's strip or tile loop may read in all: twice the stream, and the
/// page's decoded size besides (an uncompressed strip is read for all its rows
/// however short its count, a JPEG strip repeats the page's header).
std::int64_t ReadingBudget(std::int64_t StreamBytes, std::int64_t RowBytes, std::int64_t Rows) {
  return 2 * StreamBytes + RowBytes * std::max<std::int64_t>(Rows, 0) + 65536;
}

/// A JPEG header without its application and comment blocks, which change
/// nothing of the decoding (ICC, EXIF and the like; the JFIF and Adobe blocks,
/// which name the colour transform, stay); everything from the first scan on is
/// kept as it stands. Data that do not parse as markers are kept whole.
std::vector<std::uint8_t> JpegHeaderTables(const std::uint8_t* Data, std::int64_t Size) {
  const std::vector<std::uint8_t> whole(Data, Data + Size);
  if (Size < 2 || Data[0] != 0xFF || Data[1] != 0xD8) return whole;
  std::vector<std::uint8_t> out{0xFF, 0xD8};
  std::int64_t i = 2;
  while (i + 4 <= Size && Data[i] == 0xFF) {
    const std::uint8_t m = Data[i + 1];
    if (m == 0xFF) {  // a fill byte before the marker
      ++i;
      continue;
    }
    if (m == 0xDA || m == 0xD9) break;
    const std::int64_t len = Data[i + 2] << 8 | Data[i + 3];
    if (len < 2 || i + 2 + len > Size) return whole;
    const bool drop = (m >= 0xE1 && m <= 0xEF && m != 0xEE) || m == 0xFE;
    if (!drop) out.insert(out.end(), Data + i, Data + i + 2 + len);
    i += 2 + len;
  }
  out.insert(out.end(), Data + i, Data + Size);
  return out;
}

void ReadPlanarStrips(TTIFFIFD& IFD, TTIFFVars& V, TIXBitmap* Bitmap, TProgressRec& Progress) {
  const int S = V.SamplesPerPixel;
  const bool rgb = V.PhotometricInterpretation == 2 && S == 3 && V.BitsPerSample == 8;
  const bool cmyk = V.PhotometricInterpretation == 5 && S > 3 && V.BitsPerSample == 8;
  if ((!rgb && !cmyk) || S > 10) return;
  const int planes = rgb ? 3 : 4;
  const std::size_t perPlane = V.StripOffsets.size() / std::size_t(S);
  const TIXPixelFormat fmt = Bitmap->PixelFormat();
  const int W = V.ImageWidth;
  const std::int64_t rowBytes = W;  // 8-bit samples, one per plane
  TRowProgress progress{Progress};
  std::vector<std::uint8_t> tmp(std::size_t(W) * 4 + kPad), bgr(std::size_t(W) * 3 + kPad);
  // The same budget as chunky strips: byte counts far beyond the file must not
  // have it read over and over.
  std::int64_t budget = ReadingBudget(StreamSize(IFD.Stream), rowBytes * planes, V.ImageHeight);
  int row = 0;
  for (std::size_t k = 0; k < perPlane && row < V.ImageHeight && budget > 0; ++k) {
    const int rows = std::min(V.RowsPerStrip, V.ImageHeight - row);
    std::vector<std::uint8_t> data[4];
    std::int64_t sizes[4];
    std::unique_ptr<TRowSource> src[4];
    for (int p = 0; p < planes; ++p) {
      const std::size_t i = k + std::size_t(p) * perPlane;
      const std::int64_t count = std::min<std::int64_t>(i < V.StripByteCounts.size() ? V.StripByteCounts[i] : 0, budget);
      sizes[p] = ReadBlock(IFD.Stream, IFD.Base + V.StripOffsets[i], count, data[p]);
      budget -= sizes[p];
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
      if (!ok) break;
      std::uint8_t* dst = Bitmap->GetScanLine(row + r);
      if (rgb) {
        for (int x = 0; x < W; ++x) bgr[3 * x] = pr[2][x], bgr[3 * x + 1] = pr[1][x], bgr[3 * x + 2] = pr[0][x];
        if (PredictorApplies(V)) UndoPredictor(V, bgr.data(), rowBytes * 3, W, 3);
        if (fmt == ix24RGB) std::memcpy(dst, bgr.data(), std::size_t(W) * 3);
      } else {
        for (int p = 0; p < 4; ++p)
          if (PredictorApplies(V)) UndoPredictor(V, const_cast<std::uint8_t*>(pr[p]), rowBytes, W, 1);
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
  if (V.RowsPerStrip <= 0) V.RowsPerStrip = V.ImageHeight;
  if (V.PlanarConfiguration == 2) {
    ReadPlanarStrips(IFD, V, Bitmap, Progress);
    return;
  }
  const std::int64_t rowBytes = ChunkyRowBytes(V, V.ImageWidth);
  const std::int64_t size = StreamSize(IFD.Stream);
  // Strips without a byte count run to the end of the stream; the reading budget
  // keeps a file of many such strips from being read over and over.
  std::int64_t budget = ReadingBudget(size, rowBytes, V.ImageHeight);
  std::vector<std::uint8_t> data;
  int row = 0;
  for (std::size_t i = 0; i < V.StripOffsets.size() && row < V.ImageHeight; ++i) {
    const std::int64_t pos = IFD.Base + V.StripOffsets[i];
    std::int64_t count = i < V.StripByteCounts.size() ? V.StripByteCounts[i] : 0;
    if (V.Compression == 1) count = std::max<std::int64_t>(count, rowBytes * V.RowsPerStrip);
    if (count == 0) count = size - pos;
    if (V.Compression == 1 && V.BitsPerSample == 8 && V.RowsPerStrip == V.ImageHeight) {
      // One uncompressed strip: row by row, so the image is never held twice.
      for (int r = 0; r < V.ImageHeight; ++r) {
        std::int64_t got = ReadBlock(IFD.Stream, pos + r * rowBytes, rowBytes, data);
        if (got <= 0) break;
        DecodeBlock(V, Bitmap, r, Progress, 1, V.ImageWidth, data, got, 0);
        if (Aborted(Progress)) return;
      }
      return;
    }
    if (count > budget) count = budget;
    if (count <= 0) break;
    const std::int64_t got = ReadBlock(IFD.Stream, pos, count, data);
    budget -= got;
    // The last strip's rows are cut back to the page by the decoding.
    if (got > 0) DecodeBlock(V, Bitmap, row, Progress, V.RowsPerStrip, V.ImageWidth, data, got, 0);
    if (Aborted(Progress)) return;
    row += V.RowsPerStrip;
  }
}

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
  std::int64_t budget = ReadingBudget(size, 0, 0);
  const int getTile = V.RefParams ? V.RefParams->TIFF_GetTile() : -1;
  std::vector<std::uint8_t> data;
  int x = 0, y = 0;
  for (std::size_t i = getTile >= 0 ? std::size_t(getTile) : 0; i < V.TileOffsets.size(); ++i) {
    if (y >= V.ImageHeight) break;
    std::int64_t count = i < V.TileByteCounts.size() ? V.TileByteCounts[i] : 0;
    const std::int64_t pos = IFD.Base + V.TileOffsets[i];
    if (count == 0) count = size - pos;
    count = std::min(count, budget);
    const std::int64_t got = ReadBlock(IFD.Stream, pos, count, data);
    budget -= got;
    if (got > 0) DecodeBlock(V, Bitmap, y, Progress, V.TileLength, V.TileWidth, data, got, x);
    if (Aborted(Progress) || getTile >= 0 || budget <= 0) break;
    x += V.TileWidth;
    if (x >= V.ImageWidth) {
      x = 0;
      y += V.TileLength;
    }
  }
}

void IXTIFFReadOldJpeg(TTIFFIFD& IFD, TTIFFVars& V, TIXBitmap* Bitmap, TProgressRec& Progress) {
  TStream* S = IFD.Stream;
  const std::int64_t size = StreamSize(S);
  if (!Bitmap) {
    SetAborted(Progress);
    return;
  }
  if (V.StripByteCounts.empty()) {
    // The whole-JPEG form (an EXIF thumbnail, a page without strip counts): one
    // complete JPEG stream at the interchange-format pointer.
    const std::int64_t rel = V.JPEGInterchangeFormat != 0 ? std::int64_t(std::uint32_t(V.JPEGInterchangeFormat))
                                                          : (V.StripOffsets.empty() ? 0 : std::int64_t(V.StripOffsets[0]));
    const std::int64_t start = IFD.Base + rel;
    if (rel == 0 || start >= size) {
      SetAborted(Progress);
      return;
    }
    S->Seek(start, soBeginning);
    const std::int64_t len = IXJpegStreamLength(S);
    if (len <= 0 || start + len > size) {
      SetAborted(Progress);
      return;
    }
    TMemoryStream jpeg;
    jpeg.SetSize(len);
    if (ReadAt(S, start, jpeg.Memory(), std::int32_t(len)) != len) {
      SetAborted(Progress);
      return;
    }
    jpeg.Seek(0, soBeginning);
    TIOParamBlock own;
    IXJpegRead(&jpeg, nullptr, Bitmap, own, Progress, false, false, false, false, true, true, -1,
               own.IsNativePixelFormat);
    return;
  }
  // Strips of one interchange stream: each decoded behind the stream's header.
  // They are JPEG data whatever the compression tag says (a fax tag beside an
  // interchange pointer), so the page is weighed at JPEG's ratio.
  if (!PlausiblePage(V, V.ImageWidth, V.ImageHeight, size - IFD.Base, ix24RGB, 6) ||
      !Bitmap->AllocateCleared(V.ImageWidth, V.ImageHeight, ix24RGB)) {
    IXFailReason(Progress, IXTooLarge(V.ImageWidth, V.ImageHeight));
    SetAborted(Progress);
    return;
  }
  // What every strip's stream begins with is read once per page: the header,
  // and for the strips after the first, the header followed by strip 0's
  // first marker segment (its scan header).
  std::vector<std::uint8_t> block;
  const std::int64_t headerAt = IFD.Base + std::int64_t(std::uint32_t(V.JPEGInterchangeFormat));
  const std::int64_t headerGot = ReadBlock(S, headerAt, V.JPEGInterchangeFormatLength, block);
  const std::vector<std::uint8_t> first = JpegHeaderTables(block.data(), std::max<std::int64_t>(headerGot, 0));
  std::vector<std::uint8_t> later = first;
  if (!V.StripOffsets.empty()) {
    const std::int64_t strip0 = IFD.Base + std::int64_t(V.StripOffsets[0]);
    std::uint8_t l[2] = {0, 0};
    ReadAt(S, strip0 + 2, l, 2);
    const std::int64_t got = ReadBlock(S, strip0, (l[0] << 8 | l[1]) + 2, block);
    later.insert(later.end(), block.begin(), block.begin() + std::ptrdiff_t(std::max<std::int64_t>(got, 0)));
  }
  const std::size_t strips = std::min(V.StripOffsets.size(), V.StripByteCounts.size());
  const std::int64_t rps = std::max(V.RowsPerStrip, 1);
  // Every strip's stream costs its header again: header and strip together are
  // held to the budget, so that a file of many strips naming one large block
  // is not read over and over.
  std::int64_t budget = ReadingBudget(size, std::int64_t(V.ImageWidth) * 3, V.ImageHeight);
  bool placed = false;
  // Strips past the page have no rows to fill.
  for (std::size_t s = 0; s < strips && std::int64_t(s) * rps < V.ImageHeight && !Aborted(Progress); ++s) {
    const std::vector<std::uint8_t>& head = s == 0 ? first : later;
    const std::int64_t count = std::min<std::int64_t>(V.StripByteCounts[s], budget - std::int64_t(head.size()));
    if (count <= 0) break;
    const std::int64_t got = ReadBlock(S, IFD.Base + std::int64_t(V.StripOffsets[s]), count, block);
    budget -= std::int64_t(head.size()) + got;
    TMemoryStream ms;
    if (!head.empty()) ms.Write(head.data(), std::int32_t(head.size()));
    if (got > 0) ms.Write(block.data(), std::int32_t(got));
    ms.SetPosition(0);
    TIXBitmap picture;
    const int y = int(std::int64_t(s) * rps);
    if (DecodeJpeg(V, &ms, nullptr, false, picture, Progress, int(std::min<std::int64_t>(rps, V.ImageHeight - y)),
                   false)) {
      PlaceBlock(picture, Bitmap, 0, y);
      placed = true;
    }
    if (Progress.fOnProgress) Progress.fOnProgress(Progress.Sender, int(std::trunc(double(s) / double(strips) * 100)));
  }
  // A page none of whose strips decoded holds no picture: not a black page.
  if (!placed) {
    SetAborted(Progress);
    Bitmap->FreeImage(true);
  }
}
