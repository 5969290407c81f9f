// The gamma correction of a packed DIB, for rendering and printing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/container/ixdib.h"
#include "imaging/processing/ixproc.h"

void IXGammaCorrectDIB(std::vector<std::uint8_t>& DIB, double Gamma) {
  if (Gamma <= 0 || DIB.size() < sizeof(TBitmapInfoHeader)) return;
  TBitmapInfoHeader h;
  std::memcpy(&h, DIB.data(), sizeof h);
  if (h.biBitCount != 24 || h.biCompression != 0) return;
  std::array<std::uint8_t, 256> t;
  for (int i = 0; i < 256; ++i)
    t[std::size_t(i)] = std::uint8_t(std::clamp<long>(std::lround(std::pow(i / 255.0, 1.0 / Gamma) * 255.0), 0, 255));
  for (std::size_t i = h.biSize; i < DIB.size(); ++i) DIB[i] = t[DIB[i]];
}
