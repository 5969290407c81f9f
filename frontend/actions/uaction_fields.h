#pragma once
/// Controls shared by the action dialogs: the colour field (a hexadecimal
/// text box beside a swatch that opens the colour picker), the simple /
/// advanced view switch, and the small helpers every dialog's line needs.
#include "frontend/actions/uactions.h"

#include <QColor>
#include <QObject>

#include <functional>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QLineEdit;
class QPushButton;

namespace ui {
class Shape;
}

namespace frontend {

struct Script_com;

/// A user change of a parameter: marks the dialog changed and asks for a
/// new preview (nothing is posted while it loads).
inline void report_change(TActForm& form)
{
    form.was_changed = true;
    form.params_changed();
}

/// Registers `Dialog` as the maker for its class name.
template <class Dialog>
void register_dialog_class(const char* class_name)
{
    register_action_dialog(class_name, [](const std::string& id) { return std::make_unique<Dialog>(id); });
}

/// A whole number as a stored line gives it (blanks around it allowed);
/// false when the text is no whole number.
bool line_int(const std::string& text, int& value);
/// `name(p1;p2;...)`.
std::string action_line(const std::string& name, const std::vector<std::string>& params);

/// Controls of a dialog's design, children of the form at (x, y), named and
/// given their caption as accessible name.
QLabel* make_label(QWidget* form, const char* name, const QString& text, int x, int y);
QComboBox* make_list(QWidget* form, const char* name, const QStringList& items, int index, int x, int y, int w,
                     const QString& caption);
QLineEdit* make_field(QWidget* form, const char* name, const QString& text, int x, int y, const QString& caption);
/// A radio button; its own group of the form is up to the caller.
QRadioButton* make_radio(QWidget* form, const char* name, const QString& text, int x, int y);
/// A whole-number box whose every change is reported.
QSpinBox* make_spin(TActForm& form, const char* name, int min, int max, int value, int x, int y,
                    const QString& caption);
/// A box's value from a line's parameter; false when it is no whole number.
bool load_spin(QSpinBox* box, const std::string& text);
/// Selects the entry with the list's handler detached.
void select_quietly(QComboBox* list, int index);

/// The form's "Apply action" box (`cbApply`, on), which the host hides; its
/// click stores its state in `Apply`.
QCheckBox* apply_box(TActForm& form);

/// Selects the entry as a user would (its handler runs); an index the list
/// does not have changes nothing.
void select_index(QComboBox* list, int index);

/// The entry numbered by a line's parameter (minus `first`, the number of
/// the list's first entry); false when it is no whole number.
bool load_choice(QComboBox* list, const std::string& text, int first = 0);

/// Keeps only digits and the first "," or "." of a number field, the caret
/// moving back one place for each other character dropped.
void filter_number_field(QLineEdit* field);
/// Switches a resolution field between pixels/inch and pixels/cm: the value
/// times 2.54 towards inches, divided by it towards centimetres, one decimal.
void convert_resolution(QLineEdit* field, bool to_cm, float factor);
/// The resolution unit list (pixels/inch, pixels/cm) converts its field on
/// each change, unless `quiet` is set while a stored line loads; every change
/// is reported.
void link_resolution_unit(TActForm& form, QComboBox* unit, QLineEdit* field, const bool& quiet);
/// The width and height unit lists always show one unit: a change of either
/// sets the other without its handler and is reported once.
void link_size_units(TActForm& form, QComboBox* width_unit, QComboBox* height_unit);

/// A hex text box and its swatch, children of the dialog (named `edit_name`
/// and `swatch_name`, "Edit1" and "Color1" for the first colour). Typing
/// sets the swatch (a missing or bad pair counts as 255) and reports the
/// change; clicking the swatch opens the colour picker, whose Apply writes
/// both. The line always takes the swatch's colour.
class TColorField : public QObject {
public:
    TColorField(TActForm& form, const QString& edit_name, const QString& swatch_name, QColor start = Qt::white);

    QLineEdit* Edit1;
    ui::Shape* Color1;
    /// Leaving the text box rewrites it as the swatch's six digits.
    bool rewrite_on_leave = true;

    QColor colour() const;
    /// The line's three parameters "red;green;blue".
    std::string params() const;
    /// Swatch (opaque) and text box from a loaded colour.
    void set_colour(QColor c);
    /// The colour from params[first] .. params[first + 2]; false, with what
    /// was read so far left alone, when one is no whole number.
    bool load(const Script_com& com, int first);
    void set_enabled(bool on);
    void place(int x, int y);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TActForm& form_;
};

/// The two buttons "Simple" (`advSimpleOn`) and "Advanced" (`advSimpleOff`)
/// that switch a dialog's view; the active one is drawn raised.
class TViewSwitch : public QObject {
public:
    TViewSwitch(TActForm& form, std::function<void(bool advanced)> on_switch);

    QPushButton* advSimpleOn;
    QPushButton* advSimpleOff;
    bool advanced() const { return advanced_; }
    /// Styles the buttons for the view and calls the handler.
    void show_view(bool advanced);
    void place(int x, int y);

private:
    std::function<void(bool)> on_switch_;
    bool advanced_ = false;
};

} // namespace frontend
