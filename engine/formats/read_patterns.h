#pragma once
/// Photoshop pattern collections ("8BPT"): each square pattern becomes one
/// 24-bit page. Works on the file's bytes so that it can be driven directly.
#include <functional>
#include <string>

class TIXBitmap;

namespace tv
{

/// Decodes the patterns in file order and hands each square one to `page`.
/// -1 for a wrong signature or version, else the number of pages handed on.
int decode_8bpt(const std::string& bytes, const std::function<void(TIXBitmap&)>& page);

/// Unpacks PackBits code of `in` into `out` (bytes beyond its size are
/// dropped): a control byte n below 128 copies n + 1 bytes, one above 128
/// repeats the next byte 257 - n times, 128 does nothing.
void unpack_bits(std::string_view in, std::string& out, std::size_t limit);

} // namespace tv
