// Temporary names and the clean-up walks over the engine's folders.
#include "engine/core/declare.h"

#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/text.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace tv {

namespace {

// substr cuts the prefix length down to what the name has, so a name shorter than the prefix
// compares unequal instead of throwing.
bool begins_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// These are case-sensitive prefix tests on the bare name: "0" takes in every name that starts with
// a zero, such as "001.tif", not just the name "0".
bool is_engine_temp_name(std::string_view name)
{
    return begins_with(name, "tvp") || begins_with(name, "0") || begins_with(name, "file0");
}

// Walks a folder: every file gets write permission for its owner (the
// counterpart of clearing read-only), files for which `remove_file` says so are
// deleted; real subfolders are walked, links are never followed.
template <class RemoveFile>
void walk(const std::string& folder, RemoveFile remove_file, bool remove_all_folders)
{
    const std::string base = plat::with_slash(folder);
    for (const std::string& name : plat::list_folder(folder)) {
        const std::string path = base + name;
        struct stat st{};
        // lstat describes a link itself, not its target, so a link to a folder fails the S_ISDIR
        // test below and is not walked. An entry that cannot be examined is passed over and the
        // walk goes on.
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // The contents are handled before the folder itself, so whatever is to be deleted
            // inside is gone when the removal of the folder is tried.
            walk(path, remove_file, remove_all_folders);
            if (remove_all_folders || begins_with(name, "tvp"))
                plat::remove_dir(path);
            continue;
        }
        // chmod acts on the target of a link, so links are left out here. The mask 07777 keeps the
        // permission bits and drops the file type: 0444 becomes 0644.
        if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
            ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
        // The callback sees the bare name, not the path, so the folders above have no say in the
        // choice.
        if (remove_file(name))
            plat::delete_file(path);
    }
}

} // namespace

// Gives a name without a suffix; callers add one such as ".tif" or use the name as a folder. An
// exception on the way gives an empty string.
std::string temp_path()
{
    // The thread id keeps threads apart, the process id processes, the time
    // successive names of one thread.
    try {
        const std::string folder = plat::with_slash(get_declare_temp_folder());
        return plat::time_stamped_name((folder.empty() ? std::string("/") : folder) + "tvp" +
                                       std::to_string(plat::process_id()) + std::to_string(plat::thread_id()));
    } catch (...) {
        return std::string();
    }
}

// The folder itself goes only when its own name starts with "tvp"; other folders handed in are
// emptied of engine files and kept. The result is 1 even when an exception cut the walk short.
int clean_temp_tree(const std::string& folder)
{
    try {
        walk(folder, [](const std::string& name) { return is_engine_temp_name(name); }, false);
        if (begins_with(plat::extract_file_name(plat::without_slash(folder)), "tvp"))
            plat::remove_dir(plat::without_slash(folder));
    } catch (...) {
    }
    return 1;
}

int delete_tree(const std::string& folder)
{
    try {
        walk(folder, [](const std::string&) { return true; }, true);
        plat::remove_dir(plat::without_slash(folder));
    } catch (...) {
    }
    return 1;
}

namespace {

// Guards run_folder, which the constructor, the destructor and remove_run_temp_folder share.
std::mutex run_folder_mutex;
std::string run_folder;

} // namespace

TRunTempFolder::TRunTempFolder(const std::string& base) : base_(base)
{
    // The base is set first, so each early return below leaves it as the temp folder and path_
    // empty, which the destructor takes as nothing to delete.
    set_declare_temp_folder(base);
    if (plat::trim(base).empty() || !plat::force_directories(base))
        return;
    std::string name = plat::with_slash(base) + "tvp" + std::to_string(plat::process_id()) + "-XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder in the same step, so name must be
    // a writable string and holds the real folder name afterwards.
    if (::mkdtemp(name.data()) == nullptr)
        return;
    path_ = name + "/";
    plat::remove_when_ended(path_, true);
    set_declare_temp_folder(path_);
    std::lock_guard<std::mutex> g(run_folder_mutex);
    run_folder = path_;
}

TRunTempFolder::~TRunTempFolder()
{
    // The base comes back before the deletion, so names made from here on no longer point into the
    // folder that is going away.
    set_declare_temp_folder(base_);
    if (path_.empty())
        return;
    {
        std::lock_guard<std::mutex> g(run_folder_mutex);
        // A later object may have put its own folder here; only the entry of this object is
        // cleared.
        if (run_folder == path_)
            run_folder.clear();
    }
    delete_tree(path_);
    plat::remove_when_ended(path_, false);
}

void remove_run_temp_folder()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> g(run_folder_mutex);
        // The path is copied under the lock and the lock released before the deletion, so a long
        // walk does not hold up the constructor or destructor of another object.
        folder = run_folder;
    }
    if (!folder.empty())
        delete_tree(folder);
}

int cpu_count() { return plat::logical_processor_count(); }

} // namespace tv
