/*
 * Keeps two lists of automatic conversions, watched folders and file-manager menu items, and the
 * session in which one item's settings are edited. An item points to a settings snapshot (.cfg)
 * and, if it has actions, an actions file (.act). TItemSettingsSession works directly on the
 * caller's settings: it keeps a copy, loads values over them, writes the snapshot in save(),
 * builds the list entry from them and puts the copy back in close(). The entry must therefore be
 * built before close(). The lists' own save() writes the ini files and then calls
 * delete_pending().
 */
#include "frontend/settings/automation_lists.h"

#include "frontend/main/declare_new.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <stdexcept>

namespace frontend {

namespace {

// Sections are numbered from 1, while the items vector starts at 0.
std::string folder_key(int n) { return "folder" + std::to_string(n); }
std::string item_key(int n) { return "Item" + std::to_string(n); }

// Throws so that the caller's later steps are skipped: after a failed write, the lists' save()
// does not reach delete_pending().
void save_whole(const plat::IniFile& ini, const std::string& file)
{
    if (!ini.save_as(file))
        throw std::runtime_error("Could not write the list " + file);
}

// Loads the existing file and changes one key before writing it back, so the stored entries
// survive a switch of the flag.
void store_on(const std::string& file, bool on)
{
    plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    ini.write_bool("main", "on", on);
    save_whole(ini, file);
}

} // namespace

std::string format_display(const std::string& ext)
{
    std::string up = plat::upper_ascii(ext);
    if (up == "WEBP")
        return "WebP";
    if (up == "GLTF")
        return "glTF";
    return up;
}

// Ignores ASCII case; an extension has to match a whole entry between semicolons.
bool format_settings_enabled(const std::string& ext)
{
    static const std::string list =
        ";hpg;shp;avif;swf;gbr;eps;ps;plt;jpg;bmp;gif;jp2;pcx;png;tga;tif;jxr;webp;pdf;bpg;pcl;ai;dxf;dwg;svg;ico;svgz;"
        "apng;jxl;x3d;";
    const std::string lower = plat::lower_ascii(ext);
    return !lower.empty() && list.find(";" + lower + ";") != std::string::npos;
}

// Replaces each occurrence of the current format in the name, ignoring ASCII case. The search runs
// in a lower-case copy whose positions also fit the original, so the rest of the name keeps its
// case. Inserted text is not searched again: "My JPG to jpg" with "jpg" and "PNG" becomes "My PNG
// to PNG".
std::string update_name(const std::string& name, const std::string& current, const std::string& next)
{
    // An empty search text would match at every position without moving on, and the loop below
    // would not end.
    if (current.empty())
        return name;
    const std::string lower = plat::lower_ascii(name), what = plat::lower_ascii(current);
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = lower.find(what, at)) != std::string::npos; at = hit + what.size())
        out += name.substr(at, hit - at) + next;
    return out + name.substr(at);
}

std::string watch_description(const std::string& format, int n_act)
{
    return "Convert to " + format + ", " +
           (n_act != 0 ? std::to_string(n_act) + " editing actions" : std::string("no editing actions"));
}

// With no actions the text names none_part, or says nothing when that is empty: read_ini passes an
// empty one, context_results the "no actions" words. The close flag has an effect only together
// with log.
std::string context_description(const std::string& format, int n_act, bool log, bool close,
                                const std::string& none_part, const TDescriptionWords& w)
{
    std::string d = w.convert_to + " " + format;
    if (n_act == 1)
        d += ", 1 " + w.action;
    else if (n_act > 1)
        d += ", " + std::to_string(n_act) + " " + w.actions;
    else if (!none_part.empty())
        d += ", " + none_part;
    if (log)
        d += ", " + (close ? w.show_close_log : w.show_log);
    return d;
}

bool is_snapshot_name(const std::string& name)
{
    const std::string lower = plat::lower_ascii(name);
    const std::string ext = plat::extract_file_ext(lower);
    // The length test asks for at least one character between prefix and extension: "tvp.cfg" has
    // 7 and is refused, "tvp1.cfg" has 8 and passes.
    return lower.size() > 7 && lower.compare(0, 3, "tvp") == 0 && (ext == ".cfg" || ext == ".act");
}

// Deletes a file only when it lies directly in the snapshot folder and has a snapshot's name, so a
// settings file the user keeps elsewhere is left alone. Folders are compared as text, after both
// get their closing slash.
void delete_snapshot(const std::string& file, const std::string& folder)
{
    if (plat::with_slash(plat::extract_file_path(file)) == plat::with_slash(folder) &&
        is_snapshot_name(plat::extract_file_name(file)))
        plat::delete_file(file);
}

// Goes by name alone and does not ask whether a list entry still uses the file, so call it only
// when no entry needs its snapshot.
void sweep_snapshots(const std::string& folder)
{
    const std::string dir = plat::with_slash(folder);
    for (const std::string& name : plat::list_folder(dir))
        if (is_snapshot_name(name) && plat::file_exists(dir + name))
            plat::delete_file(dir + name);
}

// ---------------------------------------------------------------------------
// Watch folders

int TWatchFolderList::read_ini(const std::string& file)
{
    clear();
    const plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    const int count = ini.read_integer("main", "count", 0);
    for (int n = 1; n <= count; ++n) {
        const std::string sec = folder_key(n);
        auto text = [&](const char* key) { return plat::trim(ini.read_string(sec, key, "")); };
        // The values follow the order of TWatchEntry's fields. The closing "edit" marks an entry
        // read from disk, where watch_results gives "new".
        TWatchEntry e{text("path"),
                      text("cfg"),
                      text("act"),
                      ini.read_string(sec, "read_subfolders", "1"),
                      text("mask"),
                      text("ex_mask"),
                      text("ex_subfolders"),
                      text("log"),
                      ini.read_string(sec, "write_log", "0"),
                      text("output"),
                      text("description"),
                      "edit"};
        // An entry without a folder or settings file is dropped, so indexes can differ from
        // section numbers. If folder2 lacks its cfg, folder3 becomes items[1] and is next written
        // as folder2.
        if (!e.path.empty() && !e.cfg.empty())
            items.push_back(std::move(e));
    }
    sel_ind = 0;
    // Returns 1 when no usable entry was found, otherwise 0.
    return items.empty() ? 1 : 0;
}

void TWatchFolderList::write_ini(const std::string& file)
{
    if (delete_when_empty(file))
        return;
    // Starts from an empty ini instead of the old file, so sections left from a longer list
    // disappear.
    plat::IniFile ini;
    ini.write_integer("main", "count", long(items.size()));
    ini.write_bool("main", "on", on1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TWatchEntry& e = items[i];
        const std::string sec = folder_key(int(i) + 1);
        const std::pair<const char*, const std::string*> keys[] = {
            {"path", &e.path},       {"read_subfolders", &e.read_subfolders},
            {"mask", &e.mask},       {"ex_mask", &e.ex_mask},
            {"ex_subfolders", &e.ex_subfolders},
            {"cfg", &e.cfg},         {"act", &e.act},
            {"log", &e.log},         {"write_log", &e.write_log},
            {"output", &e.output},   {"description", &e.description}};
        for (auto [key, value] : keys)
            ini.write_string(sec, key, *value);
    }
    save_whole(ini, file);
}

void TWatchFolderList::save(const std::string& list_file)
{
    write_ini(list_file);
    delete_pending();
}

// Changes the list, the settings and the file together. The file comes last, so if writing it
// throws, the two values in memory are already changed.
void TWatchFolderList::set_on(TMainSettings& model, const std::string& list_file, bool on)
{
    on1 = on;
    model.wfolders_on = on;
    store_on(list_file, on);
}

// ---------------------------------------------------------------------------
// File-manager menu items

int TContextMenuList::read_ini(const std::string& file)
{
    // -1 stands for no selection and remains when nothing usable is read.
    sel_ind = -1;
    clear();
    const plat::IniFile ini(file, plat::TextEncoding::Utf16LE);
    const int count = ini.read_integer("Main", "Count", 0);
    for (int n = 1; n <= count; ++n) {
        const std::string sec = item_key(n);
        TContextEntry e{plat::trim(ini.read_string(sec, "name", "")),
                        plat::trim(ini.read_string(sec, "cfg", "")),
                        plat::trim(ini.read_string(sec, "act", "")),
                        ini.read_string(sec, "log", "1"),
                        ini.read_string(sec, "close", "1"),
                        "edit",
                        {}};
        if (e.name.empty() || e.cfg.empty())
            continue;
        // The description is not stored in the list file, so it is rebuilt here from the
        // snapshot's output format and the number of lines in the actions file.
        const plat::IniFile cfg(e.cfg, plat::TextEncoding::Utf16LE);
        const int lines = e.act.empty() ? 0 : count_lines(e.act);
        e.description = context_description(format_display(cfg.read_string("Main", "Dest_ext", "")), lines,
                                            e.log == "1", e.close == "1", "", words);
        items.push_back(std::move(e));
    }
    if (!items.empty())
        sel_ind = 0;
    return items.empty() ? 1 : 0;
}

void TContextMenuList::write_ini(const std::string& file)
{
    if (delete_when_empty(file))
        return;
    plat::IniFile ini;
    ini.write_string("main", "path", app_folder);
    ini.write_string("main", "temp", temp_dir);
    ini.write_integer("main", "count", long(items.size()));
    ini.write_bool("main", "on", on1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TContextEntry& e = items[i];
        const std::string sec = item_key(int(i) + 1);
        ini.write_string(sec, "name", e.name);
        ini.write_string(sec, "cfg", e.cfg);
        ini.write_string(sec, "act", e.act);
        ini.write_string(sec, "log", e.log);
        ini.write_string(sec, "close", e.close);
    }
    save_whole(ini, file);
}

void TContextMenuList::save(const std::string& ini_file, const std::string& list_file, bool context_on)
{
    write_ini(ini_file);
    write_context_list(list_file, ini_file, context_on);
    // The menu list's writer stores the folders back into "context.ini"; an
    // empty list keeps no such file.
    if (items.empty())
        plat::delete_file(ini_file);
    delete_pending();
}

void TContextMenuList::set_on(TMainSettings& model, const std::string& ini_file, bool on)
{
    on1 = on;
    model.context_on = on;
    store_on(ini_file, on);
}

// `to` is the item to insert before, so a move down stops one place short of it. With A B C D,
// moving 0 to 3 gives B C A D and selects 2; moving 3 to 1 gives A D B C and selects 1. Indexes
// outside the list change nothing.
void TContextMenuList::move_to(int from, int to)
{
    const int n = int(items.size());
    if (from < 0 || from >= n || to < 0 || to >= n)
        return;
    int at = from;
    if (from < to)
        for (; at < to - 1; ++at)
            std::swap(items[at], items[at + 1]);
    else
        for (; at > to; --at)
            std::swap(items[at], items[at - 1]);
    sel_ind = at;
}

void TContextMenuList::drop(int a, int b)
{
    if (a != b)
        move_to(a, b);
}

// ---------------------------------------------------------------------------
// The item editors' settings

TItemSettingsSession::TItemSettingsSession(TMainSettings& m, std::string snapshot_folder)
    : model(m), folder(plat::with_slash(snapshot_folder)), saved_(m)
{
    // saved_ has already copied the caller's settings in the initialiser list; resetting them
    // earlier would lose the values that close() restores.
    model.SetDefault();
    cfg_file = new_snapshot(".cfg");
}

// Restores the caller's settings even when the editor is left by an exception or without saving.
TItemSettingsSession::~TItemSettingsSession() { close(); }

std::string TItemSettingsSession::new_snapshot(const char* ext) const { return folder + temp_name() + ext; }

// Copies the actions into the session's own file, so later changes do not touch the given one.
// Returns the number of lines, or -1 when there is no file to load.
int TItemSettingsSession::load_act(const std::string& file)
{
    if (file.empty() || !plat::file_exists(file))
        return -1;
    const std::string target = act_file.empty() ? new_snapshot(".act") : act_file;
    if (!plat::copy_file(file, target))
        throw std::runtime_error("Could not copy the actions file " + file);
    // Set only after the copy has succeeded, so a failure does not leave the session pointing to a
    // file that was not made.
    act_file = target;
    const int lines = count_lines(act_file);
    if (lines > 0)
        n_act = lines;
    return lines;
}

void TItemSettingsSession::load_settings(const std::string& cfg, const std::string& act)
{
    load_act(act);
    // Unlike the actions, the settings file is taken over by name: save() writes back into this
    // same file.
    cfg_file = cfg;
    model.read_ini_settings(cfg_file, 2);
}

// Takes over the values only; cfg_file stays as it was, so save() does not write to the file
// loaded here.
void TItemSettingsSession::load_config(const std::string& file) { model.read_ini_settings(file, 2); }

// Fills the item with the settings the user had when the session opened, taken from saved_, since
// the model has been changed since then. An empty command list leaves the actions file as it is.
void TItemSettingsSession::load_current_settings(const std::vector<std::string>& commands)
{
    if (!commands.empty()) {
        const std::string target = act_file.empty() ? new_snapshot(".act") : act_file;
        if (!plat::write_lines(target, commands, plat::TextEncoding::Utf16LEBom))
            throw std::runtime_error("Could not write the actions file " + target);
        act_file = target;
        n_act = int(commands.size());
    }
    const TMainSettings current = saved_;
    model = current;
}

void TItemSettingsSession::load_output_folder(const std::string& place)
{
    // Read before the list is replaced below; the single new place keeps the first old one's
    // custom_ind, or 0 if there was none.
    const int custom = model.save_places.empty() ? 0 : model.save_places.front().custom_ind;
    model.save_places = {TSavePlace{"local", place, "", 2, custom}};
}

void TItemSettingsSession::save()
{
    if (!model.write_ini_settings(cfg_file, 2))
        throw std::runtime_error("Could not write the settings snapshot " + cfg_file);
    // Reached only when the snapshot was written, so ok1 tells a saved session from an abandoned
    // one.
    ok1 = true;
}

TWatchEntry TItemSettingsSession::watch_results(const std::string& source_folder, bool read_subfolders,
                                                const std::string& mask, const std::string& ex_mask,
                                                const std::string& ex_subfolders, const std::string& log,
                                                bool write_log, const std::string& output) const
{
    return {source_folder, cfg_file, act_file, read_subfolders ? "1" : "0", plat::trim(mask), plat::trim(ex_mask),
            plat::trim(ex_subfolders), log, write_log ? "1" : "0", output,
            watch_description(format_display(model.dest_ext), n_act), "new"};
}

TContextEntry TItemSettingsSession::context_results(const std::string& name, bool log, bool close,
                                                    const TDescriptionWords& words) const
{
    return {plat::trim(name), cfg_file, act_file, log ? "1" : "0", close ? "1" : "0", "new",
            context_description(format_display(model.dest_ext), n_act, log, close, words.no_actions, words)};
}

// Restores the settings once. Without the flag, the destructor running after an explicit close()
// would overwrite whatever had been changed in the settings in between.
void TItemSettingsSession::close()
{
    if (!open_)
        return;
    open_ = false;
    model = saved_;
}

} // namespace frontend
