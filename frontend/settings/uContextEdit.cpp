/*
 * Runs the modal dialog that creates or edits one right-click menu item: its name, log options,
 * output format and chain of edits. open_item starts a session over the settings model and fills
 * the controls, either with defaults or from an existing entry. AdvOkClick saves the session and
 * puts the outcome in results, while done ends the session however the dialog closes. The shared
 * settings model is in use between those two points, so each open_item must be matched by done.
 */
#include "frontend/settings/uContextEdit.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "frontend/settings/uContextMenu.h"
#include "frontend/settings/uItemSettingsControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace frontend {

namespace {

QLabel* text_label(QWidget* owner, const char* name, const char* text, bool hidden = false)
{
    auto* l = new QLabel(QString::fromLatin1(text), owner);
    l->setObjectName(QString::fromLatin1(name));
    // An explicitly hidden child stays hidden when its parent is shown, so these labels can act as
    // text stores.
    if (hidden)
        l->hide();
    return l;
}

QPushButton* button(QWidget* owner, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, owner);
    b->setObjectName(QString::fromLatin1(name));
    // Buttons in a QDialog are auto-default, so a focused one would take over Enter; with this
    // off, only the button given setDefault answers it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The dialog is a child of list and is destroyed with it. A null model means the main window's
// settings are used.
TfContextEdit::TfContextEdit(TfContextMenu* list, TMainSettings* model)
    : QDialog(list, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint),
      list_(list), model_(model)
{
    setObjectName(QStringLiteral("fContextEdit"));
    setWindowTitle(QStringLiteral("Add new menu item"));
    setModal(true);
    if (fMain)
        fMain->add_screenshot_key(this);
    // Created before the layout, because its format, actions and settings rows are placed into the
    // grid and the button row below.
    Controls = new TItemSettingsControls(
        this, QStringLiteral("Current config and editing settings will be loaded for the item."));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 16);
    column->setSpacing(6);
    LabelHeading = text_label(this, "LabelHeading", "Add menu item");
    QFont big = LabelHeading->font();
    // Scales from the current font, so a 10 pt base gives a 14.5 pt heading.
    big.setPointSizeF(big.pointSizeF() * 1.45);
    big.setBold(true);
    LabelHeading->setFont(big);
    LabelSubheading = text_label(this, "LabelSubheading", "Create new menu item to convert files from right-click menu");
    LabelSubheading->setWordWrap(true);
    column->addWidget(LabelHeading);
    column->addWidget(LabelSubheading);
    column->addSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(1, 1);
    LabelName = text_label(this, "LabelName", "Menu item name");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setAccessibleName(LabelName->text());
    LabelName->setBuddy(Edit1);
    if (fMain)
        fMain->attach_edit_context(Edit1);
    grid->addWidget(LabelName, 0, 0);
    grid->addWidget(Edit1, 0, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("Show log"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("Close log automatically after successfull conversion"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    grid->addWidget(CheckBox1, 1, 1);
    auto* close_row = new QHBoxLayout;
    // The indent marks this box as dependent on the one above, which enables and disables it.
    close_row->addSpacing(22);
    close_row->addWidget(CheckBox2, 1);
    grid->addLayout(close_row, 2, 1);

    LabelFormat = text_label(this, "LabelFormat", "Convert files to");
    grid->addWidget(LabelFormat, 3, 0);
    grid->addWidget(Controls->FormatRow, 3, 1);
    LabelEditing = text_label(this, "LabelEditing", "Add image editing");
    grid->addWidget(LabelEditing, 4, 0);
    grid->addWidget(Controls->ActionsRow, 4, 1);
    column->addLayout(grid);
    column->addSpacing(14);

    auto* row = new QHBoxLayout;
    AdvOk = button(this, "AdvOk", QStringLiteral("Create New Item"));
    AdvOk->setDefault(true);
    AdvCancel = button(this, "AdvCancel", QStringLiteral("Cancel"));
    row->addWidget(Controls->SettingsRow);
    row->addStretch(1);
    row->addWidget(AdvOk);
    row->addWidget(AdvCancel);
    column->addLayout(row);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(600);

    // Wording for both modes, kept in hidden labels outside the layout; open_item copies one set
    // into the visible caption, headings and button.
    LabelNewCaption = text_label(this, "LabelNewCaption", "Add new menu item", true);
    LabelNewHeading = text_label(this, "LabelNewHeading", "Add menu item", true);
    LabelNewSub = text_label(this, "LabelNewSub", "Create new menu item to convert files from right-click menu", true);
    LabelNewSave = text_label(this, "LabelNewSave", "Create New Item", true);
    LabelEditCaption = text_label(this, "LabelEditCaption", "Edit item settings", true);
    LabelEditHeading = text_label(this, "LabelEditHeading", "Edit menu item", true);
    LabelEditSub = text_label(this, "LabelEditSub", "Edit menu item settings to convert files from right-click menu", true);
    LabelEditSave = text_label(this, "LabelEditSave", "Save Item Settings", true);

    // A name holding the format's name follows the format chosen, loaded or taken.
    connect(Controls, &TItemSettingsControls::format_changing, this, [this](const QString& from, const QString& to) {
        // Set while open_item loads an existing entry, so that the format changes this causes do
        // not rewrite the stored name.
        if (!keep_name_)
            Edit1->setText(
                QString::fromStdString(update_name(Edit1->text().toStdString(), from.toStdString(), to.toStdString())));
    });
    connect(CheckBox1, &QCheckBox::toggled, CheckBox2, &QWidget::setEnabled);
    // A name of spaces alone counts as empty and disables the button.
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString& t) { AdvOk->setEnabled(!t.trimmed().isEmpty()); });
    connect(AdvOk, &QPushButton::clicked, this, &TfContextEdit::AdvOkClick);
    connect(AdvCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfContextEdit::~TfContextEdit() = default;

// With no model passed in, fMain must exist.
TMainSettings& TfContextEdit::model() const { return model_ ? *model_ : *fMain->MainSettings; }

QString TfContextEdit::tile_format() const { return Controls->format(); }

// A null entry forces new mode, so entry is dereferenced only in the edit branch.
void TfContextEdit::open_item(bool new_mode, const TContextEntry* entry)
{
    new_ = new_mode || !entry;
    ok1 = false;
    results = {};
    Controls->end();
    // The old session must be gone before the next is built. Assigning directly would construct
    // the new one first, while the old one still held the model's settings to give back.
    session.reset();
    session = std::make_unique<TItemSettingsSession>(model(), cmenu_folder);
    Controls->begin(session.get());
    CheckBox1->setChecked(true);
    CheckBox2->setEnabled(true);
    if (new_) {
        // Set after Controls->begin, so any renaming signalled while the controls load is
        // overwritten.
        Edit1->setText(QStringLiteral("JPG"));
        setWindowTitle(LabelNewCaption->text());
        LabelHeading->setText(LabelNewHeading->text());
        LabelSubheading->setText(LabelNewSub->text());
        AdvOk->setText(LabelNewSave->text());
    } else {
        Edit1->setText(QString::fromStdString(entry->name));
        setWindowTitle(LabelEditCaption->text());
        LabelHeading->setText(LabelEditHeading->text());
        LabelSubheading->setText(LabelEditSub->text());
        AdvOk->setText(LabelEditSave->text());
        // The item's chain goes to a new name; its own .cfg is read and kept.
        keep_name_ = true;
        Controls->load_act(entry->act);
        // Recorded before the read, so the item keeps its file path even if reading fails.
        session->cfg_file = entry->cfg;
        try {
            // Reads into the shared model, not a copy. A failure is only reported, and the dialog
            // still opens with what the model then holds.
            model().read_ini_settings(entry->cfg, 2);
        } catch (const std::exception& e) {
            if (fMain)
                fMain->warn(QString::fromStdString(e.what()));
        }
        // Must follow the read, since it brings the controls into line with the model.
        Controls->follow_model();
        keep_name_ = false;
        // The chain shows by its count; the button offers loading another.
        QPushButton* act = Controls->btLoadAct;
        act->setText(QStringLiteral("Load actions file"));
        act->setAccessibleName(act->text());
        act->setToolTip(QString());
        act->setFixedWidth(Controls->cfg_act_button_width);
        // Only the exact text "1" checks a box; "0", "true" or an empty string leaves it clear.
        CheckBox1->setChecked(entry->log == "1");
        CheckBox2->setChecked(entry->close == "1");
        CheckBox2->setEnabled(CheckBox1->isChecked());
    }
    show();
    Edit1->setFocus();
}

// Blocks until the dialog closes. After true, the caller can read results, which outlives the
// session.
bool TfContextEdit::run(bool new_mode, const TContextEntry* entry)
{
    open_item(new_mode, entry);
    exec();
    return ok1;
}

void TfContextEdit::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (fMain) {
        fMain->apply_form_lang(this);
        // Centred last, once the language has been applied, as new texts can alter the dialog's
        // size.
        fMain->centre_over_panel(this);
    }
}

// Accept, Cancel and the window's close button all arrive here. Controls holds a plain pointer to
// the session, so it is detached before the session is destroyed.
void TfContextEdit::done(int r)
{
    if (r != QDialog::Accepted)
        ok1 = false;
    Controls->end();
    // Every way out gives the main window its settings back.
    session.reset();
    QDialog::done(r);
}

void TfContextEdit::AdvOkClick()
{
    if (!session || Edit1->text().trimmed().isEmpty())
        return;
    // A failed save leaves the dialog open and the session alive, so the user can try again.
    if (!Controls->save_session())
        return;
    // Collected before accept(), because done destroys the session. Without a list, default
    // description words are used.
    results = session->context_results(Edit1->text().toStdString(), CheckBox1->isChecked(), CheckBox2->isChecked(),
                                       list_ ? list_->words() : TDescriptionWords{});
    ok1 = true;
    accept();
}

} // namespace frontend
