/*
 * Runs a frameless tool window that closes itself on loss of focus, plus the arrow drawn beside it
 * and a guard that suspends the closing. While shown, the panel filters the whole application's
 * events; an outside press there, or the application losing its active window in changeEvent,
 * leads to lost_focus(). That calls FormDeactivate() if the panel is visible and no guard has
 * detached it.
 */
#include "frontend/settings/drop_down_panel.h"

#include "frontend/main/umain.h"
#include "platform/ui/accessible.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace frontend {

TDropDownPanel::TDropDownPanel(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A pane of its own that holds controls, named by its title.
    ui::set_accessible_role(this, QAccessible::Dialog);
}

ui::Shape* TDropDownPanel::make_body(qreal radius)
{
    auto* body = new ui::Shape(this);
    body->setObjectName(QStringLiteral("Panel1"));
    // A control of the panel, not a look that lets presses through.
    body->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    body->set_radius(radius, radius);
    body->set_stroke(QColor(0xD0, 0xD3, 0xD6));
    auto* shadow = new QGraphicsDropShadowEffect(body);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    body->setGraphicsEffect(shadow);
    return body;
}

// Esc counts as handled even when esc_closes is false, so the caller sees true and nothing closes.
// When it does close, it calls FormDeactivate() directly, bypassing the checks in lost_focus().
bool TDropDownPanel::panel_key(QKeyEvent* e, bool esc_closes)
{
    if (e->key() == Qt::Key_P && (e->modifiers() & Qt::ControlModifier)) {
        if (fMain)
            fMain->ScreenShot1Execute(this);
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        if (esc_closes)
            FormDeactivate();
        return true;
    }
    return false;
}

TDropDownPanel::~TDropDownPanel()
{
    // A panel destroyed while shown still has its filter installed, and hideEvent of this class
    // can no longer be dispatched once the base destructor runs.
    if (watching_)
        qApp->removeEventFilter(this);
}

void TDropDownPanel::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Show events can repeat without a hide between them; the flag keeps installation and removal
    // paired.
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

// Returns false throughout, so the press that closes the panel still reaches the widget under it.
// The widget check also makes the cast valid, since an application filter sees events of
// non-widget objects too.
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

TPanelArrow::TPanelArrow(QWidget* parent, const QString& name, bool left) : QWidget(parent), left_(left)
{
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// At 8 by 16 the left arrow has its tip at (0, 8) and its base on the right edge; the other has
// its tip at (4, 16).
void TPanelArrow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (left_) {
        path.moveTo(width(), 0);
        path.lineTo(0, height() / 2.0);
        path.lineTo(width(), height());
    } else {
        path.moveTo(0, 0);
        path.lineTo(width() / 2.0, height());
        path.lineTo(width(), 0);
    }
    path.closeSubpath();
    p.fillPath(path, Qt::white);
}

// With a null widget, or one whose window is not a drop-down panel, panel_ stays null and the
// guard does nothing. Otherwise the panel must outlive the guard, whose destructor writes to it.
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
