/*
 * Edits one PLT pen in a small modal dialog built on the shared helpers of the editor namespace.
 * The caller puts values into the public fields, shows the dialog and reads them back if ok1 is
 * set. Both the OK button and the Enter key go through AdvOkClick(), while a click on the swatch
 * or on its button opens the colour picker.
 */
#include "frontend/settings/uNewEditPLTColorsNew.h"

#include "frontend/main/umain.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uNewEditSVGFonts.h"
#include "platform/ui/ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace frontend {

using namespace editor;

TfNewEditPLTColors::TfNewEditPLTColors(QWidget* owner) : QDialog(owner, kFixedDialog)
{
    // frame() creates both buttons and returns them through AdvOk and AdvCancel, so it must run
    // before the connect() calls below. Cancel is already wired there.
    QGridLayout* grid = frame(this, QStringLiteral("fNewEditPLTColors"), QStringLiteral("PLT pen color"),
                                     AdvOk, AdvCancel);
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Pen number (1, 2, 3...)"));
    SpinBox1 = new QSpinBox(this);
    SpinBox1->setObjectName(QStringLiteral("SpinBox1"));
    SpinBox1->setRange(1, 100000);
    SpinBox1->setValue(1);
    SpinBox1->setAccessibleName(Label1->text());
    if (fMain)
        fMain->attach_edit_context(SpinBox1);
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("Pen width"));
    Edit2 = edit(this, QStringLiteral("Edit2"), QStringLiteral("0.4"));
    // edit() uses the starting text as accessible name, which would announce this field as "0.4";
    // the label's text replaces it.
    Edit2->setAccessibleName(Label2->text());
    Label4 = label(this, QStringLiteral("Label4"), QStringLiteral("mm"));
    Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("Pen color"));
    Rectangle1 = new ui::Shape(this, QStringLiteral("Rectangle1"));
    Rectangle1->set_fill(Qt::black);
    Rectangle1->set_stroke(QColor(0x80, 0x80, 0x80));
    Rectangle1->set_radius(3, 3);
    Rectangle1->setFixedSize(48, 22);
    Rectangle1->setCursor(Qt::PointingHandCursor);
    Rectangle1->setAccessibleName(Label3->text());
    // Sends the swatch's mouse events through eventFilter(), which turns a release into a click.
    Rectangle1->installEventFilter(this);
    Button1 = new QPushButton(QStringLiteral("Change..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(SpinBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Label4, 1, 2);
    grid->addWidget(Label3, 2, 0);
    auto* swatch_row = new QHBoxLayout;
    swatch_row->addWidget(Rectangle1);
    swatch_row->addWidget(Button1);
    swatch_row->addStretch(1);
    // Spans columns 1 and 2, so the swatch row also uses the column that holds the unit in the row
    // above.
    grid->addLayout(swatch_row, 2, 1, 1, 2);
    connect(AdvOk, &QPushButton::clicked, this, &TfNewEditPLTColors::AdvOkClick);
    connect(Button1, &QPushButton::clicked, this, &TfNewEditPLTColors::Button1Click);
}

void TfNewEditPLTColors::AdvOkClick()
{
    ok1 = true;
    accept();
}

void TfNewEditPLTColors::Button1Click()
{
    pick_colour(Rectangle1);
}

void TfNewEditPLTColors::showEvent(QShowEvent* e)
{
    // The dialog can be shown repeatedly, so a true left from an earlier OK has to be cleared, or
    // a cancelled edit would look accepted.
    ok1 = false;
    QDialog::showEvent(e);
    centre_on_main(this);
    SpinBox1->setFocus();
}

void TfNewEditPLTColors::keyPressEvent(QKeyEvent* e)
{
    // Enter accepts without checking the fields: the spin box keeps its number within 1 to 100000,
    // but Edit2 is handed over as typed.
    if (is_enter(e)) {
        AdvOkClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TfNewEditPLTColors::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Rectangle1 && e->type() == QEvent::MouseButtonRelease) {
        Button1Click();
        // Returning true ends the handling of this release; other events go on to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace frontend
