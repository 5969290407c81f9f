#pragma once
/// 32-bit little-endian values of the core's own stored forms.
#include <cstdint>

#include "imaging/container/ixvcl.h"

/// Raises EReadError on a short stream.
inline std::int32_t IXReadInt32LE(TStream* Stream) {
  std::uint8_t b[4];
  Stream->ReadBuffer(b, 4);
  return std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                      (std::uint32_t(b[3]) << 24));
}

inline void IXWriteInt32LE(TStream* Stream, std::int32_t Value) {
  const std::uint32_t u = std::uint32_t(Value);
  const std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16), std::uint8_t(u >> 24)};
  Stream->WriteBuffer(b, 4);
}
