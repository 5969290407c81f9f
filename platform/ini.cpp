/*
 * Keeps an INI file as an ordered list of sections, each with its ordered key and value pairs and
 * its lines without "=". Loading decodes the file and hands the text to set_text, which rebuilds
 * the list; saving turns the list back into text and writes it in one go. The typed reads look up
 * the stored string and parse it, falling back to the caller's default, and the typed writes
 * format their value and pass through write_string. Changes stay in memory until update_file or
 * save_as is called. Lookups are linear and ignore case, and they rely on section names and keys
 * being unique, which parsing and writing both maintain.
 */
#include "platform/ini.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plat {

// The result of load is dropped on purpose of use: a file that cannot be read leaves no sections,
// and path_ is still set for a later update_file.
IniFile::IniFile(std::string path, TextEncoding fallback) : path_(std::move(path))
{
    load(path_, fallback);
}

// The old content is replaced only after the read succeeded, so a failure leaves it untouched.
// path_ does not change, even when another path is loaded.
bool IniFile::load(const std::string& path, TextEncoding fallback)
{
    auto text = read_text_file(path, fallback);
    if (!text)
        return false;
    set_text(*text);
    return true;
}

void IniFile::set_text(std::string_view utf8)
{
    sections_.clear();
    // Null before the first header and inside a repeated section, and lines are skipped while it
    // is. It points into sections_, which can reallocate when a section is added, but that happens
    // only where the pointer itself is set anew.
    Section* current = nullptr;
    for (const std::string& raw : split_lines(utf8)) {
        std::string line = trim(raw);
        // These lines are not stored, so text() does not write them back.
        if (line.empty() || line[0] == ';')
            continue;
        // A lone "[" fails the second test, so the line has at least two characters and size() - 2
        // cannot wrap.
        if (line.front() == '[' && line.back() == ']') {
            std::string name = trim(std::string_view(line).substr(1, line.size() - 2));
            // A header that comes a second time opens nothing: the first block
            // of a section is the one that counts, its repeats are dropped.
            current = find(name) ? nullptr : &find_or_add(name);
            continue;
        }
        if (!current)
            continue; // values before the first section belong to none
        // The first "=" separates, so "a=b=c" is key "a" with value "b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            // Kept for writing back, but never read as a key.
            current->stray.push_back(std::move(line));
            continue;
        }
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        // For a key repeated within its section the last value wins, while the first spelling and
        // position stay. Repeated sections go the other way: there the first one counts.
        bool replaced = false;
        for (auto& kv : current->values)
            if (iequals(kv.first, key)) {
                kv.second = value;
                replaced = true;
                break;
            }
        if (!replaced)
            current->values.emplace_back(std::move(key), std::move(value));
    }
}

std::string IniFile::text() const
{
    std::string out;
    // Every section, the last one too, ends with an empty line.
    for (size_t i = 0; i < sections_.size(); ++i) {
        out += "[" + sections_[i].name + "]\r\n";
        for (const auto& kv : sections_[i].values)
            out += kv.first + "=" + kv.second + "\r\n";
        // Lines without "=" follow the section's keys, even if they stood between them in the
        // source.
        for (const auto& line : sections_[i].stray)
            out += line + "\r\n";
        out += "\r\n";
    }
    return out;
}

bool IniFile::update_file(FileAccess access) const { return save_as(path_, access); }

// Writes to the given path without binding the object to it; a later update_file still uses path_.
bool IniFile::save_as(const std::string& path, FileAccess access) const
{
    if (path.empty())
        return false;
    return write_text_file(path, text(), TextEncoding::Utf16LEBom, access);
}

const IniFile::Section* IniFile::find(std::string_view section) const
{
    for (const auto& s : sections_)
        if (iequals(s.name, section))
            return &s;
    return nullptr;
}

// The reference is valid until a section is next added or erased, since either can move the
// vector's elements.
IniFile::Section& IniFile::find_or_add(std::string_view section)
{
    for (auto& s : sections_)
        if (iequals(s.name, section))
            return s;
    sections_.push_back(Section{std::string(section), {}, {}});
    return sections_.back();
}

// Null means the section or key is missing, which keeps that case apart from a key with an empty
// value: read_string returns the empty text for "Key=", not the default. The pointer must not
// outlive the next change to the content.
const std::string* IniFile::find_value(std::string_view section, std::string_view key) const
{
    const Section* s = find(section);
    if (!s)
        return nullptr;
    for (const auto& kv : s->values)
        if (iequals(kv.first, key))
            return &kv.second;
    return nullptr;
}

std::string IniFile::read_string(std::string_view section, std::string_view key, const std::string& def) const
{
    const std::string* v = find_value(section, key);
    return v ? *v : def;
}

long long IniFile::read_int64(std::string_view section, std::string_view key, long long def) const
{
    const std::string* v = find_value(section, key);
    long long out = 0;
    if (v && parse_integer(*v, out))
        return out;
    return def;
}

int IniFile::read_integer(std::string_view section, std::string_view key, int def) const
{
    long long v = read_int64(section, key, def);
    // Accepts -2147483648 to 4294967295. The upper half wraps on conversion: 0xFFFFFFFF becomes
    // -1, while 0x100000000 gives the default. A default that came through read_int64 survives the
    // conversion unchanged.
    if (v < INT32_MIN || v > UINT32_MAX)
        return def;
    // Hexadecimal values up to 0xFFFFFFFF stand for the 32-bit pattern.
    return static_cast<int>(static_cast<std::uint32_t>(v));
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool def) const
{
    // Words are not understood: "2" is true and "0" false, but "true" does not parse and gives the
    // default.
    return read_integer(section, key, def ? 1 : 0) != 0;
}

double IniFile::read_float(std::string_view section, std::string_view key, double def) const
{
    const std::string* v = find_value(section, key);
    // A separate variable is needed because parse_float can store a number even when it returns
    // false.
    double out = 0;
    if (v && parse_float(*v, out))
        return out;
    return def;
}

bool ini_text_allowed(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value)
{
    // A line break in a name taken from outside (a folder, a file name)
    // would come back as a key of its own, one the caller never wrote.
    if (!ini_text_allowed(section) || !ini_text_allowed(key))
        throw IniValueError("A line break cannot be stored in the name of a setting");
    if (!ini_text_allowed(value))
        throw IniValueError("A line break cannot be stored in the setting [" + std::string(section) + "] " +
                            std::string(key));
    // Reached only after all three texts passed, so a refused write does not leave a new empty
    // section behind.
    Section& s = find_or_add(section);
    for (auto& kv : s.values)
        if (iequals(kv.first, key)) {
            // The stored key keeps its earlier spelling and place; only the value changes.
            kv.second = std::string(value);
            return;
        }
    s.values.emplace_back(std::string(key), std::string(value));
}

void IniFile::write_integer(std::string_view section, std::string_view key, long long value)
{
    write_string(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value)
{
    write_string(section, key, value ? "1" : "0");
}

void IniFile::write_float(std::string_view section, std::string_view key, double value)
{
    write_string(section, key, format_float(value));
}

bool IniFile::section_exists(std::string_view section) const { return find(section) != nullptr; }

bool IniFile::value_exists(std::string_view section, std::string_view key) const
{
    return find_value(section, key) != nullptr;
}

std::vector<std::string> IniFile::read_sections() const
{
    std::vector<std::string> out;
    for (const auto& s : sections_)
        out.push_back(s.name);
    return out;
}

// An unknown section and one without keys both give an empty list; section_exists tells them
// apart.
std::vector<std::string> IniFile::read_section(std::string_view section) const
{
    std::vector<std::string> out;
    if (const Section* s = find(section))
        for (const auto& kv : s->values)
            out.push_back(kv.first);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniFile::read_section_values(std::string_view section) const
{
    if (const Section* s = find(section))
        return s->values;
    return {};
}

// Stopping at the first match is enough as names are unique, and necessary as erasing invalidates
// the iterator.
void IniFile::erase_section(std::string_view section)
{
    for (auto it = sections_.begin(); it != sections_.end(); ++it)
        if (iequals(it->name, section)) {
            sections_.erase(it);
            return;
        }
}

// The section stays, even when its last key goes.
void IniFile::delete_key(std::string_view section, std::string_view key)
{
    for (auto& s : sections_)
        if (iequals(s.name, section))
            for (auto it = s.values.begin(); it != s.values.end(); ++it)
                if (iequals(it->first, key)) {
                    s.values.erase(it);
                    return;
                }
}

// On failure `value` is left untouched. The whole trimmed text must be a number, so "12 px" is
// refused.
bool parse_integer(std::string_view text, long long& value)
{
    std::string t = trim(text);
    std::string_view s = t;
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // A bare "0x" or "$" does not count as a prefix; it is then tried as decimal and refused.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty())
        return false;
    unsigned long long u = 0;
    // Parsing into an unsigned type makes from_chars refuse a second sign, as in "--5".
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u, base);
    if (ec != std::errc() || p != s.data() + s.size())
        return false;
    // Decimal text must fit a signed 64-bit value, with one more allowed below zero:
    // -9223372036854775808 passes, the same digits without the sign do not. Hexadecimal may use
    // all 64 bits, so 0xFFFFFFFFFFFFFFFF reads as -1.
    if (base == 10 && u > static_cast<unsigned long long>(INT64_MAX) + (neg ? 1u : 0u))
        return false;
    // Negating while unsigned avoids signed overflow for the lowest value, whose magnitude has no
    // positive signed counterpart.
    value = neg ? static_cast<long long>(0 - u) : static_cast<long long>(u);
    return true;
}

bool parse_float(std::string_view text, double& value)
{
    std::string t = trim(text);
    // "1,5" reads as 1.5. Digit grouping is not supported: "1,234.5" becomes "1.234.5", parsing
    // stops at the second point and the text is refused.
    for (char& c : t)
        if (c == ',')
            c = '.';
    if (t.empty())
        return false;
    std::string_view s = t;
    // from_chars accepts a leading minus but no plus.
    if (s[0] == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // from_chars also understands "inf" and "nan", which the last test turns away.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(value);
}

std::string format_float(double value)
{
    // The shortest form of a double needs about 24 characters at most, so the buffer has room to
    // spare.
    char buf[64];
    // Shortest text that reads back to the same value; "." whatever the locale.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc())
        return "0";
    return std::string(buf, p);
}

} // namespace plat
