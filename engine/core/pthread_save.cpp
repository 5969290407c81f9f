// Saving and source handling: the worker's temporary results are placed at
// every save place under the job's naming and overwrite rules, then the
// source is moved or deleted as the job asks.
#include "engine/core/convert_texts.h"
#include "engine/core/declare.h"
#include "engine/core/pthread.h"
#include "engine/core/pthread_steps.h"
#include "engine/formats/qelconvert.h"
#include "engine/tools/qeldirect.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

#include <fcntl.h>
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

/// Copies `from` to `to` through a hidden sibling that is renamed over `to`
/// at the end, so that a copy that fails half-way never leaves a partial file
/// at the destination, and an existing destination stays until the new file
/// is complete. False when the destination could not be written.
bool place_file(const std::string& from, const std::string& to)
{
    const std::string part = plat::extract_file_path(to) + "." + plat::extract_file_name(to) + ".tvp" +
                             std::to_string(plat::process_id()) + "_" + std::to_string(plat::thread_id());
    if (!plat::copy_file(from, part) || plat::file_size_of(part) != plat::file_size_of(from)) {
        plat::delete_file(part);
        return false;
    }
    if (!plat::rename_file(part, to)) {
        plat::delete_file(part);
        return false;
    }
    return true;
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
    if (suffix)
        v.mask_suffix = *suffix;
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
        add("     " + dest + "..." + T().Label15 + CRLF);
        last_destination = dest;
        return;
    }
    if (plat::file_exists(dest) && s.replace_ask_skip == 3) {
        add("     " + dest + "..." + T().Label17 + CRLF);
        return;
    }
    if (plat::file_exists(dest) && s.replace_ask_skip == 2)
        dest = processed_name(dest);
    plat::force_directories(plat::extract_file_dir(dest));
    const bool ok = place_file(original_file_name, dest) && plat::file_exists(dest);
    add("     " + dest + "..." + (ok ? T().Label15 : T().Label11) + CRLF);
    if (!ok)
        error_code = 1;
    else
        last_destination = dest;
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
        Save(s.temp_multi_file, dest, false, first, last);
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
    // own, as when every page goes into a file of its own.
    const std::string base_suffix = prev ? s.prev_suffix : s.mask_suffix;
    std::string suffix = base_suffix;
    if (parts.size() > 1 && (s.mask_prefix + s.mask + s.mask_suffix).find('#') == std::string::npos)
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

void TPThread::save_raster(int r, bool first, bool last)
{
    TMainSettings& s = S();
    const bool last_position = files_count == ind + 1;

    if (s.multipage_option == 2) {
        if (ind == 0) {
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            multi_name(r) = dest_name(more_original_file_name, 0, 0, false, nullptr);
            if (r == 0)
                s.result_multi_file = multi_name(r);
        }
        if (last_position) {
            std::string dest;
            {
                plat::Lock l(shared_.save_lock);
                dest = multi_name(r);
            }
            Save(s.temp_multi_file, dest, false, first, last);
        }
        return;
    }

    if (s.multipage_option == 4) {
        if (ind == 0) {
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            multi_name(r) = dest_name(more_original_file_name, 0, 0, false, nullptr);
            if (r == 0)
                s.result_multi_file = multi_name(r);
        }
        const int group = s.multipage_group > 0 ? s.multipage_group : 1;
        std::string dest;
        {
            plat::Lock l(shared_.save_lock);
            dest = multi_name(r);
        }
        if (ind > 0 && (ind + 1) % group == 0) {
            Save(s.temp_multi_file, dest, false, first, last);
            plat::Lock l(shared_.save_lock);
            apply_save_place(s, s.save_places[r]);
            multi_name(r) = dest_name(more_next_file_name, 0, 0, false, nullptr);
            if (r == 0)
                s.result_multi_file = multi_name(r);
        } else if (last_position) {
            Save(s.temp_multi_file, dest, false, first, last);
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

void TPThread::Save(std::string& _temp_name, std::string _result_name, bool _thumbn, bool _first_place,
                    bool _last_place)
{
    TMainSettings& s = S();
    sleep_pause();
    add("   " + (_thumbn ? T().Label28 : copy_same ? std::string(TConvertTexts::kCopying) : T().Label16) + CRLF);

    if (_first_place && !_thumbn) {
        if (s.dest_png_psd_webp) {
            const std::string second = temp_path() + "." + s.orig_dest_ext;
            try {
                convert_tif_to_psd_png_webp(_temp_name, second);
            } catch (...) {
            }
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

    plat::force_directories(plat::extract_file_dir(_result_name));
    if (plat::file_exists(_result_name) && s.replace_ask_skip == 3 && !_thumbn) {
        add("     " + _result_name + "..." + T().Label17 + CRLF);
    } else {
        if (plat::file_exists(_result_name) &&
            (s.replace_ask_skip == 2 || same_file(_result_name, original_file_name)))
            _result_name = processed_name(_result_name);  // never over the existing file or the source
        if (_first_place && !_thumbn)
            camera_metadata(_temp_name);

        const std::string temp_lower = plat::lower_ascii(_temp_name);
        if (temp_lower.ends_with(".gltf")) {
            const std::string bin_from = plat::change_file_ext(_temp_name, ".bin");
            const std::string bin_to = plat::change_file_ext(_result_name, ".bin");
            if (plat::file_exists(bin_from)) {
                plat::delete_file(bin_to);
                plat::copy_file(bin_from, bin_to);
                if (auto text = plat::read_file_bytes(_temp_name)) {
                    const std::string from = plat::extract_file_name(bin_from);
                    const std::string to = plat::extract_file_name(bin_to);
                    for (size_t p = text->find(from); p != std::string::npos; p = text->find(from, p + to.size()))
                        text->replace(p, from.size(), to);
                    plat::write_file_bytes(_temp_name, *text);
                }
                if (_last_place)
                    plat::delete_file(bin_from);
            }
        }

        if (plat::file_exists(_temp_name)) {
            const bool ok = place_file(_temp_name, _result_name) && plat::file_exists(_result_name);
            if (ok) {
                add("     " + _result_name + "..." + T().Label15 + CRLF);
                if (!_thumbn)
                    last_destination = _result_name;
            } else {
                add("     " + _result_name + "..." + T().Label11 + " " + TConvertTexts::kNoPermission + CRLF);
                error_code = 1;
            }
            if (ok && temp_lower.ends_with(".shp")) {
                for (const char* ext : {".dbf", ".shx", ".prj"}) {
                    const std::string from = plat::change_file_ext(_temp_name, ext);
                    const std::string to = plat::change_file_ext(_result_name, ext);
                    if (!plat::file_exists(from))
                        continue;
                    plat::delete_file(to);
                    plat::copy_file(from, to);
                    if (_last_place && std::string(ext) != ".dbf")
                        plat::delete_file(from);
                }
            }
        } else {
            add("     " + _result_name + "..." + T().Label11 + " (error #1)" + CRLF);
            error_code = 1;
        }
        if (error_code == 0) {
            set_file_info(_result_name);
            const std::string details = details_text();
            if (!details.empty())
                add("     " + T().Label29 + " " + details + CRLF);
        }
        if (plat::file_exists(_result_name) && s.same_file_date == 1 && file_times_known)
            set_file_times(_result_name, source_atime_ns, source_mtime_ns);
    }
    sleep_pause();
    if (_last_place && !is_source_of(_temp_name, file_name, original_file_name))
        plat::delete_file(_temp_name);
}

bool TPThread::My_RenameFile(const std::string& _file1, const std::string& _file2)
{
    // A rename keeps the file whole; across file systems the file is copied
    // and the source removed only once the copy is complete.
    if (plat::rename_file(_file1, _file2))
        return !plat::file_exists(_file1) && plat::file_exists(_file2);
    if (!place_file(_file1, _file2) || !plat::file_exists(_file2))
        return false;
    plat::delete_file(_file1);
    if (plat::file_exists(_file1)) {
        plat::sleep_ms(500);
        plat::delete_file(_file1);
    }
    return !plat::file_exists(_file1);
}

void TPThread::after_places()
{
    TMainSettings& s = S();
    sleep_pause();
    // A source whose result could not be saved stays where it is.
    if (error_code != 0)
        return;
    const std::string moved_to =
        last_destination.empty() ? std::string() : plat::change_file_ext(last_destination, "." + s.orig_dest_ext);
    const auto report_delete = [&](bool ok) {
        add("   " + T().Label21 + " " + more1_original_file_name + "..." + (ok ? T().Label15 : T().Label11) + CRLF);
    };
    const auto remove_empty_folder = [&] {
        const std::string folder = plat::extract_file_dir(original_file_name);
        if (s.delete_empty_folders && folder_is_empty(folder))
            plat::remove_dir(folder);
    };

    if (s.move_after_conversion && !plat::trim(s.move_after_conversion_folder).empty()) {
        bool move = false;
        if (s.multipage_option == 2 || s.one_pdf || s.one_dwf)
            move = plat::upper_ascii(s.result_multi_file) != plat::upper_ascii(original_file_name);
        else
            move = !moved_to.empty() && plat::file_exists(moved_to) &&
                   plat::upper_ascii(moved_to) != plat::upper_ascii(original_file_name);
        if (!move)
            return;
        const std::string target =
            plat::with_slash(s.move_after_conversion_folder) + plat::extract_file_name(original_file_name);
        if (same_file(target, original_file_name))
            return;  // the source already lies in the move folder
        plat::force_directories(plat::extract_file_dir(target));
        sleep_pause();
        if (plat::file_exists(target) && plat::file_exists(original_file_name))
            plat::delete_file(target);
        sleep_pause();
        const bool ok = My_RenameFile(original_file_name, target);
        add("   " + T().Label20 + " " + target + "..." + (ok ? T().Label15 : T().Label11) + CRLF);
        if (ok) {
            if (s.delete_after_conversion)
                report_delete(plat::delete_file(original_file_name));
            remove_empty_folder();
        }
        return;
    }

    sleep_pause();
    if (s.delete_after_conversion) {
        const bool ok = plat::delete_file(original_file_name) && !plat::file_exists(original_file_name);
        report_delete(ok);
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
    plat::Lock l(CS1);
    plat::force_directories(plat::extract_file_dir(target));
    const bool ok = My_RenameFile(original_file_name, target);
    add("   " + T().Label20 + " " + target + "..." + (ok ? T().Label15 : T().Label11) + CRLF);
}

} // namespace tv
