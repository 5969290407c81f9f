// TIFF writer: one bitmap as a new little-endian TIFF or as a page linked into an
// existing one, with the tag writers that the EXIF directories share.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "imaging/codecs/ccitt.h"
#include "imaging/codecs/jpeg/jpeg.h"
#include "imaging/codecs/packbits.h"
#include "imaging/codecs/tiff/tiff.h"
#include "imaging/codecs/tiff/tiffinternal.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixicc.h"
#include "imaging/container/ixsamples.h"
#include "imaging/container/ixstreams.h"
#include "imaging/container/ixthreadpool.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"

namespace {

// Bytes are stored one at a time, lowest first, so the file comes out little-endian whatever the
// byte order of the machine.
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16), p[3] = std::uint8_t(v >> 24);
}
void Put16(std::uint8_t* p, std::uint16_t v) { p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8); }

// A null list means no filter, so the tag passes; an empty list lets no tag through.
bool Listed(const std::vector<std::int32_t>* EXIF_Tags, int Tag) {
  return !EXIF_Tags || std::find(EXIF_Tags->begin(), EXIF_Tags->end(), Tag) != EXIF_Tags->end();
}

// The entry stays in memory until IXTIFFWriteDirectory writes the table, so tags can be added in
// any order and between blocks of data.
void Add(TTIFFTagList& List, int Tag, int Type, std::uint32_t Count, std::uint32_t Value) {
  List.Tags.push_back(TTIFFTag{std::uint16_t(Tag), std::uint16_t(Type), Count, Value});
}

// Writes 8 bytes, numerator first and then denominator. A negative numerator keeps its two's
// complement bits, which is what lets IXTIFFAddSRational reuse the same bytes.
void RationalBytes(double Value, std::uint8_t* out) {
  int num = 0, den = 1;
  IXFloatToFraction(num, den, 5e-9, Value);
  Put32(out, std::uint32_t(num));
  Put32(out + 4, std::uint32_t(den));
}

}  // namespace

// ---- tag writers -----------------------------------------------------------------------

void IXTIFFAlignStream(TStream* Stream, bool& Abort) {
  // Blocks must start on an even offset, so one zero byte is added after an odd position: at 101
  // the next block starts at 102.
  if (Stream->Position() & 1) {
    const std::uint8_t zero = 0;
    IXStreamWriteChecked(Stream, Abort, &zero, 1);
  }
}

// Returns the offset at which the block starts, taken after the padding and counted from the
// beginning of the stream. With a Count of 0 no data is written, but an offset still comes back.
std::uint32_t IXTIFFWriteBlock(TTIFFTagList& List, const void* Data, std::size_t Count) {
  IXTIFFAlignStream(List.Stream, *List.Abort);
  const auto at = std::uint32_t(List.Stream->Position());
  if (Count) IXStreamWriteChecked(List.Stream, *List.Abort, Data, int(Count));
  return at;
}

// Count is the number of elements and Size the number of bytes. Up to 4 bytes live in the entry
// itself; anything longer goes to the stream at once and the entry holds its offset.
void IXTIFFAddRaw(TTIFFTagList& List, int Tag, int Type, std::uint32_t Count, const void* Bytes, std::size_t Size) {
  std::uint32_t value = 0;
  if (Size <= 4) {
    std::uint8_t b[4] = {0, 0, 0, 0};
    if (Size) std::memcpy(b, Bytes, Size);
    // Put32 later splits the value lowest byte first, which restores the byte order of the source.
    // The text "ab" gives 0x00006261 and is written as 61 62 00 00.
    value = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  } else {
    value = IXTIFFWriteBlock(List, Bytes, Size);
  }
  Add(List, Tag, Type, Count, value);
}

void IXTIFFAddLong(TTIFFTagList& List, int Tag, std::uint32_t Value) { Add(List, Tag, 4, 1, Value); }

// The value is cut to 16 bits and sits in the low half of the entry's value, so in little-endian
// order it fills the first two bytes of the field, where a reader looks for it.
void IXTIFFAddShort(TTIFFTagList& List, int Tag, int Value, const std::vector<std::int32_t>* EXIF_Tags) {
  if (Listed(EXIF_Tags, Tag)) Add(List, Tag, 3, 1, std::uint16_t(Value));
}

void IXTIFFAddByte(TTIFFTagList& List, int Tag, int Value) { Add(List, Tag, 1, 1, std::uint8_t(Value)); }

void IXTIFFAddUndefined(TTIFFTagList& List, int Tag, int Value, const std::vector<std::int32_t>* EXIF_Tags) {
  if (Listed(EXIF_Tags, Tag)) Add(List, Tag, 7, 1, std::uint8_t(Value));
}

// Up to two values fit into the entry and from three on they need a block: {2, 2} takes 4 bytes
// and stays inline, {8, 8, 8} takes 6 and goes to the stream.
void IXTIFFAddShorts(TTIFFTagList& List, int Tag, const std::vector<std::uint16_t>& Values) {
  std::vector<std::uint8_t> b(Values.size() * 2);
  for (std::size_t i = 0; i < Values.size(); ++i) Put16(&b[2 * i], Values[i]);
  IXTIFFAddRaw(List, Tag, 3, std::uint32_t(Values.size()), b.data(), b.size());
}

// The values go to a block even when there is just one, and the entry holds its offset.
// IXTIFFWriteStrips therefore uses IXTIFFAddLong for a page with a single strip.
void IXTIFFAddLongs(TTIFFTagList& List, int Tag, const std::vector<std::uint32_t>& Values) {
  std::vector<std::uint8_t> b(Values.size() * 4);
  for (std::size_t i = 0; i < Values.size(); ++i) Put32(&b[4 * i], Values[i]);
  // A single value would fit the entry, but the array form is asked for here.
  Add(List, Tag, 4, std::uint32_t(Values.size()), IXTIFFWriteBlock(List, b.data(), b.size()));
}

void IXTIFFAddRational(TTIFFTagList& List, int Tag, double Value, const std::vector<std::int32_t>* EXIF_Tags) {
  // The filter is checked before the block is written, so a tag that is left out leaves no stray
  // bytes in the stream.
  if (!Listed(EXIF_Tags, Tag)) return;
  std::uint8_t b[8];
  RationalBytes(Value, b);
  Add(List, Tag, 5, 1, IXTIFFWriteBlock(List, b, 8));
}

void IXTIFFAddSRational(TTIFFTagList& List, int Tag, double Value, const std::vector<std::int32_t>* EXIF_Tags) {
  IXTIFFAddRational(List, Tag, Value, EXIF_Tags);
  // The unsigned writer has already stored the right bytes, so just the type of the new entry
  // changes from 5 to 10. If the filter dropped the tag, the last entry is normally another tag
  // and stays as it is.
  if (!List.Tags.empty() && List.Tags.back().Tag == Tag) List.Tags.back().Type = 10;
}

void IXTIFFAddRationals(TTIFFTagList& List, int Tag, const std::vector<double>& Values) {
  std::vector<std::uint8_t> b(Values.size() * 8);
  for (std::size_t i = 0; i < Values.size(); ++i) RationalBytes(Values[i], &b[8 * i]);
  Add(List, Tag, 5, std::uint32_t(Values.size()), IXTIFFWriteBlock(List, b.data(), b.size()));
}

// Empty text adds no tag. Up to 4 characters are stored inline without a terminator, while longer
// text includes its zero byte in the count: "abcd" has count 4, "abcde" has count 6 and takes a
// 6-byte block.
void IXTIFFAddAscii(TTIFFTagList& List, int Tag, const std::string& Text) {
  if (Text.empty()) return;
  if (Text.size() <= 4) {
    IXTIFFAddRaw(List, Tag, 2, std::uint32_t(Text.size()), Text.data(), Text.size());
    return;
  }
  IXTIFFAddRaw(List, Tag, 2, std::uint32_t(Text.size() + 1), Text.c_str(), Text.size() + 1);
}

// At most the first four bytes are kept, so this call never writes to the stream.
void IXTIFFAddInlineAscii(TTIFFTagList& List, int Tag, const std::string& Text) {
  IXTIFFAddRaw(List, Tag, 2, std::uint32_t(Text.size()), Text.data(), std::min<std::size_t>(Text.size(), 4));
}

void IXTIFFAddInlineBytes(TTIFFTagList& List, int Tag, const std::string& Text) {
  IXTIFFAddRaw(List, Tag, 1, std::uint32_t(Text.size()), Text.data(), std::min<std::size_t>(Text.size(), 4));
}

// Returns the offset of the directory, which the caller must store in a link before a reader can
// reach it. Data blocks have to be written earlier, because the entries already carry their
// offsets.
std::uint32_t IXTIFFWriteDirectory(TTIFFTagList& List, std::uint32_t NextOffset) {
  // TIFF wants entries in ascending tag order. The stable sort keeps entries with equal tags in
  // the order they were added.
  std::stable_sort(List.Tags.begin(), List.Tags.end(),
                   [](const TTIFFTag& a, const TTIFFTag& b) { return a.Tag < b.Tag; });
  // A directory is a 2-byte count, 12 bytes for each entry and a 4-byte link to the next one: 10
  // tags take 2 + 120 + 4 = 126 bytes.
  std::vector<std::uint8_t> d(2 + List.Tags.size() * 12 + 4);
  Put16(d.data(), std::uint16_t(List.Tags.size()));
  for (std::size_t i = 0; i < List.Tags.size(); ++i) {
    std::uint8_t* e = &d[2 + 12 * i];
    Put16(e, List.Tags[i].Tag);
    Put16(e + 2, List.Tags[i].Type);
    Put32(e + 4, List.Tags[i].Count);
    Put32(e + 8, List.Tags[i].Value);
  }
  Put32(&d[d.size() - 4], NextOffset);
  return IXTIFFWriteBlock(List, d.data(), d.size());
}

// ---- the writer ---------------------------------------------------------------------------

namespace {

// These values steer the row packer and are not written as they stand. IXTIFFWrite maps them to
// the photometric codes of the file, where omLab, 7 here, becomes 8.
enum TOutMode { omBilevel = 0, omGray = 1, omRGB = 2, omPalette = 3, omCMYK = 5, omYCbCr = 6, omLab = 7 };

/// Everything the strip encoders need (the writer context).
struct TTIFFWriteParams {
  // Set by CompressionCode when LZW is chosen and a compressor is there. TStripEncoder calls it
  // without a check, so Compression must not be 5 while this is null.
  TTIFFLZWCompFunc LZW = nullptr;
  // The code as it goes into the file: 1 is uncompressed, 2 to 4 are the fax codes, 5 is LZW, 6
  // and 7 are JPEG, 32773 is PackBits and 32946 is deflate.
  int Compression = 1;
  bool G3TwoD = false;
  int FillOrder = 1;
  int Mode = omRGB;
  // With 2, PackRow stores each RGB pixel as its difference from the left neighbour. The predictor
  // tag is written from the same field, so the data and the tag agree.
  int Predictor = 1;
  int BitsPerSample = 8;
  // Colour samples per pixel without alpha, which is counted apart through Alpha.
  int Samples = 3;
  bool Alpha = false;
  int ZipLevel = Z_DEFAULT_COMPRESSION;
  int JpegQuality = 80;
  TIOJPEGColorspace JpegColorSpace = ioJPEG_YCbCr;
  TIOParamBlock* Params = nullptr;
  // Palette output: the colours and the index of each colour met.
  std::vector<TRGB> Palette;
  // Set when palette output starts from a bitmap that is not ix8p. PaletteIndex relies on it,
  // while ix8p rows carry their own indices.
  std::unique_ptr<TIXQuantizer> Quantizer;
  std::unordered_map<std::uint32_t, std::uint8_t> IndexCache;
  // The colour looked up last: neighbouring pixels mostly share one.
  std::uint32_t LastKey = 0xFFFFFFFF;
  std::uint8_t LastIndex = 0;
};

}  // namespace

namespace tiffint {

// Goes through the installed colour conversion function when there is one, otherwise through the
// built-in CMYK and Lab formulas. Without such a function, any other output space leaves Out
// unchanged.
void ConvertFromBGR(const void* In, int OutColorSpace, void* Out, int Count, TIOParamBlock* Params) {
  if (Count <= 0) return;
  if (TIXConvertColorFunction f = IXGetGlobalSettings()->ConvertColorFunction()) {
    f(const_cast<void*>(In), ixcmsBGR, Out, OutColorSpace, Count, Params);
    return;
  }
  const auto* s = static_cast<const TRGB*>(In);
  if (OutColorSpace == ixcmsCMYK) {
    auto* d = static_cast<TCMYK*>(Out);
    for (int i = 0; i < Count; ++i) d[i] = IXConvertRGBToCMYK(s[i]);
  } else if (OutColorSpace == ixcmsCIELab) {
    auto* d = static_cast<TCIELab*>(Out);
    for (int i = 0; i < Count; ++i) d[i] = IXRGBToCIELab(s[i]);
  }
}

}  // namespace tiffint

namespace {

// Returns nullptr when the copy did not reach the wanted format or its size changed, so a caller
// has to check the result before using it.
std::unique_ptr<TIXBitmap> ConvertedCopy(TIXBitmap* Source, TIXPixelFormat Format) {
  auto c = std::make_unique<TIXBitmap>(Source);
  c->SetPixelFormat(Format);
  if (c->PixelFormat() != Format || c->Width() != Source->Width() || c->Height() != Source->Height()) return nullptr;
  return c;
}

/// A bilevel copy of an image of exactly two colours (darker one black), else nullptr.
std::unique_ptr<TIXBitmap> TwoColorsTo1Bit(TIXBitmap* Source) {
  const int w = Source->Width(), h = Source->Height();
  TRGB c[2];
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TRGB p = Source->GetPixels(x, y);
      int k = 0;
      while (k < n && std::memcmp(&c[k], &p, 3) != 0) ++k;
      if (k == n) {
        // A third colour ends the scan at once, so a full-colour page usually costs little here. A
        // page of a single colour is refused too, after the full scan, and the caller then uses
        // the ordinary conversion.
        if (n == 2) return nullptr;
        c[n++] = p;
      }
    }
  if (n != 2) return nullptr;
  const TIXImageGlobalSettings* gs = IXGetGlobalSettings();
  auto gray = [&](const TRGB& p) {
    return p.r * gs->RedToGrayCoef() + p.g * gs->GreenToGrayCoef() + p.b * gs->BlueToGrayCoef();
  };
  // When both colours have the same gray value the one met second becomes white, so the result is
  // still a proper two-level image.
  const TRGB white = gray(c[0]) > gray(c[1]) ? c[0] : c[1];
  auto b = std::make_unique<TIXBitmap>();
  if (!b->Allocate(w, h, ix1g)) return nullptr;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = b->GetScanLine(y);
    // Set bits mean white, so the row starts black and the unused bits at its end stay 0.
    std::memset(row, 0, std::size_t((w + 7) / 8));
    for (int x = 0; x < w; ++x) {
      const TRGB p = Source->GetPixels(x, y);
      // The leftmost pixel is the highest bit: pixel 10 sets 0x80 >> 2 = 0x20 in byte 1.
      if (std::memcmp(&p, &white, 3) == 0) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
  }
  return b;
}

// Besides returning the code for the file, this fills the fields of W that the scheme needs. For
// JPEG it may replace the Mode set from the page description, so it must run after that and before
// anything derived from Mode.
int CompressionCode(TTIFFWriteParams& W, TIOParamBlock& P) {
  switch (P.TIFF_Compression()) {
    case ioTIFF_UNCOMPRESSED: return 1;
    case ioTIFF_CCITT1D: return 2;
    case ioTIFF_G3FAX1D: return 3;
    // Both Group 3 forms share code 3. This flag alone tells them apart in TStripEncoder and in
    // tag 292.
    case ioTIFF_G3FAX2D: W.G3TwoD = true; return 3;
    case ioTIFF_G4FAX: return 4;
    case ioTIFF_LZW:
      W.LZW = P.TIFF_LZWCompFunc() ? P.TIFF_LZWCompFunc() : IXGetGlobalSettings()->DefTIFF_LZWCOMPFUNC();
      // Without a compressor in the parameters or the global settings, the page is written
      // uncompressed instead of failing.
      if (!W.LZW) return 1;
      // Provisional: IXTIFFWrite sets it back to 1 for pages whose rows PackRow does not
      // difference.
      W.Predictor = 2;
      return 5;
    case ioTIFF_PACKBITS: return 32773;
    case ioTIFF_ZIP:
    case ioTIFF_DEFLATE: return 32946;
    case ioTIFF_OLDJPEG:
    case ioTIFF_JPEG:
      W.JpegQuality = P.TIFF_JPEGQuality();
      W.JpegColorSpace = P.TIFF_JPEGColorSpace();
      switch (W.JpegColorSpace) {
        case ioJPEG_RGB: W.Mode = omRGB; break;
        case ioJPEG_GRAYLEV: W.Mode = omGray; break;
        // CMYK through the JPEG encoder does not come back with its inks: such pages stay uncompressed.
        case ioJPEG_CMYK: W.Mode = omCMYK, W.Samples = 4, W.BitsPerSample = 8; return 1;
        // This request is encoded as plain RGB, so both the page mode and the colour space given
        // to the encoder change.
        case ioJPEG_YCbCrK: W.Mode = omRGB; W.JpegColorSpace = ioJPEG_RGB; break;
        default: W.Mode = omYCbCr; break;
      }
      return P.TIFF_Compression() == ioTIFF_OLDJPEG ? 6 : 7;
    default: return 1;
  }
}

/// Bytes of one row in the file.
std::int64_t FileRowBytes(const TTIFFWriteParams& W, int Width) {
  const int samples = W.Mode == omBilevel ? 1 : W.Samples + (W.Alpha ? 1 : 0);
  // Rows end on a whole byte, so the bit count is rounded up: 10 pixels of one 4-bit sample take
  // (40 + 7) / 8 = 5 bytes. The product is formed in 64 bits so that wide rows do not overflow.
  return (std::int64_t(Width) * samples * W.BitsPerSample + 7) / 8;
}

// Writes the low bits of v, highest first, as sample x of the row. Bits are only ever set, so the
// row must be zeroed first. Sample 3 of 3 bits with value 5 starts at bit 9 and sets 0x40 and 0x10
// in byte 1; a sample may also straddle two bytes.
void PackLow(std::uint8_t* out, int x, int bits, unsigned v) {
  const int bit = x * bits;
  for (int k = bits - 1; k >= 0; --k) {
    const int b = bit + (bits - 1 - k);
    if ((v >> k) & 1) out[b / 8] |= std::uint8_t(0x80 >> (b % 8));
  }
}

// Tries the last colour, then the cache, and asks the quantizer only for a colour not met before.
// Each call may change W, so two threads must not pack palette rows with the same W.
std::uint8_t PaletteIndex(TTIFFWriteParams& W, const TRGB& c) {
  const std::uint32_t key = std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
  if (key == W.LastKey) return W.LastIndex;
  // LastKey changes before the index is known, so both returns below must also set LastIndex;
  // otherwise the next equal pixel would get the previous colour's index.
  W.LastKey = key;
  auto it = W.IndexCache.find(key);
  if (it != W.IndexCache.end()) return W.LastIndex = it->second;
  const auto i = std::uint8_t(W.Quantizer->GetRGBIndex(c));
  W.IndexCache.emplace(key, i);
  return W.LastIndex = i;
}

/// Row y of the working bitmap in the file's sample layout.
void PackRow(TTIFFWriteParams& W, TIXBitmap* B, int y, std::uint8_t* out, std::int64_t rowBytes) {
  // PackLow only sets bits, and the padding at the end of a row has to be 0.
  std::memset(out, 0, std::size_t(rowBytes));
  const int w = B->Width(), bits = W.BitsPerSample;
  const std::uint8_t* row = B->GetScanLine(y);
  switch (B->PixelFormat()) {
    case ix1g: std::memcpy(out, row, std::size_t((w + 7) / 8)); break;
    case ix8p:
      if (bits == 8) std::memcpy(out, row, std::size_t(w));
      else for (int x = 0; x < w; ++x) PackLow(out, x, bits, row[x] & ((1u << bits) - 1));
      break;
    // At 16 bits a level is multiplied by 257, which maps the full range exactly: 0 stays 0 and
    // 255 becomes 65535.
    case ix8g:
      // Gray levels become the nearest level of smaller depths.
      if (bits == 8) std::memcpy(out, row, std::size_t(w));
      else if (bits == 16) for (int x = 0; x < w; ++x) Put16(out + 2 * x, std::uint16_t(row[x] * 257));
      else for (int x = 0; x < w; ++x) PackLow(out, x, bits, IXSampleFrom8(row[x], bits));
      break;
    case ix16g: {
      const auto* v = reinterpret_cast<const std::uint16_t*>(row);
      if (bits == 16) for (int x = 0; x < w; ++x) Put16(out + 2 * x, v[x]);
      else if (bits == 8) for (int x = 0; x < w; ++x) out[x] = IXWordTo8(v[x]);
      else for (int x = 0; x < w; ++x) PackLow(out, x, bits, IXRescaleSample(v[x], 65535, (1u << bits) - 1));
      break;
    }
    case ix24RGB: {
      const auto* p = reinterpret_cast<const TRGB*>(row);
      if (W.Mode == omCMYK) {
        tiffint::ConvertFromBGR(row, ixcmsCMYK, out, w, W.Params);
        // Inks run the other way in the file than in memory, so 0 becomes 255. The ixCMYK case
        // below does the same for pages that are already CMYK.
        for (std::int64_t i = 0; i < 4 * std::int64_t(w); ++i) out[i] = std::uint8_t(255 - out[i]);
      } else if (W.Mode == omLab) {
        tiffint::ConvertFromBGR(row, ixcmsCIELab, out, w, W.Params);
      } else if (W.Mode == omGray || W.Mode == omPalette) {
        for (int x = 0; x < w; ++x) {
          // IXTIFFWrite built the quantizer for 1 << bits colours, the same number as in the
          // colour map, so index and map belong together.
          const std::uint8_t i = PaletteIndex(W, p[x]);
          if (bits == 8) out[x] = i;
          else if (bits == 16) Put16(out + 2 * x, std::uint16_t(i * 257));
          else PackLow(out, x, bits, i);
        }
      } else if (W.Alpha) {
        // W.Alpha is set only when the bitmap has an alpha channel, so the pointer needs no check.
        // Alpha follows the three colours as a fourth sample.
        const std::uint8_t* a = B->AlphaChannelOpt()->GetScanLine(y);
        for (int x = 0; x < w; ++x) {
          out[4 * x] = p[x].r, out[4 * x + 1] = p[x].g, out[4 * x + 2] = p[x].b, out[4 * x + 3] = a[x];
        }
      } else {
        for (int x = 0; x < w; ++x) out[3 * x] = p[x].r, out[3 * x + 1] = p[x].g, out[3 * x + 2] = p[x].b;
        // Works from right to left so that each pixel is subtracted from a neighbour that is still
        // unchanged. Reds 10, 12, 15 become 10, 2, 3; a falling value wraps, so 3 after 5 is
        // stored as 254. The first pixel stays whole.
        if (W.Predictor == 2)
          for (int x = w - 1; x > 0; --x)
            for (int c = 0; c < 3; ++c) out[3 * x + c] = std::uint8_t(out[3 * x + c] - out[3 * (x - 1) + c]);
      }
      break;
    }
    case ixCMYK:
      for (std::int64_t i = 0; i < 4 * std::int64_t(w); ++i) out[i] = std::uint8_t(255 - row[i]);
      break;
    case ix48RGB: {
      const auto* p = reinterpret_cast<const TRGB48*>(row);
      for (int x = 0; x < w; ++x) {
        Put16(out + 6 * x, p[x].r);
        Put16(out + 6 * x + 2, p[x].g);
        Put16(out + 6 * x + 4, p[x].b);
      }
      break;
    }
    default: break;  // formats without a row layout get tags but no data
  }
}

/// Encodes one strip after another into memory and writes each whole strip.
class TStripEncoder {
 public:
  // The encoder keeps references to W and Abort and the bare pointer Out, so all three must
  // outlive it.
  TStripEncoder(TTIFFWriteParams& W, TStream* Out, bool& Abort, int Width)
      : fW(W), fOut(Out), fAbort(Abort), fWidth(Width) {
    if (W.Compression == 32946) {
      fZ.zalloc = nullptr, fZ.zfree = nullptr, fZ.opaque = nullptr;
      // 15 window bits select the zlib format with its header and checksum. If this fails, the
      // abort flag is raised and Deflate does nothing from then on.
      fZOpen = deflateInit2(&fZ, W.ZipLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
      if (!fZOpen) fAbort = true;
    }
    // The fax row is rounded up to whole 32-bit words: width 33 gives 8 bytes. Row fills just the
    // first (width + 7) / 8 of them, so the rest stay 0, which is white here.
    const int ccittRow = ((Width + 31) / 32) * 4;
    fFax.assign(std::size_t(ccittRow), 0);
  }
  ~TStripEncoder() {
    if (fZOpen) deflateEnd(&fZ);
    // Closes an LZW stream that Finish did not get to, for example after an exception. Finish
    // clears the pointer, so a stream is not closed twice. fBuf is still alive here because
    // members are destroyed after this body.
    if (fLZW) fW.LZW(nullptr, 0, &fBuf, &fLZW);
  }
  // A copy would release the same zlib and LZW state a second time.
  TStripEncoder(const TStripEncoder&) = delete;
  TStripEncoder& operator=(const TStripEncoder&) = delete;

  // Takes one row as PackRow laid it out. The coded bytes collect in fBuf and reach the output
  // stream when Finish is called.
  void Row(const std::uint8_t* Data, std::int64_t Len) {
    switch (fW.Compression) {
      case 1: fBuf.Write(Data, std::int32_t(Len)); break;
      case 2: case 3: case 4: {
        // Black is 1 for the encoders.
        for (int i = 0; i < (fWidth + 7) / 8; ++i) fFax[std::size_t(i)] = std::uint8_t(~Data[i]);
        // The inversion also turned the unused bits of the last byte to 1, which would read as
        // black pixels. For width 10 the mask is 0xFF00 >> 2, whose low byte 0xC0 keeps the two
        // real pixels.
        if (fWidth % 8) fFax[std::size_t(fWidth / 8)] &= std::uint8_t(0xFF00 >> (fWidth % 8));
        if (fW.Compression == 2) IXCCITTEncodeRowMH(fFax.data(), fWidth, &fBuf, fW.FillOrder, fAbort);
        else if (fW.Compression == 4)
          IXCCITTEncodeRowG4(fFax.data(), fWidth, &fBuf, fW.FillOrder, fAbort, fRef, fBits, fByte);
        else if (fW.G3TwoD) IXCCITTEncodeRowG3(fFax.data(), fWidth, &fBuf, fW.FillOrder, fAbort, fRef, fBits, fByte);
        else IXCCITTEncodeRowG31D(fFax.data(), fWidth, &fBuf, fW.FillOrder, fAbort, fBits, fByte);
        break;
      }
      case 5: fW.LZW(Data, int(Len), &fBuf, &fLZW); break;
      case 32773: {
        // Each row is packed by itself, so no PackBits run crosses the end of a row.
        fPack.clear();
        IXPackBitsEncode(Data, int(Len), fPack);
        fBuf.Write(fPack.data(), std::int32_t(fPack.size()));
        break;
      }
      case 32946: Deflate(Data, Len, Z_NO_FLUSH); break;
      default: break;
    }
  }

  /// Ends the strip's code stream and writes it; returns its byte count.
  std::uint32_t Finish(bool Last) {
    // Fax codes 3 and 4 are closed by a call with a null row and LZW by a call with null data. The
    // uncompressed, code 2 and PackBits forms carry nothing from row to row and need no closing.
    switch (fW.Compression) {
      case 3:
        if (fW.G3TwoD) IXCCITTEncodeRowG3(nullptr, fWidth, &fBuf, fW.FillOrder, fAbort, fRef, fBits, fByte);
        else IXCCITTEncodeRow1D(nullptr, 0, &fBuf, fW.FillOrder, fAbort, fBits, fByte);
        break;
      case 4: IXCCITTEncodeRowG4(nullptr, fWidth, &fBuf, fW.FillOrder, fAbort, fRef, fBits, fByte); break;
      case 5:
        if (fLZW) fW.LZW(nullptr, 0, &fBuf, &fLZW);
        fLZW = nullptr;
        break;
      case 32946:
        if (Last) Deflate(nullptr, 0, Z_FINISH);
        break;
      default: break;
    }
    // The next strip must be decodable alone, so the partial byte and the reference row of the
    // two-dimensional codes are dropped.
    fBits = 0, fByte = 0;
    fRef.clear();
    const auto n = std::uint32_t(fBuf.Size());
    if (n) IXStreamWriteChecked(fOut, fAbort, fBuf.Memory(), std::int32_t(n));
    fBuf.Clear();
    return n;
  }

 private:
  // Runs zlib until it has taken the input and has no more output waiting. The result goes to fBuf
  // in pieces of up to 64 KB.
  void Deflate(const std::uint8_t* Data, std::int64_t Len, int Flush) {
    if (!fZOpen) return;
    std::uint8_t out[65536];
    fZ.next_in = const_cast<Bytef*>(Data);
    fZ.avail_in = uInt(Len);
    do {
      fZ.next_out = out;
      fZ.avail_out = sizeof(out);
      const int r = deflate(&fZ, Flush);
      // Only a stream error counts as failure. When a piece fills exactly, the next call may
      // report that no progress was possible; that adds 0 bytes and ends the loop normally.
      if (r == Z_STREAM_ERROR) {
        fAbort = true;
        return;
      }
      fBuf.Write(out, std::int32_t(sizeof(out) - fZ.avail_out));
      // With Z_FINISH the loop condition stays true, so the end of the stream has to be caught
      // here.
      if (Flush == Z_FINISH && r == Z_STREAM_END) break;
    } while (fZ.avail_out == 0 || (Flush == Z_FINISH));
  }

  TTIFFWriteParams& fW;
  TStream* fOut;
  bool& fAbort;
  int fWidth;
  TMemoryStream fBuf;
  // fPack holds one PackBits row, fFax one inverted row for the fax encoders, and fRef the
  // reference row that they keep between calls.
  std::vector<std::uint8_t> fPack, fFax, fRef;
  // The bits of an unfinished output byte, carried with fByte from one fax row to the next because
  // rows need not end on a byte boundary.
  int fBits = 0;
  std::uint8_t fByte = 0;
  // State owned by the LZW function; null while no LZW stream is open.
  void* fLZW = nullptr;
  z_stream fZ{};
  bool fZOpen = false;
};

/// The whole page as one JPEG stream in memory; empty when the encoder failed.
std::vector<std::uint8_t> EncodeJpeg(TTIFFWriteParams& W, TIXBitmap* B, TProgressRec& Progress) {
  TIOParamBlock jp;
  jp.SetJPEG_Quality(W.JpegQuality);
  jp.SetJPEG_ColorSpace(W.JpegColorSpace);
  TMemoryStream ms;
  bool failed = false;
  // The JPEG encoder gets the caller's progress callback but an abort flag of its own. A failure
  // or exception comes back as an empty vector, which the callers turn into their own abort.
  TProgressRec p = Progress;
  p.Aborting = &failed;
  try {
    IXJpegWrite(&ms, B, jp, p);
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed || ms.Size() == 0) return {};
  const auto* d = static_cast<const std::uint8_t*>(ms.Memory());
  return std::vector<std::uint8_t>(d, d + ms.Size());
}

/// Old-style JPEG: the interchange stream, with the strip pointing at its scan.
void IXTIFFWriteOldJpeg(TTIFFTagList& List, TTIFFWriteParams& W, TIXBitmap* B, TProgressRec& Progress) {
  const std::vector<std::uint8_t> j = EncodeJpeg(W, B, Progress);
  if (j.empty()) {
    *List.Abort = true;
    return;
  }
  // Looks for the first FF DA, the marker that starts the scan. If there is none, sos falls back
  // to 0 and the strip covers the whole stream.
  std::size_t sos = 0;
  while (sos + 1 < j.size() && !(j[sos] == 0xFF && j[sos + 1] == 0xDA)) ++sos;
  if (sos + 1 >= j.size()) sos = 0;
  const std::uint32_t at = IXTIFFWriteBlock(List, j.data(), j.size());
  // The tags 513 and 514 describe the whole stream, while 273 and 279 start at the scan. With 5000
  // bytes written at offset 1000 and the scan at 600, they hold 1000 and 5000, then 1600 and 4400.
  IXTIFFAddLong(List, 513, at);
  IXTIFFAddLong(List, 514, std::uint32_t(j.size()));
  IXTIFFAddLong(List, 278, std::uint32_t(B->Height()));
  IXTIFFAddLong(List, 273, at + std::uint32_t(sos));
  IXTIFFAddLong(List, 279, std::uint32_t(j.size() - sos));
  IXTIFFAddShort(List, 512, 1);
  IXTIFFAddShorts(List, 530, {2, 2});
}

/// The image data of the page, with the strip tags.
void IXTIFFWriteStrips(TTIFFTagList& List, TTIFFWriteParams& W, TIXBitmap* B, TProgressRec& Progress) {
  bool& abort = *List.Abort;
  if (W.Compression == 7) {
    // A JPEG page is one strip holding the complete stream, so the requested strip count plays no
    // part here.
    const std::vector<std::uint8_t> j = EncodeJpeg(W, B, Progress);
    if (j.empty()) {
      abort = true;
      return;
    }
    IXTIFFAddLong(List, 278, std::uint32_t(B->Height()));
    IXTIFFAddLong(List, 273, IXTIFFWriteBlock(List, j.data(), j.size()));
    IXTIFFAddLong(List, 279, std::uint32_t(j.size()));
    return;
  }
  const int w = B->Width(), h = B->Height();
  int count = 1;
  // Deflate keeps a single strip whatever count was asked for, so in the loop for it below the
  // strip ends just once, at the last row.
  if (W.Compression != 32946) {
    count = W.Params->TIFF_StripCount();
    // A count of 0 means automatic, with strips of about half a megabyte. With a row length of
    // 6000 and 4000 rows, 24,000,000 / 524288 gives 45 strips.
    if (count == 0) count = int(std::max<std::int64_t>(std::int64_t(h) * B->RowLen() / 524288, 1));
  }
  // The upper bound is at least 1, since std::clamp requires a range that is not reversed even
  // when the height is 0.
  count = std::clamp(count, 1, std::max(h, 1));
  // The division rounds down, so the real number of strips can exceed count: 4000 rows in 45
  // strips give 88 rows each, which makes 46 strips, the last with 40 rows.
  const int rowsPerStrip = std::max(h / count, 1);
  const std::int64_t rowBytes = FileRowBytes(W, w);
  std::vector<std::uint32_t> offsets, counts;
  int last = -1;
  // Reports a percentage only when it changes, starting with 0 because last begins at -1. The
  // product is formed in double so that tall pages do not overflow an int.
  const auto progress = [&](int y) {
    const int pct = int(std::trunc(double(y) * 100 / h));
    if (Progress.fOnProgress && pct != last) Progress.fOnProgress(Progress.Sender, pct);
    last = pct;
  };
  if (W.Compression == 32946) {
    // One zlib stream runs through all strips.
    std::vector<std::uint8_t> row(std::size_t(std::max<std::int64_t>(rowBytes, 1)) + 4, 0);
    TStripEncoder enc(W, List.Stream, abort, w);
    for (int y = 0; y < h && !abort; ++y) {
      progress(y);
      PackRow(W, B, y, row.data(), rowBytes);
      enc.Row(row.data(), rowBytes);
      if (Progress.Aborting && *Progress.Aborting) abort = true;
      if ((y + 1) % rowsPerStrip == 0 || y == h - 1) {
        // The offset must be taken after the padding and before Finish, because Finish is what
        // writes the strip.
        IXTIFFAlignStream(List.Stream, abort);
        offsets.push_back(std::uint32_t(List.Stream->Position()));
        counts.push_back(enc.Finish(y == h - 1));
      }
    }
  } else {
    // Every other code starts afresh in each strip: strips are encoded apart
    // (LZW strips on the cores the process lends, where the rows can be
    // packed on several threads) and written in order.
    const int strips = (h + rowsPerStrip - 1) / rowsPerStrip;
    // One slot for each strip: the encoding step fills slot i and the writing step empties it.
    std::vector<std::unique_ptr<TMemoryStream>> encoded(static_cast<std::size_t>(strips));
    // Pages whose rows cannot be packed side by side. Palette output changes the caches in W, and
    // the other 24-bit conversions go through a colour function; bitmaps or alpha channels held
    // outside memory are excluded as well.
    const bool shared = (B->PixelFormat() == ix24RGB && W.Mode != omRGB) || B->Location() != ixMemory ||
                        (B->AlphaChannelOpt() && B->AlphaChannelOpt()->Location() != ixMemory);
    const int helpers = W.Compression == 5 && !shared ? strips - 1 : 0;
    IXRunSlices(strips, helpers,
                [&](int i) {
                  auto out = std::make_unique<TMemoryStream>();
                  bool failed = false;
                  std::vector<std::uint8_t> row(std::size_t(std::max<std::int64_t>(rowBytes, 1)) + 4, 0);
                  // Each strip has its own encoder, row buffer and output, so the only things
                  // shared between strips are W, the bitmap and the slot table.
                  TStripEncoder enc(W, out.get(), failed, w);
                  const int end = std::min(h, (i + 1) * rowsPerStrip);
                  for (int y = i * rowsPerStrip; y < end; ++y) {
                    PackRow(W, B, y, row.data(), rowBytes);
                    enc.Row(row.data(), rowBytes);
                  }
                  // The strip must be finished before its stream is handed over, since this is the
                  // call that moves the coded bytes into it. The encoder's destructor writes
                  // nothing to it.
                  enc.Finish(true);
                  encoded[std::size_t(i)] = std::move(out);
                },
                [&](int i) {
                  const int end = std::min(h, (i + 1) * rowsPerStrip);
                  // Progress is reported here, where strips are taken in order, and not while
                  // encoding, so the percentage does not jump back. An abort is noticed before the
                  // strip is written.
                  for (int y = i * rowsPerStrip; y < end && !abort; ++y) {
                    progress(y);
                    if (Progress.Aborting && *Progress.Aborting) abort = true;
                  }
                  if (abort) return false;
                  IXTIFFAlignStream(List.Stream, abort);
                  offsets.push_back(std::uint32_t(List.Stream->Position()));
                  TMemoryStream& strip = *encoded[std::size_t(i)];
                  const auto n = std::uint32_t(strip.Size());
                  if (n) IXStreamWriteChecked(List.Stream, abort, strip.Memory(), std::int32_t(n));
                  counts.push_back(n);
                  // Frees the coded strip as soon as it is in the file, so memory does not hold
                  // the whole page until the end.
                  encoded[std::size_t(i)].reset();
                  return !abort;
                });
  }
  if (abort) return;
  IXTIFFAddLong(List, 278, std::uint32_t(rowsPerStrip));
  // A single value must stand in the entry itself, while IXTIFFAddLongs would store the offset of
  // a block.
  if (offsets.size() == 1) {
    IXTIFFAddLong(List, 273, offsets[0]);
    IXTIFFAddLong(List, 279, counts[0]);
  } else {
    IXTIFFAddLongs(List, 273, offsets);
    IXTIFFAddLongs(List, 279, counts);
  }
}

/// The insertion point in an existing file: the link to overwrite and its old value.
struct TInsertPoint {
  // Position of the 4-byte link, either the one in the header or the one at the end of a
  // directory. It stays -1 until a place is found.
  std::int64_t Link = -1;
  std::uint32_t Old = 0;
  // Counts the links walked, including the one that ends the chain, so it equals the number of
  // pages after the insertion.
  std::int32_t Links = 0;
};

// Walks the chain from the header and notes the link that leads to page Index. Returns false only
// when a link itself cannot be read.
bool FindInsertPoint(TStream* S, std::int64_t Header, int Index, TInsertPoint& R) {
  const std::int64_t size = S->Size();
  // The link to the first directory is the last 4 bytes of the 8-byte header.
  std::int64_t link = Header + 4;
  std::unordered_set<std::uint32_t> seen;
  for (int i = 0;; ++i) {
    std::uint8_t b[4];
    if (tiffint::ReadAt(S, link, b, 4) != 4) return false;
    std::uint32_t off = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24;
    // A broken or looping chain ends at this link as if it held 0.
    std::uint8_t c[2];
    if (off != 0 && (off + std::int64_t(2) > size || seen.count(off) || tiffint::ReadAt(S, off, c, 2) != 2)) off = 0;
    ++R.Links;
    // An index past the end appends the page: with two pages and Index 5, the third link holds 0
    // and is taken. Index 1 picks the link at the end of the first directory, so the new page
    // becomes the second.
    if (i == Index || (off == 0 && i < Index)) {
      R.Link = link;
      R.Old = off;
    }
    // The walk goes on to the end even after the place is found, because Links has to count the
    // whole chain.
    if (off == 0) return true;
    seen.insert(off);
    // The next link follows the 2-byte count and the 12-byte entries: a directory at 8 with 10
    // entries has it at 8 + 2 + 120 = 130.
    link = std::int64_t(off) + 2 + std::int64_t(c[0] | c[1] << 8) * 12;
  }
}

}  // namespace

// Writes the data first, then the directory, and last the link that makes the page reachable.
// Returns the number of pages in the file, or 0 on failure with the abort flag raised. Params is
// changed to describe what is really stored.
std::int32_t IXTIFFWrite(TStream* Stream, bool Insert, TIXBitmap* Bitmap, TIOParamBlock& Params,
                         TProgressRec& Progress) {
  bool localAbort = false;
  // Bound to the caller's flag when there is one, so a cancel from outside and a failure in here
  // are the same signal.
  bool& abort = Progress.Aborting ? *Progress.Aborting : localAbort;
  TIOParamBlock& P = Params;
  // An empty bitmap counts as none: the directory then carries metadata tags but no image.
  if (Bitmap && Bitmap->IsEmpty()) Bitmap = nullptr;

  // Requests the file cannot hold are refused before anything is written.
  if ((Insert && P.TIFF_ImageIndex() < 0) || (Bitmap && P.TIFF_StripCount() > Bitmap->Height()) ||
      P.TIFF_StripCount() < 0) {
    abort = true;
    return 0;
  }

  TTIFFWriteParams W;
  W.Params = &P;
  std::unique_ptr<TIXBitmap> own;  // a converted or inverted copy, when one is needed
  TIXBitmap* B = Bitmap;

  // ---- 1. the page description ----
  if (B) {
    auto photo = P.TIFF_PhotometInterpret();
    if (P.SamplesPerPixel() == 1 && P.BitsPerSample() == 1 &&
        ((B->PixelFormat() == ix1g && photo == ioTIFF_RGB) || B->PixelFormat() == ix24RGB))
      photo = ioTIFF_BLACKISZERO;
    const bool bilevel = P.SamplesPerPixel() == 1 && P.BitsPerSample() == 1 &&
                         (photo == ioTIFF_WHITEISZERO || photo == ioTIFF_BLACKISZERO);
    if (bilevel && B->PixelFormat() != ix1g) {
      // Tried first because it keeps two arbitrary colours apart exactly; the general conversion
      // takes pages with another number of colours.
      own = TwoColorsTo1Bit(B);
      if (!own) own = ConvertedCopy(B, ix1g);
    } else if (!bilevel && B->PixelFormat() == ix1g) {
      own = ConvertedCopy(B, ix24RGB);
    }
    if (own) B = own.get();
    if (!B || B->IsEmpty()) {
      abort = true;
      return 0;
    }
    const TIXPixelFormat fmt = B->PixelFormat();
    int spp = P.SamplesPerPixel(), bps = P.BitsPerSample();
    // One sample per pixel with more than one bit, or one bit with a palette. Gray bitmaps stay
    // gray and all others become palette pages.
    if (spp == 1 && (bps <= 8 || bps == 16) && (bps > 1 || photo == ioTIFF_RGBPALETTE)) {
      if (fmt == ix8g || fmt == ix16g) {
        photo = ioTIFF_BLACKISZERO;
      } else {
        // Palette pages keep just these three compressions; another request, such as JPEG, is
        // changed to uncompressed in the parameters, where CompressionCode reads it later.
        if (P.TIFF_Compression() != ioTIFF_LZW && P.TIFF_Compression() != ioTIFF_PACKBITS &&
            P.TIFF_Compression() != ioTIFF_ZIP)
          P.SetTIFF_Compression(ioTIFF_UNCOMPRESSED);
        photo = ioTIFF_RGBPALETTE;
        // A colour map here has at most 256 entries, so palette indices never need 16 bits.
        if (bps == 16) bps = 8;
      }
    }
    // The rules from here on run in order and a later one may override an earlier one. An ixCMYK
    // page, for example, ends as four 8-bit samples whatever was requested.
    if (photo == ioTIFF_RGBPALETTE && spp > 1) photo = ioTIFF_RGB;
    if (fmt == ix48RGB) spp = 3, bps = 16, photo = ioTIFF_RGB;
    else if (bps > 8 && spp > 1) spp = 3, bps = 8, photo = ioTIFF_RGB;
    if ((photo == ioTIFF_WHITEISZERO || photo == ioTIFF_BLACKISZERO) && spp == 3 && bps == 8) photo = ioTIFF_RGB;
    if (photo == ioTIFF_RGB && spp == 1 && bps == 1) photo = ioTIFF_BLACKISZERO;
    if (photo == ioTIFF_YCBCR && P.TIFF_Compression() != ioTIFF_JPEG) photo = ioTIFF_RGB;
    if (photo == ioTIFF_RGB && spp > 3) spp = 3;
    if (fmt == ixCMYK) spp = 4, bps = 8, photo = ioTIFF_CMYK;
    if (photo == ioTIFF_CMYK) spp = 4;
    switch (photo) {
      case ioTIFF_WHITEISZERO:
      case ioTIFF_BLACKISZERO: W.Mode = omGray; break;
      case ioTIFF_RGBPALETTE: W.Mode = omPalette; break;
      case ioTIFF_CMYK: W.Mode = omCMYK; break;
      case ioTIFF_CIELAB: W.Mode = omLab; break;
      default: W.Mode = omRGB; break;
    }
    // Depths a single-sample row can hold.
    if (W.Mode == omGray && !((bps >= 1 && bps <= 8) || bps == 16)) bps = 8;
    if (W.Mode == omPalette && !(bps >= 1 && bps <= 8)) bps = 8;
    // Written back so that the caller sees the real layout.
    P.SetSamplesPerPixel(spp);
    P.SetBitsPerSample(bps);
    P.SetTIFF_PhotometInterpret(photo);
    W.Samples = W.Mode == omCMYK ? 4 : (W.Mode == omGray || W.Mode == omPalette) ? 1 : 3;

    // The formats the row packer takes for each output; others are converted first.
    TIXPixelFormat want = fmt;
    switch (W.Mode) {
      case omGray:
        if (!(fmt == ix8g || fmt == ix16g || (fmt == ix1g && bps == 1))) want = ix8g;
        break;
      case omPalette: if (fmt != ix8p) want = ix24RGB; break;
      case omRGB: if (fmt != ix48RGB) want = ix24RGB; break;
      case omCMYK: if (fmt != ixCMYK) want = ix24RGB; break;
      default: want = ix24RGB; break;
    }
    if (want != fmt) {
      // B may point at the copy already in own. The new copy is complete before the assignment
      // releases the old one, and B must be set again straight after.
      own = ConvertedCopy(B, want);
      B = own.get();
      if (!B) {
        abort = true;
        return 0;
      }
    }
    if (B->PixelFormat() == ix1g) W.BitsPerSample = 1;
    else if (W.Mode == omGray || W.Mode == omPalette) W.BitsPerSample = bps;
    else W.BitsPerSample = B->PixelFormat() == ix48RGB ? 16 : 8;
    if (W.Mode == omPalette) {
      // The map has one colour for each index that fits the depth: 4 bits give 16 entries. An ix8p
      // page brings its own colours, other pages get theirs through the quantizer.
      const int n = 1 << W.BitsPerSample;
      TRGB map[256] = {};
      if (B->PixelFormat() == ix8p) {
        for (int i = 0; i < n; ++i) map[i] = B->GetPalette(i);
      } else {
        W.Quantizer = std::make_unique<TIXQuantizer>(B, map, n);
      }
      W.Palette.assign(map, map + n);
    }
  }

  // ---- 2. compression ----
  int code = 1;
  if (B) {
    code = CompressionCode(W, P);
    W.FillOrder = P.TIFF_FillOrder() == 2 ? 2 : 1;
    if (code >= 2 && code <= 4) {
      // The fax codes take one-bit pages only; any other page is written uncompressed.
      if (B->PixelFormat() != ix1g) {
        code = 1;
        W.G3TwoD = false;
      } else {
        W.Mode = omBilevel;  // black is 1 for the encoders: rows are inverted as they go in
      }
    }
    if (code == 6 || code == 7) {
      // The JPEG encoder takes gray, RGB and CMYK pages; its output decides the samples.
      const TIXPixelFormat want = W.Mode == omGray ? ix8g : (W.Mode == omCMYK && B->PixelFormat() == ixCMYK) ? ixCMYK : ix24RGB;
      if (B->PixelFormat() != want) {
        own = ConvertedCopy(B, want);
        B = own.get();
        if (!B) {
          abort = true;
          return 0;
        }
      }
      W.Samples = W.Mode == omGray ? 1 : W.Mode == omCMYK ? 4 : 3;
      W.BitsPerSample = 8;
    }
    // Alpha is stored just for 8-bit RGB under the uncompressed, LZW and PackBits codes, and is
    // left out when Full() is true.
    const bool alphaWanted = B->PixelFormat() == ix24RGB && W.Mode == omRGB && B->AlphaChannelOpt() &&
                             !B->AlphaChannelOpt()->Full() && (code == 1 || code == 5 || code == 32773);
    W.Alpha = alphaWanted;
    // This condition must match the branch of PackRow that differences pixels. If the tag said 2
    // for rows stored plainly, a reader would add up values that are not differences.
    if (!(W.Mode == omRGB && W.BitsPerSample == 8 && !W.Alpha && code == 5)) W.Predictor = 1;
    switch (P.TIFF_ZIPCompression()) {
      case 0: W.ZipLevel = 1; break;
      case 2: W.ZipLevel = 9; break;
      default: W.ZipLevel = Z_DEFAULT_COMPRESSION; break;
    }
    W.Compression = code;
  }

  // ---- 3. header ----
  const std::int64_t start = Stream->Position();
  TInsertPoint ins;
  if (Insert) {
    std::uint8_t h[4];
    // The tag writers produce little-endian data, so a page can be added only to a file that
    // starts with "II".
    if (Stream->Read(h, 4) != 4 || h[0] != 'I' || h[1] != 'I' || !FindInsertPoint(Stream, start, P.TIFF_ImageIndex(), ins) ||
        ins.Link < 0) {
      abort = true;
      return 0;
    }
    // The new page goes to the end. Of the existing bytes, just the one link is overwritten later.
    Stream->Seek(0, soEnd);
  } else {
    // Reserves the header with zeros. The real one is written last, so an aborted write does not
    // leave a file that looks complete.
    const std::uint8_t placeholder[8] = {0};
    IXStreamWriteChecked(Stream, abort, placeholder, 8);
  }

  TTIFFTagList L;
  L.Stream = Stream;
  L.Abort = &abort;

  // ---- 4. metadata ----
  if (P.EXIF_HasEXIFData()) {
    IXTIFFWriteEXIFTags(L, P);
  } else {
    IXTIFFAddAscii(L, 270, P.TIFF_ImageDescription());
    IXTIFFAddRational(L, 282, P.DpiX());
    IXTIFFAddRational(L, 283, P.DpiY());
    // The value 2 gives the resolutions above the unit of inches.
    IXTIFFAddShort(L, 296, 2);
  }

  // ---- 5. and 6. page tags and image data ----
  if (B) {
    const TIXPixelFormat fmt = B->PixelFormat();
    IXTIFFAddLong(L, 256, std::uint32_t(B->Width()));
    IXTIFFAddLong(L, 257, std::uint32_t(B->Height()));
    const int samples = W.Mode == omBilevel ? 1 : W.Samples + (W.Alpha ? 1 : 0);
    const int bits = fmt == ix1g ? 1 : W.BitsPerSample;
    // One sample needs a single value; several samples need one value each, so RGB at 8 bits
    // stores 8, 8, 8.
    if (samples == 1) IXTIFFAddShort(L, 258, bits);
    else IXTIFFAddShorts(L, 258, std::vector<std::uint16_t>(std::size_t(samples), std::uint16_t(bits)));
    IXTIFFAddShort(L, 259, code);
    int photometric;
    switch (W.Mode) {
      // 0 means that white is zero, which fits the fax codes, where black is 1.
      case omBilevel: photometric = 0; break;
      case omGray: photometric = 1; break;
      case omPalette: photometric = 3; break;
      case omCMYK: photometric = 5; break;
      case omYCbCr: photometric = 6; break;
      case omLab: photometric = 8; break;
      default: photometric = 2; break;
    }
    IXTIFFAddShort(L, 262, photometric);
    IXTIFFAddAscii(L, 269, P.TIFF_DocumentName());
    if (code >= 2 && code <= 4) {
      IXTIFFAddShort(L, 266, W.FillOrder);
      IXTIFFAddShort(L, 284, 1);
      IXTIFFAddShort(L, 327, 0);
    }
    if (code == 6) IXTIFFWriteOldJpeg(L, W, B, Progress);
    else IXTIFFWriteStrips(L, W, B, Progress);
    // Tags that follow the data are skipped after an abort, since the directory will not be
    // written.
    if (!abort) {
      IXTIFFAddShort(L, 277, samples);
      // The value 2 marks the extra sample as alpha that is not multiplied into the colours.
      if (W.Alpha) IXTIFFAddShort(L, 338, 2);
      if (W.Predictor == 2) IXTIFFAddShort(L, 317, 2);
      IXTIFFAddAscii(L, 285, P.TIFF_PageName());
      if (P.TIFF_XPos() != 0) IXTIFFAddRational(L, 286, P.TIFF_XPos());
      if (P.TIFF_YPos() != 0) IXTIFFAddRational(L, 287, P.TIFF_YPos());
      // Each fax option tag belongs to its own scheme; a reader flags it on the other.
      if (code == 3) IXTIFFAddLong(L, 292, W.G3TwoD ? 1 : 0);
      if (code == 4) IXTIFFAddLong(L, 293, 0);
      IXTIFFAddLong(L, 254, std::uint32_t(P.TIFF_NewSubfileType()));
      if (P.TIFF_PageNumber() >= 0 || P.TIFF_PageCount() >= 0)
        IXTIFFAddShorts(L, 297, {std::uint16_t(P.TIFF_PageNumber()), std::uint16_t(P.TIFF_PageCount())});
      std::vector<std::uint8_t> iptc;
      P.IPTC_Info()->SaveToStandardBuffer(iptc, false);
      if (!iptc.empty()) {
        // The block is tagged as 32-bit values, so it is padded with zeros to a multiple of 4: 10
        // bytes become 12 and the count is 3.
        const std::uint32_t longs = std::uint32_t((iptc.size() + 3) / 4);
        iptc.resize(std::size_t(longs) * 4, 0);
        IXTIFFAddRaw(L, 33723, 4, longs, iptc.data(), iptc.size());
      }
      if (!P.XMP_Info().empty())
        IXTIFFAddRaw(L, 700, 1, std::uint32_t(P.XMP_Info().size()), P.XMP_Info().data(), P.XMP_Info().size());
      if (TIXImagingAnnot* a = P.ImagingAnnotOpt(); a && a->ObjectsCount() > 0) {
        const std::vector<std::uint8_t> block = a->SaveToStandardBuffer();
        if (!block.empty()) IXTIFFAddRaw(L, 32932, 1, std::uint32_t(block.size()), block.data(), block.size());
      }
      // A profile that has already been applied no longer describes the pixels, so it is not
      // embedded.
      if (TIXICC* icc = P.InputICCProfileOpt(); icc && icc->IsValid() && !icc->IsApplied() && icc->RawLength() > 0)
        IXTIFFAddRaw(L, 34675, 7, std::uint32_t(icc->RawLength()), icc->Raw(), std::size_t(icc->RawLength()));
      if (W.Mode == omPalette) {
        const std::size_t n = W.Palette.size();
        std::vector<std::uint16_t> map(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
          // The map holds all reds, then all greens, then all blues, each scaled to 16 bits by
          // 257. With 16 colours the green of colour 3 is entry 19.
          map[i] = std::uint16_t(W.Palette[i].r * 257);
          map[n + i] = std::uint16_t(W.Palette[i].g * 257);
          map[2 * n + i] = std::uint16_t(W.Palette[i].b * 257);
        }
        IXTIFFAddShorts(L, 320, map);
      }
    }
  }
  // Up to here an insertion has just appended bytes, so after an abort the old page chain is still
  // intact.
  if (abort) return 0;

  // ---- 8. directory ----
  const std::uint32_t d = IXTIFFWriteDirectory(L, Insert ? ins.Old : 0);
  if (abort) return 0;
  const std::int64_t end = Stream->Position();
  std::uint8_t link[8] = {'I', 'I', 42, 0};
  if (Insert) {
    // The link is changed only once the directory is in the file, so the chain never points at a
    // directory still to be written.
    Put32(link, d);
    Stream->Seek(ins.Link, soBeginning);
    IXStreamWriteChecked(Stream, abort, link, 4);
  } else {
    Put32(link + 4, d);
    Stream->Seek(start, soBeginning);
    IXStreamWriteChecked(Stream, abort, link, 8);
  }
  // Leaves the stream at the end of the new page and not just behind the link or header written
  // last.
  Stream->Seek(end, soBeginning);
  if (abort) return 0;
  // Inserting into a file of three pages walks four links, the last of them 0, and so returns 4.
  return Insert ? ins.Links : 1;
}
