#pragma once
/// What the option forms share to lay out their pages: a title in 18-point
/// text with its description, then rows of captioned controls.
#include "frontend/main/umain.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace frontend {

struct PageText {
    const char* title;
    const char* description;
    const char* menu;
};


// Builds one page's rows: each add_* puts a control (with its captions)
// on a new line or beside the last one.
class PageBuilder {
public:
    PageBuilder(QWidget* page, const PageText& text) : page_(page)
    {
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(16, 10, 16, 10);
        column->setSpacing(6);
        auto* title = new QLabel(QString::fromUtf8(text.title), page);
        QFont f = title->font();
        f.setPointSizeF(18);
        title->setFont(f);
        auto* description = new QLabel(QString::fromUtf8(text.description), page);
        description->setWordWrap(true);
        description->setStyleSheet(QStringLiteral("color: #60656b"));
        column->addWidget(title);
        column->addWidget(description);
        column->addSpacing(8);
        grid_ = new QGridLayout;
        grid_->setHorizontalSpacing(8);
        grid_->setVerticalSpacing(8);
        column->addLayout(grid_);
        column->addStretch(1);
    }

    template <class W>
    W* named(W* w, const char* name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    QCheckBox* check(const char* name, const QString& text, int indent = 0)
    {
        auto* c = named(new QCheckBox(text, page_), name);
        place(c, indent, 4);
        return c;
    }
    QRadioButton* radio(const char* name, const QString& text, QButtonGroup* group, int indent = 0)
    {
        auto* r = named(new QRadioButton(text, page_), name);
        group->addButton(r);
        place(r, indent, 4);
        return r;
    }
    QLabel* label(const QString& text, int indent = 0)
    {
        auto* l = new QLabel(text, page_);
        place(l, indent, 4);
        return l;
    }
    // A caption, a spin box and a unit on one line.
    QSpinBox* spin(const char* name, const QString& caption, int lo, int hi, const QString& unit,
                   QLabel** caption_label = nullptr, int indent = 0)
    {
        QLabel* l = caption.isEmpty() ? nullptr : new QLabel(caption, page_);
        auto* s = named(new QSpinBox(page_), name);
        s->setRange(lo, hi);
        s->setMinimumWidth(90);
        s->setAccessibleName(caption.isEmpty() ? QString::fromLatin1(name) : caption);
        attach(s);
        row_of(indent, {l, s, unit.isEmpty() ? nullptr : new QLabel(unit, page_)});
        if (caption_label)
            *caption_label = l;
        return s;
    }
    QComboBox* combo(const char* name, const QString& caption, const QStringList& items, int indent = 0)
    {
        QLabel* l = caption.isEmpty() ? nullptr : new QLabel(caption, page_);
        auto* c = named(new QComboBox(page_), name);
        c->addItems(items);
        c->setAccessibleName(caption.isEmpty() ? QString::fromLatin1(name) : caption);
        row_of(indent, {l, c});
        return c;
    }
    QLineEdit* edit(const char* name, const QString& accessible)
    {
        auto* e = named(new QLineEdit(page_), name);
        e->setAccessibleName(accessible);
        attach(e);
        return e;
    }
    // Widgets side by side on a new line.
    void row_of(int indent, std::initializer_list<QWidget*> widgets)
    {
        auto* box = new QWidget(page_);
        auto* h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        for (QWidget* w : widgets)
            if (w) {
                w->setParent(box);
                h->addWidget(w);
            }
        h->addStretch(1);
        place(box, indent, 4);
    }
    void add_full(QWidget* w, int stretch_row = 0)
    {
        grid_->addWidget(w, row_++, 0, 1, 4);
        if (stretch_row)
            grid_->setRowStretch(row_ - 1, stretch_row);
    }
    QWidget* page() const { return page_; }

    static void attach(QWidget* w)
    {
        if (fMain)
            fMain->attach_edit_context(w);
    }

private:
    void place(QWidget* w, int indent, int span)
    {
        if (indent) {
            auto* box = new QWidget(page_);
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(indent, 0, 0, 0);
            w->setParent(box);
            h->addWidget(w);
            h->addStretch(1);
            w = box;
        }
        grid_->addWidget(w, row_++, 0, 1, span);
    }

    QWidget* page_;
    QGridLayout* grid_;
    int row_ = 0;
};



/// A small button beside a list or a box ("+", "-", "..."), as small as its
/// caption in the style's font allows and never narrower than it is high.
inline QPushButton* list_button(QWidget* owner, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QPushButton(text, owner);
    b->setObjectName(QString::fromLatin1(name));
    // The style's own size hint has a wide minimum meant for captioned
    // buttons; only its height is kept.
    const QFontMetrics fm = b->fontMetrics();
    const QStyle* st = b->style();
    const int frame = st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                      2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const int h = b->sizeHint().height();
    b->setFixedSize(std::max(h, fm.horizontalAdvance(text) + frame), h);
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    b->setAccessibleName(hint.isEmpty() ? text : hint);
    return b;
}


} // namespace frontend
