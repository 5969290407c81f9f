#pragma once
/// The watch-folder list window `TfWatchFolders` ("Watch folders settings")
/// over `TWatchFolderList`, and its right-click menu `TfPopupWatchList`.
/// Adding and editing run the wizard and save at once; removals wait for
/// Save, and Cancel leaves the list file as it was.
#include "frontend/main/upopup.h"
#include "frontend/settings/automation_lists.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace frontend {

class TfNewFolder;

class TfWatchFolders : public QDialog {
    Q_OBJECT
public:
    explicit TfWatchFolders(QWidget* owner);

    /// 0 when at least one item was loaded, else 1.
    int read_ini(const std::string& file);
    /// False, with the reason shown, when the file could not be written.
    bool write_ini(const std::string& file);
    void set_on(bool on);
    /// Appends an entry and selects it; true when an error occurred.
    bool add_item(const TWatchEntry& e);
    bool update_item(int index, const TWatchEntry& e);

    /// The save step: the user's list file, then the removed snapshots;
    /// `close` when the Save button started it. False when the list could
    /// not be written (nothing is deleted then).
    bool save_step(bool close);
    void AdvOkClick() { save_step(true); }
    void AdvCancelClick();
    void bDelClick();
    /// The wizard in new mode; a confirmed end adds the item and saves.
    void AddClick();
    /// The wizard on the selected item; a confirmed end updates and saves.
    void EditClick();
    void select_item(int index);
    void deselect_item(int index);
    /// Copies the selected entry's snapshot (.cfg or .act) to a chosen file.
    void save_snapshot_as(bool act);

    /// Runs the wizard; true when it ended confirmed (its results then hold
    /// the item).
    bool run_wizard(bool new_item, const TWatchEntry* item);
    TfNewFolder* wizard();

    TWatchFolderList list;
    /// The user's list file and the snapshot folder (the shared paths unless
    /// a caller says otherwise).
    std::string list_file;

    QTreeWidget* ListBox1 = nullptr;
    QPushButton *bAdd = nullptr, *bDel = nullptr, *bEdit = nullptr;
    QPushButton *AdvOk = nullptr, *AdvCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    /// The view from the model: entries, hints, selection and buttons.
    void refresh();
    void open_popup(QPoint at);
    QPointer<TfNewFolder> wizard_;
};

/// The list window's right-click menu.
class TfPopupWatchList : public TPopupForm {
    Q_OBJECT
public:
    TfPopupWatchList(QWidget* owner, TfWatchFolders* list);
    TPopupEntry *Add = nullptr, *Remove = nullptr, *Edit = nullptr, *SaveCfg = nullptr, *SaveAct = nullptr;

protected:
    void FormShow() override;

private:
    TfWatchFolders* list_;
};

/// The one list window, made with the main window's first need of it.
TfWatchFolders* watch_folders_form();

/// The main menu's watch-folder entries.
void watch_menu_add();
void watch_menu_manage();
void watch_menu_load();
void watch_menu_save_as();

} // namespace frontend
