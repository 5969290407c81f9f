/*
 * Shows a settings form's pages in a drop-down panel with a tab for each label left visible. On
 * every showing, show_steps lets the subclass read the pages, moves the visible labels from the
 * pool into the strip, breaks them into rows, widens the rows and selects a tab. Clicks lead to
 * select_tab and hovering to tab_hover; both change a tab's look by painting, showing and hiding
 * its outline pieces. The page control is only borrowed: borrow_pages puts it in the scroll area,
 * and FormDeactivate must hand it back before the panel closes.
 */
#include "frontend/settings/option_host_panel.h"

#include "frontend/main/umain.h"
#include "frontend/main/upopup.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStackedWidget>

#include <algorithm>
#include <functional>

namespace frontend {

// --- Tabs ----------------------------------------------------------------------

namespace {

constexpr int kCorner = 5; // the tabs' corner radius
constexpr std::array<int, 8> kRectNames{1, 2, 3, 4, 5, 6, 15, 16};

// Position in the rects array: 1 to 6 give 0 to 5, 15 gives 6 and 16 gives 7. Other numbers give
// -1, which piece() turns into a null pointer that show_rects and paint_rects skip.
int rect_slot(int n)
{
    const auto* it = std::find(kRectNames.begin(), kRectNames.end(), n);
    return it == kRectNames.end() ? -1 : static_cast<int>(it - kRectNames.begin());
}

} // namespace

TTabPiece::TTabPiece(QWidget* parent, const QString& name, Kind kind) : ui::Shape(parent, name), kind_(kind)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TTabPiece::paintEvent(QPaintEvent* e)
{
    if (kind_ == Kind::square) {
        ui::Shape::paintEvent(e);
        return;
    }
    // The corner square less the quarter disc of the tab's own rounded
    // corner: the neighbour's colour seems to flow round into the page.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath corner;
    corner.addRect(r);
    QPainterPath disc;
    // For join_left the disc is centred on the top right corner, so the sliver left over sits at
    // the bottom left, against the tab before; join_right mirrors it.
    const QPointF centre = kind_ == Kind::join_right ? r.topLeft() : r.topRight();
    disc.addEllipse(centre, r.width(), r.height());
    p.fillPath(corner.subtracted(disc), fill());
}

namespace {

// The tab's text, drawn above the background and outline pieces that cover
// the label itself.
class TTabCaption : public QWidget {
public:
    // Transparent to the mouse, like the other children of a tab, so that clicks and hovering
    // reach the label itself.
    explicit TTabCaption(QLabel* tab) : QWidget(tab), tab_(tab) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // The text is read from the label at each paint, so there is no copy here that could fall
        // behind a changed text.
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tab_->text());
    }

private:
    QLabel* tab_;
};

// A label that acts on a left click, as a link does.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& text, QWidget* parent, std::function<void()> on_click)
        : QLabel(text, parent), on_click_(std::move(on_click))
    {
    }

protected:
    // Acts on the release, and only inside the label, so pressing and then dragging off cancels
    // the click.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            on_click_();
    }

private:
    std::function<void()> on_click_;
};

} // namespace

TTabLabel::TTabLabel(QWidget* parent, const QString& name, const QString& text, int page)
    : QLabel(text, parent), page_(page)
{
    setObjectName(name);
    ui::set_tag(this, page + 1);
    setProperty("StyleLookup", QStringLiteral("Label1Style1"));
    // The style's elements: they belong to the tab's look, not to the form,
    // so the language file sees the label and its text alone.
    background = new ui::Shape(this);
    ui::mark_style_element(background, QStringLiteral("Rectangle1Style"));
    background->set_fill(ui::argb(kTabNormal));
    background->set_radius(kCorner, kCorner);
    background->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Joins below the square corners, which hide them until a neighbour's
    // state uncovers them.
    for (int n : {15, 16, 1, 2, 3, 4, 5, 6}) {
        const auto kind = n == 15 ? TTabPiece::Kind::join_left
                          : n == 16 ? TTabPiece::Kind::join_right
                                    : TTabPiece::Kind::square;
        auto* piece = new TTabPiece(this, QString(), kind);
        ui::mark_style_element(piece, QStringLiteral("Rect%1").arg(n));
        piece->set_fill(ui::argb(kTabNormal));
        rects[rect_slot(n)] = piece;
    }
    separator = new QWidget(this);
    ui::mark_style_element(separator, QStringLiteral("Line1Style"));
    separator->setStyleSheet(QStringLiteral("background: #C9CDD2"));
    separator->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui::set_tag(separator, 0);
    caption = new TTabCaption(this);
    ui::mark_style_element(caption, QStringLiteral("Text"));
    setAccessibleName(text.trimmed());
    setCursor(Qt::PointingHandCursor);
    resize(natural_width(), 24);
}

int TTabLabel::code() const
{
    return ui::tag(background);
}

// The code packs row and page: row 2, page 3 is 203, read back as 203 / 100 = 2 and 203 % 100 = 3.
// Pages must therefore stay below 100.
void TTabLabel::set_code(int code)
{
    ui::set_tag(background, code);
}

bool TTabLabel::selected() const
{
    return ui::tag(separator) == 1;
}

// Sets the mark alone; the colours and joins that go with it are select_tab's work.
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

// Asks for the separator's own hidden flag; isVisible would also be false whenever the panel is
// not on screen.
bool TTabLabel::separator_visible() const
{
    return !separator->isHidden();
}

// Adds 16 pixels to the text: a text 70 wide gives a tab of 86, of which resizeEvent leaves the
// caption 78.
int TTabLabel::natural_width() const
{
    return fontMetrics().horizontalAdvance(text()) + 16;
}

void TTabLabel::paintEvent(QPaintEvent*)
{
    // The background, outline and caption children draw the whole tab.
}

TTabPiece* TTabLabel::piece(int n) const
{
    const int slot = rect_slot(n);
    return slot < 0 ? nullptr : rects[slot];
}

void TTabLabel::show_rects(std::initializer_list<int> names, bool on)
{
    for (int n : names)
        if (TTabPiece* p = piece(n))
            p->setVisible(on);
}

void TTabLabel::paint_rects(std::initializer_list<int> names, quint32 colour)
{
    for (int n : names)
        if (TTabPiece* p = piece(n))
            p->set_fill(ui::argb(colour));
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

// At 100 by 32 the left edge starts at y 5 and is 22 high, and the bottom edge is 90 wide at y 31.
// Join 15 lies exactly under corner 5 and join 16 under corner 6, so hiding a corner is what
// reveals a join. The max calls keep very small sizes from going negative.
void TTabLabel::resizeEvent(QResizeEvent*)
{
    const int w = width(), h = height(), c = kCorner;
    background->setGeometry(0, 0, w, h);
    piece(1)->setGeometry(0, c, 1, std::max(0, h - 2 * c));
    piece(2)->setGeometry(c, h - 1, std::max(0, w - 2 * c), 1);
    piece(3)->setGeometry(w - 1, c, 1, std::max(0, h - 2 * c));
    piece(4)->setGeometry(c, 0, std::max(0, w - 2 * c), 1);
    piece(5)->setGeometry(0, h - c, c, c);
    piece(6)->setGeometry(w - c, h - c, c, c);
    piece(15)->setGeometry(0, h - c, c, c);
    piece(16)->setGeometry(w - c, h - c, c, c);
    separator->setGeometry(0, 8, 1, std::max(0, h - 16));
    caption->setGeometry(rect().adjusted(4, 0, -4, 0));
}

// --- The panel ---------------------------------------------------------------------

TOptionHostPanel::TOptionHostPanel(QWidget* owner, Traits traits) : TDropDownPanel(owner), traits_(std::move(traits))
{
    setObjectName(traits_.name);
    setWindowTitle(traits_.caption);
    resize(traits_.size);
    min_width = traits_.min_width;
    // The height at creation is kept because show_steps changes the window's height and must start
    // from the same value each time.
    window_h = height();

    Panel1 = make_body(5);
    Rectangle1 = new ui::Shape(Panel1, QStringLiteral("Rectangle1"));
    Rectangle1->set_fill(ui::argb(kTabNormal));
    Rectangle1->set_radius(5, 5);
    FlowLayout1 = new QWidget(Panel1);
    FlowLayout1->setObjectName(QStringLiteral("FlowLayout1"));
    Layout1 = new QWidget(Panel1);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    PageScroll = new QScrollArea(Layout1);
    PageScroll->setObjectName(QStringLiteral("PageScroll"));
    PageScroll->setFrameShape(QFrame::NoFrame);
    PageScroll->setWidgetResizable(false);
    PageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    FlowLayout2 = new QWidget(Layout1);
    FlowLayout2->setObjectName(QStringLiteral("FlowLayout2"));
    // Plain text in the link colour, so that a language file holds the words alone.
    Label1 = new TLinkLabel(traits_.link, Panel1, [this] { Label1Click(); });
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: #0076B7"));
    Label1->setAccessibleName(traits_.link);
    Label1->setCursor(Qt::PointingHandCursor);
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
        // Row and page are taken from the code at the time of the click, since show_steps assigns
        // codes anew on each showing.
        connect(tab, &TTabLabel::clicked, this, [this](TTabLabel* t) { select_tab(t->code() / 100, t->code() % 100); });
        connect(tab, &TTabLabel::hovered, this, &TOptionHostPanel::tab_hover);
    }
    nTabs = static_cast<int>(pool.size());
    connect(Button1, &QPushButton::clicked, this, &TOptionHostPanel::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TOptionHostPanel::FormDeactivate);
    lay_out_frame();
}

// Places the parts from the window size and max_level. With two rows the strip is 64 high from y
// 8, so the page area starts at 71 + 1 = 72; it ends 50 above the panel's bottom, which leaves
// room for the link and the buttons.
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
    // The constructor calls this too, before the subclass part exists; fit_pages would then reach
    // pages(), which is pure virtual.
    if (!shown_once_)
        return;
    // The scroll area's y is the top margin that borrow_pages gave it, so the margin survives a
    // resize.
    PageScroll->setGeometry(0, PageScroll->y(), Layout1->width(), std::max(0, Layout1->height() - PageScroll->y()));
    fit_pages();
}

// The borrowed page control spans the page area; a page taller than the
// area scrolls rather than squeezing its rows.
void TOptionHostPanel::fit_pages()
{
    QStackedWidget* p = pages();
    if (!p || PageScroll->widget() != p)
        return;
    const QWidget* page = p->currentWidget();
    // The scroll area does not resize its widget, so the size is worked out here. In a view 400
    // high, a page needing 500 gets 500 and loses the scroll bar's width; one needing 300 is
    // stretched to 400. A page without a layout counts as needing 0.
    const int needed = page && page->layout() ? page->layout()->minimumSize().height() : 0;
    const int view_h = PageScroll->height();
    const bool scrolls = needed > view_h;
    const int bar = scrolls ? PageScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, PageScroll) : 0;
    PageScroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    p->resize(std::max(0, PageScroll->width() - bar), std::max(needed, view_h));
}

void TOptionHostPanel::resizeEvent(QResizeEvent* e)
{
    TDropDownPanel::resizeEvent(e);
    lay_out_frame();
}

// Works on the pool, which keeps its labels listed even while they sit in the strip. show_steps
// gathers only labels that are not hidden, so hiding one beforehand keeps its tab out.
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

// Returns the label's tag, which is page + 1, so 0 is free to mean that there is no such position.
int TOptionHostPanel::get_index(int i) const
{
    return i >= 0 && i < static_cast<int>(strip.size()) ? ui::tag(strip[i]) : 0;
}

// Goes by the label's place, not its code, because select_tab moves rows but leaves codes alone: y
// 32 is row 2 whatever the code says. The index must be a valid strip position.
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
        // In a strip 500 wide, tabs of 200, 180 and 160 put the third on a new row, as 380 + 160 =
        // 540. The x > 0 test lets a tab wider than the strip stay at the start of its row instead
        // of leaving that row empty.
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
    PageScroll->setGeometry(0, top_margin, Layout1->width(), std::max(0, Layout1->height() - top_margin));
    // This makes the scroll area the control's parent and owner, so the control would be destroyed
    // with the panel if FormDeactivate did not take it out again.
    PageScroll->setWidget(p);
    p->setCurrentIndex(ind);
    p->show();
    PageScroll->show();
    fit_pages();
    // Pages differ in the height they need, so each page change fits the control anew. The
    // connection is stored so that FormDeactivate can cut it.
    page_changed_ = connect(p, &QStackedWidget::currentChanged, this, &TOptionHostPanel::fit_pages);
    // The pool was created after the scroll area and would otherwise lie over the pages.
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
    // Comes before the tabs are measured, since their widths follow the label texts.
    if (fMain)
        fMain->apply_form_lang(this);
    Button1->show();
    Layout1->show();
    // Runs before the strip is gathered, so a label hidden during this call gets no tab.
    read_pages();
    // The visible labels move into the strip, in pool order.
    strip.clear();
    for (TTabLabel* t : pool)
        if (!t->isHidden()) {
            // Changing the parent hides the label, hence the show() below.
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
    // Slots 1 to 4 stand for the rows and slot 0 is unused; the check on row in the loop keeps a
    // fifth row from writing past the end.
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
    // Each row fewer than designed takes 32 off the height: three designed and one used gives
    // window_h - 64. Starting from window_h instead of height() keeps repeated showings from
    // adding up.
    resize(width(), window_h - (traits_.designed_rows - rows) * kTabHeight);
    // Every row spans the strip, so rows keep together when they change places.
    const int usable = FlowLayout1->width() - 2;
    for (int row = 1; row <= rows; ++row) {
        if (!row_count[row])
            continue;
        // In a strip of 600, usable is 598. Three tabs with a sum of 400 have an extra of 66 and
        // get 65 each, which makes 595; the last one then takes 3 + 2 more. The row now fills all
        // 600, so flow breaks the rows at the same tabs as before.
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
    // Called outright because the resize above sends no event when the size stays the same.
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
    // The chosen row goes to the end of the strip, and so to the bottom beside the pages, while
    // the others keep their order: with rows 1, 2, 3 a click in row 1 gives 2, 3, 1.
    if (max_level >= 2) {
        std::vector<TTabLabel*> others, row;
        for (TTabLabel* t : strip)
            (t->code() / 100 == level ? row : others).push_back(t);
        others.insert(others.end(), row.begin(), row.end());
        strip = others;
        flow();
    }
    // Stays -1 when no tab in the strip has the page; the tabs are then all left in the normal
    // state and the page control is not switched.
    int chosen = -1;
    for (std::size_t i = 0; i < strip.size(); ++i) {
        TTabLabel* t = strip[i];
        // Brings back the side edges that tab_hover hides on a tab above the bottom row.
        t->show_rects({1, 3}, true);
        t->set_selected(false);
        if (t->code() % 100 == page) {
            t->set_selected(true);
            chosen = static_cast<int>(i);
            if (QStackedWidget* p = pages())
                p->setCurrentIndex(page);
        }
    }
    for (std::size_t i = 0; i < strip.size(); ++i) {
        TTabLabel* t = strip[i];
        if (t->selected())
            continue;
        t->paint(kTabNormal);
        // Joins 15 and 16 keep their old colour here; corners 5 and 6, shown again below, lie over
        // them and cover it.
        t->paint_rects({1, 2, 3, 4, 5, 6}, kTabNormal);
        // The bottom edge too, which a tab selected before had hidden.
        t->show_rects({2, 5, 6}, true);
        const bool after_selected = i > 0 && strip[i - 1]->selected();
        t->set_separator(t->x() > 5 && !after_selected);
    }
    if (chosen < 0)
        return;
    TTabLabel* t = strip[chosen];
    t->show_rects({5, 6}, true);
    if (strip.size() == 1) {
        // A lone tab reads as a title, not as a chosen tab.
        t->paint(kTabNormal);
        t->paint_rects({1, 2, 3, 4, 5, 6}, kTabNormal);
        return;
    }
    t->paint(kTabSelected);
    t->paint_rects({1, 2, 3, 4, 5, 6}, kTabSelected);
    t->show_rects({2}, false);
    t->set_separator(false);
    join_selected();
}

int TOptionHostPanel::strip_index(const TTabLabel* tab) const
{
    const auto it = std::find(strip.begin(), strip.end(), tab);
    return it == strip.end() ? -1 : static_cast<int>(it - strip.begin());
}

// The neighbours of the selected tab round it into the page.
void TOptionHostPanel::join_selected()
{
    if (strip.size() < 2)
        return;
    for (std::size_t i = 0; i < strip.size(); ++i) {
        if (!strip[i]->selected())
            continue;
        // When the selected tab starts its row, strip[i - 1] is the last tab of the row above and
        // must not be joined. Otherwise its corner is hidden to uncover the join underneath,
        // painted in the page's colour.
        if (strip[i]->x() > 5 && i > 0) {
            strip[i - 1]->show_rects({6}, false);
            strip[i - 1]->paint_rects({16}, kTabSelected);
        }
        if (i + 1 < strip.size()) {
            strip[i + 1]->show_rects({5}, false);
            strip[i + 1]->paint_rects({15}, kTabSelected);
        }
        return;
    }
}

void TOptionHostPanel::tab_hover(TTabLabel* tab, bool entered)
{
    const int i = strip_index(tab);
    // A click selects the tab under the mouse, so the leave that follows ends here; select_tab has
    // already repainted the strip. A label that is back in the pool has index -1.
    if (i < 0 || tab->selected())
        return;
    TTabLabel* before = i > 0 ? strip[i - 1] : nullptr;
    TTabLabel* next = i + 1 < static_cast<int>(strip.size()) ? strip[i + 1] : nullptr;
    const bool first_in_row = tab->x() <= 5;
    // With three rows the bottom one starts at y 64.
    const bool bottom_row = tab->y() >= kTabHeight * (max_level - 1);
    // Neighbours in the tab's own row that are not selected take its colour
    // at the joins; a tab above the bottom row has no page to join.
    TTabLabel* join_before = bottom_row && !first_in_row && before && !before->selected() ? before : nullptr;
    TTabLabel* join_next = bottom_row && next && next->x() > 5 && !next->selected() ? next : nullptr;
    if (entered) {
        tab->paint(kTabHover);
        tab->paint_rects({3, 4, 5, 6}, kTabHover);
        tab->show_rects({2}, false);
        tab->set_separator(false);
        if (next)
            next->set_separator(false);
        if (!bottom_row)
            tab->show_rects({1, 3}, false);
        if (join_before) {
            join_before->show_rects({6}, false);
            join_before->paint_rects({16}, kTabHover);
        }
        if (join_next) {
            join_next->show_rects({5}, false);
            join_next->paint_rects({15}, kTabHover);
        }
        return;
    }
    for (int k = 0; k <= i; ++k)
        strip[k]->show_rects({1, 3}, true);
    tab->paint(kTabNormal);
    tab->paint_rects({1, 3, 4, 5, 6}, kTabNormal);
    tab->show_rects({2}, true);
    // The same rule as in select_tab, so leaving a tab restores the separator it had before the
    // mouse came.
    tab->set_separator(!first_in_row && !(before && before->selected()));
    if (join_before) {
        join_before->show_rects({6}, true);
        join_before->paint_rects({16}, kTabNormal);
    }
    if (join_next) {
        join_next->show_rects({5}, true);
        join_next->paint_rects({15}, kTabNormal);
    }
    // A next tab at the left end begins another row and has no separator to restore.
    if (next && next->x() > 5)
        next->set_separator(!next->selected());
    join_selected();
}

void TOptionHostPanel::Button1Click()
{
    // The pages are written while the control is still in the panel, and this happens even when
    // close1 then keeps the panel open.
    write_pages();
    FormDeactivate();
}

void TOptionHostPanel::Label1Click()
{
    // The current page is read before FormDeactivate gives the control back, so that the form can
    // open on the page the user was looking at.
    const int page = pages() ? pages()->currentIndex() : 0;
    FormDeactivate();
    show_form(page);
}

void TOptionHostPanel::FormDeactivate()
{
    // Leaves pages, tabs and strip untouched while the panel has to stay open; closeEvent makes
    // the same test for closes that reach the window another way.
    if (traits_.refuses_close && !close1)
        return;
    if (fMain) {
        qint64& closed_at = traits_.close_code == kCloseLoadingPanel ? fMain->fLoadingPanelt1 : fMain->fAdditionalPanelt1;
        closed_at = fMain->now_ms();
    }
    if (QStackedWidget* p = pages(); p && PageScroll->widget() == p) {
        // The connection is cut first, so page changes made in the form no longer reach fit_pages.
        // takeWidget then gives up the scroll area's ownership, and setParent ties the control to
        // its form again but hides it, hence the show(). If the control is not in the scroll area,
        // this block is skipped.
        disconnect(page_changed_);
        PageScroll->takeWidget();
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
        // Needed after the change of parent, and it also clears the hidden flag of labels left out
        // this time, so the next showing starts from the full set.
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
    if (!panel_key(e, true))
        TDropDownPanel::keyPressEvent(e);
}

} // namespace frontend
