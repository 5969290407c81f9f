#pragma once
/// What Qt Widgets lacks for the programs' windows, so that the names the
/// windows are designed with become objectName values, members and slots:
/// integer tags, style elements looked up by name, the named components of a
/// window in creation order, timers that are enabled and disabled by name,
/// filled shapes and header items.
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace ui {

/// The integer every control carries for its owner's use (0 when unset).
void set_tag(QObject* obj, int value);
int tag(const QObject* obj);

/// Colours are written as 32-bit $AARRGGBB values.
QColor argb(quint32 value);
quint32 to_argb(const QColor& colour);

/// A style element is a part of a control's look (a tab shape, a badge, the
/// text inside a button): found by its name below the control that hosts it,
/// but never a component of the window, so it is neither translated nor
/// collected, and its name may repeat between hosts.
void mark_style_element(QObject* obj, const QString& name);
bool is_style_element(const QObject* obj);
/// The first style element of that name below `host` (depth first), or null.
QObject* find_style_element(const QObject* host, const QString& name);
template <class T>
T* style_element(const QObject* host, const QString& name)
{
    return qobject_cast<T*>(find_style_element(host, name));
}

/// The named components of a window in creation order (depth first), without
/// style elements and their parts, Qt's own inner objects ("qt_" names) and
/// unnamed objects.
QList<QObject*> components(const QObject* form);
/// The component of that name, compared without regard to case; null when none.
QObject* find_component(const QObject* form, const QString& name);
/// The window (top-level widget) of that object name, or null.
QWidget* find_form(const QString& name);
/// Calls the object's slot or invokable method of that name without
/// arguments; false, and nothing happens, when it has none.
bool invoke_if_present(QObject* obj, const char* method);

/// A timer that repeats until it is disabled, as the windows' timers do: its
/// handler runs on every tick and usually disables the timer first.
class Timer : public QTimer {
    Q_OBJECT
public:
    Timer(QObject* owner, const QString& name, int interval_ms, std::function<void()> handler);
    /// Enabling a running timer changes nothing; disabling and enabling restarts it.
    void set_enabled(bool on);
    bool enabled() const { return isActive(); }
    /// Runs the handler now, as a tick would.
    void fire();

private:
    std::function<void()> handler_;
};
/// The timer of that name owned by `owner`, or null.
Timer* find_timer(const QObject* owner, const QString& name);

/// A filled rectangle with optional rounded corners and outline: the shapes
/// that controls' looks are made of.
class Shape : public QWidget {
    Q_OBJECT
public:
    explicit Shape(QWidget* parent = nullptr, const QString& name = QString());
    void set_fill(const QColor& c);
    QColor fill() const { return fill_; }
    void set_stroke(const QColor& c);
    QColor stroke() const { return stroke_; }
    void set_radius(qreal x_radius, qreal y_radius);
    qreal x_radius() const { return x_radius_; }
    qreal y_radius() const { return y_radius_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor fill_ = Qt::white;
    QColor stroke_ = Qt::transparent;
    qreal x_radius_ = 0, y_radius_ = 0;
};

/// A shape that holds controls: unlike a bare shape it is one of the form's
/// components (so its controls are too) and lets the mouse through to them.
Shape* holder_shape(QWidget* parent, const QString& name);

/// One column caption of a header: a component with a text and nothing else,
/// which the header that shows it follows through `textChanged`.
class HeaderItem : public QObject {
    Q_OBJECT
public:
    HeaderItem(QObject* parent, const QString& name, const QString& text);
    QString text() const { return text_; }
    void setText(const QString& text);
signals:
    void textChanged(const QString& text);

private:
    QString text_;
};

} // namespace ui
