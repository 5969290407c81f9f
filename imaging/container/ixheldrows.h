#pragma once
#include <cstdint>
#include <vector>

#include "imaging/container/ixbitmap.h"

/// Every row of a bitmap held at once (a file-backed image keeps each row mapped
/// until the holder goes), for kernels that read rows in any order.
class TIXHeldRows {
 public:
  explicit TIXHeldRows(TIXBitmap* Bitmap) : fBitmap(Bitmap), fRows(std::size_t(Bitmap->Height())) {
    for (int y = 0; y < Bitmap->Height(); ++y) fRows[std::size_t(y)] = Bitmap->GetRow(y);
  }
  ~TIXHeldRows() {
    for (int y = int(fRows.size()) - 1; y >= 0; --y) fBitmap->FreeRow(y);
  }
  TIXHeldRows(const TIXHeldRows&) = delete;
  TIXHeldRows& operator=(const TIXHeldRows&) = delete;
  std::uint8_t* operator[](int y) const { return fRows[std::size_t(y)]; }

 private:
  TIXBitmap* fBitmap;
  std::vector<std::uint8_t*> fRows;
};
