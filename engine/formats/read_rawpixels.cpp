// Raw bitmaps with and without a short header, 32-bit ARGB files, frame
// strips stored as one PNG, and scanner files of 12-bit grey samples.
#include "engine/formats/read_rawpixels.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_camera.h"
#include "engine/formats/read_pages.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace tv
{

namespace
{

// Reads past the end give 0, which the size checks below reject as an empty image. The bytes 34 12
// hex give 0x1234.
std::uint32_t le16(const std::string& b, std::size_t at)
{
    return at + 2 <= b.size()
               ? std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8
               : 0;
}

std::uint32_t le32(const std::string& b, std::size_t at)
{
    // Tests all four bytes first: otherwise a cut number would come out as its lower half.
    return at + 4 <= b.size() ? le16(b, at) | le16(b, at + 2) << 16 : 0;
}

int result_of(const std::string& file)
{
    return plat::file_exists(file) ? TQelRead::kOk : TQelRead::kFailed;
}

/// The decimal number between the quote at `from` - 1 and the next quote, at
/// most 10 characters; `value` is left alone when it is no number.
std::size_t read_quoted(const std::string& b, std::size_t from, int& value)
{
    std::size_t end = from;
    while (end < b.size() && end - from < 10 && b[end] != '"')
        ++end;
    int v = 0;
    if (str_to_int_strict(std::string_view(b).substr(from, end - from), v))
        value = v;
    // Returns the stop position, normally the closing quote, which the second pattern in scn_size
    // begins with.
    return end;
}

/// The size of a scanner image from the first attribute pair that gives both.
void scn_size(const std::string& b, int& width, int& height)
{
    static const std::string kHeightFirst = "pix height=\"", kWidthFirst = "pix width=\"";
    std::size_t at = 0;
    // Each round takes whichever pattern comes first from at on. In pix width="640" height="480"
    // it reads 640, finds the height text right at the closing quote and reads 480. A pair counts
    // only when both follow each other directly; sizes of zero or less keep the search going.
    while (width <= 0 || height <= 0) {
        const std::size_t h = b.find(kHeightFirst, at), w = b.find(kWidthFirst, at);
        if (h == std::string::npos && w == std::string::npos)
            return;
        const bool heightFirst = w == std::string::npos || (h != std::string::npos && h < w);
        const std::size_t start = heightFirst ? h : w;
        const std::string& first = heightFirst ? kHeightFirst : kWidthFirst;
        const std::string second = heightFirst ? "\" width=\"" : "\" height=\"";
        // Starts from the present value because read_quoted leaves it alone for text that is no
        // number.
        int a = heightFirst ? height : width;
        std::size_t end = read_quoted(b, start + first.size(), a);
        if (b.compare(end, second.size(), second) == 0) {
            int c = heightFirst ? width : height;
            read_quoted(b, end + second.size(), c);
            if (heightFirst) {
                height = a;
                width = c;
            } else {
                width = a;
                height = c;
            }
        }
        at = start + 1;
    }
}

void mark_16bit(TMainSettings* settings)
{
    // Later steps keep 16 bits per channel.
    if (settings)
        settings->set_raw_16bit_now();
}

/// The first bytes of a file; shorter when the file is.
std::string file_head(const std::string& file, std::size_t n)
{
    std::ifstream in(file, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), std::streamsize(n));
    // gcount is 0 when the file did not open, so the caller gets an empty string.
    head.resize(std::size_t(in.gcount()));
    return head;
}

} // namespace

// The size comes from the text first. Then each "ImageData" block with a blank line after it is
// drawn into the same bitmap, so a later block overwrites an earlier one.
bool decode_scn(const std::string& b, TIXBitmap& bitmap)
{
    int width = 0, height = 0;
    scn_size(b, width, height);
    if (width <= 0 || height <= 0)
        return false;
    static const std::string kData = "ImageData", kBlank = "\r\n\r\n";
    bool found = false;
    std::size_t at = b.find(kData);
    while (at != std::string::npos) {
        const std::size_t blank = b.find(kBlank, at + kData.size());
        // No blank line after the marker: what has been decoded so far still counts.
        if (blank == std::string::npos)
            break;
        std::size_t p = blank + kBlank.size();
        if (!found) {
            // Two bytes a sample: a size the data cannot fill is no scan.
            if (!IXPlausibleImageSize(width, height, std::int64_t(b.size() - p), 0.5))
                return false;
            if (!bitmap.AllocateCleared(width, height, ix24RGB))
                return false;
            found = true;
        }
        // p runs on from row to row. When the data ends it stays put, so the rows after the cut
        // break off at once and keep what they held.
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.ScanLine(y);
            for (int x = 0; x < width; ++x, p += 2) {
                // A sample cut by the end of the file ends its row.
                if (p + 1 >= b.size())
                    break;
                const std::uint32_t sample =
                    std::uint32_t(std::uint8_t(b[p])) | std::uint32_t(std::uint8_t(b[p + 1])) << 8;
                // Drops the lowest 4 of 12 bits: 0xABC becomes 0xAB, written to blue, green and
                // red alike.
                std::memset(row + 3 * x, int((sample >> 4) & 0xFF), 3);
            }
        }
        // Goes on behind the samples, so that pixel bytes are not searched for the marker.
        at = b.find(kData, std::min(p, b.size()));
    }
    return found;
}

bool decode_argb32(const std::string& b, TIXBitmap& bitmap)
{
    if (b.size() < 48)
        return false;
    const std::int64_t width = le16(b, 32), height = le16(b, 36);
    // The division must come out even and give exactly width times height: 10 by 5 pixels need 48
    // + 200 = 248 bytes. In 64 bits the product of two 16-bit sizes cannot overflow.
    if (width == 0 || height == 0 || (b.size() - 48) % 4 != 0 ||
        std::int64_t((b.size() - 48) / 4) != width * height)
        return false;
    // Allocated without clearing; the exact size match means every pixel gets written below.
    if (!bitmap.Allocate(int(width), int(height), ix24RGB))
        return false;
    TIXBitmap* alpha = bitmap.AlphaChannel();
    std::size_t p = 48;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        std::uint8_t* arow = alpha->ScanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            arow[x] = std::uint8_t(b[p]);
            row[3 * x + 2] = std::uint8_t(b[p + 1]);
            row[3 * x + 1] = std::uint8_t(b[p + 2]);
            row[3 * x] = std::uint8_t(b[p + 3]);
        }
    }
    return true;
}

int TQelRead::bmp_raw_with_header_read()
{
    try {
        const std::int64_t size = plat::file_size_of(s_file);
        const std::string head = file_head(s_file, 16);
        if (head.size() < 16)
            return kFailed;
        const std::int64_t width = le16(head, 4), height = le16(head, 8);
        // Three channels of two bytes each and 16 bytes of header: 100 by 50 pixels need exactly
        // 30016 bytes. Another size is refused before the library loads the file.
        if (width * height * 6 + 16 != size || width == 0 || height == 0)
            return kFailed;
        TIXBitmap bitmap;
        if (!bitmap.Allocate(int(width), int(height), ix48RGB))
            return kFailed;
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        TIOParamBlock& p = io->Params();
        p.SetBMPRAW_DataFormat(dfBinary);
        p.SetBMPRAW_ChannelOrder(coRGB);
        p.SetBMPRAW_Planes(plPlanar);
        p.SetBMPRAW_RowAlign(8);
        // Has to agree with the 16 bytes in the size check above.
        p.SetBMPRAW_HeaderSize(16);
        io->LoadFromFileBMPRAW(s_file);
        if (io->Aborting() || bitmap.IsEmpty())
            return kFailed;
        io->SaveToFile(o_file);
    } catch (const std::exception&) {
    }
    // A std::exception ends up here too, so the 16-bit mark is set only when there is an output
    // file.
    if (!plat::file_exists(o_file))
        return kFailed;
    mark_16bit(pSettings);
    return kOk;
}

int TQelRead::bmp_raw_without_header_read()
{
    if (!pSettings)
        return kFailed;
    // A camera file the own camera reader could not decode is damaged, not
    // headerless pixels.
    if (is_camera_file(s_file))
        return kFailed;
    const TMainSettings& s = *pSettings;
    try {
        TIXBitmap bitmap;
        const int bits = s.raw_bmp_bpc;
        // ixnull stays for a depth of 0 or less; then, or over the pixel budget, the bitmap is not
        // allocated before the load.
        TIXPixelFormat format = ixnull;
        if (bits == 1)
            format = ix1g;
        else if (bits >= 2 && bits <= 7)
            format = ix8g;
        else if (bits >= 8 && bits <= 15)
            format = ix24RGB;
        else if (bits >= 16)
            format = ix48RGB;
        // The size comes from the job, not the file: it still has to fit in memory.
        if (format != ixnull && IXWithinPixelBudget(s.raw_bmp_width, s.raw_bmp_height))
            bitmap.Allocate(s.raw_bmp_width, s.raw_bmp_height, format);
        auto io = TImageIO::CreateFromBitmap(&bitmap);
        TIOParamBlock& p = io->Params();
        p.SetBMPRAW_DataFormat(dfBinary);
        p.SetBMPRAW_ChannelOrder(coRGB);
        // An order other than 1 or 2 leaves the library's own setting for the planes.
        if (s.raw_bmp_order == 1)
            p.SetBMPRAW_Planes(plPlanar);
        else if (s.raw_bmp_order == 2)
            p.SetBMPRAW_Planes(plInterleaved);
        p.SetBMPRAW_RowAlign(s.raw_bmp_ralign);
        p.SetBMPRAW_HeaderSize(s.raw_bmp_hsize);
        io->LoadFromFileBMPRAW(s_file);
        if (!io->Aborting() && !bitmap.IsEmpty())
            io->SaveToFile(o_file);
    } catch (const std::exception&) {
    }
    if (!plat::file_exists(o_file))
        return kFailed;
    if (s.raw_bmp_bpc > 15)
        mark_16bit(pSettings);
    return kOk;
}

int TQelRead::rgb_read()
{
    try {
        const auto bytes = plat::read_file_bytes(s_file);
        TIXBitmap bitmap;
        if (bytes && decode_argb32(*bytes, bitmap))
            append_page(bitmap, o_file);
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

int TQelRead::car_read()
{
    const std::string png = temp_path() + ".png";
    try {
        const auto bytes = plat::read_file_bytes(s_file);
        // The 12 bytes cover the fields read below, so le32 and le16 return real values, not the 0
        // for a short file.
        if (!bytes || bytes->size() < 12 || bytes->compare(0, 2, "SN") != 0)
            return kFailed;
        // The field at 6 counts the bytes behind the 12-byte header: 5000 there needs a file of
        // 5012. The 64-bit sum cannot wrap.
        if (std::uint64_t(le32(*bytes, 6)) + 12 != bytes->size())
            return kFailed;
        const int frames = int(le16(*bytes, 10));
        if (frames > 0 && write_bytes_file(png, *bytes, 12)) {
            TIXBitmap strip;
            if (load_page(png, strip)) {
                // Frames lie side by side. Whole-number division drops a rest: 1003 pixels in 10
                // frames give 100 each, and the last 3 are left out.
                const int width = strip.Width() / frames;
                if (width > 1) {
                    // One bitmap serves all frames; it has the strip's pixel format, and each copy
                    // covers it whole before it is appended.
                    TIXBitmap frame(width, strip.Height(), strip.PixelFormat());
                    for (int k = 0; k < frames; ++k) {
                        strip.CopyRectTo(&frame, width * k, 0, 0, 0, width, strip.Height());
                        // The first page that fails ends the loop; those already appended stay and
                        // make the result kOk.
                        if (!append_page(frame, o_file))
                            break;
                    }
                }
            }
        }
    } catch (const std::exception&) {
    }
    plat::delete_file(png);
    return result_of(o_file);
}

int TQelRead::scn_bio_read()
{
    try {
        const auto bytes = plat::read_file_bytes(s_file);
        TIXBitmap bitmap;
        if (bytes && decode_scn(*bytes, bitmap)) {
            // decode_scn gives three equal samples a pixel; 8-bit grey brings them down to one, as
            // the parameters below say.
            bitmap.SetPixelFormat(ix8g);
            auto io = TImageIO::CreateFromBitmap(&bitmap);
            io->Params().SetBitsPerSample(8);
            io->Params().SetSamplesPerPixel(1);
            io->SaveToFile(o_file);
        }
    } catch (const std::exception&) {
    }
    return result_of(o_file);
}

} // namespace tv
