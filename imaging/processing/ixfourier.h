#pragma once
/// The two-dimensional discrete Fourier transform of an image: three colour planes
/// or one gray plane in a square of a power-of-two side N, stored centred (the
/// zero frequency at (N div 2, N div 2)) and scaled by 1 / sqrt(N) per 1-D pass,
/// so that the forward and the inverse transform give the input back.
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/container/ixdefs.h"

class TIXBitmap;
class TIXMask;

enum TIXFtImageType : std::uint8_t { ixitUnknown, ixitRGB, ixitGrayscale };

using PIXsingle = float*;
using PIXsinglearray = float*;

/// One plane of coefficients: N rows of 2N Singles, the N real parts of a row
/// followed by its N imaginary parts.
class TIXCOMPLEX_IMAGE {
 public:
  explicit TIXCOMPLEX_IMAGE(int N);
  int N() const { return fN; }
  PIXsinglearray Row(int y) const { return fData.get() + std::size_t(y) * std::size_t(2 * fN); }
  float* Data() const { return fData.get(); }
  std::size_t Count() const { return std::size_t(fN) * std::size_t(2 * fN); }

 private:
  struct TFree {
    void operator()(float* p) const;
  };
  int fN;
  std::unique_ptr<float, TFree> fData;
};
using PIXCOMPLEX_IMAGE = std::unique_ptr<TIXCOMPLEX_IMAGE>;

/// Pointers to one coefficient of each plane; nullptr for absent planes.
struct TIXComplexColor {
  PIXsingle real_Red = nullptr, imag_Red = nullptr;
  PIXsingle real_Blue = nullptr, imag_Blue = nullptr;
  PIXsingle real_Green = nullptr, imag_Green = nullptr;
  PIXsingle imag_gray = nullptr, real_gray = nullptr;
};

class TIXFtImage {
 public:
  TIXFtImage() = default;
  TIXFtImage(const TIXFtImage&) = delete;
  TIXFtImage& operator=(const TIXFtImage&) = delete;
  /// Deep copy of the planes, offsets, source size, progress event and type.
  void Assign(TIXFtImage* Source);

  /// The reduced size a caller may transform instead: a third of the longer side
  /// (at least 128), the other side in proportion.
  static void CalcSuitableSourceSize(int OrigWidth, int OrigHeight, int& NewWidth, int& NewHeight);
  /// The smallest power of two not below the larger side.
  static void CalcFFTImageSize(int ImageWidth, int ImageHeight, int& FFTImageWidthHeight);

  /// Transforms the image (centred in the black square; any pixel format) into
  /// the planes of ImageType; ixitUnknown builds none.
  void BuildFT(TIXBitmap* fOrigBitmap, TIXFtImageType ImageType);
  /// The viewable spectrum: N x N ix24RGB, log magnitude stretched to 0..255.
  void GetFTImage(TIXBitmap* Bitmap);
  /// Back to an ix24RGB image of the source's size, levels stretched to 0..255.
  void BuildBitmap(TIXBitmap* Bitmap);
  /// Pointers to the coefficient (x, y) of each present plane (all nullptr outside).
  TIXComplexColor GetComplexImage(int x, int y);
  /// Zero every coefficient within (HiPass) or beyond (LoPass) radius of the centre.
  void HiPass(int radius);
  void LoPass(int radius);
  /// Sets the inclusive rectangle, or the coefficients a mask selects, to (vreal, vimag).
  void ClearZone(int x1, int y1, int x2, int y2, float vreal, float vimag);
  void ClearZone(TIXMask* mask, float vreal, float vimag);

  /// Rebuilds the tables for a side of N when it differs from the last one.
  void BuildTables(int N);
  /// The forward (direction -1) or inverse (+1) 2-D transform of one plane in place;
  /// PlanesDone and Planes place its progress within the whole operation.
  void Transform2D(TIXCOMPLEX_IMAGE& Plane, float Direction, int PlanesDone, int Planes);
  /// One 1-D transform of N values by the radix-2 reference (tables must match N).
  void Radix2(float* Re, float* Im);

  std::vector<double> sintabpt;  ///< sin(2 pi i / N)
  std::vector<int> bittabpt;     ///< i with its nn low bits reversed
  std::vector<int> powers;       ///< 2^i for i = 0 .. nn
  int numpts = 0;
  int nn = 0;
  float direction = -1;
  double scalef = 1;
  int FFTN = 0;
  bool NORMALIZE = false;
  PIXCOMPLEX_IMAGE fftr, fftg, fftb, fftgray;
  int fOX = 0, fOY = 0;
  int fOrigBitmapWidth = 0, fOrigBitmapHeight = 0;
  TIXProgressEvent fOnProgress;
  TIXFtImageType fImageType = ixitUnknown;
  /// Transforms through the radix-2 reference instead of FFTW (same results within
  /// single-precision rounding; the reference is much slower).
  bool UseRadix2 = false;

 private:
  int PlaneCount() const;
  void Progress(int per);
  void TransformFFTW(TIXCOMPLEX_IMAGE& Plane, float Direction, int PlanesDone, int Planes);
  void TransformRadix2(TIXCOMPLEX_IMAGE& Plane, float Direction, int PlanesDone, int Planes);
  void BuildPlane(PIXCOMPLEX_IMAGE& Plane, TIXBitmap* Source, int N, int Channel, int PlanesDone, int Planes);
  template <class F>
  void ForEachCoefficient(F&& Set);
};
