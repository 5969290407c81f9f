#pragma once
/// Program, per-user and common folders, and the small file-system helpers the
/// programs share. Paths are POSIX paths in UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

/// Folder of the running executable (no trailing "/"); $TERVALON_PROGRAM_DIR
/// overrides it. utl/, Languages/ and Default_menu_settings/ live there.
std::string program_folder();
/// $XDG_CONFIG_HOME/Tervalon, default ~/.config/Tervalon (no trailing "/").
std::string user_data_folder();
/// $TERVALON_COMMON_DIR, default $XDG_DATA_HOME/Tervalon, default
/// ~/.local/share/Tervalon (no trailing "/").
std::string common_data_folder();
/// The user's pictures folder (xdg-user-dirs, else ~/Pictures), created when
/// missing; no trailing "/".
std::string pictures_folder();
/// The system's temporary folder ($TMPDIR or /tmp), no trailing "/".
std::string system_temp_folder();

/// "/" appended when the last character is not "/"; empty stays empty.
std::string with_slash(std::string_view path);
/// Trailing "/" removed (except for the root).
std::string without_slash(std::string_view path);
/// Folder part with trailing "/" ("a/b/c.txt" -> "a/b/"); "" when there is none.
std::string extract_file_path(std::string_view path);
/// Folder part without trailing "/".
std::string extract_file_dir(std::string_view path);
/// Last component ("a/b/c.txt" -> "c.txt").
std::string extract_file_name(std::string_view path);
/// Extension with its dot ("c.tar.gz" -> ".gz"; "c" -> ""; ".bashrc" -> "").
std::string extract_file_ext(std::string_view path);
/// Replaces (or adds, or with "" removes) the extension of the last component.
std::string change_file_ext(std::string_view path, std::string_view ext);

bool file_exists(const std::string& path);      ///< a regular file (or a link to one)
bool directory_exists(const std::string& path);
/// Creates the folder and its parents; true when it exists afterwards.
bool force_directories(const std::string& path);
bool delete_file(const std::string& path);
bool remove_dir(const std::string& path);       ///< empty folders only
bool rename_file(const std::string& from, const std::string& to);
/// Copies the bytes and the permission bits; `fail_if_exists` keeps an existing target.
bool copy_file(const std::string& from, const std::string& to, bool fail_if_exists = false);
/// Size in bytes, -1 when the file is missing.
std::int64_t file_size_of(const std::string& path);
/// What tells one state of a file from another: device, inode, size and
/// modification time in nanoseconds.
struct FileStamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = -1, mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
/// The file's stamp; false when it is missing.
bool file_stamp(const std::string& path, FileStamp& stamp);
/// Entries of a folder (names only, without "." and ".."), sorted by name.
std::vector<std::string> list_folder(const std::string& path);

std::string current_folder();
bool set_current_folder(const std::string& path);

} // namespace plat
