#include "engine/formats/qelread_library.h"

#include "engine/formats/library_io.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"

namespace tv {

bool library_to_tiff(const std::string& source, const std::string& tiff)
{
    try {
        ensure_image_library();
        TIXBitmap bitmap;
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        io->LoadFromFileAuto(source);
        // Judged by the size only: a damaged file keeps what could be decoded.
        if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
            return false;
        io->SaveToFile(tiff);
        return !io->Aborting() && plat::file_exists(tiff);
    } catch (const std::exception&) {
        return false;
    }
}

bool is_deep_tiff(const std::string& path)
{
    try {
        ensure_image_library();
        TImageIO io;
        io.ParamsFromFile(path);
        return io.Params().BitsPerSample() * io.Params().SamplesPerPixel() >= 48;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tv
