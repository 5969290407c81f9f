// The image on the desktop clipboard: a bitmap file ("image/bmp") that every
// program reads, and optionally the image's RAW form with alpha and palette.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixproc.h"
#include "imaging/processing/ixresample.h"
#include "platform/clipboard.h"

namespace {

const std::string kBitmapFormat = "image/bmp";
const std::string kPNGFormat = "image/png";

/// The packed DIB behind a 14-byte bitmap file header.
std::vector<std::uint8_t> BitmapFile(const TIXPackedDIB& DIB) {
  std::vector<std::uint8_t> f(14 + DIB.size(), 0);
  std::uint32_t bits = 0, table = 0;
  std::memcpy(&bits, DIB.data() + 14, 2);
  table = bits == 1 ? 8 : bits == 8 ? 1024 : 0;
  const auto size = std::uint32_t(14 + DIB.size()), offset = 14 + 40 + table;
  f[0] = 'B';
  f[1] = 'M';
  std::memcpy(&f[2], &size, 4);
  std::memcpy(&f[10], &offset, 4);
  std::copy(DIB.begin(), DIB.end(), f.begin() + 14);
  return f;
}

/// Puts Image on the clipboard (and its RAW form when asked); false unless the bitmap is on it.
bool PutImage(plat::ClipboardSession& Clip, TIXBitmap* Image, bool UseInternalFormat, int DPIX, int DPIY) {
  const TIXPackedDIB dib = _CopyBitmaptoDIBEx(Image, 0, 0, 0, 0, DPIX, DPIY);
  if (dib.size() < 40) return false;
  Clip->clear();
  if (!Clip->set(kBitmapFormat, BitmapFile(dib))) return false;
  if (UseInternalFormat) {
    // Without the RAW form the bitmap alone still serves.
    try {
      std::vector<std::uint8_t> raw(std::size_t(Image->CalcRAWSize()));
      Image->SaveRAWToBufferOrStream(raw.data(), nullptr, false);
      Clip->set(kIXClipboardRawFormat, raw);
    } catch (const std::bad_alloc&) {
    }
  }
  return true;
}

/// The clipboard's image in the order RAW, PNG, bitmap; null when it holds no image.
/// FromBitmap tells a bitmap clip (no alpha of its own) from the others.
std::unique_ptr<TIXBitmap> TakeImage(plat::ClipboardSession& Clip, bool* FromBitmap = nullptr) {
  auto image = std::make_unique<TIXBitmap>();
  TIXBitmap& b = *image;
  if (FromBitmap) *FromBitmap = false;
  if (auto raw = Clip->get(kIXClipboardRawFormat)) {
    if (b.LoadRAWFromBufferOrStream(raw->data(), nullptr, std::int64_t(raw->size())) && !b.IsEmpty()) return image;
  }
  if (auto png = Clip->get(kPNGFormat)) {
    auto io = TImageIO::CreateFromBitmap(&b);
    io->LoadFromBuffer(png->data(), std::int64_t(png->size()), ftPNG);
    if (!io->Aborting() && !b.IsEmpty()) return image;
  }
  if (auto file = Clip->get(kBitmapFormat)) {
    if (file->size() > 14 && (*file)[0] == 'B' && (*file)[1] == 'M' &&
        IXCopyDIBToBitmap(std::span(*file).subspan(14), &b) != 0 && !b.IsEmpty()) {
      if (FromBitmap) *FromBitmap = true;
      return image;
    }
  }
  return nullptr;
}

/// The clipboard's image, read in one short session; null without one.
std::unique_ptr<TIXBitmap> ReadClip(bool* FromBitmap = nullptr) {
  auto clip = plat::open_clipboard();
  if (!clip) return nullptr;
  return TakeImage(*clip, FromBitmap);
}

bool SamePalette(TIXBitmap* A, TIXBitmap* B) {
  const int n = A->GetPaletteLength();
  return n == B->GetPaletteLength() &&
         (n == 0 || std::memcmp(A->GetPaletteBuffer(), B->GetPaletteBuffer(), std::size_t(n) * sizeof(TRGB)) == 0);
}

/// Brings Clip to Image's pixel format. A palette image whose palette the clip does
/// not share becomes ix24RGB, so that the clip's colours survive.
void MatchFormats(TIXBitmap* Image, TIXBitmap* Clip) {
  if (Image->PixelFormat() == ix8p && !(Clip->PixelFormat() == ix8p && SamePalette(Image, Clip)))
    Image->SetPixelFormat(ix24RGB);
  if (Clip->PixelFormat() != Image->PixelFormat()) Clip->SetPixelFormat(Image->PixelFormat());
}

/// Copies Clip (of Image's format) into Image through Mask, an image-sized mask whose
/// box starts where Clip's top-left pixel goes. MergeAlpha restricts the mask by the
/// clip's alpha (blending by it); otherwise the clip's alpha is carried over.
void CopyThroughMask(TIXBitmap* Image, TIXBitmap* Clip, TIXMask& Mask, bool MergeAlpha) {
  const bool alpha = Clip->HasAlphaChannel();
  if (MergeAlpha && alpha) Mask.CombineWithAlpha(Clip->AlphaChannel(), Mask.X1(), Mask.Y1(), false);
  Mask.CopyIXBitmap(Image, Clip, false, true, false);
  if (alpha && !MergeAlpha) {
    Mask.CopyIXBitmap(Image->AlphaChannel(), Clip->AlphaChannel(), false, true, false);
    Image->AlphaChannel()->SetFull(false);
  }
}

/// Pastes Clip with its top-left corner at (x, y) as a rectangle, clipped to Image.
void PasteRectangle(TIXBitmap* Image, TIXBitmap* Clip, int x, int y, bool MergeAlpha) {
  const int sx = std::max(0, -x), sy = std::max(0, -y), dx = std::max(0, x), dy = std::max(0, y);
  const int w = std::min(Clip->Width() - sx, Image->Width() - dx), h = std::min(Clip->Height() - sy, Image->Height() - dy);
  if (w <= 0 || h <= 0) return;
  TIXBitmap part(w, h, Clip->PixelFormat());
  Clip->CopyPaletteTo(&part);
  Clip->CopyRectTo(&part, sx, sy, 0, 0, w, h);
  if (Clip->HasAlphaChannel()) Clip->AlphaChannel()->CopyRectTo(part.AlphaChannel(), sx, sy, 0, 0, w, h);
  // Blending needs an 8-bit mask; a 1-bit one copies the pixels exactly.
  const bool blend = MergeAlpha && part.HasAlphaChannel();
  TIXMask mask;
  mask.AllocateBits(Image->Width(), Image->Height(), blend ? 8 : 1);
  mask.SetRectangle(dx, dy, dx + w - 1, dy + h - 1, blend ? 255 : 1);
  CopyThroughMask(Image, &part, mask, MergeAlpha);
}

}  // namespace

bool TImageProc::CopyToClipboard(bool UseInternalFormat) {
  if (!PrepareBitmap(0)) return false;
  auto clip = plat::open_clipboard();
  if (!clip) return false;
  return PutImage(*clip, fIXBitmap, UseInternalFormat, GetDPIX(), GetDPIY());
}

bool TImageProc::SelCopyToClip(bool UseInternalFormat) {
  if (!PrepareBitmap(0)) return false;
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  if (!GetReSel(x1, y1, x2, y2, poly, count, mask)) return CopyToClipboard(UseInternalFormat);
  auto clip = plat::open_clipboard();
  if (!clip) return false;
  if (!mask || mask->IsEmpty()) return false;
  // The selection's box, the pixels outside the selection in the background colour.
  TIXBitmap box(mask->X2() - mask->X1() + 1, mask->Y2() - mask->Y1() + 1, fIXBitmap->PixelFormat());
  fIXBitmap->CopyPaletteTo(&box);
  box.Fill(double(Background()));
  if (fIXBitmap->HasAlphaChannel()) box.AlphaChannel()->Fill(0);
  mask->CopyIXBitmap(&box, fIXBitmap, true, false, fIXBitmap->HasAlphaChannel());
  return PutImage(*clip, &box, UseInternalFormat, GetDPIX(), GetDPIY());
}

bool TImageProc::SelCutToClip(bool UseInternalFormat) {
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  if (!PrepareBitmap(0) || !GetReSel(x1, y1, x2, y2, poly, count, mask)) return false;
  if (!SelCopyToClip(UseInternalFormat)) return false;
  ClearSelection("SelCutToClip");
  return true;
}

void TImageProc::PasteFromClipboard() {
  if (!PrepareBitmap(0)) return;
  auto image = ReadClip();
  if (!image) return;
  if (fAutoUndo) SaveUndoCaptioned("PasteFromClipboard", ixuImage);
  fIXBitmap->Assign(image.get());
  WholeImageDone();
}

bool TImageProc::IsClipboardAvailable() {
  auto clip = plat::open_clipboard();
  if (!clip) return false;
  return (*clip)->has(kIXClipboardRawFormat) || (*clip)->has(kPNGFormat) || (*clip)->has(kBitmapFormat);
}

void TImageProc::PointPasteFromClip(int x1, int y1, bool MergeAlpha) {
  if (!PrepareBitmap(0)) return;
  auto clip = ReadClip();
  if (!clip) return;
  if (fAutoUndo) SaveUndoCaptioned("PointPasteFromClip " + std::to_string(x1) + ", " + std::to_string(y1), ixuImage);
  MatchFormats(fIXBitmap, clip.get());
  PasteRectangle(fIXBitmap, clip.get(), x1, y1, MergeAlpha);
  WholeImageDone();
}

void TImageProc::SelPasteFromClip(bool MergeAlpha, bool MaintainAspectRatio) {
  PasteIntoSelection(MergeAlpha, MaintainAspectRatio, false, "SelPasteFromClip");
}

void TImageProc::SelPasteFromClipStretch(bool MergeAlpha) {
  PasteIntoSelection(MergeAlpha, false, true, "SelPasteFromClipStretch");
}

void TImageProc::PasteIntoSelection(bool MergeAlpha, bool MaintainAspectRatio, bool Stretch,
                                    const std::string& Caption) {
  if (!PrepareBitmap(0)) return;
  int x1, y1, x2, y2, count;
  const TPoint* poly;
  TIXMask* mask;
  if (!GetReSel(x1, y1, x2, y2, poly, count, mask) || !mask || mask->IsEmpty()) {
    PasteFromClipboard();
    return;
  }
  bool fromBitmap = false;
  auto clip = ReadClip(&fromBitmap);
  if (!clip) return;
  // The box, or the largest size of the clip's proportions that fits it.
  const int bw = mask->X2() - mask->X1() + 1, bh = mask->Y2() - mask->Y1() + 1;
  int w = bw, h = bh;
  if (MaintainAspectRatio && !Stretch) {
    const double s = std::min(double(bw) / clip->Width(), double(bh) / clip->Height());
    w = std::clamp(int(clip->Width() * s + 0.5), 1, bw);
    h = std::clamp(int(clip->Height() * s + 0.5), 1, bh);
  }
  if (fAutoUndo) SaveUndoCaptioned(Caption, ixuImage);
  MatchFormats(fIXBitmap, clip.get());
  TIXBitmap sized(w, h, clip->PixelFormat());
  IXStretchNearest(clip.get(), &sized);
  if (clip->HasAlphaChannel()) IXStretchNearest(clip->AlphaChannel(), sized.AlphaChannel());
  if (Stretch && fromBitmap) {
    PasteRectangle(fIXBitmap, &sized, mask->X1(), mask->Y1(), MergeAlpha);
  } else {
    // The selection itself is the mask; a fitted clip smaller than the box leaves
    // the rest of it alone (pixels beyond the clip are skipped).
    TIXMask through;
    through.Assign(mask);
    CopyThroughMask(fIXBitmap, &sized, through, MergeAlpha);
  }
  WholeImageDone();
}
