/*
 * Lets the user pick where output goes and hands the choice to the main form. showEvent fills the
 * two edits from fMain's saved values, and Button1Click reads the controls back, sets the caption
 * on fMain's Panel4 and stores the place both in MainSettings and in the save_*1 fields that the
 * next showEvent reads. The flag `loading` is shared by the signal handlers and must be true while
 * code, not the user, changes the controls. Apply, Cancel, Escape and loss of focus lead to
 * close(), so the common clean-up sits in closeEvent.
 */
#include "frontend/settings/uSaveToPanel.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/ui/ui.h"

#include <QButtonGroup>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace frontend {

namespace {

QString lang(const char* label, const char* fallback)
{
    // A label whose translation is empty counts as missing and gets the fallback, as does any
    // label while fLangStrings is null.
    const QString t = fLangStrings ? fLangStrings->text(QString::fromLatin1(label)) : QString();
    return t.isEmpty() ? QString::fromLatin1(fallback) : t;
}

} // namespace

TfSaveToPanel::TfSaveToPanel(QWidget* owner)
    : TDropDownPanel(owner)
{
    setObjectName(QStringLiteral("fSaveToPanel"));
    setAccessibleName(QStringLiteral("Output folder"));
    resize(312, 224);
    Panel1 = ui::holder_shape(this, QStringLiteral("Panel1"));
    static_cast<ui::Shape*>(Panel1)->set_radius(5, 5);
    static_cast<ui::Shape*>(Panel1)->set_stroke(QColor(0xD0, 0xD3, 0xD6));
    auto* shadow = new QGraphicsDropShadowEffect(Panel1);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    Panel1->setGraphicsEffect(shadow);
    Panel1->move(4, 4);

    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    // The group is exclusive, so checking one radio button unchecks the others; option() relies on
    // at most one being checked.
    auto* group = new QButtonGroup(this);
    auto radio = [&](const char* name, const QString& text) {
        auto* r = new QRadioButton(text, Panel1);
        r->setObjectName(QString::fromLatin1(name));
        group->addButton(r);
        column->addWidget(r);
        return r;
    };
    auto edit = [&](const char* name, const QString& text, const QString& accessible) {
        auto* e = new QLineEdit(text, Panel1);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        if (fMain)
            fMain->attach_edit_context(e);
        return e;
    };
    RadioButton1 = radio("RadioButton1", QStringLiteral("Same as source folder"));
    RadioButton2 = radio("RadioButton2", QStringLiteral("Subfolder of source folder"));
    Edit2 = edit("Edit2", QStringLiteral("Converted"), QStringLiteral("Subfolder of source folder"));
    column->addWidget(Edit2);
    RadioButton3 = radio("RadioButton3", QStringLiteral("Following folder"));
    auto* folder_row = new QHBoxLayout;
    Edit3 = edit("Edit3", QString(), QStringLiteral("Following folder"));
    Button2 = new QPushButton(QStringLiteral("..."), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAccessibleName(QStringLiteral("Choose a folder"));
    Button2->setFixedWidth(32);
    folder_row->addWidget(Edit3);
    folder_row->addWidget(Button2);
    column->addLayout(folder_row);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Apply"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    Button3->setObjectName(QStringLiteral("Button3"));
    for (QPushButton* b : {Button1, Button3}) {
        b->setMinimumWidth(80);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Button2->setAutoDefault(false);
    column->addLayout(buttons);
    // Subfolder is the starting choice. It is set before the handlers are connected, as is the
    // initial text of Edit2, so nothing reacts to it.
    RadioButton2->setChecked(true);
    Rectangle126 = new QWidget(Panel1);
    Rectangle126->setObjectName(QStringLiteral("Rectangle126"));
    Rectangle126->hide();

    // Typing in an edit selects the option that the text belongs to. The `loading` test keeps a
    // setText made by code from changing the choice.
    connect(Edit2, &QLineEdit::textChanged, this, [this] {
        if (!loading)
            RadioButton2->setChecked(true);
    });
    connect(Edit3, &QLineEdit::textChanged, this, [this] {
        if (!loading)
            RadioButton3->setChecked(true);
    });
    // This option needs no text, so picking it applies and closes at once. toggled also fires when
    // the button is unchecked; without the test of `on`, moving to another option would apply too.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !loading)
            Button1Click();
    });
    connect(Button1, &QPushButton::clicked, this, &TfSaveToPanel::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfSaveToPanel::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfSaveToPanel::Button3Click);
    // Both buttons stay hidden until showEvent shows them.
    Button1->hide();
    Button2->hide();
    if (fMain)
        fMain->fSaveToPanelt1 = fMain->now_ms();
}

int TfSaveToPanel::option() const
{
    if (RadioButton1->isChecked())
        return 0;
    if (RadioButton3->isChecked())
        return 2;
    // Also the answer when no button is checked.
    return 1;
}

// Values outside 0 to 2 leave the choice as it is. With `loading` false, changing to option 0 runs
// Button1Click through the toggled handler and closes the panel, so set `loading` first when the
// choice is merely being restored.
void TfSaveToPanel::check_option(int option)
{
    if (option == 0)
        RadioButton1->setChecked(true);
    else if (option == 1)
        RadioButton2->setChecked(true);
    else if (option == 2)
        RadioButton3->setChecked(true);
}

void TfSaveToPanel::showEvent(QShowEvent* e)
{
    TDropDownPanel::showEvent(e);
    if (fMain) {
        fMain->apply_form_lang(this);
        // Without the guard a changed Edit2 would check RadioButton2 and a changed Edit3 then
        // RadioButton3, so a panel prepared with option 0 could open on option 2.
        const bool was = loading;
        loading = true;
        Edit2->setText(QString::fromStdString(fMain->save_subfolder1));
        Edit3->setText(QString::fromStdString(fMain->save_folder1));
        loading = was;
    }
    Button1->show();
    Button2->show();
    // From here on changes come from the user. This also ends a `loading` that was set before the
    // panel was shown.
    loading = false;
}

void TfSaveToPanel::Button1Click()
{
    if (!fMain)
        return;
    const int opt = option();
    const QString subfolder = single_line(Edit2->text());
    const QString folder = single_line(Edit3->text());
    // The caption mirrors the choice: option 1 with subfolder "Converted" gives "Subfolder:
    // Converted" when no translation is loaded, and option 2 shows the bare folder.
    QString caption;
    if (opt == 0)
        caption = lang("Label3", "Same as source folder");
    else if (opt == 1)
        caption = lang("Label4", "Subfolder:") + QLatin1Char(' ') + subfolder;
    else
        caption = folder;
    fMain->Panel4->setText(caption);
    fMain->Panel4->setAccessibleName(QStringLiteral("Output folder: ") + caption);
    std::vector<TSavePlace>& places = fMain->MainSettings->save_places;
    // Leaves exactly one place: an empty list gains the element that places[0] needs, and a longer
    // one loses the rest. Folder and subfolder are both stored whatever the option, so the text of
    // an option not chosen is kept as well.
    places.resize(1);
    places[0].place_type = "local";
    places[0].folder = folder.toStdString();
    places[0].subfolder = subfolder.toStdString();
    places[0].option = opt;
    // The same values again in the fields showEvent reads; the two copies must change together.
    fMain->save_option1 = opt;
    fMain->save_folder1 = places[0].folder;
    fMain->save_subfolder1 = places[0].subfolder;
    close();
}

void TfSaveToPanel::Button2Click()
{
    // The folder dialog takes the focus; that must not close the panel.
    set_deactivation_attached(false);
    const QString folder = choose_folder(this, lang("Label5", "Select folder"), Edit3->text());
    // An empty result leaves Edit3 alone. A new folder goes through the textChanged handler, which
    // also checks RadioButton3.
    if (!folder.isEmpty())
        Edit3->setText(folder);
    // Attached again after the dialog has gone, so that its focus changes are not taken for the
    // user leaving the panel.
    set_deactivation_attached(true);
    activateWindow();
}

void TfSaveToPanel::Button3Click()
{
    close();
}

void TfSaveToPanel::FormDeactivate()
{
    if (fMain)
        fMain->fSaveToPanelt1 = fMain->now_ms();
    close();
}

void TfSaveToPanel::closeEvent(QCloseEvent* e)
{
    e->accept();
    // Done here rather than in the button slots, so that it happens whichever way the panel was
    // closed.
    if (fMain) {
        fMain->key_actions_on();
        fMain->close_panel_later(kCloseSaveToPanel);
    }
}

void TfSaveToPanel::keyPressEvent(QKeyEvent* e)
{
    // The handled keys return early and are not passed on. The modifier test looks for Ctrl alone,
    // so Ctrl+Shift+P matches too.
    if (e->key() == Qt::Key_P && (e->modifiers() & Qt::ControlModifier)) {
        if (fMain)
            fMain->ScreenShot1Execute(this);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Button1Click();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys go straight to QWidget's handler, not through TDropDownPanel's.
    QWidget::keyPressEvent(e);
}

} // namespace frontend
