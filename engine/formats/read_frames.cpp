// Photoshop layers and the frames of animated PNG and WebP files as the pages
// of the reading step's TIFF.
#include "engine/formats/read_frames.h"
#include "engine/formats/read_pages.h"

#include "engine/core/declare.h"
#include "engine/formats/qelread.h"
#include "engine/formats/qelread_library.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixicc.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/ixview.h"
#include "platform/cmdline.h"
#include "platform/paths.h"

#include <fstream>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

int result_of(const std::string& file) { return plat::file_exists(file) ? 0 : 1; }

/// Puts the page into `tiff`: the first page (`index` 0) makes the file, every
/// further one is inserted at `index`. Partly transparent pages keep their
/// alpha channel. A `profile` (ICC bytes) the page's file held is converted or
/// kept as one read with the page. False when nothing was written.
bool put_page(TIXBitmap& page, const std::string& tiff, int index, bool uncompressed, const std::string& profile = {})
{
    auto io = TImageIO::CreateFromBitmap(&page);
    TIOParamBlock& p = io->Params();
    if (!profile.empty()) {
        p.InputICCProfile()->LoadFromBuffer(profile.data(), std::int32_t(profile.size()));
        IXApplyInputProfile(&page, p);
    }
    keep_partial_alpha(page, p);
    if (uncompressed)
        p.SetTIFF_Compression(ioTIFF_UNCOMPRESSED);
    if (index == 0) {
        io->SaveToFile(tiff);
        return !io->Aborting() && plat::file_exists(tiff);
    }
    p.SetTIFF_ImageIndex(index);
    return io->InsertToFileTIFF(tiff) > 0;
}

std::uint32_t big_endian(const unsigned char* b)
{
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

} // namespace

std::string zero_prefix(long long n, int w)
{
    const int digits = static_cast<int>(std::to_string(n < 0 ? -n : n).size());
    const int zeros = std::min(4, w - digits);
    return zeros > 0 ? std::string(static_cast<std::size_t>(zeros), '0') : std::string();
}

bool png_is_animated(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    unsigned char head[8];
    if (!f.read(reinterpret_cast<char*>(head), 8) ||
        std::string(reinterpret_cast<char*>(head), 8) != std::string("\x89PNG\r\n\x1a\n", 8))
        return false;
    // Chunk by chunk up to the image data: the animation control comes first.
    for (;;) {
        unsigned char chunk[8];
        if (!f.read(reinterpret_cast<char*>(chunk), 8))
            return false;
        const std::string type(reinterpret_cast<char*>(chunk) + 4, 4);
        if (type == "acTL")
            return true;
        if (type == "IDAT" || type == "IEND")
            return false;
        // Length, then the CRC.
        if (!f.seekg(std::streamoff(big_endian(chunk)) + 4, std::ios::cur))
            return false;
    }
}

int TQelRead::psd_read()
{
    try {
        TImageView layers;
        TImageIO* io = layers.IO();
        io->Params().SetPSD_LoadLayers(true);
        io->LoadFromFile(s_file);
        if (io->Aborting())
            return 1;
        // Each layer at its own size; where it lay on the canvas is dropped.
        for (int i = 0; i < layers.LayersCount(); ++i) {
            TIXLayer* layer = layers.GetLayer(i);
            if (!layer || !layer->Bitmap)
                continue;
            TIXBitmap page(layer->Bitmap);
            if (page.Width() <= 0 || page.Height() <= 0)
                continue;
            if (!put_page(page, o_file, i, false) && i == 0)
                break;
        }
    } catch (const std::exception&) {
        // A damaged file ends with the pages written so far.
    }
    return result_of(o_file);
}

int TQelRead::apng_read()
{
    const std::string remembered = s_file;
    if (!plat::file_exists(apppath + "utl/apng_read.bin")) {
        library_to_tiff(s_file, o_file);
        return result_of(o_file);
    }

    // WebP animations become an animated PNG first.
    std::string webp, converted, profile;
    const std::string ext = file_ext_lower(s_file);
    if (ext == ".webp" || ext == ".webpll") {
        profile = webp_profile(s_file);  // the decoder's PNG leaves it out
        webp = temp_path() + ".webp";
        plat::copy_file(s_file, webp);
        try {
            run_batch(utl_program("webp2apng.bin") + " " + q(webp));
        } catch (const std::exception&) {
        }
        converted = plat::change_file_ext(webp, ".png");
        if (!plat::file_exists(converted)) {
            plat::delete_file(webp);
            plat::delete_file(converted);
            return 1;
        }
        s_file = converted;
    }

    // The frame splitter writes 8-bit RGBA frames: a still PNG keeps its depth
    // and its grey when the image library reads it whole.
    if (!png_is_animated(s_file)) {
        library_to_tiff(s_file, o_file, nullptr, true, profile);
    } else {
        const std::string png = temp_path() + ".png";
        const std::string base = temp_path();
        plat::copy_file(s_file, png);
        try {
            run_batch_in_folder(utl_program("apng_read.bin") + " " + q(png) + " " +
                                    q(plat::extract_file_name(base)),
                                plat::extract_file_path(base));
        } catch (const std::exception&) {
        }
        // The width of the frame numbers, found on frame 1.
        int width = 0;
        for (int w = 1; w <= 4 && width == 0; ++w)
            if (plat::file_exists(base + zero_prefix(1, w) + "1.png"))
                width = w;
        plat::delete_file(o_file);
        int written = 0;
        for (int k = 1; width > 0; ++k) {
            const std::string frame = base + zero_prefix(k, width) + std::to_string(k);
            if (!plat::file_exists(frame + ".png"))
                break;
            try {
                TIXBitmap page;
                auto io = TImageIO::CreateFromBitmap(&page);
                io->LoadFromFile(frame + ".png");
                if (!io->Aborting() && page.Width() > 0 && page.Height() > 0) {
                    if (page.HasAlphaChannel()) {
                        page.AlphaChannel()->SyncFull();
                        if (page.AlphaChannel()->Full())
                            page.RemoveAlphaChannel();
                    }
                    if (put_page(page, o_file, written, true, profile))
                        ++written;
                }
            } catch (const std::exception&) {
                // A frame that cannot be read is left out.
            }
            plat::delete_file(frame + ".png");
            plat::delete_file(frame + ".txt");
        }
        plat::delete_file(png);
    }

    if (!webp.empty()) {
        plat::delete_file(webp);
        plat::delete_file(converted);
    }
    s_file = remembered;
    return result_of(o_file);
}

} // namespace tv
