// The openers of the drop-down option panels under the main window's buttons.
#include "frontend/main/umain.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/ulangstrings.h"
#include "frontend/settings/uSaveToPanel.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>

#include <cmath>

namespace frontend {

namespace {

// A click that comes within this time of a panel's closing by losing the
// focus is the click that closed it.
constexpr qint64 kReopenGuardMs = 200;

QString converted_text()
{
    const QString t = fLangStrings ? fLangStrings->text(QStringLiteral("Label17")) : QString();
    return t.isEmpty() ? QStringLiteral("Converted") : t;
}

} // namespace

QWidget* TfMain::save_to_panel() const
{
    return popups_[kCloseSaveToPanel];
}

void TfMain::Panel4Click(QObject* sender)
{
    if (now_ms() - fSaveToPanelt1 < kReopenGuardMs)
        return;
    QPointer<QWidget>& slot = popup_form(kCloseSaveToPanel);
    auto* panel = qobject_cast<TfSaveToPanel*>(slot.data());
    if (!panel) {
        panel = new TfSaveToPanel(this);
        slot = panel;
    }
    panel->loading = true;
    if (!MainSettings->save_places.empty()) {
        const TSavePlace& place = MainSettings->save_places.front();
        save_subfolder1 = place.subfolder;
        save_folder1 = place.folder;
        save_option1 = place.option;
        if (save_folder1.empty()) {
            save_folder1 = pictures_folder;
            if (save_folder1.empty() || save_folder1.back() != '/')
                save_folder1 += '/';
        }
        if (save_subfolder1.empty())
            save_subfolder1 = converted_text().toStdString();
    }
    panel->Edit2->setText(QString::fromStdString(save_subfolder1));
    panel->Edit3->setText(QString::fromStdString(save_folder1));
    panel->check_option(save_option1);
    auto_show = sender == nullptr;
    key_actions_off();

    const int inner_x = panel->Panel1->x();
    panel->Panel1->resize(Panel4->width(), 222 - inner_x - 10);
    panel->resize(Panel4->width() + inner_x + 10, 222);
    // Under the button; above it where the screen ends first.
    const QPoint at = Panel4->mapToGlobal(QPoint(0, Panel4->height()));
    QPoint pos(at.x() - inner_x, at.y());
    if (const QScreen* s = screen(); s && pos.y() + panel->height() > s->availableGeometry().bottom())
        pos.setY(Panel4->mapToGlobal(QPoint(0, 0)).y() - panel->height() + inner_x);
    panel->move(pos);
    panel->show();
    panel->raise();
    panel->activateWindow();
    QLineEdit* field = save_option1 == 2 ? panel->Edit3 : panel->Edit2;
    field->setFocus();
    field->deselect();
}

} // namespace frontend
