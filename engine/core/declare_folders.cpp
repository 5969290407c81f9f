// The engine's folders, its process-wide state and small file-system queries.
#include "engine/core/declare.h"

#include "platform/paths.h"
#include "platform/text.h"

#include <cmath>
#include <cstdlib>
#include <glob.h>
#include <mutex>

namespace tv {

// Atomic, so one thread can raise the flag while another polls it without a lock.
std::atomic<bool> tool_stop_flag{false};

namespace {

// Guards declare_temp_folder. The getter returns a copy made under the lock, so callers never hold
// a reference into the shared string.
std::mutex temp_folder_mutex;
std::string declare_temp_folder;

std::string env(const char* name)
{
    // getenv returns null for an unset variable, and building a string from null is undefined.
    // Unset and empty therefore look the same to callers.
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

std::string get_declare_temp_folder()
{
    std::lock_guard<std::mutex> g(temp_folder_mutex);
    return declare_temp_folder;
}

void set_declare_temp_folder(std::string folder)
{
    std::lock_guard<std::mutex> g(temp_folder_mutex);
    declare_temp_folder = std::move(folder);
}

// Tries XDG_PICTURES_DIR, then Pictures under HOME, and creates the folder if needed. The root "/"
// is the answer when HOME is unset or the folder can't be made.
std::string pictures_folder()
{
    std::string folder = plat::trim(env("XDG_PICTURES_DIR"));
    if (folder.empty()) {
        const std::string home = env("HOME");
        if (home.empty())
            return "/";
        folder = plat::with_slash(home) + "Pictures";
    }
    folder = plat::without_slash(folder);
    if (!plat::force_directories(folder))
        return "/";
    return folder;
}

std::string special_folder_path(int csidl)
{
    // The system's product folder under the common data folder is the
    // program's common data folder itself on this platform.
    switch (csidl) {
    case CSIDL_COMMON_APPDATA:
        return plat::with_slash(plat::common_data_folder());
    case CSIDL_LOCAL_APPDATA:
        return plat::with_slash(plat::user_data_folder());
    case CSIDL_MYPICTURES:
        return plat::with_slash(pictures_folder());
    default:
        return std::string();
    }
}

// Unlike pictures_folder, this does not create the folder, and it returns an empty string without
// HOME.
std::string fonts_folder()
{
    std::string data = plat::trim(env("XDG_DATA_HOME"));
    if (data.empty()) {
        const std::string home = env("HOME");
        if (home.empty())
            return std::string();
        data = plat::with_slash(home) + ".local/share";
    }
    return plat::with_slash(data) + "fonts";
}

std::int64_t file_size(const std::string& path)
{
    // The path is taken as a glob pattern, so wildcards work and the first match, unsorted, is
    // measured. No match, or a negative size, gives 0.
    glob_t g{};
    std::int64_t size = 0;
    if (::glob(path.c_str(), GLOB_NOSORT, nullptr, &g) == 0 && g.gl_pathc > 0)
        size = std::max<std::int64_t>(0, plat::file_size_of(g.gl_pathv[0]));
    ::globfree(&g);
    return size;
}

std::int64_t file_size_mb(const std::string& path)
{
    // nearbyint rounds halves to the even neighbour.
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(file_size(path)) / 1024.0 / 1024.0));
}

bool is_xp_or_vista() { return false; }

// The sign is not counted in the width: -7 with width 3 becomes "-007". Longer numbers are not
// cut.
std::string zero_pad(long long number, int width)
{
    std::string digits = std::to_string(number < 0 ? -number : number);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return number < 0 ? "-" + digits : digits;
}

std::string with_backslash(std::string_view path) { return plat::with_slash(path); }

std::string to_oem(std::string_view text) { return std::string(text); }

} // namespace tv
