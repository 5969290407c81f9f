// Paths, names, folder and file utilities, text helpers and action lines of
// the front end.
#include "frontend/main/declare_new.h"

#include "frontend/settings/main_settings.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/text.h"

#include <QLocale>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <stdexcept>

namespace frontend {

// Empty until init_paths has run. Names are appended directly to folders such as temp_dir and
// pictures_folder, so these must end in a slash; default_menu_folder is the exception and is
// joined with "/context.ini".
std::string app_folder, temp_dir, utl_folder, tesseract_folder, pictures_folder, settings_file;
std::string default_act_file, user_folder, user_id, wfolders_folder, wfolders_file, cmenu_folder;
std::string context_ini, context_txt, default_menu_folder, default_context_ini, user_wfolders_folder;
QStringList font_names;
// Atomic, so that one thread can set a flag while another reads it; init_paths clears all three.
std::atomic<bool> stop_page_read{false};
std::atomic<bool> stop_view_read{false};
std::atomic<bool> stop_full_edit{false};

namespace {

int random_between(int low, int high)
{
    // Each thread has its own generator, so calls need no lock. Both bounds can be drawn.
    thread_local std::mt19937 gen{std::random_device{}()};
    return std::uniform_int_distribution<int>(low, high)(gen);
}

// lstat describes a link itself and not its target, which is why a link to a folder fails
// is_real_folder and is unlinked, not entered.
bool lstat_of(const std::string& path, struct stat& st) { return ::lstat(path.c_str(), &st) == 0; }

bool is_real_folder(const std::string& path)
{
    struct stat st{};
    return lstat_of(path, st) && S_ISDIR(st.st_mode);
}

// Empties a folder. Subfolders are walked and removed; everything else, links
// to folders included, is unlinked, so nothing outside the folder is touched.
void empty_folder(const std::string& folder)
{
    const std::string base = plat::with_slash(folder);
    for (const std::string& name : plat::list_folder(folder)) {
        const std::string path = base + name;
        if (is_real_folder(path))
            delete_tree(path);
        else
            plat::delete_file(path); // a file that cannot go stays, unreported
    }
}

std::u16string u16(std::string_view s) { return plat::to_utf16(s); }
std::string u8(std::u16string_view s) { return plat::to_utf8(s); }

// substr cuts the length to what is there, so a text shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string doubled_backslashes(std::string_view s)
{
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\\')
            out += '\\';
    }
    return out;
}

std::string replaced_all(std::string s, std::string_view what, std::string_view with)
{
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, or the loop would find a
    // match at every step.
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Paths

void init_paths()
{
    const std::string common = plat::with_slash(plat::common_data_folder()) + "Tervalon8/";
    app_folder = plat::with_slash(plat::program_folder());
    temp_dir = TMainSettings::default_temp_folder();
    utl_folder = app_folder + "utl/";
    tesseract_folder = common + "tesseract/";
    pictures_folder = plat::with_slash(plat::pictures_folder());
    settings_file = TMainSettings::user_settings_file();
    // Order matters from here on: user_folder is cut out of settings_file, and wfolders_file needs
    // user_id. In hex the user name fits a file name whatever characters it has; "ab" becomes
    // "61006200".
    user_folder = plat::extract_file_path(settings_file);
    default_act_file = user_folder + "default.act";
    user_id = hex_of_bytes(windows_user_name());
    wfolders_folder = common + "wfolders/";
    wfolders_file = wfolders_folder + user_id + ".ini";
    cmenu_folder = user_folder + "cmenu/";
    context_ini = cmenu_folder + "context.ini";
    context_txt = cmenu_folder + "context.txt";
    default_menu_folder = app_folder + "Default_menu_settings";
    default_context_ini = default_menu_folder + "/context.ini";
    user_wfolders_folder = user_folder + "wfolders/";
    // Only these four folders are created here; the other paths are just put together.
    for (const std::string* folder : {&temp_dir, &wfolders_folder, &cmenu_folder, &user_wfolders_folder})
        plat::force_directories(*folder);
    font_names.clear();
    stop_page_read = false;
    stop_view_read = false;
    stop_full_edit = false;
}

// ---------------------------------------------------------------------------
// Names

std::string temp_path()
{
    // The process and thread ids keep names of parallel work apart, and the "tvp" prefix is what
    // clean_temp_folder looks for.
    return plat::time_stamped_name(temp_dir + "tvp" + std::to_string(plat::process_id()) +
                                   std::to_string(plat::thread_id()));
}

std::string temp_name()
{
    // The pause lets the millisecond part of the stamp move on, so two calls in a row on one
    // thread differ even if they draw the same random number. The result is a bare name, without
    // temp_dir.
    plat::sleep_ms(1);
    return "tvp" + plat::format_date_time("hhnnsszzz", plat::now_local()) + std::to_string(random_between(1, 99)) +
           std::to_string(plat::thread_id());
}

std::string paste_image_name()
{
    plat::sleep_ms(1);
    // Gives a full path without an extension. The bounds 10 and 98 keep the random part at two
    // digits: in second 07 with 42 drawn, the name ends in "screenshot-0742".
    return pictures_folder + "screenshot-" + plat::format_date_time("ss", plat::now_local()) +
           std::to_string(random_between(10, 98));
}

std::string windows_user_name() { return plat::user_name(); }

std::string hex_of_bytes(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Works on UTF-16 units, low byte first, with four digits for each: "A" (0x0041) gives "4100".
    // A character outside the basic plane takes two units and so eight digits.
    for (char16_t unit : u16(text))
        for (unsigned byte : {unsigned(unit) & 0xFFu, unsigned(unit) >> 8}) {
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    return out;
}

int cpu_count() { return plat::logical_processor_count(); }

// ---------------------------------------------------------------------------
// Folders and files

void clean_temp_folder(std::stop_token stop)
{
    // Linux keeps no reliable creation time: the last write stands for it.
    constexpr std::int64_t day_ms = 24LL * 60 * 60 * 1000;
    try {
        const std::int64_t now = plat::unix_time_ms();
        for (const std::string& name : plat::list_folder(temp_dir)) {
            // Checked once per entry: a folder whose deletion has begun is finished before the
            // stop takes effect.
            if (stop.stop_requested())
                return;
            // Entries without the prefix are not the program's temporary files and stay, whatever
            // their age.
            if (!starts_with(name, "tvp"))
                continue;
            const std::string path = temp_dir + name;
            struct stat st{};
            if (!lstat_of(path, st))
                continue;
            const std::int64_t written = std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
            // Integer division counts whole days: 2 days and 23 hours gives 2 and the entry stays,
            // 3 full days gives 3 and it goes. A time in the future gives no positive count, so it
            // stays too.
            if ((now - written) / day_ms <= 2)
                continue;
            if (S_ISDIR(st.st_mode))
                delete_tree(path);
            else
                plat::delete_file(path);
        }
    } catch (...) {
        // The clean-up is a courtesy: a failure ends it silently.
    }
}

// Works in mutual recursion with empty_folder, which calls back for each real subfolder, so the
// deepest folders go first. True means that the path was a real folder and its emptying was tried,
// not that it is gone; for a link or a missing path the result is false and nothing is deleted.
bool delete_tree(const std::string& folder)
{
    if (!clear_folder(folder))
        return false;
    plat::remove_dir(plat::without_slash(folder)); // a folder that is not empty stays
    return true;
}

bool clear_folder(const std::string& folder)
{
    // The slash must go before the test: with it, lstat would follow a link to its target, and a
    // link to a folder would pass as a real one.
    if (!is_real_folder(plat::without_slash(folder)))
        return false;
    // An exception ends the emptying part-way; what is left stays and the result is still true.
    try {
        empty_folder(folder);
    } catch (...) {
    }
    return true;
}

bool copy_folder(const std::string& source, const std::string& destination)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The slash is removed because filename() of "/a/b/" is empty. Copying "/a/b" to "/c" thus
    // creates "/c/b" and does not pour the contents into "/c".
    const fs::path from = plat::without_slash(source);
    if (!is_real_folder(from.string()) || !plat::force_directories(destination))
        return false;
    // Links are copied as links and existing files are overwritten. After an error, what was
    // copied so far remains and the result is false.
    fs::copy(from, fs::path(plat::without_slash(destination)) / from.filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing,
             ec);
    return !ec;
}

bool rename_in_place(const std::string& path, const std::string& new_name)
{
    // A system call, so that no character of the name can act as a command.
    if (new_name.empty() || new_name == "." || new_name == ".." || new_name.find('/') != std::string::npos)
        return false;
    // Without its slash the last part of the path is the entry itself: "/a/b/" with the new name
    // "c" becomes "/a/c".
    const std::string from = plat::without_slash(path);
    return plat::rename_file(from, plat::extract_file_path(from) + new_name);
}

int count_tif_files(const std::string& folder)
{
    int n = 0;
    const std::string base = plat::with_slash(folder);
    for (const std::string& name : plat::list_folder(folder))
        if (plat::lower_ascii(plat::extract_file_ext(name)) == ".tif" && plat::file_exists(base + name))
            ++n;
    return n;
}

bool has_tif_files(const std::string& folder)
{
    return !folder.empty() && plat::directory_exists(folder) && count_tif_files(folder) > 0;
}

std::int64_t file_size(const std::string& path)
{
    const std::int64_t size = plat::file_size_of(path);
    // A failed look-up becomes 0 and cannot be told from an empty file; size_text keeps the two
    // apart by returning an empty text.
    return size < 0 ? 0 : size;
}

plat::LocalTime file_date(const std::string& path)
{
    struct stat st{};
    // stat follows links, so a link shows the date of its target. On failure the result is a
    // default-built LocalTime.
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return plat::to_local(std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

std::string size_text_of(std::int64_t bytes)
{
    constexpr std::int64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    // The unit is chosen before rounding: 1023 gives "1023 Bytes", 1536 gives 1.5 KB, and 1048575,
    // one byte short of a MiB, still appears as 1024.0 KB. The decimal sign follows the locale.
    if (bytes < KiB)
        return std::to_string(bytes) + " Bytes";
    QLocale locale; // the user's number format, without digit grouping
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    auto one_decimal = [&](double v) { return locale.toString(v, 'f', 1).toStdString(); };
    if (bytes < MiB)
        return one_decimal(double(bytes) / KiB) + " KB";
    if (bytes < GiB)
        return one_decimal(double(bytes) / MiB) + " MB";
    return one_decimal(double(bytes) / GiB) + " GB";
}

std::string size_text(const std::string& path)
{
    const std::int64_t size = plat::file_size_of(path);
    return size < 0 ? std::string() : size_text_of(size);
}

int count_lines(const std::string& path)
{
    auto lines = plat::read_lines(path);
    return lines ? static_cast<int>(lines->size()) : 0;
}

// ---------------------------------------------------------------------------
// Text

int str_to_int_or_zero(std::string_view text)
{
    const std::string s(text);
    // strtoll would skip leading spaces by itself; here a space at either end makes the text
    // invalid.
    if (s.empty() || s.front() == ' ' || s.back() == ' ')
        return 0;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The number has to use up the whole text: "12a" stops at the "a" and gives 0. "3000000000"
    // fits a long long but not an int, so it gives 0 as well. Callers cannot tell these from a
    // real "0".
    if (errno != 0 || end != s.c_str() + s.size() || v < INT_MIN || v > INT_MAX)
        return 0;
    return static_cast<int>(v);
}

std::string zero_pad(long long value, int width)
{
    std::string s = std::to_string(value);
    // 7 at width 3 gives "007"; a longer number is returned uncut.
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string shorten_text(std::string_view text, int n)
{
    // Lengths count UTF-16 units, not bytes, so accented letters do not use up more of n than
    // plain ones.
    const std::u16string s = u16(text);
    const int len = static_cast<int>(s.size());
    if (len <= n)
        return std::string(text);
    // Too small for a letter and three dots, so the result is one unit plus the dots and can be
    // longer than n.
    if (n < 4)
        return u8(s.substr(0, 1)) + "...";
    // For n = 10 the head is (10 - 3) / 2 = 3 units and the tail 10 - (3 + 3) = 4, so
    // "abcdefghijklm" becomes "abc...jklm". For n = 4 the head is raised from 0 to 1 and the tail
    // is empty.
    int k = (n - 3) / 2;
    if (k == 0)
        k = 1;
    const int tail = n - (k + 3);
    return u8(s.substr(0, static_cast<std::size_t>(k))) + "..." +
           u8(s.substr(static_cast<std::size_t>(len - tail)));
}

std::string strip_name_chars(std::string_view text)
{
    static const std::u16string banned = u"\\/+~;<>*|$!`#()[]{}:?'\"";
    std::u16string out;
    // Trimming comes before the removal, so a space that stood behind a removed character
    // survives: "* a" becomes " a". The result can be empty.
    for (char16_t c : u16(plat::trim(text)))
        if (banned.find(c) == std::u16string::npos)
            out += c;
    return u8(out);
}

void parse_rgb(std::string_view text, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    r = g = b = 0;
    // The length test keeps size() - 5 below from wrapping round for a bare "rgb(". Text refused
    // here leaves all three components at 0.
    if (!starts_with(text, "rgb(") || text.size() < 5)
        return;
    std::string rest(text.substr(4, text.size() - 5)); // the last character is taken to be ")"
    auto to_byte = [](std::string_view piece) -> std::uint8_t {
        const std::string t = plat::trim(piece);
        if (t.empty())
            return 0;
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(t.c_str(), &end, 10);
        if (end != t.c_str() + t.size())
            return 0;
        // On overflow strtoll returns the limit of its range, so the sign tells which end to clamp
        // to, just as -5 gives 0 and 300 gives 255. Text that is not wholly a number, such as
        // "12x", gives 0.
        if (errno == ERANGE)
            return v < 0 ? 0 : 255;
        return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    // A component whose comma is missing or comes first is skipped, and the
    // text stays for the next one.
    for (std::uint8_t* out : {&r, &g}) {
        // "rgb(10,20,30)" gives 10, leaves "20,30", gives 20 and leaves "30" for blue. In
        // "rgb(10)" red and green find no comma, so 10 ends up in blue.
        const std::size_t comma = rest.find(',');
        if (comma == std::string::npos || comma == 0)
            continue;
        *out = to_byte(std::string_view(rest).substr(0, comma));
        rest.erase(0, comma + 1);
    }
    b = to_byte(rest);
}

// ---------------------------------------------------------------------------
// Action lines

std::string command_name(std::string_view line)
{
    const std::string s = plat::trim(line);
    // Comment lines share the result "null" with malformed ones, so callers have a single value to
    // test for.
    if (s.size() >= 2 && (starts_with(s, "//") || s[0] == '#'))
        return "null";
    const std::size_t open = s.find('(');
    if (!s.empty() && open == std::string::npos && s.find(')') == std::string::npos)
        return s;
    // Positions count from 1 and 0 stands for "no bracket": a line of one
    // letter and ")" gives the empty text before the "(" it lacks.
    const std::size_t p = open == std::string::npos ? 0 : open + 1;
    // The last test refuses empty brackets: "invert()" has p = 7 and size 8, giving "null", while
    // "resize(50)" has p = 7 and size 10, giving "resize".
    if (!s.empty() && s.back() == ')' && p != 1 && p != s.size() - 1)
        return p == 0 ? std::string() : s.substr(0, open);
    return "null";
}

void command_params(std::string_view line, Script_com& com)
{
    const std::string s = plat::trim(line);
    const std::size_t open = s.find('(');
    const std::size_t close = s.find(')');
    // A bare name is a valid call with no parameters; old entries are cleared so that none remain
    // from an earlier line.
    if (!s.empty() && open == std::string::npos && close == std::string::npos) {
        com.name = s;
        com.count = 0;
        for (std::string& p : com.params)
            p.clear();
        return;
    }
    // close is the first ")", and it must also be the last character, so a parameter cannot
    // contain one. Empty brackets are refused too.
    if (s.empty() || close != s.size() - 1 || open == std::string::npos || open == 0 || open > close ||
        close - open < 2) {
        // Name and parameters keep their earlier contents, so callers must check count before they
        // read them.
        com.count = -1;
        return;
    }
    // Parameters are numbered from 1 and place 0 stays empty. They are gathered locally, so a line
    // with too many leaves the caller's texts untouched.
    std::array<std::string, 21> params;
    int count = 0;
    std::string_view inner = std::string_view(s).substr(open + 1, close - open - 1);
    for (;;) {
        const std::size_t semi = inner.find(';');
        // A closing semicolon adds nothing: "a;b;" gives two parameters, whereas "a;;b" gives
        // three with an empty one in the middle.
        if (semi == std::string_view::npos && inner.empty())
            break;
        if (++count > kMaxScriptParams) {
            // More than the record holds: no action call.
            com.count = -1;
            return;
        }
        params[static_cast<std::size_t>(count)] = std::string(inner.substr(0, semi));
        if (semi == std::string_view::npos)
            break;
        inner.remove_prefix(semi + 1);
    }
    com.name = s.substr(0, open);
    com.count = count;
    com.params = std::move(params);
}

std::string action_caption(std::string_view name)
{
    struct Caption {
        const char* caption;
        // Several action names can share one caption; the search skips the null places.
        std::array<const char*, 4> keys; // unused places stay null
    };
    static const Caption table[] = {
        {"Point", {"point"}}, {"Line", {"line"}}, {"Rectangle", {"rectangle"}}, {"Ellipse", {"ellipse"}},
        {"Stylize", {"stylize"}}, {"Auto Rotate", {"auto_rotate"}}, {"Auto Crop", {"auto_crop"}},
        {"Auto Color Correction", {"auto_colors"}}, {"Invert", {"invert"}},
        {"Canvas Size", {"canvas_size", "canvas_size2", "canvas_size3"}}, {"Resize", {"resize", "resize2"}},
        {"Brightness/Contrast", {"bc"}}, {"Gamma Correction", {"gamma"}}, {"Blur", {"blur"}},
        {"Border", {"add_border"}}, {"Selective Color Change", {"color_replace"}}, {"Crop", {"crop"}},
        {"Hue/Saturation", {"hue_sat", "hls"}}, {"HSV", {"hsv"}}, {"Mirror", {"mirror"}},
        {"Color Balance", {"rgb"}}, {"Rotate", {"rotate"}}, {"Shadow", {"add_shadow", "add_shadow2"}},
        {"Sharpen", {"sharpen", "auto_sharp", "unsharp_mask"}}, {"White Balance (Auto)", {"auto_white"}},
        {"White Balance", {"white_balance"}}, {"Black & White", {"convert_to_black_white"}},
        {"Lens Correction", {"remove_distortion"}}, {"JPEG Artifacts Remove", {"jpeg_repair"}},
        {"Photo Filter", {"photo_filter"}}, {"Background Change", {"replace_background"}},
        {"Gaussian Blur", {"gaussian_blur"}}, {"Split Blur", {"split_blur"}}, {"Color Noise", {"color_noise"}},
        {"Mono Noise", {"mono_noise"}}, {"Anti-aliasing", {"antialias"}}, {"Fisheye", {"fisheye"}},
        {"Lightness", {"lightness"}}, {"Darkness", {"darkness"}}, {"Mosaic", {"mosaic"}}, {"Twist", {"twist"}},
        {"Tile", {"tile"}}, {"Trace", {"trace"}}, {"Solorize", {"solorize"}}, {"Posterize", {"posterize"}},
        {"Ripple Random", {"ripple_random"}}, {"Ripple Tooth", {"ripple_tooth"}},
        {"Ripple Triangle", {"ripple_triangle"}}, {"Spray", {"spray"}},
        {"Image Watermark", {"watermark", "watermark2", "watermark3", "watermark4"}},
        {"Text Watermark", {"text_watermark", "text_watermark2"}},
        {"Black & White Noise Remove", {"remove_noise"}}, {"Auto Square", {"square"}},
        {"Static Background", {"static_background"}}, {"Split", {"split"}}, {"Upscale", {"upscale"}},
        {"Jpeg Resize", {"jpeg_resize"}}, {"Clone", {"clone"}},
    };
    // The keys are in lower case, so the name is lowered before the comparison: "Auto_white" finds
    // "White Balance (Auto)". A name without an entry comes back as it was given.
    const std::string lower = plat::lower_ascii(name);
    // Every colour-depth action is named "change_to" + its depth.
    if (starts_with(lower, "change_to"))
        return "Color Depth";
    for (const Caption& c : table)
        for (const char* key : c.keys)
            if (key && lower == key)
                return c.caption;
    return std::string(name);
}

// ---------------------------------------------------------------------------
// File-manager menu lists

void write_context_list(const std::string& list_file, const std::string& menu_file, bool on)
{
    // Deleted first, so switching the menu off leaves no list behind.
    plat::delete_file(list_file);
    if (!on)
        return;
    plat::IniFile ini(menu_file, plat::TextEncoding::Utf16LE);
    ini.write_string("Main", "Path", app_folder);
    ini.write_string("Main", "Temp", temp_dir);
    const int count = ini.read_integer("Main", "Count", 0);
    // The list opens with an empty line and the two folders, so the name of item 1 stands on the
    // fourth line. Backslashes are doubled in the folders only, not in the names.
    std::vector<std::string> lines = {"", doubled_backslashes(temp_dir), doubled_backslashes(app_folder)};
    for (int n = 1; n <= count; ++n)
        lines.push_back(ini.read_string("Item" + std::to_string(n), "name", ""));
    if (!plat::write_lines(list_file, lines, plat::TextEncoding::Utf16LEBom))
        throw std::runtime_error("Could not write the menu list " + list_file);
    if (!ini.update_file())
        throw std::runtime_error("Could not write the menu settings " + menu_file);
}

void copy_menu_ini(const std::string& source_file, const std::string& destination_file, bool on,
                   const std::string& option)
{
    // The source must be another file than the destination, since the deletion comes before the
    // reading.
    plat::delete_file(destination_file);
    const plat::IniFile source(source_file, plat::TextEncoding::Utf16LE);
    const int count = source.read_integer("Main", "Count", 0);
    plat::IniFile dest;
    dest.set_file_name(destination_file);
    dest.write_string("Main", "Path", app_folder);
    dest.write_string("Main", "Temp", temp_dir);
    dest.write_integer("Main", "Count", count);
    dest.write_bool("Main", "On", on);
    dest.write_string("Main", "Option", option);
    const std::string user = windows_user_name();
    // Items outside 1 to Count, and keys not named below, do not reach the copy.
    for (int n = 1; n <= count; ++n) {
        const std::string item = "Item" + std::to_string(n);
        dest.write_string(item, "name", plat::trim(source.read_string(item, "name", "")));
        // Only cfg and act have "{username}" filled in: for the user "u1",
        // "/data/{username}/a.act" becomes "/data/u1/a.act". The name and the description keep the
        // text as it stands.
        for (const char* key : {"cfg", "act"})
            dest.write_string(item, key, replaced_all(plat::trim(source.read_string(item, key, "")), "{username}", user));
        // An item without this key is copied with "1", so the key is present in the copy.
        dest.write_string(item, "log", source.read_string(item, "log", "1"));
        dest.write_string(item, "description", source.read_string(item, "description", ""));
    }
    if (!dest.update_file())
        throw std::runtime_error("Could not write the menu settings " + destination_file);
}

} // namespace frontend
