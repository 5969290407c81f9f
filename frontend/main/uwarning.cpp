/*
 * Asks the user to confirm something in a modal dialog that is reused with new texts. ask() sets
 * the captions, runs the dialog and returns ok1, which the buttons set before they close it. When
 * shown, the dialog takes the focus to OK and centres itself over the main window's panel.
 */
#include "frontend/main/uwarning.h"

#include "frontend/main/umain.h"
#include "platform/ui/flow_layout.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace frontend {

// A QPointer, so it turns null by itself when the dialog is destroyed.
QPointer<TfWarning> fWarning;

TfWarning::TfWarning(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fWarning"));
    setWindowTitle(QStringLiteral("Confirm"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(16);
    Label1 = new QLabel(QStringLiteral("Warning"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setMinimumWidth(340);
    Label1->setMaximumWidth(520);
    column->addWidget(Label1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FlowLayout1 = new QWidget(this);
    FlowLayout1->setObjectName(QStringLiteral("FlowLayout1"));
    FlowLayout1Flow = new ui::FlowLayout(FlowLayout1, 8, 4);
    AdvOk = new QPushButton(QStringLiteral("OK"), FlowLayout1);
    AdvOk->setObjectName(QStringLiteral("AdvOk"));
    AdvOk->setDefault(true);
    AdvCancel = new QPushButton(QStringLiteral("Cancel"), FlowLayout1);
    AdvCancel->setObjectName(QStringLiteral("AdvCancel"));
    for (QPushButton* b : {AdvOk, AdvCancel}) {
        b->setMinimumWidth(88);
        FlowLayout1Flow->addWidget(b);
    }
    row->addWidget(FlowLayout1);
    column->addLayout(row);
    // Makes the dialog follow its content, so it fits a new message or a hidden Cancel button.
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(AdvOk, &QPushButton::clicked, this, [this] {
        ok1 = true;
        accept();
    });
    connect(AdvCancel, &QPushButton::clicked, this, [this] {
        ok1 = false;
        reject();
    });
    fWarning = this;
}

bool TfWarning::ask(const QString& text, bool cancel, const QString& ok_caption)
{
    Label1->setText(text);
    AdvOk->setText(ok_caption);
    // The buttons re-flow when one of them comes or goes.
    FlowLayout1->setUpdatesEnabled(false);
    AdvCancel->setVisible(cancel);
    FlowLayout1Flow->invalidate();
    FlowLayout1->setFixedSize(FlowLayout1Flow->sizeHint());
    FlowLayout1->setUpdatesEnabled(true);
    // Reset before the dialog runs, so closing it from the title bar counts as a refusal, even
    // when Cancel is hidden.
    ok1 = false;
    exec();
    return ok1;
}

void TfWarning::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TfWarning::FormShow()
{
    // The dialog is reused, so focus may still be on the button used last time.
    if (QWidget* f = focusWidget())
        f->clearFocus();
    AdvOk->setFocus();
    if (!fMain)
        return;
    // The offset is scaled by win7_scale: a panel at x 0 and 1000 wide with a dialog 400 wide
    // gives 300 at scale 1 and 450 at 1.5.
    const QRect panel = fMain->BackgroundPanel->geometry();
    const double s = fMain->win7_scale;
    move(fMain->x() + static_cast<int>(std::lround(((panel.width() - width()) / 2.0 + panel.x()) * s)),
         fMain->y() + static_cast<int>(std::lround(((panel.height() - height()) / 2.0 + panel.y()) * s)));
}

void TfWarning::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_P && (e->modifiers() & Qt::ControlModifier)) {
        if (fMain)
            fMain->ScreenShot1Execute(this);
        return;
    }
    // QDialog's own handling then rejects, which ends ask() with false.
    if (e->key() == Qt::Key_Escape)
        ok1 = false;
    QDialog::keyPressEvent(e);
}

} // namespace frontend
