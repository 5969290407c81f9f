#pragma once
/// X11 bitmaps (XBM, the C-source form: "#define NAME_width", "_height" and an
/// array of bytes, or of 16-bit words as X10 wrote them), decoded from the
/// file's bytes in memory.
#include <string>
#include <string_view>

#include "imaging/codecs/codecsupport.h"

class TIXBitmap;

/// True when the text begins (after blanks and comments) with a "#define" of
/// a width.
bool IXXBMProbe(std::string_view Data);

/// Decodes the bitmap into Bitmap as ix1g (a set bit of the file is black).
/// The size is checked against the pixel budget and the text that can hold it
/// before anything is allocated. On anything but Done the bitmap is left empty
/// and Why says what was found: Damaged for a missing size, values that are no
/// numbers, or fewer of them than the size needs.
TIXDecodeEnd IXXBMDecode(std::string_view Data, TIXBitmap& Bitmap, std::string& Why);
