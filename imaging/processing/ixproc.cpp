// Plain forms of the processing routines the image container relies on.
#include "imaging/processing/ixproc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/container/ixsettings.h"

// ---- platform bitmaps ------------------------------------------------------------------------------------

void IXCopyTBitmap(TBitmap* Source, TBitmap* Dest) {
  // Copying a bitmap onto itself has to stop here, as the next step would shrink it to 1 by 1
  // before its pixels are read.
  if (!Source || !Dest || Source == Dest) return;
  Dest->SetSize(1, 1);
  Dest->SetPixelFormat(Source->PixelFormat());
  Dest->SetMonochrome(Source->Monochrome());
  if (Source->Empty()) return;
  Dest->SetSize(Source->Width(), Source->Height());
  Dest->ColorTable() = Source->ColorTable();
  // Size and format already match, so the source's row length fits both sides; going row by row
  // leaves each bitmap its own row placement.
  const auto n = std::size_t(Source->RowLen());
  for (int y = 0; y < Source->Height(); ++y) std::memcpy(Dest->ScanLine(y), Source->ScanLine(y), n);
}

std::unique_ptr<TBitmap> IXCloneTBitmap(TBitmap* Source) {
  auto b = std::make_unique<TBitmap>();
  // A null Source copies nothing, so the caller gets a default-constructed bitmap, not a null
  // pointer.
  IXCopyTBitmap(Source, b.get());
  return b;
}
