#pragma once
/// Page handling the byte-level and archive readers share: loading a file
/// into a bitmap and building the output TIFF page by page.
#include <string>

class TIXBitmap;
class TImageIO;

namespace tv
{

/// Loads one page of an image file with content detection. False (and an
/// empty bitmap) when nothing with a size came out; never throws.
bool load_page(const std::string& file, TIXBitmap& bitmap, int index = 0);

/// Pages the library walks in the file: TIFF pages, GIF frames, else 1.
int file_page_count(const std::string& file);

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
