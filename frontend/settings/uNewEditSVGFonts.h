#pragma once
/// The editor of one font substitution for reading SVG files. The caller
/// fills the fields, shows the editor modally and takes the fields back when
/// `ok1` is true; the pen editor works the same way.
#include <QDialog>

class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ui {
class Shape;
}

namespace frontend {

/// Centres a dialog over the main window, as both editors do when shown.
void centre_on_main(QWidget* dialog);

namespace editor {
inline constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                                Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
/// The editors' frame: the fixed client area, a grid for the labelled
/// fields and the OK and Cancel row under it.
QGridLayout* frame(QDialog* d, const QString& name, const QString& caption, QPushButton*& ok, QPushButton*& cancel);
QLabel* label(QWidget* owner, const QString& name, const QString& text);
QLineEdit* edit(QWidget* owner, const QString& name, const QString& text);
/// Enter confirms.
bool is_enter(const QKeyEvent* e);
} // namespace editor

class TfNewEditSVGFonts : public QDialog {
    Q_OBJECT
public:
    explicit TfNewEditSVGFonts(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;
    bool ok1 = false;

public slots:
    void AdvOkClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace frontend
