#pragma once
/// NeuQuant, the Kohonen-network colour quantiser (Anthony Dekker, 1994), behind
/// TIXQuantizer for 128 colours and more.
#include <cstdint>
#include <vector>

#include "imaging/container/ixdefs.h"

class TIXBitmap;

class TNeuQuant {
 public:
  /// Trains a network of NCol neurons on an ix24RGB image. Quality -1 picks the
  /// sampling factor from the pixel count; 0..100 sets it (100 = every pixel).
  TNeuQuant(TIXBitmap* Bitmap, int NCol, int Quality);
  /// Sampling factor for an image of Pixels pixels at a quality (-1 automatic).
  static int SamplingFactor(std::int64_t Pixels, int Quality);
  /// Colour of palette entry i (the neuron's position before sorting).
  TRGB Color(int i) const { return fPalette[std::size_t(i)]; }
  int Count() const { return fNetSize; }

 private:
  void Learn(TIXBitmap* Bitmap, int SampleFac);
  int Contest(int b, int g, int r);
  void AlterSingle(int alpha, int i, int b, int g, int r);
  void AlterNeigh(int rad, int i, int b, int g, int r);
  void Unbias();

  int fNetSize;
  // The network by component (blue, green, red; 4 fraction bits while learning).
  std::vector<std::int32_t> fB, fG, fR;
  std::vector<std::int32_t> fBias, fFreq;
  std::vector<std::int32_t> fRadPower;
  std::vector<TRGB> fPalette;
};
