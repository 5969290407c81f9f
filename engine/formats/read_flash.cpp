// Flash movies: their embedded JPEG and PNG bitmaps, or their rendered
// frames, as pages.
#include "engine/formats/read_flash.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdefs.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <sstream>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

// 0 stands for success here, 1 for failure, as the readers return them.
int result_of(const std::string& file) { return plat::file_exists(file) ? 0 : 1; }

// An empty string is refused, and so is a range such as "3-5".
bool all_digits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

/// The identifiers of one object line.
void add_items(const std::string& line, const std::string& option,
               std::vector<std::pair<std::string, std::string>>& items)
{
    // The identifiers follow the first closing bracket: "ID(s) 5, 7" with the option "-j" adds
    // ("-j", "5") and ("-j", "7"). A line without a bracket, such as the empty one used when the
    // listing has no such objects, adds nothing.
    const std::size_t paren = line.find(')');
    if (paren == std::string::npos)
        return;
    std::string rest = line.substr(paren + 1);
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' '))
        rest.pop_back();
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = rest.find(", ", from);
        const std::string id = rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (all_digits(id))
            items.emplace_back(option, id);
        if (comma == std::string::npos)
            break;
        from = comma + 2;
    }
}

TColor background_of(const TMainSettings* s)
{
    // Without settings the background is colour 0, which is black.
    if (!s)
        return 0;
    return IXRGBToColor(IXMakeRGB(s->transp_red, s->transp_green, s->transp_blue));
}

/// Merges the image's transparency over the colour and puts it into `tiff`
/// as page `index` (0 makes the file).
bool put_page(TIXBitmap& page, const std::string& tiff, int index, TColor background)
{
    if (page.HasAlphaChannel())
        page.RemoveAlphaChannel(true, background);
    auto io = TImageIO::CreateFromBitmap(&page);
    if (index == 0) {
        io->SaveToFile(tiff);
        return !io->Aborting() && plat::file_exists(tiff);
    }
    // The index has to be the number of pages already in the file for the new page to land at the
    // end.
    io->Params().SetTIFF_ImageIndex(index);
    return io->InsertToFileTIFF(tiff) > 0;
}

// Detection is for extracted objects, whose temporary names have no extension; the rendered frames
// are named ".png" or ".bmp" and are loaded without it.
bool load(TIXBitmap& page, const std::string& file, bool detect)
{
    try {
        auto io = TImageIO::CreateFromBitmap(&page);
        if (detect)
            io->LoadFromFileAuto(file);
        else
            io->LoadFromFile(file);
        return !io->Aborting() && page.Width() > 0 && page.Height() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Matches the lines by their start, including the leading blank. If a kind is listed twice the
// later line counts, and JPEG items come before PNG items whatever their order in the listing,
// which fixes the page order.
std::vector<std::pair<std::string, std::string>> swf_object_items(const std::string& listing)
{
    std::string jpeg, png;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(" [-j]", 0) == 0)
            jpeg = line;
        else if (line.rfind(" [-p]", 0) == 0)
            png = line;
    }
    std::vector<std::pair<std::string, std::string>> items;
    add_items(jpeg, "-j", items);
    add_items(png, "-p", items);
    return items;
}

// With "extract" the embedded bitmaps become the pages; without it, or when that gave no file, the
// movie's frames are rendered instead. The tools' results are judged by the files they leave, so
// their exceptions are swallowed.
int TQelRead::swf_read(bool extract)
{
    const TColor background = background_of(pSettings);
    if (extract) {
        const std::string listing_file = temp_path() + ".txt";
        std::string listing;
        try {
            run_batch(utl_program("swf_extract.bin") + " " + q(s_file) + " > " + q(listing_file));
            // An unreadable listing becomes an empty one, which yields no items and leads on to
            // rendering.
            listing = plat::read_file_bytes(listing_file).value_or("");
        } catch (const std::exception&) {
        }
        plat::delete_file(listing_file);
        // Counts pages that were really added, not objects tried, so a failed object leaves no gap
        // in the page numbers.
        int written = 0;
        for (const auto& [option, id] : swf_object_items(listing)) {
            const std::string object = temp_path();
            try {
                run_batch(utl_program("swf_extract.bin") + " -o " + q(object) + " " + option + " " + q(id) + " " +
                          q(s_file));
            } catch (const std::exception&) {
            }
            if (!plat::file_exists(object))
                continue;
            if (plat::file_size_of(object) == 0) {
                // An object the extractor cannot write: the plain extractor
                // takes the whole movie instead.
                plat::delete_file(object);
                // Pages gathered so far are dropped, since the plain extractor writes the whole
                // output itself.
                plat::delete_file(o_file);
                try {
                    run_batch(utl_program("png_extract.bin") + " " + q(s_file) + " " + q(o_file));
                } catch (const std::exception&) {
                }
                return result_of(o_file);
            }
            TIXBitmap page;
            if (load(page, object, true) && put_page(page, o_file, written, background))
                ++written;
            plat::delete_file(object);
        }
    }

    // The file test covers a movie without usable bitmaps.
    if (!extract || !plat::file_exists(o_file)) {
        const int zoom = pSettings ? pSettings->vector_zoom : 100;
        // The number of frames is not known beforehand; the loop ends when a frame is not written
        // or cannot be loaded.
        for (int k = 1;; ++k) {
            const std::string frame = temp_path() + ".png";
            const std::string frame_arg = " -o " + q(frame) + " -p " + std::to_string(k);
            try {
                // This first rendering shows whether frame k exists and gives the size from which
                // the zoom is worked out: 550 x 400 at zoom 150 becomes 825 x 600, with fractions
                // cut off.
                run_batch(utl_program("swf_read.bin") + " " + q(s_file) + frame_arg + " -r 72");
            } catch (const std::exception&) {
            }
            if (!plat::file_exists(frame))
                break;
            TIXBitmap page;
            if (!load(page, frame, false)) {
                plat::delete_file(frame);
                break;
            }
            // Made opaque over white at once, because this page is the one stored if no better
            // rendering follows.
            page.RemoveAlphaChannel(true, clWhite);
            page.SetPixelFormat(ix24RGB);
            const int w = page.Width(), h = page.Height();
            const std::string bmp = temp_path() + ".bmp";
            try {
                // This renderer counts frames from 0, the other from 1, hence k - 1.
                run_batch(utl_program("sc/new_swf_read.bin") + " " + q(s_file) + " " + q(bmp) + " " +
                          std::to_string(w * zoom / 100) + " " + std::to_string(zoom * h / 100) + " " +
                          std::to_string(k - 1));
                if (plat::file_exists(bmp)) {
                    load(page, bmp, false);
                } else if (zoom != 100) {
                    // The first frame must go before the second run under the same name, or its
                    // presence would hide that the run failed.
                    plat::delete_file(frame);
                    run_batch(utl_program("swf_read.bin") + " " + q(s_file) + frame_arg + " -X " +
                              std::to_string(zoom * w / 100) + " -Y " + std::to_string(zoom * h / 100));
                    if (plat::file_exists(frame))
                        load(page, frame, false);
                }
            } catch (const std::exception&) {
            }
            plat::delete_file(bmp);
            put_page(page, o_file, k - 1, background);
            plat::delete_file(frame);
        }
    }
    return result_of(o_file);
}

// Unpacks the source as an archive and hands the movie inside to the PNG extractor, which writes
// the output.
int TQelRead::png_swf_extract_from_zip()
{
    const std::string folder = temp_path();
    try {
        run_batch(utl_program("7za.bin") + " x -y " + q(s_file) + " -o" + q(folder));
    } catch (const std::exception&) {
    }
    // For a source named "show.exe" the movie expected in the folder is "show~.swf". If it is not
    // there, the source itself goes to the extractor.
    std::string movie = with_backslash(folder) +
                        plat::change_file_ext(plat::extract_file_name(s_file), "") + "~.swf";
    if (!plat::file_exists(movie))
        movie = s_file;
    try {
        run_batch(utl_program("png_extract.bin") + " " + q(movie) + " " + q(o_file));
    } catch (const std::exception&) {
    }
    // The movie may lie in this folder, so it is removed after the extractor has run.
    delete_tree(folder);
    return result_of(o_file);
}

} // namespace tv
