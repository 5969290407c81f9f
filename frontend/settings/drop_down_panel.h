#pragma once
/// A drop-down panel: a frameless top-level window over the main window that
/// ends when it loses the focus: a press anywhere outside it, or another
/// program taking the focus, runs its loss-of-focus steps.
#include <QWidget>

class QKeyEvent;

namespace ui {
class Shape;
}

namespace frontend {

class TDropDownPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDropDownPanel(QWidget* owner);
    ~TDropDownPanel() override;

    /// The loss-of-focus steps.
    virtual void FormDeactivate() = 0;
    /// Off while a dialog of the panel's own has the focus.
    void set_deactivation_attached(bool on) { deactivation_attached_ = on; }

protected:
    /// The panel's body, named "Panel1": a rounded shape with a soft shadow
    /// that holds the controls.
    ui::Shape* make_body(qreal radius);
    /// Ctrl+P (a screenshot) and, where `esc_closes`, Esc (the loss-of-focus
    /// steps); true when the key was one of them.
    bool panel_key(QKeyEvent* e, bool esc_closes);

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void lost_focus();
    bool deactivation_attached_ = true;
    bool watching_ = false;
};

/// The small triangle from a panel's body towards the button that opened
/// it: pointing down, or left.
class TPanelArrow : public QWidget {
public:
    TPanelArrow(QWidget* parent, const QString& name, bool left);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool left_;
};

/// While a page borrowed by a drop-down panel has a dialog of its own open,
/// the dialog taking the focus must not close the panel.
class TPanelDialogGuard {
public:
    explicit TPanelDialogGuard(QWidget* inside);
    ~TPanelDialogGuard();
    TPanelDialogGuard(const TPanelDialogGuard&) = delete;
    TPanelDialogGuard& operator=(const TPanelDialogGuard&) = delete;

private:
    TDropDownPanel* panel_ = nullptr;
};

} // namespace frontend
