// Multi-page TIFF assembly (DWF raster sheets, RTF pictures, pages added by
// an outside tool) and the small raster writers the library lacks in the
// needed form: plain and raw PPM and PGM, SWF through an outside tool.
#include "engine/core/declare.h"
#include "engine/core/text_lines.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cmath>
#include <fstream>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

/// Adds the embedded TIFF of a sheet as page `page` (from 1) of the
/// destination; true when a page was added.
bool add_sheet_page(const std::string& w2d, const std::string& destination, int page)
{
    const auto data = plat::read_file_bytes(w2d);
    if (!data)
        return false;
    // The TIFF is found by its little-endian header. The length 4 is given because the header
    // contains a zero byte, at which a plain literal would end. Offsets inside a TIFF count from
    // its header, so the copy must start exactly there; whatever follows the image in the sheet is
    // copied along.
    const size_t at = data->find(std::string_view("II*\0", 4));
    if (at == std::string::npos || at + 4 >= data->size())
        return false;
    const std::string tif = temp_path() + ".tif";
    if (!plat::write_file_bytes(tif, std::string_view(*data).substr(at)))
        return false;
    bool added = false;
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->LoadFromFile(tif);
        if (!io->Aborting() && !bmp.IsEmpty()) {
            // Page 1 starts the destination afresh; later pages are inserted at the index counted
            // from 0, so page 3 goes in at index 2.
            if (page <= 1) {
                io->SaveToFile(destination);
                added = !io->Aborting() && plat::file_exists(destination);
            } else {
                io->Params().SetImageIndex(page - 1);
                added = io->InsertToFileTIFF(destination) > 0 && !io->Aborting();
            }
        }
    } catch (...) {
    }
    // Stands after the catch so the temporary file goes on failure too.
    plat::delete_file(tif);
    return added;
}

/// The 24-bit pixels of the bitmap, a converted copy when it is not 24-bit.
TIXBitmap& rgb_of(TIXBitmap& bitmap, TIXBitmap& copy)
{
    if (bitmap.PixelFormat() == ix24RGB)
        return bitmap;
    copy.Assign(&bitmap);
    copy.SetPixelFormat(ix24RGB);
    return copy;
}

/// Header and samples of a PPM (three samples) or PGM (one, from `gray`).
template <class Gray>
bool write_pnm(TIXBitmap& bitmap, const std::string& path, int mode, bool colour, Gray gray)
{
    if (mode != 0 && mode != 1)
        return false;
    try {
        TIXBitmap copy;
        TIXBitmap& b = rgb_of(bitmap, copy);
        const int w = b.Width(), h = b.Height();
        // The digit names the format to the reader: P2 and P3 are plain grey and colour, P5 and P6
        // the raw forms.
        const char digit = colour ? (mode == 0 ? '3' : '6') : (mode == 0 ? '2' : '5');
        const std::string header = std::string("P") + digit + "\n" + std::to_string(w) + " " + std::to_string(h) +
                                   "\n255\n";
        std::string data;
        // A plain sample takes at most four characters, three digits and a separator: 10 by 10
        // pixels in colour reserve 10 * 10 * 3 * 4 = 1200 bytes.
        data.reserve(static_cast<size_t>(w) * h * (colour ? 3 : 1) * (mode == 0 ? 4 : 1));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = b.ScanLine(y);
            for (int x = 0; x < w; ++x) {
                // The rows hold blue, green, red, while the file wants red first, so the order is
                // turned round here.
                const std::uint8_t bl = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
                std::uint8_t s[3] = {r, g, bl};
                int n = 3;
                if (!colour) {
                    s[0] = gray(r, g, bl);
                    n = 1;
                }
                for (int k = 0; k < n; ++k) {
                    if (mode == 1) {
                        data += static_cast<char>(s[k]);
                    } else {
                        data += std::to_string(s[k]);
                        // The last sample of a row ends the line, all others are followed by a
                        // blank.
                        data += (x == w - 1 && k == n - 1) ? '\n' : ' ';
                    }
                }
            }
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        // Closing before the test makes a failed flush, such as on a full disk, show in the stream
        // state; an incomplete file is then removed.
        out.close();
        if (!out) {
            plat::delete_file(path);
            return true;
        }
        return false;
    } catch (...) {
        plat::delete_file(path);
        return true;
    }
}

} // namespace

void add_to_tiff(const std::string& first, const std::string& second)
{
    run_and_wait_stoppable(utl_program("addtotif.exe") + " " + q(first) + " " + q(second));
}

// True means that no destination exists afterwards. The sheets are unpacked into a temporary
// folder and their rasters collected page by page, in the order list_folder gives the names.
bool dwf2tif(const std::string& dwf, const std::string& destination)
{
    const std::string folder = temp_path();
    try {
        // The "e" command unpacks without the archive's folders, so all sheets lie directly in one
        // folder and one listing finds them; "-y" keeps the tool from waiting for an answer.
        run_batch(utl_program("7za.bin") + " e -y " + q(dwf) + " -o" + q(folder));
        if (plat::directory_exists(folder)) {
            const std::string base = plat::with_slash(folder);
            // Only sheets that carry a raster take a page number, so the
            // pages after a vector-only sheet still have a file to go into.
            int page = 0;
            for (const std::string& name : plat::list_folder(folder))
                if (plat::lower_ascii(file_ext(name)) == ".w2d" && plat::file_exists(base + name) &&
                    add_sheet_page(base + name, destination, page + 1))
                    ++page;
        }
    } catch (...) {
    }
    delete_tree(folder);
    return !plat::file_exists(destination);
}

int w2d_tiff_to_page(const std::string& w2d, const std::string& destination, int page)
{
    add_sheet_page(w2d, destination, page);
    return plat::file_exists(destination) ? 0 : 1;
}

// Works in two passes: first each picture's hex lines are collected and turned into a temporary
// TIFF by the outside tool, then those files are joined in their order in the text. A picture
// whose end line never comes is left out.
int rtf_wmf2tif(const std::string& rtf, const std::string& destination, int scale)
{
    std::vector<std::string> pages;
    try {
        TTextLines t;
        if (!t.load(rtf))
            return 1;
        bool open = false;
        int wpx = 0, hpx = 0;
        TTextLines hex;
        const auto to_px = [&](const std::string& text) {
            int twips = 0;
            // There are 1440 twips to the inch and 96 pixels, and scale is a percentage: 2880
            // twips are 192 pixels at 100 and 96 at 50. Text that is not a plain number counts as
            // 100 twips, 7 pixels at full scale.
            if (!str_to_int_strict(plat::trim(text), twips))
                twips = 100;
            return static_cast<int>(std::lround(twips / 1440.0 * 96.0 * scale / 100.0));
        };
        for (size_t i = 0; i < t.lines.size(); ++i) {
            const std::string& l = t.lines[i];
            if (!open && l.find("\\picwgoal") != std::string::npos && l.find("\\wmetafile") != std::string::npos) {
                const std::string s = plat::trim(l);
                const std::string from = s.substr(s.find("\\picwgoal"));
                const size_t hg = from.find("\\pichgoal");
                // Both keywords are 9 characters long, and the width is what stands between them:
                // "\picwgoal2880\pichgoal1440" gives "2880" and "1440". The height is looked for
                // only after the width.
                wpx = to_px(from.substr(9, hg == std::string::npos ? std::string::npos : hg - 9));
                hpx = to_px(hg == std::string::npos ? std::string() : from.substr(hg + 9));
                hex.lines.clear();
                if (i + 1 < t.lines.size())
                    hex.lines.push_back(t.lines[++i]);
                open = true;
                continue;
            }
            // Only a line that is exactly this closes a picture; outside a picture it is ignored.
            if (l == "}\\par") {
                if (!open)
                    continue;
                open = false;
                const std::string txt = temp_path() + ".txt";
                const std::string wmf = temp_path() + ".wmf";
                const std::string page = temp_path() + ".tif";
                hex.save(txt);
                hex_lines_to_file(txt, wmf);
                plat::delete_file(txt);
                run_batch(utl_program("wmf_read.bin") + " " + q(wmf) + " " + q(page) + " " + std::to_string(wpx) +
                          " " + std::to_string(hpx));
                plat::delete_file(wmf);
                // The name is noted even if the tool produced nothing. The join below skips
                // missing files, and the last loop deletes those that are there.
                pages.push_back(page);
                continue;
            }
            if (open)
                hex.lines.push_back(l);
        }
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        // Counts the pages really written, not the place in the list, so a skipped picture leaves
        // no gap and the first usable one creates the destination.
        int n = 0;
        for (const std::string& page : pages) {
            if (!plat::file_exists(page))
                continue;
            io->LoadFromFileAuto(page);
            if (io->Aborting() || bmp.IsEmpty())
                continue;
            io->Params().SetTIFF_Compression(ioTIFF_LZW);
            if (n == 0) {
                io->SaveToFile(destination);
            } else {
                io->Params().SetImageIndex(n);
                io->InsertToFileTIFF(destination);
            }
            ++n;
        }
    } catch (...) {
    }
    // Runs after the catch, so the temporary pages also go when the joining threw.
    for (const std::string& page : pages)
        plat::delete_file(page);
    return 1;
}

// Two characters make one byte and pairing starts anew on each line, so an odd last character is
// dropped and does not shift the lines after it.
void hex_lines_to_file(const std::string& text_file, const std::string& destination)
{
    TTextLines t;
    if (!t.load(text_file))
        return;
    const auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (const std::string& l : t.lines)
        for (size_t i = 0; i + 1 < l.size(); i += 2) {
            const int hi = nibble(l[i]), lo = nibble(l[i + 1]);
            // A pair with a character that is no hex digit still yields a byte, 128, so the bytes
            // behind it keep their places: "4D5G" gives 77 and 128.
            bytes += static_cast<char>(hi < 0 || lo < 0 ? 128 : hi * 16 + lo);
        }
    plat::write_file_bytes(destination, bytes);
}

int save_uncompressed_tiff(const std::string& source, const std::string& destination)
{
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->LoadFromFileAuto(source);
        if (!io->Aborting() && !bmp.IsEmpty()) {
            // The compression is set on the parameters after the load and before the save, which
            // reads it from there. A source that does not load writes no destination.
            io->Params().SetTIFF_Compression(ioTIFF_UNCOMPRESSED);
            io->SaveToFile(destination);
        }
    } catch (...) {
    }
    return 0;
}

// 256 therefore stands for 256 or more, and 0 for a file that could not be read.
int count_colors_max256(const std::string& file)
{
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->LoadFromFileAuto(file);
        if (io->Aborting() || bmp.IsEmpty())
            return 0;
        auto proc = TImageProc::CreateFromBitmap(&bmp);
        return std::min(proc->CalcImageNumColors(), 256);
    } catch (...) {
        return 0;
    }
}

bool write_ppm(TIXBitmap& bitmap, const std::string& path, int mode)
{
    // write_pnm calls the grey function only for PGM; this one just fills the template parameter.
    return write_pnm(bitmap, path, mode, true, [](int, int, int) { return std::uint8_t(0); });
}

bool write_pgm(TIXBitmap& bitmap, const std::string& path, int mode)
{
    // Plain samples weigh the channels as the eye does; raw ones average them.
    return write_pnm(bitmap, path, mode, false, [mode](int r, int g, int b) {
        // Pure green, 0, 255, 0, gives 0.587 * 255 = 149.7, so 150 in plain mode, but 255 / 3 = 85
        // in raw mode.
        if (mode == 0)
            return static_cast<std::uint8_t>(std::nearbyint(0.299 * r + 0.587 * g + 0.114 * b));
        return static_cast<std::uint8_t>((r + g + b) / 3);
    });
}

int bitmap2swf(TIXBitmap& bitmap, const std::string& destination)
{
    try {
        // This changes the caller's own bitmap: its transparency is laid on white and is gone
        // afterwards.
        bitmap.RemoveAlphaChannel(true, 0xFFFFFF);
        const std::string png = temp_path() + ".png";
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        io->SaveToFile(png);
        // The outside tool reads a file, so the bitmap passes through a temporary PNG. The tool is
        // started only if that file was written, and success is judged by the destination being
        // there.
        if (plat::file_exists(png))
            run_and_wait_stoppable(utl_program("png2swf.bin") + " " + q(png) + " -o " + q(destination));
        plat::delete_file(png);
    } catch (...) {
        return 1;
    }
    return plat::file_exists(destination) ? 0 : 1;
}

} // namespace tv
