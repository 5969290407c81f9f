// The image on the desktop clipboard: a bitmap file ("image/bmp") that every
// program reads, and optionally the image's RAW form with alpha and palette.
#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixproc.h"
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
std::unique_ptr<TIXBitmap> TakeImage(plat::ClipboardSession& Clip) {
  auto image = std::make_unique<TIXBitmap>();
  TIXBitmap& b = *image;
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
        IXCopyDIBToBitmap(std::span(*file).subspan(14), &b) != 0)
      return image;
  }
  return nullptr;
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
  std::unique_ptr<TIXBitmap> image;
  {
    auto clip = plat::open_clipboard();
    if (!clip) return;
    image = TakeImage(*clip);
  }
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
