#pragma once
/// Samples of one depth moved to another over the full range, the one rule
/// every reader and writer follows: both ends meet and every level keeps its
/// place, so a 4-bit 7 becomes 119 (7 x 17), not 112.
#include <cstdint>

/// A sample of the range 0..Max moved to the range 0..Top, rounded to the
/// nearest level. Values above Max count as Max.
inline std::uint32_t IXRescaleSample(std::uint32_t v, std::uint32_t Max, std::uint32_t Top) {
  if (Max == 0) return 0;
  if (v >= Max) return Top;
  return std::uint32_t((std::uint64_t(v) * Top + Max / 2) / Max);
}

/// A sample of Bits bits (1 to 16) as an 8-bit level: v x 255 / (2^Bits - 1).
inline std::uint8_t IXSampleTo8(std::uint32_t v, int Bits) {
  return std::uint8_t(IXRescaleSample(v, (1u << Bits) - 1, 255));
}

/// An 8-bit level as the nearest sample of Bits bits, the inverse of IXSampleTo8.
inline std::uint32_t IXSampleFrom8(std::uint32_t v, int Bits) { return IXRescaleSample(v, 255, (1u << Bits) - 1); }

/// A 16-bit sample as the nearest 8-bit level (v / 257, rounded).
inline std::uint8_t IXWordTo8(std::uint32_t v) {
  return std::uint8_t(((v > 65535u ? 65535u : v) * 255u + 32767u) / 65535u);
}
