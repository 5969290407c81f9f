#pragma once
/// What every part of the front end shares (`declare_new`): the program's
/// folders and files, temporary names, folder and file utilities, small text
/// helpers, the split of an editing-action line, the captions of action names,
/// the writers of the file-manager menu lists, and the runners of outside
/// programs. Paths are POSIX paths in UTF-8; folders end with "/".
#include "platform/datetime.h"

#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>

class QFont;
class QWidget;

namespace frontend {

// ---------------------------------------------------------------------------
// Shared paths, computed once by init_paths and read-only afterwards.

extern std::string app_folder;          ///< the program folder
extern std::string temp_dir;            ///< the front end's temporary folder (created)
extern std::string utl_folder;          ///< app_folder + "utl/"
extern std::string tesseract_folder;
extern std::string pictures_folder;     ///< the user's pictures folder
extern std::string settings_file;       ///< the per-user "settings.cfg"
extern std::string default_act_file;    ///< the kept action chain "default.act"
extern std::string user_folder;         ///< the per-user data folder
extern std::string user_id;             ///< hex_of_bytes of the user name
extern std::string wfolders_folder;     ///< everyone's watch-folder lists (created)
extern std::string wfolders_file;       ///< this user's watch-folder list
extern std::string cmenu_folder;        ///< the file-manager menu items (created)
extern std::string context_ini;
extern std::string context_txt;
extern std::string default_menu_folder; ///< the menu presets, no trailing "/"
extern std::string default_context_ini;
extern std::string user_wfolders_folder; ///< watch-folder item snapshots (created)

/// The installed font families, filled by the main window.
extern QStringList font_names;

/// One flag per kind of outside-program run: page extraction, the View
/// window's loading, the full-size edit preview. Set on the user-interface
/// thread, polled by the runs of its own kind.
extern std::atomic<bool> stop_page_read;
extern std::atomic<bool> stop_view_read;
extern std::atomic<bool> stop_full_edit;

/// Computes every path, creates the temporary, both watch-folder and the menu
/// folders, empties font_names and clears the stop flags. Reports nothing: a
/// folder that cannot be made shows when a file operation there fails.
void init_paths();

// ---------------------------------------------------------------------------
// Names

/// temp_dir + "tvp" + process id + thread id + local time "hhmmsszzz"; no
/// extension. Successive names of one thread differ.
std::string temp_path();
/// "tvp" + local time "hhmmsszzz" + a random number from 1 to 99 + thread id;
/// no folder, no extension.
std::string temp_name();
/// pictures_folder + "screenshot-" + the current seconds "ss" + a random
/// number from 10 to 98; the caller appends ".tif".
std::string paste_image_name();
std::string windows_user_name();
/// Every byte of the text's UTF-16LE encoding as two upper-case hex digits.
std::string hex_of_bytes(std::string_view text);
int cpu_count();

// ---------------------------------------------------------------------------
// Folders and files

/// Removes the "tvp" entries of temp_dir last written more than two whole
/// days ago. Stops early when `stop` is requested; never raises.
void clean_temp_folder(std::stop_token stop = {});
/// Deletes everything in the folder, then the folder; false only when the
/// folder does not exist. Links are removed, never followed.
bool delete_tree(const std::string& folder);
/// As delete_tree, keeping the folder itself.
bool clear_folder(const std::string& folder);
/// Copies the source folder into the destination folder (as
/// destination/<source name>); links are copied as links.
bool copy_folder(const std::string& source, const std::string& destination);
/// Renames the file or folder within its own folder; `new_name` is a plain name.
bool rename_in_place(const std::string& path, const std::string& new_name);
int count_tif_files(const std::string& folder);
bool has_tif_files(const std::string& folder);
/// Size in bytes, 0 when the file cannot be found.
std::int64_t file_size(const std::string& path);
/// Last-write time in local time; all zero when the file cannot be found.
plat::LocalTime file_date(const std::string& path);
/// "1023 Bytes", "1.5 KB", "2.0 MB", "1.2 GB" (one decimal in the user's
/// number format); "" when the file cannot be found.
std::string size_text(const std::string& path);
std::string size_text_of(std::int64_t bytes);
/// Lines of a text file; 0 when it cannot be read.
int count_lines(const std::string& path);

// ---------------------------------------------------------------------------
// Text

int str_to_int_or_zero(std::string_view text);
/// The value in decimal with "0" in front up to `width` characters.
std::string zero_pad(long long value, int width);
/// At most n characters: the head, "..." and the tail.
std::string shorten_text(std::string_view text, int n);
/// Trimmed, without the characters a file name must not hold.
std::string strip_name_chars(std::string_view text);
/// "rgb(r,g,b)" into three bytes; 0, 0, 0 for anything else.
void parse_rgb(std::string_view text, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// ---------------------------------------------------------------------------
// Fonts

/// Adds every font family of the screen, skipping a name equal (ignoring
/// case) to the last one added.
void list_fonts(QStringList& list);
/// The desktop's font dialog, started from and writing back to `font`; true
/// when the user confirms.
bool choose_font(QFont& font, QWidget* owner);

// ---------------------------------------------------------------------------
// Action lines

/// One parsed action line: name, parameter count (0 for a bare name, -1 for a
/// line that is no action call) and parameters 1 to 20.
struct Script_com {
    std::string name;
    int count = 0;
    std::array<std::string, 21> params; ///< params[1] .. params[20]; [0] unused
};
constexpr int kMaxScriptParams = 20;

/// The action name of a line; "null" for a comment or a malformed line.
std::string command_name(std::string_view line);
/// Name and parameters of a line. A malformed line, or one with more than 20
/// parameters, gives count -1 and leaves the name as it was. There is no
/// escape: "\chr59\" stays in the parameter as written.
void command_params(std::string_view line, Script_com& com);
/// The caption shown for an action name; an unknown name comes back unchanged.
std::string action_caption(std::string_view name);

// ---------------------------------------------------------------------------
// File-manager menu lists

/// Rewrites the list the file manager's menu handler reads ("context.txt")
/// from the menu settings; with `on` false only deletes it. Throws
/// std::runtime_error when a file cannot be written.
void write_context_list(const std::string& list_file, const std::string& menu_file, bool on);
/// Installs a menu settings file from a preset, "{username}" in its paths
/// replaced by the user's name. Throws std::runtime_error when the
/// destination cannot be written.
void copy_menu_ini(const std::string& source_file, const std::string& destination_file, bool on,
                   const std::string& option);

// ---------------------------------------------------------------------------
// Runners of outside programs. A command line names the program first; every
// path on it is in double quotes. Results: the exit code, -1 when the program
// cannot start, -99 when a stop flag ended its whole process tree.

/// Show modes: hidden for every tool run, normal for the conversion window.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

/// Which stop flag a stoppable run polls.
enum class StopKind { page, view, edit };

/// Starts the command and waits without limit.
int run_and_wait(const std::string& command, int show);
/// Waits in steps of 100 ms; the kind's flag ends the program's tree.
int run_and_wait_stoppable(StopKind kind, const std::string& command, int show);
/// Writes the command as a one-line script into temp_dir, runs it stoppable
/// (page or view kind) and deletes it; 0 when the script is missing after
/// writing. Throws std::runtime_error when it cannot be written.
int run_batch(StopKind kind, const std::string& command);
/// Starts without waiting, in a new process group: idle priority for 1, high
/// for 3, normal otherwise. 0 when started, -1 otherwise.
int start_process(const std::string& command, int show, int priority);

} // namespace frontend
