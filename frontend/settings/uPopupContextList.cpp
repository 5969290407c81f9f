/*
 * Provides the context menu of the list in TfContextMenu. The constructor binds entries either to
 * the list's own button handlers or to save_copy, which exports the selected item's file; FormShow
 * sets which entries are available from the current selection at each opening.
 */
#include "frontend/settings/uPopupContextList.h"

#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uContextMenu.h"
#include "platform/paths.h"


namespace frontend {

TfPopupContextList::TfPopupContextList(QWidget* owner, TfContextMenu* list)
    : TPopupForm(owner, QStringLiteral("fPopupContextList"), kClosePopupContextList), list_(list)
{
    TPopupPanel* panel = add_panel(QStringLiteral("Panel1"));
    Label1 = panel->add_entry(QStringLiteral("Label1"), QStringLiteral("Add menu item..."));
    Label2 = panel->add_entry(QStringLiteral("Label2"), QStringLiteral("Remove menu item"));
    Label3 = panel->add_entry(QStringLiteral("Label3"), QStringLiteral("Edit menu item..."));
    panel->add_separator();
    Label4 = panel->add_entry(QStringLiteral("Label4"), QStringLiteral("Save .cfg file as..."));
    Label5 = panel->add_entry(QStringLiteral("Label5"), QStringLiteral("Save .act file as..."));
    auto on = [this](TPopupEntry* e, std::function<void()> action) {
        // The action is moved into the connection, so it outlives this constructor; run_entry
        // receives it on a click.
        connect(e, &TPopupEntry::clicked, this, [this, action = std::move(action)] { run_entry(action); });
    };
    on(Label1, [this] { list_->bAddClick(); });
    on(Label2, [this] { list_->bDelClick(); });
    on(Label3, [this] { list_->bEditClick(); });
    on(Label4, [this] { save_copy(false); });
    on(Label5, [this] { save_copy(true); });
}

// Adding needs no selection, so Label1 is left alone here.
void TfPopupContextList::FormShow()
{
    TPopupForm::FormShow();
    const int i = list_->sel_ind();
    const bool has = i >= 0 && i < int(list_->list.items.size());
    for (TPopupEntry* e : {Label2, Label3, Label4})
        e->setEnabled(has);
    // The test of has comes first and guards the index: with nothing selected, items[i] is not
    // evaluated.
    Label5->setEnabled(has && plat::file_exists(list_->list.items[i].act));
}

// Copies the selected item's .act or .cfg file to a place the user picks. The selection and the
// source file are checked before the file dialog opens, so nobody is asked for a name when there
// is nothing to copy.
void TfPopupContextList::save_copy(bool act)
{
    const int i = list_->sel_ind();
    if (i < 0 || i >= int(list_->list.items.size()))
        return;
    const std::string& from = act ? list_->list.items[i].act : list_->list.items[i].cfg;
    if (!plat::file_exists(from))
        return;
    const QString to = choose_save_file(list_, act ? QStringLiteral("Editing actions (.act) (*.act)")
                                              : QStringLiteral("Configuration files (.cfg) (*.cfg)"));
    // An empty name means no target was chosen, and nothing is written.
    if (!to.isEmpty())
        plat::copy_file(from, to.toStdString());
}

} // namespace frontend
