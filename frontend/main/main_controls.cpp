/*
 * Draws a window's small controls with QPainter and child widgets. The setters keep a colour,
 * glyph, angle or count, and the paint handlers turn that state, together with Qt's hover,
 * pressed, enabled and focus state, into pixels. The format button and the tabs leave their text
 * to child labels, so their own painting covers only what lies behind or around it. The width of a
 * tab follows from its title and badge, but only TStepPanel::fit_tabs works it out, so it has to
 * run again after either of them changes.
 */
#include "frontend/main/main_controls.h"

#include "platform/ui/ui.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace frontend {

namespace {

const QColor kFocus(0x2F, 0x6F, 0xDB);

void draw_focus_ring(QPainter& p, const QRectF& r, qreal radius)
{
    p.setPen(QPen(kFocus, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
}

// A path with rounded top corners only, as tabs and the title band have.
QPainterPath top_rounded(const QRectF& r, qreal radius)
{
    // Runs clockwise from the bottom left. The bottom corners stay square so that the shape sits
    // flush on what lies below it; each top curve uses the rectangle's own corner as its control
    // point.
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

// Walks round the centre in 16 steps of 22.5 degrees: even steps lie at the full radius and form
// the teeth, odd ones at 0.72 of it and form the gaps. Each step spans 11.25 degrees to either
// side of its angle, so one step ends at the angle where the next begins and the flanks of the
// teeth are radial. With radius 8 the gaps lie at 5.76.
void draw_gear(QPainter& p, const QPointF& c, qreal radius, const QColor& colour)
{
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a = M_PI * i / teeth;
        const double r = (i % 2 == 0) ? radius : radius * 0.72;
        const double a1 = a - M_PI / teeth / 2, a2 = a + M_PI / teeth / 2;
        const QPointF p1(c.x() + r * std::cos(a1), c.y() + r * std::sin(a1));
        const QPointF p2(c.x() + r * std::cos(a2), c.y() + r * std::sin(a2));
        if (i == 0)
            gear.moveTo(p1);
        else
            gear.lineTo(p1);
        gear.lineTo(p2);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, radius * 0.32, radius * 0.32);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The hole is cut out of the path rather than painted over, so whatever background the button
    // has shows through it.
    p.drawPath(gear.subtracted(hole));
}

} // namespace

// ---------------------------------------------------------------------------

TLogo::TLogo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ImageLogo"));
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents); // presses go to the drag band
}

void TLogo::setRotationAngle(double degrees)
{
    angle_ = degrees;
    update();
}

void TLogo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin goes to the centre before the rotation; otherwise the logo would swing round its
    // top-left corner.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(angle_);
    // The pixel taken off leaves room for the smoothed edge: at 26 by 26 the radius is 12.
    const qreal r = std::min(width(), height()) / 2.0 - 1;
    static const QColor petals[4] = {QColor(0xF6, 0xA5, 0x11), QColor(0x2F, 0x80, 0xED), QColor(0x27, 0xAE, 0x60),
                                     QColor(0xEB, 0x57, 0x57)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(petals[i]);
        // drawPie counts in sixteenths of a degree, so a quarter is 90 * 16 = 1440 and the petals
        // start at 0, 1440, 2880 and 4320.
        p.drawPie(QRectF(-r, -r, 2 * r, 2 * r), i * 90 * 16, 90 * 16);
    }
    // Comes last because it has to cover the tips of the four petals, which turns the disc into a
    // ring.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), r * 0.42, r * 0.42);
}

// ---------------------------------------------------------------------------

TIconButton::TIconButton(QWidget* parent, const QString& name, Glyph glyph, const QString& hint, QSize size)
    : QAbstractButton(parent), glyph_(glyph), size_(size)
{
    setObjectName(name);
    setToolTip(hint);
    // The button has no text of its own, so the hint also serves as the name that assistive tools
    // read out.
    setAccessibleName(hint);
    setFixedSize(size);
    // As a tool button: reached by Tab, not focused by a click.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
}

void TIconButton::set_glyph(Glyph g)
{
    glyph_ = g;
    update();
}

void TIconButton::set_colours(const QColor& back, const QColor& lines)
{
    back_ = back;
    lines_ = lines;
    update();
}

void TIconButton::enterEvent(QEnterEvent*)
{
    hover_ = true;
    update();
    // Sent after the state is updated, so a slot that paints its own hover look finds the button
    // already marked as hovered.
    emit entered();
}

void TIconButton::leaveEvent(QEvent*)
{
    hover_ = false;
    update();
    emit left();
}

void TIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QColor back = back_;
    // A visible background is darkened, more while pressed than while hovered. Darkening a fully
    // transparent colour would leave it invisible, so that case uses a thin black veil instead,
    // with alpha 40 when pressed and 22 when hovered.
    if (hover_shade_ && (hover_ || isDown()))
        back = back.alpha() ? back.darker(isDown() ? 115 : 107) : QColor(0, 0, 0, isDown() ? 40 : 22);
    // With alpha 0 nothing is filled and the parent shows through.
    if (back.alpha()) {
        QPainterPath shape;
        if (corner_ > 0) {
            // Only the top-right corner follows the panel's rounded corner.
            shape.moveTo(r.topLeft());
            shape.lineTo(r.right() - corner_, r.top());
            shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + corner_));
            shape.lineTo(r.bottomRight());
            shape.lineTo(r.bottomLeft());
            shape.closeSubpath();
        } else {
            shape.addRect(r);
        }
        p.fillPath(shape, back);
    }
    QColor lines = isEnabled() ? lines_ : QColor(0xA0, 0xA4, 0xAA);
    p.setPen(QPen(lines, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const qreal s = 5; // half the glyph's size
    switch (glyph_) {
    case Glyph::menu:
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(c.x() - 7, c.y() + i * 5), QPointF(c.x() + 7, c.y() + i * 5));
        break;
    case Glyph::minimize:
        p.drawLine(QPointF(c.x() - s, c.y()), QPointF(c.x() + s, c.y()));
        break;
    case Glyph::maximize:
        p.drawRect(QRectF(c.x() - s, c.y() - s, 2 * s, 2 * s));
        break;
    case Glyph::restore:
        // The front square sits 2 lower and ends 2 short on the right. The polyline then adds only
        // the part of the rear square that would stick out behind it, from (-3, -3) over the top
        // right corner to (3, 3) around the centre.
        p.drawRect(QRectF(c.x() - s, c.y() - s + 2, 2 * s - 2, 2 * s - 2));
        p.drawPolyline(QPolygonF({QPointF(c.x() - s + 2, c.y() - s + 2), QPointF(c.x() - s + 2, c.y() - s),
                                  QPointF(c.x() + s, c.y() - s), QPointF(c.x() + s, c.y() + s - 2),
                                  QPointF(c.x() + s - 2, c.y() + s - 2)}));
        break;
    case Glyph::close:
        p.drawLine(QPointF(c.x() - s, c.y() - s), QPointF(c.x() + s, c.y() + s));
        p.drawLine(QPointF(c.x() - s, c.y() + s), QPointF(c.x() + s, c.y() - s));
        break;
    case Glyph::gear:
        draw_gear(p, c, 8, lines);
        break;
    case Glyph::sliders:
        for (int i = -1; i <= 1; ++i) {
            const qreal y = c.y() + i * 5;
            p.drawLine(QPointF(c.x() - 8, y), QPointF(c.x() + 8, y));
            // The knob is filled so that the line does not run through it. It takes the resting
            // background, or a light grey when that is transparent; the knobs shift by -4, 0 and 4
            // from top to bottom.
            p.setBrush(back_.alpha() ? back_ : QColor(0xF7, 0xF8, 0xF9));
            p.drawEllipse(QPointF(c.x() + i * 4, y), 2.2, 2.2);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case Glyph::tips:
        p.drawEllipse(c, 7.5, 7.5);
        p.drawLine(QPointF(c.x(), c.y() - 1), QPointF(c.x(), c.y() + 4));
        p.drawPoint(QPointF(c.x(), c.y() - 4));
        break;
    }
    // Drawn after the glyph so that the ring stays on top; it sets its own pen and brush, whatever
    // the glyph left behind.
    if (hasFocus())
        draw_focus_ring(p, r, 4);
}

// ---------------------------------------------------------------------------

TFormatButton::TFormatButton(QWidget* parent, const QString& name) : QAbstractButton(parent)
{
    setObjectName(name);
    setToolTip(QStringLiteral("Output format"));
    setAccessibleName(QStringLiteral("Output format"));
    setCursor(Qt::PointingHandCursor);
    shape_ = new ui::Shape(this, QStringLiteral("Rectangle11"));
    shape_->set_radius(6, 6);
    // Created after the shape on purpose: later siblings stack above earlier ones, so the text
    // lies on the coloured shape.
    text_ = new QLabel(this);
    ui::mark_style_element(text_, QStringLiteral("Text1"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    text_->setForegroundRole(QPalette::WindowText); // not the button's role it would inherit
    QFont f = text_->font();
    f.setBold(true);
    text_->setFont(f);
    setFixedSize(sizeHint());
}

QSize TFormatButton::sizeHint() const { return {88, 36}; }

// Chooses the text colour from the weighted brightness of the fill, on a scale from 0 to 1. Pure
// yellow gives 0.299 + 0.587 = 0.886, above 0.8, and gets dark text; pure green gives 0.587 and
// gets white. Callers should change the fill through this method, since setting it on the shape
// alone would leave the text colour behind.
void TFormatButton::set_colour(const QColor& c)
{
    shape_->set_fill(c);
    // White text on the formats' colours; dark text on the neutral one.
    const bool light = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() > 0.8;
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, light ? QColor(0x20, 0x22, 0x25) : Qt::white);
    text_->setPalette(pal);
}

void TFormatButton::resizeEvent(QResizeEvent*)
{
    // The focus ring goes round the shape, in the free edge.
    shape_->setGeometry(rect().adjusted(3, 3, -3, -3));
    text_->setGeometry(rect());
}

void TFormatButton::paintEvent(QPaintEvent*)
{
    // The shape and the text are children and paint themselves.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring covers the outer 2 pixels and the shape starts 3 pixels in, so the two do not touch
    // although the child is painted over its parent.
    draw_focus_ring(p, QRectF(rect()), 8);
}

// ---------------------------------------------------------------------------

TFolderButton::TFolderButton(QWidget* parent, const QString& name) : QAbstractButton(parent)
{
    setObjectName(name);
    setToolTip(QStringLiteral("Output folder"));
    setAccessibleName(QStringLiteral("Output folder"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
}

void TFolderButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the border, 1 wide, exactly on whole pixels; without it the
    // smoothing would blur it over two.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(underMouse() ? QColor(0x9A, 0xA0, 0xA8) : QColor(0xC9, 0xCD, 0xD2), 1));
    p.setBrush(isDown() ? QColor(0xEE, 0xF0, 0xF2) : Qt::white);
    p.drawRoundedRect(r, 6, 6);
    // The folder sign.
    const QRectF icon(10, height() / 2.0 - 6, 18, 13);
    QPainterPath folder;
    folder.moveTo(icon.left(), icon.top() + 2);
    folder.lineTo(icon.left() + 6, icon.top() + 2);
    folder.lineTo(icon.left() + 8, icon.top() + 4);
    folder.lineTo(icon.right(), icon.top() + 4);
    folder.lineTo(icon.right(), icon.bottom());
    folder.lineTo(icon.left(), icon.bottom());
    folder.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xC0, 0x4C));
    p.drawPath(folder);
    const int text_left = 36;
    // The text starts to the right of the folder sign, which ends at 28, and keeps 10 free at the
    // right edge: a width of 259 leaves 213 for it.
    const QRect text_rect(text_left, 0, width() - text_left - 10, height());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // Cutting in the middle keeps both the start of the path and its last folder readable.
    p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text(), Qt::ElideMiddle, text_rect.width()));
    if (hasFocus())
        draw_focus_ring(p, QRectF(rect()), 6);
}

// ---------------------------------------------------------------------------

TResizeHandle::TResizeHandle(QWidget* parent, const QString& name, int zone, Qt::CursorShape cursor)
    : QWidget(parent), zone_(zone)
{
    setObjectName(name);
    setCursor(cursor);
    // Keeps Qt from filling the handle before painting. With no paint handler either, the handle
    // stays invisible and still receives the mouse.
    setAttribute(Qt::WA_NoSystemBackground);
}

void TResizeHandle::enterEvent(QEnterEvent*) { emit entered(zone_); }

// ---------------------------------------------------------------------------

TStepTab::TStepTab(QWidget* parent, const QString& name, const QString& text_name, const QString& badge_name,
                   const QString& badge_text_name)
    : QAbstractButton(parent), fill_(0xED, 0xEF, 0xF1)
{
    ui::mark_style_element(this, name);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    text_ = new QLabel(this);
    ui::mark_style_element(text_, text_name);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_ = new ui::Shape(this, badge_name);
    badge_->set_fill(QColor(0x2F, 0x6F, 0xDB));
    badge_->set_radius(8, 8);
    badge_->resize(16, 16);
    // Stays hidden until set_badge gets a positive count.
    badge_->hide();
    // A child of the badge, not of the tab, so it is shown, hidden and moved together with it.
    badge_text_ = new QLabel(badge_);
    ui::mark_style_element(badge_text_, badge_text_name);
    badge_text_->setAlignment(Qt::AlignCenter);
    QFont f = badge_text_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.8);
    badge_text_->setFont(f);
    QPalette pal = badge_text_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    badge_text_->setPalette(pal);
}

// Zero and negative counts hide the badge and leave its old text in place. Otherwise the badge
// grows with the number: text 5 wide stays at the minimum of 16, text 18 wide gives 28. The tab
// itself keeps its width here; TStepPanel::fit_tabs makes the room.
void TStepTab::set_badge(int count)
{
    badge_->setVisible(count > 0);
    if (count <= 0)
        return;
    badge_text_->setText(QString::number(count));
    const int w = std::max(16, badge_text_->fontMetrics().horizontalAdvance(badge_text_->text()) + 10);
    badge_->resize(w, 16);
    badge_text_->setGeometry(badge_->rect());
    badge_->move(width() - badge_->width() - 4, (height() - badge_->height()) / 2);
}

// Asks isVisibleTo rather than isVisible, because the latter is false as long as the window is not
// shown and the tabs would then be laid out without room for their badges.
int TStepTab::badge_room() const
{
    // Long counts widen the badge beyond the usual room.
    return badge_->isVisibleTo(this) ? std::max(badge_extra, badge_->width() + 8) : 0;
}

void TStepTab::set_fill(const QColor& c)
{
    // An unchanged colour causes no repaint, so the method can be called repeatedly at little
    // cost.
    if (c != fill_) {
        fill_ = c;
        update();
    }
}

void TStepTab::enterEvent(QEnterEvent*) { emit entered(); }

void TStepTab::leaveEvent(QEvent*) { emit left(); }

void TStepTab::resizeEvent(QResizeEvent*)
{
    // The label needs its final height before it can be centred. The title keeps to the left edge
    // and the badge to the right one, so extra width opens up between them.
    text_->adjustSize();
    text_->move(text_x, (height() - text_->height()) / 2);
    badge_->move(width() - badge_->width() - 4, (height() - badge_->height()) / 2);
}

void TStepTab::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(top_rounded(QRectF(rect()), 6), fill_);
    if (hasFocus())
        draw_focus_ring(p, QRectF(rect()).adjusted(0, 0, 0, -2), 6);
}

// ---------------------------------------------------------------------------

TStepPanel::TStepPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("StepPanel"));
    setFixedHeight(35);
    tab1_ = new TStepTab(this, QStringLiteral("Rectangle2"), QStringLiteral("Text1"), QStringLiteral("Rectangle1Style"),
                         QStringLiteral("Text1Style"));
    tab2_ = new TStepTab(this, QStringLiteral("Rectangle3"), QStringLiteral("Text3"), QStringLiteral("Rectangle2Style"),
                         QStringLiteral("Text2Style"));
}

// Lays the tabs out from left to right, starting at 14 with gaps of 4. A title 50 wide without a
// badge gives 2 * 16 + 50 = 82, so the first tab covers 14 to 96 and the second starts at 100.
void TStepPanel::fit_tabs()
{
    int x = 14;
    for (TStepTab* t : {tab1_, tab2_}) {
        QLabel* text = t->text_element();
        // The title's width goes into the tab's width below, so the label has to fit its current
        // text first.
        text->adjustSize();
        // The count is added to the spoken name, as in "Files (3)", since the badge is otherwise
        // only visible.
        t->setAccessibleName(t->badge_room() > 0 ? text->text() + QStringLiteral(" (") + t->badge_text()->text() + ')'
                                                 : text->text());
        // A changed size triggers the tab's resizeEvent, which puts the title and the badge in
        // their places. The tab fills the panel from 5 down to its bottom edge.
        t->setGeometry(x, 5, 2 * TStepTab::text_x + text->width() + t->badge_room(), height() - 5);
        x += t->width() + 4;
    }
}

} // namespace frontend
