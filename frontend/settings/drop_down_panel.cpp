#include "frontend/settings/drop_down_panel.h"

#include <QApplication>
#include <QMouseEvent>

namespace frontend {

TDropDownPanel::TDropDownPanel(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

TDropDownPanel::~TDropDownPanel()
{
    if (watching_)
        qApp->removeEventFilter(this);
}

void TDropDownPanel::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!watching_) {
        qApp->installEventFilter(this);
        watching_ = true;
    }
}

void TDropDownPanel::hideEvent(QHideEvent* e)
{
    if (watching_) {
        qApp->removeEventFilter(this);
        watching_ = false;
    }
    QWidget::hideEvent(e);
}

void TDropDownPanel::lost_focus()
{
    if (deactivation_attached_ && isVisible())
        FormDeactivate();
}

void TDropDownPanel::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Another program took the focus.
    if (e->type() == QEvent::ActivationChange && !QApplication::activeWindow())
        lost_focus();
}

bool TDropDownPanel::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // A press in a menu opened over the panel (an edit box's popup) is
        // still the panel's business.
        const QWidget* target = static_cast<QWidget*>(watched)->window();
        if (target != this && target->windowType() != Qt::Popup)
            lost_focus();
    }
    return false;
}

TPanelDialogGuard::TPanelDialogGuard(QWidget* inside)
    : panel_(inside ? qobject_cast<TDropDownPanel*>(inside->window()) : nullptr)
{
    if (panel_)
        panel_->set_deactivation_attached(false);
}

TPanelDialogGuard::~TPanelDialogGuard()
{
    if (panel_)
        panel_->set_deactivation_attached(true);
}

} // namespace frontend
