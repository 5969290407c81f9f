#include "frontend/settings/option_host_panel.h"

#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

namespace frontend {

// --- Tabs ----------------------------------------------------------------------

TTabLabel::TTabLabel(QWidget* parent, const QString& name, const QString& text, int page)
    : QWidget(parent), page_(page)
{
    setObjectName(name);
    ui::set_tag(this, page + 1);
    setProperty("StyleLookup", QStringLiteral("Label1Style1"));
    background = new ui::Shape(this, QStringLiteral("Rectangle1Style"));
    background->set_fill(ui::argb(kTabNormal));
    background->set_radius(4, 4);
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    separator = new QWidget(this);
    separator->setObjectName(QStringLiteral("Line1Style"));
    separator->setStyleSheet(QStringLiteral("background: #C9CDD2"));
    separator->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::set_tag(separator, 0);
    caption = new QLabel(text, this);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text.trimmed());
    setCursor(Qt::PointingHandCursor);
    resize(natural_width(), 24);
}

QString TTabLabel::text() const
{
    return caption->text();
}

int TTabLabel::code() const
{
    return ui::tag(background);
}

void TTabLabel::set_code(int code)
{
    ui::set_tag(background, code);
}

bool TTabLabel::selected() const
{
    return ui::tag(separator) == 1;
}

void TTabLabel::set_selected(bool on)
{
    ui::set_tag(separator, on ? 1 : 0);
}

void TTabLabel::paint(quint32 colour)
{
    background->set_fill(ui::argb(colour));
}

quint32 TTabLabel::colour() const
{
    return ui::to_argb(background->fill());
}

void TTabLabel::set_separator(bool on)
{
    separator->setVisible(on);
}

bool TTabLabel::separator_visible() const
{
    return !separator->isHidden();
}

int TTabLabel::natural_width() const
{
    return caption->fontMetrics().horizontalAdvance(caption->text()) + 16;
}

void TTabLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked(this);
}

void TTabLabel::enterEvent(QEnterEvent*)
{
    emit hovered(this, true);
}

void TTabLabel::leaveEvent(QEvent*)
{
    emit hovered(this, false);
}

void TTabLabel::resizeEvent(QResizeEvent*)
{
    background->setGeometry(rect());
    separator->setGeometry(0, 8, 1, std::max(0, height() - 16));
    caption->setGeometry(rect().adjusted(4, 0, -4, 0));
}

// --- The panel ---------------------------------------------------------------------

TOptionHostPanel::TOptionHostPanel(QWidget* owner, Traits traits) : TDropDownPanel(owner), traits_(std::move(traits))
{
    setObjectName(traits_.name);
    setWindowTitle(traits_.caption);
    resize(traits_.size);
    min_width = traits_.min_width;
    window_h = height();

    Panel1 = new ui::Shape(this, QStringLiteral("Panel1"));
    // The body holds the strip and the pages: presses must reach them.
    Panel1->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    Panel1->set_radius(5, 5);
    Panel1->set_stroke(QColor(0xD0, 0xD3, 0xD6));
    auto* shadow = new QGraphicsDropShadowEffect(Panel1);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 60));
    Panel1->setGraphicsEffect(shadow);
    Rectangle1 = new ui::Shape(Panel1, QStringLiteral("Rectangle1"));
    Rectangle1->set_fill(ui::argb(kTabNormal));
    Rectangle1->set_radius(5, 5);
    FlowLayout1 = new QWidget(Panel1);
    FlowLayout1->setObjectName(QStringLiteral("FlowLayout1"));
    Layout1 = new QWidget(Panel1);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    FlowLayout2 = new QWidget(Layout1);
    FlowLayout2->setObjectName(QStringLiteral("FlowLayout2"));
    Label1 = new QLabel(QStringLiteral("<a href=\"all\" style=\"color:#0076B7; text-decoration:none\">%1</a>")
                            .arg(traits_.link.toHtmlEscaped()),
                        Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAccessibleName(traits_.link);
    Label1->setCursor(Qt::PointingHandCursor);
    connect(Label1, &QLabel::linkActivated, this, &TOptionHostPanel::Label1Click);
    Button1 = new QPushButton(QStringLiteral("Apply"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {Button1, Button2}) {
        b->setFixedSize(88, 28);
        b->setAutoDefault(false);
    }
    Rectangle120 = new QWidget(Panel1);
    Rectangle120->setObjectName(QStringLiteral("Rectangle120"));
    Rectangle120->hide();
    Layout2 = new ui::Shape(this, QStringLiteral("Layout2"));
    Layout2->set_fill(Qt::white);
    Layout2->resize(14, 8);

    for (int page = 0; page < traits_.tabs.size(); ++page) {
        auto* tab = new TTabLabel(FlowLayout2, QStringLiteral("Label_%1").arg(page + 1, 2, 10, QLatin1Char('0')),
                                  traits_.tabs[page], page);
        pool.push_back(tab);
        connect(tab, &TTabLabel::clicked, this, [this](TTabLabel* t) { select_tab(t->code() / 100, t->code() % 100); });
        connect(tab, &TTabLabel::hovered, this, &TOptionHostPanel::tab_hover);
    }
    nTabs = static_cast<int>(pool.size());
    connect(Button1, &QPushButton::clicked, this, &TOptionHostPanel::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOptionHostPanel::FormDeactivate);
    lay_out_frame();
}

void TOptionHostPanel::lay_out_frame()
{
    Panel1->setGeometry(4, 4, width() - 14, height() - 14);
    const int strip_w = Panel1->width() - 16;
    FlowLayout1->setGeometry(8, 8, strip_w, max_level * kTabHeight);
    Rectangle1->setGeometry(FlowLayout1->x() - 2, 6, strip_w + 4, max_level * kTabHeight + FlowLayout1->y() - 1);
    const int page_top = FlowLayout1->geometry().bottom() + 1;
    Layout1->setGeometry(8, page_top, strip_w, std::max(0, Panel1->height() - page_top - 50));
    Button2->move(Panel1->width() - Button2->width() - 10, Panel1->height() - 40);
    Button1->move(Button2->x() - Button1->width() - 8, Button2->y());
    Label1->adjustSize();
    Label1->move(12, Button2->y() + (Button2->height() - Label1->height()) / 2);
    if (!shown_once_)
        return;
    if (QStackedWidget* p = pages(); p && p->parentWidget() == Layout1)
        p->setGeometry(0, p->y(), Layout1->width(), Layout1->height() - p->y());
}

void TOptionHostPanel::resizeEvent(QResizeEvent* e)
{
    TDropDownPanel::resizeEvent(e);
    lay_out_frame();
}

void TOptionHostPanel::hide_all()
{
    for (TTabLabel* t : pool)
        t->hide();
}

void TOptionHostPanel::show_all()
{
    for (TTabLabel* t : pool)
        t->show();
}

TTabLabel* TOptionHostPanel::label(int page) const
{
    return page >= 0 && page < nTabs ? pool[page] : nullptr;
}

bool TOptionHostPanel::is_selected(int i) const
{
    return i >= 0 && i < static_cast<int>(strip.size()) && strip[i]->selected();
}

void TOptionHostPanel::select(int i)
{
    if (i >= 0 && i < static_cast<int>(strip.size()))
        strip[i]->set_selected(true);
}

void TOptionHostPanel::deselect(int i)
{
    if (i >= 0 && i < static_cast<int>(strip.size()))
        strip[i]->set_selected(false);
}

int TOptionHostPanel::get_index(int i) const
{
    return i >= 0 && i < static_cast<int>(strip.size()) ? ui::tag(strip[i]) : 0;
}

int TOptionHostPanel::row_of(int i) const
{
    return strip[i]->y() / kTabHeight + 1;
}

// Left to right, a new row where the next tab does not fit.
void TOptionHostPanel::flow()
{
    const int w = FlowLayout1->width();
    int x = 0, y = 0;
    for (TTabLabel* t : strip) {
        if (x > 0 && x + t->width() > w) {
            x = 0;
            y += kTabHeight;
        }
        t->move(x, y);
        x += t->width();
    }
}

void TOptionHostPanel::borrow_pages(int top_margin)
{
    QStackedWidget* p = pages();
    p->setParent(Layout1);
    p->setGeometry(0, top_margin, Layout1->width(), Layout1->height() - top_margin);
    p->setCurrentIndex(ind);
    p->show();
    FlowLayout2->lower();
}

void TOptionHostPanel::showEvent(QShowEvent* e)
{
    TDropDownPanel::showEvent(e);
    shown_once_ = true;
    show_steps();
}

void TOptionHostPanel::show_steps()
{
    if (fMain)
        fMain->apply_form_lang(this);
    Button1->show();
    Layout1->show();
    read_pages();
    // The visible labels move into the strip, in pool order.
    strip.clear();
    for (TTabLabel* t : pool)
        if (!t->isHidden()) {
            t->setParent(FlowLayout1);
            t->setProperty("StyleLookup", QStringLiteral("Label1Style1"));
            t->resize(std::max(t->natural_width(), min_width), kTabHeight);
            t->show();
            strip.push_back(t);
        }
    nvTabs = static_cast<int>(strip.size());
    FlowLayout1->resize(Panel1->width() - 16, 4 * kTabHeight);
    flow();
    // Rows, as the flow first put them; a tab keeps its code when rows move.
    int rows = 1;
    std::vector<int> row_count(5, 0), row_sum(5, 0);
    for (TTabLabel* t : strip) {
        const int o = t->y() + 1;
        const int row = o / kTabHeight + 1;
        if (row > 4)
            continue;
        t->set_code(row * 100 + t->page());
        ++row_count[row];
        row_sum[row] += t->width();
        rows = std::max(rows, row);
    }
    for (std::size_t i = 0; i < strip.size(); ++i)
        strip[i]->set_separator(strip[i]->x() >= 5);
    max_level = rows;
    if (traits_.refuses_close)
        Layout2->set_fill(rows == 1 ? QColor(Qt::white) : ui::argb(kTabNormal));
    resize(width(), window_h - (traits_.designed_rows - rows) * kTabHeight);
    // Every row spans the strip, so rows keep together when they change places.
    const int usable = FlowLayout1->width() - 2;
    for (int row = 1; row <= rows; ++row) {
        if (!row_count[row])
            continue;
        const double extra = static_cast<double>(usable - row_sum[row]) / row_count[row];
        int sum = 0;
        TTabLabel* last = nullptr;
        for (TTabLabel* t : strip)
            if (t->code() / 100 == row) {
                t->resize(t->width() + static_cast<int>(extra * 0.99), kTabHeight);
                sum += t->width();
                last = t;
            }
        if (last && sum != usable)
            last->resize(last->width() - (sum - usable) + 2, kTabHeight);
    }
    lay_out_frame();
    FlowLayout1->resize(FlowLayout1->width(), rows * kTabHeight);
    flow();
    place();
    select_tab(strip.empty() ? 1 : strip[std::min<std::size_t>(ind, strip.size() - 1)]->code() / 100, ind);
    FlowLayout1->show();
    Rectangle1->show();
}

void TOptionHostPanel::select_tab(int level, int page)
{
    if (max_level >= 2) {
        std::vector<TTabLabel*> others, row;
        for (TTabLabel* t : strip)
            (t->code() / 100 == level ? row : others).push_back(t);
        others.insert(others.end(), row.begin(), row.end());
        strip = others;
        flow();
    }
    TTabLabel* chosen = nullptr;
    for (TTabLabel* t : strip) {
        t->set_selected(false);
        if (t->code() % 100 == page) {
            t->set_selected(true);
            chosen = t;
            if (QStackedWidget* p = pages())
                p->setCurrentIndex(page);
        }
    }
    for (std::size_t i = 0; i < strip.size(); ++i) {
        TTabLabel* t = strip[i];
        if (t->selected())
            continue;
        t->paint(kTabNormal);
        const bool after_selected = i > 0 && strip[i - 1]->selected();
        t->set_separator(t->x() > 5 && !after_selected);
    }
    if (chosen) {
        // A lone tab reads as a title, not as a chosen tab.
        chosen->paint(strip.size() > 1 ? kTabSelected : kTabNormal);
        if (strip.size() > 1)
            chosen->set_separator(false);
    }
}

void TOptionHostPanel::tab_hover(TTabLabel* tab, bool entered)
{
    if (tab->selected())
        return;
    tab->paint(entered ? kTabHover : kTabNormal);
}

void TOptionHostPanel::Button1Click()
{
    write_pages();
    FormDeactivate();
}

void TOptionHostPanel::Label1Click()
{
    const int page = pages() ? pages()->currentIndex() : 0;
    FormDeactivate();
    show_form(page);
}

void TOptionHostPanel::FormDeactivate()
{
    if (traits_.refuses_close && !close1)
        return;
    if (fMain) {
        qint64& closed_at = traits_.close_code == kCloseLoadingPanel ? fMain->fLoadingPanelt1 : fMain->fAdditionalPanelt1;
        closed_at = fMain->now_ms();
    }
    if (QStackedWidget* p = pages(); p && p->parentWidget() == Layout1) {
        p->setParent(page_home());
        p->show();
        return_pages();
    }
    // The tabs go back to the pool in page order, ready for the next showing.
    for (TTabLabel* t : pool) {
        t->setParent(FlowLayout2);
        t->setProperty("StyleLookup", QStringLiteral("Label1Style1"));
        t->resize(t->natural_width(), 24);
        t->set_selected(false);
        t->show();
    }
    strip.clear();
    if (fMain)
        fMain->key_actions_on();
    close();
}

void TOptionHostPanel::closeEvent(QCloseEvent* e)
{
    if (traits_.refuses_close && !close1) {
        e->ignore();
        return;
    }
    e->accept();
    if (fMain)
        fMain->close_panel_later(traits_.close_code);
}

void TOptionHostPanel::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_P && (e->modifiers() & Qt::ControlModifier)) {
        if (fMain)
            fMain->ScreenShot1Execute(this);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        FormDeactivate();
        return;
    }
    TDropDownPanel::keyPressEvent(e);
}

} // namespace frontend
