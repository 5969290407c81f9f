// Metafiles rendered into the image: at a chosen size or their own, with an
// alpha channel where the drawing left the canvas untouched, or drawn over a
// part of the image.
#include <algorithm>
#include <cstring>

#include "imaging/io/iometafile.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/imageio.h"

namespace {

// The colour a second pass paints the canvas with: where it survives, the
// drawing did not paint (R = 3, G = 2, B = 1).
constexpr std::uint8_t kKeyB = 1, kKeyG = 2, kKeyR = 3;

// Needs an ix24RGB bitmap: each pixel is three bytes, stored blue, green, red.
void FillRGB(TIXBitmap& B, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const int w = B.Width(), h = B.Height();
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = static_cast<std::uint8_t*>(B.GetScanLine(y));
    for (int x = 0; x < w; ++x) row[x * 3] = b, row[x * 3 + 1] = g, row[x * 3 + 2] = r;
  }
}

/// The requested size completed from the metafile's own (negative: from the
/// aspect ratio, both negative: its own size).
void SizeMetafile(TMetafile& M, std::int32_t Width, std::int32_t Height) {
  // Held in 64 bits so that the products below cannot overflow, and read before the setters change
  // the metafile. Neither side may be 0 where the other is derived from it; the callers check that
  // first.
  const std::int64_t W = M.Width(), H = M.Height();
  if (Width >= 1 && Height >= 1) {
    M.SetWidth(Width), M.SetHeight(Height);
  } else if (Width < 0 && Height > 0) {
    // A 400 x 200 metafile asked for at Width -1, Height 100 becomes 100 * 400 / 200 = 200 wide.
    // The division rounds down, so a very thin drawing can end with a side of 0.
    M.SetWidth(int(Height * W / H)), M.SetHeight(Height);
  } else if (Height < 0 && Width > 0) {
    M.SetHeight(int(H * Width / W)), M.SetWidth(Width);
  }
}

/// The larger side held to Limit, the other scaled with it.
void LimitMetafile(TMetafile& M, std::int32_t Limit) {
  const std::int64_t w = M.Width(), h = M.Height();
  if (w <= Limit && h <= Limit) return;
  // With a limit of 16000, 32000 x 8000 becomes 16000 x 4000.
  if (h > w) M.SetWidth(int(w * Limit / h)), M.SetHeight(Limit);
  else M.SetHeight(int(h * Limit / w)), M.SetWidth(Limit);
}

}  // namespace

void TImageIO::ImportMetaFile(TMetafile& meta, std::int32_t Width, std::int32_t Height, bool WithAlpha) {
  fAborting = false;
  if (meta.Width() == 0 || meta.Height() == 0) {
    fAborting = true;
    return;
  }
  // A requested size of 0 leaves the image as it is with fAborting false, unlike an empty
  // metafile, which sets it.
  if (Width == 0 || Height == 0 || !PrepareBitmap()) return;
  fParams->ResetInfo();
  SizeMetafile(meta, Width, Height);
  LimitMetafile(meta, IXGetGlobalSettings()->MaxImageEMFSize());
  // Checked again after scaling: 1000 x 1 asked for at Width 100, Height -1 gives a height of 1 *
  // 100 / 1000 = 0.
  if (meta.Width() <= 0 || meta.Height() <= 0 || !fIXBitmap->Allocate(meta.Width(), meta.Height(), ix24RGB)) {
    fAborting = true;
    return;
  }
  TIOParamBlock& P = *fParams;
  P.SetFileName("");
  P.SetFileType(meta.Enhanced() ? ftEMF : ftWMF);
  P.SetBitsPerSample(8);
  P.SetSamplesPerPixel(3);
  P.SetWidth(fIXBitmap->Width());
  P.SetHeight(fIXBitmap->Height());
  P.SetOriginalWidth(fIXBitmap->Width());
  P.SetOriginalHeight(fIXBitmap->Height());
  P.SetDpiX(IXGetGlobalSettings()->DefaultDPIX());
  P.SetDpiY(IXGetGlobalSettings()->DefaultDPIY());
  P.FreeColorMap();
  SyncViewDPI();

  const TColor bg = Background();
  // TColor keeps red in its low byte, then green, then blue.
  FillRGB(*fIXBitmap, std::uint8_t(bg), std::uint8_t(bg >> 8), std::uint8_t(bg >> 16));
  meta.Draw(fIXBitmap, 0, 0);
  fIXBitmap->RemoveAlphaChannel();

  if (WithAlpha) {
    // The same drawing is made a second time on the key colour to find the pixels it leaves alone.
    // If this bitmap cannot be allocated, the image stays as drawn, without alpha, and the import
    // still counts as done.
    TIXBitmap keyed;
    if (keyed.Allocate(fIXBitmap->Width(), fIXBitmap->Height(), ix24RGB)) {
      FillRGB(keyed, kKeyR, kKeyG, kKeyB);
      meta.Draw(&keyed, 0, 0);
      TIXBitmap* alpha = fIXBitmap->AlphaChannel();
      for (int y = 0; y < keyed.Height(); ++y) {
        const std::uint8_t* k = static_cast<const std::uint8_t*>(keyed.GetScanLine(y));
        std::uint8_t* a = static_cast<std::uint8_t*>(alpha->GetScanLine(y));
        // The key is compared in stored order: bytes 1, 2, 3 give alpha 0, while 1, 2, 4 give 255.
        // There are no values between, so a partly covered edge pixel whose colour differs from
        // the key is fully opaque.
        for (int x = 0; x < keyed.Width(); ++x, k += 3)
          a[x] = (k[0] == kKeyB && k[1] == kKeyG && k[2] == kKeyR) ? 0 : 255;
      }
      alpha->SyncFull();
    }
  }
  Update();
}

void TImageIO::ImportMetafile(const std::string& FileName, std::int32_t Width, std::int32_t Height, bool WithAlpha) {
  struct TFinish {
    TImageIO* io;
    ~TFinish() { io->DoFinishWork(); }
  } finish{this};
  TMetafile meta;
  meta.LoadFromFile(FileName);
  ImportMetaFile(meta, Width, Height, WithAlpha);
  // Set after the import, because ImportMetaFile clears the name.
  fParams->SetFileName(FileName);
}

void TImageIO::ImportMetafile(TStream* Stream, std::int32_t Width, std::int32_t Height, bool WithAlpha) {
  struct TFinish {
    TImageIO* io;
    ~TFinish() { io->DoFinishWork(); }
  } finish{this};
  TMetafile meta;
  meta.LoadFromStream(Stream);
  ImportMetaFile(meta, Width, Height, WithAlpha);
}

// Nothing is rendered: the parameters get the metafile's own size, neither scaled nor limited, and
// the image is not touched.
void TImageIO::ParamsFromMetafileStream(TStream* Stream) {
  TMetafile meta;
  meta.LoadFromStream(Stream);
  TIOParamBlock& P = *fParams;
  P.SetFileName("");
  P.SetFileType(meta.Enhanced() ? ftEMF : ftWMF);
  P.SetBitsPerSample(8);
  P.SetSamplesPerPixel(3);
  P.SetWidth(meta.Width());
  P.SetHeight(meta.Height());
  P.SetOriginalWidth(meta.Width());
  P.SetOriginalHeight(meta.Height());
  P.SetDpiX(IXGetGlobalSettings()->DefaultDPIX());
  P.SetDpiY(IXGetGlobalSettings()->DefaultDPIY());
  P.FreeColorMap();
}

void TImageIO::MergeMetafile(const std::string& FileName, std::int32_t x, std::int32_t y, std::int32_t Width,
                             std::int32_t Height) {
  struct TFinish {
    TImageIO* io;
    ~TFinish() { io->DoFinishWork(); }
  } finish{this};
  fAborting = false;
  if (Width == 0 || Height == 0 || !PrepareBitmap()) return;
  TMetafile meta;
  meta.LoadFromFile(FileName);
  // SizeMetafile divides by the metafile's own sides, so an empty one skips it and is refused by
  // the next check.
  if (meta.Width() != 0 && meta.Height() != 0) SizeMetafile(meta, Width, Height);
  if (meta.Width() <= 0 || meta.Height() <= 0) {
    fAborting = true;
    return;
  }
  LimitMetafile(meta, 16000);
  meta.SetTransparent(true);
  // The two copies move three bytes a pixel: other formats are refused.
  if (fIXBitmap->PixelFormat() != ix24RGB) {
    fAborting = true;
    return;
  }
  // The area one pixel narrower and lower than the drawing, clipped to the image.
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The end is exclusive: x = 10 and a width of 20 give x1 = 29, so columns 10 to 28 change. The
  // sum is made in 64 bits because x may lie near the int32 limit.
  const int x1 = int(std::min<std::int64_t>(std::int64_t(x) + meta.Width() - 1, fIXBitmap->Width()));
  const int y1 = int(std::min<std::int64_t>(std::int64_t(y) + meta.Height() - 1, fIXBitmap->Height()));
  // A drawing wholly outside the image changes no pixel and is not a failure.
  if (x0 < x1 && y0 < y1) {
    TIXBitmap area;
    if (!area.Allocate(x1 - x0, y1 - y0, ix24RGB)) {
      fAborting = true;
      return;
    }
    const std::size_t bytes = std::size_t(x1 - x0) * 3;
    for (int r = y0; r < y1; ++r)
      std::memcpy(area.GetScanLine(r - y0), static_cast<std::uint8_t*>(fIXBitmap->GetScanLine(r)) + x0 * 3, bytes);
    // The area already holds the image's pixels, so what the drawing leaves unpainted returns
    // unchanged. With x = -5, x0 is 0 and the drawing starts at -5, which cuts off its first five
    // columns.
    meta.Draw(&area, x - x0, y - y0);
    for (int r = y0; r < y1; ++r)
      std::memcpy(static_cast<std::uint8_t*>(fIXBitmap->GetScanLine(r)) + x0 * 3, area.GetScanLine(r - y0), bytes);
  }
  Update();
}
