#pragma once
/// The models behind the watch-folder and file-manager menu editors: the two
/// list files, the items' settings snapshots and the item editors' handling of
/// the settings model. No widgets, so tests reach every step directly.
#include "frontend/settings/main_settings.h"
#include "platform/paths.h"

#include <algorithm>
#include <string>
#include <vector>

namespace frontend {

/// The format as the editors show it: capitals, with "WebP" and "glTF".
std::string format_display(const std::string& ext);
/// Whether the output format has a page of format settings.
bool format_settings_enabled(const std::string& ext);
/// The name with every occurrence of `current`, in any letter case, replaced
/// by `next`; so a default name "JPG" follows the chosen format.
std::string update_name(const std::string& name, const std::string& current, const std::string& next);

/// A watch folder's description; one action also takes the plural.
std::string watch_description(const std::string& format, int n_act);
/// The words of a menu item's description, as the list window translates them.
struct TDescriptionWords {
    std::string convert_to = "Convert to", action = "editing action", actions = "editing actions",
                show_log = "show log", show_close_log = "show and close log", no_actions = "no editing actions";
};
/// A menu item's description. `none_part` is the action part for a chain
/// without actions: empty when the list rebuilds it, the words' "no editing
/// actions" when the item editor saves it.
std::string context_description(const std::string& format, int n_act, bool log, bool close,
                                const std::string& none_part, const TDescriptionWords& words = {});

/// True for a name a list's sweep may remove: "tvp*.cfg" or "tvp*.act".
bool is_snapshot_name(const std::string& name);
/// Deletes the file only when it is a snapshot lying directly in `folder`;
/// a path from a loaded list that points elsewhere is left alone.
void delete_snapshot(const std::string& file, const std::string& folder);
/// Deletes every snapshot of the folder and nothing else.
void sweep_snapshots(const std::string& folder);

/// What both list editors share: the entries, the selection and the
/// snapshots of removed entries, deleted only once the list is saved.
template <class Entry> class TAutomationList {
public:
    std::vector<Entry> items;
    int sel_ind = 0;
    bool on1 = false;
    std::vector<std::string> edit_files_to_delete, new_files_to_delete;
    std::string snapshot_folder; ///< with a trailing "/"

    bool add_item(Entry e)
    {
        items.push_back(std::move(e));
        sel_ind = int(items.size()) - 1;
        return false;
    }
    bool update_item(int index, Entry e)
    {
        if (index < 0 || index >= int(items.size()))
            return true;
        items[index] = std::move(e);
        return false;
    }
    /// Removes the selected entry (a negative selection counts as 0) and
    /// keeps its snapshots for deletion at the next save.
    void remove_selected()
    {
        const int i = sel_ind < 0 ? 0 : sel_ind;
        if (i >= int(items.size()))
            return;
        auto& pending = items[i].origin == "new" ? new_files_to_delete : edit_files_to_delete;
        pending.push_back(items[i].cfg);
        pending.push_back(items[i].act);
        items.erase(items.begin() + i);
        sel_ind = items.empty() ? 0 : std::min(i, int(items.size()) - 1);
    }

protected:
    void clear()
    {
        items.clear();
        edit_files_to_delete.clear();
        new_files_to_delete.clear();
    }
    /// An empty list keeps no file and no snapshots; true when it was empty.
    bool delete_when_empty(const std::string& file)
    {
        if (!items.empty())
            return false;
        plat::delete_file(file);
        sweep_snapshots(snapshot_folder);
        return true;
    }
    void delete_pending()
    {
        for (auto* list : {&edit_files_to_delete, &new_files_to_delete}) {
            for (const std::string& f : *list)
                if (!f.empty())
                    delete_snapshot(f, snapshot_folder);
            list->clear();
        }
    }
};

struct TWatchEntry {
    std::string path, cfg, act, read_subfolders = "1", mask, ex_mask, ex_subfolders, log, write_log = "0", output,
        description, origin = "new";
    bool operator==(const TWatchEntry&) const = default;
};

/// The list of watch folders (`TfWatchFolders` without its widgets).
class TWatchFolderList : public TAutomationList<TWatchEntry> {
public:
    /// 0 when at least one item was loaded, else 1.
    int read_ini(const std::string& file);
    /// Writes the list whole; an empty list deletes the file and sweeps the
    /// snapshot folder. Throws std::runtime_error when it cannot be written.
    void write_ini(const std::string& file);
    /// The save step: the list file, then the removed entries' snapshots.
    void save(const std::string& list_file);
    /// Switches watching on or off in the model and in the list file.
    void set_on(TMainSettings& model, const std::string& list_file, bool on);
};

struct TContextEntry {
    std::string name, cfg, act, log = "1", close = "1", origin = "new", description;
    bool operator==(const TContextEntry&) const = default;
};

/// The file-manager menu items (`TfContextMenu` without its widgets).
class TContextMenuList : public TAutomationList<TContextEntry> {
public:
    /// The words read_ini builds the descriptions with.
    TDescriptionWords words;
    int read_ini(const std::string& file);
    void write_ini(const std::string& file);
    /// The save step: "context.ini", the menu list, then removed snapshots.
    void save(const std::string& ini_file, const std::string& list_file, bool context_on);
    void set_on(TMainSettings& model, const std::string& ini_file, bool on);
    /// Moves an entry one neighbour at a time: to position to - 1 going
    /// down, to `to` going up; selects it there.
    void move_to(int from, int to);
    /// Dropping entry `a` on entry `b` places it directly before `b`.
    void drop(int a, int b);
};

/// How both item editors hold the settings model: on opening the whole model
/// is kept and reset to the defaults, the item's settings are edited in
/// place, and every way of closing gives the model back as it was.
class TItemSettingsSession {
public:
    TItemSettingsSession(TMainSettings& model, std::string snapshot_folder);
    ~TItemSettingsSession();
    TItemSettingsSession(const TItemSettingsSession&) = delete;
    TItemSettingsSession& operator=(const TItemSettingsSession&) = delete;

    /// Copies the chain file to the item's .act snapshot; the number of its
    /// lines, -1 when the file is missing (nothing changes then).
    int load_act(const std::string& file);
    /// Edit mode: the item's chain (copied to a new name) and its settings.
    void load_settings(const std::string& cfg, const std::string& act);
    /// "Load config file": the file read into the model in mode 2.
    void load_config(const std::string& file);
    /// "Load current settings": the main window's chain written whole to the
    /// item's .act and its settings taken into the model. Throws
    /// std::runtime_error when the chain cannot be written; then nothing
    /// changes.
    void load_current_settings(const std::vector<std::string>& commands);
    /// The output folder as the item's only place: the folder itself.
    void load_output_folder(const std::string& folder);
    /// Writes the item's snapshot .cfg in mode 2 and marks the session
    /// confirmed. Throws std::runtime_error when it cannot be written.
    void save();
    /// The saved item as the lists take it (origin "new"; the list's edit
    /// step sets "edit"). `output` is the folder as the wizard shows it.
    TWatchEntry watch_results(const std::string& source_folder, bool read_subfolders, const std::string& mask,
                              const std::string& ex_mask, const std::string& ex_subfolders, const std::string& log,
                              bool write_log, const std::string& output) const;
    TContextEntry context_results(const std::string& name, bool log, bool close,
                                  const TDescriptionWords& words = {}) const;
    /// Gives the model back as it was before opening; also run on destruction.
    void close();

    TMainSettings& model;
    const std::string folder;
    std::string cfg_file, act_file;
    int n_act = 0;
    bool ok1 = false;

private:
    std::string new_snapshot(const char* ext) const;
    TMainSettings saved_;
    bool open_ = true;
};

} // namespace frontend
