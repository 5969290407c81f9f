#pragma once
/// The context popup of edit and spin boxes: Cut, Copy, Paste, Delete and
/// Select all on the box it was opened for.
#include "frontend/main/upopup.h"

#include <QPointer>

class QLineEdit;
class QSpinBox;

namespace frontend {

class TfPopupEditContext : public TPopupForm {
    Q_OBJECT
public:
    explicit TfPopupEditContext(QWidget* owner);

    TPopupEntry* Label1 = nullptr; ///< "Cut"
    TPopupEntry* Label2 = nullptr; ///< "Copy"
    TPopupEntry* Label3 = nullptr; ///< "Paste"
    TPopupEntry* Label4 = nullptr; ///< "Delete"
    TPopupEntry* Label5 = nullptr; ///< "Select all"
    /// Hidden boxes: Edit1 tells whether the clipboard holds text a box takes.
    QLineEdit* Edit1 = nullptr;
    QSpinBox* SpinBox1 = nullptr;
    /// The edit or spin box the popup acts on.
    QPointer<QWidget> pObj;

protected:
    void FormShow() override;

private:
    /// The text field of the box: the edit itself, or the spin box's own.
    QLineEdit* field() const;
};

} // namespace frontend
