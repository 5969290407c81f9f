/*
 * Works out the folders the programs use from environment variables with fallbacks, and wraps
 * POSIX file calls so that a failed call shows in the return value. The folder lookups read the
 * environment anew on each call and drop trailing slashes, so a "/name" can be appended. The
 * extract and change functions work on the text alone and never touch the disk. force_directories
 * builds on them, climbing to the nearest existing parent and creating folders on the way back.
 */
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

std::string env_or_empty(const char* name)
{
    const char* v = std::getenv(name);
    // A variable set to "" counts as unset, so callers need only test for empty.
    return v && *v ? std::string(v) : std::string();
}

std::string home_folder()
{
    std::string h = env_or_empty("HOME");
    if (!h.empty())
        return without_slash(h);
    // The user database stands in when HOME is unset. Its record is static storage that a later
    // call may overwrite, so the folder is copied out at once.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return without_slash(pw->pw_dir);
    return "/tmp";
}

// Closes its descriptor on every return path of copy_file. Copying is deleted because two owners
// would close the same number twice.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

} // namespace

std::string program_folder()
{
    std::string over = env_or_empty("TERVALON_PROGRAM_DIR");
    if (!over.empty())
        return without_slash(over);
    char buf[PATH_MAX + 1];
    // The link's text comes back without a terminating null, so the string is built from the
    // returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return current_folder();
    return extract_file_dir(std::string(buf, static_cast<size_t>(n)));
}

std::string user_data_folder()
{
    std::string base = env_or_empty("XDG_CONFIG_HOME");
    if (base.empty())
        base = home_folder() + "/.config";
    return without_slash(base) + "/Tervalon";
}

std::string common_data_folder()
{
    // The override names the folder itself, while XDG_DATA_HOME names only its parent and gets the
    // program's subfolder appended.
    std::string over = env_or_empty("TERVALON_COMMON_DIR");
    if (!over.empty())
        return without_slash(over);
    std::string base = env_or_empty("XDG_DATA_HOME");
    if (base.empty())
        base = home_folder() + "/.local/share";
    return without_slash(base) + "/Tervalon";
}

std::string system_temp_folder()
{
    std::string t = env_or_empty("TMPDIR");
    return t.empty() ? std::string("/tmp") : without_slash(t);
}

std::string pictures_folder()
{
    std::string config = env_or_empty("XDG_CONFIG_HOME");
    if (config.empty())
        config = home_folder() + "/.config";
    std::string home = home_folder();
    std::string folder;
    // The desktop's own choice, as xdg-user-dirs records it: XDG_PICTURES_DIR="$HOME/..."
    if (auto text = read_text_file(without_slash(config) + "/user-dirs.dirs")) {
        // The loop does not stop at a match, so the last usable entry wins.
        for (const std::string& raw : split_lines(*text)) {
            std::string line = trim(raw);
            const std::string_view tag = "XDG_PICTURES_DIR=";
            if (line.compare(0, tag.size(), tag) != 0)
                continue;
            std::string value = line.substr(tag.size());
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // With home "/home/u", the value "$HOME/Bilder" becomes "/home/u/Bilder".
            if (value.compare(0, 5, "$HOME") == 0)
                value = home + value.substr(5);
            // Stripping first lets "$HOME/" compare equal to the home folder below.
            value = without_slash(value);
            // A folder equal to the home folder means "not set" to xdg-user-dirs.
            if (!value.empty() && value[0] == '/' && value != home)
                folder = value;
        }
    }
    if (folder.empty())
        folder = home + "/Pictures";
    force_directories(folder);
    return folder;
}

std::string with_slash(std::string_view path)
{
    if (path.empty() || path.back() == '/')
        return std::string(path);
    return std::string(path) + "/";
}

std::string without_slash(std::string_view path)
{
    // The size test keeps one slash, so "///" becomes "/" and not an empty path.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::string extract_file_path(std::string_view path)
{
    size_t p = path.rfind('/');
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string extract_file_dir(std::string_view path)
{
    size_t p = path.rfind('/');
    if (p == std::string_view::npos)
        return std::string();
    // The parent of "/a" is the root; an empty result would mean that the path has no folder part.
    if (p == 0)
        return "/";
    return std::string(path.substr(0, p));
}

std::string extract_file_name(std::string_view path)
{
    size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string extract_file_ext(std::string_view path)
{
    // Searching only the last component keeps dots in folder names out: "a.d/c" has no extension.
    std::string name = extract_file_name(path);
    size_t p = name.rfind('.');
    if (p == std::string::npos || p == 0)
        return std::string();
    return name.substr(p);
}

std::string change_file_ext(std::string_view path, std::string_view ext)
{
    std::string cur = extract_file_ext(path);
    // The extension is a suffix of the path, so cutting its length is enough: "a/b.txt" loses 4 of
    // 7 characters, and ".png" makes "a/b.png". The new extension must bring its own dot.
    return std::string(path.substr(0, path.size() - cur.size())) + std::string(ext);
}

bool file_exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Accepts folders as well as files, and leaves the stamp untouched when it returns false.
bool file_stamp(const std::string& path, FileStamp& stamp)
{
    struct stat st{};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool directory_exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool force_directories(const std::string& path)
{
    if (path.empty())
        return false;
    std::string p = without_slash(path);
    if (directory_exists(p))
        return true;
    std::string parent = extract_file_dir(p);
    // An empty parent means a plain relative name, created in the current folder. A parent equal
    // to the path is the root, where the recursion must stop.
    if (!parent.empty() && parent != p && !force_directories(parent))
        return false;
    // The second test covers another process creating the folder between the first check and
    // mkdir.
    return ::mkdir(p.c_str(), 0777) == 0 || directory_exists(p);
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool remove_dir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

// An existing target file is replaced, and a move to another file system fails.
bool rename_file(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool copy_file(const std::string& from, const std::string& to, bool fail_if_exists)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return false;
    struct stat st{};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // O_EXCL makes the existence test and the creation one step, so no other process can slip a
    // file in between.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fail_if_exists ? O_EXCL : O_TRUNC);
    // The umask narrows this mode, and an existing file ignores it, hence the fchmod after the
    // copy.
    Fd out(::open(to.c_str(), flags, st.st_mode & 07777));
    if (out.fd < 0)
        return false;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            // A write may take fewer bytes than asked: if 4096 of 65536 go out, the next round
            // sends the remaining 61440 from offset 4096.
            ssize_t w = ::write(out.fd, buf + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += w;
        }
    }
    ::fchmod(out.fd, st.st_mode & 07777);
    return true;
}

std::int64_t file_size_of(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::vector<std::string> list_folder(const std::string& path)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(path.c_str());
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            out.push_back(std::move(n));
    }
    ::closedir(d);
    // readdir promises no order. This one goes by bytes, so "B" comes before "a".
    std::sort(out.begin(), out.end());
    return out;
}

std::string current_folder()
{
    char buf[PATH_MAX + 1];
    if (!::getcwd(buf, sizeof buf))
        return std::string();
    return buf;
}

// The current folder belongs to the whole process, so relative paths in other threads change
// meaning too.
bool set_current_folder(const std::string& path) { return ::chdir(path.c_str()) == 0; }

} // namespace plat
