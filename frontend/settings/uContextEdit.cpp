#include "frontend/settings/uContextEdit.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/main_controls.h"
#include "frontend/main/umain.h"
#include "frontend/main/uwarning.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uContextMenu.h"
#include "frontend/settings/uFormatPanel.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>

namespace frontend {

namespace {

const QString kActFilter = QStringLiteral("Editing actions (.act) (*.act)");
const QString kCfgFilter = QStringLiteral("Configuration files (.cfg) (*.cfg)");
const QString kLoadAct = QStringLiteral("Load actions file");
const QString kLoadCfg = QStringLiteral("Load config file");
constexpr quint32 kNoColour = 0xFFEFEFEFu;

QLabel* text_label(QWidget* owner, const char* name, const char* text, bool hidden = false)
{
    auto* l = new QLabel(QString::fromLatin1(text), owner);
    l->setObjectName(QString::fromLatin1(name));
    if (hidden)
        l->hide();
    return l;
}

QPushButton* button(QWidget* owner, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The chooser of the main window, in editor mode: to the right of the tile.
std::pair<QString, quint32> main_chooser(TfContextEdit* editor, const QString& preset)
{
    if (!fMain)
        return {};
    QPointer<QWidget>& slot = fMain->popup_form(kCloseFormatPanel);
    auto* panel = qobject_cast<TfFormatPanel*>(slot.data());
    if (!panel) {
        panel = new TfFormatPanel(fMain);
        slot = panel;
    }
    panel->main = false;
    panel->ext = preset;
    panel->color = 0xFFFFFFFFu;
    const QPoint at = editor->Panel1->mapToGlobal(QPoint(editor->Panel1->width() + 8, 0));
    panel->move(at.x(), at.y() - panel->height() / 2);
    panel->exec();
    return {panel->ext, panel->color};
}

} // namespace

std::function<std::pair<QString, quint32>(TfContextEdit*, const QString&)> TfContextEdit::choose_output =
    main_chooser;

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

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 18, 24, 16);
    column->setSpacing(6);
    LabelHeading = text_label(this, "LabelHeading", "Add menu item");
    QFont big = LabelHeading->font();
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
    grid->addWidget(Edit1, 0, 1, 1, 3);

    CheckBox1 = new QCheckBox(QStringLiteral("Show log"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("Close log automatically after successfull conversion"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    grid->addWidget(CheckBox1, 1, 1, 1, 3);
    auto* close_row = new QHBoxLayout;
    close_row->addSpacing(22);
    close_row->addWidget(CheckBox2, 1);
    grid->addLayout(close_row, 2, 1, 1, 3);

    LabelFormat = text_label(this, "LabelFormat", "Convert files to");
    Panel1 = new TFormatButton(this, QStringLiteral("Panel1"));
    Panel1->setFixedSize(80, 36);
    Rectangle68 = button(this, "Rectangle68", QStringLiteral("Format settings"));
    auto* format_row = new QHBoxLayout;
    format_row->setSpacing(12);
    format_row->addWidget(Panel1);
    format_row->addWidget(Rectangle68);
    format_row->addStretch(1);
    grid->addWidget(LabelFormat, 3, 0);
    grid->addLayout(format_row, 3, 1, 1, 3);

    LabelEditing = text_label(this, "LabelEditing", "Add image editing");
    ButtonAct = button(this, "ButtonAct", kLoadAct);
    ActIcon = text_label(this, "ActIcon", "");
    ActIcon->setText(QString(QChar(0x2713)));
    ActIcon->setStyleSheet(QStringLiteral("color: #2e8b57; font-weight: bold;"));
    LabelAct = text_label(this, "LabelAct", "");
    auto* chain = new QHBoxLayout;
    chain->setSpacing(6);
    chain->addWidget(ButtonAct);
    chain->addSpacing(6);
    chain->addWidget(ActIcon);
    chain->addWidget(LabelAct);
    chain->addStretch(1);
    grid->addWidget(LabelEditing, 4, 0);
    grid->addLayout(chain, 4, 1, 1, 3);
    column->addLayout(grid);
    column->addSpacing(14);

    auto* row = new QHBoxLayout;
    ButtonCurrent = button(this, "ButtonCurrent", QStringLiteral("Load current settings"));
    ButtonCfg = button(this, "ButtonCfg", kLoadCfg);
    AdvOk = button(this, "AdvOk", QStringLiteral("Create New Item"));
    AdvOk->setDefault(true);
    AdvCancel = button(this, "AdvCancel", QStringLiteral("Cancel"));
    row->addWidget(ButtonCurrent);
    row->addWidget(ButtonCfg);
    row->addStretch(1);
    row->addWidget(AdvOk);
    row->addWidget(AdvCancel);
    column->addLayout(row);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(600);

    LabelNewCaption = text_label(this, "LabelNewCaption", "Add new menu item", true);
    LabelNewHeading = text_label(this, "LabelNewHeading", "Add menu item", true);
    LabelNewSub = text_label(this, "LabelNewSub", "Create new menu item to convert files from right-click menu", true);
    LabelNewSave = text_label(this, "LabelNewSave", "Create New Item", true);
    LabelEditCaption = text_label(this, "LabelEditCaption", "Edit item settings", true);
    LabelEditHeading = text_label(this, "LabelEditHeading", "Edit menu item", true);
    LabelEditSub = text_label(this, "LabelEditSub", "Edit menu item settings to convert files from right-click menu", true);
    LabelEditSave = text_label(this, "LabelEditSave", "Save Item Settings", true);
    LabelActsLoaded = text_label(this, "LabelActsLoaded", "image editing actions loaded", true);

    // "Load current settings" pulses on opening: forward and back three
    // times, then forward once, ending highlighted.
    Pulse = new QVariantAnimation(this);
    Pulse->setDuration(7 * 260);
    for (int k = 0; k <= 7; ++k)
        Pulse->setKeyValueAt(k / 7.0, double(k % 2));
    connect(Pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const int a = int(v.toDouble() * 120);
        ButtonCurrent->setStyleSheet(a == 0 ? QString()
                                            : QStringLiteral("QPushButton { background: rgba(67, 87, 101, %1); }")
                                                  .arg(a));
    });

    connect(CheckBox1, &QCheckBox::toggled, CheckBox2, &QWidget::setEnabled);
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString& t) { AdvOk->setEnabled(!t.trimmed().isEmpty()); });
    connect(Panel1, &QAbstractButton::clicked, this, &TfContextEdit::Panel1Click);
    connect(Rectangle68, &QPushButton::clicked, this, &TfContextEdit::FormatSettingsClick);
    connect(ButtonAct, &QPushButton::clicked, this, &TfContextEdit::LoadActClick);
    connect(ButtonCfg, &QPushButton::clicked, this, &TfContextEdit::LoadCfgClick);
    connect(ButtonCurrent, &QPushButton::clicked, this, &TfContextEdit::LoadCurrentClick);
    connect(AdvOk, &QPushButton::clicked, this, &TfContextEdit::AdvOkClick);
    connect(AdvCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfContextEdit::~TfContextEdit() = default;

TMainSettings& TfContextEdit::model() const { return model_ ? *model_ : *fMain->MainSettings; }

QString TfContextEdit::tile_format() const { return Panel1->text_element()->text(); }

void TfContextEdit::set_format(const QString& ext, quint32 colour)
{
    const QString shown = QString::fromStdString(format_display(ext.toStdString()));
    Panel1->text_element()->setText(shown);
    Panel1->setAccessibleName(QStringLiteral("Output format ") + shown);
    // Formats without a colour of their own get the neutral one.
    const bool none = colour == 0xFFFFFFFFu || (colour >> 24) == 0;
    Panel1->set_colour(ui::argb(none ? kNoColour : colour));
    Rectangle68->setEnabled(format_settings_enabled(ext.toStdString()));
}

void TfContextEdit::choose_format(const QString& ext, quint32 colour)
{
    const std::string shown = format_display(ext.toStdString());
    Edit1->setText(QString::fromStdString(
        update_name(Edit1->text().toStdString(), tile_format().toStdString(), shown)));
    model().dest_ext = plat::lower_ascii(ext.toStdString());
    set_format(ext, colour);
}

void TfContextEdit::follow_model_format()
{
    const std::string ext = model().dest_ext;
    const quint32 colour = fMain ? fMain->get_ext_color(ext) : 0xFFFFFFFFu;
    choose_format(QString::fromStdString(plat::upper_ascii(ext)), colour);
}

void TfContextEdit::open_item(bool new_mode, const TContextEntry* entry)
{
    new_ = new_mode || !entry;
    ok1 = false;
    results = {};
    session.reset();
    session = std::make_unique<TItemSettingsSession>(model(), cmenu_folder);
    ActIcon->hide();
    LabelAct->hide();
    LabelAct->clear();
    LabelAct->setToolTip(QString());
    set_format(QStringLiteral("JPG"), fMain ? fMain->get_ext_color("jpg") : 0xFFFFFFFFu);
    CheckBox1->setChecked(true);
    CheckBox2->setEnabled(true);
    ButtonAct->setText(kLoadAct);
    ButtonCfg->setText(kLoadCfg);
    if (new_) {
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
        // load_settings: the chain to a new name, the item's own .cfg.
        try {
            const int lines = session->load_act(entry->act);
            if (lines >= 0)
                show_chain(lines);
            session->cfg_file = entry->cfg;
            model().read_ini_settings(entry->cfg, 2);
        } catch (const std::exception& e) {
            if (fMain)
                fMain->warn(QString::fromStdString(e.what()));
        }
        const std::string ext = model().dest_ext;
        set_format(QString::fromStdString(ext), fMain ? fMain->get_ext_color(ext) : 0xFFFFFFFFu);
        CheckBox1->setChecked(entry->log == "1");
        CheckBox2->setChecked(entry->close == "1");
        CheckBox2->setEnabled(CheckBox1->isChecked());
    }
    show();
    Edit1->setFocus();
    Pulse->stop();
    Pulse->start();
}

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
        fMain->centre_over_panel(this);
    }
}

void TfContextEdit::done(int r)
{
    if (r != QDialog::Accepted)
        ok1 = false;
    Pulse->stop();
    // Every way out gives the main window its settings back.
    session.reset();
    QDialog::done(r);
}

void TfContextEdit::show_chain(int lines)
{
    ActIcon->show();
    LabelAct->show();
    LabelAct->setText(QString::number(lines) + QLatin1Char(' ') + LabelActsLoaded->text());
    if (lines <= 0)
        return;
    const auto chain = plat::read_lines(session->act_file, plat::TextEncoding::Utf16LE);
    QStringList captions;
    for (const std::string& line : chain.value_or(std::vector<std::string>{}))
        captions << QString::fromStdString(action_caption(command_name(line)));
    LabelAct->setToolTip(captions.join(QStringLiteral("\r\n")));
}

void TfContextEdit::file_button_text(QPushButton* b, const std::string& file)
{
    const std::string name = plat::extract_file_name(file);
    b->setText(QString::fromStdString(name.size() > 15 ? shorten_text(name, 16) : name));
}

void TfContextEdit::load_act(const std::string& file)
{
    try {
        const int lines = session->load_act(file);
        if (lines < 0)
            return;
        file_button_text(ButtonAct, file);
        show_chain(lines);
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(QString::fromStdString(e.what()));
    }
}

void TfContextEdit::load_config(const std::string& file)
{
    if (!plat::file_exists(file))
        return;
    file_button_text(ButtonCfg, file);
    session->load_config(file);
    follow_model_format();
}

void TfContextEdit::load_current_settings()
{
    const std::vector<std::string> chain = fMain && fMain->action_commands ? fMain->action_commands()
                                                                           : std::vector<std::string>{};
    try {
        session->load_current_settings(chain);
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(QString::fromStdString(e.what()));
        return;
    }
    ButtonCfg->setText(QStringLiteral("Current.cfg"));
    if (chain.empty()) {
        ButtonAct->setText(kLoadAct);
        ActIcon->hide();
        LabelAct->hide();
    } else {
        ButtonAct->setText(QStringLiteral("Current.act"));
        show_chain(int(chain.size()));
    }
    follow_model_format();
}

void TfContextEdit::Panel1Click()
{
    const auto [ext, colour] = choose_output(this, tile_format());
    if (!ext.isEmpty() && ext.compare(tile_format(), Qt::CaseInsensitive) != 0)
        choose_format(ext, colour);
}

void TfContextEdit::FormatSettingsClick()
{
    if (fMain)
        fMain->Rectangle68Click(Rectangle68, tile_format(), false);
}

void TfContextEdit::LoadActClick()
{
    const QString file = choose_file(this, kLoadAct, kActFilter);
    if (!file.isEmpty())
        load_act(file.toStdString());
}

void TfContextEdit::LoadCfgClick()
{
    const QString file = choose_file(this, kLoadCfg, kCfgFilter);
    if (!file.isEmpty())
        load_config(file.toStdString());
}

void TfContextEdit::LoadCurrentClick()
{
    if (fMain && !fMain->Warning->ask(QStringLiteral("Current config and editing settings will be loaded for the item."),
                                      true))
        return;
    load_current_settings();
}

void TfContextEdit::AdvOkClick()
{
    if (!session || Edit1->text().trimmed().isEmpty())
        return;
    try {
        session->save();
    } catch (const std::exception& e) {
        if (fMain)
            fMain->warn(QString::fromStdString(e.what()));
        return;
    }
    results = session->context_results(Edit1->text().toStdString(), CheckBox1->isChecked(), CheckBox2->isChecked(),
                                       list_ ? list_->words() : TDescriptionWords{});
    ok1 = true;
    accept();
}

} // namespace frontend
