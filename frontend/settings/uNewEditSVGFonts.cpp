/*
 * Provides the building blocks shared by the small row editors, and the editor for one pair of SVG
 * fonts. frame() lays out the dialog, label() and edit() make its named fields, and
 * centre_on_main() places it over the main window on each show. The font editor reports its
 * outcome through ok1, which showEvent() clears and AdvOkClick() sets before closing. The helpers
 * also work without a main window, leaving out the steps that need one.
 */
#include "frontend/settings/uNewEditSVGFonts.h"

#include "frontend/main/umain.h"
#include "frontend/settings/settings_hooks.h"
#include "platform/ui/ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace frontend {

namespace editor {

// The design's client area, the grid of labelled fields and the OK and
// Cancel row under it.
QGridLayout* frame(QDialog* d, const QString& name, const QString& caption, QPushButton*& ok, QPushButton*& cancel)
{
    d->setObjectName(name);
    d->setWindowTitle(QLatin1Char(' ') + caption.trimmed());
    d->setModal(true);
    d->setFixedSize(440, 200);
    if (fMain)
        fMain->add_screenshot_key(d);
    auto* column = new QVBoxLayout(d);
    column->setContentsMargins(24, 24, 24, 18);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    column->addLayout(grid);
    // The stretch takes the spare height of the fixed 200 pixels, keeping the fields at the top
    // and the buttons at the bottom.
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("OK"), d);
    ok->setObjectName(QStringLiteral("AdvOk"));
    cancel = new QPushButton(QStringLiteral("Cancel"), d);
    cancel->setObjectName(QStringLiteral("AdvCancel"));
    for (QPushButton* b : {ok, cancel}) {
        b->setMinimumWidth(88);
        // Keeps the buttons from becoming the dialog's automatic default, since the editors handle
        // Enter in their own keyPressEvent().
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addLayout(row);
    // Only Cancel is connected here; each editor connects OK itself, because it has to set its own
    // ok1 first.
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return grid;
}

QLabel* label(QWidget* owner, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, owner);
    l->setObjectName(name);
    return l;
}

QLineEdit* edit(QWidget* owner, const QString& name, const QString& text)
{
    auto* e = new QLineEdit(text, owner);
    e->setObjectName(name);
    // Only a provisional name: a caller with a label should set the label's text instead, above
    // all when the field starts empty.
    e->setAccessibleName(text);
    if (fMain)
        fMain->attach_edit_context(e);
    return e;
}

bool is_enter(const QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

} // namespace editor

void centre_on_main(QWidget* dialog)
{
    if (!fMain)
        return;
    const double s = fMain->win7_scale;
    // Half the size difference, scaled, is added to the main window's position. With widths 1240
    // and 440 the offset is 400 at scale 1 and 600 at scale 1.5. A dialog larger than the main
    // window gives a negative offset and sticks out evenly at scale 1.
    dialog->move(fMain->x() + static_cast<int>(std::lrint((fMain->width() - dialog->width()) * s / 2)),
                 fMain->y() + static_cast<int>(std::lrint((fMain->height() - dialog->height()) * s / 2)));
}

using namespace editor;

TfNewEditSVGFonts::TfNewEditSVGFonts(QWidget* owner) : QDialog(owner, kFixedDialog)
{
    QGridLayout* grid = frame(this, QStringLiteral("fNewEditSVGFonts"), QStringLiteral("SVG fonts"), AdvOk,
                                     AdvCancel);
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Original font"));
    Edit1 = edit(this, QStringLiteral("Edit1"), QString());
    Edit1->setAccessibleName(Label1->text());
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("Replacement font"));
    Edit2 = edit(this, QStringLiteral("Edit2"), QString());
    Edit2->setAccessibleName(Label2->text());
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    connect(AdvOk, &QPushButton::clicked, this, &TfNewEditSVGFonts::AdvOkClick);
}

void TfNewEditSVGFonts::AdvOkClick()
{
    ok1 = true;
    accept();
}

void TfNewEditSVGFonts::showEvent(QShowEvent* e)
{
    // Cleared on each show, so closing by Cancel or Escape leaves false and the caller keeps its
    // old pair.
    ok1 = false;
    QDialog::showEvent(e);
    centre_on_main(this);
    Edit1->setFocus();
}

void TfNewEditSVGFonts::keyPressEvent(QKeyEvent* e)
{
    if (is_enter(e)) {
        // Enter confirms only a complete pair.
        if (!Edit1->text().trimmed().isEmpty() && !Edit2->text().trimmed().isEmpty())
            AdvOkClick();
        // Enter is consumed even when a field is empty or holds only spaces, so the dialog stays
        // open and the base class never sees the key.
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace frontend
