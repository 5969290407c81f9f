/*
 * Applies the five editing commands to the box in pObj, which has to be set before the popup
 * shows. FormShow enables the entries that make sense for that box's text, selection and the
 * clipboard. Both it and the click handlers reach the text through field(), so edits and spin
 * boxes share one path.
 */
#include "frontend/main/upopupeditcontext.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

namespace frontend {

TfPopupEditContext::TfPopupEditContext(QWidget* owner)
    : TPopupForm(owner, QStringLiteral("fPopupEditContext"), kClosePopupEditContext)
{
    TPopupPanel* panel = add_panel(QStringLiteral("Panel1"));
    Label1 = panel->add_entry(QStringLiteral("Label1"), QStringLiteral("Cut"));
    Label2 = panel->add_entry(QStringLiteral("Label2"), QStringLiteral("Copy"));
    Label3 = panel->add_entry(QStringLiteral("Label3"), QStringLiteral("Paste"));
    Label4 = panel->add_entry(QStringLiteral("Label4"), QStringLiteral("Delete"));
    panel->add_separator();
    Label5 = panel->add_entry(QStringLiteral("Label5"), QStringLiteral("Select all"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->hide();
    SpinBox1 = new QSpinBox(this);
    SpinBox1->setObjectName(QStringLiteral("SpinBox1"));
    SpinBox1->hide();

    // The field is looked up at the click, not at opening: pObj turns null if the box is destroyed
    // meanwhile, and the command then does nothing. Focus returns to the box itself, not to a spin
    // box's inner field.
    auto on = [this](TPopupEntry* entry, auto action) {
        connect(entry, &TPopupEntry::clicked, this, [this, action] {
            run_entry([this, action] {
                if (QLineEdit* f = field()) {
                    action(f);
                    pObj->setFocus();
                }
            });
        });
    };
    on(Label1, [](QLineEdit* f) { f->cut(); });
    on(Label2, [](QLineEdit* f) { f->copy(); });
    on(Label3, [](QLineEdit* f) { f->paste(); });
    on(Label4, [this](QLineEdit* f) {
        // A spin box asks for 0 (its own limits still apply), an edit box is emptied.
        if (auto* spin = qobject_cast<QSpinBox*>(pObj.data()))
            spin->setValue(0);
        else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(pObj.data()))
            dspin->setValue(0);
        else
            f->clear();
    });
    on(Label5, [](QLineEdit* f) { f->selectAll(); });
}

QLineEdit* TfPopupEditContext::field() const
{
    if (auto* edit = qobject_cast<QLineEdit*>(pObj.data()))
        return edit;
    // The base class covers whole-number and decimal spin boxes alike; their text lives in a child
    // line edit.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(pObj.data()))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

void TfPopupEditContext::FormShow()
{
    TPopupForm::FormShow();
    // All entries start disabled, so the early return below leaves nothing to click when there is
    // no field.
    for (TPopupEntry* e : {Label1, Label2, Label3, Label4, Label5})
        e->setEnabled(false);
    QLineEdit* f = field();
    if (!f)
        return;
    const QString text = f->text();
    if (!text.isEmpty())
        for (TPopupEntry* e : {Label1, Label2, Label4})
            e->setEnabled(true);
    // What a box would take from the clipboard: one line of text.
    Edit1->clear();
    Edit1->paste();
    Label3->setEnabled(!Edit1->text().isEmpty());
    // Off when nothing is left to select: "abc" fully selected gives 3 < 3, an empty box 0 < 0.
    Label5->setEnabled(f->selectedText().size() < text.size());
}

} // namespace frontend
