/*
 * Offers a single entry that flips the main window's tips setting and brings the tips button into
 * line with it, while an event filter on that entry resets its highlight.
 */
#include "frontend/main/upopupdisabletips.h"

#include "frontend/main/umain.h"
#include "platform/ui/ui.h"

#include <QEvent>

namespace frontend {

TfPopupDisableTips::TfPopupDisableTips(QWidget* owner)
    : TPopupForm(owner, QStringLiteral("fPopupDisableTips"), kClosePopupDisableTips)
{
    TPopupPanel* panel = add_panel(QStringLiteral("Panel1"));
    Label1 = panel->add_entry(QStringLiteral("Label1"), QStringLiteral("Disable tips"));
    connect(Label1, &TPopupEntry::clicked, this, [this] { run_entry([this] { Label1Click(); }); });
    // Its own highlight: on while the mouse is over the entry, off when it leaves.
    Label1->installEventFilter(this);
}

bool TfPopupDisableTips::eventFilter(QObject* watched, QEvent* e)
{
    // Only the fill is reset here; the event still goes on to the base class, so it is not
    // swallowed.
    if (watched == Label1 && e->type() == QEvent::Leave)
        Label1->set_fill(ui::argb(kEntryRestColour));
    return TPopupForm::eventFilter(watched, e);
}

void TfPopupDisableTips::Label1Click()
{
    if (!fMain || !fMain->MainSettings)
        return;
    TMainSettings& s = *fMain->MainSettings;
    if (s.show_tips) {
        s.show_tips = false;
        fMain->btnShowTips->hide();
    } else {
        s.show_tips = true;
        // With no tips at hand only the setting changes and the button stays hidden.
        if (fMain->have_tips)
            fMain->btnShowTips->show();
    }
}

} // namespace frontend
