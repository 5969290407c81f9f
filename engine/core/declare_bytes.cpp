// Byte-level repairs and extractions: documents cut out of wrappers, header
// bytes set for the next tool, tiles and archives unpacked, text patched.
#include "engine/core/declare.h"
#include "engine/core/text_lines.h"

#include "platform/paths.h"
#include "platform/text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>

namespace tv {

namespace {

// Turns the empty result of plat::read_file_bytes into an EInOutError, which is how an unreadable
// source reaches the callers of the three extract functions. The other functions here handle a
// failed read themselves and return quietly.
std::string read_all_or_throw(const std::string& path)
{
    auto bytes = plat::read_file_bytes(path);
    if (!bytes)
        throw EInOutError("Cannot read the file " + path);
    return std::move(*bytes);
}

// Shared body of the three extractors. Everything before the first signature is dropped and
// everything after it kept, trailing wrapper bytes included: a signature at offset 128 of a
// 1,000-byte file gives an 872-byte destination.
int extract_from_signature(const std::string& source, const std::string& destination, std::string_view signature)
{
    const std::string data = read_all_or_throw(source);
    const size_t at = data.find(signature);
    // A signature at the very end carries nothing after it.
    if (at != std::string::npos && at + signature.size() < data.size())
        plat::write_file_bytes(destination, std::string_view(data).substr(at));
    return plat::file_exists(destination) ? 0 : 1;
}

// The four bytes are gathered unsigned and then narrowed, which restores the sign: FF FF FF FF
// becomes 4294967295 and then -1. Callers must hold at least at + 4 bytes, since a shorter buffer
// would give a value with zero high bytes or make substr throw.
std::int32_t le32(const std::string& b, size_t at)
{
    return static_cast<std::int32_t>(le_bytes_to_int64(std::string_view(b).substr(at, 4)));
}

} // namespace

int extract_pdf_part(const std::string& source, const std::string& destination)
{
    return extract_from_signature(source, destination, "%PDF-");
}

int extract_cals_part(const std::string& source, const std::string& destination)
{
    return extract_from_signature(source, destination, "srcdocid");
}

int extract_ole_part(const std::string& source, const std::string& destination)
{
    return extract_from_signature(source, destination, "\xD0\xCF\x11\xE0\xA1");
}

// A left of -5 is stored as FB FF FF FF, so byte 11 is FF; byte 15 does the same for top. Both
// fields are cleared together even when one alone is negative. A file under 16 bytes is copied
// unchanged, and an unreadable source writes nothing.
void emf_fix_bounds_origin(const std::string& source, const std::string& destination)
{
    auto data = plat::read_file_bytes(source);
    if (!data)
        return;
    // FF in the high byte of left or top: a negative origin, which the
    // metafile readers downstream turn into an offset picture.
    if (data->size() >= 16 && (static_cast<unsigned char>((*data)[11]) == 0xFF ||
                               static_cast<unsigned char>((*data)[15]) == 0xFF))
        std::fill(data->begin() + 8, data->begin() + 16, '\0');
    plat::write_file_bytes(destination, *data);
}

void emf_bounds_right_bottom(const std::string& path, std::int32_t& right, std::int32_t& bottom)
{
    right = 0;
    bottom = 0;
    std::ifstream in(path, std::ios::binary);
    // 24 bytes reach just past the bottom field, which occupies bytes 20 to 23.
    std::string head(24, '\0');
    if (!in.read(head.data(), 24))
        return;
    right = le32(head, 16);
    bottom = le32(head, 20);
}

void fpx_mask_resolution_names(const std::string& path)
{
    auto data = plat::read_file_bytes(path);
    if (!data)
        return;
    // Storage names are held as two-byte characters, low byte first, so each letter is followed by
    // a zero byte and the 14 characters make a 28-byte pattern. It is built once and reused.
    static const std::string pattern = [] {
        std::string p;
        for (char c : std::string_view("Resolution 000")) {
            p += c;
            p += '\0';
        }
        return p;
    }();
    std::string& d = *data;
    bool changed = false;
    // The pattern and the character after it (whose high byte must be zero)
    // lie inside the file.
    for (size_t at = d.find(pattern); at != std::string::npos && at + pattern.size() + 2 <= d.size();
         at = d.find(pattern, at + 2)) {
        if (d[at + pattern.size() + 1] != '\0')
            continue;
        // Characters 11 to 13 are the three zeros; only their low bytes change, and the fourth
        // digit stays, so "Resolution 0002" becomes "Resolution xxx2". The length is unchanged,
        // which keeps every offset inside the compound file valid.
        for (size_t k = 11; k < 14; ++k)
            d[at + 2 * k] = 'x';
        changed = true;
    }
    if (changed)
        plat::write_file_bytes(path, d);
}

void cbm_unpack(const std::string& source, const std::string& destination)
{
    std::ifstream in(source, std::ios::binary);
    std::string head(17, '\0');
    if (!in.read(head.data(), 17))
        return;
    const std::int64_t size = le32(head, 13);
    // Opened only after the header was read, so a source under 17 bytes leaves the destination
    // untouched. Truncating here is also what yields the empty file for a size of 0 or less.
    std::ofstream out(destination, std::ios::binary | std::ios::trunc);
    if (!out || size <= 0)
        return;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        out.close();
        plat::delete_file(destination);
        return;
    }
    std::array<char, 65536> inbuf{};
    std::array<char, 65536> outbuf{};
    std::int64_t written = 0;
    int rc = Z_OK;
    // Inflated in steps, never more than the size field names: the field is
    // not trusted for an allocation.
    while (written < size && rc != Z_STREAM_END) {
        // Input is refilled only once inflate has consumed it all, because one input block can
        // fill the output buffer many times over. No more input ends the loop, and the check after
        // it decides whether enough was written.
        if (z.avail_in == 0) {
            in.read(inbuf.data(), inbuf.size());
            z.avail_in = static_cast<uInt>(in.gcount());
            z.next_in = reinterpret_cast<Bytef*>(inbuf.data());
            if (z.avail_in == 0)
                break;
        }
        z.avail_out = static_cast<uInt>(outbuf.size());
        z.next_out = reinterpret_cast<Bytef*>(outbuf.data());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const std::int64_t got = static_cast<std::int64_t>(outbuf.size() - z.avail_out);
        // Output beyond the size field is discarded: with a size of 70,000, a first full buffer
        // writes 65,536 bytes and the next at most 4,464.
        const std::int64_t take = std::min(got, size - written);
        out.write(outbuf.data(), static_cast<std::streamsize>(take));
        written += take;
    }
    inflateEnd(&z);
    // Closing flushes the buffered bytes, so a write that fails only now still shows in the stream
    // state tested below.
    out.close();
    // A stream that ends short of its size is damaged: no partial payload.
    if (written < size || !out)
        plat::delete_file(destination);
}

bool ets_tiles2jpg(const std::string& path, const std::string& folder, int& columns, int& rows)
{
    std::ifstream in(path, std::ios::binary);
    std::string sig(4, '\0');
    if (!in.read(sig.data(), 4) || sig.compare(0, 3, "SIS") != 0)
        return true;
    try {
        std::string head(44, '\0');
        // The signature is part of the 44-byte header, so reading starts over; the offsets 32
        // (tile table position) and 40 (entry count) are from the file's start.
        in.seekg(0);
        if (!in.read(head.data(), 44))
            return false;
        const std::int64_t table = le_bytes_to_int64(std::string_view(head).substr(32, 8));
        const std::int32_t count = le32(head, 40);
        columns = 0;
        rows = 0;
        in.seekg(0, std::ios::end);
        const std::int64_t file_size = in.tellg();
        const std::string base = plat::with_slash(folder);
        for (std::int32_t i = 0; i < count; ++i) {
            std::string e(36, '\0');
            // The 64-bit factor keeps the product from overflowing 32 bits in a table of some 60
            // million entries.
            in.seekg(table + 36LL * i);
            if (!in.read(e.data(), 36))
                return false;
            TMyTile t;
            t.x = le32(e, 4);
            t.y = le32(e, 8);
            const std::int32_t level = le32(e, 16);
            t.offset = le_bytes_to_int64(std::string_view(e).substr(20, 8));
            t.nbytes = le32(e, 28);
            if (level != 0)
                continue;
            // The largest indices are gathered before the tile's data is checked, so a tile
            // skipped below still counts towards the grid.
            columns = std::max(columns, t.x);
            rows = std::max(rows, t.y);
            try {
                // A size past the end of the file gets what the file holds.
                if (t.offset < 0 || t.nbytes < 0 || t.offset > file_size)
                    continue;
                // With 1,000 bytes in the file, an offset of 900 and a size of 500 give a 100-byte
                // tile. The limit also bounds the allocation by the file's own size.
                std::string data(static_cast<size_t>(std::min(t.nbytes, file_size - t.offset)), '\0');
                in.seekg(t.offset);
                in.read(data.data(), static_cast<std::streamsize>(data.size()));
                data.resize(static_cast<size_t>(in.gcount()));
                // A short read sets the fail bit, and without clearing it the seek to the next
                // table entry would fail.
                in.clear();
                plat::write_file_bytes(base + zero_pad(t.x, 4) + "_" + zero_pad(t.y, 4) + ".jpg", data);
            } catch (...) {
                // One tile that cannot be written leaves the others.
            }
        }
        // Indices start at 0, so a highest column of 3 means 4 columns.
        ++columns;
        ++rows;
    } catch (...) {
    }
    return false;
}

// Each byte goes through unsigned char, as a plain char of 80 or above would sign-extend and
// overwrite the higher bytes. The bytes 10 27 give 0x2710, which is 10000.
std::int64_t le_bytes_to_int64(std::string_view bytes)
{
    std::uint64_t v = 0;
    const size_t n = std::min<size_t>(bytes.size(), 8);
    for (size_t i = 0; i < n; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<std::int64_t>(v);
}

// The search runs on a lower-cased copy whose offsets match the original bytes, so the rest of the
// head keeps its case. The new text may differ in length; the copy is written even when nothing
// matched.
void replace_in_file_head(const std::string& source, const std::string& destination, std::string_view old_text,
                          std::string_view new_text)
{
    auto data = plat::read_file_bytes(source);
    if (!data)
        return;
    std::string& d = *data;
    const size_t block = std::min<size_t>(d.size(), 1000);
    if (!old_text.empty()) {
        // The old text counts only when it lies wholly inside the first block.
        const std::string head = plat::lower_ascii(std::string_view(d).substr(0, block));
        const size_t at = head.find(plat::lower_ascii(old_text));
        if (at != std::string::npos && at + old_text.size() <= block)
            d.replace(at, old_text.size(), new_text);
    }
    plat::write_file_bytes(destination, d);
}

int strip_leading_form_feed(const std::string& source, const std::string& destination)
{
    TTextLines t;
    if (t.load(source)) {
        // The whole first line goes, including any text after the form feed, and only that one
        // line.
        if (!t.lines.empty() && (t.lines.front().empty() || t.lines.front().front() == '\f'))
            t.lines.erase(t.lines.begin());
        t.save(destination);
    }
    return plat::file_exists(destination) ? 0 : 1;
}

int replace_name_in_list_file(const std::string& list_file, const std::string& old_path, const std::string& new_path)
{
    const std::string from = plat::extract_file_name(old_path);
    const std::string to = plat::extract_file_name(new_path);
    TTextLines t;
    // An empty name would be found at position 0 of every line and insert the new name there,
    // hence the early return.
    if (from.empty() || !t.load(list_file))
        return 0;
    for (std::string& line : t.lines) {
        // Only the name is exchanged and the line's folder stays: with a.dxf becoming b.dxf,
        // "/tmp/a.dxf" turns into "/tmp/b.dxf". The match is case-sensitive and may also fall
        // inside a longer name.
        const size_t at = line.find(from);
        if (at != std::string::npos)
            line.replace(at, from.size(), to);
    }
    t.save(list_file);
    return 0;
}

} // namespace tv
