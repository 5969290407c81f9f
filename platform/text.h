#pragma once
/// Text files of the system: UTF-8 in memory, UTF-16 LE (with or without a
/// byte-order mark) or UTF-8 on disk.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

/// On-disk encodings. The "OEM" and "ANSI" code pages of the programs' batch and
/// tool files are UTF-8 on this platform.
enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16LEBom, Utf16BEBom };

/// UTF-8 <-> UTF-16 conversions; malformed sequences become U+FFFD.
std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

/// Decodes file bytes: a byte-order mark decides the encoding (and is dropped);
/// without one the bytes are read as `fallback`. `detected` receives what was used.
std::string decode_text(std::string_view bytes, TextEncoding fallback = TextEncoding::Utf8,
                        TextEncoding* detected = nullptr);
/// Encodes UTF-8 text into `enc`, with its byte-order mark where `enc` has one.
std::string encode_text(std::string_view utf8, TextEncoding enc);

std::optional<std::string> read_file_bytes(const std::string& path);
/// Who may read a written file: as the file was (or the umask says for a new
/// one), or its owner alone, from the first byte on (for files with secrets).
enum class FileAccess { Default, OwnerOnly };

/// Writes the whole file. The bytes go to a sibling temporary file that then
/// replaces the target, so a full disk or a crash never leaves it cut short;
/// where the folder is not writable the file is rewritten in place. False on
/// any failure, and the old content stays then.
bool write_file_bytes(const std::string& path, std::string_view bytes,
                      FileAccess access = FileAccess::Default);

std::optional<std::string> read_text_file(const std::string& path,
                                          TextEncoding fallback = TextEncoding::Utf8,
                                          TextEncoding* detected = nullptr);
bool write_text_file(const std::string& path, std::string_view utf8, TextEncoding enc,
                     FileAccess access = FileAccess::Default);
/// Appends text in `enc`; a byte-order mark is written only when the file is new or
/// empty and `enc` has one.
bool append_text_file(const std::string& path, std::string_view utf8, TextEncoding enc);

/// Splits at CR LF, LF or lone CR. A final line break does not make an extra
/// empty line; an empty text gives no lines.
std::vector<std::string> split_lines(std::string_view text);
/// Every line followed by CR LF.
std::string join_lines(const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> read_lines(const std::string& path,
                                                   TextEncoding fallback = TextEncoding::Utf8);
bool write_lines(const std::string& path, const std::vector<std::string>& lines, TextEncoding enc);

/// ASCII-only case helpers and trimming (blanks and control characters), as the
/// system's INI keys and extensions need.
std::string lower_ascii(std::string_view s);
std::string upper_ascii(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
std::string trim(std::string_view s);
/// The same trimming on UTF-16 text, as a view into it.
std::u16string_view trim_utf16(std::u16string_view s);

/// A parameter of an action line written "\chrN\" where it would break the
/// line: ";" (59), ")" (41), line breaks (10, 13) and the second "/" of "//"
/// (47). `unescape_action_param` reads those five codes back and leaves any
/// other "\chr" text as written.
std::string escape_action_param(std::string_view s);
std::string unescape_action_param(std::string_view s);

} // namespace plat
