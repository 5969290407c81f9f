// Formats that hold an ordinary image stream in a wrapper the image library
// does not know: the stream is found or repaired and the library decodes it.
#include "engine/formats/read_embedded.h"

#include "engine/core/declare.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_pages.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tv
{

namespace
{

std::string q(const std::string& path)
{
    return plat::quote_argument(path);
}

/// Saves the image to the TIFF with the given compression.
bool save_tiff(TIXBitmap& image, const std::string& tiff, TIOTIFFCompression compression)
{
    try {
        auto io = TImageIO::CreateFromBitmap(&image);
        io->Params().SetTIFF_Compression(compression);
        io->SaveToFile(tiff);
        // A save can stop without throwing, so the abort flag is tested along with the file.
        return !io->Aborting() && plat::file_exists(tiff);
    } catch (const std::exception&) {
        return false;
    }
}

/// The camera readers' result: a TIFF of a few hundred bytes holds no picture.
int camera_result(const std::string& tiff)
{
    if (plat::file_size_of(tiff) > 300)
        return TQelRead::kOk;
    plat::delete_file(tiff);
    return TQelRead::kFailed;
}

} // namespace

// Tags are an extra: a failure of the tool is swallowed and the picture already written stays.
void copy_camera_tags(const std::string& source, const std::string& tiff)
{
    try {
        // The date argument is quoted because a bare "<" would be read as a redirection on a
        // command line.
        run_and_wait_stoppable(utl_program("exiftool.exe") + " -TagsFromFile " + q(source) + " -all:all " +
                               q("-createdate<datetimeoriginal") + " " + q(tiff) + " -overwrite_original");
    } catch (const std::exception&) {
    }
    const std::string left = tiff + "_exiftool_tmp";
    if (plat::file_exists(left)) {
        plat::copy_file(left, tiff);
        plat::delete_file(left);
    }
}

// Holds the image being built in "joined" and writes it out when the page width changes. The
// return value only tells whether the output exists, so the caller must remove an older file
// first.
bool join_strips(const std::string& strips, const std::string& out)
{
    const int pages = file_page_count(strips);
    TIXBitmap joined;
    // -1 means that no page has been taken yet, so nothing is waiting to be written.
    int previous = -1;
    for (int i = 0; i < pages; ++i) {
        TIXBitmap page;
        // An unreadable strip is left out without ending the image; the next strip of the same
        // width still joins it.
        if (!load_page(strips, page, i))
            continue;
        if (page.Width() == previous) {
            // A 100 x 20 image and a next strip of 100 x 30 make 100 x 50: the new strip fills
            // rows 0 to 29 and the earlier image moves to rows 30 to 49. Both are brought to the
            // 24-bit format of the target before copying.
            TIXBitmap taller(page.Width(), joined.Height() + page.Height(), ix24RGB);
            if (page.PixelFormat() != ix24RGB)
                page.SetPixelFormat(ix24RGB);
            if (joined.PixelFormat() != ix24RGB)
                joined.SetPixelFormat(ix24RGB);
            page.CopyRectTo(&taller, 0, 0, 0, 0, page.Width(), page.Height());
            joined.CopyRectTo(&taller, 0, 0, 0, page.Height(), joined.Width(), joined.Height());
            joined.Assign(&taller);
        } else {
            if (previous >= 0)
                append_page(joined, out);
            joined.Assign(&page);
        }
        previous = page.Width();
    }
    // The loop writes an image when another width follows, so the last one has to be written here.
    if (previous >= 0)
        append_page(joined, out);
    return plat::file_exists(out);
}

// Signatures at 100, 900, 2500 and 4000 give 2500; with just 100 and 900 the answer is 900. A
// signature with no byte after it is not counted.
std::size_t tiff_cut_position(const std::string& data)
{
    std::size_t found = std::string::npos;
    for (std::size_t at = data.find("II*"); at != std::string::npos && at + 4 <= data.size();
         at = data.find("II*", at + 1)) {
        found = at;
        if (at >= 2000)
            break;
    }
    return found;
}

// Tries the data after each "mdat" mark as a JPEG until one loads and is saved. A mark may turn up
// by chance or hold other data, so a failed attempt just moves on to the next.
int TQelRead::cr3_read()
{
    try {
        const auto bytes = plat::read_file_bytes(s_file);
        if (!bytes)
            return kFailed;
        for (std::size_t p = find_signature(*bytes, "mdat"); p != std::string::npos;
             p = find_signature(*bytes, "mdat", p + 1)) {
            const std::string jpg = temp_path() + ".jpg";
            TIXBitmap image;
            // The 12 skips the four letters of the mark and the eight bytes behind them.
            const bool loaded = write_bytes_file(jpg, *bytes, p + 12) && load_page(jpg, image);
            plat::delete_file(jpg);
            // A picture one pixel wide or high is not accepted as the photo.
            if (loaded && image.Width() > 1 && image.Height() > 1 &&
                save_tiff(image, o_file, ioTIFF_UNCOMPRESSED))
                break;
        }
        if (plat::file_exists(o_file))
            copy_camera_tags(s_file, o_file);
    } catch (const std::exception&) {
    }
    return camera_result(o_file);
}

// Puts a JPEG opening over the first 12 bytes and lets the library decode the result. The
// replacement has the same length, so everything behind it keeps its offset.
int TQelRead::pentax_read()
{
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    static const std::string kHead("\xFF\xD8\xFF\xE1\x00\xF8\x45\x78\x69\x66\x00\x00", 12);
    const std::string jpg = temp_path() + ".jpg";
    try {
        auto bytes = plat::read_file_bytes(s_file);
        if (bytes && bytes->size() > kHead.size()) {
            bytes->replace(0, kHead.size(), kHead);
            TIXBitmap image;
            if (plat::write_file_bytes(jpg, *bytes) && load_page(jpg, image))
                save_tiff(image, o_file, ioTIFF_UNCOMPRESSED);
        }
        plat::delete_file(jpg);
        if (plat::file_exists(o_file))
            copy_camera_tags(s_file, o_file);
    } catch (const std::exception&) {
        // The deletion in the try block is skipped when something throws before it, so it is
        // repeated here.
        plat::delete_file(jpg);
    }
    return camera_result(o_file);
}

// Looks for PNG signatures and saves the first one that decodes; later pictures in the file are
// not read.
int TQelRead::new_dat_read()
{
    try {
        const auto bytes = plat::read_file_bytes(s_file);
        if (!bytes)
            return kFailed;
        static const std::string kPng("\x89PNG", 4);
        for (std::size_t p = find_signature(*bytes, kPng); p != std::string::npos;
             p = find_signature(*bytes, kPng, p + 1)) {
            const std::string png = temp_path() + ".png";
            TIXBitmap image;
            const bool loaded = write_bytes_file(png, *bytes, p) && load_page(png, image);
            plat::delete_file(png);
            if (loaded && save_tiff(image, o_file, ioTIFF_LZW))
                break;
        }
    } catch (const std::exception&) {
    }
    return plat::file_exists(o_file) ? kOk : kFailed;
}

int TQelRead::new_upi_read()
{
    const std::string bmp = temp_path() + ".bmp";
    try {
        auto bytes = plat::read_file_bytes(s_file);
        if (bytes && bytes->size() >= 2) {
            // Only the two signature bytes change, so this works for files that are otherwise laid
            // out as a BMP.
            bytes->replace(0, 2, "BM");
            TIXBitmap image;
            if (plat::write_file_bytes(bmp, *bytes) && load_page(bmp, image))
                save_tiff(image, o_file, ioTIFF_LZW);
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(bmp);
    return plat::file_exists(o_file) ? kOk : kFailed;
}

int TQelRead::cbm_read()
{
    const std::string bmp = temp_path() + ".bmp";
    try {
        // Unpacking leaves a temporary BMP; if none appears, nothing is added to the output.
        cbm_unpack(s_file, bmp);
        TIXBitmap image;
        if (plat::file_exists(bmp) && load_page(bmp, image))
            append_page(image, o_file);
    } catch (const std::exception&) {
    }
    plat::delete_file(bmp);
    return plat::file_exists(o_file) ? kOk : kFailed;
}

// Unpacks the source as an archive, cuts the TIFF out of its "contents" entry and adds that
// picture to the output.
int TQelRead::new_php_read()
{
    const std::string folder = temp_path();
    const std::string tif = temp_path() + ".tif";
    try {
        run_batch(utl_program("7za.bin") + " x -y " + q(s_file) + " -o" + q(folder));
        for (const std::string& name : plat::list_folder(folder)) {
            const std::string path = folder + "/" + name;
            if (!plat::file_exists(path) || plat::lower_ascii(name) != "contents")
                continue;
            const auto bytes = plat::read_file_bytes(path);
            const std::size_t at = bytes ? tiff_cut_position(*bytes) : std::string::npos;
            TIXBitmap image;
            if (at != std::string::npos && write_bytes_file(tif, *bytes, at) && load_page(tif, image))
                append_page(image, o_file);
            // The first "contents" entry settles the matter, whether or not it gave a picture.
            break;
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(tif);
    delete_tree(folder);
    return plat::file_exists(o_file) ? kOk : kFailed;
}

// Lets webshots write the strips as pages of the output file, then replaces that file with the
// joined images.
int TQelRead::xif_read()
{
    const int shots = webshots();
    if (shots != kOk)
        return shots;
    const std::string strips = temp_path() + ".tif";
    try {
        plat::copy_file(o_file, strips);
        // The output has to go before joining: join_strips adds pages to it and takes its
        // existence as success. If joining fails, the result is therefore a failure, not the loose
        // strips.
        plat::delete_file(o_file);
        join_strips(strips, o_file);
    } catch (const std::exception&) {
    }
    plat::delete_file(strips);
    return plat::file_exists(o_file) ? kOk : kFailed;
}

} // namespace tv
