// Packed 1-bit rows, palette rows and the two-colour detection of the writers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/ixcolordepth.h"
#include "imaging/processing/ixprogress.h"
#include "imaging/processing/ixquantizer.h"

namespace {
// One byte of a 1-bit row as eight 3-byte pixels, bit 7 first: set = white.
using TExpandTable = std::array<std::array<std::uint8_t, 24>, 256>;
// Written once under gExpandOnce and only read afterwards, so readers need no lock.
TExpandTable gExpand;
std::once_flag gExpandOnce;

void BuildExpandTable() {
  // Entry 0xA0, binary 10100000, has pixels 0 and 2 white and the other six black.
  for (int v = 0; v < 256; ++v)
    for (int k = 0; k < 8; ++k)
      std::memset(gExpand[std::size_t(v)].data() + k * 3, (v & (0x80 >> k)) ? 255 : 0, 3);
}

// Built by the unit's start-up; a caller that comes first builds it here.
const TExpandTable& ExpandTable() {
  // Threads arriving together wait until one of them has filled the table, so none sees it half
  // built.
  std::call_once(gExpandOnce, BuildExpandTable);
  return gExpand;
}
}  // namespace

void IXBuildExpandTable() { ExpandTable(); }

// Row must hold (Count + 7) / 8 bytes and Out must have room for Count * 3.
void IXExpand1BitRowTo24(const std::uint8_t* Row, std::uint8_t* Out, int Count) {
  if (Count <= 0) return;
  const TExpandTable& t = ExpandTable();
  const int whole = Count >> 3;
  for (int i = 0; i < whole; ++i, Out += 24) std::memcpy(Out, t[Row[i]].data(), 24);
  // Ten pixels are one whole byte and two left over: just 6 of the 24 bytes are copied, so nothing
  // is written past the end of Out.
  if (Count & 7) std::memcpy(Out, t[Row[whole]].data(), std::size_t(Count & 7) * 3);
}

void IXConvert1To24(TIXBitmap* Source, TIXBitmap* Dest, TProgressRec* Progress) {
  if (!Source || !Dest || Source->IsEmpty() || Source->PixelFormat() != ix1g) return;
  const int w = Source->Width(), h = Source->Height();
  if (!Dest->Allocate(w, h, ix24RGB)) return;
  TIXProgressSender progress(Progress);
  for (int y = 0; y < h; ++y) {
    IXExpand1BitRowTo24(Source->GetScanLine(y), Dest->GetScanLine(y), w);
    // The extra 0.5 keeps the value below 100: the last of 100 rows reports 99.
    progress.Send(int(100 / (h + 0.5) * (y + 1)));
  }
}

void IXConvertTBitmap1To24(TBitmap* Source, TBitmap* Dest, TProgressRec* Progress) {
  if (!Source || !Dest || Source == Dest) return;
  const int w = Source->Width(), h = Source->Height();
  // Shrinking first leaves a single pixel for the format change to convert; the real size, read
  // beforehand, is set afterwards.
  Dest->SetSize(1, 1);
  Dest->SetPixelFormat(pf24bit);
  Dest->SetSize(w, h);
  TIXProgressSender progress(Progress);
  for (int y = 0; y < h; ++y) {
    IXExpand1BitRowTo24(Source->ScanLine(y), Dest->ScanLine(y), w);
    progress.Send(int(100 / (h + 0.5) * (y + 1)));
  }
}

// Builds the 1-bit image while counting colours and returns it only if there are exactly two; the
// caller owns it. Colour0 and Colour1 may have been written even when the result is null.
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
    // The loop below only sets bits, so the row must start cleared.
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
          // A third colour ends the scan after the current row, and the image built so far is
          // discarded.
          count = 3;
        }
      }
      // The first colour met stays on clear bits, any other sets its bit.
      if (k != k0) dst[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
    }
  }
  // An image of a single colour also gives null.
  if (count != 2) return nullptr;
  const TIXImageGlobalSettings* s = IXGetGlobalSettings();
  // Grey level from the coefficients, which are percentages, rounded to a whole number. Colours
  // with equal levels keep the order in which they were met.
  auto level = [s](const TRGB& c) {
    return std::nearbyint(double(s->RedToGrayCoef() * c.r + s->GreenToGrayCoef() * c.g + s->BlueToGrayCoef() * c.b) /
                          100.0);
  };
  if (level(Colour1) < level(Colour0)) {
    // The darker colour goes on the clear bits.
    IXInvertBitmapBits(out.get());
    std::swap(Colour0, Colour1);
  }
  return out;
}

int IXConvertPixelRow(const std::uint8_t* Src, std::uint8_t* Dst, int SrcBits, int DstBits, int Count,
                      const TRGB* Palette, int PaletteLen, TIXQuantizer* Quantizer) {
  const int n = std::max(Count, 0);
  int result = 0;
  // The result is the packed size of the target row in bytes: 10 pixels take 2, 5, 10 or 30 bytes
  // at 1, 4, 8 or 24 bits.
  switch (DstBits) {
    case 1: result = (n + 7) / 8; break;
    case 4: result = (n + 1) / 2; break;
    case 8: result = n; break;
    case 24: result = 3 * n; break;
    default: return 0;
  }
  // A local palette of 256 entries, so that any index stays inside it.
  std::array<TRGB, 256> pal{};
  // Entries beyond PaletteLen stay black, and without a palette all of them do.
  if (Palette) std::copy(Palette, Palette + std::clamp(PaletteLen, 0, 256), pal.begin());
  auto index = [&](const std::uint8_t* p) { return Quantizer ? Quantizer->GetRGBIndex(*reinterpret_cast<const TRGB*>(p)) : 0; };
  auto nibble = [](const std::uint8_t* s, int x) { return (x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4); };
  // Nibbles are combined with what Dst already holds, so the caller must clear a 4-bit target row
  // first.
  auto orNibble = [](std::uint8_t* d, int x, int v) { d[x >> 1] |= std::uint8_t((x & 1) ? (v & 15) : (v & 15) << 4); };
  auto put24 = [&](std::uint8_t* d, int x, int i) { std::memcpy(d + std::size_t(x) * 3, &pal[std::size_t(i & 255)], 3); };
  // The case number is source bits times 100 plus target bits: 824 turns 8-bit indices into 24-bit
  // pixels.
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
      // Here the row is cleared first; every nonzero index then sets its bit.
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
      // The fourth byte of each source pixel is dropped.
      for (int x = 0; x < n; ++x) std::memcpy(Dst + std::size_t(x) * 3, Src + std::size_t(x) * 4, 3);
      break;
    default: break;
  }
  return result;
}

void IXCalcImagePalette(TIXBitmap* Bitmap, TRGB* Palette, int MaxCol) {
  if (!Bitmap || Bitmap->IsEmpty() || Bitmap->PixelFormat() != ix24RGB || !Palette || MaxCol < 1) return;
  // The quantizer's construction does the work on Palette; the object is not needed afterwards.
  TIXQuantizer q(Bitmap, Palette, MaxCol);
}

int IXFindNearestPaletteColor(const TRGB* Palette, int Count, int Color) {
  const int r = (Color >> 16) & 255, g = (Color >> 8) & 255, b = Color & 255;
  // The largest possible distance is 3 * 255 = 765, so the first entry always beats 1000. Ties
  // keep the lower index, and an empty palette gives 0.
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

void IXCopyBits(std::uint8_t* Dest, const std::uint8_t* Src, int DstOffset, int SrcOffset, int Count, int SrcLen) {
  if (Count < 1 || DstOffset < 0 || SrcOffset < 0) return;
  // The source bytes covering the run, never past SrcLen; bytes outside read as 0.
  const std::int64_t first = SrcOffset >> 3;
  const std::int64_t last = std::min<std::int64_t>((std::int64_t(SrcOffset) + Count - 1) >> 3, std::int64_t(SrcLen) - 1);
  auto srcByte = [&](std::int64_t i) -> unsigned { return i >= first && i <= last ? Src[i] : 0u; };
  // Example: DstOffset 3, SrcOffset 5 and Count 10 give dbit 3, two output bytes and endbit 5,
  // with pos starting at 2.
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
    // With SrcOffset 1 and dbit 3, pos is -2, so the first source byte shifts right by 2 to line
    // up.
    if (pos < 0) v = srcByte(0) >> int(-pos);  // only in byte 0, whose leading bits are kept below
    else v = ((srcByte(byte) << sh) | (sh ? srcByte(byte + 1) >> (8 - sh) : 0u)) & 0xFF;
    unsigned keep = 0;
    // Bits ahead of the run keep their old value: dbit 3 gives mask 0xE0.
    if (i == 0) keep |= (0xFF00u >> dbit) & 0xFF;
    // The same for bits behind the run: endbit 5 keeps the low three, mask 0x07. A run inside one
    // byte gets both masks.
    if (i == nbytes - 1 && endbit) keep |= 0xFFu >> endbit;
    d[i] = std::uint8_t((d[i] & keep) | (v & ~keep & 0xFF));
  }
}

void IXCopyBitsBitwise(std::uint8_t* Dest, const std::uint8_t* Src, int DstOffset, int SrcOffset, int Count) {
  if (Count < 1 || DstOffset < 0 || SrcOffset < 0) return;
  // Works bit by bit and has no source length, so the caller must make sure that both buffers
  // cover the run.
  for (int i = 0; i < Count; ++i) IXSetBit(Dest, DstOffset + i, IXGetBit(Src, SrcOffset + i));
}

void IXInvertBytes(std::uint8_t* Buffer, std::int64_t Length) {
  for (std::int64_t i = 0; i < Length; ++i) Buffer[i] = std::uint8_t(~Buffer[i]);
}

void IXInvertBitmapBits(TIXBitmap* Bitmap) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  // The full row length is inverted, so unused bits at the end of each row flip as well.
  const std::int64_t n = Bitmap->RowLen();
  for (int y = 0; y < Bitmap->Height(); ++y) IXInvertBytes(Bitmap->GetScanLine(y), n);
}
