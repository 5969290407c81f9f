#pragma once
/// The advanced file selection `TfFileSelect` ("Advanced file select"): a
/// folder, whether its subfolders are read, extensions, name masks and size
/// bounds, kept in the settings; OK hands the filter to the folder walk.
#include "frontend/main/file_adder.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace frontend {

class TMainSettings;

/// A size bound in bytes: the number times its unit's factor (index 1 Kb,
/// 2 Mb, 3 Gb, anything else bytes); -1 when the text is not an integer.
std::int64_t size_bound(const QString& number, int unit);
/// The leaving of a size box: digits kept, leading zeros gone; "10" when
/// nothing is left or the number is too large.
QString clean_size_text(const QString& text);

class TfFileSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfFileSelect(QWidget* owner);

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr;
    QPushButton *Button1 = nullptr, *AdvOk = nullptr, *AdvCancel = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
    bool ok1 = false;

    /// The controls from the settings, and back (OK).
    void read_settings(const TMainSettings& s);
    void write_settings(TMainSettings& s) const;
    /// The filter the controls describe.
    TAdvFilter filter() const;
    void AdvOkClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void update_enabled();
};

/// The one dialog, made on first use and kept.
TfFileSelect* file_select_form();

} // namespace frontend
