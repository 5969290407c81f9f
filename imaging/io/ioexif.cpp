#include "imaging/io/ioexif.h"

#include <memory>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixexif.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioparams.h"

void IXCopyEXIF(const TIOParamBlock* Source, TIOParamBlock* Dest, bool CopyBitmap) {
  if (!Source || !Dest || Source == Dest) return;
  Dest->fEXIF_Tags = Source->fEXIF_Tags;
  if (CopyBitmap) {
    Dest->fEXIF_Bitmap.reset();
    if (Source->fEXIF_Bitmap) {
      auto b = std::make_unique<TIXBitmap>();
      b->Assign(Source->fEXIF_Bitmap.get());
      Dest->fEXIF_Bitmap = std::move(b);
    }
  }
  // Plain fields through their setters (the tag-keeping ones then agree with the
  // copied list); the linked orientation is not part of the copy.
#define TV_COPY(type, name, def) Dest->Set##name(Source->name());
#define TV_SKIP(type, name, def)
#define TV_COPY_TAGGED(type, name, def, tag) Dest->Set##name(Source->name());
  TV_IOPARAMS_EXIF_FIELDS(TV_COPY, TV_SKIP, TV_COPY_TAGGED)
#undef TV_COPY
#undef TV_SKIP
#undef TV_COPY_TAGGED
  Dest->fE.EXIF_XResolution = Source->fE.EXIF_XResolution;
  Dest->fE.EXIF_YResolution = Source->fE.EXIF_YResolution;
  Dest->SetEXIF_ImageDescription(Source->TIFF_ImageDescription());
  Dest->fEXIF_MakerNote.Assign(&Source->fEXIF_MakerNote);
}

namespace {

constexpr std::int32_t kExifHeader = 6;  // "Exif", 0, 0

}  // namespace

bool IXLoadEXIFFromBuffer(const void* Buffer, std::int32_t BufferLength, TIOParamBlock* Params) {
  if (!Buffer || BufferLength < kExifHeader || !IXIsEXIFHeader(Buffer, BufferLength)) return false;
  TMemoryStream data;
  data.Write(static_cast<const std::uint8_t*>(Buffer) + kExifHeader, BufferLength - kExifHeader);
  if (Params->EXIF_Bitmap()) Params->EXIF_Bitmap()->FreeImage(true);
  else Params->SetEXIF_Bitmap(std::make_unique<TIXBitmap>());
  const auto read = IXCodecs().TIFFRead;
  if (!read) return false;

  TIOParamBlock block;
  bool abort = false;
  TProgressRec p;
  p.Aborting = &abort;
  std::int32_t pages = 0;
  data.SetPosition(0);
  read(nullptr, &data, pages, block, p, true, nullptr, false, true, false, true, nullptr);
  IXCopyEXIF(&block, Params, false);
  Params->SetEXIF_HasEXIFData(true);
  // The copy leaves the orientation alone; the block's own is the file's.
  Params->SetEXIF_Orientation(block.TIFF_Orientation());

  abort = false;
  block.SetImageIndex(1);
  data.SetPosition(0);
  TIXBitmap* thumb = Params->EXIF_Bitmap();
  read(thumb, &data, pages, block, p, false, nullptr, false, true, true, false, nullptr);
  if (abort) thumb->FreeImage(true);
  IXApplyEXIFOrientation(thumb, Params->TIFF_Orientation());
  return true;
}

void IXSaveEXIFToBuffer(TIOParamBlock* Params, std::vector<std::uint8_t>& Buffer, bool WriteExifHeader) {
  Buffer.clear();
  const auto write = IXCodecs().TIFFWrite;
  if (!write) return;
  TMemoryStream data;
  bool abort = false;
  TProgressRec p;
  p.Aborting = &abort;
  write(&data, false, nullptr, p, *Params);
  if (abort || data.Size() == 0) return;
  if (TIXBitmap* thumb = Params->EXIF_Bitmap(); thumb && !thumb->IsEmpty()) {
    TIOParamBlock block;
    block.SetImageIndex(1);
    block.SetTIFF_Compression(ioTIFF_OLDJPEG);
    data.SetPosition(0);
    write(&data, true, thumb, p, block);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data.Memory());
  if (WriteExifHeader) Buffer = {'E', 'x', 'i', 'f', 0, 0};
  Buffer.insert(Buffer.end(), bytes, bytes + data.Size());
}
