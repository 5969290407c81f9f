/*
 * Builds a dialog of six radio buttons, one of them with an editable count, and converts the
 * choice to and from a command name. Typing or picking a count goes through count_typed, which
 * selects the count's button and corrects the text before reporting one change. GetCommand rounds
 * the count up to a power of two, so the field may show a number that the command does not carry.
 * LoadCommand understands both the form with a parameter and the names with a suffix.
 */
#include "frontend/actions/utone_dialogs.h"

#include "frontend/actions/uaction_fields.h"
#include "frontend/main/declare_new.h"
#include "platform/text.h"

#include <QEvent>
#include <QLineEdit>

#include <algorithm>

namespace frontend {

namespace {

// The smallest colour count of the list that holds n colours.
int colour_count(int n)
{
    // For 100 the count doubles from 2 up to 64, then to 128, and stops. An n of 2 or less,
    // negative ones included, gives 2, and one above 256 gives 256.
    int count = 2;
    while (count < 256 && count < n)
        count *= 2;
    return count;
}

// Leaving the count field empty gives it the full count.
class FillOnLeave : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // setText does not emit textEdited, so count_typed does not run. The command stays the
        // same too, since GetCommand already reads an empty field as 256.
        if (e->type() == QEvent::FocusOut)
            if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->text().trimmed().isEmpty())
                edit->setText(QStringLiteral("256"));
        // Returning false lets the field handle the event itself as well.
        return false;
    }
};

} // namespace

TfColorDepth::TfColorDepth(std::string _name) : TfToneForm(std::move(_name), QStringLiteral("Color Depth"))
{
    const auto radio = [this](const char* name, const QString& text, int y) {
        auto* b = new QRadioButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(16, y, 260, 22);
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on && !typing)
                changed();
        });
        return b;
    };
    rbColor8 = radio("rbColor8", QString(), 16);
    // The button has no text of its own and is cut to 22 pixels, because the label, the list and
    // the second label beside it form its caption.
    rbColor8->setGeometry(16, 16, 22, 22);
    rbColor8->setAccessibleName(QStringLiteral("Change to colors"));
    Label1 = add_label("Label1", QStringLiteral("Change to"), 40, 16, 70);
    cmbColor8 = new QComboBox(this);
    cmbColor8->setObjectName(QStringLiteral("cmbColor8"));
    cmbColor8->setEditable(true);
    // A typed count does not become a new entry of the list.
    cmbColor8->setInsertPolicy(QComboBox::NoInsert);
    for (const char* n : {"2", "4", "8", "16", "32", "64", "128", "256"})
        cmbColor8->addItem(QLatin1String(n));
    cmbColor8->setCurrentIndex(7);
    cmbColor8->setGeometry(112, 14, 80, 26);
    cmbColor8->setAccessibleName(QStringLiteral("Colors"));
    Label2 = add_label("Label2", QStringLiteral("colors"), 200, 16, 60);
    rbColorGray8 = radio("rbColorGray8", QStringLiteral("Gray (256 colors)"), 50);
    rbColorGray24 = radio("rbColorGray24", QStringLiteral("Gray (24 bit)"), 78);
    rbColorHigh16 = radio("rbColorHigh16", QStringLiteral("High color (16 bit)"), 106);
    rbColorTrue24 = radio("rbColorTrue24", QStringLiteral("True color (24 bit)"), 134);
    rbColorNegative = radio("rbColorNegative", QStringLiteral("Negative"), 162);
    rbColor8->setChecked(true);
    // Both signals come only from the user. Text set by setEditText emits neither, so corrections
    // in count_typed and loads in LoadCommand do not lead back here.
    connect(cmbColor8->lineEdit(), &QLineEdit::textEdited, this, &TfColorDepth::count_typed);
    connect(cmbColor8, &QComboBox::textActivated, this, &TfColorDepth::count_typed);
    cmbColor8->lineEdit()->installEventFilter(new FillOnLeave(this));
}

void TfColorDepth::count_typed(const QString& text)
{
    // One user change: choosing the count's button reports nothing more.
    typing = true;
    rbColor8->setChecked(true);
    typing = false;
    const QString t = text.trimmed();
    if (!t.isEmpty()) {
        // A text that is no whole number counts as 256, and 300 is cut to 256. An empty field is
        // left empty so the user can go on typing.
        int n = 256;
        if (!line_int(t.toStdString(), n))
            n = 256;
        const QString fixed = QString::number(std::clamp(n, 2, 256));
        // Rewriting the text moves the cursor to its end, so it is done only when the text really
        // differs.
        if (fixed != cmbColor8->currentText())
            cmbColor8->setEditText(fixed);
    }
    changed();
}

std::string TfColorDepth::GetCommand()
{
    // The checked button decides; if none of these five is on, the count is written. The suffixes
    // must match the upper-case names in LoadCommand.
    const std::pair<const QRadioButton*, const char*> named[] = {{rbColorGray8, "Gray"},
                                                                 {rbColorGray24, "Gray24"},
                                                                 {rbColorHigh16, "High"},
                                                                 {rbColorTrue24, "True"},
                                                                 {rbColorNegative, "Negative"}};
    for (const auto& [button, suffix] : named)
        if (button->isChecked())
            return str1 = std::string("Change_to_") + suffix;
    // While the field is being emptied there is no count yet: the full one
    // stands in, as leaving the field will show.
    int n = 256;
    if (!line_int(cmbColor8->currentText().trimmed().toStdString(), n))
        n = 256;
    // A typed 100 is written as Change_to(128).
    return str1 = "Change_to(" + std::to_string(colour_count(n)) + ")";
}

// Only a line that cannot be split into a command returns false. A name that matches nothing below
// leaves the fields alone and still returns true.
bool TfColorDepth::LoadCommand(const std::string& _com)
{
    Script_com c;
    command_params(_com, c);
    if (c.count == -1)
        return false;
    const std::string name = plat::upper_ascii(c.name);
    const auto set_count = [this](int n) {
        rbColor8->setChecked(true);
        cmbColor8->setEditText(QString::number(colour_count(n)));
    };
    if (name == "CHANGE_TO") {
        int n = 0;
        if (line_int(c.params[1], n))
            set_count(n);
        return true;
    }
    // Matches the names from CHANGE_TO_2 to CHANGE_TO_256, so CHANGE_TO_16 selects the count
    // button and shows 16.
    for (int n = 2; n <= 256; n *= 2)
        if (name == "CHANGE_TO_" + std::to_string(n))
            set_count(n);
    const std::pair<QRadioButton*, const char*> named[] = {{rbColorTrue24, "CHANGE_TO_TRUE"},
                                                           {rbColorGray8, "CHANGE_TO_GRAY"},
                                                           {rbColorGray24, "CHANGE_TO_GRAY24"},
                                                           {rbColorHigh16, "CHANGE_TO_HIGH"},
                                                           {rbColorNegative, "CHANGE_TO_NEGATIVE"}};
    // Whole names are compared, so CHANGE_TO_GRAY24 is not mistaken for CHANGE_TO_GRAY.
    for (const auto& [button, id] : named)
        if (name == id)
            button->setChecked(true);
    return true;
}

} // namespace frontend
