/*
 * Builds and wires the controls that action dialogs have in common, and turns parameter text into
 * values and back. Stored parameters come in through line_int, mostly by way of the load helpers,
 * and action_line joins values into a line again. User changes run through Qt signals into
 * report_change, which marks the form changed and asks for a preview; the form drops that request
 * while it is loading. Start values are set before handlers are attached, and code that changes a
 * linked control blocks its signals, so building or syncing controls does not look like extra user
 * changes.
 */
#include "frontend/actions/uaction_fields.h"

#include "frontend/actions/ucolordialog.h"
#include "frontend/main/declare_new.h"
#include "frontend/main/umain.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/ui/ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <charconv>

namespace frontend {

// std::from_chars takes a leading minus but no plus, so one plus is skipped by hand. " +12 " gives
// 12, while "12px", an empty text and a number too large for int give false. The value is written
// on success alone, so on failure the caller keeps what it had.
bool line_int(const std::string& raw, int& value)
{
    const std::string text = plat::trim(raw);
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    int v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || first == last)
        return false;
    value = v;
    return true;
}

// Semicolons stand between parameters, not after the last: "crop" with 1 and 2 gives "crop(1;2)",
// and an empty list gives "crop()".
std::string action_line(const std::string& name, const std::vector<std::string>& params)
{
    std::string out = name + '(';
    for (size_t i = 0; i < params.size(); ++i) {
        if (i)
            out += ';';
        out += params[i];
    }
    return out + ')';
}

QLabel* make_label(QWidget* form, const char* name, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, form);
    l->setObjectName(QLatin1String(name));
    // Given the same y as a 24-pixel-high control, the label's shorter text sits 4 pixels lower,
    // nearer the middle of the row.
    l->move(x, y + 4);
    l->adjustSize();
    return l;
}

QComboBox* make_list(QWidget* form, const char* name, const QStringList& items, int index, int x, int y, int w,
                const QString& caption)
{
    auto* c = new QComboBox(form);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setCurrentIndex(index);
    c->setGeometry(x, y, w, 24);
    c->setAccessibleName(caption);
    return c;
}

QLineEdit* make_field(QWidget* form, const char* name, const QString& text, int x, int y, const QString& caption)
{
    auto* e = new QLineEdit(text, form);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, 80, 24);
    e->setAccessibleName(caption);
    return e;
}

void select_quietly(QComboBox* c, int index)
{
    const QSignalBlocker quiet(c);
    c->setCurrentIndex(index);
}

QRadioButton* make_radio(QWidget* form, const char* name, const QString& text, int x, int y)
{
    auto* b = new QRadioButton(text, form);
    b->setObjectName(QLatin1String(name));
    b->move(x, y);
    b->adjustSize();
    return b;
}

QSpinBox* make_spin(TActForm& form, const char* name, int min, int max, int value, int x, int y,
                    const QString& caption)
{
    auto* box = new QSpinBox(&form);
    box->setObjectName(QLatin1String(name));
    // The range must come before the value: a new QSpinBox runs from 0 to 99 and setValue cuts to
    // the current range, so a start value of 300 would end up as 99.
    box->setRange(min, max);
    box->setValue(value);
    box->setGeometry(x, y, 80, 24);
    box->setAccessibleName(caption);
    // Connected after setValue, so the start value is not reported as a change.
    QObject::connect(box, &QSpinBox::valueChanged, &form, [&form] { report_change(form); });
    return box;
}

bool load_spin(QSpinBox* box, const std::string& text)
{
    int v = 0;
    if (!line_int(text, v))
        return false;
    // The box cuts the value to its range: "500" in a box that ends at 100 shows 100 and still
    // counts as loaded.
    box->setValue(v);
    return true;
}

QCheckBox* apply_box(TActForm& form)
{
    auto* box = new QCheckBox(QStringLiteral("Apply action"), &form);
    box->setObjectName(QStringLiteral("cbApply"));
    box->setChecked(true);
    // QCheckBox sends clicked for the user's click but not for setChecked, so code that sets the
    // box leaves Apply alone.
    QObject::connect(box, &QCheckBox::clicked, &form, [&form](bool on) {
        form.Apply = on;
        form.SetEnable();
    });
    return box;
}

void select_index(QComboBox* list, int index)
{
    // The check matters because QComboBox takes -1 as "nothing selected" and would drop the
    // current entry.
    if (index >= 0 && index < list->count())
        list->setCurrentIndex(index);
}

bool load_choice(QComboBox* list, const std::string& text, int first)
{
    int v = 0;
    if (!line_int(text, v))
        return false;
    // With first = 1 the text "3" selects index 2. A number outside the list keeps the old
    // selection, yet the result is still true, since the text itself was readable.
    select_index(list, v - first);
    return true;
}

// Example: "1a2" with the caret behind the "a" (position 2) becomes "12" with the caret at 1,
// still in front of the "2".
void filter_number_field(QLineEdit* field)
{
    const QString text = field->text();
    QString kept;
    int caret = field->cursorPosition();
    bool separator = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // isDigit also accepts the digits of other scripts; the limit to ASCII keeps those out.
        if (ch.isDigit() && ch.unicode() < 128) {
            kept += ch;
        } else if ((ch == QLatin1Char(',') || ch == QLatin1Char('.')) && !separator) {
            separator = true;
            kept += ch;
        } else if (ch != QLatin1Char(',') && ch != QLatin1Char('.') && i < caret) {
            --caret; // a dropped second separator leaves the caret where it is
        }
    }
    // Unchanged text must not be set again, as setText moves the caret to the end and clears the
    // undo history.
    if (kept == text)
        return;
    const QSignalBlocker quiet(field);
    field->setText(kept);
    // The clamp is needed because a dropped separator does not move the caret: "1,2," with the
    // caret at 4 becomes "1,2", and the caret goes to 3.
    field->setCursorPosition(std::clamp(caret, 0, static_cast<int>(kept.size())));
}

void convert_resolution(QLineEdit* field, bool to_cm, float factor)
{
    const float v = text_to_float(field->text().toStdString());
    const double out = to_cm ? v / factor : v * factor;
    QString text = QString::number(out, 'f', 1);
    text.replace(QLatin1Char('.'), QLatin1Char(plat::decimal_separator()));
    // The unit's handler reports this change once.
    const QSignalBlocker quiet(field);
    field->setText(text);
}

void link_resolution_unit(TActForm& form, QComboBox* unit, QLineEdit* field, const bool& quiet)
{
    // quiet is captured by reference and read at each change, so the caller's variable must live
    // as long as the connection.
    QObject::connect(unit, &QComboBox::currentIndexChanged, &form, [&form, field, &quiet](int index) {
        if (!quiet)
            convert_resolution(field, index == 1, form.k1);
        report_change(form);
    });
}

void link_size_units(TActForm& form, QComboBox* width_unit, QComboBox* height_unit)
{
    for (QComboBox* c : {width_unit, height_unit})
        QObject::connect(c, &QComboBox::currentIndexChanged, &form, [&form, c, width_unit, height_unit](int index) {
            // Unblocked, the other list would run its own handler and the one change would be
            // reported twice.
            select_quietly(c == width_unit ? height_unit : width_unit, index);
            report_change(form);
        });
}

TColorField::TColorField(TActForm& form, const QString& edit_name, const QString& swatch_name, QColor start)
    : QObject(&form), form_(form)
{
    Edit1 = new QLineEdit(&form);
    Edit1->setObjectName(edit_name);
    Edit1->setMaxLength(6);
    Edit1->setAccessibleName(QStringLiteral("Colour (hexadecimal)"));
    // A holder shape: one of the form's controls, so it moves into the tab
    // and takes the click.
    Color1 = ui::holder_shape(&form, swatch_name);
    Color1->setAccessibleName(QStringLiteral("Choose colour"));
    Color1->setToolTip(QStringLiteral("Choose colour"));
    Color1->setCursor(Qt::PointingHandCursor);
    Color1->set_stroke(QColor(0x9A, 0x9A, 0x9A));
    Color1->set_radius(3, 3);
    Edit1->resize(70, 24);
    Color1->resize(24, 24);
    Edit1->installEventFilter(this);
    Color1->installEventFilter(this);
    // Set before the connection below, so the start colour is not reported.
    set_colour(start);
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        std::uint8_t r, g, b;
        hex_to_rgb(text.toStdString(), r, g, b);
        Color1->set_fill(QColor(r, g, b));
        report_change(form_);
    });
}

QColor TColorField::colour() const { return Color1->fill(); }

std::string TColorField::params() const
{
    const QColor c = colour();
    return std::to_string(c.red()) + ';' + std::to_string(c.green()) + ';' + std::to_string(c.blue());
}

void TColorField::set_colour(QColor c)
{
    c.setAlpha(255);
    Edit1->setText(QString::asprintf("%02X%02X%02X", c.red(), c.green(), c.blue()));
    // Setting the text already updates the swatch through textChanged, but that signal stays out
    // when the text is the same, and in the constructor it is not connected yet. This line covers
    // both cases.
    Color1->set_fill(c);
}

// All three numbers are read before anything is set, so a bad one leaves the old colour whole.
// Values are cut to 0..255: 300, -5 and 16 give "FF0010". The index is not checked here, so params
// must reach first + 2.
bool TColorField::load(const Script_com& com, int first)
{
    int rgb[3];
    for (int i = 0; i < 3; ++i)
        if (!line_int(com.params[first + i], rgb[i]))
            return false;
    set_colour(QColor(std::clamp(rgb[0], 0, 255), std::clamp(rgb[1], 0, 255), std::clamp(rgb[2], 0, 255)));
    return true;
}

void TColorField::set_enabled(bool on)
{
    Edit1->setEnabled(on);
    Color1->setEnabled(on);
}

void TColorField::place(int x, int y)
{
    Edit1->move(x, y);
    Color1->move(x + Edit1->width() + 6, y);
}

bool TColorField::eventFilter(QObject* watched, QEvent* e)
{
    // This filter runs before the swatch handles the event itself, so a disabled swatch has to be
    // ruled out here.
    if (watched == Color1 && e->type() == QEvent::MouseButtonRelease && Color1->isEnabled()) {
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && fMain)
            fMain->show_color_dialog(Color1, Edit1);
    } else if (watched == Edit1 && e->type() == QEvent::FocusOut && rewrite_on_leave) {
        const QColor c = colour();
        const QString hex = QString::asprintf("%02X%02X%02X", c.red(), c.green(), c.blue());
        // Setting a different text runs the textChanged handler, which reports a change; the
        // comparison avoids that when the digits already match.
        if (Edit1->text() != hex)
            Edit1->setText(hex);
    }
    return QObject::eventFilter(watched, e);
}

namespace {

// The style comes from the name alone: "advSimpleOffStyleL" gives a white button with its left
// corners rounded.
QString switch_style(const QString& lookup)
{
    // "On" is the active half; L and R round the outer corners.
    const bool on = lookup.startsWith(QLatin1String("advSimpleOn"));
    const bool left = lookup.endsWith(QLatin1Char('L'));
    return QStringLiteral("QPushButton { border: 1px solid #04689C; padding: 2px 10px; %1 %2 }")
        .arg(on ? QStringLiteral("background: #04689C; color: white;") : QStringLiteral("background: white; color: #04689C;"),
             left ? QStringLiteral("border-top-left-radius: 4px; border-bottom-left-radius: 4px;")
                  : QStringLiteral("border-top-right-radius: 4px; border-bottom-right-radius: 4px;"));
}

void set_lookup(QPushButton* b, const QString& lookup)
{
    b->setProperty("StyleLookup", lookup);
    b->setStyleSheet(switch_style(lookup));
}

} // namespace

// The buttons get no style and the handler is not called here; both wait for the first show_view.
TViewSwitch::TViewSwitch(TActForm& form, std::function<void(bool)> on_switch)
    : QObject(&form), on_switch_(std::move(on_switch))
{
    advSimpleOn = new QPushButton(QStringLiteral("Simple"), &form);
    advSimpleOn->setObjectName(QStringLiteral("advSimpleOn"));
    advSimpleOff = new QPushButton(QStringLiteral("Advanced"), &form);
    advSimpleOff->setObjectName(QStringLiteral("advSimpleOff"));
    for (QPushButton* b : {advSimpleOn, advSimpleOff}) {
        b->setAccessibleName(b->text());
        b->setCursor(Qt::PointingHandCursor);
        b->resize(80, 24);
    }
    connect(advSimpleOn, &QPushButton::clicked, this, [this] { show_view(false); });
    connect(advSimpleOff, &QPushButton::clicked, this, [this] { show_view(true); });
}

// In the advanced view the "Simple" button takes the Off style and "Advanced" the On style. The
// view is stored before the handler runs, so advanced() already gives the new state there. The
// handler also runs when the view stays the same.
void TViewSwitch::show_view(bool advanced)
{
    advanced_ = advanced;
    set_lookup(advSimpleOn, advanced ? QStringLiteral("advSimpleOffStyleL") : QStringLiteral("advSimpleOnStyleL"));
    set_lookup(advSimpleOff, advanced ? QStringLiteral("advSimpleOnStyleR") : QStringLiteral("advSimpleOffStyleR"));
    if (on_switch_)
        on_switch_(advanced);
}

void TViewSwitch::place(int x, int y)
{
    advSimpleOn->move(x, y);
    advSimpleOff->move(x + advSimpleOn->width(), y);
}

} // namespace frontend
