/*
 * Shows a screen capture in a borderless topmost window, turns a mouse release on it into a pixel
 * position and colour, and sets the program's cursors. set_capture must come before the window is
 * shown, and again after a close event, which drops the image. Mouse positions arrive in logical
 * units and are multiplied by scale_ to reach the capture's physical pixels.
 */
#include "frontend/main/ufullscreen.h"

#include "frontend/main/umain.h"

#include <QCloseEvent>
#include <QScreen>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QTimer>

#include <cmath>

namespace frontend {

namespace {
int last_cursor = 0;
}

TfFullScreen::TfFullScreen(QWidget* owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("fFullScreen"));
    setModal(true);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Lets mouse releases pass through the picture to the dialog, whose mouseReleaseEvent does the
    // picking.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Image1->setScaledContents(true);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, &QDialog::reject);
    auto* shot = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    connect(shot, &QShortcut::activated, this, [this] {
        if (fMain)
            fMain->ScreenShot1Execute(this);
    });
}

void TfFullScreen::set_capture(const QImage& capture, double scale)
{
    capture_ = capture;
    // A scale of 0 or less would break the divisions below. With 1.5, a capture 2880 pixels wide
    // gets a window 1920 units wide.
    scale_ = scale > 0 ? scale : 1;
    const QSize logical(static_cast<int>(std::lround(capture.width() / scale_)),
                        static_cast<int>(std::lround(capture.height() / scale_)));
    setGeometry(0, 0, logical.width(), logical.height());
    Image1->setGeometry(rect());
    Image1->setPixmap(QPixmap::fromImage(capture));
}

void TfFullScreen::showEvent(QShowEvent* e)
{
    // A reused window starts without a pick. c1 keeps its old colour, so the point tells whether
    // there is a new one.
    x1 = y1 = -1;
    QDialog::showEvent(e);
    // The eyedropper shows once the window is up.
    QTimer::singleShot(50, this, [this] { TMyCursorService::SetCursor(this, crEyedropper); });
}

void TfFullScreen::Image1MouseUp(double X, double Y)
{
    // Rounding can land one past the edge: at scale 1.5, 1919.8 becomes 2880 and is held at 2879
    // in a capture 2880 wide. An empty capture ends at 0, fails valid() and leaves c1 as it was.
    x1 = std::min(static_cast<int>(std::lround(X * scale_)), capture_.width() - 1);
    y1 = std::min(static_cast<int>(std::lround(Y * scale_)), capture_.height() - 1);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    if (capture_.valid(x1, y1))
        c1 = capture_.pixelColor(x1, y1);
    accept();
}

void TfFullScreen::mouseReleaseEvent(QMouseEvent* e) { Image1MouseUp(e->position().x(), e->position().y()); }

void TfFullScreen::closeEvent(QCloseEvent* e)
{
    TMyCursorService::SetCursor(this, Qt::ArrowCursor);
    // The capture is a whole screen: it goes as soon as the pick is made.
    Image1->setPixmap(QPixmap());
    capture_ = QImage();
    QDialog::closeEvent(e);
}

void TMyCursorService::SetCursor(QWidget* w, int aCursor)
{
    last_cursor = aCursor;
    if (!w)
        return;
    // 1 and 2 are also Qt's up-arrow and cross shapes, which therefore cannot be chosen through
    // this call.
    if (aCursor == crEyedropper || aCursor == crOpenHand)
        w->setCursor(cursor(aCursor, w->devicePixelRatioF()));
    else
        w->setCursor(QCursor(static_cast<Qt::CursorShape>(aCursor)));
}

int TMyCursorService::GetCursor() { return last_cursor; }

void my_set_cursor_pos(int x, int y)
{
    QScreen* s = QGuiApplication::primaryScreen();
    const double ratio = s ? s->devicePixelRatio() : 1;
    QCursor::setPos(static_cast<int>(std::lround(x / ratio)), static_cast<int>(std::lround(y / ratio)));
}

void my_show_cursor(bool b)
{
    // Override cursors form a stack: after two hides, one show still leaves the pointer blank.
    if (b)
        QGuiApplication::restoreOverrideCursor();
    else
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
}

QCursor TMyCursorService::cursor(int aCursor, double scale)
{
    // Drawn at 32 or 48 pixels; the hot spot is the pipette's tip (lower
    // left) or the hand's palm top.
    const bool large = scale >= 1.5 && aCursor == crEyedropper;
    const int size = large ? 48 : 32;
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The shapes are drawn on a 32-unit grid; k is 1.5 for the 48-pixel pixmap.
    const double k = size / 32.0;
    p.scale(k, k);
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (aCursor == crEyedropper) {
        QPainterPath body;
        body.moveTo(8, 23);
        body.lineTo(19, 12);
        body.moveTo(17, 9);
        body.lineTo(22, 14);
        p.drawPath(body);
        // The thin black stroke over the wide white one leaves a pale rim, so the pipette stays
        // visible on dark and light colours.
        p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(body);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(22.5, 8.5), 3.2, 3.2);
    } else {
        QPainterPath hand;
        hand.addRoundedRect(QRectF(4, 10, 18, 16), 5, 5);
        for (int f = 0; f < 4; ++f)
            hand.addRoundedRect(QRectF(4 + f * 4.5, 2, 4, 12), 2, 2);
        hand.addRoundedRect(QRectF(20, 12, 8, 4), 2, 2);
        p.setBrush(Qt::white);
        p.setPen(QPen(Qt::black, 1.2));
        // simplified() merges the overlapping rectangles into one outline, so no inner edges are
        // drawn.
        p.drawPath(hand.simplified());
    }
    p.end();
    // With ratio k the 48-pixel pixmap still counts as 32 units, so the hot spot needs no scaling.
    pm.setDevicePixelRatio(k);
    const QPoint hot = aCursor == crEyedropper ? QPoint(8, 23) : QPoint(4, 2);
    return QCursor(pm, hot.x(), hot.y());
}

} // namespace frontend
