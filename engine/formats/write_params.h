#pragma once
/// Pixel work of the image-library writers: colour-depth choice, colour-keyed
/// transparency, the nearest image colour and the icon bit count.
#include "imaging/container/ixbitmap.h"
#include "imaging/io/ioparams.h"

namespace tv {

/// Bits per sample and samples per pixel of a written page.
struct TPageDepth {
    int bits_per_sample = 8;
    int samples_per_pixel = 3;
};

/// The least depth that holds `colours` distinct colours: a palette up to 256
/// colours (1 to 8 bits), true colour above.
TPageDepth optimum_depth(int colours);
/// Distinct colours of the page (alpha not counted).
int count_colours(TIXBitmap& page);
/// True when every pixel is pure black or pure white (a 1-bit page always is).
bool black_and_white_only(TIXBitmap& page);
/// Bit count of an icon image from the written depth; a 24-bit page with an
/// alpha channel is written with 32 bits.
int ico_bit_count(int bits_per_sample, int samples_per_pixel, bool has_alpha);
/// Makes the page 24-bit and gives it an alpha channel keyed on `key`: the key
/// colour becomes fully transparent, colours near it partly transparent.
void key_colour_alpha(TIXBitmap& page, TRGB key);
/// The colour of the pixel nearest to `target` by the sum of the channel
/// differences; columns left to right, each top to bottom, the first wins.
TRGB nearest_pixel_colour(TIXBitmap& page, TRGB target);
/// The page's bottom-left pixel.
TRGB bottom_left_colour(TIXBitmap& page);
/// True when the page has an alpha channel and every alpha value is 255.
bool alpha_all_opaque(TIXBitmap& page);
/// JPEG colour space of the [JPG] Color_space option (1 CMYK, 2 RGB, 3 YCbCrK,
/// 4 grey, anything else YCbCr).
TIOJPEGColorspace jpeg_colour_space(int option);

} // namespace tv
