// The main window's own frame: moving by the drag band, the eight resize
// handles, maximise and restore, the title buttons, the relayout after a size
// change with the output row, and the two steps.
#include "frontend/main/umain.h"

#include "frontend/main/ulangstrings.h"
#include "frontend/main/upopupmain.h"
#include "platform/ui/flow_layout.h"
#include "platform/ui/ui.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace frontend {

namespace {

// Gives the frameless window its behaviour: mouse events from the panel, the step panel, the
// shadow and the handles come through eventFilter and run either a move or a resize. A press
// stores the starting point, moves compute the new geometry from it, and the release clears the
// state. If the window system agrees to carry out the move or resize itself, moveEvent and
// resizeEvent follow along instead. Changes of size lead to a relayout of the bottom bar, and
// show_step() switches between the two step areas.
const QColor kTabActive = ui::argb(0xFFFFFFFFu);
const QColor kTabInactive = ui::argb(0xFFEDEFF1u);
const QColor kTabHover = ui::argb(0xFFF7F8F9u);

constexpr int kDragBand = 150;     // the drag band: this far below the panel's top
// Two presses on the panel less than this far apart count as a double press.
constexpr int kDoublePressMs = 300;
constexpr int kShadow = 15;        // the shadow is this much larger on every side
constexpr int kFolderMin = 259;    // the output-folder button's smallest width
constexpr int kRowReserve = 100;   // kept free at the end of the output row

int round_int(double v) { return static_cast<int>(std::lround(v)); }

// Translates a handle's zone into the edges Qt expects for a system resize. Zone 8 takes the
// default, so callers check the range first.
Qt::Edges edges_of(int zone)
{
    switch (zone) {
    case 1: return Qt::TopEdge | Qt::LeftEdge;
    case 2: return Qt::TopEdge;
    case 3: return Qt::TopEdge | Qt::RightEdge;
    case 4: return Qt::RightEdge;
    case 5: return Qt::BottomEdge | Qt::RightEdge;
    case 6: return Qt::BottomEdge;
    case 7: return Qt::BottomEdge | Qt::LeftEdge;
    default: return Qt::LeftEdge;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Frame geometry

void TfMain::to_new_animate_pos(double x, double y, double h, double w)
{
    // Mind the parameter order: height comes before width. Resizing the panel also makes
    // eventFilter resize the shape and the header band.
    BackgroundPanel->setGeometry(round_int(x), round_int(y), round_int(w), round_int(h));
    update();
}

// The shadow and the handles are siblings of the panel and do not follow it by themselves, so this
// has to run after each change to the panel's geometry while they are shown.
void TfMain::place_frame_parts()
{
    const QRect p = BackgroundPanel->geometry();
    ShadowPanel->setGeometry(p.adjusted(-kShadow, -kShadow, kShadow, kShadow));
    // Corners 16 x 16 and edges 12 thick, straddling the panel's edges.
    const int c = 8, e = 6;
    // QRect::right() and bottom() name the last pixel inside, hence the + 1. For a panel at x = 12
    // and 726 wide, right() is 737, the true edge is 738, and the right handle covers 732 to 743.
    const QRect rects[8] = {
        {p.left() - c, p.top() - c, 2 * c, 2 * c},                   // 1 top-left
        {p.left() + c, p.top() - e, p.width() - 2 * c, 2 * e},       // 2 top
        {p.right() + 1 - c, p.top() - c, 2 * c, 2 * c},              // 3 top-right
        {p.right() + 1 - e, p.top() + c, 2 * e, p.height() - 2 * c}, // 4 right
        {p.right() + 1 - c, p.bottom() + 1 - c, 2 * c, 2 * c},       // 5 bottom-right
        {p.left() + c, p.bottom() + 1 - e, p.width() - 2 * c, 2 * e}, // 6 bottom
        {p.left() - c, p.bottom() + 1 - c, 2 * c, 2 * c},            // 7 bottom-left
        {p.left() - e, p.top() + c, 2 * e, p.height() - 2 * c},      // 8 left
    };
    for (TResizeHandle* h : handles) {
        // Looked up by zone, so the order of the handles array does not matter, but each zone must
        // lie between 1 and 8.
        h->setGeometry(rects[h->zone() - 1]);
        // Half of each handle lies over the panel, so it must be above the panel to get the mouse
        // there.
        h->raise();
    }
}

void TfMain::set_frame_parts_visible(bool on)
{
    ShadowPanel->setVisible(on);
    for (TResizeHandle* h : handles)
        h->setVisible(on);
}

// While this is off, mouse events pass through the two tabs, so a drag that starts or ends over
// one does not act on it. Both release handlers switch it on again.
void TfMain::set_tabs_hit_test(bool on)
{
    for (int step : {1, 2})
        StepPanel->tab(step)->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void TfMain::turn_logo(double degrees)
{
    // The remainder keeps its sign in C++, so -370 becomes -10, which is the same position.
    ImageLogo->setRotationAngle(round_int(degrees) % 360);
}

void TfMain::set_max_look(bool maximised_look)
{
    PanelMax->set_glyph(maximised_look ? TIconButton::Glyph::restore : TIconButton::Glyph::maximize);
    const QString hint = fLangStrings ? fLangStrings->text(maximised_look ? QStringLiteral("Label16")
                                                                          : QStringLiteral("Label18"))
                                      : QString();
    // With no language strings, or an empty one, the button keeps the hint it already has.
    if (!hint.isEmpty()) {
        PanelMax->setToolTip(hint);
        PanelMax->setAccessibleName(hint);
    }
}

void TfMain::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Until the frame is ready, only the base class handling and, if attached, FormResize() run.
    if (frame_ready_) {
        // The window system may size the window itself (its own resize, its
        // own maximise): the panel follows the form.
        const QRect want = maximized ? rect() : rect().adjusted(form_margin, form_margin, -form_margin, -form_margin);
        // If the panel already has the wanted geometry, there is nothing to place and the logo
        // must not turn again.
        if (BackgroundPanel->geometry() != want) {
            // Zones 3 to 5 are those on the right edge. Widening the panel by 10 pixels turns the
            // logo by -15 degrees, the same rate as in Rectangle_11MouseMove().
            if (system_resize_ && system_resize_zone_ >= 3 && system_resize_zone_ <= 5)
                turn_logo(ImageLogo->RotationAngle() - 1.5 * (want.width() - BackgroundPanel->width()));
            BackgroundPanel->setGeometry(want);
            place_frame_parts();
        }
    }
    // PanelMaxClick() clears this flag while it changes the geometry and then calls FormResize()
    // itself.
    if (resize_attached_)
        FormResize(this);
}

void TfMain::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    if (system_drag_) {
        // During a system move the window's own displacement stands in for the pointer's: 40
        // pixels to the right of form_l turns the logo by -60 degrees. The first move without the
        // left button held ends the tracking.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            turn_logo(ImageLogoRotationAngle - 1.5 * (x() - form_l));
        else
            system_drag_ = false;
    }
}

// ---------------------------------------------------------------------------
// Moving

void TfMain::BackgroundPanel1MouseDown(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    mouse_move_after_down = false;
    const QPointF g = e->globalPosition();
    // Both sides are screen coordinates: the window's y plus the panel's offset gives the panel's
    // top on the screen.
    const bool in_band = g.y() < y() + BackgroundPanel->y() + kDragBand;
    const qint64 t = now_ms();
    // A second press inside the band maximises or restores; below the band it is swallowed. The
    // time is measured from the first press, since this branch leaves double_click unchanged.
    if (t - double_click < kDoublePressMs) {
        if (in_band) {
            form_move = false;
            PanelMaxClick();
        }
        return;
    }
    double_click = t;
    pos_x = pos_y = -1;
    // Does what the Escape shortcut does, on each first press, whether inside the band or below
    // it.
    Action1Execute(nullptr);
    if (in_band) {
        pos_x = g.x();
        pos_y = g.y();
        // For a move, form_l and form_t hold the window's position on the screen. FormMouseDown()
        // uses the same fields for the panel's position inside the window, so the two gestures
        // must not be mixed.
        form_l = x();
        form_t = y();
        started_window_drag = false;
        system_drag_ = false;
        // Later turns are computed from this starting angle, so rounding does not build up during
        // the drag.
        ImageLogoRotationAngle = ImageLogo->RotationAngle();
        form_move = true;
    }
}

void TfMain::BackgroundPanel1MouseMove(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !form_move)
        return;
    mouse_move_after_down = true;
    const QPointF g = e->globalPosition();
    if (!maximized) {
        set_tabs_hit_test(false);
        // The window system is asked once per press. If it declines, this and the following events
        // move the window by hand.
        if (!started_window_drag) {
            started_window_drag = true;
            // Where the window system moves windows itself (Wayland allows
            // nothing else), it is asked to; the logo follows the moves.
            if (use_system_moves && windowHandle() && windowHandle()->startSystemMove()) {
                system_drag_ = true;
                return;
            }
        }
        if (system_drag_)
            return;
        // Computed from the press, not from the previous event: with the window at 100 and the
        // press at 500, a pointer at 530 puts the window at 130.
        move(round_int(form_l + g.x() - pos_x), round_int(form_t + g.y() - pos_y));
        turn_logo(ImageLogoRotationAngle - 1.5 * (g.x() - pos_x));
        return;
    }
    // A movement of up to one pixel does not count as a drag, so a slightly shaky click leaves the
    // window maximised.
    if (std::fabs(g.x() - pos_x) <= 1 && std::fabs(g.y() - pos_y) <= 1)
        return;
    // A drag that starts maximised restores the window under the pointer, which
    // keeps its relative place along the width.
    const double px = BackgroundPanel->mapFromGlobal(g).x();
    // With a maximised panel 1920 wide at x = 0, the pointer at 960 and a restored width of 800,
    // left is 960 - 400 = 560, and the pointer is still at the middle of the panel.
    const int left = round_int(x() + px - px * r_form_w / BackgroundPanel->width());
    // Cleared before setGeometry(), because resizeEvent() uses the flag to decide whether the
    // panel gets margins.
    maximized = false;
    setMinimumSize(_min_width_ + form_margins, _min_height_ + form_margins);
    setGeometry(left, y(), r_form_w + form_margins, r_form_h + form_margins);
    to_new_animate_pos(form_margin, form_margin, r_form_h, r_form_w);
    // The next move event takes the ordinary path above, which needs the restored window's
    // position as its start.
    form_l = x();
    form_t = y();
    place_frame_parts();
    set_frame_parts_visible(true);
    set_max_look(false);
}

void TfMain::BackgroundPanel1MouseUp(QMouseEvent* e)
{
    form_move = false;
    form_resize = false;
    set_tabs_hit_test(true);
    files_select = false;
    shift_down = ctrl_down = mouse_down = false;
    // The rest of the clean-up is shared with the end of a resize: tips, selection rectangles,
    // focus and press positions.
    FormMouseUp(e);
}

// ---------------------------------------------------------------------------
// Resizing

void TfMain::FormMouseDown(QMouseEvent* e)
{
    pos_x1 = pos_y1 = -1;
    // No zone has been recorded until a handle is entered, so a press on the shadow before that
    // starts nothing.
    if (r_t.isEmpty() || e->button() != Qt::LeftButton)
        return;
    const QPointF g = e->globalPosition();
    pos_x1 = g.x();
    pos_y1 = g.y();
    const QRect p = BackgroundPanel->geometry();
    form_w = p.width();
    form_h = p.height();
    // This is the panel's rectangle relative to the window, unlike the screen position stored for
    // a move.
    form_l = p.x();
    form_t = p.y();
    form_resize = true;
    set_tabs_hit_test(false);
    // The zone is copied for the whole gesture, so passing over another handle, which changes r_t,
    // does not switch the edge being dragged.
    r_t1 = r_t;
    system_resize_ = false;
    started_window_drag = false;
}

void TfMain::Rectangle_11MouseMove(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !form_resize)
        return;
    maximized = false;
    set_max_look(false);
    bool ok = false;
    const int zone = r_t1.toInt(&ok);
    // The zone is stored as text, so it is checked before it selects an edge.
    if (!ok || zone < 1 || zone > 8)
        return;
    if (!started_window_drag) {
        started_window_drag = true;
        // Once the system has accepted, later mouse moves are ignored here and resizeEvent() fits
        // the panel to the window.
        if (use_system_moves && windowHandle() && windowHandle()->startSystemResize(edges_of(zone))) {
            system_resize_ = true;
            system_resize_zone_ = zone;
            return;
        }
    }
    if (system_resize_)
        return;
    const QPointF g = e->globalPosition();
    const double dx = std::round(g.x() - pos_x1);
    const double dy = std::round(g.y() - pos_y1);
    // Starts from the rectangle at the press. Dragging a left or top edge moves the origin and
    // takes the same amount off the size: in zone 1, dx = 10 and dy = 5 give x + 10, y + 5, w - 10
    // and h - 5.
    double x = form_l, y = form_t, w = form_w, h = form_h;
    switch (zone) {
    case 1: x += dx; y += dy; w -= dx; h -= dy; break;
    case 2: y += g.y() - pos_y1; h -= g.y() - pos_y1; break;
    case 3: y += dy; w += dx; h -= dy; break;
    case 4: w += dx; break;
    case 5: w += dx; h += dy; break;
    case 6: h += dy; break;
    case 7: x += dx; w -= dx; h += dy; break;
    case 8: x += dx; w -= dx; break;
    }
    // Below the smallest size the opposite edges stay where they are.
    const QRect cur = BackgroundPanel->geometry();
    // For the top zones y is recomputed as well. If the minimum were 400, a panel now at y = 12
    // and 410 high would get y = 22, which leaves its bottom at 422.
    if (h <= _min_height_) {
        h = _min_height_;
        if (zone <= 3)
            y = cur.y() + cur.height() - _min_height_;
    }
    if (w <= _min_width_) {
        w = _min_width_;
        if (zone == 8 || zone == 1 || zone == 7)
            x = cur.x() + cur.width() - _min_width_;
    }
    // Compared with the width before this event, because the panel gets its new geometry only
    // further down.
    if (zone >= 3 && zone <= 5)
        turn_logo(ImageLogo->RotationAngle() - 1.5 * (w - cur.width()));
    // The panel stays at (12, 12): the form moves instead.
    int left = this->x(), top = this->y();
    // The start value is shifted together with the window, or the next event would move it again.
    // Dragging the left edge by -30 from x = 12 gives x = -18: the window moves by -30 and form_l
    // becomes 42. The next event with the same dx then gives 42 - 30 = 12 and no further shift.
    if (round_int(x) != form_margin) {
        left += round_int(x) - form_margin;
        form_l += form_margin - round_int(x);
        x = form_margin;
    }
    if (round_int(y) != form_margin) {
        top += round_int(y) - form_margin;
        form_t += form_margin - round_int(y);
        y = form_margin;
    }
    new_x = x;
    new_y = y;
    new_w = w;
    new_h = h;
    // x and y already contain the left and top margins, so only the right and bottom ones are
    // added.
    setGeometry(left, top, round_int(x + w) + form_margin, round_int(y + h) + form_margin);
    to_new_animate_pos(x, y, h, w);
    place_frame_parts();
}

// Ends each kind of gesture and ignores its argument. BackgroundPanel1MouseUp() calls it as well,
// so whatever is reset here applies to moves and resizes alike.
void TfMain::FormMouseUp(QMouseEvent*)
{
    if (PanelTips)
        hide_tips();
    if (Rectangle1) {
        Rectangle1->hide();
        Rectangle2->hide();
    }
    if (QWidget* f = focusWidget())
        f->clearFocus();
    pos_x = pos_y = pos_x1 = pos_y1 = -1;
    form_move = false;
    // Only the gesture's copy is cleared. r_t stays, because the pointer may still be on the
    // handle and can start another resize without entering it again.
    r_t1.clear();
    form_resize = false;
    set_tabs_hit_test(true);
    files_select = false;
    shift_down = ctrl_down = mouse_down = false;
    system_resize_ = false;
}

void TfMain::mousePressEvent(QMouseEvent* e) { FormMouseDown(e); }

void TfMain::mouseMoveEvent(QMouseEvent* e) { Rectangle_11MouseMove(e); }

void TfMain::mouseReleaseEvent(QMouseEvent* e) { FormMouseUp(e); }

// Offers each event to list_event() first. After that, mouse events are split by source: the panel
// and the step panel move the window, the shadow and the handles resize it.
bool TfMain::eventFilter(QObject* watched, QEvent* e)
{
    if (list_event(watched, e))
        return true;
    const bool band = watched == BackgroundPanel || watched == StepPanel;
    const bool edge = watched == ShadowPanel || qobject_cast<TResizeHandle*>(watched);
    if (band || edge) {
        using Handler = void (TfMain::*)(QMouseEvent*);
        Handler handler = nullptr;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: // a quick second press is a press to the frame
            handler = band ? &TfMain::BackgroundPanel1MouseDown : &TfMain::FormMouseDown;
            break;
        case QEvent::MouseMove:
            handler = band ? &TfMain::BackgroundPanel1MouseMove : &TfMain::Rectangle_11MouseMove;
            break;
        case QEvent::MouseButtonRelease:
            handler = band ? &TfMain::BackgroundPanel1MouseUp : &TfMain::FormMouseUp;
            break;
        default:
            break;
        }
        // A handled event stops here. If it went on and the widget ignored it, Qt would pass it to
        // the parent window, whose own mouse methods would run the resize handlers too.
        if (handler) {
            (this->*handler)(static_cast<QMouseEvent*>(e));
            return true;
        }
    }
    switch (e->type()) {
    case QEvent::Resize:
        if (watched == BackgroundPanel) {
            PanelShape->setGeometry(BackgroundPanel->rect());
            // The band starts at y = 1 and ends at the step panel's lower edge: a step panel at y
            // = 41 and 50 high gives a height of 90, which ends at 91.
            header_band_->setGeometry(1, 1, BackgroundPanel->width() - 2, StepPanel->y() + StepPanel->height() - 1);
        } else if (watched == Rect2) {
            set_save_to_size();
        } else if (watched == ActionsRect) {
            fit_preview_switch();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Title buttons

void TfMain::PanelMaxClick()
{
    // Maximising is done with the window's own geometry and the maximized flag, not with Qt's
    // window state. In both directions the flag is set before the geometry, because resizeEvent()
    // reads it.
    if (maximized) {
        maximized = false;
        // The restore rectangle is in screen pixels already.
        setMinimumSize(_min_width_ + form_margins, _min_height_ + form_margins);
        // The saved rectangle is the panel's, so the margins are added back: a panel at 112 and
        // 726 wide, with margins of 12, gives a window at 100 and 750 wide.
        setGeometry(r_form_l - form_margin, r_form_t - form_margin, r_form_w + form_margins, r_form_h + form_margins);
        to_new_animate_pos(form_margin, form_margin, r_form_h, r_form_w);
        place_frame_parts();
        set_frame_parts_visible(true);
        set_max_look(false);
    } else {
        const QRect panel = BackgroundPanel->geometry();
        // Saved before anything changes; a drag that restores the window uses this size as well.
        r_form_w = panel.width();
        r_form_h = panel.height();
        r_form_l = x() + panel.x();
        r_form_t = y() + panel.y();
        const QRect work = work_area();
        set_frame_parts_visible(false);
        maximized = true;
        resize_attached_ = false;
        // The normal minimum includes the margins and could be larger than a small work area, so
        // it is lifted while maximised.
        setMinimumSize(0, 0);
        // One pixel short of the work area, so that a hidden taskbar can still show.
        setGeometry(work.x(), work.y(), work.width(), work.height() - 1);
        to_new_animate_pos(0, 0, work.height() - 1, work.width());
        resize_attached_ = true;
        FormResize(this);
        set_max_look(true);
    }
    ImageLogo->setRotationAngle(0);
}

void TfMain::PanelMinClick() { showMinimized(); }

void TfMain::PanelCloseClick() { close(); }

void TfMain::PanelCloseMouseEnter() { PanelClose->set_colours(ui::argb(0xFFFF0000u), Qt::white); }

void TfMain::PanelCloseMouseLeave() { PanelClose->set_colours(ui::argb(0xFFEDEFF1u), Qt::black); }

void TfMain::PanelMenuClick()
{
    if (QWidget* f = focusWidget())
        f->clearFocus();
    QPointer<QWidget>& fPopupMain = popup_form(kClosePopupMain);
    if (!fPopupMain)
        fPopupMain = popup_main_factory ? popup_main_factory(*this) : new TfPopupMain(this);
    // A popup_main_factory may return nothing, in which case no menu opens.
    if (!fPopupMain)
        return;
    QWidget* menu = fPopupMain->findChild<QWidget*>(QStringLiteral("MainMenu"));
    if (!menu)
        return;
    fPopupMain->resize(fPopupMain->width(), 2000);
    // The popup is made 2000 pixels high with the menu at its middle: a menu 400 high sits at y =
    // 800, with as much free room above it as below.
    menu->move(menu->x(), (2000 - menu->height()) / 2);
    const QPoint at = PanelMenu->mapTo(this, QPoint(0, 0));
    const double right = (at.x() + PanelMenu->width() + 3) * win7_scale;
    const double top = (at.y() + PanelMenu->height() + 5) * win7_scale;
    // Subtracting the menu's offset inside the popup puts the menu itself, not the popup, under
    // the button, with its right edge 3 pixels beyond the button's before scaling.
    fPopupMain->move(round_int(x() + right - (menu->x() + menu->width())), round_int(y() + top - menu->y()));
    // Called by name, like the properties set below, since a factory may supply a popup that is
    // not a TfPopupMain.
    ui::invoke_if_present(fPopupMain, "close_menus");
    menu->show();
    fPopupMain->setProperty("selected_ind", -1);
    fPopupMain->setProperty("menu_ind", 0);
    fPopupMain->show();
}

// ---------------------------------------------------------------------------
// Relayout

void TfMain::FormResize(QObject* sender)
{
    // Stopping the timer first lets a new resize replace a pass that is still pending. Only a call
    // with a sender starts it again; TimerResizeTimer() passes nullptr, which ends the chain.
    TimerResize->set_enabled(false);
    set_save_to_size();
    // A platform resize is followed by one more pass once the sizes settle.
    if (sender)
        TimerResize->set_enabled(true);
}

void TfMain::TimerResizeTimer()
{
    TimerResize->set_enabled(false);
    FormResize(nullptr);
}

void TfMain::place_bottom_bar()
{
    const int h = Rect2->height();
    // Works from right to left. In a bar 800 wide, "Convert" goes to 800 - 16 - 118 = 666, and the
    // two 36-pixel buttons go to 622 and 578.
    int x = Rect2->width() - 16 - ButtonConvert->width();
    ButtonConvert->move(x, (h - ButtonConvert->height()) / 2);
    for (TIconButton* b : {Rectangle69, btnShowTips}) {
        // isHidden() is true only for a widget hidden itself, so the buttons also get their places
        // while the window is not yet shown.
        if (b->isHidden())
            continue;
        x -= 8 + b->width();
        b->move(x, (h - b->height()) / 2);
    }
    // The row reaches under the buttons by what its sizing keeps free at its end.
    FlowLayout1->setGeometry(16, (h - 40) / 2, std::max(0, x - 12 - 16 + kRowReserve), 40);
    // The row overlaps the buttons by up to kRowReserve pixels, so they are raised to stay visible
    // and clickable.
    for (QWidget* w : std::initializer_list<QWidget*>{btnShowTips, Rectangle69, ButtonConvert})
        w->raise();
}

// Shares the width of the output row. The labels first get their full widths, the folder button
// takes what remains, and if that is less than kFolderMin the labels give up the difference.
void TfMain::set_save_to_size()
{
    if (loading_app)
        return;
    place_bottom_bar();
    Label1->setToolTip(Label1->text());
    Label20->setToolTip(Label20->text());
    // Copied on each pass, so a text changed by a new language is measured as it is now.
    Label5->setText(Label1->text());
    Label6->setText(Label20->text());
    Label5->adjustSize();
    Label6->adjustSize();
    Label1->setFixedWidth(Label5->width());
    Label20->setFixedWidth(Label6->width());
    // The row is laid out here because the next step reads the right edge of "to", which must
    // already reflect the full label widths.
    FlowLayout1Flow->setGeometry(FlowLayout1->rect());

    // What is left for the folder button after "to" and one gap, without the part of the row that
    // lies under the buttons.
    double m = FlowLayout1->width() - kRowReserve - (Label20->geometry().right() + 1 + FlowLayout1Flow->horizontal_gap());
    double r = 0;
    if (m < kFolderMin) {
        r = kFolderMin - m;
        m = kFolderMin;
    }
    Panel4->setFixedWidth(round_int(m));
    if (r > 0) {
        // "to" gives a third of the shortfall (down to 13), "Save as" the rest.
        double t = Label20->width() - r / 3;
        double u = 0;
        if (t <= 13) {
            t = 13;
            u = Label1->width() - r;
        } else {
            u = Label1->width() - 2 * r / 3;
        }
        // "Save as" may be narrower than its share of the shortfall, so the width stops at 0.
        Label1->setFixedWidth(std::max(0, round_int(u)));
        Label20->setFixedWidth(round_int(t));
    }
    // A second pass, now with the final widths of the labels and the folder button.
    FlowLayout1Flow->setGeometry(FlowLayout1->rect());
    // A label shows its full text as a hint only when it was cut.
    if (Label1->width() >= Label5->width())
        Label1->setToolTip(QString());
    if (Label20->width() >= Label6->width())
        Label20->setToolTip(QString());
}

void TfMain::fit_preview_switch()
{
    Label3->setText(CheckBox1->text());
    Label3->adjustSize();
    // The check box gets the width of its text plus 25 pixels for the box beside it.
    const int w = Label3->width() + 25;
    TrackBar2->move(ActionsRect->width() - 16 - TrackBar2->width(), 12);
    CheckBox1->setGeometry(TrackBar2->x() - w - 15, 10, w, CheckBox1->sizeHint().height());
    // "Previous image" and "Next image" under the preview.
    const int bw = std::max(Prev11->sizeHint().width(), Next11->sizeHint().width());
    const int by = ActionsRect->height() - Prev11->sizeHint().height() - 10;
    Prev11->setGeometry(ActionsRect->width() / 2 - bw - 4, by, bw, Prev11->sizeHint().height());
    Next11->setGeometry(ActionsRect->width() / 2 + 4, by, bw, Next11->sizeHint().height());
    update();
}

// ---------------------------------------------------------------------------
// Steps

void TfMain::show_step(int step_num)
{
    // Any number other than 2 means step 1, so 3 - step is always the other tab.
    const int step = step_num == 2 ? 2 : 1;
    TStepTab* active = StepPanel->tab(step);
    TStepTab* other = StepPanel->tab(3 - step);
    active->set_fill(kTabActive);
    other->set_fill(kTabInactive);
    active->raise();
    QWidget* show = step == 1 ? FilesRect : ActionsRect;
    QWidget* hide = step == 1 ? ActionsRect : FilesRect;
    // The second step works on one selected file. With no selection, or an index past the end of
    // the list, the first file is chosen; an empty list leaves the index alone.
    if (step == 2 && files->count() > 0 && (selected_index == -1 || selected_index >= files->count())) {
        selected_index = 0;
        restart_read_pages();
    }
    // Hiding first means that the two areas, which share a grid cell, are never visible together.
    hide->hide();
    show->show();
    // Comes after show(), because a hidden widget cannot hold the focus.
    show->setFocus();
    current_step = step;
    if (step == 1) {
        key_actions_on();
    } else {
        key_actions_off();
        update_prev_next();
    }
}

// A shape that is neither tab changes no step, but the file actions are still updated.
void TfMain::StepPanelClick(QObject* shape)
{
    if (shape == StepPanel->tab(1))
        show_step(1);
    else if (shape == StepPanel->tab(2))
        show_step(2);
    update_files_actions();
}

void TfMain::StepPanelMouseEnter(QObject* shape)
{
    for (int step : {1, 2})
        if (shape == StepPanel->tab(step) && step != current_step)
            StepPanel->tab(step)->set_fill(kTabHover);
}

// The current tab is left out because show_step() has already given it the active colour.
// Otherwise, moving the pointer off a tab just clicked would paint it as inactive.
void TfMain::StepPanelMouseLeave(QObject* shape)
{
    for (int step : {1, 2})
        if (shape == StepPanel->tab(step) && step != current_step)
            StepPanel->tab(step)->set_fill(kTabInactive);
}

} // namespace frontend
