#pragma once
/// The engine's shared helpers (the `Declare` unit): temporary names and engine
/// folders, the external-program runner, the action command line, input type
/// detection and content queries, and the text, number and Base64 utilities.
/// Paths are POSIX paths in UTF-8; where the system writes "\" as a separator,
/// "/" stands here.
#include "platform/number_format.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

/// A file that cannot be opened, read or written where the engine raises the
/// error to its caller.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// File names

/// Extension of the last path component, from its last dot, dot included
/// ("a/.jpg" gives ".jpg"; "a/b" gives ""). Unlike plat::extract_file_ext a
/// name that is only an extension counts as one, as the system's names do.
std::string file_ext(std::string_view path);
/// file_ext lower-cased.
std::string file_ext_lower(std::string_view path);

// ---------------------------------------------------------------------------
// Temporary names and engine folders

/// Folder in which temp_path names files; set by the run before any worker
/// starts, read-only afterwards.
std::string get_declare_temp_folder();
void set_declare_temp_folder(std::string folder);

/// A fresh temporary name without extension: the temporary folder + "tvp" +
/// process id + thread id + local time "hhmmsszzz". Two calls on one thread
/// never return the same name.
std::string temp_path();
/// Removes the engine's temporary files ("tvp*", "0*", "file0*") under the
/// folder, and the folder itself when its name begins with "tvp". Always 1.
int clean_temp_tree(const std::string& folder);
/// Removes the folder with everything in it. Always 1. Symbolic links are
/// removed, never followed.
int delete_tree(const std::string& folder);

/// Special folders the engine asks for, by their system identifiers.
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;
constexpr int CSIDL_MYPICTURES = 39;
/// The folder with a trailing "/", or "" when the identifier is unknown.
std::string special_folder_path(int csidl);
/// The current user's pictures folder without trailing "/", created when
/// missing ($XDG_PICTURES_DIR, else ~/Pictures; "/" when neither can be had).
std::string pictures_folder();
/// The user's fonts folder without trailing "/".
std::string fonts_folder();
/// Size of the first entry matching the path (wildcards allowed); 0 when none.
std::int64_t file_size(const std::string& path);
/// file_size in MiB, rounded to nearest, halves to even.
std::int64_t file_size_mb(const std::string& path);
int cpu_count();
/// Windows XP and Vista tests: never true on this platform.
bool is_xp_or_vista();
/// The number in decimal, zeros in front up to `width` digits.
std::string zero_pad(long long number, int width);

// ---------------------------------------------------------------------------
// External-program runner

/// Process-wide stop flag: cleared when a run starts, set after its summary;
/// every stoppable runner polls it every 500 ms.
extern std::atomic<bool> tool_stop_flag;

/// Show mode of the started program; the engine always passes 0 (hidden).
constexpr int SW_HIDE = 0;

/// Runs a command line (program path in double quotes, then its arguments; see
/// plat::quote_argument) without a shell and waits. Exit code, or -1 when the
/// program cannot be started.
int run_and_wait(const std::string& command_line, int show_mode = SW_HIDE);
/// As run_and_wait, waiting in 500 ms steps; the stop flag ends the program's
/// whole process tree: -99.
int run_and_wait_stoppable(const std::string& command_line, int show_mode = SW_HIDE);
/// As run_and_wait_stoppable, and a time limit above 0 ms also ends it.
int run_and_wait_stoppable_timed(const std::string& command_line, int show_mode, std::int64_t time_limit_ms);
/// Writes the command line as a /bin/sh script (every argument single-quoted,
/// redirections kept as operators) under a temporary name and runs it
/// stoppable. 0 when the script is not on disk after writing. Throws
/// EInOutError when the script cannot be written.
int run_batch(const std::string& command_line);
int run_batch_timed(const std::string& command_line, std::int64_t time_limit_ms);
/// As run_batch, the program starting in `folder`. The folder is handed to the
/// started program; the engine's own current folder is left alone, so worker
/// threads never race on it.
int run_batch_in_folder(const std::string& command_line, const std::string& folder);
/// The OEM code page is UTF-8 here: the text unchanged.
std::string to_oem(std::string_view text);
/// The path with the separator appended when its last character is not one;
/// "" stays "".
std::string with_backslash(std::string_view path);
/// Program folder with a trailing separator: where utl/ lives.
std::string app_path();
/// The quoted path of a program of the utl folder, ready to begin a command line.
std::string utl_program(std::string_view relative_name);

// ---------------------------------------------------------------------------
// Action command line

/// One parsed action line.
struct Script_com {
    std::string name;
    int count = 0;                       ///< parameters filled; -1 for a malformed line
    std::array<std::string, 21> params;  ///< params[1] .. params[20]; [0] unused
};
constexpr int kMaxScriptParams = 20;

/// The action name of a line, or "null" for a comment or malformed line.
std::string command_name(std::string_view line);
/// Fills name, count and parameters. A malformed line, or one with more than
/// 20 parameters, gives count -1 and leaves name and parameters as they were.
void command_params(std::string_view line, Script_com& com);
/// Splits a parameter text at ";" by the action-line rules ("\chr59\" stands
/// for ";", "\chr41\" for ")", "\chr47\" for "/", "\chr10\" and "\chr13\"
/// for line breaks; a final ";" gives no extra parameter).
std::vector<std::string> split_action_params(std::string_view inner);

// ---------------------------------------------------------------------------
// Input type detection, preparation and content queries

std::string real_ext_by_signature(const std::string& path);
std::string prepared_input_path(const std::string& path);
bool dgn_path_needs_copy(const std::string& path);
std::string vic_image_path(const std::string& path);
std::string fix_misnamed_gif_tif(const std::string& path);
/// Throws EInOutError when the file cannot be opened.
std::string doc_type_by_signature(const std::string& path);
bool is_postscript_file(const std::string& path);
bool is_dwg_signature(const std::string& path);
bool is_new_001_file(const std::string& path);
/// Throws EInOutError when the file cannot be opened.
bool is_unigraphics_cgm(const std::string& path);
bool is_mime_file(const std::string& path);
/// Throws EInOutError when the file cannot be opened.
bool has_utf16_bom(const std::string& path);
/// True when the JFIF density-units byte (byte 13) of a JPEG file is 0.
/// Throws EInOutError when the file cannot be opened or is shorter.
bool jfif_units_unset(const std::string& path);
/// Sets the JFIF density-units byte (byte 13) of a JPEG file to 0 in place.
/// Throws EInOutError when the file cannot be opened or is shorter.
void jfif_clear_units(const std::string& path);
/// The value of a DICOM tag by its dictionary name; empty when the tag is
/// absent or the dumper cannot read the file.
std::string dicom_tag_value(const std::string& path, const std::string& tag_name);

// ---------------------------------------------------------------------------
// Text, number and Base64 utilities

using plat::decimal_separator;
/// Strict decimal conversion with the given separator: blanks around, a sign,
/// digits, one separator, an exponent; nothing else.
bool str_to_float_sep(std::string_view text, char separator, double& value);
/// Decimal text with the given separator, "1" for 1.0.
std::string float_to_str_sep(float value, char separator);
using plat::format_one_decimal;

float parse_float_any_separator(std::string_view text);
float parse_float_flagged(std::string_view text, bool& ok);
/// As parse_float_any_separator with the process's separator given.
float parse_float_flagged_sep(std::string_view text, char separator, bool& ok);
int count_word_in_line(std::string_view word, std::string_view line);
int count_word_in_file(std::string_view lower_word, const std::string& path);
int count_substring(std::string_view word, std::string_view text);
char base64_char(int value);
void base64_encode_bytes(std::string_view bytes, std::string& out);
/// Throws EInOutError when the file cannot be written.
void base64_to_file(std::string_view text, const std::string& path);

/// Integer as the system's masks and page lists read it: leading blanks and a
/// sign allowed, decimal digits, nothing after them.
bool str_to_int_strict(std::string_view text, int& value);

} // namespace tv
