/*
 * Builds the windows' helpers on plain QObject features: object names for lookup, dynamic
 * properties for tags and the style mark, and the child tree for order. The style mark decides
 * which of two searches sees an object: components() skips marked objects with all below them,
 * while find_style_element() returns only marked ones. Shapes given a name in their constructor
 * mark themselves, and holder_shape() avoids that so its contents stay reachable as components.
 */
#include "platform/ui/ui.h"

#include <QApplication>
#include <QMetaMethod>
#include <QPainter>
#include <QPainterPath>

namespace ui {

namespace {

const char* const kTag = "Tag";
const char* const kStyleElement = "tvStyleElement";

// Appends a parent before its children. Unnamed and "qt_" objects are left out themselves, but the
// walk still goes through them, so named controls inside them are found.
void collect(const QObject* parent, QList<QObject*>& out)
{
    for (QObject* child : parent->children()) {
        if (is_style_element(child))
            continue;
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            out.append(child);
        // A window owned by this one is a form of its own: its controls are its.
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isWindow())
            continue;
        collect(child, out);
    }
}

// Unlike collect(), this descends through everything, including other style elements and owned
// windows. Names may repeat, so start from the nearest host.
QObject* find_style(const QObject* parent, const QString& name)
{
    for (QObject* child : parent->children()) {
        if (is_style_element(child) && child->objectName() == name)
            return child;
        if (QObject* found = find_style(child, name))
            return found;
    }
    return nullptr;
}

} // namespace

void set_tag(QObject* obj, int value) { obj->setProperty(kTag, value); }

int tag(const QObject* obj) { return obj->property(kTag).toInt(); }

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

quint32 to_argb(const QColor& colour) { return colour.rgba(); }

void mark_style_element(QObject* obj, const QString& name)
{
    obj->setObjectName(name);
    obj->setProperty(kStyleElement, true);
}

bool is_style_element(const QObject* obj) { return obj->property(kStyleElement).toBool(); }

QObject* find_style_element(const QObject* host, const QString& name)
{
    return host ? find_style(host, name) : nullptr;
}

QList<QObject*> components(const QObject* form)
{
    QList<QObject*> out;
    if (form)
        collect(form, out);
    return out;
}

QObject* find_component(const QObject* form, const QString& name)
{
    // The form itself is not compared, and the first match in creation order wins.
    for (QObject* c : components(form))
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QWidget* find_form(const QString& name)
{
    // Case matters here, unlike in find_component(), and hidden windows are found too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

bool invoke_if_present(QObject* obj, const char* method)
{
    if (!obj)
        return false;
    const QMetaObject* meta = obj->metaObject();
    // "press" is looked up as "press()", so an overload that takes arguments does not match. The
    // direct call runs the method in this thread before returning.
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature((QByteArray(method) + "()").constData()));
    return index >= 0 && meta->method(index).invoke(obj, Qt::DirectConnection);
}

Timer::Timer(QObject* owner, const QString& name, int interval_ms, std::function<void()> handler)
    : QTimer(owner), handler_(std::move(handler))
{
    // The name is what find_timer() searches for. The timer is not started here; set_enabled(true)
    // does that.
    setObjectName(name);
    setInterval(interval_ms);
    connect(this, &QTimer::timeout, this, &Timer::fire);
}

void Timer::set_enabled(bool on)
{
    if (!on)
        stop();
    else if (!isActive())
        start();
}

void Timer::fire()
{
    if (handler_)
        handler_();
}

Timer* find_timer(const QObject* owner, const QString& name)
{
    // Only direct children count, so a timer of the same name deeper in the tree is not returned.
    return owner ? owner->findChild<Timer*>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

Shape* holder_shape(QWidget* parent, const QString& name)
{
    // The name is not passed to the constructor, which would mark the shape as a style element and
    // hide its controls from components().
    auto* s = new Shape(parent);
    s->setObjectName(name);
    // Undoes the constructor's setting, which would also keep the mouse from the child widgets.
    s->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    return s;
}

Shape::Shape(QWidget* parent, const QString& name) : QWidget(parent)
{
    if (!name.isEmpty())
        mark_style_element(this, name);
    // A shape is looks only: presses go to the control it belongs to.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::set_fill(const QColor& c)
{
    if (c != fill_) {
        fill_ = c;
        update();
    }
}

void Shape::set_stroke(const QColor& c)
{
    if (c != stroke_) {
        stroke_ = c;
        update();
    }
}

void Shape::set_radius(qreal x_radius, qreal y_radius)
{
    x_radius_ = x_radius;
    y_radius_ = y_radius;
    update();
}

void Shape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool outline = stroke_.alpha() > 0;
    if (x_radius_ <= 0 && y_radius_ <= 0) {
        // Square shapes stay crisp to their last device pixel at every scale.
        p.fillRect(rect(), outline ? stroke_ : fill_);
        if (outline)
            p.fillRect(rect().adjusted(1, 1, -1, -1), fill_);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(rect());
    // A pen 1 wide is centred on its path, so the path moves in by half: on a width of 100 it runs
    // from 0.5 to 99.5 and the line stays inside the widget.
    if (outline)
        r.adjust(0.5, 0.5, -0.5, -0.5);
    p.setPen(outline ? QPen(stroke_, 1) : QPen(Qt::NoPen));
    p.setBrush(fill_);
    p.drawRoundedRect(r, x_radius_, y_radius_);
}

HeaderItem::HeaderItem(QObject* parent, const QString& name, const QString& text) : QObject(parent), text_(text)
{
    setObjectName(name);
}

void HeaderItem::setText(const QString& text)
{
    // Setting the same text emits nothing. The new text is stored before the signal, so a slot
    // that calls text() already sees it.
    if (text != text_) {
        text_ = text;
        emit textChanged(text_);
    }
}

} // namespace ui
