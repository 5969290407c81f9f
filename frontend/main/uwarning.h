#pragma once
/// The shared confirmation dialog `TfWarning` (caption "Confirm"): the caller
/// sets the message, the OK button's caption and whether Cancel shows, shows
/// it modally and reads `ok1`. It lives as long as the program.
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace ui {
class FlowLayout;
} // namespace ui

namespace frontend {

class TfWarning : public QDialog {
    Q_OBJECT
public:
    explicit TfWarning(QWidget* owner);

    QLabel* Label1 = nullptr;
    QWidget* FlowLayout1 = nullptr;
    ui::FlowLayout* FlowLayout1Flow = nullptr;
    QPushButton* AdvOk = nullptr;
    QPushButton* AdvCancel = nullptr;
    bool ok1 = false;

    /// Shows the dialog modally with that message; with `cancel` the user
    /// may refuse. True when the user confirmed.
    bool ask(const QString& text, bool cancel, const QString& ok_caption = QStringLiteral("OK"));

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FormShow();
};

/// The one dialog while it exists.
extern QPointer<TfWarning> fWarning;

} // namespace frontend
