// TIXBitmap: size changes, row alignment, canvas resize, region moves and mirrors
// (rotation and resampling are the processing unit's, in ixbitmap_transform.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixturn.h"

// Changes a bitmap's size, row padding and layout while carrying its pixels over. ChangeSize and
// SetBitAlignment move the old image into a temporary, allocate afresh and copy the bytes both row
// lengths share, so the top-left part survives. Resize builds on that: ResizeKeepPart first shifts
// the wanted part to the top-left, SetWidth and SetHeight then change the storage, and
// ResizePlaceOld finally moves the old picture to its aligned place. An attached alpha channel
// goes through the same steps.
void TIXBitmap::ChangeSize(int NewWidth, int NewHeight) {
  if (fAlphaChannel) fAlphaChannel->ChangeSize(NewWidth, NewHeight);
  if (fLocation == ixMemory || fLocation == ixFile) {
    // Without a format or with a zero side there are no rows to carry over, so the size is just
    // recorded. SetWidth and then SetHeight can thus prepare an empty bitmap one side at a time.
    if (fPixelFormat == ixnull || fHeight <= 0 || fWidth <= 0) {
      fWidth = NewWidth;
      fHeight = NewHeight;
      return;
    }
    TIXBitmap temp;
    SwitchTo(&temp);
    std::unique_ptr<TIXBitmap> alpha = std::move(temp.fAlphaChannel);
    fFullReallocate = true;
    if (Allocate(NewWidth, NewHeight, temp.fPixelFormat)) {
      const int rows = std::min(fHeight, temp.fHeight);
      const auto n = std::size_t(std::min(fRowLen, temp.fRowLen));
      temp.fAccess = ixdRead;
      for (int i = 0; i < rows; ++i) {
        std::uint8_t* d = GetRow(i);
        std::memcpy(d, temp.GetScanLine(i), n);
        FreeRow(i);
      }
      temp.CopyPaletteTo(this);
      fAlphaChannel = std::move(alpha);
    }
    // Added rows and columns hold no copied pixels, so the all-maximum flag can't be kept.
    fFull = false;
    return;
  }
  // Platform-bitmap storage: the bitmap keeps the common part itself.
  if (!fBitmap) {
    fOwnedBitmap = std::make_unique<TBitmap>();
    fBitmap = fOwnedBitmap.get();
  }
  fBitmap->SetSize(NewWidth, NewHeight);
  // The size is read back from the platform bitmap, and the row table is rebuilt because SetSize
  // may have moved the rows.
  fWidth = fBitmap->Width();
  fHeight = fBitmap->Height();
  fRowLen = fBitmap->RowLen();
  BuildScanlineTable();
}

void TIXBitmap::SetWidth(int Value) {
  if (Value == Width()) return;
  ChangeSize(Value, fHeight);
}

void TIXBitmap::SetHeight(int Value) {
  if (Value == Height()) return;
  ChangeSize(fWidth, Value);
}

void TIXBitmap::SetBitAlignment(int Value) {
  if (Value == fBitAlignment) return;
  fFullReallocate = true;
  if (fLocation != ixMemory) return;
  if (IsEmpty()) {
    fBitAlignment = Value;
    return;
  }
  TIXBitmap temp;
  SwitchTo(&temp);
  std::unique_ptr<TIXBitmap> alpha = std::move(temp.fAlphaChannel);
  fBitAlignment = Value;
  if (Allocate(temp.fWidth, temp.fHeight, temp.fPixelFormat)) {
    // The two row lengths differ by padding alone, so the shorter one still covers all pixels:
    // rows of 16 and 15 bytes share 15.
    const auto n = std::size_t(std::min(fRowLen, temp.fRowLen));
    for (int i = 0; i < fHeight; ++i) std::memcpy(GetScanLine(i), temp.GetScanLine(i), n);
    temp.CopyPaletteTo(this);
    fAlphaChannel = std::move(alpha);
  }
}

void TIXBitmap::MoveRegion(int x1, int y1, int x2, int y2, int DstX, int DstY, double BackgroundValue, bool FillSource) {
  if (x2 < x1 || y2 < y1 || IsEmpty()) return;
  TIXBitmap temp;
  if (!temp.Allocate(x2 - x1 + 1, y2 - y1 + 1, PixelFormat())) return;
  CopyPaletteTo(&temp);
  CopyRectTo(&temp, x1, y1, 0, 0, temp.Width(), temp.Height());
  // The region is already in temp, so filling the source can't lose it. The paste comes last, so
  // where source and destination overlap the moved pixels win over the background.
  if (FillSource) FillRect(x1, y1, x2, y2, BackgroundValue);
  temp.CopyRectTo(this, 0, 0, DstX, DstY, temp.Width(), temp.Height());
}

void TIXBitmap::ResizeKeepPart(double BackgroundValue, TIXHAlign HorizAlign, TIXVAlign VertAlign, int NewWidth,
                               int NewHeight) {
  const int W = Width(), H = Height();
  if (NewWidth < W) {
    // Shrinking keeps the left columns, so the wanted ones move there first. From 100 to 60
    // centred, d is 20 and columns 20 to 79 go to column 0; left alignment needs no move.
    const int d = (W - NewWidth) / 2;
    if (HorizAlign == ixhCenter) MoveRegion(d, 0, NewWidth + d - 1, H - 1, 0, 0, BackgroundValue, true);
    else if (HorizAlign == ixhRight) MoveRegion(W - NewWidth, 0, W - 1, H - 1, 0, 0, BackgroundValue, true);
  }
  if (NewHeight < H) {
    const int d = (H - NewHeight) / 2;
    if (VertAlign == ixvCenter) MoveRegion(0, d, W - 1, NewHeight + d - 1, 0, 0, BackgroundValue, true);
    else if (VertAlign == ixvBottom) MoveRegion(0, H - NewHeight, W - 1, H - 1, 0, 0, BackgroundValue, true);
  }
}

void TIXBitmap::ResizePlaceOld(double BackgroundValue, TIXHAlign HorizAlign, TIXVAlign VertAlign, int W, int H) {
  if (W < Width()) {
    // W and H are the old size here. The new strip is filled first, then the old picture moves
    // into it: from 60 to 100 centred, it starts at column 20.
    FillRect(W, 0, Width() - 1, Height() - 1, BackgroundValue);
    if (HorizAlign == ixhCenter) MoveRegion(0, 0, W - 1, H - 1, (Width() - W) / 2, 0, BackgroundValue, true);
    else if (HorizAlign == ixhRight) MoveRegion(0, 0, W - 1, H - 1, Width() - W, 0, BackgroundValue, true);
  }
  if (H < Height()) {
    FillRect(0, H, Width() - 1, Height() - 1, BackgroundValue);
    if (VertAlign == ixvCenter) MoveRegion(0, 0, Width() - 1, H - 1, 0, (Height() - H) / 2, BackgroundValue, true);
    else if (VertAlign == ixvBottom) MoveRegion(0, 0, Width() - 1, H - 1, 0, Height() - H, BackgroundValue, true);
  }
}

void TIXBitmap::Resize(int NewWidth, int NewHeight, double BackgroundValue, int AlphaValue, TIXHAlign HorizAlign,
                       TIXVAlign VertAlign) {
  if (NewWidth <= 0 || NewHeight <= 0) return;
  const int W = Width(), H = Height();
  ResizeKeepPart(BackgroundValue, HorizAlign, VertAlign, NewWidth, NewHeight);
  if (fAlphaChannel) fAlphaChannel->ResizeKeepPart(AlphaValue, HorizAlign, VertAlign, NewWidth, NewHeight);
  SetWidth(NewWidth);
  SetHeight(NewHeight);
  ResizePlaceOld(BackgroundValue, HorizAlign, VertAlign, W, H);
  if (fAlphaChannel) fAlphaChannel->ResizePlaceOld(AlphaValue, HorizAlign, VertAlign, W, H);
}

void TIXBitmap::Flip(TFlipDir Dir) { IXFlipBitmap(this, Dir); }

