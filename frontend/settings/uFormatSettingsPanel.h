#pragma once
/// The drop-down format-settings panel `TfFormatSettingsPanel`: the page of
/// one output format, borrowed from the format saving settings window, with
/// "Apply" and "Cancel". Opened next to a "Format settings" button: above it
/// in the main window, to its right in the automation editors.
#include "frontend/settings/drop_down_panel.h"

class QPushButton;

namespace ui {
class Shape;
}

namespace frontend {

class TfFormatSet;

class TfFormatSettingsPanel : public TDropDownPanel {
    Q_OBJECT
    Q_PROPERTY(bool close1 MEMBER close1)
    Q_PROPERTY(bool was_color_dialog MEMBER was_color_dialog)
public:
    TfFormatSettingsPanel(QWidget* owner, TfFormatSet* form);

    /// Sizes the panel for a page of that size, borrows the page control on
    /// that page and places the panel next to `button`.
    void open_page(int page, QSize page_size, QWidget* button);
    void FormDeactivate() override;
    void Button1Click();

    // Fields.
    bool main = true;
    bool close1 = true;
    bool was_color_dialog = false;
    int dx = 0, dy = 0, dyy = 0;

    ui::Shape* Panel1 = nullptr;   ///< the panel body
    QWidget* Layout1 = nullptr;    ///< the page area
    QPushButton* Button1 = nullptr; ///< Apply
    QPushButton* Button2 = nullptr; ///< Cancel
    QWidget* Rectangle120 = nullptr; ///< the close cross, never shown
    TPanelArrow* Arrow = nullptr;     ///< points at the main window's button
    TPanelArrow* ArrowLeft = nullptr; ///< points at an editor's button

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void lay_out();
    TfFormatSet* form_;
    QWidget* button_ = nullptr;
};

} // namespace frontend
