#include "imaging/io/ioexif.h"

#include <memory>

#include "imaging/container/ixbitmap.h"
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
