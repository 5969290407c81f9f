#pragma once
/// In-memory INI file: the whole file is loaded, read and written in memory and
/// saved whole as UTF-16 LE with a byte-order mark.
#include "platform/text.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plat {

/// A write the INI file refuses: a section, key or value holding a line break,
/// which would come back as a line of its own (another key) when read. The
/// file's content is left as it was.
class IniValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// False when the text holds CR or LF, which no INI line can carry.
bool ini_text_allowed(std::string_view text);

/// Sections and keys are case-insensitive and keep their first spelling and
/// their order. Lines are trimmed; ";" lines are comments; a repeated section
/// header's lines are dropped; a line without "=" is no key. Reads take the
/// caller's current value as the default.
class IniFile {
public:
    IniFile() = default;
    /// Loads `path` when it exists (encoding from its byte-order mark, else
    /// `fallback`); a missing file gives an empty INI bound to that name.
    explicit IniFile(std::string path, TextEncoding fallback = TextEncoding::Utf8);

    /// Replaces the content with the file's; false when it cannot be read.
    bool load(const std::string& path, TextEncoding fallback = TextEncoding::Utf8);
    void set_text(std::string_view utf8);
    std::string text() const;
    /// Saves to the bound file name; false on failure.
    bool update_file(FileAccess access = FileAccess::Default) const;
    bool save_as(const std::string& path, FileAccess access = FileAccess::Default) const;
    const std::string& file_name() const { return path_; }
    void set_file_name(std::string path) { path_ = std::move(path); }

    std::string read_string(std::string_view section, std::string_view key, const std::string& def) const;
    /// Decimal, or hexadecimal after "0x" or "$"; anything else gives `def`.
    long long read_int64(std::string_view section, std::string_view key, long long def) const;
    int read_integer(std::string_view section, std::string_view key, int def) const;
    /// A value parses as an integer: non-zero is true; otherwise `def`.
    bool read_bool(std::string_view section, std::string_view key, bool def) const;
    /// "." or "," as decimal separator; anything else gives `def`.
    double read_float(std::string_view section, std::string_view key, double def) const;

    /// Every write refuses a section, key or value that holds CR or LF with
    /// IniValueError, changing nothing.
    void write_string(std::string_view section, std::string_view key, std::string_view value);
    void write_integer(std::string_view section, std::string_view key, long long value);
    /// Written as "1" or "0".
    void write_bool(std::string_view section, std::string_view key, bool value);
    /// Shortest decimal text with "." that reads back to the same double.
    void write_float(std::string_view section, std::string_view key, double value);

    bool section_exists(std::string_view section) const;
    bool value_exists(std::string_view section, std::string_view key) const;
    std::vector<std::string> read_sections() const;
    std::vector<std::string> read_section(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> read_section_values(std::string_view section) const;
    void erase_section(std::string_view section);
    void delete_key(std::string_view section, std::string_view key);
    void clear() { sections_.clear(); }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> stray; ///< lines without "=", written back as they were
    };
    const Section* find(std::string_view section) const;
    Section& find_or_add(std::string_view section);
    const std::string* find_value(std::string_view section, std::string_view key) const;

    std::string path_;
    std::vector<Section> sections_;
};

/// Number parsing shared with the INI reads: decimal or "0x"/"$" hexadecimal.
bool parse_integer(std::string_view text, long long& value);
/// Decimal real with "." or "," as separator.
bool parse_float(std::string_view text, double& value);
/// Shortest round-trip decimal text of a double, "." as separator.
std::string format_float(double value);

} // namespace plat
