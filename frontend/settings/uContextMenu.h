#pragma once
/// The window `TfContextMenu` ("Context menu settings"): the file manager's
/// menu items in a list of four columns, reordered by dragging, added and
/// edited through the item editor and removed until the next Save. A thin
/// view over `TContextMenuList`; Save writes "context.ini", rewrites the
/// handler's "context.txt" and only then deletes removed items' snapshots.
#include "frontend/settings/automation_lists.h"

#include <QDialog>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace frontend {

class TfContextEdit;
class TfContextMenu;
class TfPopupContextList;

/// The list of items: mouse presses, drags and drops go to the window; the
/// insertion line of the entry a drag is over is drawn above it.
class TContextListView : public QTreeWidget {
    Q_OBJECT
public:
    TContextListView(TfContextMenu* form, QWidget* parent);
    /// The entry whose insertion line shows; -1 none.
    int line_at = -1;
    void set_line(int index);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    TfContextMenu* form_;
};

class TfContextMenu : public QDialog {
    Q_OBJECT
public:
    /// `model` is the settings model the switches write (the main window's
    /// when null).
    explicit TfContextMenu(QWidget* owner, TMainSettings* model = nullptr);

    TContextMenuList list;
    // Fields.
    bool mouse_down = false, drag_started = false;
    qint64 down_time = 0;
    int sel_ind() const { return list.sel_ind; }

    /// 0 when at least one item was loaded, else 1.
    int read_ini(const std::string& file);
    /// Throws std::runtime_error when the file cannot be written.
    void write_ini(const std::string& file);
    void set_on(bool on);
    /// False on success, true on error.
    bool add_item(TContextEntry e);
    bool update_item(int index, TContextEntry e);
    void move_to(int from, int to);
    void select_item(int index);

    /// "Save": the save step, then the window closes. The editor's add and
    /// edit run the step without closing. False when a file could not be
    /// written; the window then stays open.
    bool save_step();
    void AdvOkClick();
    void AdvCancelClick();
    void bDelClick();
    void bAddClick();
    void bEditClick();

    /// The item editor, made on first use and kept.
    TfContextEdit* editor();
    /// Runs the item editor in new mode; when it was confirmed, the list is
    /// read from "context.ini", the item added and the list saved, without
    /// showing this window (the main menu's "Add new menu item...").
    bool add_new_item();

    // Mouse and drag handlers of the list.
    void ListBoxItemMouseDown(int index, QMouseEvent* e);
    void ListBoxItemMouseMove(QMouseEvent* e);
    void ListBoxItemMouseUp();
    void ListBoxItemDragOver(int index, QDragMoveEvent* e);
    void ListBoxItemDragLeave();
    void ListBoxItemDragDrop(int index, QDropEvent* e);
    /// The entry a drag inside this list carries; -1 for anything else.
    static int dragged_item(const QMimeData* data);
    /// The data a drag of entry `index` carries.
    static QMimeData* drag_data(int index);

    /// The right-click menu at a screen point, made on first use.
    void show_popup(QPoint global);
    QPointer<TfPopupContextList> popup;

    /// The clock of drags and presses (milliseconds).
    std::function<qint64()> now_ms;

    TContextListView* ListBox1 = nullptr;
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;
    QToolButton* bAdd = nullptr;
    QToolButton* bDel = nullptr;
    QToolButton* bEdit = nullptr;
    // Hidden words of the descriptions, translated with the window.
    QLabel* LabelConvertTo = nullptr;
    QLabel* LabelAction = nullptr;
    QLabel* LabelActions = nullptr;
    QLabel* LabelShowLog = nullptr;
    QLabel* LabelShowCloseLog = nullptr;
    QLabel* LabelNoActions = nullptr;
    /// The words as the hidden labels hold them in the interface language.
    TDescriptionWords words();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refresh();
    void enable_buttons();
    TMainSettings& model() const;
    TMainSettings* model_;
    QPointer<TfContextEdit> editor_;
};

/// The window, created on first use with the main window as its owner.
TfContextMenu* context_menu_form();

/// The main menu's menu-item entries: "Add new menu item..." (the editor
/// alone), "Manage menu items...", "Load context menu settings..." (a chosen
/// file in the window, whose Save writes the user's list) and "Save context
/// menu settings as...".
void context_menu_add();
void context_menu_manage();
void context_menu_load();
void context_menu_save_as();

} // namespace frontend
