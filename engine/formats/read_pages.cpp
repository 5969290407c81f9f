#include "engine/formats/read_pages.h"

#include "engine/formats/qelread_library.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"

#include <algorithm>

namespace tv {

TiffPageWriter::TiffPageWriter(std::string out, int pages, bool lzw)
    : out_(std::move(out)), pages_(pages), lzw_(lzw)
{
}

bool TiffPageWriter::add(TImageIO& io, TIXBitmap& page)
{
    if (page.Width() <= 0 || page.Height() <= 0)
        return false;
    try {
        io.SetAborting(false);
        prepare_tiff_page(io, page);
        TIOParamBlock& p = io.Params();
        // The TIFF keeps transparency only beside these compressions.
        const TIOTIFFCompression c = p.TIFF_Compression();
        const bool keeps_alpha = c == ioTIFF_UNCOMPRESSED || c == ioTIFF_LZW || c == ioTIFF_PACKBITS;
        if (lzw_ || (page.HasAlphaChannel() && !page.AlphaChannel()->Full() && !keeps_alpha))
            p.SetTIFF_Compression(ioTIFF_LZW);
        if (pages_ > 0) {
            io.Params().SetTIFF_ImageIndex(pages_);
            if (io.InsertToFileTIFF(out_) <= 0 || io.Aborting())
                return false;
        } else {
            io.SaveToFile(out_);
            if (io.Aborting() || !plat::file_exists(out_)) {
                plat::delete_file(out_);
                return false;
            }
        }
    } catch (const std::exception&) {
        if (pages_ == 0)
            plat::delete_file(out_);
        return false;
    }
    ++pages_;
    return true;
}

bool TiffPageWriter::add_bytes(const void* data, std::int64_t size)
{
    try {
        TIXBitmap page;
        auto io = TImageIO::CreateFromBitmap(&page);
        io->LoadFromBuffer(data, size);
        if (io->Aborting())
            return false;
        return add(*io, page);
    } catch (const std::exception&) {
        return false;
    }
}

bool TiffPageWriter::add_file(const std::string& image)
{
    try {
        TIXBitmap page;
        auto io = TImageIO::CreateFromBitmap(&page);
        io->LoadFromFileAuto(image);
        if (io->Aborting())
            return false;
        return add(*io, page);
    } catch (const std::exception&) {
        return false;
    }
}

int tiff_pages_of(const std::string& file)
{
    if (!plat::file_exists(file))
        return 0;
    try {
        TImageIO io;
        io.ParamsFromFile(file);
        if (io.Aborting())
            return 0;
        return std::max(1, static_cast<int>(io.Params().TIFF_ImageCount()));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace tv
