/*
 * Tells whether a destination format can be written by looking at its writer pointer in the image
 * library's codec table, where null means no writer. Keys are compared exactly, so "jpg" or
 * ";JPG;" gives false, as does a format not listed here.
 */
#include "engine/formats/library_io.h"

#include "imaging/io/iocodecs.h"

namespace tv {

bool library_writes(const std::string& key)
{
    const TIXCodecs& c = IXCodecs();
    if (key == ";jpg;" || key == ";jpeg;")
        return c.JpegWrite != nullptr;
    if (key == ";tif;" || key == ";tiff;")
        return c.TIFFWrite != nullptr;
    if (key == ";png;")
        return c.PNGWrite != nullptr;
    if (key == ";gif;")
        return c.GIFWrite != nullptr;
    if (key == ";bmp;")
        return c.BMPWrite != nullptr;
    if (key == ";ico;")
        return c.ICOWrite != nullptr;
    if (key == ";tga;")
        return c.TGAWrite != nullptr;
    if (key == ";pcx;")
        return c.PCXWrite != nullptr;
    if (key == ";psd;")
        return c.PSDWrite != nullptr;
    if (key == ";jp2;")
        return c.J2000Write != nullptr;
    if (key == ";ppm;" || key == ";pgm;")
        return c.PXMWrite != nullptr;
    return false;
}

} // namespace tv
