/*
 * Builds multi-page TIFFs one page at a time and counts or loads the pages of existing image
 * files. A TiffPageWriter carries the page count between calls: its byte and file variants decode
 * the input and hand it to add, which creates the file with the first page and inserts the later
 * ones. The free functions keep no state, so append_page asks the TIFF for its count on each call.
 * Failures to load or write a page come back as return values.
 */
#include "engine/formats/read_pages.h"

#include "engine/formats/qelread_library.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>

namespace tv {

// A nonzero `pages` continues a file already holding that many pages, as mag_lead_read does after
// mag_read; with 0 the first add saves a new file.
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
        // A partly transparent page moves to LZW when its own compression would drop the alpha; an
        // opaque one keeps its compression unless the writer forces LZW.
        if (lzw_ || (page.HasAlphaChannel() && !page.AlphaChannel()->Full() && !keeps_alpha))
            p.SetTIFF_Compression(ioTIFF_LZW);
        // Indexes start at 0, so the count is the next free index: with 3 pages written, the new
        // one goes in at 3. A failed page leaves the count alone, and the next page takes its
        // place.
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
        // Only a failed first page removes the file; later failures must not cost the pages
        // already there.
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

bool load_page(const std::string& file, TIXBitmap& bitmap, int index)
{
    try {
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        io->Params().SetImageIndex(index);
        io->LoadFromFileAuto(file);
        if (!io->Aborting() && bitmap.Width() > 0 && bitmap.Height() > 0)
            return true;
    } catch (const std::exception&) {
    }
    // The bitmap is the caller's, so a failed load must not leave part of a picture in it.
    bitmap.FreeImage(true);
    return false;
}

// An unreadable file counts as 1, unlike in tiff_pages_of, so append_all_pages still tries index 0
// and load_page decides.
int file_page_count(const std::string& file)
{
    try {
        TImageIO io;
        io.ParamsFromFile(file);
        const TIOParamBlock& p = io.Params();
        int count = 1;
        if (p.FileType() == ftTIFF)
            count = p.TIFF_ImageCount();
        else if (p.FileType() == ftGIF)
            count = p.GIF_ImageCount();
        return count > 1 ? count : 1;
    } catch (const std::exception&) {
        return 1;
    }
}

void keep_partial_alpha(TIXBitmap& page, TIOParamBlock& p)
{
    if (!page.HasAlphaChannel())
        return;
    page.AlphaChannel()->SyncFull();
    if (!page.AlphaChannel()->Full()) {
        p.SetBitsPerSample(8);
        p.SetSamplesPerPixel(4);
    }
}

bool append_page(TIXBitmap& page, const std::string& tiff)
{
    try {
        auto io = TImageIO::CreateFromBitmap(&page);
        TIOParamBlock& p = io->Params();
        keep_partial_alpha(page, p);
        if (!plat::file_exists(tiff)) {
            io->SaveToFile(tiff);
            return !io->Aborting() && plat::file_exists(tiff);
        }
        TImageIO counter;
        counter.ParamsFromFile(tiff);
        p.SetTIFF_ImageIndex(counter.Params().TIFF_ImageCount());
        return io->InsertToFileTIFF(tiff) > 0 && !io->Aborting();
    } catch (const std::exception&) {
        return false;
    }
}

int append_all_pages(const std::string& file, const std::string& tiff)
{
    const int pages = file_page_count(file);
    int added = 0;
    // Unreadable pages leave no gap: if the second of three fails, the third is appended right
    // after the first and the result is 2.
    for (int i = 0; i < pages; ++i) {
        TIXBitmap page;
        if (load_page(file, page, i) && append_page(page, tiff))
            ++added;
    }
    return added;
}

bool write_bytes_file(const std::string& file, const std::string& data, std::size_t from)
{
    // `from` equal to the size passes and gives empty output; anything beyond would make substr
    // throw.
    if (from > data.size())
        return false;
    return plat::write_file_bytes(file, std::string_view(data).substr(from));
}

std::size_t find_signature(const std::string& data, std::string_view what, std::size_t start)
{
    const std::size_t at = data.find(what, start);
    // At least one byte must follow the four counted from the match: in 10 bytes, a match at 5
    // passes and one at 6 does not. Later matches lie nearer the end, so the first one settles it.
    if (at == std::string::npos || at + 4 >= data.size())
        return std::string::npos;
    return at;
}

} // namespace tv
