#pragma once
/// CMYK conversions shared by pixel access, format conversion, the row
/// renderers, the processing object and the readers' colour conversion. CMYK
/// bytes are stored inverted (255 = no ink). With the global UseCMYKProfile on
/// they go through the built-in CMYK profile paired with sRGB; otherwise, or when
/// that profile cannot be had, through plain arithmetic.
#include <cstdint>

#include "imaging/container/ixdefs.h"

/// Sets up the shared CMYK / sRGB profile pair once (later calls reuse the first
/// answer); true when the CMYK profile is usable.
bool IXInitCMYKProfiles();
void IXConvertCMYKToRGB(const TCMYK& Value, TRGB& Result);
TCMYK IXConvertRGBToCMYK(const TRGB& Value);
/// Count CMYK pixels into 3-byte B, G, R pixels. With Weights, pixel i is blended
/// into the row instead: old + floor((new - old) x Weights[i] / 262144).
void IXConvertCMYKRowToRGB(const TCMYK* CMYKRow, TRGB* BGRRow, int Count, const std::int32_t* Weights = nullptr);
/// File the built-in CMYK profile is read from.
const char* IXCMYKProfileFileName();

/// HSL of an RGB colour, each in 0..1.
void IXRGBToHSL(const TRGB& Color, double& H, double& S, double& L);
/// The hue is brought into range by one step of 1, S and L clamped to 0..1.
void IXHSLToRGB(TRGB& RGB, double H, double S, double L);
