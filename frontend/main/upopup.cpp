/*
 * Shows popup menus as a frameless form with one main panel and submenu panels beside it, and runs
 * them by mouse and keyboard. An entry reports the pointer to its form, where entry_enter moves
 * the highlight and then either starts the delay for a submenu or hides the open ones. When the
 * delay ends, Timer1Timer places the submenu and the form grows around it; the keyboard reaches
 * the same code through step_hover and open_submenu. Actions passed to run_entry run with the form
 * hidden, and the main window is asked to close it afterwards.
 */
#include "frontend/main/upopup.h"

#include "frontend/main/umain.h"
#include "platform/ui/accessible.h"
#include "platform/ui/ui.h"

#include <QCursor>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace frontend {

// One highlight serves all popup forms, so a form asks panel_of whether the entry is its own. The
// pointer turns null by itself when the entry is destroyed.
QPointer<TPopupEntry> hovered_item;

namespace {

constexpr int kEntryHeight = 26;
constexpr int kTextLeft = 28;   // room for the tick of a marked entry
constexpr int kTextRight = 28;  // room for the arrow of a submenu entry
constexpr int kShadowRoom = 8;  // the form's margin around its panels, for their shadow

} // namespace

// ---------------------------------------------------------------------------

TPopupEntry::TPopupEntry(QWidget* panel, const QString& name, const QString& text, Kind kind)
    : QLabel(text, panel), kind_(kind), fill_(ui::argb(kEntryRestColour))
{
    setObjectName(name);
    setFixedHeight(kEntryHeight);
    setCursor(Qt::PointingHandCursor);
    ui::set_accessible_role(this, QAccessible::MenuItem);
    // kind_ is set already; this call adds the accessibility states that depend on it.
    set_kind(kind);
}

// An entry that loses its mark must be reported as unchecked, so the state is also written when
// tvAccessibleChecked is present. An entry without that property and without a mark gets no
// checked state.
void TPopupEntry::set_kind(Kind kind)
{
    kind_ = kind;
    ui::set_accessible_has_popup(this, kind == Kind::submenu);
    // A marked entry is a choice or an option that is on.
    if (kind == Kind::marked || property("tvAccessibleChecked").isValid())
        ui::set_accessible_checked(this, kind == Kind::marked);
    update();
}

// Does what a click does, except that an entry with a submenu, which mouseReleaseEvent passes
// over, opens it. The form is two parents up: entry, panel, form.
void TPopupEntry::press()
{
    if (!isEnabled())
        return;
    if (kind_ == Kind::submenu) {
        if (auto* form = qobject_cast<TPopupForm*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
            form->open_submenu_of(this);
        return;
    }
    emit clicked();
}

QString TPopupEntry::StyleLookup() const
{
    switch (kind_) {
    case Kind::marked: return QStringLiteral("Label1Style11");
    case Kind::submenu: return QStringLiteral("Label1Style02");
    case Kind::plain: break;
    }
    return QStringLiteral("Label1Style01");
}

void TPopupEntry::set_fill(const QColor& c)
{
    if (c != fill_) {
        fill_ = c;
        update();
    }
}

QSize TPopupEntry::sizeHint() const
{
    // A text 90 wide asks for 28 + 90 + 28 = 146.
    return {kTextLeft + fontMetrics().horizontalAdvance(text()) + kTextRight, kEntryHeight};
}

void TPopupEntry::enterEvent(QEnterEvent*) { emit entered(); }

void TPopupEntry::mouseReleaseEvent(QMouseEvent* e)
{
    // Letting go outside the entry cancels the click. Entries with a submenu open it on hover, so
    // a click on them does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled() &&
        kind_ != Kind::submenu)
        emit clicked();
}

void TPopupEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), fill_);
    const QColor ink = isEnabled() ? QColor(0x20, 0x22, 0x25) : QColor(0xA0, 0xA4, 0xAA);
    p.setPen(ink);
    p.setFont(font());
    // The text may run 8 into the right margin before it is cut. At a width of 146 it has 98 and
    // ends at 126, short of the submenu arrow that starts at 130.
    const QRect text_rect(kTextLeft, 0, width() - kTextLeft - kTextRight + 8, height());
    p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideRight, text_rect.width()));
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const qreal cy = height() / 2.0;
    if (kind_ == Kind::marked) {
        p.drawPolyline(QPolygonF({QPointF(10, cy), QPointF(13.5, cy + 3.5), QPointF(19, cy - 4)}));
    } else if (kind_ == Kind::submenu) {
        const qreal x = width() - 16;
        p.drawPolyline(QPolygonF({QPointF(x, cy - 4), QPointF(x + 4, cy), QPointF(x, cy + 4)}));
    }
}

// ---------------------------------------------------------------------------

TPopupPanel::TPopupPanel(QWidget* form, const QString& name) : QWidget(form)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    ui::set_accessible_role(this, QAccessible::PopupMenu);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 4, 1, 4);
    column->setSpacing(0);
    // Holds the panel at the size its layout asks for, so it follows when entries are added or
    // fit() widens them.
    column->setSizeConstraint(QLayout::SetFixedSize);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(7);
    shadow->setOffset(1.4, 1.4); // distance 2 at 45 degrees
    shadow->setColor(QColor(0, 0, 0, 38));
    setGraphicsEffect(shadow);
}

TPopupEntry* TPopupPanel::add_entry(const QString& name, const QString& text, TPopupEntry::Kind kind)
{
    auto* e = new TPopupEntry(this, name, text, kind);
    layout()->addWidget(e);
    // The form is the connection's context, so the connection ends with it. A panel whose parent
    // is not a TPopupForm gets no highlight from the pointer.
    if (auto* form = qobject_cast<TPopupForm*>(parentWidget()))
        connect(e, &TPopupEntry::entered, form, [form, e] { form->entry_enter(e); });
    fit();
    return e;
}

// The frame is not a TPopupEntry, so entries() leaves it out, and neither fit() nor the arrow keys
// take it into account.
void TPopupPanel::add_separator()
{
    auto* line = new QFrame(this);
    line->setFixedHeight(9);
    line->setFrameShape(QFrame::NoFrame);
    line->setStyleSheet(QStringLiteral("background: transparent;"));
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The line itself is painted by the panel between its neighbours.
    line->setProperty("tvSeparator", true);
    layout()->addWidget(line);
    fit();
}

std::vector<TPopupEntry*> TPopupPanel::entries() const
{
    std::vector<TPopupEntry*> out;
    for (int i = 0; i < layout()->count(); ++i)
        if (auto* e = qobject_cast<TPopupEntry*>(layout()->itemAt(i)->widget()))
            out.push_back(e);
    return out;
}

void TPopupPanel::fit()
{
    // All entries get the width of the widest, at least 120: hints of 96 and 146 make both 146, so
    // the highlight fills the panel from side to side.
    int w = 120;
    for (TPopupEntry* e : entries())
        w = std::max(w, e->sizeHint().width());
    for (TPopupEntry* e : entries())
        e->setFixedWidth(w);
    layout()->activate();
    adjustSize();
}

void TPopupPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a unit puts the one-unit outline on the middle of the pixels, where it is
    // drawn sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    p.fillPath(shape, Qt::white);
    p.setClipPath(shape);
    p.setPen(QPen(QColor(0xE3, 0xE5, 0xE8), 1));
    for (QObject* c : children())
        if (auto* w = qobject_cast<QWidget*>(c); w && w->property("tvSeparator").toBool()) {
            const qreal y = w->y() + w->height() / 2.0;
            p.drawLine(QPointF(8, y), QPointF(width() - 8, y));
        }
    // The clip would cut off the outer half of the outline's pen, so it ends before the outline is
    // drawn.
    p.setClipping(false);
    p.setPen(QPen(QColor(0xD9, 0xDC, 0xE0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---------------------------------------------------------------------------

TPopupForm::TPopupForm(QWidget* owner, const QString& name, int close_code)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), close_code_(close_code)
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Time between entering an entry and opening its submenu, so that the pointer can cross
    // entries without panels flashing up.
    Timer1 = new ui::Timer(this, QStringLiteral("Timer1"), 250, [this] { Timer1Timer(); });
}

TPopupPanel* TPopupForm::add_panel(const QString& name)
{
    auto* panel = new TPopupPanel(this, name);
    panel->move(kShadowRoom, kShadowRoom);
    // The first panel added becomes the main one, so it must be added before a submenu. Later
    // panels wait at the same place until Timer1Timer moves them.
    if (!top_) {
        top_ = panel;
        resize(panel->width() + 2 * kShadowRoom, panel->height() + 2 * kShadowRoom);
    }
    return panel;
}

TPopupPanel* TPopupForm::add_submenu(int number, const QString& name)
{
    TPopupPanel* panel = add_panel(name);
    panel->hide();
    // The number is the one an entry gives in submenu(). A second panel under the same number
    // takes the place of the first in the map.
    submenus_[number] = panel;
    return panel;
}

TPopupPanel* TPopupForm::submenu_panel(int number) const
{
    auto it = submenus_.find(number);
    return it == submenus_.end() ? nullptr : it->second;
}

TPopupPanel* TPopupForm::panel_of(const TPopupEntry* e) const
{
    if (!e)
        return nullptr;
    auto* panel = qobject_cast<TPopupPanel*>(e->parentWidget());
    return panel && panel->parentWidget() == this ? panel : nullptr;
}

void TPopupForm::show_at(QPoint screen_pos)
{
    if (top_) {
        top_->fit();
        QRect need = top_->geometry().adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
        // QRect::right() is x + width - 1, hence the + 1. The form may grow here but does not
        // shrink.
        resize(std::max(width(), need.right() + 1), std::max(height(), need.bottom() + 1));
        // The given point is for the panel's corner, not the form's: with the panel at (8, 8), a
        // call for (500, 300) puts the form at (492, 292).
        move(screen_pos - top_->pos());
    } else {
        move(screen_pos);
    }
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void TPopupForm::FormShow()
{
    if (fMain)
        fMain->apply_form_lang(this);
    hovered_item = nullptr;
    // Set again for each showing, because run_entry leaves it false.
    close1 = true;
}

void TPopupForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    FormShow();
}

void TPopupForm::closeEvent(QCloseEvent* e)
{
    e->accept();
    // run_entry clears close1 and calls MyClose itself when the action is done, so a close event
    // in between must not do it early.
    if (close1)
        MyClose();
}

void TPopupForm::MyClose()
{
    Timer1->set_enabled(false);
    hide();
    if (fMain)
        fMain->close_panel_later(close_code_);
}

void TPopupForm::close_menus()
{
    for (auto& [number, panel] : submenus_)
        panel->hide();
    update();
}

void TPopupForm::run_entry(const std::function<void()>& action)
{
    close1 = false;
    // An open popup holds the mouse and the keyboard, which a dialog of the action needs, so the
    // form goes first.
    hide();
    // A dialog the action opens runs its own event loop: the close timer of
    // an earlier closing must not free this popup meanwhile.
    setProperty("tvRunningEntry", true);
    // The action may destroy the form. self is null then, and no member may be touched after it.
    QPointer<TPopupForm> self(this);
    action();
    if (!self)
        return;
    setProperty("tvRunningEntry", false);
    MyClose();
}

void TPopupForm::entry_enter(TPopupEntry* e)
{
    // Drops a switch that is still pending; entering another submenu entry of the main panel
    // starts the delay afresh.
    Timer1->set_enabled(false);
    if (hovered_item && hovered_item != e)
        hovered_item->set_fill(ui::argb(kEntryRestColour));
    hovered_item = e;
    e->set_fill(ui::argb(kEntryHoverColour));
    ui::notify_accessible_focus(e);
    update();
    if (panel_of(e) != top_)
        return; // inside a submenu the pending switch is all that ends
    if (e->kind() == TPopupEntry::Kind::submenu) {
        menu_ind = e->submenu();
        Timer1->set_enabled(true);
    } else {
        close_menus();
    }
}

// Opens submenu menu_ind beside the highlighted entry. open_submenu calls it directly as well, so
// it stops the timer itself. If the highlighted entry is gone or belongs to another form, nothing
// opens.
void TPopupForm::Timer1Timer()
{
    Timer1->set_enabled(false);
    TPopupPanel* s = submenu_panel(menu_ind);
    TPopupEntry* l = hovered_item;
    TPopupPanel* p = panel_of(l);
    if (!s || !p)
        return;
    for (auto& [number, panel] : submenus_)
        if (panel != s)
            panel->hide();
    // The width must be settled before the size goes into place.submenu.
    s->fit();
    // The screen that shows the entry, not the one the tall form starts on.
    const QPoint entry_at = l->mapToGlobal(l->rect().center());
    const QScreen* screen = QGuiApplication::screenAt(entry_at);
    if (!screen)
        screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    TSubmenuPlace place;
    // The panel is given in the form's coordinates, the entry in the panel's and the form on the
    // screen; submenu_position adds them up.
    place.panel = p->geometry();
    place.entry = l->geometry();
    place.submenu = s->size();
    place.form = pos();
    place.work = screen ? QRectF(screen->availableGeometry()) : QRectF(0, 0, 1024, 768);
    place.flips = flips_right_;
    s->move(submenu_position(place).toPoint());
    s->show();
    s->raise();
    // Remembered for the way back with Left or Escape.
    openers_[menu_ind] = l;
    // Comes after show(), because hidden panels do not count towards the form's size.
    fit_to_panels();
}

void TPopupForm::fit_to_panels()
{
    QRect want = rect();
    for (QObject* c : children())
        if (auto* panel = qobject_cast<TPopupPanel*>(c); panel && panel->isVisibleTo(this))
            want |= panel->geometry().adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
    if (want == rect())
        return;
    // The form grows; its panels keep their places on the screen.
    const QPoint shift = -want.topLeft();
    // A submenu at x = -142 asks for a left edge of -150, so shift is 150. A form at 500 moves to
    // 350 and its main panel from 8 to 158, which is 508 on the screen before and after. Hidden
    // panels move along.
    for (QObject* c : children())
        if (auto* panel = qobject_cast<TPopupPanel*>(c))
            panel->move(panel->pos() + shift);
    setGeometry(QRect(pos() - shift, want.size()));
}

void TPopupForm::open_submenu_of(TPopupEntry* e)
{
    if (!e || e->kind() != TPopupEntry::Kind::submenu || !panel_of(e))
        return;
    // Must come first, since the submenu is placed beside the highlighted entry. The delay it
    // starts is stopped again in Timer1Timer.
    entry_enter(e);
    open_submenu(e->submenu(), true);
}

// With hover_first the highlight goes on to the first enabled entry of the submenu, as the
// keyboard needs; opened by the delay, it stays on the opener.
void TPopupForm::open_submenu(int number, bool hover_first)
{
    menu_ind = number;
    Timer1Timer();
    TPopupPanel* s = submenu_panel(number);
    if (hover_first && s && s->isVisible())
        for (TPopupEntry* e : s->entries())
            if (e->isEnabled()) {
                entry_enter(e);
                break;
            }
}

void TPopupForm::step_hover(int delta)
{
    TPopupPanel* panel = panel_of(hovered_item);
    if (!panel || !panel->isVisible())
        panel = top_;
    if (!panel)
        return;
    std::vector<TPopupEntry*> list;
    for (TPopupEntry* e : panel->entries())
        if (e->isEnabled())
            list.push_back(e);
    if (list.empty())
        return;
    const auto at = std::find(list.begin(), list.end(), hovered_item.data());
    const int n = static_cast<int>(list.size());
    // With no highlight in this list the count starts outside it: down from -1 reaches 0, up from
    // n reaches n - 1.
    int i = at == list.end() ? (delta > 0 ? -1 : n) : static_cast<int>(at - list.begin());
    // The % operator keeps the sign in C++, so n is added to it. In 4 entries, up from 0 gives -1
    // and then 3, and down from 3 gives 0.
    i = ((i + delta) % n + n) % n;
    entry_enter(list[static_cast<std::size_t>(i)]);
}

void TPopupForm::keyPressEvent(QKeyEvent* e)
{
    TPopupEntry* h = panel_of(hovered_item) ? hovered_item.data() : nullptr;
    TPopupPanel* in = panel_of(h);
    const bool in_submenu = in && in != top_;
    auto back_to_opener = [&] {
        for (auto& [number, panel] : submenus_)
            if (panel == in) {
                panel->hide();
                if (TPopupEntry* opener = openers_[number])
                    entry_enter(opener);
                // Entering the opener has started the delay again, which would reopen the submenu
                // just hidden.
                Timer1->set_enabled(false);
            }
    };
    if (e->key() == Qt::Key_P && (e->modifiers() & Qt::ControlModifier)) {
        if (fMain)
            fMain->ScreenShot1Execute(this);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Down:
        step_hover(1);
        return;
    case Qt::Key_Up:
        step_hover(-1);
        return;
    case Qt::Key_Right:
        if (h && h->kind() == TPopupEntry::Kind::submenu)
            open_submenu(h->submenu(), true);
        return;
    case Qt::Key_Left:
        if (in_submenu)
            back_to_opener();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (h && h->kind() == TPopupEntry::Kind::submenu)
            open_submenu(h->submenu(), true);
        else if (h && h->isEnabled())
            emit h->clicked();
        return;
    case Qt::Key_Escape:
        // Escape goes back one level: from a submenu to its opener, from the main panel out of the
        // menu.
        if (in_submenu)
            back_to_opener();
        else
            close();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

// ---------------------------------------------------------------------------

double get_screen_scale()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->devicePixelRatio() : 1;
}

QPointF get_mouse_pos() { return QCursor::pos(); }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The result has to fit an int.
int round_half_away(double v) { return static_cast<int>(std::round(v)); }

// Tests for overlap, not for containment, and shared edges count: 0 to 10 and 10 to 20 meet. The
// order of the arguments is bottom, right, top, left.
bool rect_inside(double bottom1, double right1, double top1, double left1, double bottom2, double right2,
                 double top2, double left2)
{
    return left1 <= right2 && right1 >= left2 && top1 <= bottom2 && bottom1 >= top2;
}

QPointF submenu_position(const TSubmenuPlace& p)
{
    // Worked out on the screen, handed back in the form's units.
    const QSizeF& s = p.submenu;
    const double panel_left = p.form.x() + p.panel.x();
    // For a panel at 500, an entry 146 wide and a submenu 120 wide, right is 649 and left is 379.
    // With the panel at 1750 on a screen 1920 wide, right is 1899, the submenu does not fit, and
    // left, 1629, is taken.
    const double right = panel_left + p.entry.width() + 3;
    const double left = panel_left - s.width() - 1;
    const double work_right = p.work.x() + p.work.width();
    const double work_bottom = p.work.y() + p.work.height();
    double x = right;
    if (p.flips && right + s.width() > work_right)
        // The side with the room; where neither has it, the wider one.
        x = left >= p.work.x() || panel_left - p.work.x() > work_right - (right - 3) ? left : right;
    // The left edge is applied last, so a submenu wider than the work area starts at its left
    // edge. The same holds for the top edge below.
    x = std::max(p.work.x(), std::min(x, work_right - s.width()));
    double y = p.form.y() + p.panel.y() + p.entry.y();
    if (y + s.height() > work_bottom)
        y = work_bottom - s.height() - 1; // one unit above the band
    y = std::max(y, p.work.y());
    // The result may be negative, to the left of or above the form; fit_to_panels then enlarges
    // the form.
    return {x - p.form.x(), y - p.form.y()};
}

} // namespace frontend
