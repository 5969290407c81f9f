#pragma once
/// What the engine asks of image files through the image library's front
/// door: header facts without pixels, the detected file type, page counts.
#include <string>

namespace tv {

/// Header facts of one image file (page 1).
struct TImageInfo {
    bool known = false;        ///< the header could be read
    int file_type = 0;         ///< the library's file type number, 0 when unknown
    int width = 0, height = 0;
    int bits_per_sample = 0, samples_per_pixel = 0;
    int dpi_x = 0;
    int page_count = 0;        ///< pages or frames, as the reader reports them
    bool jpeg_compressed = false;  ///< a TIFF whose pages are JPEG-compressed
    std::string fail_text;     ///< why the header could not be read, when its reader said
};

/// Library file type numbers the engine tests for.
constexpr int kIXFileTIFF = 1;
constexpr int kIXFileGIF = 2;
constexpr int kIXFileJPEG = 3;

/// Header facts (parameters only); "not known" for an unknown or damaged file.
/// Never throws.
TImageInfo image_info_of(const std::string& path);
/// The file type by content and extension, without verifying; 0 when unknown.
int detect_file_type(const std::string& path);
/// The library reads TIFF, GIF, JPEG, PCX, BMP, ICO, PNG, Targa and PBM/PGM/PPM
/// as raster images (types 1 to 6, 8, 11 and 12).
bool is_readable_raster_type(int file_type);

} // namespace tv
