// Saving and source handling: the worker's temporary results are placed at
// every save place under the job's naming and overwrite rules, then the
// source is moved or deleted as the job asks.
#include "engine/core/convert_texts.h"
#include "engine/core/declare.h"
#include "engine/core/pthread.h"
#include "engine/core/pthread_steps.h"
#include "engine/core/result_check.h"
#include "engine/core/run_log.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace tv {

namespace {

constexpr const char* CRLF = "\r\n";

const TConvertTexts& T() { return convert_texts(); }

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa{}, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/// The name + "(processed)" + the lower-cased extension.
std::string processed_name(const std::string& path)
{
    const std::string ext = file_ext(path);
    return path.substr(0, path.size() - ext.size()) + "(processed)" + plat::lower_ascii(ext);
}

/// A hidden sibling of `to` that a copy is written into before it takes the
/// destination's name, so a copy that fails half-way never leaves a partial
/// file at the destination.
std::string part_name(const std::string& to)
{
    return plat::extract_file_path(to) + "." + plat::extract_file_name(to) + ".tvp" +
           std::to_string(plat::process_id()) + "_" + std::to_string(plat::thread_id());
}

/// Copies `from` to `part` completely; false (and no part left) otherwise.
bool copy_whole(const std::string& from, const std::string& part)
{
    if (plat::copy_file(from, part) && plat::file_size_of(part) == plat::file_size_of(from))
        return true;
    plat::delete_file(part);
    return false;
}

/// The system's reason for an error number, as a failure line ends:
/// "permission denied", "no space left on device"...
std::string system_reason(int err)
{
    std::string text = std::strerror(err);
    if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

/// Makes the folder a moved source goes into; "" when it is there, else why not.
std::string make_folder(const std::string& folder)
{
    errno = 0;
    if (plat::force_directories(folder))
        return {};
    const int err = errno;
    // The nearest part of the path that exists and is no folder.
    for (std::string p = plat::without_slash(folder); !p.empty(); p = plat::extract_file_dir(p)) {
        struct stat st{};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return p + " is a file, not a folder";
            break;
        }
        if (plat::extract_file_dir(p) == p)
            break;
    }
    return "the folder " + folder + " cannot be made: " + system_reason(err ? err : EIO);
}

bool path_taken(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

/// Gives `from` the name `to` only when no entry of that name exists; the
/// test and the move are one step of the file system. 0, or the errno
/// (EEXIST when the name is taken).
int move_no_replace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP)
        return err;
    // File systems without that flag: a hard link fails on a taken name too.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    err = errno;
    if (err != EPERM && err != ENOTSUP && err != EOPNOTSUPP)
        return err;
    // Without links either: reserve the name exclusively, then move over the
    // reservation.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    err = errno;
    ::unlink(to.c_str());
    return err;
}

void set_file_times(const std::string& path, std::int64_t atime_ns, std::int64_t mtime_ns)
{
    struct timespec ts[2];
    ts[0].tv_sec = static_cast<time_t>(atime_ns / 1000000000);
    ts[0].tv_nsec = static_cast<long>(atime_ns % 1000000000);
    ts[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000);
    ts[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000);
    ::utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

/// Why a file could not be placed at `to`, as a failure line ends.
std::string placing_failure(const std::string& from, const std::string& to)
{
    if (!plat::file_exists(from))
        return "(the file was not found)";
    const std::string folder = plat::extract_file_dir(to);
    if (path_taken(folder) && !plat::directory_exists(folder))
        return "(a file of the destination folder's name is in the way)";
    return TConvertTexts::kNoPermission;
}

bool folder_is_empty(const std::string& folder)
{
    return plat::directory_exists(folder) && plat::list_folder(folder).empty();
}

} // namespace

void apply_save_place(TMainSettings& s, const TSavePlace& p)
{
    int option = p.option;
    if (p.place_type != "local" && p.place_type != "custom")
        option = 2;  // cloud folders are plain folders
    switch (option) {
    case 0:
        s.same_as_source = true;
        s.subfolder.clear();
        break;
    case 1:
        s.same_as_source = true;
        s.subfolder = p.subfolder;
        break;
    case 2:
        s.same_as_source = false;
        s.dest_path = p.folder;
        s.subfolder.clear();
        break;
    default:
        break;
    }
}

std::string TPThread::dest_name(const std::string& naming, int n_pr, int page, bool prev_suffix,
                                std::array<std::string, kThumbSets>* thumbs, const std::string* suffix)
{
    // Called under the save lock, after the place was applied. A variant of
    // the suffix holds for this one name: it is built on a copy, so other
    // workers never see it.
    const TMainSettings& s = S();
    if (!prev_suffix && !suffix)
        return s.create_dest_filename(naming, n_pr, page, s.dest_path, thumbs);
    TMainSettings v = s;
    if (prev_suffix)
        v.mask_suffix = s.prev_suffix;
    if (suffix) {
        // The parts of one result are named as separate pages are, whatever
        // the job does with the pages of raster files.
        v.mask_suffix = *suffix;
        v.save_separately = true;
    }
    return v.create_dest_filename(naming, n_pr, page, v.dest_path, thumbs);
}

void TPThread::save_stage()
{
    TMainSettings& s = S();
    final_ext_.clear();
    const int places = static_cast<int>(s.save_places.size());
    for (int r = 0; r < places; ++r) {
        const bool first = r == 0, last = r == places - 1;
        if (copy_same) {
            copy_route(r);
            continue;
        }
        {
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            if ((s.one_pdf || s.one_dwf) && ind == 0) {
                std::string name = dest_name(more_original_file_name, 0, 0, false, nullptr);
                if (s.one_dwf)
                    name = plat::change_file_ext(name, ".dwf");
                multi_name(r) = name;
                s.result_multi_file = name;
            }
        }
        if (direct)
            save_direct(r, first, last);
        else
            save_raster(r, first, last);
    }
    after_places();
}

std::string& TPThread::multi_name(int place)
{
    // Called under the save lock. One shared file per save place.
    if (shared_.multi_names.size() <= static_cast<size_t>(place))
        shared_.multi_names.resize(static_cast<size_t>(place) + 1);
    return shared_.multi_names[static_cast<size_t>(place)];
}

void TPThread::copy_route(int r)
{
    TMainSettings& s = S();
    std::string dest;
    {
        plat::Lock l(shared_.save_lock);
        apply_save_place(s, s.save_places[r]);
        dest = dest_name(more_original_file_name, 0, 0, s.changed_multipage_option, nullptr);
    }
    add(std::string("   ") + TConvertTexts::kCopying + CRLF);
    if (same_file(original_file_name, dest)) {
        // The source is its own destination: it stays as it is.
        add_saved_line(dest, T().Label15);
        last_destination = dest;
        any_placed_ = true;
        return;
    }
    plat::force_directories(plat::extract_file_dir(dest));
    switch (place_result(original_file_name, dest, {})) {
    case Saved::placed:
        add_saved_line(dest, T().Label15);
        last_destination = dest;
        any_placed_ = true;
        break;
    case Saved::skipped:
        add_saved_line(dest, T().Label17);
        save_skipped_ = true;
        break;
    case Saved::failed:
        add_saved_line(dest, T().Label11 + " " + placing_failure(original_file_name, dest));
        error_code = 1;
        break;
    }
}

void TPThread::save_direct(int r, bool first, bool last)
{
    TMainSettings& s = S();
    const bool prev = s.changed_multipage_option;
    TTempFiles& parts = direct1->TempFiles;
    std::array<std::string, kThumbSets> names;
    std::array<std::string, kThumbSets> thumbs;

    if (s.one_pdf) {
        if (files_count != ind + 1)
            return;
        direct_result_thumbnails(s.temp_multi_file, thumbs);
        std::string dest;
        {
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            dest = multi_name(r).empty() ? s.result_multi_file : multi_name(r);
            dest_name(more_original_file_name, 0, 0, prev, &names);
        }
        note_shared(Save(s.temp_multi_file, dest, false, first, last));
        save_direct_thumbnails(thumbs, names, first, last);
        return;
    }

    if (parts.empty()) {
        direct_result_thumbnails(direct1->o_file, thumbs);
        std::string dest;
        {
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            dest = dest_name(more_original_file_name, 0, 0, prev, &names);
        }
        Save(direct1->o_file, dest, false, first, last);
        save_direct_thumbnails(thumbs, names, first, last);
        return;
    }

    // Several parts (pages or CAD layers): each is saved under a name of its
    // own, as when every page goes into a file of its own. The page tag that a
    // job of separate pages already carries in its suffix is not the user's
    // own numbering: it is the suffix before it that decides.
    const std::string base_suffix = prev ? s.prev_suffix : s.mask_suffix;
    std::string suffix = base_suffix;
    if (parts.size() > 1 && (s.mask_prefix + s.mask + base_suffix).find('#') == std::string::npos)
        suffix += "<PAGE:_page_##>";
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part_suffix = suffix;
        if (parts.size() > 1 && !parts[i].dxf_layer.empty())
            part_suffix = base_suffix + "_" + parts[i].dxf_layer;
        direct_result_thumbnails(parts[i].name, thumbs);
        std::string dest;
        {
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            dest = dest_name(more_original_file_name, 0, static_cast<int>(i), false, &names, &part_suffix);
        }
        Save(parts[i].name, dest, false, first, last);
        save_direct_thumbnails(thumbs, names, first, last);
    }
}

void TPThread::name_shared_file(int r)
{
    TMainSettings& s = S();
    plat::Lock l(shared_.save_lock);
    // The first file names the shared file; when it failed, the first file
    // that gets here does, so the pages of the others still have a name.
    if (ind != 0 && !multi_name(r).empty())
        return;
    apply_save_place(s, s.save_places[r]);
    multi_name(r) = dest_name(more_original_file_name, 0, 0, false, nullptr);
    if (r == 0)
        s.result_multi_file = multi_name(r);
}

void TPThread::save_raster(int r, bool first, bool last)
{
    TMainSettings& s = S();
    const bool last_position = files_count == ind + 1;

    if (s.multipage_option == 2) {
        name_shared_file(r);
        if (last_position) {
            std::string dest;
            {
                plat::Lock l(shared_.save_lock);
                dest = multi_name(r);
            }
            note_shared(Save(s.temp_multi_file, dest, false, first, last));
        }
        return;
    }

    if (s.multipage_option == 4) {
        name_shared_file(r);
        const int group = s.multipage_group > 0 ? s.multipage_group : 1;
        std::string dest;
        {
            plat::Lock l(shared_.save_lock);
            dest = multi_name(r);
        }
        if (ind > 0 && (ind + 1) % group == 0) {
            note_shared(Save(s.temp_multi_file, dest, false, first, last));
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            multi_name(r) = dest_name(more_next_file_name, 0, 0, false, nullptr);
            if (r == 0)
                s.result_multi_file = multi_name(r);
        } else if (last_position) {
            note_shared(Save(s.temp_multi_file, dest, false, first, last));
        }
        return;
    }

    if (s.one_pdf || s.one_dwf)
        return;  // the last position saves the merged file as one shared file

    TTempFiles& parts = convert1->TempFiles;
    for (size_t j = 0; j < parts.size(); ++j) {
        try {
            std::array<std::string, kThumbSets> names;
            std::string dest;
            {
                plat::Lock l(shared_.save_lock);
                apply_save_place(s, s.save_places[r]);
                dest = dest_name(more_original_file_name, s.counter, parts[j].page,
                                 s.changed_multipage_option && parts.size() == 1, &names);
                ++s.counter;
            }
            Save(parts[j].name, dest, false, first, last);
            for (int k = 0; k < kThumbSets; ++k)
                if (s.create_thumb_arr[k] && thumb_files[k].size() > j)
                    Save(thumb_files[k][j], names[k], true, first, last);
        } catch (...) {
            // One part failing does not stop the others.
        }
    }
}

void TPThread::direct_result_thumbnails(const std::string& result, std::array<std::string, kThumbSets>& files)
{
    const TMainSettings& s = S();
    for (int k = 0; k < kThumbSets; ++k) {
        files[k].clear();
        if (!s.create_any_thumb || !s.create_thumb_arr[k])
            continue;
        files[k] = temp_path() + "." + s.thumb_ext_arr[k];
        try {
            create_thumb(k, result, files[k]);
        } catch (...) {
        }
    }
}

void TPThread::save_direct_thumbnails(std::array<std::string, kThumbSets>& files,
                                      const std::array<std::string, kThumbSets>& names, bool first, bool last)
{
    const TMainSettings& s = S();
    for (int k = 0; k < kThumbSets; ++k) {
        if (s.create_thumb_arr[k] && !files[k].empty() && plat::file_exists(files[k]))
            Save(files[k], names[k], true, first, last);
        if (!files[k].empty() && last)
            plat::delete_file(files[k]);
    }
}

TPThread::Saved TPThread::place_result(const std::string& from, std::string& to,
                                       const std::vector<std::string>& companions,
                                       const std::function<std::string(const std::string&)>& prepare)
{
    const int rule = S().replace_ask_skip;
    // The files that travel together: the result first, then the companions
    // that exist beside it.
    std::vector<std::string> exts = {""};
    for (const std::string& e : companions)
        if (plat::file_exists(plat::change_file_ext(from, e)))
            exts.push_back(e);
    const auto names_of = [&](const std::string& main) {
        std::vector<std::string> names;
        for (const std::string& e : exts)
            names.push_back(e.empty() ? main : plat::change_file_ext(main, e));
        return names;
    };
    const auto is_source = [&](const std::string& n) {
        return same_file(n, original_file_name) || same_file(n, file_name);
    };

    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = to;
        {
            plat::Lock l(shared_.save_lock);
            const auto taken = [&](const std::string& main) {
                for (const std::string& n : names_of(main)) {
                    // Another result of this run and the source itself are
                    // never written over, whatever the job's rule.
                    if (shared_.claimed_names.count(n) || is_source(n))
                        return true;
                    if ((rule == 2 || rule == 3) && path_taken(n))
                        return true;
                }
                return false;
            };
            if (rule == 3)
                for (const std::string& n : names_of(name))
                    if (path_taken(n))
                        return Saved::skipped;
            while (taken(name))
                name = processed_name(name);
            for (const std::string& n : names_of(name))
                shared_.claimed_names.insert(n);
        }

        std::string substitute;
        if (prepare)
            substitute = prepare(name);
        const std::vector<std::string> targets = names_of(name);
        std::vector<std::string> parts;
        bool copied = true;
        for (size_t i = 0; i < exts.size() && copied; ++i) {
            parts.push_back(part_name(targets[i]));
            const std::string src = exts[i].empty() ? (substitute.empty() ? from : substitute)
                                                    : plat::change_file_ext(from, exts[i]);
            copied = copy_whole(src, parts.back());
        }
        if (!substitute.empty())
            plat::delete_file(substitute);
        if (!copied) {
            for (const std::string& part : parts)
                plat::delete_file(part);
            return Saved::failed;
        }

        plat::Lock l(shared_.save_lock);
        std::vector<std::string> placed;
        int err = 0;
        // Companions first: the result appears last, complete with them.
        for (size_t n = exts.size(); n-- > 0 && err == 0;) {
            if (rule == 2 || rule == 3)
                err = move_no_replace(parts[n], targets[n]);
            else
                err = ::rename(parts[n].c_str(), targets[n].c_str()) == 0 ? 0 : errno;
            if (err == 0)
                placed.push_back(targets[n]);
        }
        if (err == 0) {
            to = name;
            return Saved::placed;
        }
        for (const std::string& part : parts)
            plat::delete_file(part);
        if (rule == 2 || rule == 3)
            for (const std::string& t : placed)
                plat::delete_file(t);  // names this attempt created itself
        if (err != EEXIST)
            return Saved::failed;
        if (rule == 3)
            return Saved::skipped;
        // Taken meanwhile from outside the run: the next free name.
    }
    return Saved::failed;
}

TPThread::Saved TPThread::Save(std::string& _temp_name, std::string _result_name, bool _thumbn, bool _first_place,
                               bool _last_place)
{
    TMainSettings& s = S();
    sleep_pause();
    add("   " + (_thumbn ? T().Label28 : copy_same ? std::string(TConvertTexts::kCopying) : T().Label16) + CRLF);

    std::string stage_fault;
    if (_first_place && !_thumbn) {
        clear_tool_complaint();
        if (s.dest_png_psd_webp) {
            const std::string second = temp_path() + "." + s.orig_dest_ext;
            try {
                convert_tif_to_psd_png_webp(_temp_name, second);
            } catch (...) {
            }
            // An empty or pageless result is none.
            stage_fault = result_fault(second);
            if (!stage_fault.empty())
                plat::delete_file(second);
            if (!is_source_of(_temp_name, file_name, original_file_name))
                plat::delete_file(_temp_name);
            _temp_name = second;
            final_ext_ = "." + s.orig_dest_ext;
        }
        finish_result(_temp_name, _result_name);
    }
    // The finished result's extension holds at every place, not only the first.
    if (!_thumbn && !final_ext_.empty())
        _result_name = plat::change_file_ext(_result_name, final_ext_);

    const std::string temp_lower = plat::lower_ascii(_temp_name);
    const bool gltf = temp_lower.ends_with(".gltf");
    const bool shp = temp_lower.ends_with(".shp");
    std::vector<std::string> companions;
    if (gltf)
        companions = {".bin"};
    else if (shp)
        companions = {".dbf", ".shx", ".prj"};

    Saved result = Saved::failed;
    plat::force_directories(plat::extract_file_dir(_result_name));
    if (s.replace_ask_skip == 3 && path_taken(_result_name)) {
        add_saved_line(_result_name, T().Label17);
        result = Saved::skipped;
    } else if (!plat::file_exists(_temp_name)) {
        // The last conversion of the result failed: what its program said.
        std::string why = tool_complaint();
        if (why.empty())
            why = stage_fault.empty() ? std::string("error #1") : stage_fault;
        add_saved_line(_result_name, T().Label11 + " (" + shown_in_log(why) + ")");
        error_code = 1;
    } else {
        if (_first_place && !_thumbn)
            camera_metadata(_temp_name);
        // The .gltf text names its companion: it must name the companion's
        // new name at the destination. A linked-image SVG names its images.
        const bool linked_svg = s.svg_linked_images && temp_lower.ends_with(".svg");
        const auto prepare = [&](const std::string& final_name) -> std::string {
            if (linked_svg) {
                // Each place gets its own copy whose embedded images are
                // files beside that destination.
                const std::string rewritten = temp_path() + ".svg";
                svg_extract_data_images_as(_temp_name, rewritten, final_name.substr(0, final_name.size() - 4));
                return plat::file_exists(rewritten) ? rewritten : std::string();
            }
            if (!gltf)
                return std::string();
            if (gltf_ref_.empty())
                gltf_ref_ = plat::extract_file_name(plat::change_file_ext(_temp_name, ".bin"));
            const std::string to = plat::extract_file_name(plat::change_file_ext(final_name, ".bin"));
            if (to == gltf_ref_)
                return std::string();
            if (auto text = plat::read_file_bytes(_temp_name)) {
                for (size_t p = text->find(gltf_ref_); p != std::string::npos; p = text->find(gltf_ref_, p + to.size()))
                    text->replace(p, gltf_ref_.size(), to);
                if (plat::write_file_bytes(_temp_name, *text))
                    gltf_ref_ = to;
            }
            return std::string();
        };
        result = place_result(_temp_name, _result_name, companions, prepare);
        if (result == Saved::placed) {
            add_saved_line(_result_name, T().Label15);
            if (!_thumbn)
                last_destination = _result_name;
        } else if (result == Saved::skipped) {
            add_saved_line(_result_name, T().Label17);
        } else {
            add_saved_line(_result_name, T().Label11 + " " + placing_failure(_temp_name, _result_name));
            error_code = 1;
        }
        if (result == Saved::placed && error_code == 0) {
            set_file_info(_result_name);
            const std::string details = details_text();
            if (!details.empty())
                add("     " + T().Label29 + " " + details + CRLF);
        }
        if (result == Saved::placed && s.same_file_date == 1 && file_times_known)
            set_file_times(_result_name, source_atime_ns, source_mtime_ns);
    }
    if (!_thumbn) {
        any_placed_ = any_placed_ || result == Saved::placed;
        save_skipped_ = save_skipped_ || result == Saved::skipped;
    }
    sleep_pause();
    if (_last_place && !is_source_of(_temp_name, file_name, original_file_name)) {
        plat::delete_file(_temp_name);
        for (const std::string& e : companions)
            plat::delete_file(plat::change_file_ext(_temp_name, e));
    }
    return result;
}

bool TPThread::My_RenameFile(const std::string& _file1, const std::string& _file2, std::string& why)
{
    // Never over an existing file: a file of that name in the target folder
    // is someone else's. A rename keeps the file whole; across file systems
    // the file is copied beside the target first and the source removed
    // only once the copy holds the target's name.
    const auto failed = [&why](int err) {
        why = err == EEXIST || err == ENOTEMPTY ? std::string("a file of that name is already there")
                                                : system_reason(err);
        return false;
    };
    int err = move_no_replace(_file1, _file2);
    if (err == 0) {
        if (!plat::file_exists(_file1) && plat::file_exists(_file2))
            return true;
        why = "the file is not where it was moved to";
        return false;
    }
    if (err != EXDEV)
        return failed(err);
    const std::string part = part_name(_file2);
    errno = 0;
    if (!copy_whole(_file1, part)) {
        const int copy_err = errno;
        why = "the file could not be copied there: " + system_reason(copy_err ? copy_err : EIO);
        return false;
    }
    if ((err = move_no_replace(part, _file2)) != 0) {
        plat::delete_file(part);
        return failed(err);
    }
    plat::delete_file(_file1);
    if (plat::file_exists(_file1)) {
        plat::sleep_ms(500);
        errno = 0;
        plat::delete_file(_file1);
    }
    if (!plat::file_exists(_file1))
        return true;
    why = "it was copied there, but the original could not be removed: " + system_reason(errno ? errno : EIO);
    return false;
}

void TPThread::after_places()
{
    TMainSettings& s = S();
    sleep_pause();
    // A file none of whose results was placed because the destinations were
    // kept is skipped: not converted.
    if (error_code == 0 && save_skipped_ && !any_placed_)
        error_code = 1;

    if (s.multipage_option == 2 || s.multipage_option == 4 || s.one_pdf || s.one_dwf) {
        // The sources of a shared output are moved or deleted only once that
        // output is in place; until then it holds their only converted copy.
        std::vector<std::pair<std::string, std::string>> ready;
        {
            plat::Lock l(shared_.save_lock);
            if (error_code == 0 && !save_skipped_)
                shared_.pending_sources.emplace_back(original_file_name, more1_original_file_name);
            if (shared_missed_)
                shared_.pending_sources.clear();  // they stay where they are
            else if (shared_saved_)
                ready.swap(shared_.pending_sources);
        }
        for (const auto& [path, shown] : ready)
            handle_source(path, shown);
        return;
    }
    // A source whose result was not saved at every place stays where it is.
    if (error_code != 0 || save_skipped_)
        return;
    handle_source(original_file_name, more1_original_file_name);
}

void TPThread::handle_source(const std::string& source, const std::string& shown)
{
    TMainSettings& s = S();
    const bool shared_output = s.multipage_option == 2 || s.one_pdf || s.one_dwf;
    const std::string moved_to =
        last_destination.empty() ? std::string() : plat::change_file_ext(last_destination, "." + s.orig_dest_ext);
    const auto report_delete = [&] {
        errno = 0;
        const bool deleted = plat::delete_file(source);
        const int err = errno;
        const bool ok = deleted && !plat::file_exists(source);
        const std::string why = err == ENOENT ? std::string("the file is no longer there") : system_reason(err ? err : EIO);
        add_source_line(T().Label21, shown, ok, ok ? std::string() : why);
    };
    const auto remove_empty_folder = [&] {
        const std::string folder = plat::extract_file_dir(source);
        if (s.delete_empty_folders && folder_is_empty(folder))
            plat::remove_dir(folder);
    };

    if (s.move_after_conversion && !plat::trim(s.move_after_conversion_folder).empty()) {
        bool move = false;
        if (shared_output)
            move = plat::upper_ascii(s.result_multi_file) != plat::upper_ascii(source);
        else
            move = !moved_to.empty() && plat::file_exists(moved_to) &&
                   plat::upper_ascii(moved_to) != plat::upper_ascii(source);
        if (!move)
            return;
        const std::string target = plat::with_slash(s.move_after_conversion_folder) + plat::extract_file_name(source);
        if (same_file(target, source))
            return;  // the source already lies in the move folder
        std::string why = make_folder(plat::extract_file_dir(target));
        sleep_pause();
        // An existing file of that name is not the source's to replace: the
        // move fails and the source stays.
        const bool ok = why.empty() && My_RenameFile(source, target, why);
        add_source_line(T().Label20, target, ok, why);
        if (ok) {
            if (s.delete_after_conversion)
                report_delete();
            remove_empty_folder();
        }
        return;
    }

    sleep_pause();
    if (s.delete_after_conversion) {
        report_delete();
        remove_empty_folder();
    }
}

void TPThread::move_unprocessed()
{
    TMainSettings& s = S();
    sleep_pause();
    if (!s.move_after_conversion_unprocessed || plat::trim(s.move_after_conversion_unprocessed_folder).empty())
        return;
    if (!plat::file_exists(original_file_name))
        return;
    const std::string target =
        plat::with_slash(s.move_after_conversion_unprocessed_folder) + plat::extract_file_name(original_file_name);
    if (same_file(target, original_file_name))
        return;
    std::string why;
    bool ok = false;
    {
        plat::Lock l(CS1);
        why = make_folder(plat::extract_file_dir(target));
        ok = why.empty() && My_RenameFile(original_file_name, target, why);
    }
    add_source_line(T().Label20, target, ok, why);
}

} // namespace tv
