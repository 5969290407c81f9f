#pragma once
/// The variance-driven box split behind TIXQuantizer: a 5-bit-per-channel
/// histogram cut into at most 256 boxes, each box one palette colour.
#include <array>
#include <cstdint>
#include <vector>

#include "imaging/container/ixdefs.h"

class TIXBitmap;

class TStdQuant {
 public:
  /// Builds the boxes for an ix24RGB image; NCol is limited to 1..256.
  TStdQuant(TIXBitmap* Bitmap, int NCol);
  /// Number of boxes, which is the number of palette colours.
  int BoxCount() const { return int(fBoxes.size()); }
  /// Colour of box i: the mean of its pixels.
  TRGB BoxColor(int i) const { return fColors[std::size_t(i)]; }

 private:
  struct TBox {
    double err = 0;
    double mean[3] = {0, 0, 0};  // red, green, blue, in 5-bit levels
    std::int64_t count = 0;
    std::array<std::int64_t, 32> hist[3] = {};
    int lo[3] = {0, 0, 0};
    int hi[3] = {32, 32, 32};  // exclusive
  };
  void Stats(TBox& b) const;
  void Marginals(TBox& b) const;
  void Shrink(TBox& b) const;
  bool Cut(const TBox& b, int c, TBox& lower, TBox& upper) const;

  std::vector<std::uint32_t> fHist;  // 32768 cells, (r >> 3) x 1024 + (g >> 3) x 32 + (b >> 3)
  std::vector<TBox> fBoxes;
  std::vector<TRGB> fColors;
  std::int64_t fTotal = 0;
};
