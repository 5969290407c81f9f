#pragma once
/// Page handling the readers share: loading a file into a bitmap, and
/// building the output TIFF page by page (the first page makes the file,
/// each later one is appended after the pages already there).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TIXBitmap;
class TImageIO;
class TIOParamBlock;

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

/// Loads one page of an image file with content detection. False (and an
/// empty bitmap) when nothing with a size came out; never throws.
bool load_page(const std::string& file, TIXBitmap& bitmap, int index = 0);

/// Pages the library walks in the file: TIFF pages, GIF frames, else 1.
int file_page_count(const std::string& file);

/// A partly transparent page is written with its alpha: four 8-bit samples.
void keep_partial_alpha(TIXBitmap& page, TIOParamBlock& params);

/// Saves the page as `tiff` when that file does not exist yet, else adds it
/// as the file's last page. The page's alpha goes with it. True when written.
bool append_page(TIXBitmap& page, const std::string& tiff);

/// Every page of `file`, in order, appended to `tiff`; the number added.
int append_all_pages(const std::string& file, const std::string& tiff);

/// Writes the bytes of `data` into a new file; false when it cannot.
bool write_bytes_file(const std::string& file, const std::string& data, std::size_t from = 0);

/// The first occurrence of `what` at a position p with p + 4 below the size
/// (the readers scan that far), from `start` on; npos when none.
std::size_t find_signature(const std::string& data, std::string_view what, std::size_t start = 0);

} // namespace tv
