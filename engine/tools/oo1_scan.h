#pragma once
// The images inside a ".001" fax document: TIFF and LEAD pictures found by
// their signatures, read one window at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

struct TOo1Segment {
    std::int64_t first = 0;  ///< offset of the segment's first byte
    std::int64_t last = 0;   ///< offset of its last byte (inclusive)
    bool lead = false;       ///< a LEAD picture, not a TIFF
};

/// The segments of the file in order: each begins one byte after a
/// signature's leading zero and ends before the next signature; the last
/// runs to the end of the file. False when the file cannot be read (the
/// segments found until then are kept).
bool scan_001_segments(const std::string& path, std::vector<TOo1Segment>& segments);

/// Copies bytes first..last (inclusive) of the file into a new file, one
/// window at a time. False when either file fails.
bool copy_byte_range(const std::string& source, std::int64_t first, std::int64_t last, const std::string& destination);

/// The segment as a TIFF file: its bytes copied, a LEAD picture decoded by
/// the tool folder's LEAD decoder (through a second temporary name, removed
/// again). False when the bytes cannot be copied.
bool oo1_segment_to_tiff(const std::string& source, const TOo1Segment& segment, const std::string& tif);

/// True when the image library reads the file as a TIFF.
bool is_tiff_file(const std::string& file);

} // namespace tv
