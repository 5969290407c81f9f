// Pattern collections decoded here, PNG images cut out of PPP files, and PPP
// archives whose pages 7-Zip unpacks.
#include "engine/formats/read_patterns.h"

#include "engine/core/declare.h"
#include "engine/formats/qelread.h"
#include "engine/formats/read_pages.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cstdint>
#include <vector>

namespace tv
{

namespace
{

/// Big-endian reads that fail past the end instead of reading beyond it.
class Reader
{
  public:
    explicit Reader(const std::string& b) : b_(b) {}
    bool skip(std::uint64_t n)
    {
        // Comparing n with what is left, not pos_ + n with the size, keeps a huge n from wrapping
        // round. The subtraction cannot go below zero because pos_ stays within the size.
        if (n > b_.size() - pos_)
            return false;
        pos_ += std::size_t(n);
        return true;
    }
    // A failed read consumes nothing and leaves v as it was. The callers ask for at most 4 bytes,
    // which fit v; the bytes 12 34 hex give 0x1234.
    bool u(int bytes, std::uint32_t& v)
    {
        if (std::size_t(bytes) > b_.size() - pos_)
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | std::uint8_t(b_[pos_++]);
        return true;
    }
    bool s32(std::int32_t& v)
    {
        std::uint32_t x = 0;
        if (!u(4, x))
            return false;
        v = std::int32_t(x);
        return true;
    }
    std::size_t pos() const { return pos_; }
    void seek(std::size_t p) { pos_ = std::min(p, b_.size()); }
    std::size_t left() const { return b_.size() - pos_; }
    std::string_view take(std::size_t n)
    {
        n = std::min(n, left());
        std::string_view v(b_.data() + pos_, n);
        pos_ += n;
        return v;
    }

  private:
    // A reference, so the string has to outlive the reader and the views that take() returns.
    const std::string& b_;
    std::size_t pos_ = 0;
};

/// Patterns up to this many pixels need not prove their size by their data.
constexpr std::int64_t kSmallPattern = 64 * 64;

struct Rect {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    // 64-bit differences: right = 2147483647 with left = -1 would overflow 32 bits.
    std::int64_t height() const { return std::int64_t(bottom) - top; }
    std::int64_t width() const { return std::int64_t(right) - left; }
};

bool read_rect(Reader& r, Rect& rc)
{
    return r.s32(rc.top) && r.s32(rc.left) && r.s32(rc.bottom) && r.s32(rc.right);
}

/// One channel's decoded bytes, held in a buffer of the channel's own size.
bool read_channel(Reader& r, std::string& buffer)
{
    Rect rc;
    std::uint32_t depth = 0, compression = 0;
    if (!r.skip(12) || !read_rect(r, rc) || !r.u(2, depth) || !r.u(1, compression))
        return false;
    const std::int64_t bytes = depth / 8;
    const std::int64_t w = rc.width(), h = rc.height();
    if (bytes <= 0 || w <= 0 || h <= 0)
        return false;
    // PackBits gives at most 128 bytes from two of its code.
    if (!IXPlausibleImageSize(w * bytes, h, std::int64_t(r.left()), compression ? 64.0 : 1.0, kSmallPattern))
        return false;
    const std::size_t size = std::size_t(bytes * w * h);
    buffer.clear();
    if (compression == 0) {
        if (r.left() < size)
            return false;
        buffer.assign(r.take(size));
        return true;
    }
    const std::int64_t counts = bytes * w;
    // Each count takes two bytes; checking the whole table against the rest of the file first
    // keeps a false size from reserving memory for it.
    if (counts * 2 > std::int64_t(r.left()))
        return false;
    std::vector<std::uint32_t> table(static_cast<std::size_t>(counts));
    for (std::uint32_t& c : table)
        if (!r.u(2, c))
            return false;
    // The counts all stand before the packed data, so the table is read whole first. Data that
    // ends early leaves the buffer shorter than size, which the caller's loops allow for.
    for (std::uint32_t c : table)
        unpack_bits(r.take(c), buffer, size);
    return true;
}

} // namespace

// Appends to out and counts what it already holds towards limit, so read_channel can call it once
// per count on one buffer. Example: FE 41 01 42 43 hex gives n = -2, three times 41, then n = 1,
// the two bytes 42 43.
void unpack_bits(std::string_view in, std::string& out, std::size_t limit)
{
    std::size_t i = 0;
    while (i < in.size()) {
        const int n = static_cast<std::int8_t>(in[i++]);
        if (n == -128)
            continue;
        if (n < 0) {
            if (i >= in.size())
                break;
            const char v = in[i++];
            const std::size_t run = std::size_t(1 - n);
            // The inner min keeps the room left at 0, not a wrapped huge number, once out is at or
            // over the limit.
            out.append(std::min(run, limit - std::min(limit, out.size())), v);
        } else {
            const std::size_t run = std::min<std::size_t>(std::size_t(n) + 1, in.size() - i);
            out.append(in.substr(i, std::min(run, limit - std::min(limit, out.size()))));
            // Moves past the whole literal run even where the limit cut it, so that the next byte
            // read is a control byte.
            i += run;
        }
    }
}

int decode_8bpt(const std::string& bytes, const std::function<void(TIXBitmap&)>& page)
{
    Reader r(bytes);
    std::uint32_t version = 0, count = 0;
    if (bytes.compare(0, 4, "8BPT") != 0 || !r.skip(4) || !r.u(2, version) || version != 1 || !r.u(4, count))
        return -1;
    int pages = 0;
    std::string buffer;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::uint32_t mode = 0, nameLength = 0, arrayLength = 0;
        if (!r.skip(4) || !r.u(4, mode) || !r.skip(4) || !r.u(4, nameLength) || !r.skip(2ull * nameLength) ||
            !r.skip(37 + 4) || !r.u(4, arrayLength))
            break;
        // The length counts from behind its own field, so this is where the next pattern starts,
        // however much of this one gets decoded. A length running past the file ends the loop and
        // keeps the pages already handed on.
        const std::size_t next = r.pos() + arrayLength;
        if (next > bytes.size() || next < r.pos())
            break;
        Rect rc;
        if (!read_rect(r, rc))
            break;
        const std::int64_t w = rc.width(), h = rc.height();
        // Only square patterns are pages; an empty or negative one is none.
        if (w != h || w <= 0 ||
            !IXPlausibleImageSize(w, h, std::int64_t(next - r.pos()), 64.0, kSmallPattern)) {
            r.seek(next);
            continue;
        }
        TIXBitmap image;
        // Cleared, because a channel that is missing or short leaves its samples unwritten.
        if (!r.skip(4) || !image.AllocateCleared(int(w), int(h), ix24RGB)) {
            r.seek(next);
            continue;
        }
        const int channels = mode == 1 ? 1 : 3;
        for (int c = 0; c < channels; ++c) {
            // A bad channel ends this pattern's decoding, but the page still goes out with the
            // channels read so far.
            if (!read_channel(r, buffer))
                break;
            std::size_t at = 0;
            // The channel has a rectangle of its own, so its buffer may be smaller or larger than
            // the page; both limits are tested.
            for (int y = 0; y < h && at < buffer.size(); ++y) {
                std::uint8_t* row = image.ScanLine(y);
                for (int x = 0; x < w && at < buffer.size(); ++x, ++at) {
                    const std::uint8_t v = std::uint8_t(buffer[at]);
                    if (channels == 1) {
                        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
                    } else {
                        row[3 * x + 2 - c] = v; // rows are blue, green, red
                    }
                }
            }
        }
        page(image);
        ++pages;
        r.seek(next);
    }
    return pages;
}

int TQelRead::new_pat_read()
{
    try {
        const auto bytes = plat::read_file_bytes(s_file);
        if (bytes)
            decode_8bpt(*bytes, [this](TIXBitmap& image) { append_page(image, o_file); });
    } catch (const std::exception&) {
    }
    // The output file decides: pages appended before an exception still count as success, and the
    // decoder's own result is not looked at.
    return plat::file_exists(o_file) ? kOk : kFailed;
}

int TQelRead::new_ppp_read()
{
    const std::string png = temp_path() + ".png";
    try {
        const auto bytes = plat::read_file_bytes(s_file);
        if (!bytes)
            return kFailed;
        if (bytes->compare(0, 4, "lsdf") != 0 && file_ext_lower(s_file) != ".pat")
            return kFailed;
        // A PNG file has one byte before these letters, so the image starts at at - 1; a match at
        // 0 leaves no room for that byte.
        const std::size_t at = find_signature(*bytes, "PNG");
        if (at == std::string::npos || at == 0)
            return kFailed;
        TIXBitmap image;
        if (write_bytes_file(png, *bytes, at - 1) && load_page(png, image))
            append_page(image, o_file);
    } catch (const std::exception&) {
    }
    plat::delete_file(png);
    return plat::file_exists(o_file) ? kOk : kFailed;
}

int TQelRead::new_new_ppp_read()
{
    const std::string folder = temp_path();
    try {
        // 7-Zip wants the folder right behind -o, with no space between.
        run_batch(utl_program("7za.bin") + " x -y " + plat::quote_argument(s_file) + " -o" +
                  plat::quote_argument(folder));
        if (plat::directory_exists(folder)) {
            const std::string images = folder + "/images";
            for (const std::string& name : plat::list_folder(images)) {
                const std::string path = images + "/" + name;
                const std::string ext = file_ext_lower(name);
                if (!plat::file_exists(path) || (ext != ".png" && ext != ".bmp" && ext != ".jpg"))
                    continue;
                TIXBitmap image;
                if (load_page(path, image))
                    append_page(image, o_file);
            }
            // The previews stand in only when no image gave a page. Once o_file exists the loop
            // ends, so preview.png is tried only after preview.jpg gave nothing.
            for (const char* preview : {"preview.jpg", "preview.png"}) {
                if (plat::file_exists(o_file))
                    break;
                TIXBitmap image;
                const std::string path = folder + "/" + preview;
                if (plat::file_exists(path) && load_page(path, image))
                    append_page(image, o_file);
            }
        }
    } catch (const std::exception&) {
    }
    delete_tree(folder);
    return plat::file_exists(o_file) ? kOk : kFailed;
}

} // namespace tv
