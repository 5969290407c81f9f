/*
 * Keeps what assistive tools should hear as dynamic properties on the widget itself and reports it
 * through a QAccessibleWidget subclass that reads them at each query. Setting a role, or the
 * dimmed state for the first time, also registers the factory and drops an interface of another
 * class, so that the next query builds the subclass. The checked and popup values are read only
 * there, so they show just on widgets that also carry a role or a dimmed value.
 */
#include "platform/ui/accessible.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMetaMethod>

#include <mutex>

namespace ui {

namespace {

constexpr const char* kRole = "tvAccessibleRole";
constexpr const char* kDimmed = "tvAccessibleDimmed";
constexpr const char* kChecked = "tvAccessibleChecked";
constexpr const char* kHasPopup = "tvAccessibleHasPopup";

bool has_press_slot(const QObject* o)
{
    return o->metaObject()->indexOfMethod("press()") >= 0;
}

/// A widget with a role of its own, or a button shown dimmed.
// QAccessibleWidget is an action interface already: only its actions change.
class RoleAccessible : public QAccessibleWidget {
public:
    explicit RoleAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}

    QAccessible::Role role() const override
    {
        // A stored role wins over the class; a button that was only dimmed has none and falls
        // through to Button.
        const QVariant r = widget()->property(kRole);
        if (r.isValid())
            return static_cast<QAccessible::Role>(r.toInt());
        if (qobject_cast<const QAbstractButton*>(widget()))
            return QAccessible::Button;
        return QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            if (const auto* l = qobject_cast<const QLabel*>(widget()))
                s = l->text();
            else if (const auto* b = qobject_cast<const QAbstractButton*>(widget()))
                s = b->text();
        }
        return s;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (widget()->property(kDimmed).toBool())
            s.disabled = true;
        const QVariant checked = widget()->property(kChecked);
        // Being set makes the widget checkable, whatever the value: false reports checkable and
        // unchecked.
        if (checked.isValid()) {
            s.checkable = true;
            s.checked = checked.toBool();
        }
        if (widget()->property(kHasPopup).toBool())
            s.hasPopup = true;
        return s;
    }

    QStringList actionNames() const override
    {
        // Only a truly disabled widget loses its actions; a dimmed one still takes presses and
        // keeps them.
        if (!widget()->isEnabled())
            return {};
        if (has_press_slot(widget()) || qobject_cast<const QAbstractButton*>(widget())) {
            if (widget()->property(kHasPopup).toBool())
                return {showMenuAction(), pressAction()};
            return {pressAction()};
        }
        return {};
    }

    void doAction(const QString& name) override
    {
        if (!widget()->isEnabled() || (name != pressAction() && name != showMenuAction()))
            return;
        // Both action names end here, and the slot goes before click() when a button has both.
        if (has_press_slot(widget()))
            QMetaObject::invokeMethod(widget(), "press");
        else if (auto* b = qobject_cast<QAbstractButton*>(widget()))
            b->click();
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* factory(const QString&, QObject* o)
{
    auto* w = qobject_cast<QWidget*>(o);
    // Dimmed counts by being set, not by its value, so a control that is no longer dimmed still
    // gets this interface. Null leaves the object to Qt's own interfaces.
    if (w && (w->property(kRole).isValid() || w->property(kDimmed).isValid()))
        return new RoleAccessible(w);
    return nullptr;
}

/// The factory in place, and no interface of the widget made before it.
void install(QWidget* w)
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(factory); });
    // A change of the widget's name or children may have made one already.
    QAccessibleInterface* old = QAccessible::queryAccessibleInterface(w);
    // Qt caches one interface per object and would not ask the factory again while it exists. A
    // RoleAccessible may stay, since it reads the properties afresh.
    if (old && !dynamic_cast<RoleAccessible*>(old))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
}

/// A state change reaches the tools only when they listen.
void changed(QWidget* w, QAccessible::State what)
{
    if (!QAccessible::isActive())
        return;
    // The bits in `what` name the states that changed, not their new values, so callers set them
    // to true even when a state ends.
    QAccessibleStateChangeEvent e(w, what);
    QAccessible::updateAccessibility(&e);
}

} // namespace

void set_accessible_role(QWidget* w, QAccessible::Role role)
{
    w->setProperty(kRole, static_cast<int>(role));
    install(w);
}

void set_accessible_dimmed(QWidget* w, bool dimmed)
{
    // An unset property also reads as false; without the validity test a first call with false
    // would store and install nothing.
    if (w->property(kDimmed).isValid() && w->property(kDimmed).toBool() == dimmed)
        return;
    const bool first = !w->property(kDimmed).isValid();
    w->setProperty(kDimmed, dimmed);
    if (first)
        install(w);
    QAccessible::State s;
    s.disabled = true;
    changed(w, s);
}

void set_accessible_checked(QWidget* w, bool on)
{
    // A first call with false has to get through, since storing it is what makes the entry
    // checkable.
    if (w->property(kChecked).isValid() && w->property(kChecked).toBool() == on)
        return;
    w->setProperty(kChecked, on);
    QAccessible::State s;
    s.checked = true;
    changed(w, s);
}

void set_accessible_has_popup(QWidget* w, bool has_popup) { w->setProperty(kHasPopup, has_popup); }

void notify_accessible_focus(QWidget* w)
{
    if (!QAccessible::isActive() || !w)
        return;
    QAccessibleEvent e(w, QAccessible::Focus);
    QAccessible::updateAccessibility(&e);
}

} // namespace ui
