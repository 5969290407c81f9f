#pragma once
/// The "Disable tips" popup, opened by a right press on the tips button: its
/// one entry switches the tips off, or on again.
#include "frontend/main/upopup.h"

namespace frontend {

class TfPopupDisableTips : public TPopupForm {
    Q_OBJECT
public:
    explicit TfPopupDisableTips(QWidget* owner);
    TPopupEntry* Label1 = nullptr;

    void Label1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

} // namespace frontend
