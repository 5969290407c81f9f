#pragma once
/// The right-click menu `TfPopupContextList` of the file-manager menu list:
/// add, remove and edit an item, and save copies of its settings snapshot
/// and action chain under a chosen name.
#include "frontend/main/upopup.h"

#include <functional>

namespace frontend {

class TfContextMenu;

class TfPopupContextList : public TPopupForm {
    Q_OBJECT
public:
    TfPopupContextList(QWidget* owner, TfContextMenu* list);

    TPopupEntry* Label1 = nullptr; ///< "Add menu item..."
    TPopupEntry* Label2 = nullptr; ///< "Remove menu item"
    TPopupEntry* Label3 = nullptr; ///< "Edit menu item..."
    TPopupEntry* Label4 = nullptr; ///< "Save .cfg file as..."
    TPopupEntry* Label5 = nullptr; ///< "Save .act file as..."

    /// Copies the selected item's snapshot (.cfg or .act) to a chosen name,
    /// replacing a file of that name; any failure leaves things as they were.
    void save_copy(bool act);

protected:
    void FormShow() override;

private:
    TfContextMenu* list_;
};

} // namespace frontend
