// Containers around ordinary images: the file is not parsed, only searched
// for the signatures of the images inside it; each image found becomes the
// next page of o_file. The images are decoded from memory, so nothing but
// o_file is written.
#include "engine/formats/read_scan.h"

#include "engine/core/declare.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_pages.h"
#include "engine/tools/oo1_scan.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioregistry.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <array>

namespace tv {

namespace {

constexpr std::string_view kJfif("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
constexpr std::string_view kWebshots1("WWBB1111");
constexpr std::string_view kWebshots0("WWBB0000");
constexpr size_t kHead = 100;  ///< bytes of a Webshots JPEG that may be scrambled

bool starts_with_at(std::string_view bytes, size_t at, std::string_view signature)
{
    return at + signature.size() <= bytes.size() && bytes.compare(at, signature.size(), signature) == 0;
}

int result_of(const std::string& file) { return plat::file_exists(file) ? 0 : 1; }

/// The pieces [starts[k], starts[k + 1]) and the last one to the end, each
/// decoded as the next page of `out`.
void pages_from_pieces(std::string_view bytes, const std::vector<size_t>& starts, const std::string& out)
{
    TiffPageWriter writer(out);
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
        writer.add_bytes(bytes.data() + starts[k], std::int64_t(end - starts[k]));
    }
}

} // namespace

namespace {

/// The JPEG from the JFIF start of that number (from 0) to the end of the
/// file is the one page.
int jfif_to_end(const std::string& source, const std::string& out, size_t which)
{
    const auto bytes = plat::read_file_bytes(source);
    if (!bytes)
        return 1;
    const std::vector<size_t> starts = jfif_starts(*bytes);
    if (starts.size() <= which)
        return 1;
    pages_from_pieces(*bytes, {starts[which]}, out);
    return result_of(out);
}

} // namespace

std::vector<std::string> webshots_images(std::string_view bytes)
{
    std::vector<std::string> images;
    const size_t n = bytes.size();
    size_t i = 0;
    while (i + 9 < n) {
        size_t start = 0;
        bool scrambled = false;
        unsigned char key = 0;
        if (starts_with_at(bytes, i, kWebshots1) || starts_with_at(bytes, i, kWebshots0)) {
            scrambled = true;
            key = bytes[i + 4] == '1' ? 0xF2 : 0xA4;
            start = i + kWebshots1.size();
        } else if (starts_with_at(bytes, i, kJfif)) {
            start = i;
        } else {
            ++i;
            continue;
        }
        // Both halves of the head must lie in the file: a picture that
        // starts too near the end is no picture, and nothing follows it.
        if (start + 2 * kHead > n)
            break;
        size_t j = start + 2 * kHead;
        int depth = 1;
        size_t end = 0;
        // The end marker may be the file's last two bytes.
        for (; j + 1 < n; ++j) {
            if (static_cast<unsigned char>(bytes[j]) != 0xFF)
                continue;
            const auto next = static_cast<unsigned char>(bytes[j + 1]);
            if (next == 0xD8) {
                ++depth;
            } else if (next == 0xD9 && --depth == 0) {
                end = j + 1;
                break;
            }
        }
        if (end == 0)
            break;  // the last picture has no end marker
        std::string image(bytes.substr(start, end + 1 - start));
        if (scrambled) {
            for (size_t k = 0; k < kHead; ++k) {
                const auto b = static_cast<unsigned char>(image[k]);
                const auto a = static_cast<unsigned char>(image[kHead + k]);
                image[k] = static_cast<char>(static_cast<unsigned char>(~b) ^ a ^ key);
            }
        }
        images.push_back(std::move(image));
        i = end + 1;
    }
    return images;
}

std::vector<size_t> jfif_starts(std::string_view bytes)
{
    std::vector<size_t> starts;
    for (size_t at = bytes.find(kJfif); at != std::string_view::npos; at = bytes.find(kJfif, at + 1))
        starts.push_back(at);
    return starts;
}

std::vector<size_t> bitmap_starts(std::string_view bytes)
{
    std::vector<size_t> starts;
    for (size_t at = bytes.find("BM"); at != std::string_view::npos && at + 5 <= bytes.size();
         at = bytes.find("BM", at + 1))
        starts.push_back(at);
    return starts;
}

int TQelRead::webshots()
{
    const auto bytes = plat::read_file_bytes(s_file);
    if (!bytes)
        return kFailed;
    TiffPageWriter writer(o_file);
    for (const std::string& jpeg : webshots_images(*bytes))
        writer.add_bytes(jpeg.data(), std::int64_t(jpeg.size()));
    return result_of(o_file);
}

int TQelRead::bif_read()
{
    const auto bytes = plat::read_file_bytes(s_file);
    if (!bytes)
        return kFailed;
    pages_from_pieces(*bytes, jfif_starts(*bytes), o_file);
    return result_of(o_file);
}

int TQelRead::psp_read() { return jfif_to_end(s_file, o_file, 1); }

int TQelRead::mix_read() { return jfif_to_end(s_file, o_file, 0); }

int TQelRead::psf_read()
{
    const auto bytes = plat::read_file_bytes(s_file);
    if (!bytes)
        return kFailed;
    // A "BM" inside other data is no bitmap: the next one is tried, each
    // decoded where it lies.
    for (const size_t at : bitmap_starts(*bytes)) {
        try {
            TIXBitmap image;
            auto io = TImageIO::CreateFromBitmap(&image);
            io->LoadFromBuffer(bytes->data() + at, std::int64_t(bytes->size() - at), ftBMP);
            if (io->Aborting() || image.Width() <= 0 || image.Height() <= 0)
                continue;
            if (TiffPageWriter(o_file).add(*io, image))
                break;
        } catch (const std::exception&) {
        }
    }
    return result_of(o_file);
}

int TQelRead::new_001_read()
{
    std::vector<TOo1Segment> segments;
    scan_001_segments(s_file, segments);
    for (const TOo1Segment& segment : segments) {
        const std::string t = temp_path() + ".tif";
        try {
            if (oo1_segment_to_tiff(s_file, segment, t) && plat::file_exists(t) && is_tiff_file(t))
                add_to_tiff(t, o_file);
        } catch (const std::exception&) {
        }
        plat::delete_file(t);
    }
    return result_of(o_file);
}

} // namespace tv
