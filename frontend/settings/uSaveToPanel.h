#pragma once
/// The output-folder panel `TfSaveToPanel` that drops down under the main
/// window's "Output folder" button: the source file's folder, a subfolder of
/// it, or one given folder. Apply rewrites the model's one output place and
/// the button's caption; Cancel, Esc and a click elsewhere change nothing.
#include "frontend/settings/drop_down_panel.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace frontend {

class TfSaveToPanel : public TDropDownPanel {
    Q_OBJECT
public:
    explicit TfSaveToPanel(QWidget* owner = nullptr);

    QWidget* Panel1 = nullptr;
    QRadioButton* RadioButton1 = nullptr; ///< place option 0
    QRadioButton* RadioButton2 = nullptr; ///< 1
    QRadioButton* RadioButton3 = nullptr; ///< 2
    QLineEdit* Edit2 = nullptr;           ///< the subfolder
    QLineEdit* Edit3 = nullptr;           ///< the folder
    QPushButton* Button1 = nullptr;       ///< Apply
    QPushButton* Button2 = nullptr;       ///< "..."
    QPushButton* Button3 = nullptr;       ///< Cancel
    QWidget* Rectangle126 = nullptr;
    bool loading = false;

    /// The place option of the checked button.
    int option() const;
    void check_option(int option);

public slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    /// The panel lost the focus: it closes, and the time is kept so that the
    /// click that caused it does not reopen it.
    void FormDeactivate() override;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace frontend
