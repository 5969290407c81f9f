#pragma once
/// X11 pixmaps (XPM 3, the C-source form that ImageMagick, GIMP and netpbm
/// write), decoded from the file's bytes in memory.
#include <string>
#include <string_view>

#include "imaging/codecs/codecsupport.h"

class TIXBitmap;

/// True when the text begins (after blanks) with the "/* XPM */" comment.
bool IXXPMProbe(std::string_view Data);

/// Decodes the pixmap into Bitmap as ix24RGB; a colour "None" that a pixel uses
/// makes an alpha channel with those pixels clear. Colours are read from the "c"
/// key (else "g", "g4", "m"): #RGB of 1 to 4 hex digits a channel, scaled to
/// 8 bits exactly, or an X11 colour name. Sizes are checked against the pixel
/// budget and the text that can hold them before anything is allocated. On
/// anything but Done the bitmap is left empty and Why says what was found:
/// Unsupported for XPM 2, HSV or symbolic-only colours and names it does not
/// know; Damaged for a cut or inconsistent file.
TIXDecodeEnd IXXPMDecode(std::string_view Data, TIXBitmap& Bitmap, std::string& Why);
