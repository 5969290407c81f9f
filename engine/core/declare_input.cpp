// Input type detection by content, preparation of misnamed inputs, and the
// small content tests that tell variants of one extension apart.
#include "engine/core/declare.h"
#include "engine/core/main_settings.h"

#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <fstream>
#include <sys/stat.h>

namespace tv {

namespace {

// Image file type numbers of the library's registry that the tests below ask for.
constexpr int kFileTypeTIFF = 1;
constexpr int kFileTypeGIF = 2;

/// Up to `n` leading bytes; empty optional when the file cannot be opened.
std::optional<std::string> leading_bytes(const std::string& path, size_t n)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string buf(n, '\0');
    in.read(buf.data(), static_cast<std::streamsize>(n));
    // A short file gives a shorter string, and the length checks of the callers rely on that.
    buf.resize(static_cast<size_t>(in.gcount()));
    return buf;
}

std::string leading_bytes_or_throw(const std::string& path, size_t n)
{
    auto b = leading_bytes(path, n);
    if (!b)
        throw EInOutError("Cannot open file " + path);
    return *b;
}

/// The first text line, as far as it goes within the first 64 KiB.
std::optional<std::string> first_line(const std::string& path)
{
    auto b = leading_bytes(path, 65536);
    if (!b)
        return std::nullopt;
    const std::string text = plat::decode_text(*b);
    const size_t end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

// The length test has to come first: a file shorter than the signature simply does not match,
// while compare() would throw for a pos past the end.
bool at(const std::string& w, size_t pos, std::string_view bytes)
{
    return w.size() >= pos + bytes.size() && w.compare(pos, bytes.size(), bytes) == 0;
}

// list must begin and end with a semicolon. The added semicolons make the match whole: hp is found
// in ;hp; but not in ;hpg;.
bool in_semicolon_list(std::string_view list, std::string_view name)
{
    return std::string(list).find(";" + std::string(name) + ";") != std::string::npos;
}

// Looks at the owner's write bit, not at whether this process may write. Throws when the file is
// missing.
bool is_read_only(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        throw EInOutError("Cannot read the attributes of " + path);
    return !(st.st_mode & S_IWUSR);
}

void clear_read_only(const std::string& path)
{
    struct stat st{};
    // The mask keeps the permission bits and drops the file type bits that st_mode also carries.
    if (::stat(path.c_str(), &st) == 0)
        ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

} // namespace

// The first rule that matches wins, so the order of the tests counts. The result is in lower case
// with its dot, and is the file's own extension when no rule matches.
std::string real_ext_by_signature(const std::string& path)
{
    const std::string ext = file_ext_lower(path);
    if (!plat::file_exists(path))
        return ext;
    // 32 bytes reach past the deepest test, WEBP at 8 to 11. An unreadable file gives an empty
    // string, so only the rules on the extension alone can still match.
    const std::string w = leading_bytes(path, 32).value_or(std::string());
    const std::string bare = ext.empty() ? std::string() : ext.substr(1);
    using namespace std::string_view_literals;

    if (at(w, 0, "SIMPLE  ="))
        return ".fits";
    if (!bare.empty() && in_semicolon_list(";hp;hpg;plo;hg;hgl;plt;hp1;hp2;hpgl;hpgl2;gl2;", bare))
        return ".plt";
    if (at(w, 0, "\xFFWPC\x10"sv))
        return ".wpg";
    if (ext == ".php" && at(w, 0, "\xD0\xCF"sv))
        return ".mix";
    // An .mpo file begins like a JPEG and could otherwise become .jpg further down.
    if (ext == ".mpo")
        return ext;
    if (at(w, 4, "ftypavif"))
        return ".avif";
    if (at(w, 0, "RIFF") && at(w, 8, "WEBP"))
        return ".webp";
    if (at(w, 0, "\x1B%0BBP"sv) && ext == ".000")
        return ".plt";
    if (at(w, 0, "\x5A\x00\x16\xD3\xA8\xC6"sv) && ext == ".out")
        return ".afp";
    if (ext.empty() && at(w, 0, "qktk"))
        return ".qtk";
    if (at(w, 0, "%PDF") && ext != ".ai")
        return ".pdf";
    if (at(w, 0, "%!PS") && ext == ".dat")
        return ".ps";
    // Has to stand before the next test, which would turn an .sc file into .eps.
    if (at(w, 0, "%!PS-Adobe-") && ext == ".sc")
        return ".ai";
    if (at(w, 0, "%!PS-Adobe-") && ext != ".ps" && ext != ".ai")
        return ".eps";
    if (at(w, 0, "\x76\x2F\x31\x01"sv))
        return ".exr";
    if (at(w, 0, "BM"))
        return ext == ".kqp" ? ".kqp" : ".bmp";
    if (at(w, 0, "AC10"))
        return ".dwg";
    if (at(w, 0, "DICM"))
        return ".dcm";
    if (at(w, 0, "GIF8"))
        return ".gif";
    if ((at(w, 0, "\xFF\xD8\xFF\xE0"sv) || at(w, 0, "\xFF\xD8\xFF\xE1"sv)) && ext != ".cmp" && ext != ".pen")
        return ".jpg";
    // The sv suffix keeps the zero bytes. A plain literal would end at the first one, here leaving
    // an empty signature that matches every file.
    if (at(w, 0, "\x00\x00\x00\x0CjP"sv))
        return ".jp2";
    if (at(w, 0, "\x0A\x02\x01\x01"sv) || at(w, 0, "\x0A\x03\x01\x01"sv) || at(w, 0, "\x0A\x05\x01\x01"sv))
        return ".pcx";
    if (at(w, 0, "P5\x0A"sv))
        return ".pgm";
    if (at(w, 0, "\x89PNG\x0D\x0A"sv))
        return ".png";
    if (at(w, 0, "8BPS") && ext != ".psb")
        return ".psd";
    if (at(w, 0, "{\\rtf1"))
        return ".rtf";
    if (at(w, 0, "FWS"))
        return ".swf";
    if (at(w, 0, "II*\x00"sv) && ext == ".bif")
        return ".svs";
    if (at(w, 0, "II*\x00"sv) && ext == ".dwfx")
        return ".tif";
    // BigTIFF in either byte order: its version number is 43, the plus sign, against 42, the
    // asterisk, in plain TIFF.
    if ((at(w, 0, "II+\x00"sv) || at(w, 0, "MM\x00+"sv)) && (ext == ".tif" || ext == ".tiff"))
        return ".svs";
    if (at(w, 0, "\xD7\xCD\xC6\x9A"sv))
        return ".wmf";
    if (ext == ".fp2" && at(w, 0, "\xD0\xCF\x11\xE0"sv))
        return ".dgn";
    // The lone dot becomes the whole extension of the copy that prepared_input_path makes.
    if (at(w, 0, "MIFF\x00"sv))
        return ".";
    return ext;
}

// A path such as /in/plan 2.dgn needs a copy because of its blank, and so does one with accented
// letters, whose UTF-8 bytes lie outside the accepted ranges.
bool dgn_path_needs_copy(const std::string& path)
{
    if (file_ext_lower(path) != ".dgn")
        return false;
    // The DGN converter takes plain names only; "/" is the separator here.
    for (unsigned char c : path) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                        c == '_' || c == ':' || c == '/' || c == '.';
        if (!ok)
            return true;
    }
    return false;
}

// Returns the picture path stored in a file that starts with VIC, or an empty string. With
// C:\img\a.bmp stored from byte 4, start is 5 and dot is 12, so bytes 4 to 15 are taken. A dot
// before the first drive mark is ignored.
std::string vic_image_path(const std::string& path)
{
    const auto bytes = plat::read_file_bytes(path);
    if (!bytes || bytes->size() < 4 || bytes->compare(0, 3, "VIC") != 0)
        return std::string();
    const std::string& b = *bytes;
    // The last ":\" before the first "." that follows a ":\" starts the name;
    // the name runs from the drive letter through the dot and three more.
    size_t start = std::string::npos, dot = std::string::npos;
    for (size_t i = 4; i + 1 < b.size(); ++i) {
        if (b[i] == ':' && b[i + 1] == '\\') {
            start = i;
            ++i;
        } else if (b[i] == '.' && start != std::string::npos) {
            dot = i;
            break;
        }
    }
    if (start == std::string::npos || dot == std::string::npos || start == 0)
        return std::string();
    const size_t from = start - 1;
    return b.substr(from, std::min(b.size(), dot + 4) - from);
}

// Returns path itself unless the header says GIF or TIFF and the extension disagrees; then it is a
// temporary copy with the right extension. A failed copy or an exception also falls back to path.
std::string fix_misnamed_gif_tif(const std::string& path)
{
    try {
        const std::string ext = file_ext_lower(path);
        const TImageHeader h = image_header_of(path);
        std::string new_ext;
        if (h.known && h.file_type == kFileTypeGIF) {
            if (ext == ".gif")
                return path;
            new_ext = ".gif";
        } else if (h.known && h.file_type == kFileTypeTIFF) {
            if (ext == ".tif" || ext == ".tiff")
                return path;
            new_ext = ".tif";
        }
        if (new_ext.empty())
            return path;
        const std::string copy = temp_path() + new_ext;
        if (plat::copy_file(path, copy) && plat::file_exists(copy))
            return copy;
    } catch (...) {
    }
    return path;
}

// Returns the path to work with: the input itself when nothing stands in the way, otherwise a
// temporary copy. The steps build on each other, so the read-only test comes last and sees the
// file finally chosen.
std::string prepared_input_path(const std::string& path)
{
    if (!plat::file_exists(path))
        return path;
    const std::string ext = file_ext_lower(path);
    std::string chosen = path;
    // These formats can refer to companion files, such as the .dbf beside a .shp, which a renamed
    // copy would leave behind.
    if (ext != ".shp" && ext != ".gltf" && ext != ".vsi") {
        const std::string real = real_ext_by_signature(path);
        if (real != ext || dgn_path_needs_copy(path)) {
            chosen = temp_path() + real;
            plat::copy_file(path, chosen);
        }
    }
    // The picture named inside replaces whatever was chosen above, but only if it exists under
    // that path here.
    if (ext == ".vic") {
        const std::string image = vic_image_path(path);
        if (!image.empty() && plat::file_exists(image)) {
            chosen = temp_path() + file_ext(image);
            plat::copy_file(image, chosen);
        }
    }
    // The results of the copies above are not tested; if one left no file, is_read_only throws
    // here.
    if (is_read_only(chosen)) {
        // The source itself is never touched: a read-only source is copied
        // first, and only the copy loses its read-only state.
        if (chosen == path) {
            chosen = temp_path() + ext;
            plat::copy_file(path, chosen);
        }
        clear_read_only(chosen);
    }
    return chosen;
}

// Byte 13 is the density unit of a JFIF header, where 0 means that only an aspect ratio is given.
// The header itself is not checked, so the caller must know that the file is JFIF.
bool jfif_units_unset(const std::string& path)
{
    const std::string b = leading_bytes_or_throw(path, 14);
    if (b.size() < 14)
        throw EInOutError("File too short: " + path);
    return b[13] == '\0';
}

void jfif_clear_units(const std::string& path)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    char probe[14];
    // Reading 14 bytes first proves that byte 13 exists, so the write below changes a byte and
    // cannot lengthen a short file.
    if (!f || !f.read(probe, 14))
        throw EInOutError("Cannot change the file: " + path);
    // A file stream needs a seek between reading and writing, and the read left the position at
    // 14.
    f.seekp(13);
    f.put('\0');
    // Forces the byte out now, so that a write error is thrown instead of being lost when the
    // stream closes.
    if (!f.flush())
        throw EInOutError("Cannot change the file: " + path);
}

std::string doc_type_by_signature(const std::string& path)
{
    const std::string b = leading_bytes_or_throw(path, 2);
    if (b == "\xD0\xCF")
        return ".doc";
    if (b == "PK")
        return ".docx";
    return file_ext_lower(path);
}

// The search covers the first line in any letter case, so bytes before %!PS-Adobe do no harm. An
// unreadable file gives false.
bool is_postscript_file(const std::string& path)
{
    const auto line = first_line(path);
    return line && plat::lower_ascii(*line).find("ps-adobe") != std::string::npos;
}

bool is_dwg_signature(const std::string& path)
{
    const auto b = leading_bytes(path, 2);
    return b && *b == "AC";
}

bool is_new_001_file(const std::string& path)
{
    using namespace std::string_view_literals;
    const auto b = leading_bytes(path, 6);
    return b && *b == "\x01\x00sms:"sv;
}

bool is_unigraphics_cgm(const std::string& path)
{
    using namespace std::string_view_literals;
    const std::string b = leading_bytes_or_throw(path, 23);
    return b == "\x00\x35\x14Unigraphics Metafile"sv;
}

bool is_mime_file(const std::string& path)
{
    const auto line = first_line(path);
    return line && line->find("MIME-Version") != std::string::npos;
}

// Only the little-endian mark counts; a file starting with FE FF gives false. An unreadable file
// throws.
bool has_utf16_bom(const std::string& path)
{
    const std::string b = leading_bytes_or_throw(path, 2);
    return b == "\xFF\xFE";
}

std::string dicom_tag_value(const std::string& path, const std::string& tag_name)
{
    const std::string out = temp_path() + ".txt";
    run_batch_in_folder(utl_program("dicom.exe") + " " + plat::quote_argument(path) + " > " +
                            plat::quote_argument(out),
                        plat::program_folder());
    const auto lines = plat::read_lines(out);
    plat::delete_file(out);
    // A file the tool cannot read, or no tool: the tag has no value.
    if (!lines)
        return std::string();
    const std::string wanted = plat::lower_ascii(tag_name);
    // The tool's lines alternate between name and value, so the step of 2 keeps a value from being
    // taken for a name. The first match wins, and a last name without a value is passed over.
    for (size_t i = 0; i + 1 < lines->size(); i += 2)
        if (plat::lower_ascii((*lines)[i]) == wanted)
            return (*lines)[i + 1];
    return std::string();
}

} // namespace tv
