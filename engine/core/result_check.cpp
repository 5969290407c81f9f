#include "engine/core/result_check.h"

#include "engine/core/declare.h"
#include "engine/core/image_info.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace tv {

namespace {

constexpr const char* kCutShort = "the file is cut short";

/// Random access to the bytes of one file.
class Bytes {
public:
    explicit Bytes(const std::string& path) : in_(path, std::ios::binary)
    {
        if (in_) {
            in_.seekg(0, std::ios::end);
            size_ = static_cast<std::uint64_t>(in_.tellg());
        }
    }
    bool open() const { return static_cast<bool>(in_); }
    std::uint64_t size() const { return size_; }
    /// Up to `count` bytes from `at`; fewer at the end of the file.
    std::string read(std::uint64_t at, std::uint64_t count)
    {
        if (at >= size_)
            return {};
        count = std::min(count, size_ - at);
        std::string out(static_cast<size_t>(count), '\0');
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(out.data(), static_cast<std::streamsize>(count));
        out.resize(static_cast<size_t>(in_.gcount()));
        return out;
    }
    std::string head(std::uint64_t count) { return read(0, count); }
    std::string tail(std::uint64_t count) { return read(size_ > count ? size_ - count : 0, count); }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

std::uint64_t le(std::string_view b, size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

std::uint64_t be(std::string_view b, size_t at, int n)
{
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

bool has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

/// A PDF ends with its end-of-file marker, which every reader looks for in
/// the last kilobyte.
bool pdf_cut(Bytes& f, std::string_view head)
{
    return has(head, "%PDF-") && !has(f.tail(1024), "%%EOF");
}

/// A PostScript file laid out in the sections of the document structuring
/// conventions (a header, then a prolog or pages) ends with its trailer or
/// end-of-file comment, as do those that put part of their header there.
/// A file that merely names the conventions in its first line is not held
/// to them.
bool postscript_cut(Bytes& f, std::string_view head)
{
    if (head.substr(0, 11) != "%!PS-Adobe-")
        return false;
    const std::string start = f.head(65536);
    const bool sections =
        has(start, "%%EndComments") && (has(start, "%%BeginProlog") || has(start, "%%Page:") || has(start, "(atend)"));
    if (!sections)
        return false;
    const std::string end = f.tail(1024);
    return !has(end, "%%EOF") && !has(end, "%%Trailer");
}

/// The header of a Windows metafile gives its size in 16-bit words (some
/// writers count the placeable header in, so the check takes the larger).
bool wmf_cut(Bytes& f, std::string_view head)
{
    size_t at = 0;
    if (head.size() >= 4 && le(head, 0, 4) == 0x9AC6CDD7)
        at = 22;
    if (head.size() < at + 18)
        return false;
    const std::uint64_t type = le(head, at, 2), header_words = le(head, at + 2, 2);
    if ((type != 1 && type != 2) || header_words != 9)
        return false;
    return le(head, at + 6, 4) * 2 > f.size();
}

/// An enhanced metafile's header record gives its size in bytes.
bool emf_cut(Bytes& f, std::string_view head)
{
    if (head.size() < 52 || le(head, 0, 4) != 1 || head.substr(40, 4) != " EMF")
        return false;
    return le(head, 48, 4) > f.size();
}

/// A MicroStation 7 design is a chain of elements, each giving its length,
/// ended by the end-of-design word.
bool dgn_cut(Bytes& f, std::string_view head)
{
    if (head.size() < 4 || (head[0] != '\x08' && head[0] != '\xC8') || head.substr(1, 3) != "\x09\xFE\x02")
        return false;
    std::uint64_t at = 0;
    while (true) {
        const std::string word = f.read(at, 4);
        if (word.size() >= 2 && le(word, 0, 2) == 0xFFFF)
            return false;
        if (word.size() < 4)
            return true;
        at += 4 + 2 * le(word, 2, 2);
    }
}

/// A scanline OpenEXR image lists where each block of lines lies; the last
/// block must lie whole inside the file. Tiled, deep and multi-part images
/// are not looked at.
bool exr_cut(Bytes& f, std::string_view)
{
    const std::string head = f.head(65536);
    if (head.size() < 8 || le(head, 0, 4) != 20000630 || (le(head, 4, 4) & 0x1A00) != 0)
        return false;
    size_t at = 8;
    int compression = -1;
    std::int64_t y_min = 0, y_max = -1;
    while (true) {
        const size_t name_end = head.find('\0', at);
        if (name_end == std::string::npos)
            return false;
        const std::string name = head.substr(at, name_end - at);
        if (name.empty()) {
            at = name_end + 1;
            break;
        }
        const size_t type_end = head.find('\0', name_end + 1);
        if (type_end == std::string::npos || type_end + 5 > head.size())
            return false;
        const std::uint64_t size = le(head, type_end + 1, 4);
        const size_t value = type_end + 5;
        if (value + size > head.size())
            return false;
        if (name == "compression" && size == 1)
            compression = static_cast<unsigned char>(head[value]);
        if (name == "dataWindow" && size == 16) {
            y_min = static_cast<std::int32_t>(le(head, value + 4, 4));
            y_max = static_cast<std::int32_t>(le(head, value + 12, 4));
        }
        at = value + static_cast<size_t>(size);
    }
    static constexpr int kLinesPerBlock[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    if (compression < 0 || compression > 9 || y_max < y_min)
        return false;
    const std::int64_t lines = kLinesPerBlock[compression];
    const std::uint64_t blocks = static_cast<std::uint64_t>((y_max - y_min + lines) / lines);
    const std::string table = f.read(at, blocks * 8);
    if (table.size() < blocks * 8)
        return true;
    std::uint64_t last = 0;
    for (std::uint64_t i = 0; i < blocks; ++i)
        last = std::max(last, le(table, static_cast<size_t>(i * 8), 8));
    const std::string block = f.read(last, 8);
    return block.size() < 8 || last + 8 + le(block, 4, 4) > f.size();
}

/// A Photoshop document (PSD or the large PSB) is its sections one after the
/// other, then the merged image, whose length its header and compression
/// table give.
bool photoshop_cut(Bytes& f, std::string_view head)
{
    if (head.size() < 26 || head.substr(0, 4) != "8BPS")
        return false;
    const std::uint64_t version = be(head, 4, 2);
    if (version != 1 && version != 2)
        return false;
    const std::uint64_t channels = be(head, 12, 2), height = be(head, 14, 4), width = be(head, 18, 4),
                        depth = be(head, 22, 2);
    std::uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {
        const int field = section == 2 && version == 2 ? 8 : 4;
        const std::string length = f.read(at, static_cast<std::uint64_t>(field));
        if (length.size() < static_cast<size_t>(field))
            return true;
        at += static_cast<std::uint64_t>(field) + be(length, 0, field);
        if (at > f.size())
            return true;
    }
    const std::string method = f.read(at, 2);
    if (method.size() < 2)
        return true;
    at += 2;
    const std::uint64_t compression = be(method, 0, 2);
    const std::uint64_t rows = channels * height;
    if (compression == 0)
        return at + rows * ((width * depth + 7) / 8) > f.size();
    if (compression != 1 || rows > (std::uint64_t{1} << 26))
        return false;
    const int entry = version == 2 ? 4 : 2;
    const std::string counts = f.read(at, rows * static_cast<std::uint64_t>(entry));
    if (counts.size() < rows * static_cast<std::uint64_t>(entry))
        return true;
    std::uint64_t data = 0;
    for (std::uint64_t r = 0; r < rows; ++r)
        data += be(counts, static_cast<size_t>(r) * static_cast<size_t>(entry), entry);
    return at + counts.size() + data > f.size();
}

/// An SVG drawing ends with the end tag of its root.
bool svg_text_cut(std::string_view head, std::string_view tail)
{
    if (plat::lower_ascii(head).find("<svg") == std::string::npos)
        return false;
    const std::string end = plat::lower_ascii(tail);
    return end.find("</svg") == std::string::npos && end.find(":svg>") == std::string::npos;
}

bool svg_cut(Bytes& f, std::string_view)
{
    return svg_text_cut(f.head(4096), f.tail(1024));
}

/// A compressed SVG is a gzip stream, which ends with its check sum; the
/// drawing inside ends as an SVG does.
bool svgz_cut(Bytes& f, std::string_view head)
{
    if (head.size() < 2 || head.substr(0, 2) != "\x1F\x8B")
        return false;
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return false;
    std::string first, last;
    std::vector<unsigned char> out(1 << 16);
    int rc = Z_OK;
    for (std::uint64_t at = 0; rc == Z_OK && at < f.size(); at += 1 << 16) {
        std::string in = f.read(at, 1 << 16);
        z.next_in = reinterpret_cast<unsigned char*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        while (z.avail_in > 0 && rc == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            const std::string got(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
            if (first.size() < 4096)
                first += got.substr(0, 4096 - first.size());
            last += got;
            if (last.size() > 1024)
                last.erase(0, last.size() - 1024);
        }
    }
    inflateEnd(&z);
    // A stream that stops before its end is cut short; one that is damaged
    // inside is left to the converter, which says so.
    if (rc != Z_STREAM_END)
        return rc == Z_OK || rc == Z_BUF_ERROR;
    return svg_text_cut(first, last);
}

/// A FITS file's primary header (80-character cards in blocks of 2880 bytes)
/// gives the size of the data after it.
bool fits_cut(Bytes& f, std::string_view head)
{
    if (head.substr(0, 9) != "SIMPLE  =")
        return false;
    std::int64_t bitpix = 0, axes = -1;
    std::vector<std::int64_t> sizes;
    for (std::uint64_t block = 0; block < 1000; ++block) {
        const std::string cards = f.read(block * 2880, 2880);
        if (cards.size() < 2880)
            return true;
        for (size_t c = 0; c + 80 <= cards.size(); c += 80) {
            const std::string key = plat::trim(cards.substr(c, 8));
            const std::string value = cards.substr(c + 10, 70);
            const auto number = [&] {
                try {
                    return static_cast<std::int64_t>(std::stoll(plat::trim(value.substr(0, value.find('/')))));
                } catch (const std::exception&) {
                    return std::int64_t{0};
                }
            };
            if (key == "BITPIX")
                bitpix = number();
            else if (key == "NAXIS")
                axes = number();
            else if (key.rfind("NAXIS", 0) == 0 && key.size() > 5)
                sizes.push_back(number());
            else if (key == "END") {
                if (axes <= 0 || static_cast<std::int64_t>(sizes.size()) < axes)
                    return false;
                std::uint64_t data = static_cast<std::uint64_t>(bitpix < 0 ? -bitpix : bitpix) / 8;
                for (std::int64_t i = 0; i < axes; ++i)
                    data *= static_cast<std::uint64_t>(std::max<std::int64_t>(sizes[static_cast<size_t>(i)], 0));
                return (block + 1) * 2880 + data > f.size();
            }
        }
    }
    return false;
}

/// A PLY model's header counts its elements; an ASCII body has a line for
/// each, a binary one at least their fixed-size properties.
bool ply_cut(Bytes& f, std::string_view head)
{
    if (head.substr(0, 4) != "ply\n" && head.substr(0, 5) != "ply\r\n")
        return false;
    const std::string start = f.head(65536);
    const size_t end = start.find("end_header");
    if (end == std::string::npos)
        return start.size() == f.size();  // the header never ends
    const size_t body = start.find('\n', end);
    if (body == std::string::npos)
        return true;
    bool ascii = false;
    std::uint64_t elements = 0, minimum = 0, count = 0;
    static const struct {
        const char* name;
        int bytes;
    } kTypes[] = {{"char", 1},   {"uchar", 1},  {"int8", 1},   {"uint8", 1},   {"short", 2},  {"ushort", 2},
                  {"int16", 2},  {"uint16", 2}, {"int", 4},    {"uint", 4},    {"int32", 4},  {"uint32", 4},
                  {"float", 4},  {"float32", 4}, {"double", 8}, {"float64", 8}};
    const auto bytes_of = [&](const std::string& t) {
        for (const auto& k : kTypes)
            if (t == k.name)
                return k.bytes;
        return 0;
    };
    for (const std::string& line : plat::split_lines(start.substr(0, end))) {
        std::vector<std::string> w;
        for (size_t at = 0; at < line.size();) {
            const size_t next = line.find(' ', at);
            const std::string part = line.substr(at, next == std::string::npos ? std::string::npos : next - at);
            if (!part.empty())
                w.push_back(part);
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
        if (w.size() >= 2 && w[0] == "format")
            ascii = w[1] == "ascii";
        else if (w.size() >= 3 && w[0] == "element") {
            try {
                count = std::stoull(w[2]);
            } catch (const std::exception&) {
                return false;
            }
            elements += count;
        } else if (w.size() >= 3 && w[0] == "property") {
            minimum += count * static_cast<std::uint64_t>(bytes_of(w[1] == "list" ? w[2] : w[1]));
        }
    }
    if (!ascii)
        return body + 1 + minimum > f.size();
    std::uint64_t lines = 0;
    for (std::uint64_t at = body + 1; at < f.size() && lines < elements; at += 1 << 16) {
        const std::string chunk = f.read(at, 1 << 16);
        for (size_t i = 0; i < chunk.size(); ++i)
            if (chunk[i] == '\n')
                ++lines;
        if (at + chunk.size() >= f.size() && !chunk.empty() && chunk.back() != '\n')
            ++lines;
    }
    return lines < elements;
}

/// A binary STL model gives its triangle count, 50 bytes each.
bool stl_cut(Bytes& f, std::string_view head)
{
    if (plat::lower_ascii(head.substr(0, 5)) == "solid")
        return false;
    return head.size() < 84 || 84 + 50 * le(head, 80, 4) > f.size();
}

/// A text that holds no control bytes but line ends and tabs: no binary
/// model, whose counts and coordinates always hold some.
bool is_plain_text(std::string_view b)
{
    for (const char c : b) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f')
            return false;
    }
    return true;
}

/// An extended Gerber file (its format statement "%FS" in its first lines)
/// ends with its end-of-file code M02 (older plotters' M00 or M30); an
/// Excellon drill file, which starts with "M48", with M30 or M00. The
/// plotters draw a cut one as far as it goes, and say nothing.
bool gerber_cut(Bytes& f, std::string_view head)
{
    const bool gerber = has(head, "%FS");
    const bool drill = head.substr(0, 3) == "M48";
    if (!gerber && !drill)
        return false;
    const std::string end = plat::upper_ascii(f.tail(256));
    return !has(end, "M30") && !has(end, "M00") && !(gerber && has(end, "M02"));
}

/// Whether a PDF names a page. A PDF whose objects sit in compressed object
/// streams cannot be told without parsing it and passes.
bool pdf_without_page(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string carry;
    std::vector<char> buffer(1 << 20);
    bool streams = false;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::string chunk = carry + std::string(buffer.data(), static_cast<size_t>(in.gcount()));
        for (size_t at = chunk.find("/Type"); at != std::string::npos; at = chunk.find("/Type", at + 1)) {
            size_t p = at + 5;
            while (p < chunk.size() && (chunk[p] == ' ' || chunk[p] == '\r' || chunk[p] == '\n' || chunk[p] == '\t'))
                ++p;
            if (chunk.compare(p, 5, "/Page") == 0 && p + 5 < chunk.size() && chunk[p + 5] != 's')
                return false;
        }
        streams = streams || has(chunk, "/ObjStm");
        carry = chunk.size() > 32 ? chunk.substr(chunk.size() - 32) : chunk;
    }
    return !streams;
}

/// The names circuit-board plotters give their Gerber and drill files.
bool is_gerber_name(const std::string& ext)
{
    return !ext.empty() && has(";.gbr;.gbx;.ger;.gtl;.gbl;.gts;.gbs;.gto;.gbo;.gtp;.gbp;.gko;.gm1;.gm2;.gm4;.art;"
                               ".pho;.sol;.cmp;.stc;.sts;.plc;.pls;.top;.bot;.smt;.smb;.sst;.ssb;.drl;.drd;.xln;.tap;",
                               ";" + ext + ";");
}

bool is_picture_format(const std::string& path)
{
    const std::string ext = file_ext_lower(path);
    return !ext.empty() && has(";.jpg;.jpeg;.png;.bmp;.gif;.tif;.tiff;.pcx;.tga;.ppm;.pgm;.pbm;.ico;", ";" + ext + ";");
}

} // namespace

std::string source_fault(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "the file was not found";
    if (S_ISDIR(st.st_mode))
        return {};
    std::ifstream probe(path, std::ios::binary);
    if (!probe)
        return std::string("the file cannot be opened (") + std::strerror(errno) + ")";
    if (st.st_size == 0)
        return "the file is empty";
    try {
        Bytes f(path);
        const std::string head = f.head(1024);
        // Formats known by their signature, whatever the name...
        for (bool (*cut)(Bytes&, std::string_view) :
             {pdf_cut, postscript_cut, wmf_cut, emf_cut, dgn_cut, exr_cut, photoshop_cut, fits_cut, ply_cut})
            if (cut(f, head))
                return kCutShort;
        // ...and those only their name tells.
        const std::string ext = file_ext_lower(path);
        // Every PDF reader looks for the header in the first kilobyte.
        if (ext == ".pdf" && !has(head, "%PDF-"))
            return "not a PDF file";
        // Ghostscript makes a blank page of a PDF without one, and says nothing.
        if (has(head, "%PDF-") && pdf_without_page(path))
            return "the PDF has no pages";
        // A text under a binary model's name is no model cut short.
        if (ext == ".stl" && plat::lower_ascii(head.substr(0, 5)) != "solid" && is_plain_text(head))
            return "not an STL file";
        if ((ext == ".svg" && svg_cut(f, head)) || (ext == ".svgz" && svgz_cut(f, head)) ||
            (ext == ".stl" && stl_cut(f, head)) || (is_gerber_name(ext) && gerber_cut(f, head)))
            return kCutShort;
    } catch (const std::exception&) {
        // A file that cannot be looked into is left to its reader.
    }
    return {};
}

std::string result_fault(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "the conversion wrote no file";
    if (S_ISDIR(st.st_mode))
        return {};
    if (st.st_size == 0)
        return "the conversion wrote an empty file";
    try {
        if (file_ext_lower(path) == ".pdf" && pdf_without_page(path))
            return "the conversion wrote a PDF without pages";
        if (is_picture_format(path)) {
            const TImageInfo info = image_info_of(path);
            if (info.known && (info.width <= 0 || info.height <= 0))
                return "the conversion wrote a picture without pixels";
        }
    } catch (const std::exception&) {
    }
    return {};
}

} // namespace tv
