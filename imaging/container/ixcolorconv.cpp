#include "imaging/container/ixcolorconv.h"

void IXConvertCMYKToRGB(const TCMYK& Value, TRGB& Result) {
  Result.r = std::uint8_t(unsigned(Value.c) * Value.k / 255u);
  Result.g = std::uint8_t(unsigned(Value.m) * Value.k / 255u);
  Result.b = std::uint8_t(unsigned(Value.y) * Value.k / 255u);
}

TCMYK IXConvertRGBToCMYK(const TRGB& Value) {
  unsigned k = Value.r;
  if (Value.g > k) k = Value.g;
  if (Value.b > k) k = Value.b;
  if (k == 0) return TCMYK{255, 255, 255, 0};
  return TCMYK{std::uint8_t(Value.r * 255u / k), std::uint8_t(Value.g * 255u / k), std::uint8_t(Value.b * 255u / k),
               std::uint8_t(k)};
}

void IXConvertCMYKRowToRGB(const TCMYK* CMYKRow, TRGB* BGRRow, int Count) {
  for (int i = 0; i < Count; ++i) IXConvertCMYKToRGB(CMYKRow[i], BGRRow[i]);
}
