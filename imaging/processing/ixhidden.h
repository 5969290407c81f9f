#pragma once
/// Hidden data in the low bits of an image and the scrambling cipher.
///
/// Carrier: every pixel byte of an ix24RGB image, rows from the top, each row in
/// memory order; one payload bit per carrier byte in its lowest bit, each payload
/// byte over eight carrier bytes, lowest bit first. The payload is an 8-byte
/// header (marker 0, 0, 0, 0, or 255 x 4 when invalidated; then the length as a
/// 32-bit little-endian integer, -1 when invalidated) followed by the data.
#include <array>
#include <cstdint>
#include <string>

class TIXBitmap;

/// 128-bit scrambling key: four 32-bit little-endian words.
using TIXScrambleKey = std::array<std::uint8_t, 16>;

constexpr int kIXHiddenHeaderSize = 8;

/// Bytes of data an ix24RGB image of this size can hide after the header (may be negative).
std::int64_t IXHiddenDataCapacity(int Width, int Height);

/// The key of a pass phrase (every byte of it counts; the empty phrase gives the zero key).
TIXScrambleKey IXScrambleKeyFromPassPhrase(const std::string& PassPhrase);

/// One 8-byte block enciphered or deciphered in place (XTEA, 32 cycles, halves little-endian).
void IXEncipherBlock(std::uint8_t* Block, const TIXScrambleKey& Key);
void IXDecipherBlock(std::uint8_t* Block, const TIXScrambleKey& Key);

/// Scrambles Length bytes: full 8-byte blocks by the cipher, a shorter tail by
/// exclusive-or with the first key bytes (which is its own inverse).
void IXScrambleBytes(std::uint8_t* Bytes, std::int64_t Length, const TIXScrambleKey& Key, bool Decipher);
