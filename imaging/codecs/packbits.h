#pragma once
/// PackBits, the byte-run packing TIFF strips and Photoshop channels share.
#include <cstddef>
#include <cstdint>
#include <vector>

/// Appends one row packed: runs of 4 or more equal bytes as runs, the rest as
/// literals, neither longer than 128. Returns the bytes appended to Out.
std::size_t IXPackBitsEncode(const std::uint8_t* Row, int Count, std::vector<std::uint8_t>& Out);
