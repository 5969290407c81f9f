#include "engine/formats/qelread_library.h"

#include "engine/formats/library_io.h"
#include "engine/formats/write_params.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixicc.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iocolor.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

namespace tv {

namespace {

/// Pages the library can walk one by one in the source: the pages of a TIFF,
/// the frames of a GIF or a DICOM file, the pages of a DCX, the images of an
/// icon or cursor; 1 for everything else.
int library_page_count(TImageIO& io, const std::string& source)
{
    try {
        io.ParamsFromFile(source);
    } catch (const std::exception&) {
        return 1;
    }
    const TIOParamBlock& p = io.Params();
    int count = 1;
    if (p.FileType() == ftTIFF)
        count = p.TIFF_ImageCount();
    else if (p.FileType() == ftGIF)
        count = p.GIF_ImageCount();
    else if (p.FileType() == ftDCX || p.FileType() == ftDICOM || p.FileType() == ftICO || p.FileType() == ftCUR)
        count = p.ImageCount();
    return count > 1 ? count : 1;
}

bool has_size(TIXBitmap& b) { return b.Width() > 0 && b.Height() > 0; }

/// The page goes into the TIFF with its transparency: a palette or gray page
/// with an alpha channel (a PNG palette with partly transparent entries, say)
/// is stored as RGBA, which the TIFF holds.
void keep_alpha(TImageIO& io, TIXBitmap& b)
{
    if (!b.HasAlphaChannel())
        return;
    b.AlphaChannel()->SyncFull();
    if (b.AlphaChannel()->Full())
        return;
    io.Params().SetBitsPerSample(8);
    io.Params().SetSamplesPerPixel(4);
}

/// A two-colour palette source (blue and white, say) reads as 1 bit per sample,
/// which the TIFF would store as black and white: keep its colours in an 8-bit
/// palette instead.
void keep_colours(TImageIO& io, TIXBitmap& b)
{
    TIOParamBlock& p = io.Params();
    if (p.BitsPerSample() == 1 && p.SamplesPerPixel() == 1 && !black_and_white_only(b))
        p.SetBitsPerSample(8);
}

/// The page goes into the TIFF without loss: a JPEG-compressed source would
/// otherwise be compressed again, a second lossy generation of its pixels
/// under every later conversion.
void keep_lossless(TImageIO& io)
{
    TIOParamBlock& p = io.Params();
    if (p.TIFF_Compression() == ioTIFF_JPEG || p.TIFF_Compression() == ioTIFF_OLDJPEG)
        p.SetTIFF_Compression(ioTIFF_LZW);
}

} // namespace

void prepare_tiff_page(TImageIO& io, TIXBitmap& b)
{
    keep_alpha(io, b);
    keep_colours(io, b);
    keep_lossless(io);
}

bool library_to_tiff(const std::string& source, const std::string& tiff, std::string* why, bool native,
                     const std::string& profile)
{
    try {
        TIXBitmap bitmap;
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        io->Params().IsNativePixelFormat = native;
        const int pages = library_page_count(*io, source);
        io->Params().SetImageIndex(0);
        io->LoadFromFileAuto(source);
        // Judged by the size only: a damaged file keeps what could be decoded.
        if (!has_size(bitmap)) {
            if (why)
                *why = io->FailText();
            return false;
        }
        if (!profile.empty()) {
            io->Params().InputICCProfile()->LoadFromBuffer(profile.data(), std::int32_t(profile.size()));
            IXApplyInputProfile(&bitmap, io->Params());
        }
        prepare_tiff_page(*io, bitmap);
        io->SaveToFile(tiff);
        if (io->Aborting() || !plat::file_exists(tiff))
            return false;
        // Every further page joins the same file, in order. A page that cannot
        // be read or added ends the file there: the pages before it stand.
        for (int i = 1; i < pages; ++i) {
            io->Params().SetImageIndex(i);
            io->LoadFromFileAuto(source);
            if (!has_size(bitmap))
                break;
            io->Params().SetTIFF_ImageIndex(i);
            prepare_tiff_page(*io, bitmap);
            if (io->InsertToFileTIFF(tiff) <= 0)
                break;
        }
        return true;
    } catch (const std::exception&) {
        // A failed first save leaves no file; a later failure keeps the pages
        // already in it.
        return plat::file_exists(tiff);
    }
}

TIXDecodeEnd own_decoder_to_tiff(const std::string& source, const std::string& tiff,
                                 TIXDecodeEnd (*decode)(std::string_view, TIXBitmap&, std::string&),
                                 std::string& why)
{
    // The decoders hold the whole text; a larger one is left to the outside readers.
    constexpr std::int64_t kMaxText = std::int64_t(256) << 20;
    if (plat::file_size_of(source) > kMaxText) {
        why = "too large for the own reader";
        return TIXDecodeEnd::Unsupported;
    }
    const std::optional<std::string> text = plat::read_file_bytes(source);
    if (!text) {
        why = "the file cannot be read";
        return TIXDecodeEnd::Damaged;
    }
    try {
        TIXBitmap bitmap;
        const TIXDecodeEnd end = decode(*text, bitmap, why);
        if (end != TIXDecodeEnd::Done)
            return end;
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        const bool bilevel = bitmap.PixelFormat() == ix1g;
        io->Params().SetBitsPerSample(bilevel ? 1 : 8);
        io->Params().SetSamplesPerPixel(bilevel ? 1 : 3);
        prepare_tiff_page(*io, bitmap);
        io->SaveToFile(tiff);
        if (!io->Aborting() && plat::file_exists(tiff))
            return TIXDecodeEnd::Done;
    } catch (const std::exception&) {
        // Nothing of a failed save stays.
    }
    plat::delete_file(tiff);
    why = "the image could not be handed on";
    return TIXDecodeEnd::Unsupported;
}

/// The ICC profile a WebP file carries in its ICCP chunk; empty when it has none.
std::string webp_profile(const std::string& file)
{
    constexpr std::uint32_t kMaxProfile = 8u << 20;
    std::ifstream in(file, std::ios::binary);
    char head[12] = {};
    if (!in.read(head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0)
        return {};
    char chunk[8] = {};
    while (in.read(chunk, 8)) {
        const auto* b = reinterpret_cast<const unsigned char*>(chunk + 4);
        const std::uint32_t size = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
        if (std::memcmp(chunk, "ICCP", 4) == 0) {
            if (size == 0 || size > kMaxProfile)
                return {};
            std::string profile(size, '\0');
            return in.read(profile.data(), size) ? profile : std::string();
        }
        // The profile comes before the image data: nothing to find behind it.
        if (std::memcmp(chunk, "VP8 ", 4) == 0 || std::memcmp(chunk, "VP8L", 4) == 0 ||
            std::memcmp(chunk, "ANIM", 4) == 0)
            return {};
        in.seekg(std::streamoff(size) + (size & 1), std::ios::cur);
    }
    return {};
}

bool is_deep_tiff(const std::string& path)
{
    try {
        TImageIO io;
        io.ParamsFromFile(path);
        return io.Params().BitsPerSample() * io.Params().SamplesPerPixel() >= 48;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tv
