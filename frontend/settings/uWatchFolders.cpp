/*
 * Shows and edits the list of watched folders and serves the main menu's entries for it. The model
 * is `list`; changes go to it first, and refresh() then rebuilds the tree, with list.sel_ind as
 * the one record of the selection that the buttons, the menu and the wizard steps use. Adding and
 * editing run the wizard modally, take its results, change the model and write the file through
 * save_step. The popup menu calls the same slots as the buttons. The free functions at the end
 * share one form and reload its list from a file before they show, extend or export it.
 */
#include "frontend/settings/uWatchFolders.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uNewFolder.h"
#include "platform/paths.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace frontend {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

QPushButton* icon_button(QWidget* parent, const QString& name, QStyle::StandardPixmap icon, const QString& hint)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    return b;
}

// Owned by the main window; the QPointer turns null when the form is destroyed, so
// watch_folders_form() can then make a new one.
QPointer<TfWatchFolders> the_form;

} // namespace

TfWatchFolders::TfWatchFolders(QWidget* owner) : QDialog(owner), list_file(wfolders_file)
{
    setObjectName(QStringLiteral("fWatchFolders"));
    setWindowTitle(QStringLiteral("Watch folders settings"));
    list.snapshot_folder = user_wfolders_folder;

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(16, 16, 16, 16);
    auto* tools = new QHBoxLayout;
    bAdd = icon_button(this, QStringLiteral("bAdd"), QStyle::SP_FileDialogNewFolder, QStringLiteral("Add folder"));
    bDel = icon_button(this, QStringLiteral("bDel"), QStyle::SP_TrashIcon, QStringLiteral("Remove folder"));
    bEdit = icon_button(this, QStringLiteral("bEdit"), QStyle::SP_FileDialogDetailedView,
                        QStringLiteral("Edit folder"));
    for (QPushButton* b : {bAdd, bDel, bEdit})
        tools->addWidget(b);
    tools->addStretch(1);
    top->addLayout(tools);

    ListBox1 = new QTreeWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("Watch folders"));
    ListBox1->setHeaderLabels({QStringLiteral("Folder"), QStringLiteral("Output folder"), QStringLiteral("Description")});
    ListBox1->setRootIsDecorated(false);
    ListBox1->setUniformRowHeights(true);
    // Both ends of a path tell which folder it is.
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->header()->setStretchLastSection(true);
    ListBox1->setColumnWidth(0, 220);
    ListBox1->setColumnWidth(1, 200);
    // The selected entry is light grey, the others white.
    ListBox1->setStyleSheet(QStringLiteral("QTreeWidget::item:selected { background: #EDEFF1; color: black; }"));
    // Mouse events of an item view arrive at its viewport, so a filter on the tree itself would
    // not see the right click.
    ListBox1->viewport()->installEventFilter(this);
    top->addWidget(ListBox1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    AdvOk = new QPushButton(QStringLiteral("Save"), this);
    AdvOk->setObjectName(QStringLiteral("AdvOk"));
    AdvCancel = new QPushButton(QStringLiteral("Cancel"), this);
    AdvCancel->setObjectName(QStringLiteral("AdvCancel"));
    bottom->addWidget(AdvOk);
    bottom->addWidget(AdvCancel);
    top->addLayout(bottom);

    connect(bAdd, &QPushButton::clicked, this, &TfWatchFolders::AddClick);
    connect(bDel, &QPushButton::clicked, this, &TfWatchFolders::bDelClick);
    connect(bEdit, &QPushButton::clicked, this, &TfWatchFolders::EditClick);
    connect(AdvOk, &QPushButton::clicked, this, &TfWatchFolders::AdvOkClick);
    connect(AdvCancel, &QPushButton::clicked, this, &TfWatchFolders::AdvCancelClick);
    connect(ListBox1, &QTreeWidget::itemDoubleClicked, this, [this] { EditClick(); });
    // Keeps the model's selection in step with mouse and keyboard. The item is null while the tree
    // is being cleared, and skipping that case lets sel_ind survive a refresh.
    connect(ListBox1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
        if (now)
            list.sel_ind = ListBox1->indexOfTopLevelItem(now);
    });

    resize(760, 420);
    if (fMain)
        fMain->add_screenshot_key(this);
}

// Made at first need and kept, so its results can still be read after run_wizard returns. With a
// main window it belongs to that window, not to this one.
TfNewFolder* TfWatchFolders::wizard()
{
    if (!wizard_)
        wizard_ = new TfNewFolder(fMain ? static_cast<QWidget*>(fMain) : this);
    return wizard_;
}

void TfWatchFolders::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (fMain) {
        list.on1 = fMain->MainSettings->wfolders_on;
        fMain->centre_over_panel(this);
    }
}

void TfWatchFolders::refresh()
{
    ListBox1->clear();
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        const TWatchEntry& e = list.items[i];
        auto* item = new QTreeWidgetItem(ListBox1, {qs(e.path), qs(e.output), qs(e.description)});
        const QString hint = qs(e.path + "\n" + e.output + "\n" + e.description);
        for (int c = 0; c < 3; ++c)
            item->setToolTip(c, hint);
        item->setData(0, Qt::UserRole, int(i));
    }
    // Puts the old selection back, moved into range: sel_ind 2 with two entries left selects row
    // 1. An empty list must be skipped, because clamp's upper bound would be -1, below its lower
    // one.
    if (!list.items.empty())
        select_item(std::clamp(list.sel_ind, 0, int(list.items.size()) - 1));
    bDel->setEnabled(!list.items.empty());
    bEdit->setEnabled(!list.items.empty());
}

int TfWatchFolders::read_ini(const std::string& file)
{
    const int r = list.read_ini(file);
    refresh();
    return r;
}

bool TfWatchFolders::write_ini(const std::string& file)
{
    // The switch lives in the settings model; a list saved without the
    // window shown must not turn watching off.
    if (fMain)
        list.on1 = fMain->MainSettings->wfolders_on;
    try {
        list.write_ini(file);
        return true;
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(qs(e.what()));
        return false;
    }
}

// Passes the settings model and the list file on together. A failure is shown as a warning, but
// the caller is not told of it.
void TfWatchFolders::set_on(bool on)
{
    if (!fMain)
        return;
    try {
        list.set_on(*fMain->MainSettings, list_file, on);
    } catch (const std::exception& e) {
        fMain->warn(qs(e.what()));
    }
}

// Changes the model and the view but not the file; callers follow up with save_step. True means
// failure here, the opposite of save_step and write_ini.
bool TfWatchFolders::add_item(const TWatchEntry& e)
{
    const bool failed = list.add_item(e);
    refresh();
    return failed;
}

bool TfWatchFolders::update_item(int index, const TWatchEntry& e)
{
    const bool failed = list.update_item(index, e);
    refresh();
    return failed;
}

bool TfWatchFolders::save_step(bool close)
{
    // The settings model holds the current switch, so it is copied in before the list is written.
    if (fMain)
        list.on1 = fMain->MainSettings->wfolders_on;
    try {
        list.save(list_file);
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(qs(e.what()));
        // Returns before accept(), so after a failed save the window stays open with its list and
        // the user can try again.
        return false;
    }
    if (close)
        accept();
    return true;
}

// The list in memory keeps its unsaved removals; watch_menu_manage drops them from view by reading
// the list file again before the next run.
void TfWatchFolders::AdvCancelClick() { reject(); }

// Nothing is written here. The removal reaches the file with the next successful save_step,
// whether that comes from Save, AddClick or EditClick.
void TfWatchFolders::bDelClick()
{
    list.remove_selected();
    refresh();
}

void TfWatchFolders::select_item(int index)
{
    if (index < 0 || index >= ListBox1->topLevelItemCount())
        return;
    // Set directly as well, because currentItemChanged does not fire when the row is already the
    // current one.
    list.sel_ind = index;
    ListBox1->setCurrentItem(ListBox1->topLevelItem(index));
}

// Takes away the highlight alone: the current item and list.sel_ind stay, so Edit and Remove still
// act on that entry. An index out of range gives a null item and does nothing.
void TfWatchFolders::deselect_item(int index)
{
    if (QTreeWidgetItem* item = ListBox1->topLevelItem(index))
        item->setSelected(false);
}

bool TfWatchFolders::run_wizard(bool new_item, const TWatchEntry* item)
{
    TfNewFolder* w = wizard();
    // The mode and the item must be in place before init_view, which precedes the modal exec. A
    // null item leaves edit_item as it was. Confirmation is read from ok1, not from exec's result.
    w->new_ = new_item;
    if (item)
        w->edit_item = *item;
    w->init_view();
    w->exec();
    return w->ok1;
}

void TfWatchFolders::AddClick()
{
    if (!run_wizard(true, nullptr))
        return;
    TWatchEntry e = wizard()->results;
    e.origin = "new";
    add_item(e);
    save_step(false);
}

void TfWatchFolders::EditClick()
{
    // The index is held in a local, so the update goes to the entry the wizard was opened on even
    // if the selection moves meanwhile.
    const int i = list.sel_ind;
    if (i < 0 || i >= int(list.items.size()))
        return;
    // A copy, so the pointer given to run_wizard does not point into list.items while the wizard's
    // event loop runs.
    const TWatchEntry item = list.items[i];
    if (!run_wizard(false, &item))
        return;
    TWatchEntry e = wizard()->results;
    e.origin = "edit";
    update_item(i, e);
    save_step(false);
}

void TfWatchFolders::save_snapshot_as(bool act)
{
    const int i = list.sel_ind;
    if (i < 0 || i >= int(list.items.size()))
        return;
    const std::string from = act ? list.items[i].act : list.items[i].cfg;
    // An entry without a snapshot path, or whose file is gone, ends the step silently. The menu
    // disables SaveAct in that case but not SaveCfg, so this test is what covers the latter.
    if (from.empty() || !plat::file_exists(from))
        return;
    const QString to = choose_save_file(
        this, act ? QStringLiteral("Actions files (*.act)") : QStringLiteral("Config files (*.cfg)"));
    if (!to.isEmpty())
        plat::copy_file(from, to.toStdString());
}

bool TfWatchFolders::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ListBox1->viewport() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            if (QTreeWidgetItem* item = ListBox1->itemAt(me->position().toPoint())) {
                // Select first: the menu's steps work on list.sel_ind, so this makes them act on
                // the row under the pointer. itemAt takes viewport coordinates, while the menu is
                // placed by global ones.
                select_item(ListBox1->indexOfTopLevelItem(item));
                open_popup(me->globalPosition().toPoint());
            }
            // The press is swallowed even over empty space, where no menu opens and the selection
            // stays.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TfWatchFolders::open_popup(QPoint at)
{
    if (!fMain)
        return;
    // A reference to the main form's own slot, so the assignment below stores the menu there and
    // the next right click reuses it. An empty slot or a form of another type makes the cast null
    // and leads to a new menu.
    QPointer<QWidget>& slot = fMain->popup_form(kClosePopupWatchList);
    auto* popup = qobject_cast<TfPopupWatchList*>(slot.data());
    if (!popup) {
        // Owned by the list window, so that its modality leaves the menu usable.
        popup = new TfPopupWatchList(this, this);
        slot = popup;
    }
    popup->show_at(at);
}

// --- The right-click menu ------------------------------------------------------

TfPopupWatchList::TfPopupWatchList(QWidget* owner, TfWatchFolders* list)
    : TPopupForm(owner, QStringLiteral("fPopupWatchList"), kClosePopupWatchList), list_(list)
{
    TPopupPanel* top = add_panel(QStringLiteral("WatchListMenu"));
    Add = top->add_entry(QStringLiteral("Add"), QStringLiteral("Add folder..."));
    Remove = top->add_entry(QStringLiteral("Remove"), QStringLiteral("Remove folder"));
    Edit = top->add_entry(QStringLiteral("Edit"), QStringLiteral("Edit folder..."));
    top->add_separator();
    SaveCfg = top->add_entry(QStringLiteral("SaveCfg"), QStringLiteral("Save .cfg file as..."));
    SaveAct = top->add_entry(QStringLiteral("SaveAct"), QStringLiteral("Save .act file as..."));
    // Guards against the window being destroyed before a step runs; the step then does nothing.
    const QPointer<TfWatchFolders> target(list);
    auto on = [this, target](TPopupEntry* e, void (TfWatchFolders::*step)()) {
        connect(e, &TPopupEntry::clicked, this, [this, target, step] {
            // The step captures the target and the method but not the menu, so it needs nothing
            // from the menu while a wizard or file dialog is open.
            run_entry([target, step] {
                if (target)
                    (target.data()->*step)();
            });
        });
    };
    on(Add, &TfWatchFolders::AddClick);
    on(Remove, &TfWatchFolders::bDelClick);
    on(Edit, &TfWatchFolders::EditClick);
    connect(SaveCfg, &TPopupEntry::clicked, this, [this, target] {
        run_entry([target] {
            if (target)
                target->save_snapshot_as(false);
        });
    });
    connect(SaveAct, &TPopupEntry::clicked, this, [this, target] {
        run_entry([target] {
            if (target)
                target->save_snapshot_as(true);
        });
    });
}

void TfPopupWatchList::FormShow()
{
    TPopupForm::FormShow();
    // Worked out at each showing, because the menu is reused while the selection and the files
    // change. `has` comes first in the test and protects the indexing: sel_ind 0 with an empty
    // list gives false, and items[0] is not touched.
    const TWatchFolderList& l = list_->list;
    const bool has = l.sel_ind >= 0 && l.sel_ind < int(l.items.size());
    SaveAct->setEnabled(has && !l.items[l.sel_ind].act.empty() && plat::file_exists(l.items[l.sel_ind].act));
}

// --- The main menu's entries ---------------------------------------------------

TfWatchFolders* watch_folders_form()
{
    if (!the_form && fMain)
        the_form = new TfWatchFolders(fMain);
    return the_form;
}

void watch_menu_add()
{
    TfWatchFolders* form = watch_folders_form();
    // The wizard comes first, so cancelling it leaves the list and the file untouched.
    if (!form || !form->run_wizard(true, nullptr))
        return;
    // save_step writes the whole list, so the saved entries must be loaded before the new one is
    // added; otherwise the file would receive whatever the form last held. The wizard keeps its
    // results across this read.
    form->read_ini(form->list_file);
    TWatchEntry e = form->wizard()->results;
    e.origin = "new";
    form->add_item(e);
    form->save_step(false);
}

void watch_menu_manage()
{
    if (TfWatchFolders* form = watch_folders_form()) {
        form->read_ini(form->list_file);
        form->exec();
    }
}

void watch_menu_load()
{
    TfWatchFolders* form = watch_folders_form();
    if (!form)
        return;
    const QString file =
        choose_file(fMain, QStringLiteral("Load watch folders settings"), QStringLiteral("Watch folders settings (*.ini)"));
    if (file.isEmpty())
        return;
    // Fills the list from the chosen file but leaves list_file alone. Save therefore writes these
    // entries to the user's own list file, not back to the chosen one, and Cancel leaves that list
    // file unchanged.
    form->read_ini(file.toStdString());
    form->exec();
}

void watch_menu_save_as()
{
    TfWatchFolders* form = watch_folders_form();
    if (!form)
        return;
    const QString file = choose_save_file(fMain, QStringLiteral("Watch folders settings (*.ini)"));
    if (file.isEmpty())
        return;
    // Exports the list as last saved, not as it may stand in memory after a cancelled session. The
    // window is not shown, and write_ini itself reports a failure.
    form->read_ini(form->list_file);
    form->write_ini(file.toStdString());
}

} // namespace frontend
