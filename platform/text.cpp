/*
 * Converts between UTF-8 in memory and the encodings on disk, reads and writes files, and offers
 * ASCII case, trimming and escaping helpers. Reading goes from raw bytes through decode_text,
 * which takes off a byte-order mark, to split_lines. Writing goes the other way, through
 * join_lines and encode_text to write_file_bytes, which normally fills a temporary file and
 * renames it over the target. UTF-16 data passes through to_utf16 and to_utf8, which replace
 * malformed input instead of failing, while UTF-8 file bytes are passed on unchecked. File errors
 * come back as false or nullopt.
 */
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <memory>

namespace plat {

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate and does not check it; to_utf8 has
// replaced lone surrogates before calling.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+20AC gives 0xE0 | 2 = E2, then 0x80 | 2 = 82, then 0x80 | 0x2C = AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16_bytes_to_utf8(std::string_view bytes, bool big_endian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Stopping at i + 1 drops an odd last byte instead of reading past the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into the
        // other half of the unit.
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(big_endian ? (b0 << 8) | b1 : (b1 << 8) | b0);
    }
    return to_utf8(units);
}

// Low byte first, unless `big_endian` asks for the reverse. No mark is written here; encode_text
// puts it in front.
std::string utf8_to_utf16le_bytes(std::string_view utf8, bool big_endian)
{
    std::u16string units = to_utf16(utf8);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        if (big_endian) {
            out += hi;
            out += lo;
        } else {
            out += lo;
            out += hi;
        }
    }
    return out;
}

// The cast matters where char is signed: without it the bytes of multi-byte UTF-8 characters would
// be negative, count as blank and be trimmed away.
bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool is_blank_or_control(char16_t c) { return c <= u' '; }

// Returns a view into `s`, so the result lives only as long as the caller's buffer. An all-blank
// text ends with b == e and gives an empty view.
template <class Char>
std::basic_string_view<Char> trimmed_view(std::basic_string_view<Char> s)
{
    size_t b = 0, e = s.size();
    while (b < e && is_blank_or_control(s[b]))
        ++b;
    while (e > b && is_blank_or_control(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

std::u16string to_utf16(std::string_view s)
{
    std::u16string out;
    // Enough for any input: one to three bytes become one unit, four bytes become two, and a
    // malformed byte becomes one.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // The replacement character stands unless a branch below proves the sequence valid. A
        // stray continuation byte (0x80 to 0xBF) matches no lead pattern and keeps it with length
        // 1.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= s.size();
            // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
            // three, 0x07 for four. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
            char32_t v = c & (0x7F >> len);
            for (size_t k = 1; ok && k < len; ++k) {
                auto cc = static_cast<unsigned char>(s[i + k]);
                if ((cc & 0xC0) != 0x80)
                    ok = false;
                else
                    v = (v << 6) | (cc & 0x3F);
            }
            // Smallest value that needs each length, indexed by len. Anything below is an overlong
            // form, such as C0 80 for zero, and is refused like surrogates and values above
            // 0x10FFFF.
            static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= min_for_len[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        // After a malformed sequence len is back at 1, so decoding resumes at the very next byte
        // and a valid character behind a broken lead byte is not swallowed. C0 80 therefore gives
        // two U+FFFD.
        i += len;
        if (cp >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper ten bits 0x3D give
            // D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string to_utf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        // A high surrogate counts only with a low one right behind it; a lone half of either kind
        // falls to the next branch and becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        append_utf8(out, u);
    }
    return out;
}

std::string decode_text(std::string_view bytes, TextEncoding fallback, TextEncoding* detected)
{
    // A mark found below overrides the caller's fallback. The mark is removed from the view only,
    // so nothing is copied until the conversion.
    TextEncoding enc = fallback;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        enc = TextEncoding::Utf8Bom;
        bytes.remove_prefix(3);
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        enc = TextEncoding::Utf16LEBom;
        bytes.remove_prefix(2);
    } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
        enc = TextEncoding::Utf16BEBom;
        bytes.remove_prefix(2);
    }
    if (detected)
        *detected = enc;
    switch (enc) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16LEBom:
        return utf16_bytes_to_utf8(bytes, false);
    case TextEncoding::Utf16BEBom:
        return utf16_bytes_to_utf8(bytes, true);
    // UTF-8 comes back byte for byte, without validation; malformed sequences are replaced only if
    // the text later goes through to_utf16.
    default:
        return std::string(bytes);
    }
}

std::string encode_text(std::string_view utf8, TextEncoding enc)
{
    switch (enc) {
    case TextEncoding::Utf8:
        return std::string(utf8);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Utf16LE:
        return utf8_to_utf16le_bytes(utf8, false);
    case TextEncoding::Utf16LEBom:
        return "\xFF\xFE" + utf8_to_utf16le_bytes(utf8, false);
    case TextEncoding::Utf16BEBom:
        return "\xFE\xFF" + utf8_to_utf16le_bytes(utf8, true);
    }
    // Reached only by a value outside the enumerators, which is treated as plain UTF-8.
    return std::string(utf8);
}

std::optional<std::string> read_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return data;
}

namespace {

// write() may take only part of the data, so the view shrinks by what was accepted and the loop
// goes on. An interrupted call is repeated; a result of 0 counts as failure, as retrying it could
// loop forever. Empty input succeeds without a call.
bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

mode_t process_umask()
{
    // umask() itself would change the mask for every thread for a moment.
    if (auto status = read_file_bytes("/proc/self/status")) {
        // The value follows the six characters of "Umask:" in octal; strtoul skips the blank
        // between them. If the file or the field is missing, the common 022 is assumed.
        size_t p = status->find("Umask:");
        if (p != std::string::npos)
            return static_cast<mode_t>(std::strtoul(status->c_str() + p + 6, nullptr, 8));
    }
    return 022;
}

bool write_in_place(const std::string& path, std::string_view bytes, FileAccess access)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                    access == FileAccess::OwnerOnly ? 0600 : 0666);
    if (fd < 0)
        return false;
    // The mode given to open() applies only to a file it creates, so one that already exists is
    // narrowed here, before the bytes go in.
    if (access == FileAccess::OwnerOnly)
        ::fchmod(fd, 0600);
    bool ok = write_all(fd, bytes);
    // close() stands on the left so that it runs even after a failed write, and an error it
    // reports also makes the result false.
    return (::close(fd) == 0) && ok;
}

} // namespace

bool write_file_bytes(const std::string& path, std::string_view bytes, FileAccess access)
{
    std::string target = path;
    struct stat st{};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        // Replace what the link points to, not the link.
        char* real = ::realpath(path.c_str(), nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
        exists = ::stat(target.c_str(), &st) == 0;
    }
    // Devices, pipes and the like must be written through; a rename would put a regular file in
    // their place.
    if (exists && !S_ISREG(st.st_mode))
        return write_in_place(target, bytes, access);
    // fchmod() ignores the umask, so a new file has it applied by hand: 0666 with umask 022 gives
    // 0644. An existing file passes its permission bits on to its replacement.
    mode_t mode = access == FileAccess::OwnerOnly ? 0600
                  : exists                        ? (st.st_mode & 07777)
                                                  : (0666 & ~process_umask());
    // The temporary name stays in the target's folder because rename() cannot cross file systems:
    // "dir/a.ini" gives "dir/.a.ini.XXXXXX", whose X's mkstemp() fills in.
    size_t slash = target.rfind('/');
    std::string tmp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." +
                      target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    int fd = ::mkstemp(tmp.data()); // created 0600: a secret is never readable by others
    if (fd < 0)
        return (errno == EACCES || errno == EROFS || errno == EPERM) && write_in_place(target, bytes, access);
    // The final mode is set only once the content is complete, and fsync() comes before the rename
    // so that a crash cannot leave the name pointing at data that never reached the disk.
    bool ok = write_all(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(tmp.c_str());
    return false;
}

std::optional<std::string> read_text_file(const std::string& path, TextEncoding fallback, TextEncoding* detected)
{
    auto bytes = read_file_bytes(path);
    if (!bytes)
        return std::nullopt;
    return decode_text(*bytes, fallback, detected);
}

bool write_text_file(const std::string& path, std::string_view utf8, TextEncoding enc, FileAccess access)
{
    return write_file_bytes(path, encode_text(utf8, enc), access);
}

bool append_text_file(const std::string& path, std::string_view utf8, TextEncoding enc)
{
    // Lets unique_ptr close the stream on every return path.
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(path.c_str(), "ab"));
    if (!f)
        return false;
    // Where an append stream stands before its first write is up to the C library, so the position
    // is taken again after seeking to the end.
    bool empty = std::ftell(f.get()) == 0;
    if (std::fseek(f.get(), 0, SEEK_END) == 0)
        empty = std::ftell(f.get()) == 0;
    // encode_text adds the mark whenever `enc` has one; for a file with content it is cut off
    // again, three bytes for UTF-8 and two for UTF-16.
    std::string bytes = encode_text(utf8, enc);
    if (!empty) {
        // The mark belongs only at the start of the file.
        if (enc == TextEncoding::Utf8Bom)
            bytes.erase(0, 3);
        else if (enc == TextEncoding::Utf16LEBom || enc == TextEncoding::Utf16BEBom)
            bytes.erase(0, 2);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        return false;
    // Flushing here brings a late write error into the result; the closer discards what fclose()
    // returns.
    return std::fflush(f.get()) == 0;
}

std::vector<std::string> split_lines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // Steps over the LF of a CR LF pair so that it does not end a second, empty line.
            // "a\r\n\nb" gives "a", "" and "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::optional<std::vector<std::string>> read_lines(const std::string& path, TextEncoding fallback)
{
    auto text = read_text_file(path, fallback);
    if (!text)
        return std::nullopt;
    return split_lines(*text);
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines, TextEncoding enc)
{
    return write_text_file(path, join_lines(lines), enc);
}

// Tests the letter range directly, so the locale plays no part and the bytes of multi-byte UTF-8
// characters stay intact.
std::string lower_ascii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper_ascii(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Folds case while comparing, without building copies. Bytes outside A to Z and a to z must match
// exactly, so accented letters in different case are unequal.
bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string trim(std::string_view s) { return std::string(trimmed_view(s)); }

std::u16string_view trim_utf16(std::u16string_view s) { return trimmed_view(s); }

// "\chrN\" stands for a character a parameter cannot hold as it is: ";"
// (59) would split it, ")" (41) ends the line for the front end's reader, a
// line break (10, 13) would split the chain file, and "/" (47) keeps a "//"
// from making the line a comment. Other codes stay as written.
std::string unescape_action_param(std::string_view s)
{
    std::string out;
    size_t from = 0;
    for (size_t p = s.find("\\chr"); p != std::string_view::npos; p = s.find("\\chr", from)) {
        const size_t end = s.find('\\', p + 4);
        int code = -1;
        // One to three characters must stand between "\chr" and the closing backslash, which also
        // keeps `code` from overflowing. A character that is no digit sets it to -1 and ends the
        // loop.
        if (end != std::string_view::npos && end > p + 4 && end <= p + 7) {
            code = 0;
            for (size_t i = p + 4; i < end && code >= 0; ++i)
                code = (s[i] >= '0' && s[i] <= '9') ? code * 10 + (s[i] - '0') : -1;
        }
        if (code != 59 && code != 41 && code != 47 && code != 10 && code != 13) {
            // Copies only the backslash and searches on from the next character, since the closing
            // backslash may open another escape: in "\chr65\chr59\" the first stays as written and
            // the second becomes ";".
            out.append(s.substr(from, p + 1 - from));
            from = p + 1;
            continue;
        }
        out.append(s.substr(from, p - from));
        out += static_cast<char>(code);
        from = end + 1;
    }
    out.append(s.substr(from));
    return out;
}

std::string escape_action_param(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ';' || c == ')' || c == '\n' || c == '\r')
            out += "\\chr" + std::to_string(static_cast<int>(c)) + "\\";
        else if (c == '/' && i > 0 && s[i - 1] == '/')
            out += "\\chr47\\";
        else
            out += c;
    }
    return out;
}

} // namespace plat
