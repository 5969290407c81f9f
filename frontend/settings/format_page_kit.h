#pragma once
// What the writing-option pages share: compact rows of captioned controls
// (the pages are shown at their own small size in the drop-down panel) and
// the encodings of radios, signed choices and swatches.
#include "frontend/settings/option_pages.h"
#include "frontend/settings/settings_hooks.h"
#include "frontend/settings/uFormatlSet.h"
#include "platform/ui/ui.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdint>
#include <string>

namespace frontend::format_kit {

/// Rows top to bottom inside one page or group.
class Rows {
public:
    explicit Rows(QWidget* host, int margin = 6) : host_(host)
    {
        column_ = new QVBoxLayout(host);
        column_->setContentsMargins(margin, margin, margin, margin);
        column_->setSpacing(4);
    }
    template <class W>
    static W* named(W* w, const char* name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }
    QCheckBox* check(const char* name, const QString& text, int indent = 0)
    {
        auto* c = named(new QCheckBox(text, host_), name);
        line(indent, {c});
        return c;
    }
    QRadioButton* radio(const char* name, const QString& text, QButtonGroup* group, int indent = 0)
    {
        auto* r = make_radio(name, text, group);
        line(indent, {r});
        return r;
    }
    QRadioButton* make_radio(const char* name, const QString& text, QButtonGroup* group)
    {
        auto* r = named(new QRadioButton(text, host_), name);
        group->addButton(r);
        return r;
    }
    QSpinBox* make_spin(const char* name, int lo, int hi, const QString& accessible)
    {
        auto* s = named(new QSpinBox(host_), name);
        s->setRange(lo, hi);
        s->setMinimumWidth(70);
        s->setAccessibleName(accessible);
        PageBuilder::attach(s);
        return s;
    }
    QComboBox* make_combo(const char* name, const QStringList& items, const QString& accessible)
    {
        auto* c = named(new QComboBox(host_), name);
        c->addItems(items);
        c->setAccessibleName(accessible);
        return c;
    }
    QLineEdit* make_edit(const char* name, const QString& accessible)
    {
        auto* e = named(new QLineEdit(host_), name);
        e->setAccessibleName(accessible);
        PageBuilder::attach(e);
        return e;
    }
    QLabel* make_label(const QString& text) { return new QLabel(text, host_); }
    /// A caption, a spin box and a unit.
    QSpinBox* spin(const char* name, const QString& caption, int lo, int hi, const QString& unit = {},
                   int indent = 0)
    {
        QSpinBox* s = make_spin(name, lo, hi, caption);
        line(indent, {caption.isEmpty() ? nullptr : make_label(caption), s, unit.isEmpty() ? nullptr : make_label(unit)});
        return s;
    }
    /// A quality box: caption, spin box 1..100 and "%".
    QualityBox quality(const char* name, const QString& caption, int indent = 0)
    {
        QualityBox q;
        q.caption = make_label(caption);
        q.box = make_spin(name, 1, 100, caption);
        q.percent = make_label(QStringLiteral("%"));
        line(indent, {q.caption, q.box, q.percent});
        return q;
    }
    QComboBox* combo(const char* name, const QString& caption, const QStringList& items, QLabel** caption_label = nullptr,
                     int indent = 0)
    {
        QLabel* l = caption.isEmpty() ? nullptr : make_label(caption);
        QComboBox* c = make_combo(name, items, caption);
        line(indent, {l, c});
        if (caption_label)
            *caption_label = l;
        return c;
    }
    Swatch swatch(const char* name, const QString& accessible)
    {
        Swatch s;
        s.fill = new ui::Shape(host_, QString::fromLatin1(name));
        s.fill->set_radius(3, 3);
        s.fill->set_stroke(QColor(0xA0, 0xA0, 0xA0));
        s.fill->setFixedSize(44, 22);
        s.fill->setCursor(Qt::PointingHandCursor);
        // Clicking the swatch chooses its colour.
        s.fill->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        s.fill->setAccessibleName(accessible);
        s.button = named(new QPushButton(QStringLiteral("Color..."), host_), (std::string(name) + "Button").c_str());
        s.button->setAutoDefault(false);
        s.button->setAccessibleName(accessible + QStringLiteral(": Color..."));
        return s;
    }
    /// A group box with its own rows.
    QGroupBox* group(const QString& title, int indent = 0)
    {
        auto* g = new QGroupBox(title, host_);
        line(indent, {g}, false);
        return g;
    }
    /// Widgets side by side on a new line.
    void line(int indent, std::initializer_list<QWidget*> widgets, bool stretch = true)
    {
        auto* h = new QHBoxLayout;
        h->setContentsMargins(indent, 0, 0, 0);
        h->setSpacing(6);
        for (QWidget* w : widgets)
            if (w)
                h->addWidget(w);
        if (stretch)
            h->addStretch(1);
        column_->addLayout(h);
    }
    void end() { column_->addStretch(1); }
    QWidget* host() const { return host_; }

private:
    QWidget* host_;
    QVBoxLayout* column_;
};

/// Checks or unchecks one radio; in an exclusive group a checked radio can
/// only be cleared with the group's exclusivity off for a moment.
inline void set_radio(QRadioButton* r, bool on)
{
    if (r->isChecked() == on)
        return;
    QButtonGroup* g = r->group();
    const bool exclusive = g && g->exclusive();
    if (!on && exclusive)
        g->setExclusive(false);
    r->setChecked(on);
    if (!on && exclusive)
        g->setExclusive(true);
}

/// A pair of radios standing for one boolean: `yes` is checked when true.
inline void read_pair(QRadioButton* yes, QRadioButton* no, bool value)
{
    (value ? yes : no)->setChecked(true);
}

/// Numbered radios: the radio whose number is `value` is checked; any other
/// value changes nothing.
template <std::size_t N>
void read_numbered(const std::array<QRadioButton*, N>& radios, int first, int value)
{
    const int i = value - first;
    if (i >= 0 && i < static_cast<int>(N))
        radios[static_cast<std::size_t>(i)]->setChecked(true);
}

/// The number of the checked radio; `field` stays when none is checked.
template <std::size_t N>
void write_numbered(const std::array<QRadioButton*, N>& radios, int first, int& field)
{
    for (std::size_t i = 0; i < N; ++i)
        if (radios[i]->isChecked())
            field = first + static_cast<int>(i);
}

/// A list item by index; an index outside the list changes nothing.
inline void read_index(QComboBox* c, int index)
{
    if (index >= 0 && index < c->count())
        c->setCurrentIndex(index);
}

/// A check box and a list in one integer: checked the item number (index +
/// 1), unchecked its negative.
inline void read_signed_list(QCheckBox* on, QComboBox* list, int value)
{
    on->setChecked(value > 0);
    read_index(list, (value < 0 ? -value : value) - 1);
}
inline int write_signed_list(const QCheckBox* on, const QComboBox* list)
{
    const int n = list->currentIndex() + 1;
    return on->isChecked() ? n : -n;
}

/// Three stored bytes shown as an opaque swatch, and back.
inline void read_swatch(const Swatch& s, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    s.fill->set_fill(QColor(r, g, b, 255));
}
inline void write_swatch(const Swatch& s, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    const QColor c = s.fill->fill();
    r = static_cast<std::uint8_t>(c.red());
    g = static_cast<std::uint8_t>(c.green());
    b = static_cast<std::uint8_t>(c.blue());
}

inline std::string text_of(const QLineEdit* e)
{
    return single_line(e->text()).toStdString();
}

} // namespace frontend::format_kit
