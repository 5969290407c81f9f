/*
 * Lets the user narrow a folder's files by extension, mask and size, and turns the choice into a
 * filter. One dialog is reused: each showing clears ok1 and reloads the controls from the main
 * window's settings, and OK writes them back before the dialog is accepted. Cancel leaves the
 * settings alone. filter() reads the controls, not the settings, so it describes what was last
 * entered until the next showing reloads them.
 */
#include "frontend/main/ufileselect.h"

#include "frontend/main/umain.h"
#include "frontend/settings/main_settings.h"
#include "frontend/settings/settings_hooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace frontend {

namespace {

// Powers of 1024 in the order of the unit boxes' items, so a box's current index is the index
// here.
constexpr std::int64_t kUnitFactors[] = {1, 1024, 1048576, 1073741824};

// A stored unit 0 to 3 as it is; anything else Kb.
int unit_index(int stored) { return stored >= 0 && stored <= 3 ? stored : 1; }

// The integer of a text of digits; -1 when it is not one or does not fit.
std::int64_t whole_number(const QString& text)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok && v >= 0 ? v : -1;
}

// Text that is empty, not a number or above 2147483647 becomes 10, the same fallback as in
// clean_size_text.
int settings_number(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 10;
}

} // namespace

std::int64_t size_bound(const QString& number, int unit)
{
    const std::int64_t n = whole_number(number);
    if (n < 0)
        return -1;
    const std::int64_t factor = unit >= 1 && unit <= 3 ? kUnitFactors[unit] : 1;
    // Dividing first keeps the test itself from overflowing. For Gb the largest number let through
    // is 8589934591; one more would pass the 64-bit range and gives -1 instead.
    if (n > std::numeric_limits<std::int64_t>::max() / factor)
        return -1;
    return n * factor;
}

// Drops every character but 0 to 9 and reads the rest as an int, which also removes leading zeros:
// "-007 Kb" gives "7". An empty box and "3000000000", too large for an int, both give "10".
QString clean_size_text(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? QString::number(v) : QStringLiteral("10");
}

TfFileSelect* file_select_form()
{
    // The QPointer turns null by itself when the dialog is deleted, for instance with the main
    // window that owns it, so a later call builds a new one instead of returning a dead pointer.
    static QPointer<TfFileSelect> form;
    if (!form)
        form = new TfFileSelect(fMain);
    return form;
}

TfFileSelect::TfFileSelect(QWidget* owner) : QDialog(owner)
{
    // The language code finds the window's section and its components by object name, so a rename
    // here cuts a control off from its translation.
    setObjectName(QStringLiteral("fFileSelect"));
    setWindowTitle(QStringLiteral("Advanced file select"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(6);
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto edit = [this](const char* name, const char* hint) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setPlaceholderText(QString::fromLatin1(hint));
        if (fMain)
            fMain->attach_edit_context(e);
        return e;
    };
    auto units = [this](const char* name, const char* accessible) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        // The position of each item is what the settings store and what size_bound takes as its
        // unit, so the order is fixed; translation may change the words.
        c->addItems({QStringLiteral("Bytes"), QStringLiteral("Kb"), QStringLiteral("Mb"), QStringLiteral("Gb")});
        c->setAccessibleName(QString::fromLatin1(accessible));
        return c;
    };
    QLabel* l1 = label("Label1", "Source folder");
    Edit1 = edit("Edit1", "");
    Edit1->setAccessibleName(l1->text());
    Button1 = new QPushButton(QStringLiteral("..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAccessibleName(QStringLiteral("Choose the source folder"));
    Button1->setFixedWidth(32);
    CheckBox1 = new QCheckBox(QStringLiteral("Read subfolders"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    QLabel* l2 = label("Label2", "File extentions (leave blank to select all files)");
    Edit2 = edit("Edit2", "Example: jpg, png, tif");
    Edit2->setAccessibleName(l2->text());
    QLabel* l5 = label("Label5", "File masks");
    Edit5 = edit("Edit5", "Example: *.pdf, my*.jpg");
    Edit5->setAccessibleName(l5->text());
    label("Label4", "File size");
    CheckBox2 = new QCheckBox(QStringLiteral("More than"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    Edit3 = edit("Edit3", "");
    Edit3->setAccessibleName(CheckBox2->text());
    ComboBox1 = units("ComboBox1", "Unit of the lower bound");
    CheckBox3 = new QCheckBox(QStringLiteral("Less than"), this);
    CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
    Edit4 = edit("Edit4", "");
    Edit4->setAccessibleName(CheckBox3->text());
    ComboBox2 = units("ComboBox2", "Unit of the upper bound");
    AdvOk = new QPushButton(QStringLiteral("OK"), this);
    AdvOk->setObjectName(QStringLiteral("AdvOk"));
    AdvOk->setDefault(true);
    AdvCancel = new QPushButton(QStringLiteral("Cancel"), this);
    AdvCancel->setObjectName(QStringLiteral("AdvCancel"));

    grid->addWidget(l1, 0, 0, 1, 4);
    grid->addWidget(Edit1, 1, 0, 1, 3);
    grid->addWidget(Button1, 1, 3);
    grid->addWidget(CheckBox1, 2, 0, 1, 4);
    grid->addWidget(l2, 3, 0, 1, 4);
    grid->addWidget(Edit2, 4, 0, 1, 4);
    grid->addWidget(l5, 5, 0, 1, 4);
    grid->addWidget(Edit5, 6, 0, 1, 4);
    // Label4 was not kept in a variable, so it is fetched back by its object name.
    grid->addWidget(findChild<QLabel*>(QStringLiteral("Label4")), 7, 0, 1, 4);
    grid->addWidget(CheckBox2, 8, 0);
    grid->addWidget(Edit3, 8, 1);
    grid->addWidget(ComboBox1, 8, 2, 1, 2);
    grid->addWidget(CheckBox3, 9, 0);
    grid->addWidget(Edit4, 9, 1);
    grid->addWidget(ComboBox2, 9, 2, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AdvOk);
    buttons->addWidget(AdvCancel);
    grid->setRowMinimumHeight(10, 8);
    grid->addLayout(buttons, 11, 0, 1, 4);
    setMinimumWidth(430);

    connect(CheckBox2, &QCheckBox::toggled, this, &TfFileSelect::update_enabled);
    connect(CheckBox3, &QCheckBox::toggled, this, &TfFileSelect::update_enabled);
    // editingFinished comes from the user leaving the box or pressing Enter, not from setText, so
    // the cleaning does not trigger itself.
    for (QLineEdit* e : {Edit3, Edit4})
        connect(e, &QLineEdit::editingFinished, this, [e] { e->setText(clean_size_text(e->text())); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        const QString folder = choose_folder(this, QStringLiteral("Select folder"), Edit1->text());
        if (!folder.isEmpty()) {
            Edit1->setText(folder);
            Edit1->setToolTip(folder);
        }
    });
    connect(AdvOk, &QPushButton::clicked, this, &TfFileSelect::AdvOkClick);
    connect(AdvCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (fMain)
        fMain->add_screenshot_key(this);
}

void TfFileSelect::update_enabled()
{
    Edit3->setEnabled(CheckBox2->isChecked());
    ComboBox1->setEnabled(CheckBox2->isChecked());
    Edit4->setEnabled(CheckBox3->isChecked());
    ComboBox2->setEnabled(CheckBox3->isChecked());
}

void TfFileSelect::read_settings(const TMainSettings& s)
{
    Edit1->setText(QString::fromStdString(s.adv_folder));
    CheckBox1->setChecked(s.adv_sub_folders);
    Edit2->setText(QString::fromStdString(s.adv_ext));
    Edit5->setText(QString::fromStdString(s.adv_mask));
    CheckBox2->setChecked(s.size_more);
    Edit3->setText(QString::number(s.more_than));
    ComboBox1->setCurrentIndex(unit_index(s.more_bytes));
    CheckBox3->setChecked(s.size_less);
    Edit4->setText(QString::number(s.less_than));
    ComboBox2->setCurrentIndex(unit_index(s.less_bytes));
    // Needed even with the signals connected: toggled stays silent when a box already had the
    // stored state, as on a first showing with both bounds off.
    update_enabled();
}

// Number and unit are saved apart, not as bytes, so the boxes come back as typed. A bound that is
// switched off is saved too.
void TfFileSelect::write_settings(TMainSettings& s) const
{
    s.adv_folder = Edit1->text().toStdString();
    s.adv_sub_folders = CheckBox1->isChecked();
    s.adv_ext = Edit2->text().toStdString();
    s.adv_mask = Edit5->text().toStdString();
    s.size_more = CheckBox2->isChecked();
    s.more_than = settings_number(Edit3->text());
    s.more_bytes = ComboBox1->currentIndex();
    s.size_less = CheckBox3->isChecked();
    s.less_than = settings_number(Edit4->text());
    s.less_bytes = ComboBox2->currentIndex();
}

TAdvFilter TfFileSelect::filter() const
{
    TAdvFilter f;
    f.adv_subfolders = CheckBox1->isChecked();
    f.adv_ext = Edit2->text().toStdString();
    f.adv_mask = Edit5->text().toStdString();
    f.adv_more = CheckBox2->isChecked();
    f.adv_less = CheckBox3->isChecked();
    // Both sizes are worked out whether or not their bound is ticked; adv_more and adv_less carry
    // the ticks. 10 with Kb gives 10240, and text that is no number gives -1.
    f.adv_more_size = size_bound(Edit3->text(), ComboBox1->currentIndex());
    f.adv_less_size = size_bound(Edit4->text(), ComboBox2->currentIndex());
    return f;
}

void TfFileSelect::AdvOkClick()
{
    ok1 = true;
    if (fMain && fMain->MainSettings)
        write_settings(*fMain->MainSettings);
    accept();
}

void TfFileSelect::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Cleared before the early return below, so an earlier OK is not taken for this showing's
    // answer even without a main window.
    ok1 = false;
    if (!fMain || !fMain->MainSettings)
        return;
    const double s = fMain->win7_scale;
    // Centres the dialog by half the size difference times the scale: a main window 1000 wide and
    // a dialog 430 wide give 285 at scale 1 and 356 at 1.25. A dialog larger than the main window
    // gets a negative offset.
    move(fMain->x() + static_cast<int>(std::lround((fMain->width() - width()) / 2.0 * s)),
         fMain->y() + static_cast<int>(std::lround((fMain->height() - height()) / 2.0 * s)));
    // Reading on each showing discards what was typed before a Cancel.
    read_settings(*fMain->MainSettings);
}

} // namespace frontend
