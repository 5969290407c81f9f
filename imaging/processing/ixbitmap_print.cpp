// TIXBitmap: the printing path, which stretches the whole image onto a canvas
// through device-independent bitmaps, in strips.
#include <algorithm>
#include <cmath>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdib.h"
#include "imaging/container/ixprintlog.h"
#include "imaging/processing/ixproc.h"
#include "imaging/processing/ixresample.h"

namespace {
// Draws a packed DIB stretched by replication onto the canvas rectangle.
void DIBDrawTo(TCanvas* Canvas, const std::vector<std::uint8_t>& DIB, int x, int y, int w, int h) {
  if (DIB.empty() || w <= 0 || h <= 0) return;
  TIXBitmap src;
  IXCopyDIBToBitmap(DIB, &src);
  if (src.IsEmpty()) return;
  // The output is a 24-bit DIB, so source and target have the same format for the stretch.
  if (src.PixelFormat() != ix24RGB) src.SetPixelFormat(ix24RGB);
  TIXDibbitmap out;
  if (!out.AllocateBits(std::uint32_t(w), std::uint32_t(h), 24)) return;
  TIXBitmap stretched;
  // A view on the DIB's own memory, so the stretch writes directly into the bits sent to the
  // canvas.
  stretched.EncapsulateMemory(out.Bits(), w, h, ix24RGB, false, ixboBOTTOMLEFT);
  IXStretchNearest(&src, &stretched);
  Canvas->CopyFromDIBBits(out.Bits(), out.Rowlen(), x, y, w, h);
}
}  // namespace

void TIXBitmap::RenderToCanvas(TCanvas* DestCanvas, int xDst, int yDst, int dxDst, int dyDst, TResampleFilter Filter,
                               double Gamma) {
  IXPrintLogWrite("TIXBitmap.RenderToCanvas: begin");
  if (!DestCanvas || IsEmpty() || dxDst <= 0 || dyDst <= 0) {
    IXPrintLogWrite("TIXBitmap.RenderToCanvas: end");
    return;
  }
  if (Filter == rfNone) {
    // Without a filter the whole image becomes one DIB, and DIBDrawTo does the scaling by
    // replication.
    std::vector<std::uint8_t> dib = _CopyBitmaptoDIBEx(this, 0, 0, 0, 0, 200, 200);
    // Gamma 0 and 1 both mean no correction; DrawToCanvas passes 0.
    if (Gamma != 1 && Gamma != 0) IXGammaCorrectDIB(dib, Gamma);
    DIBDrawTo(DestCanvas, dib, xDst, yDst, dxDst, dyDst);
    IXPrintLogWrite("TIXBitmap.RenderToCanvas: end");
    return;
  }
  const std::int64_t R = IXCalcRowLen(dxDst, 24, BitAlignment());
  // Rows per strip: a quarter of MinFileSize divided by the row length, at least 1 and at most
  // dyDst. With 12000000 and rows of 3000 bytes that is 1000 rows. The loop below also keeps a
  // strip within 41943040 bytes.
  std::int64_t n = std::max<std::int64_t>(1, std::min<std::int64_t>(dyDst, (MinFileSize() / 4) / std::max<std::int64_t>(R, 1)));
  while (n > 1 && R * n > 41943040) --n;
  TIXBitmap tmp;
  const TIXPixelFormat pf = PixelFormat();
  bool ok;
  if (pf == ix1g) {
    const bool project = Filter == rfProjectBW || Filter == rfProjectWB;
    ok = tmp.Allocate(dxDst, dyDst, project ? ix1g : ix24RGB);
    if (ok) IXResample1Bit(this, &tmp, Filter);
  } else if (pf == ix24RGB) {
    ok = tmp.Allocate(dxDst, dyDst, ix24RGB);
    if (ok) ResampleBitmap(this, &tmp, nullptr, Filter, nullptr, nullptr);
  } else {
    ok = tmp.Allocate(dxDst, dyDst, pf);
    if (ok) {
      // Palette indices cannot be averaged, so the remaining formats are replicated and need the
      // same palette to keep their colours.
      CopyPaletteTo(&tmp);
      IXStretchNearest(this, &tmp);
    }
  }
  if (ok && tmp.PixelFormat() == ix24RGB && Gamma != 1 && Gamma > 0) {
    // One table lookup per sample replaces a power calculation, and applies to red, green and blue
    // alike.
    std::uint8_t t[256];
    IXGammaTable(Gamma, t);
    for (int yy = 0; yy < dyDst; ++yy) {
      std::uint8_t* r = tmp.GetRow(yy);
      for (int i = 0; i < dxDst * 3; ++i) r[i] = t[r[i]];
      tmp.FreeRow(yy);
    }
  }
  if (ok) {
    // Strips of n rows, each through a DIB drawn without scaling.
    for (int top = 0; top < dyDst; top += int(n)) {
      // The last strip may be shorter than n.
      const int rows = int(std::min<std::int64_t>(n, dyDst - top));
      std::vector<std::uint8_t> dib = _CopyBitmaptoDIBEx(&tmp, 0, top, dxDst, top + rows, 200, 200);
      // Width and row count equal the strip's own size, so this stretch changes nothing and the
      // strips meet without gaps.
      DIBDrawTo(DestCanvas, dib, xDst, yDst + top, dxDst, rows);
    }
  }
  IXPrintLogWrite("TIXBitmap.RenderToCanvas: end");
}

void TIXBitmap::DrawToCanvas(TCanvas* DestCanvas, int xDst, int yDst) {
  // The image's own size gives a one to one drawing.
  RenderToCanvas(DestCanvas, xDst, yDst, Width(), Height(), rfNone, 0);
}

