#pragma once
/// Building a reader's output TIFF page by page: the first page makes the
/// file, each later one is appended after the pages already there.
#include <cstdint>
#include <string>

class TIXBitmap;
class TImageIO;

namespace tv {

class TiffPageWriter {
public:
    /// Pages go to `out`; `pages` counts those already in it (0: the next
    /// page creates the file). `lzw` compresses every page written.
    explicit TiffPageWriter(std::string out, int pages = 0, bool lzw = false);

    /// Writes the page that `io` holds in `page` (loaded by `io`, so its
    /// parameters describe it). False when it could not be written; the
    /// pages before it stand.
    bool add(TImageIO& io, TIXBitmap& page);
    /// Loads an image held in memory (content detection) and adds it. False
    /// when it does not decode or cannot be written.
    bool add_bytes(const void* data, std::int64_t size);
    /// Loads an image file (content detection) and adds it.
    bool add_file(const std::string& image);

    int pages() const { return pages_; }

private:
    std::string out_;
    int pages_;
    bool lzw_;
};

/// Pages of a TIFF file: 0 when it is missing or unreadable, else at least 1.
int tiff_pages_of(const std::string& file);

} // namespace tv
