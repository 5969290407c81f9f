#pragma once
/// Single-colour CMYK conversions shared by pixel access, format conversion and
/// processing. CMYK bytes are stored inverted (255 = no ink). Without a colour
/// profile they use plain arithmetic; the profile path joins here.
#include "imaging/container/ixdefs.h"

void IXConvertCMYKToRGB(const TCMYK& Value, TRGB& Result);
TCMYK IXConvertRGBToCMYK(const TRGB& Value);
/// Count pixels of a CMYK row into 3-byte B, G, R pixels.
void IXConvertCMYKRowToRGB(const TCMYK* CMYKRow, TRGB* BGRRow, int Count);
