#pragma once
/// Page data the PostScript and PDF writers share: the rows of a bilevel page
/// packed one after the other, and its fax coding.
#include <cstdint>
#include <memory>
#include <vector>

class TStream;
class TIXBitmap;

/// The rows of an ix1g bitmap, (width + 7) div 8 bytes each, top row first, the
/// bits past the width cleared. Rows must hold height such rows.
void IXDocBilevelRows(TIXBitmap* Bitmap, std::vector<std::uint8_t>& Rows);
/// The whole ix1g page as one block of Group 4 (G4 true) or Group 3
/// two-dimensional code, fill order 1, the ix1g bits taken as they are (a 1 bit
/// is coded as black, so readers are told BlackIs1). Encoder failures set Aborting.
void IXDocFaxEncode(TIXBitmap* Bitmap, bool G4, TStream* Out, bool& Aborting);
/// The page as the writers take it: Bitmap itself when it is ix1g or ix24RGB,
/// else an ix24RGB copy held in Copy (callers are to convert, but a page in
/// another layout must not be read as colour rows).
TIXBitmap* IXDocPage(TIXBitmap* Bitmap, std::unique_ptr<TIXBitmap>& Copy);
