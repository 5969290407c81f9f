#pragma once
// Helpers of the operation tests: running an operation of a processing object on
// an image, and reading images back whole.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/imageproc.h"

/// Runs op(processing object) on the image.
template <class F>
void Apply(TIXBitmap* b, F&& op) {
  auto proc = TImageProc::CreateFromBitmap(b);
  op(*proc);
}

/// A full copy of the image (pixels, format, palette, alpha).
inline std::unique_ptr<TIXBitmap> Copy(TIXBitmap* b) { return std::make_unique<TIXBitmap>(b); }

/// Every pixel byte of the image, row after row (no padding).
inline std::vector<std::uint8_t> Bytes(TIXBitmap* b) {
  std::vector<std::uint8_t> v;
  for (int y = 0; y < b->Height(); ++y) {
    const std::uint8_t* p = b->GetScanLine(y);
    v.insert(v.end(), p, p + (std::int64_t(b->Width()) * b->BitCount() + 7) / 8);
  }
  return v;
}

/// Whether every pixel has the colour c (read in any format).
inline bool Uniform(TIXBitmap* b, TRGB c) {
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x)
      if (!IXSameRGB(b->GetPixels(x, y), c)) return false;
  return true;
}

#include "imaging/container/ixmask.h"
#include "imaging/processing/ixview.h"

/// A layer view of an image with an active selection held in its mask.
class TSelectionView : public TIXView {
 public:
  bool IsLayerView() override { return true; }
  /// An 8-bit mask of the image's size, nothing selected yet.
  explicit TSelectionView(TIXBitmap* Image) : fImage(Image) { Mask.AllocateBits(Image->Width(), Image->Height(), 8); }
  TIXBitmap* GetIXBitmap() override { return fImage; }
  bool Selected() override { return true; }
  TIXMask* SelectionMask() override { return &Mask; }
  TIXMask Mask;

 private:
  TIXBitmap* fImage;
};
