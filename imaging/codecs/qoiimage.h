#pragma once
/// QOI images ("qoif"): the codec, and TQoiImage, the picture kind that
/// registers itself for the extension QOI.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixgraphic.h"

class TIXBitmap;

/// Pixels as the platform's 32-bit bitmaps keep them: the bytes blue, green,
/// red, alpha, so one value is B | G << 8 | R << 16 | A << 24.
using TArrayOfARGB = std::vector<std::uint32_t>;

struct TQoiImageRec {
  int Width = 0;
  int Height = 0;
  bool HasTransparency = false;
  TArrayOfARGB Pixels;  ///< Width x Height, rows top to bottom
};

/// Decodes a QOI file. Anything that is not a whole, sound QOI image (too short,
/// another magic, a zero side, a channel or colour-space byte out of range, a
/// size its data cannot hold, chunks cut short) gives the empty image 0 x 0;
/// bytes past the last pixel are not looked at. HasTransparency is set only
/// when an RGBA chunk carries an alpha below 255.
TQoiImageRec QoiDecode(const std::uint8_t* Data, std::size_t Size);
/// The QOI file of the image: 4 channels when HasTransparency, else 3.
std::vector<std::uint8_t> QoiEncode(const TQoiImageRec& Image);
/// The bitmap's pixels: a 32-bit bitmap's alpha is kept when it carries
/// transparency (all 0 and all 255 count as opaque), any other format is opaque.
TQoiImageRec QoiFromBitmap(TBitmap* Bitmap);
/// A 32-bit bitmap of the pixels.
std::unique_ptr<TBitmap> QoiToBitmap(const TQoiImageRec& Image);
/// The pixels as a 24-bit image-library bitmap with an 8-bit alpha channel, ready
/// to be saved as an RGBA PNG (an empty image gives an empty bitmap).
std::unique_ptr<TIXBitmap> qoi_to_png(const TQoiImageRec& Image);
/// The pixels of an image-library bitmap; its alpha channel, when it has one,
/// decides HasTransparency (some alpha below 255).
TQoiImageRec QoiFromIXBitmap(TIXBitmap* Bitmap);

class TQoiImage : public TGraphic {
 public:
  void Assign(const TGraphic* Source) override;
  void Assign(TBitmap* Source) override;
  void AssignTo(TGraphic* Dest) const override;
  void AssignTo(TBitmap* Dest) const override;
  void Draw(TCanvas* Canvas, const TRect& Rect) override;
  bool GetEmpty() const override { return std::int64_t(FQoi.Width) * FQoi.Height == 0; }
  int GetHeight() const override { return FQoi.Height; }
  bool GetTransparent() const override { return FQoi.HasTransparency; }
  int GetWidth() const override { return FQoi.Width; }
  void SetHeight(int Value) override { SetSize(FQoi.Width, Value); }
  void SetWidth(int Value) override { SetSize(Value, FQoi.Height); }
  /// Every byte from the position to the end. Raises EReadError when none is left.
  void LoadFromStream(TStream* Stream) override;
  void SaveToStream(TStream* Stream) override;
  void LoadFromClipboardFormat(TBitmap* Data) override;
  void SaveToClipboardFormat(TBitmap* Data) override;
  void SetSize(int AWidth, int AHeight) override;
  /// True when the next 4 bytes are "qoif"; the position is restored.
  static bool CanLoadFromStream(TStream* Stream);

  const TQoiImageRec& ImageRec() const { return FQoi; }
  void SetImageRec(const TQoiImageRec& Value);

 protected:
  const char* ClassName() const override { return "TQoiImage"; }

 private:
  TQoiImageRec FQoi;
};

/// Registers TQoiImage for "QOI" with the picture registry (once; the unit's
/// start-up does it, a call makes sure in programs that link it statically).
void QoiRegisterPicture();
