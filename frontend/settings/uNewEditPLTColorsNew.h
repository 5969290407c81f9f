#pragma once
/// The editor of one pen for reading PLT files: number, width and colour.
/// The caller fills the fields, shows it modally and reads them back when
/// `ok1` is true.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace ui {
class Shape;
}

namespace frontend {

class TfNewEditPLTColors : public QDialog {
    Q_OBJECT
public:
    explicit TfNewEditPLTColors(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;
    QSpinBox* SpinBox1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    ui::Shape* Rectangle1 = nullptr; ///< the pen colour
    QPushButton* Button1 = nullptr;
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;
    bool ok1 = false;

public slots:
    void AdvOkClick();
    /// The colour dialog for the swatch.
    void Button1Click();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace frontend
