// Packed device-independent bitmaps: written from an image, read back in every
// layout a platform or a video codec hands over, and gamma-corrected in place.
// Every read is checked against the block it comes from.
#include "imaging/container/ixpackeddib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixbitrows.h"
#include "imaging/container/ixclamp.h"
#include "imaging/container/ixdib.h"
#include "imaging/container/ixlists.h"
#include "imaging/container/ixprintlog.h"

namespace {

// The copy goes through memcpy because header fields, masks and pixels may lie at addresses not
// aligned for a 32-bit load.
std::uint32_t Rd32(const std::uint8_t* p) { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
std::uint16_t Rd16(const std::uint8_t* p) { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
void Wr32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
void Wr16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

// The first character ends up in the lowest byte, as a little-endian read of the header field
// gives it: "YUY2" becomes 0x32595559. Each character passes through uint8_t first, so one above
// 127 cannot sign-extend into the other bytes.
constexpr std::uint32_t FourCC(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

/// The header fields the readers use.
struct TDIBHeader {
  std::uint32_t Size;
  int Width, Height;  ///< Height as stored: positive for bottom-up rows
  int BitCount;
  std::uint32_t Compression, ColorsUsed;
};

// Accepts headers of at least 40 bytes that lie wholly inside the block. Width must be positive
// and Height non-zero. INT32_MIN is refused because callers take the absolute value of Height,
// which would overflow. After success the row length is at least 4 bytes for any non-zero bit
// count, so callers can divide by it.
std::optional<TDIBHeader> ReadHeader(std::span<const std::uint8_t> DIB) {
  if (DIB.size() < 40) return std::nullopt;
  const std::uint8_t* p = DIB.data();
  TDIBHeader h{Rd32(p), std::int32_t(Rd32(p + 4)), std::int32_t(Rd32(p + 8)), Rd16(p + 14), Rd32(p + 16), Rd32(p + 32)};
  if (h.Size < 40 || h.Size > DIB.size() || h.Width <= 0 || h.Height == 0 || h.Height == INT32_MIN) return std::nullopt;
  return h;
}

// Video-range conversion: luma 16 is black and 235 is white, and chroma 128 is neutral. Y 235 with
// U and V 128 gives 1.164 * 219 = 254.9, rounded to 255 in all three channels. Results outside
// 0..255 are clamped, which saturated chroma needs. TRGB is filled in the order blue, green, red.
TRGB YUVToRGB(int Y, int U, int V) {
  const double y = 1.164 * (Y - 16);
  auto c = [](double v) { return std::uint8_t(std::clamp(IXRound(v), 0, 255)); };
  return TRGB{c(y + 2.018 * (U - 128)), c(y - 0.813 * (V - 128) - 0.391 * (U - 128)), c(y + 1.596 * (V - 128))};
}

/// A packed YUV layout: Group pixels in Bytes bytes, each pixel's Y, U and V at
/// the given offsets of its group.
struct TPackedYUV {
  std::uint32_t Code;
  int Group, Bytes;
  // Only the first Group entries of each array are used; the rest are zero.
  std::int8_t Y[8], U[8], V[8];
  bool BottomUp;
};
// In YUY2 the bytes are Y0 U Y1 V, so both pixels of a group read U at 1 and V at 3. Y211 stores
// two luma samples for four pixels: pixel 5 is entry 1 of group 1 and reads its luma at byte 4 of
// the row. A new layout of this kind needs only a new row here, with Group no larger than 8.
constexpr TPackedYUV kPacked[] = {
    {FourCC("YUY2"), 2, 4, {0, 2}, {1, 1}, {3, 3}, false},
    {FourCC("YUNV"), 2, 4, {0, 2}, {1, 1}, {3, 3}, false},
    {FourCC("UYVY"), 2, 4, {1, 3}, {0, 0}, {2, 2}, false},
    {FourCC("UYNV"), 2, 4, {1, 3}, {0, 0}, {2, 2}, false},
    {FourCC("cyuv"), 2, 4, {1, 3}, {0, 0}, {2, 2}, true},
    {FourCC("YVYU"), 2, 4, {0, 2}, {3, 3}, {1, 1}, false},
    {FourCC("IYU1"), 4, 6, {1, 2, 4, 5}, {0, 0, 0, 0}, {3, 3, 3, 3}, false},
    {FourCC("IYU2"), 1, 3, {1}, {0}, {2}, false},
    {FourCC("Y211"), 4, 4, {0, 0, 2, 2}, {1, 1, 1, 1}, {3, 3, 3, 3}, false},
    {FourCC("Y41P"), 8, 12, {1, 3, 5, 7, 8, 9, 10, 11}, {0, 0, 0, 0, 4, 4, 4, 4}, {2, 2, 2, 2, 6, 6, 6, 6}, true},
};

/// Reads a YUV frame into an ix24RGB image; false for an unknown code or too few bytes.
bool ReadYUV(std::uint32_t Code, std::span<const std::uint8_t> Bits, int w, int h, bool Positive, TIXBitmap* Out) {
  const std::uint8_t* p = Bits.data();
  // The sizes are computed in 64 bits: with both dimensions below 2^31, even three bytes per pixel
  // stay below 2^64, so the length checks below cannot wrap.
  const auto W = std::uint64_t(w), H = std::uint64_t(h);
  // Called only after the length check of each layout, so a huge size claimed by a short block
  // does not cause an allocation.
  auto allocate = [&]() { return Out->Allocate(w, h, ix24RGB); };
  // Image row of data row r: top row first for a positive height, unless the layout says otherwise.
  auto rowOf = [&](int r, bool bottomUp) { return bottomUp == Positive ? h - 1 - r : r; };
  const bool planar2 = Code == FourCC("I420") || Code == FourCC("IYUV") || Code == FourCC("YV12");
  if (planar2 || Code == FourCC("YVU9")) {
    const int sub = planar2 ? 2 : 4;
    // Chroma dimensions round up, so an odd edge still has a sample: a width of 5 at sub 2 gives 3
    // samples, and x = 4 reads sample 2.
    const std::uint64_t cw = (W + sub - 1) / sub, ch = (H + sub - 1) / sub;
    if (Bits.size() < W * H + 2 * cw * ch || !allocate()) return false;
    const bool uFirst = Code == FourCC("I420") || Code == FourCC("IYUV");
    // The full luma plane comes first, then the two chroma planes. I420 and IYUV store U before V;
    // YV12 and YVU9 store V first, so U starts one chroma plane later.
    const std::uint8_t* U = p + W * H + (uFirst ? 0 : cw * ch);
    const std::uint8_t* V = p + W * H + (uFirst ? cw * ch : 0);
    for (int r = 0; r < h; ++r) {
      auto* d = reinterpret_cast<TRGB*>(Out->GetScanLine(rowOf(r, false)));
      const std::uint8_t* y = p + std::uint64_t(r) * W;
      const std::uint64_t c = std::uint64_t(r / sub) * cw;
      for (int x = 0; x < w; ++x) d[x] = YUVToRGB(y[x], U[c + std::uint64_t(x / sub)], V[c + std::uint64_t(x / sub)]);
    }
    return true;
  }
  if (Code == FourCC("CLJR")) {
    // Four pixels share a 4-byte word, so the stride is the width rounded up to a multiple of 4.
    const std::uint64_t stride = (W + 3) / 4 * 4;
    if (Bits.size() < stride * H || !allocate()) return false;
    // 5-bit luma and 6-bit chroma brought to 8 bits by repeating their top bits.
    for (int r = 0; r < h; ++r) {
      auto* d = reinterpret_cast<TRGB*>(Out->GetScanLine(rowOf(r, false)));
      const std::uint8_t* s = p + std::uint64_t(r) * stride;
      for (int x = 0; x < w; x += 4) {
        // Four pixels take four bytes, so the pixel index x is also the byte offset of the word. V
        // sits in bits 0..5, U in bits 6..11, and the four luma values follow from bit 12, the
        // leftmost pixel lowest.
        const std::uint32_t word = Rd32(s + x);
        const int u6 = int(word >> 6) & 63, v6 = int(word) & 63;
        const int u = u6 << 2 | u6 >> 4, v = v6 << 2 | v6 >> 4;
        // The second condition stops inside the last word when the width is not a multiple of 4.
        for (int i = 0; i < 4 && x + i < w; ++i) {
          const int y5 = int(word >> (12 + 5 * i)) & 31;
          // Repeating the top bits makes the full range reachable: 31 becomes 248 | 7 = 255, where
          // a plain shift would stop at 248.
          d[x + i] = YUVToRGB(y5 << 3 | y5 >> 2, u, v);
        }
      }
    }
    return true;
  }
  const auto* layout = std::find_if(std::begin(kPacked), std::end(kPacked), [&](auto& l) { return l.Code == Code; });
  if (layout == std::end(kPacked)) return false;
  // A partly used last group still occupies all its bytes: 5 pixels of YUY2 need 3 groups, which
  // is 12 bytes.
  const std::uint64_t stride = (W + std::uint64_t(layout->Group) - 1) / std::uint64_t(layout->Group) * std::uint64_t(layout->Bytes);
  if (Bits.size() < stride * H || !allocate()) return false;
  for (int r = 0; r < h; ++r) {
    auto* d = reinterpret_cast<TRGB*>(Out->GetScanLine(rowOf(r, layout->BottomUp)));
    const std::uint8_t* s = p + std::uint64_t(r) * stride;
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* g = s + x / layout->Group * layout->Bytes;
      const int i = x % layout->Group;
      d[x] = YUVToRGB(g[layout->Y[i]], g[layout->U[i]], g[layout->V[i]]);
    }
  }
  return true;
}

/// Channel split of a 16-bit pixel from its three masks, or none when the masks
/// would need a negative shift.
struct TMasks16 {
  std::uint32_t R, G, B;
  int ShiftR, ShiftG, ShiftB;
  static std::optional<TMasks16> From(std::uint32_t R, std::uint32_t G, std::uint32_t B) {
    const int wr = IXBitMaskWidth(R), wg = IXBitMaskWidth(G), wb = IXBitMaskWidth(B);
    // The shifts assume adjacent masks with blue lowest and red highest. They move the top bit of
    // each channel to bit 7. For widths 5, 5, 5 they are 7, 2 and 3, so a full channel becomes
    // 0xF8 = 248; the low bits are not filled up.
    TMasks16 m{R, G, B, wr + wg + wb - 8, wg + wb - 8, 8 - wb};
    // Shifts of 32 or more would be undefined for a 32-bit value. ShiftB needs no upper check
    // because it cannot exceed 8.
    if (m.ShiftR < 0 || m.ShiftR > 31 || m.ShiftG < 0 || m.ShiftG > 31 || m.ShiftB < 0) return std::nullopt;
    return m;
  }
  TRGB operator()(std::uint32_t p) const {
    return TRGB{std::uint8_t(((p & B & 0xFF) << ShiftB) & 0xFF), std::uint8_t(((p & G) >> ShiftG) & 0xFF),
                std::uint8_t(((p & R) >> ShiftR) & 0xFF)};
  }
};

}  // namespace

// Works in two stages: first every header, table and length check, each returning 0 before Bitmap
// is touched, then allocation and a row loop that can index without further checks. YUV frames
// take a separate path through ReadYUV. A new format must add its checks before the Allocate call.
int IXCopyDIBToBitmap(std::span<const std::uint8_t> DIB, TIXBitmap* Bitmap, std::span<const std::uint8_t> Bits) {
  const auto hd = ReadHeader(DIB);
  if (!hd || !Bitmap) return 0;
  const int w = hd->Width, h = std::abs(hd->Height), bits = hd->BitCount;
  const bool positive = hd->Height > 0;
  const std::uint32_t comp = hd->Compression;
  if (comp > 3) {
    // A four-character code: a YUV frame, read only from bits the caller hands over.
    TIXBitmap out;
    // The frame is decoded into a temporary image, so Bitmap keeps its content when the code is
    // unknown or the bits are too short. Values such as 4 and 5 match no code and also end here.
    if (Bits.data() == nullptr || !ReadYUV(comp, Bits, w, h, positive, &out)) return 0;
    Bitmap->Assign(&out);
    return bits;
  }
  // Run-length rows (1, 2) are not uncompressed rows; a 24-bit DIB has no masks.
  if (comp == 1 || comp == 2) return 0;
  if ((bits == 24 && comp != 0) || (bits == 16 && comp != 0 && comp != 3) || (bits == 32 && comp != 0 && comp != 3)) return 0;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  const std::uint8_t* p = DIB.data();
  // Bit-field masks follow a 40-byte header, and are its own last fields in the longer ones.
  const bool fields = comp == 3 && bits >= 16;
  // The three masks occupy bytes 40 to 51, whatever the header size.
  if (fields && DIB.size() < 52) return 0;
  // With a 40-byte header the table starts after the masks, at 52; a header of 124 bytes already
  // contains them, so the table starts at 124.
  const std::uint64_t tableAt = fields ? std::max<std::uint64_t>(hd->Size, 52) : hd->Size;
  // ColorsUsed 0 means a full table for 1, 4 and 8 bits, such as 16 entries at 4 bits, and no
  // table at higher depths. A non-zero count is skipped at higher depths too. The 64-bit type
  // keeps entries * 4 from wrapping.
  const std::uint64_t entries = hd->ColorsUsed ? hd->ColorsUsed : bits <= 8 ? (1u << bits) : 0;
  const std::uint64_t pixelsAt = tableAt + entries * 4;
  // Checked even when the rows come from Bits, because the colour table is still read from DIB.
  if (pixelsAt > DIB.size()) return 0;
  std::optional<TMasks16> masks;
  if (bits == 16) {
    masks = fields ? TMasks16::From(Rd32(p + 40), Rd32(p + 44), Rd32(p + 48)) : TMasks16::From(0x7C00, 0x3E0, 0x1F);
    if (!masks) return 0;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes.
  const std::uint64_t rl = (std::uint64_t(w) * std::uint64_t(bits) + 31) / 32 * 4;
  // A non-null pointer selects Bits, not its length, so a non-null but empty span fails the next
  // check instead of falling back to the rows in DIB.
  const std::span<const std::uint8_t> px = Bits.data() ? Bits : DIB.subspan(std::size_t(pixelsAt));
  // Divides instead of multiplying, since rl * h could exceed 64 bits for extreme headers and
  // wrongly pass.
  if (px.size() / rl < std::uint64_t(h)) return 0;
  const std::uint8_t* table = p + tableAt;
  // Indices come from at most 8 bits, so entries past 256 are skipped over but never looked up.
  const std::uint64_t known = std::min<std::uint64_t>(entries, 256);
  auto colour = [&](unsigned i) {
    // An index past the table is black.
    if (i >= known) return TRGB{0, 0, 0};
    return TRGB{table[i * 4], table[i * 4 + 1], table[i * 4 + 2]};
  };
  // A set bit of the image is white: a table that lists the brighter colour first
  // (as many writers do) stands for inverted bits.
  const bool whiteFirst = bits == 1 && known >= 2 && IXRGBToGray(colour(0)) > IXRGBToGray(colour(1));
  if (!Bitmap->Allocate(w, h, bits == 1 ? ix1g : ix24RGB)) return 0;
  for (int k = 0; k < h; ++k) {
    const std::uint8_t* s = px.data() + std::uint64_t(k) * rl;
    // Data row 0 of a bottom-up DIB is the last image row: with h = 10 it goes to y = 9.
    const int y = positive ? h - 1 - k : k;
    std::uint8_t* d = Bitmap->GetRow(y);
    auto* c = reinterpret_cast<TRGB*>(d);
    switch (bits) {
      case 1: {
        // The two row lengths may be padded differently; the smaller one keeps the copy inside
        // both rows.
        const auto n = std::size_t(std::min<std::uint64_t>(rl, std::uint64_t(Bitmap->RowLen())));
        if (whiteFirst) std::transform(s, s + n, d, [](std::uint8_t v) { return std::uint8_t(~v); });
        else std::memcpy(d, s, n);
        break;
      }
      case 4:
        // The high half of each byte is the left pixel: 0x3A gives index 3 for even x and 10 for
        // odd x.
        for (int x = 0; x < w; ++x) c[x] = colour((x & 1) ? s[x >> 1] & 15u : unsigned(s[x >> 1]) >> 4);
        break;
      case 8: for (int x = 0; x < w; ++x) c[x] = colour(s[x]); break;
      case 16: for (int x = 0; x < w; ++x) c[x] = (*masks)(Rd16(s + 2 * x)); break;
      case 24: std::memcpy(d, s, 3 * std::size_t(w)); break;
      default:
        // The fourth byte of each pixel is dropped; the alpha channel is not filled from it.
        for (int x = 0; x < w; ++x) c[x] = TRGB{s[4 * x], s[4 * x + 1], s[4 * x + 2]};
        break;
    }
    // Pairs with the GetRow above, once per row, after the last write through d.
    Bitmap->FreeRow(y);
  }
  return bits;
}

// Decodes into a temporary image first, so Dest is left alone when the DIB cannot be read. Going
// through the image also means that palettes, masks and YUV layouts need no handling here.
int IXDrawDIBToDibbitmap(std::span<const std::uint8_t> DIB, TIXDibbitmap* Dest, std::span<const std::uint8_t> Bits) {
  if (!Dest) return 0;
  TIXBitmap image;
  const int bits = IXCopyDIBToBitmap(DIB, &image, Bits);
  if (bits == 0 || image.IsEmpty()) return bits;
  const auto w = std::uint32_t(image.Width()), h = std::uint32_t(image.Height());
  if (!Dest->AllocateBits(w, h, image.PixelFormat() == ix1g ? 1 : 24)) return bits;
  image.CopyToTDibBitmap(Dest, 0, 0, int(w), int(h));
  return bits;
}

TIXPackedDIB _CopyBitmaptoDIBEx(TIXBitmap* Bitmap, int x1, int y1, int x2, int y2, int DPIX, int DPIY) {
  IXPrintLogWrite("_CopyBitmaptoDIBEx: begin");
  if (!Bitmap) return {};
  const TIXPixelFormat pf = Bitmap->PixelFormat();
  if (!Bitmap->IsEmpty() && pf != ix1g && pf != ix8p && pf != ix8g && pf != ix24RGB) {
    IXPrintLogWrite("_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse");
    TIXBitmap conv(Bitmap->Width(), Bitmap->Height(), ix24RGB);
    conv.CopyAndConvertFormat(Bitmap);
    // The converted image is ix24RGB, so the recursion goes one level deep. The rectangle is
    // passed on unclipped and handled there.
    return _CopyBitmaptoDIBEx(&conv, x1, y1, x2, y2, DPIX, DPIY);
  }
  int bits = 0, w = 0, h = 0, entries = 0;
  if (!Bitmap->IsEmpty()) {
    // Zero is replaced before clipping. A negative x2 or y2 is not, so it leaves nothing and gives
    // an empty result.
    if (x2 == 0) x2 = Bitmap->Width();
    if (y2 == 0) y2 = Bitmap->Height();
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap->Width());
    y2 = std::min(y2, Bitmap->Height());
    if (x1 >= x2 || y1 >= y2) return {};
    w = x2 - x1;
    h = y2 - y1;
    bits = pf == ix1g ? 1 : pf == ix24RGB ? 24 : 8;
    entries = bits == 1 ? 2 : bits == 8 ? 256 : 0;
  }
  const std::int64_t rl = IXCalcRowLen(w, bits, 32);
  // The 40-byte header plus 4 bytes that stay zero behind the last row. A 10 x 2 image of 24 bits
  // has rows of 32 bytes and takes 44 + 64 = 108 bytes. An empty image gets 44 bytes with width
  // and height 0.
  const std::size_t size = std::size_t(44 + entries * 4 + rl * h);
  IXPrintLogWrite("_CopyBitmaptoDIBEx: allocate " + std::to_string(size) + " bytes");
  TIXPackedDIB dib;
  try {
    // Zero-filling matters: the header fields not set below must read 0, so that compression means
    // uncompressed and a colour count of 0 means the full table. It also clears the row padding.
    dib.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  std::uint8_t* p = dib.data();
  Wr32(p, 40);
  Wr32(p + 4, std::uint32_t(w));
  Wr32(p + 8, std::uint32_t(h));
  Wr16(p + 12, 1);
  Wr16(p + 14, std::uint16_t(bits));
  // Dots per inch become pixels per metre, with the fraction cut off: 96 gives 3779 and 300 gives
  // 11811.
  Wr32(p + 24, std::uint32_t(std::int32_t(DPIX * 39.3700787)));
  Wr32(p + 28, std::uint32_t(std::int32_t(DPIY * 39.3700787)));
  std::uint8_t* table = p + 40;
  for (int i = 0; i < entries; ++i) {
    const TRGB c = bits == 1 ? (i ? TRGB{255, 255, 255} : TRGB{0, 0, 0})
                   : pf == ix8p ? Bitmap->GetPalette(i)
                                : TRGB{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    table[i * 4] = c.b;
    table[i * 4 + 1] = c.g;
    table[i * 4 + 2] = c.r;
    if (bits == 1) table[i * 4 + 3] = i ? 255 : 0;
  }
  if (bits == 1) IXPrintLogWrite("_CopyBitmaptoDIBEx: ix1g");
  else if (bits == 8) IXPrintLogWrite("_CopyBitmaptoDIBEx: ix8g or ix8p");
  else if (bits == 24) IXPrintLogWrite("_CopyBitmaptoDIBEx: ix24RGB");
  std::uint8_t* px = table + entries * 4;
  for (int y = 0; y < h; ++y) {
    // The top row of the rectangle goes into the last row of the block, matching the positive
    // height written above.
    std::uint8_t* d = px + (h - 1 - y) * rl;
    const std::uint8_t* s = Bitmap->GetScanLine(y1 + y);
    // A 1-bit rectangle may start in the middle of a byte, so x1 goes in as a bit position; the
    // other depths start on whole bytes.
    if (bits == 1) IXCopyBits(d, s, 0, x1, w, int(Bitmap->RowLen()));
    else std::memcpy(d, s + std::int64_t(x1) * (bits / 8), std::size_t(w) * std::size_t(bits / 8));
  }
  return dib;
}

// 0 and 255 map to themselves for every valid Gamma, and values above 1 brighten the middle: with
// Gamma 2, entry 64 becomes 255 * sqrt(64 / 255) = 127.7, rounded to 128.
void IXGammaTable(double Gamma, std::uint8_t (&Table)[256]) {
  for (int i = 0; i < 256; ++i)
    Table[i] = std::uint8_t(std::clamp(IXRound(255 * std::pow(i / 255.0, 1 / Gamma)), 0, 255));
}

void IXGammaCorrectDIB(TIXPackedDIB& DIB, double Gamma) {
  const auto hd = ReadHeader(DIB);
  // Written as a negated comparison so that a NaN Gamma is refused as well as zero and negative
  // ones.
  if (!hd || hd->BitCount != 24 || hd->Compression != 0 || !(Gamma > 0)) return;
  const std::uint64_t rl = (std::uint64_t(hd->Width) * 24 + 31) / 32 * 4, h = std::uint64_t(std::abs(hd->Height));
  const std::uint64_t at = hd->Size + std::uint64_t(hd->ColorsUsed) * 4;
  // The first test must come first: without it the unsigned subtraction would wrap for a table
  // that runs past the block.
  if (at > DIB.size() || (DIB.size() - at) / rl < h) return;
  std::uint8_t t[256];
  IXGammaTable(Gamma, t);
  for (std::uint64_t y = 0; y < h; ++y) {
    std::uint8_t* r = DIB.data() + at + y * rl;
    // One table serves all three channels, so their order does not matter. The loop stops at the
    // last pixel and leaves the row padding as it was.
    for (std::uint64_t i = 0; i < std::uint64_t(hd->Width) * 3; ++i) r[i] = t[r[i]];
  }
}

// ---- byte order ----------------------------------------------------------------------------------

void IXBGRToRGB(void* Pixels, int Count) {
  // Works in place on tightly packed pixels; row padding is not skipped, so padded images need a
  // call per row. A second call restores the original order.
  auto* p = static_cast<std::uint8_t*>(Pixels);
  for (int i = 0; i < Count; ++i, p += 3) std::swap(p[0], p[2]);
}

void IXBGRToRGB48(void* Pixels, int Count) {
  auto* p = static_cast<std::uint8_t*>(Pixels);
  // Samples move as 2-byte units, so the byte order inside each one is kept.
  for (int i = 0; i < Count; ++i, p += 6) {
    std::uint8_t a[2];
    std::memcpy(a, p, 2);
    std::memcpy(p, p + 4, 2);
    std::memcpy(p + 4, a, 2);
  }
}

void IXCopyBGRToRGB(void* Dest, const void* Source, int Count) {
  auto* d = static_cast<std::uint8_t*>(Dest);
  const auto* s = static_cast<const std::uint8_t*>(Source);
  for (int i = 0; i < Count; ++i, d += 3, s += 3) {
    const std::uint8_t b = s[0], g = s[1], r = s[2];  // Dest may be Source
    d[0] = r;
    d[1] = g;
    d[2] = b;
  }
}

// Entries are therefore 3 bytes each, without a fourth reserved byte.
void IXBGRToRGBPalette(void* Entries, int Count) { IXBGRToRGB(Entries, Count); }

bool IXBitmapsEqual(TIXBitmap* A, TIXBitmap* B) {
  // Two null pointers count as equal, one null and one image as different.
  if (!A || !B) return A == B;
  if (A->Width() != B->Width() || A->Height() != B->Height() || A->BitCount() != B->BitCount() ||
      A->HasAlphaChannel() != B->HasAlphaChannel())
    return false;
  auto rows = [](TIXBitmap* a, TIXBitmap* b) {
    // Compares only the bytes that hold pixels, leaving out the rest of the row: 10 pixels of 1
    // bit need 2 bytes.
    const auto n = std::size_t((std::int64_t(a->Width()) * a->BitCount() + 7) / 8);
    for (int y = 0; y < a->Height(); ++y)
      if (std::memcmp(a->GetScanLine(y), b->GetScanLine(y), n) != 0) return false;
    return true;
  };
  // Alpha presence was found equal above, so testing A alone is enough before both channels are
  // used.
  return rows(A, B) && (!A->HasAlphaChannel() || rows(A->AlphaChannel(), B->AlphaChannel()));
}
