#pragma once
/// Signature scans of containers around ordinary images (Webshots packages,
/// BIF thumbnail files, Paint Shop Pro, Picture It and PhotoStudio files):
/// where the inner images lie in the container's bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

/// The JPEGs of a Webshots package in file order, each from its start to
/// its own end marker, scrambled heads restored. A picture whose head would
/// run past the end of the file ends the scan.
std::vector<std::string> webshots_images(std::string_view bytes);

/// Offsets of every JFIF start (a JPEG with a JFIF header), in order.
std::vector<size_t> jfif_starts(std::string_view bytes);

/// Offsets of every Windows bitmap signature with at least three bytes
/// after it, in order.
std::vector<size_t> bitmap_starts(std::string_view bytes);

} // namespace tv
