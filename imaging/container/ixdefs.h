#pragma once
/// Pixel formats, colour records, the small enumerations every imaging unit
/// shares, and the stateless pixel helpers.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

#include "imaging/container/ixvcl.h"

/// Pixel formats of TIXBitmap. The ordinals are stored in files: never reorder.
enum TIXPixelFormat : std::uint8_t {
  ixnull = 0,
  ix1g = 1,      ///< 1 bit, MSB = leftmost pixel, set bit = white
  ix8p = 2,      ///< 8-bit palette index
  ix8g = 3,      ///< 8-bit gray
  ix16g = 4,     ///< 16-bit gray, little-endian
  ix24RGB = 5,   ///< TRGB (b, g, r)
  ix32f = 6,     ///< single-precision gray, 0.0 .. 1.0
  ixCMYK = 7,    ///< TCMYK, stored inverted (255 = no ink)
  ix48RGB = 8,   ///< TRGB48 (r, g, b words)
  ixCIELab = 9,  ///< TCIELab
  ix32RGB = 10,  ///< TRGBA (b, g, r, a)
};
constexpr int IXPixelFormatCount = 11;

/// Bits per pixel and channels per pixel, indexed by the format's ordinal.
extern const int IXPixelFormatBitCount[IXPixelFormatCount];
extern const int IXPixelFormatChannelCount[IXPixelFormatCount];

#pragma pack(push, 1)
struct TRGB { std::uint8_t b, g, r; };
struct TRGBA { std::uint8_t b, g, r, a; };
struct TRGB48 { std::uint16_t r, g, b; };
struct TCMYK { std::uint8_t c, m, y, k; };
/// l = L* x 2.55; a, b signed.
struct TCIELab { std::uint8_t l; std::int8_t a; std::int8_t b; };
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TRGB48) == 6 &&
              sizeof(TCMYK) == 4 && sizeof(TCIELab) == 3);

/// Palette of an ix8p image (256 entries).
using TIXRGBPalette = TRGB*;

enum TIXLocation : std::uint8_t { ixMemory, ixFile, ixTBitmap };
enum TIXBitmapOrigin : std::uint8_t { ixboBOTTOMLEFT, ixboTOPLEFT };
enum TIXDitherMethod : std::uint8_t { ixOrdered, ixThreshold };
enum TIXMemoryAllocator : std::uint8_t { ixmaVCL, ixmaSystem, ixmaAuto };

/// Set of ixdRead / ixdWrite: whether file-backed rows are read when mapped and
/// written back when released.
using TIXDataAccess = std::uint8_t;
constexpr TIXDataAccess ixdRead = 1;
constexpr TIXDataAccess ixdWrite = 2;

enum TResampleFilter : std::uint8_t {
  rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfNearest,
  rfLinear, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB
};
enum TIXAntialiasMode : std::uint8_t { ixrFast, ixrBilinear, ixrBicubic };
enum TFlipDir : std::uint8_t { fdHorizontal, fdVertical };
enum TIXHAlign : std::uint8_t { ixhLeft, ixhCenter, ixhRight };
enum TIXVAlign : std::uint8_t { ixvTop, ixvCenter, ixvBottom };

/// Supplies one pixel of a virtual image.
using TIXRenderVirtualPixel = std::function<void(void* Sender, int SrcX, int SrcY, TRGB& outval)>;
/// Progress of long operations, in percent.
using TIXProgressEvent = std::function<void(void* Sender, int per)>;

// ---- helpers ----------------------------------------------------------------

int IXCeilToInt(long double x);
int IXFloorToInt(long double x);
inline TRGB IXMakeRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return TRGB{b, g, r}; }
inline TRGB48 IXMakeRGB48(std::uint16_t r, std::uint16_t g, std::uint16_t b) { return TRGB48{r, g, b}; }
inline TRGBA IXMakeRGBA(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return TRGBA{b, g, r, a};
}
inline TCMYK IXMakeCMYK(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
  return TCMYK{c, m, y, k};
}
/// Gray level with the global coefficients (21, 71, 8 by default), integer division by 100.
int IXRGBToGray(const TRGB& rgb);
inline TColor IXRGBToColor(const TRGB& rgb) {
  return TColor(rgb.r) | (TColor(rgb.g) << 8) | (TColor(rgb.b) << 16);
}
/// Resolves system colours (high byte set) to their RGB value first.
TRGB IXColorToRGB(TColor Color);
TRGBA IXColorToRGBA(TColor Color, std::uint8_t alpha);
inline int IXMinInt(int a, int b) { return a < b ? a : b; }
inline int IXMaxInt(int a, int b) { return a > b ? a : b; }
inline double IXMinFloat(double a, double b) { return a < b ? a : b; }
inline double IXMaxFloat(double a, double b) { return a > b ? a : b; }
inline std::uint64_t IXMinUInt64(std::uint64_t a, std::uint64_t b) { return a < b ? a : b; }
inline int IXClampInt(int value, int min, int max) {
  return value <= min ? min : (value >= max ? max : value);
}
inline int IXClampByte(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }
inline std::uint16_t IXClampWord(int value) {
  return std::uint16_t(value < 0 ? 0 : (value > 65535 ? 65535 : value));
}
/// A floating-point value (one read from a file, or computed from one) as an
/// integer of type T, truncated toward zero; Default when it is NaN or beyond T's
/// range, where a plain conversion would be undefined.
template <class T, class F>
T IXTruncOr(F Value, T Default) {
  static_assert(std::is_integral_v<T> && std::is_floating_point_v<F>);
  // Both bounds are powers of two (or 0), so exact in any floating type.
  constexpr F lo = F(std::numeric_limits<T>::min());
  constexpr F hi = F(std::numeric_limits<T>::max() / 2 + 1) * 2;
  const F t = std::trunc(Value);
  return t >= lo && t < hi ? T(t) : Default;
}
/// The same, rounded to the nearest integer (ties to even).
template <class T, class F>
T IXRoundOr(F Value, T Default) {
  return IXTruncOr<T>(std::nearbyint(Value), Default);
}
inline bool IXSameRGB(const TRGB& a, const TRGB& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }
inline void IXSwapInt(int& a, int& b) { int t = a; a = b; b = t; }
inline void IXSwapByte(std::uint8_t& a, std::uint8_t& b) { std::uint8_t t = a; a = b; b = t; }
void IXOrderCoords(int& x1, int& y1, int& x2, int& y2);
TCIELab IXRGBToCIELab(const TRGB& rgb);
TRGB IXCIELabToRGB(const TCIELab& lab);
/// Writes through the stream's own Write; a short write sets Aborting (never clears it).
void IXStreamWriteChecked(TStream* Stream, bool& Aborting, const void* Buffer, int Count);
/// Bytes per row. Computed in 64 bits so that huge widths cannot wrap around.
std::int64_t IXCalcRowLen(int Width, int BitCount, int Alignment);
int IXVclPixelFormatToBitCount(TPixelFormat pf);
TIXPixelFormat IXVclToIXPixelFormat(TPixelFormat pf);
std::int64_t IXVclRowLen(int Width, TPixelFormat pf);
long double IXPower(double Base, double Exponent);

/// Gray level of a colour with explicit coefficients (one read of the globals per row loop).
inline int IXGrayOf(int r, int g, int b, int cr, int cg, int cb) { return (r * cr + g * cg + b * cb) / 100; }
