#include "imaging/processing/ixresample.h"

#include "imaging/container/ixbitmap.h"

void ResampleBitmap(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, TResampleFilter Filter,
                    const TIXProgressEvent& OnProgress, void* Sender) {
  (void)SourceAlpha;
  (void)Filter;
  if (!Source || !Dest || Source->Width() <= 0 || Source->Height() <= 0) return;
  // Nearest neighbour until the filter kernels are built; the pair rules for the
  // formats already hold.
  const TIXPixelFormat f = Source->PixelFormat();
  if (f != ix8g && f != ix16g) {
    if (f != ix24RGB) Source->SetPixelFormat(ix24RGB);
    if (Dest->PixelFormat() != ix24RGB) Dest->Allocate(Dest->Width(), Dest->Height(), ix24RGB);
  } else if (Dest->PixelFormat() != f) {
    Dest->Allocate(Dest->Width(), Dest->Height(), f);
  }
  IXStretchNearest(Source, Dest, Sender, OnProgress);
}
