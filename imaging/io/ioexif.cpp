#include "imaging/io/ioexif.h"

#include <cstring>
#include <exception>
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

/// One pass of the TIFF reader over an EXIF-shaped stream from Start. A reader
/// fault ends the pass like a refused page; the result says whether it went through.
bool ReadPass(TStream* S, std::int64_t Start, TIXBitmap* Bitmap, TIOParamBlock& P, bool ParamsOnly, bool Thumb,
              bool ExifBlock) {
  const auto read = IXCodecs().TIFFRead;
  if (!read) return false;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  std::int32_t pages = 0;
  try {
    S->Seek(Start, soBeginning);
    read(Bitmap, S, pages, P, progress, ParamsOnly, nullptr, true, true, Thumb, ExifBlock, nullptr);
  } catch (const std::exception&) {
    aborting = true;
  }
  return !aborting;
}

TIXBitmap* EmptyThumbnail(TIOParamBlock* Params) {
  if (!Params->EXIF_Bitmap()) Params->SetEXIF_Bitmap(std::make_unique<TIXBitmap>());
  Params->EXIF_Bitmap()->FreeImage(true);
  return Params->EXIF_Bitmap();
}

/// The EXIF part of a block read into a temporary one, moved into Params. The
/// orientation travels too: it is the EXIF block's, and the thumbnail and the
/// JPEG reader turn by it.
void TakeEXIF(const TIOParamBlock& From, TIOParamBlock* Params) {
  IXCopyEXIF(&From, Params, false);
  Params->SetEXIF_Orientation(From.EXIF_Orientation());
  Params->SetEXIF_HasEXIFData(true);
}

/// Restores a stream's position on every way out.
struct TPositionGuard {
  TStream* S;
  std::int64_t Pos;
  explicit TPositionGuard(TStream* s) : S(s), Pos(s->Position()) {}
  ~TPositionGuard() {
    try {
      S->Seek(Pos, soBeginning);
    } catch (const std::exception&) {
    }
  }
};

}  // namespace

void IXSaveEXIFToBuffer(TIOParamBlock* Params, std::vector<std::uint8_t>& Buffer, bool WriteExifHeader) {
  Buffer.clear();
  const auto write = IXCodecs().TIFFWrite;
  if (!Params || !write) return;
  TMemoryStream ms;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  write(&ms, false, nullptr, progress, *Params);
  if (aborting) return;
  const std::size_t head = WriteExifHeader ? 6 : 0;
  auto take = [&] {
    Buffer.assign(head + std::size_t(ms.Size()), 0);
    if (WriteExifHeader) std::memcpy(Buffer.data(), "Exif\0\0", 6);
    ms.Seek(0, soBeginning);
    ms.Read(Buffer.data() + head, std::int32_t(ms.Size()));
  };
  take();
  if (TIXBitmap* thumb = Params->EXIF_Bitmap(); thumb && !thumb->IsEmpty()) {
    const std::vector<std::uint8_t> withoutThumb = Buffer;
    TIOParamBlock page(Params->ImageIO());
    page.SetImageIndex(1);
    page.SetTIFF_Compression(ioTIFF_OLDJPEG);
    bool thumbAborting = false;
    progress.Aborting = &thumbAborting;
    ms.Seek(0, soBeginning);  // insertion works on the TIFF from its start
    write(&ms, true, thumb, progress, page);
    take();
    // A thumbnail that could not be added, or that would push the APP1 payload
    // past a marker's 65533 bytes, leaves the block without it rather than
    // losing the EXIF data with it.
    if (thumbAborting || (WriteExifHeader && Buffer.size() > 65533)) Buffer = withoutThumb;
  }
}

bool IXLoadEXIFFromBuffer(const void* Buffer, std::int32_t BufferLength, TIOParamBlock* Params) {
  if (!Params || !IXIsEXIFHeader(Buffer, BufferLength)) return false;
  TMemoryStream ms;
  if (BufferLength > 6) ms.Write(static_cast<const std::uint8_t*>(Buffer) + 6, BufferLength - 6);
  TIOParamBlock tmp(Params->ImageIO());
  TIXBitmap* thumb = EmptyThumbnail(Params);

  ReadPass(&ms, 0, nullptr, tmp, true, false, true);
  TakeEXIF(tmp, Params);

  tmp.SetImageIndex(1);
  if (!ReadPass(&ms, 0, thumb, tmp, false, true, false)) thumb->FreeImage(true);
  if (!thumb->IsEmpty()) IXApplyEXIFOrientation(thumb, Params->TIFF_Orientation());
  return true;
}

bool IXLoadRAWEXIF(TStream* Stream, TIOParamBlock* Params) {
  if (!Stream || !Params) return true;
  TPositionGuard guard(Stream);
  const std::int64_t start = guard.Pos;
  TIOParamBlock tmp(Params->ImageIO());
  TIXBitmap a, b;
  TIXBitmap* thumb = EmptyThumbnail(Params);

  ReadPass(Stream, start, nullptr, tmp, true, false, true);
  TakeEXIF(tmp, Params);

  TIOParamBlock pages(Params->ImageIO());
  if (!ReadPass(Stream, start, &a, pages, false, true, false)) a.FreeImage(true);
  pages.SetImageIndex(1);
  if (!ReadPass(Stream, start, &b, pages, false, true, false)) b.FreeImage(true);

  // The smaller page is the thumbnail; two of one width, or a black one, give none.
  const int wa = a.IsEmpty() ? 0 : a.Width(), wb = b.IsEmpty() ? 0 : b.Width();
  if (wa > 0 && (wa < wb || wb == 0) && !a.IsAllBlack())
    thumb->Assign(&a);
  else if (wb > 0 && (wb < wa || wa == 0) && !b.IsAllBlack())
    thumb->Assign(&b);
  return true;
}

bool IXLoadEXIFFromTIFFStream(TStream* Stream, TIOParamBlock* Params) {
  if (!Stream || !Params) return true;
  TPositionGuard guard(Stream);
  EmptyThumbnail(Params);
  ReadPass(Stream, guard.Pos, nullptr, *Params, true, false, false);
  return true;
}
