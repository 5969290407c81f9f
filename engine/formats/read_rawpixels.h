#pragma once
/// Decoders of the formats whose pixels are read byte by byte: the scanner
/// format with 12-bit grey samples and the 32-bit ARGB format. They work on
/// the file's bytes so that every path through them can be driven directly.
#include <string>

class TIXBitmap;

namespace tv
{

/// A scanner file: the size from its "pix" attributes, the 12-bit samples
/// after "ImageData" and a blank line, as grey in a 24-bit bitmap. False when
/// the size or the data is missing, or the size cannot come from the file.
bool decode_scn(const std::string& bytes, TIXBitmap& bitmap);

/// A 48-byte header with the size at 32 and 36, then alpha, red, green, blue
/// per pixel. False unless the size matches the file exactly.
bool decode_argb32(const std::string& bytes, TIXBitmap& bitmap);

} // namespace tv
