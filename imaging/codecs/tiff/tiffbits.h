#pragma once
/// Bit-order helpers shared by the TIFF codecs (fill order 2 stores the first
/// pixel or code bit in each byte's least significant bit).
#include <array>
#include <cstdint>

namespace tiffbits {

constexpr std::array<std::uint8_t, 256> MakeReverseTable() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int r = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) r |= 0x80 >> b;
    t[i] = std::uint8_t(r);
  }
  return t;
}

/// Every byte value with its bit order reversed.
inline constexpr std::array<std::uint8_t, 256> Reverse = MakeReverseTable();

}  // namespace tiffbits
