#pragma once
/// The built-in row colour conversion that readers and writers reach through
/// the global settings' ConvertColorFunction.
#include "imaging/container/ixicc.h"

class TIOParamBlock;

/// Converts ImageWidth pixels between two TIXColorSpace layouts. With the global
/// EnableCMS on and a usable input profile in IOParams (not yet applied to the
/// pixels), the row goes through that profile into OutputICCProfile; otherwise
/// through the built-in conversions. A pair without a conversion leaves the
/// output row untouched.
void IXDefaultConvertColor(void* InputScanline, int InputColorSpace, void* OutputScanline, int OutputColorSpace,
                           int ImageWidth, TIOParamBlock* IOParams);

#include <string>

class TIXBitmap;

/// With the global EnableCMS on: converts a loaded image whose reader left the
/// file's profile unapplied from that profile into OutputICCProfile, and marks
/// the profile applied. Colour images (24-bit, 48-bit, palette) take an RGB
/// profile; gray levels, and gray palettes or colour images holding only
/// grays, take a gray profile. True when the pixels were converted.
bool IXApplyInputProfile(TIXBitmap* Bitmap, TIOParamBlock& IOParams);

/// The input profile a writer embeds in a file whose pixels are of that
/// colour space ("RGB ", "GRAY", "CMYK"): one that was read or assigned, was
/// not applied to the pixels and describes such pixels; nullptr otherwise.
const TIXICC* IXProfileToEmbed(const TIOParamBlock& IOParams, const char* ColorSpace);

/// Writes the sRGB profile the library converts into to FileName, for outside
/// programs that are to convert the same way; false when it cannot be written.
bool IXSaveSRGBProfile(const std::string& FileName);
