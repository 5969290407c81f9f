/*
 * Copies or blends one image over a 24-bit one within the rectangle both share; empty input,
 * another destination format or no overlap changes nothing.
 */
#include "imaging/container/ixalphadraw.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/container/ixbitmap.h"

void IXDrawAlphaTested(TIXBitmap* Source, TIXBitmap* Dest, int DstX, int DstY) {
  if (!Source || !Dest || Source->IsEmpty() || Dest->IsEmpty() || Dest->PixelFormat() != ix24RGB) return;
  // With DstX = -5 the first five source columns fall away: x0 is 0 and reading starts at column
  // x0 - DstX = 5.
  const int x0 = std::max(0, DstX), y0 = std::max(0, DstY);
  const int x1 = std::min(Dest->Width(), DstX + Source->Width());
  const int y1 = std::min(Dest->Height(), DstY + Source->Height());
  if (x1 <= x0 || y1 <= y0) return;
  // Rows of other formats are taken through a colour copy.
  std::unique_ptr<TIXBitmap> colour;
  TIXBitmap* src = Source;
  if (Source->PixelFormat() != ix24RGB) {
    colour = std::make_unique<TIXBitmap>();
    colour->SetLocation(ixMemory);
    if (!colour->Allocate(Source->Width(), Source->Height(), ix24RGB)) return;
    colour->CopyAndConvertFormat(Source);
    src = colour.get();
  }
  // Taken from Source, as the copy above is made for the colours only.
  TIXBitmap* alpha = Source->AlphaChannelOpt();
  const int n = x1 - x0;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* s = src->GetScanLine(y - DstY) + std::size_t(x0 - DstX) * 3;
    std::uint8_t* d = Dest->GetScanLine(y) + std::size_t(x0) * 3;
    if (!alpha) {
      std::memcpy(d, s, std::size_t(n) * 3);
      continue;
    }
    const std::uint8_t* a = alpha->GetScanLine(y - DstY) + (x0 - DstX);
    for (int x = 0; x < n; ++x) {
      const int v = a[x];
      if (v == 255) {
        std::memcpy(d + 3 * x, s + 3 * x, 3);
      } else if (v != 0) {
        // 127 is half of 255 and rounds to nearest: 200 over 100 at alpha 128 gives (25600 + 12700
        // + 127) / 255 = 150.
        for (int c = 0; c < 3; ++c) d[3 * x + c] = std::uint8_t((s[3 * x + c] * v + d[3 * x + c] * (255 - v) + 127) / 255);
      }
    }
  }
}
