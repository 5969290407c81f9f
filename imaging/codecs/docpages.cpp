/*
 * Turns bitmaps into the row data that page writers need. Bilevel rows are copied with their
 * unused bits cleared, then either packed together or passed one at a time to the fax encoders.
 * Pages in other layouts are converted to colour first.
 */
#include "imaging/codecs/docpages.h"

#include <cstring>

#include "imaging/codecs/ccitt.h"
#include "imaging/container/ixbitmap.h"

namespace {
void CopyRow(TIXBitmap* Bitmap, int y, std::uint8_t* Dest) {
  const int w = Bitmap->Width();
  const int rowBytes = (w + 7) / 8;
  std::memcpy(Dest, Bitmap->ScanLine(y), std::size_t(rowBytes));
  // For a width of 10 the last byte is masked with 0xC0, keeping its two top bits.
  if (w % 8) Dest[rowBytes - 1] &= std::uint8_t(0xFF00 >> (w % 8));
}
}  // namespace

void IXDocBilevelRows(TIXBitmap* Bitmap, std::vector<std::uint8_t>& Rows) {
  const std::size_t rowBytes = std::size_t(Bitmap->Width() + 7) / 8;
  for (int y = 0; y < Bitmap->Height(); ++y) CopyRow(Bitmap, y, Rows.data() + rowBytes * std::size_t(y));
}

void IXDocFaxEncode(TIXBitmap* Bitmap, bool G4, TStream* Out, bool& Aborting) {
  const int w = Bitmap->Width();
  // The encoders read whole 32-bit words of a row.
  std::vector<std::uint8_t> row(std::size_t((w + 31) / 32) * 4, 0);
  // The reference row, bit count and pending byte carry over from row to row, and the closing call
  // with a null row needs them too.
  std::vector<std::uint8_t> ref;
  int bits = 0;
  std::uint8_t pending = 0;
  for (int y = 0; y < Bitmap->Height() && !Aborting; ++y) {
    CopyRow(Bitmap, y, row.data());
    if (G4) IXCCITTEncodeRowG4(row.data(), w, Out, 1, Aborting, ref, bits, pending);
    else IXCCITTEncodeRowG3(row.data(), w, Out, 1, Aborting, ref, bits, pending);
  }
  if (G4) IXCCITTEncodeRowG4(nullptr, w, Out, 1, Aborting, ref, bits, pending);
  else IXCCITTEncodeRowG3(nullptr, w, Out, 1, Aborting, ref, bits, pending);
}

TIXBitmap* IXDocPage(TIXBitmap* Bitmap, std::unique_ptr<TIXBitmap>& Copy) {
  if (Bitmap->PixelFormat() == ix1g || Bitmap->PixelFormat() == ix24RGB) return Bitmap;
  Copy = std::make_unique<TIXBitmap>();
  Copy->Assign(Bitmap);
  Copy->SetPixelFormat(ix24RGB);
  return Copy.get();
}
