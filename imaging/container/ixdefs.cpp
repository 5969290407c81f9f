/*
 * Supplies the format tables and helpers for rounding, gray, system colours, powers, CIELab and
 * row sizes. The functions keep no state of their own; only the gray conversion reads the global
 * settings. The CIELab pair relies on IXPower for its gamma curve, and the row length of a VCL
 * format is its bit count passed through IXCalcRowLen.
 */
#include "imaging/container/ixdefs.h"

#include <cmath>

#include "imaging/container/ixsettings.h"

// Both tables are indexed by the TIXPixelFormat ordinal, so a new format needs an entry at the
// same position in each. The 0 bits of ixnull make IXCalcRowLen return 0.
const int IXPixelFormatBitCount[IXPixelFormatCount] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
const int IXPixelFormatChannelCount[IXPixelFormatCount] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};

// Truncation goes toward zero, so only a positive remainder needs the extra step: 2.3 gives 3,
// -2.3 gives -2.
int IXCeilToInt(long double x) {
  long double t = std::trunc(x);
  return int(t) + ((x - t) > 0 ? 1 : 0);
}

// Only a negative remainder needs correcting: -2.3 truncates to -2 and becomes -3.
int IXFloorToInt(long double x) {
  long double t = std::trunc(x);
  return int(t) - ((x - t) < 0 ? 1 : 0);
}

// The coefficients are percentages. With the defaults, RGB 200, 100, 50 gives (4200 + 7100 + 400)
// / 100 = 117.
int IXRGBToGray(const TRGB& rgb) {
  const TIXImageGlobalSettings* s = IXGetGlobalSettings();
  return (rgb.r * s->RedToGrayCoef() + rgb.g * s->GreenToGrayCoef() + rgb.b * s->BlueToGrayCoef()) / 100;
}

namespace {
// Default colours of the classic system colour indexes, which is what a
// TColor with the high byte set refers to (COLOR_SCROLLBAR .. COLOR_MENUBAR).
const TColor kSystemColors[31] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000,
    0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D,
    0x000000, 0x544E43, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600,
    0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
}  // namespace

TRGB IXColorToRGB(TColor Color) {
  // Any bit in the high byte marks a system colour whose index is the low byte; indexes past the
  // table turn black.
  if (Color & 0xFF000000u) {
    unsigned idx = Color & 0xFF;
    Color = idx < 31 ? kSystemColors[idx] : 0;
  }
  // A TColor has red in its low byte while TRGB starts with blue, so the top of the three bytes
  // comes first: 0xFF9933 is b = 255, g = 153, r = 51.
  return TRGB{std::uint8_t((Color >> 16) & 0xFF), std::uint8_t((Color >> 8) & 0xFF), std::uint8_t(Color & 0xFF)};
}

TRGBA IXColorToRGBA(TColor Color, std::uint8_t alpha) {
  TRGB c = IXColorToRGB(Color);
  return TRGBA{c.b, c.g, c.r, alpha};
}

void IXOrderCoords(int& x1, int& y1, int& x2, int& y2) {
  if (x1 > x2) IXSwapInt(x1, x2);
  if (y1 > y2) IXSwapInt(y1, y2);
}

long double IXPower(double Base, double Exponent) {
  // Whole exponents are multiplied out, which also works for a negative base; the bound keeps the
  // conversion to an integer defined.
  if (Exponent == std::trunc(Exponent) && std::fabs(Exponent) < 2147483647.0) {
    long long e = (long long)Exponent;
    // Tested before the zero base, so 0 to the power 0 is 1; a zero base with any other exponent
    // gives 0, even a negative one.
    if (e == 0) return 1;
    if (Base == 0) return 0;
    if (e == 1) return Base;
    if (e == 2) return (long double)Base * Base;
    bool neg = e < 0;
    unsigned long long n = neg ? (unsigned long long)(-e) : (unsigned long long)e;
    long double result = 1, b = Base;
    // Squaring follows the bits of the exponent. For 3 to the 5th (binary 101) result becomes 3, b
    // runs through 9 and 81, and the last bit gives 3 * 81 = 243.
    while (n) {
      if (n & 1) result *= b;
      b *= b;
      n >>= 1;
    }
    return neg ? 1.0L / result : result;
  }
  if (Base == 0) return 0;
  // Base must be positive here, because a negative number has no real logarithm and the result
  // would be NaN.
  return std::exp2l((long double)Exponent * std::log2l((long double)Base));
}

TCIELab IXRGBToCIELab(const TRGB& rgb) {
  // Undoes the sRGB gamma; very dark values lie on its straight part.
  auto lin = [](int c) -> long double {
    long double v = c / 255.0L;
    return v <= 0.04045L ? v / 12.92L : IXPower(double((v + 0.055L) / 1.055L), 2.4);
  };
  long double R = lin(rgb.r), G = lin(rgb.g), B = lin(rgb.b);
  // Dividing X and Z by the reference white brings all three close to 1 for white, which makes a
  // and b come out near 0 for grays.
  long double X = (0.412453L * R + 0.35758L * G + 0.180423L * B) / 0.95047L;
  long double Y = 0.212671L * R + 0.71516L * G + 0.072169L * B;
  long double Z = (0.019334L * R + 0.119193L * G + 0.950227L * B) / 1.088883L;
  // Cube root, replaced near zero by a straight line because the root is too steep there.
  auto f = [](long double t) -> long double {
    return t > 0.008856L ? IXPower(double(t), 1.0 / 3.0) : 7.787L * t + 16.0L / 116.0L;
  };
  long double fx = f(X), fy = f(Y), fz = f(Z);
  long double L = Y > 0.008856L ? 116.0L * fy - 16.0L : 903.3L * Y;
  TCIELab r;
  // L from 0 to 100 is spread over the byte. The mask on a and b keeps the low byte, which the
  // signed cast restores: -12.7 truncates to -12, is stored as 244 and reads back as -12.
  r.l = std::uint8_t(std::int64_t(std::trunc(L * 2.55L)) & 0xFF);
  r.a = std::int8_t(std::uint8_t(std::int64_t(std::trunc(500.0L * (fx - fy))) & 0xFF));
  r.b = std::int8_t(std::uint8_t(std::int64_t(std::trunc(200.0L * (fy - fz))) & 0xFF));
  return r;
}

TRGB IXCIELabToRGB(const TCIELab& lab) {
  // The factor is 100 / 255 and undoes the 2.55 scale: l = 255 gives L = 100 and fy = 116 / 116 =
  // 1.
  long double fy = (lab.l * 0.39215686275L + 16.0L) / 116.0L;
  long double fx = fy + lab.a / 500.0L;
  long double fz = fy - lab.b / 200.0L;
  auto inv = [](long double v) -> long double {
    long double c = v * v * v;
    return c > 0.008856L ? c : (v - 0.13793103448L) / 7.787L;
  };
  long double Y = inv(fy), X = inv(fx) * 0.95047L, Z = inv(fz) * 1.08883L;
  long double ch[3] = {3.2406L * X - 1.5372L * Y - 0.4986L * Z, -0.9689L * X + 1.8758L * Y + 0.0415L * Z,
                       0.0557L * X - 0.2040L * Y + 1.0570L * Z};
  int out[3];
  for (int i = 0; i < 3; ++i) {
    long double v = ch[i];
    // Colours outside sRGB can give negative channels. They take the linear branch, so IXPower
    // never sees a negative base, and the clamp then sets them to 0.
    v = v <= 0.0031308L ? 12.92L * v : 1.055L * IXPower(double(v), 0.41666666667) - 0.055L;
    out[i] = IXClampByte(int(std::nearbyint(double(v * 255.0L))));
  }
  return TRGB{std::uint8_t(out[2]), std::uint8_t(out[1]), std::uint8_t(out[0])};
}

void IXStreamWriteChecked(TStream* Stream, bool& Aborting, const void* Buffer, int Count) {
  if (Stream->Write(Buffer, Count) < Count) Aborting = true;
}

// Alignment is in bits, and 0 or less means 32. Ten 24-bit pixels are 240 bits: 32 bytes when
// aligned to 32 bits, 30 when aligned to 8. Other values should be multiples of 8, since Alignment
// / 8 is the byte size of a unit.
std::int64_t IXCalcRowLen(int Width, int BitCount, int Alignment) {
  if (Width <= 0 || BitCount <= 0) return 0;
  std::int64_t bits = std::int64_t(Width) * BitCount;
  if (Alignment == 32 || Alignment <= 0) return ((bits + 31) >> 5) * 4;
  return ((bits + Alignment - 1) / Alignment) * (Alignment / 8);
}

int IXVclPixelFormatToBitCount(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pf15bit: return 15;
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

TIXPixelFormat IXVclToIXPixelFormat(TPixelFormat pf) {
  switch (pf) {
    case pf1bit: return ix1g;
    case pf4bit:
    case pf8bit: return ix8p;
    // Formats with no branch of their own, among them 15, 16 and 32 bits, map to 24-bit RGB, so
    // the result may differ in depth from pf.
    default: return ix24RGB;
  }
}

std::int64_t IXVclRowLen(int Width, TPixelFormat pf) { return IXCalcRowLen(Width, IXVclPixelFormatToBitCount(pf), 32); }
