#include "imaging/processing/ixresample.h"

#include <cstring>
#include <vector>

#include "imaging/container/ixbitmap.h"

void IXStretchNearest(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress) {
  if (!Source || !Dest || Dest->Width() == 0 || Dest->Height() == 0) return;
  const int SW = Source->Width(), SH = Source->Height();
  const int DW = Dest->Width(), DH = Dest->Height();
  if (SW <= 0 || SH <= 0) return;
  const int bits = Source->BitCount();
  const int bytes = bits / 8;
  std::vector<int> cols(std::size_t(DW), 0);
  for (int i = 0; i < DW; ++i) cols[std::size_t(i)] = int(double(SW) / DW * i);
  if (Source->PixelFormat() == ix8p) Source->CopyPaletteTo(Dest);
  const TIXDataAccess sa = Source->Access(), da = Dest->Access();
  Source->SetAccess(ixdRead);
  Dest->SetAccess(ixdWrite);
  std::vector<std::uint8_t> row(std::size_t(Source->RowLen()));
  int lastPer = -1;
  for (int j = 0; j < DH; ++j) {
    const int sy = int(double(SH) / DH * j);
    // The source row is copied out: a file-backed image lends one row at a time.
    std::memcpy(row.data(), Source->GetScanLine(sy), row.size());
    std::uint8_t* d = Dest->GetScanLine(j);
    if (bits == 1) {
      for (int i = 0; i < DW; ++i) {
        const int sx = cols[std::size_t(i)];
        const bool on = (row[std::size_t(sx >> 3)] & (0x80 >> (sx & 7))) != 0;
        if (on) d[i >> 3] |= std::uint8_t(0x80 >> (i & 7));
        else d[i >> 3] &= std::uint8_t(~(0x80 >> (i & 7)));
      }
    } else {
      for (int i = 0; i < DW; ++i)
        std::memcpy(d + std::size_t(i) * bytes, row.data() + std::size_t(cols[std::size_t(i)]) * bytes,
                    std::size_t(bytes));
    }
    const int per = int(j * 100 / (DH + 0.5));
    if (OnProgress && per != lastPer) {
      OnProgress(Sender, per);
      lastPer = per;
    }
  }
  Source->SetAccess(sa);
  Dest->SetAccess(da);
}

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
