// Text, number and Base64 utilities, and the engine's file-extension rule.
#include "engine/core/declare.h"

#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace tv {

// The dot is part of the result and is looked for only after the last slash: "/a.b/c" gives an
// empty string, "/a/b.tar.gz" gives ".gz", and ".profile" is all extension.
std::string file_ext(std::string_view path)
{
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string file_ext_lower(std::string_view path) { return plat::lower_ascii(file_ext(path)); }

// Reads the whole text as one finite number and writes value only on success, so a caller's
// default survives a false result.
bool str_to_float_sep(std::string_view text, char separator, double& value)
{
    std::string t = plat::trim(text);
    if (t.empty())
        return false;
    // Only the one separator may stand in the number; "." is accepted as
    // such only when it is the separator.
    if (separator != '.' && t.find('.') != std::string::npos)
        return false;
    // from_chars knows only "." whatever the locale. With "," as separator "1,5" becomes "1.5";
    // "1,2,3" becomes "1.2.3", where parsing stops at the second dot and the end test below
    // refuses it.
    for (char& ch : t)
        if (ch == separator)
            ch = '.';
    std::string_view s = t;
    // from_chars takes no leading plus, so it is removed here. The test for a following minus
    // keeps "+-5" from passing as -5.
    if (s[0] == '+') {
        s.remove_prefix(1);
        if (s.empty() || s[0] == '-')
            return false;
    }
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Three refusals: no number or one out of range, text left over after the number, and "inf" or
    // "nan", which from_chars does read.
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::string float_to_str_sep(float value, char separator)
{
    char buf[64];
    // Without a precision to_chars writes the shortest text that reads back as the same float:
    // 0.1f gives "0.1", not the digits of its double value. Very large or small values may come
    // out with an exponent.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string s = ec == std::errc() ? std::string(buf, p) : std::string("0");
    for (char& ch : s)
        if (ch == '.')
            ch = separator;
    return s;
}

// Tries the text as it stands, then once more with commas and dots exchanged in one direction.
// With separator "," the text "1.5" fails first, becomes "1,5" and gives 1.5. With separator "."
// the text "1,234.5" becomes "1.234.5" and fails again, so the result is 0 with ok false.
float parse_float_flagged_sep(std::string_view text, char separator, bool& ok)
{
    double v = 0;
    ok = true;
    if (str_to_float_sep(text, separator, v))
        return static_cast<float>(v);
    std::string t(text);
    if (t.find(',') != std::string::npos) {
        for (char& ch : t)
            if (ch == ',')
                ch = '.';
    } else if (t.find('.') != std::string::npos) {
        for (char& ch : t)
            if (ch == '.')
                ch = ',';
    } else {
        // Without a comma or dot there is nothing to exchange, so a second try would fail like the
        // first.
        ok = false;
        return 0;
    }
    if (str_to_float_sep(t, separator, v))
        return static_cast<float>(v);
    ok = false;
    return 0;
}

float parse_float_flagged(std::string_view text, bool& ok)
{
    return parse_float_flagged_sep(text, decimal_separator(), ok);
}

// Drops the flag, so text that cannot be read gives 0 and looks the same as a real zero.
float parse_float_any_separator(std::string_view text)
{
    bool ok = false;
    return parse_float_flagged(text, ok);
}

int count_substring(std::string_view word, std::string_view text)
{
    // An empty word is found at every position and would move the search on by nothing, so the
    // loop below would not end.
    if (word.empty())
        return 0;
    int n = 0;
    // The search goes on behind the whole match: "aa" is counted twice in "aaaa" and once in
    // "aaa".
    for (size_t p = text.find(word); p != std::string_view::npos; p = text.find(word, p + word.size()))
        ++n;
    return n;
}

int count_word_in_line(std::string_view word, std::string_view line)
{
    // Non-overlapping occurrences, which is what removing them all and
    // comparing lengths counts.
    return count_substring(word, line);
}

// Only the lines are lowered here, so the word must already be in lower case or it is not found. A
// word split over two lines does not count, and a file that cannot be opened gives 0.
int count_word_in_file(std::string_view lower_word, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    int total = 0;
    std::string line;
    while (std::getline(in, line)) {
        // The file is read in binary mode, so lines ending in CR LF still carry the CR.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        total += count_word_in_line(lower_word, plat::lower_ascii(line));
    }
    return total;
}

char base64_char(int value)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Only the low six bits count, which lets the encoder pass shifted values without masking
    // them.
    return alphabet[value & 63];
}

void base64_encode_bytes(std::string_view bytes, std::string& out)
{
    out.clear();
    // Every group of three bytes, full or begun, takes four characters: 4 bytes give (4 + 2) / 3 *
    // 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // The bound is written as i + 2 < size because size - 2 would wrap round for inputs shorter
    // than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += base64_char(v >> 18);
        out += base64_char(v >> 12);
        out += base64_char(v >> 6);
        out += base64_char(v);
    }
    const size_t rest = bytes.size() - i;
    // One byte left over fills two characters. "M" is 77, so v is 0x4D0000; the shifts give 19 and
    // 16, which are "T" and "Q", and the result is "TQ==".
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += base64_char(v >> 18);
        out += base64_char(v >> 12);
        out += "==";
    } else if (rest == 2) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += base64_char(v >> 18);
        out += base64_char(v >> 12);
        out += base64_char(v >> 6);
        out += '=';
    }
}

void base64_to_file(std::string_view text, const std::string& path)
{
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char ch : text) {
        int v;
        if (ch >= 'A' && ch <= 'Z')
            v = ch - 'A';
        else if (ch >= 'a' && ch <= 'z')
            v = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9')
            v = ch - '0' + 52;
        else if (ch == '+')
            v = 62;
        else if (ch == '/')
            v = 63;
        else if (ch == '=')
            break;
        else
            continue; // line breaks and blanks carry nothing
        // The accumulator is never cleared: old bits move out at the top of the unsigned value,
        // and only the byte just completed is read. For "TQ==" it holds 19 * 64 + 16 = 1232 with
        // 12 bits, and 1232 >> 4 gives back 77. The 4 bits left at "=" are padding and are
        // dropped.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    if (!plat::write_file_bytes(path, out))
        throw EInOutError("Cannot write file " + path);
}

// Accepts leading blanks and tabs, one sign and then digits only; a trailing blank or an empty
// text is refused. value is written only on success.
bool str_to_int_strict(std::string_view text, int& value)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::string_view s = text.substr(i);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    long long v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + (ch - '0');
        // Stopping here keeps v far from the limit of long long, however many digits follow. The
        // bound is one above the largest int so that -2147483648 still passes; the same digits
        // without a minus are refused after the sign is applied.
        if (v > 2147483648LL)
            return false;
    }
    if (neg)
        v = -v;
    if (v > 2147483647LL)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace tv
