// Packed 1-bit rows, palette rows, the two-colour detection of the writers and
// the reductions to black and white of the image's own format conversion.
#include "imaging/container/ixbitrows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixcoloradjust.h"
#include "imaging/container/ixcolorconv.h"
#include "imaging/container/ixprogress.h"
#include "imaging/container/ixquantizer.h"
#include "imaging/container/ixsettings.h"

namespace {
// One byte of a 1-bit row as eight 3-byte pixels, bit 7 first: set = white.
using TExpandTable = std::array<std::array<std::uint8_t, 24>, 256>;
// One entry of 24 bytes for each value of a packed byte, so a row expands by block copies instead
// of bit tests. It is filled once under gExpandOnce and only read afterwards, which is why readers
// go through ExpandTable() and do not touch it directly.
TExpandTable gExpand;
std::once_flag gExpandOnce;

void BuildExpandTable() {
  // The value 0xA0 (1010 0000) becomes white, black, white and then five black pixels. All three
  // channels of a pixel get the same byte, so the channel order does not matter here.
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k)
      std::memset(gExpand[std::size_t(v)].data() + k * 3, (v & (0x80 >> k)) ? 255 : 0, 3);
}

// Built by the unit's start-up; a caller that comes first builds it here.
const TExpandTable& ExpandTable() {
  // Threads that arrive during the first build wait here until it is finished, so none of them
  // sees a half-filled table.
  std::call_once(gExpandOnce, BuildExpandTable);
  return gExpand;
}
}  // namespace

void IXBuildExpandTable() { ExpandTable(); }

// Whole bytes are copied as table entries, and the remainder takes just the front of one more
// entry. With Count = 10, one entry gives 8 pixels and the next gives 6 bytes for the last 2. A
// full copy there would write 18 bytes past the end of Out, and Row[whole] is read only when a
// remainder exists.
void IXExpand1BitRowTo24(const std::uint8_t* Row, std::uint8_t* Out, int Count) {
  if (Count <= 0) return;
  const TExpandTable& t = ExpandTable();
  const int whole = Count >> 3;
  for (int i = 0; i < whole; ++i, Out += 24) std::memcpy(Out, t[Row[i]].data(), 24);
  if (Count & 7) std::memcpy(Out, t[Row[whole]].data(), std::size_t(Count & 7) * 3);
}

// The source is checked before Dest is allocated, so an unsuitable source leaves Dest as it was.
void IXConvert1To24(TIXBitmap* Source, TIXBitmap* Dest, TProgressRec* Progress) {
  if (!Source || !Dest || Source->IsEmpty() || Source->PixelFormat() != ix1g) return;
  const int w = Source->Width(), h = Source->Height();
  if (!Dest->Allocate(w, h, ix24RGB)) return;
  TIXProgressSender progress(Progress);
  for (int y = 0; y < h; ++y) {
    IXExpand1BitRowTo24(Source->GetScanLine(y), Dest->GetScanLine(y), w);
    // The extra 0.5 in the divisor keeps the figure below 100 even on the last row: 10 rows end at
    // 95.
    progress.Send(int(100 / (h + 0.5) * (y + 1)));
  }
}

// Source must hold packed 1-bit rows, since they go to IXExpand1BitRowTo24 without a format check.
// Source and Dest must differ because Dest is resized before any row is read.
void IXConvertTBitmap1To24(TBitmap* Source, TBitmap* Dest, TProgressRec* Progress) {
  if (!Source || !Dest || Source == Dest) return;
  const int w = Source->Width(), h = Source->Height();
  // The format changes while the bitmap holds a single pixel, and the real size is set afterwards
  // in the new format.
  Dest->SetSize(1, 1);
  Dest->SetPixelFormat(pf24bit);
  Dest->SetSize(w, h);
  TIXProgressSender progress(Progress);
  for (int y = 0; y < h; ++y) {
    IXExpand1BitRowTo24(Source->ScanLine(y), Dest->ScanLine(y), w);
    progress.Send(int(100 / (h + 0.5) * (y + 1)));
  }
}

// Builds the 1-bit image in the same pass that counts the colours: the first colour met takes the
// clear bits, the second the set bits. The order is corrected at the end, once both colours are
// known.
std::unique_ptr<TIXBitmap> IXConvertTwoColorsTo1Bit(TIXBitmap* Bitmap, TRGB& Colour0, TRGB& Colour1) {
  if (!Bitmap || Bitmap->IsEmpty()) return nullptr;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  auto out = std::make_unique<TIXBitmap>(w, h, ix1g);
  if (out->IsEmpty()) return nullptr;
  auto key = [](const TRGB& c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; };
  int count = 0;  // distinct colours met, up to 3
  std::uint32_t k0 = 0, k1 = 0;
  const bool rgb = Bitmap->PixelFormat() == ix24RGB;
  // Rows are read while at most two colours have been met.
  for (int y = 0; y < h && count <= 2; ++y) {
    const auto* src = rgb ? reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y)) : nullptr;
    std::uint8_t* dst = out->GetScanLine(y);
    std::memset(dst, 0, std::size_t(out->RowLen()));
    for (int x = 0; x < w; ++x) {
      const TRGB c = rgb ? src[x] : Bitmap->GetPixels(x, y);
      const std::uint32_t k = key(c);
      if (count == 0) {
        k0 = k;
        Colour0 = c;
        count = 1;
      } else if (k != k0) {
        if (count == 1) {
          k1 = k;
          Colour1 = c;
          count = 2;
        } else if (k != k1) {
          count = 3;
        }
      }
      // A third colour sets the bit too, which does no harm because the whole result is then
      // dropped.
      if (k != k0) dst[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
  }
  // An image of one colour is refused as well. Colour0 and Colour1 may already have been written
  // at this point, so callers can rely on them only when a bitmap is returned.
  if (count != 2) return nullptr;
  const TIXImageGlobalSettings* s = IXGetGlobalSettings();
  auto level = [s](const TRGB& c) {
    return std::nearbyint(double(s->RedToGrayCoef() * c.r + s->GreenToGrayCoef() * c.g + s->BlueToGrayCoef() * c.b) /
                          100.0);
  };
  // The levels are weighted sums rounded to whole numbers. When both colours round to the same
  // level, the order in which they were met stays.
  if (level(Colour1) < level(Colour0)) {
    // The darker colour goes on the clear bits.
    IXInvertBitmapBits(out.get());
    // The colours must be swapped together with the inverted bits; doing only one of the two would
    // exchange the colours of the picture.
    std::swap(Colour0, Colour1);
  }
  return out;
}

// The result length depends on DstBits and Count alone, while the conversion is picked by the pair
// of depths. A destination depth other than 1, 4, 8 or 24 returns 0 before anything is written,
// and a negative Count is treated as 0.
int IXConvertPixelRow(const std::uint8_t* Src, std::uint8_t* Dst, int SrcBits, int DstBits, int Count,
                      const TRGB* Palette, int PaletteLen, TIXQuantizer* Quantizer) {
  const int n = std::max(Count, 0);
  int result = 0;
  switch (DstBits) {
    case 1: result = (n + 7) / 8; break;
    case 4: result = (n + 1) / 2; break;
    case 8: result = n; break;
    case 24: result = 3 * n; break;
    default: return 0;
  }
  // A local palette of 256 entries, so that any index stays inside it.
  std::array<TRGB, 256> pal{};
  if (Palette) std::copy(Palette, Palette + std::clamp(PaletteLen, 0, 256), pal.begin());
  // The 24-bit source bytes are read in the memory layout of TRGB, so no channel is moved on the
  // way to the quantiser.
  auto index = [&](const std::uint8_t* p) { return Quantizer ? Quantizer->GetRGBIndex(*reinterpret_cast<const TRGB*>(p)) : 0; };
  auto nibble = [](const std::uint8_t* s, int x) { return (x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4); };
  // Even pixels use the high half of the byte and odd pixels the low half. The value is or-ed in,
  // so leftovers in an uncleared row would mix with the new index.
  auto orNibble = [](std::uint8_t* d, int x, int v) { d[x >> 1] |= std::uint8_t((x & 1) ? (v & 15) : (v & 15) << 4); };
  auto put24 = [&](std::uint8_t* d, int x, int i) { std::memcpy(d + std::size_t(x) * 3, &pal[std::size_t(i & 255)], 3); };
  // The key is source depth times 100 plus destination depth, so 424 means 4 to 24 bits and 2408
  // means 24 to 8 bits.
  switch (SrcBits * 100 + DstBits) {
    case 101: std::memcpy(Dst, Src, std::size_t((n + 7) / 8)); break;
    case 104:
      for (int x = 0; x < n; ++x) orNibble(Dst, x, IXGetBit(Src, x) ? 1 : 0);
      break;
    case 108:
      for (int x = 0; x < n; ++x) Dst[x] = IXGetBit(Src, x) ? 1 : 0;
      break;
    case 124:
      for (int x = 0; x < n; ++x) put24(Dst, x, IXGetBit(Src, x) ? 1 : 0);
      break;
    case 404: std::memcpy(Dst, Src, std::size_t((n + 1) / 2)); break;
    case 408:
      for (int x = 0; x < n; ++x) Dst[x] = std::uint8_t(nibble(Src, x));
      break;
    case 424:
      for (int x = 0; x < n; ++x) put24(Dst, x, nibble(Src, x));
      break;
    case 801:
      // The row is cleared first because the loop only sets bits. Every index other than 0 becomes
      // a set bit, whatever its palette colour.
      std::memset(Dst, 0, std::size_t((n + 7) / 8));
      for (int x = 0; x < n; ++x)
        if (Src[x]) IXSetBit(Dst, x, true);
      break;
    case 808: std::memcpy(Dst, Src, std::size_t(n)); break;
    case 824:
      for (int x = 0; x < n; ++x) put24(Dst, x, Src[x]);
      break;
    case 2404:
      for (int x = 0; x < n; ++x) orNibble(Dst, x, index(Src + std::size_t(x) * 3));
      break;
    case 2408:
      for (int x = 0; x < n; ++x) Dst[x] = std::uint8_t(index(Src + std::size_t(x) * 3));
      break;
    case 2424: std::memcpy(Dst, Src, std::size_t(n) * 3); break;
    case 3224:
      for (int x = 0; x < n; ++x) std::memcpy(Dst + std::size_t(x) * 3, Src + std::size_t(x) * 4, 3);
      break;
    // A pair without a case, such as 8 to 4 bits, writes nothing, yet the row length is still
    // returned.
    default: break;
  }
  return result;
}

void IXCalcImagePalette(TIXBitmap* Bitmap, TRGB* Palette, int MaxCol) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB || !Palette || MaxCol < 1) return;
  // The constructor receives the palette array and does the work; the object itself is not needed
  // afterwards.
  TIXQuantizer q(Bitmap, Palette, MaxCol);
}

int IXFindNearestPaletteColor(const TRGB* Palette, int Count, int Color) {
  const int r = (Color >> 16) & 255, g = (Color >> 8) & 255, b = Color & 255;
  // The largest possible distance is 3 * 255 = 765, so the start value of 1000 lets the first
  // entry win at once. An empty palette gives index 0.
  int best = 0, bestd = 1000;
  for (int i = 0; i < Count; ++i) {
    const TRGB& c = Palette[i];
    const int d = std::abs(c.r - r) + std::abs(c.g - g) + std::abs(c.b - b);
    if (d < bestd) {
      bestd = d;
      best = i;
    }
  }
  return best;
}

// Works through the destination a byte at a time, joining each one from two neighbouring source
// bytes. Example: DstOffset 5, SrcOffset 2, Count 6 gives dbit 5, nbytes 2 and endbit 3. Byte 0
// takes source bits 2 to 4 in its low three bits, and byte 1 takes bits 5 to 7 in its high three.
void IXCopyBits(std::uint8_t* Dest, const std::uint8_t* Src, int DstOffset, int SrcOffset, int Count, int SrcLen) {
  if (Count < 1 || DstOffset < 0 || SrcOffset < 0) return;
  // The source bytes covering the run, never past SrcLen; bytes outside read as 0.
  const std::int64_t first = SrcOffset >> 3;
  // The sums are made in 64 bits, since an offset plus Count could overflow an int.
  const std::int64_t last = std::min<std::int64_t>((std::int64_t(SrcOffset) + Count - 1) >> 3, std::int64_t(SrcLen) - 1);
  auto srcByte = [&](std::int64_t i) -> unsigned { return i >= first && i <= last ? Src[i] : 0u; };
  const int dbit = DstOffset & 7;
  std::uint8_t* d = Dest + (DstOffset >> 3);
  const std::int64_t nbytes = (std::int64_t(Count) + dbit + 7) >> 3;
  const int endbit = int((std::int64_t(dbit) + Count) & 7);
  // Output byte i starts at source bit SrcOffset - dbit + 8 i.
  std::int64_t pos = std::int64_t(SrcOffset) - dbit;
  for (std::int64_t i = 0; i < nbytes; ++i, pos += 8) {
    const std::int64_t byte = pos >= 0 ? pos >> 3 : -1;
    const int sh = int(pos & 7);
    unsigned v;
    if (pos < 0) v = srcByte(0) >> int(-pos);  // only in byte 0, whose leading bits are kept below
    else v = ((srcByte(byte) << sh) | (sh ? srcByte(byte + 1) >> (8 - sh) : 0u)) & 0xFF;
    unsigned keep = 0;
    // Masks the bits in front of the run: dbit 5 gives 0xF8, the five high bits.
    if (i == 0) keep |= (0xFF00u >> dbit) & 0xFF;
    // Masks the bits behind the run: endbit 3 gives 0x1F. An endbit of 0 means the run ends on a
    // byte border and nothing has to be kept. A run inside a single byte gets both masks.
    if (i == nbytes - 1 && endbit) keep |= 0xFFu >> endbit;
    d[i] = std::uint8_t((d[i] & keep) | (v & ~keep & 0xFF));
  }
}

// There is no source length here, so Src must hold all bits up to SrcOffset + Count.
void IXCopyBitsBitwise(std::uint8_t* Dest, const std::uint8_t* Src, int DstOffset, int SrcOffset, int Count) {
  if (Count < 1 || DstOffset < 0 || SrcOffset < 0) return;
  for (int i = 0; i < Count; ++i) IXSetBit(Dest, DstOffset + i, IXGetBit(Src, SrcOffset + i));
}

void IXInvertBytes(std::uint8_t* Buffer, std::int64_t Length) {
  for (std::int64_t i = 0; i < Length; ++i) Buffer[i] = std::uint8_t(~Buffer[i]);
}

void IXInvertBitmapBits(TIXBitmap* Bitmap) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  // RowLen covers any padding after the last pixel, so those bits are flipped too.
  const std::int64_t n = Bitmap->RowLen();
  for (int y = 0; y < Bitmap->Height(); ++y) IXInvertBytes(Bitmap->GetScanLine(y), n);
}

// ---- black and white ----------------------------------------------------------------------------

const std::uint8_t IXOrderedDitherMatrix[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

namespace {

// The colours of one row as the threshold reads them: 16-bit samples by their
// high byte, reals times 255, CMYK and Lab converted.
void RowColours(TIXBitmap* B, int y, std::vector<TRGB>& out) {
  const int w = B->Width();
  out.resize(std::size_t(w));
  const std::uint8_t* p = B->GetScanLine(y);
  TRGB* o = out.data();
  switch (B->PixelFormat()) {
    case ix8p:
      for (int x = 0; x < w; ++x) o[x] = B->GetPalette(p[x]);
      break;
    case ix8g:
      for (int x = 0; x < w; ++x) o[x] = TRGB{p[x], p[x], p[x]};
      break;
    case ix16g:
      // The high byte of a sample is the second one in memory.
      for (int x = 0; x < w; ++x) o[x] = TRGB{p[x * 2 + 1], p[x * 2 + 1], p[x * 2 + 1]};
      break;
    case ix24RGB: std::memcpy(o, p, std::size_t(w) * 3); break;
    case ix32f:
      for (int x = 0; x < w; ++x) {
        float f;
        std::memcpy(&f, p + std::size_t(x) * 4, 4);
        const auto v = std::uint8_t(IXTruncOr<std::int64_t>(double(f) * 255, 0) & 0xFF);
        o[x] = TRGB{v, v, v};
      }
      break;
    case ixCMYK: IXConvertCMYKRowToRGB(reinterpret_cast<const TCMYK*>(p), o, w); break;
    case ix48RGB:
      for (int x = 0; x < w; ++x) o[x] = IXMakeRGB(p[x * 6 + 1], p[x * 6 + 3], p[x * 6 + 5]);
      break;
    case ixCIELab:
      for (int x = 0; x < w; ++x) {
        TCIELab c;
        std::memcpy(&c, p + std::size_t(x) * 3, 3);
        o[x] = IXCIELabToRGB(c);
      }
      break;
    case ix32RGB:
      for (int x = 0; x < w; ++x) o[x] = TRGB{p[x * 4], p[x * 4 + 1], p[x * 4 + 2]};
      break;
    default:
      for (int x = 0; x < w; ++x) o[x] = B->GetPixels(x, y);
      break;
  }
}

// Maximum-entropy threshold of the gray histogram; -2 when no level splits it.
int MaxEntropyThreshold(TIXBitmap* B) {
  std::int64_t h[256];
  IXGrayHistogram(B, h);
  const double total = double(B->Width()) * B->Height();
  double p[256], Ht = 0;
  for (int i = 0; i < 256; ++i) {
    // Shares of the pixel count; their entropy Ht is needed in full before the loop over the
    // levels, which derives the upper part as Ht - Hb.
    p[i] = double(h[i]) / total;
    if (p[i] != 0) Ht -= p[i] * std::log(p[i]);
  }
  const std::int64_t all = std::int64_t(B->Width()) * B->Height();
  // The best score starts below any criterion: a two-level image (a black and white
  // scan) scores 0 for every level up to rounding and must still split.
  double best = -std::numeric_limits<double>::infinity();
  int threshold = -2;
  std::int64_t below = 0;
  double P = 0, Hb = 0;
  for (int t = 1; t < 256; ++t) {
    below += h[t - 1];
    P += p[t - 1];
    if (p[t - 1] != 0) Hb -= p[t - 1] * std::log(p[t - 1]);
    // Skips levels with one side empty, where the formula would take the logarithm of 0 or divide
    // by 0. The test uses the integer counts because the running sum P may miss 1 by a rounding
    // error.
    if (below == 0 || below == all) continue;
    // P is the share of pixels darker than t. For two levels with shares p and q, the terms are
    // log(pq), -log p and -log q, which add up to 0.
    const double crit = std::log(P - P * P) + Hb / P + (Ht - Hb) / (1 - P);
    if (crit > best) {
      best = crit;
      threshold = t;
    }
  }
  return threshold;
}

// Hands a new ix1g result to the image, keeping its alpha channel.
void TakeBW(TIXBitmap* Bitmap, TIXBitmap* BW) { Bitmap->AssignImage(BW); }
}  // namespace

void IXConvertToBWOrdered(TIXBitmap* Bitmap, TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  TIXBitmap bw(w, h, ix1g);
  TIXProgressSender progress(Progress);
  const TIXGrayCoefs gray;
  for (int y = 0; y < h; ++y) {
    const auto* p = reinterpret_cast<const TRGB*>(Bitmap->GetScanLine(y));
    std::uint8_t* d = bw.GetScanLine(y);
    std::memset(d, 0, std::size_t(bw.RowLen()));
    for (int x = 0; x < w; ++x) {
      const TRGB& c = p[x];
      // Gray 0..255 becomes 0..63, and 64 lies above every matrix entry. Without that special case
      // gray 255 would give 63 and lose against the entry 63, leaving black dots in white areas.
      const int level = (c.r >= 251 && c.g >= 251 && c.b >= 251) ? 64 : gray(c) >> 2;
      // The comparison is strict, so level 0 stays black everywhere. Gray 128 gives level 32,
      // which beats the entries 0 to 31 and turns half of each 8 x 8 cell white.
      if (level > IXOrderedDitherMatrix[x & 7][y & 7]) d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
    progress.Send(int((y + 1) * 100 / (h + 0.5)));
  }
  TakeBW(Bitmap, &bw);
}

void IXConvertToBWThreshold(TIXBitmap* Bitmap, int Threshold, TProgressRec* Progress) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB) return;
  // The result is built in a separate bitmap because the threshold pass still reads the 24-bit
  // rows while it writes.
  TIXBitmap bw(Bitmap->Width(), Bitmap->Height(), ix1g);
  IXThresholdToBW(Bitmap, &bw, Threshold, Progress);
  TakeBW(Bitmap, &bw);
}

void IXThresholdToBW(TIXBitmap* Source, TIXBitmap* Dest, int Threshold, TProgressRec* Progress) {
  if (!Source || !Dest || Source->IsEmpty()) return;
  const int w = Source->Width(), h = Source->Height();
  // Dest must already be allocated to match; otherwise the call returns without touching it.
  if (Dest->Width() != w || Dest->Height() != h || Dest->PixelFormat() != ix1g) return;
  if (Source->PixelFormat() == ix1g) {
    const auto n = std::size_t(std::min(Dest->RowLen(), Source->RowLen()));
    for (int y = 0; y < h; ++y) std::memcpy(Dest->GetScanLine(y), Source->GetScanLine(y), n);
    return;
  }
  if (Threshold == -1) {
    int r, g, b;
    IXAverageRGB(Source, r, g, b);
    Threshold = TIXGrayCoefs()(r, g, b);
  } else if (Threshold == -2) {
    // An image with a single gray level keeps -2 here. Every gray level then passes the comparison
    // below and the result is all white.
    Threshold = MaxEntropyThreshold(Source);
  }
  TIXProgressSender progress(Progress);
  const TIXGrayCoefs gray;
  std::vector<TRGB> row;
  for (int y = 0; y < h; ++y) {
    RowColours(Source, y, row);
    std::uint8_t* d = Dest->GetScanLine(y);
    std::memset(d, 0, std::size_t(Dest->RowLen()));
    for (int x = 0; x < w; ++x)
      if (gray(row[std::size_t(x)]) >= Threshold) d[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    progress.Send(int((y + 1) * 100 / (h + 0.5)));
  }
}

void IXGrayHistogram(TIXBitmap* Bitmap, std::int64_t* Histogram) {
  // Cleared before the bitmap is checked, so a null or empty bitmap yields 256 zeros.
  std::fill(Histogram, Histogram + 256, 0);
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  const TIXGrayCoefs gray;
  std::vector<TRGB> row;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* p = Bitmap->GetScanLine(y);
    switch (pf) {
      case ix1g:
        // 1-bit pixels are counted at 0 and 1, not at 0 and 255.
        for (int x = 0; x < w; ++x) ++Histogram[(p[x >> 3] & (0x80 >> (x & 7))) ? 1 : 0];
        break;
      case ix8g:
        for (int x = 0; x < w; ++x) ++Histogram[p[x]];
        break;
      case ix16g:
        for (int x = 0; x < w; ++x) ++Histogram[p[x * 2 + 1]];
        break;
      case ix32f:
        for (int x = 0; x < w; ++x) {
          float f;
          std::memcpy(&f, p + std::size_t(x) * 4, 4);
          // Samples outside 0..1 are limited so that the counter stays in range.
          ++Histogram[std::clamp(IXTruncClamp<int>(std::clamp(double(f), 0.0, 1.0) * 255), 0, 255)];  // NaN counts as 0
        }
        break;
      case ix48RGB:
        for (int x = 0; x < w; ++x) ++Histogram[gray(p[x * 6 + 1], p[x * 6 + 3], p[x * 6 + 5])];
        break;
      case ix8p:
      case ix24RGB:
      case ix32RGB:
      case ixCMYK:
      case ixCIELab:
        // These formats share the conversion used by IXThresholdToBW, so the histogram counts the
        // same gray levels that are later compared with the threshold.
        RowColours(Bitmap, y, row);
        for (int x = 0; x < w; ++x) ++Histogram[gray(row[std::size_t(x)])];
        break;
      default: break;
    }
  }
}

